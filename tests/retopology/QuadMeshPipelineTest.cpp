#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "TestMeshes.h"
#include "retopology/include/Interface.h"
#include "retopology/include/MappingImp.h"
#include "retopology/include/Parameterization.h"
#include "retopology/include/Parameters.h"
#include "retopology/include/ProcessMSC.h"
#include "retopology/include/Progress.h"
#include "retopology/include/State.h"
#include "retopology/include/UtilMetadata.h"
#include "retopology/include/UtilTime.h"

using namespace Retopo;

namespace {

struct PipelineSurface {
    const char* name;
    testmesh::Mesh mesh;
    int chi;
    float target;
    bool countNearTarget;
};

PipelineSurface pipelineSurface(int i)
{
    switch (i) {
    case 0: return {"icosphere", testmesh::icosphere(4), 2, 100, true};
    case 1: return {"torus", testmesh::torus(1.0, 0.4, 80, 32), 0, 100, true};
    default: return {"noisy", testmesh::noisyBumpySphere(4), 2, 100, false}; // curvature shortens the waves
    }
}

Parameters untessellated(float target)
{
    Parameters p;
    p.fTargetFaceCount = target;
    p.bTessellate = false; // keeps the working mesh at the generated size
    return p;
}

using testmesh::FinalMesh;
using testmesh::readBack;

FinalMesh run(const PipelineSurface& s)
{
    registerLayoutStages();
    registerParameterizationStages();
    Interface itf;
    testmesh::loadInto(s.mesh, itf);
    itf.setParameters(untessellated(s.target));
    EXPECT_TRUE(itf.process(62)) << s.name;
    return readBack(itf);
}

class QuadMeshPipeline : public ::testing::TestWithParam<int> {};

TEST_P(QuadMeshPipeline, FinalQuadMeshIsAClosedConsistentLayout)
{
    PipelineSurface s = pipelineSurface(GetParam());
    registerLayoutStages();
    registerParameterizationStages();
    Interface itf;
    testmesh::loadInto(s.mesh, itf);
    itf.setParameters(untessellated(s.target));
    ASSERT_TRUE(itf.process(62)) << s.name;
    EXPECT_EQ(itf.currentPhase(), 62);
    const FinalMesh m = readBack(itf);
    ASSERT_GT(m.faces.size(), 0u);
    std::set<std::pair<int, int>> directed;
    std::vector<int> valence(m.positions.size(), 0);
    for (const auto& f : m.faces) {
        ASSERT_EQ(f.size(), 4u);
        EXPECT_EQ(std::set<int>(f.begin(), f.end()).size(), 4u) << s.name;
        for (int j = 0; j < 4; ++j) {
            ASSERT_GE(f[j], 0);
            ASSERT_LT(f[j], static_cast<int>(m.positions.size()));
            EXPECT_TRUE(directed.insert({f[j], f[(j + 1) % 4]}).second) << s.name << ": a directed edge twice";
            ++valence[f[j]];
        }
    }
    for (const auto& e : directed) EXPECT_TRUE(directed.count({e.second, e.first})) << s.name << ": an open edge";
    const int V = static_cast<int>(m.positions.size()), E = static_cast<int>(directed.size()) / 2, F = static_cast<int>(m.faces.size());
    EXPECT_EQ(V - E + F, s.chi) << s.name;
    int defect = 0;
    for (int k : valence) {
        EXPECT_GT(k, 0) << s.name << ": a vertex no quad uses";
        defect += 4 - k;
    }
    EXPECT_EQ(defect, 4 * s.chi);
    if (s.countNearTarget) {
        EXPECT_GE(F, s.target / 2);
        EXPECT_LE(F, s.target * 2);
    }
    if (GetParam() == 0) {
        for (const auto& p : m.positions) EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 1.0, 0.005);
    }

    // The working mesh carries the parameterization: every vertex in a cell's square.
    State* st = itf.state();
    ASSERT_NE(st->m_pParameterization, nullptr);
    const int cells = static_cast<int>(st->m_pParameterization->cells.size());
    EXPECT_EQ(cells, F);
    std::vector<int> perCell(cells, 0);
    for (auto v = st->m_pMesh->firstVertex(); !v.isNull(); v = v.next()) {
        const int c = getVertexCellIndex(v);
        ASSERT_GE(c, 0);
        ASSERT_LT(c, cells);
        ++perCell[c];
        EXPECT_GE(getVertexCellU(v), 0.0f);
        EXPECT_LE(getVertexCellU(v), 1.0f);
        EXPECT_GE(getVertexCellV(v), 0.0f);
        EXPECT_LE(getVertexCellV(v), 1.0f);
    }
    int empty = 0;
    for (int k : perCell) empty += k == 0;
    EXPECT_LT(empty, cells / 10 + 1) << s.name;
    EXPECT_EQ(st->m_parameters.nRefineMode, 0); // the refinement switched the transition mode
}

