#pragma once
// The canvas view's private part: every field of the view, the slots of its tools that the
// interaction states read and write through references, and the observer of the graphics
// system's tools controller. Only canvas sources include it; it names graphics types by
// declaration so that it can come before or after Qt's headers.

#include "meshgraphicsview.h"

#include <QAtomicInt>
#include <QLabel>
#include <QProgressBar>
#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QReadWriteLock>
#include <QRegion>
#include <QSharedPointer>
#include <QString>
#include <QTimer>
#include <QVector3D>

#include <limits>
#include <memory>
#include <vector>

class QAction;
class QActionGroup;
class QLabel;
class QPushButton;
class QTemporaryDir;

namespace Zenthor {
namespace Objects {
class ShotParameters;
}
namespace Graphics {
class ICameraController;
class IShaderEffectController;
class IWidgetController;
class IUndoManager;
class ZvmScene;
enum ESelectionType : int;
} // namespace Graphics
} // namespace Zenthor

namespace Quarvel {
namespace Halvestra {
namespace UI {
class ToolButton;
class FlyoutBase;
}
} // namespace Halvestra
} // namespace Quarvel

VIEWKIT_NAMESPACE_BEGIN

class GsWidget;
class AState;
class Editing;
class Viewing;
class ITool;
class Pan;
class Zoom;
class Move;
class NoSelection;
class WindowSelection;
class PolygonSelection;
class RingMenu1;
class ThumbnailGenerator;
class FlatSlider;
class CollapsibleRingMenu;

class MeshGraphicsViewPrivate : public QObject {
    Q_OBJECT

public:
    // Begin and end of every mesh operation (menus, modified flag, busy mode, undo state).
    class IMeshOpCallbackHandler {
    public:
        virtual ~IMeshOpCallbackHandler() = default;
        virtual void clearSelectionOnComplete(bool clear) = 0;
        virtual void begin() = 0;
        virtual void end(Zenthor::Graphics::EOperationStatus status) = 0;
    };

    MeshGraphicsViewPrivate(MeshGraphicsView& view, MeshGraphicsScene* scene);
    ~MeshGraphicsViewPrivate() override;

    // The graphics system as the canvas reaches it (null where it is missing).
    Zenthor::Graphics::ZvmScene* GetScene() const;
    Zenthor::Graphics::IUndoManager* UndoManager() const;
    Zenthor::Graphics::IToolsControllerTools* ToolsController() const;
    Zenthor::Graphics::IShaderEffectController* ShaderController() const;
    Zenthor::Graphics::IWidgetController* WidgetsController() const;
    Zenthor::Graphics::ICameraController* GetActiveCamera() const;

    // States and tools on demand.
    Editing* GetEditState();
    Viewing* GetViewState();
    void InitializeTools();
    void ResetTools();
    void ResetStates();

    // Mesh operations: the tool belongs to the canvas until the operation ends.
    void EditSelection(Zenthor::Graphics::IToolsControllerTools& controller, Zenthor::Graphics::IMeshTool* tool,
                       const Zenthor::Graphics::ISelectionSet* set);
    void RunTool(Zenthor::Graphics::IToolsControllerTools& controller, Zenthor::Graphics::ITool* tool);
    // The tools controller's report, on whichever thread ended the step.
    void OperationStateChanged(Zenthor::Graphics::ITool* tool, const Zenthor::Graphics::ZvmOperationState& state);

    // Camera transitions.
    void PushTransitionParameters(const MeshGraphicsView::TransitionParameters& target);
    static Zenthor::Objects::ShotParameters ToShotParameters(const MeshGraphicsView::TransitionParameters& target);
    // Runs on a pool thread: flies to the next queued target or reports the end.
    void EndOfViewTransitionCb();

    // Tool bar and group buttons, where they exist.
    void RefreshToolBar();
    void OnToggleSelection(bool navigation);
    bool IsSceneLoaded() const;

    MeshGraphicsView::RenderMode CycleRenderMode();

    // Commands: flyout busy links, widget kinds that pass input through, and the helpers of
    // the tool-bar, mode and selection slots.
    static void ConnectFlyoutWithActionPanel(Quarvel::Halvestra::UI::FlyoutBase* flyout,
                                             Quarvel::Halvestra::UI::ActionPanel* panel);
    static bool IsTransparentWidget(QWidget* widget);
    void AttachBar(Quarvel::Halvestra::UI::ToolBar* bar);
    void DetachBar(Quarvel::Halvestra::UI::ToolBar* bar);
    Viewing* CurrentViewingState() const;
    Editing* CurrentEditingState() const;
    void ApplyRenderMode(MeshGraphicsView::RenderMode mode, bool checked);
    double BrushSizeFraction() const;
    double SliderFraction() const;
    void MoveBrushSliderHandle(double fraction);
    void RunEditCommand(Zenthor::Graphics::IMeshTool* tool);
    void RunIsolationCommand(int kind);

