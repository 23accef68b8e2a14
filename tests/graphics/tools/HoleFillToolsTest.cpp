// Hole fill, bridge and extrude on a holed sphere of eight cells, through the tools
// controller, the scheduler and the scene's sync.
#include "EditFixtures.h"

#include "graphics/tools/IToolProgress.h"
#include "graphics/tools/ZvmExtrudeTool.h"
#include "graphics/tools/ZvmTvHoleFillTool.h"
#include "objects/Matrix.h"
#include "platform/kvx/SharedMatrix.h"

using namespace Zenthor;
using namespace Zenthor::Graphics;
using namespace Zenthor::Graphics::EditTest;

namespace {

// Two holes in one octant (x, y, z above the centre), one in another.
const int kHoleA = SphereScene::quad(4, 2);
const int kHoleB = SphereScene::quad(4, 5);
const int kHoleC = SphereScene::quad(4, 20);

bool allOpen(const MeshTopology& t, const std::set<P3>& corners)
{
    for (const P3& p : corners)
        if (!t.boundaryPoints.count(p))
            return false;
    return true;
}

std::set<int> unite(std::set<int> a, const std::set<int>& b)
{
    a.insert(b.begin(), b.end());
    return a;
}

} // namespace

TEST(HoleFillTool, FillsTwoCompleteHolesInOneStepForEitherFillType)
{
    for (EZvmFillType type : {ZvmFillFlat, ZvmFillSmooth}) {
        SphereScene w({kHoleA, kHoleB, kHoleC});
        const auto original = cellHashes(w.model());
        const MeshTopology before = w.topology();
        ASSERT_EQ(before.loops, 3u);
        const auto steps = w.undoSteps();
        IFillTool* tool = w.controller.GetTvHoleFillTool(w.viewport());
        ASSERT_NE(tool, nullptr);
        EXPECT_EQ(tool->GetFillType(), ZvmFillSmooth);
        tool->SetFillType(type);
        const auto set = w.select(unite(SphereScene::around(4, 4, 2, 2), SphereScene::around(4, 4, 5, 5)));
        testing::internal::CaptureStdout();
        EXPECT_EQ(w.run(tool, set), StatusOk) << "fill type " << type;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Start fixing 2 holes... \n");
        const MeshTopology after = w.topology();
        EXPECT_EQ(after.loops, 1u) << "fill type " << type;
        EXPECT_TRUE(allOpen(after, w.cornersOf(kHoleC)));
        EXPECT_EQ(after.nonManifoldEdges, 0u);
        EXPECT_EQ(after.misorientedEdges, 0u) << "fill type " << type;
        EXPECT_GT(after.triangles, before.triangles);
        EXPECT_EQ(w.undoSteps(), steps + 1);
        w.undo();
        EXPECT_EQ(cellHashes(w.model()), original);
    }
}

// The canvas reads how far a fill has come: nothing before the run, then fractions that rise
// while the region is gathered node by node, the faces are cleaned and the holes are filled,
// all before the commit, and the whole at the end; a fill offers no cancel. Its result is the
// one of a tool that is not watched.
TEST(HoleFillTool, TellsHowFarItHasComeAsItRuns)
{
    struct Watched : ZvmTvHoleFillTool {
        using ZvmTvHoleFillTool::ZvmTvHoleFillTool;
        void Reached(float fraction) override
        {
            ZvmTvHoleFillTool::Reached(fraction);
            told.push_back({ProgressFraction(), committing});
        }
        bool Commit() override
        {
            committing = true;
            return ZvmTvHoleFillTool::Commit();
        }
        std::vector<std::pair<float, bool>> told; // fraction, whether the commit had begun
        bool committing = false;
    };
    const std::set<int> quads = unite(SphereScene::around(4, 4, 2, 2), SphereScene::around(4, 4, 20, 20));
    SphereScene plain({kHoleA, kHoleC});
    EXPECT_EQ(plain.run(plain.controller.GetTvHoleFillTool(plain.viewport()), plain.select(quads)), StatusOk);

    SphereScene w({kHoleA, kHoleC});
    const auto steps = w.undoSteps();
    Watched tool(w.viewport(), Models);
    const IToolProgress& told = tool;
    EXPECT_LT(told.ProgressFraction(), 0.0f);
    EXPECT_FALSE(told.Cancellable());
    tool.Asyn(false);
    tool.StartOperation();
    tool.SetSelectionResult(w.select(quads), false);
    testing::internal::CaptureStdout();
    tool.DoOperation();
    testing::internal::GetCapturedStdout();
    w.scene()->syncChanges();
    tool.EndOperation();
    EXPECT_EQ(tool.OperationStatus(), StatusOk);
    EXPECT_FLOAT_EQ(told.ProgressFraction(), 1.0f);

    ASSERT_FALSE(tool.told.empty());
    std::size_t gathering = 0, beforeCommit = 0;
    for (std::size_t i = 0; i < tool.told.size(); ++i) {
        const float f = tool.told[i].first;
        EXPECT_GE(f, 0.0f);
        EXPECT_LE(f, 1.0f);
        if (i > 0)
            EXPECT_GE(f, tool.told[i - 1].first) << "the progress ran back at " << i;
        gathering += f > 0.0f && f < 0.3f;
        beforeCommit += !tool.told[i].second && f > 0.0f && f < 1.0f;
    }
    EXPECT_GE(gathering, 2u) << "the region's nodes gathered without a step between them";
    EXPECT_GE(beforeCommit, 5u);
    EXPECT_FLOAT_EQ(tool.told.back().first, 1.0f);
    EXPECT_TRUE(tool.told.back().second);

    EXPECT_EQ(w.undoSteps(), steps + 1);
    EXPECT_EQ(cellHashes(w.model()), cellHashes(plain.model()));
}