INSTANTIATE_TEST_SUITE_P(Surfaces, QuadMeshPipeline, ::testing::Values(0, 1, 2));

// Flat faces meeting at sharp edges.
// Every directed edge once and with its twin, and V - E + F = 2.
void expectClosedSphere(const FinalMesh& m)
{
    ASSERT_GT(m.faces.size(), 0u);
    std::set<std::pair<int, int>> directed;
    for (const auto& f : m.faces)
        for (size_t j = 0; j < f.size(); ++j)
            EXPECT_TRUE(directed.insert({f[j], f[(j + 1) % f.size()]}).second) << "a directed edge twice";
    for (const auto& e : directed) EXPECT_TRUE(directed.count({e.second, e.first})) << "an open edge " << e.first << "-" << e.second;
    const int V = static_cast<int>(m.positions.size()), E = static_cast<int>(directed.size()) / 2, F = static_cast<int>(m.faces.size());
    EXPECT_EQ(V - E + F, 2);
}

FinalMesh cubeResult()
{
    registerLayoutStages();
    registerParameterizationStages();
    Interface itf;
    testmesh::loadInto(testmesh::cube(8), itf);
    itf.setParameters(untessellated(60));
    EXPECT_TRUE(itf.process(62));
    return readBack(itf);
}

// One run of the cube: quads on its surface covering each face, and a closed mesh. The
// missing-path repair refines next to a saddle of the cube and must go on from the wedge's new
// deepest vertex.
TEST(QuadMeshPipeline, CubeGivesAClosedQuadMeshOnItsSurfaceCoveringEachFace)
{
    const FinalMesh m = cubeResult();
    expectClosedSphere(m);
    ASSERT_GT(m.faces.size(), 0u);
    std::set<std::pair<int, int>> directed;
    int onFace[3][2] = {};
    for (const auto& f : m.faces) {
        ASSERT_EQ(f.size(), 4u);
        EXPECT_EQ(std::set<int>(f.begin(), f.end()).size(), 4u);
        std::array<double, 3> centre{};
        for (int j = 0; j < 4; ++j) {
            ASSERT_GE(f[j], 0);
            ASSERT_LT(f[j], static_cast<int>(m.positions.size()));
            EXPECT_TRUE(directed.insert({f[j], f[(j + 1) % 4]}).second) << "a directed edge twice";
            for (int k = 0; k < 3; ++k) centre[k] += m.positions[f[j]][k] / 4;
        }
        for (int k = 0; k < 3; ++k)
            if (std::fabs(std::fabs(centre[k]) - 1) < 0.02) ++onFace[k][centre[k] > 0];
    }
    for (int k = 0; k < 3; ++k)
        for (int side = 0; side < 2; ++side) EXPECT_GT(onFace[k][side], 0) << "axis " << k << " side " << side;
    for (const auto& p : m.positions) // on the surface: one coordinate at +-1, none beyond
        EXPECT_NEAR(std::max({std::fabs(p[0]), std::fabs(p[1]), std::fabs(p[2])}), 1.0, 0.01);
}

const auto segmentDistance = testmesh::distanceToSegment;

std::array<double, 3> asDouble(const std::array<float, 3>& p) { return {p[0], p[1], p[2]}; }

using testmesh::cubeEdges;
using CubeEdge = testmesh::Segment;

const int kCurveSteps = 8;

// Loads the cube and gives each of its edges as an open curve with a point on every lattice
// vertex along it, each on a triangle with a side on the edge (marks 2, 3, ...).
void loadCubeWithEdgeCurves(Interface& itf, const testmesh::Mesh& cube, const std::vector<CubeEdge>& edges)
{
    testmesh::loadInto(cube, itf);
    itf.setNumFeatureCurves(static_cast<int>(edges.size()));
    for (size_t c = 0; c < edges.size(); ++c) {
        const std::vector<testmesh::TrianglePoint> points = testmesh::pointsAlong(cube, edges[c], kCurveSteps);
        ASSERT_EQ(points.size(), static_cast<size_t>(kCurveSteps + 1));
        itf.setFeatureCurveSize(static_cast<int>(c), kCurveSteps + 1, false, static_cast<int>(c) + 2);
        for (int k = 0; k <= kCurveSteps; ++k) {
            const testmesh::TrianglePoint& tp = points[k];
            itf.setFeatureCurvePointOnTriangle(static_cast<int>(c), k, static_cast<unsigned>(tp.face), static_cast<float>(tp.u),
                                               static_cast<float>(tp.v), static_cast<float>(tp.p[0]), static_cast<float>(tp.p[1]),
                                               static_cast<float>(tp.p[2]));
        }
    }
}

