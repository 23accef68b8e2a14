#include "app/libuiframe/mainwindow.h"
#include "app/libuiframe/overlayshape.h"

#include "UiTestApp.h"

#include <QPainter>
#include <QWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace Quarvel::Halvestra::UI;
using uiframe_test::WaitFor;

namespace {

class CountingWindow : public MainWindow
{
public:
    int entered = 0;
    int exited = 0;
    int toCanvas = 0;
    int toDashboard = 0;

protected:
    void EnterBusyMode() override { ++entered; }
    void ExitBusyMode() override { ++exited; }
    void TransitToMeshCanvas() override { ++toCanvas; }
    void TransitToDashboard() override { ++toDashboard; }
};

} // namespace

TEST(MainWindow, NestedBusyModeCallsHooksAtOutermostBeginAndEnd)
{
    CountingWindow window;
    window.SetBusyMode(true);
    window.SetBusyMode(true);
    window.SetBusyMode(false);
    EXPECT_EQ(window.entered, 1);
    EXPECT_EQ(window.exited, 0);
    EXPECT_TRUE(window.IsInBusyMode());
    window.SetBusyMode(false);
    EXPECT_EQ(window.exited, 1);
    EXPECT_FALSE(window.IsInBusyMode());
    window.SetBusyMode(false); // surplus end ignored
    EXPECT_EQ(window.exited, 1);
    window.SetBusyMode(true);
    EXPECT_EQ(window.entered, 2);
}

TEST(MainWindow, PathsFlagsAndTransitions)
{
    CountingWindow window;
    QString path = "stale";
    EXPECT_FALSE(window.GetFileToOpenAfterTransitIn(path));
    EXPECT_TRUE(path.isEmpty());
    window.SetFileToOpenAfterTransitIn(true, "/tmp/a.zvm");
    EXPECT_TRUE(window.GetFileToOpenAfterTransitIn(path));
    EXPECT_EQ(path, "/tmp/a.zvm");
    EXPECT_TRUE(window.GetFileToOpenAfterTransitIn(path)); // never cleared by the framework

    window.SetCurrentPath("first");
    window.SetCurrentPath("second");
    EXPECT_EQ(window.GetCurrentPath(), "second");
    EXPECT_EQ(window.GetPreviousPath(), "first");

    window.SetFullScreenMode(true);
    EXPECT_TRUE(window.IsInFullScreenMode());
    EXPECT_FALSE(window.isFullScreen());
    window.OnMeshCanvas(false);
    window.OnDashboard(true);
    EXPECT_EQ(window.toCanvas, 1);
    EXPECT_EQ(window.toDashboard, 1);

    QSignalSpy saved(&window, &MainWindow::MeshSaved);
    window.OnMeshSaved("/x.zvm");
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(saved.at(0).at(0).toString(), "/x.zvm");
}

TEST(MainWindow, FindMainWindowLooksAtAncestorsOnly)
{
    MainWindow window;
    auto* outer = new QWidget(&window);
    auto* inner = new QWidget(outer);
    EXPECT_EQ(MainWindow::FindMainWindow(*inner), &window);
    EXPECT_EQ(MainWindow::FindMainWindow(window), nullptr);
    QWidget loose;
    EXPECT_EQ(MainWindow::FindMainWindow(loose), nullptr);
}

TEST(MainWindow, HudLayerFollowsTheWindow)
{
    MainWindow window;
    Layer* layer = window.HudLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_FALSE(layer->isVisible());
    window.show();
    EXPECT_TRUE(layer->isVisible());
    window.resize(800, 600);
    EXPECT_EQ(layer->size(), QSize(800, 600));
    EXPECT_EQ(layer->pos(), window.mapToGlobal(QPoint(0, 0)));

    window.move(window.pos() + QPoint(40, 30));
    ASSERT_TRUE(WaitFor([&] { return layer->pos() == window.mapToGlobal(QPoint(0, 0)); }));
    EXPECT_EQ(layer->size(), QSize(800, 600));

    QTest::keyClick(layer, Qt::Key_Escape);
    EXPECT_TRUE(layer->isVisible());
    window.hide();
    EXPECT_FALSE(layer->isVisible());
}

