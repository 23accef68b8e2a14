#pragma once
// The 3D mesh canvas: a graphics view whose viewport widget is a native render surface into
// which a viewport of the graphics system draws the document's mesh. It owns the interaction
// states, the canvas tools, the 3D-widget router and the thumbnail generator, turns the
// document's notifications into a counted busy mode, runs mesh operations with undo, moves the
// camera, renders to files and carries the export hooks of the document.

#include "viewkitdefs.h"

#include "ringmenuitem.h"

#include "io/package/MeshIOService.h"
#include "objects/Vector.h"

#include <QColor>
#include <QFlags>
#include <QGraphicsView>
#include <QList>
#include <QMatrix4x4>
#include <QPoint>
#include <QPointF>
#include <QPolygon>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector3D>

#include <cstdint>
#include <memory>
#include <string>

class QAction;
class QActionGroup;
class QGraphicsProxyWidget;

namespace Zenthor {
namespace Objects {
struct CameraInfo;
}
namespace Graphics {
class IViewport;
class ITool;
class IMeshTool;
class ISelectionSet;
class IToolsControllerTools;
enum EOperationStatus : std::int32_t;
enum ESelectionType : int;
enum EZvmFillType : std::int32_t;
struct ZvmOperationState;
} // namespace Graphics
} // namespace Zenthor

namespace Quarvel {
namespace Halvestra {
namespace UI {
class LayerWidget;
class ActionPanel;
class ToolBar;
class ToolButton;
enum ENotificationFadeOption : int;
} // namespace UI
namespace Tarnquist {
namespace UiWidget {
class Widget3DEventHandler;
}
} // namespace Tarnquist
} // namespace Halvestra

namespace Veskaro {
namespace UI {

// A workspace command that takes the canvas input before the interaction state. Every
// handler answers false (not consumed) unless overridden.
class EventHandlerBase {
public:
    virtual ~EventHandlerBase() = default;
    virtual bool mousePressEvent(QMouseEvent*) { return false; }
    virtual bool mouseReleaseEvent(QMouseEvent*) { return false; }
    virtual bool mouseMoveEvent(QMouseEvent*) { return false; }
    virtual bool mouseDoubleClickEvent(QMouseEvent*) { return false; }
    virtual bool wheelEvent(QWheelEvent*) { return false; }
    virtual bool keyPressEvent(QKeyEvent*) { return false; }
    virtual bool keyReleaseEvent(QKeyEvent*) { return false; }
};

} // namespace UI
} // namespace Veskaro
} // namespace Quarvel

VIEWKIT_NAMESPACE_BEGIN

namespace IO = Zenthor::IO;

class MeshGraphicsScene;
class MeshGraphicsViewPrivate;
class ExportParameters;
class OBJQuadExportParameters;
class AVIExportParameters;
class Orbit;
class PointSelection;
class BrushSelection;
class SmartSelection;
class SelectionTool;
class MeasurementTool;
class SliceTool;
class RingMenu1;
class MinimizableRingMenu;
class IMeshToolkitPlugin;

class MeshGraphicsView : public QGraphicsView {
    Q_OBJECT
    Q_PROPERTY(bool moving READ IsMoving)

public:
    // Mouse bindings of the canvas (Qt::MouseButton values).
    struct InputConfig {
        InputConfig();
        Qt::MouseButton toolButton;
        Qt::MouseButton contextMenuButton;
        Qt::MouseButton orbitButton;
        Qt::MouseButton panButton;
        bool smartSelectionEnabled = false;
    };

    // A camera frame to fly to.
    struct TransitionParameters {
        TransitionParameters() = default;
        TransitionParameters(const QMatrix4x4& matrix, double targetDistance, double fieldOfView);
        QMatrix4x4 cameraMatrix;
        double targetDistance = 0.0;
        double fieldOfView = 0.0;
        double duration = 0.5;
    };

    enum FeatureType { FeatureSelection = 1, FeatureMeshActions = 2, FeatureUndoRedo = 4 };
    Q_DECLARE_FLAGS(FeatureTypes, FeatureType)

    enum RenderMode {
        RenderTextured = 0,
        RenderTexturedWireframe = 1,
        RenderSolid = 2,
        RenderSolidWireframe = 3,
        RenderXRay = 4
    };

    class MeshOpCallbackHandler;
    class ViewportUpdateHandler;

