// Menu bar of the dashboard: "File" and "Help" drop-downs, a gap, and the workspace buttons
// "Dashboard" (current) and "Editor" (whose tooltip tells whether a mesh is open).
#pragma once

#include "app/libuiframe/menubuilder.h"

namespace Quarvel::Halvestra::UI {
class MainWindow;
}

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {
class WorkspacePluginDashboard;
}

namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit {

class DashboardMenu : public Quarvel::Halvestra::UI::ZVMenuBuilder
{
    Q_OBJECT
public:
    DashboardMenu(const QString& name, Quarvel::Halvestra::UI::MainWindow* mainWindow,
                  WorkspacePlugin::WorkspacePluginDashboard* plugin, QWidget* parent);
    ~DashboardMenu() override;

    using ZVMenuBuilder::Initialize;
    virtual void Initialize();
    void UpdateMeshCanvasToggleButtonTooltip(bool canvasAvailable);

private:
    void AddFileMenu();
    void AddHelpMenu();
    void AddToggleCanvasButton();

    WorkspacePlugin::WorkspacePluginDashboard* mPlugin;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit
