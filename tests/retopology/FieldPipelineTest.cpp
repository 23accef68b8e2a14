// The field phases through the library's calling interface.
#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <array>

#include "TestMeshes.h"
#include "retopology/include/Interface.h"
#include "retopology/include/Progress.h"
#include "retopology/include/State.h"
#include "retopology/include/UtilMetadata.h"
#include "retopology/include/UtilTime.h"
#include "retopology/include/UtilTopoMeshIterator.h"
#include "retopology/include/WaveLengthBoundsDetection.h"
#include "tests/TestProcess.h"

using namespace Retopo;

namespace {
std::string g_log;
void captureLog(const char* text) { g_log += text; }

class FieldPipeline : public ::testing::Test {
protected:
    void SetUp() override
    {
        StageHooks::instance() = StageHooks();
        registerFieldStages();
        g_log.clear();
        RetopoLog::m_pLogCallback = captureLog;
        Progress::s_instance.setCallback(nullptr);
    }
    void TearDown() override
    {
        RetopoLog::m_pLogCallback = nullptr;
        Progress::s_instance.setCallback(nullptr);
    }
};

Parameters smallRun(float faces)
{
    Parameters p;
    p.fTargetFaceCount = faces;
    p.bTessellate = false;
    p.fReservedRatio = 0.05f;
    return p;
}

int eulerCharacteristic(const std::vector<std::vector<int>>& faces, int vertices)
{
    std::set<std::pair<int, int>> edges;
    for (auto& f : faces)
        for (size_t i = 0; i < f.size(); ++i) edges.insert({std::min(f[i], f[(i + 1) % f.size()]), std::max(f[i], f[(i + 1) % f.size()])});
    return vertices - static_cast<int>(edges.size()) + static_cast<int>(faces.size());
}

std::vector<std::vector<int>> facesOf(const Interface& itf)
{
    std::vector<std::vector<int>> out(itf.getNumFaces());
    for (int f = 0; f < itf.getNumFaces(); ++f)
        for (int j = 0; j < itf.getFaceSize(f); ++j) out[f].push_back(itf.getFaceCorner(f, j));
    return out;
}

void writeObj(const std::string& path, const std::vector<std::array<double, 3>>& points, const std::vector<std::vector<int>>& faces)
{
    std::ofstream out(path);
    for (auto& p : points) out << "v " << p[0] << " " << p[1] << " " << p[2] << "\n";
    for (auto& f : faces) {
        out << "f";
        for (int c : f) out << " " << c + 1;
        out << "\n";
    }
}

std::vector<float> waveValues(const Interface& itf)
{
    std::vector<float> out;
    for (auto v = itf.state()->m_pMesh->firstVertex(); !v.isNull(); v = v.next()) out.push_back(getVertexScalar(v));
    return out;
}

int localExtrema(kxGeom::TopoMesh* mesh)
{
    int count = 0;
    for (auto v = mesh->firstVertex(); !v.isNull(); v = v.next()) {
        kx::vector<kxGeom::TopoMeshVertex> ring;
        kx::vector<kxGeom::TopoMeshEdge> spokes;
        getOneRing(v, ring, spokes);
        const float s = getVertexScalar(v);
        bool above = true, below = true;
        for (auto& w : ring) {
            const float t = getVertexScalar(w);
            above = above && (s > t || (s == t && v < w));
            below = below && (s < t || (s == t && w < v));
        }
        count += above || below;
    }
    return count;
}

std::string checksumLine()
{
    const size_t at = g_log.rfind("Wave checksum: ");
    return at == std::string::npos ? std::string() : g_log.substr(at, g_log.find('\n', at) - at);
}

} // namespace

