// The canvas's context ring menus, overlay widgets, busy indicator slots and toolkit plug-in
// hook on a real canvas over the null device. The canvas's selection manager is a stand-in
// whose selection and isolation the tests set; its command slots are recorded.
#include "MeshGraphicsViewFixture.h"

#include "graphics/system/Viewport.h"
#include "graphics/tools/IEditTools.h"

#include "app/libuiframe/mainwindow.h"
#include "app/libuiframe/overlayshape.h"
#include "app/libuiresources/Strings.h"
#include "app/libviewkit/editing.h"
#include "app/libviewkit/selectiontool.h"
#include "app/libviewkit/iconringmenuitem.h"
#include "app/libviewkit/imeshtoolkitplugin.h"
#include "app/libviewkit/meshgraphicsview_p.h"
#include "app/libviewkit/minimizableringmenu.h"
#include "app/libviewkit/ringmenu1.h"
#include "app/libviewkit/taskdialog.h"
#include "app/libviewkit/viewing.h"

#include <QAction>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QtMath>
#include <QTimer>

namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit {
struct MeshGraphicsViewTestPeer {
    static MeshGraphicsViewPrivate& of(MeshGraphicsView& view) { return *view.d; }
};
} // namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit

namespace CanvasTest {
namespace {

namespace Text = Quarvel::Halvestra::Tarnquist::Application::Resource::String;
using VK::MeshGraphicsViewPrivate;
using VK::RingMenu1;
using VK::RingMenuItem;

struct StandInSelection : G::ISelectionManager {
    static bool selection;
    static bool isolation;
    void Clear() override { selection = false; }
    bool HasSelection() override { return selection; }
    bool HasIsolation() override { return isolation; }
};
bool StandInSelection::selection = false;
bool StandInSelection::isolation = false;

// The canvas with its mesh-operation commands recorded.
class RecordingCanvas : public VK::MeshGraphicsView {
    Q_OBJECT
public:
    explicit RecordingCanvas(VK::MeshGraphicsScene* scene) : VK::MeshGraphicsView(scene, nullptr, false) {}
    QStringList commands;

public slots:
    void OnRefine() { commands << QStringLiteral("OnRefine"); }
    void OnRefineSmooth() { commands << QStringLiteral("OnRefineSmooth"); }
    void OnRefineSubdivide() { commands << QStringLiteral("OnRefineSubdivide"); }
    void OnFillIssue() { commands << QStringLiteral("OnFillIssue"); }
    void OnFlatFill() { commands << QStringLiteral("OnFlatFill"); }
    void OnSmoothFill() { commands << QStringLiteral("OnSmoothFill"); }
    void OnDelete() { commands << QStringLiteral("OnDelete"); }
    void OnDeleteInverted() { commands << QStringLiteral("OnDeleteInverted"); }
    void OnIsolate() { commands << QStringLiteral("OnIsolate"); }
    void OnIsolateInverted() { commands << QStringLiteral("OnIsolateInverted"); }
    void OnRestoreAll() { commands << QStringLiteral("OnRestoreAll"); }
    void UncheckNavigationButtons() { commands << QStringLiteral("UncheckNavigationButtons"); }
};

// The canvas's command action with this text and tooltip; made here, as the tool bar makes
// it, when the canvas has none.
QAction* commandAction(QObject& canvas, const QString& text, const QString& tip, bool checkable)
{
    for (QAction* action : canvas.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly))
        if (action->text() == text && action->toolTip() == tip)
            return action;
    auto* action = new QAction(text, &canvas);
    action->setToolTip(tip);
    action->setCheckable(checkable);
    return action;
}

QString tooltipText(const RingMenuItem& item)
{
    QWidget* tip = item.Tooltip();
    QLabel* label = tip ? tip->findChild<QLabel*>(RingMenuItem::RINGMENUITEM_TOOLTIP_LABEL_OBJECT_NAME) : nullptr;
    return label ? label->text() : QString();
}

// Whether the ring would animate the item in: its show-me answer.
bool wouldShow(RingMenuItem& item)
{
    item.SetHidden(true);
    item.AngleAnimation(0, 0, 0, 0, QEasingCurve());
    return !item.Hidden();
}

struct CanvasRings : CanvasFixture {
    RecordingCanvas* canvas = nullptr;
    QAction* isolateAction = nullptr;
    QAction* endIsolationAction = nullptr;
    QAction* selectionModeAction = nullptr;
    QAction* defaultNavigationAction = nullptr;