// The twelve edges of the cube given as curves: a closed quad mesh, each curve followed by a
// chain of quad edges from corner to corner.
TEST(QuadMeshPipeline, CubeEdgesGivenAsCurvesAreFollowedByQuadEdges)
{
    const testmesh::Mesh cube = testmesh::cube(8);
    const double tolerance = 0.005 * testmesh::diagonal(cube);
    const std::vector<CubeEdge> edges = cubeEdges();
    const int steps = kCurveSteps;
    registerLayoutStages();
    registerParameterizationStages();
    Interface itf;
    loadCubeWithEdgeCurves(itf, cube, edges);
    itf.setParameters(untessellated(60));
    ASSERT_TRUE(itf.process(62));
    const FinalMesh m = readBack(itf);
    expectClosedSphere(m);
    std::set<std::pair<int, int>> quadEdges;
    for (const auto& f : m.faces) {
        ASSERT_EQ(f.size(), 4u);
        for (int j = 0; j < 4; ++j) quadEdges.insert(std::minmax(f[j], f[(j + 1) % 4]));
    }
    for (size_t c = 0; c < edges.size(); ++c) {
        const CubeEdge& e = edges[c];
        // quad edges lying along the curve, and the nodes at its two ends
        std::map<int, std::vector<int>> along;
        for (const auto& q : quadEdges) {
            const auto a = asDouble(m.positions[q.first]), b = asDouble(m.positions[q.second]);
            if (segmentDistance(a, e.from, e.to) < tolerance && segmentDistance(b, e.from, e.to) < tolerance) {
                along[q.first].push_back(q.second);
                along[q.second].push_back(q.first);
            }
        }
        auto nodeNear = [&](const std::array<double, 3>& p) {
            for (const auto& n : along)
                if (segmentDistance(asDouble(m.positions[n.first]), p, p) < tolerance) return n.first;
            return -1;
        };
        const int start = nodeNear(e.from), end = nodeNear(e.to);
        ASSERT_GE(start, 0) << "curve " << c << ": no quad edge leaves its first end";
        ASSERT_GE(end, 0) << "curve " << c << ": no quad edge reaches its last end";
        // the chain from end to end, and every curve point near it
        std::map<int, int> previous{{start, start}};
        std::vector<int> open{start};
        while (!open.empty() && !previous.count(end)) {
            const int n = open.back();
            open.pop_back();
            for (int w : along[n])
                if (previous.emplace(w, n).second) open.push_back(w);
        }
        ASSERT_TRUE(previous.count(end)) << "curve " << c << ": the quad edges along it break off";
        std::vector<int> chain{end};
        while (chain.back() != start) chain.push_back(previous[chain.back()]);
        for (int k = 0; k <= steps; ++k) {
            std::array<double, 3> p;
            for (int j = 0; j < 3; ++j) p[j] = e.from[j] + (e.to[j] - e.from[j]) * k / steps;
            double best = 1e30;
            for (size_t i = 0; i + 1 < chain.size(); ++i)
                best = std::min(best, segmentDistance(p, asDouble(m.positions[chain[i]]), asDouble(m.positions[chain[i + 1]])));
            EXPECT_LT(best, tolerance) << "curve " << c << " point " << k;
        }
    }
}

// Tessellated, the cube's size field is a least-squares system of 608,604 unknowns that LU
// cannot factor. Slow: the Cholesky solve took 14 CPU-minutes (25 minutes on a loaded machine).
TEST(QuadMeshPipeline, DISABLED_TessellatedCubeSolvesItsSizeField)
{
    registerLayoutStages();
    registerParameterizationStages();
    Interface itf;
    testmesh::loadInto(testmesh::cube(8), itf);
    Parameters p = untessellated(60);
    p.bTessellate = true;
    itf.setParameters(p);
    EXPECT_TRUE(itf.process(20));
    EXPECT_EQ(itf.currentPhase(), 20);
}