TEST_F(FieldPipeline, TriangulatedWorkingMeshKeepsTopologyAndShape)
{
    struct Case {
        const char* name;
        testmesh::Mesh mesh;
        float relativeSize;
    };
    const Case cases[] = {{"torus", testmesh::torus(1.0, 0.4, 24, 8), 0.05f},
                          {"cylinder", testmesh::cylinder(1.0, 2.0, 16, 4), 0.05f},
                          {"bumpy", testmesh::noisyBumpySphere(2), 0.04f}};
    // the working meshes and inputs written for the judge, in case order
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<const Case*> judged;
    auto triangulate = [&](const Case& c) {
        Interface itf;
        testmesh::loadInto(c.mesh, itf);
        Parameters p;
        p.fMinLengthRatio = c.relativeSize;
        itf.setParameters(p);
        ASSERT_TRUE(itf.process(4)) << c.name;
        const auto faces = facesOf(itf);
        EXPECT_GT(faces.size(), c.mesh.triangles.size()) << c.name; // refined
        std::map<std::pair<int, int>, int> edgeFaces;
        for (auto& f : faces) {
            ASSERT_EQ(f.size(), 3u) << c.name;
            for (int i = 0; i < 3; ++i) ++edgeFaces[{std::min(f[i], f[(i + 1) % 3]), std::max(f[i], f[(i + 1) % 3])}];
        }
        for (auto& kv : edgeFaces) ASSERT_LE(kv.second, 2) << c.name;
        std::vector<std::vector<int>> inputFaces;
        for (auto& t : c.mesh.triangles) inputFaces.push_back({t[0], t[1], t[2]});
        EXPECT_EQ(eulerCharacteristic(faces, itf.getNumVertices()), eulerCharacteristic(inputFaces, c.mesh.points.size())) << c.name;
        std::vector<std::array<double, 3>> points;
        for (int i = 0; i < itf.getNumVertices(); ++i)
            points.push_back({itf.getVertexPositionX(i), itf.getVertexPositionY(i), itf.getVertexPositionZ(i)});
        const std::string a = std::string(MW_BINARY_DIR) + "/working_" + c.name + ".obj";
        const std::string b = std::string(MW_BINARY_DIR) + "/input_" + c.name + ".obj";
        writeObj(a, points, faces);
        writeObj(b, c.mesh.points, inputFaces);
        files.push_back({a, b});
        judged.push_back(&c);
    };
    // a fatal failure ends the cases there; the ones before it are still judged
    for (const Case& c : cases) {
        triangulate(c);
        if (HasFatalFailure()) break;
    }
    // A square 0.25 above a copy of itself goes first: its known distance shows the judge's
    // answers in the order of the files.
    const testmesh::Mesh square = testmesh::plane(1.0, 4);
    std::vector<std::array<double, 3>> raised = square.points;
    for (auto& q : raised) q[2] = 0.25;
    std::vector<std::vector<int>> squareFaces;
    for (auto& t : square.triangles) squareFaces.push_back({t[0], t[1], t[2]});
    const std::string raisedFile = std::string(MW_BINARY_DIR) + "/working_raised_square.obj";
    const std::string squareFile = std::string(MW_BINARY_DIR) + "/input_square.obj";
    writeObj(raisedFile, raised, squareFaces);
    writeObj(squareFile, square.points, squareFaces);
    files.insert(files.begin(), {raisedFile, squareFile});
    std::vector<double> distances = testmesh::judgedOneSidedDistances(files);
    std::remove(raisedFile.c_str());
    std::remove(squareFile.c_str());
    files.erase(files.begin());
    const double known = distances.front();
    distances.erase(distances.begin());
    if (known >= 0) {
        EXPECT_NEAR(known, 0.25, 1e-6) << "the judge's answers are out of order";
    }
    for (size_t i = 0; i < files.size(); ++i) {
        const Case& c = *judged[i];
        if (distances[i] < 0) {
            if (std::getenv("CI") && std::string(std::getenv("CI")) == "true") ADD_FAILURE() << "open3d judge missing";
            else std::printf("open3d judge missing: distance check skipped\n");
        } else {
            EXPECT_LT(distances[i], 0.005 * testmesh::diagonal(c.mesh)) << c.name;
        }
        std::remove(files[i].first.c_str());
        std::remove(files[i].second.c_str());
    }
}

