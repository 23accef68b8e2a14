// Decimation of a holed sphere of eight cells through the tools controller, the scheduler
// and the scene's sync: whole model, partial selections and the fraction's clamp.
#include "EditFixtures.h"

#include "graphics/tools/ZvmDecimationTool.h"

#include <cmath>

using namespace Zenthor;
using namespace Zenthor::Graphics;
using namespace Zenthor::Graphics::EditTest;

namespace {

const int kHole = SphereScene::quad(4, 20);

std::set<P3> corners(const std::vector<std::array<P3, 3>>& tris)
{
    std::set<P3> out;
    for (const auto& t : tris)
        out.insert(t.begin(), t.end());
    return out;
}

} // namespace

TEST(DecimationTool, HalvesTheWholeModelWithoutASelectionInOneUndoStep)
{
    SphereScene w({kHole});
    const auto original = cellHashes(w.model());
    const MeshTopology before = w.topology();
    const auto steps = w.undoSteps();
    IDecimationTool* tool = w.controller.GetDecimationTool(w.viewport());
    ASSERT_NE(tool, nullptr);
    EXPECT_TRUE(tool->PreserveTexture());
    EXPECT_EQ(w.run(tool, nullptr), StatusOk);
    const MeshTopology after = w.topology();
    EXPECT_LE(after.triangles, before.triangles / 2 + 8);
    EXPECT_GT(after.triangles, before.triangles / 4);
    // The hole's rim is locked: same loop, same points.
    EXPECT_EQ(after.loops, 1u);
    EXPECT_EQ(after.boundaryPoints, before.boundaryPoints);
    EXPECT_EQ(after.nonManifoldEdges, 0u);
    EXPECT_EQ(w.undoSteps(), steps + 1);
    w.undo();
    EXPECT_EQ(cellHashes(w.model()), original);
}

TEST(DecimationTool, APartialSelectionKeepsEveryVertexOfUnselectedFaces)
{
    SphereScene w({kHole});
    std::set<int> quads;
    for (int r = 2; r <= 12; ++r)
        for (int s = 2; s <= 12; ++s)
            quads.insert(SphereScene::quad(r, s));
    // Vertices used by no selected face.
    std::vector<std::array<P3, 3>> selected, others;
    for (std::size_t f = 0; f < w.sphere.faces.size(); ++f) {
        if (w.where[f].first < 0)
            continue;
        std::array<P3, 3> t;
        for (int k = 0; k < 3; ++k) {
            const unsigned v = w.sphere.faces[f][k];
            t[k] = P3{w.sphere.xyz[3 * v], w.sphere.xyz[3 * v + 1], w.sphere.xyz[3 * v + 2]};
        }
        (quads.count(w.sphere.quadOfFace[f]) ? selected : others).push_back(t);
    }
    std::set<P3> fixed = corners(others);
    for (const P3& p : corners(selected))
        fixed.erase(p);
    const MeshTopology before = w.topology();
    IDecimationTool* tool = w.controller.GetDecimationTool(w.viewport());
    tool->SetDecimationPercentage(0.8f);
    EXPECT_EQ(w.run(tool, w.select(quads)), StatusOk);
    const MeshTopology after = w.topology();
    EXPECT_LT(after.triangles, before.triangles);
    const std::set<P3> now = corners(modelTriangles(w.model()));
    for (const P3& p : fixed)
        EXPECT_TRUE(now.count(p)) << p[0] << " " << p[1] << " " << p[2];
    EXPECT_EQ(after.loops, 1u);
    EXPECT_EQ(after.nonManifoldEdges, 0u);
}

TEST(DecimationTool, TheFractionIsClampedToItsRange)
{
    struct Case {
        float fraction;
        EOperationStatus status;
    };
    // 1 and above aim at no face at all; 0, below and NaN remove the smallest share: one collapse.
    const Case cases[] = {{1.0f, StatusDiscarded}, {7.0f, StatusDiscarded}, {0.0f, StatusOk}, {-3.0f, StatusOk},
                          {std::nanf(""), StatusOk}};
    for (const Case& c : cases) {
        SphereScene w({kHole});
        const auto original = cellHashes(w.model());
        const auto steps = w.undoSteps();
        const MeshTopology before = w.topology();
        IDecimationTool* tool = w.controller.GetDecimationTool(w.viewport());
        tool->SetDecimationPercentage(c.fraction);
        EXPECT_EQ(w.run(tool, nullptr), c.status) << c.fraction;
        const MeshTopology after = w.topology();
        if (c.status == StatusOk) {
            EXPECT_LT(after.triangles, before.triangles) << c.fraction;
            EXPECT_GE(after.triangles + 2, before.triangles) << c.fraction;
            EXPECT_EQ(w.undoSteps(), steps + 1) << c.fraction;
        } else {
            EXPECT_EQ(cellHashes(w.model()), original) << c.fraction;
            EXPECT_EQ(w.undoSteps(), steps) << c.fraction;
        }
    }
}
