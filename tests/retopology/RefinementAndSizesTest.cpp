#include <gtest/gtest.h>

#include <cmath>

#include "TestMeshes.h"
#include "retopology/include/CurlEnergyEquation.h"
#include "retopology/include/FramePermutationType.h"
#include "retopology/include/Parameters.h"
#include "retopology/include/ReduceSingularities.h"
#include "retopology/include/Tesselate.h"
#include "retopology/include/UtilMetadata.h"
#include "retopology/include/UtilTime.h"
#include "retopology/include/WaveLengthBoundsDetection.h"

using kxLinear::Normal;
using kxLinear::Point;
using kxLinear::Vector;

namespace {
// One triangle a b c in the plane z = 0 with frames (x, y).
struct Triangle {
    kxGeom::TopoMesh mesh;
    kxGeom::TopoMeshVertex a, b, c;
    Triangle(Point pa, Point pb, Point pc)
    {
        a = mesh.allocVertex(pa);
        b = mesh.allocVertex(pb);
        c = mesh.allocVertex(pc);
        mesh.allocFace({a, b, c});
        kxGeom::meshTwin(mesh);
        for (auto v : {a, b, c}) setVertexPrincipleDirections(v, Vector(1, 0, 0), Vector(0, 1, 0));
    }
};
} // namespace

TEST(Refinement, SplitLevelsFromWaveLengths)
{
    // Edge of length 1 along x; both ends carry wave length w: the ratio is w.
    struct Case {
        float wave;
        int level;
    };
    for (Case c : {Case{3.0f, 0}, Case{4.0f, 0}, Case{1.5f, 1}, Case{2.9f, 1}, Case{0.75f, 2}, Case{1.4f, 2}, Case{0.7f, 3},
                   Case{0.0f, 3}, Case{-1.0f, 3}, Case{NAN, 0}}) {
        Triangle t(Point(0, 0, 0), Point(1, 0, 0), Point(0, 1, 0));
        for (auto v : {t.a, t.b}) {
            setVertexWaveLengthMax(v, c.wave);
            setVertexWaveLengthMin(v, 100.0f);
            setVertexWaveLengthMaxUpperBound(v, c.wave);
            setVertexWaveLengthMinUpperBound(v, 100.0f);
        }
        TopoMeshEdge e = t.mesh.findEdge(t.a, t.b);
        for (int type : {0, 1}) {
            calculateEdgeSubdLevelByWaveInfo(e, type);
            EXPECT_EQ(getEdgeSplitLevel(e), c.level) << c.wave << " type " << type;
        }
    }
    Triangle t(Point(0, 0, 0), Point(1, 0, 0), Point(0, 1, 0));
    RetopoError* error = nullptr;
    try {
        calculateEdgeSubdLevelByWaveInfo(t.mesh.findEdge(t.a, t.b), 2);
    } catch (RetopoError* e) {
        error = e;
    }
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error->message(), "Wrong type!\n");
    delete error;
}

TEST(Refinement, SplitLevelsFromLength)
{
    struct Case {
        double length;
        int level;
    };
    for (Case c : {Case{1.0, 1}, Case{3.5, 2}, Case{0.5, 0}, Case{8.0, 4}}) {
        Triangle t(Point(0, 0, 0), Point(c.length, 0, 0), Point(0, 1, 0));
        TopoMeshEdge e = t.mesh.findEdge(t.a, t.b);
        tess::calculateEdgeSubdLevelByLength(e, 1.0f);
        EXPECT_EQ(getEdgeSplitLevel(e), c.level) << c.length;
    }
}

