#include "retopology/include/Tess/FeatureLineMeshOperation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using kxLinear::Point;

namespace {

// Two triangles (0,1,2) and (0,2,3) over the unit square and, separately, one quad.
struct Fixture {
    TopoMesh mesh;
    TopoMeshVertex v[4];
    TopoMeshFace t0, t1;
    TopoMesh quadMesh;
    TopoMeshVertex q[4];
    TopoMeshFace quad;
    Fixture()
    {
        Point pts[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        for (int i = 0; i < 4; ++i) {
            v[i] = mesh.allocVertex(pts[i]);
            q[i] = quadMesh.allocVertex(pts[i]);
        }
        t0 = mesh.allocFace({v[0], v[1], v[2]});
        t1 = mesh.allocFace({v[0], v[2], v[3]});
        kxGeom::meshTwin(mesh);
        quad = quadMesh.allocFace({q[0], q[1], q[2], q[3]});
        kxGeom::meshTwin(quadMesh);
    }
};

void expectPoint(const Point& a, const Point& b, double tol = 1e-6)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

} // namespace

TEST(FeatureCurvePoints, TriangleCreatorSnapsCornersOnly)
{
    Fixture f;
    struct Case {
        float w0, w1, w2;
        int corner; // -1: face point
        Point position;
    } cases[] = {
        {1, 0, 0, 0, {0, 0, 0}},
        {0.9999995f, 0.0000005f, 0, 0, {0, 0, 0}},
        {0, 0, 1, 2, {1, 1, 0}},
        {0.5f, 0.5f, 0, -1, {0.5, 0, 0}},
        {0.2f, 0.3f, 0.5f, -1, {0.8, 0.5, 0}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<cc::TopoPoint> p(cc::CreateTopoPointHOnTri(f.t0, c.w0, c.w1, c.w2));
        EXPECT_EQ(p->originFace, -1);
        EXPECT_EQ(p->originU, 999.0f);
        if (c.corner >= 0) {
            EXPECT_EQ(p->type, cc::TopoPoint::OnVertex);
            EXPECT_EQ(p->vertex, triFaceVertex(f.t0, c.corner));
            EXPECT_TRUE(cc::getFace(p.get()).isNull()) << "a vertex point has no face";
        } else {
            EXPECT_EQ(p->type, cc::TopoPoint::OnFace);
            EXPECT_TRUE(p->vertex.isNull());
            EXPECT_EQ(cc::getFace(*p), f.t0);
        }
        expectPoint(p->position, c.position);
    }
}

TEST(FeatureCurvePoints, QuadCreatorUsesBilinearOrder)
{
    Fixture f;
    std::unique_ptr<cc::TopoPoint> corner(cc::CreateTopoPointHOnQuad(f.quad, 1, 1));
    EXPECT_EQ(corner->type, cc::TopoPoint::OnVertex);
    EXPECT_EQ(corner->vertex, f.q[2]);

    struct Case {
        float s, t;
        Point position;
    } cases[] = {{0.5f, 0, {0.5, 0, 0}}, {0, 0.5f, {0, 0.5, 0}}, {0.25f, 0.75f, {0.25, 0.75, 0}}};
    for (const Case& c : cases) {
        std::unique_ptr<cc::TopoPoint> p(cc::CreateTopoPointHOnQuad(f.quad, c.s, c.t));
        EXPECT_EQ(p->type, cc::TopoPoint::OnFace);
        int count = 0;
        EXPECT_EQ(p->face(count), f.quad);
        EXPECT_EQ(count, 4);
        expectPoint(p->position, c.position);
    }
}

TEST(FeatureCurvePoints, BoundaryTest)
{
    Fixture f;
    // Edge 0 of t0 (corner 0 to 1) is a boundary edge; edge 2 of t0 (2 to 0) is the shared diagonal.
    struct Case {
        float w0, w1, w2;
        bool onBoundary;
    } tri[] = {
        {0.5f, 0.5f - 0.000009f, 0.000009f, true},
        {0.5f, 0.5f - 0.00001f, 0.00001f, false},
        {0.5f, 0, 0.5f, false}, // on the interior diagonal
        {0.3f, 0.3f, 0.4f, false},
    };
    for (const Case& c : tri) {
        std::unique_ptr<cc::TopoPoint> p(cc::CreateTopoPointHOnTri(f.t0, c.w0, c.w1, c.w2));
        EXPECT_EQ(cc::isOnBoundary(p.get()), c.onBoundary) << c.w2;
    }
    std::unique_ptr<cc::TopoPoint> corner(cc::CreateTopoPointHOnTri(f.t0, 1, 0, 0));
    EXPECT_TRUE(cc::isOnBoundary(corner.get()));
    std::unique_ptr<cc::TopoPoint> qs(cc::CreateTopoPointHOnQuad(f.quad, 1.0f, 0.5f));
    EXPECT_TRUE(cc::isOnBoundary(qs.get()));
    std::unique_ptr<cc::TopoPoint> qi(cc::CreateTopoPointHOnQuad(f.quad, 0.5f, 0.5f));
    EXPECT_FALSE(cc::isOnBoundary(qi.get()));
    EXPECT_FALSE(cc::isOnBoundary(nullptr));
}

TEST(QuadRelocation, InvertsTheBilinearMap)
{
    Point V0(0, 0, 0), V1(1, 0, 0), V2(1, 1, 0), V3(0, 1, 0);
    expectPoint(tv::RelocateQuad(V0, V1, V3, V2, Point(0.25, 0.75, 0)), Point(0.25, 0.75, 0));
    expectPoint(tv::RelocateQuad(V0, V1, V3, V2, V2), Point(1, 1, 0));
    expectPoint(tv::calcBC(V0, V1, V3, V2, Point(0.6, 0.1, 0)), Point(0.6, 0.1, 0));

    // Trapezoid and a skewed quad, off the plane z = 0: the root nearer 0.5 comes back
    // and reproduces the point.
    struct Quad {
        Point a, b, c, d; // face order V0..V3
    } quads[] = {
        {{0, 0, 1}, {4, 0, 1}, {3, 2, 1}, {1, 2, 1}},
        {{0, 0, 0}, {2, 0.3, 0.1}, {2.5, 2, 0.2}, {-0.2, 1.5, 0}},
    };
    for (const Quad& q : quads) {
        for (double s : {0.1, 0.5, 0.9})
            for (double t : {0.2, 0.7}) {
                Point p = q.a + (q.b - q.a) * s;
                Point r = q.d + (q.c - q.d) * s;
                Point x = p + (r - p) * t;
                Point st = tv::RelocateQuad(q.a, q.b, q.d, q.c, x);
                EXPECT_NEAR(st.x, s, 1e-4);
                EXPECT_NEAR(st.y, t, 1e-4);
                EXPECT_EQ(st.z, 0.0);
            }
    }
}

TEST(QuadRelocation, DegenerateQuadsGiveFiniteUnitParameters)
{
    Point z(0, 0, 0), a(1, 0, 0), b(2, 0, 0);
    struct Case {
        Point p0, p1, p2, p3, x;
    } cases[] = {
        {z, z, z, z, a},       // all corners at one point
        {z, a, z, a, b},       // collapsed to a segment
        {z, a, b, Point(3, 0, 0), Point(0.5, 1, 0)}, // collinear corners
    };
    for (const Case& c : cases) {
        Point st = tv::RelocateQuad(c.p0, c.p1, c.p2, c.p3, c.x);
        for (double x : {st.x, st.y}) {
            EXPECT_TRUE(std::isfinite(x));
            EXPECT_GE(x, 0.0);
            EXPECT_LE(x, 1.0);
        }
    }
    Point r = tv::ResolveEquation(Point(1, 1, 0), Point(), Point(), Point());
    EXPECT_TRUE(std::isfinite(r.x) && std::isfinite(r.y));
}
