#include "TorvelFixtures.h"

#include "algorithm/repair/MeshHoleFill.h"
#include "topology/ZvmTvSurface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace repairtest;
using Zenthor::Algorithm::MeshHoleFill;
using Zenthor::Topology::ZvmTvSurface;
using Point2 = Wm5::Vector2<float>;

namespace
{

boost::shared_ptr<ZvmTvSurface> surfaceWithHole(int n, int lo, int hi, bool uv = false)
{
    boost::shared_ptr<ZvmTvSurface> s(new ZvmTvSurface());
    fillGrid(*s->getMesh(), n, lo, hi);
    if (uv)
    {
        // UV layer mirroring the mesh: same vertex ids, same triangle ids.
        qlx::VFTriangleMesh* layer = s->UVLayer(0, true);
        for (unsigned v : s->getMesh()->Vertices())
        {
            const auto p = s->getMesh()->GetVertex(v);
            layer->AppendVertex(Wm4::Vector3f(p.X() / n, p.Y() / n, 0));
        }
        for (unsigned t : s->getMesh()->Triangles())
        {
            unsigned c[3];
            s->getMesh()->GetTriangle(t, c);
            layer->InsertTriangle(t, c[0], c[1], c[2]);
        }
    }
    return s;
}

// The loop of the hole: the boundary loop that does not touch vertex 0 (the outer corner).
std::vector<unsigned> holeLoop(const qlx::VFTriangleMesh& mesh)
{
    for (const auto& loop : boundaryLoops(mesh))
        if (std::find(loop.begin(), loop.end(), 0u) == loop.end())
            return loop;
    return {};
}

int outerBorder(int n) { return 4 * n; }

} // namespace

TEST(MeshHoleFill, CompleteFillClosesSquareHoleWatertight)
{
    for (auto type : {Zenthor::Algorithm::eMeshFillFlat, Zenthor::Algorithm::eMeshFillSmooth})
    {
        SCOPED_TRACE(int(type));
        auto surface = surfaceWithHole(8, 2, 6, true);
        boost::shared_ptr<qlx::SurfaceChange> change;
        const unsigned before = surface->getMesh()->GetTriangleCount();
        ASSERT_TRUE(MeshHoleFill::FillHole(surface, squareLoop(8, 2, 6), type, change, false));
        ASSERT_TRUE(change);
        const auto after = boundaryAndOrientation(*surface->getMesh());
        EXPECT_EQ(after.first, outerBorder(8));
        EXPECT_TRUE(after.second);
        EXPECT_EQ(change->GetAddedTriangles().size(), surface->getMesh()->GetTriangleCount() - before);
        for (unsigned t : change->GetAddedTriangles())
            EXPECT_TRUE(surface->getUVLayer()->IsTriangle(t)) << "new triangle without UVs";
    }
}

TEST(MeshHoleFill, CompleteFillArgumentsAndUVFlag)
{
    boost::shared_ptr<qlx::SurfaceChange> change;
    EXPECT_FALSE(MeshHoleFill::FillHole(boost::shared_ptr<qlx::GSurface>(), {0, 1, 2}, Zenthor::Algorithm::eMeshFillFlat,
                                        change, false));
    EXPECT_FALSE(change);
    // A triangular hole of 3 vertices closes with one triangle.
    boost::shared_ptr<ZvmTvSurface> s(new ZvmTvSurface());
    fillGrid(*s->getMesh(), 3);
    ASSERT_TRUE(s->getMesh()->RemoveTriangle(8)); // (5, 6, 10) in the middle quad
    boost::shared_ptr<qlx::GSurface> plain = s;
    ASSERT_TRUE(MeshHoleFill::FillHole(plain, {10, 6, 5}, Zenthor::Algorithm::eMeshFillFlat, change, false));
    EXPECT_EQ(change->GetAddedTriangles().size(), 1u);
    EXPECT_EQ(boundaryAndOrientation(*s->getMesh()).first, outerBorder(3));

    // skipUVLayer: the fill adds no UV triangles.
    auto withUV = surfaceWithHole(6, 2, 4, true);
    boost::shared_ptr<qlx::SurfaceChange> second;
    ASSERT_TRUE(MeshHoleFill::FillHole(withUV, squareLoop(6, 2, 4), Zenthor::Algorithm::eMeshFillFlat, second, true));
    for (unsigned t : second->GetAddedTriangles())
        EXPECT_FALSE(withUV->getUVLayer()->IsTriangle(t));
}

TEST(MeshHoleFill, PartialFillRefusesShortPaths)
{
    auto surface = surfaceWithHole(6, 2, 4);
    boost::shared_ptr<qlx::SurfaceChange> change;
    std::vector<unsigned> path = {14, 15, 16};
    EXPECT_FALSE(MeshHoleFill::FillHolePartial(surface, path, Zenthor::Algorithm::eMeshFillFlat, change,
                                               boost::shared_ptr<qlx::Material>()));
    EXPECT_FALSE(change);
}

