#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "retopology/include/FramePermutationType.h"
#include "retopology/include/RegionInfo.h"
#include "retopology/include/UtilGeometry.h"
#include "retopology/include/UtilMetadata.h"
#include "retopology/include/UtilRetopo.h"
#include "retopology/include/UtilTime.h"
#include "retopology/include/UtilTopoMeshIterator.h"
#include "retopology/include/UtilVertexEdgeDataTransfer.h"

using namespace kxGeom;
using kxLinear::Normal;
using kxLinear::Point;
using kxLinear::Vector;
using kxLinear::Vector2;

namespace {
std::string g_utilLog;
void captureUtilLog(const char* text) { g_utilLog += text; }
struct LogCapture {
    LogCapture() { g_utilLog.clear(); RetopoLog::m_pLogCallback = captureUtilLog; }
    ~LogCapture() { RetopoLog::m_pLogCallback = nullptr; }
};

std::vector<TopoMeshVertex> grid(TopoMesh& mesh, int n)
{
    std::vector<TopoMeshVertex> v;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) v.push_back(mesh.allocVertex(Point(i, j, 0)));
    for (int j = 0; j + 1 < n; ++j)
        for (int i = 0; i + 1 < n; ++i) {
            mesh.allocFace({v[j * n + i], v[j * n + i + 1], v[(j + 1) * n + i + 1]});
            mesh.allocFace({v[j * n + i], v[(j + 1) * n + i + 1], v[(j + 1) * n + i]});
        }
    meshTwin(mesh);
    return v;
}

TopoMeshEdge edgeBetween(TopoMesh& mesh, TopoMeshVertex a, TopoMeshVertex b)
{
    TopoMeshEdge e = mesh.findEdge(a, b);
    return e.isNull() ? mesh.findEdge(b, a) : e;
}
} // namespace

TEST(RetopoAttributes, SharedSlotsAndTwins)
{
    TopoMesh mesh;
    auto v = grid(mesh, 3);
    setVertexPrincipleDirections(v[4], 1, 2, 3, 4, 5, 6);
    setVertexCellU(v[4], 0.75f);
    double d[6];
    getVertexPrincipleDirections(v[4], &d[0], &d[1], &d[2], &d[3], &d[4], &d[5]);
    EXPECT_NE(d[2], 3.0); // slot 2 now holds the cell U
    EXPECT_EQ(d[1], 2.0);
    EXPECT_FLOAT_EQ(getVertexCellU(v[4]), 0.75f);
    EXPECT_EQ(getVertexScalar(v[0]), 0.0f); // fresh slots read as zero
    EXPECT_EQ(getVertexStar(v[0]), nullptr);

    TopoMeshEdge boundary = mesh.findEdge(v[0], v[1]);
    ASSERT_TRUE(boundary.twin().isNull());
    setEdgeFeatureMark(boundary, 3);
    EXPECT_EQ(getEdgeFeatureMark(boundary), 3);
    TopoMeshEdge inner = mesh.findEdge(v[0], v[4]);
    setEdgeFeatureMark(inner, 2);
    setEdgeSizes(inner, 1.5, 2.5);
    double s1, s2;
    getEdgeSizes(inner.twin(), &s1, &s2);
    EXPECT_EQ(getEdgeFeatureMark(inner.twin()), 2);
    EXPECT_EQ(s1, 1.5);
    EXPECT_EQ(s2, 2.5);

    Normal n = getFaceNormal(mesh.firstFace());
    EXPECT_FALSE(n.isValid());
    EXPECT_EQ(n.x, 0.0);
    setFaceGradient(mesh.firstFace(), Vector(0.1, 0.2, 0.3));
    EXPECT_EQ(getFaceGradient(mesh.firstFace()).y, static_cast<double>(0.2f));
}

