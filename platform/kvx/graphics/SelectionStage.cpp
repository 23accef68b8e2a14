#include "platform/kvx/graphics/SelectionStage.h"

#include "platform/kvx/graphics/GeometryNode.h"
#include "platform/kvx/graphics/GroupNode.h"
#include "common/HugePages.h"
#include "platform/kvx/graphics/RayBox.h"
#include "platform/kvx/graphics/RayKernels.h"
#include "platform/kvx/graphics/SettledScene.h"
#include "platform/kvx/graphics/TriangleBVH.h"
#include "platform/kvx/devices/Buffers.h"
#include "platform/kvx/devices/DrawContext.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <utility>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace KVX {
namespace Graphics {

using Objects::ADevMatrix;
using Objects::AutoPtr;
using Objects::UString;
using D3 = vec3<double>;

namespace StageParameterNames {
const UString* World() { static const UString* n = Objects::Intern(L"World"); return n; }
const UString* Camera() { static const UString* n = Objects::Intern(L"Camera"); return n; }
const UString* SelectionContext() { static const UString* n = Objects::Intern(L"Selection Context"); return n; }
const UString* SelectionRegion() { static const UString* n = Objects::Intern(L"Selection Region"); return n; }
const UString* IntersectionList() { static const UString* n = Objects::Intern(L"Intersection List"); return n; }
const UString* Agents() { static const UString* n = Objects::Intern(L"List of Agents"); return n; }
const UString* AgentNames() { static const UString* n = Objects::Intern(L"List of Agent Strings"); return n; }
} // namespace StageParameterNames

namespace {

struct M4 {
    double m[16];
    explicit M4(const mat4<float>& a) { for (int i = 0; i < 16; ++i) m[i] = a.m[i]; }
    M4() : m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}
    static M4 mul(const M4& a, const M4& b)
    {
        M4 r;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                double s = 0;
                for (int k = 0; k < 4; ++k)
                    s += a.m[4 * i + k] * b.m[4 * k + j];
                r.m[4 * i + j] = s;
            }
        return r;
    }
    void apply(const D3& p, double w, double out[4]) const
    {
        for (int j = 0; j < 4; ++j)
            out[j] = p.x * m[j] + p.y * m[4 + j] + p.z * m[8 + j] + w * m[12 + j];
    }
    D3 point(const D3& p) const { double o[4]; apply(p, 1.0, o); return D3(o[0], o[1], o[2]); }
    D3 vector(const D3& v) const { double o[4]; apply(v, 0.0, o); return D3(o[0], o[1], o[2]); }
};

bool invert(const M4& a, M4& out)
{
    return Objects::InvertMatrix4d(a.m, out.m);
}

D3 sub(const D3& a, const D3& b) { return D3(a.x - b.x, a.y - b.y, a.z - b.z); }
D3 cross(const D3& a, const D3& b) { return D3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x); }
double dot(const D3& a, const D3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 unit(const D3& a)
{
    const double l = std::sqrt(dot(a, a));
    return l > 0 ? D3(a.x / l, a.y / l, a.z / l) : a;
}

// World box of a hierarchy's triangles placed by a matrix.
Objects::SBox3 placedBox(const Objects::SBox3& b, const M4& model)
{
    Objects::SBox3 wb = Objects::SBox3::Empty();
    for (int i = 0; i < 8; ++i)
        wb.Rebox(model.point(D3((i & 1) ? b.maxX : b.minX, (i & 2) ? b.maxY : b.minY, (i & 4) ? b.maxZ : b.minZ)));
    return wb;
}

Objects::SBox3 placedBounds(const TriangleBVH& bvh, const M4& model)
{
    return placedBox(bvh.Bounds(), model);
}

// Whether a hierarchy's triangles lie in a box (its bounds are rounded outwards); false for a
// box that is empty or not finite.
bool boxHolds(const Objects::SBox3& box, const TriangleBVH& bvh)
{
    if (box.IsEmpty())
        return false;
    const Objects::SBox3 b = bvh.Bounds();
    const double lo[3] = {box.minX, box.minY, box.minZ}, hi[3] = {box.maxX, box.maxY, box.maxZ};
    const double blo[3] = {b.minX, b.minY, b.minZ}, bhi[3] = {b.maxX, b.maxY, b.maxZ};
    double size = 0, mag = 0;
    for (int a = 0; a < 3; ++a) {
        size = std::max(size, hi[a] - lo[a]);
        mag = std::max(mag, std::max(std::fabs(lo[a]), std::fabs(hi[a])));
    }
    const double pad = 1e-6 * size + 1e-7 * mag;
    if (!std::isfinite(pad))
        return false;
    for (int a = 0; a < 3; ++a)
        if (!(blo[a] >= lo[a] - pad) || !(bhi[a] <= hi[a] + pad))
            return false;
    return true;
}

// The mesh nodes of a node and its children whose triangle hierarchies are not built yet.
void UnbuiltPickTriangles(ARenderNode* node, int type, std::vector<ARenderNode*>& unbuilt)
{
    if (!node || !node->IsPickable())
        return;
    if ((node->PickKind() & type) && dynamic_cast<GeometryNode*>(node) && !node->BuiltPickTriangles())
        unbuilt.push_back(node);
    if (auto* group = Objects::InterfaceCast<BaseGroupNode>(node))
        for (const auto& child : group->Children())
            UnbuiltPickTriangles(child.get(), type, unbuilt);
}

// Builds the triangle hierarchies not built yet of the meshes in the cells, on every processor:
// the first pick over a large model would otherwise build them one after another.
// The mesh nodes of a node and its children that a pick of the type asks.
std::size_t PickMeshes(ARenderNode* node, int type)
{
    if (!node || !node->IsPickable())
        return 0;
    std::size_t count = (node->PickKind() & type) && dynamic_cast<GeometryNode*>(node) ? 1 : 0;
    if (auto* group = Objects::InterfaceCast<BaseGroupNode>(node))
        for (const auto& child : group->Children())
            count += PickMeshes(child.get(), type);
    return count;
}

// The share built so far is told on the calling thread, after each mesh it built itself.
void BuildPickTriangles(const std::vector<const ISpatialCell*>& cells, int type,
                        const std::function<void(float)>& told = {})
{
    std::vector<ARenderNode*> unbuilt;
    for (const ISpatialCell* cell : cells)
        for (int i = 0; i < cell->MemberCount(); ++i)
            UnbuiltPickTriangles(cell->Member(i), type, unbuilt);
    if (unbuilt.size() > 1) {
        const std::thread::id caller = std::this_thread::get_id();
        std::atomic<std::size_t> built{0};
        tbb::parallel_for(std::size_t(0), unbuilt.size(), [&](std::size_t k) {
            unbuilt[k]->PickTriangles();
            const std::size_t now = ++built;
            if (told && std::this_thread::get_id() == caller)
                told(float(now) / float(unbuilt.size()));
        });
    }
    if (told)
        told(1.0f);
}

} // namespace

// Everything one run needs, fixed at its start.
struct SelectionStage::Pass {
    // A region's run tells the share of its meshes walked (of those its cells hold) after each.
    const std::function<void(float)>* told = nullptr;
    std::size_t meshes = 0, walked = 0;
    Devices::SelectionContext* context = nullptr;
    Devices::IIntersectionList* list = nullptr;
    HitReceiver* receiver = nullptr; // takes the hits instead of the list when set
    std::uint64_t membership = 0;    // the world's membership revision at the start
    std::uint64_t scene = 0, buffers = 0; // the scene revision and the buffers' writes then
    Devices::ISelectionRegion2D* region2D = nullptr;
    Devices::RayRegion* ray = nullptr;
    Devices::SphereRegion* sphere = nullptr;
    // The camera's matrices, kept by the stage's caches.
    const M4* view = nullptr;
    const M4* viewProj = nullptr;
    bool perspective = true;
    D3 eye, viewDir;
    double width = 0, height = 0;
    // The pick ray of a point region or a ray region (world space).
    bool hasRay = false;
    D3 rayOrigin, rayDir;
    double rayTMin = 0, rayTMax = std::numeric_limits<double>::infinity();
    // The part of the ray inside the box of the world's triangles, once it is known.
    struct Clip {
        bool known = false, meets = false;
        double t0 = 0, t1 = 0, diagonal = 0;
    } worldClip;
    int added = 0;
    // The last node whose triangles were tested, and their world box.
    const ARenderNode* trianglesNode = nullptr;
    const TriangleBVH* trianglesBVH = nullptr;
    M4 trianglesModel;
    // World box of those triangles.
    Objects::SBox3 trianglesBox() const { return placedBounds(*trianglesBVH, trianglesModel); }

    // Screen point (pixels, y down) of a world point; false behind the eye.
    bool project(const D3& world, D3& screen) const
    {
        double c[4];
        viewProj->apply(world, 1.0, c);
        if (!(c[3] > 1e-12) || !std::isfinite(c[3]))
            return false;
        screen = D3((c[0] / c[3] * 0.5 + 0.5) * width, (0.5 - c[1] / c[3] * 0.5) * height, c[2] / c[3]);
        return std::isfinite(screen.x) && std::isfinite(screen.y);
    }
    double depth(const D3& world) const { return view->point(world).z; }
    // Screen rectangle of a box under a matrix; false when a corner is behind the eye.
    bool screenRect(const Objects::SBox3& box, const M4& model, double& x0, double& y0, double& x1, double& y1) const
    {
        x0 = y0 = std::numeric_limits<double>::infinity();
        x1 = y1 = -x0;
        for (int i = 0; i < 8; ++i) {
            const D3 p((i & 1) ? box.maxX : box.minX, (i & 2) ? box.maxY : box.minY, (i & 4) ? box.maxZ : box.minZ);
            D3 s;
            if (!project(model.point(p), s))
                return false;
            x0 = std::min(x0, s.x);
            y0 = std::min(y0, s.y);
            x1 = std::max(x1, s.x);
            y1 = std::max(y1, s.y);
        }
        return true;
    }
    // Whether the ball meets the box under the matrix (the box's world box), and whether
    // it holds every corner.
    bool ballMeetsBox(const Objects::SBox3& box, const M4& model, bool& inside) const
    {
        const D3 c(sphere->Centre().x, sphere->Centre().y, sphere->Centre().z);
        const double r2 = double(sphere->SquaredRadius());
        Objects::SBox3 wb = Objects::SBox3::Empty();
        inside = true;
        for (int i = 0; i < 8; ++i) {
            const D3 p = model.point(D3((i & 1) ? box.maxX : box.minX, (i & 2) ? box.maxY : box.minY,
                                        (i & 4) ? box.maxZ : box.minZ));
            wb.Rebox(p);
            const D3 d = sub(p, c);
            if (dot(d, d) > r2)
                inside = false;
        }
        const double q[3] = {c.x, c.y, c.z}, lo[3] = {wb.minX, wb.minY, wb.minZ}, hi[3] = {wb.maxX, wb.maxY, wb.maxZ};
        double d2 = 0;
        for (int a = 0; a < 3; ++a) {
            const double e = q[a] < lo[a] ? lo[a] - q[a] : (q[a] > hi[a] ? q[a] - hi[a] : 0.0);
            d2 += e * e;
        }
        return d2 <= r2;
    }
    bool ballMeetsTriangle(const D3& a, const D3& b, const D3& c) const
    {
        const D3 p(sphere->Centre().x, sphere->Centre().y, sphere->Centre().z);
        const D3 q = closestOnTriangle(p, a, b, c);
        const D3 d = sub(q, p);
        return dot(d, d) <= double(sphere->SquaredRadius());
    }
    // Closest point of a triangle to a point (regions of the triangle's Voronoi diagram).
    static D3 closestOnTriangle(const D3& p, const D3& a, const D3& b, const D3& c)
    {
        auto along = [](const D3& o, const D3& d, double t) { return D3(o.x + t * d.x, o.y + t * d.y, o.z + t * d.z); };
        const D3 ab = sub(b, a), ac = sub(c, a), ap = sub(p, a);
        const double d1 = dot(ab, ap), d2 = dot(ac, ap);
        if (d1 <= 0 && d2 <= 0)
            return a;
        const D3 bp = sub(p, b);
        const double d3 = dot(ab, bp), d4 = dot(ac, bp);
        if (d3 >= 0 && d4 <= d3)
            return b;
        const double vc = d1 * d4 - d3 * d2;
        if (vc <= 0 && d1 >= 0 && d3 <= 0)
            return along(a, ab, d1 / (d1 - d3));
        const D3 cp = sub(p, c);
        const double d5 = dot(ab, cp), d6 = dot(ac, cp);
        if (d6 >= 0 && d5 <= d6)
            return c;
        const double vb = d5 * d2 - d1 * d6;
        if (vb <= 0 && d2 >= 0 && d6 <= 0)
            return along(a, ac, d2 / (d2 - d6));
        const double va = d3 * d6 - d5 * d4;
        if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
            return along(b, sub(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6)));
        const double sum = va + vb + vc;
        if (!(std::fabs(sum) > 0))
            return a; // degenerate: any corner
        const double v = vb / sum, w = vc / sum;
        return D3(a.x + ab.x * v + ac.x * w, a.y + ab.y * v + ac.y * w, a.z + ab.z * v + ac.z * w);
    }
    bool frontFacing(const D3& a, const D3& b, const D3& c) const
    {
        const D3 n = cross(sub(b, a), sub(c, a));
        const D3 toEye = perspective ? sub(eye, a) : D3(-viewDir.x, -viewDir.y, -viewDir.z);
        return dot(n, toEye) > 0;
    }
};