// Told where a hole's border runs, the tool fills that hole and leaves the others it was given.
TEST(HoleFillTool, FillsOnlyTheHolesThroughTheGivenPositions)
{
    SphereScene w({kHoleA, kHoleC});
    auto* tool = dynamic_cast<ZvmTvHoleFillTool*>(w.controller.GetTvHoleFillTool(w.viewport()));
    ASSERT_NE(tool, nullptr);
    const std::set<P3> corners = w.cornersOf(kHoleC);
    tool->FillOnlyAt({Objects::Vector3<float>(corners.begin()->at(0), corners.begin()->at(1), corners.begin()->at(2))});
    testing::internal::CaptureStdout();
    EXPECT_EQ(w.run(tool, w.select(unite(SphereScene::around(4, 4, 2, 2), SphereScene::around(4, 4, 20, 20)))), StatusOk);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Start fixing 1 holes... \n");
    const MeshTopology after = w.topology();
    EXPECT_EQ(after.loops, 1u);
    EXPECT_TRUE(allOpen(after, w.cornersOf(kHoleA)));
}

TEST(HoleFillTool, WithOneCompleteAndOnePartialHoleOnlyTheCompleteOneCloses)
{
    SphereScene w({kHoleA, kHoleB, kHoleC});
    // All around A; only the ring above B.
    std::set<int> quads = SphereScene::around(4, 4, 2, 2);
    for (int s = 4; s <= 6; ++s)
        quads.insert(SphereScene::quad(3, s));
    EXPECT_EQ(w.run(w.controller.GetTvHoleFillTool(w.viewport()), w.select(quads)), StatusOk);
    const MeshTopology after = w.topology();
    EXPECT_EQ(after.loops, 2u);
    EXPECT_TRUE(allOpen(after, w.cornersOf(kHoleB)));
    EXPECT_FALSE(allOpen(after, w.cornersOf(kHoleA)));
}

TEST(HoleFillTool, APartlySelectedHoleIsFilledFromItsSelectedRun)
{
    // Two quads wide; selected on three sides, so the run has six vertices.
    SphereScene w({SphereScene::quad(4, 2), SphereScene::quad(4, 3), kHoleC});
    std::set<int> quads;
    for (int s = 1; s <= 4; ++s)
        quads.insert(SphereScene::quad(3, s));
    quads.insert(SphereScene::quad(4, 1));
    quads.insert(SphereScene::quad(4, 4));
    const auto original = cellHashes(w.model());
    const auto steps = w.undoSteps();
    const MeshTopology before = w.topology();
    testing::internal::CaptureStdout();
    EXPECT_EQ(w.run(w.controller.GetTvHoleFillTool(w.viewport()), w.select(quads)), StatusOk);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Start fixing 0 holes... \nStart filling 1 partial holes...\n");
    // The run's ends are bridged and the rest filled: the opening shrinks (its final shape is
    // the partial fill's own).
    const MeshTopology after = w.topology();
    EXPECT_GT(after.triangles, before.triangles);
    EXPECT_LT(after.boundaryEdges, before.boundaryEdges);
    EXPECT_TRUE(allOpen(after, w.cornersOf(kHoleC)));
    EXPECT_EQ(after.nonManifoldEdges, 0u);
    EXPECT_EQ(after.misorientedEdges, 0u);
    EXPECT_EQ(w.undoSteps(), steps + 1);
    w.undo();
    EXPECT_EQ(cellHashes(w.model()), original);
}

