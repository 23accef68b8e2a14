#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "retopology/include/Interface.h"
#include "retopology/include/Progress.h"
#include "retopology/include/State.h"
#include "retopology/include/UtilMetadata.h"
#include "retopology/include/UtilRetopo.h"
#include "retopology/include/UtilTime.h"

using namespace Retopo;

namespace {

std::string g_log;
void captureLog(const char* text) { g_log += text; }

int countOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// Octahedron (closed) with one extra vertex used by no face at index 3.
void loadOctahedron(Interface& itf)
{
    const float p[7][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {9, 9, 9}, {0, -1, 0}, {0, 0, 2}, {0, 0, -2}};
    itf.setNumVertices(7);
    for (int i = 0; i < 7; ++i) itf.setVertexPosition(i, p[i][0], p[i][1], p[i][2]);
    itf.setVertexSizeMax(5, 3.5f);
    itf.setVertexSizeMin(5, 0.25f);
    itf.setVertexMarked(0, true);
    const int f[8][3] = {{0, 2, 5}, {2, 1, 5}, {1, 4, 5}, {4, 0, 5}, {2, 0, 6}, {1, 2, 6}, {4, 1, 6}, {0, 4, 6}};
    itf.setNumFaces(8);
    for (int i = 0; i < 8; ++i) itf.setTriangleCorners(i, f[i][0], f[i][1], f[i][2]);
}

class FakeComplex : public MSC {
public:
    explicit FakeComplex(kxGeom::TopoMesh* mesh, bool primary = true) : m_mesh(mesh)
    {
        if (primary) m_dual = new FakeComplex(mesh, false);
    }
    ~FakeComplex() override { delete m_dual; }
    bool classifyVertices() override { return true; }
    bool improveMSCQuality() override { return true; }
    bool splitMonkeySaddles() override
    {
        ++s_splitCalls;
        if (s_throwInSplit) {
            s_throwInSplit = false;
            throw RETOPO_ERROR()->logInfo(m_mesh->firstVertex(), "bad saddle");
        }
        return true;
    }
    bool fixSaddles() override { return true; }
    bool findPaths() override { return true; }
    bool persistenceSimplification(int mode, Parameters*) override { s_modes.push_back(mode); return true; }
    bool traceBoundaryPaths() override { return true; }
    bool fixMissingPaths() override { return true; }
    bool createMSCTopology() override { return true; }
    bool quasi_Dual_MSC() override { return true; }
    bool removePartialMSC(kxGeom::TopoMeshVertex) override { ++s_removed; return true; }
    MSC* quasiDual() override { return m_dual; }
    int getVertexType(kxGeom::TopoMeshVertex) override { return 2; }