    explicit MeshGraphicsView(QWidget* parent = nullptr);
    MeshGraphicsView(MeshGraphicsScene* scene, QWidget* parent, bool debugMode);
    ~MeshGraphicsView() override;

    void Initialize(bool debugMode);
    void SetScene(MeshGraphicsScene* scene, bool useMainScene);

    // States, switches and busy mode.
    void SetState(const QString& name);
    QString GetState() const;
    void SetEnabled(bool enabled);
    void setFeatureEnabled(QFlags<FeatureType> features, bool enabled);
    void OnUIInitialized();
    void ClearSelection();
    void SetCircularBrushSize(double size, bool applyToTool);
    double GetCircularBrushSize() const;
    virtual void SetBrushSizeMinMax();

    // Accessors.
    Zenthor::Graphics::IViewport* GetViewport() const;
    MeshGraphicsScene* GetScene() const;
    Zenthor::Graphics::IToolsControllerTools* ToolsController() const;
    Quarvel::Halvestra::Tarnquist::UiWidget::Widget3DEventHandler* GetWidget3DEventHandler() const;
    Quarvel::Veskaro::UI::EventHandlerBase* eventHandler() const;
    Orbit* getOrbitTool() const;
    PointSelection* getPointSelectionTool() const;
    BrushSelection* getBrushSelectionTool() const;
    SmartSelection* temporary_getSmartSelectionTool() const;
    Quarvel::Halvestra::UI::ToolBar* GetToolBar() const;
    Quarvel::Halvestra::UI::LayerWidget* GetHudLayer() const;
    InputConfig* GetInputConfig();
    Zenthor::Objects::Vector3<double> GetDefaultViewDirection() const;
    void SetDefaultViewDirection(const Zenthor::Objects::Vector3<double>& direction);
    MeasurementTool* temporary_createMeasurementTool();
    SliceTool* temporary_createSliceTool();
    void temporary_setActionPanel(Quarvel::Halvestra::UI::ActionPanel* panel);

    // HUD layer, widgets and regions.
    void SetHudLayer(Quarvel::Halvestra::UI::LayerWidget& layer);
    QWidget* GetWidgetContainer();
    QGraphicsProxyWidget* AddWidget(QWidget* widget);
    QRect GetBoundingRect() const;
    void SetVisibleRegion(const QPolygon& region);
    QPolygon GetVisibleRegion() const;

    // Input.
    void ConfigureInputs(const InputConfig& config);
    void setEventHandler(Quarvel::Veskaro::UI::EventHandlerBase* handler);
    bool pushTool(SelectionTool* tool);
    SelectionTool* popTool();

    // Mesh operations.
    void EditSelection(Zenthor::Graphics::IMeshTool* tool, const Zenthor::Graphics::ISelectionSet* set);
    // A wait that holds the GUI thread (a pick over a large model), told the fraction done as
    // it goes: once it has lasted a moment the operation bar shows it, painted at once, without
    // Cancel; the end takes the bar away.
    void TellWaitProgress(float fraction);
    void EndWaitProgress();
#ifdef MW_TEST_AIDS
    // Testing aid: how long such a wait runs before its bar shows (ms; 0: at once).
    static void SetWaitShownAfterForTesting(int milliseconds);
#endif

    // Camera.
    void SetUpDirection(Zenthor::Objects::Vector3<double> up, Zenthor::Objects::Vector3<double> front);
    void TransitView(const TransitionParameters& target, bool zoomFirst, double percentage);
    void TransitView(const QList<TransitionParameters>& path);
    void ToggleOrthoModeOnOff();
    bool IsOrthoModeOn() const;
    // A camera transition (Home, a framing, a flight to a view) is under way.
    bool IsMoving() const;
    void ToggleOrthoGridOnOff();
    bool IsOrthoGridOn() const;
    void setOrthoGridDisabled(bool disabled);
    bool orthoGridDisabled() const;
    void SetZoomToIso(bool iso);
    bool IsZoomToIso() const;
    void ToggleOccludedViewMode(bool on);
    void ResizeViewport();
    void Render();
    // Brackets an edit that a tool commits by itself (a sculpt's Commit) as the canvas's own
    // operations are bracketed: the document marked, the new undo step noted, undo offered.
    void BeginToolCommit();
    void EndToolCommit(bool committed);
    // Asks for one frame, drawn when the event loop has handled what is queued; requests of
    // one turn share that frame and a Render() in between takes their place.
    void RenderLater();
    // RenderLater() for a stream of changes (a model coming in): the frame is drawn no sooner
    // than three times the last frame's drawing time after it, so that such frames take at
    // most a quarter of the event loop's time; a Render() or RenderLater() meanwhile takes
    // its place.
    void RenderSoon();
    // While held, Render() draws nothing but asks for a frame that the end of the last hold
    // leaves to RenderLater(): the renders of one notification's handlers share one frame,
    // and with it the paint requests of that turn.
    void HoldFrames();
    void ReleaseFrames();

