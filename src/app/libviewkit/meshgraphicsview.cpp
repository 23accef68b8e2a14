// Construction, binding to a document, states, busy mode, switches, HUD layer and regions.
// The graphics headers (TBB) come before Qt's.
#include "graphics/system/TGSController.h"
#include "graphics/tools/IDefectTool.h"
#include "graphics/tools/ToolsController.h"
#include "graphics/tools/selection/ZvmSelectionManager.h"

#include "meshgraphicsview_p.h"

#include "app/libmanipkit/ManipKitTypes.h"
#include "app/libmanipkit/Widget3DEventHandler.h"
#include "app/libuiframe/actionpanel.h"
#include "app/libuiframe/mainwindow.h"
#include "app/libuiframe/toolbar.h"
#include "app/libuiframe/toolbutton.h"
#include "astate.h"
#include "brushselection.h"
#include "editing.h"
#include "gswidget.h"
#include "measurementtool.h"
#include "meshgraphicsscene.h"
#include "meshgraphicsview_handlers.h"
#include "meshinfopanel.h"
#include "move.h"
#include "noselection.h"
#include "orbit.h"
#include "pan.h"
#include "pointselection.h"
#include "polygonselection.h"
#include "collapsibleringmenu.h"
#include "ringmenu1.h"
#include "slicetool.h"
#include "smartselection.h"
#include "thumbnailgenerator.h"
#include "viewing.h"
#include "windowselection.h"
#include "zoom.h"

#include <QAction>
#include <QBitmap>
#include <QGraphicsProxyWidget>
#include <QMetaType>
#include <QTemporaryDir>
#include <QTimer>
#include <QVector>

#include <string>

Q_DECLARE_METATYPE(Zenthor::Graphics::ZvmOperationState)
Q_DECLARE_METATYPE(Zenthor::Graphics::ITool*)
Q_DECLARE_METATYPE(Zenthor::Core::EZvmTaskState)
Q_DECLARE_METATYPE(Zenthor::Graphics::EZvmStatus)
Q_DECLARE_METATYPE(QVector<QVector3D>)
Q_DECLARE_METATYPE(Zenthor::Graphics::EOperationStatus)

VIEWKIT_NAMESPACE_BEGIN

using namespace Zenthor;
using Quarvel::Halvestra::UI::MainWindow;
typedef Quarvel::Halvestra::Tarnquist::UiWidget::Widget3DEventHandler WidgetRouter;

// The private part's observer of the tools controller: it only forwards the report.
class MeshGraphicsViewPrivate::Reactor : public Graphics::ToolsControllerReactor {
public:
    explicit Reactor(MeshGraphicsViewPrivate& owner) : owner(owner) {}
    void OperationStateChanged(Graphics::ITool* tool, const Graphics::ZvmOperationState& state) override
    {
        owner.OperationStateChanged(tool, state);
    }
    MeshGraphicsViewPrivate& owner;
    bool registered = false;
};

MeshGraphicsView::InputConfig::InputConfig()
    : toolButton(Qt::LeftButton), contextMenuButton(Qt::RightButton), orbitButton(Qt::RightButton),
      panButton(Qt::MiddleButton)
{
}

MeshGraphicsView::TransitionParameters::TransitionParameters(const QMatrix4x4& matrix, double targetDistance,
                                                             double fieldOfView)
    : cameraMatrix(matrix), targetDistance(targetDistance), fieldOfView(fieldOfView), duration(0.5)
{
}