    // Context rings: hide one (and mark none open), or every anchored one.
    void HideContextMenu(RingMenu1& menu);
    void HideContextMenus();

    // The camera controller's callbacks; data is the private part.
    static void RequestApplicationUpdateCb(void* data);
    static void EndOfViewTransitionStaticCb(void* data);

signals:
    void MeshOperationStateChanged(Zenthor::Graphics::ITool* tool, const Zenthor::Graphics::ZvmOperationState& state);

public slots:
    void OnMeshOperationStateChanged(Zenthor::Graphics::ITool* tool,
                                     const Zenthor::Graphics::ZvmOperationState& state);

public:
    QSharedPointer<IMeshOpCallbackHandler> meshOpCallback;
    GsWidget* renderSurface = nullptr;
    Zenthor::Graphics::IViewport* viewport = nullptr;
    QRegion viewportRegion;
    QRegion lastAppliedRegion;
    // The render surface's device pixels per logical pixel the viewport was given.
    qreal lastAppliedRatio = 0;
    // A frame asked for and not drawn yet; the zero timer draws it once the event loop has
    // handled what is queued, so that every change of one turn shares one frame.
    bool framePending = false;
    QTimer* frameTimer = nullptr;
    // When the last frame ended and how long it took (ms on frameClock), for RenderSoon().
    QElapsedTimer frameClock;
    qint64 lastFrameEnd = -1;
    qint64 lastFrameCost = 0;
    // Above 0 while renders are held (HoldFrames): they ask for one frame drawn once the
    // last hold ends and the event loop runs again.
    int framesHeld = 0;
    // From the document's start of a load to its end: paint requests meanwhile are paced as
    // the frames of the cells coming in are (RenderSoon).
    bool modelStreaming = false;
    // False while the canvas is shown on no screen: its window is visible but the canvas is
    // hidden, minimised or its window not exposed. A view never shown draws off screen.
    bool OnScreen() const;
    // The frame of a paint request: the last frame shown again unless something it shows
    // changed (Refresh), or RenderSoon() while a model streams in.
    void RenderForPaint();
    // A paint request waiting for the frame timer; a frame drawn meanwhile answers it.
    bool repaintPending = false;
    void RequestRepaint();
    void Refresh();
    QPolygon visibleRegion;
    QPointer<Quarvel::Halvestra::UI::LayerWidget> hudLayer;
    QWidget* actionLabel = nullptr;
    QWidget* instructionPanel = nullptr;
    QColor backgroundColors[3];
    std::int32_t selectionType = 1;
    MeshGraphicsView* view = nullptr;
    MeshGraphicsScene* scene = nullptr;
    MeshGraphicsView::InputConfig inputConfig;
    bool toolAndOrbitOnLeft = false;
    bool debugMode = false;

    AState* state = nullptr;
    Editing* editState = nullptr;
    Viewing* viewState = nullptr;

    bool toolsCreated = false;
    // Read and written by the states through references taken at their construction.
    ITool* currentCanvasTool = nullptr;
    ITool* savedCanvasTool = nullptr;
    SelectionTool* savedSelectionTool = nullptr;
    SelectionTool* currentSelectionTool = nullptr;
    Orbit* orbitTool = nullptr;
    Pan* panTool = nullptr;
    Zoom* zoomTool = nullptr;
    Move* moveTool = nullptr;
    NoSelection* noSelectionTool = nullptr;
    PointSelection* pointSelectionTool = nullptr;
    BrushSelection* brushSelectionTool = nullptr;
    WindowSelection* windowSelectionTool = nullptr;
    PolygonSelection* polygonSelectionTool = nullptr;
    SmartSelection* smartSelectionTool = nullptr;

    // Context ring menus (built with the ring-menu commands; null until then).
    QPointer<RingMenu1> actionsMenu;
    QPointer<RingMenu1> selectionsMenu;
    QPointer<RingMenu1> selectionContextMenu;
    QMap<RingMenu1*, QVector3D> anchoredMenus;