    // Mapping and hit testing (render-surface pixels, y downward).
    QPoint MapFromScene(const QVector3D& p) const;
    QPointF MapFromSceneF(const QVector3D& p) const;
    QVector3D MapToScene(const QPoint& s) const;
    qreal MapToScene(int pixels, const QVector3D& p) const;
    bool PointHitTest(const QPoint& s, QVector3D& hit);
    bool PointHitTest(const QVector3D& eye, const QVector3D& direction, const QVector3D& up, QVector3D& hit);

    // Rendering to files.
    bool ToCameraInfo(const QSize& size, Zenthor::Objects::CameraInfo& info) const;
    virtual bool RenderView(const QString& path);
    virtual bool RenderView(const QString& path, const QSize& size);
    std::shared_ptr<std::wstring> GenerateThumbnail();

    RenderMode GetRenderMode() const;

    // ---- Commands: actions, tool bars, display modes, selection and brush, mesh commands ----
    void InitializeRenderModeActions();
    void InitializeSelectionActions();
    void InitializeNavigationActions();
    void InitializeMeshOpActions();
    void InitializeCanvasWidgets();
    void InitializeToolBar();
    void AddButtonsToToolBar();
    void ShowCanvasWidgets();
    void HideCanvasWidgets(bool flag);
    Quarvel::Halvestra::UI::ToolBar* GetBrushOptionsToolBar() const;
    Quarvel::Halvestra::UI::ActionPanel* GetActionPanel() const;

    void SetRenderMode(RenderMode mode);
    void RenderSolidMode();
    void RenderSolidWireframeMode();
    void RenderTextureMode();
    void RenderTextureWireframeMode();
    void RenderXRayMode();
    QActionGroup* getDisplayModeActionGroup() const;
    QAction* getProjectionModeAction() const;
    void SetBackgroundColor(const QColor& top, const QColor& centre, const QColor& bottom);
    void SetMeshSolidMaterialColor(const QColor& colour);
    void SetCalibrationArrowColor(const QColor& colour);
    void XRayColor(const QColor& colour);
    const QColor& XRayColor() const;
    void SetImagePlaneVisibility(bool visible);
    bool IsImagePlaneVisible() const;
    void ShowPivotWidget(bool show);
    bool ShowPivotWidget() const;
    void SetPivotWidgetColors(const QColor& core, const QColor& seam);

    void SelectionChanged(const SelectionTool& tool, bool remove);
    void enableSelectionMode(bool enable, const QString& text);
    void restoreSelectionMode();
    bool isSelectionModeEnabled();
    QAction* GetCheckedSelectionAction() const;
    void SetCurrentSelectionAction(QAction* action);
    void SetSelectionType(Zenthor::Graphics::ESelectionType type);
    // Visible faces (the default) or through the model, for the window and lasso selection.
    Zenthor::Graphics::ESelectionType GetSelectionType() const;
    void SetSelectionHighlightColor(const QColor& colour);
    bool HasSelection() const;
    void GetBrushSizeMinMaxValues(double& min, double& max);
    void SetCircularBrushMaxPolygonCount(long long count);
    long long GetCircularBrushMaxPolygonCount() const;
    QWidget* CreateBrushSubControl(QWidget* parent);
    double GetBrushSizePercentage(int unused);
    void SetCircularBrushColor(QColor colour);
    QColor GetCircularBrushColor();
    void SetPolygonSelectionFillColor(const QColor& colour);
    const QColor& GetPolygonSelectionFillColor() const;
    void SetPolygonSelectionBorder(const QColor& colour, double weight);
    const QColor& GetPolygonSelectionBorderColor() const;
    double GetPolygonSelectionBorderWeight() const;
    void SetPolygonSelectionCornerSize(double size);
    double GetPolygonSelectionCornerSize() const;
    QPointF GetLastMousePos() const;