namespace {

// Slab test of a pick ray against boxes (a miss is certain; boxes are padded by their owner).
struct RaySlabs {
    double o[3], inv[3], tMin, tMax;
    bool parallel[3];
    RaySlabs(const D3& origin, const D3& dir, double t0, double t1) : tMin(t0), tMax(t1)
    {
        const double od[3] = {origin.x, origin.y, origin.z}, dd[3] = {dir.x, dir.y, dir.z};
        for (int a = 0; a < 3; ++a) {
            o[a] = od[a];
            inv[a] = 1.0 / dd[a];
            parallel[a] = std::isinf(inv[a]);
        }
    }
    bool meets(const double lo[3], const double hi[3]) const
    {
        double entry;
        return meets(lo, hi, entry);
    }
    // The same, with the distance at which the ray enters the box.
    bool meets(const double lo[3], const double hi[3], double& entry) const
    {
        double& t0 = entry;
        t0 = tMin;
        double t1 = tMax;
        for (int a = 0; a < 3; ++a) {
            if (parallel[a]) {
                if (o[a] < lo[a] || o[a] > hi[a])
                    return false;
                continue;
            }
            double ta = (lo[a] - o[a]) * inv[a], tb = (hi[a] - o[a]) * inv[a];
            if (ta > tb)
                std::swap(ta, tb);
            t0 = std::max(t0, ta);
            t1 = std::min(t1, tb);
        }
        return !(t0 > t1);
    }
};

bool isIdentity(const mat4<float>& m)
{
    for (int i = 0; i < 16; ++i)
        if (m.m[i] != ((i % 5 == 0) ? 1.0f : 0.0f))
            return false;
    return true;
}

} // namespace

struct alignas(64) SelectionStage::Caches {
    // The stage's own entity agent, held: while it is the only agent, the agents need no asking.
    AutoPtr<AAgent> ownAgent;

    // What every pick reads comes first, together: the world as the caches know it, the box
    // of its triangles, and the camera.
    const Objects::IWorld* world = nullptr;
    std::uint64_t membership = 0, scene = 0, buffers = 0;
    RTCScene worldScene = nullptr; // the kernels' scene of the triangle members (below)
    bool worldDirty = true;
    // Every cell is made of triangle members in the scene: a pick's hits are those of
    // hitInstances alone.
    bool allInScene = false;
    double worldLo[3], worldHi[3];
    // The camera's matrices and their inverses, for the matrices they were made from.
    bool cameraValid = false, cameraOk = false;
    float viewFrom[16], projFrom[16];
    M4 invViewProj;
    D3 eye, viewDir; // from invView
    M4 view, viewProj, invView;

    // The world's cells and their members, for pick rays: a member known to be picked by its
    // triangles alone is passed over when the ray misses its box, and so is a cell made only of
    // such members. Kept while the world's membership and the scene revision stay.
    enum Kind : std::uint8_t { Unknown, Triangles, Other };
    struct Member {
        ARenderNode* node;
        Kind kind;
        std::uint32_t cell;
        std::int32_t chain = -1; // the groups it was taken out of (-1: a member of the cell itself)
        // Its triangles as they were learnt (null: not built yet), and the padded box of them in
        // the world; for a node of a group taken apart, the box of its own that holds them.
        const TriangleBVH* bvh = nullptr;
        std::uint64_t serial = 0;
        Objects::SBox3 model;
        double lo[3], hi[3];
    };
    // A cell member that is a group without picks of its own, made only of such groups and of
    // triangle meshes whose boxes hold their triangles, stands for its meshes: each is picked
    // along the ray as the walk through the groups picks it, once the ray meets its box. Those
    // placed as built, their triangles known, are in the kernels' scene as the cell's own
    // triangle members are: the kernels then meet the pick ray itself, as each mesh's own pick
    // does (from another start). The others stay out of it: an instance's placement in single
    // precision may lose a ray through a corner that the walk's placement in double keeps.
    struct Chain {
        std::vector<ARenderNode*> groups;  // from the cell's member down
        std::vector<ADevMatrix> matrices; // theirs, as the walk makes them
        ADevMatrix parent;                // the matrix their nodes are placed under
    };
    std::vector<Chain> chains;
    // Every group taken apart, with its child count then.
    std::vector<std::pair<BaseGroupNode*, int>> groups;
    ADevMatrix parentOf(const Member& mb) const { return mb.chain < 0 ? ADevMatrix() : chains[std::size_t(mb.chain)].parent; }
    // A member's placement, as the walk makes it.
    ADevMatrix placementOf(const Member& mb) const
    {
        if (mb.chain < 0)
            return mb.node->WorldMatrix() ? mb.node->LocalMatrix() : ADevMatrix();
        const ADevMatrix& parent = chains[std::size_t(mb.chain)].parent;
        return mb.node->WorldMatrix() ? ADevMatrix(ADevMatrix::Multiply(mb.node->LocalMatrix(), parent)) : parent;
    }
    // Whether the walk would reach a member through its groups in this pass: each of them is
    // picked and its box meets the region. A hit on a shown member's triangles lies in its
    // box and so in each group's, which the region then meets; for a member or group below
    // the first shown only through its flags (not in the boxes above it), and where exact is
    // asked, the boxes are tested as the walk tests them.
    bool reaches(const Pass& pass, const Member& mb, bool exact) const
    {
        if (mb.chain < 0)
            return true;
        const Chain& chain = chains[std::size_t(mb.chain)];
        bool hidden = mb.node->IsHidden();
        for (std::size_t k = 0; k < chain.groups.size(); ++k) {
            if (!chain.groups[k]->IsPickable())
                return false;
            hidden = hidden || (k > 0 && chain.groups[k]->IsHidden());
        }
        if (!hidden && !exact)
            return true;
        for (std::size_t k = 0; k < chain.groups.size(); ++k) {
            const Objects::SBox3 box = chain.groups[k]->ModelBox();
            if (box.IsEmpty())
                return false;
            double x0, y0, x1, y1;
            if (pass.region2D && pass.screenRect(box, M4(chain.matrices[k]), x0, y0, x1, y1) &&
                !pass.region2D->IntersectsRect(x0, y0, x1, y1))
                return false;
        }
        return true;
    }
    // A mesh node with a finite box that holds its triangles where they are built (they are
    // built when first picked, as the walk builds them).
    static bool boxedMesh(ARenderNode* node)
    {
        if (!node || Objects::InterfaceCast<BaseGroupNode>(node) || !dynamic_cast<GeometryNode*>(node))
            return false;
        const Objects::SBox3 box = node->ModelBox();
        if (box.IsEmpty() || !std::isfinite(box.minX) || !std::isfinite(box.minY) || !std::isfinite(box.minZ) ||
            !std::isfinite(box.maxX) || !std::isfinite(box.maxY) || !std::isfinite(box.maxZ))
            return false;
        const TriangleBVH* bvh = node->BuiltPickTriangles();
        return !bvh || boxHolds(box, *bvh);
    }
    // Whether a group can stand for its nodes: no picks of its own, and each of its nodes such a
    // group or a mesh of boxed triangles.
    static bool separable(ARenderNode* node, int depth)
    {
        auto* group = Objects::InterfaceCast<BaseGroupNode>(node);
        if (!group || group->PickKind() != 0 || depth >= 64)
            return false;
        for (const RenderNodePtr& child : group->Children())
            if (!(Objects::InterfaceCast<BaseGroupNode>(child.get()) ? separable(child.get(), depth + 1)
                                                                     : boxedMesh(child.get())))
                return false;
        return true;
    }
    // Adds the nodes of a separable group in the walk's order, placed as the walk places them.
    void addSeparated(std::uint32_t cell, BaseGroupNode* group, std::int32_t outer)
    {
        Chain inner;
        const ADevMatrix parent = outer < 0 ? ADevMatrix() : chains[std::size_t(outer)].parent;
        if (outer >= 0) {
            inner.groups = chains[std::size_t(outer)].groups;
            inner.matrices = chains[std::size_t(outer)].matrices;
        }
        inner.parent = group->WorldMatrix() ? ADevMatrix(ADevMatrix::Multiply(group->LocalMatrix(), parent)) : parent;
        inner.groups.push_back(group);
        inner.matrices.push_back(inner.parent);
        chains.push_back(std::move(inner));
        const std::int32_t at = std::int32_t(chains.size() - 1);
        const std::vector<RenderNodePtr> children = group->Children();
        groups.emplace_back(group, int(children.size()));
        for (const RenderNodePtr& child : children) {
            if (auto* sub = Objects::InterfaceCast<BaseGroupNode>(child.get())) {
                addSeparated(cell, sub, at);
                continue;
            }
            Member mb;
            mb.cell = cell;
            mb.node = child.get();
            mb.kind = Unknown;
            mb.chain = at;
            members.push_back(mb);
        }
    }
    // Whether the groups taken apart are still as they were: no picks of their own, the same
    // number of nodes (nodes that come and go raise the scene revision too).
    bool groupsCurrent() const
    {
        for (const auto& g : groups)
            if (g.first->PickKind() != 0 || g.first->ChildCount() != g.second)
                return false;
        return true;
    }
    // Whether every member learnt as triangles still has the same triangles, and each node of
    // a group taken apart the same box.
    bool membersCurrent() const
    {
        for (const Member& mb : members)
            if (mb.kind == Triangles) {
                const TriangleBVH* bvh = mb.node->BuiltPickTriangles();
                if (bvh != mb.bvh || (bvh && bvh->Serial() != mb.serial))
                    return false;
                if (mb.chain >= 0) {
                    const Objects::SBox3 box = mb.node->ModelBox();
                    if (box.minX != mb.model.minX || box.minY != mb.model.minY || box.minZ != mb.model.minZ ||
                        box.maxX != mb.model.maxX || box.maxY != mb.model.maxY || box.maxZ != mb.model.maxZ)
                        return false;
                }
            }
        return true;
    }
    // A node of a group taken apart was found with triangles its box does not hold: the group
    // is walked from the next pick on.
    bool stale = false;
    struct Cell {
        std::uint32_t first, count;
        std::uint32_t others; // members not known as triangle meshes
        std::uint32_t outside = 0; // triangle members not in the kernels' scene
        bool separated = false;    // it holds the nodes of a group taken apart
        // A cell made only of such nodes: the root of the tree of their boxes (-1: none).
        std::int32_t tree = -1;
        double lo[3], hi[3];
        // Its box on screen as the view stood at rectView (0: not made), for that box.
        std::uint64_t rectView = 0;
        bool rectInFront = false;
        double rect[4];
        Objects::SBox3 rectBox;
    };
    std::vector<const ISpatialCell*> cells;
    std::vector<Cell> cellInfo;
    std::vector<Member> members;

    // Raised whenever the camera or the viewport of the screen regions changes: the cells'
    // screen rectangles are made again for it.
    std::uint64_t viewStamp = 1;
    double viewWidth = 0, viewHeight = 0;

    // Whether the pass's region may reach cell ci, as the stage's own test tells; a screen
    // region's test takes the cell's box on screen as it was made for the view.
    bool cellReachable(const SelectionStage& stage, const Pass& pass, std::size_t ci)
    {
        const Objects::SBox3 box = cells[ci]->CellBox();
        if (!pass.region2D || box.IsEmpty())
            return stage.cellReachable(pass, box);
        Cell& cell = cellInfo[ci];
        const Objects::SBox3& was = cell.rectBox;
        if (cell.rectView != viewStamp || box.minX != was.minX || box.minY != was.minY || box.minZ != was.minZ ||
            box.maxX != was.maxX || box.maxY != was.maxY || box.maxZ != was.maxZ) {
            cell.rectInFront = pass.screenRect(box, M4(), cell.rect[0], cell.rect[1], cell.rect[2], cell.rect[3]);
            cell.rectBox = box;
            cell.rectView = viewStamp;
        }
        // A box reaching behind the eye is kept.
        return !cell.rectInFront || pass.region2D->IntersectsRect(cell.rect[0], cell.rect[1], cell.rect[2], cell.rect[3]);
    }

    // Trees of the member boxes of cells made only of a group's nodes: a node holds the
    // members leaf[first .. first + count) or, with count 0, its two children.
    struct BoxNode {
        double lo[3], hi[3];
        std::uint32_t first, count, left, right;
    };
    std::vector<BoxNode> boxNodes;
    std::vector<std::uint32_t> leafMembers;
    std::vector<std::uint32_t> along; // a pick's members in a cell, in the walk's order
    // A tree over the boxes of leaves[first .. first + count) (boxOf(i) gives i's lo and hi),
    // split at the median of the box centres across their widest spread; its root.
    template <class BoxOf>
    static std::uint32_t buildTree(std::vector<BoxNode>& nodes, std::vector<std::uint32_t>& leaves,
                                   std::uint32_t first, std::uint32_t count, const BoxOf& boxOf)
    {
        BoxNode n;
        double clo[3], chi[3];
        for (int a = 0; a < 3; ++a) {
            n.lo[a] = clo[a] = std::numeric_limits<double>::infinity();
            n.hi[a] = chi[a] = -std::numeric_limits<double>::infinity();
        }
        for (std::uint32_t k = first; k < first + count; ++k) {
            const std::pair<const double*, const double*> b = boxOf(leaves[k]);
            for (int a = 0; a < 3; ++a) {
                n.lo[a] = std::min(n.lo[a], b.first[a]);
                n.hi[a] = std::max(n.hi[a], b.second[a]);
                const double centre = 0.5 * (b.first[a] + b.second[a]);
                clo[a] = std::min(clo[a], centre);
                chi[a] = std::max(chi[a], centre);
            }
        }
        n.first = first;
        n.count = count;
        n.left = n.right = 0;
        const std::uint32_t at = std::uint32_t(nodes.size());
        nodes.push_back(n);
        if (count <= 4)
            return at;
        int axis = 0;
        for (int a = 1; a < 3; ++a)
            if (chi[a] - clo[a] > chi[axis] - clo[axis])
                axis = a;
        auto* begin = leaves.data() + first;
        std::nth_element(begin, begin + count / 2, begin + count, [&](std::uint32_t x, std::uint32_t y) {
            const std::pair<const double*, const double*> bx = boxOf(x), by = boxOf(y);
            return bx.first[axis] + bx.second[axis] < by.first[axis] + by.second[axis];
        });
        const std::uint32_t left = buildTree(nodes, leaves, first, count / 2, boxOf);
        const std::uint32_t right = buildTree(nodes, leaves, first + count / 2, count - count / 2, boxOf);
        nodes[at].count = 0;
        nodes[at].left = left;
        nodes[at].right = right;
        return at;
    }
    // The leaves under root whose boxes the ray meets, appended in the tree's order; false
    // where the tree is deeper than the walk goes (then the caller asks every leaf).
    template <class Slabs, class BoxOf>
    static bool treeAlong(const std::vector<BoxNode>& nodes, const std::vector<std::uint32_t>& leaves,
                          std::uint32_t root, const Slabs& ray, const BoxOf& boxOf, std::vector<std::uint32_t>& found)
    {
        std::uint32_t stack[128];
        int top = 0;
        stack[top++] = root;
        while (top > 0) {
            const BoxNode& n = nodes[stack[--top]];
            if (!ray.meets(n.lo, n.hi))
                continue;
            if (n.count) {
                for (std::uint32_t k = n.first; k < n.first + n.count; ++k) {
                    const std::pair<const double*, const double*> b = boxOf(leaves[k]);
                    if (ray.meets(b.first, b.second))
                        found.push_back(leaves[k]);
                }
            } else if (top + 2 <= 128) {
                stack[top++] = n.left;
                stack[top++] = n.right;
            } else {
                return false;
            }
        }
        return true;
    }
    std::pair<const double*, const double*> memberBox(std::uint32_t i) const { return {members[i].lo, members[i].hi}; }
    std::uint32_t buildBoxes(std::uint32_t first, std::uint32_t count)
    {
        return buildTree(boxNodes, leafMembers, first, count, [this](std::uint32_t i) { return memberBox(i); });
    }
    // The members of a cell with a tree whose boxes the ray meets, in the walk's order.
    template <class Slabs>
    void membersAlong(const Cell& cell, const Slabs& ray, std::vector<std::uint32_t>& found) const
    {
        found.clear();
        if (!treeAlong(boxNodes, leafMembers, std::uint32_t(cell.tree), ray,
                       [this](std::uint32_t i) { return memberBox(i); }, found)) {
            // Deeper than any tree built here: every member of the cell is asked.
            found.clear();
            for (std::uint32_t i = cell.first; i < cell.first + cell.count; ++i)
                found.push_back(i);
            return;
        }
        std::sort(found.begin(), found.end());
    }

    // The cells a pick ray's walk may enter: those with members other than known triangle
    // meshes, which the region's own test decides, and a tree over the boxes of the others,
    // which hold all their triangles. Made again once a cell learns a member.
    bool cellTreeDirty = true;
    std::vector<BoxNode> cellNodes;
    std::vector<std::uint32_t> cellLeaves, askedCells;
    std::vector<std::uint32_t> cellsAlong; // a pick's cells, in the walk's order
    std::vector<std::uint32_t> exactCells, exactMembers; // those worldHits walks exactly
    std::pair<const double*, const double*> cellBox(std::uint32_t i) const { return {cellInfo[i].lo, cellInfo[i].hi}; }
    void buildCellTree()
    {
        cellTreeDirty = false;
        cellNodes.clear();
        cellLeaves.clear();
        askedCells.clear();
        for (std::uint32_t i = 0; i < cellInfo.size(); ++i) {
            const Cell& cell = cellInfo[i];
            if (cell.others != 0) {
                askedCells.push_back(i);
                continue;
            }
            // A cell with no box (no member learnt) meets no ray: it stays out of the tree,
            // whose splits need finite boxes.
            bool boxed = true;
            for (int a = 0; a < 3; ++a)
                boxed = boxed && std::isfinite(cell.lo[a]) && std::isfinite(cell.hi[a]) && cell.lo[a] <= cell.hi[a];
            if (boxed)
                cellLeaves.push_back(i);
        }
        if (!cellLeaves.empty())
            buildTree(cellNodes, cellLeaves, 0, std::uint32_t(cellLeaves.size()),
                      [this](std::uint32_t i) { return cellBox(i); });
    }
    // The cells the walk along the ray must ask, in order: all but those it would pass over at
    // once, the cells of triangle members whose boxes the ray misses and that hold no member
    // the world's hits (useWorld) met.
    template <class Slabs>
    void cellsOnRay(const Slabs& ray, bool useWorld, std::vector<std::uint32_t>& found)
    {
        if (cellTreeDirty)
            buildCellTree();
        found.assign(askedCells.begin(), askedCells.end());
        if (useWorld)
            for (const std::uint32_t k : hitInstances)
                found.push_back(instances[k].cell);
        if (!cellLeaves.empty() &&
            !treeAlong(cellNodes, cellLeaves, 0, ray, [this](std::uint32_t i) { return cellBox(i); }, found))
            found.insert(found.end(), cellLeaves.begin(), cellLeaves.end());
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
    }

    std::vector<const ISpatialCell*> scratchCells;
    std::vector<TriangleBVH::Hit> hits;

    // The kernels' scene of the triangle members: instances of their own scenes placed by
    // their matrices. It finds the triangles along a ray in all of them at once; each
    // member's nearest is then decided in double precision, as its own pick would.
    // What a pick reads of an instance, in one cache line; its placement lies apart.
    struct alignas(64) Instance {
        std::uint64_t stamp = 0; // the pick that last met it
        ARenderNode* node = nullptr;
        TriangleBVH::Slots slots; // its hierarchy's
        std::uint32_t member = 0, cell = 0;
        bool identity = true;
        // That pick's nearest hit: the slot of its triangle, its face and distance.
        bool found = false;
        bool grazed = false; // the ray passed beside a triangle the kernels met
        // Whether the kernels' answer decides this pick's hit here (Sure), or the triangles
        // they met are tested in doubles (Unsure; Tested once that has begun).
        enum : std::uint8_t { Sure, Unsure, Tested };
        std::uint8_t check = Sure;
        int face = -1;
        float slenderness = 0; // its hierarchy's
        double t = 0; // normals[k] is that triangle's world normal
    };
    static_assert(sizeof(Instance) == 64, "an instance's pick state fills one cache line");
    struct Placement {
        M4 model, inverse;
        const TriangleBVH* bvh = nullptr;
        std::uint64_t serial = 0;
        // Bounds on how far the model's linear part stretches a length back into the model
        // (stretch) and on its condition; whether it mirrors.
        double stretch = 1, condition = 1;
        bool mirrors = false;
        // World normal (not unit) of a model-space normal (a x b of the corners' edges).
        D3 normal(const double n[3]) const
        {
            const double* i = inverse.m;
            const D3 w(i[0] * n[0] + i[1] * n[1] + i[2] * n[2], i[4] * n[0] + i[5] * n[1] + i[6] * n[2],
                       i[8] * n[0] + i[9] * n[1] + i[10] * n[2]);
            return mirrors ? D3(-w.x, -w.y, -w.z) : w;
        }
    };
    struct Query {
        KernelsContext kernels; // first
        Caches* caches;
    };
    // The same triangles in one hierarchy, once the instances have stayed as they are for the
    // settling delay; key tells what its slots must hold.
    std::uint64_t key = 0;
    std::uint64_t triangles = 0; // in the instances
    std::weak_ptr<SettledScene> settled;
    // Once built, it is held while the registry keeps it: a pick then takes no reference of its
    // own. Only the stage's own thread lets it go, never during a pick.
    std::shared_ptr<SettledScene> held;
    std::chrono::steady_clock::time_point madeAt;
    std::vector<Instance> instances;
    std::vector<Placement> placements;    // per instance
    std::vector<D3> normals;              // per instance: its hit's world normal, once known
    std::vector<std::int32_t> instanceOf; // per member; -1 outside the scene
    std::vector<std::uint8_t> cellHit;    // per cell: an instance in it was hit by this pick
    std::vector<std::uint32_t> hitInstances; // instances hit by this pick, in member order
    // A triangle the kernels met along a pick ray: its face, their distance along their unit
    // ray, the place on the triangle and its normal (in its member's space, not unit).
    struct Candidate {
        unsigned instance, face;
        float t, u, v;
        float normal[3];
    };
    std::vector<Candidate> candidates;
    std::vector<double> slacks; // per instance: how far its hit's distance may be off
    std::vector<std::uint32_t> byDepth; // a pick's hit instances, nearest first
    std::uint64_t stamp = 0;

    ~Caches() { releaseWorld(); }

    void releaseWorld()
    {
        if (worldScene)
            rtcReleaseScene(worldScene);
        worldScene = nullptr;
        settled.reset();
        held.reset();
        instances.clear();
        placements.clear();
        hitInstances.clear();
        std::fill(cellHit.begin(), cellHit.end(), std::uint8_t(0));
        instanceOf.assign(members.size(), -1);
        for (Cell& cell : cellInfo)
            cell.outside = 0;
        worldDirty = true;
        allInScene = false;
    }

