// Two runs on a surface with a boundary in one process give the same quad mesh, also when
// the heap is laid out differently for the second run (the boundary repairs key their
// criticals by vertex, never by where a node was allocated).
#include <gtest/gtest.h>

#include <omp.h>

#include <array>
#include <memory>
#include <vector>

#include "TestMeshes.h"
#include "retopology/include/Interface.h"
#include "retopology/include/Parameterization.h"
#include "retopology/include/Parameters.h"
#include "retopology/include/ProcessMSC.h"

using namespace Retopo;

namespace {

using testmesh::FinalMesh;

FinalMesh runToQuads(const testmesh::Mesh& mesh)
{
    registerLayoutStages();
    registerParameterizationStages();
    Interface itf;
    testmesh::loadInto(mesh, itf);
    Parameters p;
    p.fTargetFaceCount = 100;
    p.bTessellate = false;
    itf.setParameters(p);
    EXPECT_TRUE(itf.process(62));
    return testmesh::readBack(itf);
}

// Blocks of many sizes with every third one freed again: later allocations land elsewhere
// and in another order than in a fresh process.
std::vector<std::unique_ptr<char[]>> disturbHeap()
{
    std::vector<std::unique_ptr<char[]>> blocks;
    for (int i = 0; i < 30000; ++i) {
        blocks.emplace_back(new char[16 + (i * 37) % 500]);
        blocks.back()[0] = char(i);
    }
    for (size_t i = 0; i < blocks.size(); i += 3) blocks[i].reset();
    return blocks;
}

} // namespace

TEST(OpenSurfaceRepeatability, TwoRunsInOneProcessWithAnotherHeapGiveOneMesh)
{
    const testmesh::Mesh cylinder = testmesh::cylinder(1.0, 1.0, 48, 16);
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    const FinalMesh first = runToQuads(cylinder);
    ASSERT_GT(first.faces.size(), 0u);
    const std::vector<std::unique_ptr<char[]>> held = disturbHeap();
    omp_set_num_threads(8);
    const FinalMesh second = runToQuads(cylinder);
    omp_set_num_threads(threads);
    EXPECT_TRUE(first == second) << "the second run on the cylinder differs";
}
