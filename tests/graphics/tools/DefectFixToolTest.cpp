// The defect fix tool on a holed sphere of eight cells: the defect type picks deletion or
// filling, and every run is one undo step.
#include "EditFixtures.h"

#include "graphics/tools/ZvmDefectFixTool.h"
#include "graphics/tools/ZvmModelOptimizer.h"

#include <algorithm>

using namespace Zenthor;
using namespace Zenthor::Graphics;
using namespace Zenthor::Graphics::EditTest;

namespace {

const int kFixHoleA = SphereScene::quad(4, 2);
const int kFixHoleC = SphereScene::quad(4, 20);

} // namespace

TEST(DefectFixTool, TheDefectTypeDecidesBetweenDeletionAndFilling)
{
    struct Case {
        const char* what;
        Objects::EZvmDefectType type;
        bool patch;            // the two quads of rings 9, sectors 8..9 (else the ring around hole A)
        int triangleChange;    // sign
        int loopChange;
    };
    const Case cases[] = {
        {"islands delete", Objects::ZvmDefectIsland, true, -1, +1},
        {"self-intersections delete", Objects::ZvmDefectSelfIntersection, true, -1, +1},
        {"holes fill", Objects::ZvmDefectHole, false, +1, -1},
        {"spikes change nothing", Objects::ZvmDefectSpike, true, 0, 0},
        {"tunnels change nothing", Objects::ZvmDefectTunnel, false, 0, 0},
    };
    for (const Case& c : cases) {
        SphereScene w({kFixHoleA, kFixHoleC});
        const auto original = cellHashes(w.model());
        const MeshTopology before = w.topology();
        const auto steps = w.undoSteps();
        IDefectFixTool* tool = w.controller.GetDefectFixTool(w.viewport());
        ASSERT_NE(tool, nullptr);
        EXPECT_EQ(tool->GetFillType(), ZvmFillSmooth);
        tool->SetFillType(ZvmFillFlat);
        EXPECT_EQ(tool->GetFillType(), ZvmFillFlat);
        tool->StartOperation();
        const std::set<int> quads =
            c.patch ? std::set<int>{SphereScene::quad(9, 8), SphereScene::quad(9, 9)} : SphereScene::around(4, 4, 2, 2);
        tool->SetSelectionResult(c.type, w.select(quads), false);
        tool->SetSelectionResult(nullptr, false);
        // The hole fill's progress lines are not checked here.
        testing::internal::CaptureStdout();
        const EOperationStatus status = w.finish(tool);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, StatusOk) << c.what;
        const MeshTopology after = w.topology();
        const long delta = long(after.triangles) - long(before.triangles);
        EXPECT_EQ((delta > 0) - (delta < 0), c.triangleChange) << c.what;
        if (c.triangleChange < 0) {
            EXPECT_EQ(delta, -4) << c.what;
        }
        EXPECT_EQ(long(after.loops) - long(before.loops), c.loopChange) << c.what;
        EXPECT_EQ(after.nonManifoldEdges, 0u) << c.what;
        EXPECT_EQ(w.undoSteps(), steps + 1) << c.what;
        w.undo();
        EXPECT_EQ(cellHashes(w.model()), original) << c.what;
    }
}

TEST(ModelOptimizer, WritesEveryCellBackUnchangedInOneUndoStep)
{
    SphereScene w({kFixHoleA});
    const MeshTopology before = w.topology();
    auto soup = [&] {
        auto tris = modelTriangles(w.model());
        std::vector<std::array<P3, 3>> sorted;
        for (auto t : tris) {
            std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
            sorted.push_back(t);
        }
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    };
    const auto original = soup();
    const auto steps = w.undoSteps();
    ITool* tool = w.controller.GetModelOptimizer(w.viewport());
    ASSERT_NE(tool, nullptr);
    tool->StartOperation();
    EXPECT_EQ(w.finish(tool), StatusOk);
    EXPECT_EQ(soup(), original);
    EXPECT_EQ(w.topology().loops, before.loops);
    EXPECT_EQ(w.undoSteps(), steps + 1);

    // Without a main model the run fails.
    ToolsTest::SceneViewport empty;
    ZvmModelOptimizer bare(&empty, Models);
    bare.Asyn(false);
    bare.StartOperation();
    bare.DoOperation();
    EXPECT_EQ(bare.OperationStatus(), StatusFailed);
}