    void makeWorld()
    {
        releaseWorld();
        worldDirty = false;
        RTCDevice device = KernelsDevice();
        if (!device)
            return;
        RTCScene scene = rtcNewScene(device);
        if (!scene)
            return;
        // Conservative box tests at the instance level too, as in the meshes' own scenes:
        // a ray grazing a mesh's box still reaches its triangles.
        rtcSetSceneFlags(scene, RTC_SCENE_FLAG_ROBUST);
        for (std::uint32_t i = 0; i < members.size(); ++i) {
            Member& mb = members[i];
            if (mb.kind != Triangles)
                continue;
            ARenderNode* node = mb.node;
            const ADevMatrix local = placementOf(mb);
            // A node of a group taken apart joins once its triangles are built and learnt (the
            // walk builds them where a pick first reaches it), placed as built.
            const TriangleBVH* bvh = mb.chain < 0 ? node->PickTriangles() : node->BuiltPickTriangles();
            if (mb.chain >= 0 && (!bvh || bvh != mb.bvh || bvh->Serial() != mb.serial || !isIdentity(local))) {
                ++cellInfo[mb.cell].outside;
                continue;
            }
            Instance in;
            in.member = i;
            in.cell = mb.cell;
            in.node = node;
            in.identity = isIdentity(local);
            Placement pl;
            pl.bvh = bvh;
            if (bvh) {
                in.slots = bvh->SlotTable();
                in.slenderness = float(bvh->Slenderness());
            }
            pl.serial = bvh ? bvh->Serial() : 0;
            pl.model = M4(local);
            if (!bvh || !bvh->KernelsScene() || (!in.identity && !invert(pl.model, pl.inverse))) {
                ++cellInfo[mb.cell].outside;
                continue;
            }
            if (!in.identity) {
                const double* m = pl.model.m;
                const double* v = pl.inverse.m;
                double fm = 0, fv = 0;
                for (int r = 0; r < 3; ++r)
                    for (int k = 0; k < 3; ++k) {
                        fm += m[4 * r + k] * m[4 * r + k];
                        fv += v[4 * r + k] * v[4 * r + k];
                    }
                pl.stretch = std::sqrt(fv);
                pl.condition = std::sqrt(fm) * pl.stretch;
                pl.mirrors = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
                                 m[2] * (m[4] * m[9] - m[5] * m[8]) <
                             0;
            }
            RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_INSTANCE);
            if (!g) {
                ++cellInfo[mb.cell].outside;
                continue;
            }
            rtcSetGeometryInstancedScene(g, static_cast<RTCScene>(bvh->KernelsScene()));
            rtcSetGeometryTimeStepCount(g, 1);
            // Row vectors times the matrix: its array is the column-major affine map.
            rtcSetGeometryTransform(g, 0, RTC_FORMAT_FLOAT4X4_COLUMN_MAJOR, local.m);
            rtcCommitGeometry(g);
            rtcAttachGeometryByID(scene, g, unsigned(instances.size()));
            rtcReleaseGeometry(g);
            instanceOf[i] = std::int32_t(instances.size());
            instances.push_back(in);
            placements.push_back(pl);
        }
        normals.assign(instances.size(), D3());
        slacks.assign(instances.size(), 0.0);
        rtcCommitScene(scene);
        RTCBounds b;
        rtcGetSceneBounds(scene, &b);
        if (rtcGetDeviceError(device) != RTC_ERROR_NONE || instances.empty()) {
            rtcReleaseScene(scene);
            instances.clear();
            placements.clear();
            instanceOf.assign(members.size(), -1);
            for (Cell& cell : cellInfo)
                cell.outside = 0;
            for (const Member& mb : members)
                if (mb.kind == Triangles)
                    ++cellInfo[mb.cell].outside;
            return;
        }
        const float lo[3] = {b.lower_x, b.lower_y, b.lower_z}, hi[3] = {b.upper_x, b.upper_y, b.upper_z};
        for (int a = 0; a < 3; ++a) {
            worldLo[a] = std::nextafter(lo[a], -INFINITY);
            worldHi[a] = std::nextafter(hi[a], INFINITY);
        }
        worldScene = scene;
        worldRectView = 0;
        key = digest();
        madeAt = std::chrono::steady_clock::now();
        triangles = 0;
        for (const Placement& pl : placements)
            triangles += std::uint64_t(pl.bvh->TriangleCount());
        // The members' own scenes lie on the heap, walked at random by every pick.
        Quarvel::Dorimund::Common::HugePages::AdviseHeap();
        allInScene = std::all_of(cellInfo.begin(), cellInfo.end(),
                                 [](const Cell& cell) { return cell.others == 0 && cell.outside == 0; });
    }

    // Whether the pick ray passes wide of the world's triangles, all of them known to be in the
    // kernels' scene as the world stands; false where the walk must tell.
    // stands: what worldStands tells of the pass.
    bool missesWorld(Pass& pass, bool stands) const
    {
        if (!stands)
            return false;
        const double length2 = dot(pass.rayDir, pass.rayDir);
        if (!(length2 > 0) || !std::isfinite(length2))
            return false;
        // The world stands as the caches know it, so the pass's walk clips against this box too.
        return !clip(pass).meets;
    }
    // Whether the world stands as the caches know it, made only of triangle members in the
    // kernels' scene, for a pick whose hits that scene gives.
    bool worldStands(const Pass& pass, const Objects::IWorld* w) const
    {
        if (w != world || !worldScene || worldDirty || !allInScene || membership != pass.membership ||
            membership == 0 || scene != pass.scene || buffers != pass.buffers)
            return false;
        const Devices::SelectionContext& ctx = *pass.context;
        return !((ctx.SelectionOutput() & Devices::SO_AllHits) && ctx.SelectionLevel() == Devices::SL_Face);
    }

    // The box of the world's triangles on screen, in device coordinates and padded, as the view
    // stood at worldRectView; none (worldRectOk false) where a corner lies behind the eye or
    // too near its plane.
    std::uint64_t worldRectView = 0;
    bool worldRectOk = false;
    double worldRect[4] = {0, 0, 0, 0};
    void makeWorldRect()
    {
        worldRectView = viewStamp;
        worldRectOk = false;
        const double inf = std::numeric_limits<double>::infinity();
        double lo[2] = {inf, inf}, hi[2] = {-inf, -inf};
        for (int i = 0; i < 8; ++i) {
            const D3 p((i & 1) ? worldHi[0] : worldLo[0], (i & 2) ? worldHi[1] : worldLo[1],
                       (i & 4) ? worldHi[2] : worldLo[2]);
            double c[4];
            viewProj.apply(p, 1.0, c);
            if (!(c[3] > 1e-9 * (std::fabs(c[0]) + std::fabs(c[1]))) || !(c[3] > 1e-300))
                return;
            const double at[2] = {c[0] / c[3], c[1] / c[3]};
            for (int a = 0; a < 2; ++a) {
                if (!std::isfinite(at[a]))
                    return;
                lo[a] = std::min(lo[a], at[a]);
                hi[a] = std::max(hi[a], at[a]);
            }
        }
        // Far wider than the rounding of the projection and of the ray made from a point.
        const double pad = 1e-6 * (1.0 + std::max(std::max(std::fabs(lo[0]), std::fabs(hi[0])),
                                                  std::max(std::fabs(lo[1]), std::fabs(hi[1]))));
        worldRect[0] = lo[0] - pad;
        worldRect[1] = lo[1] - pad;
        worldRect[2] = hi[0] + pad;
        worldRect[3] = hi[1] + pad;
        worldRectOk = true;
    }
    // Whether the pick ray through a point of the screen (device coordinates) passes wide of the
    // world's triangles, told before the ray is made: the point lies outside their box on screen,
    // which holds the points of every ray that meets the box, the box being wholly in front of
    // the eye. False where the ray must tell.
    bool pointMissesWorld(bool stands, double x, double y)
    {
        if (!stands)
            return false;
        if (worldRectView != viewStamp)
            makeWorldRect();
        return worldRectOk && (x < worldRect[0] || x > worldRect[2] || y < worldRect[1] || y > worldRect[3]);
    }

    // The pick ray clipped to the box of the world's triangles, once a pass.
    const Pass::Clip& clip(Pass& pass) const
    {
        Pass::Clip& c = pass.worldClip;
        if (!c.known) {
            const double od[3] = {pass.rayOrigin.x, pass.rayOrigin.y, pass.rayOrigin.z};
            const double dd[3] = {pass.rayDir.x, pass.rayDir.y, pass.rayDir.z};
            c.t0 = pass.rayTMin;
            c.t1 = pass.rayTMax;
            c.diagonal = 0;
            c.meets = ClipRayToBox(od, dd, worldLo, worldHi, c.t0, c.t1, c.diagonal);
            c.known = true;
        }
        return c;
    }

    // What the instances hold: their hierarchies and placements, in order.
    std::uint64_t digest() const
    {
        std::uint64_t h = 1469598103934665603ull;
        auto mix = [&h](const void* data, std::size_t bytes) {
            const auto* b = static_cast<const unsigned char*>(data);
            for (std::size_t i = 0; i < bytes; ++i)
                h = (h ^ b[i]) * 1099511628211ull;
        };
        const std::size_t n = instances.size();
        mix(&n, sizeof n);
        for (std::size_t k = 0; k < n; ++k) {
            mix(&placements[k].serial, sizeof placements[k].serial);
            const bool identity = instances[k].identity;
            mix(&identity, sizeof identity);
            if (!identity)
                mix(placements[k].model.m, sizeof placements[k].model.m);
        }
        return h;
    }

    // The settled scene of these instances once it is built; null before. Asks for it once the
    // instances have stayed for the delay: a member placed as built is there with its own
    // triangles, the others through the same instances as here. The scene is held by the caches
    // until the world changes or the registry lets it go (seen at the next pick).
    SettledScene* settledScene()
    {
        if (held) {
            if (held->Kept())
                return held.get();
            held.reset();
            settled.reset();
        }
        std::shared_ptr<SettledScene> s = settled.lock();
        if (!s) {
            if (triangles > SettledScene::MaxTriangles())
                return nullptr;
            const double delay = SettledScene::Delay();
            if (delay > 0 &&
                std::chrono::duration<double>(std::chrono::steady_clock::now() - madeAt).count() < delay)
                return nullptr;
            s = SettledScene::Find(key);
            if (!s) {
                std::vector<RTCGeometry> slots(instances.size(), nullptr);
                for (std::size_t k = 0; k < instances.size(); ++k)
                    slots[k] = instances[k].identity
                                   ? rtcGetGeometry(static_cast<RTCScene>(placements[k].bvh->KernelsScene()), 0)
                                   : rtcGetGeometry(worldScene, unsigned(k));
                s = SettledScene::Start(key, slots);
            }
            if (!s) {
                madeAt = std::chrono::steady_clock::now(); // asked again after the delay
                return nullptr;
            }
            settled = s;
        }
        if (!s->Scene())
            return nullptr;
        if (!s->Kept()) {
            // Let go while something else still holds it: a new one is asked for.
            settled.reset();
            return nullptr;
        }
        held = std::move(s);
        return held.get();
    }

    // Unit normal in the world of a triangle given in model space (pl null: the identity).
    static D3 worldNormal(const Placement* pl, D3 a, D3 b, D3 c)
    {
        if (pl) {
            a = pl->model.point(a);
            b = pl->model.point(b);
            c = pl->model.point(c);
        }
        return unit(cross(sub(b, a), sub(c, a)));
    }

    // Whether every instance still shows its member's triangles.
    bool instancesCurrent() const
    {
        for (std::size_t k = 0; k < instances.size(); ++k) {
            const TriangleBVH* bvh = instances[k].node->PickTriangles();
            if (bvh != placements[k].bvh || bvh->Serial() != placements[k].serial)
                return false;
        }
        return true;
    }

    void rebuild(const Objects::IWorld* w, std::uint64_t m, std::uint64_t s)
    {
        releaseWorld();
        world = w;
        membership = m;
        scene = s;
        cells.clear();
        cellInfo.clear();
        members.clear();
        chains.clear();
        groups.clear();
        stale = false;
        w->Cells(cells);
        for (const ISpatialCell* c : cells) {
            Cell info;
            info.first = std::uint32_t(members.size());
            for (int a = 0; a < 3; ++a) {
                info.lo[a] = std::numeric_limits<double>::infinity();
                info.hi[a] = -std::numeric_limits<double>::infinity();
            }
            for (int i = 0; i < c->MemberCount(); ++i) {
                ARenderNode* node = c->Member(i);
                if (separable(node, 0)) {
                    info.separated = true;
                    addSeparated(std::uint32_t(cellInfo.size()), Objects::InterfaceCast<BaseGroupNode>(node), -1);
                    continue;
                }
                Member mb;
                mb.cell = std::uint32_t(cellInfo.size());
                mb.node = node;
                mb.kind = (node && !Objects::InterfaceCast<BaseGroupNode>(node)) ? Unknown : Other;
                members.push_back(mb);
            }
            info.count = std::uint32_t(members.size()) - info.first;
            info.others = info.count;
            cellInfo.push_back(info);
        }
        instanceOf.assign(members.size(), -1);
        cellHit.assign(cellInfo.size(), 0);
        // Members whose triangles are built already are known at once, so that the first picks
        // need not find them one at a time (the kernels' scene is made again after each).
        // The nodes of a group taken apart are known by their boxes, which hold their triangles.
        for (Member& mb : members) {
            if (mb.kind != Unknown)
                continue;
            const TriangleBVH* bvh = mb.node->BuiltPickTriangles();
            if (mb.chain >= 0) {
                mb.model = mb.node->ModelBox();
                learnTriangles(cellInfo[mb.cell], mb, bvh, placedBox(mb.model, M4(placementOf(mb))));
                continue;
            }
            if (!bvh || mb.node->ModelBox().IsEmpty())
                continue;
            learnTriangles(cellInfo[mb.cell], mb, bvh, placedBounds(*bvh, M4(placementOf(mb))));
        }
        cellTreeDirty = true;
        boxNodes.clear();
        leafMembers.clear();
        for (Cell& cell : cellInfo) {
            bool apart = cell.separated && cell.others == 0 && cell.count > 0;
            for (std::uint32_t i = cell.first; apart && i < cell.first + cell.count; ++i)
                apart = members[i].chain >= 0;
            if (!apart)
                continue;
            const std::uint32_t first = std::uint32_t(leafMembers.size());
            for (std::uint32_t i = cell.first; i < cell.first + cell.count; ++i)
                leafMembers.push_back(i);
            cell.tree = std::int32_t(buildBoxes(first, cell.count));
        }
    }
    // A member's triangles were tested: from now on its box stands for it.
    void learnTriangles(Cell& cell, Member& mb, const TriangleBVH* bvh, const Objects::SBox3& box)
    {
        const double lo[3] = {box.minX, box.minY, box.minZ}, hi[3] = {box.maxX, box.maxY, box.maxZ};
        double size = 0, mag = 0;
        for (int a = 0; a < 3; ++a) {
            size = std::max(size, hi[a] - lo[a]);
            mag = std::max(mag, std::max(std::fabs(lo[a]), std::fabs(hi[a])));
        }
        if (!std::isfinite(size) || !std::isfinite(mag))
            return; // stays unknown: always tested
        const double pad = 1e-5 * size + 1e-7 * mag + 1e-30;
        for (int a = 0; a < 3; ++a) {
            mb.lo[a] = lo[a] - pad;
            mb.hi[a] = hi[a] + pad;
            cell.lo[a] = std::min(cell.lo[a], mb.lo[a]);
            cell.hi[a] = std::max(cell.hi[a], mb.hi[a]);
        }
        mb.kind = Triangles;
        mb.bvh = bvh;
        mb.serial = bvh ? bvh->Serial() : 0;
        --cell.others;
        worldDirty = true;
        cellTreeDirty = true;
    }
};

// The triangle nodes a ray run walks, in the order of the walk, with what their picks need.
struct SelectionStage::RayNodes {
    struct Node {
        ARenderNode* node;
        const TriangleBVH* bvh;
        M4 model, inverse;
        bool identity;
        std::uint32_t cell;
        double lo[3], hi[3]; // padded world box of the triangles: a ray missing it meets none
    };
    std::vector<Node> nodes;
    // World boxes of the cells, and whether a ray must meet its cell's box to reach the nodes.
    std::vector<Objects::SBox3> cellBoxes;
    std::vector<std::uint8_t> cellTested;
};

void SelectionStage::collectRayNode(ARenderNode* node, const ADevMatrix& parent, int type, std::uint32_t cell)
{
    // As the walk: a node not picked or without a box is passed over with its children.
    if (!node || !node->IsPickable())
        return;
    const ADevMatrix local = node->WorldMatrix() ? ADevMatrix(ADevMatrix::Multiply(node->LocalMatrix(), parent)) : parent;
    if (node->ModelBox().IsEmpty())
        return;
    // Lines and boxes give no hit to a ray.
    const TriangleBVH* bvh = (node->PickKind() & type) ? node->PickTriangles() : nullptr;
    if (bvh && !bvh->Empty()) {
        RayNodes::Node n;
        n.node = node;
        n.bvh = bvh;
        n.model = M4(local);
        n.identity = isIdentity(local);
        n.cell = cell;
        const Objects::SBox3 box = placedBounds(*bvh, n.model);
        const double lo[3] = {box.minX, box.minY, box.minZ}, hi[3] = {box.maxX, box.maxY, box.maxZ};
        double size = 0, mag = 0;
        for (int a = 0; a < 3; ++a) {
            size = std::max(size, hi[a] - lo[a]);
            mag = std::max(mag, std::max(std::fabs(lo[a]), std::fabs(hi[a])));
        }
        // Unbounded: always asked.
        const double pad = std::isfinite(size) && std::isfinite(mag) ? 1e-5 * size + 1e-7 * mag + 1e-30
                                                                     : std::numeric_limits<double>::infinity();
        for (int a = 0; a < 3; ++a) {
            n.lo[a] = lo[a] - pad;
            n.hi[a] = hi[a] + pad;
        }
        // A matrix without inverse gives no hit.
        if (n.identity || invert(n.model, n.inverse))
            mRayNodes->nodes.push_back(n);
    }
    if (auto* group = Objects::InterfaceCast<BaseGroupNode>(node))
        for (const auto& child : group->Children())
            collectRayNode(child.get(), local, type, cell);
}