    bool HasIsolation() const;
    // ---- end of commands ----

public slots:
    virtual bool OnEnterBusyMode();
    virtual bool OnExitBusyMode();
    virtual void update();
    void OnMouseEnter();
    void OnMouseLeave();
    void OnSpringLoadedZoom(bool checked);
    void OnSpringLoadedPan(bool checked);
    void OnBrushSelectionTriggered(bool checked);
    void OnUndo();
    void OnRedo();
    bool IsUndoable();
    bool IsRedoable();
    void OnBuildBorderInfo();
    void OnCloseModel();
    void OnGSWidgetWinIDChanged();
    void OnUpdateGroundPlane();
    void ZoomToFit(qreal percentage = 0.65,
                   Zenthor::Objects::Vector3<double> viewDir = Zenthor::Objects::Vector3<double>(0, 0, 0),
                   bool animate = true);
    void OnHome();
    void OnExportMesh(const ExportParameters& param);
    void OnMeshRetopo(const OBJQuadExportParameters& param);
    void OnExportVideo(const AVIExportParameters& param);
    void OnExportStatusChanged(Zenthor::Graphics::EOperationStatus status);

    // ---- Command slots ----
    void ClearNavTools(Quarvel::Halvestra::UI::ToolButton* button);
    void UncheckNavigationButtons();
    void DisplaySelContextMenu(bool show);
    void DisplayBrushSelContextMenu(bool show);
    void DisplayIsolationContextMenu();

    void CycleRenderMode();
    void OnRenderSolidMode();
    void EnableShaderEffect(bool on);
    void EnableShaderSelection(bool on);
    void EnableShaderXRayEffect(bool on);
    bool EnableShaderEffect();
    bool EnableShaderSelection();
    bool EnableShaderXRayEffect();
    void ToggleStatusMsgOnOff(bool on);
    void OnStepOccludedViewDepth(bool increase);
    void OnResetOccludedViewDepth();

    void OnNoSelectionTriggered(bool checked);
    void OnGhostNavigationTriggered(bool checked);
    void InvertSelection();
    void EnableThroughAndThroughSelection();
    void DisableThroughAndThroughSelection();
    void OnNoSelection();
    void OnOrbit();
    void OnZoom();
    void OnPan();
    void OnGhostNavigation();
    void OnSelection();
    void OnWindowSelection();
    void OnBrushSelection();
    void OnEdgeLoopSelection();
    void OnLassoSelection();
    void OnBrushSizeUpdating(qreal value);
    void OnBrushSizeChanged(int value);
    void OnBrushSizeStepChanged(int value);
    void OnBrushSizeControlToBeShown();
    void OnBrushSizeValueChanged(qreal size);
    double OnBrushSizeGetSliderPercentage();

    void OnDelete();
    void OnDeleteInverted();
    void OnRefine();
    void OnRefineSmooth();
    void OnRefineSubdivide();
    void OnRefineSimplify();
    void OnFillIssue();
    void OnFlatFill();
    void OnSmoothFill();
    void OnPedestalFill();
    void OnIgnoreIssue();
    void OnReplaceSmooth();
    void OnIsolate();
    void OnIsolateInverted();
    void OnRestoreAll();
    // ---- end of command slots ----

signals:
    void BusyModeEntered();
    void BusyModeExited();
    void SceneChanged(MeshGraphicsScene* oldScene, MeshGraphicsScene* newScene);
    void CameraPositionChanged(QMatrix4x4 viewMatrix);
    void StateChanged(QString state);
    void ViewportChanged(QSize size);
    void RegionChanged(QPolygon region);
    void BrushSizeChanged(qreal size);
    void ViewTransitionCompleted();
    void MeshOperationStarted();
    void MeshOperationCompleted(Zenthor::Graphics::EOperationStatus status);
    void SceneAboutToReset();
    void SceneReset();
    void MouseClicked(bool leftButton);
    void MousePressed(bool leftButton);
    void MeshUndo();
    void MeshRedo();
    void Undoable(bool undoable);
    void Redoable(bool redoable);
    void UpdateSelectionInfo();
    void ShowMeshOperationStatus(QString text, Quarvel::Halvestra::UI::ENotificationFadeOption fade);
    void SetBackColor();

protected slots:
    void OnSceneReset();
    void OnTransitToDashboard();
    void OnHudWidgetDestroyed();
    void OnMeshConversionStarted();
    void OnMeshConversionProgress(qreal percentDone);
    void OnMeshConversionCompleted(IO::MeshStatus status);
    void OnMeshLoadingStarted();
    void OnMeshLoadProgress(qreal percentDone);
    void OnMeshLoadingCompleted(const QString& id, IO::MeshStatus status);
    void OnMeshExportStarted();
    void OnMeshExportCompleted(IO::MeshStatus status);