TEST(Refinement, InsertedVertexInterpolation)
{
    Triangle t(Point(0, 0, 0), Point(2, 0, 0), Point(0, 1, 0));
    setVertexWaveLengthMax(t.a, 1.0f);
    setVertexWaveLengthMin(t.a, 2.0f);
    setVertexWaveLengthMax(t.b, 3.0f);
    setVertexWaveLengthMin(t.b, 4.0f);
    kxGeom::TopoMeshVertex m = t.mesh.allocVertex(Point(1, 0, 0));
    calculateWaveLengths(m, t.a, t.b);
    EXPECT_FLOAT_EQ(getVertexWaveLengthMax(m), 2.0f);
    EXPECT_FLOAT_EQ(getVertexWaveLengthMin(m), 3.0f);
    kxGeom::TopoMeshVertex atA = t.mesh.allocVertex(Point(0, 0, 0));
    calculateWaveLengths(atA, t.a, t.b);
    EXPECT_FLOAT_EQ(getVertexWaveLengthMax(atA), 1.0f);
    setVertexWaveLengthMaxUpperBound(t.a, NAN);
    EXPECT_THROW(
        {
            try {
                calculateWaveLengthUpperBounds(m, t.a, t.b);
            } catch (RetopoError* e) {
                delete e;
                throw 1;
            }
        },
        int);
    // Directions: halfway between A and the nearest quarter turn of B.
    const Normal n(0, 0, 1);
    Normal r = blendDirections(Normal(1, 0, 0), Normal(0, 1, 0), n, 4);
    EXPECT_NEAR(r.x, 1, 1e-9);
    r = blendDirections(Normal(1, 0, 0), Normal(std::cos(M_PI / 6), std::sin(M_PI / 6), 0), n, 4);
    EXPECT_NEAR(std::atan2(r.y, r.x), M_PI / 12, 1e-9);
}

TEST(Refinement, LongQuadBecomesTwoStrips)
{
    kxGeom::TopoMesh mesh;
    std::vector<kxGeom::TopoMeshVertex> q;
    for (const Point& p : {Point(0, 0, 0), Point(5, 0, 0), Point(5, 1, 0), Point(0, 1, 0)}) q.push_back(mesh.allocVertex(p));
    mesh.allocFace(q);
    kxGeom::meshTwin(mesh);
    tess::splitLongQuads(mesh);
    EXPECT_EQ(mesh.numVertices(), 6); // one midpoint per long side
    EXPECT_EQ(mesh.numFaces(), 2);
    ASSERT_EQ(mesh.numVertices(), 6);
    kxGeom::TopoMeshVertex m0 = q[3].next(), m1 = m0.next();
    EXPECT_FALSE(mesh.findEdge(m0, m1).isNull()); // the cut joins the two midpoints
    EXPECT_NEAR(m0.point().x, 2.5, 1e-12);
    EXPECT_TRUE(mesh.isConsistent());
    // A ratio of exactly 2 is not cut.
    kxGeom::TopoMesh square;
    std::vector<kxGeom::TopoMeshVertex> s;
    for (const Point& p : {Point(0, 0, 0), Point(2, 0, 0), Point(2, 1, 0), Point(0, 1, 0)}) s.push_back(square.allocVertex(p));
    square.allocFace(s);
    kxGeom::meshTwin(square);
    tess::splitLongQuads(square);
    EXPECT_EQ(square.numVertices(), 4);
}

TEST(Refinement, SplitterLeavesShortEdgesAndRefinesLongOnes)
{
    struct Case {
        double faceSize;
        bool refined;
    };
    for (Case c : {Case{10.0, false}, Case{0.3, true}}) {
        kxGeom::TopoMesh mesh;
        testmesh::buildTopoMesh(testmesh::plane(1.0, 3), mesh);
        const int before = mesh.numFaces();
        tess::splitLongEdges(mesh, c.faceSize, false, 0.8f, 0.0f);
        EXPECT_EQ(mesh.numFaces() > before, c.refined) << c.faceSize;
        for (auto f = mesh.firstFace(); !f.isNull(); f = f.next()) EXPECT_EQ(f.numVertices(), 3);
        if (c.refined) {
            for (auto e = mesh.firstEdge(); !e.isNull(); e = e.next()) EXPECT_LT(e.length(), 0.3 + 1e-9);
        }
        EXPECT_TRUE(mesh.isConsistent());
    }
}

