#pragma once
// The 3D-print workspace plug-in: it borrows the edit workspace's canvas on entry, hosts the
// print settings and bed widgets, and gives the canvas back on Back.

#include "app/libappcore/IWorkspacePlugin.h"
#include "app/libuiframe/actionpanelspecifier.h"

#include <QPointer>
#include <QString>

#include <memory>

namespace Quarvel::Halvestra::UI {
class MainWindow;
class MainPanel;
enum ETransitionDirection : int;
} // namespace Quarvel::Halvestra::UI

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {
class WorkspacePluginEdit;
}

namespace vsko::printspace {

class WSHost3dp;

class WSApp3dp : public Quarvel::Halvestra::Tarnquist::Application::IWorkspacePlugin,
                 public Quarvel::Halvestra::UI::IActionPanelSpecifier
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IWorkspacePlugin_iid)
    Q_INTERFACES(Quarvel::Halvestra::Tarnquist::Application::IWorkspacePlugin Quarvel::Halvestra::UI::IActionPanelSpecifier)
public:
    WSApp3dp();
    ~WSApp3dp() override;

    bool Initialize(QWidget* parent) override;
    bool EnableTranslucentBackgroundManagement() const override { return true; }
    bool InitializeTranslucentWidgets(QWidget* hud) override;
    QWidget* GetWorkspaceWidget() override;
    Quarvel::Halvestra::UI::MainPanel* GetMainPanel() override;
    Quarvel::Halvestra::UI::ActionPanel* GetActionPanel() override;
    quint32 GetControlDisplayOptions() const override { return 2; }
    void SwitchColorScheme(signed char) override {}
    bool CanClose(bool) override { return true; }
    bool IsTopLevel() override { return true; }

    virtual QWidget* GetHudLayer() const;
    virtual Quarvel::Halvestra::UI::MainWindow* GetMainWindow() const;

    QList<Quarvel::Halvestra::UI::ActionPanelItemSpecifier> ActionPanelItems() const override { return {}; }
    void ActionPanelButtons(const QList<Quarvel::Halvestra::UI::ToolButton*>&) override {}

    bool InitializeCommands();
    bool TransitToWorkspace(const QString& name, QVariant params, int milliseconds,
                            Quarvel::Halvestra::UI::ETransitionDirection direction);

public slots:
    void OnTransitionIn(QVariant params = QVariant()) override;
    void OnTransitionOut() override;
    void OnTransitionBack();
    void OnSaveComplete();

private:
    Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin::WorkspacePluginEdit* EditWorkspace() const;
    void ClearStatus();

    QWidget* mParent = nullptr;
    // The page and the panel belong to the widgets they were placed in.
    QPointer<WSHost3dp> mHost;
    Quarvel::Halvestra::UI::MainWindow* mMainWindow = nullptr;
    QPointer<Quarvel::Halvestra::UI::MainPanel> mMainPanel;
    QPointer<QWidget> mHudLayer;
};

} // namespace vsko::printspace
