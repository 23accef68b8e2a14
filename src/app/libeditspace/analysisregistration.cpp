// Puts the analysis, measuring and report commands into their slots of the edit workspace.
#include "meshanalysiscommand.h"
#include "measurecommands.h"
#include "workspacepluginedit.h"

namespace {

using Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin::WorkspacePluginEdit;
namespace EW = Quarvel::Veskaro::EditWorkspace;

// The commands need the canvas and its document; without them the slot stays empty.
bool HasCanvas(WorkspacePluginEdit& w)
{
    return w.GetMeshView() && w.GetMeshScene();
}

const bool kRegistered = [] {
    WorkspacePluginEdit::SetCommandFactory(WorkspacePluginEdit::SlotMeshAnalysis, [](WorkspacePluginEdit& w) {
        return HasCanvas(w) ? static_cast<WorkspacePluginEdit::CommandBase*>(new EW::MeshAnalysisCommand(&w)) : nullptr;
    });
    WorkspacePluginEdit::SetCommandFactory(WorkspacePluginEdit::SlotMeasureDistance, [](WorkspacePluginEdit& w) {
        return HasCanvas(w) ? static_cast<WorkspacePluginEdit::CommandBase*>(new EW::MeasureDistanceCommand(&w)) : nullptr;
    });
    WorkspacePluginEdit::SetCommandFactory(WorkspacePluginEdit::SlotMeshReport, [](WorkspacePluginEdit& w) {
        return HasCanvas(w) ? static_cast<WorkspacePluginEdit::CommandBase*>(new EW::MeshReportCommand(&w)) : nullptr;
    });
    return true;
}();

} // namespace
