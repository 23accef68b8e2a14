#include "../../platform/torvel/CurvedFixtures.h"
#include "../../platform/torvel/MeshFixtures.h"

#include "graphics/tools/ZvmTorvelROI.h"
#include "graphics/tools/selection/ZvmWraparoundPatch.h"
#include "platform/torvel/GSurface.h"
#include "platform/torvel/MeshSO.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

using namespace Zenthor::Graphics;
using qlx::IMesh;
using Wm4::Vector3f;

namespace {

std::set<unsigned> asSet(const std::vector<unsigned>& v) { return std::set<unsigned>(v.begin(), v.end()); }

// Grid triangle ids: quad (x, y) of an n-grid holds lower 2 (y n + x) and upper 2 (y n + x) + 1.
unsigned lower(unsigned n, unsigned x, unsigned y) { return 2 * (y * n + x); }
unsigned upper(unsigned n, unsigned x, unsigned y) { return 2 * (y * n + x) + 1; }

struct SurfaceFixture {
    boost::shared_ptr<qlx::GSurface> surface{new qlx::GSurface(new qlx::VFTriangleMesh, nullptr, true)};
    tv::MeshSO so;
    qlx::VFTriangleMesh& mesh() { return *surface->GetMesh(); }
    void init() { so.InitializeSurface(surface); }
};

// Triangles whose corners all satisfy the test.
template <typename Inside>
std::set<unsigned> trianglesWhere(const qlx::VFTriangleMesh& mesh, Inside inside)
{
    std::set<unsigned> out;
    for (unsigned t : mesh.Triangles()) {
        IMesh::VertexID v[3];
        mesh.GetTriangle(t, v);
        if (inside(v[0]) && inside(v[1]) && inside(v[2])) {
            out.insert(t);
        }
    }
    return out;
}

} // namespace

TEST(WraparoundRings, GrowByVertexRingsAndAskForBorderCells)
{
    qlx::VFTriangleMesh mesh;
    buildGrid(mesh, 10);
    const unsigned seed = lower(10, 5, 5);
    std::set<int> asked;
    auto hook = [&](int v) { asked.insert(v); };

    EXPECT_EQ(WraparoundPatch::RingPatch(mesh, seed, 0, hook), std::vector<unsigned>{seed});
    EXPECT_TRUE(asked.empty());

    // The seed's three corners touch thirteen triangles in this diagonal pattern.
    const std::set<unsigned> one = asSet(WraparoundPatch::RingPatch(mesh, seed, 1, hook));
    const std::set<unsigned> expected{seed,           upper(10, 5, 5), lower(10, 4, 5), lower(10, 4, 4),
                                      upper(10, 4, 4), upper(10, 5, 4), lower(10, 6, 5), upper(10, 6, 5),
                                      lower(10, 5, 4), upper(10, 6, 4), lower(10, 5, 6), lower(10, 6, 6),
                                      upper(10, 6, 6)};
    EXPECT_EQ(one, expected);
    EXPECT_EQ(asked, (std::set<int>{5 * 11 + 5, 5 * 11 + 6, 6 * 11 + 6}));

    // Rings nest, and the whole grid is reached; growth stops at the border.
    const std::set<unsigned> two = asSet(WraparoundPatch::RingPatch(mesh, seed, 2, nullptr));
    EXPECT_TRUE(std::includes(two.begin(), two.end(), one.begin(), one.end()));
    EXPECT_GT(two.size(), one.size());
    EXPECT_EQ(WraparoundPatch::RingPatch(mesh, seed, 40, nullptr).size(), 200u);

    EXPECT_TRUE(WraparoundPatch::RingPatch(mesh, 999, 3, nullptr).empty());
    qlx::VFTriangleMesh empty;
    EXPECT_TRUE(WraparoundPatch::RingPatch(empty, 0, 3, nullptr).empty());
}