Interface* g_itf = nullptr;
bool g_cancelAt40 = false;

TEST(QuadMeshPipeline, RepeatableAcrossThreadCountsAndAfterCancellation)
{
    const PipelineSurface s = pipelineSurface(1);
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    const FinalMesh single = run(s);
    omp_set_num_threads(8);
    const FinalMesh eight = run(s);
    const FinalMesh again = run(s);
    omp_set_num_threads(threads);
    EXPECT_TRUE(single == eight);
    EXPECT_TRUE(eight == again);
    // the cube's missing-path repair takes many regions with several saddles each
    const FinalMesh cube = cubeResult();
    EXPECT_TRUE(cubeResult() == cube) << "a second cube run in the process differs";

    Interface itf;
    testmesh::loadInto(s.mesh, itf);
    itf.setParameters(untessellated(s.target));
    g_itf = &itf;
    g_cancelAt40 = true;
    itf.setProgressCallback([](float) {
        if (g_cancelAt40 && g_itf->state()->m_phase == 40) {
            g_cancelAt40 = false;
            return true;
        }
        return false;
    });
    EXPECT_FALSE(itf.process(62));
    EXPECT_EQ(itf.currentPhase(), 39);
    EXPECT_TRUE(itf.process(62));
    itf.setProgressCallback(nullptr);
    g_itf = nullptr;
    EXPECT_TRUE(readBack(itf) == eight);
}

// The long steps move the bar as they work: the wave solve and the two parameterization solves
// each report rising fractions while they run, and the run's fractions never go back.
TEST(QuadMeshPipeline, LongStepsReportProgressAsTheyWork)
{
    const PipelineSurface s = pipelineSurface(1);
    static std::map<int, std::set<float>> seen; // by the phase running when reported
    static float last;
    static bool backwards;
    seen.clear();
    last = -1;
    backwards = false;
    Interface itf;
    testmesh::loadInto(s.mesh, itf);
    itf.setParameters(untessellated(s.target));
    itf.setProgressCallback([](float f) {
        seen[Progress::s_instance.phase()].insert(f);
        backwards = backwards || f < last;
        last = f;
        return false;
    });
    ASSERT_TRUE(itf.process(62));
    itf.setProgressCallback(nullptr);
    EXPECT_FALSE(backwards);
    for (int phase : {27, 57, 59}) {
        EXPECT_GE(seen[phase].size(), 3u) << "phase " << phase << " reports no progress of its own";
        if (!seen[phase].empty() && !seen[phase + 1].empty())
            EXPECT_LE(*seen[phase].rbegin(), *seen[phase + 1].begin()) << "phase " << phase;
    }
}

// ---- transitions and relocation on hand-made cells ----

struct TwoCells {
    State state;
    Parameterization p{&state};
    std::vector<kxGeom::TopoMeshVertex> v;
    TwoCells()
    {
        state.m_pMesh = new kxGeom::TopoMesh;
        testmesh::buildTopoMesh(testmesh::plane(2.0, 2), *state.m_pMesh, &v);
        int id = 0;
        for (auto w = state.m_pMesh->firstVertex(); !w.isNull(); w = w.next()) setVertexID(w, id++);
        state.m_parameters.nRefineMode = 0;
        p.cells.resize(2);
        for (int c = 0; c < 2; ++c) {
            p.cells[c].index = c;
            for (int k = 0; k < 4; ++k) p.cells[c].cornerValences[k] = 4;
        }
        // cell 1 lies across side 1 of cell 0; they meet through cell 1's side 3
        p.cells[0].sides[1].adjacentCell = 1;
        p.cells[0].sides[1].transition.set(0, 1);
        p.cells[1].sides[3].adjacentCell = 0;
        p.cells[1].sides[3].transition.set(0, 3);
        p.locked.assign(9, false);
    }
};

