#include "topology/OpenMeshUtility.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <numeric>
#include <unordered_map>

namespace Zenthor {
namespace Topology {

const char* const PROP_MESHPATH_NAME = "m:meshpath";

namespace {

typedef OpenMeshUtility::Mesh Mesh;

inline bool vertexDeleted(const Mesh& mesh, Mesh::VertexHandle vh)
{
    return mesh.has_vertex_status() && mesh.status(vh).deleted();
}
inline bool faceDeleted(const Mesh& mesh, Mesh::FaceHandle fh)
{
    return mesh.has_face_status() && mesh.status(fh).deleted();
}
inline bool edgeDeleted(const Mesh& mesh, Mesh::EdgeHandle eh)
{
    return mesh.has_edge_status() && mesh.status(eh).deleted();
}

template <typename IsLive>
std::uint64_t countLive(std::size_t n, IsLive isLive)
{
    if (n == 0) {
        return 0;
    }
    std::atomic<std::uint64_t> count{0};
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 1), [&](const tbb::blocked_range<std::size_t>& range) {
        std::uint64_t local = 0;
        for (std::size_t i = range.begin(); i != range.end(); ++i) {
            local += isLive(i) ? 1 : 0;
        }
        count += local;
    });
    return count.load();
}

} // namespace

std::wstring OpenMeshUtility::GetMeshPath(const Mesh* mesh)
{
    return GetProperty<OpenMesh::MPropHandleT<std::wstring>, std::wstring>(mesh, PROP_MESHPATH_NAME);
}

bool OpenMeshUtility::SetMeshPath(Mesh* mesh, std::wstring path)
{
    return SetProperty<OpenMesh::MPropHandleT<std::wstring>, std::wstring>(mesh, PROP_MESHPATH_NAME, path);
}

void OpenMeshUtility::TransformMesh(Mesh& mesh, const Zenthor::Objects::Matrix4<float>& m)
{
    const bool normals = mesh.has_vertex_normals();
    // Normals turn with the inverse transpose of the 3 x 3 part: its cofactors, whose rows are
    // the cross products of the matrix's rows, with the sign of its determinant, so that a
    // normal stays at right angles to the moved surface and on the same side of it, under any
    // scale. The matrix itself stands in for a singular one.
    const Mesh::Normal r0(m.M11, m.M12, m.M13), r1(m.M21, m.M22, m.M23), r2(m.M31, m.M32, m.M33);
    const float det = OpenMesh::dot(r0, OpenMesh::cross(r1, r2));
    Mesh::Normal c0 = r0, c1 = r1, c2 = r2;
    if (det != 0.0f) {
        const float sign = det > 0.0f ? 1.0f : -1.0f;
        c0 = OpenMesh::cross(r1, r2) * sign;
        c1 = OpenMesh::cross(r2, r0) * sign;
        c2 = OpenMesh::cross(r0, r1) * sign;
    }
    for (Mesh::VertexHandle vh : mesh.vertices()) {
        if (vertexDeleted(mesh, vh)) {
            continue;
        }
        const Mesh::Point p = mesh.point(vh);
        mesh.set_point(vh, Mesh::Point(p[0] * m.M11 + p[1] * m.M21 + p[2] * m.M31 + m.M41,
                                       p[0] * m.M12 + p[1] * m.M22 + p[2] * m.M32 + m.M42,
                                       p[0] * m.M13 + p[1] * m.M23 + p[2] * m.M33 + m.M43));
        if (normals) {
            const Mesh::Normal n = mesh.normal(vh);
            Mesh::Normal turned = c0 * n[0] + c1 * n[1] + c2 * n[2];
            const float length = turned.norm();
            if (length > 0.0f && std::isfinite(length))
                turned /= length;
            mesh.set_normal(vh, turned);
        }
    }
}

std::uint64_t OpenMeshUtility::GetVertexCount(const Mesh& mesh)
{
    return countLive(mesh.n_vertices(), [&](std::size_t i) { return !vertexDeleted(mesh, mesh.vertex_handle(unsigned(i))); });
}

std::uint64_t OpenMeshUtility::GetFaceCount(const Mesh& mesh)
{
    return countLive(mesh.n_faces(), [&](std::size_t i) { return !faceDeleted(mesh, mesh.face_handle(unsigned(i))); });
}

bool OpenMeshUtility::HasNonManifoldVertices(const Mesh& mesh)
{
    for (Mesh::VertexHandle vh : mesh.all_vertices()) {
        if (!vertexDeleted(mesh, vh) && !mesh.is_manifold(vh)) {
            return true;
        }
    }
    return false;
}

