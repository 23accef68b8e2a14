#pragma once
// The holed sphere of the region tests in eight cells, seen by a fixed perspective camera
// through a 200 x 200 viewport, with the test's own pinhole projection and ray cast to
// compute the faces each tool must select.

#include "../SphereFixture.h"

#include "graphics/tools/ZvmSelectionSet.h"
#include "graphics/tools/selection/ZvmSelectionManager.h"
#include "graphics/tools/selection/ZvmSelector.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace Zenthor {
namespace Graphics {
namespace SelectionTest {

using KVX::Objects::AutoPtr;
using RegionTest::MeshSpec;
using V3 = Objects::Vector3<float>;

// (cell index in the fixture, face index in that cell)
typedef std::pair<int, int> FaceRef;
typedef std::set<FaceRef> FaceSet;

inline FaceSet minus(FaceSet a, const FaceSet& b)
{
    for (const FaceRef& f : b)
        a.erase(f);
    return a;
}

struct P2 {
    double x = 0, y = 0;
};

inline V3 crossOf(const V3& a, const V3& b)
{
    return V3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline double dotOf(const V3& a, const V3& b)
{
    return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}

struct SphereView {
    static constexpr int kSize = 200;
    static constexpr float kFov = 0.8f;

    RegionTest::MaterialFactoryScope materials;
    RegionTest::RegionScene s{kSize};
    RegionTest::Sphere sphere;
    std::set<int> holes = RegionTest::Sphere::fiveHoles();
    std::vector<MeshSpec> specs; // per cell, in the scene's cell order
    std::vector<int> codes;
    Objects::CameraInfo camera;
    V3 eye{4, 4, 16}, forward{0, 0, -1}, up{0, 1, 0};

    SphereView()
    {
        for (const auto& cell : sphere.cells(holes)) {
            s.addCell(cell.second, cell.first);
            specs.push_back(cell.second);
            codes.push_back(cell.first);
        }
        s.publish();
        camera.position = eye;
        camera.direction = forward;
        camera.up = up;
        camera.fovy = kFov;
        camera.aspectRatio = 1.0f;
        camera.nearClip = 1.0f;
        camera.farClip = 100.0f;
    }
    ZvmScene* scene() const { return s.scene(); }
    IViewport* viewport() { return &s.viewport; }
    KVX::Graphics::ZvmSubRenderNode* cell(int i) const { return s.cells[std::size_t(i)].get(); }
    int cellIndex(const KVX::Graphics::ARenderNode* node) const
    {
        for (std::size_t i = 0; i < s.cells.size(); ++i)
            if (s.cells[i].get() == node)
                return int(i);
        return -1;
    }

    V3 corner(int c, int f, int k) const
    {
        const MeshSpec& m = specs[std::size_t(c)];
        const unsigned v = m.tris[std::size_t(3 * f + k)];
        return V3(m.xyz[3 * v], m.xyz[3 * v + 1], m.xyz[3 * v + 2]);
    }
    int faceCount(int c) const { return int(specs[std::size_t(c)].tris.size() / 3); }
    template <class F>
    void forEachFace(const F& f) const
    {
        for (int c = 0; c < int(specs.size()); ++c)
            for (int k = 0; k < faceCount(c); ++k)
                f(c, k);
    }
    FaceSet allFaces() const
    {
        FaceSet out;
        forEachFace([&](int c, int f) { out.insert({c, f}); });
        return out;
    }

    // Pinhole projection (x to the right of the image = up x forward, y down).
    P2 project(const V3& p) const
    {
        const V3 right = crossOf(up, forward);
        const V3 d = p - eye;
        const double z = dotOf(d, forward), t = std::tan(kFov / 2);
        P2 out;
        out.x = (dotOf(d, right) / (z * t) * 0.5 + 0.5) * kSize;
        out.y = (0.5 - dotOf(d, up) / (z * t) * 0.5) * kSize;
        return out;
    }
    bool frontFacing(int c, int f, const V3& from) const
    {
        const V3 a = corner(c, f, 0), b = corner(c, f, 1), d = corner(c, f, 2);
        return dotOf(crossOf(b - a, d - a), from - a) > 0;
    }
    bool frontFacing(int c, int f) const { return frontFacing(c, f, eye); }
    // Unit direction of the ray through a pixel.
    V3 rayDirection(double px, double py) const
    {
        const V3 right = crossOf(up, forward);
        const double t = std::tan(kFov / 2);
        const double nx = (px / kSize - 0.5) * 2 * t, ny = (0.5 - py / kSize) * 2 * t;
        return (forward + right * float(nx) + up * float(ny)).normalize();
    }
    struct RayHit {
        FaceRef face;
        double t;
    };
    // Every face the ray meets (front faces seen from the origin only, when asked), nearest first.
    std::vector<RayHit> castRay(const V3& origin, const V3& dir, bool frontOnly) const
    {
        std::vector<RayHit> hits;
        forEachFace([&](int c, int f) {
            if (frontOnly && !frontFacing(c, f, origin))
                return;
            const V3 a = corner(c, f, 0), b = corner(c, f, 1), d = corner(c, f, 2);
            const V3 e1 = b - a, e2 = d - a, p = crossOf(dir, e2);
            const double det = dotOf(e1, p);
            if (std::fabs(det) < 1e-12)
                return;
            const V3 s0 = origin - a;
            const double u = dotOf(s0, p) / det;
            const V3 q = crossOf(s0, e1);
            const double v = dotOf(dir, q) / det, tt = dotOf(e2, q) / det;
            if (u < 0 || v < 0 || u + v > 1 || tt <= 0)
                return;
            hits.push_back({{c, f}, tt});
        });
        std::sort(hits.begin(), hits.end(), [](const RayHit& x, const RayHit& y) { return x.t < y.t; });
        return hits;
    }
    // Nearest front face along the ray through the pixel, or (-1, -1).
    FaceRef rayCast(double px, double py, V3* hitOut = nullptr) const
    {
        const V3 dir = rayDirection(px, py);
        const std::vector<RayHit> hits = castRay(eye, dir, true);
        if (hits.empty())
            return FaceRef(-1, -1);
        if (hitOut)
            *hitOut = eye + dir * float(hits[0].t);
        return hits[0].face;
    }
    V3 faceNormal(int c, int f) const
    {
        const V3 a = corner(c, f, 0);
        return crossOf(corner(c, f, 1) - a, corner(c, f, 2) - a).normalize();
    }

    // The faces of a set (an empty list: every face of the cell).
    FaceSet facesOf(const ZvmSelectionSet& set) const
    {
        FaceSet out;
        for (const auto& pair : set.Result()) {
            const int c = cellIndex(pair.first.get());
            if (pair.second.empty())
                for (int f = 0; f < faceCount(c); ++f)
                    out.insert({c, f});
            for (int f : pair.second)
                out.insert({c, f});
        }
        return out;
    }
    // What the manager reports selected.
    FaceSet selected(ZvmSelectionManager& manager) const
    {
        std::unique_ptr<ZvmSelectionSet> set(manager.GetSelectedResult());
        return set ? facesOf(*set) : FaceSet();
    }
};

// Separation of a projected triangle from a convex polygon (both counter- or clockwise):
// the largest gap over the edge normals of both, negative when they overlap.
inline double separation(const std::vector<P2>& tri, const std::vector<P2>& poly)
{
    double best = -std::numeric_limits<double>::infinity();
    for (const std::vector<P2>* shape : {&tri, &poly}) {
        const std::size_t n = shape->size();
        for (std::size_t i = 0; i < n; ++i) {
            const P2 a = (*shape)[i], b = (*shape)[(i + 1) % n];
            double ax = -(b.y - a.y), ay = b.x - a.x;
            const double len = std::sqrt(ax * ax + ay * ay);
            if (len == 0)
                continue;
            ax /= len, ay /= len;
            double lo1 = 1e300, hi1 = -1e300, lo2 = 1e300, hi2 = -1e300;
            for (const P2& p : tri) {
                lo1 = std::min(lo1, p.x * ax + p.y * ay);
                hi1 = std::max(hi1, p.x * ax + p.y * ay);
            }
            for (const P2& p : poly) {
                lo2 = std::min(lo2, p.x * ax + p.y * ay);
                hi2 = std::max(hi2, p.x * ax + p.y * ay);
            }
            best = std::max(best, std::max(lo2 - hi1, lo1 - hi2));
        }
    }
    return best;
}

// Distance of a point from a 2D triangle (0 inside).
inline double distanceToTriangle(const P2& p, const std::vector<P2>& t)
{
    auto side = [](const P2& a, const P2& b, const P2& q) { return (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x); };
    const double s0 = side(t[0], t[1], p), s1 = side(t[1], t[2], p), s2 = side(t[2], t[0], p);
    if ((s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0))
        return 0;
    double best = 1e300;
    for (int i = 0; i < 3; ++i) {
        const P2 a = t[std::size_t(i)], b = t[std::size_t((i + 1) % 3)];
        const double vx = b.x - a.x, vy = b.y - a.y;
        double u = ((p.x - a.x) * vx + (p.y - a.y) * vy) / (vx * vx + vy * vy);
        u = std::max(0.0, std::min(1.0, u));
        best = std::min(best, std::hypot(a.x + u * vx - p.x, a.y + u * vy - p.y));
    }
    return best;
}

// Faces the test expects, with the count of faces too close to the border to call.
struct Expected {
    FaceSet faces;
    int borderline = 0;
};

// Faces whose projection meets the convex polygon (front faces only when asked).
inline Expected facesInPolygon(const SphereView& v, const std::vector<P2>& poly, bool frontOnly)
{
    Expected out;
    v.forEachFace([&](int c, int f) {
        if (frontOnly && !v.frontFacing(c, f))
            return;
        std::vector<P2> tri = {v.project(v.corner(c, f, 0)), v.project(v.corner(c, f, 1)), v.project(v.corner(c, f, 2))};
        const double gap = separation(tri, poly);
        if (std::fabs(gap) < 1e-3)
            ++out.borderline;
        if (gap < 0)
            out.faces.insert({c, f});
    });
    return out;
}

inline Expected facesInDisc(const SphereView& v, const P2& centre, double radius)
{
    Expected out;
    v.forEachFace([&](int c, int f) {
        if (!v.frontFacing(c, f))
            return;
        std::vector<P2> tri = {v.project(v.corner(c, f, 0)), v.project(v.corner(c, f, 1)), v.project(v.corner(c, f, 2))};
        const double d = distanceToTriangle(centre, tri) - radius;
        if (std::fabs(d) < 1e-3)
            ++out.borderline;
        if (d <= 0)
            out.faces.insert({c, f});
    });
    return out;
}

} // namespace SelectionTest
} // namespace Graphics
} // namespace Zenthor