TEST(Transitions, AffineTransformTable)
{
    struct Row {
        int rotation, translation;
        double u, v;
    } rows[] = {{0, -1, 0.25, 0.1}, {1, -1, 0.9, 0.25}, {2, -1, 0.75, 0.9}, {3, -1, 0.1, 0.75},
                {0, 0, 0.25, -0.9}, {0, 1, 1.25, 0.1},  {0, 2, 0.25, 1.1},  {0, 3, -0.75, 0.1}};
    for (const Row& r : rows) {
        AffineTransform t;
        t.set(r.rotation, r.translation);
        double u, v;
        t.apply(0.25, 0.1, u, v);
        EXPECT_NEAR(u, r.u, 1e-12) << r.rotation << " " << r.translation;
        EXPECT_NEAR(v, r.v, 1e-12) << r.rotation << " " << r.translation;
    }
    AffineTransform quarter, shift, both;
    quarter.setRotation(1);
    shift.set(0, 1);
    both = quarter * shift; // rotate first, then shift
    double u, v;
    both.apply(0.25, 0.1, u, v);
    EXPECT_NEAR(u, 1.9, 1e-12);
    EXPECT_NEAR(v, 0.25, 1e-12);
    AffineTransform untouched;
    untouched.setRotation(7);
    untouched.addTranslation(9);
    untouched.apply(0.25, 0.1, u, v);
    EXPECT_EQ(u, 0.25);
    EXPECT_EQ(v, 0.1);
}

TEST(Transitions, InverseBilinearCoordinates)
{
    kxLinear::Point p(0.3, 0.7, 0);
    relocate2DQuad(p, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0});
    EXPECT_NEAR(p.x, 0.3, 1e-9);
    EXPECT_NEAR(p.y, 0.7, 1e-9);
    // a skewed quad: the bilinear map of (0.25, 0.5) comes back
    const kxLinear::Point a(0, 0, 0), b(2, 0.2, 0), c(0.3, 1, 0), d(2.5, 1.5, 0);
    const double s = 0.25, t = 0.5;
    kxLinear::Point q = a * ((1 - s) * (1 - t)) + b * (s * (1 - t)) + c * ((1 - s) * t) + d * (s * t);
    relocate2DQuad(q, a, b, c, d);
    EXPECT_NEAR(q.x, s, 1e-5);
    EXPECT_NEAR(q.y, t, 1e-5);
    // a parallelogram (no bilinear term) takes the linear branch; the quad relocation
    // hands it the edge with the larger x extent second, as here
    const kxLinear::Vector r = resolveEquation({-0.5, -0.25, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 0});
    EXPECT_NEAR(r.x, 0.25, 1e-12);
    EXPECT_NEAR(r.y, 0.5, 1e-12);
}

TEST(Transitions, AcrossOneSideOfRegularCells)
{
    TwoCells t;
    double u = 0.5, v = 0.5;
    t.p.cells[0].transformFromAdjacentCell(&t.p, 1, u, v);
    EXPECT_NEAR(u, 1.5, 1e-6);
    EXPECT_NEAR(v, 0.5, 1e-6);

    kxGeom::TopoMeshVertex w = t.v[4];
    setVertexCellIndex(w, 1);
    setVertexCellU(w, 0.5f);
    setVertexCellV(w, 0.5f);
    CellInfo::TransformedVertex tv;
    tv.vertex = w;
    EXPECT_EQ(t.p.cells[0].getUnlockedTransition(&t.p, tv, 0, -1), 1);
    double tu, tvv;
    tv.transform.apply(0.5, 0.5, tu, tvv);
    EXPECT_NEAR(tu, 1.5, 1e-12);
    EXPECT_NEAR(tvv, 0.5, 1e-12);
    // its own cell: identity and its own coordinates
    CellInfo::TransformedVertex own;
    own.vertex = w;
    EXPECT_EQ(t.p.cells[1].getUnlockedTransition(&t.p, own, 0, -1), 0);
    EXPECT_EQ(own.u, 0.5);
    // a locked vertex enters as a constant
    t.p.locked[getVertexID(w)] = true;
    CellInfo::TransformedVertex fixed;
    fixed.vertex = w;
    EXPECT_EQ(t.p.cells[0].getTransition(&t.p, fixed, 0, -1), 1);
    EXPECT_EQ(fixed.transform.a, 0);
    EXPECT_NEAR(fixed.transform.c, 1.5, 1e-6);
    // no route to an unknown cell
    t.state.m_parameters.nTransitionMode = 1;
    setVertexCellIndex(w, 7);
    CellInfo::TransformedVertex lost;
    lost.vertex = w;
    EXPECT_EQ(t.p.cells[0].getUnlockedTransition(&t.p, lost, 0, -1), -1);
}