    static int s_splitCalls, s_removed;
    static bool s_throwInSplit;
    static std::vector<int> s_modes;

private:
    kxGeom::TopoMesh* m_mesh;
    FakeComplex* m_dual = nullptr;
};
int FakeComplex::s_splitCalls = 0;
int FakeComplex::s_removed = 0;
bool FakeComplex::s_throwInSplit = false;
std::vector<int> FakeComplex::s_modes;

// One cell over the first four working-mesh vertices.
class FakeLayout : public QuadLayout {
public:
    explicit FakeLayout(kxGeom::TopoMesh* mesh)
    {
        kxGeom::TopoMeshVertex v = mesh->firstVertex();
        for (int i = 0; i < 4; ++i, v = v.next()) m_nodes.push_back(v);
    }
    int numNodes() const override { return 4; }
    kxGeom::TopoMeshVertex nodeVertex(int i) const override { return m_nodes[i]; }
    bool nodeMarked(int i) const override { return i == 1; }
    int nodeValence(unsigned i) const override { return i == 0 ? 5 : (i == 1 ? 3 : 4); }
    int numCells() const override { return 1; }
    int cellCornerNodeIndex(int, int j) const override { return j; }
    int removeValence1Nodes() override { return m_removals-- > 0 ? 1 : 0; }
    int removeValence2Nodes() override { return 0; }
    bool hasTShapes() const override { return false; }
    int checksum() const override { return 1234; }
    int statusCode() const override { return 0; }

private:
    std::vector<kxGeom::TopoMeshVertex> m_nodes;
    int m_removals = 2;
};

std::vector<int> g_parameterizationPhases;

void installFakeStages()
{
    StageHooks& h = StageHooks::instance();
    h = StageHooks();
    auto ok = [](State&) { return true; };
    h.tessellate = ok;
    h.triangulate = ok;
    h.featureDirections = ok;
    h.smoothDirections = ok;
    h.curlEnergy = ok;
    h.adaptiveTessellation = ok;
    h.singularities = ok;
    h.principalDirections = [](State& s) {
        for (auto v = s.m_pMesh->firstVertex(); !v.isNull(); v = v.next())
            setVertexPrincipleDirections(v, 1, 0, 0, 0, 1, 0);
        return true;
    };
    h.waveLengths = [](State& s) {
        for (auto v = s.m_pMesh->firstVertex(); !v.isNull(); v = v.next()) {
            setVertexWaveLengthMax(v, 2.0f);
            setVertexWaveLengthMin(v, 1.0f);
        }
        return true;
    };
    h.waveSolve = [](State& s) {
        float value = 0.25f;
        for (auto v = s.m_pMesh->firstVertex(); !v.isNull(); v = v.next(), value += 0.5f) setVertexScalar(v, value);
        return true;
    };
    h.createComplex = [](kxGeom::TopoMesh* mesh) -> MSC* { return new FakeComplex(mesh); };
    h.createResult = [](State& s, MSC*) -> QuadLayout* { return new FakeLayout(s.m_pMesh); };
    h.parameterization = [](State&, int phase) { g_parameterizationPhases.push_back(phase); return true; };
}

class RetopoInterface : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_log.clear();
        RetopoLog::m_pLogCallback = captureLog;
        StageHooks::instance() = StageHooks();
        Progress::s_instance.setCallback(nullptr);
        FakeComplex::s_splitCalls = FakeComplex::s_removed = 0;
        FakeComplex::s_throwInSplit = false;
        FakeComplex::s_modes.clear();
        g_parameterizationPhases.clear();
    }
    void TearDown() override
    {
        RetopoLog::m_pLogCallback = nullptr;
        StageHooks::instance() = StageHooks();
        Progress::s_instance.setCallback(nullptr);
    }
};

} // namespace

TEST_F(RetopoInterface, FreshInterfaceAndModelName)
{
    Interface itf;
    EXPECT_EQ(itf.getNumVertices(), 0);
    EXPECT_EQ(itf.getNumFaces(), 0);
    EXPECT_EQ(itf.getNumVertexAttributes(), 0);
    EXPECT_EQ(itf.getMapping(), nullptr);
    EXPECT_STREQ(itf.ModelName(), "");
    std::string longName(400, 'n');
    itf.setModelName(longName.c_str());
    EXPECT_EQ(std::string(itf.ModelName()), std::string(255, 'n'));
    EXPECT_EQ(itf.getVertexPositionX(5), 0.0f); // out of range reads as 0
    EXPECT_EQ(itf.getFaceCorner(-1, 0), 0);
}

TEST_F(RetopoInterface, WorkingMeshDropsUnusedVerticesAndRecordsOrigins)
{
    Interface itf;
    loadOctahedron(itf);
    EXPECT_NE(g_log.find("diagonal length = "), std::string::npos);
    EXPECT_TRUE(itf.process(0));
    ASSERT_EQ(itf.getNumVertices(), 6);
    EXPECT_EQ(itf.getNumFaces(), 8);
    EXPECT_FLOAT_EQ(itf.getVertexPositionX(3), 0.0f); // old vertex 4 moved down
    EXPECT_FLOAT_EQ(itf.getVertexPositionY(3), -1.0f);
    EXPECT_EQ(itf.getFaceCorner(2, 1), 3);
    EXPECT_EQ(itf.getFaceSize(0), 3);
    EXPECT_EQ(itf.getNumVertexAttributes(), 0);
    State* s = itf.state();
    kxGeom::TopoMeshVertex v = s->m_pMesh->firstVertex();
    auto* origins = static_cast<VertexOriginList*>(getVertexOrigin(v));
    ASSERT_NE(origins, nullptr);
    ASSERT_EQ(origins->size(), 4); // four faces meet at vertex 0
    EXPECT_EQ((*origins)[0].face, 0);
    EXPECT_EQ((*origins)[0].u, 0.0);
    EXPECT_EQ((*origins)[0].v, 0.0);
    EXPECT_TRUE((*origins)[0].marked);
    kxGeom::TopoMeshVertex apex = v.next().next().next().next(); // input vertex 5
    EXPECT_FLOAT_EQ(getVertexSizeMax(apex), 3.5f);
    EXPECT_FLOAT_EQ(getVertexSizeMin(apex), 0.25f);
    auto* apexOrigins = static_cast<VertexOriginList*>(getVertexOrigin(apex));
    EXPECT_EQ((*apexOrigins)[0].u, 0.0); // third corner of face 0: (0, 1)
    EXPECT_EQ((*apexOrigins)[0].v, 1.0);
    // The box holds every position set, the unused one too: 10 x 10 x 11.
    EXPECT_NEAR(s->m_characteristicLength, (31 - 0.8 * 11) * 2 / 3.0, 1e-5);
    EXPECT_EQ(itf.getNumFeatureEdges(), 0); // closed mesh
}

