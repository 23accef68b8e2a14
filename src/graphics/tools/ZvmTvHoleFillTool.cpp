#include "graphics/tools/ZvmTvHoleFillTool.h"

#include "algorithm/repair/MeshHoleFill.h"
#include "graphics/tools/ZvmROIBuilders.h"
#include "graphics/tools/ZvmTorvelROI.h"
#include "topology/TorVelUtility.h"

#include <iostream>

namespace Zenthor {
namespace Graphics {

using Topology::TorVelUtility;

ZvmTvHoleFillTool::ZvmTvHoleFillTool(IViewport* viewport, SceneItemType type)
    : ZvmSelectionBasedTool<IFillTool>(viewport, type, true, true)
{
    if (!IsRollingROI())
        mROIBuilder.reset(new ZvmTorvelROIBuilder(viewport->getScene(), true));
}

ZvmTvHoleFillTool::ZvmTvHoleFillTool(KVX::Objects::AutoPtr<IZvmROI> region, IViewport* viewport, SceneItemType type)
    : ZvmSelectionBasedTool<IFillTool>(viewport, type, true, true)
{
    if (!IsRollingROI())
        mROI = region;
}

bool ZvmTvHoleFillTool::InternalDoOperation()
{
    auto* region = dynamic_cast<ZvmTorvelROI*>(mROI.get());
    if (!region)
        return false;
    boost::shared_ptr<qlx::GSurface> surface = region->GetMesh();
    if (!surface || !surface->GetMesh())
        return false;
    qlx::VFTriangleMesh& mesh = *surface->GetMesh();
    const unsigned removed =
        TorVelUtility::RemoveFacesConnectedToNonManifoldVertices(mesh, ZvmTorvelROI::SelectedBit, 16);
    VertexLists loops, paths;
    TorVelUtility::FindBoundariesWithFlag(mesh, ZvmTorvelROI::SelectedBit, loops, paths);
    bool changed = FillHoles(loops) || removed > 0;
    if (loops.empty()) {
        TorVelUtility::RemovePathsAdjacentToLongerPaths(mesh, paths, ZvmTorvelROI::SelectedBit);
        if (FillPartialHoles(paths))
            changed = true;
    }
    region->SetDirty(changed);
    return changed;
}

bool ZvmTvHoleFillTool::FillHoles(const VertexLists& loops)
{
    std::cout << "Start fixing " << loops.size() << " holes... " << std::endl;
    auto* region = static_cast<ZvmTorvelROI*>(mROI.get());
    boost::shared_ptr<qlx::SurfaceChange> change(new qlx::SurfaceChange);
    bool any = false;
    for (const auto& loop : loops) {
        if (Algorithm::MeshHoleFill::FillHole(region->GetMesh(), loop, Algorithm::EMeshFillType(mFillType), change,
                                              false))
            any = true;
    }
    std::vector<unsigned> materials;
    region->HandleChanges(change.get(), materials);
    return any;
}

bool ZvmTvHoleFillTool::FillPartialHoles(VertexLists& paths)
{
    std::cout << "Start filling " << paths.size() << " partial holes..." << std::endl;
    auto* region = static_cast<ZvmTorvelROI*>(mROI.get());
    boost::shared_ptr<qlx::SurfaceChange> change(new qlx::SurfaceChange);
    bool any = false;
    for (auto& path : paths) {
        if (Algorithm::MeshHoleFill::FillHolePartial(region->GetMesh(), path, Algorithm::EMeshFillType(mFillType),
                                                     change, boost::shared_ptr<qlx::Material>()))
            any = true;
    }
    std::vector<unsigned> materials;
    region->HandleChanges(change.get(), materials);
    return any;
}

} // namespace Graphics
} // namespace Zenthor
