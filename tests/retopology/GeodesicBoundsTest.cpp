#include <gtest/gtest.h>

#include <cmath>

#include "TestMeshes.h"
#include "retopology/include/GeodesicEstimation.h"
#include "retopology/include/Tess/TessRemesh.h"
#include "retopology/include/UtilMetadata.h"

using kxLinear::Point;
using kxLinear::Vector;

TEST(GeodesicBounds, StripWidthBoundsTheDirectionAcrossIt)
{
    struct Case {
        float initial;
        float expected;
        bool fixed;
    };
    for (Case c : {Case{10.0f, 0.5f, true}, Case{0.3f, 0.3f, false}}) {
        kxGeom::TopoMesh mesh;
        std::vector<kxGeom::TopoMeshVertex> v;
        testmesh::buildTopoMesh(testmesh::plane(1.0, 8), mesh, &v);
        for (auto w : v) {
            setVertexPrincipleDirections(w, Vector(0, 1, 0), Vector(-1, 0, 0)); // maximum direction across y
            setVertexWaveLengthMaxUpperBound(w, c.initial);
            setVertexWaveLengthMinUpperBound(w, c.initial);
        }
        GeodesicEstimator estimator(&mesh); // the boundary is the feature curve
        kxGeom::TopoMeshVertex centre = v[4 * 9 + 4];
        ASSERT_TRUE(estimator.updateWaveLengthMultithreadSolveOnEachVertexByGreedy());
        EXPECT_NEAR(getVertexWaveLengthMaxUpperBound(centre), c.expected, 1e-6) << c.initial;
        GeodesicEstimator::VertexInfo* r = GeodesicEstimator::info(centre);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->fixedMax, c.fixed);
        EXPECT_TRUE(r->settledMax);
    }
}

TEST(GeodesicBounds, SpreadingWithoutFeaturesAveragesNeighbours)
{
    kxGeom::TopoMesh mesh;
    testmesh::buildTopoMesh(testmesh::icosphere(1), mesh);
    int k = 0;
    for (auto v = mesh.firstVertex(); !v.isNull(); v = v.next(), ++k) {
        setVertexPrincipleDirections(v, Vector(1, 0, 0), Vector(0, 1, 0));
        setVertexWaveLengthMaxUpperBound(v, k == 0 ? 0.1f : 1.0f);
        setVertexWaveLengthMinUpperBound(v, 1.0f);
    }
    GeodesicEstimator estimator(&mesh);
    ASSERT_TRUE(estimator.updateWaveLengthMultithreadSolveOnEachVertexByGreedy());
    EXPECT_EQ(estimator.spreadingList().size(), static_cast<size_t>(mesh.numVertices()));
    kxGeom::TopoMeshVertex first = mesh.firstVertex();
    const int ring = estimator.getNeighborCount(first);
    for (int j = 0; j < ring; ++j) EXPECT_NEAR(estimator.getNormalizedSmoothWeightMax(first, j), 1.0 / ring, 1e-12);
    EXPECT_EQ(estimator.getNormalizedSmoothWeightMax(first, ring), 0.0);
    // The low bound spreads to the neighbours and only ever lowers.
    EXPECT_LT(getVertexWaveLengthMaxUpperBound(estimator.getNeighborVertex(first, 0)), 1.0f);
    for (auto v = mesh.firstVertex(); !v.isNull(); v = v.next()) EXPECT_LE(getVertexWaveLengthMaxUpperBound(v), 1.0f);
}

TEST(MergedEdges, HangingRunIsMergedAndRestoredPointByPoint)
{
    // Two quads sharing a side that carries three hanging vertices.
    kxGeom::TopoMesh mesh;
    auto a = mesh.allocVertex(Point(0, 0, 0)), b = mesh.allocVertex(Point(4, 0, 0));
    auto c = mesh.allocVertex(Point(4, 1, 0)), d = mesh.allocVertex(Point(0, 1, 0));
    auto e = mesh.allocVertex(Point(4, -1, 0)), f = mesh.allocVertex(Point(0, -1, 0));
    auto h1 = mesh.allocVertex(Point(1, 0, 0)), h2 = mesh.allocVertex(Point(2, 0, 0)), h3 = mesh.allocVertex(Point(3, 0, 0));
    mesh.allocFace({a, h1, h2, h3, b, c, d});
    mesh.allocFace({b, h3, h2, h1, a, f, e});
    kxGeom::meshTwin(mesh);
    tess::getReadyEdgeOriginMultiEdgeInfo(mesh);
    EXPECT_EQ(mesh.numVertices(), 6);
    TopoMeshEdge merged = mesh.findEdge(a, b);
    ASSERT_FALSE(merged.isNull());
    ASSERT_NE(getEdgeOriginMultiEdgeInfo(merged), nullptr);
    EXPECT_EQ(merged.face().numVertices(), 4);
    tess::calculateEdgeSubdLevelByLength(merged, 100.0f);
    EXPECT_GE(getEdgeSplitLevel(merged), 2);
    EXPECT_TRUE(tess::isEdgeSplitable(merged));
    tess::splitMultiEdge(mesh, merged, 2);
    EXPECT_EQ(mesh.numVertices(), 7);
    kxGeom::TopoMeshVertex inserted = merged.origin() == a || merged.origin() == b ? merged.dest() : merged.origin();
    EXPECT_NEAR(inserted.point().x, 2.0, 1e-12); // the middle stored point
    int records = 0;
    for (auto x = mesh.firstEdge(); !x.isNull(); x = x.next()) records += getEdgeOriginMultiEdgeInfo(x) != nullptr;
    EXPECT_EQ(records, 4); // one point left on each half, on both half-edges
    EXPECT_TRUE(mesh.isConsistent());
    for (auto x = mesh.firstEdge(); !x.isNull(); x = x.next())
        if (getEdgeOriginMultiEdgeInfo(x)) tess::splitMultiEdge(mesh, x, 2);
    EXPECT_EQ(mesh.numVertices(), 9);
}