TEST_F(FieldPipeline, LongQuadsAreCutAcrossAndTriangulated)
{
    Interface itf;
    // Two rows of quads five times longer than wide.
    const int n = 6;
    itf.setNumVertices(3 * (n + 1));
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i <= n; ++i) itf.setVertexPosition(r * (n + 1) + i, static_cast<float>(i), 5.0f * r, 0.0f);
    itf.setNumFaces(2 * n);
    for (int r = 0; r < 2; ++r)
        for (int i = 0; i < n; ++i) {
            const int a = r * (n + 1) + i;
            itf.setQuadCorners(r * n + i, a, a + 1, a + n + 2, a + n + 1);
        }
    Parameters p;
    p.bSplitLongEdges = false; // only the long-quad cut, then the big-face strategy
    p.fMinLengthRatio = 0.5f;
    itf.setParameters(p);
    ASSERT_TRUE(itf.process(4));
    const auto faces = facesOf(itf);
    for (auto& f : faces) EXPECT_EQ(f.size(), 3u);
    EXPECT_GT(itf.getNumVertices(), 3 * (n + 1)); // the long sides were cut
    EXPECT_EQ(eulerCharacteristic(faces, itf.getNumVertices()), 1);
}

TEST_F(FieldPipeline, PrincipalDirectionsOnPlaneAndCylinder)
{
    {
        Interface itf;
        testmesh::loadInto(testmesh::plane(1.0, 10), itf);
        itf.setParameters(smallRun(50));
        ASSERT_TRUE(itf.process(9));
        for (auto v = itf.state()->m_pMesh->firstVertex(); !v.isNull(); v = v.next()) {
            float k1, k2;
            getVertexPrincipleCurvatures(v, &k1, &k2);
            EXPECT_EQ(k1, 0.0f);
            EXPECT_EQ(k2, 0.0f);
            EXPECT_EQ(getVertexLocalHoleRadius(v), -1.0f);
        }
    }
    {
        Interface itf;
        testmesh::loadInto(testmesh::cylinder(1.0, 2.0, 96, 48), itf);
        Parameters p = smallRun(50);
        p.fReservedRatio = 0.04f;
        itf.setParameters(p);
        ASSERT_TRUE(itf.process(9));
        int checked = 0, good = 0;
        for (auto v = itf.state()->m_pMesh->firstVertex(); !v.isNull(); v = v.next()) {
            if (v.point().z < 0.4 || v.point().z > 1.6) continue;
            float kmax, kmin;
            getVertexPrincipleCurvatures(v, &kmax, &kmin);
            kxLinear::Vector d1, d2;
            getVertexPrincipleDirections(v, d1, d2);
            ++checked;
            good += std::fabs(kmin) < 0.1 * std::fabs(kmax) && std::fabs(d2.normalized().z) > std::cos(10 * M_PI / 180);
        }
        EXPECT_GE(good, checked * 95 / 100);
    }
}

TEST_F(FieldPipeline, WaveFieldIsFiniteAndHasAboutTheTargetedExtrema)
{
    struct Case {
        const char* name;
        testmesh::Mesh mesh;
        float faces;
    };
    const Case cases[] = {{"icosphere", testmesh::icosphere(3), 150}, {"torus", testmesh::torus(1.0, 0.4, 48, 16), 150}};
    for (const Case& c : cases) {
        Interface itf;
        testmesh::loadInto(c.mesh, itf);
        itf.setParameters(smallRun(c.faces));
        ASSERT_TRUE(itf.process(27)) << c.name;
        EXPECT_EQ(itf.currentPhase(), 27);
        for (float s : waveValues(itf)) ASSERT_TRUE(std::isfinite(s)) << c.name;
        const int extrema = localExtrema(itf.state()->m_pMesh);
        EXPECT_GE(extrema, c.faces / 2) << c.name;
        EXPECT_LE(extrema, c.faces * 2) << c.name;
        EXPECT_FALSE(checksumLine().empty());
    }
}

