// The whole pipeline at the generated surfaces' full sizes: the final quad mesh is
// consistent, close to the input (judged by open3d and CGAL) and keeps an open surface's boundary.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "QuadMeshChecks.h"
#include "SurfaceDistance.h"
#include "TestMeshes.h"
#include "retopology/include/Parameters.h"

using namespace Retopo;
using namespace quadcheck;

namespace {

double toPolyline(const Point& p, const std::vector<Point>& points, const std::map<int, int>& edges)
{
    double best = 1e300;
    for (const auto& e : edges) best = std::min(best, testmesh::distanceToSegment(p, points[e.first], points[e.second]));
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

    expectCloseToInput(m, c.mesh, c.name);
    const double diagonal = testmesh::diagonal(c.mesh);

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

// The working mesh as generated: each run takes about 40 to 90 s. The remeshed runs take about
// twice as long and run with --gtest_also_run_disabled_tests.
INSTANTIATE_TEST_SUITE_P(GeneratedSurfaces, QuadMeshFullRuns,
                         ::testing::Values(FullRun{0, false}, FullRun{1, false}, FullRun{2, false}, FullRun{3, false}),
                         fullRunName);
INSTANTIATE_TEST_SUITE_P(DISABLED_GeneratedSurfacesRemeshed, QuadMeshFullRuns,
                         ::testing::Values(FullRun{0, true}, FullRun{1, true}, FullRun{2, true}, FullRun{3, true}),
                         fullRunName);

// Twenty seeds of the noisy surface: each ends in a consistent quad mesh close to the input (both
// judges) with some more quads than asked for, or in false with a log line saying why. Seeds 1 and 3
// once stopped in the missing-path repair with an arc whose path did not start at its last vertex.
// The noise once refined the layout to some 2,000 quads for the 60 asked for; the bumps' chords of
// a layout near the target stand up to 3 % of the diagonal off them.
class QuadMeshSeedSweep : public ::testing::TestWithParam<unsigned> {};

TEST_P(QuadMeshSeedSweep, NoisySurfaceGivesAQuadMeshOrFailsWithALogLine)
{
    const unsigned seed = GetParam();
    const testmesh::Mesh mesh = testmesh::noisyBumpySphere(3, seed, 0.03);
    const float target = 60;
    Parameters p;
    p.fTargetFaceCount = target;
    p.bTessellate = false;
    const Outcome run = runPipeline(mesh, p);
    const std::string name = "seed " + std::to_string(seed);
    if (!gaveQuadsOrSaidWhy(run, name))
        return;
    const Topology t = expectConsistentQuads(run.mesh, 2, name);
    std::printf("%s: %d quads\n", name.c_str(), t.F);
    // The bumps' curvature asks for more quads than the 60, not for thousands.
    EXPECT_LE(t.F, 3 * (run.subdivided ? 4 : 1) * target) << name;
    expectCloseToInput(run.mesh, mesh, name, 0.005, 0.03);
}

std::string seedName(const ::testing::TestParamInfo<unsigned>& i) { return "seed" + std::to_string(i.param); }

// Each seed takes a few seconds: the suite runs the first four, the rest with
// --gtest_also_run_disabled_tests.
INSTANTIATE_TEST_SUITE_P(Seeds, QuadMeshSeedSweep, ::testing::Range(1u, 5u), seedName);
INSTANTIATE_TEST_SUITE_P(DISABLED_MoreSeeds, QuadMeshSeedSweep, ::testing::Range(5u, 21u), seedName);

} // namespace