TEST(WraparoundGeodesic, PlaneDiscIsTheEuclideanDiscWithSeedLast)
{
    SurfaceFixture f;
    buildGrid(f.mesh(), 12);
    f.init();
    const Vector3f origin(6, 6, 0);
    const qlx::Frame3f frame(origin, Vector3f(0, 0, 1));
    const unsigned seed = lower(12, 6, 6);
    const struct {
        float radius;
    } cases[] = {{1.0f}, {2.5f}, {4.2f}};
    for (const auto& c : cases) {
        for (int type : {0, 2}) {
            const std::vector<unsigned> patch =
                WraparoundPatch::GeodesicPatch(f.so, frame, seed, c.radius * 1.5f, c.radius, type, 0.15f);
            ASSERT_FALSE(patch.empty());
            EXPECT_EQ(patch.back(), seed);
            EXPECT_EQ(std::count(patch.begin(), patch.end(), seed), 1);
            std::set<unsigned> expected = trianglesWhere(
                f.mesh(), [&](unsigned v) { return (f.mesh().GetVertex(v) - origin).Length() <= c.radius + 1e-4f; });
            expected.insert(seed);
            EXPECT_EQ(asSet(patch), expected) << "radius " << c.radius << " type " << type;
        }
    }
    // A brush smaller than the seed still answers the seed.
    EXPECT_EQ(WraparoundPatch::GeodesicPatch(f.so, frame, seed, 0.1f, 0.05f, 0, 0.15f), std::vector<unsigned>{seed});
    EXPECT_TRUE(WraparoundPatch::GeodesicPatch(f.so, frame, 10000, 3, 2, 0, 0.15f).empty());
    tv::MeshSO none;
    EXPECT_TRUE(WraparoundPatch::GeodesicPatch(none, frame, seed, 3, 2, 0, 0.15f).empty());
}

TEST(WraparoundGeodesic, CylinderDiscWrapsAcrossTheSeam)
{
    SurfaceFixture f;
    const unsigned around = 64, rows = 30;
    const float step = float(2 * M_PI / around);
    buildCylinder(f.mesh(), 1.0f, around, rows, step);
    f.init();
    const unsigned v0 = 15 * around; // angle 0: the seam runs through it
    const qlx::Frame3f frame(f.mesh().GetVertex(v0), Vector3f(1, 0, 0));
    const float radius = 0.8f;
    const std::vector<unsigned> patch =
        WraparoundPatch::GeodesicPatch(f.so, frame, triangleAt(f.mesh(), v0), radius * 1.5f, radius, 0, 0.15f);
    // Unrolled distance of vertex (i, j) from (0, 15).
    auto unrolled = [&](unsigned v) {
        int i = int(v % around), j = int(v / around);
        if (i > int(around) / 2) {
            i -= int(around);
        }
        return std::hypot(step * i, step * (j - 15));
    };
    std::set<unsigned> sure = trianglesWhere(f.mesh(), [&](unsigned v) { return unrolled(v) <= radius - 0.01; });
    std::set<unsigned> maybe = trianglesWhere(f.mesh(), [&](unsigned v) { return unrolled(v) <= radius + 0.01; });
    const std::set<unsigned> got = asSet(patch);
    EXPECT_TRUE(std::includes(got.begin(), got.end(), sure.begin(), sure.end()));
    EXPECT_TRUE(std::includes(maybe.begin(), maybe.end(), got.begin(), got.end()));
    // Faces on both sides of the seam (angles just below 2 pi and just above 0).
    EXPECT_TRUE(std::any_of(got.begin(), got.end(), [&](unsigned t) {
        return f.mesh().GetTriVertex(t, 0) % around == around - 2;
    }));
    EXPECT_TRUE(std::any_of(got.begin(), got.end(), [&](unsigned t) { return f.mesh().GetTriVertex(t, 0) % around == 2; }));
}

