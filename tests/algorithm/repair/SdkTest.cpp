#include "TorvelFixtures.h"

#include "platform/torvel/BoundaryDefect.h"
#include "platform/torvel/SurfaceTools.h"
#include "platform/torvel/Wm4Geometry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace repairtest;

namespace
{
boost::shared_ptr<qlx::GSurface> gridSurface(int n, int lo, int hi)
{
    auto* mesh = new qlx::VFTriangleMesh();
    fillGrid(*mesh, n, lo, hi);
    return boost::shared_ptr<qlx::GSurface>(new qlx::GSurface(mesh, new qlx::MeshPolygons(), true));
}
} // namespace

TEST(SdkBoundaryDefect, SquareHoleClosesWatertight)
{
    for (auto type : {qlx::MeshDefectTracker::FillFlat, qlx::MeshDefectTracker::FillSmooth})
    {
        SCOPED_TRACE(int(type));
        auto surface = gridSurface(8, 2, 6);
        const auto before = boundaryAndOrientation(*surface->GetMesh());
        EXPECT_EQ(before.first, 32 + 16);
        qlx::BoundaryDefect defect;
        ASSERT_TRUE(defect.Initialize(surface, squareLoop(8, 2, 6), type));
        boost::shared_ptr<qlx::SurfaceChange> change(new qlx::SurfaceChange());
        ASSERT_TRUE(defect.Repair(change));
        const auto after = boundaryAndOrientation(*surface->GetMesh());
        EXPECT_EQ(after.first, 32) << "only the outer border stays open";
        EXPECT_TRUE(after.second) << "fill winding agrees with the surface";
        EXPECT_EQ(change->GetAddedTriangles().size(), defect.GetAddedTriangles().size());
        for (unsigned v : defect.GetAddedVertices())
            EXPECT_NEAR(surface->GetMesh()->GetVertex(v).Z(), 0.0f, 1e-4f); // a planar hole stays planar
    }
}

TEST(SdkBoundaryDefect, RefusesLoopsThatAreNotBoundaries)
{
    auto surface = gridSurface(4, -1, -1);
    qlx::BoundaryDefect defect;
    EXPECT_FALSE(defect.Initialize(surface, {6, 7, 12}, qlx::MeshDefectTracker::FillFlat)); // interior edges
    EXPECT_FALSE(defect.Initialize(surface, {0, 1}, qlx::MeshDefectTracker::FillFlat));
    EXPECT_FALSE(defect.Initialize(boost::shared_ptr<qlx::GSurface>(), {0, 1, 2}, qlx::MeshDefectTracker::FillFlat));
    EXPECT_FALSE(defect.Repair(boost::shared_ptr<qlx::SurfaceChange>()));
}

TEST(SdkCurves, BezierArcLengthAndDistance)
{
    const Wm4::Vector3f line[4] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    Wm4::BezierCurve3<float> straight(3, line);
    EXPECT_NEAR(straight.GetTotalLength(), 3.0f, 1e-4f);
    EXPECT_NEAR(straight.GetTime(1.5f), 0.5f, 1e-4f);
    EXPECT_NEAR(straight.GetPosition(straight.GetTime(2.25f)).X(), 2.25f, 1e-3f);
    const Wm4::Vector3f arc[4] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
    Wm4::BezierCurve3<float> bent(3, arc);
    const float total = bent.GetTotalLength();
    EXPECT_GT(total, 1.5f);
    EXPECT_LT(total, 3.0f);
    EXPECT_NEAR(bent.GetLength(0, bent.GetTime(0.4f * total)), 0.4f * total, 1e-4f);

    const auto seg = Wm4::Segment3<double>::FromEnds({0, 0, 0}, {2, 0, 0});
    Wm4::DistVector3Segment3<double> inside({1, 1, 0}, seg), beyond({5, 0, 0}, seg);
    EXPECT_NEAR(inside.GetSquared(), 1.0, 1e-12);
    EXPECT_NEAR(beyond.Get(), 3.0, 1e-12);
    EXPECT_NEAR(beyond.GetClosestPoint1().X(), 2.0, 1e-12);
    const auto point = Wm4::Segment3<float>::FromEnds({1, 1, 1}, {1, 1, 1});
    EXPECT_EQ(point.Extent, 0.0f);
    EXPECT_EQ(point.Direction, Wm4::Vector3f());
}

TEST(SdkSurfaceTools, MaterialsByNameAndNormals)
{
    qlx::MaterialSet materials;
    unsigned a = 99, b = 99, c = 99;
    auto m = qlx::SurfaceTools::FindOrCreateMaterial(materials, "", a);
    auto same = qlx::SurfaceTools::FindOrCreateMaterial(materials, "", b);
    qlx::SurfaceTools::FindOrCreateMaterial(materials, "stone", c);
    EXPECT_EQ(m, same);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(qlx::SurfaceTools::MaterialID(materials, m), a);

    qlx::VFTriangleMesh mesh;
    fillGrid(mesh, 2, -1, -1, false);
    qlx::SurfaceTools::EstimateNormals(mesh);
    for (unsigned v : mesh.Vertices())
        EXPECT_NEAR(mesh.GetNormal(v).Z(), 1.0f, 1e-6f);
    const auto centre = qlx::SurfaceTools::OneRingCentroid(mesh, 4);
    EXPECT_NEAR(centre.X(), 1.0f, 1e-6f);
    EXPECT_NEAR(centre.Y(), 1.0f, 1e-6f);
}
