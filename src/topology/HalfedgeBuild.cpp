#include "topology/HalfedgeBuild.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <utility>

namespace Zenthor {
namespace Topology {

namespace {

using Range = tbb::blocked_range<std::size_t>;
constexpr std::size_t kGrain = 1 << 14;

// Whether the importer takes a face: three corners or more, each naming a vertex, none twice.
bool taken(const std::int32_t* corner, std::size_t count, std::int32_t vertices)
{
    if (count < 3) return false;
    for (std::size_t k = 0; k < count; ++k)
        if (corner[k] < 0 || corner[k] >= vertices) return false;
    if (count == 3) return corner[0] != corner[1] && corner[1] != corner[2] && corner[0] != corner[2];
    std::vector<std::int32_t> sorted(corner, corner + count);
    std::sort(sorted.begin(), sorted.end());
    return std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
}

// The triangles the importer inserts, in its order: the faces it takes, polygons fanned from their
// first corner. Triangles the importer takes all are used as they are.
const std::vector<std::int32_t>& triangulate(const FaceCorners& faces, std::int32_t vertices,
                                             std::vector<std::int32_t>& triangles)
{
    if (faces.sizes.empty()) {
        std::atomic<bool> all(true);
        tbb::parallel_for(Range(0, faces.faces(), kGrain), [&](const Range& r) {
            for (std::size_t f = r.begin(); f < r.end() && all; ++f)
                if (!taken(faces.corners.data() + 3 * f, 3, vertices)) all = false;
        });
        if (all) return faces.corners;
    }
    triangles.clear();
    triangles.reserve(faces.sizes.empty() ? faces.corners.size() : 3 * faces.faces());
    std::size_t at = 0;
    for (std::size_t f = 0; f < faces.faces(); ++f) {
        const std::size_t count = faces.sizes.empty() ? 3 : faces.sizes[f];
        const std::int32_t* corner = faces.corners.data() + at;
        at += count;
        if (!taken(corner, count, vertices)) continue;
        for (std::size_t k = 1; k + 1 < count; ++k) {
            triangles.push_back(corner[0]);
            triangles.push_back(corner[k]);
            triangles.push_back(corner[k + 1]);
        }
    }
    return triangles;
}

// The connectivity of triangles whose every vertex is one fan (open or closed) of faces, each
// edge side taken once. The library's insertion of such faces, one after another in any order,
// refuses none and ends in the one connectivity they have; what the order decides is read off it:
// edge e is made by the first corner along it (half-edge 2e points as that corner's face runs),
// a face's half-edge is the one into its first corner, and a vertex's half-edge is its outgoing
// boundary half-edge, or, inside the mesh, the one leaving it in the last face it is a corner of.
class Links {
public:
    Links(OpenMeshUtility::Mesh& mesh, const std::vector<std::int32_t>& triangles)
        : m_mesh(mesh), m_corner(triangles), m_vertices(mesh.n_vertices())
    {
    }

    // The links go straight into the mesh's own arrays; false, with the mesh as it was, where
    // the faces are not such.
    bool build()
    {
        if (!numberEdges()) return false;
        if (link()) return true;
        m_mesh.resize(m_vertices, 0, 0);
        return false;
    }

