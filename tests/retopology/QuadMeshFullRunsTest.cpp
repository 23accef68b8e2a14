// The whole pipeline at the generated surfaces' full sizes: the final quad mesh is
// consistent, close to the input (judged by open3d) and keeps an open surface's boundary.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "TestMeshes.h"
#include "retopology/include/Interface.h"
#include "retopology/include/Parameters.h"
#include "retopology/include/ProcessMSC.h"
#include "retopology/include/State.h"
#include "retopology/include/Parameterization.h"
#include "retopology/include/UtilTime.h"
#include "tests/OutsideJudge.h"
#include "tests/TestProcess.h"

using namespace Retopo;

namespace {

using Point = std::array<double, 3>;

struct QuadMesh {
    std::vector<Point> positions;
    std::vector<std::vector<int>> faces;
};

std::string g_log;

struct Outcome {
    bool ok = false;
    int phase = 0;
    bool subdivided = false; // the layout had T-shapes and the subdivision was on
    QuadMesh mesh;
    std::string error; // the first line of the log saying why it stopped
};

Outcome runPipeline(const testmesh::Mesh& input, const Parameters& p)
{
    registerLayoutStages();
    registerParameterizationStages();
    g_log.clear();
    static const bool echo = std::getenv("QUAD_RUN_LOG") != nullptr; // the log on stderr, for a look at a run
    RetopoLog::m_pLogCallback = [](const char* m) {
        g_log += m;
        if (echo) std::fputs(m, stderr);
    };
    Outcome out;
    {
        Interface itf;
        testmesh::loadInto(input, itf);
        itf.setParameters(p);
        try {
            // Stops after the valence-1 removal to see whether the layout gets subdivided.
            out.ok = itf.process(51);
            if (out.ok) {
                const QuadLayout* layout = itf.state()->m_pMSCResult;
                out.subdivided = p.bSubdivideMSC && layout && layout->hasTShapes();
                out.ok = itf.process(62);
            }
        } catch (RetopoError* e) {
            ADD_FAILURE() << "raised out of process: " << e->message();
            delete e;
        }
        out.phase = itf.currentPhase();
        if (out.ok) {
            for (int v = 0; v < itf.getNumVertices(); ++v)
                out.mesh.positions.push_back({itf.getVertexPositionX(v), itf.getVertexPositionY(v), itf.getVertexPositionZ(v)});
            for (int f = 0; f < itf.getNumFaces(); ++f) {
                std::vector<int> face;
                for (int j = 0; j < itf.getFaceSize(f); ++j) face.push_back(itf.getFaceCorner(f, j));
                out.mesh.faces.push_back(face);
            }
        }
    }
    RetopoLog::m_pLogCallback = nullptr;
    // the line saying why: an error report, or a stage this build lacks
    size_t at = g_log.find("Error");
    if (at == std::string::npos) at = g_log.find("not available");
    if (at != std::string::npos) out.error = g_log.substr(at, g_log.find('\n', at) - at);
    return out;
}

struct Topology {
    int V = 0, E = 0, F = 0;
    std::vector<int> valence;
    std::map<int, int> boundaryNext; // origin -> destination of the edges without a twin
};

// The checks every final mesh passes: quads of four distinct corners, no directed edge twice,
// the input's Euler characteristic, the index theorem when closed.
Topology expectConsistentQuads(const QuadMesh& m, int chi, const std::string& name)
{
    Topology t;
    std::set<std::pair<int, int>> directed;
    t.valence.assign(m.positions.size(), 0);
    for (const auto& f : m.faces) {
        EXPECT_EQ(f.size(), 4u) << name;
        EXPECT_EQ(std::set<int>(f.begin(), f.end()).size(), f.size()) << name << ": repeated corners";
        for (size_t j = 0; j < f.size(); ++j) {
            const int a = f[j], b = f[(j + 1) % f.size()];
            if (a < 0 || b < 0 || a >= static_cast<int>(m.positions.size()) || b >= static_cast<int>(m.positions.size())) {
                ADD_FAILURE() << name << ": corner out of range";
                return t;
            }
            EXPECT_TRUE(directed.insert({a, b}).second) << name << ": directed edge " << a << "-" << b << " twice";
            ++t.valence[a];
        }
    }
    int open = 0;
    for (const auto& e : directed)
        if (!directed.count({e.second, e.first})) {
            ++open;
            EXPECT_TRUE(t.boundaryNext.emplace(e.first, e.second).second) << name << ": boundary pinched at " << e.first;
        }
    t.V = static_cast<int>(m.positions.size());
    t.E = (static_cast<int>(directed.size()) + open) / 2;
    t.F = static_cast<int>(m.faces.size());
    EXPECT_EQ(t.V - t.E + t.F, chi) << name << " (" << open << " edges without a twin)";
    int unused = 0;
    for (int k : t.valence) unused += k == 0;
    EXPECT_EQ(unused, 0) << name << ": vertices no quad uses";
    if (open == 0) {
        int defect = 0;
        for (int k : t.valence) defect += 4 - k;
        EXPECT_EQ(defect, 4 * chi) << name;
    }
    return t;
}

void writeInputObj(const std::string& path, const testmesh::Mesh& m)
{
    std::ofstream out(path);
    out.precision(17);
    for (const auto& p : m.points) out << "v " << p[0] << " " << p[1] << " " << p[2] << "\n";
    for (const auto& t : m.triangles) out << "f " << t[0] + 1 << " " << t[1] + 1 << " " << t[2] + 1 << "\n";
}

// Points on the bilinear patches of the quads: the corners and a 4 x 4 grid inside each.
std::vector<Point> samplesOnQuads(const QuadMesh& m)
{
    std::vector<Point> out;
    auto at = [&](const std::vector<int>& f, double s, double t) {
        Point p;
        for (int k = 0; k < 3; ++k)
            p[k] = (1 - s) * (1 - t) * m.positions[f[0]][k] + s * (1 - t) * m.positions[f[1]][k] + s * t * m.positions[f[2]][k] +
                   (1 - s) * t * m.positions[f[3]][k];
        out.push_back(p);
    };
    for (const auto& f : m.faces) {
        if (f.size() != 4) continue;
        for (int i = 0; i < 4; ++i) {
            at(f, i == 1 || i == 2, i >= 2);
            for (int j = 0; j < 4; ++j) at(f, (2 * i + 1) / 8.0, (2 * j + 1) / 8.0);
        }
    }
    return out;
}

struct Distances {
    double mean = -1, max = -1;
};

// Distances from the points to the input surface by open3d's raycasting scene; negative when
// the judge cannot run.
Distances judgeDistances(const std::vector<Point>& points, const testmesh::Mesh& input, const std::string& name)
{
    const std::string dir = std::string(MW_BINARY_DIR) + "/";
    const std::string surface = dir + "fullrun_input_" + name + ".obj", samples = dir + "fullrun_points_" + name + ".xyz";
    writeInputObj(surface, input);
    {
        std::ofstream out(samples);
        out.precision(9);
        for (const auto& p : points) out << p[0] << " " << p[1] << " " << p[2] << "\n";
    }
    const std::string script =
        "import sys, numpy as np, open3d as o3d\n"
        "b = o3d.io.read_triangle_mesh(sys.argv[1])\n"
        "s = o3d.t.geometry.RaycastingScene(); s.add_triangles(o3d.t.geometry.TriangleMesh.from_legacy(b))\n"
        "p = np.loadtxt(sys.argv[2], dtype=np.float32).reshape(-1, 3)\n"
        "d = s.compute_distance(o3d.core.Tensor(p)).numpy()\n"
        "print('mean', float(d.mean())); print('max', float(d.max()))\n";
    std::string text;
    const bool ran = TestTools::capture({"/usr/bin/python3", "-c", script, surface, samples}, text);
    std::remove(surface.c_str());
    std::remove(samples.c_str());
    Distances d;
    const auto values = TestTools::keyValues(text);
    if (ran && values.count("mean") && values.count("max")) {
        d.mean = values.at("mean");
        d.max = values.at("max");
    }
    return d;
}

double pointToSegment(const Point& p, const Point& a, const Point& b)
{
    double ab[3], ap[3], l2 = 0, dot = 0;
    for (int k = 0; k < 3; ++k) {
        ab[k] = b[k] - a[k];
        ap[k] = p[k] - a[k];
        l2 += ab[k] * ab[k];
        dot += ab[k] * ap[k];
    }
    const double s = l2 > 0 ? std::clamp(dot / l2, 0.0, 1.0) : 0;
    double d = 0;
    for (int k = 0; k < 3; ++k) d += (ap[k] - s * ab[k]) * (ap[k] - s * ab[k]);
    return std::sqrt(d);
}

double toPolyline(const Point& p, const std::vector<Point>& points, const std::map<int, int>& edges)
{
    double best = 1e300;
    for (const auto& e : edges) best = std::min(best, pointToSegment(p, points[e.first], points[e.second]));
    return best;
}

// Loops of the boundary edges; -1 when a walk does not close.
int countLoops(std::map<int, int> next)
{
    int loops = 0;
    while (!next.empty()) {
        const int start = next.begin()->first;
        int v = start;
        size_t steps = 0;
        do {
            auto it = next.find(v);
            if (it == next.end() || ++steps > 10000000) return -1;
            v = it->second;
            next.erase(it);
        } while (v != start);
        ++loops;
    }
    return loops;
}

std::map<int, int> inputBoundary(const testmesh::Mesh& m)
{
    std::set<std::pair<int, int>> directed;
    for (const auto& t : m.triangles)
        for (int j = 0; j < 3; ++j) directed.insert({t[j], t[(j + 1) % 3]});
    std::map<int, int> out;
    for (const auto& e : directed)
        if (!directed.count({e.second, e.first})) out[e.first] = e.second;
    return out;
}

struct Case {
    const char* name;
    testmesh::Mesh mesh;
    int chi;
    float target;
    double minValence4; // share of valence-4 vertices, 0 for no check
};

Case fullCase(int i)
{
    switch (i) {
    case 0: return {"icosphere", testmesh::icosphere(5), 2, 3000, 0};
    case 1: return {"torus", testmesh::torus(1.0, 0.4, 200, 100), 0, 2000, 0.9};
    case 2: return {"cylinder", testmesh::cylinder(1.0, 2.0, 128, 80), 0, 2000, 0};
    default: return {"noisy", testmesh::noisyBumpySphere(5), 2, 3000, 0};
    }
}

// The surfaces at their generated sizes, as the working mesh (untessellated) or remeshed by the
// tessellation phases to the target (the default).
struct FullRun {
    int surface;
    bool tessellate;
};

std::string fullRunName(const ::testing::TestParamInfo<FullRun>& i)
{
    return std::string(fullCase(i.param.surface).name) + (i.param.tessellate ? "_tessellated" : "_untessellated");
}

class QuadMeshFullRuns : public ::testing::TestWithParam<FullRun> {};

TEST_P(QuadMeshFullRuns, FinalMeshIsConsistentAndCloseToTheInput)
{
    const Case c = fullCase(GetParam().surface);
    ASSERT_GT(c.mesh.triangles.size(), 20000u);
    Parameters p;
    p.fTargetFaceCount = c.target;
    p.bTessellate = GetParam().tessellate;
    const Outcome run = runPipeline(c.mesh, p);
    ASSERT_TRUE(run.ok) << c.name << " stopped after phase " << run.phase << ": " << run.error;
    const QuadMesh& m = run.mesh;
    ASSERT_GT(m.faces.size(), 0u);
    const Topology t = expectConsistentQuads(m, c.chi, c.name);
    const double scale = run.subdivided ? 4 : 1;
    EXPECT_GE(t.F, 0.5 * c.target) << c.name;
    EXPECT_LE(t.F, 2 * scale * c.target) << c.name;
    int regular = 0;
    for (int k : t.valence) regular += k == 4;
    const double share = t.V ? static_cast<double>(regular) / t.V : 0;
    std::printf("%s: %d quads, %d vertices, %.1f %% of valence 4\n", c.name, t.F, t.V, 100 * share);
    if (c.minValence4 > 0) {
        EXPECT_GE(share, c.minValence4) << c.name;
    }

    const double diagonal = testmesh::diagonal(c.mesh);
    const Distances d = judgeDistances(samplesOnQuads(m), c.mesh, c.name);
    if (d.max < 0) {
        mwtest::NoteMissingJudge("python3 open3d (distance of the quads of " + std::string(c.name) + ")");
    } else {
        std::printf("%s: distance to the input mean %.3g %%, max %.3g %% of the diagonal\n", c.name, 100 * d.mean / diagonal,
                    100 * d.max / diagonal);
        EXPECT_LE(d.mean, 0.005 * diagonal) << c.name;
        EXPECT_LE(d.max, 0.02 * diagonal) << c.name;
    }

    if (!t.boundaryNext.empty() || !inputBoundary(c.mesh).empty()) {
        // The boundary loops follow the input's boundary both ways.
        const std::map<int, int> in = inputBoundary(c.mesh);
        EXPECT_EQ(countLoops(t.boundaryNext), countLoops(in)) << c.name;
        EXPECT_EQ(countLoops(t.boundaryNext), 2) << c.name;
        double outward = 0, inward = 0;
        for (const auto& e : t.boundaryNext) outward = std::max(outward, toPolyline(m.positions[e.first], c.mesh.points, in));
        for (const auto& e : in) inward = std::max(inward, toPolyline(c.mesh.points[e.first], m.positions, t.boundaryNext));
        std::printf("%s: boundary apart by %.3g %% (output to input), %.3g %% (input to output)\n", c.name,
                    100 * outward / diagonal, 100 * inward / diagonal);
        EXPECT_LE(outward, 0.001 * diagonal) << c.name;
        EXPECT_LE(inward, 0.001 * diagonal) << c.name;
    }
}

// Slow: each run takes 1.5 to 10 minutes on a loaded machine, most of it (65 to 80 %) in the wave
// solve, whose dog-leg iterations each factor the normal equations of the whole working mesh by
// simplicial Cholesky. Run with --gtest_also_run_disabled_tests.
INSTANTIATE_TEST_SUITE_P(DISABLED_GeneratedSurfaces, QuadMeshFullRuns,
                         ::testing::Values(FullRun{0, true}, FullRun{1, true}, FullRun{2, true}, FullRun{3, true},
                                           FullRun{0, false}, FullRun{1, false}, FullRun{2, false}, FullRun{3, false}),
                         fullRunName);

// Twenty seeds of the noisy surface: each ends in a consistent quad mesh, or in false with a
// log line saying why. Seeds 1 and 3 once stopped in the missing-path repair with an arc whose
// path did not start at its last vertex.
class QuadMeshSeedSweep : public ::testing::TestWithParam<unsigned> {};

TEST_P(QuadMeshSeedSweep, NoisySurfaceGivesAQuadMeshOrFailsWithALogLine)
{
    const unsigned seed = GetParam();
    const testmesh::Mesh mesh = testmesh::noisyBumpySphere(3, seed, 0.03);
    Parameters p;
    p.fTargetFaceCount = 60;
    p.bTessellate = false;
    const Outcome run = runPipeline(mesh, p);
    const std::string name = "seed " + std::to_string(seed);
    if (!run.ok) {
        EXPECT_FALSE(run.error.empty()) << name << " failed without saying why";
        std::printf("%s: false after phase %d: %s\n", name.c_str(), run.phase, run.error.c_str());
        return;
    }
    ASSERT_GT(run.mesh.faces.size(), 0u) << name;
    expectConsistentQuads(run.mesh, 2, name);
}

std::string seedName(const ::testing::TestParamInfo<unsigned>& i) { return "seed" + std::to_string(i.param); }

// Each seed takes about a minute (the wave solve on the adaptively refined surface): the suite
// runs the first four, the rest with --gtest_also_run_disabled_tests.
INSTANTIATE_TEST_SUITE_P(Seeds, QuadMeshSeedSweep, ::testing::Range(1u, 5u), seedName);
INSTANTIATE_TEST_SUITE_P(DISABLED_MoreSeeds, QuadMeshSeedSweep, ::testing::Range(5u, 21u), seedName);

} // namespace
