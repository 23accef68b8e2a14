#include "activeeditcanvas.h"

#include "workspacepluginedit.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/IWorkspacePluginManager.h"
#include "app/libviewkit/meshgraphicsview.h"

namespace Quarvel::Veskaro::EditWorkspace {

namespace App = Quarvel::Halvestra::Tarnquist::Application;

App::ViewKit::MeshGraphicsView* ActiveEditMeshView()
{
    App::ApplicationService* service = App::ApplicationService::GetInstance();
    App::IWorkspacePluginManager* manager = service ? service->GetWorkspacePluginManager() : nullptr;
    App::IWorkspacePlugin* active = manager ? manager->GetActivePlugin() : nullptr;
    auto* edit = dynamic_cast<App::WorkspacePlugin::WorkspacePluginEdit*>(active);
    return edit ? edit->GetMeshView() : nullptr;
}

App::ViewKit::MeshGraphicsScene* ActiveEditMeshScene()
{
    App::ViewKit::MeshGraphicsView* view = ActiveEditMeshView();
    return view ? view->GetScene() : nullptr;
}

} // namespace Quarvel::Veskaro::EditWorkspace