TEST(Singularities, MergeTriplesAndThinPairs)
{
    struct Case {
        float p, q, r;
        bool split;
        float centre;
    };
    for (Case c : {Case{0.25f, 0.25f, 0.3f, true, 0.3f}, Case{0.3f, 0.3f, 0.3f, true, 0.3f}, Case{0.25f, -0.25f, 0.25f, false, 0},
                   Case{0.25f, 0.25f, 0.05f, false, 0}, Case{0.1f, 0.1f, 0.1f, true, 0.1f}, Case{0.09f, 0.09f, 0.09f, false, 0}}) {
        Triangle t(Point(0, 0, 0), Point(1, 0, 0), Point(0, 1, 0));
        const float values[3] = {c.p, c.q, c.r};
        kxGeom::TopoMeshVertex v[3] = {t.a, t.b, t.c};
        for (int i = 0; i < 3; ++i) {
            setVertexSingularityIndex(v[i], values[i]);
            setVertexWaveLengthMax(v[i], 1.0f + i);
            setVertexWaveLengthMin(v[i], 1.0f + i);
        }
        RemoveSomeSingularityVertices(&t.mesh);
        EXPECT_EQ(t.mesh.numVertices() == 4, c.split) << c.p << " " << c.q << " " << c.r;
        if (c.split) {
            kxGeom::TopoMeshVertex centre = t.c.next();
            EXPECT_FLOAT_EQ(getVertexSingularityIndex(centre), c.centre);
            for (auto w : v) EXPECT_EQ(getVertexSingularityIndex(w), 0.0f);
            const int strongest = c.r > c.p ? 2 : 0; // the first of equal magnitudes wins
            EXPECT_FLOAT_EQ(getVertexWaveLengthMax(centre), 1.0f + strongest);
        }
    }
    // Neighbours of one sign: the weaker drops; opposite signs both stay.
    struct Pair {
        float a, b, ea, eb;
    };
    for (Pair c : {Pair{0.25f, 0.5f, 0, 0.5f}, Pair{0.25f, -0.25f, 0.25f, -0.25f}}) {
        kxGeom::TopoMesh mesh;
        auto a = mesh.allocVertex(Point(0, 0, 0)), b = mesh.allocVertex(Point(1, 0, 0));
        auto x = mesh.allocVertex(Point(0, 1, 0)), y = mesh.allocVertex(Point(1, -1, 0));
        mesh.allocFace({a, b, x});
        mesh.allocFace({b, a, y});
        kxGeom::meshTwin(mesh);
        for (auto w : {x, y}) setVertexSingularityIndex(w, 0);
        setVertexSingularityIndex(a, c.a);
        setVertexSingularityIndex(b, c.b);
        RemoveSomeSingularityVertices(&mesh);
        EXPECT_FLOAT_EQ(getVertexSingularityIndex(a), c.ea);
        EXPECT_FLOAT_EQ(getVertexSingularityIndex(b), c.eb);
    }
}

TEST(FaceSizes, QuantileMappingAndFaceCountAdjustment)
{
    // A unit square: the area is 1, so the target face size is 1 / sqrt(count).
    struct Case {
        double minBoundFactor; // of the target face size
        double expectMax;      // resulting maximum wave length over the target face size
        double expectMin;
    };
    const double count = 100, T = 0.1;
    for (Case c : {Case{2.0, 1.0, 1.0}, Case{1 / 1.1, 1.1 / 1.1, 1 / 1.1}}) {
        kxGeom::TopoMesh mesh;
        testmesh::buildTopoMesh(testmesh::plane(1.0, 8), mesh);
        for (auto v = mesh.firstVertex(); !v.isNull(); v = v.next()) {
            setVertexWaveLengthMaxUpperBound(v, 10.0f);
            setVertexWaveLengthMinUpperBound(v, static_cast<float>(c.minBoundFactor * T));
        }
        FaceSizeEstimator estimator(&mesh, 1.414f);
        estimator.m_targetFaceCount = static_cast<int>(count);
        estimator.m_uniformity = 1.0f;
        estimator.calculateWaveLengths();
        for (auto v = mesh.firstVertex(); !v.isNull(); v = v.next()) {
            EXPECT_NEAR(getVertexWaveLengthMax(v), c.expectMax * T, 1e-5) << c.minBoundFactor;
            EXPECT_NEAR(getVertexWaveLengthMin(v), c.expectMin * T, 1e-5) << c.minBoundFactor;
        }
    }
    // Paint factors: zero gives zero, negative stops with the error.
    kxGeom::TopoMesh mesh;
    testmesh::buildTopoMesh(testmesh::plane(1.0, 2), mesh);
    FaceSizeEstimator estimator(&mesh, 1.414f);
    for (auto v = mesh.firstVertex(); !v.isNull(); v = v.next()) {
        setVertexWaveLengthMax(v, 1);
        setVertexWaveLengthMin(v, 1);
        setVertexWaveLengthMaxUpperBound(v, 5);
        setVertexWaveLengthMinUpperBound(v, 5);
        setVertexSizeMax(v, 0);
        setVertexSizeMin(v, 1);
    }
    EXPECT_TRUE(estimator.applyPaintSizes());
    EXPECT_EQ(getVertexWaveLengthMax(mesh.firstVertex()), 0.0f);
    setVertexSizeMin(mesh.firstVertex(), -1);
    RetopoError* error = nullptr;
    try {
        estimator.applyPaintSizes();
    } catch (RetopoError* e) {
        error = e;
    }
    ASSERT_NE(error, nullptr);
    EXPECT_NE(std::string(error->message()).find("fSizeMax or fSizeMin smaller than zero!"), std::string::npos);
    delete error;
}