    // ---- Command slots (protected) ----
    void OnSelectionButtonClicked(bool checked);
    void OnNavModeButtonClicked(bool checked);
    void DispSelContextualMenu();
    void OnSolidModeTriggered(bool checked = true);
    void OnSolidWireframeModeTriggered(bool checked = true);
    void OnTexturedModeTriggered(bool checked = true);
    void OnTexturedWireframeModeTriggered(bool checked = true);
    void OnXRayModeTriggered(bool checked = true);
    void OnProjectionModeToggled(bool orthographic);
    void OnSelectionTriggered(bool checked);
    void OnWindowSelectionTriggered(bool checked);
    void OnLassoSelectionTriggered(bool checked);
    void OnEdgeLoopSelectionTriggered(bool checked);
    void OnSelModeChanged();
    void OnEnableSmartBrush();
    // ---- end of command slots (protected) ----
    // ---- Context ring menus, overlay widgets and the toolkit plug-in ----------------------
public:
    // The pointer forms are the ones the interaction states reach by name.
    void CreateSelectSubMenu(RingMenu1& menu);
    void CreateRenderSubMenu(RingMenu1& menu);
    void CreateEditSubMenu(RingMenu1& menu);
    void CreateEditSubMenu(RingMenu1& menu, RingMenu1*& subMenu,
                           QSharedPointer<RingMenuItem::IRingMenuItemCallbackHandler>& selectionBased,
                           QSharedPointer<RingMenuItem::IRingMenuItemCallbackHandler>& restoreIsolation,
                           Zenthor::Graphics::EZvmFillType& fillMode);
    Q_INVOKABLE void CreateSelectSubMenu(RingMenu1* menu);
    Q_INVOKABLE void CreateRenderSubMenu(RingMenu1* menu);
    Q_INVOKABLE void CreateEditSubMenu(RingMenu1* menu);
    // A new main ring for a state; none while the context menu is switched off.
    Q_INVOKABLE MinimizableRingMenu* CreateDefaultRingMenu(QWidget* parent);
    void ShowContextMenu(RingMenu1& menu, const QPoint& pos, bool flag);
    void HideContextMenu(RingMenu1& menu);
    Q_INVOKABLE void ShowContextMenu(RingMenu1* menu, const QPoint& pos, bool flag);
    Q_INVOKABLE void HideContextMenu(RingMenu1* menu);
    RingMenu1* GetContextMenu();
    void ShowContextMenu(bool show);
    bool ShowContextMenu() const;
    void ShowContextMenuOnSelection(bool show);
    bool ShowContextMenuOnSelection() const;
    void SetTooltipParams(bool hideTooltips, bool allowCustomTooltipEvent, int tooltipDelay, int showUpDuration);
    void SetPlugin(IMeshToolkitPlugin* plugin);
    // Makes the action label and the instruction panel on the container (the canvas widgets'
    // initialisation reaches it by name).
    Q_INVOKABLE void InitializeActionLabel(QWidget* container);
    void BusyMenuAnimateIn();
    void BusyMenuAnimateOut();

public slots:
    void OnHideContextMenu();
    void HideContextMenus();
    void RedrawContextMenus();
    void ResetSubMenus();
    void OnCollaspibleMenuAction();
    void OnUpdateBusyIndicatorTooltip(RingMenuItem* menuItem, QWidget* control);
    void OnBusyIndicatorClicked();
    void ToggleToolkitPluginVisibility();

protected slots:
    void OnSelectionContextMenuAction();
    // ---- end of context ring menus, overlay widgets and the toolkit plug-in ---------------

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void enterEvent(QEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    // The render surface has no paint engine: a paint request asks for a frame of the graphics
    // system, without a painter that could only fail on it.
    void paintEvent(QPaintEvent* e) override;

private:
    // ResizeViewport(); true when it changed the viewport's size and so drew a frame.
    bool ResizeViewportAndRender();
    // A frame on the next turn of the event loop, or paced as RenderSoon() paces it.
    void RequestFrame(bool paced);
    friend class MeshGraphicsViewPrivate;
    // Lets the canvas tests reach the private part.
    friend struct MeshGraphicsViewTestPeer;
    MeshGraphicsViewPrivate* d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(MeshGraphicsView::FeatureTypes)

VIEWKIT_NAMESPACE_END
