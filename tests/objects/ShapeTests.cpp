#include "objects/Circle3.h"
#include "objects/ConvexPolygon3.h"
#include "objects/Ellipse.h"
#include "objects/Ray3.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Zenthor::Objects;

namespace {
const double kHalfRoot2 = std::sqrt(0.5);
}

TEST(Ellipse, AxesAreNormalisedByTheirOwnRules)
{
    const Ellipse3d e(Vector3d(0, 0, 0), Vector3d(2, 0, 0), Vector3d(0, 3, 0), 5, 1);
    EXPECT_TRUE(e.majorAxis() == Vector3d(1, 0, 0));
    EXPECT_TRUE(e.minorAxis() == Vector3d(0, 1, 0));
    EXPECT_EQ(e.majorAxisRadius(), 5.0);
    EXPECT_TRUE(e.normal() == Vector3d(0, 0, -1));
    const Ellipse3d degenerate(Vector3d(0, 0, 0), Vector3d(0, 0, 0), Vector3d(0, 1, 0), 1, 1);
    EXPECT_TRUE(std::isnan(degenerate.normal().x));
    const Ellipse2d tiny(Vector2d(0, 0), Vector2d(0, 0.001), Vector2d(1, 0), 2, 1);
    EXPECT_EQ(tiny.majorAxis().y, 0.001);

    Line line(Vector3f(1, 2, 3), Vector3f(4, 5, 6));
    EXPECT_TRUE(line.endPoint() == Vector3f(4, 5, 6));
    line.startPoint() = Vector3f(0, 0, 0);
    EXPECT_TRUE(line.startPoint() == Vector3f(0, 0, 0));
    PolyLine poly;
    for (int i = 0; i < 3; ++i)
        poly.addVertex(Vector3f(1, 1, 1));
    EXPECT_EQ(poly.vertices().size(), 3u);
}

TEST(Circle3, AxesAndTangentPoints)
{
    for (double length : {1.0, 2.0}) {
        const Circle3d c(Vector3d(0, 0, 0), Vector3d(0, 0, length), 1);
        EXPECT_TRUE(c.minorAxis() == Vector3d(1, 0, 0));
        EXPECT_TRUE(c.majorAxis() == Vector3d(0, -1, 0));
        EXPECT_TRUE(c.normal() == Vector3d(0, 0, -1));
        EXPECT_EQ(c.radius(), 1.0);
    }
    const Circle3d c(Vector3d(0, 0, 0), Vector3d(0, 0, 1), 1);
    EXPECT_TRUE(c.closestPointTo(Plane3d(Vector3d(0, 0, 0), Vector3d(0, 0, 1))) == Vector3d(1, 0, 0));
    EXPECT_TRUE(c.closestPointTo(Plane3d(Vector3d(0, 0, 0), Vector3d(1, 0, 0))) == Vector3d(1, 0, 0));
    EXPECT_TRUE(c.closestPointTo(Plane3d(Vector3d(0, 0, 0), Vector3d(1, -1, 0))) == Vector3d(kHalfRoot2, -kHalfRoot2, 0));
    EXPECT_EQ(Circle3d().radius(), 0.0);
}

TEST(Circle3, PerspectiveImageOfAFacingCircle)
{
    // A unit circle 10 units ahead, facing the viewer: its image is a circle of radius f/10.
    Circle3d c(Vector3d(0, 0, 10), Vector3d(0, 1e-9, 1), 1);
    const Ellipse2d image = c.perspectiveProject(Matrix4d(), 100);
    EXPECT_NEAR(image.center().x, 0.0, 1e-6);
    EXPECT_NEAR(image.center().y, 0.0, 1e-6);
    EXPECT_NEAR(image.majorAxisRadius(), 10.0, 0.2);
    EXPECT_NEAR(image.minorAxisRadius(), 10.0, 0.2);
}