    // The half-edge of each vertex and face.
    void finish() const
    {
        using OpenMesh::FaceHandle;
        using OpenMesh::HalfedgeHandle;
        using OpenMesh::VertexHandle;
        OpenMeshUtility::Mesh& mesh = m_mesh;
        tbb::parallel_for(Range(0, m_vertices, kGrain), [&](const Range& r) {
            for (std::size_t v = r.begin(); v < r.end(); ++v)
                if (m_vertexOut[v] >= 0) mesh.set_halfedge_handle(VertexHandle(int(v)), HalfedgeHandle(m_vertexOut[v]));
        });
        tbb::parallel_for(Range(0, m_corner.size() / 3, kGrain), [&](const Range& r) {
            for (std::size_t f = r.begin(); f < r.end(); ++f)
                mesh.set_halfedge_handle(FaceHandle(int(f)), HalfedgeHandle(m_halfedge[3 * f + 2]));
        });
    }

private:
    // Numbers the edges as the insertion makes them; false when an edge side is taken twice or
    // an edge by more than two faces.
    bool numberEdges()
    {
        const std::size_t corners = m_corner.size();
        // The corners by the lower vertex of their edge.
        std::vector<std::atomic<std::uint32_t>> fill(m_vertices + 1);
        tbb::parallel_for(Range(0, corners, kGrain), [&](const Range& r) {
            for (std::size_t c = r.begin(); c < r.end(); ++c)
                fill[std::size_t(low(c)) + 1].fetch_add(1, std::memory_order_relaxed);
        });
        std::vector<std::uint32_t> start(m_vertices + 1, 0);
        for (std::size_t v = 0; v < m_vertices; ++v) {
            start[v + 1] = start[v] + fill[v + 1].load(std::memory_order_relaxed);
            fill[v].store(start[v], std::memory_order_relaxed);
        }
        std::vector<std::uint32_t> order(corners);
        tbb::parallel_for(Range(0, corners, kGrain), [&](const Range& r) {
            for (std::size_t c = r.begin(); c < r.end(); ++c)
                order[fill[std::size_t(low(c))].fetch_add(1, std::memory_order_relaxed)] = std::uint32_t(c);
        });
        // Of the two corners along an edge, the earlier makes it; each corner's maker.
        std::vector<std::uint32_t> maker(corners);
        std::atomic<bool> sound(true);
        tbb::parallel_for(Range(0, m_vertices, 1 << 12), [&](const Range& r) {
            std::vector<std::pair<std::int32_t, std::uint32_t>> around;
            for (std::size_t v = r.begin(); v < r.end() && sound; ++v) {
                around.clear();
                for (std::uint32_t i = start[v]; i < start[v + 1]; ++i) around.emplace_back(high(order[i]), order[i]);
                std::sort(around.begin(), around.end());
                for (std::size_t i = 0; i < around.size(); ++i) {
                    const std::uint32_t c = around[i].second;
                    maker[c] = c;
                    if (i == 0 || around[i - 1].first != around[i].first) continue;
                    const std::uint32_t earlier = around[i - 1].second;
                    if ((i > 1 && around[i - 2].first == around[i].first) || from(earlier) == from(c)) sound = false;
                    maker[c] = earlier;
                }
            }
        });
        if (!sound) return false;
        // The edges in the order their makers come.
        const std::size_t chunks = (corners + kGrain - 1) / kGrain;
        std::vector<std::uint32_t> before(chunks + 1, 0);
        tbb::parallel_for(std::size_t(0), chunks, [&](std::size_t k) {
            std::uint32_t made = 0;
            for (std::size_t c = k * kGrain; c < std::min(corners, (k + 1) * kGrain); ++c) made += maker[c] == c ? 1 : 0;
            before[k + 1] = made;
        });
        for (std::size_t k = 0; k < chunks; ++k) before[k + 1] += before[k];
        m_halfedge.resize(corners);
        // The mesh's arrays are made (their links unset) while the edges are numbered.
        tbb::task_group made;
        made.run([&] { m_mesh.resize(m_vertices, before[chunks], corners / 3); });
        tbb::parallel_for(std::size_t(0), chunks, [&](std::size_t k) {
            std::int32_t edge = std::int32_t(before[k]);
            for (std::size_t c = k * kGrain; c < std::min(corners, (k + 1) * kGrain); ++c)
                if (maker[c] == c) m_halfedge[c] = 2 * edge++;
        });
        made.wait();
        OpenMeshUtility::Mesh& mesh = m_mesh;
        tbb::parallel_for(Range(0, corners, kGrain), [&](const Range& r) {
            for (std::size_t c = r.begin(); c < r.end(); ++c) {
                if (maker[c] != c) {
                    m_halfedge[c] = m_halfedge[maker[c]] ^ 1;
                    continue;
                }
                mesh.set_vertex_handle(halfedge(m_halfedge[c]), OpenMesh::VertexHandle(to(c)));
                mesh.set_vertex_handle(halfedge(m_halfedge[c] + 1), OpenMesh::VertexHandle(from(c)));
            }
        });
        return true;
    }

