#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "TestMeshes.h"
#include "retopology/include/Parameters.h"
#include "retopology/include/UtilMetadata.h"
#include "retopology/include/UtilTime.h"
#include "retopology/include/UtilVertexEdgeDataTransfer.h"
#include "retopology/include/WaveScalarField.h"

using kxLinear::Point;
using kxLinear::Vector;

namespace {
// Frames (x, y) at every vertex and on every edge, both wave lengths = lambda.
void giveFlatFields(kxGeom::TopoMesh& mesh, double lambda)
{
    for (auto v = mesh.firstVertex(); !v.isNull(); v = v.next()) {
        setVertexPrincipleDirections(v, Vector(1, 0, 0), Vector(0, 1, 0));
        setVertexWaveLengthMax(v, static_cast<float>(lambda));
        setVertexWaveLengthMin(v, static_cast<float>(lambda));
        setVertexSingularityIndex(v, 0);
        setVertexCornerMark(v, false);
    }
    for (auto e = mesh.firstEdge(); !e.isNull(); e = e.next()) {
        setEdgePrincipleDirections(e, Vector(1, 0, 0), Vector(0, 1, 0));
        setEdgeSizes(e, lambda, lambda);
        setEdgeFeatureMark(e, 0);
    }
}

// Frames from the normal on a closed surface, sizes lambda.
void giveSurfaceFields(kxGeom::TopoMesh& mesh, double lambda)
{
    for (auto v = mesh.firstVertex(); !v.isNull(); v = v.next()) {
        const Vector p = v.point();
        Vector t = kxLinear::cross(Vector(0, 0, 1), p);
        if (t.length() < 1e-9) t = Vector(1, 0, 0);
        t.normalize();
        Vector n = p.normalized();
        Vector s = kxLinear::cross(n, t);
        s.normalize();
        t = kxLinear::cross(s, n);
        setVertexPrincipleDirections(v, t, s);
        setVertexWaveLengthMax(v, static_cast<float>(lambda));
        setVertexWaveLengthMin(v, static_cast<float>(lambda));
        setVertexSingularityIndex(v, 0);
        setVertexCornerMark(v, false);
    }
    populateDirectionFieldToEdge(&mesh, 4);
    populateWaveLengthsToEdge(&mesh);
}
} // namespace

TEST(WaveTransition, CoefficientCases)
{
    kxGeom::TopoMesh mesh;
    testmesh::buildTopoMesh(testmesh::plane(1.0, 2), mesh);
    giveFlatFields(mesh, 2.0);
    kx::vector<double> cA(5), cB(5);
    const kx::vector<bool> none;
    // An edge along x (its own first direction): alpha = pi * 0.5 / 2, beta = 0.
    kxGeom::TopoMeshEdge along = mesh.findEdge(mesh.firstVertex(), mesh.firstVertex().next());
    CalculateWaveTransitionVectorGeneral(along, cA, cB, none, false, true);
    const double a = M_PI * 0.5 / 2, f = 1 / std::max(std::cos(a), std::sin(a));
    EXPECT_NEAR(cA[0], f * std::cos(a), 1e-12);
    EXPECT_NEAR(cA[1], 0, 1e-12);
    EXPECT_NEAR(cA[2], -f * std::sin(a), 1e-12);
    EXPECT_NEAR(cA[3], 0, 1e-12);
    EXPECT_NEAR(cA[4], -f, 1e-12);
    // An edge perpendicular to both directions carries no phase.
    kxGeom::TopoMesh tilted;
    auto p = tilted.allocVertex(Point(0, 0, 0)), q = tilted.allocVertex(Point(0, 0, 1)), r = tilted.allocVertex(Point(1, 0, 0));
    tilted.allocFace({p, q, r});
    kxGeom::meshTwin(tilted);
    giveFlatFields(tilted, 2.0);
    CalculateWaveTransitionVectorGeneral(tilted.findEdge(p, q), cA, cB, none, false, true);
    const double expected[5] = {1, 0, 0, 0, -1};
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(cA[k], expected[k], 1e-12) << k;
    EXPECT_EQ(GetVertexLocalFramePermutationType(along, 3), -1);
    // A zero size makes the phase not a number: the indexed form raises.
    setEdgeSizes(along, 0.0, 0.0);
    for (auto v = mesh.firstVertex(); !v.isNull(); v = v.next()) setVertexID(v, 0);
    kx::map<kxGeom::TopoMeshVertex, int> varMap;
    kx::vector<int> iA, iB;
    RetopoError* error = nullptr;
    try {
        CalculateWaveTransitionVectorAndIndices(along, cA, cB, iA, iB, varMap, none);
    } catch (RetopoError* e) {
        error = e;
    }
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error->message(), "Invalid value!\n");
    delete error;
}