TEST_F(RetopoInterface, MixedFacesUsePolygonCoordinatesAndBadCornersAreDropped)
{
    Interface itf;
    itf.setNumVertices(22);
    for (int i = 0; i < 22; ++i) itf.setVertexPosition(i, std::cos(i * 0.3f), std::sin(i * 0.3f), 0.1f * i);
    itf.setNumFaces(4);
    itf.setTriangleCorners(0, 0, 1, 2);
    itf.setQuadCorners(1, 0, 2, 3, 4);
    itf.setFaceSize(2, 17);
    for (int j = 0; j < 17; ++j) itf.setFaceCorner(2, j, 5 + j);
    itf.setTriangleCorners(3, 0, 1, 99); // out of range: ignored
    ASSERT_TRUE(itf.process(0));
    EXPECT_EQ(itf.getNumFaces(), 3);
    EXPECT_EQ(itf.getFaceSize(2), 17);
    kxGeom::TopoMeshVertex v1 = itf.state()->m_pMesh->firstVertex().next();
    auto* o = static_cast<VertexOriginList*>(getVertexOrigin(v1));
    ASSERT_EQ(o->size(), 1);
    EXPECT_NEAR((*o)[0].u, -0.5, 1e-6);
    EXPECT_NEAR((*o)[0].v, 0.8660254, 1e-6);
    kxGeom::TopoMeshVertex last = itf.state()->m_pMesh->firstVertex();
    while (!last.next().isNull()) last = last.next();
    EXPECT_FALSE(hasVertexOrigin(last)); // only in the 17-corner face
    // Boundary half-edges are feature edges, reported once each.
    EXPECT_EQ(itf.getNumFeatureEdges(), 3 + 4 + 17 - 2);
}

TEST_F(RetopoInterface, SelfChecksPhaseLeavesCounter)
{
    Interface itf;
    loadOctahedron(itf);
    ASSERT_TRUE(itf.process(0));
    g_log.clear();
    EXPECT_TRUE(itf.process(63));
    EXPECT_EQ(itf.currentPhase(), 0);
    EXPECT_EQ(g_log, "");
}

TEST_F(RetopoInterface, MissingStageFailsAndIsRetriedNotSkipped)
{
    Interface itf;
    loadOctahedron(itf);
    EXPECT_FALSE(itf.process(62));
    EXPECT_EQ(itf.currentPhase(), 2); // phase 3 has no tessellation stage
    EXPECT_NE(g_log.find("Phase 3 is not available"), std::string::npos);
    EXPECT_EQ(itf.getNumVertices(), 6); // the working mesh is handed back
    EXPECT_EQ(itf.getNumFaces(), 8);
    EXPECT_FALSE(itf.process(62));
    EXPECT_EQ(itf.currentPhase(), 2);
    EXPECT_EQ(countOf(g_log, "Phase 3 is not available"), 2);

    Parameters p;
    p.bTessellate = false;
    itf.setParameters(p);
    EXPECT_FALSE(itf.process(62));
    EXPECT_EQ(itf.currentPhase(), 3); // tessellation skipped by its flag, triangulation missing
    EXPECT_NE(g_log.find("## Tessellation cost: "), std::string::npos);
}

