#include "platform/kvx/graphics/SeamStitch.h"

#include "platform/kvx/devices/Buffers.h"
#include "platform/kvx/graphics/SurfaceClosure.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

namespace KVX {
namespace Graphics {

namespace {

// A position by the bits of its coordinates; + 0 makes -0 and 0 one key.
using Point = std::array<std::uint32_t, 3>;

Point PointOf(const float* p)
{
    Point k;
    const float c[3] = {p[0] + 0.0f, p[1] + 0.0f, p[2] + 0.0f};
    std::memcpy(k.data(), c, sizeof k);
    return k;
}

void Coordinates(const Point& k, double p[3])
{
    float c[3];
    std::memcpy(c, k.data(), sizeof c);
    for (int i = 0; i < 3; ++i)
        p[i] = c[i];
}

// A mesh's directed edges that no triangle of it runs back along: each triangle lies on the
// left of its own, so they run round its open borders.
struct OpenEdges {
    std::vector<std::uint32_t> from, to;
    std::vector<Point> fromAt, toAt;
    std::vector<std::array<float, 3>> fromNormal; // empty for a mesh without normals
};

OpenEdges OpenEdgesOf(const Devices::SimpleMesh& mesh)
{
    OpenEdges open;
    const Devices::AVertexBuffer* vb = mesh.VertexBuffer();
    const Devices::AIndexBuffer* ib = mesh.IndexBuffer();
    if (!vb || !vb->Data() || !ib || !ib->Data() || mesh.PrimitiveType() != Devices::PT_TriangleList ||
        !(vb->Format() & Devices::VF_Position) || vb->Stride() < 3)
        return open;
    const std::uint32_t vertices = vb->VertexCount(), count = ib->IndexCount() / 3 * 3;
    std::vector<std::uint32_t> corners(count);
    for (std::uint32_t i = 0; i < count; ++i)
        if ((corners[i] = ib->Index(i)) >= vertices)
            return open;
    DirectedEdges edges = OpenDirectedEdges(corners, vertices);
    open.from = std::move(edges.from);
    open.to = std::move(edges.to);
    const float* words = vb->Data();
    const unsigned stride = vb->Stride();
    const int normal = Devices::AttributeOffset(vb->Format(), Devices::VF_Normal);
    for (std::size_t e = 0; e < open.from.size(); ++e) {
        const std::uint32_t a = open.from[e];
        open.fromAt.push_back(PointOf(words + std::size_t(a) * stride));
        open.toAt.push_back(PointOf(words + std::size_t(open.to[e]) * stride));
        if (normal >= 0 && unsigned(normal) + 3 <= stride) {
            const float* n = words + std::size_t(a) * stride + normal;
            open.fromNormal.push_back({n[0], n[1], n[2]});
        }
    }
    return open;
}

// One open edge of one mesh.
struct Edge {
    Point from, to;
    std::uint32_t mesh, index;
};

// The longest chain of a finer mesh's border filled against one edge, and the walk's budget
// for one call (far above what a frame of cells needs).
constexpr std::size_t kLongestChain = 4096;

// How far a chain's vertices may lie from the edge they close against: a share of its length
// and a few of the chain's own edges. A slit between levels is flat (a level's border lies
// within its error of the finer one's, which may zigzag across the seam by an edge or so); a
// hole or a border turned round a corner is not.
constexpr double kSlitShare = 0.25, kSlitEdges = 1.5;

double Distance2(const Point& a, const Point& b)
{
    double pa[3], pb[3];
    Coordinates(a, pa);
    Coordinates(b, pb);
    return (pa[0] - pb[0]) * (pa[0] - pb[0]) + (pa[1] - pb[1]) * (pa[1] - pb[1]) + (pa[2] - pb[2]) * (pa[2] - pb[2]);
}

// Whether p lies within `reach` of the segment from a to b.
bool NearEdge(const Point& a, const Point& b, const Point& p, double reach)
{
    double pa[3], pb[3], pp[3];
    Coordinates(a, pa);
    Coordinates(b, pb);
    Coordinates(p, pp);
    double d[3], w[3];
    for (int i = 0; i < 3; ++i) {
        d[i] = pb[i] - pa[i];
        w[i] = pp[i] - pa[i];
    }
    const double l2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (!(l2 > 0.0) || !std::isfinite(l2) || !std::isfinite(reach))
        return false;
    const double t = std::max(0.0, std::min(1.0, (w[0] * d[0] + w[1] * d[1] + w[2] * d[2]) / l2));
    double off2 = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double o = w[i] - t * d[i];
        off2 += o * o;
    }
    return off2 <= reach * reach;
}

// Whether the fan's triangle from the chain's start over the chain's edge `side` (reversed)
// faces the way the normals at the chain's start and at the edge's start point; true for a mesh
// without normals.
bool FacesAlong(const OpenEdges& fine, const Edge& start, const Edge& side)
{
    if (fine.fromNormal.size() != fine.from.size())
        return true;
    double a[3], b[3], c[3];
    Coordinates(start.from, a);
    Coordinates(side.to, b);
    Coordinates(side.from, c);
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    double along = 0.0;
    for (const Edge* e : {&start, &side})
        for (int k = 0; k < 3; ++k)
            along += n[k] * fine.fromNormal[e->index][k];
    return along > 0.0;
}

std::vector<std::vector<std::uint32_t>> Stitch(const std::vector<const OpenEdges*>& meshes)
{
    std::vector<std::vector<std::uint32_t>> fans(meshes.size());
    std::vector<Edge> edges;
    for (std::uint32_t m = 0; m < meshes.size(); ++m)
        if (meshes[m])
            for (std::uint32_t i = 0; i < meshes[m]->from.size(); ++i)
                edges.push_back({meshes[m]->fromAt[i], meshes[m]->toAt[i], m, i});
    if (edges.empty())
        return fans;
    const auto byEnds = [](const Edge& x, const Edge& y) {
        return std::tie(x.from, x.to, x.mesh) < std::tie(y.from, y.to, y.mesh);
    };
    std::sort(edges.begin(), edges.end(), byEnds);
    // An edge that other meshes run back along as often as it is run is closed. Where three
    // cells meet at a corner, two may run one way and one back: which pair meets is unknown, so
    // all of them stay open to be tried.
    const auto runs = [&](const Point& from, const Point& to) {
        return std::equal_range(edges.begin(), edges.end(), Edge{from, to, 0, 0},
                                [](const Edge& x, const Edge& y) { return std::tie(x.from, x.to) < std::tie(y.from, y.to); });
    };
    std::vector<Edge> open;
    for (const Edge& e : edges) {
        const auto back = runs(e.to, e.from), same = runs(e.from, e.to);
        const bool othersBack = std::any_of(back.first, back.second, [&](const Edge& b) { return b.mesh != e.mesh; });
        if (!othersBack || back.second - back.first != same.second - same.first)
            open.push_back(e);
    }
    // The open edges leaving a point in one mesh.
    const auto byStart = [](const Edge& x, const Edge& y) { return std::tie(x.from, x.mesh) < std::tie(y.from, y.mesh); };
    std::sort(open.begin(), open.end(), byStart);
    std::size_t budget = kLongestChain * 4 + 16 * open.size();
    std::vector<const Edge*> chain;
    for (const Edge& e : open) {
        // The edge runs from b to a; a finer mesh beside it runs from a to b, through points
        // of its own that this mesh lacks.
        auto start = std::lower_bound(open.begin(), open.end(), Edge{e.to, {}, 0, 0}, byStart);
        bool filled = false;
        for (; start != open.end() && start->from == e.to && !filled && budget > 0; ++start) {
            if (start->mesh == e.mesh)
                continue;
            chain.assign(1, &*start);
            const double length = std::sqrt(Distance2(e.from, e.to));
            double longest = std::sqrt(Distance2(start->from, start->to));
            bool reached = false;
            while (!reached && chain.size() < kLongestChain && budget > 0) {
                --budget;
                const Edge& last = *chain.back();
                longest = std::max(longest, std::sqrt(Distance2(last.from, last.to)));
                if (last.to == e.from) {
                    reached = true;
                    break;
                }
                if (last.to == e.to || !NearEdge(e.from, e.to, last.to, kSlitShare * length + kSlitEdges * longest))
                    break;
                const auto next = std::lower_bound(open.begin(), open.end(), Edge{last.to, {}, last.mesh, 0}, byStart);
                if (next == open.end() || next->from != last.to || next->mesh != last.mesh)
                    break;
                chain.push_back(&*next);
            }
            if (!reached || chain.size() < 2)
                continue;
            // The slit's outline runs a, b, then the chain back to a: a fan from a. Where the
            // chain zigzags across the edge, the outline crosses itself: the triangles turned
            // away from the surface lie where both cells already cover it and are left out, or
            // they would show their back.
            const OpenEdges& fine = *meshes[start->mesh];
            std::vector<std::uint32_t>& fan = fans[start->mesh];
            const std::uint32_t a = fine.from[chain.front()->index];
            for (std::size_t i = chain.size() - 1; i >= 1; --i)
                if (FacesAlong(fine, *chain.front(), *chain[i]))
                    fan.insert(fan.end(), {a, fine.to[chain[i]->index], fine.from[chain[i]->index]});
            filled = true;
        }
    }
    return fans;
}

// Each mesh's open edges and its last stitch, while the mesh is drawn.
struct Cached {
    HeldMesh held;
    OpenEdges open;
    std::vector<std::uint32_t> fan;
    Objects::AutoPtr<Devices::SimpleMesh> stitch;
};

// What a mesh drew with in one call: the mesh, its buffers and their change counters.
using Drawn = std::tuple<const void*, const void*, const void*, std::uint64_t, std::uint64_t>;

Drawn DrawnOf(const Devices::SimpleMesh* mesh)
{
    if (!mesh || !mesh->VertexBuffer() || !mesh->IndexBuffer())
        return Drawn(mesh, nullptr, nullptr, 0, 0);
    return Drawn(mesh, mesh->VertexBuffer(), mesh->IndexBuffer(), mesh->VertexBuffer()->Revision(),
                 mesh->IndexBuffer()->Revision());
}

// The stitches of a recent call: a frame like the one before (no level changed) costs a
// comparison.
struct Recent {
    std::vector<Drawn> drawn;
    std::vector<Objects::AutoPtr<Devices::SimpleMesh>> stitches;
};

struct Cache {
    std::mutex lock;
    std::map<const Devices::SimpleMesh*, Cached> meshes;
    std::vector<Recent> recent; // newest last; their meshes are held in `meshes`
    unsigned calls = 0;
};

constexpr std::size_t kRecentCalls = 4;

Cache& TheCache()
{
    static Cache* cache = new Cache;
    return *cache;
}

} // namespace

std::vector<std::vector<std::uint32_t>> StitchSeams(const std::vector<const Devices::SimpleMesh*>& meshes)
{
    std::vector<OpenEdges> open;
    open.reserve(meshes.size());
    std::vector<const OpenEdges*> edges;
    for (const Devices::SimpleMesh* mesh : meshes) {
        open.push_back(mesh ? OpenEdgesOf(*mesh) : OpenEdges());
        edges.push_back(&open.back());
    }
    return Stitch(edges);
}

std::vector<Objects::AutoPtr<Devices::SimpleMesh>> SeamStitches(const std::vector<Devices::SimpleMesh*>& meshes)
{
    std::vector<Objects::AutoPtr<Devices::SimpleMesh>> stitches(meshes.size());
    Cache& cache = TheCache();
    std::vector<Objects::AutoPtr<Devices::SimpleMesh>> released; // let go outside the lock
    std::lock_guard<std::mutex> hold(cache.lock);
    // Meshes nobody draws any more are let go, and the calls that drew them forgotten.
    if (++cache.calls % 32 == 0) {
        for (auto it = cache.meshes.begin(); it != cache.meshes.end();) {
            if (it->second.held.mesh->RefCount() <= 1) {
                released.push_back(it->second.held.mesh);
                it = cache.meshes.erase(it);
                cache.recent.clear();
            } else {
                ++it;
            }
        }
    }
    std::vector<Drawn> drawn;
    drawn.reserve(meshes.size());
    for (const Devices::SimpleMesh* mesh : meshes)
        drawn.push_back(DrawnOf(mesh));
    for (auto it = cache.recent.begin(); it != cache.recent.end(); ++it)
        if (it->drawn == drawn) {
            std::rotate(it, it + 1, cache.recent.end());
            return cache.recent.back().stitches;
        }
    std::vector<Cached*> entries;
    std::vector<const OpenEdges*> edges;
    for (Devices::SimpleMesh* mesh : meshes) {
        Cached* entry = nullptr;
        if (mesh && mesh->VertexBuffer() && mesh->IndexBuffer()) {
            Cached& c = cache.meshes[mesh];
            if (!c.held.Same(mesh)) {
                c = Cached();
                c.held = {mesh, mesh->VertexBuffer(), mesh->IndexBuffer(), mesh->VertexBuffer()->Revision(),
                          mesh->IndexBuffer()->Revision()};
                c.open = OpenEdgesOf(*mesh);
            }
            entry = &c;
        }
        entries.push_back(entry);
        edges.push_back(entry ? &entry->open : nullptr);
    }
    std::vector<std::vector<std::uint32_t>> fans = Stitch(edges);
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        Cached* c = entries[i];
        if (!c || fans[i].empty())
            continue;
        if (!c->stitch || c->fan != fans[i]) {
            Devices::IndexBufferBuilder builder(std::uint32_t(fans[i].size()));
            builder.SetIndices(fans[i].data(), std::uint32_t(fans[i].size()));
            Objects::AutoPtr<Devices::AIndexBuffer> ib(builder.Build());
            c->stitch = ib ? Devices::SimpleMesh::Create(c->held.vertices.get(), ib.get(), Devices::PT_TriangleList) : nullptr;
            c->fan = std::move(fans[i]);
        }
        stitches[i] = c->stitch;
    }
    if (cache.recent.size() >= kRecentCalls)
        cache.recent.erase(cache.recent.begin());
    cache.recent.push_back({std::move(drawn), stitches});
    return stitches;
}

} // namespace Graphics
} // namespace KVX