TEST(WraparoundGeodesic, CreaseLimitedFloodStopsAtFolds)
{
    // A 6 x 6 grid folded up by 90 degrees along x = 3.
    SurfaceFixture f;
    buildGrid(f.mesh(), 6);
    for (unsigned v : f.mesh().Vertices()) {
        Vector3f p = f.mesh().GetVertex(v);
        if (p.X() > 3) {
            f.mesh().SetVertex(v, Vector3f(3, p.Y(), p.X() - 3));
        }
    }
    f.init();
    const Vector3f origin(2, 3, 0);
    const qlx::Frame3f frame(origin, Vector3f(0, 0, 1));
    const unsigned seed = lower(6, 2, 3);
    const float radius = 2.2f;
    auto flatSide = [&](unsigned v) { return f.mesh().GetVertex(v).Z() == 0; };

    // Threshold 0.15: the flat side's disc, nothing past the fold.
    const std::set<unsigned> creased = asSet(WraparoundPatch::GeodesicPatch(f.so, frame, seed, 3.3f, radius, 1, 0.15f));
    const std::set<unsigned> disc = asSet(WraparoundPatch::GeodesicPatch(f.so, frame, seed, 3.3f, radius, 0, 0.15f));
    ASSERT_GT(disc.size(), creased.size());
    for (unsigned t : disc) {
        IMesh::VertexID v[3];
        f.mesh().GetTriangle(t, v);
        const bool flat = flatSide(v[0]) && flatSide(v[1]) && flatSide(v[2]);
        EXPECT_EQ(creased.count(t) == 1, flat) << t;
    }
    // Threshold 0: no crossing by angle; from the seed alone no face has two patch neighbours.
    EXPECT_EQ(WraparoundPatch::GeodesicPatch(f.so, frame, seed, 3.3f, radius, 1, 0.0f), std::vector<unsigned>{seed});
    // A wide threshold crosses the fold and equals the plain disc.
    EXPECT_EQ(asSet(WraparoundPatch::GeodesicPatch(f.so, frame, seed, 3.3f, radius, 1, 2.0f)), disc);
    // The local bit is given back clean.
    for (unsigned t : f.mesh().Triangles()) {
        EXPECT_EQ(f.mesh().GetFlagsT(t), 0u);
    }
}

TEST(WraparoundBoundaryLoop, SnapsToTheTouchedLoopOnly)
{
    // 7 x 7 grid with quad (3, 3) removed: an outer loop and a hole loop.
    qlx::VFTriangleMesh mesh;
    buildGrid(mesh, 7);
    mesh.RemoveTriangle(lower(7, 3, 3));
    mesh.RemoveTriangle(upper(7, 3, 3));
    auto onOuter = [&](unsigned v) {
        const Vector3f p = mesh.GetVertex(v);
        return p.X() == 0 || p.Y() == 0 || p.X() == 7 || p.Y() == 7;
    };
    auto touching = [&](auto test) {
        std::set<unsigned> out;
        for (unsigned t : mesh.Triangles()) {
            IMesh::VertexID v[3];
            mesh.GetTriangle(t, v);
            if (test(v[0]) || test(v[1]) || test(v[2])) {
                out.insert(t);
            }
        }
        return out;
    };
    const std::set<unsigned> outerRing = touching(onOuter);
    ASSERT_EQ(outerRing.size(), 48u);

    std::set<int> asked;
    auto hook = [&](int v) { asked.insert(v); };
    // The middle face (1, 3)-(2, 3)-(2, 4) touches neither loop.
    const unsigned corner = lower(7, 0, 0), middle = lower(7, 1, 3);
    std::vector<unsigned> tris{corner, middle};
    ASSERT_TRUE(WraparoundPatch::BoundaryLoop(mesh, tris, true, hook));
    EXPECT_TRUE(std::is_sorted(tris.begin(), tris.end()));
    EXPECT_EQ(asSet(tris), outerRing);
    EXPECT_TRUE(asked.count(0) && asked.count(4 * 8 + 2)) << "every brush corner is asked";

    // Without replace the brush stays in.
    tris = {corner, middle};
    ASSERT_TRUE(WraparoundPatch::BoundaryLoop(mesh, tris, false, nullptr));
    std::set<unsigned> expected = outerRing;
    expected.insert(middle);
    EXPECT_EQ(asSet(tris), expected);

    // Touching the hole only: the hole's loop.
    tris = {lower(7, 2, 2)};
    ASSERT_TRUE(WraparoundPatch::BoundaryLoop(mesh, tris, true, nullptr));
    const auto onHole = [&](unsigned v) {
        const Vector3f p = mesh.GetVertex(v);
        return (p.X() == 3 || p.X() == 4) && (p.Y() == 3 || p.Y() == 4);
    };
    EXPECT_EQ(asSet(tris), touching(onHole));

    // No boundary touched: with replace the list is emptied and the step fails.
    qlx::VFTriangleMesh grid;
    buildGrid(grid, 6);
    tris = {lower(6, 3, 3)};
    EXPECT_FALSE(WraparoundPatch::BoundaryLoop(grid, tris, true, nullptr));
    EXPECT_TRUE(tris.empty());
    tris = {lower(6, 3, 3)};
    EXPECT_FALSE(WraparoundPatch::BoundaryLoop(grid, tris, false, nullptr));
    EXPECT_EQ(tris, std::vector<unsigned>{lower(6, 3, 3)});
    tris.clear();
    EXPECT_FALSE(WraparoundPatch::BoundaryLoop(grid, tris, true, nullptr));
    for (unsigned v : mesh.Vertices()) {
        EXPECT_EQ(mesh.GetFlagsV(v), 0u);
    }
}