TEST(GeodesicBounds, SequentialVariantsMeasureTheStripToo)
{
    // The boundary of the unit square is one closed curve (length 4). At the centre both
    // ways out in each direction meet it after 0.5: the earlier sequential run takes the
    // sum of the two, the sequential greedy walk half of it, as the parallel pass does.
    enum Variant { Sequence, Greedy };
    const struct {
        Variant variant;
        float initial, expected;
    } cases[] = {{Sequence, 10.0f, 1.0f}, {Greedy, 10.0f, 0.5f}, {Sequence, 0.3f, 0.3f}, {Greedy, 0.3f, 0.3f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.variant == Sequence ? "sequence " : "greedy ") << c.initial);
        kxGeom::TopoMesh mesh;
        std::vector<kxGeom::TopoMeshVertex> v;
        testmesh::buildTopoMesh(testmesh::plane(1.0, 8), mesh, &v);
        for (auto w : v) {
            setVertexPrincipleDirections(w, Vector(0, 1, 0), Vector(-1, 0, 0));
            setVertexWaveLengthMaxUpperBound(w, c.initial);
            setVertexWaveLengthMinUpperBound(w, c.initial);
        }
        GeodesicEstimator estimator(&mesh);
        const bool ran = c.variant == Sequence ? estimator.updateWaveLengthSequenceSolveOnEachVertex()
                                               : estimator.updateWaveLengthSequenceSolveOnEachVertexByGreedy();
        ASSERT_TRUE(ran);
        ASSERT_EQ(estimator.curveSegments().size(), 1u);
        EXPECT_TRUE(estimator.curveSegments().front().m_closed);
        kxGeom::TopoMeshVertex centre = v[4 * 9 + 4], side = v[4];
        EXPECT_NEAR(getVertexWaveLengthMaxUpperBound(centre), c.expected, 1e-5);
        EXPECT_NEAR(getVertexWaveLengthMinUpperBound(centre), c.expected, 1e-5);
        // A curve vertex is capped by a quarter of its closed curve.
        EXPECT_LE(getVertexWaveLengthMaxUpperBound(side), std::min(c.initial, 1.0f) + 1e-6f);
        // The walks hand every record back.
        for (auto w : v) {
            GeodesicEstimator::VertexInfo* r = GeodesicEstimator::info(w);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->state, 0);
            if (c.variant == Sequence) {
                EXPECT_EQ(r->parent, nullptr);
            }
        }
    }
    EXPECT_TRUE(GeodesicEstimator::propagateDeltaSurfaceVectorUnitTest());
}

TEST(GeodesicBounds, BoundRuleSumsForFreeVerticesAndTakesTheNearerForCurveVertices)
{
    kxGeom::TopoMesh mesh;
    std::vector<kxGeom::TopoMeshVertex> v;
    testmesh::buildTopoMesh(testmesh::plane(1.0, 2), mesh, &v);
    GeodesicEstimator estimator(&mesh);
    const struct {
        int curveIndex;
        double lengths[4];
        double expectMax, expectMin;
        bool lowered;
    } cases[] = {
        {-1, {0.2, 0.3, 0.1, -1}, 0.5, 5.0, true},   // both ways of the first direction: their sum
        {-1, {0.2, -1, -1, 0.4}, 5.0, 5.0, false},   // one way missing in each: nothing
        {0, {0.2, 0.3, -1, 0.4}, 0.2, 0.4, true},    // a curve vertex: the nearer available one
        {0, {9.0, -1, 6.0, 7.0}, 5.0, 5.0, false},   // never raised
    };
    for (const auto& c : cases) {
        setVertexWaveLengthMaxUpperBound(v[4], 5.0f);
        setVertexWaveLengthMinUpperBound(v[4], 5.0f);
        double bounds[2] = {5.0, 5.0}, lengths[4];
        std::copy(c.lengths, c.lengths + 4, lengths);
        bool skip[2] = {false, false};
        EXPECT_EQ(estimator.updateWaveLengthBound(v[4], c.curveIndex, skip, bounds, lengths), c.lowered);
        EXPECT_FLOAT_EQ(getVertexWaveLengthMaxUpperBound(v[4]), static_cast<float>(c.expectMax));
        EXPECT_FLOAT_EQ(getVertexWaveLengthMinUpperBound(v[4]), static_cast<float>(c.expectMin));
    }
}