TEST(RetopoGeometry, BasisAnglesAndClamps)
{
    struct Case { Vector in, out; };
    for (const Case& c : {Case{{0, 0, 1}, {0, -1, 0}}, Case{{1, 0, 0}, {0, 0, -1}}, Case{{0, 1, 0}, {0, 0, 1}}}) {
        Vector p = perpendicular(c.in);
        EXPECT_EQ(p.x, c.out.x);
        EXPECT_EQ(p.y, c.out.y);
        EXPECT_EQ(p.z, c.out.z);
    }
    EXPECT_DOUBLE_EQ(complexAngle(Vector2(-1, -1e-31)), M_PI);
    EXPECT_EQ(complexAngle(Vector2(0, 0)), 0.0);
    EXPECT_DOUBLE_EQ(complexAngle(Vector2(0, -2)), -M_PI / 2);
    Vector2 zero = complexPow(Vector2(0, 0), 4);
    EXPECT_EQ(zero.x, 0.0);
    EXPECT_EQ(zero.y, 0.0);
    Vector2 one = complexPow(Vector2(0, 1), 4);
    EXPECT_NEAR(one.x, 1.0, 1e-12);
    EXPECT_NEAR(one.y, 0.0, 1e-12);
    Point a(0, 0, 0), b(0, 0, 0), c(1, 0, 0), up(0, 1, 0), left(-1, 0, 0);
    EXPECT_EQ(cotAngle(a, b, c), 1e7);
    EXPECT_NEAR(cotAngle(a, c, up), 0.0, 1e-6);
    EXPECT_EQ(cotAngle(a, c, left), -1e7);
    EXPECT_EQ(limitToOne(0.9999999), 1.0);
    EXPECT_EQ(limitBiggerThanZero(-0.1), 0.0);
    // Round trip through the vertex basis keeps the direction.
    Normal n(Vector(0.3, -0.2, 0.9));
    Vector t = kxLinear::cross(n, Vector(1, 0, 0)).normalized();
    Vector back = vertexBasisTo3d(projectToVertexBasis(t, n), n).normalized();
    EXPECT_NEAR((back - t).length(), 0.0, 1e-12);
}

TEST(RetopoGeometry, NormalsAreasAndDegenerateFaces)
{
    TopoMesh mesh;
    auto v = grid(mesh, 3);
    Normal n = triangleNormal(mesh.firstFace());
    EXPECT_NEAR(n.z, 1.0, 1e-12);
    EXPECT_NEAR(vertexNormal(v[4]).z, 1.0, 1e-12);
    EXPECT_FLOAT_EQ(triangleArea(mesh.firstFace()), 0.5f);
    EXPECT_NEAR(edgeNormal(mesh.findEdge(v[0], v[4])).z, 1.0, 1e-12);
    EXPECT_EQ(triangleArea(TopoMeshFace()), -1.0f);
    // The in-plane normal of side 0 (x direction) points out of the face (-y).
    Normal side = triangleEdgeNormal(mesh.firstFace(), 0);
    EXPECT_NEAR(side.y, -1.0, 1e-12);

    // Collapse a corner onto its neighbour: the face takes its neighbour's normal.
    mesh.setPoint(v[1], v[0].point());
    TopoMeshFace degenerate = mesh.findEdge(v[0], v[1]).face();
    EXPECT_EQ(triangleArea(degenerate), 0.0f);
    Normal borrowed = triangleNormal(degenerate);
    EXPECT_TRUE(borrowed.isValid());
    EXPECT_NEAR(borrowed.z, 1.0, 1e-12);
    double curl = curlOfTriangle(degenerate, Normal(Vector(1, 0, 0)), Normal(Vector(0, 1, 0)), Vector(1, 0, 0), Vector(1, 0, 0), Vector(1, 0, 0));
    EXPECT_TRUE(std::isfinite(curl));

    TopoMesh lone;
    auto p0 = lone.allocVertex(Point(0, 0, 0)), p1 = lone.allocVertex(Point(0, 0, 0)), p2 = lone.allocVertex(Point(1, 0, 0));
    lone.allocFace({p0, p1, p2});
    meshTwin(lone);
    EXPECT_FALSE(triangleNormal(lone.firstFace()).isValid());
}

