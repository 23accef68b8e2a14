#include "objects/Plane3.h"
#include "objects/Vector.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Zenthor::Objects;

TEST(Vector3, NormalizeKeepsNearUnitVectorsAndScalesOthers)
{
    const Vector3f nearUnit(1.000004f, 0.0f, 0.0f);
    EXPECT_EQ(nearUnit.normalize().x, 1.000004f);
    EXPECT_TRUE(Vector3f(2, 0, 0).normalize().isEqualTo(Vector3f(1, 0, 0), 0.0f));
    EXPECT_TRUE(std::isnan(Vector3d(0.0, 0.0, 0.0).normalize().x));
    const Vector3d tiny(0.001, 0.001, 0.0);
    EXPECT_NEAR(tiny.normalize().length(), 1.0, 1e-12);
    // Vector2 leaves tiny vectors alone, Vector4 normalises all four components.
    EXPECT_EQ(Vector2f(0.001f, 0.001f).normalize().x, 0.001f);
    const Vector4d q = Vector4d(1, 0, 0, 1).normalize();
    EXPECT_NEAR(q.x, std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(q.w, std::sqrt(0.5), 1e-12);
    EXPECT_EQ(Vector4d(0, 0, 0, 2).normalize().w, 1.0);
}

TEST(Vector3, EqualityIsTolerantWhileOrderIsExact)
{
    EXPECT_TRUE(Vector3d(1, 2, 3) == Vector3d(1.000005, 2, 3));
    EXPECT_FALSE(Vector3d(1, 2, 3) == Vector3d(1.00002, 2, 3));
    EXPECT_FALSE(Vector3d(1, 2, 3).isEqualTo(Vector3d(1.000005, 2, 3), 0.0));
    EXPECT_TRUE(Vector3d(1, 2, 3) < Vector3d(1, 2, 3.000001));
    EXPECT_TRUE(Vector3d(1, 5, 0) < Vector3d(2, 0, 0));
    EXPECT_TRUE(Vector3d(2, 0, 0) > Vector3d(1, 5, 0));
}

TEST(Vector3, DirectionPredicates)
{
    EXPECT_TRUE(Vector3d(1, 0, 0).isParallelTo(Vector3d(-2, 0, 0), 1e-5));
    EXPECT_FALSE(Vector3d(1, 0, 0).isCodirectionalTo(Vector3d(-2, 0, 0), 1e-5));
    EXPECT_FALSE(Vector3d(0, 0, 0).isParallelTo(Vector3d(1, 0, 0), 1e-5));
    EXPECT_TRUE(Vector3d(1, 0, 0).isPerpendicularTo(Vector3d(0, 3, 0)));
    EXPECT_FALSE(Vector3d(1, 0, 0).isPerpendicularTo(Vector3d(1, 3, 0)));

    struct Case { Vector3d in, out; };
    const Case cases[] = {
        {{0, 0, 5}, {1, 0, 0}}, {{0, 0, -5}, {1, 0, 0}}, {{1, 0, 0}, {0, -1, 0}}, {{0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(c.in.getPerpendicularVector() == c.out) << c.in.x << "," << c.in.y << "," << c.in.z;
}

TEST(Vector3, RotationAndSignedAngle)
{
    const double pi = 3.14159265358979323846;
    EXPECT_TRUE(Vector3d(1, 0, 0).rotateBy(pi / 2, Vector3d(0, 0, 1)) == Vector3d(0, 1, 0));
    EXPECT_TRUE(Vector3d(1, 0, 0).rotateBy(pi / 2, Vector3d(0, 0, 2)) == Vector3d(0, 1, 0));

    Vector3d axis(7, 7, 7);
    EXPECT_NEAR(Vector3d(1, 0, 0).getSignedAngleTo(Vector3d(0, 1, 0), axis), pi / 2, 1e-6);
    EXPECT_TRUE(axis == Vector3d(0, 0, 1));
    axis = Vector3d(7, 7, 7);
    EXPECT_EQ(Vector3d(1, 0, 0).getSignedAngleTo(Vector3d(3, 0, 0), axis), 0.0);
    EXPECT_NEAR(Vector3d(1, 0, 0).getSignedAngleTo(Vector3d(-1, 0, 0), axis), pi, 1e-9);
    EXPECT_EQ(Vector3d(0, 0, 0).getSignedAngleTo(Vector3d(1, 0, 0), axis), 0.0);
    EXPECT_TRUE(axis == Vector3d(7, 7, 7));
}

TEST(Vector3, SetLengthAndNegation)
{
    Vector3d v(0, 3, 4);
    v.setLength(5);
    EXPECT_TRUE(v.isEqualTo(Vector3d(0, 3, 4), 1e-12));
    Vector3d z(0, 0, 0);
    z.setLength(5);
    EXPECT_TRUE(z.isEqualTo(Vector3d(0, 0, 0), 0.0));

    const Vector3d a(1, 2, 3);
    const Vector3d negated = -a;
    EXPECT_EQ(a.x, 1.0);
    EXPECT_EQ(negated.x, -1.0);
    Vector4d b(1, 2, 3, 4);
    -b; // unary minus on a Vector4 negates the operand itself
    EXPECT_EQ(b.x, -1.0);
    EXPECT_EQ(b.w, -4.0);
    EXPECT_TRUE(Vector4d(2, 4, 6, 2).toVector3() == Vector3d(2, 4, 6));
}

TEST(Vector3, ConvertsToGraphicsVectorsWithoutReordering)
{
    const Vector3f v(1.5f, -2.0f, 3.25f);
    const KVX::vec3<float> g = v;
    EXPECT_EQ(g.x, 1.5f);
    EXPECT_EQ(g.y, -2.0f);
    EXPECT_EQ(g.z, 3.25f);
    EXPECT_TRUE(Vector3f(g).isEqualTo(v, 0.0f));
}

TEST(Plane3, DistancesSidesAndConstruction)
{
    const Plane3d p(Vector3d(0, 0, 5), Vector3d(0, 0, 2));
    EXPECT_TRUE(p.normal() == Vector3d(0, 0, 1));
    EXPECT_EQ(p.offset(), 5.0);
    EXPECT_EQ(p.distanceTo(Vector3d(0, 0, 7)), 2.0);
    EXPECT_EQ(p.distanceTo(Vector3d(1, 1, 3)), -2.0);
    EXPECT_EQ(p.whichSide(Vector3d(0, 0, 5)), 0);
    EXPECT_EQ(p.whichSide(Vector3d(0, 0, 4.9999)), -1);
    EXPECT_EQ(p.whichSide(Vector3d(0, 0, 6)), 1);

    EXPECT_TRUE(Plane3d(Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(0, 1, 0)).normal() == Vector3d(0, 0, 1));
    EXPECT_TRUE(Plane3d(Vector3d(0, 0, 0), Vector3d(0, 1, 0), Vector3d(1, 0, 0)).normal() == Vector3d(0, 0, -1));
    const Plane3d collinear(Vector3d(0, 0, 0), Vector3d(1, 1, 1), Vector3d(2, 2, 2));
    EXPECT_TRUE(std::isnan(collinear.distanceTo(Vector3d(1, 0, 0))));
    EXPECT_EQ(collinear.whichSide(Vector3d(1, 0, 0)), 0);
    EXPECT_EQ(Plane3d().whichSide(Vector3d(4, 5, 6)), 0);

    EXPECT_TRUE(Vector3d(3, 4, 9).projectToPlane(p) == Vector3d(3, 4, 5));
}
