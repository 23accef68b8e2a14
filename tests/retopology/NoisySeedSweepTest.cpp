// Twenty seeds of the smallest noisy surface through the whole pipeline, for the sanitizer
// build: each ends in a quad mesh passing the checks, or in false with a log line.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "QuadMeshChecks.h"
#include "TestMeshes.h"
#include "retopology/include/Parameters.h"

using namespace quadcheck;

namespace {

// 80 input faces, refined by the bumps' wave lengths; the layout comes to about 320 quads.
constexpr int kLevels = 1;
constexpr float kTarget = 300;

class SmallNoisySeedSweep : public ::testing::TestWithParam<unsigned> {};

TEST_P(SmallNoisySeedSweep, GivesAQuadMeshOrFailsWithALogLine)
{
    const unsigned seed = GetParam();
    const testmesh::Mesh mesh = testmesh::noisyBumpySphere(kLevels, seed, 0.03);
    Retopo::Parameters p;
    p.fTargetFaceCount = kTarget;
    p.bTessellate = false;
    const Outcome run = runPipeline(mesh, p);
    const std::string name = "small seed " + std::to_string(seed);
    if (!gaveQuadsOrSaidWhy(run, name))
        return;
    const Topology t = expectConsistentQuads(run.mesh, 2, name);
    std::printf("%s: %d quads\n", name.c_str(), t.F);
    EXPECT_GE(t.F, 0.5 * kTarget) << name;
    EXPECT_LE(t.F, 2 * (run.subdivided ? 4 : 1) * kTarget) << name;
}

std::string seedName(const ::testing::TestParamInfo<unsigned>& i) { return "seed" + std::to_string(i.param); }

INSTANTIATE_TEST_SUITE_P(Seeds, SmallNoisySeedSweep, ::testing::Range(1u, 21u), seedName);

} // namespace