TEST(Transitions, RelocationAcrossSidesTable)
{
    struct Row {
        int hops;
        float u, v;
        int cell;
        float eu, ev;
    } rows[] = {
        {1, 1.2f, 0.5f, 1, 0.2f, 0.5f},  // into the neighbour's square
        {0, 1.2f, 0.5f, 0, 1.0f, 0.5f},  // no hop allowed: clamped
        {1, 0.5f, 1.3f, 0, 0.5f, 1.0f},  // no neighbour above: clamped
        {1, 0.4f, 0.6f, 0, 0.4f, 0.6f},  // inside: unchanged
    };
    for (const Row& r : rows) {
        TwoCells t;
        t.state.m_parameters.nRelocateMode = r.hops;
        kxGeom::TopoMeshVertex w = t.v[4];
        for (auto x = t.state.m_pMesh->firstVertex(); !x.isNull(); x = x.next()) {
            setVertexCellIndex(x, 0);
            setVertexCellU(x, 0.5f);
            setVertexCellV(x, 0.5f);
        }
        setVertexCellU(w, r.u);
        setVertexCellV(w, r.v);
        const int moves = t.p.relocateVertices();
        EXPECT_EQ(moves, r.cell == 1 ? 1 : 0);
        EXPECT_EQ(getVertexCellIndex(w), r.cell) << r.u << " " << r.v;
        EXPECT_NEAR(getVertexCellU(w), r.eu, 1e-6);
        EXPECT_NEAR(getVertexCellV(w), r.ev, 1e-6);
    }
}

// ---- quad mapping ----

class MemoryStream : public Stream {
public:
    int write(const void* data, int size) override
    {
        const unsigned char* p = static_cast<const unsigned char*>(data);
        bytes.insert(bytes.end(), p, p + size);
        return size;
    }
    int read(void* data, int size) override
    {
        const int n = std::max(0, std::min(size, static_cast<int>(bytes.size()) - at));
        if (n > 0) std::memcpy(data, bytes.data() + at, n);
        at += n;
        return n;
    }
    std::vector<unsigned char> bytes;
    int at = 0;
};

template <class T>
void append(std::vector<unsigned char>& b, T value)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(&value);
    b.insert(b.end(), p, p + sizeof value);
}

TEST(QuadMapping, CentresMapNearTheirQuadsAndTheStreamRoundTrips)
{
    const PipelineSurface s = pipelineSurface(0);
    registerLayoutStages();
    registerParameterizationStages();
    registerMappingStage();
    Interface itf;
    testmesh::loadInto(s.mesh, itf);
    itf.setParameters(untessellated(s.target));
    ASSERT_TRUE(itf.process(62));
    const FinalMesh m = readBack(itf);
    std::unique_ptr<Mapping> mapping(itf.getMapping());
    ASSERT_NE(mapping, nullptr);
    const double diagonal = testmesh::diagonal(s.mesh);
    int near = 0;
    for (int f = 0; f < static_cast<int>(m.faces.size()); ++f) {
        kxLinear::Point centroid(0, 0, 0);
        for (int c : m.faces[f]) centroid = centroid + kxLinear::Point(m.positions[c][0], m.positions[c][1], m.positions[c][2]) * 0.25;
        SurfacePoint in, out;
        in.faceIndex = f;
        in.u = in.v = 0.5;
        // on the unit sphere the point under the quad's middle is its centroid pushed out radially
        centroid.normalize();
        const bool mapped = mapping->mapLocation(in, out);
        if (mapped && (out.position - centroid).length() < 0.01 * diagonal) ++near;
        EXPECT_GE(out.faceIndex, 0);
    }
    EXPECT_GE(near, 0.95 * m.faces.size());
    SurfacePoint in, out;
    in.u = in.v = 0.5;
    for (int bad : {-1, static_cast<int>(m.faces.size())}) {
        in.faceIndex = bad;
        EXPECT_FALSE(mapping->mapLocation(in, out));
    }

    MemoryStream first;
    mapping->writeToStream(first);
    std::unique_ptr<Mapping> read(Mapping::createFromStream(first));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(first.at, static_cast<int>(first.bytes.size()));
    MemoryStream second;
    read->writeToStream(second);
    EXPECT_EQ(first.bytes, second.bytes);
    for (int f = 0; f < static_cast<int>(m.faces.size()); f += 7) {
        SurfacePoint a, b;
        in.faceIndex = f;
        in.u = 0.3;
        in.v = 0.6;
        const bool ra = mapping->mapLocation(in, a), rb = read->mapLocation(in, b);
        EXPECT_EQ(ra, rb);
        if (ra && rb) {
            EXPECT_EQ(a.faceIndex, b.faceIndex);
            EXPECT_EQ(a.position.x, b.position.x);
        }
    }

    // Two quads dumped in turn number the second one's vertices after the first's.
    MappingImp* imp = static_cast<MappingImp*>(mapping.get());
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    int offset = 0;
    imp->quads[0]->toObj(file, false, offset);
    EXPECT_EQ(offset, imp->quads[0]->vertices.size());
    imp->quads[1]->toObj(file, true, offset);
    EXPECT_EQ(offset, imp->quads[0]->vertices.size() + imp->quads[1]->vertices.size());
    std::fclose(file);
}