TEST(RetopoGeometry, GradientsFramesAndTests)
{
    TopoMesh mesh;
    auto a = mesh.allocVertex(Point(0, 0, 0)), b = mesh.allocVertex(Point(2, 0, 0)), c = mesh.allocVertex(Point(0, 2, 0));
    TopoMeshFace f = mesh.allocFace({a, b, c});
    meshTwin(mesh);
    setVertexScalar(a, 0);
    setVertexScalar(b, 2); // s = x
    setVertexScalar(c, 0);
    Vector g = computeGradient(f);
    EXPECT_NEAR(g.x, -1.0, 1e-12); // negated gradient
    EXPECT_NEAR(g.y, 0.0, 1e-12);
    Vector g0, g1, g2;
    barycentricCoordGradient(a.point(), b.point(), c.point(), g0, g1, g2);
    EXPECT_NEAR(g1.x, -0.5, 1e-12);
    EXPECT_NEAR((g0 + g1 + g2).length(), 0.0, 1e-12);

    Normal c1(Vector(1, 0, 0)), d1(Vector(0, 1, 0)), o1, o2;
    EXPECT_EQ(framePermutation(c1, c1, c1, d1, o1, o2), 0);
    EXPECT_EQ(o1.x, 1.0);
    Normal minusC(Vector(-1, 0, 0));
    EXPECT_EQ(framePermutation(minusC, c1, c1, d1, o1, o2), 1);
    EXPECT_EQ(o1.x, -1.0);
    EXPECT_EQ(o2.y, -1.0);
    EXPECT_EQ(framePermutation(d1, c1, c1, d1, o1, o2), 2);

    Normal out;
    EXPECT_EQ(GetFramePermutationType(Vector(0, 1, 0), Vector(1, 0, 0), Vector(0, 1, 0), out), 1);
    EXPECT_EQ(GetFramePermutationType(Vector(-1, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0), out), 2);
    EXPECT_EQ(GetFramePermutationType(Vector(0, 0, 1), Vector(1, 0, 0), Vector(0, 1, 0), out), 0);

    auto tri = [](TopoMesh& m, Point p, Point q, Point r) {
        return m.allocFace({m.allocVertex(p), m.allocVertex(q), m.allocVertex(r)});
    };
    TopoMesh shapes;
    const double h = std::sqrt(3.0) / 2;
    EXPECT_FALSE(isSlimTriangle(tri(shapes, Point(0, 0, 0), Point(1, 0, 0), Point(0.5, h, 0))));
    EXPECT_FALSE(isSlimTriangle(tri(shapes, Point(0, 0, 0), Point(1, 0, 0), Point(0, 1, 0))));
    const double t5 = std::tan(5 * M_PI / 180);
    EXPECT_TRUE(isSlimTriangle(tri(shapes, Point(0, 0, 0), Point(1, 0, 0), Point(1, t5, 0))));
    {
        LogCapture capture;
        EXPECT_TRUE(isOnSegment(Point(0.5, 0, 0), Point(0, 0, 0), Point(1, 0, 0)));
        EXPECT_FALSE(isOnSegment(Point(0.5, 0.5, 0), Point(0, 0, 0), Point(1, 0, 0)));
        EXPECT_NE(g_utilLog.find("angle = "), std::string::npos);
    }
    kxLinear::ProjMatrix m = dyadicProduct(Vector(1, 2, 3), Vector(0.1, 1, 0));
    EXPECT_EQ(m[2][0], static_cast<double>(static_cast<float>(0.3)));
    EXPECT_EQ(m[3][3], 0.0);
    matAdd(m, m, m);
    matxNumber(m, m, 0.5);
    EXPECT_EQ(m[1][1], 2.0);
}

