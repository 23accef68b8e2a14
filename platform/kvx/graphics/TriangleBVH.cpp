#include "platform/kvx/graphics/TriangleBVH.h"

#include <algorithm>
#include <cmath>
#include <limits>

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
                                    double& v)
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
    if (u < 0.0 || u > 1.0)
        return false;
    const vec3<double> q = bvhCross(s, e1);
    v = bvhDot(d, q) * inv;
    if (v < 0.0 || u + v > 1.0)
        return false;
    t = bvhDot(e2, q) * inv;
    return std::isfinite(t);
}

bool TriangleBVH::Build(const float* vertices, std::uint32_t vertexCount, std::uint32_t stride,
                        const std::uint32_t* indices, std::uint32_t indexCount)
{
    mNodes.clear();
    mTriangles.clear();
    mSlotOfFace.clear();
    if (!vertices || !indices || stride < 3 || vertexCount == 0)
        return false;
    const std::uint32_t faces = indexCount / 3;
    mTriangles.reserve(faces);
    for (std::uint32_t f = 0; f < faces; ++f) {
        Tri t;
        vec3<double>* corners[3] = {&t.a, &t.b, &t.c};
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
            *corners[k] = vec3<double>(p[0], p[1], p[2]);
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
        centres[i] = vec3<double>((t.a.x + t.b.x + t.c.x) / 3, (t.a.y + t.b.y + t.c.y) / 3, (t.a.z + t.b.z + t.c.z) / 3);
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
            box.Rebox(t.a);
            box.Rebox(t.b);
            box.Rebox(t.c);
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
    std::vector<Tri> sorted(mTriangles.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        sorted[i] = mTriangles[order[i]];
    mTriangles.swap(sorted);
    mSlotOfFace.assign(faces, -1);
    for (std::size_t i = 0; i < mTriangles.size(); ++i)
        mSlotOfFace[std::size_t(mTriangles[i].face)] = int(i);
    return true;
}

bool TriangleBVH::Triangle(int face, vec3<double>& a, vec3<double>& b, vec3<double>& c) const
{
    if (face < 0 || std::size_t(face) >= mSlotOfFace.size() || mSlotOfFace[std::size_t(face)] < 0)
        return false;
    const Tri& t = mTriangles[std::size_t(mSlotOfFace[std::size_t(face)])];
    a = t.a;
    b = t.b;
    c = t.c;
    return true;
}

Objects::SBox3 TriangleBVH::Bounds() const
{
    if (mNodes.empty())
        return Objects::SBox3::Empty();
    const Node& n = mNodes[0];
    return Objects::SBox3(n.lo[0], n.lo[1], n.lo[2], n.hi[0], n.hi[1], n.hi[2]);
}

bool TriangleBVH::rayBox(const Node& n, const vec3<double>& o, const vec3<double>& invD, double tMin,
                         double tMax) const
{
    const double od[3] = {o.x, o.y, o.z};
    const double id[3] = {invD.x, invD.y, invD.z};
    for (int a = 0; a < 3; ++a) {
        double t0, t1;
        if (std::isinf(id[a])) {
            // Ray parallel to the slab: inside or never.
            if (od[a] < n.lo[a] || od[a] > n.hi[a])
                return false;
            continue;
        }
        t0 = (n.lo[a] - od[a]) * id[a];
        t1 = (n.hi[a] - od[a]) * id[a];
        if (t0 > t1)
            std::swap(t0, t1);
        tMin = std::max(tMin, t0);
        tMax = std::min(tMax, t1);
        if (tMin > tMax)
            return false;
    }
    return true;
}

template <typename F>
void TriangleBVH::walkRay(const vec3<double>& o, const vec3<double>& d, double tMin, double& tMax, F&& onTri) const
{
    if (mNodes.empty())
        return;
    const vec3<double> invD(1.0 / d.x, 1.0 / d.y, 1.0 / d.z);
    std::uint32_t stack[128];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const Node& n = mNodes[stack[--top]];
        if (!rayBox(n, o, invD, tMin, tMax))
            continue;
        if (n.count > 0) {
            for (std::uint32_t i = n.first; i < n.first + n.count; ++i)
                onTri(mTriangles[i]);
        } else if (top + 2 <= 128) {
            stack[top++] = n.right;
            stack[top++] = n.first;
        }
    }
}

bool TriangleBVH::Nearest(const vec3<double>& o, const vec3<double>& d, double tMin, double tMax, bool cullBack,
                          Hit& hit) const
{
    bool found = false;
    double limit = tMax;
    walkRay(o, d, tMin, limit, [&](const Tri& tri) {
        double t, u, v;
        if (IntersectTriangle(o, d, tri.a, tri.b, tri.c, cullBack, t, u, v) && t >= tMin && t <= limit) {
            // Equal distances keep the lower face number, so answers do not depend on the tree.
            if (!found || t < hit.t || (t == hit.t && tri.face < hit.face)) {
                hit.face = tri.face;
                hit.t = t;
                hit.u = u;
                hit.v = v;
                found = true;
                limit = t;
            }
        }
    });
    return found;
}

void TriangleBVH::AllHits(const vec3<double>& o, const vec3<double>& d, double tMin, double tMax, bool cullBack,
                          std::vector<Hit>& hits) const
{
    double limit = tMax;
    walkRay(o, d, tMin, limit, [&](const Tri& tri) {
        double t, u, v;
        if (IntersectTriangle(o, d, tri.a, tri.b, tri.c, cullBack, t, u, v) && t >= tMin && t <= tMax) {
            Hit h;
            h.face = tri.face;
            h.t = t;
            h.u = u;
            h.v = v;
            hits.push_back(h);
        }
    });
}

void TriangleBVH::Query(
    const std::function<bool(const Objects::SBox3&)>& boxTest,
    const std::function<bool(int, const vec3<double>&, const vec3<double>&, const vec3<double>&)>& visitor) const
{
    if (mNodes.empty())
        return;
    std::vector<std::uint32_t> stack{0};
    while (!stack.empty()) {
        const Node& n = mNodes[stack.back()];
        stack.pop_back();
        if (!boxTest(Objects::SBox3(n.lo[0], n.lo[1], n.lo[2], n.hi[0], n.hi[1], n.hi[2])))
            continue;
        if (n.count > 0) {
            for (std::uint32_t i = n.first; i < n.first + n.count; ++i)
                if (!visitor(mTriangles[i].face, mTriangles[i].a, mTriangles[i].b, mTriangles[i].c))
                    return;
        } else {
            stack.push_back(n.right);
            stack.push_back(n.first);
        }
    }
}

} // namespace Graphics
} // namespace KVX
