#include "platform/torvel/MeshRefinement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>

namespace qlx {

namespace {

typedef std::array<unsigned int, 3> Corners;
const unsigned int kNone = IMesh::InvalidID;

// Pieces of a triangle with corners c and mid-points m (m[i] on edge c[i]c[i+1], kNone where
// the edge is not split).
std::vector<Corners> splitPattern(const Corners& c, const Corners& m)
{
    const int count = int(m[0] != kNone) + int(m[1] != kNone) + int(m[2] != kNone);
    if (count == 3)
        return {{c[0], m[0], m[2]}, {m[0], c[1], m[1]}, {m[2], m[1], c[2]}, {m[0], m[1], m[2]}};
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3, k = (i + 2) % 3;
        if (count == 1 && m[i] != kNone)
            return {{c[i], m[i], c[k]}, {m[i], c[j], c[k]}};
        // Two split edges: the one left whole runs c[i]c[j].
        if (count == 2 && m[i] == kNone)
            return {{m[k], m[j], c[k]}, {c[i], c[j], m[j]}, {c[i], m[j], m[k]}};
    }
    return {c};
}

float area(const VFTriangleMesh& mesh, unsigned int t)
{
    Wm4::Vector3f p[3];
    mesh.GetTriangle(t, p, nullptr);
    return 0.5f * (p[1] - p[0]).Cross(p[2] - p[0]).Length();
}

float shortestEdge(const VFTriangleMesh& mesh, unsigned int t)
{
    Wm4::Vector3f p[3];
    mesh.GetTriangle(t, p, nullptr);
    return std::min({(p[1] - p[0]).Length(), (p[2] - p[1]).Length(), (p[0] - p[2]).Length()});
}

std::pair<unsigned int, unsigned int> key(unsigned int a, unsigned int b) { return a < b ? std::make_pair(a, b) : std::make_pair(b, a); }

} // namespace

void MeshRefinement::SetMesh(VFTriangleMesh* mesh, const MeshDisplacement* displacement)
{
    m_mesh = mesh;
    m_displacement = displacement;
    m_layers.clear();
    m_roi.clear();
}

void MeshRefinement::AppendUVLayer(VFTriangleMesh* layer)
{
    if (layer)
        m_layers.push_back(layer);
}

void MeshRefinement::SetCurrentROI(const std::vector<unsigned int>& triangles, bool bExpand)
{
    m_roi.clear();
    if (!m_mesh)
        return;
    std::set<unsigned int> list;
    for (unsigned int t : triangles) {
        if (!m_mesh->IsTriangle(t))
            continue;
        list.insert(t);
        if (!bExpand)
            continue;
        IMesh::TriangleID n[3];
        m_mesh->FindNeighbours(t, n);
        for (unsigned int k : n)
            if (k != kNone && m_mesh->IsTriangle(k))
                list.insert(k);
    }
    m_roi.assign(list.begin(), list.end());
}

void MeshRefinement::SetRefineParameters(float minEdgeLength, float minRelativeArea)
{
    m_minEdge = std::isfinite(minEdgeLength) ? std::max(0.0f, minEdgeLength) : 0.0f;
    m_minRelativeArea = std::isfinite(minRelativeArea) ? std::max(0.0f, minRelativeArea) : 0.0f;
}