TEST(HoleFillTool, TurnsASelectedFaceWoundAgainstItsNeighboursInOneStep)
{
    EditScene w;
    std::map<int, MeshSpec> cells = Sphere().cells({});
    MeshSpec& cell = cells.begin()->second;
    const int reversed = 20;
    std::swap(cell.tris[3 * reversed + 1], cell.tris[3 * reversed + 2]);
    std::map<int, AutoPtr<ZvmSubRenderNode>> nodes;
    for (const auto& c : cells)
        nodes[c.first] = w.s.addCell(c.second, c.first);
    w.s.publish();
    const MeshTopology before = w.topology();
    ASSERT_EQ(before.misorientedEdges, 3u);
    ASSERT_EQ(before.loops, 0u);
    const auto original = cellHashes(w.model());
    const auto steps = w.undoSteps();
    // The face and the faces after it in its cell: no hole among them.
    auto* set = new ZvmSelectionSet(w.scene());
    for (int f = reversed; f < reversed + 12; ++f)
        set->AppendNodeFace(nodes.at(cells.begin()->first).get(), f);
    testing::internal::CaptureStdout();
    EXPECT_EQ(w.run(w.controller.GetTvHoleFillTool(w.viewport()), set), StatusOk);
    testing::internal::GetCapturedStdout();
    const MeshTopology after = w.topology();
    EXPECT_EQ(after.misorientedEdges, 0u);
    EXPECT_EQ(after.triangles, before.triangles);
    EXPECT_EQ(after.loops, 0u);
    EXPECT_EQ(w.undoSteps(), steps + 1);
    w.undo();
    EXPECT_EQ(cellHashes(w.model()), original);
}

TEST(HoleFillTool, ASelectedFaceAtANonManifoldVertexIsRemovedAsTheRunsChange)
{
    // Two fans meeting only at vertex 0 (a bow tie), each of two triangles.
    EditScene w;
    const MeshSpec bowTie({2, 2, 2, 3, 2, 2, 3, 3, 2, 2, 3, 2, 1, 2, 2, 1, 1, 2, 2, 1, 2},
                          {0, 1, 2, 0, 2, 3, 0, 4, 5, 0, 5, 6});
    AutoPtr<ZvmSubRenderNode> cell = w.s.addCell(bowTie, 1);
    w.s.publish();
    const auto steps = w.undoSteps();
    auto* set = new ZvmSelectionSet(w.scene());
    set->AppendNodeFace(cell.get(), 0);
    EXPECT_EQ(w.run(w.controller.GetTvHoleFillTool(w.viewport()), set), StatusOk);
    const MeshTopology after = w.topology();
    EXPECT_EQ(after.triangles, 3u);
    EXPECT_EQ(w.undoSteps(), steps + 1);
    w.undo();
    EXPECT_EQ(w.topology().triangles, 4u);
}

TEST(HoleFillTool, EmptyOrHolelessSelectionsAreDiscardedWithoutAStep)
{
    SphereScene w({kHoleA});
    const auto original = cellHashes(w.model());
    const auto steps = w.undoSteps();
    // Nothing selected (both progress lines count 0); then faces far from any hole.
    testing::internal::CaptureStdout();
    EXPECT_EQ(w.run(w.controller.GetTvHoleFillTool(w.viewport()), w.select({})), StatusDiscarded);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Start fixing 0 holes... \nStart filling 0 partial holes...\n");
    EXPECT_EQ(w.run(w.controller.GetTvHoleFillTool(w.viewport()), w.select({SphereScene::quad(10, 20)})),
              StatusDiscarded);
    EXPECT_EQ(w.undoSteps(), steps);
    EXPECT_EQ(cellHashes(w.model()), original);
}

