#include "graphics/tools/selection/ZvmBrushSelectionProbe.h"

#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/ZvmScene.h"
#include "graphics/tools/ZvmOpenMeshROI.h"

namespace Zenthor {
namespace Graphics {
namespace BrushSelectionProbe {

int NextRadius(int current, float requested, std::size_t brushFaces)
{
    float r = requested < 0.0f ? 0.0f : requested;
    if (r > float(current) && brushFaces > BrushFaceLimit) {
        return current;
    }
    return int(r + 0.5f);
}

bool ChangeResetsRegion(const IZvmROI* region, bool regionHasMesh, KVX::Graphics::ARenderNode* node, unsigned flags,
                        int sceneItemType)
{
    if (!(flags & 0x20008093u) || sceneItemType != 0 || !node || !region || !regionHasMesh) {
        return false;
    }
    if (dynamic_cast<KVX::Graphics::ZVMRenderNode*>(node)) {
        return true;
    }
    auto* geometry = dynamic_cast<KVX::Graphics::GeometryNode*>(node);
    return geometry && region->Contains(IZvmROI::NodePtr(geometry));
}

Objects::Matrix4<float> MainModelMatrix(ZvmScene* scene)
{
    if (scene) {
        KVX::Objects::AutoPtr<KVX::Graphics::ZVMRenderNode> model = scene->getMainModelInternal();
        if (model && model->WorldMatrix()) {
            return Objects::Matrix4<float>(model->WorldMatrix()->Matrix());
        }
    }
    return Objects::Matrix4<float>();
}

bool PositionAndNormal(ZvmOpenMeshROI* region, const IZvmROI::NodePtr& hitNode, int hitFace,
                       const std::vector<int>& brushFaces, const Objects::Matrix4<float>& world,
                       Objects::Vector3<float>& position, Objects::Vector3<float>& normal)
{
    if (brushFaces.empty() || !region || !region->mMesh || hitFace < 0) {
        return false;
    }
    ZvmOpenMeshROI::Mesh& mesh = *region->mMesh;
    const std::int32_t f = region->GetROIFaceIndex(hitNode, unsigned(hitFace));
    if (f < 0 || std::size_t(f) >= mesh.n_faces()) {
        return false;
    }
    // Walk the hit face's half-edges from its first one back to it.
    const OpenMesh::FaceHandle face(f);
    const OpenMesh::HalfedgeHandle first = mesh.halfedge_handle(face);
    OpenMesh::Vec3f sum(0, 0, 0);
    int corners = 0;
    OpenMesh::HalfedgeHandle h = first;
    do {
        sum += mesh.point(mesh.to_vertex_handle(h));
        ++corners;
        h = mesh.next_halfedge_handle(h);
    } while (h != first && h.is_valid() && corners <= 64);
    if (!corners) {
        return false;
    }
    const OpenMesh::Vec3f centre = sum / float(corners);

    OpenMesh::Vec3f normals(0, 0, 0);
    int counted = 0;
    for (int b : brushFaces) {
        if (b >= 0 && std::size_t(b) < mesh.n_faces()) {
            normals += mesh.calc_face_normal(OpenMesh::FaceHandle(b));
            ++counted;
        }
    }
    if (!counted) {
        return false;
    }
    normals /= float(counted);
    position = world.TransformPoint(Objects::Vector3<float>(centre[0], centre[1], centre[2]));
    normal = world.TransformVector(Objects::Vector3<float>(normals[0], normals[1], normals[2]));
    return true;
}

} // namespace BrushSelectionProbe
} // namespace Graphics
} // namespace Zenthor
