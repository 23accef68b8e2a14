#include <gtest/gtest.h>

#include <cmath>

#include "TestMeshes.h"
#include "retopology/include/FeatureDirectionBuilder.h"
#include "retopology/include/Parameters.h"
#include "retopology/include/RegionInfo.h"
#include "retopology/include/SmoothDirectionFields.h"
#include "retopology/include/UtilMetadata.h"

using kxLinear::Vector;

namespace {
struct Plane {
    kxGeom::TopoMesh mesh;
    std::vector<kxGeom::TopoMeshVertex> v;
    explicit Plane(int n = 10)
    {
        testmesh::buildTopoMesh(testmesh::plane(1.0, n), mesh, &v);
        for (auto w : v) {
            setVertexPrincipleDirections(w, Vector(1, 0, 0), Vector(0, 1, 0));
            setVertexPrincipleCurvatures(w, 0, 0);
        }
    }
};
} // namespace

TEST(FeatureDirections, CrossDirectionOfChords)
{
    Plane p(2);
    Vector first, second;
    kx::vector<Vector> one{Vector(1, 1, 0.5)};
    calPDForFeatureVertex(p.v[4], one, first, second);
    EXPECT_NEAR(first * Vector(1, 1, 0).normalized(), 1, 1e-9); // projected into the tangent plane
    EXPECT_NEAR(kxLinear::cross(first, second).z, 1, 1e-9);
    kx::vector<Vector> opposite{Vector(1, 0, 0), Vector(-1, 0.02, 0), Vector(0, 1, 0)};
    calPDForFeatureVertex(p.v[4], opposite, first, second);
    EXPECT_GT(std::max(std::fabs(first.x), std::fabs(first.y)), 0.99); // one cross through all three chords
    kx::vector<Vector> none;
    calPDForFeatureVertex(p.v[4], none, first, second);
    EXPECT_EQ(first, Vector(1, 0, 0));
}

TEST(FeatureDirections, BoundaryCornersDirectionsAndInfluence)
{
    struct Case {
        float target;
        int corners;
    };
    for (Case c : {Case{0.0f, 0}, Case{0.3f, 4}}) {
        Plane p;
        Retopo::Parameters params;
        params.fTargetEdgeLength = c.target;
        params.fFeatureDirectionScale = 0.25f;
        kx::vector<Vector> dirs;
        kx::vector<float> weights, sizes;
        BuildFeatureDirectionConstraint(&p.mesh, 1.0f, 1.414f, &params, dirs, weights, sizes);
        int corners = 0;
        for (auto w : p.v) corners += getVertexCornerMark(w);
        EXPECT_EQ(corners, c.corners) << c.target;
        const int mid = 5; // middle of the bottom side
        EXPECT_EQ(weights[mid], 1.0f);
        if (c.target == 0) {
            EXPECT_EQ(dirs[mid].length(), 0.0); // no chord without a target length
        } else {
            EXPECT_TRUE(getVertexCornerMark(p.v[0]) && getVertexCornerMark(p.v[10]));
            EXPECT_NEAR(std::fabs(dirs[mid].x), 1, 1e-6); // along the side
            // An interior vertex one cell in: influenced, pulled onto the side's direction.
            const int inner = 16;
            EXPECT_GT(weights[inner], 0.5f);
            EXPECT_LT(weights[inner], 1.0f);
            EXPECT_GT(std::max(std::fabs(dirs[inner].x), std::fabs(dirs[inner].y)), 0.99);
            // The centre is farther than the influence radius (0.25) from every side.
            EXPECT_EQ(weights[60], 0.0f);
        }
    }
}

