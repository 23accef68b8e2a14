// The canvas's command actions, its main tool bar with the three group menus and the four
// contextual bars that follow the selection tool, the selection and the isolation.
// The graphics headers (TBB) come before Qt's.
#include "graphics/system/TGSController.h"
#include "graphics/system/Viewport.h"
#include "graphics/tools/selection/ISelectionTools.h"

#include "meshgraphicsview_p.h"

#include "app/libbasicutil/Conversion.h"
#include "app/libuiframe/actionpanel.h"
#include "app/libuiframe/flyoutbase.h"
#include "app/libuiframe/toolbar.h"
#include "app/libuiframe/toolbutton.h"
#include "app/libuiframe/toolbuttonwithbuttonmenu.h"
#include "app/libuiresources/Strings.h"
#include "app/libuiresources/Styles.h"
#include "astate.h"
#include "editing.h"
#include "meshgraphicsscene.h"
#include "viewing.h"

#include <QAction>
#include <QActionGroup>
#include <QMetaObject>
#include <QToolButton>

VIEWKIT_NAMESPACE_BEGIN

using namespace Zenthor;
namespace Text = Quarvel::Halvestra::Tarnquist::Application::Resource::String;
namespace UI = Quarvel::Halvestra::UI;
using Quarvel::Halvestra::Tarnquist::Application::Resource::Styles;
using Quarvel::Halvestra::Tarnquist::Application::Utilities::Conversion;

// ---------------------------------------------------------------------------------------------
// Tool-button callback handlers: whether a button of the main tool bar is enabled.

// The tool bar keeps a plain pointer to its handlers and may outlive the canvas (its container
// is the workspace's layer): a handler of a canvas that is gone answers false.
class MeshGraphicsViewPrivate::ToolButtonHandler : public UI::ToolButton::IToolButtonCallbackHandler {
public:
    explicit ToolButtonHandler(MeshGraphicsView& view) : view(&view) {}
    bool operator()(QAction* action) override { return view && view->d && answer(action); }

protected:
    virtual bool answer(QAction* action) = 0;
    MeshGraphicsViewPrivate& d() const { return *view->d; }
    QPointer<MeshGraphicsView> view;
};