TEST(RetopoNeighbourhoods, RingsAndEdges)
{
    TopoMesh mesh;
    auto v = grid(mesh, 4);
    kx::vector<TopoMeshVertex> vs;
    kx::vector<TopoMeshEdge> es;
    getOneRing(v[5], vs, es);
    EXPECT_EQ(vs.size(), 6);
    for (int i = 0; i + 1 < vs.size(); ++i) EXPECT_FALSE(v[5].adjacent(vs[i]).isNull());
    kx::vector<TopoMeshVertex> bvs;
    kx::vector<TopoMeshEdge> bes;
    getOneRing(v[1], bvs, bes); // boundary: outgoing plus the incoming boundary edge
    EXPECT_EQ(bvs.size(), 4);
    EXPECT_TRUE(bes[bes.size() - 1].twin().isNull());

    kx::vector<TopoMeshVertex> r1;
    kx::vector<TopoMeshEdge> e1;
    kx::vector<TopoMeshFace> f1;
    getNRings(v[5], 1, r1, e1, f1);
    EXPECT_EQ(r1.size(), 6);
    EXPECT_EQ(f1.size(), 6);
    EXPECT_EQ(e1.size(), 12);
    for (TopoMeshEdge e = mesh.firstEdge(); !e.isNull(); e = e.next()) ASSERT_FALSE(getEdgeMark(e));
    for (auto& x : r1) EXPECT_FALSE(getVertexMark(x));
    kx::vector<TopoMeshVertex> r2;
    kx::vector<TopoMeshEdge> e2;
    kx::vector<TopoMeshFace> f2;
    getNRings(v[5], 2, r2, e2, f2);
    EXPECT_EQ(r2.size(), 14); // all but the two far corners, v[5] included
    kx::vector<TopoMeshVertex> r0;
    kx::vector<TopoMeshEdge> e0;
    kx::vector<TopoMeshFace> f0;
    getRegionInRadius(v[5], 0.0f, r0, e0, f0);
    EXPECT_EQ(r0.size(), 6);

    EXPECT_TRUE(getEdge(v[0], v[0]).isNull());
    EXPECT_TRUE(getEdge(v[0], v[15]).isNull());
    TopoMeshEdge e = getEdge(v[5], v[6]);
    ASSERT_FALSE(e.isNull());
    EXPECT_EQ(e.origin(), v[5]);
}

TEST(RetopoFeatureCurves, SegmentsAndCrosses)
{
    TopoMesh mesh;
    auto v = grid(mesh, 5);
    {
        // Only the boundary: one closed loop of 16 edges.
        LogCapture capture;
        kx::vector<CurveSegment> segments;
        ASSERT_TRUE(GetCurveSegments(&mesh, segments));
        ASSERT_EQ(segments.size(), 1);
        EXPECT_TRUE(segments[0].m_closed);
        EXPECT_EQ(segments[0].m_edges.size(), 16);
        EXPECT_EQ(segments[0].m_edges[0], segments[0].m_startEdge);
        EXPECT_DOUBLE_EQ(segments[0].m_length, 16.0);
        EXPECT_NE(g_utilLog.find("mesh has 1 curve segment\n     1 closed curve segment\n"), std::string::npos);
    }
    // A feature line across the middle row meets the boundary in two crosses.
    for (int i = 0; i < 4; ++i) setEdgeFeatureMark(edgeBetween(mesh, v[10 + i], v[11 + i]), 2);
    EXPECT_TRUE(IsFeatureCross(v[10]));
    EXPECT_FALSE(IsFeatureCross(v[12]));
    EXPECT_TRUE(IsFeature(v[12]));
    EXPECT_FALSE(IsFeature(v[6]));
    kx::vector<TopoMeshEdge> others;
    EXPECT_FALSE(IsFeatureCross(v[12], edgeBetween(mesh, v[11], v[12]), others));
    EXPECT_EQ(others.size(), 1);
    kx::vector<CurveSegment> segments;
    LogCapture capture;
    GetCurveSegments(&mesh, segments);
    EXPECT_EQ(segments.size(), 3); // the line and the two boundary halves
    EXPECT_NE(g_utilLog.find("3 curve segment from feature cross to feature cross\n"), std::string::npos);
    for (TopoMeshEdge e = mesh.firstEdge(); !e.isNull(); e = e.next()) ASSERT_FALSE(getEdgeMark(e));
    // A curve from a cross to a free end.
    setEdgeFeatureMark(edgeBetween(mesh, v[13], v[14]), 0);
    GetCurveSegments(&mesh, segments);
    EXPECT_NE(g_utilLog.find("1 curve segment from feature cross to non-feature-cross\n"), std::string::npos);
    EXPECT_TRUE(HasFeatureEdge(&mesh));
}