TEST(WaveTransition, WeightAndPlatformSequence)
{
    EXPECT_NEAR(GetScaleFunc(10), 0.71 * std::pow(10.0, 4.51023 / std::sqrt(10.0) - 0.174202), 1e-12);
    EXPECT_NEAR(GetScaleFunc(20), 0.468 / std::pow(4.5, 1.026), 1e-12);
    for (unsigned seed : {1u, 42u, 12345u, 0u}) {
        PlatformRandom mine(seed);
        std::srand(seed);
        for (int i = 0; i < 50; ++i) ASSERT_EQ(mine.next(), std::rand()) << seed << " " << i;
    }
}

TEST(WaveBoundary, FindBoundaryAndCornerStarts)
{
    kxGeom::TopoMesh mesh;
    std::vector<kxGeom::TopoMeshVertex> v;
    testmesh::buildTopoMesh(testmesh::plane(1.0, 2), mesh, &v);
    kx::vector<kxGeom::TopoMeshVertex> loop;
    EXPECT_EQ(Retopo::FindBoundary(v[0], loop, kxGeom::TopoMeshVertex()), v[0]);
    EXPECT_EQ(loop.size(), 8);
    loop.clear();
    EXPECT_EQ(Retopo::FindBoundary(v[0], loop, v[2]), v[2]);
    EXPECT_EQ(loop.size(), 3);
    // Corners along one loop start at +2, -2, +2.
    giveFlatFields(mesh, 1.0);
    for (int i : {0, 2, 8}) setVertexCornerMark(v[i], true);
    for (auto w = mesh.firstVertex(); !w.isNull(); w = w.next()) setVertexMark(w, false);
    InitializeVertexIDAndMarkForFeatureVertices(&mesh);
    kx::vector<bool> curve;
    GetVertexSCVariableMarks(&mesh, curve, nullptr);
    kx::map<kxGeom::TopoMeshVertex, int> varMap;
    const int n = BuildVertexVariableMap(&mesh, varMap, curve);
    EXPECT_EQ(n, 3 * 1 + 5 * 2 + 1 * 4);
    std::vector<double> x(n, 0.0);
    UpdateBoundaryWaveInitialValues(&mesh, varMap, x.data());
    std::vector<double> corners;
    loop.clear();
    Retopo::FindBoundary(v[0], loop, kxGeom::TopoMeshVertex());
    for (auto& w : loop)
        if (getVertexCornerMark(w)) corners.push_back(x[varMap[w]]);
    EXPECT_EQ(corners, (std::vector<double>{2, -2, 2}));

    // Two loops touching at a vertex: the walk does not circle the other loop.
    kxGeom::TopoMesh bow;
    std::vector<kxGeom::TopoMeshVertex> b;
    for (const Point& p : {Point(0, 0, 0), Point(1, 0, 0), Point(1, 1, 0), Point(0, 1, 0), Point(2, 1, 0), Point(2, 2, 0),
                           Point(1, 2, 0)})
        b.push_back(bow.allocVertex(p));
    bow.allocFace({b[0], b[1], b[2]});
    bow.allocFace({b[0], b[2], b[3]});
    bow.allocFace({b[2], b[4], b[5]});
    bow.allocFace({b[2], b[5], b[6]});
    kxGeom::meshTwin(bow);
    for (auto start : b) {
        kx::vector<kxGeom::TopoMeshVertex> l;
        try {
            Retopo::FindBoundary(start, l, kxGeom::TopoMeshVertex());
            EXPECT_LE(l.size(), 7);
        } catch (RetopoError* e) {
            EXPECT_EQ(e->vertex(), b[2]);
            delete e;
        }
    }
}

