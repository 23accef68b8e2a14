#include "platform/torvel/MeshUtils.h"

#include <map>

namespace qlx {

unsigned int MeshUtils::FindROIBoundaryLoops(const VFTriangleMesh& mesh, const std::set<unsigned int>& triangles,
                                             std::vector<BoundaryLoopExt>& loops)
{
    loops.clear();
    // Directed boundary half-edges (from, to) with their edge id, keyed by from.
    struct HalfEdge {
        IMesh::VertexID to;
        IMesh::EdgeID edge;
        bool used;
    };
    std::map<IMesh::VertexID, std::vector<HalfEdge>> outgoing;
    std::map<IMesh::EdgeID, IMesh::VertexID> starts; // edge -> from, in ascending edge order
    for (unsigned int t : triangles) {
        if (!mesh.IsTriangle(t)) {
            continue;
        }
        IMesh::VertexID v[3];
        mesh.GetTriangle(t, v);
        for (int k = 0; k < 3; ++k) {
            const IMesh::EdgeID e = mesh.FindEdge(v[k], v[(k + 1) % 3]);
            bool inside = true;
            if (mesh.IsBoundaryEdge(e)) {
                inside = false;
            } else {
                for (IMesh::TriangleID other : mesh.GetEdgeTriangles(e)) {
                    if (other != t && !triangles.count(other)) {
                        inside = false;
                    }
                }
            }
            if (!inside) {
                outgoing[v[k]].push_back({v[(k + 1) % 3], e, false});
                starts.emplace(e, v[k]);
            }
        }
    }

    auto takeEdge = [&](IMesh::VertexID from, IMesh::EdgeID wanted) -> HalfEdge* {
        auto it = outgoing.find(from);
        if (it == outgoing.end()) {
            return nullptr;
        }
        for (HalfEdge& h : it->second) {
            if (!h.used && (wanted == IMesh::InvalidID || h.edge == wanted)) {
                h.used = true;
                return &h;
            }
        }
        return nullptr;
    };

    for (const auto& start : starts) {
        HalfEdge* first = takeEdge(start.second, start.first);
        if (!first) {
            continue; // already walked
        }
        BoundaryLoopExt loop;
        const IMesh::VertexID origin = start.second;
        loop.vVertices.push_back(origin);
        loop.vEdges.push_back(first->edge);
        IMesh::VertexID current = first->to;
        while (current != origin) {
            loop.vVertices.push_back(current);
            HalfEdge* next = takeEdge(current, IMesh::InvalidID);
            if (!next) {
                loop.bOpen = true;
                break;
            }
            loop.vEdges.push_back(next->edge);
            current = next->to;
        }
        loops.push_back(std::move(loop));
    }
    return static_cast<unsigned int>(loops.size());
}

} // namespace qlx
