// The interfaces that the root object of every workspace plug-in implements. A workspace
// library "lib" + name + ".so" in the base folder answers the plug-in interface identifier
// below.
#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QVariant>
#include <QtPlugin>

#include <memory>

class QWidget;

namespace Quarvel::Halvestra::UI {
class ActionPanel;
class MainPanel;
// Defined by the UI framework; the workspace interfaces only pass its values on.
enum ETransitionDirection : int;
} // namespace Quarvel::Halvestra::UI

namespace Quarvel::Halvestra::Tarnquist::Application {

class ISceneData;

class IWorkspacePlugin : public QObject
{
    Q_OBJECT
public:
    virtual bool Initialize(QWidget* mainWindow) = 0;
    virtual void Reset() {}
    virtual bool EnableTranslucentBackgroundManagement() const { return false; }
    virtual bool InitializeTranslucentWidgets(QWidget*) { return true; }
    virtual QWidget* GetWorkspaceWidget() = 0;
    virtual Quarvel::Halvestra::UI::MainPanel* GetMainPanel() = 0;
    virtual Quarvel::Halvestra::UI::ActionPanel* GetActionPanel() = 0;
    virtual quint32 GetControlDisplayOptions() const { return 0xFFFFFFFFu; }
    virtual void SwitchColorScheme(signed char scheme) = 0;
    virtual bool CanClose(bool appClosing) = 0;
    virtual void SetEnabled(bool) {}
    virtual void ShowFullScreenMode(bool) {}
    virtual bool IsTopLevel() { return false; }

    // Direction, easing curve and duration of the default switch that OnActivate asks for.
    static constexpr int kActivateDirection = 3;
    static constexpr QEasingCurve::Type kActivateEasing = QEasingCurve::InQuad;
    static constexpr int kActivateMilliseconds = 500;

public slots:
    virtual void OnTransitionIn(QVariant params = QVariant()) { Q_UNUSED(params); }
    virtual void OnTransitionOut() {}
    // Asks the host to switch to this workspace in 500 ms, without parameters.
    virtual void OnActivate();

signals:
    void TransitionTriggered(IWorkspacePlugin* newWs, Quarvel::Halvestra::UI::ETransitionDirection direction,
                             QEasingCurve::Type easingCurve, int speed, QVariant params);
};

class ICreationWorkspacePlugin : public IWorkspacePlugin
{
    Q_OBJECT
public:
    virtual void RestoreScene(std::shared_ptr<ISceneData> sceneData) = 0;
};

class IDashboardWorkspacePlugin : public IWorkspacePlugin
{
    Q_OBJECT
public:
    bool IsTopLevel() override { return true; }
};

class IEditingWorkspacePlugin : public IWorkspacePlugin
{
    Q_OBJECT
public:
    virtual void Save() = 0;
    virtual void SaveAs() = 0;
    virtual QString Export() = 0;
    virtual void PrintPreview() = 0;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application

#define IWorkspacePlugin_iid "quarvel.tarnquist.IWorkspacePlugin/1.0"
#define IEditingWorkspacePlugin_iid "quarvel.tarnquist.IEditingWorkspacePlugin/1.0"
Q_DECLARE_INTERFACE(Quarvel::Halvestra::Tarnquist::Application::IWorkspacePlugin, IWorkspacePlugin_iid)
Q_DECLARE_INTERFACE(Quarvel::Halvestra::Tarnquist::Application::IEditingWorkspacePlugin, IEditingWorkspacePlugin_iid)
