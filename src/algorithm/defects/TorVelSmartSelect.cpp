#include "algorithm/defects/TorVelSmartSelect.h"

#include "algorithm/defects/PatchSelector.h"
#include "algorithm/repair/zvmEdgeLoopSmoother.h"
#include "topology/TorVelUtility.h"

namespace Zenthor {
namespace Algorithm {

Topology::MeshRegion* TorVelSmartSelect::findPatch(boost::shared_ptr<qlx::GSurface> surface,
                                                   std::vector<unsigned int>& selection, int normalDegrees,
                                                   int edgeDegrees, int holePasses)
{
    PatchSelector selector;
    selector.setHolePatchIteration(holePasses);
    selector.setGeomNormalThreshold(normalDegrees);
    selector.setGeomEdgeThreshold(edgeDegrees);
    return selector.refineSelection(surface, selection);
}

Topology::MeshRegion* TorVelSmartSelect::findPatch(boost::shared_ptr<qlx::GSurface> surface,
                                                   std::vector<unsigned int>& selection,
                                                   std::vector<unsigned int> include, std::vector<unsigned int> exclude,
                                                   int colourVariance, int normalDegrees, int edgeDegrees,
                                                   int holePasses, float ratioLower, float ratioUpper)
{
    PatchSelector selector;
    selector.setHolePatchIteration(holePasses);
    selector.setGeomEdgeThreshold(edgeDegrees);
    selector.setColorVarianceThreshold(colourVariance);
    selector.setColorIntensityRatioLwrLmt(ratioLower);
    selector.setColorIntensityRatioUppLmt(ratioUpper);
    selector.setGeomNormalThreshold(normalDegrees);
    selector.setColorReductionLevel(16);
    return selector.refineSelection(surface, selection, include, exclude);
}

Topology::MeshRegion* TorVelSmartSelect::getGeoEdges(boost::shared_ptr<qlx::GSurface> surface)
{
    SmartSelector selector;
    return selector.extractEdges(surface);
}

Topology::MeshRegion* TorVelSmartSelect::getOpenBoundaries(qlx::VFTriangleMesh& mesh)
{
    SmartSelector selector;
    return selector.extractOpenBoundaries(mesh);
}

bool TorVel_EdgeLoopSmoother::SmoothBoundary(qlx::GSurface* surface, std::vector<std::vector<unsigned int>> loops,
                                             float smoothing, float preserveShape, int iterations, int expandLoops,
                                             bool useInteriorLoop)
{
    if (!surface || !surface->GetMesh()) {
        return false;
    }
    qlx::VFTriangleMesh& mesh = *surface->GetMesh();
    bool result = true;
    std::set<unsigned int> bands;
    for (const std::vector<unsigned int>& loop : loops) {
        std::set<unsigned int> faces;
        Topology::TorVelUtility::GetVOneRings(mesh, loop, faces);
        Topology::TorVelUtility::CheckAndFixManifoldBoundariesInSelection(mesh, faces);
        result = SmoothBoundary(surface, faces, smoothing, preserveShape, iterations, expandLoops, useInteriorLoop)
            && result;
        bands.insert(faces.begin(), faces.end());
    }
    if (useInteriorLoop) {
        qlx::VFTriangleMesh* uv = surface->GetUVLayerCount() > 0 ? surface->UVLayer(0, false) : nullptr;
        for (unsigned int t : bands) {
            mesh.RemoveTriangle(t);
            if (uv && uv->IsTriangle(t)) {
                uv->RemoveTriangle(t);
            }
        }
        mesh.RemoveUnreferencedGeometry();
        if (uv) {
            uv->RemoveUnreferencedGeometry();
        }
    }
    return result;
}

bool TorVel_EdgeLoopSmoother::SmoothBoundary(qlx::GSurface* surface, std::set<unsigned int> faces, float smoothing,
                                             float preserveShape, int iterations, int expandLoops,
                                             bool useInteriorLoop)
{
    if (!surface) {
        return false;
    }
    // The surface stays owned by the caller.
    boost::shared_ptr<qlx::GSurface> target(surface, [](qlx::GSurface*) {});
    qlx::zvmEdgeLoopSmoother smoother;
    smoother.SetTargetSurface(target);
    if (!smoother.SetTargetRegion(faces)) {
        return false;
    }
    smoother.InitializeParameters();
    smoother.SetSmoothing(smoothing);
    smoother.SetPreserveShape(preserveShape);
    smoother.SetNumIterations(iterations < 0 ? 0u : static_cast<unsigned int>(iterations));
    smoother.SetExpandLoops(expandLoops);
    smoother.SetUseInteriorLoop(useInteriorLoop);
    boost::shared_ptr<qlx::SurfaceChange> change(new qlx::SurfaceChange());
    return smoother.Apply(change);
}

void ZVM_SelfIntersectionChecker::SelfIntersectionCheck(Objects::Model*)
{
}

} // namespace Algorithm
} // namespace Zenthor