TEST(HoleFillTool, SelectionNamingACellThatLeftTheSceneChangesNothing)
{
    SphereScene w({kHoleA});
    ZvmSelectionSet* set = w.select(SphereScene::around(4, 4, 2, 2));
    // The selected cell leaves the model before the run.
    AutoPtr<KVX::Graphics::ZvmGroupChangePacket> gone(new KVX::Graphics::ZvmGroupChangePacket(w.model()));
    gone->ChildToRemove(w.cellOf.at(w.sphere.octantOfQuad(kHoleA)).get());
    w.scene()->changeNode(gone.get(), Models);
    w.scene()->syncChanges();
    const MeshTopology before = w.topology();
    const EOperationStatus status = w.run(w.controller.GetTvHoleFillTool(w.viewport()), set);
    EXPECT_NE(status, StatusOk);
    EXPECT_EQ(w.topology().triangles, before.triangles);
}

TEST(BridgeTool, BridgesTheTwoSidesOfAGapInOneStep)
{
    // A gap two rings tall and four quads wide (one ring would join the two sides through
    // the vertices at its ends, and only the longer run would stay).
    std::set<int> gap;
    for (int r = 4; r <= 5; ++r)
        for (int s = 2; s <= 5; ++s)
            gap.insert(SphereScene::quad(r, s));
    SphereScene w(gap);
    const auto original = cellHashes(w.model());
    const auto steps = w.undoSteps();
    ASSERT_EQ(w.topology().loops, 1u);
    std::set<int> sides;
    for (int s = 2; s <= 5; ++s) {
        sides.insert(SphereScene::quad(3, s));
        sides.insert(SphereScene::quad(6, s));
    }
    IBridgeTool* tool = w.controller.GetBridgeTool(w.viewport());
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->GetFillType(), ZvmFillSmooth);
    const MeshTopology before = w.topology();
    EXPECT_EQ(w.run(tool, w.select(sides)), StatusOk);
    // The strip joins the two sides; what is left of the opening is the bridge's own business.
    const MeshTopology after = w.topology();
    EXPECT_GT(after.triangles, before.triangles);
    EXPECT_LT(after.boundaryEdges, before.boundaryEdges);
    EXPECT_EQ(after.nonManifoldEdges, 0u);
    EXPECT_EQ(w.undoSteps(), steps + 1);
    w.undo();
    EXPECT_EQ(cellHashes(w.model()), original);
}

TEST(BridgeTool, RefusesAnythingButTwoSelectedRuns)
{
    SphereScene w({kHoleA, kHoleC});
    const auto steps = w.undoSteps();
    // A complete hole: no partial run at all; one run only; two runs on different holes that
    // the adjacency thinning keeps apart still bridge, so they are not listed here.
    const std::vector<std::set<int>> cases = {
        SphereScene::around(4, 4, 2, 2),
        {SphereScene::quad(3, 1), SphereScene::quad(3, 2), SphereScene::quad(3, 3)},
        {},
    };
    for (const auto& quads : cases)
        EXPECT_EQ(w.run(w.controller.GetBridgeTool(w.viewport()), w.select(quads)), StatusDiscarded);
    EXPECT_EQ(w.undoSteps(), steps);
    EXPECT_EQ(w.topology().loops, 2u);
}

TEST(ExtrudeTool, DirectionSetterNormalisesAndKeepsZero)
{
    struct Case {
        Objects::Vector3<float> given, stored;
    };
    const Case cases[] = {{{0, 0, -5}, {0, 0, -1}}, {{0, 0, 0}, {0, 0, 0}}, {{3, 4, 0}, {0.6f, 0.8f, 0}}};
    EditScene w;
    ZvmExtrudeTool tool(w.viewport(), Models);
    EXPECT_EQ(tool.GetExtrudeDirection(), Objects::Vector3<float>(0, 0, -1));
    EXPECT_EQ(tool.GetExtrudeEndType(), ZvmExtrudeEndFlat);
    EXPECT_FALSE(tool.GetFillExtrusion());
    EXPECT_TRUE(tool.GetSmoothBoundary());
    for (const Case& c : cases) {
        tool.SetExtrudeDirection(c.given);
        const auto d = tool.GetExtrudeDirection();
        EXPECT_NEAR(d.x, c.stored.x, 1e-6f);
        EXPECT_NEAR(d.y, c.stored.y, 1e-6f);
        EXPECT_NEAR(d.z, c.stored.z, 1e-6f);
    }
}

