#include "topology/TorVelUtility.h"

#include "platform/torvel/MeshUtils.h"
#include "platform/torvel/Wm4Math.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <deque>

namespace Zenthor {
namespace Topology {

namespace {

constexpr unsigned int kInvalid = qlx::IMesh::InvalidID;

inline bool hasFlag(const qlx::VFTriangleMesh& mesh, unsigned int t, unsigned int flag)
{
    return (mesh.GetFlagsT(t) & (1u << (flag % 32u))) != 0;
}

// The triangle of an edge: the first of its two, or the second when the first is missing.
inline unsigned int edgeTriangle(const qlx::VFTriangleMesh& mesh, unsigned int e)
{
    unsigned int v[2], t[2];
    if (!mesh.GetEdge(e, v, t)) {
        return kInvalid;
    }
    return t[0] != kInvalid ? t[0] : t[1];
}

inline bool runsWithWinding(const qlx::VFTriangleMesh& mesh, unsigned int t, unsigned int a, unsigned int b)
{
    unsigned int c[3];
    mesh.GetTriangle(t, c);
    for (int k = 0; k < 3; ++k) {
        if (c[k] == a && c[(k + 1) % 3] == b) {
            return true;
        }
    }
    return false;
}

inline float squaredDistance(const Wm4::Vector3f& a, const Wm4::Vector3f& b)
{
    return (a - b).SquaredLength();
}

} // namespace

void TorVelUtility::FindBoundariesWithFlag(const qlx::VFTriangleMesh& mesh, unsigned int flag, VertexLists& loops,
                                           VertexLists& paths)
{
    loops.clear();
    paths.clear();
    std::set<unsigned int> boundaryEdges;
    for (unsigned int e : mesh.Edges()) {
        if (mesh.IsBoundaryEdge(e)) {
            boundaryEdges.insert(e);
        }
    }

    while (!boundaryEdges.empty()) {
        const unsigned int e = *boundaryEdges.begin();
        boundaryEdges.erase(boundaryEdges.begin());
        unsigned int ends[2], tris[2];
        mesh.GetEdge(e, ends, tris);
        const unsigned int t = tris[0] != kInvalid ? tris[0] : tris[1];
        VertexList loop;
        if (runsWithWinding(mesh, t, ends[0], ends[1])) {
            loop = {ends[0], ends[1]};
        } else {
            loop = {ends[1], ends[0]};
        }

        // Each step consumes one boundary edge, so the walk ends; a walk that cannot close is no
        // loop and is dropped. Loops of any length are kept.
        bool closed = true;
        unsigned int g = loop.back();
        while (g != loop.front()) {
            qlx::IMesh::VtxNbrItr itr(g);
            mesh.BeginVtxEdges(itr);
            unsigned int next = kInvalid;
            for (unsigned int candidate = mesh.GetNextVtxEdges(itr); candidate != kInvalid;
                 candidate = mesh.GetNextVtxEdges(itr)) {
                if (boundaryEdges.count(candidate)) {
                    next = candidate;
                    break;
                }
            }
            if (next == kInvalid) {
                closed = false;
                break;
            }
            unsigned int v[2], nt[2];
            mesh.GetEdge(next, v, nt);
            g = v[0] == g ? v[1] : v[0];
            if (g != loop.front()) {
                loop.push_back(g);
            }
            boundaryEdges.erase(next);
        }
        if (!closed) {
            continue;
        }

        // Split the loop into flagged stretches.
        const std::size_t n = loop.size();
        VertexList run;
        VertexLists pending;
        bool allFlagged = true;
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned int edge = mesh.FindEdge(loop[i], loop[(i + 1) % n]);
            const unsigned int tri = edgeTriangle(mesh, edge);
            if (tri != kInvalid && hasFlag(mesh, tri, flag)) {
                run.push_back(loop[i]);
            } else {
                allFlagged = false;
                if (!run.empty()) {
                    run.push_back(loop[i]);
                    pending.push_back(std::move(run));
                    run.clear();
                }
            }
        }
        if (!run.empty()) {
            if (allFlagged) {
                loops.push_back(std::move(run));
            } else if (!pending.empty() && pending.front().front() == loop[0]) {
                run.insert(run.end(), pending.front().begin(), pending.front().end());
                pending.front() = std::move(run);
            } else {
                run.push_back(loop[0]);
                pending.push_back(std::move(run));
            }
        }
        for (VertexList& path : pending) {
            paths.push_back(std::move(path));
        }
    }
}

void TorVelUtility::GetBoundaryTrianglesWithFlag(const qlx::VFTriangleMesh& mesh, unsigned int flag,
                                                 std::vector<unsigned int>& out)
{
    out.clear();
    for (unsigned int t : mesh.Triangles()) {
        if (hasFlag(mesh, t, flag) && mesh.IsBoundaryTriangle(t)) {
            out.push_back(t);
        }
    }
}

void TorVelUtility::GetConnectedSelection(const qlx::VFTriangleMesh& mesh, unsigned int seedTriangle,
                                          std::set<unsigned int>& triangles, unsigned int flag)
{
    if (seedTriangle == kInvalid || triangles.count(seedTriangle)) {
        return;
    }
    std::deque<unsigned int> queue{seedTriangle};
    std::unordered_set<unsigned int> visited;
    while (!queue.empty()) {
        const unsigned int t = queue.front();
        queue.pop_front();
        if (!visited.insert(t).second) {
            continue;
        }
        unsigned int neighbours[3];
        mesh.FindNeighbours(t, neighbours);
        for (unsigned int n : neighbours) {
            if (n != kInvalid && !triangles.count(n) && hasFlag(mesh, n, flag)) {
                triangles.insert(n);
                queue.push_back(n);
            }
        }
    }
}

void TorVelUtility::GetConnectedSelection(const qlx::VFTriangleMesh& mesh, unsigned int seedVertex,
                                          std::unordered_set<unsigned int>& vertices, unsigned int flag)
{
    if (seedVertex == kInvalid || vertices.count(seedVertex)) {
        return;
    }
    vertices.insert(seedVertex);
    std::deque<unsigned int> queue{seedVertex};
    while (!queue.empty()) {
        const unsigned int v = queue.front();
        queue.pop_front();
        qlx::IMesh::VtxNbrItr itr(v);
        mesh.BeginVtxEdges(itr);
        for (unsigned int w = mesh.GetNextVtxVertex(itr); w != kInvalid; w = mesh.GetNextVtxVertex(itr)) {
            if (vertices.count(w)) {
                continue;
            }
            qlx::IMesh::VtxNbrItr around(w);
            mesh.BeginVtxTriangles(around);
            for (unsigned int t = mesh.GetNextVtxTriangle(around); t != kInvalid; t = mesh.GetNextVtxTriangle(around)) {
                if (hasFlag(mesh, t, flag)) {
                    vertices.insert(w);
                    queue.push_back(w);
                    break;
                }
            }
        }
    }
}

void TorVelUtility::RemovePathsAdjacentToLongerPaths(const qlx::VFTriangleMesh& mesh, VertexLists& paths,
                                                     unsigned int flag)
{
    if (paths.size() < 2) {
        return;
    }
    VertexLists work = paths;
    VertexLists result;
    for (const VertexList& path : paths) {
        if (path.empty() || work.empty() || std::find(work.begin(), work.end(), path) == work.end()) {
            continue;
        }
        VertexLists group;
        for (const VertexList& other : work) {
            if (!other.empty() && other != path) {
                group.push_back(other);
            }
        }
        if (!group.empty()) {
            std::unordered_set<unsigned int> reached;
            GetConnectedSelection(mesh, path.front(), reached, flag);
            group.erase(std::remove_if(group.begin(), group.end(),
                                       [&](const VertexList& p) { return !reached.count(p.front()); }),
                        group.end());
        }
        group.push_back(path);
        std::sort(group.begin(), group.end(),
                  [](const VertexList& a, const VertexList& b) { return a.size() < b.size(); });
        result.push_back(group.back());
        for (const VertexList& member : group) {
            auto it = std::find(work.begin(), work.end(), member);
            if (it != work.end()) {
                work.erase(it);
            }
        }
    }
    paths = std::move(result);
}

void TorVelUtility::RemovePathsAdjacentToLoops(const qlx::VFTriangleMesh& mesh, VertexLists& paths, VertexLists& loops,
                                               unsigned int flag)
{
    if (paths.empty() || loops.empty()) {
        return;
    }
    std::unordered_set<unsigned int> reached;
    for (const VertexList& loop : loops) {
        if (!loop.empty()) {
            std::unordered_set<unsigned int> fill;
            GetConnectedSelection(mesh, loop.front(), fill, flag);
            reached.insert(fill.begin(), fill.end());
        }
    }
    paths.erase(std::remove_if(paths.begin(), paths.end(),
                               [&](const VertexList& p) { return !p.empty() && reached.count(p.front()); }),
                paths.end());
}

void TorVelUtility::RemoveNonManifoldPaths(const qlx::VFTriangleMesh& mesh, VertexLists& paths, bool closed)
{
    const std::set<unsigned int>& nonManifold = mesh.GetNonManifoldEdges();
    auto bad = [&](const VertexList& path) {
        const std::size_t k = path.size();
        const std::size_t edges = closed ? k : (k == 0 ? 0 : k - 1);
        for (std::size_t i = 0; i < edges; ++i) {
            const unsigned int e = mesh.FindEdge(path[i], path[(i + 1) % k]);
            if (e == kInvalid || nonManifold.count(e)) {
                return true;
            }
        }
        for (unsigned int v : path) {
            if (!mesh.IsManifoldVertex(v)) {
                return true;
            }
        }
        return false;
    };
    paths.erase(std::remove_if(paths.begin(), paths.end(), bad), paths.end());
}

std::vector<unsigned int> TorVelUtility::GetTrianglesOfBoundary(const qlx::VFTriangleMesh& mesh,
                                                                const std::vector<unsigned int>& boundary, bool closed)
{
    std::vector<unsigned int> result;
    const std::size_t k = boundary.size();
    if (k < 2 || (closed && k < 3)) {
        return result;
    }
    const std::size_t edges = closed ? k : k - 1;
    for (std::size_t i = 0; i < edges; ++i) {
        const unsigned int e = mesh.FindEdge(boundary[i], boundary[(i + 1) % k]);
        if (e != kInvalid && mesh.IsBoundaryEdge(e)) {
            const unsigned int t = edgeTriangle(mesh, e);
            if (result.empty() || result.back() != t) {
                result.push_back(t);
            }
        }
    }
    return result;
}

std::pair<unsigned int, unsigned int> TorVelUtility::GetTrianglesAtBoundaryPathEnds(const qlx::VFTriangleMesh& mesh,
                                                                                    const std::vector<unsigned int>& path)
{
    const std::size_t k = path.size();
    if (k < 2) {
        return {kInvalid, kInvalid};
    }
    const unsigned int first = mesh.FindEdge(path[0], path[1]);
    const unsigned int last = mesh.FindEdge(path[k - 2], path[k - 1]);
    if (first == kInvalid || last == kInvalid) {
        return {kInvalid, kInvalid};
    }
    return {edgeTriangle(mesh, first), edgeTriangle(mesh, last)};
}

void TorVelUtility::ExtendBoundaryPath(const qlx::VFTriangleMesh& mesh, std::vector<unsigned int>& path,
                                       unsigned int stopVertex)
{
    if (path.empty()) {
        return;
    }
    std::unordered_set<unsigned int> onPath(path.begin(), path.end());
    bool extended = true;
    while (extended) {
        extended = false;
        const unsigned int last = path.back();
        const unsigned int beforeLast = path.size() > 1 ? path[path.size() - 2] : kInvalid;
        qlx::IMesh::VtxNbrItr itr(last);
        mesh.BeginVtxEdges(itr);
        for (unsigned int w = mesh.GetNextVtxVertex(itr); w != kInvalid; w = mesh.GetNextVtxVertex(itr)) {
            if (w == stopVertex || w == path.front()) {
                return;
            }
            if (w != beforeLast && !onPath.count(w) && mesh.IsBoundaryEdge(last, w)) {
                path.push_back(w);
                onPath.insert(w);
                extended = true;
                break;
            }
        }
    }
}

std::pair<int, int> TorVelUtility::GetClosestBoundaryPaths(const qlx::VFTriangleMesh& mesh, const VertexLists& paths,
                                                           bool skipTouching)
{
    if (paths.size() < 2) {
        return {-1, -1};
    }
    if (paths.size() == 2) {
        return {0, 1};
    }
    float best = FLT_MAX;
    std::pair<int, int> answer(-1, -1);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        for (std::size_t j = i + 1; j < paths.size(); ++j) {
            if (paths[i].empty() || paths[j].empty()) {
                continue;
            }
            const float bestBefore = best;
            const std::pair<int, int> answerBefore = answer;
            bool touching = false;
            for (unsigned int a : paths[i]) {
                const Wm4::Vector3f pa = mesh.GetVertex(a);
                for (unsigned int b : paths[j]) {
                    if (skipTouching && mesh.FindEdge(a, b) != kInvalid) {
                        touching = true;
                        break;
                    }
                    const float d = squaredDistance(pa, mesh.GetVertex(b));
                    if (d < best) {
                        best = d;
                        answer = {int(i), int(j)};
                    }
                }
                if (touching) {
                    break;
                }
            }
            if (touching) {
                best = bestBefore;
                answer = answerBefore;
            }
        }
    }
    return answer;
}

