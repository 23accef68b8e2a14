#include "graphics/tools/ZvmExtrudeTool.h"

#include "algorithm/repair/MeshExtrude.h"
#include "graphics/tools/ModelSpacePlane.h"
#include "graphics/tools/ZvmROIBuilders.h"
#include "graphics/tools/ZvmTorvelROI.h"
#include "topology/TorVelUtility.h"
#include "topology/ZvmTvSurface.h"

#include <algorithm>

namespace Zenthor {
namespace Graphics {

using Topology::TorVelUtility;

ZvmExtrudeTool::ZvmExtrudeTool(IViewport* viewport, SceneItemType type)
    : ZvmSelectionBasedTool<IExtrudeTool>(viewport, type, true, true)
{
    if (!IsRollingROI())
        mROIBuilder.reset(new ZvmTorvelROIBuilder(viewport->getScene(), false));
}

void ZvmExtrudeTool::SetExtrudeDirection(const Objects::Vector3<float>& direction)
{
    mDirection = direction.isZeroLength() ? direction : direction.normalize();
}

bool ZvmExtrudeTool::InternalDoOperation()
{
    if (mDirection.isZeroLength())
        return false;
    auto* region = dynamic_cast<ZvmTorvelROI*>(mROI.get());
    if (!region)
        return false;
    boost::shared_ptr<qlx::GSurface> surface = region->GetMesh();
    if (!surface || !surface->GetMesh())
        return false;
    TorVelUtility::VertexLists loops, paths;
    TorVelUtility::FindBoundariesWithFlag(*surface->GetMesh(), ZvmTorvelROI::SelectedBit, loops, paths);
    if (loops.empty())
        return false;
    std::stable_sort(loops.begin(), loops.end(),
                     [](const std::vector<unsigned>& a, const std::vector<unsigned>& b) { return a.size() > b.size(); });
    KVX::Objects::AutoPtr<KVX::Graphics::ZVMRenderNode> model = mScene ? mScene->getMainModelInternal() : nullptr;
    if (!model)
        return false;
    const Objects::Plane3<float> plane = ModelSpacePlane(model.get(), mPoint, mDirection);
    const bool done = Algorithm::MeshExtrude::extrudeBoundaryLoop(
        Topology::ZvmTvSurface::castDown(surface), loops.front(), plane, Algorithm::EMeshExtrudeEndType(mEndType),
        mFillExtrusion);
    region->SetDirty(done);
    return done;
}

} // namespace Graphics
} // namespace Zenthor