TEST(MeshHoleFill, PlanarFillsCloseNonConvexHoles)
{
    // An L-shaped hole: quads (2..6, 2..4) and (2..4, 4..8) of a 10 x 10 grid.
    auto make = [] {
        boost::shared_ptr<ZvmTvSurface> s(new ZvmTvSurface());
        fillGridIf(*s->getMesh(), 10, 10, 0.0f, [](int i, int j) {
            return (i >= 2 && i < 6 && j >= 2 && j < 4) || (i >= 2 && i < 4 && j >= 4 && j < 8);
        });
        return s;
    };
    struct Case
    {
        const char* name;
        bool (*fill)(boost::shared_ptr<ZvmTvSurface>, const std::vector<unsigned>&);
    };
    const Case cases[] = {{"ear clip", &MeshHoleFill::fillHole2DEarClip}, {"delaunay", &MeshHoleFill::fillHole2DDelaunay}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto surface = make();
        const auto loop = holeLoop(*surface->getMesh());
        ASSERT_EQ(loop.size(), 20u);
        ASSERT_TRUE(c.fill(surface, loop));
        const auto result = boundaryAndOrientation(*surface->getMesh());
        EXPECT_EQ(result.first, outerBorder(10));
        EXPECT_TRUE(result.second);
        // Nothing was laid over the surface outside the hole: the area stays 100.
        double area = 0;
        for (unsigned t : surface->getMesh()->Triangles())
        {
            Wm4::Vector3f p[3];
            surface->getMesh()->GetTriangle(t, p, nullptr);
            area += 0.5 * (p[1] - p[0]).Cross(p[2] - p[0]).Z();
        }
        EXPECT_NEAR(area, 100.0, 1e-3);
    }
    EXPECT_FALSE(MeshHoleFill::fillHole2DEarClip(boost::shared_ptr<ZvmTvSurface>(), {0, 1, 2}));
    EXPECT_FALSE(MeshHoleFill::fillHole2DDelaunay(make(), {0, 1}));
    EXPECT_FALSE(MeshHoleFill::fillHole2DEarClip(make(), {0, 1, 5000}));
}

TEST(MeshHoleFill, DelaunayFillAddsInteriorVertices)
{
    // A 20 x 20 hole whose border zigzags slightly out of the plane (no collinear runs to fuse):
    // spacing 5 leaves room for points in the middle.
    auto surface = surfaceWithHole(24, 2, 22, true);
    auto& mesh = *surface->getMesh();
    for (unsigned v : mesh.Vertices())
    {
        auto p = mesh.GetVertex(v);
        p.Z() = (int(p.X() + p.Y()) % 2) * 0.05f;
        mesh.SetVertex(v, p);
    }
    const unsigned vertices = mesh.GetVertexCount();
    const auto loop = holeLoop(mesh);
    ASSERT_EQ(loop.size(), 80u);
    ASSERT_TRUE(MeshHoleFill::fillHole2DDelaunay(surface, loop));
    EXPECT_GT(mesh.GetVertexCount(), vertices);
    const auto result = boundaryAndOrientation(mesh);
    EXPECT_EQ(result.first, outerBorder(24));
    EXPECT_TRUE(result.second);
    for (unsigned t : mesh.Triangles())
        EXPECT_TRUE(surface->getUVLayer()->IsTriangle(t));
}

TEST(MeshHoleFill, ProjectionKeepsShape)
{
    // A tilted square loop: the plane coordinates keep the side lengths.
    qlx::VFTriangleMesh mesh;
    const float c = std::cos(0.4f), s = std::sin(0.4f);
    for (auto xy : {std::make_pair(0.f, 0.f), {2.f, 0.f}, {2.f, 2.f}, {0.f, 2.f}})
        mesh.AppendVertex(Wm4::Vector3f(xy.first, xy.second * c, xy.second * s + 5));
    Zenthor::Objects::Matrix4<float> m;
    const auto hole = MeshHoleFill::makeHole2D(mesh, {0, 1, 2, 3}, m);
    ASSERT_EQ(hole.size(), 4u);
    for (int i = 0; i < 4; ++i)
    {
        const Point2 d = hole[(i + 1) % 4] - hole[i];
        EXPECT_NEAR(std::sqrt(d.Dot(d)), 2.0f, 1e-5f);
    }
    EXPECT_NEAR(hole[3].X(), 0.0f, 1e-6f); // the last vertex is the origin
    EXPECT_NEAR(hole[3].Y(), 0.0f, 1e-6f);
    double twiceArea = 0;
    for (int i = 0; i < 4; ++i)
        twiceArea += double(hole[i].X()) * hole[(i + 1) % 4].Y() - double(hole[(i + 1) % 4].X()) * hole[i].Y();
    EXPECT_GT(twiceArea, 0.0) << "the loop runs counter-clockwise about its normal";
}

TEST(MeshHoleFill, InteriorPointsKeepSpacingAndRepeat)
{
    std::vector<Point2> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const auto a = MeshHoleFill::generatePointsUniformlyInsideHole2D(square, 2.0f);
    const auto b = MeshHoleFill::generatePointsUniformlyInsideHole2D(square, 2.0f);
    ASSERT_GT(a.size(), 4u);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(a[i], b[i]);
    for (size_t i = 4; i < a.size(); ++i)
    {
        EXPECT_TRUE(Wm5::PointInPolygon2(square, a[i]));
        for (int k = 0; k < 4; ++k)
        {
            const Point2 d = a[i] - square[k];
            EXPECT_GE(std::sqrt(d.Dot(d)), 2.0f);
        }
    }
    // Spacing 0 or not a number, or a box smaller than one spacing square: no candidates.
    for (float spacing : {0.0f, -1.0f, NAN, 20.0f})
        EXPECT_EQ(MeshHoleFill::generatePointsUniformlyInsideHole2D(square, spacing).size(), 4u) << spacing;
    // A tiny spacing is bounded by the candidate limit instead of running for ever.
    const auto dense = MeshHoleFill::generatePointsUniformlyInsideHole2D(square, 1e-6f);
    EXPECT_LE(dense.size(), size_t(MeshHoleFill::MaxInteriorCandidates) + 4);
}
