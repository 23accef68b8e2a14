#include "platform/torvel/MeshSmoother.h"

#include "platform/torvel/SurfaceNearestPoint.h"
#include "platform/torvel/SurfaceOps.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qlx {

bool MeshSelection::SelectFace(unsigned int t)
{
    if (!m_mesh || !m_mesh->IsTriangle(t))
        return false;
    m_faces.insert(t);
    return true;
}

namespace {

// The neighbours of v across its sharp edges (edges with two faces whose normals part by more
// than the limit; an edge of one or more than two faces counts as sharp).
std::vector<unsigned int> sharpNeighbours(const VFTriangleMesh& mesh, unsigned int v, float cosLimit)
{
    std::vector<unsigned int> ring, out;
    mesh.VertexOneRing(v, ring);
    for (unsigned int n : ring) {
        const auto e = mesh.FindEdge(v, n);
        const std::vector<IMesh::TriangleID> faces = mesh.GetEdgeTriangles(e);
        if (faces.size() != 2 || GetTriangleNormal(mesh, faces[0]).Dot(GetTriangleNormal(mesh, faces[1])) < cosLimit)
            out.push_back(n);
    }
    return out;
}

Wm4::Vector3f vertexNormal(const VFTriangleMesh& mesh, unsigned int v, std::vector<unsigned int>& ring)
{
    mesh.TriangleOneRing(v, ring);
    Wm4::Vector3f n(0, 0, 0);
    for (unsigned int t : ring) {
        Wm4::Vector3f p[3];
        mesh.GetTriangle(t, p, nullptr);
        n += (p[1] - p[0]).Cross(p[2] - p[0]);
    }
    n.Normalize();
    return n;
}

} // namespace