TEST(ExtrudeTool, CapsOnlyTheLongestSelectedLoop)
{
    // A two-quad hole and a one-quad hole in the same octant, both wholly selected.
    const int wide = SphereScene::quad(4, 5), wide2 = SphereScene::quad(4, 6);
    SphereScene w({kHoleA, wide, wide2});
    const auto original = cellHashes(w.model());
    const auto steps = w.undoSteps();
    IExtrudeTool* tool = w.controller.GetExtrudeTool(w.viewport());
    ASSERT_NE(tool, nullptr);
    // Out along the wide hole's direction from the centre.
    const auto corners = w.cornersOf(wide);
    Objects::Vector3<float> c(0, 0, 0);
    for (const P3& p : corners)
        c = c + Objects::Vector3<float>(p[0] - 4, p[1] - 4, p[2] - 4);
    const Objects::Vector3<float> out = c.normalize();
    tool->SetExtrudeDirection(out);
    tool->SetExtrudePoint(Objects::Vector3<float>(4, 4, 4) + out * 4.0f);
    tool->SetFillExtrusion(true);
    std::set<int> quads = unite(SphereScene::around(4, 4, 2, 2), SphereScene::around(4, 4, 5, 6));
    const MeshTopology before = w.topology();
    EXPECT_EQ(w.run(tool, w.select(quads)), StatusOk);
    const MeshTopology after = w.topology();
    EXPECT_EQ(after.loops, 1u);
    EXPECT_TRUE(allOpen(after, w.cornersOf(kHoleA)));
    EXPECT_GT(after.triangles, before.triangles);
    EXPECT_EQ(w.undoSteps(), steps + 1);
    w.undo();
    EXPECT_EQ(cellHashes(w.model()), original);
}

TEST(ExtrudeTool, AMovedModelGetsTheSameExtrusionInItsOwnCoordinates)
{
    // The same world plane, moved with the model, gives the same mesh in model coordinates.
    std::vector<std::vector<std::array<float, 9>>> results;
    for (bool moved : {false, true}) {
        SphereScene w({kHoleA});
        const Objects::Vector3<float> shift(0.5f, 0, 1);
        if (moved) {
            Objects::Matrix4<float> m;
            m.Translation(shift);
            AutoPtr<KVX::Objects::SharedMatrix> world(new KVX::Objects::SharedMatrix(KVX::mat4<float>(m)));
            w.model()->SetWorldMatrix(world.get());
            w.scene()->syncChanges();
        }
        IExtrudeTool* tool = w.controller.GetExtrudeTool(w.viewport());
        const Objects::Vector3<float> out = Objects::Vector3<float>(1, 1, 0.4f).normalize();
        tool->SetExtrudeDirection(out);
        tool->SetExtrudePoint(Objects::Vector3<float>(4, 4, 4) + out * 4.0f + (moved ? shift : Objects::Vector3<float>(0, 0, 0)));
        EXPECT_EQ(w.run(tool, w.select(SphereScene::around(4, 4, 2, 2))), StatusOk);
        std::vector<std::array<float, 9>> all;
        for (const auto& cell : cellHashes(w.model()))
            all.insert(all.end(), cell.begin(), cell.end());
        std::sort(all.begin(), all.end());
        results.push_back(all);
    }
    ASSERT_EQ(results[0].size(), results[1].size());
    for (std::size_t i = 0; i < results[0].size(); ++i)
        for (int k = 0; k < 9; ++k)
            ASSERT_NEAR(results[0][i][k], results[1][i][k], 1e-4f) << "triangle " << i;
}

TEST(ExtrudeTool, ZeroDirectionOrNoCompleteLoopIsDiscarded)
{
    SphereScene w({kHoleA});
    const auto steps = w.undoSteps();
    IExtrudeTool* zero = w.controller.GetExtrudeTool(w.viewport());
    zero->SetExtrudeDirection({0, 0, 0});
    EXPECT_EQ(w.run(zero, w.select(SphereScene::around(4, 4, 2, 2))), StatusDiscarded);
    IExtrudeTool* partial = w.controller.GetExtrudeTool(w.viewport());
    EXPECT_EQ(w.run(partial, w.select({SphereScene::quad(3, 2)})), StatusDiscarded);
    EXPECT_EQ(w.undoSteps(), steps);
    EXPECT_EQ(w.topology().loops, 1u);
}
