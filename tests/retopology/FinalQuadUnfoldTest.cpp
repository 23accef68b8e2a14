// Quads of a final mesh folded where their corners went back from the smoothed surface the layout
// was made on to the input: a folded corner moves to a place on the input near it, and only
// where the input lies on both sides of the smoothed surface (noise); where it lies to one side
// only (a crease the smoothing rounded), the corners stay.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "TestMeshes.h"
#include "retopology/include/FinalQuadUntangle.h"

using kxGeom::TopoMeshVertex;
using kxLinear::Point;
using kxLinear::Vector;

namespace {
const int kGrid = 16;    // working mesh: kGrid by kGrid cells over [0, 2]²
const int kStep = 4;     // quad corners on every kStep-th grid vertex: 4 by 4 quads
const int kSide = kGrid / kStep + 1;

// The working mesh laid flat (the layout surface), then given the input's depth; the quads'
// corners on it, the middle one anchored a grid vertex past its right-hand neighbour, which
// folds the four quads around it.
struct FoldedSheet {
    kxGeom::TopoMesh mesh;
    std::vector<TopoMeshVertex> grid;
    Retopo::LayoutSurface layout;
    kx::vector<Point> positions;
    kx::vector<TopoMeshVertex> anchors;
    kx::vector<kx::vector<int>> quads;
    std::function<double(int, int)> depth;

    explicit FoldedSheet(std::function<double(int, int)> d) : depth(std::move(d))
    {
        testmesh::buildTopoMesh(testmesh::plane(2.0, kGrid), mesh, &grid);
        layout = Retopo::LayoutSurface::of(&mesh);
        for (int j = 0; j <= kGrid; ++j)
            for (int i = 0; i <= kGrid; ++i) {
                Point p = vertex(i, j).point();
                p.z = depth(i, j);
                mesh.setPoint(vertex(i, j), p);
            }
        for (int b = 0; b < kSide; ++b)
            for (int a = 0; a < kSide; ++a) {
                const bool middle = a == kSide / 2 && b == kSide / 2;
                const TopoMeshVertex v = vertex(a * kStep + (middle ? kStep + 1 : 0), b * kStep);
                anchors.push_back(v);
                positions.push_back(v.point());
            }
        for (int b = 0; b + 1 < kSide; ++b)
            for (int a = 0; a + 1 < kSide; ++a)
                quads.push_back({corner(a, b), corner(a + 1, b), corner(a + 1, b + 1), corner(a, b + 1)});
    }
    TopoMeshVertex vertex(int i, int j) const { return grid[j * (kGrid + 1) + i]; }
    static int corner(int a, int b) { return b * kSide + a; }

    int foldedQuads() const
    {
        int folded = 0;
        for (const auto& q : quads)
            folded += Retopo::quadFoldScore(positions[q[0]], positions[q[1]], positions[q[2]], positions[q[3]], Vector(0, 0, 1)) <= 0;
        return folded;
    }
    // The input's height at (x, y): the working mesh's triangle (a, b, c) / (a, c, d) holding it.
    double inputHeight(double x, double y) const
    {
        const double h = 2.0 / kGrid;
        const int i = std::min(kGrid - 1, static_cast<int>(x / h)), j = std::min(kGrid - 1, static_cast<int>(y / h));
        const double u = x / h - i, v = y / h - j;
        const double a = depth(i, j), b = depth(i + 1, j), c = depth(i + 1, j + 1), d = depth(i, j + 1);
        return u >= v ? a + u * (b - a) + v * (c - b) : a + v * (d - a) + u * (c - d);
    }
};

// Depths of a twentieth of a quad's edge, on both sides, or on one side only.
double noise(int i, int j) { return 0.01 * ((i * 7 + j * 13) % 5 - 2); }
double oneSided(int i, int j) { return 0.02 + 0.005 * ((i * 7 + j * 13) % 5); }
} // namespace

TEST(FinalQuadUnfold, AFoldedCornerOnNoiseMovesToTheNearestPlaceOnTheInputThatUnfoldsItsQuads)
{
    FoldedSheet s(noise);
    ASSERT_EQ(s.foldedQuads(), 2);
    const kx::vector<Point> before = s.positions;
    EXPECT_EQ(Retopo::unfoldFinalQuads(s.positions, s.anchors, s.quads, s.layout), 0);
    EXPECT_EQ(s.foldedQuads(), 0);
    // One of the two corners both folded quads share moves, along the row they are on, and no
    // farther than it takes; nothing else moves.
    const int middle = FoldedSheet::corner(kSide / 2, kSide / 2), right = middle + 1;
    std::vector<int> moved;
    for (int c = 0; c < static_cast<int>(s.positions.size()); ++c)
        if ((s.positions[c] - before[c]).length() > 0) moved.push_back(c);
    ASSERT_EQ(moved.size(), 1u);
    ASSERT_TRUE(moved[0] == middle || moved[0] == right) << "corner " << moved[0] << " moved";
    const Point& p = s.positions[moved[0]];
    EXPECT_NEAR(p.z, s.inputHeight(p.x, p.y), 1e-9) << "off the input";
    EXPECT_NEAR(p.y, 1.0, 0.2);
    if (moved[0] == middle) {
        EXPECT_LT(p.x, 1.5);
        EXPECT_GT(p.x, 1.0);
    } else {
        EXPECT_GT(p.x, 1.625);
        EXPECT_LT(p.x, 2.0);
    }
}

TEST(FinalQuadUnfold, CornersStayWhereTheInputLiesToOneSideOfTheLayoutSurface)
{
    FoldedSheet s(oneSided);
    ASSERT_EQ(s.foldedQuads(), 2);
    const kx::vector<Point> before = s.positions;
    EXPECT_GE(Retopo::unfoldFinalQuads(s.positions, s.anchors, s.quads, s.layout), 2);
    for (int c = 0; c < static_cast<int>(s.positions.size()); ++c) EXPECT_EQ((s.positions[c] - before[c]).length(), 0) << "corner " << c;
}
