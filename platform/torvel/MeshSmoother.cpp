#include "platform/torvel/MeshSmoother.h"

#include "platform/torvel/SurfaceOps.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace qlx {

bool MeshSelection::SelectFace(unsigned int t)
{
    if (!m_mesh || !m_mesh->IsTriangle(t))
        return false;
    if (t >= m_selected.size())
        m_selected.resize(std::size_t(t) + 1, 0);
    if (!m_selected[t]) {
        m_selected[t] = 1;
        m_faces.push_back(t);
    }
    return true;
}

namespace {

struct D3 {
    double x, y, z;
};
D3 d3(const Wm4::Vector3f& v) { return {double(v.X()), double(v.Y()), double(v.Z())}; }
D3 operator-(const D3& a, const D3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 operator+(const D3& a, const D3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
D3 operator*(const D3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(const D3& a, const D3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 cross(const D3& a, const D3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// Where on a triangle its nearest point to a query lies: inside, on the edge from corner
// `a` to corner `b`, or on corner `a` alone (b < 0).
struct Feature {
    int a = -1, b = -1;
    bool inside() const { return a < 0; }
};

// The nearest point of triangle abc to p (the corners' regions first, then the edges').
D3 nearestOnTriangle(const D3& p, const D3& a, const D3& b, const D3& c, Feature& at)
{
    const D3 ab = b - a, ac = c - a, ap = p - a;
    const double d1 = dot(ab, ap), d2 = dot(ac, ap);
    if (d1 <= 0 && d2 <= 0) {
        at = {0, -1};
        return a;
    }
    const D3 bp = p - b;
    const double d3v = dot(ab, bp), d4 = dot(ac, bp);
    if (d3v >= 0 && d4 <= d3v) {
        at = {1, -1};
        return b;
    }
    const double vc = d1 * d4 - d3v * d2;
    if (vc <= 0 && d1 >= 0 && d3v <= 0) {
        at = {0, 1};
        return a + ab * (d1 / (d1 - d3v));
    }
    const D3 cp = p - c;
    const double d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) {
        at = {2, -1};
        return c;
    }
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) {
        at = {0, 2};
        return a + ac * (d2 / (d2 - d6));
    }
    const double va = d3v * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3v) >= 0 && (d5 - d6) >= 0) {
        at = {1, 2};
        return b + (c - b) * ((d4 - d3v) / ((d4 - d3v) + (d5 - d6)));
    }
    const double denom = 1.0 / (va + vb + vc);
    at = {};
    return a + ab * (vb * denom) + ac * (vc * denom);
}

// The nearest point to q of the surface as it was (`origin` holds the positions then; the
// triangles are the mesh's, whose connectivity smoothing leaves alone), found from the
// triangles round vertex `start` by walking on across the edge or corner of the nearest
// triangle while that brings the point nearer. Degenerate triangles are passed over; q
// itself when none is left.
class LocalSurface {
public:
    LocalSurface(const VFTriangleMesh& mesh, const std::vector<Wm4::Vector3f>& origin) : m_mesh(mesh), m_origin(origin) {}

    Wm4::Vector3f Nearest(const Wm4::Vector3f& q, unsigned int start)
    {
        const D3 p = d3(q);
        m_seen.clear();
        m_bestT = IMesh::InvalidID;
        m_best = std::numeric_limits<double>::infinity();
        visitRing(p, start);
        for (int step = 0; step < kSteps && m_bestT != IMesh::InvalidID && !m_bestAt.inside(); ++step) {
            IMesh::VertexID v[3];
            m_mesh.GetTriangle(m_bestT, v);
            const unsigned int from = m_bestT;
            visitRing(p, v[m_bestAt.a]);
            if (m_bestAt.b >= 0 && m_bestT == from)
                visitRing(p, v[m_bestAt.b]);
            if (m_bestT == from)
                break;
        }
        if (m_bestT == IMesh::InvalidID)
            return q;
        return Wm4::Vector3f(float(m_point.x), float(m_point.y), float(m_point.z));
    }

private:
    static constexpr int kSteps = 64;

    void visitRing(const D3& p, unsigned int v)
    {
        m_mesh.TriangleOneRing(v, m_ring);
        for (unsigned int t : m_ring) {
            if (std::find(m_seen.begin(), m_seen.end(), t) != m_seen.end())
                continue;
            m_seen.push_back(t);
            IMesh::VertexID c[3];
            m_mesh.GetTriangle(t, c);
            const D3 a = d3(m_origin[c[0]]), b = d3(m_origin[c[1]]), e = d3(m_origin[c[2]]);
            const D3 n = cross(b - a, e - a);
            if (dot(n, n) == 0.0)
                continue;
            Feature at;
            const D3 x = nearestOnTriangle(p, a, b, e, at);
            const D3 d = x - p;
            const double dist = dot(d, d);
            if (dist < m_best) {
                m_best = dist;
                m_bestT = t;
                m_bestAt = at;
                m_point = x;
            }
        }
    }

    const VFTriangleMesh& m_mesh;
    const std::vector<Wm4::Vector3f>& m_origin;
    std::vector<unsigned int> m_ring, m_seen;
    unsigned int m_bestT = IMesh::InvalidID;
    Feature m_bestAt;
    double m_best = 0;
    D3 m_point{0, 0, 0};
};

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
    const VFTriangleMesh& mesh = *m_mesh;

    // The corners of the masked triangles, each once.
    std::vector<unsigned int> corners;
    {
        std::vector<char> seen(mesh.GetMaxVertexID(), 0);
        for (unsigned int t : m_mask->Faces()) {
            if (!mesh.IsTriangle(t))
                continue;
            IMesh::VertexID v[3];
            mesh.GetTriangle(t, v);
            for (unsigned int k : v)
                if (k < seen.size() && !seen[k]) {
                    seen[k] = 1;
                    corners.push_back(k);
                }
        }
    }

    // Which of them move: inner manifold vertices all of whose triangles are masked. Sharp
    // edges are read once, on the surface as given: a crease vertex keeps its two crease
    // neighbours, a corner does not move.
    struct Free {
        unsigned int id;
        int crease[2]; // neighbours along the crease, or -1 for a smooth vertex
    };
    enum : char { Fixed, Inside, Corner };
    std::vector<char> kind(corners.size(), Fixed);
    std::vector<Free> found(corners.size());
    const float cosLimit = std::cos(kSharpEdgeDegrees * 3.14159265f / 180.0f);
    const std::set<IMesh::EdgeID>& nonManifold = mesh.GetNonManifoldEdges();
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, corners.size()), [&](const tbb::blocked_range<std::size_t>& range) {
        std::vector<unsigned int> ring, around;
        for (std::size_t i = range.begin(); i != range.end(); ++i) {
            const unsigned int v = corners[i];
            if (mesh.IsBoundaryVertex(v) || !mesh.IsManifoldVertex(v))
                continue;
            mesh.TriangleOneRing(v, ring);
            if (!std::all_of(ring.begin(), ring.end(), [&](unsigned int r) { return m_mask->IsSelected(r); }))
                continue;
            kind[i] = Inside;
            mesh.VertexOneRing(v, around);
            int sharp[2] = {-1, -1}, count = 0;
            for (unsigned int n : around) {
                const IMesh::EdgeID e = mesh.FindEdge(v, n);
                IMesh::VertexID ends[2];
                IMesh::TriangleID faces[2];
                // An edge of one or more than two faces counts as sharp.
                const bool twoFaces = mesh.GetEdge(e, ends, faces) && faces[0] != IMesh::InvalidID &&
                                      faces[1] != IMesh::InvalidID && !nonManifold.count(e);
                if (!twoFaces || GetTriangleNormal(mesh, faces[0]).Dot(GetTriangleNormal(mesh, faces[1])) < cosLimit) {
                    if (count < 2)
                        sharp[count] = int(n);
                    ++count;
                }
            }
            if (count == 0)
                found[i] = {v, {-1, -1}};
            else if (count == 2)
                found[i] = {v, {sharp[0], sharp[1]}};
            else
                kind[i] = Corner;
        }
    });
    if (w == 0.0f || iterations <= 0 || std::find(kind.begin(), kind.end(), char(Inside)) == kind.end())
        return 0;
    std::vector<Free> movable;
    for (std::size_t i = 0; i < corners.size(); ++i)
        if (kind[i] == Inside)
            movable.push_back(found[i]);
    if (movable.empty())
        return 0;

    // The surface as it is now: moved vertices go back onto it.
    std::vector<Wm4::Vector3f> origin(mesh.GetMaxVertexID());
    tbb::parallel_for(tbb::blocked_range<unsigned int>(0, mesh.GetMaxVertexID()), [&](const tbb::blocked_range<unsigned int>& range) {
        for (unsigned int v = range.begin(); v != range.end(); ++v)
            if (mesh.IsVertex(v))
                origin[v] = mesh.GetVertex(v);
    });

    std::vector<Wm4::Vector3f> next(movable.size());
    std::vector<char> hasMoved(movable.size(), 0);
    for (int pass = 0; pass < iterations; ++pass) {
        // Each vertex's step reads only the positions of the pass before: the vertices are
        // taken in parallel and moved together afterwards.
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, movable.size()),
                          [&](const tbb::blocked_range<std::size_t>& range) {
            std::vector<unsigned int> around, faces;
            LocalSurface surface(mesh, origin);
            for (std::size_t i = range.begin(); i != range.end(); ++i) {
                const Free& f = movable[i];
                const Wm4::Vector3f p = mesh.GetVertex(f.id);
                next[i] = p;
                Wm4::Vector3f step;
                if (f.crease[0] >= 0) {
                    const Wm4::Vector3f a = mesh.GetVertex(unsigned(f.crease[0]));
                    const Wm4::Vector3f b = mesh.GetVertex(unsigned(f.crease[1]));
                    Wm4::Vector3f along = b - a;
                    if (along.Normalize() <= 0.0f)
                        continue;
                    const Wm4::Vector3f d = (a + b) * 0.5f - p;
                    step = along * d.Dot(along);
                } else {
                    mesh.VertexOneRing(f.id, around);
                    if (around.empty())
                        continue;
                    Wm4::Vector3f mean(0, 0, 0);
                    for (unsigned int n : around)
                        mean += mesh.GetVertex(n);
                    mean = mean / float(around.size());
                    const Wm4::Vector3f n = vertexNormal(mesh, f.id, faces);
                    const Wm4::Vector3f d = mean - p;
                    step = d - n * d.Dot(n);
                }
                const Wm4::Vector3f target = p + step * w;
                if (!std::isfinite(target.X()) || !std::isfinite(target.Y()) || !std::isfinite(target.Z()))
                    continue;
                next[i] = surface.Nearest(target, f.id);
            }
        });
        for (std::size_t i = 0; i < movable.size(); ++i) {
            if (next[i] != m_mesh->GetVertex(movable[i].id)) {
                m_mesh->SetVertex(movable[i].id, next[i]);
                hasMoved[i] = 1;
            }
        }
    }
    unsigned int moved = 0;
    for (char c : hasMoved)
        moved += unsigned(c);

    // Area-weighted normals of the moved vertices and their neighbours.
    std::vector<char> touched(mesh.GetMaxVertexID(), 0);
    std::vector<unsigned int> neighbours;
    for (std::size_t i = 0; i < movable.size(); ++i) {
        if (!hasMoved[i])
            continue;
        touched[movable[i].id] = 1;
        mesh.VertexOneRing(movable[i].id, neighbours);
        for (unsigned int n : neighbours)
            touched[n] = 1;
    }
    std::vector<unsigned int> update;
    for (unsigned int v = 0; v < touched.size(); ++v)
        if (touched[v])
            update.push_back(v);
    std::vector<Wm4::Vector3f> normals(update.size());
    std::vector<char> valid(update.size(), 0);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, update.size()), [&](const tbb::blocked_range<std::size_t>& range) {
        std::vector<unsigned int> ring;
        for (std::size_t i = range.begin(); i != range.end(); ++i) {
            mesh.TriangleOneRing(update[i], ring);
            Wm4::Vector3f n(0, 0, 0);
            for (unsigned int t : ring) {
                Wm4::Vector3f p[3];
                mesh.GetTriangle(t, p, nullptr);
                n += (p[1] - p[0]).Cross(p[2] - p[0]);
            }
            if (n.Normalize() > 0.0f) {
                normals[i] = n;
                valid[i] = 1;
            }
        }
    });
    for (std::size_t i = 0; i < update.size(); ++i)
        if (valid[i])
            m_mesh->SetNormal(update[i], normals[i]);
    return moved;
}

} // namespace qlx