TEST(RetopoOrigins, InterpolationOrderAndQuantiles)
{
    TopoMesh mesh;
    auto a = mesh.allocVertex(Point(0, 0, 0)), b = mesh.allocVertex(Point(2, 0, 0)), c = mesh.allocVertex(Point(0, 2, 0));
    auto la = new Retopo::VertexOriginList{{7, 0, 0, 0, 0, 0, true}, {8, 1, 1, 0, 0, 0, true}};
    auto lb = new Retopo::VertexOriginList{{7, 1, 0, 2, 0, 0, true}};
    auto lc = new Retopo::VertexOriginList{{7, 0, 1, 0, 2, 0, false}};
    setVertexOrigin(a, la);
    setVertexOrigin(b, lb);
    setVertexOrigin(c, lc);
    auto mid = mesh.allocVertex(Point(1, 0, 0));
    setVertexOrigin(mid, a, b);
    auto* lm = static_cast<Retopo::VertexOriginList*>(getVertexOrigin(mid));
    ASSERT_EQ(lm->size(), 1);
    EXPECT_DOUBLE_EQ((*lm)[0].u, 0.5);
    EXPECT_DOUBLE_EQ((*lm)[0].x, 1.0);
    EXPECT_TRUE((*lm)[0].marked);
    auto centre = mesh.allocVertex(Point(0.6, 0.6, 0));
    setVertexOrigin(centre, a, b, c);
    auto* lc2 = static_cast<Retopo::VertexOriginList*>(getVertexOrigin(centre));
    ASSERT_EQ(lc2->size(), 1);
    EXPECT_DOUBLE_EQ((*lc2)[0].u, 1.0 / 3);
    EXPECT_FALSE((*lc2)[0].marked);
    {
        LogCapture capture;
        RegionInfo::getRegionInfo()->reset();
        auto off = mesh.allocVertex(Point(1, 1, 0));
        setVertexOrigin(off, a, b);
        EXPECT_TRUE(hasVertexOrigin(off));
        EXPECT_NE(g_utilLog.find("setVertexOrigin should input colinear vertices!\n"), std::string::npos);
        EXPECT_EQ(RegionInfo::getRegionInfo()->m_problematicPoint.y, 1.0);
        EXPECT_EQ(RegionInfo::getRegionInfo()->m_points.size(), 1);
        delete static_cast<Retopo::VertexOriginList*>(getVertexOrigin(off));
        setVertexOrigin(off, nullptr);
    }
    auto far = mesh.allocVertex(Point(5, 5, 5));
    setVertexOrigin(far, new Retopo::VertexOriginList{{99, 0, 0, 0, 0, 0, false}});
    auto between = mesh.allocVertex(Point(2.5, 2.5, 2.5));
    setVertexOrigin(between, b, far);
    EXPECT_FALSE(hasVertexOrigin(between)); // no shared face: empty list
    for (auto v = mesh.firstVertex(); !v.isNull(); v = v.next()) delete static_cast<Retopo::VertexOriginList*>(getVertexOrigin(v));

    setVertexScalar(a, 0.5f);
    setVertexScalar(b, 0.5f + 1e-7f);
    EXPECT_EQ(directionSoS(a, b), -1); // tie: handle order
    EXPECT_EQ(directionSoS(b, a), 1);
    EXPECT_EQ(directionSoS(a, a), 0);
    setVertexScalar(b, 0.6f);
    EXPECT_EQ(directionSoS(a, b), -1);
    EXPECT_EQ(directionSoS(b, a), 1);

    LogCapture capture;
    float values[] = {5, 1, 4, 2, 3};
    float q[3];
    ASSERT_TRUE(EstimateQuantiles(5, values, 3, q));
    EXPECT_FLOAT_EQ(q[0], 2);
    EXPECT_FLOAT_EQ(q[1], 3);
    EXPECT_FLOAT_EQ(q[2], 4);
    EXPECT_NE(g_utilLog.find("Q1     Q2     Q3     \n"), std::string::npos);
    EXPECT_FALSE(EstimateQuantiles(5, nullptr, 3, q));
}

TEST(RetopoOrigins, IntegralLines)
{
    TopoMesh mesh;
    auto a = mesh.allocVertex(Point(0, 0, 0)), b = mesh.allocVertex(Point(2, 0, 0)), c = mesh.allocVertex(Point(0, 2, 0));
    TopoMeshFace f = mesh.allocFace({a, b, c});
    TopoMeshEdge ab = f.edge(); // opposite corner c
    Point x;
    EXPECT_TRUE(integralLineInFace(f, ab, Vector(0.5, -1, 0), x));
    EXPECT_NEAR(x.x, 1.0, 1e-12);
    EXPECT_FALSE(integralLineInFace(f, ab, Vector(1, 0, 0), x));  // parallel to the side
    EXPECT_FALSE(integralLineInFace(f, ab, Vector(0, 1, 0), x));  // away from it
    TopoMeshEdge exit;
    EXPECT_TRUE(integralLineInFace(f, ab, TopoMeshCoord(f, 0.25, 0.25), Vector(-1, 0, 0), x, exit));
    EXPECT_EQ(exit, ab.prevInFace()); // leaves through the side from c to a
    EXPECT_NEAR(x.y, 0.5, 1e-12);
}