namespace {
Graphics::IToolsControllerTools* toolsControllerOf(Graphics::TGSController* tgs)
{
    return tgs ? dynamic_cast<Graphics::IToolsControllerTools*>(tgs->toolsController()) : nullptr;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Private part

MeshGraphicsViewPrivate::MeshGraphicsViewPrivate(MeshGraphicsView& owner, MeshGraphicsScene* document)
    : QObject(nullptr), renderSurface(new GsWidget(nullptr)), view(&owner), scene(document),
      transitionLock(new QReadWriteLock), pendingTransitions(new QList<MeshGraphicsView::TransitionParameters*>),
      reactor(new Reactor(*this))
{
    for (QAction*& action : renderModeActions)
        renderModeCycle.append(&action);

    qRegisterMetaType<Graphics::ZvmOperationState>("Zenthor::Graphics::ZvmOperationState");
    qRegisterMetaType<Core::EZvmTaskState>("Zenthor::Core::EZvmTaskState");
    qRegisterMetaType<Graphics::EZvmStatus>("Zenthor::Core::EZvmStatus");
    qRegisterMetaType<std::wstring>("std::wstring");
    qRegisterMetaType<QVector<QVector3D>>("QVector<QVector3D>");
    qRegisterMetaType<Graphics::ITool*>("Zenthor::Graphics::ITool*");
    qRegisterMetaType<Graphics::EOperationStatus>("Zenthor::Graphics::EOperationStatus");

    if (Graphics::IToolsControllerTools* tools = toolsControllerOf(GetTGSCtrl(nullptr))) {
        tools->Register(reactor.get());
        reactor->registered = true;
    }
    connect(this, &MeshGraphicsViewPrivate::MeshOperationStateChanged, this,
            &MeshGraphicsViewPrivate::OnMeshOperationStateChanged, Qt::AutoConnection);
}

MeshGraphicsViewPrivate::~MeshGraphicsViewPrivate()
{
    delete selectionContextMenu.data();
    viewportUpdateHandler.reset();
    if (reactor->registered) {
        if (Graphics::IToolsControllerTools* tools = toolsControllerOf(GetTGSCtrl(nullptr)))
            tools->Unregister(reactor.get());
        reactor->registered = false;
    }
    {
        QWriteLocker lock(transitionLock);
        qDeleteAll(*pendingTransitions);
        pendingTransitions->clear();
    }
    delete pendingTransitions;
    pendingTransitions = nullptr;
    delete transitionLock;
    transitionLock = nullptr;
    delete thumbnailGenerator;
    thumbnailGenerator = nullptr;
    delete widgetEventHandler;
    widgetEventHandler = nullptr;
}

Graphics::ZvmScene* MeshGraphicsViewPrivate::GetScene() const { return viewport ? viewport->getScene() : nullptr; }

Graphics::IUndoManager* MeshGraphicsViewPrivate::UndoManager() const
{
    Graphics::ZvmScene* s = GetScene();
    return s ? s->undoManager() : nullptr;
}

Graphics::IToolsControllerTools* MeshGraphicsViewPrivate::ToolsController() const
{
    return toolsControllerOf(GetTGSCtrl(nullptr));
}

Graphics::IShaderEffectController* MeshGraphicsViewPrivate::ShaderController() const
{
    Graphics::TGSController* tgs = GetTGSCtrl(nullptr);
    return tgs ? tgs->shaderEffectController() : nullptr;
}

Graphics::IWidgetController* MeshGraphicsViewPrivate::WidgetsController() const
{
    Graphics::TGSController* tgs = GetTGSCtrl(nullptr);
    return tgs ? tgs->widgetController() : nullptr;
}

Graphics::ICameraController* MeshGraphicsViewPrivate::GetActiveCamera() const
{
    return viewport ? viewport->cameraController() : nullptr;
}

bool MeshGraphicsViewPrivate::IsSceneLoaded() const { return scene && scene->IsSceneLoaded(); }

Editing* MeshGraphicsViewPrivate::GetEditState()
{
    if (!editState) {
        InitializeTools();
        editState = new Editing(*view);
    }
    return editState;
}

Viewing* MeshGraphicsViewPrivate::GetViewState()
{
    if (!viewState) {
        InitializeTools();
        viewState = new Viewing(*view);
    }
    return viewState;
}

void MeshGraphicsViewPrivate::InitializeTools()
{
    if (toolsCreated)
        return;
    Graphics::ICameraController* camera = GetActiveCamera();
    orbitTool = new Orbit(*view, camera);
    panTool = new Pan(*view, camera);
    zoomTool = new Zoom(*view, camera);
    moveTool = new Move(*view, camera);
    noSelectionTool = new NoSelection(*view);
    pointSelectionTool = new PointSelection(*view);
    brushSelectionTool = new BrushSelection(*view);
    windowSelectionTool = new WindowSelection(*view);
    polygonSelectionTool = new PolygonSelection(*view);
    smartSelectionTool = new SmartSelection(*view);
    toolsCreated = true;
}

void MeshGraphicsViewPrivate::ResetTools()
{
    toolsCreated = false;
    delete orbitTool;
    orbitTool = nullptr;
    delete panTool;
    panTool = nullptr;
    delete zoomTool;
    zoomTool = nullptr;
    delete moveTool;
    moveTool = nullptr;
    delete noSelectionTool;
    noSelectionTool = nullptr;
    delete pointSelectionTool;
    pointSelectionTool = nullptr;
    delete brushSelectionTool;
    brushSelectionTool = nullptr;
    delete windowSelectionTool;
    windowSelectionTool = nullptr;
    delete polygonSelectionTool;
    polygonSelectionTool = nullptr;
    delete smartSelectionTool;
    smartSelectionTool = nullptr;
    // The slots pointed at the tools just deleted.
    currentCanvasTool = savedCanvasTool = nullptr;
    currentSelectionTool = savedSelectionTool = nullptr;
}

void MeshGraphicsViewPrivate::ResetStates()
{
    delete editState;
    editState = nullptr;
    delete viewState;
    viewState = nullptr;
    if (orbitNavigationAction)
        orbitNavigationAction->setChecked(false);
    ResetTools();
}

void MeshGraphicsViewPrivate::RefreshToolBar()
{
    if (mainToolBar)
        mainToolBar->EnableActions();
}

void MeshGraphicsViewPrivate::OnToggleSelection(bool navigation)
{
    if (navigationGroupButton) {
        navigationGroupButton->setCheckable(navigation);
        navigationGroupButton->setChecked(navigation);
    }
    if (selectionGroupButton) {
        selectionGroupButton->setCheckable(!navigation);
        selectionGroupButton->setChecked(!navigation);
    }
}

MeshGraphicsView::RenderMode MeshGraphicsViewPrivate::CycleRenderMode()
{
    const int count = renderModeCycle.size();
    Graphics::ZvmScene* s = GetScene();
    Graphics::ZVMRenderNode* model = s ? s->getMainModel() : nullptr;
    const bool skipTextured = model && !model->IsTextured();
    int mode = renderMode;
    for (int i = 0; i < count; ++i) {
        mode = (mode + 1) % count;
        if (!(skipTextured && mode <= 1))
            break;
    }
    renderMode = MeshGraphicsView::RenderMode(mode);
    if (QAction* action = *renderModeCycle.at(mode))
        action->activate(QAction::Trigger);
    return renderMode;
}

void MeshGraphicsViewPrivate::HideContextMenu(RingMenu1& menu)
{
    if (menu.IsExpanded())
        menu.HideMe();
    for (RingMenu1* sub : {deleteMenu.data(), isolateMenu.data(), actionsMenu.data(), renderMenu.data(),
                           selectionsMenu.data()})
        if (sub)
            sub->HideMe();
    if (QWidget* parent = view->parentWidget())
        parent->activateWindow();
    noContextMenuOpen = true;
}

void MeshGraphicsViewPrivate::HideContextMenus()
{
    for (auto it = anchoredMenus.begin(); it != anchoredMenus.end(); ++it) {
        RingMenu1* menu = it.key();
        if (auto* collapsible = qobject_cast<CollapsibleRingMenu*>(menu)) {
            if (collapsible->IsExpanded()) {
                collapsible->CollapseMe(true, true);
                continue;
            }
        }
        menu->HideMe();
    }
}

// ---------------------------------------------------------------------------------------------
// Construction and binding

MeshGraphicsView::MeshGraphicsView(QWidget* parent) : QGraphicsView(parent), d(nullptr)
{
    d = new MeshGraphicsViewPrivate(*this, nullptr);
    Initialize(false);
}

MeshGraphicsView::MeshGraphicsView(MeshGraphicsScene* scene, QWidget* parent, bool debugMode)
    : QGraphicsView(parent), d(nullptr)
{
    d = new MeshGraphicsViewPrivate(*this, scene);
    Initialize(debugMode);
    SetScene(scene, true);
}

MeshGraphicsView::~MeshGraphicsView()
{
    d->state = nullptr;
    d->DestroyContextMenus();
    d->ResetStates();
    d->meshOpCallback.reset();
    // A volume job of an information panel still reaches its tools.
    MeshInfoPanel::WaitForVolumeJobs();
    if (d->viewport) {
        Graphics::TGSController* tgs = GetTGSCtrl(nullptr);
        if (tgs && tgs->viewportController())
            tgs->viewportController()->deleteViewport(d->viewport);
        d->viewport = nullptr;
    }
    delete d;
    d = nullptr;
}

void MeshGraphicsView::Initialize(bool debugMode)
{
    d->debugMode = debugMode;

    setFrameShape(QFrame::NoFrame);
    setViewport(d->renderSurface);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    if (!d->frameTimer) {
        d->frameTimer = new QTimer(this);
        d->frameTimer->setSingleShot(true);
        d->frameTimer->setInterval(0);
        // A frame asked for while the canvas is not on screen waits for the paint request
        // that comes when it is shown or exposed again.
        connect(d->frameTimer, &QTimer::timeout, this, [this] {
            if (d->framesHeld != 0 || !d->OnScreen())
                return;
            if (d->framePending)
                Render();
            else if (d->repaintPending)
                d->Refresh();
        });
        d->frameClock.start();
    }

    d->meshOpCallback = QSharedPointer<MeshGraphicsViewPrivate::IMeshOpCallbackHandler>(
        new MeshOpCallbackHandler(*this, true));
    d->viewportUpdateHandler = QSharedPointer<ViewportUpdateHandler>(new ViewportUpdateHandler(*this));

    connect(this, &MeshGraphicsView::MeshOperationStarted, this, &MeshGraphicsView::OnEnterBusyMode,
            Qt::UniqueConnection);
    connect(this, &MeshGraphicsView::MeshOperationCompleted, this, &MeshGraphicsView::OnExitBusyMode,
            Qt::UniqueConnection);
    connect(this, &MeshGraphicsView::MeshOperationCompleted, this, &MeshGraphicsView::OnUpdateGroundPlane,
            Qt::UniqueConnection);
    connect(d->renderSurface, &GsWidget::winIDChanged, this, &MeshGraphicsView::OnGSWidgetWinIDChanged,
            Qt::UniqueConnection);

    ThumbnailGenerator* generator = new ThumbnailGenerator(*this, this);
    delete d->thumbnailGenerator;
    d->thumbnailGenerator = generator;
    d->thumbnailGenerator->SetThumbnailSize(QSize(320, 240));

    InitializeRenderModeActions();
    InitializeSelectionActions();
    InitializeNavigationActions();
    InitializeMeshOpActions();

    QTimer* refresh = new QTimer(d->renderSurface);
    connect(refresh, SIGNAL(timeout()), d->renderSurface, SLOT(update()));
    refresh->start(1000);

    Graphics::TGSController* tgs = GetTGSCtrl(nullptr);
    if (tgs && tgs->viewportController())
        setFocusPolicy(Qt::WheelFocus);
}

void MeshGraphicsView::SetScene(MeshGraphicsScene* scene, bool useMainScene)
{
    MeshGraphicsScene* oldScene = d->scene;
    d->scene = scene;
    d->modelStreaming = false;
    QGraphicsView::setScene(scene);

    if (!d->viewport) {
        Graphics::TGSController* tgs = GetTGSCtrl(nullptr);
        Graphics::IViewportController* viewports = tgs ? tgs->viewportController() : nullptr;
        if (viewports) {
            void* window = reinterpret_cast<void*>(d->renderSurface->winId());
            d->viewport = viewports->newViewport(512, 512, window, useMainScene);
        }
        if (!d->viewport)
            return;
    }
    // A view made before the graphics system was initialised registers now.
    if (!d->reactor->registered) {
        if (Graphics::IToolsControllerTools* tools = d->ToolsController()) {
            tools->Register(d->reactor.get());
            d->reactor->registered = true;
        }
    }

    emit SetBackColor();

    if (Graphics::IRenderSettingController* render = d->viewport->renderSettingController())
        render->cullMode(Graphics::IRenderSettingController::CullNone);

    if (Graphics::ICameraController* camera = d->GetActiveCamera()) {
        Graphics::ICameraController::Callbacks callbacks;
        callbacks.requestApplicationUpdate = &MeshGraphicsViewPrivate::RequestApplicationUpdateCb;
        callbacks.endOfViewTransition = &MeshGraphicsViewPrivate::EndOfViewTransitionStaticCb;
        callbacks.userData = d;
        camera->registerCallbacks(callbacks);
    }

    if (oldScene)
        oldScene->disconnect(this);
    if (scene) {
        disconnect(scene);
        connect(scene, &MeshGraphicsScene::MeshConversionStarted, this, &MeshGraphicsView::OnEnterBusyMode);
        connect(scene, &MeshGraphicsScene::MeshConversionStarted, this, &MeshGraphicsView::OnMeshConversionStarted);
        connect(scene, &MeshGraphicsScene::MeshConversionProgress, this, &MeshGraphicsView::OnMeshConversionProgress);
        connect(scene, &MeshGraphicsScene::LoadStatusUpdated, this, &MeshGraphicsView::OnMeshLoadProgress);
        connect(scene, &MeshGraphicsScene::MeshConversionCompleted, this, &MeshGraphicsView::OnExitBusyMode);
        connect(scene, &MeshGraphicsScene::MeshConversionCompleted, this,
                &MeshGraphicsView::OnMeshConversionCompleted);
        connect(scene, &MeshGraphicsScene::MeshLoadingStarted, this, &MeshGraphicsView::OnEnterBusyMode);
        connect(scene, &MeshGraphicsScene::MeshLoadingStarted, this, &MeshGraphicsView::OnMeshLoadingStarted);
        connect(scene, &MeshGraphicsScene::MeshLoadingCompleted, this, &MeshGraphicsView::OnExitBusyMode);
        connect(scene, &MeshGraphicsScene::MeshLoadingCompleted, this, &MeshGraphicsView::OnMeshLoadingCompleted);
        connect(scene, QOverload<>::of(&MeshGraphicsScene::MeshExportStarted), this,
                &MeshGraphicsView::OnEnterBusyMode);
        connect(scene, QOverload<>::of(&MeshGraphicsScene::MeshExportStarted), this,
                &MeshGraphicsView::OnMeshExportStarted);
        connect(scene, &MeshGraphicsScene::MeshExportCompleted, this, &MeshGraphicsView::OnExitBusyMode);
        connect(scene, &MeshGraphicsScene::MeshExportCompleted, this, &MeshGraphicsView::OnMeshExportCompleted);
        connect(scene, &MeshGraphicsScene::SceneReset, this, &MeshGraphicsView::OnSceneReset);
        connect(scene, &MeshGraphicsScene::IsolationChanged, this, &MeshGraphicsView::OnUpdateGroundPlane);
        for (void (MeshGraphicsScene::*selection)() : {&MeshGraphicsScene::SelectionAdded,
                                                        &MeshGraphicsScene::SelectionModified,
                                                        &MeshGraphicsScene::SelectionCleared}) {
            connect(scene, selection, this, &MeshGraphicsView::DispSelContextualMenu);
            // A changed selection is drawn at once.
            connect(scene, selection, this, &MeshGraphicsView::Render);
        }
    }

    SetState(QStringLiteral("Viewing"));

    WidgetRouter* router = new WidgetRouter(*this, d->viewport);
    delete d->widgetEventHandler;
    d->widgetEventHandler = router;

    emit SceneChanged(oldScene, scene);
}

// ---------------------------------------------------------------------------------------------
// States, busy mode and switches

void MeshGraphicsView::SetState(const QString& name)
{
    bool left = false;
    if (d->state) {
        if (d->state->Type() == name)
            return;
        d->state->ExitState(false);
        left = true;
    }
    AState* next = nullptr;
    if (name == QLatin1String("Editing"))
        next = d->GetEditState();
    else if (name == QLatin1String("Viewing"))
        next = d->GetViewState();
    else if (d->IsSceneLoaded())
        next = d->GetEditState();
    else
        next = d->GetViewState();

    d->state = next;
    d->state->EnterState(false);
    if (left) {
        if (MainWindow* window = MainWindow::FindMainWindow(*this))
            window->ShowControls(true);
    }
    d->RefreshToolBar();
    emit StateChanged(name);
}

QString MeshGraphicsView::GetState() const { return d->state ? d->state->Type() : QString(); }

bool MeshGraphicsView::OnEnterBusyMode()
{
    while (d->busyCount.loadAcquire() != 0) {
        if (!OnExitBusyMode())
            break;
    }
    if (d->state) {
        if (RingMenu1* menu = d->state->GetContextMenu())
            if (menu->isVisible())
                d->HideContextMenu(*menu);
    }
    emit BusyModeEntered();
    if (d->state)
        d->state->EnterBusyMode();
    if (d->actionPanel)
        d->actionPanel->SetEnabled(false);
    d->busyCount.ref();
    return true;
}

bool MeshGraphicsView::OnExitBusyMode()
{
    if (d->busyCount.loadAcquire() == 0)
        return false;
    if (d->busyCount.deref())
        return false;
    if (d->state)
        d->state->ExitBusyMode();
    emit BusyModeExited();
    if (d->actionPanel)
        d->actionPanel->SetEnabled(true);
    return true;
}

void MeshGraphicsView::SetEnabled(bool enabled)
{
    if (!enabled) {
        if (d->state) {
            if (RingMenu1* menu = d->state->GetContextMenu())
                if (menu->isVisible())
                    d->HideContextMenu(*menu);
        }
        d->HideContextMenus();
    }
    QWidget::setEnabled(enabled);
    if (d->state)
        d->state->EnabledChange();
}

void MeshGraphicsView::OnUIInitialized()
{
    if (d->uiInitialized)
        return;
    d->uiInitialized = true;
    d->OnToggleSelection(true);
    QAction* selections[] = {d->windowSelectionAction, d->lassoSelectionAction, d->brushSelectionAction,
                             d->edgeLoopSelectionAction};
    bool anyChecked = false;
    for (QAction* a : selections)
        anyChecked = anyChecked || (a && a->isChecked());
    if (!anyChecked && d->windowSelectionAction)
        d->windowSelectionAction->setChecked(true);
    OnSelectionButtonClicked(false);
    d->selectionButtonMode = 0;
}

void MeshGraphicsView::ClearSelection()
{
    Graphics::ISelectionManager* selection = d->viewport ? d->viewport->selectionManager() : nullptr;
    if (selection) {
        selection->Clear();
        if (d->scene)
            emit d->scene->SelectionCleared();
    }
    if (d->selectionContextMenu)
        d->anchoredMenus.remove(d->selectionContextMenu.data());
    update();
    if (d->state && d->mainToolBar && d->selectionToolBar) {
        if (selection && selection->HasSelection())
            d->mainToolBar->Attach(d->selectionToolBar, Quarvel::Halvestra::UI::EDirection(2));
        else
            d->mainToolBar->Detach(d->selectionToolBar);
    }
}

void MeshGraphicsView::OnSceneReset()
{
    d->modelStreaming = false;
    emit SceneAboutToReset();
    Graphics::ICameraController* camera = d->GetActiveCamera();
    if (camera && !camera->isPerspectiveProjection()) {
        if (d->projectionModeAction)
            d->projectionModeAction->trigger();
        else
            camera->setPerspectiveProjection(true);
    }
    if (d->mainToolBar)
        d->mainToolBar->hide();
    if (d->actionPanel)
        d->actionPanel->hide();
    Graphics::IRenderSettingController* render = d->viewport ? d->viewport->renderSettingController() : nullptr;
    if (render)
        render->enableGroundShadow(false);
    if (d->state) {
        d->state->ExitState(false);
        d->state->Reset();
        d->state = nullptr;
    }
    d->ResetStates();
    if (render)
        render->displayHUD(false, false);
    if (camera)
        camera->resetCamera();
    ClearSelection();
    if (d->mainToolBar) {
        for (Quarvel::Halvestra::UI::ToolBar* bar : {d->selectionToolBar.data(), d->isolationToolBar.data(),
                                                     d->brushOptionsToolBar.data()})
            if (bar)
                d->mainToolBar->Detach(bar);
    }
    setCursor(Qt::ArrowCursor);
    // The steps of the model being closed mean nothing to the next one, nor its last delete.
    d->removedCorners.clear();
    if (Graphics::IUndoManager* undo = d->UndoManager()) {
        undo->clearUndoStack();
        undo->clearRedoStack();
    }
    emit Undoable(false);
    emit Redoable(false);
    emit SceneReset();
}

void MeshGraphicsView::OnTransitToDashboard()
{
    if (MainWindow* window = MainWindow::FindMainWindow(*this))
        window->TransitToDashboard();
}

void MeshGraphicsView::SetCircularBrushSize(double size, bool applyToTool)
{
    d->circularBrushSize = qBound(d->circularBrushMinSize, size, d->circularBrushMaxSize);
    if (!applyToTool) {
        emit BrushSizeChanged(d->circularBrushSize);
        return;
    }
    if (d->state && d->state == d->editState)
        d->editState->UpdateBrushSize();
}

double MeshGraphicsView::GetCircularBrushSize() const { return d->circularBrushSize; }

void MeshGraphicsView::SetBrushSizeMinMax()
{
    d->circularBrushMinSize = 0.0;
    Graphics::TGSController* tgs = GetTGSCtrl(nullptr);
    if (tgs && tgs->configController())
        d->circularBrushMaxSize = double(tgs->configController()->BrushMaxRings());
}

MeshGraphicsView::RenderMode MeshGraphicsView::GetRenderMode() const { return d->renderMode; }

// ---------------------------------------------------------------------------------------------
// Accessors

Graphics::IViewport* MeshGraphicsView::GetViewport() const { return d->viewport; }
MeshGraphicsScene* MeshGraphicsView::GetScene() const { return d->scene; }
Graphics::IToolsControllerTools* MeshGraphicsView::ToolsController() const { return d->ToolsController(); }
WidgetRouter* MeshGraphicsView::GetWidget3DEventHandler() const { return d->widgetEventHandler; }
Quarvel::Veskaro::UI::EventHandlerBase* MeshGraphicsView::eventHandler() const { return d->eventHandler; }
Orbit* MeshGraphicsView::getOrbitTool() const { return d->orbitTool; }
PointSelection* MeshGraphicsView::getPointSelectionTool() const { return d->pointSelectionTool; }
BrushSelection* MeshGraphicsView::getBrushSelectionTool() const { return d->brushSelectionTool; }
SmartSelection* MeshGraphicsView::temporary_getSmartSelectionTool() const { return d->smartSelectionTool; }
Quarvel::Halvestra::UI::ToolBar* MeshGraphicsView::GetToolBar() const { return d->mainToolBar; }
Quarvel::Halvestra::UI::LayerWidget* MeshGraphicsView::GetHudLayer() const { return d->hudLayer; }
MeshGraphicsView::InputConfig* MeshGraphicsView::GetInputConfig() { return &d->inputConfig; }
MeasurementTool* MeshGraphicsView::temporary_createMeasurementTool() { return new MeasurementTool(*this); }
SliceTool* MeshGraphicsView::temporary_createSliceTool() { return new SliceTool(*this); }
void MeshGraphicsView::temporary_setActionPanel(Quarvel::Halvestra::UI::ActionPanel* panel)
{
    d->actionPanel = panel;
}

// ---------------------------------------------------------------------------------------------
// HUD layer, widgets and regions

void MeshGraphicsView::SetHudLayer(Quarvel::Halvestra::UI::LayerWidget& layer)
{
    d->hudLayer = &layer;
    connect(&layer, &QObject::destroyed, this, &MeshGraphicsView::OnHudWidgetDestroyed);
    connect(&layer, &Quarvel::Halvestra::UI::LayerWidget::Update, this, &MeshGraphicsView::update);
    if (QObject* parent = layer.parent())
        parent->installEventFilter(this);
}

void MeshGraphicsView::OnHudWidgetDestroyed()
{
    QObject* layer = sender();
    if (layer && layer->parent())
        layer->parent()->removeEventFilter(this);
    d->hudLayer = nullptr;
    d->actionLabel = nullptr;
    d->instructionPanel = nullptr;
    d->actionsMenu = nullptr;
    d->selectionsMenu = nullptr;
    d->selectionContextMenu = nullptr;
    d->anchoredMenus.clear();
}

QWidget* MeshGraphicsView::GetWidgetContainer()
{
    if (d->hudLayer)
        return d->hudLayer;
    return this;
}

QGraphicsProxyWidget* MeshGraphicsView::AddWidget(QWidget* widget)
{
    if (!scene())
        return nullptr;
    return scene()->addWidget(widget, Qt::WindowFlags());
}

QRect MeshGraphicsView::GetBoundingRect() const
{
    const QRegion mask = this->mask();
    if (mask.isEmpty())
        return QRect(0, 0, width(), height());
    return mask.boundingRect();
}

void MeshGraphicsView::SetVisibleRegion(const QPolygon& region)
{
    d->visibleRegion = region;
    emit RegionChanged(region);
}

QPolygon MeshGraphicsView::GetVisibleRegion() const
{
    if (!d->visibleRegion.isEmpty())
        return d->visibleRegion;
    return QPolygon(GetBoundingRect(), true);
}

VIEWKIT_NAMESPACE_END