TEST(Ray3, PlaneCrossings)
{
    EXPECT_TRUE(Ray3d(Vector3d(0, 0, 0), Vector3d(0, 0, 2)).direction() == Vector3d(0, 0, 1));
    EXPECT_EQ(Ray3d(Vector3d(0, 0, 0), Vector3d(0, 0, 0.000001)).direction().z, 0.000001);

    const Plane3d ground(Vector3d(0, 0, 0), Vector3d(0, 0, 1));
    Vector3d hit(9, 9, 9);
    EXPECT_TRUE(Ray3d(Vector3d(0, 0, 5), Vector3d(0, 0, 1)).intersectsWith(ground, hit));
    EXPECT_TRUE(hit == Vector3d(0, 0, 0));
    hit = Vector3d(9, 9, 9);
    EXPECT_FALSE(Ray3d(Vector3d(0, 0, 0), Vector3d(1, 0, 0)).intersectsWith(ground, hit));
    EXPECT_TRUE(hit == Vector3d(9, 9, 9));
    EXPECT_TRUE(Ray3d(Vector3d(1, 2, 0.000001), Vector3d(0, 0, 0)).intersectsWith(ground, hit));
    EXPECT_TRUE(hit == Vector3d(1, 2, 0.000001));
    EXPECT_FALSE(Ray3d(Vector3d(1, 2, 0.1), Vector3d(0, 0, 0)).intersectsWith(ground, hit));
    EXPECT_TRUE(hit == Vector3d(1, 2, 0.1));
    EXPECT_EQ(Ray3d(Vector3d(0, 0, 0), Vector3d(1, 0, 0)).distanceTo(Vector3d(-3, 1, 0)), 1.0);
    EXPECT_TRUE(Ray3d(Vector3d(1, 0, 0), Vector3d(0, 2, 0)) * 3.0 == Vector3d(1, 3, 0));
}

TEST(Ray3, CircleRims)
{
    const Circle3d ring(Vector3d(0, 0, 0), Vector3d(0, 0, 1), 1);
    std::vector<Vector3d> points{Vector3d(7, 7, 7)};
    EXPECT_TRUE(Ray3d(Vector3d(1, 0, 5), Vector3d(0, 0, -1)).intersectsWith(ring, points));
    ASSERT_EQ(points.size(), 1u);
    EXPECT_TRUE(points[0] == Vector3d(1, 0, 0));
    EXPECT_FALSE(Ray3d(Vector3d(0.5, 0, 5), Vector3d(0, 0, -1)).intersectsWith(ring, points));
    EXPECT_TRUE(points.empty());

    EXPECT_TRUE(Ray3d(Vector3d(-5, 0, 0), Vector3d(1, 0, 0)).intersectsWith(ring, points));
    ASSERT_EQ(points.size(), 2u);
    EXPECT_TRUE(points[0] == Vector3d(1, 0, 0));
    EXPECT_TRUE(points[1] == Vector3d(-1, 0, 0));
    EXPECT_TRUE(Ray3d(Vector3d(-5, 1, 0), Vector3d(1, 0, 0)).intersectsWith(ring, points));
    ASSERT_EQ(points.size(), 1u);
    EXPECT_TRUE(points[0] == Vector3d(0, 1, 0));
    EXPECT_FALSE(Ray3d(Vector3d(-5, 2, 0), Vector3d(1, 0, 0)).intersectsWith(ring, points));
    EXPECT_FALSE(Ray3d(Vector3d(0, 0, 0), Vector3d(1, 0, 0)).intersectsWith(ring, points));

    // Projected into the ring's plane, a shallow ray meets the rim.
    EXPECT_TRUE(Ray3d(Vector3d(-5, 0, 0.1), Vector3d(1, 0, 0.001)).projectedIntersectsWith(ring, points));
    EXPECT_EQ(points.size(), 2u);
}

TEST(Ray3, NearestProjectedPoint)
{
    const Circle3d ring(Vector3d(0, 0, 0), Vector3d(0, 0, 1), 1); // normal() is (0, 0, -1)
    // Steep towards the side the normal points to: the plane crossing, even far from the ring.
    EXPECT_TRUE(Ray3d(Vector3d(5, 5, 3), Vector3d(0, 0, -1)).nearestProjectedPointTo(ring) == Vector3d(5, 5, 0));
    // Shallow: the first rim crossing of the projected ray along its direction.
    EXPECT_TRUE(Ray3d(Vector3d(-5, 0, 0.2), Vector3d(1, 0, 0.01)).nearestProjectedPointTo(ring) == Vector3d(-1, 0, 0));
    // The projected ray misses the ring: its point nearest to the centre.
    EXPECT_TRUE(Ray3d(Vector3d(-5, 3, 0.2), Vector3d(1, 0, 0)).nearestProjectedPointTo(ring) == Vector3d(0, 3, 0));
}

