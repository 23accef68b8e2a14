#pragma once
// The edit workspace's canvas: the mesh canvas with the workspace's action panel, an
// "Editing" state that turns to "Viewing" while the canvas is busy, and the entry point through
// which immediate edit commands run a mesh tool on the current selection.

#include "app/libviewkit/meshgraphicsview.h"

class QAction;

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {
class WorkspacePluginEdit;
}

namespace Quarvel::Veskaro::EditWorkspace {

class EditGraphicsView : public Quarvel::Halvestra::Tarnquist::Application::ViewKit::MeshGraphicsView
{
    Q_OBJECT
public:
    using WorkspacePluginEdit = Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin::WorkspacePluginEdit;
    static const QString EDITING_STATE;
    static const QString VIEWING_STATE;

    EditGraphicsView(WorkspacePluginEdit* workspace, QWidget* parent, bool debug);
    ~EditGraphicsView() override;

    QAction* getProjectionModeAction() const;
    void editCurrentSelection(Zenthor::Graphics::IMeshTool* tool);

public slots:
    bool OnEnterBusyMode() override;
    bool OnExitBusyMode() override;

private:
    WorkspacePluginEdit* mWorkspace = nullptr;
};

} // namespace Quarvel::Veskaro::EditWorkspace