void SelectionStage::collectRayNodes(Objects::IWorld* world, int type)
{
    if (!mRayNodes)
        mRayNodes.reset(new RayNodes);
    RayNodes& r = *mRayNodes;
    r.nodes.clear();
    r.cellBoxes.clear();
    r.cellTested.clear();
    std::vector<const ISpatialCell*>& cells = mCaches->scratchCells;
    cells.clear();
    world->Cells(cells);
    BuildPickTriangles(cells, type);
    // The walk along a ray tests the box of a cell unless its members are all triangle meshes.
    const bool everyCell = world->MembershipRevision() == 0;
    for (const ISpatialCell* cell : cells) {
        const std::uint32_t at = std::uint32_t(r.cellBoxes.size());
        r.cellBoxes.push_back(cell->CellBox());
        bool tested = everyCell;
        for (int i = 0; i < cell->MemberCount(); ++i) {
            ARenderNode* member = cell->Member(i);
            const std::size_t before = r.nodes.size();
            collectRayNode(member, ADevMatrix(), type, at);
            tested = tested || !member || Objects::InterfaceCast<BaseGroupNode>(member) ||
                     r.nodes.size() != before + 1 || r.nodes.back().node != member;
        }
        r.cellTested.push_back(tested);
    }
}

bool SelectionStage::NearestAlongRays(std::size_t count, const std::function<PickRay(std::size_t)>& ray,
                                      const std::function<void(std::size_t, const RayHit&)>& done)
{
    Objects::IWorld* world = World();
    const Devices::SelectionContext* ctx = SelectionContext();
    if (!world || !ctx || !onlyEntityAgents() || ctx->SelectionLevel() != Devices::SL_Face ||
        (ctx->SelectionOutput() & Devices::SO_AllHits) || ctx->StopAtFirstHit() || ctx->Callbacks().callback)
        return false;
    collectRayNodes(world, ctx->SelectionType());
    const RayNodes& r = *mRayNodes;
    const bool cull = ctx->IsCullBackface();
    const double inf = std::numeric_limits<double>::infinity();
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 64), [&](const tbb::blocked_range<std::size_t>& range) {
        // Per cell: 0 not asked yet, 1 the ray meets its box, 2 it misses it.
        std::vector<std::uint8_t> reach(r.cellBoxes.size(), 0);
        std::vector<std::uint32_t> asked;
        std::vector<std::pair<double, std::uint32_t>> order;
        for (std::size_t i = range.begin(); i != range.end(); ++i) {
            const PickRay given = ray(i);
            const D3& o = given.origin;
            const D3& d = given.direction;
            RayHit out;
            if (!(dot(d, d) > 0) || !std::isfinite(dot(d, d))) {
                done(i, out); // left to a run of its own
                continue;
            }
            const RaySlabs slabs(o, d, 0.0, inf);
            const double od[3] = {o.x, o.y, o.z}, dd[3] = {d.x, d.y, d.z};
            // Each node's nearest as its own pick finds it; the first of them once the hits are
            // sorted: nearest, then in the order of the walk. The nodes are asked from the nearest
            // box on, each up to the best hit so far, which a farther node cannot better.
            order.clear();
            for (std::uint32_t k = 0; k < r.nodes.size(); ++k) {
                double entry;
                if (slabs.meets(r.nodes[k].lo, r.nodes[k].hi, entry))
                    order.emplace_back(entry, k);
            }
            std::sort(order.begin(), order.end());
            bool found = false;
            std::uint32_t bestK = 0;
            TriangleBVH::Hit best;
            for (const auto& entry : order) {
                if (found && entry.first > best.t)
                    break;
                const std::uint32_t k = entry.second;
                const RayNodes::Node& n = r.nodes[k];
                if (r.cellTested[n.cell]) {
                    std::uint8_t& meets = reach[n.cell];
                    if (!meets) {
                        const Objects::SBox3& b = r.cellBoxes[n.cell];
                        double t0 = 0, t1 = inf, diagonal = 0;
                        const double lo[3] = {b.minX, b.minY, b.minZ}, hi[3] = {b.maxX, b.maxY, b.maxZ};
                        meets = !b.IsEmpty() && ClipRayToBox(od, dd, lo, hi, t0, t1, diagonal) ? 1 : 2;
                        asked.push_back(n.cell);
                    }
                    if (meets != 1)
                        continue;
                }
                const D3 mo = n.identity ? o : n.inverse.point(o), md = n.identity ? d : n.inverse.vector(d);
                const double tMax = found ? best.t : inf;
                TriangleBVH::Hit h;
                bool hit;
                if (!cull) {
                    hit = n.bvh->Nearest(mo, md, 0.0, tMax, false, h);
                } else {
                    // Facing is decided in world space.
                    hit = n.bvh->Nearest(mo, md, 0.0, tMax, false,
                                         [&](const TriangleBVH::Hit& x) {
                                             D3 a, b, c;
                                             if (!n.bvh->Triangle(x.face, a, b, c))
                                                 return false;
                                             a = n.model.point(a);
                                             b = n.model.point(b);
                                             c = n.model.point(c);
                                             return dot(cross(sub(b, a), sub(c, a)), d) < 0;
                                         },
                                         h);
                }
                if (hit && (!found || h.t < best.t || (h.t == best.t && k < bestK))) {
                    found = true;
                    bestK = k;
                    best = h;
                }
            }
            for (const std::uint32_t cell : asked)
                reach[cell] = 0;
            asked.clear();
            out.answered = true;
            if (found) {
                out.node = r.nodes[bestK].node;
                out.face = best.face;
                out.t = best.t;
            }
            done(i, out);
        }
    });
    return true;
}

int AAgent::BeginPass(Devices::ADrawContext&, Objects::IWorld*, bool)
{
    return 0;
}

int AAgent::EndPass(Devices::ADrawContext&, Objects::IWorld*)
{
    return 0;
}

EntityAgent::EntityAgent()
{
    mParameters.Add(StageParameterNames::SelectionContext());
    mParameters.Add(StageParameterNames::IntersectionList());
}

int EntityAgent::BeginPass(Devices::ADrawContext&, Objects::IWorld*, bool)
{
    return 0;
}

int EntityAgent::Visit(Devices::ADrawContext&, TraversalState* state, Objects::IWorldIterator**)
{
    if (!mStage || !mStage->mPass || !state || !state->CurrentNode())
        return AR_Skip;
    bool stop = false;
    mStage->pickNode(*mStage->mPass, *state, stop);
    return stop ? AR_Stop : AR_Handled;
}

SelectionStage::SelectionStage(Devices::AVirtualDevice* device)
    : mDrawContext(new Devices::ADrawContext(device)), mCaches(new Caches)
{
    namespace N = StageParameterNames;
    for (const UString* n : {N::World(), N::Camera(), N::SelectionContext(), N::SelectionRegion(), N::IntersectionList()})
        mParameters.Add(n);
    // Their places, found once here: read without a look-up by name from then on.
    place(0, N::World);
    place(1, N::Camera);
    place(2, N::SelectionContext);
    place(3, N::IntersectionList);
    place(4, N::SelectionRegion);
    mParameters.Set(N::Agents(), &mAgents);
    mParameters.Set(N::AgentNames(), &mAgentNames);
}

SelectionStage::~SelectionStage()
{
    for (auto& a : mAgents)
        if (auto* e = Objects::InterfaceCast<EntityAgent>(a.get()))
            e->mStage = nullptr;
}

void SelectionStage::Setup(bool defaults)
{
    if (!defaults)
        return;
    const UString* entity = Objects::Intern(L"EntityAgent");
    if (std::find(mAgentNames.begin(), mAgentNames.end(), entity) == mAgentNames.end()) {
        EntityAgent* agent = new EntityAgent;
        agent->mStage = this;
        mAgentNames.push_back(entity);
        mAgents.emplace_back(agent);
        mCaches->ownAgent = agent;
    }
}

void SelectionStage::Setup(int)
{
    for (auto& a : mAgents) {
        a->Parameters().Set(StageParameterNames::SelectionContext(),
                            mParameters.Get(StageParameterNames::SelectionContext()));
        a->Parameters().Set(StageParameterNames::IntersectionList(),
                            mParameters.Get(StageParameterNames::IntersectionList()));
    }
}

void SelectionStage::InsertAgent(const UString* name, AAgent* agent, const UString* before)
{
    if (!agent)
        return;
    auto it = std::find(mAgentNames.begin(), mAgentNames.end(), before);
    const std::size_t at = std::size_t(it - mAgentNames.begin());
    mAgentNames.insert(mAgentNames.begin() + long(at), name);
    mAgents.insert(mAgents.begin() + long(std::min(at, mAgents.size())), AutoPtr<AAgent>(agent));
}

void SelectionStage::SetWorld(Objects::IWorld* world) { mParameters.SetObject(StageParameterNames::World(), world); }
void SelectionStage::SetCamera(Devices::IRenderCamera* camera)
{
    mParameters.SetObject(StageParameterNames::Camera(), camera);
}
void SelectionStage::SetSelectionContext(Devices::SelectionContext* c)
{
    mParameters.Set(StageParameterNames::SelectionContext(), c);
}
Devices::SelectionContext* SelectionStage::SelectionContext() const
{
    return static_cast<Devices::SelectionContext*>(mParameters.Get(StageParameterNames::SelectionContext()));
}
void SelectionStage::SetSelectionRegion(Devices::ISelectionRegion* r)
{
    // Set before every pick: its place is found once.
    const int at = place(4, StageParameterNames::SelectionRegion);
    if (at >= 0)
        mParameters.SetObjectAt(at, r);
    else
        mParameters.SetObject(StageParameterNames::SelectionRegion(), r);
}
Devices::ISelectionRegion* SelectionStage::SelectionRegion() const
{
    return static_cast<Devices::ISelectionRegion*>(
        static_cast<Objects::ARefCounted*>(mParameters.Get(StageParameterNames::SelectionRegion())));
}
void SelectionStage::SetIntersectionList(Devices::IIntersectionList* l)
{
    mParameters.Set(StageParameterNames::IntersectionList(), l);
}
Devices::IIntersectionList* SelectionStage::IntersectionList() const
{
    return static_cast<Devices::IIntersectionList*>(mParameters.Get(StageParameterNames::IntersectionList()));
}

void SelectionStage::SetViewportSize(float width, float height)
{
    mWidth = width;
    mHeight = height;
}

