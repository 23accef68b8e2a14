#pragma once
// The "Viewing" interaction state: navigation only. Mouse buttons pick the camera tools by
// their bindings, the wheel zooms, keys switch display options and start key-held navigation,
// and a hover read-out shows the surface point under the cursor.

#include "astate.h"
#include "atool.h"
#include "springloadednavigator.h"

#include <QCursor>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QPoint;
class QWidget;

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
    // The file chooser of the "Open File" dialog: (parent, caption, folder, filter) -> path.
    using OpenFileChooser = std::function<QString(QWidget*, const QString&, const QString&, const QString&)>;
    // Replaces the file dialog (tests); an empty chooser restores it.
#ifdef MW_TEST_AIDS
    static void SetOpenFileChooser(OpenFileChooser chooser);
#endif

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
    // Forgets the shared context menu when it is this one (it is being destroyed).
    static void ForgetContextMenu(const QObject* menu);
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
#ifdef MW_TEST_AIDS
    // Testing aid: the timer that ends a wheel burst and gives the tool back.
    QTimer& WheelRestoreTimerForTesting() { return restoreTimer; }
#endif

public slots:
    void OnMenuItemValueSet();
    void RestoreCurrentTool();
    void OnHudWidgetDestroyed();

protected:
    // Position in navigationCycle of a navigation mode: 0 orbit, 2 zoom, 3 pan, 4 ghost.
    static int NavigationPosition(int mode);
    // The move tool made current for ghost navigation.
    void EnsureMoveTool();
    void RenderViewport();
    // Commands of the view that come with its tool bars, ring menus and mesh-operation
    // commands, reached by slot name: false (and nothing done) when the view has none.
    bool ViewHas(const char* signature) const;
    bool ViewCommand(const char* slot);
    bool ViewCommand(const char* slot, bool argument);

    // The first tool of type T the view made.
    template <typename T> T* ViewTool() const;

    // The current and saved canvas tool.
    ITool* canvasToolSlots[2];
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
    // View slots of the orbit, zoom, pan and ghost-navigation commands.
    QList<const char*> navigationCycle;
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

template <typename T> T* Viewing::ViewTool() const
{
    for (ATool* tool : ATool::ToolsOf(view))
        if (T* typed = dynamic_cast<T*>(tool))
            return typed;
    return nullptr;
}

VIEWKIT_NAMESPACE_END