TEST(SizeField, BoundaryLaplaceWeightsAndFrameMatching)
{
    // |me - mb| = 3 and |me - ma| = 1: the next neighbour weighs 0.75.
    Triangle t(Point(0, 0, 0), Point(std::sqrt(32.0), 0, 0), Point(0, 2, 0));
    double w[4];
    laplaceWeight(t.mesh.findEdge(t.a, t.b), w);
    EXPECT_NEAR(w[0], 0.75, 1e-12);
    EXPECT_NEAR(w[1], 0.25, 1e-12);
    Normal m;
    struct Case {
        Vector a;
        int type;
    };
    for (Case c : {Case{Vector(0, 0, 0), 0}, Case{Vector(-1, 0, 0), 2}, Case{Vector(0, 0, 1), 0}, Case{Vector(0, -1, 0), 3},
                   Case{Vector(1, 1, 0), 0}}) {
        EXPECT_EQ(GetFramePermutationType(c.a, Vector(1, 0, 0), Vector(0, 1, 0), m), c.type) << c.a.x << c.a.y << c.a.z;
    }
}

TEST(SizeField, PostProcessingVariants)
{
    kxGeom::TopoMesh mesh;
    testmesh::buildTopoMesh(testmesh::plane(1.0, 4), mesh);
    for (auto v = mesh.firstVertex(); !v.isNull(); v = v.next()) {
        setVertexPrincipleDirections(v, Vector(1, 0, 0), Vector(0, 1, 0));
        setVertexWaveLengthMaxUpperBound(v, 1.0f);
        setVertexWaveLengthMinUpperBound(v, 1.0f);
    }
    for (auto e = mesh.firstEdge(); !e.isNull(); e = e.next()) {
        setEdgePrincipleDirections(e, Vector(1, 0, 0), Vector(0, 1, 0));
        setEdgeSizes(e, 0.5, 0.5);
    }
    // Equal sizes everywhere: smoothing keeps them.
    smoothSizeField(&mesh);
    for (auto e = mesh.firstEdge(); !e.isNull(); e = e.next()) {
        double s1, s2;
        getEdgeSizes(e, &s1, &s2);
        EXPECT_NEAR(s1, 0.5, 1e-12);
        EXPECT_NEAR(s2, 0.5, 1e-12);
    }
    // Sizes 1.2 times the bounds shrink by 1/1.2; at or below the bounds they stay.
    struct Case {
        double size, expected;
    };
    for (Case c : {Case{1.2, 1.0}, Case{3.0, 2.0}, Case{0.8, 0.8}}) {
        for (auto e = mesh.firstEdge(); !e.isNull(); e = e.next()) setEdgeSizes(e, c.size, c.size);
        scaleSizeField(&mesh);
        double s1, s2;
        getEdgeSizes(mesh.firstEdge(), &s1, &s2);
        EXPECT_NEAR(s1, c.expected, 1e-5) << c.size;
    }
}