TEST(WraparoundTests, HiddenFacesAndBackFacingBrush)
{
    qlx::VFTriangleMesh mesh;
    buildGrid(mesh, 2);
    mesh.SetBitT(1, ZvmTorvelROI::HiddenBit);
    mesh.SetBitT(6, ZvmTorvelROI::HiddenBit);
    mesh.SetBitT(3, ZvmTorvelROI::SelectedBit);
    std::vector<unsigned> tris{7, 6, 3, 1, 0};
    WraparoundPatch::RemoveHidden(mesh, tris);
    EXPECT_EQ(tris, (std::vector<unsigned>{7, 3, 0}));

    const qlx::Frame3f frame(Vector3f(0, 0, 0), Vector3f(0, 0, 1));
    const struct {
        Vector3f camera;
        bool away;
    } cases[] = {
        {{0, 0, 5}, false},     // in front
        {{0, 0, -5}, true},     // behind
        {{10, 0, -0.5f}, false}, // grazing: d . z = 0.05
        {{10, 0, -2}, true},    // d . z = 0.196
        {{0, 0, 0}, false},     // at the brush: no direction
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WraparoundPatch::FacesAway(frame, c.camera), c.away) << c.camera.X() << "," << c.camera.Z();
    }
}

TEST(WraparoundGeodesic, CreaseFloodFillsAFaceWithTwoPatchNeighbours)
{
    // A fan around c: seed S, flat A, slightly tilted B, and a steep sliver X between A and B.
    for (bool withB : {true, false}) {
        SurfaceFixture f;
        qlx::VFTriangleMesh& m = f.mesh();
        const unsigned c = m.AppendVertex(Vector3f(0, 0, 0)), a = m.AppendVertex(Vector3f(-0.17f, -0.98f, 0)),
                       x1 = m.AppendVertex(Vector3f(1, 0.09f, 0)), x2 = m.AppendVertex(Vector3f(1, 0.12f, 0.05f)),
                       b = m.AppendVertex(Vector3f(-0.17f, 0.98f, 0));
        const unsigned S = m.AppendTriangle(c, b, a), A = m.AppendTriangle(c, a, x1), X = m.AppendTriangle(c, x1, x2);
        const unsigned B = withB ? m.AppendTriangle(c, x2, b) : IMesh::InvalidID;
        f.init();
        const qlx::Frame3f frame(Vector3f(0, 0, 0), Vector3f(0, 0, 1));
        const std::set<unsigned> flood = asSet(WraparoundPatch::GeodesicPatch(f.so, frame, S, 3, 2, 1, 0.15f));
        const std::set<unsigned> disc = asSet(WraparoundPatch::GeodesicPatch(f.so, frame, S, 3, 2, 0, 0.15f));
        if (withB) {
            EXPECT_EQ(flood, (std::set<unsigned>{S, A, B, X})) << "X joins through its two patch neighbours";
            EXPECT_EQ(disc, (std::set<unsigned>{S, A, B, X}));
        } else {
            EXPECT_EQ(flood, (std::set<unsigned>{S, A})) << "one patch neighbour does not carry X over the crease";
            EXPECT_EQ(disc, (std::set<unsigned>{S, A, X}));
        }
    }
}
