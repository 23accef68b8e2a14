#include "topology/TorVelUtility.h"

#include <algorithm>

#include <tbb/parallel_for_each.h>

namespace Zenthor {
namespace Topology {

namespace {

constexpr unsigned int kInvalid = qlx::IMesh::InvalidID;

template <typename TriangleSet, typename AddTriangle, typename AddVertex>
void collectOneRing(const qlx::VFTriangleMesh& mesh, const TriangleSet& triangles, AddTriangle addTriangle,
                    AddVertex addVertex)
{
    for (unsigned int t : triangles) {
        if (!mesh.IsTriangle(t)) {
            continue;
        }
        unsigned int corners[3];
        mesh.GetTriangle(t, corners);
        for (unsigned int v : corners) {
            if (!mesh.IsVertex(v)) {
                continue;
            }
            qlx::IMesh::VtxNbrItr itr(v);
            mesh.BeginVtxTriangles(itr);
            for (unsigned int u = mesh.GetNextVtxTriangle(itr); u != kInvalid; u = mesh.GetNextVtxTriangle(itr)) {
                if (!triangles.count(u)) {
                    addTriangle(u);
                    addVertex(v);
                }
            }
        }
    }
}

} // namespace

void TorVelUtility::TrisToOneRing(const qlx::VFTriangleMesh& mesh, const std::unordered_set<unsigned int>& triangles,
                                  std::vector<unsigned int>& ringTriangles, std::vector<unsigned int>& ringVertices)
{
    std::unordered_set<unsigned int> ringT, ringV;
    collectOneRing(
        mesh, triangles, [&](unsigned int t) { ringT.insert(t); }, [&](unsigned int v) { ringV.insert(v); });
    ringTriangles.assign(ringT.begin(), ringT.end());
    ringVertices.assign(ringV.begin(), ringV.end());
}

void TorVelUtility::TrisToOneRing(const qlx::VFTriangleMesh& mesh, std::unordered_set<unsigned int>& triangles,
                                  std::unordered_set<unsigned int>& ringTriangles,
                                  std::unordered_set<unsigned int>& ringVertices)
{
    collectOneRing(
        mesh, triangles, [&](unsigned int t) { ringTriangles.insert(t); },
        [&](unsigned int v) { ringVertices.insert(v); });
}

void TorVelUtility::TrisBoundaryEdges(const qlx::VFTriangleMesh& mesh, ConcurrentSet& triangles,
                                      ConcurrentSet& outsideTriangles, ConcurrentSet& edges)
{
    if (triangles.empty()) {
        return;
    }
    tbb::parallel_for_each(triangles.begin(), triangles.end(), [&](unsigned int t) {
        if (!mesh.IsTriangle(t)) {
            return;
        }
        unsigned int c[3];
        mesh.GetTriangle(t, c);
        for (int k = 0; k < 3; ++k) {
            const unsigned int e = mesh.FindEdge(c[k], c[(k + 1) % 3]);
            if (mesh.IsBoundaryEdge(e)) {
                edges.insert(e);
                return;
            }
            unsigned int ends[2], tris[2];
            mesh.GetEdge(e, ends, tris);
            if (!mesh.IsTriangle(tris[0]) || !mesh.IsTriangle(tris[1])) {
                return;
            }
            for (unsigned int other : tris) {
                if (triangles.find(other) == triangles.end()) {
                    edges.insert(e);
                    outsideTriangles.insert(other);
                }
            }
        }
    });
}

void TorVelUtility::GetVOneRings(const qlx::VFTriangleMesh& mesh, std::vector<unsigned int> vertices,
                                 std::set<unsigned int>& triangles)
{
    std::vector<unsigned int> ring;
    for (unsigned int v : vertices) {
        mesh.TriangleOneRing(v, ring, false, nullptr);
        triangles.insert(ring.begin(), ring.end());
    }
}

void TorVelUtility::FlagFaces(qlx::VFTriangleMesh& mesh, std::vector<unsigned int> faces, unsigned int flag,
                              bool clear)
{
    if (faces.empty()) {
        return;
    }
    tbb::parallel_for_each(faces.begin(), faces.end(), [&](unsigned int t) {
        if (!mesh.IsTriangle(t)) {
            return;
        }
        if (clear) {
            mesh.ClearBitT(t, flag);
        } else {
            mesh.SetBitT(t, flag);
        }
    });
}

std::unordered_set<unsigned int> TorVelUtility::FindFacesConnectedToNonManifoldVertices(
    const qlx::VFTriangleMesh& mesh, unsigned int flag, const std::function<void(float)>& told)
{
    std::unordered_set<unsigned int> result;
    const unsigned int whole = std::max(1u, mesh.GetTriangleCount());
    unsigned int seen = 0;
    for (unsigned int t : mesh.Triangles()) {
        if (told && ++seen % 16384 == 0) {
            told(float(seen) / float(whole));
        }
        if (!mesh.GetBitT(t, flag)) {
            continue;
        }
        unsigned int c[3];
        mesh.GetTriangle(t, c);
        for (unsigned int v : c) {
            if (!mesh.IsManifoldVertex(v)) {
                result.insert(t);
                break;
            }
        }
    }
    return result;
}

unsigned int TorVelUtility::RemoveFacesConnectedToNonManifoldVertices(qlx::VFTriangleMesh& mesh, unsigned int flag,
                                                                      unsigned int maxRounds,
                                                                      const std::function<void(float)>& told)
{
    unsigned int total = 0;
    unsigned int rounds = 0;
    bool found = true;
    while (found && rounds <= maxRounds) {
        // The first round is told; another runs only after one that removed faces.
        const std::unordered_set<unsigned int> faces =
            FindFacesConnectedToNonManifoldVertices(mesh, flag, rounds == 0 ? told : std::function<void(float)>());
        for (unsigned int t : faces) {
            mesh.RemoveTriangle(t);
        }
        total += static_cast<unsigned int>(faces.size());
        found = !faces.empty();
        ++rounds;
    }
    if (told) {
        told(1.0f);
    }
    return total;
}

void TorVelUtility::RemoveFacesWithFlag(boost::shared_ptr<qlx::GSurface> surface, unsigned int flag)
{
    if (!surface || !surface->GetMesh()) {
        return;
    }
    qlx::VFTriangleMesh& mesh = *surface->GetMesh();
    std::vector<unsigned int> flagged;
    for (unsigned int t : mesh.Triangles()) {
        if (mesh.GetBitT(t, flag)) {
            flagged.push_back(t);
        }
    }
    qlx::VFTriangleMesh* uv = surface->GetUVLayerCount() > 0 ? surface->UVLayer(0, false) : nullptr;
    for (unsigned int t : flagged) {
        mesh.RemoveTriangle(t);
        if (uv) {
            uv->RemoveTriangle(t);
        }
    }
    mesh.RemoveUnreferencedGeometry();
}

} // namespace Topology
} // namespace Zenthor
