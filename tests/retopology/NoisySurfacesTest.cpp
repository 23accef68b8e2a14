// Surfaces as scanners give them, closed and open, with depth noise on every vertex, through the
// whole pipeline with the parameters the quad export gives: a consistent quad mesh of the input's
// topology near the target count whose corners lie on the input's own surface. The noise used to
// rule the curvature and the edge flips: several times the quads asked for, or no quad mesh at
// all after long repairs.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "QuadMeshChecks.h"
#include "SurfaceDistance.h"
#include "TestMeshes.h"
#include "retopology/include/Parameters.h"

using namespace quadcheck;

namespace {

struct NoisySurface {
    const char* name;
    testmesh::Mesh mesh;
    int chi;
    float target;
};

// An open patch of low waves over a square of side 2, 60 by 60 cells.
testmesh::Mesh wavyPatch()
{
    testmesh::Mesh m = testmesh::plane(2.0, 60);
    for (auto& p : m.points) p[2] = 0.2 * std::sin(3 * p[0]) * std::cos(2 * p[1]);
    return m;
}

NoisySurface noisySurface(int i)
{
    switch (i) {
    // 14,160 faces with fans of 120 slivers at the poles, noise of 1 % of the radius.
    case 0: return {"uv_sphere", testmesh::withScanNoise(testmesh::uvSphere(50, 60, 120), 0.5, 1), 2, 1000};
    // 6,400 faces, noise of 7.5 % of the tube's radius.
    case 1: return {"torus", testmesh::withScanNoise(testmesh::torus(1.0, 0.4, 80, 40), 0.03, 1), 0, 500};
    // 6,320 faces of bumps and fine ripples, noise of 1 % of the size.
    case 2: return {"scanned_blob", testmesh::withScanNoise(testmesh::scannedBlob(50, 40, 80), 0.5, 1), 2, 500};
    // 7,200 faces of an open scan, its border as noisy as the rest: 1 % of the size.
    default: return {"open_patch", testmesh::withScanNoise(wavyPatch(), 0.02, 1), 1, 500};
    }
}

class NoisySurfaces : public ::testing::TestWithParam<int> {};

TEST_P(NoisySurfaces, GiveAQuadMeshNearTheTargetOnTheInputSurface)
{
    const NoisySurface s = noisySurface(GetParam());
    // As the quad export asks: the target count and the edge length that gives it.
    Retopo::Parameters p;
    p.fTargetFaceCount = s.target;
    p.fTargetEdgeLength = static_cast<float>(std::sqrt(testmesh::area(s.mesh) / s.target));
    const auto start = std::chrono::steady_clock::now();
    const Outcome run = runPipeline(s.mesh, p);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(run.ok) << s.name << " stopped after phase " << run.phase << ": " << run.error;
    const Topology t = expectConsistentQuads(run.mesh, s.chi, s.name);
    std::printf("%s: %d quads for %g in %.1f s\n", s.name, t.F, s.target, seconds);
    EXPECT_GE(t.F, 0.7 * s.target) << s.name;
    EXPECT_LE(t.F, 1.4 * s.target) << s.name;

    // The corners are the input's points, not the smoothed surface's the layout was made on
    // (that lies about the noise's deviation away).
    const double diagonal = testmesh::diagonal(s.mesh);
    const Distances corners = cgalDistances(run.mesh.positions, s.mesh);
    ASSERT_TRUE(corners.valid()) << s.name;
    std::printf("%s: corners off the input by %.3g %% on average, %.3g %% at most of the diagonal\n", s.name,
                100 * corners.mean / diagonal, 100 * corners.max / diagonal);
    EXPECT_LE(corners.mean, 1e-4 * diagonal) << s.name;
    EXPECT_LE(corners.max, 0.005 * diagonal) << s.name;
    expectCloseToInput(run.mesh, s.mesh, s.name);
}

std::string surfaceName(const ::testing::TestParamInfo<int>& i) { return noisySurface(i.param).name; }

INSTANTIATE_TEST_SUITE_P(Scans, NoisySurfaces, ::testing::Range(0, 4), surfaceName);

// Spheres of radius 50 as modellers make them (fans of slivers at the poles), scanned with depth
// noise of 1 to 4 % of the radius: up to about an edge of the coarser one. The noise's curvature
// used to cap the quads' size (about twice the quads asked for at 3 %), or the layout failed.
// From 2 % the corners put back on the scan used to fold quads (36 of 971 at 3 % on the coarser
// sphere, 251 of 1,987 on the finer one). At 3 % on the finer sphere the layout itself left a
// tangle of small quads at one pole, of which 4 to 13 stayed folded, and at 4 % on the coarser
// one 0 to 3 of 988 by the number of threads: the smoothed surface the fields were made on kept
// the noise's folds (hundreds of singularities of the direction field, most at the poles). Then
// at 3 % on the finer sphere the layout came out 9 % short of the target: the sizes made curl
// free along a field that still twists with the noise asked for an eighth fewer faces.
struct NoiseLevel {
    int rings, segments;
    double percent;
    unsigned seed;
    float target;
    int foldedAtMost;
};

const NoiseLevel kNoiseLevels[] = {
    {60, 120, 1, 5, 1000, 0}, {60, 120, 3, 11, 1000, 0}, {60, 120, 4, 13, 1000, 0},
    {80, 160, 1, 17, 2000, 0}, {80, 160, 3, 23, 2000, 0},
};
// More of the same; at 4 % on the finer sphere the layout used to leave a hole (no quad mesh).
const NoiseLevel kMoreNoiseLevels[] = {
    {60, 120, 2, 7, 1000, 0}, {60, 120, 3, 1, 1000, 0}, {80, 160, 2, 19, 2000, 0},
    {80, 160, 3, 1, 2000, 0}, {80, 160, 4, 29, 2000, 0},
};

class ScanNoiseLevels : public ::testing::TestWithParam<NoiseLevel> {};

TEST_P(ScanNoiseLevels, GiveAQuadMeshWithinEightPerCentOfTheTarget)
{
    const NoiseLevel& c = GetParam();
    const testmesh::Mesh mesh = testmesh::withScanNoise(testmesh::uvSphere(50, c.rings, c.segments), 0.5 * c.percent, c.seed);
    const std::string name = std::to_string(mesh.triangles.size()) + " faces at " + std::to_string(static_cast<int>(c.percent)) + " %";
    Retopo::Parameters p;
    p.fTargetFaceCount = c.target;
    p.fTargetEdgeLength = static_cast<float>(std::sqrt(testmesh::area(mesh) / c.target));
    const Outcome run = runPipeline(mesh, p);
    ASSERT_TRUE(run.ok) << name << " stopped after phase " << run.phase << ": " << run.error;
    const Topology t = expectConsistentQuads(run.mesh, 2, name);
    const int folded = degenerateOrFoldedQuads(run.mesh);
    std::printf("%s: %d quads for %g, %d degenerate or folded\n", name.c_str(), t.F, c.target, folded);
    EXPECT_GE(t.F, 0.92 * c.target) << name;
    EXPECT_LE(t.F, 1.08 * c.target) << name;
    EXPECT_LE(folded, c.foldedAtMost) << name;
    const Distances corners = cgalDistances(run.mesh.positions, mesh);
    ASSERT_TRUE(corners.valid()) << name;
    EXPECT_LE(corners.max, 0.005 * testmesh::diagonal(mesh)) << name;
}

std::string levelName(const ::testing::TestParamInfo<NoiseLevel>& i)
{
    const NoiseLevel& c = i.param;
    return std::to_string(2 * c.segments * (c.rings - 1)) + "faces_noise" + std::to_string(static_cast<int>(c.percent)) + "pc_seed" +
           std::to_string(c.seed);
}

INSTANTIATE_TEST_SUITE_P(Spheres, ScanNoiseLevels, ::testing::ValuesIn(kNoiseLevels), levelName);
INSTANTIATE_TEST_SUITE_P(DISABLED_MoreSpheres, ScanNoiseLevels, ::testing::ValuesIn(kMoreNoiseLevels), levelName);

} // namespace