TEST_F(FieldPipeline, SameWaveForOneAndEightThreadsAndForRepeatedRuns)
{
    auto run = [](int threads) {
        omp_set_num_threads(threads);
        g_log.clear();
        Interface itf;
        testmesh::loadInto(testmesh::noisyBumpySphere(2), itf);
        itf.setParameters(smallRun(60));
        EXPECT_TRUE(itf.process(27));
        return std::make_pair(checksumLine(), waveValues(itf));
    };
    const auto one = run(1);
    const auto eight = run(8);
    const auto again = run(8);
    omp_set_num_threads(omp_get_num_procs());
    EXPECT_FALSE(one.first.empty());
    EXPECT_EQ(one.first, eight.first);
    EXPECT_EQ(one.second, eight.second);
    EXPECT_EQ(eight.first, again.first);
    EXPECT_EQ(eight.second, again.second);
}

// Made curl free along the direction field of a rough surface, the sizes of a finer scanned sphere
// used to ask for an eighth fewer faces than the sizes asked for (the field twists with what the
// smoothing left of the noise), and its quad layout came out a tenth short of the target. The
// faces a cube's corners add are the shape's and stay.
TEST_F(FieldPipeline, CurlFreeSizesOfARoughSurfaceAskForNoFewerFaces)
{
    struct Case {
        const char* name;
        testmesh::Mesh mesh;
        float faces;
        double atLeast; // of the faces asked for
    };
    const Case cases[] = {
        {"scanned sphere", testmesh::withScanNoise(testmesh::uvSphere(50, 80, 160), 1.5, 23), 2000, 1.0},
        {"cube", testmesh::cube(8), 100, 1.2},
    };
    for (const Case& c : cases) {
        Interface itf;
        testmesh::loadInto(c.mesh, itf);
        Parameters p; // as the quad export gives them
        p.fTargetFaceCount = c.faces;
        p.fTargetEdgeLength = static_cast<float>(std::sqrt(testmesh::area(c.mesh) / c.faces));
        itf.setParameters(p);
        ASSERT_TRUE(itf.process(13)) << c.name;
        ASSERT_TRUE(itf.state()->m_parameters.bRoughSurface) << c.name << " was not taken for rough";
        const double asked = FaceCountOfWaveLengths(itf.state()->m_pMesh);
        ASSERT_TRUE(itf.process(20)) << c.name;
        const double given = FaceCountOfWaveLengths(itf.state()->m_pMesh);
        std::printf("%s: curl free sizes ask for %.0f faces, the sizes before them %.0f\n", c.name, given, asked);
        EXPECT_GE(given, (c.atLeast - 1e-3) * asked) << c.name;
    }
}

namespace {
int g_phase20Calls = 0;
bool cancelAtFirstSizeFieldPoint(float)
{
    if (Progress::s_instance.phase() != 20) return false;
    return ++g_phase20Calls == 2; // the first call announces the phase, the second is its first point
}
} // namespace

TEST_F(FieldPipeline, CancelledSizeFieldLeavesSizesAndResumes)
{
    // The same calls without the cancellation (the scan after phase 19 hands sizes
    // derived from the wave lengths to phase 20 in both runs).
    Interface reference;
    testmesh::loadInto(testmesh::noisyBumpySphere(2), reference);
    reference.setParameters(smallRun(60));
    ASSERT_TRUE(reference.process(19));
    g_log.clear();
    ASSERT_TRUE(reference.process(27));
    const std::string expected = checksumLine();

    Interface itf;
    testmesh::loadInto(testmesh::noisyBumpySphere(2), itf);
    itf.setParameters(smallRun(60));
    ASSERT_TRUE(itf.process(19));
    std::vector<double> before;
    for (auto e = itf.state()->m_pMesh->firstEdge(); !e.isNull(); e = e.next()) {
        double s1, s2;
        getEdgeSizes(e, &s1, &s2);
        before.push_back(s1);
        before.push_back(s2);
    }
    g_phase20Calls = 0;
    itf.setProgressCallback(cancelAtFirstSizeFieldPoint);
    EXPECT_FALSE(itf.process(27));
    EXPECT_EQ(itf.currentPhase(), 19);
    std::vector<double> after;
    for (auto e = itf.state()->m_pMesh->firstEdge(); !e.isNull(); e = e.next()) {
        double s1, s2;
        getEdgeSizes(e, &s1, &s2);
        after.push_back(s1);
        after.push_back(s2);
    }
    EXPECT_EQ(before, after);
    itf.setProgressCallback(nullptr);
    g_log.clear();
    ASSERT_TRUE(itf.process(27));
    EXPECT_EQ(checksumLine(), expected);
}

