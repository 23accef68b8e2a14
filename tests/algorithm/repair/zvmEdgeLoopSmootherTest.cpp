#include "TorvelFixtures.h"

#include "algorithm/repair/zvmEdgeLoopSmoother.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace repairtest;

namespace
{

const int N = 6;
unsigned id(int i, int j) { return unsigned(j * (N + 1) + i); }

boost::shared_ptr<qlx::GSurface> grid(int (*groupOfColumn)(int) = nullptr)
{
    auto* mesh = new qlx::VFTriangleMesh();
    fillGrid(*mesh, N);
    if (groupOfColumn)
        for (unsigned t : mesh->Triangles())
            mesh->SetGroupT(t, unsigned(groupOfColumn(int(t / 2) % N)));
    return boost::shared_ptr<qlx::GSurface>(new qlx::GSurface(mesh, new qlx::MeshPolygons(), true));
}

std::set<unsigned> allFaces(const qlx::VFTriangleMesh& mesh)
{
    std::set<unsigned> faces;
    for (unsigned t : mesh.Triangles())
        faces.insert(t);
    return faces;
}

void move(qlx::GSurface& s, unsigned v, float x, float y) { s.GetMesh()->SetVertex(v, Wm4::Vector3f(x, y, 0)); }

bool smooth(const boost::shared_ptr<qlx::GSurface>& surface, const std::set<unsigned>& faces, bool interior,
            int expand, boost::shared_ptr<qlx::SurfaceChange>& change)
{
    qlx::zvmEdgeLoopSmoother smoother;
    smoother.SetTargetSurface(surface);
    if (!smoother.SetTargetRegion(faces))
        return false;
    smoother.SetSmoothing(1.0f);
    smoother.SetPreserveShape(0.0f);
    smoother.SetNumIterations(1);
    smoother.SetExpandLoops(expand);
    smoother.SetUseInteriorLoop(interior);
    return smoother.Apply(change);
}

} // namespace

TEST(zvmEdgeLoopSmoother, BoundaryLoopSmoothedOntoSurfaceFixedVerticesStay)
{
    auto surface = grid();
    move(*surface, id(3, 0), 3.0f, -0.5f); // a spike on the border
    move(*surface, id(3, 3), 3.3f, 3.2f);  // far from the loop: fixed
    boost::shared_ptr<qlx::SurfaceChange> change;
    ASSERT_TRUE(smooth(surface, allFaces(*surface->GetMesh()), false, 1, change));
    const auto& mesh = *surface->GetMesh();
    // Moved towards its neighbours' midpoint by 0.6 of the way, and still on the surface.
    EXPECT_NEAR(mesh.GetVertex(id(3, 0)).X(), 3.0f, 1e-4f);
    EXPECT_NEAR(mesh.GetVertex(id(3, 0)).Y(), -0.2f, 1e-4f);
    EXPECT_EQ(mesh.GetVertex(id(3, 3)), Wm4::Vector3f(3.3f, 3.2f, 0.0f));
    for (unsigned v : mesh.Vertices())
        EXPECT_NEAR(mesh.GetVertex(v).Z(), 0.0f, 1e-5f);
    ASSERT_TRUE(change);
    EXPECT_TRUE(change->GetMovedVertices().count(id(3, 0)));
    EXPECT_FALSE(change->GetMovedVertices().count(id(3, 3)));
}

TEST(zvmEdgeLoopSmoother, InteriorLoopKeptUnlessAsked)
{
    std::set<unsigned> centre; // quads [1,5) x [1,5): the loop is a selection border
    for (int j = 1; j < 5; ++j)
        for (int i = 1; i < 5; ++i)
        {
            centre.insert(unsigned(2 * (j * N + i)));
            centre.insert(unsigned(2 * (j * N + i) + 1));
        }
    for (bool interior : {false, true})
    {
        SCOPED_TRACE(interior);
        auto surface = grid();
        move(*surface, id(3, 3), 3.4f, 3.0f);
        boost::shared_ptr<qlx::SurfaceChange> change;
        ASSERT_TRUE(smooth(surface, centre, interior, 2, change));
        const auto& mesh = *surface->GetMesh();
        EXPECT_LT(std::fabs(mesh.GetVertex(id(3, 3)).X() - 3.0f), 0.35f) << "inner vertex relaxed";
        const Wm4::Vector3f corner = mesh.GetVertex(id(1, 1));
        if (interior)
            EXPECT_GT(corner.X(), 1.0f + 1e-3f);
        else
            EXPECT_EQ(corner, Wm4::Vector3f(1, 1, 0));
    }
}

TEST(zvmEdgeLoopSmoother, SeamVerticesStayOnSeams)
{
    struct Case
    {
        const char* name;
        int (*groups)(int);
        bool onSeam;
    };
    const Case cases[] = {
        {"two seams", [](int i) { return i < 3 ? 0 : (i < 5 ? 1 : 2); }, true},
        {"a single pair of groups", [](int i) { return i < 3 ? 0 : 1; }, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto surface = grid(c.groups);
        move(*surface, id(2, 0), 2.5f, 0.4f); // pulls the seam vertex (3, 0) sideways
        boost::shared_ptr<qlx::SurfaceChange> change;
        ASSERT_TRUE(smooth(surface, allFaces(*surface->GetMesh()), false, 1, change));
        const float x = surface->GetMesh()->GetVertex(id(3, 0)).X();
        if (c.onSeam)
            EXPECT_NEAR(x, 3.0f, 1e-5f);
        else
            EXPECT_NEAR(x, 3.15f, 1e-4f);
    }
}

TEST(zvmEdgeLoopSmoother, RefusesEmptyRegions)
{
    qlx::zvmEdgeLoopSmoother smoother;
    EXPECT_FALSE(smoother.SetTargetRegion({0, 1}));
    smoother.SetTargetSurface(grid());
    EXPECT_FALSE(smoother.SetTargetRegion({999}));
    boost::shared_ptr<qlx::SurfaceChange> change;
    EXPECT_FALSE(smoother.Apply(change));
}