TEST(QuadMapping, MalformedStreamsGiveNullOrEmptyMappings)
{
    // one quad with one triangle over three vertices, each with one origin
    auto quad = [](int triangleIndex, int triangles, int vertexCount) {
        std::vector<unsigned char> b;
        append<int32_t>(b, 1);
        append<int32_t>(b, 0);
        append<int32_t>(b, triangles);
        for (int t = 0; t < std::max(0, std::min(triangles, 1)); ++t) {
            append<int32_t>(b, 0);
            append<int32_t>(b, 1);
            append<int32_t>(b, triangleIndex);
        }
        append<int32_t>(b, vertexCount);
        for (int v = 0; v < vertexCount; ++v) {
            append<float>(b, v == 1 ? 1.0f : 0.0f);
            append<float>(b, v == 2 ? 1.0f : 0.0f);
            for (int c = 0; c < 3; ++c) append<double>(b, v);
            append<int32_t>(b, 0);
            append<int32_t>(b, 1);
            append<int32_t>(b, 7);
            append<int32_t>(b, 0);
            for (int c = 0; c < 5; ++c) append<double>(b, v == c ? 1.0 : 0.0);
            for (int c = 0; c < 8; ++c) b.push_back(0);
        }
        return b;
    };
    struct Row {
        const char* what;
        std::vector<unsigned char> bytes;
        int expected; // -1 null, else quad count
    };
    std::vector<unsigned char> tooMany, negative, truncated = quad(2, 1, 3);
    append<int32_t>(tooMany, 1000000);
    append<int32_t>(negative, -5);
    truncated.resize(truncated.size() - 10);
    std::vector<unsigned char> bigQuad;
    append<int32_t>(bigQuad, 1);
    append<int32_t>(bigQuad, 0);
    append<int32_t>(bigQuad, kMaxMappedItemsPerQuad + 1);
    const Row rows[] = {
        {"valid", quad(2, 1, 3), 1},
        {"triangle index past the vertices", quad(3, 1, 3), -1},
        {"negative triangle index", quad(-1, 1, 3), -1},
        {"negative triangle count", quad(2, -4, 3), 1},
        {"truncated", truncated, -1},
        {"a million quads", tooMany, -1},
        {"negative quad count", negative, 0},
        {"a quad above the item limit", bigQuad, -1},
        {"empty stream", {}, -1},
    };
    for (const Row& r : rows) {
        MemoryStream in;
        in.bytes = r.bytes;
        std::unique_ptr<Mapping> m(Mapping::createFromStream(in));
        if (r.expected < 0) {
            EXPECT_EQ(m, nullptr) << r.what;
            continue;
        }
        ASSERT_NE(m, nullptr) << r.what;
        EXPECT_EQ(static_cast<MappingImp*>(m.get())->quads.size(), static_cast<size_t>(r.expected)) << r.what;
    }
    // The valid quad maps inside its triangle and interpolates the common face.
    MemoryStream in;
    in.bytes = quad(2, 1, 3);
    std::unique_ptr<Mapping> m(Mapping::createFromStream(in));
    SurfacePoint at, out;
    at.faceIndex = 0;
    at.u = 0.25;
    at.v = 0.25;
    ASSERT_TRUE(m->mapLocation(at, out));
    EXPECT_EQ(out.faceIndex, 7);
    // weights 0.5, 0.25, 0.25; the origins carry u = 1 at vertex 0, v = 1 at vertex 1, x = 1 at vertex 2
    EXPECT_NEAR(out.u, 0.5, 1e-6);
    EXPECT_NEAR(out.v, 0.25, 1e-6);
    EXPECT_NEAR(out.position.x, 0.25, 1e-6);
    at.u = 0.6;
    at.v = 0.6; // outside the triangle by more than the tolerance
    EXPECT_FALSE(m->mapLocation(at, out));
}