    void SetUp() override
    {
        StandInSelection::selection = StandInSelection::isolation = false;
        G::Viewport::SetSelectionManagerFactory(
            [](G::IRenderSettingController*, G::TGSController*) { return new StandInSelection; });
        CanvasFixture::SetUp();
        view.reset();
        canvas = new RecordingCanvas(document.get());
        view.reset(canvas);
        view->resize(400, 300);
        const struct {
            const QString& text;
            const QString& tip;
        } toolActions[] = {
            {Text::SELECTION_TOOL_WINDOW_BUTTON_TEXT, Text::SELECTION_TOOL_WINDOW_TOOLTIP},
            {Text::SELECTION_TOOL_LASSO_BUTTON_TEXT, Text::SELECTION_TOOL_LASSO_TOOLTIP},
            {Text::SELECTION_TOOL_EDGELOOP_BUTTON_TEXT, Text::SELECTION_TOOL_EDGELOOP_TOOLTIP},
            {Text::SELECTION_TOOL_BRUSH_BUTTON_TEXT, Text::SELECTION_TOOL_BRUSH_TOOLTIP},
            {Text::RENDER_TEXTURE_BUTTON_TEXT, Text::RENDER_TEXTURE_TOOLTIP},
            {Text::RENDER_TEXTUREWIREFRAME_BUTTON_TEXT, Text::RENDER_TEXTUREWIREFRAME_TOOLTIP},
            {Text::RENDER_SOLID_BUTTON_TEXT, Text::RENDER_SOLID_TOOLTIP},
            {Text::RENDER_SOLIDWIREFRAME_BUTTON_TEXT, Text::RENDER_SOLIDWIREFRAME_TOOLTIP},
            {Text::RENDER_XRAY_BUTTON_TEXT, Text::RENDER_XRAY_TOOLTIP},
        };
        for (const auto& a : toolActions)
            commandAction(*view, a.text, a.tip, true);
        isolateAction = commandAction(*view, Text::MESH_ISOLATE_BUTTON_TEXT, Text::MESH_ISOLATE_TOOLTIP, false);
        endIsolationAction =
            commandAction(*view, Text::MESH_END_ISOLATE_BUTTON_TEXT, Text::MESH_END_ISOLATE_TOOLTIP, false);
        selectionModeAction = commandAction(*view, Text::SELECTION_TOOL_SELECTION_BUTTON_TEXT,
                                            Text::SELECTION_TOOL_SELECTION_TOOLTIP, true);
        defaultNavigationAction =
            commandAction(*view, Text::NAVIGATION_DEFNAV_BUTTON_TEXT, Text::NAVIGATION_DEFNAV_TOOLTIP, true);
    }
    void TearDown() override
    {
        VK::TaskDialog::SetRunFunction(nullptr);
        CanvasFixture::TearDown();
        G::Viewport::SetSelectionManagerFactory(nullptr);
    }
    MeshGraphicsViewPrivate& d() { return VK::MeshGraphicsViewTestPeer::of(*view); }
    RingMenu1* ring(const char* name) const { return view->findChild<RingMenu1*>(QString::fromLatin1(name)); }
    RingMenuItem* item(const QString& objectName) const { return view->findChild<RingMenuItem*>(objectName); }
    RingMenu1* mainRing()
    {
        view->SetState(QStringLiteral("Editing"));
        return view->GetContextMenu();
    }
    RingMenuItem* groupItem(RingMenu1& main, const QString& text) const
    {
        for (RingMenuItem* i : main.Items())
            if (i->Text() == text)
                return i;
        return nullptr;
    }
};

TEST_F(CanvasRings, TheMainRingHoldsThreeGroupsWithTheirSubRings)
{
    RingMenu1* main = mainRing();
    ASSERT_NE(main, nullptr);
    EXPECT_NE(qobject_cast<VK::MinimizableRingMenu*>(main), nullptr);
    EXPECT_EQ(main->parentWidget(), view->GetWidgetContainer());
    EXPECT_EQ(view->GetContextMenu(), main) << "later calls answer the same ring";

    const struct {
        const QString& text;
        const char* ring;
        double start, span;
    } groups[] = {
        {Text::MESH_CANVAS_CONTEXT_MENU_GROUP_SELECTIONS, "selection sub context menu", 0, 90},
        {Text::MESH_CANVAS_CONTEXT_MENU_GROUP_VISUALIZATION, "render sub context menu", 90, 90},
        {Text::MESH_CANVAS_CONTEXT_MENU_GROUP_ACTIONS, "action sub context menu", 180, 180},
    };
    ASSERT_EQ(main->Items().size(), 3);
    for (const auto& g : groups) {
        SCOPED_TRACE(g.ring);
        RingMenuItem* group = groupItem(*main, g.text);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->StartAngle(), g.start);
        EXPECT_EQ(group->SpanAngle(), g.span);
        RingMenu1* sub = ring(g.ring);
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(main->RelationDict().value(group), sub);
        EXPECT_EQ(sub->ParentMenuItem(), group);
    }
    const struct {
        const char* nested;
        const QString& parentItem;
    } nested[] = {
        {"textured sub context menu", MeshGraphicsViewPrivate::CONTEXT_MENU_DISPLAY_TEXTURE_ITEM_OBJNAME},
        {"solid sub context menu", MeshGraphicsViewPrivate::CONTEXT_MENU_DISPLAY_SOLID_ITEM_OBJNAME},
        {"delete sub context menu", MeshGraphicsViewPrivate::CONTEXT_MENU_ACTION_DELETE_ITEM_OBJNAME},
        {"isolate sub context menu", MeshGraphicsViewPrivate::CONTEXT_MENU_ACTION_ISOLATE_ITEM_OBJNAME},
    };
    for (const auto& n : nested) {
        SCOPED_TRACE(n.nested);
        RingMenu1* sub = ring(n.nested);
        ASSERT_NE(sub, nullptr);
        ASSERT_NE(sub->ParentMenuItem(), nullptr);
        EXPECT_EQ(sub->ParentMenuItem()->objectName(), n.parentItem);
        EXPECT_EQ(sub->Items().size(), 1);
    }
}

TEST_F(CanvasRings, SelectAndDisplayItemsAreTheCanvasActions)
{
    ASSERT_NE(mainRing(), nullptr);
    const struct {
        const QString& objectName;
        const QString& text;
        const QString& tip;
        int arrow;
    } items[] = {
        {MeshGraphicsViewPrivate::CONTEXT_MENU_SELECT_WINDOW_ITEM_OBJNAME, Text::SELECTION_TOOL_WINDOW_BUTTON_TEXT,
         Text::SELECTION_TOOL_WINDOW_TOOLTIP, -1},
        {MeshGraphicsViewPrivate::CONTEXT_MENU_SELECT_LASSO_ITEM_OBJNAME, Text::SELECTION_TOOL_LASSO_BUTTON_TEXT,
         Text::SELECTION_TOOL_LASSO_TOOLTIP, 8},
        {MeshGraphicsViewPrivate::CONTEXT_MENU_SELECT_EDGE_LOOP_ITEM_OBJNAME,
         Text::SELECTION_TOOL_EDGELOOP_BUTTON_TEXT, Text::SELECTION_TOOL_EDGELOOP_TOOLTIP, 6},
        {MeshGraphicsViewPrivate::CONTEXT_MENU_SELECT_BRUSH_ITEM_OBJNAME, Text::SELECTION_TOOL_BRUSH_BUTTON_TEXT,
         Text::SELECTION_TOOL_BRUSH_TOOLTIP, 6},
        {MeshGraphicsViewPrivate::CONTEXT_MENU_DISPLAY_TEXTURE_ITEM_OBJNAME, Text::RENDER_TEXTURE_BUTTON_TEXT,
         Text::RENDER_TEXTURE_TOOLTIP, 3},
        {MeshGraphicsViewPrivate::CONTEXT_MENU_DISPLAY_SOLID_ITEM_OBJNAME, Text::RENDER_SOLID_BUTTON_TEXT,
         Text::RENDER_SOLID_TOOLTIP, 4},
        {MeshGraphicsViewPrivate::CONTEXT_MENU_DISPLAY_XRAY_ITEM_OBJNAME, Text::RENDER_XRAY_BUTTON_TEXT,
         Text::RENDER_XRAY_TOOLTIP, 4},
        {MeshGraphicsViewPrivate::CONTEXT_MENU_DISPLAY_TEXTURE_WIREFRAME_ITEM_OBJNAME,
         Text::RENDER_TEXTUREWIREFRAME_BUTTON_TEXT, Text::RENDER_TEXTUREWIREFRAME_TOOLTIP, -1},
        {MeshGraphicsViewPrivate::CONTEXT_MENU_DISPLAY_SOLID_WIREFRAME_ITEM_OBJNAME,
         Text::RENDER_SOLIDWIREFRAME_BUTTON_TEXT, Text::RENDER_SOLIDWIREFRAME_TOOLTIP, -1},
    };
    for (const auto& e : items) {
        SCOPED_TRACE(e.objectName.toStdString());
        RingMenuItem* i = item(e.objectName);
        ASSERT_NE(i, nullptr);
        EXPECT_EQ(i->Action(), commandAction(*view, e.text, e.tip, true));
        EXPECT_EQ(tooltipText(*i), e.tip);
        if (e.arrow >= 0) {
            EXPECT_EQ(int(i->PreferredTooltipArrowPosition()), e.arrow);
        }
    }
    // The display items are one exclusive group of the main ring.
    const QList<QList<RingMenuItem*>> groups = view->GetContextMenu()->GroupedCheckedButtons();
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups.first().size(), 5);

    // A mode chosen anywhere shows on the ring.
    QAction* xray = commandAction(*view, Text::RENDER_XRAY_BUTTON_TEXT, Text::RENDER_XRAY_TOOLTIP, true);
    xray->setChecked(true);
    EXPECT_TRUE(item(MeshGraphicsViewPrivate::CONTEXT_MENU_DISPLAY_XRAY_ITEM_OBJNAME)->Checked());
    xray->setChecked(false);
    EXPECT_FALSE(item(MeshGraphicsViewPrivate::CONTEXT_MENU_DISPLAY_XRAY_ITEM_OBJNAME)->Checked());
}

TEST_F(CanvasRings, ActionsItemsRunTheirCommandOncePerTrigger)
{
    int isolations = 0, restores = 0;
    QObject::connect(isolateAction, &QAction::triggered, [&] { ++isolations; });
    QObject::connect(endIsolationAction, &QAction::triggered, [&] { ++restores; });
    ASSERT_NE(mainRing(), nullptr);
    const struct {
        const QString& objectName;
        const QString& tip;
        double start;    // -1: no angles of its own
        const char* command; // recorded from the canvas slot; none for the action-driven items
    } items[] = {
        {MeshGraphicsViewPrivate::CONTEXT_MENU_ACTION_REFINE_ITEM_OBJNAME, Text::MESH_REFINE_TOOLTIP, 180, "OnRefine"},
        {MeshGraphicsViewPrivate::CONTEXT_MENU_ACTION_FILL_ITEM_OBJNAME, Text::MESH_FILL_TOOLTIP, 205, "OnFillIssue"},
        {MeshGraphicsViewPrivate::CONTEXT_MENU_ACTION_DELETE_ITEM_OBJNAME, Text::MESH_DELETE_TOOLTIP, 230, "OnDelete"},
        {MeshGraphicsViewPrivate::CONTEXT_MENU_ACTION_ISOLATE_ITEM_OBJNAME, Text::MESH_ISOLATE_TOOLTIP, 285, ""},
        {MeshGraphicsViewPrivate::CONTEXT_MENU_ACTION_END_ISOLATION_ITEM_OBJNAME, Text::MESH_END_ISOLATE_TOOLTIP, 310,
         ""},
        {MeshGraphicsViewPrivate::CONTEXT_MENU_ACTION_DELETE_OUTSIDE_ITEM_OBJNAME, Text::MESH_DELETE_OUTSIDE_TOOLTIP,
         -1, "OnDeleteInverted"},
        {MeshGraphicsViewPrivate::CONTEXT_MENU_ACTION_ISOLATE_OUTSIDE_ITEM_OBJNAME,
         Text::MESH_ISOLATE_OUTSIDE_TOOLTIP, -1, "OnIsolateInverted"},
    };
    for (const auto& e : items) {
        SCOPED_TRACE(e.objectName.toStdString());
        RingMenuItem* i = item(e.objectName);
        ASSERT_NE(i, nullptr);
        ASSERT_NE(i->Action(), nullptr);
        EXPECT_EQ(tooltipText(*i), e.tip);
        if (e.start >= 0) {
            EXPECT_EQ(i->StartAngle(), e.start);
            EXPECT_EQ(i->SpanAngle(), 25);
        }
        canvas->commands.clear();
        i->Action()->trigger();
        EXPECT_EQ(canvas->commands.join(QLatin1Char(' ')), QLatin1String(e.command));
    }
    EXPECT_EQ(item(MeshGraphicsViewPrivate::CONTEXT_MENU_ACTION_ISOLATE_ITEM_OBJNAME)->Action(), isolateAction);
    EXPECT_EQ(item(MeshGraphicsViewPrivate::CONTEXT_MENU_ACTION_END_ISOLATION_ITEM_OBJNAME)->Action(),
              endIsolationAction);
    EXPECT_EQ(isolations, 1);
    EXPECT_EQ(restores, 1);

    // The option pop-ups choose and run the variant; with them the fill mode is flat.
    RingMenuItem* refine = item(MeshGraphicsViewPrivate::CONTEXT_MENU_ACTION_REFINE_ITEM_OBJNAME);
    RingMenuItem* fill = item(MeshGraphicsViewPrivate::CONTEXT_MENU_ACTION_FILL_ITEM_OBJNAME);
    ASSERT_NE(refine->GetPopup(), nullptr);
    ASSERT_NE(fill->GetPopup(), nullptr);
    EXPECT_EQ(d().fillMode, G::ZvmFillFlat);
    canvas->commands.clear();
    for (QWidget* popup : {refine->GetPopup(), fill->GetPopup()})
        for (QAbstractButton* option : popup->findChildren<QAbstractButton*>())
            emit option->released();
    EXPECT_EQ(canvas->commands.join(QLatin1Char(' ')),
              QStringLiteral("OnRefineSmooth OnRefineSubdivide OnFlatFill OnSmoothFill"));
}