namespace {

class ShowGimbalItemCallbackHandler : public MeshGraphicsViewPrivate::ToolButtonHandler {
public:
    using ToolButtonHandler::ToolButtonHandler;
    bool answer(QAction*) override
    {
        return d().state && d().state->AllowGimbal() && d().orbitNavigationAction &&
               d().orbitNavigationAction->isEnabled();
    }
};

class ShowRenderTexturedItemCallbackHandler : public MeshGraphicsViewPrivate::ToolButtonHandler {
public:
    using ToolButtonHandler::ToolButtonHandler;
    bool answer(QAction*) override
    {
        Graphics::ZvmScene* scene = d().GetScene();
        Graphics::ZVMRenderNode* model = scene ? scene->getMainModel() : nullptr;
        return model && model->IsTextured();
    }
};

class ShowSelectionModeItemCallbackHandler : public MeshGraphicsViewPrivate::ToolButtonHandler {
public:
    using ToolButtonHandler::ToolButtonHandler;
    bool answer(QAction*) override { return d().state && d().state->AllowSelection(); }
};

QAction* makeAction(QObject* parent, const QIcon& icon, const QString& text, const QString& tooltip, bool checkable)
{
    auto* action = new QAction(icon, text, parent);
    action->setToolTip(tooltip);
    action->setCheckable(checkable);
    return action;
}

QAction* makeAction(QObject* parent, const char* icon, const QString& text, const QString& tooltip, bool checkable)
{
    return makeAction(parent, QIcon(QString::fromLatin1(icon)), text, tooltip, checkable);
}

UI::ArrowedWindow::SArrowParam arrow(int position)
{
    return UI::ArrowedWindow::SArrowParam(UI::EArrowPosition(position), 10, false, 0, 90, true, 0,
                                          QPoint(0, 0));
}

const QString kMainToolBarTooltipGroup = QStringLiteral("MainToolBar");

// Keeps the callback handlers alive for the tool bar it is a child of.
class HandlerHolder : public QObject {
public:
    explicit HandlerHolder(QObject* parent) : QObject(parent) {}
    QList<QSharedPointer<MeshGraphicsViewPrivate::ToolButtonHandler>> handlers;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Private helpers

void MeshGraphicsViewPrivate::AttachBar(UI::ToolBar* bar)
{
    if (mainToolBar && bar)
        mainToolBar->Attach(bar, UI::EDirection(2));
}

void MeshGraphicsViewPrivate::DetachBar(UI::ToolBar* bar)
{
    if (mainToolBar && bar)
        mainToolBar->Detach(bar);
}

Viewing* MeshGraphicsViewPrivate::CurrentViewingState() const
{
    if (state && (state == static_cast<AState*>(viewState) || state == static_cast<AState*>(editState)))
        return dynamic_cast<Viewing*>(state);
    return nullptr;
}

Editing* MeshGraphicsViewPrivate::CurrentEditingState() const
{
    return state && state == static_cast<AState*>(editState) ? editState : nullptr;
}

void MeshGraphicsViewPrivate::ConnectFlyoutWithActionPanel(UI::FlyoutBase* flyout, UI::ActionPanel* panel)
{
    if (!flyout || !panel)
        return;
    QObject::connect(flyout, &UI::FlyoutBase::EnterBusyMode, panel, &UI::ActionPanel::OnFlyoutBusy);
    QObject::connect(flyout, &UI::FlyoutBase::ExitBusyMode, panel, &UI::ActionPanel::OnFlyoutIdle);
}

bool MeshGraphicsViewPrivate::IsTransparentWidget(QWidget* widget)
{
    return widget && (qobject_cast<QToolButton*>(widget) || qobject_cast<UI::ToolBar*>(widget));
}

// ---------------------------------------------------------------------------------------------
// Actions

void MeshGraphicsView::InitializeRenderModeActions()
{
    if (d->displayModeGroup)
        return;
    d->displayModeGroup = new QActionGroup(this);
    struct Mode {
        RenderMode mode;
        const char* icon;
        const QString& text;
        const QString& tooltip;
        void (MeshGraphicsView::*slot)(bool);
    };
    const Mode modes[] = {
        {RenderSolid, ":/images/tp_solid_normal.png", Text::RENDER_SOLID_BUTTON_TEXT, Text::RENDER_SOLID_TOOLTIP,
         &MeshGraphicsView::OnSolidModeTriggered},
        {RenderSolidWireframe, ":/images/tp_solidmesh_normal.png", Text::RENDER_SOLIDWIREFRAME_BUTTON_TEXT,
         Text::RENDER_SOLIDWIREFRAME_TOOLTIP, &MeshGraphicsView::OnSolidWireframeModeTriggered},
        {RenderTextured, ":/images/tp_texture_normal.png", Text::RENDER_TEXTURE_BUTTON_TEXT,
         Text::RENDER_TEXTURE_TOOLTIP, &MeshGraphicsView::OnTexturedModeTriggered},
        {RenderTexturedWireframe, ":/images/tp_texturemesh_normal.png", Text::RENDER_TEXTUREWIREFRAME_BUTTON_TEXT,
         Text::RENDER_TEXTUREWIREFRAME_TOOLTIP, &MeshGraphicsView::OnTexturedWireframeModeTriggered},
        {RenderXRay, ":/images/tp_xray_normal.png", Text::RENDER_XRAY_BUTTON_TEXT, Text::RENDER_XRAY_TOOLTIP,
         &MeshGraphicsView::OnXRayModeTriggered},
    };
    for (const Mode& m : modes) {
        QAction* action = makeAction(this, m.icon, m.text, m.tooltip, true);
        d->displayModeGroup->addAction(action);
        connect(action, &QAction::triggered, this, m.slot);
        d->renderModeActions[m.mode] = action;
    }

    d->projectionModeAction = makeAction(this, ":/images/tp_orthographic_normal.png",
                                         Text::ORTHOGRAPHIC_PROJECTION_BUTTON_TEXT,
                                         Text::ORTHOGRAPHIC_PROJECTION_TOOLTIP, true);
    d->projectionModeAction->setObjectName(Text::ORTHOGRAPHIC_PROJECTION_BUTTON_TEXT);
    connect(d->projectionModeAction, &QAction::triggered, this, &MeshGraphicsView::OnProjectionModeToggled);
}

void MeshGraphicsView::InitializeSelectionActions()
{
    if (d->selectionToolsGroup)
        return;
    d->selectionToolsGroup = new QActionGroup(this);

    d->brushSelectionAction = makeAction(this, ":/images/tp_selsurfacebrush_normal.png",
                                         Text::SELECTION_TOOL_BRUSH_BUTTON_TEXT, Text::SELECTION_TOOL_BRUSH_TOOLTIP,
                                         true);
    connect(d->brushSelectionAction, &QAction::toggled, this, &MeshGraphicsView::OnBrushSelectionTriggered);
    connect(d->brushSelectionAction, &QAction::triggered, this, &MeshGraphicsView::OnBrushSelectionTriggered);

    d->edgeLoopSelectionAction = makeAction(this, ":/images/tp_selboundarybrush.png",
                                            Text::SELECTION_TOOL_EDGELOOP_BUTTON_TEXT,
                                            Text::SELECTION_TOOL_EDGELOOP_TOOLTIP, true);
    connect(d->edgeLoopSelectionAction, &QAction::toggled, this, &MeshGraphicsView::OnEdgeLoopSelectionTriggered);
    connect(d->edgeLoopSelectionAction, &QAction::triggered, this, &MeshGraphicsView::OnEdgeLoopSelectionTriggered);

    d->lassoSelectionAction = makeAction(this, ":/images/tp_selboundary_normal.png",
                                         Text::SELECTION_TOOL_LASSO_BUTTON_TEXT, Text::SELECTION_TOOL_LASSO_TOOLTIP,
                                         true);
    connect(d->lassoSelectionAction, &QAction::triggered, this, &MeshGraphicsView::OnLassoSelectionTriggered);

    d->windowSelectionAction = makeAction(this, ":/images/tp_selwindow_normal.png",
                                          Text::SELECTION_TOOL_WINDOW_BUTTON_TEXT,
                                          Text::SELECTION_TOOL_WINDOW_TOOLTIP, true);
    connect(d->windowSelectionAction, &QAction::triggered, this, &MeshGraphicsView::OnWindowSelectionTriggered);

    for (QAction* action : {d->brushSelectionAction, d->edgeLoopSelectionAction, d->lassoSelectionAction,
                            d->windowSelectionAction})
        d->selectionToolsGroup->addAction(action);
    d->windowSelectionAction->setChecked(true);

    d->selectionModeAction = makeAction(this, ":/images/tp_selwindow_normal.png",
                                        Text::SELECTION_TOOL_SELECTION_BUTTON_TEXT,
                                        Text::SELECTION_TOOL_SELECTION_TOOLTIP, true);
    connect(d->selectionModeAction, &QAction::triggered, this, &MeshGraphicsView::OnSelectionTriggered);

    d->additiveSelectionAction = makeAction(this, ":/images/tp_seladd_normal_dark.png",
                                            Text::SELECTION_MODE_ADDITIVE_BUTTON_TEXT,
                                            Text::SELECTION_MODE_ADDITIVE_TOOLTIP, true);
    d->additiveSelectionAction->setObjectName(Text::SELECTION_MODE_ADDITIVE_BUTTON_TEXT);
    connect(d->additiveSelectionAction, &QAction::triggered, this, &MeshGraphicsView::OnSelModeChanged);

    d->subtractiveSelectionAction = makeAction(this, ":/images/tp_selremove_normal_dark.png",
                                               Text::SELECTION_MODE_SUBTRACTIVE_BUTTON_TEXT,
                                               Text::SELECTION_MODE_SUBTRACTIVE_TOOLTIP, true);
    d->subtractiveSelectionAction->setObjectName(Text::SELECTION_MODE_SUBTRACTIVE_BUTTON_TEXT);
    connect(d->subtractiveSelectionAction, &QAction::triggered, this, &MeshGraphicsView::OnSelModeChanged);

    d->selectThroughAction = makeAction(this, ":/images/tp_selthrough_normal_dark.png",
                                        Text::SELECTION_MODE_THROUGH_BUTTON_TEXT, Text::SELECTION_MODE_THROUGH_TOOLTIP,
                                        true);
    d->selectThroughAction->setObjectName(QStringLiteral("select_through"));
    d->selectThroughAction->setChecked(d->selectionType == Graphics::SelectionTypeThrough);
    connect(d->selectThroughAction, &QAction::toggled, this, [this](bool through) {
        SetSelectionType(through ? Graphics::SelectionTypeThrough : Graphics::SelectionTypeVisible);
    });

    d->invertSelectionAction = makeAction(this, ":/images/tp_selinvert_normal_dark.png",
                                          Text::SELECTION_MODE_INVERT_BUTTON_TEXT,
                                          Text::SELECTION_MODE_INVERT_TOOLTIP, false);
    connect(d->invertSelectionAction, &QAction::triggered, this, &MeshGraphicsView::InvertSelection);

    QIcon smart;
    smart.addPixmap(QPixmap(QStringLiteral(":/images/ap_selsmartbrush_normal.png")), QIcon::Normal, QIcon::On);
    smart.addPixmap(QPixmap(QStringLiteral(":/images/tp_selsmartbrush.png")), QIcon::Normal, QIcon::On);
    d->smartBrushAction = makeAction(GetWidgetContainer(), smart, Text::SELECTION_TOOL_BRUSH_BUTTON_TEXT,
                                     Text::MESH_SMART_BRUSH_TOOLTIP, true);
    d->smartBrushAction->setChecked(false);
    connect(d->smartBrushAction, &QAction::triggered, this, &MeshGraphicsView::OnEnableSmartBrush);
}

void MeshGraphicsView::InitializeNavigationActions()
{
    if (d->navigationGroup)
        return;
    d->navigationGroup = new QActionGroup(this);

    d->ghostNavigationAction = makeAction(this, ":/images/tp_ghostnav_normal.png",
                                          Text::NAVIGATION_FPSNAV_BUTTON_TEXT, Text::NAVIGATION_FPSNAV_TOOLTIP, true);
    connect(d->ghostNavigationAction, &QAction::triggered, this, &MeshGraphicsView::OnGhostNavigationTriggered);

    d->defaultNavigationAction = makeAction(this, ":/images/tp_defaultnav_normal.png",
                                            Text::NAVIGATION_DEFNAV_BUTTON_TEXT, Text::NAVIGATION_DEFNAV_TOOLTIP,
                                            true);
    d->defaultNavigationAction->setChecked(false);
    connect(d->defaultNavigationAction, &QAction::triggered, this, &MeshGraphicsView::OnNoSelectionTriggered);

    d->navigationResetAction = makeAction(this, ":/images/tp_defaultnav_normal.png",
                                          Text::NAVIGATION_DEFNAV_BUTTON_TEXT, Text::NAVIGATION_DEFNAV_TOOLTIP, false);

    d->homeAction = makeAction(this, ":/images/tp_zoomfit_normal.png", Text::NAVIGATION_ZOOM_TO_FIT_BUTTON_TEXT,
                               Text::NAVIGATION_ZOOM_TO_FIT_TOOLTIP, false);
    connect(d->homeAction, &QAction::triggered, this, &MeshGraphicsView::OnHome);

    d->zoomNavigationAction = makeAction(this, ":/images/tp_zoom_normal.png", Text::NAVIGATION_ZOOM_BUTTON_TEXT,
                                         Text::NAVIGATION_ZOOM_TOOLTIP, true);
    connect(d->zoomNavigationAction, &QAction::toggled, this, &MeshGraphicsView::OnSpringLoadedZoom);

    d->panNavigationAction = makeAction(this, ":/images/tp_pan_normal.png", Text::NAVIGATION_PAN_BUTTON_TEXT,
                                        Text::NAVIGATION_PAN_TOOLTIP, true);
    connect(d->panNavigationAction, &QAction::toggled, this, &MeshGraphicsView::OnSpringLoadedPan);

    d->orbitNavigationAction = makeAction(this, ":/images/tp_orbit_normal.png", Text::NAVIGATION_ORBIT_BUTTON_TEXT,
                                          Text::NAVIGATION_ORBIT_TOOLTIP, true);

    for (QAction* action : {d->ghostNavigationAction, d->defaultNavigationAction, d->navigationResetAction,
                            d->homeAction, d->zoomNavigationAction, d->panNavigationAction,
                            d->orbitNavigationAction})
        d->navigationGroup->addAction(action);
}

void MeshGraphicsView::InitializeMeshOpActions()
{
    if (d->undoAction)
        return;
    d->undoAction = makeAction(this, ":/images/tp_undo_normal.png", Text::UNDO_BUTTON_TEXT, Text::UNDO_TOOLTIP,
                               false);
    connect(d->undoAction, &QAction::triggered, this, &MeshGraphicsView::OnUndo);
    d->redoAction = makeAction(this, ":/images/tp_redo_normal.png", Text::REDO_BUTTON_TEXT, Text::REDO_TOOLTIP,
                               false);
    connect(d->redoAction, &QAction::triggered, this, &MeshGraphicsView::OnRedo);
    d->endIsolationAction = makeAction(this, ":/images/tp_selisolateexit_normal_dark.png",
                                       Text::MESH_END_ISOLATE_BUTTON_TEXT, Text::MESH_END_ISOLATE_TOOLTIP, false);
    connect(d->endIsolationAction, &QAction::triggered, this, &MeshGraphicsView::OnRestoreAll);
    d->isolateAction = makeAction(this, ":/images/tp_selisolate_normal_dark.png", Text::MESH_ISOLATE_BUTTON_TEXT,
                                  Text::MESH_ISOLATE_TOOLTIP, false);
    connect(d->isolateAction, &QAction::triggered, this, &MeshGraphicsView::OnIsolate);
}

// ---------------------------------------------------------------------------------------------
// Tool bars

void MeshGraphicsView::InitializeCanvasWidgets()
{
    QWidget* container = GetWidgetContainer();
    if (container != this)
        container->resize(width(), height());
    // The action label and instruction panel belong to the overlay widgets of the canvas.
    InitializeActionLabel(container);
    InitializeToolBar();
}

void MeshGraphicsView::InitializeToolBar()
{
    if (d->mainToolBar)
        return;
    auto* bar = new UI::ToolBar(GetWidgetContainer(), Qt::BottomToolBarArea);
    d->mainToolBar = bar;
    bar->setObjectName(QStringLiteral("main tool bar"));
    bar->SetTooltipGroup(kMainToolBarTooltipGroup);
    bar->SetButtonDefaultTooltipParameters(arrow(2), 5, UI::EDirection(1), UI::EWidgetsAlign(1), QPoint(0, 0));
    bar->SetEnableAutoPosition(true);
    bar->SetCentered(true);
    bar->SetOffset(QPoint(0, 5));
    bar->SetGroupContentMargins(QMargins(2, 2, 2, 2));
    bar->SetRoundCorner(UI::ToolBar::EToolBarRoundCorner(2), UI::ToolBar::EToolBarRoundCorner(2), 4);
    bar->SetIconSize(QSize(24, 24));
    bar->SetButtonSize(QSize(34, 34));
    bar->SetButtonGroupSpacing(5);
    bar->SetBorder(1, Styles::Instance()->ColorActionPanelBorder(), false);
    connect(this, &MeshGraphicsView::MousePressed, bar, &UI::ToolBar::OnMouseClickedOutside);
    connect(bar, &UI::ToolBar::ToolButtonClicked, this, &MeshGraphicsView::ClearNavTools);
}

void MeshGraphicsView::AddButtonsToToolBar()
{
    UI::ToolBar* main = d->mainToolBar;
    if (!main || d->visualizationMenu)
        return;
    QWidget* container = GetWidgetContainer();
    const QColor white = Styles::ColorFromString(Quarvel::Halvestra::Tarnquist::Application::Resource::COL_WHITE);
    const QColor border = Styles::Instance()->ColorActionPanelBorder();
    // The canvas forgets a plain button pointer when the button goes with its container (also
    // while the canvas itself is being destroyed, after its private part).
    typedef UI::ToolButton* MeshGraphicsViewPrivate::*ButtonField;
    auto forgetOnDestroy = [this](UI::ToolButton* button, ButtonField field) {
        if (!button)
            return;
        connect(button, &QObject::destroyed, this, [this, button, field] {
            if (d && d->*field == button)
                d->*field = nullptr;
        });
    };

    // The handlers live as long as the canvas and the main tool bar both need them.
    auto* holder = new HandlerHolder(main);
    auto keep = [this, holder](MeshGraphicsViewPrivate::ToolButtonHandler* handler,
                               std::initializer_list<QAction*> actions) {
        QSharedPointer<MeshGraphicsViewPrivate::ToolButtonHandler> held(handler);
        d->toolButtonHandlers.append(held);
        holder->handlers.append(held);
        for (QAction* action : actions)
            if (action)
                d->mainToolBar->AddCallbackHandler(handler, action);
    };

    // 1. The gimbal.
    keep(new ShowGimbalItemCallbackHandler(*this), {d->orbitNavigationAction});

    // 2. Visualization.
    auto* visualization = new UI::ToolBar(container, Qt::LeftToolBarArea);
    d->visualizationMenu = visualization;
    visualization->SetTooltipGroup(kMainToolBarTooltipGroup);
    visualization->CopyAllParametersFrom(main);
    visualization->SetButtonDefaultTooltipParameters(arrow(3), 5, UI::EDirection(2), UI::EWidgetsAlign(1),
                                                     QPoint(0, 0));
    for (RenderMode mode : {RenderSolid, RenderSolidWireframe, RenderTextured, RenderTexturedWireframe, RenderXRay})
        if (QAction* action = d->renderModeActions[mode])
            visualization->AddAction(action, Text::RENDER_MODE_GROUP_BUTTON_TEXT, container, true, true);
    main->AddAction(d->renderModeActions[RenderSolid] ? d->renderModeActions[RenderSolid]->icon() : QIcon(),
                    visualization, true, Text::RENDER_MODE_GROUP_BUTTON_TEXT, container, Text::RENDER_MODE_GROUP_TOOLTIP,
                    true, true);
    keep(new ShowRenderTexturedItemCallbackHandler(*this),
         {d->renderModeActions[RenderTextured], d->renderModeActions[RenderTexturedWireframe]});

    // 3. Navigation.
    auto* navigation = new UI::ToolBar(container, Qt::LeftToolBarArea);
    d->navigationMenu = navigation;
    navigation->SetTooltipGroup(kMainToolBarTooltipGroup);
    navigation->CopyAllParametersFrom(main);
    if (d->homeAction) {
        if (UI::ToolButton* home = navigation->AddAction(d->homeAction, Text::NAVIGATION_TOOLS_GROUP_BUTTON_TEXT,
                                                         container, true, true))
            home->setCheckable(false);
    }
    d->zoomNavigationButton =
        navigation->AddAction(d->zoomNavigationAction, Text::NAVIGATION_METHOD_GROUP_BUTTON_TEXT, container, true, true);
    d->panNavigationButton =
        navigation->AddAction(d->panNavigationAction, Text::NAVIGATION_METHOD_GROUP_BUTTON_TEXT, container, true, true);
    d->ghostNavigationButton =
        navigation->AddAction(d->ghostNavigationAction, Text::NAVIGATION_MODE_GROUP_BUTTON_TEXT, container, true, true);
    navigation->AddAction(d->defaultNavigationAction, Text::NAVIGATION_MODE_GROUP_BUTTON_TEXT, container, true, true);
    UI::ToolButtonWithButtonMenu* navigationButton =
        main->AddAction(QIcon(QStringLiteral(":/images/tp_defaultnav_normal.png")), navigation, true,
                        Text::NAVIGATION_TOOLS_GROUP_BUTTON_TEXT, container, Text::NAVIGATION_MODE_GROUP_TOOLTIP,
                        true, true);
    d->navigationGroupButton = navigationButton;
    forgetOnDestroy(d->zoomNavigationButton, &MeshGraphicsViewPrivate::zoomNavigationButton);
    forgetOnDestroy(d->panNavigationButton, &MeshGraphicsViewPrivate::panNavigationButton);
    forgetOnDestroy(navigationButton, &MeshGraphicsViewPrivate::navigationGroupButton);
    if (navigationButton) {
        navigationButton->setCheckable(true);
        navigationButton->SetHideMenuWhenUnchecked(true);
        connect(navigationButton, &QAbstractButton::clicked, this, &MeshGraphicsView::OnNavModeButtonClicked);
    }

    // 4. Selection.
    auto* selection = new UI::ToolBar(container, Qt::LeftToolBarArea);
    d->selectionMenu = selection;
    selection->SetTooltipGroup(kMainToolBarTooltipGroup);
    selection->CopyAllParametersFrom(main);
    for (QAction* action : {d->brushSelectionAction, d->edgeLoopSelectionAction, d->lassoSelectionAction})
        if (action)
            selection->AddAction(action, Text::SELECTION_TOOL_GROUP_BUTTON_TEXT, container, true, true);
    if (d->windowSelectionAction) {
        d->windowSelectionButton =
            selection->AddAction(d->windowSelectionAction, Text::SELECTION_TOOL_GROUP_BUTTON_TEXT, container, true, true);
        d->windowSelectionAction->setChecked(true);
    }
    // Beside the window and lasso tools it changes.
    if (d->selectThroughAction)
        if (UI::ToolButton* through = selection->AddAction(d->selectThroughAction, Text::SELECTION_MODE_THROUGH_BUTTON_TEXT,
                                                           container, true, true))
            through->setObjectName(QStringLiteral("select_through"));
    UI::ToolButtonWithButtonMenu* selectionButton =
        main->AddAction(d->windowSelectionButton ? d->windowSelectionButton->icon() : QIcon(), selection, true,
                        Text::SELECTION_TOOL_GROUP_BUTTON_TEXT, container, Text::SELECTION_TOOL_SELECTION_TOOLTIP,
                        true, true);
    d->selectionGroupButton = selectionButton;
    if (selectionButton)
        selectionButton->setObjectName(QStringLiteral("selection_tools"));
    forgetOnDestroy(selectionButton, &MeshGraphicsViewPrivate::selectionGroupButton);
    if (selectionButton) {
        selectionButton->setCheckable(true);
        selectionButton->SetHideMenuWhenUnchecked(true);
        connect(selectionButton, &QAbstractButton::clicked, this, &MeshGraphicsView::OnSelectionButtonClicked);
    }

    // 5. Selection modes.
    auto* modes = new UI::ToolBar(container, Qt::BottomToolBarArea);
    d->selectionModesToolBar = modes;
    modes->CopyAllParametersFrom(main);
    modes->SetGroupBackColor(white);
    d->additiveButton =
        modes->AddAction(d->additiveSelectionAction, Text::SELECTION_MODE_GROUP_TOOLTIP, container, true, true);
    d->subtractiveButton =
        modes->AddAction(d->subtractiveSelectionAction, Text::SELECTION_MODE_GROUP_TOOLTIP, container, true, true);
    modes->hide();

    // 6. Selection menu.
    auto* menu = new UI::ToolBar(container, Qt::BottomToolBarArea);
    d->selectionToolBar = menu;
    menu->SetTooltipGroup(kMainToolBarTooltipGroup);
    menu->CopyAllParametersFrom(main);
    menu->SetGroupBackColor(white);
    menu->AddAction(d->invertSelectionAction, Text::SELECTION_BASE_OPS_GROUP_BUTTON_TEXT, container, true, true);
    menu->AddAction(d->isolateAction, Text::SELECTION_BASE_OPS_GROUP_BUTTON_TEXT, container, true, true);
    menu->hide();

    // 7. Brush options (the workspace adds its brush-size command).
    auto* brush = new UI::ToolBar(container, Qt::BottomToolBarArea);
    d->brushOptionsToolBar = brush;
    brush->CopyAllParametersFrom(main);
    brush->SetBorder(1, border, false);
    brush->SetTooltipGroup(kMainToolBarTooltipGroup);
    brush->SetGroupBackColor(white);
    brush->hide();

    // 8. Buttons that need the selection.
    keep(new ShowSelectionModeItemCallbackHandler(*this),
         {d->selectionModeAction, d->brushSelectionAction, d->edgeLoopSelectionAction, d->lassoSelectionAction,
          d->windowSelectionAction, d->ghostNavigationAction, d->additiveSelectionAction,
          d->subtractiveSelectionAction, d->invertSelectionAction});

    // 9. Isolation.
    auto* isolation = new UI::ToolBar(container, Qt::BottomToolBarArea);
    d->isolationToolBar = isolation;
    isolation->SetBorder(1, border, false);
    isolation->SetTooltipGroup(kMainToolBarTooltipGroup);
    isolation->SetGroupBackColor(white);
    isolation->AddAction(d->endIsolationAction, Text::MESH_ISOLATION_GROUP_BUTTON_TEXT, container, true, true);
    isolation->hide();

    // 10. Shown once a scene is loaded.
    main->hide();
}

void MeshGraphicsView::ShowCanvasWidgets()
{
    if (!d->IsSceneLoaded())
        return;
    if (d->mainToolBar)
        d->mainToolBar->ShowMe();
    if (d->actionPanel)
        d->actionPanel->ShowMe();
    if (!d->viewport)
        return;
    if (Graphics::IRenderSettingController* render = d->viewport->renderSettingController()) {
        render->groundPlaneColor(Conversion::ToColor4(QColor::fromRgbF(0.812, 0.83, 0.87, 0.4)));
        render->groundShadowColor(Conversion::ToColor4(QColor::fromRgbF(0.62, 0.678, 0.858, 0.2)));
        Graphics::ICameraController* camera = d->GetActiveCamera();
        render->enableGroundShadow(camera && camera->isPerspectiveProjection());
    }
    if (d->scene)
        d->scene->update();
    // The keyboard's shortcuts work on the model as soon as it is shown.
    setFocus(Qt::OtherFocusReason);
}

void MeshGraphicsView::HideCanvasWidgets(bool)
{
    if (d->mainToolBar)
        d->mainToolBar->hide();
    if (d->actionPanel)
        d->actionPanel->hide();
    if (d->viewport)
        if (Graphics::IRenderSettingController* render = d->viewport->renderSettingController())
            render->enableGroundShadow(false);
}

UI::ToolBar* MeshGraphicsView::GetBrushOptionsToolBar() const { return d->brushOptionsToolBar; }

UI::ActionPanel* MeshGraphicsView::GetActionPanel() const { return d->actionPanel; }

// ---------------------------------------------------------------------------------------------
// Group buttons and contextual bars

void MeshGraphicsView::OnSelectionButtonClicked(bool)
{
    d->selectionButtonMode = 1;
    struct Choice {
        QAction* action;
        void (Editing::*select)();
        bool brushOptions;
    };
    const Choice choices[] = {
        {d->windowSelectionAction, &Editing::OnWindowSelection, false},
        {d->brushSelectionAction, &Editing::OnBrushSelection, true},
        {d->lassoSelectionAction, &Editing::OnLassoSelection, false},
        {d->edgeLoopSelectionAction, &Editing::OnEdgeLoopSelection, true},
    };
    for (const Choice& c : choices) {
        if (!c.action || !c.action->isChecked())
            continue;
        d->OnToggleSelection(false);
        if (Editing* editing = d->CurrentEditingState())
            (editing->*c.select)();
        if (c.brushOptions)
            d->AttachBar(d->brushOptionsToolBar);
        break;
    }
    UncheckNavigationButtons();
}

void MeshGraphicsView::OnNavModeButtonClicked(bool) { d->selectionButtonMode = 0; }

void MeshGraphicsView::ClearNavTools(UI::ToolButton*)
{
    Viewing* viewing = d->CurrentViewingState();
    if (!viewing)
        return;
    viewing->OnEndSpringLoadedNavEvent();
    if (d->selectionModeAction)
        d->selectionModeAction->trigger();
}

void MeshGraphicsView::UncheckNavigationButtons()
{
    for (QAction* action : {d->ghostNavigationAction, d->defaultNavigationAction, d->zoomNavigationAction,
                            d->panNavigationAction, d->orbitNavigationAction})
        if (action)
            action->setChecked(false);
    if (d->navigationResetAction)
        d->navigationResetAction->trigger();
    for (UI::ToolButton* button : {d->zoomNavigationButton, d->panNavigationButton, d->ghostNavigationButton.data()})
        if (button)
            button->setChecked(false);
    if (Viewing* viewing = d->CurrentViewingState())
        viewing->EnableSelectionMode(true);
}

void MeshGraphicsView::DisplaySelContextMenu(bool show)
{
    d->DetachBar(d->brushOptionsToolBar);
    d->DetachBar(d->isolationToolBar);
    d->DetachBar(d->selectionToolBar);
    if (show)
        d->AttachBar(d->selectionModesToolBar);
    else
        d->DetachBar(d->selectionModesToolBar);
}

void MeshGraphicsView::DisplayBrushSelContextMenu(bool show)
{
    if (show)
        d->AttachBar(d->brushOptionsToolBar);
    else
        d->DetachBar(d->brushOptionsToolBar);
}

void MeshGraphicsView::DisplayIsolationContextMenu()
{
    if (HasIsolation())
        d->AttachBar(d->isolationToolBar);
    else
        d->DetachBar(d->isolationToolBar);
}

void MeshGraphicsView::DispSelContextualMenu()
{
    if (!d->state || !d->mainToolBar)
        return;
    if (HasSelection())
        d->AttachBar(d->selectionToolBar);
    else
        d->DetachBar(d->selectionToolBar);
}

VIEWKIT_NAMESPACE_END