// Noisy surfaces end either in a consistent quad mesh or in false with a log line.
TEST(QuadMeshPipeline, NoisySeedsGiveAQuadMeshOrFailCleanly)
{
    registerLayoutStages();
    registerParameterizationStages();
    static std::string log;
    for (unsigned seed = 1; seed <= 2; ++seed) {
        log.clear();
        RetopoLog::m_pLogCallback = [](const char* m) { log += m; };
        Interface itf;
        testmesh::loadInto(testmesh::noisyBumpySphere(3, seed, 0.03), itf);
        itf.setParameters(untessellated(60));
        bool ok = false;
        try {
            ok = itf.process(62);
        } catch (RetopoError* e) {
            ADD_FAILURE() << "seed " << seed << " raised out of process: " << e->message();
            delete e;
        }
        RetopoLog::m_pLogCallback = nullptr;
        if (!ok) {
            const size_t at = log.find("Error");
            EXPECT_NE(at, std::string::npos) << "seed " << seed << " failed without saying why";
            if (at != std::string::npos)
                std::printf("seed %u, phase %d: %s\n", seed, itf.currentPhase() + 1, log.substr(at, log.find('\n', at) - at).c_str());
            continue;
        }
        const FinalMesh m = readBack(itf);
        std::set<std::pair<int, int>> directed;
        for (const auto& f : m.faces) {
            ASSERT_EQ(f.size(), 4u);
            EXPECT_EQ(std::set<int>(f.begin(), f.end()).size(), 4u);
            for (int j = 0; j < 4; ++j) EXPECT_TRUE(directed.insert({f[j], f[(j + 1) % 4]}).second) << "seed " << seed;
        }
        EXPECT_EQ(static_cast<int>(m.positions.size()) - static_cast<int>(directed.size()) / 2 + static_cast<int>(m.faces.size()), 2)
            << "seed " << seed;
    }
}

} // namespace

// An open surface goes through the boundary repairs of the fix-boundary phase to a quad mesh with two
// boundary loops.
struct OpenSurface {
    const char* name;
    testmesh::Mesh mesh;
    int chi;
};

class OpenSurfaces : public ::testing::TestWithParam<int> {};

OpenSurface openSurface(int i)
{
    switch (i) {
    case 0: return {"cylinder", testmesh::cylinder(1.0, 2.0, 64, 48), 0};
    case 1: return {"short cylinder", testmesh::cylinder(1.0, 1.0, 48, 16), 0};
    default: return {"square", testmesh::plane(2.0, 40), 1};
    }
}

TEST_P(OpenSurfaces, GoThroughTheBoundaryRepairsToAQuadMesh)
{
    const OpenSurface s = openSurface(GetParam());
    registerLayoutStages();
    registerParameterizationStages();
    static std::string log;
    log.clear();
    RetopoLog::m_pLogCallback = [](const char* m) { log += m; };
    Interface itf;
    testmesh::loadInto(s.mesh, itf);
    itf.setParameters(untessellated(100));
    bool ok = false;
    try {
        ok = itf.process(62);
    } catch (RetopoError* e) {
        ADD_FAILURE() << "raised out of process: " << e->message();
        delete e;
    }
    RetopoLog::m_pLogCallback = nullptr;
    EXPECT_EQ(log.find("not available in this build"), std::string::npos) << log;
    const size_t at = log.find("Error");
    ASSERT_TRUE(ok) << s.name << " stopped in phase " << itf.currentPhase() + 1 << ": " << (at == std::string::npos ? "" : log.substr(at, 200));
    EXPECT_EQ(itf.currentPhase(), 62);
    const FinalMesh m = readBack(itf);
    ASSERT_GT(m.faces.size(), 0u);
    std::set<std::pair<int, int>> directed;
    for (const auto& f : m.faces) {
        ASSERT_EQ(f.size(), 4u);
        EXPECT_EQ(std::set<int>(f.begin(), f.end()).size(), 4u);
        for (int j = 0; j < 4; ++j) EXPECT_TRUE(directed.insert({f[j], f[(j + 1) % 4]}).second) << "a directed edge twice";
    }
    // open directed edges have no twin; V - E + F is the surface's
    int open = 0;
    for (const auto& e : directed) open += !directed.count({e.second, e.first});
    EXPECT_GT(open, 0);
    const int E = (static_cast<int>(directed.size()) + open) / 2;
    EXPECT_EQ(static_cast<int>(m.positions.size()) - E + static_cast<int>(m.faces.size()), s.chi) << s.name;
}

INSTANTIATE_TEST_SUITE_P(Open, OpenSurfaces, ::testing::Values(0, 1, 2));