    // The links, faces and vertices' half-edges; false where a vertex is not one fan.
    bool link()
    {
        const std::size_t corners = m_corner.size();
        std::vector<std::atomic<std::int32_t>> boundaryOut(m_vertices), lastCorner(m_vertices);
        std::vector<std::atomic<std::uint32_t>> faces(m_vertices);
        for (std::size_t v = 0; v < m_vertices; ++v) {
            boundaryOut[v].store(-1, std::memory_order_relaxed);
            lastCorner[v].store(-1, std::memory_order_relaxed);
            faces[v].store(0, std::memory_order_relaxed);
        }
        std::atomic<bool> sound(true);
        OpenMeshUtility::Mesh& mesh = m_mesh;
        // Each half-edge of a face is given its face and next link (and its next the previous
        // link) by its one corner: no two corners write one place.
        tbb::parallel_for(Range(0, corners, kGrain), [&](const Range& r) {
            for (std::size_t c = r.begin(); c < r.end(); ++c) {
                const OpenMesh::HalfedgeHandle h = halfedge(m_halfedge[c]);
                mesh.set_face_handle(h, OpenMesh::FaceHandle(int(c / 3)));
                mesh.set_next_halfedge_handle(h, halfedge(m_halfedge[c % 3 == 2 ? c - 2 : c + 1]));
                const std::size_t v = std::size_t(from(c));
                faces[v].fetch_add(1, std::memory_order_relaxed);
                std::int32_t last = lastCorner[v].load(std::memory_order_relaxed);
                while (last < std::int32_t(c) && !lastCorner[v].compare_exchange_weak(last, std::int32_t(c))) {
                }
            }
        });
        // Each boundary side leaves one vertex; a vertex that two leave is more than one fan.
        const std::size_t edges = mesh.n_edges();
        tbb::parallel_for(Range(0, edges, kGrain), [&](const Range& r) {
            for (std::size_t e = r.begin(); e < r.end(); ++e) {
                const int h = int(2 * e + 1);
                if (faceOf(h) >= 0) continue;
                std::int32_t none = -1;
                if (!boundaryOut[std::size_t(endOf(h - 1))].compare_exchange_strong(none, std::int32_t(h))) sound = false;
            }
        });
        if (!sound) return false;
        // Each boundary side leads to the one that leaves its end.
        tbb::parallel_for(Range(0, edges, kGrain), [&](const Range& r) {
            for (std::size_t e = r.begin(); e < r.end(); ++e) {
                const int h = int(2 * e + 1);
                if (faceOf(h) < 0)
                    mesh.set_next_halfedge_handle(
                        halfedge(h), halfedge(boundaryOut[std::size_t(endOf(h))].load(std::memory_order_relaxed)));
            }
        });
        m_vertexOut.assign(m_vertices, -1);
        tbb::parallel_for(Range(0, m_vertices, kGrain), [&](const Range& r) {
            for (std::size_t v = r.begin(); v < r.end() && sound; ++v) {
                const std::int32_t out = boundaryOut[v].load(std::memory_order_relaxed);
                const std::int32_t last = lastCorner[v].load(std::memory_order_relaxed);
                if (last < 0) continue;
                const std::int32_t first = out >= 0 ? out : m_halfedge[std::size_t(last)];
                m_vertexOut[v] = first;
                // One turn round the vertex meets all its faces when they are one fan.
                std::uint32_t met = 0;
                std::int32_t around = first;
                do {
                    met += faceOf(around) >= 0 ? 1 : 0;
                    around = nextOf(around ^ 1);
                } while (around != first && met <= faces[v].load(std::memory_order_relaxed));
                if (met != faces[v].load(std::memory_order_relaxed)) sound = false;
            }
        });
        return sound;
    }

    static OpenMesh::HalfedgeHandle halfedge(std::int32_t h) { return OpenMesh::HalfedgeHandle(int(h)); }
    // A half-edge's face, next half-edge and end as the mesh holds them now (-1: not set).
    std::int32_t faceOf(int h) const { return m_mesh.face_handle(halfedge(h)).idx(); }
    std::int32_t nextOf(int h) const { return m_mesh.next_halfedge_handle(halfedge(h)).idx(); }
    std::int32_t endOf(int h) const { return m_mesh.to_vertex_handle(halfedge(h)).idx(); }

    std::int32_t from(std::size_t c) const { return m_corner[c]; }
    std::int32_t to(std::size_t c) const { return m_corner[c % 3 == 2 ? c - 2 : c + 1]; }
    std::int32_t low(std::size_t c) const { return std::min(from(c), to(c)); }
    std::int32_t high(std::size_t c) const { return std::max(from(c), to(c)); }

    OpenMeshUtility::Mesh& m_mesh;
    const std::vector<std::int32_t>& m_corner;
    const std::size_t m_vertices;
    std::vector<std::int32_t> m_halfedge; // of each corner: from it to the next corner
    std::vector<std::int32_t> m_vertexOut;
};

} // namespace

bool addFacesAtOnce(OpenMeshUtility::Mesh& mesh, const FaceCorners& faces)
{
    if (mesh.n_edges() != 0 || mesh.n_faces() != 0) return false;
    // Half-edges and corners are numbered in 32 bits.
    if (mesh.n_vertices() > std::size_t(std::numeric_limits<std::int32_t>::max())) return false;
    std::vector<std::int32_t> fanned;
    const std::vector<std::int32_t>& triangles = triangulate(faces, std::int32_t(mesh.n_vertices()), fanned);
    if (triangles.size() > std::size_t(std::numeric_limits<std::int32_t>::max() / 2)) return false;
    Links links(mesh, triangles);
    if (!links.build()) return false;
    links.finish();
    return true;
}

} // namespace Topology
} // namespace Zenthor