TEST_F(CanvasRings, ShowMeAnswersFollowSelectionIsolationStateAndTexture)
{
    ASSERT_NE(mainRing(), nullptr);
    const QString selectionItems[] = {MeshGraphicsViewPrivate::CONTEXT_MENU_ACTION_REFINE_ITEM_OBJNAME,
                                      MeshGraphicsViewPrivate::CONTEXT_MENU_ACTION_FILL_ITEM_OBJNAME,
                                      MeshGraphicsViewPrivate::CONTEXT_MENU_ACTION_DELETE_ITEM_OBJNAME,
                                      MeshGraphicsViewPrivate::CONTEXT_MENU_ACTION_ISOLATE_ITEM_OBJNAME};
    const struct {
        bool selection, isolation;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "selection " << c.selection << ", isolation " << c.isolation);
        StandInSelection::selection = c.selection;
        StandInSelection::isolation = c.isolation;
        for (const QString& name : selectionItems)
            EXPECT_EQ(wouldShow(*item(name)), c.selection) << name.toStdString();
        EXPECT_EQ(wouldShow(*item(MeshGraphicsViewPrivate::CONTEXT_MENU_ACTION_END_ISOLATION_ITEM_OBJNAME)),
                  c.isolation);
    }

    // Select items: only while the current state allows selection.
    RingMenuItem* window = item(MeshGraphicsViewPrivate::CONTEXT_MENU_SELECT_WINDOW_ITEM_OBJNAME);
    EXPECT_TRUE(wouldShow(*window));
    view->SetState(QStringLiteral("Viewing"));
    EXPECT_FALSE(wouldShow(*window));
    view->SetState(QStringLiteral("Editing"));
    view->setFeatureEnabled(VK::MeshGraphicsView::FeatureSelection, false);
    EXPECT_FALSE(wouldShow(*window));

    // The textured items show, disabled without a textured mesh; the others keep their state.
    RingMenuItem* texture = item(MeshGraphicsViewPrivate::CONTEXT_MENU_DISPLAY_TEXTURE_ITEM_OBJNAME);
    RingMenuItem* textureWire = item(MeshGraphicsViewPrivate::CONTEXT_MENU_DISPLAY_TEXTURE_WIREFRAME_ITEM_OBJNAME);
    RingMenuItem* solid = item(MeshGraphicsViewPrivate::CONTEXT_MENU_DISPLAY_SOLID_ITEM_OBJNAME);
    for (RingMenuItem* i : {texture, textureWire}) {
        EXPECT_TRUE(wouldShow(*i));
        EXPECT_FALSE(i->Enabled()) << "no model";
    }
    loadModel();
    for (RingMenuItem* i : {texture, textureWire}) {
        EXPECT_TRUE(wouldShow(*i));
        EXPECT_FALSE(i->Enabled()) << "untextured";
    }
    EXPECT_TRUE(wouldShow(*solid));
    EXPECT_TRUE(solid->Enabled());
}

