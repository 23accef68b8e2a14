// The two distance judges on a square whose distances are known, and the check built on them.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "SurfaceDistance.h"
#include "tests/OutsideJudge.h"

using namespace quadcheck;

namespace {

testmesh::Mesh unitSquare()
{
    testmesh::Mesh m;
    m.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    m.triangles = {{0, 1, 2}, {0, 2, 3}};
    return m;
}

QuadMesh squareAt(double z)
{
    return {{{0, 0, z}, {1, 0, z}, {1, 1, z}, {0, 1, z}}, {{0, 1, 2, 3}}};
}

TEST(SurfaceDistanceJudges, BothFindTheKnownDistancesToASquare)
{
    // above the inside, below it, off an edge, off a corner
    const std::vector<Point> points = {{0.5, 0.5, 0.1}, {0.25, 0.75, -0.3}, {2, 0.5, 0}, {1.5, 1.5, 0}};
    const double mean = (0.1 + 0.3 + 1 + std::sqrt(0.5)) / 4;
    const Distances cgal = cgalDistances(points, unitSquare());
    EXPECT_NEAR(cgal.mean, mean, 1e-12);
    EXPECT_NEAR(cgal.max, 1, 1e-12);
    const Distances o3d = open3dDistances(points, unitSquare(), "known_square");
    if (!o3d.valid()) {
        mwtest::NoteMissingJudge("python3 open3d (distances to a square)");
        return;
    }
    EXPECT_NEAR(o3d.mean, mean, 1e-6);
    EXPECT_NEAR(o3d.max, 1, 1e-6);
}

TEST(SurfaceDistanceJudges, CgalJudgeSkipsBadTrianglesAndCountsBadPointsAsFar)
{
    testmesh::Mesh flat = unitSquare();
    flat.triangles = {{0, 1, 1}, {0, 0, 0}};
    testmesh::Mesh outside = unitSquare();
    outside.triangles = {{0, 1, 7}, {-1, 2, 3}};
    const struct {
        const char* name;
        testmesh::Mesh input;
    } nothingToMeasure[] = {{"no triangle", {}}, {"degenerate triangles", flat}, {"corners out of range", outside}};
    for (const auto& c : nothingToMeasure) EXPECT_FALSE(cgalDistances({{0, 0, 1}}, c.input).valid()) << c.name;

    testmesh::Mesh mixed = unitSquare();
    mixed.triangles.push_back({0, 9, 2});
    const Distances d = cgalDistances({{0.5, 0.5, 0.2}}, mixed);
    EXPECT_NEAR(d.max, 0.2, 1e-12) << "the good triangles still count";
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isinf(cgalDistances({{0.5, 0.5, 0.2}, {nan, 0, 0}}, unitSquare()).max));
}

TEST(SurfaceDistanceJudges, CheckFailsOnlyBeyondTheBounds)
{
    // The diagonal of the square is sqrt(2): 0.001 is 0.07 % of it, 0.05 is 3.5 %.
    expectCloseToInput(squareAt(0.001), unitSquare(), "close square");
    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                                                             &failures);
        expectCloseToInput(squareAt(0.05), unitSquare(), "far square");
    }
    std::map<std::string, int> count;
    for (int i = 0; i < failures.size(); ++i) {
        const std::string text = failures.GetTestPartResult(i).message();
        for (const char* what : {"far square (CGAL)", "far square (open3d)", "disagree", "judge missing"})
            count[what] += text.find(what) != std::string::npos;
    }
    EXPECT_EQ(count["far square (CGAL)"], 2) << "the mean and the max";
    if (count["far square (open3d)"] != 2) {
        EXPECT_EQ(count["far square (open3d)"], 0);
        EXPECT_FALSE(open3dDistances({{0, 0, 1}}, unitSquare(), "probe").valid()) << "open3d ran but let the far square pass";
        EXPECT_EQ(count["judge missing"], mwtest::JudgesRequired() ? 1 : 0);
    }
    EXPECT_EQ(count["disagree"], 0);
}

} // namespace