TEST(WaveSolve, ClosedSurfaceConvergesToUnitProducts)
{
    kxGeom::TopoMesh mesh;
    testmesh::buildTopoMesh(testmesh::torus(1.0, 0.4, 32, 12), mesh);
    giveSurfaceFields(mesh, 1.0);
    Retopo::Parameters p;
    p.FixIllegalParameters();
    ASSERT_TRUE(SolveWaveEnergyEquation(&mesh, &p));
    float lo = 10, hi = -10;
    for (auto v = mesh.firstVertex(); !v.isNull(); v = v.next()) {
        const float s = getVertexScalar(v);
        ASSERT_TRUE(std::isfinite(s));
        EXPECT_LE(std::fabs(s), 1.2f);
        lo = std::min(lo, s);
        hi = std::max(hi, s);
        EXPECT_GE(getVertexResidual(v), 0.0f);
    }
    EXPECT_GT(hi - lo, 0.5f); // a wave, not a constant
}

TEST(WaveSolve, SingularVerticesOfAClosedMeshStartAtTheirAmplitude)
{
    // Two feature edges a - b - c on a closed surface; a is a corner. With no iteration the
    // scalars are the start values.
    kxGeom::TopoMesh mesh;
    testmesh::buildTopoMesh(testmesh::torus(1.0, 0.4, 32, 12), mesh);
    giveSurfaceFields(mesh, 1.0);
    const kxGeom::TopoMeshVertex a = mesh.firstVertex();
    const kxGeom::TopoMeshEdge ab = a.edge();
    const kxGeom::TopoMeshVertex b = ab.dest();
    kxGeom::TopoMeshEdge bc = ab.next();
    ASSERT_EQ(bc.origin(), b);
    const kxGeom::TopoMeshVertex c = bc.dest();
    setEdgeFeatureMark(ab, 2);
    setEdgeFeatureMark(bc, 2);
    setVertexCornerMark(a, true);
    // an ordinary vertex away from the curve, and one that stays unseeded
    kxGeom::TopoMeshVertex far = a, plain = a;
    for (int k = 0; k < 200; ++k) far = far.next();
    for (int k = 0; k < 100; ++k) plain = plain.next();
    struct Case { float a, c, far; double aStart, cStart, farStart; };
    for (Case k : {Case{0.25f, -0.25f, 0.25f, 2.0, -1.5, 1.0}, Case{-0.25f, 0.25f, 0.25f, -2.0, 1.5, 1.0},
                   Case{0.05f, 0.05f, 0.25f, 0.0, 0.0, 1.0}}) {
        setVertexSingularityIndex(a, k.a);
        setVertexSingularityIndex(c, k.c);
        setVertexSingularityIndex(far, k.far);
        Retopo::Parameters p;
        p.nMaxIterations = 0;
        p.FixIllegalParameters();
        ASSERT_TRUE(SolveWaveEnergyEquation(&mesh, &p));
        EXPECT_EQ(getVertexScalar(a), static_cast<float>(k.aStart)) << k.a;
        EXPECT_EQ(getVertexScalar(b), 0.0f) << k.a;
        EXPECT_EQ(getVertexScalar(c), static_cast<float>(k.cStart)) << k.a;
        EXPECT_EQ(getVertexScalar(far), static_cast<float>(k.farStart)) << k.a;
        EXPECT_EQ(getVertexScalar(plain), 0.0f) << k.a;
    }
}