TEST_F(CanvasRings, FeatureSwitchEnablesGroupItemsAndSwapsSelectionForNavigation)
{
    RingMenu1* main = mainRing();
    ASSERT_NE(main, nullptr);
    int selectionTriggers = 0, navigationTriggers = 0;
    QObject::connect(selectionModeAction, &QAction::triggered, [&] { ++selectionTriggers; });
    QObject::connect(defaultNavigationAction, &QAction::triggered, [&] { ++navigationTriggers; });
    const struct {
        VK::MeshGraphicsView::FeatureType feature;
        const QString& group;
    } cases[] = {
        {VK::MeshGraphicsView::FeatureMeshActions, Text::MESH_CANVAS_CONTEXT_MENU_GROUP_ACTIONS},
        {VK::MeshGraphicsView::FeatureSelection, Text::MESH_CANVAS_CONTEXT_MENU_GROUP_SELECTIONS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group.toStdString());
        RingMenuItem* group = groupItem(*main, c.group);
        ASSERT_NE(group, nullptr);
        view->setFeatureEnabled(c.feature, false);
        EXPECT_FALSE(group->Enabled());
        view->setFeatureEnabled(c.feature, true);
        EXPECT_TRUE(group->Enabled());
    }
    EXPECT_EQ(selectionTriggers, 1);
    EXPECT_EQ(navigationTriggers, 1);
    EXPECT_EQ(canvas->commands.count(QStringLiteral("UncheckNavigationButtons")), 1);

    // Switching selection off in the Editing state keeps its tool aside and leaves none.
    VK::Editing* editing = d().editState;
    editing->OnWindowSelection();
    VK::SelectionTool* window = editing->GetCurrentSelectionTool();
    ASSERT_NE(window, nullptr);
    StandInSelection::selection = true;
    view->setFeatureEnabled(VK::MeshGraphicsView::FeatureSelection, false);
    EXPECT_FALSE(StandInSelection::selection) << "the selection is cleared";
    EXPECT_EQ(editing->GetCurrentSelectionTool(), nullptr);
    editing->RestoreCurrentSelectionTool();
    EXPECT_EQ(editing->GetCurrentSelectionTool(), window);
}

TEST_F(CanvasRings, SubRingsAreBuiltOnceAndRebuiltAfterAReset)
{
    RingMenu1* main = mainRing();
    ASSERT_NE(main, nullptr);
    QPointer<RingMenu1> display = ring("render sub context menu");
    view->CreateRenderSubMenu(*main);
    view->CreateSelectSubMenu(*main);
    view->CreateEditSubMenu(*main);
    EXPECT_EQ(main->Items().size(), 3);
    EXPECT_EQ(view->findChildren<RingMenu1*>(QStringLiteral("render sub context menu")).size(), 1);

    QList<QPointer<RingMenu1>> subs;
    for (const char* name : {"selection sub context menu", "render sub context menu", "action sub context menu",
                             "delete sub context menu", "isolate sub context menu"})
        subs << QPointer<RingMenu1>(ring(name));
    d().viewState->ResetContextMenu();
    for (const QPointer<RingMenu1>& sub : subs)
        EXPECT_TRUE(sub.isNull());

    RingMenu1* fresh = view->GetContextMenu();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->Items().size(), 3);
    EXPECT_NE(ring("render sub context menu"), nullptr);
}

TEST_F(CanvasRings, AContextClickInSelectionModeOpensTheRingAtThePointer)
{
    loadModel();
    RingMenu1* main = mainRing();
    ASSERT_NE(main, nullptr);
    view->show();
    view->ResizeViewport();
    d().editState->OnWindowSelection();
    const QPoint at(200, 150);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, Qt::RightButton,
                      type == QEvent::MouseButtonPress ? Qt::MouseButtons(Qt::RightButton) : Qt::MouseButtons(),
                      Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &e);
    }
    EXPECT_TRUE(main->isVisible());
    EXPECT_FALSE(d().noContextMenuOpen);
    EXPECT_TRUE(main->geometry().contains(at)) << "centred near the click";
}

TEST_F(CanvasRings, ANewCanvasBuildsItsOwnRingAfterTheOldOneIsGone)
{
    QPointer<RingMenu1> first = mainRing();
    ASSERT_FALSE(first.isNull());
    view.reset();
    EXPECT_TRUE(first.isNull());
    canvas = new RecordingCanvas(document.get());
    view.reset(canvas);
    RingMenu1* second = mainRing();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->parentWidget(), view->GetWidgetContainer());
    EXPECT_EQ(second->Items().size(), 3);
    EXPECT_NE(ring("action sub context menu"), nullptr);
}

TEST_F(CanvasRings, RingsOnAHudLayerGoWithTheCanvasOrWithTheLayer)
{
    Quarvel::Halvestra::UI::MainWindow window;
    QWidget target(&window);
    auto* layer = new Quarvel::Halvestra::UI::LayerWidget(*window.HudLayer(), target);
    view->SetHudLayer(*layer);
    RingMenu1* main = mainRing();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->parentWidget(), layer);
    EXPECT_EQ(ring("action sub context menu"), nullptr) << "the sub-rings are the layer's children";
    EXPECT_EQ(layer->findChildren<RingMenu1*>(QString(), Qt::FindDirectChildrenOnly).size(), 6);

    // The layer outlives the canvas: the canvas's rings do not.
    view.reset();
    EXPECT_TRUE(layer->findChildren<RingMenu1*>().isEmpty());

    // The layer goes first: the next canvas builds its rings on itself.
    canvas = new RecordingCanvas(document.get());
    view.reset(canvas);
    view->SetHudLayer(*layer);
    ASSERT_NE(mainRing(), nullptr);
    delete layer;
    RingMenu1* fresh = view->GetContextMenu();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->parentWidget(), view.get());
    EXPECT_EQ(fresh->Items().size(), 3);
}

TEST_F(CanvasRings, TooltipParametersReachTheRingsMadeLater)
{
    view->SetTooltipParams(false, true, 700, 12345);
    RingMenu1* main = mainRing();
    ASSERT_NE(main, nullptr);
    ASSERT_NE(main->CustomTooltipShowUpTimer(), nullptr);
    EXPECT_EQ(main->CustomTooltipShowUpTimer()->interval(), 12345);
}

