#pragma once

#include "app/libappcore/IWorkspacePlugin.h"
#include "app/libuiframe/actionpanelspecifier.h"

#include <memory>

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {

// The publish workspace: it satisfies the workspace interface and shows nothing of its own;
// publishing itself is offered by the edit workspace.
class WorkspacePluginPublish : public IWorkspacePlugin, public Quarvel::Halvestra::UI::IActionPanelSpecifier
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IWorkspacePlugin_iid)
    Q_INTERFACES(Quarvel::Halvestra::Tarnquist::Application::IWorkspacePlugin
                     Quarvel::Halvestra::UI::IActionPanelSpecifier)
public:
    WorkspacePluginPublish();
    ~WorkspacePluginPublish() override;

    bool Initialize(QWidget* parent) override;
    bool EnableTranslucentBackgroundManagement() const override;
    QWidget* GetWorkspaceWidget() override;
    Quarvel::Halvestra::UI::MainPanel* GetMainPanel() override;
    Quarvel::Halvestra::UI::ActionPanel* GetActionPanel() override;
    void SwitchColorScheme(signed char scheme) override;
    bool CanClose(bool appClosing) override;

    QList<Quarvel::Halvestra::UI::ActionPanelItemSpecifier> ActionPanelItems() const override;
    void ActionPanelButtons(const QList<Quarvel::Halvestra::UI::ToolButton*>& buttons) override;

private:
    // Both stay empty for the plug-in's whole life.
    std::shared_ptr<Quarvel::Halvestra::UI::MainPanel> mMainPanel;
    std::shared_ptr<Quarvel::Halvestra::UI::ActionPanel> mActionPanel;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin
