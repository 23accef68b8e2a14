// The canvas view's life: binding to a document, states, busy mode, scene reset, regions,
// the brush size and the HUD layer.
#include "MeshGraphicsViewFixture.h"

#include "app/libuiframe/actionpanel.h"
#include "app/libuiframe/mainwindow.h"

#include <QAction>
#include <QBitmap>
#include <QDir>
#include <QTemporaryDir>

#include <limits>

using namespace CanvasTest;
using VK::MeshGraphicsView;

namespace {

class RecordingWindow : public Quarvel::Halvestra::UI::MainWindow {
public:
    void ShowControls(bool show) override { shown.push_back(show); }
    std::vector<bool> shown;
};

int viewportCount(G::TGSController* tgs)
{
    return int(static_cast<G::ViewportController*>(tgs->viewportController())->viewports().size());
}

} // namespace

TEST_F(CanvasFixture, AViewWithoutDocumentHasNoViewportStateOrPictures)
{
    MeshGraphicsView bare(nullptr);
    EXPECT_EQ(bare.GetViewport(), nullptr);
    EXPECT_EQ(bare.GetScene(), nullptr);
    EXPECT_TRUE(bare.GetState().isEmpty());
    EXPECT_EQ(bare.GetWidget3DEventHandler(), nullptr);
    QTemporaryDir dir;
    EXPECT_FALSE(bare.RenderView(dir.filePath("x.png"), QSize(32, 32)));
    EXPECT_FALSE(QFile::exists(dir.filePath("x.png")));
    EXPECT_FALSE(bare.GenerateThumbnail());
    EXPECT_FALSE(bare.OnExitBusyMode());
}

TEST_F(CanvasFixture, BindingMakesViewportViewingStateAndRouterThenAnnouncesTheDocument)
{
    const int before = viewportCount(tgs);
    {
        MeshGraphicsView late(nullptr);
        SignalLog log(late);
        late.SetScene(document.get(), true);
        ASSERT_NE(late.GetViewport(), nullptr);
        EXPECT_EQ(viewportCount(tgs), before + 1);
        EXPECT_EQ(late.GetScene(), document.get());
        EXPECT_EQ(late.GetState(), "Viewing");
        EXPECT_NE(late.GetWidget3DEventHandler(), nullptr);
        EXPECT_NE(late.getOrbitTool(), nullptr);
        EXPECT_NE(late.getPointSelectionTool(), nullptr);
        EXPECT_EQ(log.joined(), "SetBackColor StateChanged(Viewing) SceneChanged");
    }
    // The destructor hands the viewport back.
    EXPECT_EQ(viewportCount(tgs), before);
}

TEST_F(CanvasFixture, SetStateSwitchesOnlyOnAChangeAndAsksTheWindowAfterLeavingAState)
{
    struct Case {
        const char* from;
        const char* request;
        bool loaded;
        const char* result;
        const char* expected;
        int controlsShown;
    };
    const Case cases[] = {
        {"Viewing", "Viewing", false, "Viewing", "", 0},
        {"Viewing", "Editing", false, "Editing", "StateChanged(Editing)", 1},
        {"Editing", "Viewing", false, "Viewing", "StateChanged(Viewing)", 1},
        {"Viewing", "Anything", false, "Viewing", "StateChanged(Anything)", 1},
        {"Viewing", "Anything", true, "Editing", "StateChanged(Anything)", 1},
        {"Editing", "", true, "Editing", "StateChanged()", 1},
        {"Editing", "editing", false, "Viewing", "StateChanged(editing)", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.request);
        TearDown();
        SetUp();
        if (c.loaded)
            loadModel();
        RecordingWindow window;
        window.setCentralWidget(view.get());
        view->SetState(c.from);
        window.shown.clear();
        SignalLog log(*view);
        view->SetState(c.request);
        EXPECT_EQ(view->GetState(), c.result);
        EXPECT_EQ(log.joined(), c.expected);
        EXPECT_EQ(int(window.shown.size()), c.controlsShown);
        view->setParent(nullptr);
    }
}

TEST_F(CanvasFixture, TheFirstStateOfABindingDoesNotAskForTheControls)
{
    RecordingWindow window;
    MeshGraphicsView* late = new MeshGraphicsView(&window);
    window.setCentralWidget(late);
    late->SetScene(document.get(), true);
    EXPECT_EQ(late->GetState(), "Viewing");
    EXPECT_TRUE(window.shown.empty());
    late->SetState("Editing");
    EXPECT_EQ(window.shown, std::vector<bool>{true});
}