TEST_F(CanvasRings, NoRingWhileTheContextMenuIsOff)
{
    view->ShowContextMenu(false);
    EXPECT_FALSE(view->ShowContextMenu());
    EXPECT_EQ(mainRing(), nullptr);
    EXPECT_TRUE(view->findChildren<RingMenu1*>().isEmpty());
    view->ShowContextMenu(true);
    EXPECT_NE(view->GetContextMenu(), nullptr);
}

TEST_F(CanvasRings, ResizeBusyModeAndDisablingHideTheOpenTree)
{
    RingMenu1* main = mainRing();
    ASSERT_NE(main, nullptr);
    view->SetTooltipParams(true, false, 10, 20);
    view->show();
    view->ResizeViewport();
    RingMenu1* actions = ring("action sub context menu");
    RingMenu1* display = ring("render sub context menu");
    // The items' state machines start with the event loop.
    QCoreApplication::processEvents();

    enum Trigger { Resize, Busy, Disable };
    for (Trigger trigger : {Resize, Busy, Disable}) {
        SCOPED_TRACE(int(trigger));
        view->ShowContextMenu(*main, QPoint(200, 150), false);
        ASSERT_TRUE(main->isVisible());
        EXPECT_FALSE(d().noContextMenuOpen);
        ASSERT_TRUE(uiframe_test::WaitFor([&] { return main->IsExpanded(); }));
        actions->show();
        display->show();
        if (trigger == Resize) {
            // Qt hands the canvas its resize through the render surface.
            QResizeEvent e(QSize(410, 300), view->size());
            QCoreApplication::sendEvent(view->viewport(), &e);
        } else if (trigger == Busy) {
            view->OnEnterBusyMode();
            view->OnExitBusyMode();
        } else {
            view->SetEnabled(false);
            view->SetEnabled(true);
        }
        EXPECT_FALSE(actions->isVisible());
        EXPECT_FALSE(display->isVisible());
        EXPECT_TRUE(d().noContextMenuOpen);
        EXPECT_TRUE(uiframe_test::WaitFor([&] { return !main->IsExpanded(); })) << "the open ring collapses";
    }

    // A point outside the viewport region places nothing.
    main->HideMe();
    view->ShowContextMenu(*main, QPoint(5000, 5000), false);
    EXPECT_FALSE(main->isVisible());
}

// ---------------------------------------------------------------------------------------------
// Overlay widgets, busy indicator and plug-in

TEST_F(CanvasRings, ActionLabelAndInstructionPanelKeepToTheBottomLeftCorner)
{
    // Qt hands the canvas its resize through the render surface.
    auto resizeTo = [&](QSize size) {
        QResizeEvent e(size, view->size());
        QCoreApplication::sendEvent(view->viewport(), &e);
    };
    resizeTo(QSize(400, 600)); // before the widgets exist: nothing to move
    EXPECT_EQ(d().GetActionLabel(), nullptr);
    EXPECT_EQ(d().GetInstructionPanel(), nullptr);

    QWidget* container = view->GetWidgetContainer();
    QMetaObject::invokeMethod(view.get(), "InitializeActionLabel", Qt::DirectConnection, Q_ARG(QWidget*, container));
    QPushButton* label = d().GetActionLabel();
    auto* panel = qobject_cast<QStackedWidget*>(d().GetInstructionPanel());
    ASSERT_NE(label, nullptr);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(label->parentWidget(), container);
    EXPECT_EQ(panel->parentWidget(), container);
    EXPECT_TRUE(label->isHidden());
    EXPECT_TRUE(panel->isHidden());
    EXPECT_TRUE(label->text().isEmpty());
    EXPECT_TRUE(label->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(panel->palette().color(QPalette::Inactive, QPalette::Window), QColor(Qt::white));
    EXPECT_NE(qobject_cast<QGraphicsDropShadowEffect*>(panel->graphicsEffect()), nullptr);

    label->resize(120, 30);
    panel->resize(200, 100);
    const struct {
        int height;
        QPoint labelAt, panelAt;
    } cases[] = {{600, {5, 565}, {5, 460}}, {300, {5, 265}, {5, 160}}};
    for (const auto& c : cases) {
        resizeTo(QSize(400, c.height));
        EXPECT_EQ(label->pos(), c.labelAt) << c.height;
        EXPECT_EQ(panel->pos(), c.panelAt) << c.height;
    }
}

TEST_F(CanvasRings, BusyIndicatorNamesTheRunningOperationAndOffersItsCancel)
{
    typedef void (VK::MeshGraphicsScene::*Cancel)();
    const struct {
        const char* start;
        const QString& text;
        Cancel cancel;
    } cases[] = {
        {"conversion", Text::MESH_CANVAS_BUSY_INDICATOR_MESH_CONVERSION_STARTED_TOOLTIP,
         &VK::MeshGraphicsScene::OnCancelLoad},
        {"loading", Text::MESH_CANVAS_BUSY_INDICATOR_MESH_LOADING_STARTED_TOOLTIP, &VK::MeshGraphicsScene::OnCancelLoad},
        {"export", Text::MESH_CANVAS_BUSY_INDICATOR_MESH_EXPORT_STARTED_TOOLTIP,
         &VK::MeshGraphicsScene::OnCancelExport},
    };
    // A tooltip control with a button and two labels: only the first label takes the text.
    QWidget control;
    auto* layout = new QHBoxLayout(&control);
    auto* button = new QPushButton(QStringLiteral("b"), &control);
    auto* first = new QLabel(QStringLiteral("one"), &control);
    auto* second = new QLabel(QStringLiteral("two"), &control);
    layout->addWidget(button);
    layout->addWidget(first);
    layout->addWidget(second);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        const QString s = QLatin1String(c.start);
        if (s == QLatin1String("conversion"))
            emit document->MeshConversionStarted();
        else if (s == QLatin1String("loading"))
            emit document->MeshLoadingStarted();
        else
            emit document->MeshExportStarted();
        EXPECT_TRUE(d().busyIndicatorState == c.cancel);
        view->OnUpdateBusyIndicatorTooltip(nullptr, &control);
        EXPECT_EQ(first->text(), c.text);
        EXPECT_EQ(second->text(), QStringLiteral("two"));
        EXPECT_EQ(button->text(), QStringLiteral("b"));
        if (s == QLatin1String("conversion"))
            emit document->MeshConversionCompleted(IO::Loaded);
        else if (s == QLatin1String("loading"))
            emit document->MeshLoadingCompleted(QString(), IO::Loaded);
        else
            emit document->MeshExportCompleted(IO::Written);
        EXPECT_TRUE(d().busyIndicatorState == nullptr);
    }
    // Controls without a layout or without a label are left alone.
    QWidget bare;
    view->OnUpdateBusyIndicatorTooltip(nullptr, &bare);
    view->OnUpdateBusyIndicatorTooltip(nullptr, nullptr);
    QWidget buttonsOnly;
    auto* row = new QHBoxLayout(&buttonsOnly);
    auto* only = new QPushButton(QStringLiteral("keep"), &buttonsOnly);
    row->addWidget(only);
    view->OnUpdateBusyIndicatorTooltip(nullptr, &buttonsOnly);
    EXPECT_EQ(only->text(), QStringLiteral("keep"));
}

