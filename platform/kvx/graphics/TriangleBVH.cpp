#include "platform/kvx/graphics/TriangleBVH.h"

#include "platform/kvx/graphics/RayBox.h"
#include "platform/kvx/graphics/RayKernels.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <limits>
#include <type_traits>

namespace KVX {
namespace Graphics {

namespace {

constexpr std::uint32_t kLeafSize = 4;

vec3<double> bvhSub(const vec3<double>& a, const vec3<double>& b) { return vec3<double>(a.x - b.x, a.y - b.y, a.z - b.z); }
vec3<double> bvhCross(const vec3<double>& a, const vec3<double>& b)
{
    return vec3<double>(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
double bvhDot(const vec3<double>& a, const vec3<double>& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double comp(const vec3<double>& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

} // namespace

bool TriangleBVH::IntersectTriangle(const vec3<double>& o, const vec3<double>& d, const vec3<double>& a,
                                    const vec3<double>& b, const vec3<double>& c, bool cullBack, double& t, double& u,
                                    double& v, bool* grazed)
{
    const vec3<double> e1 = bvhSub(b, a), e2 = bvhSub(c, a);
    const vec3<double> p = bvhCross(d, e2);
    const double det = bvhDot(e1, p);
    // det > 0: the triangle is counter-clockwise seen from the origin.
    if (cullBack ? !(det > 1e-300) : !(std::fabs(det) > 1e-300))
        return false;
    const double inv = 1.0 / det;
    const vec3<double> s = bvhSub(o, a);
    u = bvhDot(s, p) * inv;
    if (u < 0.0 || u > 1.0) {
        if (grazed)
            *grazed = true;
        return false;
    }
    const vec3<double> q = bvhCross(s, e1);
    v = bvhDot(d, q) * inv;
    if (v < 0.0 || u + v > 1.0) {
        if (grazed)
            *grazed = true;
        return false;
    }
    t = bvhDot(e2, q) * inv;
    // On an edge or a corner, or so near that rounding decides: a neighbour may meet the ray
    // at the same point.
    constexpr double kBorder = 1e-9;
    if (grazed && (u < kBorder || v < kBorder || u + v > 1.0 - kBorder))
        *grazed = true;
    return std::isfinite(t);
}

bool TriangleBVH::Build(const float* vertices, std::uint32_t vertexCount, std::uint32_t stride,
                        const std::uint32_t* indices, std::uint32_t indexCount)
{
    releaseScene();
    mNodes.clear();
    mTriangles.clear();
    mSlotOfFace.clear();
    if (!vertices || !indices || stride < 3 || vertexCount == 0)
        return false;
    const std::uint32_t faces = indexCount / 3;
    mTriangles.reserve(faces);
    for (std::uint32_t f = 0; f < faces; ++f) {
        Tri t;
        bool ok = true;
        for (int k = 0; k < 3 && ok; ++k) {
            const std::uint32_t i = indices[3 * f + k];
            if (i >= vertexCount) {
                ok = false;
                break;
            }
            const float* p = vertices + std::size_t(i) * stride;
            if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
                ok = false;
            for (int j = 0; j < 3; ++j)
                t.p[3 * k + j] = p[j];
        }
        if (!ok)
            continue;
        t.face = int(f);
        mTriangles.push_back(t);
    }
    if (mTriangles.empty())
        return false;

    std::vector<vec3<double>> centres(mTriangles.size());
    for (std::size_t i = 0; i < mTriangles.size(); ++i) {
        const Tri& t = mTriangles[i];
        const vec3<double> a = t.A(), b = t.B(), c = t.C();
        centres[i] = vec3<double>((a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3);
    }
    std::vector<std::uint32_t> order(mTriangles.size());
    for (std::uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;

    struct Task {
        std::uint32_t node, lo, hi;
    };
    mNodes.reserve(2 * mTriangles.size() / kLeafSize + 2);
    mNodes.push_back(Node());
    std::vector<Task> stack{{0, 0, std::uint32_t(order.size())}};
    while (!stack.empty()) {
        const Task task = stack.back();
        stack.pop_back();
        Objects::SBox3 box = Objects::SBox3::Empty(), cbox = Objects::SBox3::Empty();
        for (std::uint32_t i = task.lo; i < task.hi; ++i) {
            const Tri& t = mTriangles[order[i]];
            box.Rebox(t.A());
            box.Rebox(t.B());
            box.Rebox(t.C());
            cbox.Rebox(centres[order[i]]);
        }
        Node& n = mNodes[task.node];
        // Rounded outwards so float boxes never cut a double triangle.
        n.lo[0] = std::nextafter(float(box.minX), -INFINITY);
        n.lo[1] = std::nextafter(float(box.minY), -INFINITY);
        n.lo[2] = std::nextafter(float(box.minZ), -INFINITY);
        n.hi[0] = std::nextafter(float(box.maxX), INFINITY);
        n.hi[1] = std::nextafter(float(box.maxY), INFINITY);
        n.hi[2] = std::nextafter(float(box.maxZ), INFINITY);
        const std::uint32_t count = task.hi - task.lo;
        const vec3<double> e = cbox.Extent();
        const int axis = (e.x >= e.y && e.x >= e.z) ? 0 : (e.y >= e.z ? 1 : 2);
        if (count <= kLeafSize || comp(e, axis) <= 0.0) {
            n.first = task.lo;
            n.count = count;
            n.right = 0;
            continue;
        }
        const std::uint32_t mid = task.lo + count / 2;
        std::nth_element(order.begin() + task.lo, order.begin() + mid, order.begin() + task.hi,
                         [&](std::uint32_t a, std::uint32_t b) { return comp(centres[a], axis) < comp(centres[b], axis); });
        const std::uint32_t left = std::uint32_t(mNodes.size());
        mNodes.push_back(Node());
        mNodes.push_back(Node());
        Node& parent = mNodes[task.node];
        parent.first = left;
        parent.right = left + 1;
        parent.count = 0;
        stack.push_back({left, task.lo, mid});
        stack.push_back({left + 1, mid, task.hi});
    }
    // Leaves address triangles in hierarchy order.
    std::vector<Tri, Quarvel::Dorimund::Common::HugePages::Allocator<Tri>> sorted(mTriangles.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        sorted[i] = mTriangles[order[i]];
    mTriangles.swap(sorted);
    mSlotOfFace.assign(faces, -1);
    mSlenderness = 0;
    for (std::size_t i = 0; i < mTriangles.size(); ++i) {
        const Tri& t = mTriangles[i];
        mSlotOfFace[std::size_t(t.face)] = int(i);
        const vec3<double> a = t.A(), b = t.B(), c = t.C();
        const vec3<double> n = bvhCross(bvhSub(b, a), bvhSub(c, a));
        const double area2 = std::sqrt(bvhDot(n, n));
        const double longest2 = std::max({bvhDot(bvhSub(b, a), bvhSub(b, a)), bvhDot(bvhSub(c, b), bvhSub(c, b)),
                                          bvhDot(bvhSub(a, c), bvhSub(a, c))});
        if (area2 > 0)
            mSlenderness = std::max(mSlenderness, longest2 / area2);
    }
    if (!buildScene()) {
        mNodes.clear();
        mTriangles.clear();
        mSlotOfFace.clear();
        return false;
    }
    return true;
}

bool TriangleBVH::Triangle(int face, vec3<double>& a, vec3<double>& b, vec3<double>& c) const
{
    if (face < 0 || std::size_t(face) >= mSlotOfFace.size() || mSlotOfFace[std::size_t(face)] < 0)
        return false;
    const Tri& t = mTriangles[std::size_t(mSlotOfFace[std::size_t(face)])];
    a = t.A();
    b = t.B();
    c = t.C();
    return true;
}

Objects::SBox3 TriangleBVH::Bounds() const
{
    if (mNodes.empty())
        return Objects::SBox3::Empty();
    const Node& n = mNodes[0];
    return Objects::SBox3(n.lo[0], n.lo[1], n.lo[2], n.hi[0], n.hi[1], n.hi[2]);
}

// One ray through the kernels' scene: the kernels find the triangles near the ray in single
// precision, and onTri tests each in double precision and answers the distance up to which
// the walk must go on. The kernels' ray starts a little before the hierarchy's box and is of
// unit length, so that their rounding never drops a triangle the double test would take.
struct TriangleBVH::RayWalk {
    KernelsContext kernels; // first: the filter finds the walk from its context
    const TriangleBVH* bvh = nullptr;
    double (*offer)(void* visitor, const Tri& tri) = nullptr;
    void* visitor = nullptr;
    double limit = 0;               // caller's distance up to which triangles are offered
    double shift = 0, length = 1.0; // kernels' distance = (caller's - shift) * length
    double pad = 0;                 // slack on the kernels' distances

    float kernelsDistance(double t) const { return float((t - shift) * length + pad); }

    static void filter(const RTCFilterFunctionNArguments* args)
    {
        const RayWalk* self = reinterpret_cast<const RayWalk*>(args->context);
        RayWalk& walk = *const_cast<RayWalk*>(self);
        const int slot = walk.bvh->SlotOfFace(int(RTCHitN_primID(args->hit, args->N, 0)));
        if (slot < 0) {
            args->valid[0] = 0;
            return;
        }
        const double limit = walk.offer(walk.visitor, walk.bvh->mTriangles[slot]);
        if (!(limit < walk.limit)) {
            args->valid[0] = 0; // the kernels' own distance stays
            return;
        }
        walk.limit = limit;
        float& tfar = RTCRayN_tfar(args->ray, args->N, 0);
        tfar = std::max(tfar, walk.kernelsDistance(limit));
    }
};

RTCDevice KernelsDevice()
{
    static const RTCDevice device = rtcNewDevice(nullptr);
    return device;
}

namespace {

void dispatchFilter(const RTCFilterFunctionNArguments* args)
{
    reinterpret_cast<const KernelsContext*>(args->context)->filter(args);
}

std::atomic<std::uint64_t> gSerial{0};

} // namespace

void TriangleBVH::releaseScene()
{
    if (mScene)
        rtcReleaseScene(static_cast<RTCScene>(mScene));
    mScene = nullptr;
    mSerial = 0;
}

TriangleBVH::TriangleBVH() = default;

TriangleBVH::~TriangleBVH() { releaseScene(); }

template <typename F>
void TriangleBVH::walkRay(const vec3<double>& o, const vec3<double>& d, double tMin, double tMax, F&& onTri) const
{
    if (mNodes.empty() || !mScene)
        return;
    const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (!(length > 0) || !std::isfinite(length) || !(tMin <= tMax))
        return;
    // The part of the ray inside the hierarchy's box.
    const Node& root = mNodes[0];
    const double od[3] = {o.x, o.y, o.z}, dd[3] = {d.x, d.y, d.z};
    double t0 = tMin, t1 = tMax, diagonal = 0;
    if (!ClipRayToBox(od, dd, root.lo, root.hi, t0, t1, diagonal) || !std::isfinite(t0) || !std::isfinite(t1))
        return;

    RayWalk walk;
    rtcInitIntersectContext(&walk.kernels.context);
    walk.kernels.filter = &RayWalk::filter;
    walk.bvh = this;
    walk.visitor = &onTri;
    using Visitor = std::remove_reference_t<F>;
    walk.offer = [](void* visitor, const Tri& tri) -> double { return (*static_cast<Visitor*>(visitor))(tri); };
    walk.limit = tMax;
    walk.length = length;
    walk.pad = std::max(1e-5 * std::sqrt(diagonal), 1e-30);
    walk.shift = t0 - walk.pad / length;

    RTCRayHit rh = KernelsRay(o, d, walk.shift, length, walk.kernelsDistance(t1));
    rtcIntersect1(static_cast<RTCScene>(mScene), &walk.kernels.context, &rh);
}

template <typename F>
void TriangleBVH::walkBoxes(const vec3<double>& o, const vec3<double>& d, double tMin, double tMax, F&& onTri) const
{
    if (mNodes.empty() || !(tMin <= tMax))
        return;
    const double od[3] = {o.x, o.y, o.z}, dd[3] = {d.x, d.y, d.z};
    // Median splits: the depth stays below 40 for any count of triangles.
    std::uint32_t stack[96];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const Node& n = mNodes[stack[--top]];
        double lo[3], hi[3];
        for (int a = 0; a < 3; ++a) {
            // Padded, so that rounding in the slab test never drops a triangle on the box.
            const double size = double(n.hi[a]) - double(n.lo[a]);
            const double mag = std::max(std::fabs(double(n.lo[a])), std::fabs(double(n.hi[a])));
            const double pad = 1e-6 * size + 1e-9 * mag + 1e-30;
            lo[a] = double(n.lo[a]) - pad;
            hi[a] = double(n.hi[a]) + pad;
        }
        double t0 = tMin, t1 = tMax, diagonal = 0;
        if (!ClipRayToBox(od, dd, lo, hi, t0, t1, diagonal))
            continue;
        if (n.count > 0) {
            for (std::uint32_t i = n.first; i < n.first + n.count; ++i)
                onTri(mTriangles[i]);
        } else if (top + 2 <= int(sizeof stack / sizeof stack[0])) {
            stack[top++] = n.right;
            stack[top++] = n.first;
        }
    }
}

bool TriangleBVH::buildScene()
{
    RTCDevice device = KernelsDevice();
    if (!device)
        return false;
    RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    if (!geometry)
        return false;
    // The corners in slot order, then one vertex that is not a number, the corner of the faces
    // left out (the kernels leave out triangles with such corners).
    const std::size_t count = mTriangles.size(), faces = mSlotOfFace.size();
    auto* xyz = static_cast<float*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                            3 * sizeof(float), 3 * count + 1));
    auto* idx = static_cast<unsigned*>(
        rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), faces));
    if (!xyz || !idx) {
        rtcReleaseGeometry(geometry);
        return false;
    }
    for (std::size_t i = 0; i < count; ++i)
        std::copy(mTriangles[i].p, mTriangles[i].p + 9, xyz + 9 * i);
    std::fill(xyz + 9 * count, xyz + 9 * count + 3, std::numeric_limits<float>::quiet_NaN());
    for (std::size_t f = 0; f < faces; ++f) {
        const int slot = mSlotOfFace[f];
        for (int k = 0; k < 3; ++k)
            idx[3 * f + k] = slot < 0 ? unsigned(3 * count) : unsigned(3 * std::size_t(slot) + std::size_t(k));
    }
    rtcSetGeometryIntersectFilterFunction(geometry, &dispatchFilter);
    rtcCommitGeometry(geometry);
    RTCScene scene = rtcNewScene(device);
    if (!scene) {
        rtcReleaseGeometry(geometry);
        return false;
    }
    // Watertight tests, so that a ray through an edge meets a triangle on one side of it.
    rtcSetSceneFlags(scene, RTC_SCENE_FLAG_ROBUST);
    rtcAttachGeometry(scene, geometry);
    rtcReleaseGeometry(geometry);
    rtcCommitScene(scene);
    if (rtcGetDeviceError(device) != RTC_ERROR_NONE) {
        rtcReleaseScene(scene);
        return false;
    }
    mScene = scene;
    mSerial = ++gSerial;
    return true;
}

bool TriangleBVH::Nearest(const vec3<double>& o, const vec3<double>& d, double tMin, double tMax, bool cullBack,
                          Hit& hit) const
{
    return Nearest(o, d, tMin, tMax, cullBack, std::function<bool(const Hit&)>(), hit);
}

namespace {
// The hit becomes the best so far when accept (if any) takes it.
bool takeHit(int face, int slot, double t, double u, double v,
             const std::function<bool(const TriangleBVH::Hit&)>& accept, TriangleBVH::Hit& best)
{
    TriangleBVH::Hit h;
    h.face = face;
    h.slot = slot;
    h.t = t;
    h.u = u;
    h.v = v;
    if (accept && !accept(h))
        return false;
    best = h;
    return true;
}
} // namespace

bool TriangleBVH::Nearest(const vec3<double>& o, const vec3<double>& d, double tMin, double tMax, bool cullBack,
                          const std::function<bool(const Hit&)>& accept, Hit& hit) const
{
    bool found = false, grazed = false;
    double limit = tMax;
    auto offer = [&](const Tri& tri) {
        double t, u, v;
        if (IntersectTriangle(o, d, tri.A(), tri.B(), tri.C(), cullBack, t, u, v, &grazed) && t >= tMin &&
            t <= limit) {
            // Equal distances keep the lower face number, so answers do not depend on the tree.
            if (!found || t < hit.t || (t == hit.t && tri.face < hit.face)) {
                if (takeHit(tri.face, int(&tri - mTriangles.data()), t, u, v, accept, hit)) {
                    found = true;
                    // Slightly below t so that a later triangle at the same distance is still offered.
                    limit = t;
                    return std::nextafter(t, -INFINITY);
                }
            }
        }
        return tMax;
    };
    walkRay(o, d, tMin, tMax, offer);
    // The kernels' ray met a triangle that the exact ray passes beside: the neighbour the exact
    // ray meets may not have been offered.
    if (grazed)
        return NearestExact(o, d, tMin, tMax, cullBack, accept, hit);
    return found;
}

bool TriangleBVH::NearestExact(const vec3<double>& o, const vec3<double>& d, double tMin, double tMax, bool cullBack,
                               const std::function<bool(const Hit&)>& accept, Hit& hit) const
{
    bool found = false;
    walkBoxes(o, d, tMin, tMax, [&](const Tri& tri) {
        double t, u, v;
        if (!IntersectTriangle(o, d, tri.A(), tri.B(), tri.C(), cullBack, t, u, v) || !(t >= tMin) || !(t <= tMax))
            return;
        if (found && !(t < hit.t || (t == hit.t && tri.face < hit.face)))
            return;
        if (takeHit(tri.face, int(&tri - mTriangles.data()), t, u, v, accept, hit))
            found = true;
    });
    return found;
}

void TriangleBVH::AllHits(const vec3<double>& o, const vec3<double>& d, double tMin, double tMax, bool cullBack,
                          std::vector<Hit>& hits) const
{
    const std::size_t start = hits.size();
    bool grazed = false;
    auto offer = [&](const Tri& tri) {
        double t, u, v;
        if (IntersectTriangle(o, d, tri.A(), tri.B(), tri.C(), cullBack, t, u, v, &grazed) && t >= tMin &&
            t <= tMax) {
            Hit h;
            h.face = tri.face;
            h.slot = int(&tri - mTriangles.data());
            h.t = t;
            h.u = u;
            h.v = v;
            hits.push_back(h);
        }
        return tMax;
    };
    walkRay(o, d, tMin, tMax, offer);
    if (grazed) {
        // As for the nearest hit: every triangle near the ray decides.
        hits.resize(start);
        walkBoxes(o, d, tMin, tMax, offer);
    }
}

namespace {

// Depth first through the nodes whose boxes pass boxTest; each leaf's triangle range goes to
// onLeaf, which stops the walk by returning false.
template <class Nodes, class OnLeaf>
void WalkLeaves(const Nodes& nodes, const std::function<bool(const Objects::SBox3&)>& boxTest, OnLeaf onLeaf)
{
    if (nodes.empty())
        return;
    std::vector<std::uint32_t> stack{0};
    while (!stack.empty()) {
        const auto& n = nodes[stack.back()];
        stack.pop_back();
        if (!boxTest(Objects::SBox3(n.lo[0], n.lo[1], n.lo[2], n.hi[0], n.hi[1], n.hi[2])))
            continue;
        if (n.count > 0) {
            if (!onLeaf(n.first, n.first + n.count))
                return;
        } else {
            stack.push_back(n.right);
            stack.push_back(n.first);
        }
    }
}

} // namespace

void TriangleBVH::Query(
    const std::function<bool(const Objects::SBox3&)>& boxTest,
    const std::function<bool(int, const vec3<double>&, const vec3<double>&, const vec3<double>&)>& visitor) const
{
    WalkLeaves(mNodes, boxTest, [&](std::uint32_t first, std::uint32_t end) {
        for (std::uint32_t i = first; i < end; ++i)
            if (!visitor(mTriangles[i].face, mTriangles[i].A(), mTriangles[i].B(), mTriangles[i].C()))
                return false;
        return true;
    });
}

void TriangleBVH::Leaves(const std::function<bool(const Objects::SBox3&)>& boxTest,
                         std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranges) const
{
    ranges.clear();
    WalkLeaves(mNodes, boxTest, [&](std::uint32_t first, std::uint32_t end) {
        ranges.emplace_back(first, end);
        return true;
    });
}

} // namespace Graphics
} // namespace KVX