TEST(ConvexPolygon3, AddingVertices)
{
    ConvexPolygon3d p;
    EXPECT_TRUE(p.addVertex(Vector3d(0, 0, 0)));
    EXPECT_FALSE(p.addVertex(Vector3d(0, 0, 0)));
    EXPECT_TRUE(p.addVertex(Vector3d(0.00002, 0, 0)));

    ConvexPolygon3d square;
    for (const Vector3d& v : {Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(1, 1, 0), Vector3d(0, 1, 0)})
        EXPECT_TRUE(square.addVertex(v));
    EXPECT_TRUE(square.getNormal() == Vector3d(0, 0, 1));
    EXPECT_EQ(square.getPlane().offset(), 0.0);
    EXPECT_TRUE(square.getPlane().normal() == Vector3d(0, 0, 1));
    EXPECT_FALSE(square.addVertex(Vector3d(0, 2, 0)));
    EXPECT_FALSE(square.addVertex(Vector3d(-1, 1, 0)));
    EXPECT_FALSE(square.addVertex(Vector3d(-0.5, 0.5, 0.1)));
    ConvexPolygon3d copy = square;
    EXPECT_TRUE(copy.addVertex(Vector3d(-0.5, 0.5, 0)));
    EXPECT_TRUE(square.addVertex(Vector3d(0.5, 0.5, 0)));

    const auto triangles = ConvexPolygon3d(std::vector<Vector3d>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}).splitIntoTriangles();
    ASSERT_EQ(triangles.size(), 2u);
    EXPECT_TRUE(triangles[0][0] == Vector3d(1, 1, 0));
    EXPECT_TRUE(triangles[0][1] == Vector3d(0, 0, 0));
    EXPECT_TRUE(triangles[0][2] == Vector3d(1, 0, 0));
    EXPECT_TRUE(triangles[1][0] == Vector3d(0, 1, 0));
    EXPECT_TRUE(ConvexPolygon3d(std::vector<Vector3d>{{0, 0, 0}, {1, 0, 0}}).splitIntoTriangles().empty());
    EXPECT_TRUE(ConvexPolygon3d().getNormal() == Vector3d(0, 0, 0));
}

TEST(ConvexPolygon3, BoxesAndTriangles)
{
    const ConvexPolygon3d big(std::vector<Vector3d>{{-10, -10, 0.5}, {10, -10, 0.5}, {10, 10, 0.5}, {-10, 10, 0.5}});
    const Boxd small(Vector3d(0, 0, 0), Vector3d(1, 1, 1));
    EXPECT_TRUE(big.intersectsWith(small));
    const ConvexPolygon3d above(std::vector<Vector3d>{{-10, -10, 2}, {10, -10, 2}, {10, 10, 2}, {-10, 10, 2}});
    EXPECT_FALSE(above.intersectsWith(small));
    const ConvexPolygon3d inside(std::vector<Vector3d>{{0.5, 0.5, 0.5}, {20, 0.5, 0.5}, {20, 20, 0.5}});
    EXPECT_TRUE(inside.intersectsWith(small));

    const ConvexPolygon3d square(std::vector<Vector3d>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    std::vector<Vector3d> points{Vector3d(5, 5, 5)};
    EXPECT_TRUE(square.intersectsWith({{Vector3d(0.6, 0.4, 1), Vector3d(0.6, 0.4, -1), Vector3d(2.6, 0.4, 0)}}, points));
    ASSERT_EQ(points.size(), 2u);
    EXPECT_TRUE(points[0] == Vector3d(0.6, 0.4, 0));
    EXPECT_TRUE(points[1] == Vector3d(1, 0.4, 0));
    EXPECT_FALSE(square.intersectsWith({{Vector3d(0, 0, 1), Vector3d(1, 0, 1), Vector3d(0, 1, 2)}}, points));
    EXPECT_TRUE(points.empty());

    // A triangle lying in the polygon's plane: the coplanar crossings are found.
    EXPECT_TRUE(square.intersectsWith({{Vector3d(0.5, -1, 0), Vector3d(0.5, 2, 0), Vector3d(3, 0.5, 0)}}, points));
    bool sawBottomEdge = false;
    for (const Vector3d& p : points)
        sawBottomEdge = sawBottomEdge || p == Vector3d(0.5, 0, 0);
    EXPECT_TRUE(sawBottomEdge);
}
