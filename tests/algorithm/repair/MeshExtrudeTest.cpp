#include "TorvelFixtures.h"

#include "algorithm/repair/MeshExtrude.h"
#include "topology/ZvmTvSurface.h"

#include <gtest/gtest.h>

using namespace repairtest;
using Zenthor::Algorithm::MeshExtrude;
using Zenthor::Objects::Plane3;
using Zenthor::Objects::Vector3;
using Zenthor::Topology::ZvmTvSurface;

namespace
{

boost::shared_ptr<ZvmTvSurface> grid(int n)
{
    boost::shared_ptr<ZvmTvSurface> s(new ZvmTvSurface());
    fillGrid(*s->getMesh(), n);
    return s;
}

Plane3<float> floorAt(float z) { return Plane3<float>(Vector3<float>(0, 0, z), Vector3<float>(0, 0, 1)); }

} // namespace

TEST(MeshExtrude, RingCountFollowsDistanceOverEdgeLength)
{
    struct Case
    {
        float floor;
        unsigned rings;
    };
    // Unit edges: distance 10 gives one intermediate ring and the end ring; distance 4 the end only.
    for (const Case c : {Case{-10.0f, 2u}, Case{-4.0f, 1u}, Case{-27.0f, 5u}})
    {
        SCOPED_TRACE(c.floor);
        auto surface = grid(4);
        const auto loop = boundaryLoops(*surface->getMesh()).front();
        ASSERT_EQ(loop.size(), 16u);
        const unsigned vertices = surface->getMesh()->GetVertexCount();
        const unsigned triangles = surface->getMesh()->GetTriangleCount();
        ASSERT_TRUE(MeshExtrude::extrudeBoundaryLoop(surface, loop, floorAt(c.floor), Zenthor::Algorithm::eExtrudeEndFlat,
                                                     false));
        const auto& mesh = *surface->getMesh();
        EXPECT_EQ(mesh.GetVertexCount(), vertices + 16 * c.rings);
        EXPECT_EQ(mesh.GetTriangleCount(), triangles + 32 * c.rings);
        const auto result = boundaryAndOrientation(mesh);
        EXPECT_TRUE(result.second);
        EXPECT_EQ(result.first, 16) << "without a cap the last ring stays open";
        for (unsigned v = vertices + 16 * (c.rings - 1); v < mesh.GetMaxVertexID(); ++v)
            EXPECT_FLOAT_EQ(mesh.GetVertex(v).Z(), c.floor);
        EXPECT_FALSE(MeshExtrude::mpSurface);
    }
}

TEST(MeshExtrude, CapsCloseTheExtrusion)
{
    for (auto end : {Zenthor::Algorithm::eExtrudeEndFlat, Zenthor::Algorithm::eExtrudeEndOffset})
    {
        SCOPED_TRACE(int(end));
        auto surface = grid(4);
        const auto loop = boundaryLoops(*surface->getMesh()).front();
        ASSERT_TRUE(MeshExtrude::extrudeBoundaryLoop(surface, loop, floorAt(-6.0f), end, true));
        const auto result = boundaryAndOrientation(*surface->getMesh());
        EXPECT_EQ(result.first, 0) << "a closed box";
        EXPECT_TRUE(result.second);
    }
}

TEST(MeshExtrude, OffsetMovesEveryVertexByTheNearestDistance)
{
    auto surface = grid(2);
    const auto loop = boundaryLoops(*surface->getMesh()).front();
    // A tilted plane: the vertex at x = 0 lies 3 units from it, those at x = 2 further.
    const Plane3<float> tilted(Vector3<float>(0, 0, -3), Vector3<float>(0.2f, 0, 1));
    const unsigned vertices = surface->getMesh()->GetVertexCount();
    ASSERT_TRUE(MeshExtrude::extrudeBoundaryLoop(surface, loop, tilted, Zenthor::Algorithm::eExtrudeEndOffset, false));
    float nearest = 1e9f;
    for (unsigned v : loop)
        nearest = std::min(nearest, std::fabs(tilted.distanceTo(Vector3<float>(surface->getMesh()->GetVertex(v).X(),
                                                                                surface->getMesh()->GetVertex(v).Y(),
                                                                                0)))); 
    const auto& mesh = *surface->getMesh();
    const Vector3<float> n = tilted.normal();
    for (unsigned v = vertices; v < mesh.GetMaxVertexID(); ++v)
    {
        // Each end vertex is some loop vertex moved by the same vector -n * nearest.
        const Wm4::Vector3f p = mesh.GetVertex(v);
        const Wm4::Vector3f back(p.X() + n.x * nearest, p.Y() + n.y * nearest, p.Z() + n.z * nearest);
        EXPECT_NEAR(back.Z(), 0.0f, 1e-4f);
    }
}

TEST(MeshExtrude, RefusedInputs)
{
    auto surface = grid(2);
    const auto loop = boundaryLoops(*surface->getMesh()).front();
    const unsigned triangles = surface->getMesh()->GetTriangleCount();
    EXPECT_FALSE(MeshExtrude::extrudeBoundaryLoop(surface, loop, floorAt(-0.5f), Zenthor::Algorithm::eExtrudeEndFlat,
                                                  true));
    EXPECT_FALSE(MeshExtrude::extrudeBoundaryLoop(surface, {0, 1}, floorAt(-5), Zenthor::Algorithm::eExtrudeEndFlat, true));
    EXPECT_FALSE(MeshExtrude::extrudeBoundaryLoop(surface, {0, 1, 777}, floorAt(-5), Zenthor::Algorithm::eExtrudeEndFlat,
                                                  true));
    EXPECT_FALSE(MeshExtrude::extrudeBoundaryLoop(boost::shared_ptr<ZvmTvSurface>(), loop, floorAt(-5),
                                                  Zenthor::Algorithm::eExtrudeEndFlat, true));
    EXPECT_EQ(surface->getMesh()->GetTriangleCount(), triangles);
}