TEST(SizeField, FaceFramesAndQuarterTurnMatches)
{
    // Equilateral: the first edge is the axis. Coincident corners: the world axes.
    Triangle equal(Point(0, 0, 0), Point(1, 0, 0), Point(0.5, std::sqrt(3.0) / 2, 0));
    TriangleFrame frame = triangleLocalFrame(equal.mesh.firstFace());
    EXPECT_NEAR(frame.e0.x, 1, 1e-12);
    EXPECT_NEAR(frame.n.z, 1, 1e-12);
    Triangle point(Point(1, 2, 3), Point(1, 2, 3), Point(1, 2, 3));
    frame = triangleLocalFrame(point.mesh.firstFace());
    EXPECT_EQ(frame.e0.x, 1);
    EXPECT_EQ(frame.e1.y, 1);
    EXPECT_EQ(frame.origin.x, 1);

    struct Case {
        Vector second1, second2; // the frame of the second edge
        double length;           // scale of every first direction
        int t1;
        bool swapped, valid;
    };
    for (Case c : {Case{Vector(1, 0, 0), Vector(0, 1, 0), 1.0, 0, false, true},
                   Case{Vector(0, 1, 0), Vector(-1, 0, 0), 1.0, 3, true, true},
                   Case{Vector(-1, 0, 0), Vector(0, -1, 0), 1.0, 2, false, true},
                   Case{Vector(1, 0, 0), Vector(0, 1, 0), 1.000002, 0, false, false}}) {
        Triangle t(Point(0, 0, 0), Point(1, 0, 0), Point(0.5, std::sqrt(3.0) / 2, 0));
        int id = 0;
        for (auto e = t.mesh.firstEdge(); !e.isNull(); e = e.next()) {
            setEdgeID(e, id++);
            setEdgePrincipleDirections(e, Vector(c.length, 0, 0), Vector(0, c.length, 0));
        }
        TopoMeshEdge second = t.mesh.firstFace().edge().nextInFace();
        setEdgePrincipleDirections(second, c.second1 * c.length, c.second2 * c.length);
        frame = triangleLocalFrame(t.mesh.firstFace());
        const FaceInfo info = getFaceInfo(t.mesh.firstFace(), frame.e0, frame.e1, frame.n, 0);
        EXPECT_EQ(info.valid, c.valid) << c.t1;
        if (!c.valid) {
            EXPECT_EQ(info.curl1, 3.4028234663852886e38);
            continue;
        }
        EXPECT_EQ(info.t1, c.t1);
        const unsigned own = 2 * static_cast<unsigned>(getEdgeID(second));
        EXPECT_EQ(info.columns[2], c.swapped ? own + 1 : own);
        EXPECT_NEAR(info.curl1, 0, 1e-9); // a constant field has no curl
    }
}

TEST(Refinement, StraightCornersAndConvexity)
{
    struct Case {
        Point p, q, r;
        bool straight;
    };
    for (Case c : {Case{Point(0, 0, 0), Point(1, 0, 0), Point(-1, 0.01, 0), true}, Case{Point(0, 0, 0), Point(1, 0, 0), Point(0, 1, 0), false},
                   Case{Point(0, 0, 0), Point(1e-6, 0, 0), Point(0, 1, 0), true}, Case{Point(0, 0, 0), Point(1, 0, 0), Point(1, 0.01, 0), true}})
        EXPECT_EQ(tess::isColinear(c.p, c.q, c.r, 0.998), c.straight);
    const kx::vector<Point> line{Point(0, 0, 0), Point(1, 0, 0), Point(2, 0.001, 0)};
    EXPECT_TRUE(tess::isColinear(line, 0.998));
    EXPECT_TRUE(tess::hasColinearSet(kx::vector<Point>{Point(0, 0, 0), Point(1, 0, 0), Point(2, 0, 0), Point(1, 1, 0)}));
    kxGeom::TopoMesh mesh;
    std::vector<kxGeom::TopoMeshVertex> v;
    for (const Point& p : {Point(0, 0, 0), Point(2, 0, 0), Point(1, 0.2, 0), Point(1, 2, 0)}) v.push_back(mesh.allocVertex(p));
    mesh.allocFace(v); // a dart: reflex at the third corner
    kxGeom::meshTwin(mesh);
    EXPECT_FALSE(tess::isPolygonConvex(mesh.firstFace()));
}
