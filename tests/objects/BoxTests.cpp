#include "objects/Box.h"

#include <gtest/gtest.h>

using namespace Zenthor::Objects;

namespace {
Boxd box(double a, double b, double c, double d, double e, double f) { return Boxd(Vector3d(a, b, c), Vector3d(d, e, f)); }
} // namespace

TEST(Box, EmptinessFollowsTheCornerTolerance)
{
    EXPECT_TRUE(Boxd().isEmpty());
    EXPECT_TRUE(box(0, 0, 0, 0.000001, 0.000001, 0.000001).isEmpty());
    EXPECT_FALSE(box(0, 0, 0, 1, 1, 0).isEmpty());
}

TEST(Box, GrowingByBoxesAndPoints)
{
    Boxd empty;
    empty.includeBox(Boxd());
    EXPECT_TRUE(empty == Boxd());
    Boxd b = box(1, 1, 1, 2, 2, 2);
    b.includeBox(Boxd());
    EXPECT_TRUE(b == box(0, 0, 0, 2, 2, 2));

    Boxd c = box(0, 0, 0, 1, 1, 1);
    c.includePoint(Vector3d(5, 0, 0));
    EXPECT_TRUE(c == box(0, 0, 0, 5, 1, 1));

    // Two points into a new box give the box of both.
    Boxd fresh;
    fresh.includePoint(Vector3d(1, 1, 1));
    EXPECT_TRUE(fresh == box(1, 1, 1, 1, 1, 1));
    fresh.includePoint(Vector3d(2, 3, 0));
    EXPECT_TRUE(fresh == box(1, 1, 0, 2, 3, 1));
}

TEST(Box, CubeAndAxes)
{
    Boxd b = box(0, 0, 0, 2, 1, 3);
    b.makeCube();
    EXPECT_TRUE(b == box(0, 0, 0, 3, 3, 3));
    EXPECT_EQ(b.LongestAxis(), 0);
    EXPECT_EQ(box(0, 0, 0, 1, 2, 2).LongestAxis(), 1);
    EXPECT_EQ(box(0, 0, 0, 1, 1, 2).LongestAxis(), 2);
    EXPECT_EQ(box(0, 0, 0, 2, 1, 1).ShortestAxis(), 1);
    EXPECT_EQ(Boxd().LongestAxis(), 0);
    EXPECT_EQ(Boxd().ShortestAxis(), 0);
    EXPECT_EQ(box(2, 0, 0, 1, 1, 1).width(), 1.0);
    EXPECT_TRUE(box(0, 0, 0, 2, 4, 6).center() == Vector3d(1, 2, 3));
}

TEST(Box, TrianglesPointsAndPlanes)
{
    const Boxd b = box(0, 0, 0, 1, 1, 1);
    const Vector3d inside[3] = {{0.1, 0.1, 0.1}, {0.5, 0.5, 0.5}, {0.9, 0.2, 0.3}};
    const Vector3d oneOnSurface[3] = {{1, 0.5, 0.5}, {3, 3, 3}, {-2, 5, 0}};
    const Vector3d crossing[3] = {{-5, 0.5, 0.5}, {5, 0.5, 0.5}, {0.5, 10, 0.5}};
    EXPECT_EQ(b.intersectsWith(inside), 3);
    EXPECT_EQ(b.intersectsWith(oneOnSurface), 1);
    EXPECT_EQ(b.intersectsWith(crossing), 0);
    EXPECT_TRUE(b.contains(Vector3d(1, 1, 1)));
    EXPECT_FALSE(b.contains(Vector3d(1.0000001, 1, 1)));
    EXPECT_TRUE(b.intersectsWith(Plane3d(Vector3d(0, 0, 1), Vector3d(0, 0, 1))));
    EXPECT_FALSE(b.intersectsWith(Plane3d(Vector3d(0, 0, 1.5), Vector3d(0, 0, 1))));
    EXPECT_TRUE(b.intersectsWith(Plane3d(Vector3d(0.5, 0.5, 0.5), Vector3d(1, 1, 1))));
}

TEST(Box, Conversions)
{
    Boxd b = box(-1, -2, -3, 4, 5, 6);
    const KVX::Objects::SBox3 s = b;
    EXPECT_EQ(s.minY, -2.0);
    EXPECT_EQ(s.maxZ, 6.0);
    EXPECT_EQ(s.radius, -1.0);
    EXPECT_EQ(s.tag, 0u);
    EXPECT_TRUE(Boxd(s) == b);

    const Boxd precise = box(0.1, 0.2, 0.3, 1.1, 1.2, 1.3);
    const Boxf rounded = GetBoxf(precise);
    EXPECT_EQ(rounded.minX(), 0.1f);
    EXPECT_EQ(GetBoxd(rounded).minX(), double(0.1f));
}
