#pragma once
// The "Viewing" interaction state: navigation only. Mouse buttons pick the camera tools by
// their bindings, the wheel zooms, keys switch display options and start key-held navigation,
// and a hover read-out shows the surface point under the cursor.

#include "astate.h"
#include "springloadednavigator.h"

#include <QCursor>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class QPoint;

VIEWKIT_NAMESPACE_BEGIN

class MinimizableRingMenu;
class Move;
class NoSelection;
class Orbit;
class Pan;
class Zoom;

class Viewing : public QObject, public AState
{
    Q_OBJECT
public:
    // 0: buttons pick tools by their bindings; 2 zoom, 3 pan (tool bar buttons checked);
    // 4 ghost navigation (every mouse, wheel and arrow-key event goes to the move tool).
    enum NavigationMode { NoNavigation = 0, ZoomNavigation = 2, PanNavigation = 3, GhostNavigation = 4 };
    typedef void (MeshGraphicsView::*ViewMember)();

    explicit Viewing(MeshGraphicsView& view);
    ~Viewing() override;

    virtual void SetRestoreState(AState* state);
    virtual void RestoreState();
    QString Type() override;
    RingMenu1* GetContextMenu() override;
    ITool* GetCurrentTool() const override;
    void Reset() override;
    bool InOperation() override;
    void EnterState(bool flag) override;
    void ExitState(bool flag) override;
    void EnterBusyMode() override;
    void ExitBusyMode() override;
    void FocusIn() override;
    void FocusOut() override;
    bool MousePress(const QMouseEvent& e) override;
    bool MouseRelease(const QMouseEvent& e) override;
    bool MouseMove(const QMouseEvent& e) override;
    bool Wheel(const QWheelEvent& e) override;
    bool MouseDoubleClick(const QMouseEvent& e) override;
    bool KeyPress(const QKeyEvent& e) override;
    bool KeyRelease(const QKeyEvent& e) override;
    ITool* GetDefaultTool() const override;

    virtual ITool* GetTool(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    virtual void SaveTool(ITool* tool);
    virtual void SaveCurrentTool();
    // stateName has no effect.
    virtual void SetCurrentTool(ITool* tool, bool suspend, const QString& stateName);
    virtual void ActivateCurrentTool();
    virtual void SetCurrentNavigationMode(NavigationMode mode);
    virtual void CycleNavigationMode(bool forward);
    virtual void RestoreNavigationMode();
    virtual void ResetContextMenu();
    virtual void ShowContextMenu(const QPoint& pos, bool flag);
    virtual void HideContextMenus();
    virtual void HideContextMenu();
    virtual void SetViewCursor(QCursor c);

    void EnableSelectionMode(bool on);
    void RestoreSelectionMode();
    void OnSpringLoadedZoom();
    void OnSpringLoadedPan();
    void OnSpringLoadedOrbit();
    void OnSpringLoadedConstrainedOrbit();
    void OnEndSpringLoadedNavEvent();

    NavigationMode GetNavigationMode() const { return navigationMode; }
    bool IsSelectionMode() const { return selectionMode; }
    bool IsBusy() const { return busy; }
    SpringLoadedNavEventFilter& GetSpringLoadedFilter() { return springLoadedFilter; }

public slots:
    void OnMenuItemValueSet();
    void RestoreCurrentTool();
    void OnHudWidgetDestroyed();

protected:
    // The view member that selects the navigation mode (orbit for 0, zoom 2, pan 3, ghost 4).
    ViewMember NavigationMember(int mode) const;
    // The move tool made current for ghost navigation.
    void EnsureMoveTool();
    void RenderViewport();

    ITool*& currentCanvasTool;
    ITool*& savedCanvasTool;
    Orbit* orbitTool;
    Pan* panTool;
    Zoom* zoomTool;
    Move* moveTool;
    NoSelection* noSelectionTool;
    AState* restoreState;
    QTimer restoreTimer;
    SpringLoadedNavEventFilter springLoadedFilter;
    QList<ViewMember> navigationCycle;
    bool contextMenuWasExpanded;
    bool busy;
    int lastMouseX, lastMouseY;
    bool selectionMode;
    bool previousSelectionMode;
    NavigationMode navigationMode;
    NavigationMode savedNavigationMode;
    bool keySpringActive;
    QCursor busyCursor;

    // Shared by every Viewing and Editing of every view.
    static MinimizableRingMenu* mpContextMenu;
};

VIEWKIT_NAMESPACE_END