TEST_F(CanvasRings, CancellingAsksFirstAndCancelsOnlyOnYes)
{
    QStringList asked;
    int answer = VK::DialogButtonNo;
    VK::TaskDialog::SetRunFunction([&](VK::TaskDialog& dialog) {
        QStringList buttons;
        for (QPushButton* button : dialog.Buttons())
            buttons << button->text();
        asked << buttons.join(QLatin1Char('/'));
        return answer;
    });
    view->OnBusyIndicatorClicked();
    EXPECT_TRUE(asked.isEmpty()) << "nothing to cancel: no question";

    loadModel();
    ASSERT_NE(tgs->mainScene()->getMainModel(), nullptr);
    d().busyIndicatorState = &VK::MeshGraphicsScene::OnCancelLoad;
    view->OnBusyIndicatorClicked();
    sync();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], QStringLiteral("No/Yes"));
    EXPECT_NE(tgs->mainScene()->getMainModel(), nullptr) << "No leaves the operation running";

    answer = VK::DialogButtonYes;
    view->OnBusyIndicatorClicked();
    sync();
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(tgs->mainScene()->getMainModel(), nullptr) << "Yes cancels";
}

class RecordingPlugin : public VK::IMeshToolkitPlugin {
public:
    QStringList calls;
    bool visible = true;
    void SetCanvas(VK::MeshGraphicsView* canvas) override
    {
        calls << (canvas ? QStringLiteral("SetCanvas") : QStringLiteral("SetCanvas(null)"));
    }
    void Refresh() override { calls << QStringLiteral("Refresh"); }
    bool IsVisible() const override { return visible; }
    void SetVisible(bool on) override
    {
        visible = on;
        calls << QStringLiteral("SetVisible(%1)").arg(on);
    }
};

TEST_F(CanvasRings, ThePluginIsBoundHiddenAndToggled)
{
    view->ToggleToolkitPluginVisibility(); // none set: nothing
    view->SetPlugin(nullptr);

    RecordingPlugin plugin;
    view->SetPlugin(&plugin);
    EXPECT_EQ(plugin.calls.join(QLatin1Char(' ')), QStringLiteral("SetCanvas SetVisible(0)"));
    view->ToggleToolkitPluginVisibility();
    EXPECT_TRUE(plugin.visible);
    view->ToggleToolkitPluginVisibility();
    EXPECT_FALSE(plugin.visible);

    // The Alt+Control+T key of the states reaches it.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_T, Qt::AltModifier | Qt::ControlModifier);
    QCoreApplication::sendEvent(view.get(), &key);
    EXPECT_TRUE(plugin.visible);

    view->SetPlugin(nullptr);
    plugin.calls.clear();
    view->ToggleToolkitPluginVisibility();
    EXPECT_TRUE(plugin.calls.isEmpty());
}

TEST_F(CanvasRings, TheTestTaskDialogIsAParentlessTitledMessage)
{
    std::unique_ptr<QWidget> widget(d().GetTestTaskDialog(QStringLiteral("Title"), QStringLiteral("Body")));
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->parentWidget(), nullptr);
    EXPECT_TRUE(widget->isHidden());
    const QList<QLabel*> labels = widget->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[0]->text(), QStringLiteral("Title"));
    EXPECT_TRUE(labels[0]->styleSheet().contains(QStringLiteral("font-size:14px")));
    EXPECT_EQ(labels[1]->text(), QStringLiteral("Body"));
    auto* cancel = widget->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), QStringLiteral("cancel"));
    widget->show();
    cancel->click();
    EXPECT_TRUE(widget->isHidden());
}

} // namespace
} // namespace CanvasTest

#include "MeshGraphicsViewRingsTest.moc"