bool SelectionStage::Run(int, bool, double)
{
    Caches& caches = *mCaches;
    // The stage's own values by their places, found once.
    auto value = [&](int k, const UString* (*name)()) -> void* {
        const int at = place(k, name);
        return at < 0 ? nullptr : mParameters.ValueAt(at);
    };
    auto counted = [&](int k, const UString* (*name)()) {
        return static_cast<Objects::ARefCounted*>(value(k, name));
    };
    auto* world = static_cast<Objects::IWorld*>(counted(0, StageParameterNames::World));
    auto* camera = static_cast<Devices::IRenderCamera*>(counted(1, StageParameterNames::Camera));
    Pass pass;
    pass.context = static_cast<Devices::SelectionContext*>(value(2, StageParameterNames::SelectionContext));
    // Taken for this run alone: a run within it lists its hits.
    pass.receiver = std::exchange(mReceiver, nullptr);
    if (!pass.receiver)
        pass.list = static_cast<Devices::IIntersectionList*>(value(3, StageParameterNames::IntersectionList));
    auto* region = static_cast<Devices::ISelectionRegion*>(counted(4, StageParameterNames::SelectionRegion));
    if (!world || !camera || !pass.context || !(pass.list || pass.receiver) || !region)
        return false;
    // A run with a receiver was let through by RunWith, which asks the agents first.
    const bool entityOnly = pass.receiver || onlyEntityAgents();
    pass.membership = world->MembershipRevision();
    pass.scene = ARenderNode::SceneRevision();
    pass.buffers = Devices::MapGuard::Writes();
    // A callback is handed listed intersections.
    if (pass.receiver && pass.context->Callbacks().callback)
        return false;
    // The region kinds are apart: a screen region is neither a ray nor a ball. A point, the
    // usual pick, is asked for first.
    auto* point = Objects::InterfaceCast<Devices::PointRegion>(region);
    pass.region2D = point ? point : Objects::InterfaceCast<Devices::ISelectionRegion2D>(region);
    if (!pass.region2D) {
        pass.ray = Objects::InterfaceCast<Devices::RayRegion>(region);
        if (!pass.ray)
            pass.sphere = Objects::InterfaceCast<Devices::SphereRegion>(region);
    }
    if (!pass.region2D && !pass.ray && !pass.sphere)
        return false;

    const mat4<float>& viewFrom = camera->ViewMatrix()->Matrix();
    const mat4<float>& projFrom = camera->ProjectionMatrix()->Matrix();
    if (!caches.cameraValid || std::memcmp(caches.viewFrom, viewFrom.m, sizeof caches.viewFrom) != 0 ||
        std::memcmp(caches.projFrom, projFrom.m, sizeof caches.projFrom) != 0) {
        std::memcpy(caches.viewFrom, viewFrom.m, sizeof caches.viewFrom);
        std::memcpy(caches.projFrom, projFrom.m, sizeof caches.projFrom);
        caches.view = M4(viewFrom);
        caches.viewProj = M4::mul(caches.view, M4(projFrom));
        caches.cameraOk = invert(caches.view, caches.invView) && invert(caches.viewProj, caches.invViewProj);
        const M4& iv = caches.invView;
        caches.eye = D3(iv.m[12], iv.m[13], iv.m[14]);
        caches.viewDir = unit(D3(iv.m[8], iv.m[9], iv.m[10]));
        caches.cameraValid = true;
        ++caches.viewStamp;
    }
    if (!caches.cameraOk)
        return false;
    pass.view = &caches.view;
    pass.viewProj = &caches.viewProj;
    pass.perspective = projFrom.m[11] != 0.0f;
    const M4& invViewProj = caches.invViewProj;
    pass.eye = caches.eye;
    pass.viewDir = caches.viewDir;
    pass.width = pass.region2D && pass.region2D->ViewportWidth() > 0 ? pass.region2D->ViewportWidth() : mWidth;
    pass.height = pass.region2D && pass.region2D->ViewportHeight() > 0 ? pass.region2D->ViewportHeight() : mHeight;
    if (pass.region2D && !(pass.width > 0 && pass.height > 0))
        return false;
    if (pass.width != caches.viewWidth || pass.height != caches.viewHeight) {
        caches.viewWidth = pass.width;
        caches.viewHeight = pass.height;
        ++caches.viewStamp;
    }

    // Whether the world stands as the caches know it, for the tests of a pick ray wide of it; a
    // pick wide of such a world meets nothing, and only its list's order is asked for.
    const bool stands = caches.worldStands(pass, world);
    const auto metNothing = [&] {
        if (pass.list && pass.context->SelectionHint() == Devices::SH_SortByDepth)
            pass.list->SortByDepth();
        return true;
    };
    if (pass.ray) {
        pass.hasRay = true;
        pass.rayOrigin = pass.ray->Origin();
        pass.rayDir = pass.ray->Direction();
        if (!(dot(pass.rayDir, pass.rayDir) > 0))
            return false;
    } else if (point) {
        const double nx = 2.0 * point->X() / pass.width - 1.0, ny = 1.0 - 2.0 * point->Y() / pass.height;
        // A point wide of the box of a world known to be made only of triangle meshes on screen,
        // for the default agents alone, meets nothing: neither the ray nor a pass is needed.
        if (caches.pointMissesWorld(stands, nx, ny) && entityOnly)
            return metNothing();
        double a[4], b[4];
        invViewProj.apply(D3(nx, ny, 0.0), 1.0, a);
        invViewProj.apply(D3(nx, ny, 0.5), 1.0, b);
        if (a[3] == 0 || b[3] == 0)
            return false;
        const D3 p0(a[0] / a[3], a[1] / a[3], a[2] / a[3]), p1(b[0] / b[3], b[1] / b[3], b[2] / b[3]);
        pass.hasRay = true;
        pass.rayDir = sub(p1, p0);
        if (pass.perspective) {
            pass.rayOrigin = pass.eye;
        } else {
            // Everything along the line is in view of an orthographic camera.
            pass.rayOrigin = p0;
            pass.rayTMin = -std::numeric_limits<double>::infinity();
        }
    }

    // A pick ray wide of the box of a world known to be made only of triangle meshes, for the
    // default agents alone, meets nothing: no pass is needed to tell.
    if (pass.hasRay && caches.missesWorld(pass, stands) && entityOnly)
        return metNothing();

    mPass = &pass;
    for (auto& a : mAgents)
        a->BeginPass(*mDrawContext, world, true);
    bool stop = false;
    if (pass.hasRay && entityOnly && pass.membership != 0)
        traverseCellsAlongRay(pass, world, stop);
    else
        traverseCells(pass, world, stop);
    for (auto& a : mAgents)
        a->EndPass(*mDrawContext, world);
    mPass = nullptr;
    if (pass.list && pass.context->SelectionHint() == Devices::SH_SortByDepth)
        pass.list->SortByDepth();
    return true;
}

bool SelectionStage::RunWith(Devices::ISelectionRegion* region)
{
    const int at = place(4, StageParameterNames::SelectionRegion);
    if (at < 0) {
        SetSelectionRegion(region);
        const bool ran = Run(0, true, 0.0);
        SetSelectionRegion(nullptr);
        return ran;
    }
    // Taken back however the run ends, unless the run set another region of its own.
    struct Back {
        StageParameters& parameters;
        int at;
        void* lent;
        ~Back()
        {
            if (parameters.ValueAt(at) == lent)
                parameters.SetObjectAt(at, nullptr);
        }
    } back{mParameters, at, static_cast<Objects::ARefCounted*>(region)};
    mParameters.LendAt(at, static_cast<Objects::ARefCounted*>(region));
    return Run(0, true, 0.0);
}

bool SelectionStage::RunWith(Devices::ISelectionRegion* region, HitReceiver& receiver)
{
    if (!onlyEntityAgents())
        return false;
    struct Back {
        HitReceiver*& receiver;
        ~Back() { receiver = nullptr; }
    } back{mReceiver};
    mReceiver = &receiver;
    return RunWith(region);
}

bool SelectionStage::onlyEntityAgents() const
{
    if (mAgents.size() == 1 && mCaches->ownAgent && mAgents[0].get() == mCaches->ownAgent.get())
        return true;
    for (const auto& a : mAgents) {
        const auto* e = Objects::InterfaceCast<EntityAgent>(a.get());
        if (!e || e->mStage != this)
            return false;
    }
    return true;
}

void SelectionStage::traverseCells(Pass& pass, Objects::IWorld* world, bool& stop)
{
    // Whole cells the region cannot reach are passed over (their boxes are world boxes).
    std::vector<const ISpatialCell*>& cells = mCaches->scratchCells;
    cells.clear();
    world->Cells(cells);
    // A region's run tells its progress: half for the hierarchies, half for the meshes walked.
    const std::function<void(float)> told = pass.hasRay ? std::function<void(float)>() : mProgress;
    if (!pass.hasRay) {
        // A region asks every mesh it reaches.
        std::vector<const ISpatialCell*> reached;
        for (const ISpatialCell* cell : cells)
            if (cellReachable(pass, cell->CellBox())) {
                reached.push_back(cell);
                if (told)
                    for (int i = 0; i < cell->MemberCount(); ++i)
                        pass.meshes += PickMeshes(cell->Member(i), pass.context->SelectionType());
            }
        BuildPickTriangles(reached, pass.context->SelectionType(),
                           told ? std::function<void(float)>([&told](float built) { told(0.5f * built); })
                                : std::function<void(float)>());
    }
    if (told)
        pass.told = &told;
    for (const ISpatialCell* cell : cells) {
        if (!cellReachable(pass, cell->CellBox()))
            continue;
        for (int i = 0; i < cell->MemberCount() && !stop; ++i)
            traverse(pass, cell->Member(i), ADevMatrix(), stop);
        if (stop)
            break;
    }
    pass.told = nullptr;
    if (told)
        told(1.0f);
}

// Each triangle member's nearest hit along the pick ray, found through the kernels' scene of
// all of them; false when that scene cannot answer this pick (the members are then picked one
// by one). The instances' triangles are those of their members at the start of the pick.
bool SelectionStage::worldHits(Pass& pass)
{
    Caches& c = *mCaches;
    if (c.worldDirty)
        c.makeWorld();
    if (!c.worldScene)
        return false;
    ++c.stamp;
    for (const std::uint32_t k : c.hitInstances)
        c.cellHit[c.instances[k].cell] = 0;
    c.hitInstances.clear();
    c.candidates.clear();

    // The part of the ray inside the scene's box; the kernels' ray starts a little before it
    // and is of unit length (their distances only choose the triangles tested below).
    const D3& o = pass.rayOrigin;
    const D3& d = pass.rayDir;
    const double length = std::sqrt(dot(d, d));
    if (!(length > 0) || !std::isfinite(length))
        return false;
    const Pass::Clip& clipped = c.clip(pass);
    if (!clipped.meets)
        return true;
    const double t0 = clipped.t0, t1 = clipped.t1, diagonal = clipped.diagonal;
    if (!std::isfinite(t0) || !std::isfinite(t1) || !std::isfinite(diagonal))
        return false;
    const double pad = std::max(1e-5 * std::sqrt(diagonal), 1e-30);
    const double shift = t0 - pad / length;

    Caches::Query query;
    rtcInitIntersectContext(&query.kernels.context);
    query.caches = &c;
    // Every triangle along the ray is noted and turned down, so the kernels go on to the end;
    // its node is fetched meanwhile.
    query.kernels.filter = [](const RTCFilterFunctionNArguments* args) {
        Caches& caches = *reinterpret_cast<const Caches::Query*>(args->context)->caches;
        // In the settled scene a member placed as built is met without an instance.
        unsigned instance = RTCHitN_instID(args->hit, args->N, 0, 0);
        if (instance == RTC_INVALID_GEOMETRY_ID)
            instance = RTCHitN_geomID(args->hit, args->N, 0);
        if (instance < caches.instances.size())
            __builtin_prefetch(caches.instances[instance].node); // asked whether it is pickable if hit
        Caches::Candidate cand;
        cand.instance = instance;
        cand.face = RTCHitN_primID(args->hit, args->N, 0);
        cand.t = RTCRayN_tfar(args->ray, args->N, 0); // the meeting's distance while filtered
        cand.u = RTCHitN_u(args->hit, args->N, 0);
        cand.v = RTCHitN_v(args->hit, args->N, 0);
        cand.normal[0] = RTCHitN_Ng_x(args->hit, args->N, 0);
        cand.normal[1] = RTCHitN_Ng_y(args->hit, args->N, 0);
        cand.normal[2] = RTCHitN_Ng_z(args->hit, args->N, 0);
        caches.candidates.push_back(cand);
        args->valid[0] = 0;
    };
    RTCRayHit rh = KernelsRay(o, d, shift, length, float((t1 - shift) * length + pad));
    const double reach = std::max({std::fabs(rh.ray.org_x), std::fabs(rh.ray.org_y), std::fabs(rh.ray.org_z)});
    // Held by the caches for the whole pick (nothing below picks again or changes the world).
    SettledScene* const settled = c.settledScene();
    rtcIntersect1(settled ? settled->Scene() : c.worldScene, &query.kernels.context, &rh);
    if (pass.receiver && !c.candidates.empty() && c.candidates.front().instance < c.instances.size())
        pass.receiver->Expect(c.instances[c.candidates.front().instance].node, int(c.candidates.front().face));

    const bool cull = pass.context->IsCullBackface();
    bool anyGrazed = false, anyUnsure = false;
    auto take = [&](std::uint32_t k, int face, double t, const D3& normal) {
        Caches::Instance& in = c.instances[k];
        if (!in.found)
            c.hitInstances.push_back(k);
        in.found = true;
        in.face = face;
        in.t = t;
        c.normals[k] = normal;
        c.cellHit[in.cell] = 1;
    };
    // The kernels' ray is the pick ray rounded to floats, and their test is in floats of the
    // same corners. Where they meet a triangle farther inside its edges than that rounding
    // reaches, at a distance no other meeting of the member comes within that rounding of, the
    // test in doubles would take the same triangle: the kernels' distance and normal are kept
    // (the last bits of the distance differ). Elsewhere (an edge or a corner, a near tie in
    // depth, a ray almost in the triangle's plane, a meeting near an end of the range) every
    // triangle the kernels met in that member is tested in doubles, as below.
    constexpr double kSlack = 0x1p-19; // some 8 units in the last place of a float
    const D3 unitDir(d.x / length, d.y / length, d.z / length);
    for (const Caches::Candidate& cand : c.candidates) {
        if (cand.instance >= c.instances.size())
            continue;
        Caches::Instance& in = c.instances[cand.instance];
        if (in.stamp != c.stamp) {
            in.stamp = c.stamp;
            in.found = false;
            in.grazed = false;
            in.check = Caches::Instance::Sure;
        }
        if (in.check != Caches::Instance::Sure)
            continue;
        const int face = int(cand.face);
        const Caches::Placement& pl = c.placements[cand.instance];
        const double ng[3] = {cand.normal[0], cand.normal[1], cand.normal[2]};
        const double area2 = std::sqrt(ng[0] * ng[0] + ng[1] * ng[1] + ng[2] * ng[2]);
        // Placed as built, the normal's length is area2, as unit takes it.
        D3 n(ng[0], ng[1], ng[2]);
        if (!in.identity)
            n = unit(pl.normal(ng));
        else if (area2 > 0)
            n = D3(ng[0] / area2, ng[1] / area2, ng[2] / area2);
        const double cosine = dot(n, unitDir);
        const double tk = cand.t, t = shift + tk / length;
        // How far the kernels' ray may pass from the exact one at the meeting (world, then the
        // member's space), what that is on the triangle, and along the ray.
        const double off = kSlack * (reach + std::fabs(tk));
        const double offHere = in.identity ? off : 2 * pl.stretch * off;
        // The triangle's longest edge is within sqrt(slenderness * area2).
        const double slenderness = double(in.slenderness);
        const double border = offHere * std::sqrt(slenderness / area2) + 2e-9;
        const double tilt = kSlack * (in.identity ? 1.0 : pl.condition) * slenderness;
        const double slack = 2 * off * (1 + 1 / std::fabs(cosine)) / length;
        const double w = 1.0 - double(cand.u) - double(cand.v);
        bool sure = area2 > 0 && std::isfinite(border) && std::isfinite(tilt) && std::isfinite(slack) &&
                    std::isfinite(t) && double(cand.u) >= border && double(cand.v) >= border && w >= border &&
                    std::fabs(cosine) > tilt;
        if (sure && (t + slack < pass.rayTMin || t - slack > pass.rayTMax || (cull && !(cosine < 0))))
            continue;
        sure = sure && t - slack >= pass.rayTMin && t + slack <= pass.rayTMax &&
               !(in.found && std::fabs(t - in.t) <= slack + c.slacks[cand.instance]);
        if (!sure) {
            in.check = Caches::Instance::Unsure;
            anyUnsure = true;
            continue;
        }
        if (in.found && !(t < in.t))
            continue;
        take(cand.instance, face, t, n);
        c.slacks[cand.instance] = slack;
    }
    // Near ties in depth between members are decided in doubles too, as is the order of their
    // hits.
    if (c.hitInstances.size() > 1) {
        std::vector<std::uint32_t>& byDepth = c.byDepth;
        byDepth.clear();
        for (const std::uint32_t k : c.hitInstances)
            if (c.instances[k].check == Caches::Instance::Sure)
                byDepth.push_back(k);
        std::sort(byDepth.begin(), byDepth.end(),
                  [&c](std::uint32_t x, std::uint32_t y) { return c.instances[x].t < c.instances[y].t; });
        for (std::size_t i = 1; i < byDepth.size(); ++i) {
            Caches::Instance &x = c.instances[byDepth[i - 1]], &y = c.instances[byDepth[i]];
            if (y.t - x.t <= c.slacks[byDepth[i - 1]] + c.slacks[byDepth[i]]) {
                x.check = y.check = Caches::Instance::Unsure;
                anyUnsure = true;
            }
        }
    }
    // The members the kernels cannot decide: each triangle they met is tested in doubles.
    for (const Caches::Candidate& cand : c.candidates) {
        if (!anyUnsure)
            break;
        if (cand.instance >= c.instances.size())
            continue;
        Caches::Instance& in = c.instances[cand.instance];
        if (in.check == Caches::Instance::Sure)
            continue;
        if (in.check == Caches::Instance::Unsure) {
            in.check = Caches::Instance::Tested;
            in.found = false;
        }
        const Caches::Placement& placement = c.placements[cand.instance];
        const int slot = placement.bvh->SlotOfFace(int(cand.face));
        int face;
        D3 a, b, cc;
        if (slot < 0 || !in.slots.Get(std::uint32_t(slot), face, a, b, cc))
            continue;
        const Caches::Placement* pl = in.identity ? nullptr : &placement;
        const D3 mo = pl ? pl->inverse.point(o) : o, md = pl ? pl->inverse.vector(d) : d;
        double t, u, v;
        const bool meets = TriangleBVH::IntersectTriangle(mo, md, a, b, cc, false, t, u, v, &in.grazed);
        anyGrazed = anyGrazed || in.grazed;
        if (!meets || !(t >= pass.rayTMin) || !(t <= pass.rayTMax))
            continue;
        // Equal distances keep the lower face number, as a member's own pick does.
        if (in.found && !(t < in.t || (t == in.t && face < in.face)))
            continue;
        const D3 n = c.worldNormal(pl, a, b, cc);
        if (cull && !(dot(n, d) < 0))
            continue;
        take(cand.instance, face, t, n);
    }
    // Where the kernels' ray met a triangle that the exact ray passes beside, the neighbour the
    // exact ray meets may not have been offered, in that member or in another beside it (two
    // meshes sharing an edge or a corner): every triangle near the ray decides, in every member
    // whose box the ray meets.
    auto decide = [&](const RaySlabs& slabs, std::uint32_t k) {
        Caches::Instance& in = c.instances[k];
        if (in.stamp != c.stamp) {
            const Caches::Member& mb = c.members[in.member];
            if (!slabs.meets(mb.lo, mb.hi))
                return;
            in.stamp = c.stamp;
            in.found = false;
        }
        in.grazed = false;
        const Caches::Placement& placement = c.placements[k];
        const Caches::Placement* pl = in.identity ? nullptr : &placement;
        const TriangleBVH* bvh = placement.bvh;
        const D3 mo = pl ? pl->inverse.point(o) : o, md = pl ? pl->inverse.vector(d) : d;
        TriangleBVH::Hit h;
        const bool found = bvh->NearestExact(mo, md, pass.rayTMin, pass.rayTMax, false,
                                             [&](const TriangleBVH::Hit& x) {
                                                 D3 a, b, cc;
                                                 return bvh->Triangle(x.face, a, b, cc) &&
                                                        (!cull || dot(c.worldNormal(pl, a, b, cc), d) < 0);
                                             },
                                             h);
        D3 a, b, cc;
        if (found && bvh->Triangle(h.face, a, b, cc))
            take(k, h.face, h.t, c.worldNormal(pl, a, b, cc));
    };
    if (anyGrazed) {
        const RaySlabs slabs(o, d, pass.rayTMin, pass.rayTMax);
        for (std::uint32_t k = 0; k < c.instances.size(); ++k)
            decide(slabs, k);
    } else if (!settled) {
        const RaySlabs slabs(o, d, pass.rayTMin, pass.rayTMax);
        // Through the instances the kernels may also pass between two meshes at an edge or
        // corner they share and offer neither (one hierarchy of both, as the settled scene is,
        // does not): every member that was offered nothing and whose box the ray meets decides
        // so too. Those members are found through the trees of the cells and of their members.
        if (c.cellTreeDirty)
            c.buildCellTree();
        std::vector<std::uint32_t>& cells = c.exactCells;
        cells.assign(c.askedCells.begin(), c.askedCells.end());
        if (!c.cellLeaves.empty() &&
            !Caches::treeAlong(c.cellNodes, c.cellLeaves, 0, slabs,
                               [&c](std::uint32_t i) { return c.cellBox(i); }, cells))
            cells.insert(cells.end(), c.cellLeaves.begin(), c.cellLeaves.end());
        auto offer = [&](std::uint32_t i) {
            const std::int32_t k = c.instanceOf[i];
            if (k >= 0 && c.instances[std::size_t(k)].stamp != c.stamp)
                decide(slabs, std::uint32_t(k));
        };
        for (const std::uint32_t ci : cells) {
            const Caches::Cell& cell = c.cellInfo[ci];
            if (cell.tree >= 0) {
                c.membersAlong(cell, slabs, c.exactMembers);
                for (const std::uint32_t i : c.exactMembers)
                    offer(i);
                continue;
            }
            for (std::uint32_t i = cell.first; i < cell.first + cell.count; ++i)
                offer(i);
        }
    }
    if (anyUnsure) {
        // A member tested again may be listed twice, or have lost its hit.
        for (const std::uint32_t k : c.hitInstances)
            c.cellHit[c.instances[k].cell] = 0;
        c.hitInstances.erase(std::remove_if(c.hitInstances.begin(), c.hitInstances.end(),
                                            [&c](std::uint32_t k) { return !c.instances[k].found; }),
                             c.hitInstances.end());
        std::sort(c.hitInstances.begin(), c.hitInstances.end());
        c.hitInstances.erase(std::unique(c.hitInstances.begin(), c.hitInstances.end()), c.hitInstances.end());
        for (const std::uint32_t k : c.hitInstances)
            c.cellHit[c.instances[k].cell] = 1;
    }
    // In the order of the walk over the cells (instances are made in member order).
    if (c.hitInstances.size() > 1)
        std::sort(c.hitInstances.begin(), c.hitInstances.end());
    return true;
}