unsigned int MeshSmoother::DoLaplacianSmooth(int iterations, float weight)
{
    if (!m_mesh || !m_mask || m_mask->GetMesh() != m_mesh || !std::isfinite(weight))
        return 0;
    const float w = std::min(1.0f, std::max(0.0f, weight));
    std::vector<unsigned int> free;
    std::vector<char> seen(m_mesh->GetMaxVertexID(), 0);
    std::vector<unsigned int> ring;
    for (unsigned int t : m_mask->Faces()) {
        if (!m_mesh->IsTriangle(t))
            continue;
        IMesh::VertexID v[3];
        m_mesh->GetTriangle(t, v);
        for (unsigned int k : v) {
            if (k >= seen.size() || seen[k])
                continue;
            seen[k] = 1;
            if (m_mesh->IsBoundaryVertex(k) || !m_mesh->IsManifoldVertex(k))
                continue;
            m_mesh->TriangleOneRing(k, ring);
            const bool inside = std::all_of(ring.begin(), ring.end(), [&](unsigned int r) { return m_mask->IsSelected(r); });
            if (inside)
                free.push_back(k);
        }
    }
    if (free.empty() || w == 0.0f || iterations <= 0)
        return 0;

    // Sharp edges are read once, on the surface as given: a crease vertex keeps its two
    // crease neighbours, a corner does not move.
    const float cosLimit = std::cos(kSharpEdgeDegrees * 3.14159265f / 180.0f);
    struct Free {
        unsigned int id;
        int crease[2]; // neighbours along the crease, or -1 for a smooth vertex
    };
    std::vector<Free> movable;
    movable.reserve(free.size());
    for (unsigned int v : free) {
        const std::vector<unsigned int> sharp = sharpNeighbours(*m_mesh, v, cosLimit);
        if (sharp.empty())
            movable.push_back({v, {-1, -1}});
        else if (sharp.size() == 2)
            movable.push_back({v, {int(sharp[0]), int(sharp[1])}});
    }
    if (movable.empty())
        return 0;

    // The surface around the movable vertices as it is now: moved vertices go back onto it.
    VFTriangleMesh before;
    {
        // Flags over the ids, then the faces in the order of their ids.
        std::vector<char> near(m_mesh->GetMaxTriangleID(), 0);
        std::vector<unsigned int> neighbours;
        auto mark = [&](unsigned int v) {
            m_mesh->TriangleOneRing(v, ring);
            for (unsigned int t : ring)
                if (t < near.size())
                    near[t] = 1;
        };
        for (const Free& f : movable) {
            mark(f.id);
            m_mesh->VertexOneRing(f.id, neighbours);
            for (unsigned int n : neighbours)
                mark(n);
        }
        std::vector<unsigned int> local(m_mesh->GetMaxVertexID(), IMesh::InvalidID);
        for (unsigned int t = 0; t < near.size(); ++t) {
            if (!near[t] || !m_mesh->IsTriangle(t))
                continue;
            IMesh::VertexID v[3];
            m_mesh->GetTriangle(t, v);
            unsigned int l[3];
            for (int i = 0; i < 3; ++i) {
                if (local[v[i]] == IMesh::InvalidID)
                    local[v[i]] = before.AppendVertex(m_mesh->GetVertex(v[i]));
                l[i] = local[v[i]];
            }
            before.AppendTriangle(l[0], l[1], l[2]);
        }
    }
    const SurfaceNearestPoint surface(before);

    std::vector<Wm4::Vector3f> next(movable.size());
    std::vector<unsigned int> neighbours;
    unsigned int moved = 0;
    std::vector<char> hasMoved(movable.size(), 0);
    for (int pass = 0; pass < iterations; ++pass) {
        // Each vertex's step reads only the positions of the pass before: the vertices are
        // taken in parallel and moved together afterwards.
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, movable.size()),
                          [&](const tbb::blocked_range<std::size_t>& range) {
            std::vector<unsigned int> around, faces;
            for (std::size_t i = range.begin(); i != range.end(); ++i) {
                const Free& f = movable[i];
                const Wm4::Vector3f p = m_mesh->GetVertex(f.id);
                next[i] = p;
                Wm4::Vector3f step;
                if (f.crease[0] >= 0) {
                    const Wm4::Vector3f a = m_mesh->GetVertex(unsigned(f.crease[0]));
                    const Wm4::Vector3f b = m_mesh->GetVertex(unsigned(f.crease[1]));
                    Wm4::Vector3f along = b - a;
                    if (along.Normalize() <= 0.0f)
                        continue;
                    const Wm4::Vector3f d = (a + b) * 0.5f - p;
                    step = along * d.Dot(along);
                } else {
                    m_mesh->VertexOneRing(f.id, around);
                    if (around.empty())
                        continue;
                    Wm4::Vector3f mean(0, 0, 0);
                    for (unsigned int n : around)
                        mean += m_mesh->GetVertex(n);
                    mean = mean / float(around.size());
                    const Wm4::Vector3f n = vertexNormal(*m_mesh, f.id, faces);
                    const Wm4::Vector3f d = mean - p;
                    step = d - n * d.Dot(n);
                }
                const Wm4::Vector3f target = p + step * w;
                if (!std::isfinite(target.X()) || !std::isfinite(target.Y()) || !std::isfinite(target.Z()))
                    continue;
                next[i] = surface.FindNearestPoint(target);
            }
        });
        for (std::size_t i = 0; i < movable.size(); ++i) {
            if (next[i] != m_mesh->GetVertex(movable[i].id)) {
                m_mesh->SetVertex(movable[i].id, next[i]);
                hasMoved[i] = 1;
            }
        }
    }
    for (char c : hasMoved)
        moved += unsigned(c);
    free.clear();
    for (std::size_t i = 0; i < movable.size(); ++i)
        if (hasMoved[i])
            free.push_back(movable[i].id);

    // Area-weighted normals of the moved vertices and their neighbours.
    std::vector<char> touched(m_mesh->GetMaxVertexID(), 0);
    for (unsigned int v : free) {
        touched[v] = 1;
        m_mesh->VertexOneRing(v, neighbours);
        for (unsigned int n : neighbours)
            touched[n] = 1;
    }
    for (unsigned int v = 0; v < touched.size(); ++v) {
        if (!touched[v])
            continue;
        m_mesh->TriangleOneRing(v, ring);
        Wm4::Vector3f n(0, 0, 0);
        for (unsigned int t : ring) {
            Wm4::Vector3f p[3];
            m_mesh->GetTriangle(t, p, nullptr);
            n += (p[1] - p[0]).Cross(p[2] - p[0]);
        }
        if (n.Normalize() > 0.0f)
            m_mesh->SetNormal(v, n);
    }
    return moved;
}

} // namespace qlx