unsigned int TorVelUtility::GetVertexOfTriangle(const qlx::VFTriangleMesh& mesh, unsigned int triangle,
                                                const Wm4::Vector3<float>& point)
{
    if (triangle == kInvalid || !mesh.IsTriangle(triangle)) {
        return kInvalid;
    }
    unsigned int best = kInvalid;
    float bestDistance = FLT_MAX;
    for (unsigned int j = 0; j < 3; ++j) {
        Wm4::Vector3f corner;
        mesh.GetTriVertex(triangle, j, corner);
        const float d = (corner - point).Length();
        if (d < bestDistance) {
            bestDistance = d;
            best = mesh.GetTriVertex(triangle, j);
        }
    }
    return best;
}

double TorVelUtility::ComputeAngle(Wm4::Vector3<float> apex, Wm4::Vector3<float> a, Wm4::Vector3<float> b)
{
    const float sideA = (apex - a).SquaredLength();
    const float sideB = (apex - b).SquaredLength();
    const float opposite = (a - b).SquaredLength();
    const double p = std::sqrt(double(sideA));
    const double q = std::sqrt(double(sideB));
    const double c = (p * p + q * q - double(opposite)) / (2.0 * p * q);
    if (std::isnan(c) || c <= -1.0) {
        return Wm4::Math<double>::PI;
    }
    if (c >= 1.0) {
        return 0.0;
    }
    return std::acos(c);
}

void TorVelUtility::CheckAndFixManifoldBoundariesInSelection(const qlx::VFTriangleMesh& mesh,
                                                             std::set<unsigned int>& selection)
{
    std::vector<qlx::BoundaryLoopExt> loops;
    qlx::MeshUtils::FindROIBoundaryLoops(mesh, selection, loops);
    std::unordered_set<unsigned int> seen;
    std::vector<unsigned int> ring;
    for (const qlx::BoundaryLoopExt& loop : loops) {
        if (loop.bOpen) {
            continue;
        }
        for (unsigned int v : loop.vVertices) {
            if (!seen.insert(v).second) {
                mesh.TriangleOneRing(v, ring, false, nullptr);
                selection.insert(ring.begin(), ring.end());
            }
        }
    }
}

} // namespace Topology
} // namespace Zenthor