// The same walk for a pick ray with the default agents, where a member picked only by its
// triangles can give no hit unless the ray meets their box.
void SelectionStage::traverseCellsAlongRay(Pass& pass, Objects::IWorld* world, bool& stop)
{
    Caches& c = *mCaches;
    const std::uint64_t membership = pass.membership, scene = pass.scene, buffers = pass.buffers;
    // The nodes the caches name are asked only while the world and the scene stand as they
    // were: a node leaves its world or group before it goes.
    bool current = c.world == world && c.membership == membership && c.scene == scene;
    if (current && c.buffers != buffers)
        current = c.instancesCurrent() && c.membersCurrent();
    c.buffers = buffers;
    current = current && !c.stale && c.groupsCurrent();
    const Devices::SelectionContext& ctx = *pass.context;
    if (!current)
        c.rebuild(world, membership, scene);
    // All hits of a face-level pick are the members' own.
    const bool nearest = !((ctx.SelectionOutput() & Devices::SO_AllHits) && ctx.SelectionLevel() == Devices::SL_Face);
    const bool useWorld = nearest && worldHits(pass);
    auto addWorldHit = [&](std::uint32_t k) {
        const Caches::Instance& in = c.instances[k];
        ARenderNode* node = in.node;
        if (in.stamp != c.stamp || !in.found || !node->IsPickable() || !(node->PickKind() & ctx.SelectionType()))
            return;
        const D3& n = c.normals[k];
        const double t = in.t;
        const D3 p(pass.rayOrigin.x + t * pass.rayDir.x, pass.rayOrigin.y + t * pass.rayDir.y,
                   pass.rayOrigin.z + t * pass.rayDir.z);
        addHit(pass, node, in.face, p, n, pass.ray ? t : pass.depth(p), stop);
    };
    // The walk below would visit the hit members alone, those of a group taken apart where
    // it reaches them through the group and their cell.
    if (useWorld && c.allInScene) {
        std::uint32_t lastCell = ~0u;
        bool cellOk = false;
        for (std::size_t k = 0; k < c.hitInstances.size() && !stop; ++k) {
            const Caches::Instance& in = c.instances[c.hitInstances[k]];
            const Caches::Member& mb = c.members[in.member];
            if (mb.chain >= 0) {
                if (in.cell != lastCell) {
                    lastCell = in.cell;
                    cellOk = !c.cellInfo[in.cell].separated || c.cellReachable(*this, pass, in.cell);
                }
                if (!cellOk || !c.reaches(pass, mb, false))
                    continue;
            }
            addWorldHit(c.hitInstances[k]);
        }
        return;
    }
    const RaySlabs ray(pass.rayOrigin, pass.rayDir, pass.rayTMin, pass.rayTMax);
    // The cells the loop over all of them would ask; each is tested below as that loop tests
    // it. The kept buffer is borrowed, so a callback that picks again gets its own.
    std::vector<std::uint32_t> onRay;
    onRay.swap(c.cellsAlong);
    c.cellsOnRay(ray, useWorld, onRay);
    struct GiveBack {
        std::vector<std::uint32_t>& from;
        std::vector<std::uint32_t>& to;
        ~GiveBack() { to.swap(from); }
    } giveBack{onRay, c.cellsAlong};
    for (std::size_t at = 0; at < onRay.size() && !stop; ++at) {
        const std::size_t ci = onRay[at];
        Caches::Cell& cell = c.cellInfo[ci];
        // Only the region's own test can rule out a cell with other members; the walk tests
        // the box of a cell holding a group's nodes.
        if (cell.others == 0) {
            if (useWorld && cell.outside == 0 ? !c.cellHit[ci] : !ray.meets(cell.lo, cell.hi))
                continue;
            if (cell.separated && !c.cellReachable(*this, pass, ci))
                continue;
        } else if (!c.cellReachable(*this, pass, ci)) {
            continue;
        }
        auto visit = [&](std::uint32_t i) {
            Caches::Member& mb = c.members[i];
            if (mb.kind == Caches::Triangles) {
                ARenderNode* node = mb.node;
                if (useWorld && c.instanceOf[i] >= 0) {
                    if (mb.chain < 0 || c.reaches(pass, mb, false))
                        addWorldHit(std::uint32_t(c.instanceOf[i]));
                    return;
                }
                // Its hits are those of the ray, which its box on screen always holds.
                if (!ray.meets(mb.lo, mb.hi) || !c.reaches(pass, mb, false))
                    return;
                if (!node->IsPickable() || !(node->PickKind() & ctx.SelectionType()))
                    return;
                if (const TriangleBVH* bvh = node->PickTriangles()) {
                    if (mb.chain >= 0 && (bvh != mb.bvh || bvh->Serial() != mb.serial)) {
                        // Built by this pick, or built again: its box must still hold it.
                        c.stale = c.stale || !boxHolds(mb.model, *bvh);
                        mb.bvh = bvh;
                        mb.serial = bvh->Serial();
                        // Placed as built, it joins the kernels' scene from the next pick on.
                        c.worldDirty = c.worldDirty || isIdentity(c.placementOf(mb));
                    }
                    pickAlongRay(pass, node, c.placementOf(mb), bvh, stop);
                    if (ctx.StopAtFirstHit() && pass.added > 0)
                        stop = true;
                    return;
                }
            }
            if (!c.reaches(pass, mb, true))
                return;
            pass.trianglesNode = nullptr;
            traverse(pass, mb.node, c.parentOf(mb), stop);
            if (mb.kind == Caches::Unknown && mb.chain < 0 && mb.node && pass.trianglesNode == mb.node)
                c.learnTriangles(cell, mb, pass.trianglesBVH, pass.trianglesBox());
        };
        if (cell.tree >= 0) {
            // Only the members whose boxes the ray meets can give hits. The kept buffer is
            // borrowed, so a callback that picks again gets its own.
            std::vector<std::uint32_t> along;
            along.swap(c.along);
            c.membersAlong(cell, ray, along);
            for (std::size_t k = 0; k < along.size() && !stop; ++k)
                visit(along[k]);
            along.swap(c.along);
            continue;
        }
        for (std::uint32_t i = cell.first; i < cell.first + cell.count && !stop; ++i)
            visit(i);
    }
}

bool SelectionStage::cellReachable(const Pass& pass, const Objects::SBox3& box) const
{
    if (box.IsEmpty())
        return false;
    if (pass.region2D) {
        double x0, y0, x1, y1;
        // A box reaching behind the eye is kept.
        return !pass.screenRect(box, M4(), x0, y0, x1, y1) || pass.region2D->IntersectsRect(x0, y0, x1, y1);
    }
    if (pass.sphere) {
        bool inside = false;
        return pass.ballMeetsBox(box, M4(), inside);
    }
    // Slab test of the pick ray.
    double t0 = pass.rayTMin, t1 = pass.rayTMax, diagonal = 0;
    const double o[3] = {pass.rayOrigin.x, pass.rayOrigin.y, pass.rayOrigin.z};
    const double d[3] = {pass.rayDir.x, pass.rayDir.y, pass.rayDir.z};
    const double lo[3] = {box.minX, box.minY, box.minZ}, hi[3] = {box.maxX, box.maxY, box.maxZ};
    return ClipRayToBox(o, d, lo, hi, t0, t1, diagonal);
}