TEST(RetopoFieldTransfer, DirectionsAndWaveLengths)
{
    TopoMesh mesh;
    auto v = grid(mesh, 3);
    const double deg30 = M_PI / 6;
    for (int i = 0; i < 9; ++i) {
        setVertexID(v[i], 100);
        setVertexPrincipleDirections(v[i], 1, 0, 0, 0, 1, 0);
    }
    setVertexPrincipleDirections(v[1], 0, 1, 0, -1, 0, 0);                                      // a quarter turn
    setVertexPrincipleDirections(v[3], std::cos(deg30), std::sin(deg30), 0, -std::sin(deg30), std::cos(deg30), 0); // 30 degrees
    populateDirectionFieldToEdge(&mesh, 4);
    int id = 0;
    for (auto x = mesh.firstVertex(); !x.isNull(); x = x.next()) EXPECT_EQ(getVertexID(x), id++);
    for (TopoMeshEdge e = mesh.firstEdge(); !e.isNull(); e = e.next()) ASSERT_FALSE(getEdgeMark(e));
    Vector E1, E2;
    getEdgePrincipleDirections(edgeBetween(mesh, v[0], v[1]), E1, E2);
    EXPECT_NEAR(std::fabs(E1.x) + std::fabs(E1.y), 1.0, 1e-9); // along one of the axes
    EXPECT_NEAR(std::fabs(E1.x * E1.y), 0.0, 1e-9);
    getEdgePrincipleDirections(edgeBetween(mesh, v[0], v[3]), E1, E2);
    EXPECT_NEAR(std::atan2(E1.y, E1.x), M_PI / 12, 1e-9); // the bisector
    EXPECT_NEAR(E1 * E2, 0.0, 1e-12);

    for (int i = 0; i < 9; ++i) {
        setVertexPrincipleDirections(v[i], 1, 0, 0, 0, 1, 0);
        setVertexWaveLengthMax(v[i], 2.0f);
        setVertexWaveLengthMin(v[i], 1.0f);
    }
    TopoMeshEdge e = edgeBetween(mesh, v[4], v[5]);
    setEdgePrincipleDirections(e, 0, 1, 0, -1, 0, 0); // the edge frame is turned
    polulateWaveLengthsToEdge(e);
    double s1, s2;
    getEdgeSizes(e, &s1, &s2);
    EXPECT_EQ(s1, 1.0); // the edge's first axis matches the vertices' second
    EXPECT_EQ(s2, 2.0);

    LogCapture capture;
    setVertexWaveLengthMin(e.origin(), std::nanf(""));
    RetopoError* raised = nullptr;
    try {
        polulateWaveLengthsToEdge(e);
    } catch (RetopoError* error) {
        raised = error;
    }
    ASSERT_NE(raised, nullptr);
    delete raised;
    EXPECT_NE(g_utilLog.find("e.v1()'s wave length invalid!\n"), std::string::npos);
    setVertexWaveLengthMin(e.origin(), 1.0f);
    setVertexWaveLengthMax(e.dest(), 0.0f);
    try {
        polulateWaveLengthsToEdge(e);
        FAIL();
    } catch (RetopoError* error) {
        EXPECT_STREQ(error->message(), "e.v2()'s wave length invalid!\n");
        delete error;
    }
    setVertexWaveLengthMax(e.dest(), 2.0f);
    for (TopoMeshEdge h = mesh.firstEdge(); !h.isNull(); h = h.next()) {
        setEdgePrincipleDirections(h, 0, 1, 0, -1, 0, 0);
        setEdgeSizes(h, 3.0, 5.0);
    }
    populateWaveLengthsToVertex(&mesh);
    EXPECT_FLOAT_EQ(getVertexWaveLengthMax(v[4]), 5.0f); // takes the edges' second size
    EXPECT_FLOAT_EQ(getVertexWaveLengthMin(v[4]), 3.0f);
}
