#include "TorvelFixtures.h"

#include "algorithm/repair/TorVelBridge.h"
#include "topology/ZvmTvSurface.h"

#include <gtest/gtest.h>

using namespace repairtest;
using Zenthor::Algorithm::TorVelBridge;
using Zenthor::Topology::ZvmTvSurface;

namespace
{

// Two 2 x 3 grids facing each other across the gap x in [2, 4]. Left grid: id j*3+i
// (right side 2, 5, 8, 11); right grid: 12 + j*3+i (left side 12, 15, 18, 21).
boost::shared_ptr<ZvmTvSurface> twoGrids()
{
    boost::shared_ptr<ZvmTvSurface> s(new ZvmTvSurface());
    auto keep = [](int, int) { return false; };
    fillGridIf(*s->getMesh(), 2, 3, 0.0f, keep);
    fillGridIf(*s->getMesh(), 2, 3, 4.0f, keep);
    return s;
}

} // namespace

TEST(TorVelBridge, SingleEdgesJoinedByStripAlone)
{
    for (auto type : {Zenthor::Algorithm::eMeshFillFlat, Zenthor::Algorithm::eMeshFillSmooth})
    {
        SCOPED_TRACE(int(type));
        auto surface = twoGrids();
        TorVelBridge::Paths paths({2, 5}, {12, 15});
        boost::shared_ptr<qlx::SurfaceChange> change;
        const unsigned before = surface->getMesh()->GetTriangleCount();
        ASSERT_TRUE(TorVelBridge::CreateBridge(surface, paths, type, change));
        EXPECT_FALSE(change) << "no hole-fill stage, no change record";
        const auto& mesh = *surface->getMesh();
        EXPECT_GT(mesh.GetTriangleCount(), before + 1);
        EXPECT_FALSE(mesh.IsBoundaryEdge(2, 5));
        EXPECT_FALSE(mesh.IsBoundaryEdge(12, 15));
        EXPECT_TRUE(boundaryAndOrientation(mesh).second);
        EXPECT_EQ(boundaryLoops(mesh).size(), 1u) << "the two grids are one piece now";
        for (unsigned v : mesh.Vertices())
            if (v >= 24)
            {
                EXPECT_GT(mesh.GetVertex(v).X(), 2.0f);
                EXPECT_LT(mesh.GetVertex(v).X(), 4.0f);
            }
    }
}

TEST(TorVelBridge, LongerPathsAreClosedThroughHoleFilling)
{
    for (auto type : {Zenthor::Algorithm::eMeshFillFlat, Zenthor::Algorithm::eMeshFillSmooth})
    {
        SCOPED_TRACE(int(type));
        auto surface = twoGrids();
        TorVelBridge::Paths paths({2, 5, 8, 11}, {21, 18, 15, 12}); // second path against the first
        boost::shared_ptr<qlx::SurfaceChange> change;
        ASSERT_TRUE(TorVelBridge::CreateBridge(surface, paths, type, change));
        ASSERT_TRUE(change);
        EXPECT_FALSE(change->GetAddedTriangles().empty());
        const auto& mesh = *surface->getMesh();
        for (auto e : {std::make_pair(2u, 5u), {5u, 8u}, {8u, 11u}, {12u, 15u}, {15u, 18u}, {18u, 21u}})
            EXPECT_FALSE(mesh.IsBoundaryEdge(e.first, e.second)) << e.first << "-" << e.second;
        EXPECT_TRUE(boundaryAndOrientation(mesh).second);
        EXPECT_EQ(boundaryLoops(mesh).size(), 1u);
    }
}

TEST(TorVelBridge, RefusedInputsLeaveSurfaceUnchanged)
{
    struct Case
    {
        std::vector<unsigned> first, second;
        int type;
    };
    const Case cases[] = {
        {{2, 5}, {12, 15, 18}, 1}, {{2, 5, 8}, {12, 15}, 1}, {{2, 5, 8}, {12, 15, 18}, 1},
        {{2}, {12, 15}, 1},        {{2, 5}, {12, 15}, 3},
    };
    for (const auto& c : cases)
    {
        auto surface = twoGrids();
        TorVelBridge::Paths paths(c.first, c.second);
        boost::shared_ptr<qlx::SurfaceChange> change;
        EXPECT_FALSE(TorVelBridge::CreateBridge(surface, paths, Zenthor::Algorithm::EMeshFillType(c.type), change));
        EXPECT_EQ(surface->getMesh()->GetTriangleCount(), 24u);
        EXPECT_FALSE(change);
    }
    EXPECT_FALSE(TorVelBridge::CreateBridge(boost::shared_ptr<qlx::GSurface>(), TorVelBridge::TrianglePair(0, 1),
                                            Zenthor::Algorithm::eMeshFillFlat, boost::shared_ptr<qlx::Material>()));
}

TEST(TorVelBridge, TrianglePairTestAndRails)
{
    auto surface = twoGrids();
    TorVelBridge::mp_surface = surface;
    EXPECT_FALSE(TorVelBridge::IsTrianglePairValid({0, 1}));  // share an edge
    EXPECT_TRUE(TorVelBridge::IsTrianglePairValid({0, 2}));   // share vertex 1 only
    EXPECT_TRUE(TorVelBridge::IsTrianglePairValid({0, 12}));  // apart
    EXPECT_FALSE(TorVelBridge::IsTrianglePairValid({0, qlx::IMesh::InvalidID}));

    TorVelBridge::m_fillType = Zenthor::Algorithm::eMeshFillFlat;
    void* rail = new Wm4::Segment3<float>(Wm4::Segment3<float>::FromEnds({0, 0, 0}, {4, 0, 0}));
    EXPECT_NEAR(TorVelBridge::GetPosition(rail, 0.25f).X(), 1.0f, 1e-6f);
    EXPECT_NEAR(TorVelBridge::GetPosition(rail, 7.0f).X(), 4.0f, 1e-6f);
    EXPECT_NEAR(TorVelBridge::GetTime(rail, 3.0f), 0.75f, 1e-6f);
    EXPECT_NEAR(TorVelBridge::GetLength(rail, 0.5f, 2.0f), 2.0f, 1e-6f);
    EXPECT_EQ(TorVelBridge::GetMaxTime(nullptr), 1.0f);
    std::vector<void*> rails = {rail};
    TorVelBridge::DeletePaths(rails);
    EXPECT_TRUE(rails.empty());
    TorVelBridge::mp_surface.reset();
}
