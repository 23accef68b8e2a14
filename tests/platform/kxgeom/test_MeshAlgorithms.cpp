#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

#include "platform/kxgeom/MeshAlgorithms.h"

using namespace kxGeom;
using kxLinear::Point;

namespace {
double area(const kx::vector<Point>& p, const kx::vector<int>& t)
{
    double sum = 0;
    for (int k = 0; k + 2 < t.size(); k += 3) sum += 0.5 * kxLinear::cross(p[t[k + 1]] - p[t[k]], p[t[k + 2]] - p[t[k]]).z;
    return sum;
}

std::set<std::pair<int, int>> diagonals(const kx::vector<int>& t, int n)
{
    std::set<std::pair<int, int>> d;
    for (int k = 0; k + 2 < t.size(); k += 3)
        for (int j = 0; j < 3; ++j) {
            int a = t[k + j], b = t[k + (j + 1) % 3];
            if (a > b) std::swap(a, b);
            if (b - a != 1 && !(a == 0 && b == n - 1)) d.insert({a, b});
        }
    return d;
}
} // namespace

TEST(MeshAlgorithms, TriangulatesPolygonsRespectingTheMask)
{
    kx::vector<Point> pentagon;
    for (int i = 0; i < 5; ++i) pentagon.push_back(Point(std::cos(i * 2 * M_PI / 5), std::sin(i * 2 * M_PI / 5), 0));
    kx::vector<int> tris;
    ASSERT_TRUE(triangulatePolygon(pentagon, tris, nullptr, nullptr));
    EXPECT_EQ(tris.size(), 9);
    EXPECT_EQ(diagonals(tris, 5).size(), 2u);
    EXPECT_NEAR(area(pentagon, tris), 2.5 * std::sin(2 * M_PI / 5), 1e-12);

    BitVector mask(25);
    mask.set(0 * 5 + 2);
    mask.set(1 * 5 + 3);
    ASSERT_TRUE(triangulatePolygon(pentagon, tris, &mask, nullptr));
    for (auto d : diagonals(tris, 5)) {
        EXPECT_FALSE(d == std::make_pair(0, 2));
        EXPECT_FALSE(d == std::make_pair(1, 3));
    }

    // An L shape: the reflex corner must not be cut across.
    kx::vector<Point> ell = {Point(0, 0, 0), Point(2, 0, 0), Point(2, 1, 0), Point(1, 1, 0), Point(1, 2, 0), Point(0, 2, 0)};
    ASSERT_TRUE(triangulatePolygon(ell, tris, nullptr, nullptr));
    EXPECT_EQ(tris.size(), 12);
    EXPECT_NEAR(area(ell, tris), 3.0, 1e-12);
    for (int k = 0; k < tris.size(); k += 3) EXPECT_GT(area(ell, kx::vector<int>{tris[k], tris[k + 1], tris[k + 2]}), 0);

    // Every diagonal of a square forbidden: no triangulation.
    kx::vector<Point> square = {Point(0, 0, 0), Point(1, 0, 0), Point(1, 1, 0), Point(0, 1, 0)};
    BitVector all(16);
    all.set(0 * 4 + 2);
    all.set(1 * 4 + 3);
    EXPECT_FALSE(triangulatePolygon(square, tris, &all, nullptr));
}

TEST(MeshAlgorithms, SwapPassHonoursVetoes)
{
    // Two triangles over a long diagonal of a flat rhombus: the short one is better.
    TopoMesh mesh;
    auto a = mesh.allocVertex(Point(-2, 0, 0)), b = mesh.allocVertex(Point(2, 0, 0));
    auto c = mesh.allocVertex(Point(0, 0.5, 0)), d = mesh.allocVertex(Point(0, -0.5, 0));
    mesh.allocFace({a, b, c});
    mesh.allocFace({b, a, d});
    meshTwin(mesh);
    TopoMeshEdge diag = mesh.findEdge(a, b);
    kx::vector<TopoMeshEdge> candidates = {diag, mesh.findEdge(b, c)};

    {
        MeshEdgeSwapper swapper;
        swapper.addVeto(new kxRTB::Function2ArgsGlobal<TopoMeshEdge, bool&>(MeshEdgeSwapper::preserveFeatures));
        diag.data(11) = BlindData(2);
        EXPECT_EQ(meshSwapEdgesOnce(mesh, candidates, swapper), 0);
        diag.data(11) = BlindData(0);
        diag.twin().data(11) = BlindData(0);
    }
    MeshEdgeSwapper swapper;
    swapper.addVeto(new kxRTB::Function2ArgsGlobal<TopoMeshEdge, bool&>(MeshEdgeSwapper::minimizeOppositeAngleSum));
    swapper.addVeto(new kxRTB::Function2ArgsGlobal<TopoMeshEdge, bool&>(MeshEdgeSwapper::preventFoldover));
    swapper.addVeto(new kxRTB::Function2ArgsGlobal<TopoMeshEdge, bool&>(MeshEdgeSwapper::preserveBoundary));
    EXPECT_EQ(meshSwapEdgesOnce(mesh, candidates, swapper), 1);
    EXPECT_TRUE(mesh.isConsistent());
    EXPECT_FALSE(mesh.findEdge(c, d).isNull());
    // Swapped back it would be worse: a second pass does nothing.
    EXPECT_EQ(meshSwapEdgesOnce(mesh, {mesh.findEdge(c, d)}, swapper), 0);

    // A non-convex quad would fold over.
    TopoMesh dart;
    auto p = dart.allocVertex(Point(0, 0, 0)), q = dart.allocVertex(Point(1, 0, 0));
    auto r = dart.allocVertex(Point(3, 3, 0)), s = dart.allocVertex(Point(3, -3, 0));
    dart.allocFace({p, q, r});
    dart.allocFace({q, p, s});
    meshTwin(dart);
    bool veto = false;
    MeshEdgeSwapper::preventFoldover(dart.findEdge(p, q), veto);
    EXPECT_TRUE(veto);
}