unsigned int MeshRefinement::ApplyRefinementStep()
{
    m_change.reset(m_signals ? new SurfaceChange : nullptr);
    if (!m_mesh || m_roi.empty())
        return 0;
    VFTriangleMesh& mesh = *m_mesh;
    double total = 0;
    for (unsigned int t : m_roi)
        total += area(mesh, t);
    const float minArea = float(total / double(m_roi.size())) * m_minRelativeArea;
    std::vector<unsigned int> refined;
    for (unsigned int t : m_roi)
        if (mesh.IsTriangle(t) && shortestEdge(mesh, t) >= m_minEdge && area(mesh, t) >= minArea && area(mesh, t) > 0.0f)
            refined.push_back(t);
    if (refined.empty())
        return 0;

    // Mid-point vertices of every edge of a refined triangle.
    std::map<std::pair<unsigned int, unsigned int>, unsigned int> mid;
    std::set<unsigned int> touched;
    for (unsigned int t : refined) {
        IMesh::VertexID v[3];
        mesh.GetTriangle(t, v);
        for (int i = 0; i < 3; ++i) {
            const auto edge = key(v[i], v[(i + 1) % 3]);
            if (mid.count(edge))
                continue;
            Wm4::Vector3f p = (mesh.GetVertex(edge.first) + mesh.GetVertex(edge.second)) * 0.5f;
            Wm4::Vector3f n = mesh.GetNormal(edge.first) + mesh.GetNormal(edge.second);
            n.Normalize();
            if (m_displacement)
                p = m_displacement->Displace(p, n);
            const unsigned int added = mesh.AppendVertex(p, &n);
            mid[edge] = added;
            if (m_change)
                m_change->AddedVertex(added);
            for (unsigned int s : mesh.GetEdgeTriangles(mesh.FindEdge(edge.first, edge.second)))
                touched.insert(s);
        }
    }

    struct Piece {
        unsigned int parent;
        std::vector<Corners> meshPieces;
        std::vector<std::pair<VFTriangleMesh*, std::vector<Corners>>> layerPieces;
    };
    std::vector<Piece> pieces;
    std::map<std::pair<VFTriangleMesh*, std::pair<unsigned int, unsigned int>>, unsigned int> layerMid;
    for (unsigned int t : touched) {
        IMesh::VertexID v[3];
        mesh.GetTriangle(t, v);
        const Corners c{v[0], v[1], v[2]};
        Corners m{kNone, kNone, kNone};
        for (int i = 0; i < 3; ++i) {
            auto found = mid.find(key(c[i], c[(i + 1) % 3]));
            if (found != mid.end())
                m[i] = found->second;
        }
        Piece piece{t, splitPattern(c, m), {}};
        for (VFTriangleMesh* layer : m_layers) {
            if (!layer->IsTriangle(t))
                continue;
            IMesh::VertexID l[3];
            layer->GetTriangle(t, l);
            const Corners lc{l[0], l[1], l[2]};
            Corners lm{kNone, kNone, kNone};
            for (int i = 0; i < 3; ++i) {
                if (m[i] == kNone)
                    continue;
                const Wm4::Vector3f uv = (layer->GetVertex(lc[i]) + layer->GetVertex(lc[(i + 1) % 3])) * 0.5f;
                // Mid-points are shared across a layer edge (same two layer vertices) only, so
                // seams of the layer stay seams.
                auto found = layerMid.emplace(std::make_pair(layer, key(lc[i], lc[(i + 1) % 3])), kNone).first;
                if (found->second == kNone)
                    found->second = layer->AppendVertex(uv);
                lm[i] = found->second;
            }
            piece.layerPieces.emplace_back(layer, splitPattern(lc, lm));
        }
        pieces.push_back(std::move(piece));
    }

    std::set<unsigned int> refinedSet(refined.begin(), refined.end());
    std::vector<unsigned int> roi;
    for (const Piece& piece : pieces) {
        const unsigned int flags = mesh.GetFlagsT(piece.parent), group = mesh.GetGroupT(piece.parent);
        mesh.RemoveTriangle(piece.parent);
        for (auto& layer : piece.layerPieces)
            layer.first->RemoveTriangle(piece.parent);
        if (m_change)
            m_change->RemovedTriangle(piece.parent);
        for (std::size_t i = 0; i < piece.meshPieces.size(); ++i) {
            const Corners& c = piece.meshPieces[i];
            const unsigned int added = mesh.AppendTriangle(c[0], c[1], c[2], group);
            if (added == kNone)
                continue;
            mesh.SetFlagsT(added, flags);
            for (auto& layer : piece.layerPieces) {
                const Corners& l = layer.second[i];
                layer.first->InsertTriangle(added, l[0], l[1], l[2], group);
            }
            if (m_change)
                m_change->AddedTriangle(added);
            if (refinedSet.count(piece.parent))
                roi.push_back(added);
        }
    }
    m_roi = roi;
    return static_cast<unsigned int>(refined.size());
}

} // namespace qlx