#ifdef MW_TEST_AIDS
namespace {
std::atomic<std::uint64_t> gWalkedNodes{0};
}
std::uint64_t SelectionStage::WalkedNodes() { return gWalkedNodes.load(); }
#endif

void SelectionStage::traverse(Pass& pass, ARenderNode* node, const ADevMatrix& parent, bool& stop)
{
    if (!node || stop || !node->IsPickable())
        return;
#ifdef MW_TEST_AIDS
    gWalkedNodes.fetch_add(1, std::memory_order_relaxed);
#endif
    const ADevMatrix local = node->WorldMatrix() ? ADevMatrix(ADevMatrix::Multiply(node->LocalMatrix(), parent)) : parent;
    const M4 model(local);
    const Objects::SBox3 box = node->ModelBox();
    if (box.IsEmpty())
        return;

    // Cull what the region cannot reach.
    std::uint8_t flags = 0;
    double x0, y0, x1, y1;
    const bool inFront = pass.screenRect(box, model, x0, y0, x1, y1);
    if (pass.region2D && inFront) {
        if (!pass.region2D->IntersectsRect(x0, y0, x1, y1))
            return;
        if (pass.region2D->ContainsRect(x0, y0, x1, y1))
            flags |= TS_InsideRegion;
    }
    if (pass.sphere) {
        bool inside = false;
        if (!pass.ballMeetsBox(box, model, inside))
            return;
        if (inside)
            flags |= TS_InsideRegion;
    }

    if (node->PickKind() & pass.context->SelectionType()) {
        TraversalState state;
        state.SetWorldMatrix(new Objects::SharedMatrix(local));
        state.SetWorldBox(box.Transformed(local));
        state.SetFlags(flags);
        state.SetCurrentNode(node);
        Objects::EmptyIterator none;
        Objects::IWorldIterator* iterator = &none;
        for (auto& agent : mAgents) {
            const int code = agent->Visit(*mDrawContext, &state, &iterator);
            if (code == AR_Stop) {
                stop = true;
                return;
            }
            if (code == AR_Handled)
                break;
        }
        if (pass.context->StopAtFirstHit() && pass.added > 0) {
            stop = true;
            return;
        }
        if (pass.told && dynamic_cast<GeometryNode*>(node) && pass.walked < pass.meshes)
            (*pass.told)(0.5f + 0.5f * float(++pass.walked) / float(pass.meshes));
    }
    if (auto* group = Objects::InterfaceCast<BaseGroupNode>(node))
        for (const auto& child : group->Children()) {
            traverse(pass, child.get(), local, stop);
            if (stop)
                return;
        }
}

void SelectionStage::addHit(Pass& pass, ARenderNode* node, int face, const D3& point, const D3& normal, double depth,
                            bool& stop)
{
    const Devices::SelectionContext& ctx = *pass.context;
    const bool wholeNodes = ctx.SelectionLevel() != Devices::SL_Face;
    if (pass.receiver) {
        pass.receiver->Take(node, wholeNodes ? -1 : face, point, normal, depth);
        ++pass.added;
        if (ctx.StopAtFirstHit())
            stop = true;
        return;
    }
    Devices::IIntersection* hit = pass.list->AppendNew(node, wholeNodes ? -1 : face, point, normal, depth);
    // Held through a callback, which may clear the list; without one the list's reference is
    // the only one.
    const bool callback = bool(ctx.Callbacks().callback);
    AutoPtr<Devices::IIntersection> hold(callback ? hit : nullptr);
    ++pass.added;
    if (callback) {
        Devices::SelectionCBData data;
        data.intersection = hit;
        data.userData = ctx.Callbacks().userData;
        if (ctx.Callbacks().callback(data))
            stop = true;
    }
    if (ctx.StopAtFirstHit())
        stop = true;
}

void SelectionStage::pickAlongRay(Pass& pass, ARenderNode* node, const ADevMatrix& local, const TriangleBVH* bvh,
                                  bool& stop)
{
    const Devices::SelectionContext& ctx = *pass.context;
    const bool wholeNodes = ctx.SelectionLevel() != Devices::SL_Face;
    const bool cull = ctx.IsCullBackface();
    const M4 model(local);
    const bool identity = isIdentity(local);
    M4 inverse;
    if (!identity && !invert(model, inverse))
        return;
    pass.trianglesNode = node;
    pass.trianglesBVH = bvh;
    pass.trianglesModel = model;
    auto add = [&](int face, const D3& point, const D3& normal, double depth) {
        addHit(pass, node, face, point, normal, depth, stop);
    };
    const D3 o = identity ? pass.rayOrigin : inverse.point(pass.rayOrigin);
    const D3 d = identity ? pass.rayDir : inverse.vector(pass.rayDir);
    const bool all = (ctx.SelectionOutput() & Devices::SO_AllHits) != 0 && !wholeNodes;
    // The hit triangle's world corners give its facing and normal.
    // The corners by the hit's slot where it has one (no look-up of the face's slot).
    auto worldNormal = [&](int face, D3& n, int slot = -1) {
        D3 a, b, c;
        int at = -1;
        if (slot >= 0 ? !bvh->Slot(std::uint32_t(slot), at, a, b, c) || at != face : !bvh->Triangle(face, a, b, c))
            return false;
        a = model.point(a);
        b = model.point(b);
        c = model.point(c);
        n = unit(cross(sub(b, a), sub(c, a)));
        return true;
    };
    if (!all) {
        // Face culling is decided in world space, so the model-space test keeps both sides.
        // The test is reached through one pointer (no allocation a pick) and keeps the normal
        // of the face it took last.
        struct Facing {
            const decltype(worldNormal)& normalOf;
            const D3& dir;
            bool cull;
            int face = -1;
            D3 normal;
            bool operator()(const TriangleBVH::Hit& c)
            {
                D3 cn;
                if (!normalOf(c.face, cn, c.slot) || (cull && !(dot(cn, dir) < 0)))
                    return false;
                face = c.face;
                normal = cn;
                return true;
            }
        } facing{worldNormal, pass.rayDir, cull};
        TriangleBVH::Hit h;
        D3 n;
        const bool found = bvh->Nearest(o, d, pass.rayTMin, pass.rayTMax, false,
                                        [f = &facing](const TriangleBVH::Hit& c) { return (*f)(c); }, h);
        if (found && facing.face == h.face)
            n = facing.normal;
        if (found && (facing.face == h.face || worldNormal(h.face, n))) {
            const D3 p(pass.rayOrigin.x + h.t * pass.rayDir.x, pass.rayOrigin.y + h.t * pass.rayDir.y,
                       pass.rayOrigin.z + h.t * pass.rayDir.z);
            add(h.face, p, n, pass.ray ? h.t : pass.depth(p));
        }
        return;
    }
    // The kept buffer is borrowed, so a callback that picks again gets its own.
    std::vector<TriangleBVH::Hit> hits;
    hits.swap(mCaches->hits);
    hits.clear();
    struct GiveBack {
        std::vector<TriangleBVH::Hit>& from;
        std::vector<TriangleBVH::Hit>& to;
        ~GiveBack() { to.swap(from); }
    } giveBack{hits, mCaches->hits};
    bvh->AllHits(o, d, pass.rayTMin, pass.rayTMax, false, hits);
    std::sort(hits.begin(), hits.end(), [](const TriangleBVH::Hit& a, const TriangleBVH::Hit& b) {
        return a.t < b.t || (a.t == b.t && a.face < b.face);
    });
    for (const TriangleBVH::Hit& h : hits) {
        const D3 p(pass.rayOrigin.x + h.t * pass.rayDir.x, pass.rayOrigin.y + h.t * pass.rayDir.y,
                   pass.rayOrigin.z + h.t * pass.rayDir.z);
        // The hit triangle's world corners give its facing and normal.
        D3 a, b, c;
        if (!bvh->Triangle(h.face, a, b, c))
            continue;
        a = model.point(a);
        b = model.point(b);
        c = model.point(c);
        const D3 n = unit(cross(sub(b, a), sub(c, a)));
        const bool front = dot(n, pass.rayDir) < 0;
        if (cull && !front)
            continue;
        add(h.face, p, n, pass.ray ? h.t : pass.depth(p));
        if (!all || stop)
            break;
    }
}

void SelectionStage::pickNode(Pass& pass, TraversalState& state, bool& stop)
{
    ARenderNode* node = state.CurrentNode();
    const M4 model(state.Matrix());
    const Devices::SelectionContext& ctx = *pass.context;
    const bool wholeNodes = ctx.SelectionLevel() != Devices::SL_Face;
    const bool cull = ctx.IsCullBackface();

    auto add = [&](int face, const D3& point, const D3& normal, double depth) {
        addHit(pass, node, face, point, normal, depth, stop);
    };

    if (const TriangleBVH* bvh = node->PickTriangles()) {
        if (pass.hasRay) {
            pickAlongRay(pass, node, state.Matrix(), bvh, stop);
            return;
        }
        M4 inverse;
        if (!isIdentity(state.Matrix()) && !invert(model, inverse))
            return;
        const bool inside = (state.Flags() & TS_InsideRegion) != 0;
        if (inside && wholeNodes && !cull) {
            const Objects::SBox3& wb = state.WorldBox();
            const D3 centre = wb.Center();
            add(-1, centre, D3(), pass.depth(centre));
            return;
        }
        auto boxTest = [&](const Objects::SBox3& b) {
            if (inside)
                return true;
            if (pass.sphere) {
                bool all = false;
                return pass.ballMeetsBox(b, model, all);
            }
            double x0, y0, x1, y1;
            if (!pass.screenRect(b, model, x0, y0, x1, y1))
                return true; // partly behind the eye: look inside
            return pass.region2D->IntersectsRect(x0, y0, x1, y1);
        };
        // Whether the region takes the face, and the hit it gives.
        struct FaceHit {
            int face;
            D3 centroid, normal;
            double depth;
        };
        auto test = [&](int face, const D3& ta, const D3& tb, const D3& tc, FaceHit& out) {
            const D3 a = model.point(ta), b = model.point(tb), c = model.point(tc);
            if (cull && !pass.frontFacing(a, b, c))
                return false;
            if (pass.sphere) {
                if (!inside && !pass.ballMeetsTriangle(a, b, c))
                    return false;
            } else {
                D3 sa, sb, sc;
                if (!pass.project(a, sa) || !pass.project(b, sb) || !pass.project(c, sc))
                    return false;
                if (!inside && !pass.region2D->IntersectsTriangle(sa, sb, sc))
                    return false;
            }
            out.face = face;
            out.centroid = D3((a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3);
            out.normal = unit(cross(sub(b, a), sub(c, a)));
            out.depth = pass.depth(out.centroid);
            return true;
        };
        // Every face asked, none stopping the walk: the leaves are tested in parallel and their
        // hits added in the walk's order.
        if (!wholeNodes && !ctx.StopAtFirstHit() && !ctx.Callbacks().callback && bvh->TriangleCount() >= 4096) {
            std::vector<std::pair<std::uint32_t, std::uint32_t>> leaves;
            bvh->Leaves(boxTest, leaves);
            constexpr std::size_t kChunk = 64; // leaves a task
            std::vector<std::vector<FaceHit>> found((leaves.size() + kChunk - 1) / kChunk);
            const TriangleBVH::Slots slots = bvh->SlotTable();
            tbb::parallel_for(std::size_t(0), found.size(), [&](std::size_t k) {
                const std::size_t end = std::min(leaves.size(), (k + 1) * kChunk);
                for (std::size_t l = k * kChunk; l < end; ++l)
                    for (std::uint32_t slot = leaves[l].first; slot < leaves[l].second; ++slot) {
                        int face;
                        D3 a, b, c;
                        FaceHit h;
                        if (slots.Get(slot, face, a, b, c) && test(face, a, b, c, h))
                            found[k].push_back(h);
                    }
            });
            for (const std::vector<FaceHit>& chunk : found)
                for (const FaceHit& h : chunk)
                    add(h.face, h.centroid, h.normal, h.depth);
            return;
        }
        bvh->Query(boxTest, [&](int face, const D3& ta, const D3& tb, const D3& tc) {
            FaceHit h;
            if (!test(face, ta, tb, tc, h))
                return true;
            add(h.face, h.centroid, h.normal, h.depth);
            return !(wholeNodes || stop);
        });
        return;
    }

    std::vector<D3> points;
    bool closed = false;
    if (node->PickLines(points, closed) && !points.empty()) {
        const std::size_t segments = points.size() < 2 ? 0 : (closed ? points.size() : points.size() - 1);
        for (std::size_t i = 0; i < segments && !stop; ++i) {
            const D3 a = model.point(points[i]), b = model.point(points[(i + 1) % points.size()]);
            D3 sa, sb;
            bool hit = false;
            if (pass.region2D) {
                hit = pass.project(a, sa) && pass.project(b, sb) && pass.region2D->IntersectsSegment(sa, sb);
            }
            if (hit) {
                const D3 mid((a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2);
                add(int(i), mid, D3(), pass.depth(mid));
                if (wholeNodes)
                    break;
            }
        }
        return;
    }

    // Nodes known only by their box (labels): the box on screen.
    if (pass.region2D) {
        double x0, y0, x1, y1;
        if (pass.screenRect(node->ModelBox(), model, x0, y0, x1, y1) && pass.region2D->IntersectsRect(x0, y0, x1, y1)) {
            const D3 centre = state.WorldBox().Center();
            add(-1, centre, D3(), pass.depth(centre));
        }
    }
}

} // namespace Graphics
} // namespace KVX