std::uint64_t OpenMeshUtility::RemoveFacesConnectedToNonManifoldVertices(Mesh& mesh, bool garbageCollect,
                                                                         std::uint32_t passLimit)
{
    mesh.request_vertex_status();
    mesh.request_edge_status();
    mesh.request_face_status();
    std::uint64_t total = 0;
    std::uint32_t passes = 0;
    bool found = true;
    while (found && passes <= passLimit) {
        std::vector<Mesh::FaceHandle> faces;
        for (Mesh::VertexHandle vh : mesh.all_vertices()) {
            if (vertexDeleted(mesh, vh) || mesh.is_manifold(vh)) {
                continue;
            }
            for (Mesh::HalfedgeHandle heh : mesh.voh_range(vh)) {
                const Mesh::FaceHandle fh = mesh.face_handle(heh);
                if (fh.is_valid() && !faceDeleted(mesh, fh) && std::find(faces.begin(), faces.end(), fh) == faces.end()) {
                    faces.push_back(fh);
                }
            }
        }
        for (Mesh::FaceHandle fh : faces) {
            mesh.delete_face(fh, true);
        }
        total += faces.size();
        found = !faces.empty();
        ++passes;
    }
    if (garbageCollect) {
        mesh.garbage_collection(true, true, true);
    }
    return total;
}

OpenMeshUtility::Components OpenMeshUtility::GetConnectedVertexComponents(const Mesh* mesh)
{
    Components result;
    if (!mesh) {
        return result;
    }
    const std::size_t n = mesh->n_vertices();
    std::vector<std::int32_t> parent(n, 0), rank(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        if (!vertexDeleted(*mesh, mesh->vertex_handle(unsigned(i)))) {
            parent[i] = std::int32_t(i);
        }
    }
    auto find = [&](std::int32_t v) {
        std::int32_t root = v;
        while (parent[root] != root) {
            root = parent[root];
        }
        while (parent[v] != root) {
            const std::int32_t next = parent[v];
            parent[v] = root;
            v = next;
        }
        return root;
    };
    for (Mesh::EdgeHandle eh : mesh->all_edges()) {
        if (edgeDeleted(*mesh, eh)) {
            continue;
        }
        const std::int32_t a = find(mesh->to_vertex_handle(mesh->halfedge_handle(eh, 0)).idx());
        const std::int32_t b = find(mesh->to_vertex_handle(mesh->halfedge_handle(eh, 1)).idx());
        if (a == b) {
            continue;
        }
        if (rank[a] < rank[b]) {
            parent[a] = b;
        } else if (rank[a] > rank[b]) {
            parent[b] = a;
        } else {
            parent[b] = a;
            ++rank[a];
        }
    }
    std::unordered_map<std::int32_t, std::unordered_set<std::int32_t>> byRoot;
    for (std::size_t i = 0; i < n; ++i) {
        if (!vertexDeleted(*mesh, mesh->vertex_handle(unsigned(i)))) {
            byRoot[find(std::int32_t(i))].insert(std::int32_t(i));
        }
    }
    result.reserve(byRoot.size());
    for (auto& entry : byRoot) {
        result.push_back(std::move(entry.second));
    }
    return result;
}

OpenMeshUtility::Components OpenMeshUtility::GetConnectedFaceComponents(const Mesh* mesh,
                                                                        const Components* vertexComponents)
{
    Components result;
    if (!mesh) {
        return result;
    }
    Components computed;
    if (!vertexComponents) {
        computed = GetConnectedVertexComponents(mesh);
        vertexComponents = &computed;
    }
    result.resize(vertexComponents->size());
    if (result.size() == 1) {
        for (Mesh::FaceHandle fh : mesh->all_faces()) {
            if (!faceDeleted(*mesh, fh)) {
                result[0].insert(fh.idx());
            }
        }
        return result;
    }
    for (std::size_t c = 0; c < vertexComponents->size(); ++c) {
        for (std::int32_t v : (*vertexComponents)[c]) {
            if (v < 0 || std::size_t(v) >= mesh->n_vertices()) {
                continue;
            }
            for (Mesh::HalfedgeHandle heh : mesh->voh_range(mesh->vertex_handle(unsigned(v)))) {
                const Mesh::FaceHandle fh = mesh->face_handle(heh);
                if (fh.is_valid() && !faceDeleted(*mesh, fh)) {
                    result[c].insert(fh.idx());
                }
            }
        }
    }
    return result;
}

} // namespace Topology
} // namespace Zenthor