TEST_F(FieldPipeline, BadInputEndsThePhaseWithAMessage)
{
    {
        Interface itf;
        testmesh::loadInto(testmesh::icosphere(1), itf);
        Parameters p = smallRun(0.5f);
        itf.setParameters(p);
        EXPECT_FALSE(itf.process(13));
        EXPECT_EQ(itf.currentPhase(), 12);
        EXPECT_NE(g_log.find("Target face count"), std::string::npos);
    }
    {
        Interface itf;
        testmesh::Mesh m = testmesh::icosphere(1);
        testmesh::loadInto(m, itf);
        itf.setVertexPosition(3, NAN, 0, 0);
        itf.setParameters(smallRun(50));
        RetopoError* error = nullptr;
        try {
            EXPECT_FALSE(itf.process(9));
        } catch (RetopoError* e) {
            error = e;
        }
        EXPECT_LT(itf.currentPhase(), 9);
        if (error) {
            EXPECT_NE(std::string(error->message()).find("Invalid vertex position"), std::string::npos);
            delete error;
        } else {
            EXPECT_NE(g_log.find("Invalid vertex position"), std::string::npos);
        }
    }
}

TEST_F(FieldPipeline, SmoothedTorusFieldFollowsTheAnalyticFrame)
{
    Interface itf;
    testmesh::loadInto(testmesh::torus(1.0, 0.4, 96, 32), itf);
    Parameters p = smallRun(150);
    p.fReservedRatio = 0.03f;
    itf.setParameters(p);
    ASSERT_TRUE(itf.process(10));
    // The smoothing turns the field a little towards the smoothest cross near the outer
    // equator; nowhere by 15 degrees.
    int total = 0, aligned = 0, near = 0;
    for (auto v = itf.state()->m_pMesh->firstVertex(); !v.isNull(); v = v.next(), ++total) {
        const kxLinear::Point q = v.point();
        const double rho = std::sqrt(q.x * q.x + q.y * q.y);
        const kxLinear::Vector ring(-q.y / rho, q.x / rho, 0); // the frame is (tube, ring) up to quarter turns
        kxLinear::Vector d1, d2;
        getVertexPrincipleDirections(v, d1, d2);
        const double c = std::fabs(d1.normalized() * ring);
        const double offQuarter = std::min(std::acos(std::min(1.0, c)), std::asin(std::min(1.0, c))) * 180 / M_PI;
        aligned += offQuarter < 10;
        near += offQuarter < 15;
    }
    EXPECT_GE(aligned, total * 80 / 100);
    EXPECT_GE(near, total * 99 / 100);
}

TEST_F(FieldPipeline, FeatureWavePathOnAnOpenSurface)
{
    Interface itf;
    testmesh::loadInto(testmesh::cylinder(1.0, 2.0, 32, 12), itf);
    Parameters p = smallRun(80);
    p.bWaveOnFeatures = true;
    itf.setParameters(p);
    ASSERT_TRUE(itf.process(27));
    int laid = 0;
    for (auto v = itf.state()->m_pMesh->firstVertex(); !v.isNull(); v = v.next()) {
        const float s = getVertexScalar(v);
        ASSERT_TRUE(std::isfinite(s));
        EXPECT_LE(std::fabs(s), 1.0f);
        laid += v.onBoundary() && getVertexMark(v);
    }
    EXPECT_GT(laid, 0); // the rims carry the laid curve wave
    EXPECT_FALSE(checksumLine().empty());
}