TEST_F(CanvasFixture, BusyModeIsACounterOfZeroOrOne)
{
    struct Case {
        const char* steps;       // e: enter, x: exit
        const char* results;     // answers of the calls, 1 or 0
        const char* expected;
    };
    const Case cases[] = {
        {"e", "1", "BusyModeEntered"},
        {"ex", "11", "BusyModeEntered BusyModeExited"},
        {"ee", "11", "BusyModeEntered BusyModeExited BusyModeEntered"},
        {"eexx", "1110", "BusyModeEntered BusyModeExited BusyModeEntered BusyModeExited"},
        {"x", "0", ""},
        {"xex", "011", "BusyModeEntered BusyModeExited"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        MeshGraphicsView canvas(document.get(), nullptr, false);
        Quarvel::Halvestra::UI::ActionPanel panel;
        QAction* command = new QAction(QStringLiteral("command"), &panel);
        QWidget* button = panel.AddAction(command, QStringLiteral("group"), &panel, false, false);
        ASSERT_NE(button, nullptr);
        canvas.temporary_setActionPanel(&panel);
        SignalLog log(canvas);
        std::string results;
        for (const char* s = c.steps; *s; ++s)
            results += (*s == 'e' ? canvas.OnEnterBusyMode() : canvas.OnExitBusyMode()) ? '1' : '0';
        EXPECT_EQ(results, c.results);
        EXPECT_EQ(log.joined(), c.expected);
        // The action panel is off exactly while busy.
        EXPECT_EQ(button->isEnabled(), !log.joined().endsWith("BusyModeEntered"));
    }
}

TEST_F(CanvasFixture, EachDocumentStartAndCompletionOpensAndClosesOneBusyPeriod)
{
    const std::vector<std::pair<const char*, std::function<void()>>> pairs = {
        {"conversion",
         [&] {
             emit document->MeshConversionStarted();
             emit document->MeshConversionCompleted(IO::WriteFailed);
         }},
        {"loading",
         [&] {
             emit document->MeshLoadingStarted();
             emit document->MeshLoadingCompleted(QStringLiteral("scene"), IO::FileNotReadable);
         }},
        {"export",
         [&] {
             emit document->MeshExportStarted();
             emit document->MeshExportCompleted(IO::Written);
         }},
    };
    for (const auto& pair : pairs) {
        SCOPED_TRACE(pair.first);
        SignalLog log(*view);
        pair.second();
        EXPECT_EQ(log.joined(), "BusyModeEntered BusyModeExited");
        EXPECT_FALSE(view->OnExitBusyMode()) << "the counter is back at 0";
    }
}

TEST_F(CanvasFixture, SceneResetEmptiesTheViewUntilTheNextState)
{
    loadModel();
    view->SetState("Editing");
    // The load's zoom to fit ends first.
    uiframe_test::WaitFor(
        [&] {
            view->Render();
            return false;
        },
        1200);
    view->ToggleOrthoModeOnOff();
    ASSERT_TRUE(view->IsOrthoModeOn());
    SignalLog log(*view);
    emit document->SceneReset();
    EXPECT_TRUE(view->GetState().isEmpty());
    EXPECT_EQ(view->getOrbitTool(), nullptr);
    EXPECT_EQ(view->getBrushSelectionTool(), nullptr);
    EXPECT_FALSE(view->IsOrthoModeOn()) << "perspective again";
    EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(log.names.startsWith("SceneAboutToReset"));
    EXPECT_EQ(log.names.last(), "SceneReset");
    view->SetState("Viewing");
    EXPECT_EQ(view->GetState(), "Viewing");
    EXPECT_NE(view->getOrbitTool(), nullptr);
}

TEST_F(CanvasFixture, VisibleRegionDefaultsToTheClosedOutlineOfTheWidgetOrItsMask)
{
    EXPECT_EQ(view->GetVisibleRegion(), QPolygon(QRect(0, 0, 400, 300), true));
    EXPECT_EQ(view->GetVisibleRegion().size(), 5);
    EXPECT_EQ(view->GetVisibleRegion().first(), view->GetVisibleRegion().last());

    view->setMask(QRegion(10, 20, 100, 50));
    EXPECT_EQ(view->GetBoundingRect(), QRect(10, 20, 100, 50));
    EXPECT_EQ(view->GetVisibleRegion(), QPolygon(QRect(10, 20, 100, 50), true));

    QSignalSpy changed(view.get(), &MeshGraphicsView::RegionChanged);
    const QPolygon triangle({QPoint(0, 0), QPoint(50, 0), QPoint(0, 50)});
    view->SetVisibleRegion(triangle);
    EXPECT_EQ(view->GetVisibleRegion(), triangle);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QPolygon>(), triangle);
}

TEST_F(CanvasFixture, BrushSizeIsClampedIntoItsLimits)
{
    QSignalSpy sizes(view.get(), &MeshGraphicsView::BrushSizeChanged);
    // Before a load the limits are the whole positive range.
    view->SetCircularBrushSize(-5, false);
    EXPECT_EQ(view->GetCircularBrushSize(), std::numeric_limits<double>::min());
    view->SetBrushSizeMinMax();
    const double maximum = tgs->configController()->BrushMaxRings();
    const struct {
        double asked, kept;
    } cases[] = {{-5, 0}, {0, 0}, {12.5, 12.5}, {maximum, maximum}, {maximum + 1, maximum}, {1e9, maximum}};
    for (const auto& c : cases) {
        view->SetCircularBrushSize(c.asked, false);
        EXPECT_EQ(view->GetCircularBrushSize(), c.kept) << c.asked;
        EXPECT_EQ(sizes.last().at(0).toDouble(), c.kept) << c.asked;
    }
    // Applied to the tool outside the Editing state: stored, no signal.
    const int count = sizes.count();
    view->SetCircularBrushSize(7, true);
    EXPECT_EQ(view->GetCircularBrushSize(), 7);
    EXPECT_EQ(sizes.count(), count);
}

TEST_F(CanvasFixture, HudLayerHostsTheCanvasWidgetsUntilItIsDestroyed)
{
    Quarvel::Halvestra::UI::MainWindow window;
    QWidget target(&window);
    auto* layer = new Quarvel::Halvestra::UI::LayerWidget(*window.HudLayer(), target);
    EXPECT_EQ(view->GetWidgetContainer(), view.get());
    view->SetHudLayer(*layer);
    EXPECT_EQ(view->GetHudLayer(), layer);
    EXPECT_EQ(view->GetWidgetContainer(), layer);
    delete layer;
    EXPECT_EQ(view->GetHudLayer(), nullptr);
    EXPECT_EQ(view->GetWidgetContainer(), view.get());
}
