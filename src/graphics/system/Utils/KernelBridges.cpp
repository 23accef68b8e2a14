#include "graphics/system/Utils/KernelBridges.h"

#include <tbb/parallel_for_each.h>

#include "io/package/MeshIOService.h"
#include "objects/Util.h"
#include "platform/kvx/devices/Buffers.h"
#include "platform/torvel/VFTriangleMesh.h"
#include "topology/OpenMeshUtility.h"
#include "topology/ZvmOMTopology.h"
#include "topology/ZvmTvSurface.h"

#include <map>
#include <unordered_map>

namespace Zenthor {
namespace Graphics {

using KVX::Devices::SimpleMesh;
using KVX::Objects::AutoPtr;

namespace {

// Texture table of a half-edge mesh: texture index to file name.
typedef std::map<int, std::string> TextureMap;
const char* const kTextureMapName = "TextureMapping";

AutoPtr<SimpleMesh> triangleSoup(const std::vector<float>& positions)
{
    const KVX::Devices::VertexFormat* format = KVX::Devices::FormatCache::Acquire(KVX::Devices::VF_Position);
    if (!format || positions.empty())
        return nullptr;
    KVX::Devices::VertexBufferBuilder builder(format);
    builder.SetVertices(positions.data(), std::uint32_t(positions.size() / 3));
    AutoPtr<KVX::Devices::AVertexBuffer> vertices(builder.Build());
    if (!vertices)
        return nullptr;
    return AutoPtr<SimpleMesh>(SimpleMesh::Create(vertices.get(), nullptr, KVX::Devices::PT_TriangleList));
}

// Corner positions of a face, walking its halfedges from the first one; false unless the
// face is a triangle.
bool faceCorners(const OpenMeshUtils::Mesh& mesh, OpenMesh::FaceHandle face, OpenMesh::VertexHandle corners[3])
{
    if (!face.is_valid() || face.idx() >= int(mesh.n_faces()))
        return false;
    const auto first = mesh.halfedge_handle(face);
    auto he = first;
    int k = 0;
    do {
        if (k == 3)
            return false;
        corners[k++] = mesh.to_vertex_handle(he);
        he = mesh.next_halfedge_handle(he);
    } while (he != first);
    return k == 3;
}

} // namespace

AutoPtr<SimpleMesh> TvUtils::GenerateSimpleMeshForTvTris(const qlx::VFTriangleMesh& mesh,
                                                        const std::vector<unsigned int>& triangles)
{
    std::vector<float> positions;
    positions.reserve(9 * triangles.size());
    for (unsigned int t : triangles) {
        if (!mesh.IsTriangle(t))
            continue;
        Wm4::Vector3f corners[3];
        mesh.GetTriangle(t, corners, nullptr);
        for (const Wm4::Vector3f& p : corners) {
            positions.push_back(p.X());
            positions.push_back(p.Y());
            positions.push_back(p.Z());
        }
    }
    return triangleSoup(positions);
}

AutoPtr<SimpleMesh> OpenMeshUtils::GenerateSimpleMeshForOMTris(const Mesh& mesh,
                                                              const tbb::concurrent_unordered_set<int>& faces)
{
    std::vector<float> positions;
    positions.reserve(9 * faces.size());
    for (int f : faces) {
        OpenMesh::VertexHandle corners[3];
        if (!faceCorners(mesh, OpenMesh::FaceHandle(f), corners))
            continue;
        for (const OpenMesh::VertexHandle& v : corners) {
            const auto& p = mesh.point(v);
            positions.push_back(p[0]);
            positions.push_back(p[1]);
            positions.push_back(p[2]);
        }
    }
    return triangleSoup(positions);
}

OpenMeshUtils::Surfaces
OpenMeshUtils::GenerateSegmentsFromBVH(const Mesh* mesh,
                                       const tbb::concurrent_vector<std::vector<OpenMesh::FaceHandle>>& faceLists)
{
    Surfaces surfaces;
    if (!mesh)
        return surfaces;
    const bool normals = mesh->has_vertex_normals();
    tbb::parallel_for_each(faceLists.begin(), faceLists.end(), [&](const std::vector<OpenMesh::FaceHandle>& faces) {
        boost::shared_ptr<Topology::ZvmTvSurface> surface(new Topology::ZvmTvSurface);
        qlx::VFTriangleMesh* target = surface->GetMesh();
        if (!target)
            return;
        std::unordered_map<int, unsigned int> ids;
        for (OpenMesh::FaceHandle face : faces) {
            OpenMesh::VertexHandle corners[3];
            if (!faceCorners(*mesh, face, corners))
                continue;
            unsigned int triangle[3];
            for (int k = 0; k < 3; ++k) {
                auto found = ids.find(corners[k].idx());
                if (found == ids.end()) {
                    const auto& p = mesh->point(corners[k]);
                    const Wm4::Vector3f position(p[0], p[1], p[2]);
                    Wm4::Vector3f normal;
                    if (normals) {
                        const auto& n = mesh->normal(corners[k]);
                        normal = Wm4::Vector3f(n[0], n[1], n[2]);
                    }
                    found = ids.emplace(corners[k].idx(), target->AppendVertex(position, normals ? &normal : nullptr)).first;
                }
                triangle[k] = found->second;
            }
            target->AppendTriangle(triangle[0], triangle[1], triangle[2]);
        }
        target->RemoveUnreferencedGeometry();
        surfaces.push_back(surface);
    });
    return surfaces;
}

OpenMeshUtils::TemporaryTextures OpenMeshUtils::CreateTemporaryTextureFiles(Mesh& mesh)
{
    TemporaryTextures files;
    OpenMesh::MPropHandleT<TextureMap> table;
    if (!mesh.get_property_handle(table, kTextureMapName))
        return files;
    const std::wstring meshPath = Topology::OpenMeshUtility::GetMeshPath(&mesh);
    // The full texture index is kept: faces of index 256 and above keep their texture.
    std::vector<int> indices;
    for (const auto& entry : mesh.property(table)) {
        indices.push_back(entry.first);
        files.push_back(IO::GetMeshIOService()->GetTextureFileTemporary(Objects::Util::ConvertToWchar(entry.second), meshPath));
    }
    mesh.remove_property(table);
    mesh.add_property(table, kTextureMapName);
    TextureMap& rewritten = mesh.property(table);
    for (std::size_t i = 0; i < indices.size(); ++i)
        rewritten[indices[i]] = files[i] ? Objects::Util::ConvertToChar(*files[i]) : std::string();
    return files;
}

} // namespace Graphics
} // namespace Zenthor
