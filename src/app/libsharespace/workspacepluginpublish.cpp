#include "workspacepluginpublish.h"

#include "app/libuiframe/actionpanel.h"
#include "app/libuiframe/mainwindow.h"

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {

WorkspacePluginPublish::WorkspacePluginPublish() = default;

WorkspacePluginPublish::~WorkspacePluginPublish()
{
    mActionPanel.reset();
    mMainPanel.reset();
}

bool WorkspacePluginPublish::Initialize(QWidget*)
{
    return true;
}

bool WorkspacePluginPublish::EnableTranslucentBackgroundManagement() const
{
    return true;
}

QWidget* WorkspacePluginPublish::GetWorkspaceWidget()
{
    return nullptr;
}

Quarvel::Halvestra::UI::MainPanel* WorkspacePluginPublish::GetMainPanel()
{
    return mMainPanel.get();
}

Quarvel::Halvestra::UI::ActionPanel* WorkspacePluginPublish::GetActionPanel()
{
    return mActionPanel.get();
}

void WorkspacePluginPublish::SwitchColorScheme(signed char) {}

bool WorkspacePluginPublish::CanClose(bool)
{
    return true;
}

QList<Quarvel::Halvestra::UI::ActionPanelItemSpecifier> WorkspacePluginPublish::ActionPanelItems() const
{
    return {};
}

void WorkspacePluginPublish::ActionPanelButtons(const QList<Quarvel::Halvestra::UI::ToolButton*>&) {}

} // namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin
