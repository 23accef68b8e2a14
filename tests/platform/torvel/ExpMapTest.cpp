#include "CurvedFixtures.h"
#include "MeshFixtures.h"

#include "platform/torvel/Assert.h"
#include "platform/torvel/GSurface.h"
#include "platform/torvel/MeshExpMap.h"
#include "platform/torvel/MeshIndexUtil.h"
#include "platform/torvel/MeshSO.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

using qlx::IMesh;
using Wm4::Vector2f;
using Wm4::Vector3f;

namespace {

struct MapResult {
    std::vector<unsigned int> vertices;
    std::vector<Vector2f> uvs;
};

MapResult computeMap(const qlx::VFTriangleMesh& mesh, const qlx::Frame3f& frame, unsigned int seed, float maxDistance,
                     int stop = qlx::MeshExpMap::StopAtMapDistance)
{
    qlx::MeshExpMap map(&mesh);
    EXPECT_TRUE(map.ComputeExpMap(frame, seed, maxDistance, stop));
    MapResult r;
    map.GetVertexUVs(r.vertices, r.uvs);
    return r;
}

} // namespace

TEST(Frame3, BuildsOrthonormalFrameAndAlignsZByMinimalRotation)
{
    const struct {
        Vector3f z;
    } cases[] = {{{0, 0, 1}}, {{0, 0, -1}}, {{1, 2, 3}}, {{-4, 0.5f, 0}}, {{0, 0, 0}}};
    for (const auto& c : cases) {
        qlx::Frame3f f(Vector3f(1, 2, 3), c.z);
        Vector3f z = c.z;
        if (z.Normalize() == 0) {
            z = Vector3f(0, 0, 1);
        }
        EXPECT_NEAR((f.Z() - z).Length(), 0, 1e-6);
        EXPECT_NEAR(f.X().Dot(f.Y()), 0, 1e-6);
        EXPECT_NEAR(f.X().Length(), 1, 1e-6);
        EXPECT_NEAR((f.X().Cross(f.Y()) - f.Z()).Length(), 0, 1e-6) << "right-handed";
        const Vector3f p(0.3f, -2, 5);
        EXPECT_NEAR((f.FromFrameP(f.ToFrameP(p)) - p).Length(), 0, 1e-5);
    }
    // A quarter turn about Y takes X to -Z.
    qlx::Frame3f f;
    f.AlignZAxis(Vector3f(1, 0, 0));
    EXPECT_NEAR((f.Z() - Vector3f(1, 0, 0)).Length(), 0, 1e-6);
    EXPECT_NEAR((f.X() - Vector3f(0, 0, -1)).Length(), 0, 1e-6);
    EXPECT_NEAR((f.Y() - Vector3f(0, 1, 0)).Length(), 0, 1e-6);
}

TEST(MeshExpMap, PlaneCoordinatesAreExactFrameCoordinates)
{
    qlx::VFTriangleMesh mesh;
    buildGrid(mesh, 20);
    // Origin inside triangle of the quad at (10, 10); frame turned 30 degrees about z.
    const Vector3f origin(10.3f, 10.2f, 0);
    qlx::Frame3f frame(origin, Vector3f(0, 0, 1));
    const unsigned int seed = 2 * (10 * 20 + 10);
    const float maxDistance = 4.5f;
    MapResult r = computeMap(mesh, frame, seed, maxDistance);
    ASSERT_FALSE(r.vertices.empty());
    std::set<unsigned int> inMap(r.vertices.begin(), r.vertices.end());
    for (unsigned int v : mesh.Vertices()) {
        const float d = (mesh.GetVertex(v) - origin).Length();
        // Vertices within the distance are in the map, those beyond it are not.
        EXPECT_EQ(inMap.count(v) == 1, d <= maxDistance) << v << " at " << d;
    }
    for (std::size_t i = 0; i < r.vertices.size(); ++i) {
        const Vector3f local = frame.ToFrameP(mesh.GetVertex(r.vertices[i]));
        EXPECT_NEAR(r.uvs[i].X(), local.X(), 1e-4);
        EXPECT_NEAR(r.uvs[i].Y(), local.Y(), 1e-4);
    }
}

TEST(MeshExpMap, CylinderDistancesMatchUnrolledGeodesics)
{
    qlx::VFTriangleMesh mesh;
    const unsigned int around = 128, rows = 60;
    const float r = 1.0f, step = float(2 * M_PI / around);
    buildCylinder(mesh, r, around, rows, step);
    // Seed frame at vertex (0, 30), z along its normal.
    const unsigned int v0 = 30 * around;
    const Vector3f origin = mesh.GetVertex(v0);
    qlx::Frame3f frame(origin, Vector3f(1, 0, 0));
    const float maxDistance = 1.2f;
    MapResult m = computeMap(mesh, frame, triangleAt(mesh, v0), maxDistance);
    ASSERT_GT(m.vertices.size(), 300u);
    double worst = 0;
    for (std::size_t k = 0; k < m.vertices.size(); ++k) {
        const unsigned int v = m.vertices[k];
        int i = int(v % around), j = int(v / around);
        if (i > int(around) / 2) {
            i -= int(around);
        }
        // The surface unrolled: arc along the ring, height along the axis.
        const double arc = r * 2 * M_PI * i / around, dz = step * (j - 30);
        const double exact = std::sqrt(arc * arc + dz * dz);
        worst = std::max(worst, std::fabs(m.uvs[k].Length() - exact));
        // Directions too: the map is the unrolled plane (x tangent, y axis, up to the frame's turn).
        const Vector2f uv = m.uvs[k];
        const Vector3f t = frame.FromFrameV(Vector3f(uv.X(), uv.Y(), 0));
        EXPECT_NEAR(t.Y(), arc, 0.02) << v;
        EXPECT_NEAR(t.Z(), dz, 0.02) << v;
    }
    EXPECT_LT(worst, 0.02);
    // Wrap-around: both sides of the seam are reached.
    EXPECT_NE(std::find(m.vertices.begin(), m.vertices.end(), 30 * around + around - 5), m.vertices.end());
}

TEST(MeshExpMap, SphereDistancesFollowGreatCircles)
{
    qlx::VFTriangleMesh mesh;
    const unsigned int slices = 96, stacks = 48;
    buildSphere(mesh, slices, stacks);
    // Seed at the equator vertex of longitude 0 (ring 24, index 0).
    const unsigned int v0 = 1 + 23 * slices;
    const Vector3f origin = mesh.GetVertex(v0);
    ASSERT_NEAR(origin.Z(), 0, 1e-6);
    qlx::Frame3f frame(origin, origin);
    MapResult m = computeMap(mesh, frame, triangleAt(mesh, v0), 1.0f);
    ASSERT_GT(m.vertices.size(), 500u);
    double worst = 0;
    for (std::size_t k = 0; k < m.vertices.size(); ++k) {
        const Vector3f p = mesh.GetVertex(m.vertices[k]);
        const double exact = std::acos(std::max(-1.0, std::min(1.0, double(p.Dot(origin)))));
        worst = std::max(worst, std::fabs(m.uvs[k].Length() - exact) / std::max(exact, 0.1));
    }
    EXPECT_LT(worst, 0.03);
    // The equator and the meridian through the seed are great circles: straight lines through
    // the origin of the map, at right angles (within 2 degrees on this skewed mesh).
    std::vector<Vector2f> equator, meridian;
    for (std::size_t k = 0; k < m.vertices.size(); ++k) {
        const Vector3f p = mesh.GetVertex(m.vertices[k]);
        if (m.uvs[k].Length() < 0.2f) {
            continue;
        }
        const Vector2f dir = m.uvs[k] * (1.0f / m.uvs[k].Length());
        if (std::fabs(p.Z()) < 1e-5f) {
            equator.push_back(p.Y() > 0 ? dir : dir * -1.0f);
        } else if (std::fabs(p.Y()) < 1e-5f && p.X() > 0) {
            meridian.push_back(p.Z() > 0 ? dir : dir * -1.0f);
        }
    }
    ASSERT_GT(equator.size(), 20u);
    ASSERT_GT(meridian.size(), 10u);
    for (const Vector2f& d : equator) {
        EXPECT_GT(d.Dot(equator.front()), 0.999f);
        EXPECT_NEAR(d.Dot(meridian.front()), 0.0f, 0.035f);
    }
    for (const Vector2f& d : meridian) {
        EXPECT_GT(d.Dot(meridian.front()), 0.999f);
    }
}

TEST(MeshExpMap, StopTypesExpansionAndRefusals)
{
    qlx::VFTriangleMesh mesh;
    buildGrid(mesh, 10);
    const Vector3f origin(5, 5, 0);
    qlx::Frame3f frame(origin, Vector3f(0, 0, 1));
    const unsigned int seed = 2 * (5 * 10 + 5); // corner (5, 5) is the origin
    qlx::MeshExpMap map(&mesh);

    // Path stop: (7, 5) is 2 along edges, (8, 5) and (8, 6) are further.
    ASSERT_TRUE(map.ComputeExpMap(frame, seed, 2.0f, qlx::MeshExpMap::StopAtPathDistance));
    Vector2f uv;
    EXPECT_TRUE(map.GetUV(5 * 11 + 7, uv));
    EXPECT_FALSE(map.GetUV(5 * 11 + 8, uv));
    EXPECT_FALSE(map.GetUV(6 * 11 + 8, uv));

    ASSERT_TRUE(map.ComputeExpMap(frame, seed, 1.0f, qlx::MeshExpMap::StopAtMapDistance));
    std::vector<unsigned int> before;
    std::vector<Vector2f> uvs;
    map.GetVertexUVs(before, uvs);
    EXPECT_EQ(std::set<unsigned int>(before.begin(), before.end()),
              (std::set<unsigned int>{60, 61, 59, 71, 49}));
    map.ExpandToOneRings();
    std::set<unsigned int> expected(before.begin(), before.end());
    std::vector<unsigned int> ring;
    for (unsigned int v : before) {
        mesh.VertexOneRing(v, ring);
        expected.insert(ring.begin(), ring.end());
    }
    std::vector<unsigned int> after;
    map.GetVertexUVs(after, uvs);
    EXPECT_EQ(std::set<unsigned int>(after.begin(), after.end()), expected);
    for (std::size_t k = 0; k < after.size(); ++k) {
        EXPECT_NEAR(uvs[k].Length(), (mesh.GetVertex(after[k]) - origin).Length(), 1e-4);
    }
    qlx::VertexUVMap copy{{999, Vector2f(1, 1)}};
    map.CopyVertexUVs(copy);
    EXPECT_EQ(copy.size(), after.size());
    EXPECT_EQ(copy.count(999), 0u);

    // Refusals leave an empty map.
    const struct {
        unsigned int seed;
        float distance;
        int stop;
    } bad[] = {{IMesh::InvalidID, 1, 0}, {1000, 1, 0}, {seed, -1, 0}, {seed, NAN, 0}, {seed, 1, 7}};
    for (const auto& b : bad) {
        EXPECT_FALSE(map.ComputeExpMap(frame, b.seed, b.distance, b.stop));
        EXPECT_EQ(map.GetVertexCount(), 0u);
    }
    EXPECT_FALSE(map.ComputeExpMap(qlx::Frame3f(Vector3f(NAN, 5, 0), Vector3f(0, 0, 1)), seed, 1, 0));
    EXPECT_EQ(map.GetVertexCount(), 0u);
    qlx::MeshExpMap none;
    EXPECT_FALSE(none.ComputeExpMap(frame, 0, 1, 0));
}

TEST(MeshIndexUtil, VertexOneRingTrianglesOnceInOrderFirstMet)
{
    qlx::VFTriangleMesh mesh;
    buildGrid(mesh, 2);
    std::vector<unsigned int> tris;
    // Centre vertex 4 touches six triangles; vertex 0 adds none new; an invalid id is skipped.
    qlx::MeshIndexUtil::VertsToTriOneRings(mesh, {4, 0, 77}, tris);
    EXPECT_EQ(tris.size(), 6u);
    EXPECT_EQ(std::set<unsigned int>(tris.begin(), tris.end()).size(), 6u);
    std::vector<unsigned int> ring;
    mesh.TriangleOneRing(4, ring);
    EXPECT_TRUE(std::equal(ring.begin(), ring.end(), tris.begin()));
    // Corner (2, 0) adds the one triangle of its own that the centre lacks.
    qlx::MeshIndexUtil::VertsToTriOneRings(mesh, {4, 2}, tris);
    EXPECT_EQ(tris.size(), 7u);
}

TEST(LocalBit, TakesFreeHighBitsAndReleasesThem)
{
    qlx::VFTriangleMesh mesh;
    ASSERT_TRUE(mesh.AllocateBitT(31));
    {
        qlx::LocalBit a(mesh, qlx::LocalBit::Triangle), b(mesh, qlx::LocalBit::Triangle);
        qlx::LocalBit v(mesh, qlx::LocalBit::Vertex);
        ASSERT_TRUE(a.bAllocated && b.bAllocated && v.bAllocated);
        EXPECT_EQ(a.nBit, 30u);
        EXPECT_EQ(b.nBit, 29u);
        EXPECT_EQ(v.nBit, 31u);
    }
    qlx::LocalBit again(mesh, qlx::LocalBit::Triangle);
    EXPECT_EQ(again.nBit, 30u) << "released at scope end";

    std::vector<std::string> reports;
    auto previous = qlx::SetAssertionHandler([&](const char* e) { reports.push_back(e); });
    qlx::VFTriangleMesh full;
    ASSERT_TRUE(full.AllocateBitsT(0xFFFFFFFFu));
    {
        qlx::LocalBit none(full, qlx::LocalBit::Triangle);
        EXPECT_FALSE(none.bAllocated);
    }
    qlx::SetAssertionHandler(previous);
    EXPECT_EQ(reports, std::vector<std::string>{"bAllocated"});
}

TEST(MeshSO, SurfaceModificationDropsMapAndUVs)
{
    auto surface = boost::shared_ptr<qlx::GSurface>(new qlx::GSurface(new qlx::VFTriangleMesh, nullptr, true));
    buildGrid(*surface->GetMesh(), 4);
    tv::MeshSO so;
    EXPECT_EQ(so.GetMesh(), nullptr);
    so.InitializeSurface(surface);
    ASSERT_EQ(so.GetMesh(), surface->GetMesh());
    ASSERT_TRUE(so.ExpMap().ComputeExpMap(qlx::Frame3f(Vector3f(2, 2, 0), Vector3f(0, 0, 1)), 20, 1.5f, 0));
    so.ExpMap().CopyVertexUVs(so.VertexUVs());
    EXPECT_GT(so.VertexUVs().size(), 4u);
    surface->NotifyMeshModified(false, false, false);
    EXPECT_GT(so.ExpMap().GetVertexCount(), 0u) << "nothing reported changed";
    surface->NotifyMeshModified(false, false, true);
    EXPECT_EQ(so.ExpMap().GetVertexCount(), 0u);
    EXPECT_TRUE(so.VertexUVs().empty());
}
