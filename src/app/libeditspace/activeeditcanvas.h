// The canvas of the edit workspace when it is the active workspace, for panels that live
// outside a command.
#pragma once

namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit {
class MeshGraphicsScene;
class MeshGraphicsView;
}

namespace Quarvel::Veskaro::EditWorkspace {

// Null when the active workspace is not the edit workspace or it has no canvas.
Quarvel::Halvestra::Tarnquist::Application::ViewKit::MeshGraphicsView* ActiveEditMeshView();
// Null as above, or when the canvas has no scene.
Quarvel::Halvestra::Tarnquist::Application::ViewKit::MeshGraphicsScene* ActiveEditMeshScene();

} // namespace Quarvel::Veskaro::EditWorkspace
