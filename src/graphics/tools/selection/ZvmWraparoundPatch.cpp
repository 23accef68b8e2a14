#include "graphics/tools/selection/ZvmWraparoundPatch.h"

#include "graphics/tools/ZvmTorvelROI.h"
#include "platform/torvel/Assert.h"
#include "platform/torvel/MeshIndexUtil.h"
#include "platform/torvel/MeshSO.h"
#include "platform/torvel/Wm4Math.h"
#include "topology/TorVelUtility.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_set>

namespace Zenthor {
namespace Graphics {
namespace WraparoundPatch {

using qlx::IMesh;

std::vector<unsigned> RingPatch(qlx::VFTriangleMesh& mesh, unsigned seed, int rings, const DependencyHook& hook)
{
    if (mesh.GetTriangleCount() == 0 || !mesh.IsTriangle(seed)) {
        return {};
    }
    std::unordered_set<unsigned> patch{seed};
    std::unordered_set<unsigned> ringTriangles, ringVertices;
    for (int i = 0; i < rings; ++i) {
        ringTriangles.clear();
        ringVertices.clear();
        Topology::TorVelUtility::TrisToOneRing(mesh, patch, ringTriangles, ringVertices);
        if (hook) {
            for (unsigned v : ringVertices) {
                hook(int(v));
            }
        }
        if (ringTriangles.empty()) {
            break;
        }
        patch.insert(ringTriangles.begin(), ringTriangles.end());
    }
    return std::vector<unsigned>(patch.begin(), patch.end());
}

namespace {

Wm4::Vector3f faceNormal(const qlx::VFTriangleMesh& mesh, unsigned t)
{
    Wm4::Vector3f p[3];
    mesh.GetTriangle(t, p, nullptr);
    Wm4::Vector3f n = (p[1] - p[0]).Cross(p[2] - p[0]);
    n.Normalize();
    return n;
}

} // namespace

std::vector<unsigned> GeodesicPatch(tv::MeshSO& surface, const qlx::Frame3f& frame, unsigned seed, float maxDistance,
                                    float radius, int brushType, float creaseThreshold)
{
    std::vector<unsigned> result;
    qlx::VFTriangleMesh* mesh = surface.GetMesh();
    if (!mesh || !mesh->IsTriangle(seed)) {
        return result;
    }
    qlx::MeshExpMap& map = surface.ExpMap();
    if (!map.ComputeExpMap(frame, seed, maxDistance, qlx::MeshExpMap::StopAtMapDistance)) {
        return result;
    }
    std::vector<IMesh::VertexID> vertices;
    std::vector<Wm4::Vector2f> uvs;
    map.GetVertexUVs(vertices, uvs);
    map.ExpandToOneRings();
    qlx::VertexUVMap& vertexUVs = surface.VertexUVs();
    map.CopyVertexUVs(vertexUVs);

    std::vector<IMesh::TriangleID> candidates;
    qlx::MeshIndexUtil::VertsToTriOneRings(*mesh, vertices, candidates);
    auto inside = [&](unsigned t) {
        IMesh::VertexID v[3];
        mesh->GetTriangle(t, v);
        for (IMesh::VertexID c : v) {
            auto it = vertexUVs.find(c);
            if (it == vertexUVs.end() || !(it->second.Length() <= radius)) {
                return false;
            }
        }
        return true;
    };

    if (brushType != 1) {
        for (unsigned t : candidates) {
            if (t != seed && inside(t)) {
                result.push_back(t);
            }
        }
        result.push_back(seed);
        return result;
    }

    qlx::LocalBit mark(*mesh, qlx::LocalBit::Triangle);
    if (!mark.bAllocated) {
        return result;
    }
    const std::unordered_set<unsigned> candidateSet(candidates.begin(), candidates.end());
    for (unsigned t : candidates) {
        mesh->ClearBitT(t, mark.nBit);
    }
    mesh->ClearBitT(seed, mark.nBit);
    std::vector<unsigned> stack{seed};
    while (!stack.empty()) {
        const unsigned t = stack.back();
        stack.pop_back();
        if (mesh->GetBitT(t, mark.nBit) || (t != seed && !inside(t))) {
            continue;
        }
        result.push_back(t);
        mesh->SetBitT(t, mark.nBit);
        const Wm4::Vector3f nt = faceNormal(*mesh, t);
        IMesh::TriangleID nbrs[3];
        mesh->FindNeighbours(t, nbrs);
        for (IMesh::TriangleID n : nbrs) {
            if (n == IMesh::InvalidID || !candidateSet.count(n) || mesh->GetBitT(n, mark.nBit)) {
                continue;
            }
            const float cosine = std::max(-1.0f, std::min(1.0f, nt.Dot(faceNormal(*mesh, n))));
            const float angle = std::acos(cosine);
            IMesh::TriangleID around[3];
            mesh->FindNeighbours(n, around);
            int marked = 0;
            for (IMesh::TriangleID a : around) {
                marked += a != IMesh::InvalidID && mesh->GetBitT(a, mark.nBit) ? 1 : 0;
            }
            if (creaseThreshold > angle || marked > 1) {
                stack.push_back(n);
            }
        }
    }
    // Leave the bit clear for its next user.
    for (unsigned t : result) {
        mesh->ClearBitT(t, mark.nBit);
    }
    return result;
}

bool BoundaryLoop(qlx::VFTriangleMesh& mesh, std::vector<unsigned>& triangles, bool replace, const DependencyHook& hook)
{
    if (triangles.empty() || mesh.GetTriangleCount() == 0) {
        return false;
    }
    std::vector<IMesh::VertexID> stack;
    for (unsigned t : triangles) {
        if (!mesh.IsTriangle(t)) {
            continue;
        }
        IMesh::VertexID v[3];
        mesh.GetTriangle(t, v);
        for (IMesh::VertexID c : v) {
            if (hook) {
                hook(int(c));
            }
            if (mesh.IsBoundaryVertex(c)) {
                stack.push_back(c);
            }
        }
    }
    if (replace) {
        triangles.clear();
    }
    if (stack.empty()) {
        return false;
    }
    qlx::LocalBit mark(mesh, qlx::LocalBit::Vertex);
    if (!mark.bAllocated) {
        return false;
    }
    for (unsigned v : mesh.Vertices()) {
        mesh.ClearBitV(v, mark.nBit);
    }
    std::set<unsigned> patch;
    for (unsigned t : triangles) {
        if (mesh.IsTriangle(t)) {
            patch.insert(t);
        }
    }
    triangles.clear();
    std::vector<IMesh::TriangleID> ring;
    while (!stack.empty()) {
        const IMesh::VertexID v = stack.back();
        stack.pop_back();
        if (hook) {
            hook(int(v));
        }
        if (!mesh.IsVertex(v) || !mesh.IsBoundaryVertex(v) || mesh.GetBitV(v, mark.nBit)) {
            continue;
        }
        mesh.SetBitV(v, mark.nBit);
        mesh.TriangleOneRing(v, ring);
        patch.insert(ring.begin(), ring.end());
        IMesh::VtxNbrItr itr(v);
        mesh.BeginVtxEdges(itr);
        for (IMesh::EdgeID e = mesh.GetNextVtxEdges(itr); e != IMesh::InvalidID; e = mesh.GetNextVtxEdges(itr)) {
            IMesh::VertexID ends[2];
            IMesh::TriangleID tris[2];
            if (mesh.IsBoundaryEdge(e) && mesh.GetEdge(e, ends, tris)) {
                stack.push_back(ends[0]);
                stack.push_back(ends[1]);
            }
        }
    }
    for (unsigned v : mesh.Vertices()) {
        mesh.ClearBitV(v, mark.nBit);
    }
    triangles.assign(patch.begin(), patch.end());
    return true;
}

void RemoveHidden(const qlx::VFTriangleMesh& mesh, std::vector<unsigned>& triangles)
{
    triangles.erase(std::remove_if(triangles.begin(), triangles.end(),
                                   [&](unsigned t) { return mesh.GetBitT(t, ZvmTorvelROI::HiddenBit); }),
                    triangles.end());
}

bool FacesAway(const qlx::Frame3f& frame, const Wm4::Vector3f& cameraPosition)
{
    Wm4::Vector3f d = frame.Origin() - cameraPosition;
    if (d.Length() > Wm4::Math<float>::ZERO_TOLERANCE) {
        d.Normalize();
    } else {
        d = Wm4::Vector3f();
    }
    return d.Dot(frame.Z()) > 0.1f;
}

} // namespace WraparoundPatch
} // namespace Graphics
} // namespace Zenthor