TEST(MainWindow, LayerWidgetsMirrorTheirTargets)
{
    MainWindow window;
    QWidget* target = new QWidget(&window);
    target->setGeometry(10, 10, 50, 50);
    LayerWidget* overlay = window.AddHudLayerWidget(*target);
    EXPECT_EQ(overlay->parentWidget(), window.HudLayer());
    EXPECT_TRUE(overlay->isHidden()); // hidden until its target next shows
    window.show();                     // which shows the target
    EXPECT_TRUE(overlay->isVisible());
    target->move(25, 35);
    EXPECT_EQ(overlay->pos(), QPoint(25, 35));
    target->resize(70, 20);
    EXPECT_EQ(overlay->size(), QSize(70, 20));
    target->hide();
    EXPECT_FALSE(overlay->isVisible());

    QWidget* second = new QWidget(&window);
    LayerWidget* nested = overlay->AddLayerWidget(*second);
    EXPECT_EQ(nested->parentWidget(), overlay);
}

namespace {

// A child of a layer widget that paints one shape in one colour.
class Painted : public QWidget
{
public:
    enum Shape { Rectangle, Disc };
    Painted(QWidget* parent, QRect geometry, Shape shape_, QColor colour_)
        : QWidget(parent), shape(shape_), colour(colour_)
    {
        setGeometry(geometry);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        if (shape == Rectangle)
            p.fillRect(rect(), colour);
        else {
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawEllipse(rect());
        }
    }

private:
    Shape shape;
    QColor colour;
};

// A shown window whose layer holds one layer widget over a 300 x 200 target at (0, 0).
struct LayerFixture
{
    MainWindow window;
    QWidget* target = new QWidget(&window);
    LayerWidget* overlay = nullptr;
    LayerFixture()
    {
        window.resize(400, 300);
        target->setGeometry(0, 0, 300, 200);
        overlay = window.AddHudLayerWidget(*target);
        overlay->setGeometry(target->geometry());
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    OverlayShape& shape() { return window.HudLayer()->Shape(); }
    // Waits until the layer has measured itself to `expected`.
    bool settlesTo(const QRegion& expected)
    {
        return WaitFor([&] { return shape().Region() == expected; });
    }
};

} // namespace

TEST(HudLayerShape, IsWhatTheVisibleLayerWidgetsDraw)
{
    LayerFixture f;
    // Nothing drawn: no shape, and the mask lies outside the layer, so nothing takes input.
    ASSERT_TRUE(f.settlesTo(QRegion()));
    EXPECT_TRUE((f.window.HudLayer()->windowHandle()->mask() & f.window.HudLayer()->rect()).isEmpty());

    auto* panel = new Painted(f.overlay, QRect(20, 30, 40, 10), Painted::Rectangle, QColor(200, 0, 0));
    panel->show();
    ASSERT_TRUE(f.settlesTo(QRegion(20, 30, 40, 10)));
    EXPECT_EQ(f.window.HudLayer()->windowHandle()->mask(), QRegion(20, 30, 40, 10));

    // A nearly transparent fill still counts: such a panel is there to take the clicks.
    auto* faint = new Painted(f.overlay, QRect(100, 100, 30, 20), Painted::Rectangle, QColor(255, 255, 255, 1));
    faint->show();
    ASSERT_TRUE(f.settlesTo(QRegion(20, 30, 40, 10) + QRegion(100, 100, 30, 20)));

    // A disc covers its centre but not the corners of its box.
    auto* disc = new Painted(f.overlay, QRect(200, 20, 60, 60), Painted::Disc, Qt::blue);
    disc->show();
    ASSERT_TRUE(WaitFor([&] { return f.shape().Region().contains(QPoint(230, 50)); }));
    EXPECT_FALSE(f.shape().Region().contains(QPoint(201, 21)));
    EXPECT_FALSE(f.shape().Region().contains(QPoint(258, 78)));

    // Hiding a painted child takes its area away.
    disc->hide();
    faint->hide();
    ASSERT_TRUE(f.settlesTo(QRegion(20, 30, 40, 10)));
}

TEST(HudLayerShape, FollowsTheTargetsShowHideAndMove)
{
    LayerFixture f;
    (new Painted(f.overlay, QRect(10, 10, 50, 20), Painted::Rectangle, Qt::darkGreen))->show();
    ASSERT_TRUE(f.settlesTo(QRegion(10, 10, 50, 20)));

    f.target->move(40, 60); // the layer widget follows, and its drawing with it
    ASSERT_EQ(f.overlay->pos(), QPoint(40, 60));
    ASSERT_TRUE(f.settlesTo(QRegion(50, 70, 50, 20)));

    f.target->hide();
    ASSERT_TRUE(f.settlesTo(QRegion()));
    EXPECT_TRUE((f.window.HudLayer()->windowHandle()->mask() & f.window.HudLayer()->rect()).isEmpty());

    f.target->show();
    ASSERT_TRUE(f.settlesTo(QRegion(50, 70, 50, 20)));

    // Drawing past the layer's edge is cut at the edge.
    f.target->move(380, 0);
    ASSERT_TRUE(f.settlesTo(QRegion(390, 10, 10, 20)));
}

TEST(HudLayerShape, IsDrawnOpaqueWhenTheDisplayDoesNotBlend)
{
    struct Case
    {
        bool blends;
        OverlayDrawing drawing;
        bool translucent;
    };
    for (const Case c : {Case{true, OverlayDrawing::PerPixelAlpha, true}, Case{false, OverlayDrawing::Opaque, false}}) {
        SetTranslucencyProbe([&] { return c.blends; });
        MainWindow window;
        SetTranslucencyProbe({});
        Layer* layer = window.HudLayer();
        EXPECT_EQ(layer->Shape().Drawing(), c.drawing) << c.blends;
        EXPECT_EQ(layer->testAttribute(Qt::WA_TranslucentBackground), c.translucent) << c.blends;
        // Either way the layer stays the frameless window over the main window.
        EXPECT_TRUE(layer->isWindow());
        EXPECT_TRUE(layer->windowFlags() & Qt::FramelessWindowHint);
    }
    // Platforms other than X11 blend translucent windows themselves.
    EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    EXPECT_TRUE(DisplayBlendsTranslucentWindows());
    // A display that cannot be reached has no compositing manager.
    EXPECT_FALSE(X11CompositorRunning(":987654"));
}

TEST(LayoutBaseWidget, SizeHintIsWhatWasSet)
{
    LayoutBaseWidget widget;
    EXPECT_EQ(widget.sizeHint(), QSize(-1, -1));
    widget.SetSizeHint(QSize(30, 20));
    EXPECT_EQ(widget.sizeHint(), QSize(30, 20));
}

// A window opened on a scaled screen: Qt gives the available area in logical pixels rounded
// from the device's, and places a window's logical geometry at device pixels rounded again.
TEST(MainWindow, FitToScreenStaysInsideTheDevicePixels)
{
    const auto device = [](const QRect& r, qreal f) {
        return QRect(QPoint(qRound(r.x() * f), qRound(r.y() * f)), QSize(qRound(r.width() * f), qRound(r.height() * f)));
    };
    const QSize wanted(1280, 800);
    for (const QSize& screen : {QSize(1600, 1000), QSize(1366, 768), QSize(1920, 1080), QSize(1001, 667), QSize(801, 601)})
        for (int step = 0; step <= 40; ++step) {
            const qreal f = 1.0 + 0.05 * step;
            SCOPED_TRACE(QStringLiteral("%1x%2 at %3").arg(screen.width()).arg(screen.height()).arg(f).toStdString());
            const QRect available(QPoint(0, 0), QSize(qRound(screen.width() / f), qRound(screen.height() / f)));
            const QRect area = MainWindow::FitToScreen(wanted, available, f);
            EXPECT_TRUE(QRect(QPoint(0, 0), screen).contains(device(area, f)));
            EXPECT_TRUE(available.contains(area));
            EXPECT_LE(area.width(), wanted.width());
            EXPECT_LE(area.height(), wanted.height());
            // No more than a logical pixel given away, and centred.
            EXPECT_GE(area.width(), std::min(wanted.width(), available.width() - 1));
            EXPECT_GE(area.height(), std::min(wanted.height(), available.height() - 1));
            EXPECT_LE(std::abs(area.center().x() - available.center().x()), 1);
            EXPECT_LE(std::abs(area.center().y() - available.center().y()), 1);
        }
}

TEST(MainWindow, FitToScreenAtScaleOneCentresTheWantedSize)
{
    struct Case
    {
        QSize wanted;
        QRect available;
        QRect area;
    } const cases[] = {
        {QSize(1280, 800), QRect(0, 0, 1600, 1000), QRect(160, 100, 1280, 800)},
        {QSize(1280, 800), QRect(0, 0, 1024, 768), QRect(0, 0, 1024, 768)},
        {QSize(1280, 800), QRect(0, 0, 1024, 600), QRect(0, 0, 1024, 600)},
        // A panel along the top: the window keeps below it.
        {QSize(1280, 800), QRect(0, 30, 1600, 800), QRect(160, 30, 1280, 800)},
        {QSize(640, 480), QRect(1600, 0, 1280, 1024), QRect(1920, 272, 640, 480)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MainWindow::FitToScreen(c.wanted, c.available, 1.0), c.area)
            << c.available.width() << "x" << c.available.height();
}
