#include "graphics/tools/ZvmBridgeTool.h"

#include "algorithm/repair/TorVelBridge.h"
#include "graphics/tools/ZvmROIBuilders.h"
#include "graphics/tools/ZvmTorvelROI.h"
#include "topology/TorVelUtility.h"

namespace Zenthor {
namespace Graphics {

using Topology::TorVelUtility;

ZvmBridgeTool::ZvmBridgeTool(IViewport* viewport, SceneItemType type)
    : ZvmSelectionBasedTool<IBridgeTool>(viewport, type, true, true)
{
    if (!IsRollingROI())
        mROIBuilder.reset(new ZvmTorvelROIBuilder(viewport->getScene(), true));
}

bool ZvmBridgeTool::InternalDoOperation()
{
    auto* region = dynamic_cast<ZvmTorvelROI*>(mROI.get());
    if (!region)
        return false;
    boost::shared_ptr<qlx::GSurface> surface = region->GetMesh();
    if (!surface || !surface->GetMesh())
        return false;
    const qlx::VFTriangleMesh& mesh = *surface->GetMesh();
    TorVelUtility::VertexLists loops, paths;
    TorVelUtility::FindBoundariesWithFlag(mesh, ZvmTorvelROI::SelectedBit, loops, paths);
    TorVelUtility::RemovePathsAdjacentToLongerPaths(mesh, paths, ZvmTorvelROI::SelectedBit);
    if (paths.size() != 2 || paths[0].size() > MaxPathVertices || paths[1].size() > MaxPathVertices)
        return false;
    boost::shared_ptr<qlx::SurfaceChange> change(new qlx::SurfaceChange);
    Algorithm::TorVelBridge::Paths pair(paths[0], paths[1]);
    if (!Algorithm::TorVelBridge::CreateBridge(surface, pair, Algorithm::EMeshFillType(mFillType), change))
        return false;
    std::vector<unsigned> materials;
    region->HandleChanges(change.get(), materials);
    region->SetDirty(true);
    return true;
}

} // namespace Graphics
} // namespace Zenthor