TEST(WaveSolve, FeaturePathLaysCurvesAndSolvesInterior)
{
    kxGeom::TopoMesh mesh;
    testmesh::buildTopoMesh(testmesh::plane(2.0, 8), mesh);
    giveFlatFields(mesh, 0.5);
    // A closed boundary without junctions is one loop; its start takes +1 or -1.
    kx::vector<int> counts;
    int id = 0;
    for (auto v = mesh.firstVertex(); !v.isNull(); v = v.next()) {
        setVertexID(v, id++);
        counts.push_back(v.onBoundary() ? 2 : -1);
    }
    Retopo::Parameters p;
    p.FixIllegalParameters();
    ASSERT_TRUE(ComputeWaveEnergyOnFeatures(&mesh, &p, counts));
    int laid = 0;
    for (auto v = mesh.firstVertex(); !v.isNull(); v = v.next())
        if (v.onBoundary()) {
            EXPECT_TRUE(getVertexMark(v));
            EXPECT_LE(std::fabs(getVertexScalar(v)), 1.0f);
            ++laid;
        }
    EXPECT_EQ(laid, 32);
    ASSERT_TRUE(SolveWaveEnergyInternally(&mesh, &p));
    for (auto v = mesh.firstVertex(); !v.isNull(); v = v.next()) EXPECT_TRUE(std::isfinite(getVertexScalar(v)));
}

TEST(WaveSolve, CurveOnlySolveMarchesOnePhaseAlongTheBoundary)
{
    kxGeom::TopoMesh mesh;
    testmesh::buildTopoMesh(testmesh::plane(2.0, 8), mesh);
    giveFlatFields(mesh, 0.5);
    setVertexScalar(mesh.firstVertex(), 0.25f);
    const double amplitudeBefore = s_featureWaveScale1;
    Retopo::Parameters p;
    p.FixIllegalParameters();
    ASSERT_TRUE(SolveWaveEnergyOnFeatures(&mesh, &p));
    EXPECT_EQ(s_featureWaveScale1, amplitudeBefore);
    // Every boundary vertex carries a unit phase; each boundary edge advances it by
    // pi * (edge vector along the edge frame) / wave length.
    int boundary = 0;
    for (auto v = mesh.firstVertex(); !v.isNull(); v = v.next()) {
        if (!v.onBoundary()) {
            EXPECT_EQ(getVertexScalar(v), 0.0f);
            EXPECT_EQ(getVertexSccsValue(v), 0.0f);
            continue;
        }
        ++boundary;
        const double c = getVertexScalar(v), s = getVertexSccsValue(v);
        EXPECT_NEAR(c * c + s * s, 1.0, 1e-3);
    }
    EXPECT_EQ(boundary, 32);
    int edges = 0;
    for (auto e = mesh.firstEdge(); !e.isNull(); e = e.next()) {
        if (!e.twin().isNull()) continue;
        ++edges;
        const Vector D = e.dest().point() - e.origin().point();
        const double phi = M_PI * (std::fabs(D.x) > std::fabs(D.y) ? D.x : D.y) / 0.5;
        const double a = std::atan2(getVertexSccsValue(e.origin()), getVertexScalar(e.origin()));
        const double b = std::atan2(getVertexSccsValue(e.dest()), getVertexScalar(e.dest()));
        EXPECT_NEAR(std::remainder(b - a - phi, 2 * M_PI), 0.0, 2e-2);
    }
    EXPECT_EQ(edges, 32);
    // The ends' marks: a vertex on a horizontal side meets two edges along its first
    // direction, a vertex on a vertical side two across it.
    for (auto v = mesh.firstVertex(); !v.isNull(); v = v.next()) {
        if (!v.onBoundary()) continue;
        const Point q = v.point();
        const bool corner = (q.x == 0 || q.x == 2.0) && (q.y == 0 || q.y == 2.0);
        if (corner) continue;
        EXPECT_EQ(std::abs(getVertexSccsMark(v)), 2);
    }
    // Nothing to solve: everything is 0.
    kxGeom::TopoMesh closed;
    testmesh::buildTopoMesh(testmesh::icosphere(1), closed);
    giveFlatFields(closed, 0.5);
    for (auto v = closed.firstVertex(); !v.isNull(); v = v.next()) setVertexScalar(v, 0.5f);
    ASSERT_TRUE(SolveWaveEnergyOnFeatures(&closed, &p));
    for (auto v = closed.firstVertex(); !v.isNull(); v = v.next()) EXPECT_EQ(getVertexScalar(v), 0.0f);
    EXPECT_FALSE(SolveWaveEnergyOnFeatures(nullptr, &p));
}