TEST(DirectionSmoothing, WeightsFramesAndIndices)
{
    Plane p;
    for (auto w : p.v) setVertexPrincipleDirections(w, Vector(1, 1, 0).normalized(), Vector(-1, 1, 0).normalized());
    Retopo::Parameters params;
    params.fTargetEdgeLength = 0.3f;
    params.nSmootherCount = 0;
    params.FixIllegalParameters();
    kx::vector<Vector> dirs;
    kx::vector<float> weights, sizes;
    BuildFeatureDirectionConstraint(&p.mesh, 1.0f, 1.414f, &params, dirs, weights, sizes);
    ASSERT_TRUE(SmoothDirectionFields(&p.mesh, 1.0f, &params, dirs, weights, sizes));
    Vector d1, d2;
    getVertexPrincipleDirections(p.v[5], d1, d2); // boundary: its constraint frame, no solve
    EXPECT_NEAR(std::fabs(d1.x), 1, 1e-9);
    EXPECT_EQ(getVertexSmoothWeight(p.v[5]), 0.0f);
    EXPECT_FLOAT_EQ(getVertexSmoothWeight(p.v[60]), 1.0f); // flat and unconstrained
    getVertexPrincipleDirections(p.v[60], d1, d2);
    EXPECT_NEAR(d1 * Vector(1, 1, 0).normalized(), 1, 1e-9);

    // With passes the interior turns to the boundary's cross, and the field has no
    // singular interior vertex.
    params.nSmootherCount = 3;
    ASSERT_TRUE(SmoothDirectionFields(&p.mesh, 1.0f, &params, dirs, weights, sizes));
    getVertexPrincipleDirections(p.v[60], d1, d2);
    EXPECT_GT(std::max(std::fabs(d1.x), std::fabs(d1.y)), 0.98);
    EXPECT_NEAR(kxLinear::cross(d1, d2).z, 1, 1e-6);
    extractSingularityIndices(&p.mesh, 4);
    for (auto w : p.v) EXPECT_NEAR(getVertexSingularityIndex(w), 0, 0.05);
}

TEST(FeatureDirections, CloseJunctionsKeepMarksButOnlyTheFirstIsListed)
{
    Plane p;
    auto at = [&p](int i, int j) { return p.v[j * 11 + i]; };
    auto mark = [&p](kxGeom::TopoMeshVertex a, kxGeom::TopoMeshVertex b) { setEdgeFeatureMark(p.mesh.findEdge(a, b), 2); };
    for (int i = 0; i < 10; ++i) mark(at(i, 5), at(i + 1, 5));
    for (int i : {3, 4}) {
        mark(at(i, 4), at(i, 5));
        mark(at(i, 5), at(i, 6));
    }
    Retopo::Parameters params;
    params.fTargetEdgeLength = 0.25f;
    kx::vector<Vector> dirs;
    kx::vector<float> weights, sizes;
    RegionInfo::getRegionInfo()->reset();
    BuildFeatureDirectionConstraint(&p.mesh, 1.0f, 1.414f, &params, dirs, weights, sizes);
    EXPECT_TRUE(getVertexCornerMark(at(3, 5)));
    EXPECT_TRUE(getVertexCornerMark(at(4, 5)));
    bool first = false, second = false;
    for (auto& q : RegionInfo::getRegionInfo()->m_points) {
        first = first || (q - at(3, 5).point()).length() < 1e-9;
        second = second || (q - at(4, 5).point()).length() < 1e-9;
    }
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    EXPECT_FALSE(getVertexCornerMark(at(6, 5))); // a straight run of the curve
}

TEST(DirectionSmoothing, SelfChecksOfBasisAnglesAndVertexIds)
{
    EXPECT_TRUE(computeDeltaBetweenBasisUnitTest());
    Plane p(3);
    int k = 0;
    for (auto w : p.v) setVertexID(w, k++);
    EXPECT_TRUE(VertexIDUnitTest(&p.mesh));
    setVertexID(p.v[2], 7);
    setVertexID(p.v[7], 2);
    EXPECT_FALSE(VertexIDUnitTest(&p.mesh));
    EXPECT_FALSE(VertexIDUnitTest(nullptr));
    // The transport angle between two frames about one normal is their angle difference.
    const kxLinear::Normal n(0, 0, 1);
    const double d = computeDeltaBetweenBasis(Vector(0, 1, 0), Vector(1, 0, 0), n, n);
    EXPECT_NEAR(std::remainder(d, 2 * M_PI), M_PI / 2, 1e-12);
}