namespace CanvasTest {
namespace {

// A point well inside an item's segment (its shape is in the ring's coordinates, which the
// item covers), in the coordinates of `to`.
QPoint SegmentMiddle(RingMenuItem& item, QWidget& to)
{
    const QPainterPath shape = item.ShapePath();
    const QPointF centre = shape.boundingRect().center();
    QPointF best;
    double bestDistance = -1;
    for (double y = shape.boundingRect().top(); y <= shape.boundingRect().bottom(); y += 1)
        for (double x = shape.boundingRect().left(); x <= shape.boundingRect().right(); x += 1) {
            const QPointF p(x, y);
            bool deep = true;
            for (const QPointF d : {QPointF(-3, 0), QPointF(3, 0), QPointF(0, -3), QPointF(0, 3)})
                deep = deep && shape.contains(p + d);
            const double distance = QLineF(p, centre).length();
            if (deep && (bestDistance < 0 || distance < bestDistance)) {
                best = p;
                bestDistance = distance;
            }
        }
    return item.mapTo(&to, best.toPoint());
}

// A mouse event at a point of the HUD layer, to the widget there, as the window system sends it.
void SendAt(QWidget& layer, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::NoButton)
{
    QWidget* under = layer.childAt(at);
    ASSERT_NE(under, nullptr) << "nothing of the layer at the point";
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
    QMouseEvent e(type, under->mapFrom(&layer, at), layer.mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(under, &e);
}

TEST_F(CanvasRings, TheRingOnTheHudLayerShowsItsLabelsAnswersThePointerAndCloses)
{
    Quarvel::Halvestra::UI::MainWindow window;
    window.resize(600, 500);
    QWidget target(&window);
    target.setGeometry(0, 0, 600, 500);
    auto* layer = window.AddHudLayerWidget(target);
    layer->setGeometry(target.geometry());
    view->setParent(&target);
    view->setGeometry(target.geometry());
    view->SetHudLayer(*layer);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    loadModel();
    view->ResizeViewport();
    RingMenu1* main = mainRing();
    ASSERT_NE(main, nullptr);
    QWidget& hud = *window.HudLayer();
    view->ShowContextMenu(*main, QPoint(300, 250), false);
    ASSERT_TRUE(uiframe_test::WaitFor([&] { return main->isVisible() && main->IsExpanded(); }));
    ASSERT_EQ(main->Items().size(), 3);

    // Each group is a segment with room to point at, and the layer takes input there.
    for (RingMenuItem* group : main->Items()) {
        EXPECT_GT(group->CurrentOuterRadiusRatio() - group->CurrentInnerRadiusRatio(), 0.1)
            << group->Text().toStdString();
        const QPoint middle = SegmentMiddle(*group, hud);
        EXPECT_TRUE(uiframe_test::WaitFor([&] { return window.HudLayer()->Shape().Region().contains(middle); }))
            << group->Text().toStdString();
    }

    // Without pictures the segments carry their labels: the Actions half holds dark text.
    RingMenuItem* actions = main->Items().at(2);
    const QImage before = hud.grab().toImage();
    {
        const QPainterPath shape = actions->ShapePath().translated(actions->mapTo(&hud, QPoint(0, 0)));
        const QRect box = shape.boundingRect().toAlignedRect() & before.rect();
        int dark = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                dark += shape.contains(QPointF(x, y)) && qGray(before.pixel(x, y)) < 120 && qAlpha(before.pixel(x, y)) > 200;
        EXPECT_GT(dark, 20) << "no label drawn on the Actions segment";
    }

    // The pointer over Select highlights it and opens its sub-ring.
    RingMenuItem* select = main->Items().at(0);
    RingMenuItem* windowItem = layer->findChild<RingMenuItem*>(MeshGraphicsViewPrivate::CONTEXT_MENU_SELECT_WINDOW_ITEM_OBJNAME);
    ASSERT_NE(windowItem, nullptr);
    ASSERT_TRUE(windowItem->Hidden());
    const QPoint selectMiddle = SegmentMiddle(*select, hud);
    SendAt(hud, QEvent::MouseMove, selectMiddle);
    ASSERT_TRUE(uiframe_test::WaitFor([&] { return !windowItem->Hidden(); })) << "the Select ring did not open";
    EXPECT_NE(hud.grab().toImage().pixel(selectMiddle), before.pixel(selectMiddle)) << "no hover feedback";

    // A click on the window item runs its command and closes the ring.
    QAction* windowAction = nullptr;
    for (QAction* a : view->findChildren<QAction*>())
        if (a->text() == Text::SELECTION_TOOL_WINDOW_BUTTON_TEXT)
            windowAction = a;
    ASSERT_NE(windowAction, nullptr);
    QSignalSpy triggered(windowAction, &QAction::triggered);
    // The sub-ring grows to its full size before it is hit.
    ASSERT_TRUE(uiframe_test::WaitFor([&] { return windowItem->IsExpanded() && !windowItem->Animated(); }));
    const QPoint windowMiddle = SegmentMiddle(*windowItem, hud);
    ASSERT_TRUE(uiframe_test::WaitFor([&] { return window.HudLayer()->Shape().Region().contains(windowMiddle); }))
        << "the layer takes no input over the opened sub-ring";
    SendAt(hud, QEvent::MouseMove, windowMiddle);
    QSignalSpy menuAction(main, &RingMenu1::MenuAction);
    SendAt(hud, QEvent::MouseButtonPress, windowMiddle, Qt::LeftButton);
    SendAt(hud, QEvent::MouseButtonRelease, windowMiddle, Qt::LeftButton);
    EXPECT_TRUE(uiframe_test::WaitFor([&] { return triggered.count() == 1; }));
    EXPECT_EQ(menuAction.count(), 1);
    EXPECT_TRUE(uiframe_test::WaitFor([&] { return !main->isVisible(); })) << "the ring stayed open";
    view->setParent(nullptr);
}

} // namespace
} // namespace CanvasTest