TEST_F(RetopoInterface, WholePipelineWithStagesGivesReversedQuads)
{
    installFakeStages();
    Interface itf;
    loadOctahedron(itf);
    ASSERT_TRUE(itf.process(27));
    EXPECT_EQ(itf.getNumVertexAttributes(), 1);
    float sum = 0;
    for (int v = 0; v < itf.getNumVertices(); ++v) sum += itf.getVertexAttribute(v, 0);
    char expected[64];
    std::snprintf(expected, sizeof expected, "Wave checksum: %f\n", sum);
    EXPECT_NE(g_log.find(expected), std::string::npos);
    EXPECT_NE(g_log.find("## Data population to edge cost: "), std::string::npos);

    ASSERT_TRUE(itf.process(51));
    EXPECT_EQ(itf.getNumFaces(), 1); // the quad result is shown
    EXPECT_EQ(itf.getFaceCorner(0, 0), 3);
    EXPECT_FLOAT_EQ(itf.getVertexAttribute(0, 1), 0.5f);   // valence 5
    EXPECT_FLOAT_EQ(itf.getVertexAttribute(1, 1), 0.625f); // interior valence 3
    EXPECT_NE(g_log.find("Create raw MSC result checksum: 1234\n"), std::string::npos);
    EXPECT_EQ(FakeComplex::s_modes, (std::vector<int>{0, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

    ASSERT_TRUE(itf.process(62));
    EXPECT_EQ(g_parameterizationPhases, (std::vector<int>{54, 55, 56, 57, 58, 59, 60}));
    ASSERT_EQ(itf.getNumFaces(), 1);
    EXPECT_EQ(itf.getFaceSize(0), 4);
    EXPECT_EQ(itf.getFaceCorner(0, 0), 3); // cell (0, 1, 2, 3) becomes (3, 2, 1, 0)
    EXPECT_EQ(itf.getFaceCorner(0, 3), 0);
    EXPECT_EQ(itf.getNumVertices(), 4);
    EXPECT_TRUE(itf.getVertexMarked(1));
    EXPECT_EQ(itf.getNumVertexAttributes(), 0);
    EXPECT_EQ(itf.getNumArcs(0), 0);
    EXPECT_EQ(itf.getMapping(), nullptr); // no mapping stage
    EXPECT_NE(g_log.find("## Create final mesh cost: "), std::string::npos);

    // The same result in one call.
    Interface once;
    loadOctahedron(once);
    ASSERT_TRUE(once.process(62));
    ASSERT_EQ(once.getNumVertices(), itf.getNumVertices());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(once.getVertexPositionX(i), itf.getVertexPositionX(i));
}

TEST_F(RetopoInterface, CancelledPhaseRunsOnNextCall)
{
    installFakeStages();
    static int calls;
    calls = 0;
    static int smoothRuns;
    smoothRuns = 0;
    StageHooks::instance().smoothDirections = [](State&) { ++smoothRuns; return true; };
    Interface itf;
    loadOctahedron(itf);
    itf.setProgressCallback([](float) { return ++calls == 10; }); // the start of phase 10
    EXPECT_FALSE(itf.process(12));
    EXPECT_EQ(itf.currentPhase(), 9);
    EXPECT_EQ(smoothRuns, 0);
    EXPECT_TRUE(itf.process(12));
    EXPECT_EQ(smoothRuns, 1);
    EXPECT_EQ(itf.currentPhase(), 12);
    EXPECT_TRUE(itf.process(5)); // lower target: only a rescan
    EXPECT_EQ(itf.currentPhase(), 12);
}

TEST_F(RetopoInterface, ErrorLayers)
{
    installFakeStages();
    // A vertex error in a complex phase removes one island and repeats the phase.
    FakeComplex::s_throwInSplit = true;
    Interface itf;
    loadOctahedron(itf);
    itf.setIslandCount(2);
    ASSERT_TRUE(itf.process(33));
    EXPECT_EQ(countOf(g_log, "Remove one single problematic island\n"), 1);
    EXPECT_EQ(FakeComplex::s_removed, 1);
    EXPECT_EQ(FakeComplex::s_splitCalls, 2);
    EXPECT_EQ(itf.state()->m_islandCount, 1);
    EXPECT_NE(g_log.find("Error: bad saddle. in line"), std::string::npos);

    // With one island the same error fails the phase.
    FakeComplex::s_throwInSplit = true;
    Interface single;
    loadOctahedron(single);
    EXPECT_FALSE(single.process(33));
    EXPECT_EQ(single.currentPhase(), 31);

    // An error outside the handled phases reaches the caller.
    StageHooks::instance().triangulate = [](State&) -> bool { throw RETOPO_ERROR()->logInfo("broken"); };
    Interface raw;
    loadOctahedron(raw);
    RetopoError* caught = nullptr;
    try {
        raw.process(5);
    } catch (RetopoError* e) {
        caught = e;
    }
    ASSERT_NE(caught, nullptr);
    EXPECT_STREQ(caught->message(), "broken");
    delete caught;
    EXPECT_EQ(raw.currentPhase(), 3);

    // Errors of the tessellation stage end that step as failed, with its cost line.
    StageHooks::instance().tessellate = [](State&) -> bool { throw RETOPO_ERROR()->logInfo("no split"); };
    Interface tess;
    loadOctahedron(tess);
    g_log.clear();
    EXPECT_FALSE(tess.process(5));
    EXPECT_EQ(tess.currentPhase(), 2);
    EXPECT_NE(g_log.find("## Tessellation cost: "), std::string::npos);

    // A stage that throws the cancellation marker ends the run.
    StageHooks::instance().tessellate = [](State&) -> bool { return true; };
    StageHooks::instance().triangulate = [](State&) -> bool { return true; };
    StageHooks::instance().smoothDirections = [](State&) -> bool { throw &RetopoError::s_cancelled; };
    Interface cancel;
    loadOctahedron(cancel);
    EXPECT_FALSE(cancel.process(12));
    EXPECT_EQ(cancel.currentPhase(), 9);
}

TEST_F(RetopoInterface, FeatureCurveKinds)
{
    Interface itf;
    itf.setNumFeatureCurves(2);
    itf.setFeatureCurveSize(0, 2, true, 7);
    itf.setFeatureCurveSize(5, 2, true, 7); // ignored
    itf.setFeatureCurvePointOnTriangle(0, 0, 3, 0.25f, 0.5f, 1, 2, 3);
    itf.setFeatureCurvePointOnQuad(0, 1, 4, 0.5f, 0.5f, 4, 5, 6); // other kind: ignored
    itf.setNumFeatureCurves(0); // keeps the curves
    const State& s = *itf.state();
    ASSERT_EQ(s.m_featureCurves.size(), 2);
    EXPECT_EQ(s.m_curvePointKind, 1);
    EXPECT_EQ(s.m_featureCurves[0][0].faceIndex, 3u);
    EXPECT_EQ(s.m_featureCurves[0][1].faceIndex, 0u);
    EXPECT_TRUE(s.m_featureCurveClosed[0]);
    EXPECT_EQ(s.m_featureCurveValues[0], 7);

    Interface poly;
    poly.setFeatureCurvePointOnPolygon(9, 9, 1, 2, 0, 0, 0, 0, 0); // out of range, still fixes the kind
    EXPECT_EQ(poly.state()->m_curvePointKind, 3);
    poly.setFeatureCurvePointOnTriangle(0, 0, 1, 0, 0, 0, 0, 0);
    EXPECT_EQ(poly.state()->m_curvePointKind, 3);
}

namespace {
class FakeMapping : public Mapping {
public:
    void writeToStream(Stream&) override {}
};
} // namespace

TEST_F(RetopoInterface, ProgressOverWholeRunAndParameterizationSwitch)
{
    installFakeStages();
    StageHooks::instance().createMapping = [](State&) -> Mapping* { return new FakeMapping(); };
    static std::vector<float> seen;
    seen.clear();
    Interface itf;
    loadOctahedron(itf);
    Parameters p;
    p.bParameterize = false;
    itf.setParameters(p);
    itf.setProgressCallback([](float f) { seen.push_back(f); return false; });
    ASSERT_TRUE(itf.process(62));
    itf.setProgressCallback(nullptr);
    ASSERT_EQ(seen.size(), 62u);
    EXPECT_EQ(seen.front(), 0.0f);
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i], seen[i - 1]);
    const float total = Progress::totalWeightOfTable();
    EXPECT_NEAR(seen[60], (total - 1) / total, 1e-6); // the start of phase 61
    EXPECT_EQ(g_parameterizationPhases, (std::vector<int>{54})); // edge weights only
    EXPECT_EQ(itf.getNumFaces(), 1);                             // the final mesh still comes from the result
    Mapping* mapping = itf.getMapping();
    ASSERT_NE(mapping, nullptr);
    SurfacePoint in, out;
    EXPECT_FALSE(mapping->Mapping::mapLocation(in, out)); // the base answer
    delete mapping;

    itf.state()->m_parameterizationFailed = true;
    EXPECT_EQ(itf.getMapping(), nullptr);
}
