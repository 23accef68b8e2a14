#include "graphics/system/Viewport.h"
#include "graphics/tools/ZvmSelectionSet.h"

#include "editgraphicsview.h"
#include "workspacepluginedit.h"

#include "app/libuiframe/actionpanel.h"
#include "app/libuiresources/Strings.h"

#include <QAction>

#include <memory>

namespace Quarvel::Veskaro::EditWorkspace {

namespace Texts = Quarvel::Halvestra::Tarnquist::Application::Resource::String;

const QString EditGraphicsView::EDITING_STATE = QStringLiteral("Editing");
const QString EditGraphicsView::VIEWING_STATE = QStringLiteral("Viewing");

EditGraphicsView::EditGraphicsView(WorkspacePluginEdit* workspace, QWidget* parent, bool debug)
    : MeshGraphicsView(workspace ? workspace->GetMeshScene() : nullptr, parent, debug), mWorkspace(workspace)
{
    if (workspace)
        if (auto* panel = qobject_cast<Quarvel::Halvestra::UI::ActionPanel*>(workspace->GetActionPanel()))
            temporary_setActionPanel(panel);
    SetState(EDITING_STATE);
}

EditGraphicsView::~EditGraphicsView()
{
    mWorkspace = nullptr;
}

QAction* EditGraphicsView::getProjectionModeAction() const
{
    for (QAction* action : findChildren<QAction*>())
        if (action->objectName() == Texts::ORTHOGRAPHIC_PROJECTION_BUTTON_TEXT)
            return action;
    return nullptr;
}

void EditGraphicsView::editCurrentSelection(Zenthor::Graphics::IMeshTool* tool)
{
    Zenthor::Graphics::IViewport* viewport = GetViewport();
    // The canvas runs tools only while editing; the tool takes the selection set over.
    if (!tool || !viewport || !viewport->selectionManager() || GetState() != EDITING_STATE)
        return;
    EditSelection(tool, viewport->selectionManager()->GetSelectedResult());
}

bool EditGraphicsView::OnEnterBusyMode()
{
    const bool result = MeshGraphicsView::OnEnterBusyMode();
    if (result)
        SetState(VIEWING_STATE);
    return result;
}

bool EditGraphicsView::OnExitBusyMode()
{
    SetState(EDITING_STATE);
    return MeshGraphicsView::OnExitBusyMode();
}

} // namespace Quarvel::Veskaro::EditWorkspace