    // Render modes: the five mode actions in mode order (built with the actions; null until then).
    QAction* renderModeActions[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    QList<QAction**> renderModeCycle;
    MeshGraphicsView::RenderMode renderMode = MeshGraphicsView::RenderTextured;
    QAction* projectionModeAction = nullptr;

    QAtomicInt busyCount;
    QString busyText;
    // The document operation that cancels what the canvas is busy with; none when idle.
    void (MeshGraphicsScene::*busyIndicatorState)() = nullptr;

    // The open's progress over the canvas: a stage label, a bar and Cancel, while a model is
    // converted and then streamed in; made on first use in the widget container.
    QPointer<QWidget> openProgress;
    QPointer<QLabel> openProgressLabel;
    QPointer<QProgressBar> openProgressBar;
    void ShowOpenProgress(const QString& stage, qreal percent);
    void HideOpenProgress();
    void RepositionOpenProgress();

    // The bar of a running mesh operation whose tool tells its progress, with the Cancel of a
    // tool that can stop; polled on the GUI thread while the operation runs.
    QPointer<QWidget> operationProgress;
    QPointer<QLabel> operationProgressLabel;
    QPointer<QProgressBar> operationProgressBar;
    QPointer<QPushButton> operationProgressCancel;
    QPointer<QTimer> operationPoll;
    // Exports run as mesh operations that leave the model as it is: no unsaved mark.
    bool operationKeepsModel = false;
    void StartOperationPoll();
    void StopOperationPoll();
    // A wait on the GUI thread: since when it runs, and the percent its bar last showed.
    QElapsedTimer waitClock;
    int waitPaintedAt = -1;
    // How long a wait on the GUI thread runs before its bar shows (ms).
    static int waitShownAfter;
    void PollOperationProgress();
    void ShowOperationProgress(float fraction, bool cancellable, bool cancelling);
    void CancelOperation();

    bool showPivotWidget = false;
    QColor pivotCoreColor = QColor(0, 113, 188, 192);
    QColor pivotSeamColor = QColor(170, 210, 255, 120);
    bool showContextMenuOnSelection = false;
    bool showContextMenu = true;
    bool imagePlaneVisible = false;

    // Circular brush.
    std::int64_t circularBrushMaxPolygons = std::numeric_limits<std::int64_t>::max();
    double circularBrushSize = 0.0;
    double circularBrushMinSize = std::numeric_limits<double>::min();
    double circularBrushMaxSize = std::numeric_limits<double>::max();

    QColor calibrationArrowColor = QColor(0, 113, 188, 230);
    std::int32_t fillMode = 1;
    QSharedPointer<MeshGraphicsView::ViewportUpdateHandler> viewportUpdateHandler;
    std::int32_t lastOperationState = 1;

    // Command widgets (built with the tool bars and actions; null until then).
    Quarvel::Halvestra::UI::ActionPanel* actionPanel = nullptr;
    QPointer<Quarvel::Halvestra::UI::ToolBar> mainToolBar;
    QPointer<Quarvel::Halvestra::UI::ToolBar> selectionToolBar;
    QPointer<Quarvel::Halvestra::UI::ToolBar> isolationToolBar;
    QPointer<Quarvel::Halvestra::UI::ToolBar> brushOptionsToolBar;
    QAction* undoAction = nullptr;
    QAction* redoAction = nullptr;
    QAction* orbitNavigationAction = nullptr;
    QAction* zoomNavigationAction = nullptr;
    QAction* panNavigationAction = nullptr;
    Quarvel::Halvestra::UI::ToolButton* zoomNavigationButton = nullptr;
    Quarvel::Halvestra::UI::ToolButton* panNavigationButton = nullptr;
    Quarvel::Halvestra::UI::ToolButton* navigationGroupButton = nullptr;
    Quarvel::Halvestra::UI::ToolButton* selectionGroupButton = nullptr;
    QAction* windowSelectionAction = nullptr;
    QAction* lassoSelectionAction = nullptr;
    QAction* brushSelectionAction = nullptr;
    QAction* edgeLoopSelectionAction = nullptr;

    Zenthor::Graphics::ITool* currentTool = nullptr;
    // Corners of the faces the last delete removed, until another edit: Ctrl+F fills the holes
    // around them when nothing is selected.
    std::vector<Zenthor::Objects::Vector3<float>> removedCorners;
    Quarvel::Halvestra::Tarnquist::UiWidget::Widget3DEventHandler* widgetEventHandler = nullptr;
    ThumbnailGenerator* thumbnailGenerator = nullptr;
    Quarvel::Veskaro::UI::EventHandlerBase* eventHandler = nullptr;
    bool uiInitialized = false;
    Zenthor::Objects::Vector3<double> defaultViewDirection = Zenthor::Objects::Vector3<double>(0, 0, 0);
    bool mouseInside = false;
    std::int32_t selectionButtonMode = 1;
    bool orthoGridDisabled = false;
    bool noContextMenuOpen = true;

    QReadWriteLock* transitionLock = nullptr;
    QList<MeshGraphicsView::TransitionParameters*>* pendingTransitions = nullptr;
    // Private folder of the thumbnails (made on first use).
    std::unique_ptr<QTemporaryDir> thumbnailDir;

    // ---- Commands: actions, tool bars, display modes, selection and brush, mesh commands ----
    QActionGroup* displayModeGroup = nullptr;
    QActionGroup* selectionToolsGroup = nullptr;
    QActionGroup* navigationGroup = nullptr;
    QAction* selectionModeAction = nullptr;
    QAction* additiveSelectionAction = nullptr;
    QAction* subtractiveSelectionAction = nullptr;
    QAction* selectThroughAction = nullptr;
    QAction* invertSelectionAction = nullptr;
    QAction* smartBrushAction = nullptr;
    QAction* ghostNavigationAction = nullptr;
    QAction* defaultNavigationAction = nullptr;
    QAction* navigationResetAction = nullptr;
    QAction* homeAction = nullptr;
    QAction* isolateAction = nullptr;
    QAction* endIsolationAction = nullptr;
    QPointer<Quarvel::Halvestra::UI::ToolBar> selectionModesToolBar;
    QPointer<Quarvel::Halvestra::UI::ToolBar> visualizationMenu;
    QPointer<Quarvel::Halvestra::UI::ToolBar> navigationMenu;
    QPointer<Quarvel::Halvestra::UI::ToolBar> selectionMenu;
    QPointer<Quarvel::Halvestra::UI::ToolButton> windowSelectionButton;
    QPointer<Quarvel::Halvestra::UI::ToolButton> additiveButton;
    QPointer<Quarvel::Halvestra::UI::ToolButton> subtractiveButton;
    QPointer<Quarvel::Halvestra::UI::ToolButton> ghostNavigationButton;
    class ToolButtonHandler;
    QList<QSharedPointer<ToolButtonHandler>> toolButtonHandlers;

    bool shaderEffect = false;
    bool shaderSelection = false;
    bool shaderXRay = false;
    QColor xrayColor;

    QPointer<FlatSlider> brushSlider;
    // Set while the canvas moves the slider's handle itself, so the move does not come back
    // as a new size.
    bool brushSliderSyncing = false;
    QColor circularBrushColor;
    QColor polygonFillColor;
    QColor polygonBorderColor;
    double polygonBorderWeight = 1.0;
    double polygonCornerSize = 0.0;

    // The tools-controller getter of the refine command (smoother or subdivider); none at start.
    Zenthor::Graphics::IMeshTool* (Zenthor::Graphics::IToolsControllerTools::*refineToolGetter)(
        Zenthor::Graphics::IViewport*) = nullptr;
    // ---- end of commands ----

    // The observer registered with the tools controller; it forwards to OperationStateChanged.
    class Reactor;
    std::unique_ptr<Reactor> reactor;

    // ---- Context ring menus, overlay widgets and the toolkit plug-in ----------------------
public:
    MinimizableRingMenu* CreateDefaultRingMenu(QWidget* parent);
    CollapsibleRingMenu* CreateDefaultCollapsibleRingMenu(QWidget* parent);
    QLabel* CreateTooltipReadOnlyTextControl(QWidget* parent);
    // The parent of a new sub-ring: the widget container, else the canvas.
    QWidget* SubMenuParent() const;
    // Deletes the main ring that holds this canvas's sub-rings, then the sub-rings.
    void DestroyContextMenus();

    void InitializeActionLabel(QWidget* container);
    QPushButton* GetActionLabel() const;
    QWidget* GetInstructionPanel() const;
    void RepositionActionLabel(int height);
    void RepositionInstructionPanel();
    QWidget* GetTestTaskDialog(QString title, QString text) const;

    static const QString CONTEXT_MENU_EDIT_ITEM_OBJNAME;
    static const QString CONTEXT_MENU_DISPLAY_TEXTURE_ITEM_OBJNAME;
    static const QString CONTEXT_MENU_DISPLAY_SOLID_WIREFRAME_ITEM_OBJNAME;
    static const QString CONTEXT_MENU_DISPLAY_WIREFRAME_ITEM_OBJNAME;
    static const QString CONTEXT_MENU_DISPLAY_TEXTURE_WIREFRAME_ITEM_OBJNAME;
    static const QString CONTEXT_MENU_DISPLAY_SOLID_ITEM_OBJNAME;
    static const QString CONTEXT_MENU_DISPLAY_XRAY_ITEM_OBJNAME;
    static const QString CONTEXT_MENU_SELECT_WINDOW_ITEM_OBJNAME;
    static const QString CONTEXT_MENU_SELECT_EDGE_LOOP_ITEM_OBJNAME;
    static const QString CONTEXT_MENU_SELECT_ADDITIVE_OBJNAME;
    static const QString CONTEXT_MENU_SELECT_SUBTRACTIVE_OBJNAME;
    static const QString CONTEXT_MENU_SELECT_INVERT_OBJNAME;
    static const QString CONTEXT_MENU_SELECT_LASSO_ITEM_OBJNAME;
    static const QString CONTEXT_MENU_SELECT_BRUSH_ITEM_OBJNAME;
    static const QString CONTEXT_MENU_ACTION_REFINE_ITEM_OBJNAME;
    static const QString CONTEXT_MENU_ACTION_FILL_ITEM_OBJNAME;
    static const QString CONTEXT_MENU_ACTION_DELETE_ITEM_OBJNAME;
    static const QString CONTEXT_MENU_ACTION_SLICE_ITEM_OBJNAME;
    static const QString CONTEXT_MENU_ACTION_DELETE_OUTSIDE_ITEM_OBJNAME;
    static const QString CONTEXT_MENU_ACTION_ISOLATE_ITEM_OBJNAME;
    static const QString CONTEXT_MENU_ACTION_ISOLATE_OUTSIDE_ITEM_OBJNAME;
    static const QString CONTEXT_MENU_ACTION_END_ISOLATION_ITEM_OBJNAME;
    static const QString CONTEXT_MENU_ACTION_FREE_ORBIT_OBJNAME;
    static const QString CONTEXT_MENU_ACTION_CONSTRAINED_ORBIT_OBJNAME;
    static const QString CONTEXT_MENU_ACTION_ZOOM_OBJNAME;
    static const QString CONTEXT_MENU_ACTION_PAN_OBJNAME;
    static const QString CONTEXT_MENU_ACTION_ORBIT_OBJNAME;
    static const QString CONTEXT_MENU_ACTION_MEASURE_ITEM_OBJNAME;
    static const QString BUSY_INDICATOR_OBJNAME;
    static const QString BUSY_INDICATOR_TOOLTIPTEXT_LABEL_OBJNAME;
    static const QString CONTEXT_MENU_PREVIEW_SLICE_ITEM_OBJNAME;
    static const QString CONTEXT_MENU_TRANSLATE_PLANE_UP_ITEM_OBJNAME;
    static const QString CONTEXT_MENU_TRANSLATE_PLANE_DOWN_ITEM_OBJNAME;

    // Sub-rings besides the Select (selectionsMenu) and Actions (actionsMenu) rings.
    QPointer<RingMenu1> renderMenu;
    QPointer<RingMenu1> deleteMenu;
    QPointer<RingMenu1> isolateMenu;
    // Items of the Select and Display rings, and the Display group item.
    QPointer<RingMenuItem> brushItem;
    QPointer<RingMenuItem> windowItem;
    QPointer<RingMenuItem> lassoItem;
    QPointer<RingMenuItem> edgeLoopItem;
    QPointer<RingMenuItem> textureItem;
    QPointer<RingMenuItem> solidItem;
    QPointer<RingMenuItem> textureWireframeItem;
    QPointer<RingMenuItem> solidWireframeItem;
    QPointer<RingMenuItem> xrayItem;
    QPointer<RingMenuItem> renderGroupItem;
    // Show-me answers of the ring items; they live as long as the canvas.
    QSharedPointer<RingMenuItem::IRingMenuItemCallbackHandler> selectModeCallback;
    QSharedPointer<RingMenuItem::IRingMenuItemCallbackHandler> renderTexturedCallback;
    QSharedPointer<RingMenuItem::IRingMenuItemCallbackHandler> selectionBasedCallback;
    QSharedPointer<RingMenuItem::IRingMenuItemCallbackHandler> restoreIsolationCallback;
    // Handed to every main ring made later.
    bool tooltipHide = false;
    bool tooltipCustomEvent = true;
    std::int32_t tooltipDelay = 500;
    std::int32_t tooltipShowUpDuration = 20000;
    // The host's toolkit plug-in (not owned).
    IMeshToolkitPlugin* plugin = nullptr;
    // ---- end of context ring menus, overlay widgets and the toolkit plug-in ---------------
};

VIEWKIT_NAMESPACE_END
