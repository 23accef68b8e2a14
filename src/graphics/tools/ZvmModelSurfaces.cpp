#include "algorithm/repair/ZvmBVH.h"
#include "graphics/tools/ZvmOpenMeshROI.h"

namespace Zenthor {
namespace Graphics {

namespace {
// Leaves of at most this many faces give the surfaces.
constexpr unsigned long kSurfaceLeafSize = 65536;
} // namespace

OpenMeshUtils::Surfaces ZVMModelToROI::ExtractSurfacesFromModel(Objects::Model* model)
{
    std::shared_ptr<ZvmOpenMeshROI::Mesh> mesh = OMeshFromModel(model);
    return ExtractSurfacesFromOpenMeshModel(mesh.get());
}

OpenMeshUtils::Surfaces ZVMModelToROI::ExtractSurfacesFromOpenMeshModel(ZvmOpenMeshROI::Mesh* mesh)
{
    if (!mesh || mesh->n_faces() == 0)
        return OpenMeshUtils::Surfaces();
    Algorithm::ZvmBVH bvh(kSurfaceLeafSize, Algorithm::ZvmBVH::MidpointSplit);
    bvh.BuildBVH(mesh);
    return OpenMeshUtils::GenerateSegmentsFromBVH(mesh, bvh.GetChildrenFacesPartition());
}

} // namespace Graphics
} // namespace Zenthor
