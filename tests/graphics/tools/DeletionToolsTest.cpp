// Face deletion, force close and the debug tool on small models of several cells.
#include "EditFixtures.h"

#include "graphics/tools/DefectManager.h"
#include "graphics/tools/ZvmDebugTool.h"
#include "graphics/tools/ZvmFaceDeletionTool.h"
#include "graphics/tools/ZvmTorvelROI.h"
#include "platform/torvel/GSurface.h"
#include "graphics/tools/ZvmTvHoleFillTool.h"

using namespace Zenthor;
using namespace Zenthor::Graphics;
using namespace Zenthor::Graphics::EditTest;

namespace {

const int kHole = SphereScene::quad(4, 4);

std::set<int> uniteFaces(std::set<int> a, const std::set<int>& b)
{
    a.insert(b.begin(), b.end());
    return a;
}

} // namespace

TEST(FaceDeletionTool, DeletesSelectedFacesAndWholeCellsInOneStep)
{
    SphereScene w({kHole});
    const auto original = cellHashes(w.model());
    const MeshTopology before = w.topology();
    const auto steps = w.undoSteps();
    // Two quads (four faces) of one cell, and the whole of another cell.
    ZvmSelectionSet* set = w.select({SphereScene::quad(10, 20), SphereScene::quad(10, 21)});
    ZvmSubRenderNode* whole = w.cellOf.at(w.sphere.octantOfQuad(SphereScene::quad(4, 12))).get();
    const std::size_t wholeFaces = triangleSet(whole).size();
    ASSERT_NE(whole, w.cellOf.at(w.sphere.octantOfQuad(SphereScene::quad(10, 20))).get());
    set->InsertNodeFaces(whole, nullptr, true);
    IMeshTool* tool = w.controller.GetFaceDeletionTool(w.viewport());
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(w.run(tool, set), StatusOk);
    EXPECT_EQ(w.topology().triangles, before.triangles - 4 - wholeFaces);
    EXPECT_EQ(w.model()->GetSubRenderNodes().size(), original.size() - 1);
    EXPECT_EQ(w.undoSteps(), steps + 1);
    w.undo();
    EXPECT_EQ(cellHashes(w.model()), original);
}

TEST(FaceDeletionTool, AnInvertedSelectionLeavesOnlyTheSelectedFaces)
{
    SphereScene w({});
    const int code = w.sphere.octantOfQuad(SphereScene::quad(10, 20));
    ZvmSelectionSet* set = w.select({SphereScene::quad(10, 20)});
    // Everything else: every other face of that cell and every other cell whole.
    auto* inverted = new ZvmSelectionSet(w.scene());
    for (std::size_t f = 0; f < w.sphere.faces.size(); ++f) {
        if (w.sphere.quadOfFace[f] == SphereScene::quad(10, 20))
            continue;
        if (w.where[f].first == code)
            inverted->AppendNodeFace(w.cellOf.at(code).get(), w.where[f].second);
    }
    for (const auto& cell : w.cellOf)
        if (cell.first != code)
            inverted->InsertNodeFaces(cell.second.get(), nullptr, true);
    delete set;
    EXPECT_EQ(w.run(w.controller.GetFaceDeletionTool(w.viewport()), inverted), StatusOk);
    const MeshTopology after = w.topology();
    EXPECT_EQ(after.triangles, 2u);
    EXPECT_EQ(after.loops, 1u);
}

TEST(FaceDeletionTool, ToolsSharingOneRegionDeleteThenFillBeforeOneCommit)
{
    // As a repair run drives them: both tools work on one region, called directly, one commit.
    SphereScene w({kHole});
    AutoPtr<IZvmROI> region(new ZvmTorvelROI(w.scene(), true));
    ZvmFaceDeletionTool deletion(region, w.viewport(), Models);
    ZvmTvHoleFillTool fill(region, w.viewport(), Models);
    EXPECT_EQ(deletion.GetROI(), region.get());
    EXPECT_EQ(fill.GetROI(), region.get());
    const int spike = SphereScene::quad(4, 6);
    deletion.SetSelectionResult(w.select({spike}), false);
    deletion.BuildROIWithCells();
    ASSERT_TRUE(deletion.InternalDoOperation());
    auto* torvel = dynamic_cast<ZvmTorvelROI*>(region.get());
    const unsigned afterDeletion = torvel->GetMesh()->GetMesh()->GetTriangleCount();
    // The fill sees the new opening and the old hole, both wholly selected.
    fill.SetSelectionResult(w.select(uniteFaces(SphereScene::around(4, 4, 4, 4), SphereScene::around(4, 4, 6, 6))), false);
    fill.BuildROIWithCells();
    ASSERT_TRUE(fill.InternalDoOperation());
    EXPECT_GT(torvel->GetMesh()->GetMesh()->GetTriangleCount(), afterDeletion);
    w.scene()->startOperation(true);
    EXPECT_TRUE(region->Commit());
    w.scene()->endOperation(false);
    w.scene()->syncChanges();
    EXPECT_EQ(w.topology().loops, 0u);
}

TEST(CloseMeshTool, CapsEveryDetectedHoleWithAFanCellAndForgetsTheHoles)
{
    SphereScene w({SphereScene::quad(4, 4), SphereScene::quad(4, 12), SphereScene::quad(12, 20)});
    auto* defects = dynamic_cast<DefectManager*>(w.scene()->defectManager());
    ASSERT_NE(defects, nullptr);
    // The holes as a detection reports them: boundary points in loop order.
    Objects::DefectList list;
    unsigned id = 0;
    for (int q : {SphereScene::quad(4, 4), SphereScene::quad(4, 12), SphereScene::quad(12, 20)}) {
        const int ring = q / Sphere::kSectors, sector = q % Sphere::kSectors;
        Objects::Defect hole(Objects::ZvmDefectHole, ++id);
        auto at = [&](int r, int s) {
            const unsigned v = unsigned(1 + (r - 1) * Sphere::kSectors + s % Sphere::kSectors);
            return Objects::Vector3<float>(w.sphere.xyz[3 * v], w.sphere.xyz[3 * v + 1], w.sphere.xyz[3 * v + 2]);
        };
        hole.points.push_back(at(ring, sector));
        hole.points.push_back(at(ring, sector + 1));
        hole.points.push_back(at(ring + 1, sector + 1));
        hole.points.push_back(at(ring + 1, sector));
        list.push_back(hole);
    }
    list.push_back(Objects::Defect(Objects::ZvmDefectSpike, ++id));
    defects->defects(list);
    defects->state(1);
    ASSERT_EQ(defects->findDefects(Objects::ZvmDefectHole).size(), 3u);

    const std::size_t cellsBefore = w.model()->GetSubRenderNodes().size();
    const auto steps = w.undoSteps();
    EXPECT_EQ(w.run(w.controller.GetCloseMeshTool(w.viewport()), nullptr), StatusOk);
    const auto cells = w.model()->GetSubRenderNodes();
    ASSERT_EQ(cells.size(), cellsBefore + 3);
    int caps = 0;
    for (const auto& cell : cells)
        if (cell->MaterialName() == ZvmCloseMeshTool::MaterialName) {
            ++caps;
            EXPECT_EQ(triangleSet(cell.get()).size(), 4u);
        }
    EXPECT_EQ(caps, 3);
    EXPECT_EQ(defects->findDefects(Objects::ZvmDefectHole).size(), 0u);
    EXPECT_EQ(defects->findDefects(Objects::ZvmDefectSpike).size(), 1u);
    EXPECT_EQ(w.undoSteps(), steps + 1);
    // The fans meet the sphere's hole borders: nothing stays open.
    EXPECT_EQ(w.topology().boundaryEdges, 0u);

    // Again without a new detection: nothing to cap, still a success.
    EXPECT_EQ(w.run(w.controller.GetCloseMeshTool(w.viewport()), nullptr), StatusOk);
    EXPECT_EQ(w.model()->GetSubRenderNodes().size(), cellsBefore + 3);

    w.undo();
    w.undo();
    EXPECT_EQ(w.model()->GetSubRenderNodes().size(), cellsBefore);
}

TEST(CloseMeshTool, WithoutADetectionItFailsAndChangesNothing)
{
    SphereScene w({kHole});
    const auto steps = w.undoSteps();
    const auto original = cellHashes(w.model());
    EXPECT_EQ(w.run(w.controller.GetCloseMeshTool(w.viewport()), nullptr), StatusFailed);
    EXPECT_EQ(w.undoSteps(), steps);
    EXPECT_EQ(cellHashes(w.model()), original);
}

TEST(DebugTool, BuildAndCommitKeepsTheModelsTriangles)
{
    SphereScene w({kHole});
    auto sorted = [](std::vector<std::array<P3, 3>> t) {
        for (auto& tri : t)
            std::rotate(tri.begin(), std::min_element(tri.begin(), tri.end()), tri.end());
        std::sort(t.begin(), t.end());
        return t;
    };
    const auto before = sorted(modelTriangles(w.model()));
    auto* tool = dynamic_cast<ZvmDebugTool*>(w.controller.GetDebugTool(w.viewport()));
    ASSERT_NE(tool, nullptr);
    w.scene()->startOperation(true);
    EXPECT_TRUE(tool->BuildAndCommit());
    w.scene()->endOperation(false);
    w.scene()->syncChanges();
    EXPECT_EQ(sorted(modelTriangles(w.model())), before);
    w.controller.DeleteTool(tool);

    // As an ordinary run: one undo step, same triangles.
    const auto steps = w.undoSteps();
    EXPECT_EQ(w.run(w.controller.GetDebugTool(w.viewport()), nullptr), StatusOk);
    EXPECT_EQ(sorted(modelTriangles(w.model())), before);
    EXPECT_EQ(w.undoSteps(), steps + 1);
}

TEST(DebugTool, RandomFacesAndRandomCells)
{
    SphereScene w({kHole});
    auto* tool = dynamic_cast<ZvmDebugTool*>(w.controller.GetDebugTool(w.viewport()));
    ASSERT_NE(tool, nullptr);
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<ISelectionSet> set(tool->SelectRandomFace());
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->TriangleCount(), 1u);
        EXPECT_EQ(dynamic_cast<IZvmROI*>(tool->GetROI())->RefNodes().size(), w.cellOf.size());
    }
    const std::size_t cells = w.model()->GetSubRenderNodes().size();
    const auto steps = w.undoSteps();
    EXPECT_TRUE(tool->DeleteRandomNode());
    EXPECT_EQ(w.model()->GetSubRenderNodes().size(), cells - 1);
    EXPECT_EQ(w.undoSteps(), steps + 1);
    w.controller.DeleteTool(tool);
}

TEST(DebugTool, WithoutModelNothingIsSelectedOrRemoved)
{
    EditScene w;
    auto* tool = dynamic_cast<ZvmDebugTool*>(w.controller.GetDebugTool(w.viewport()));
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->SelectRandomFace(), nullptr);
    EXPECT_FALSE(tool->DeleteRandomNode());
    EXPECT_EQ(w.undoSteps(), 0u);
    // A model without faces: no modulo by zero.
    w.s.publish();
    EXPECT_EQ(tool->SelectRandomFace(), nullptr);
    EXPECT_FALSE(tool->DeleteRandomNode());
    w.controller.DeleteTool(tool);
}

// What a delete removed names the faces around the holes it made: filled from those faces
// alone, the sphere is closed again and wound one way, whether the delete cut faces out of a
// cell or removed a cell whole.
TEST(FaceDeletionTool, TheFacesAroundWhatItRemovedFillBackToAClosedSurface)
{
    for (const bool wholeCell : {false, true}) {
        SCOPED_TRACE(wholeCell ? "a whole cell" : "faces of a cell");
        SphereScene w({});
        ZvmSelectionSet* set = w.select({SphereScene::quad(5, 3), SphereScene::quad(5, 4), SphereScene::quad(6, 4)});
        if (wholeCell)
            set->InsertNodeFaces(w.cellOf.at(w.sphere.octantOfQuad(SphereScene::quad(4, 12))).get(), nullptr, true);
        ZvmFaceDeletionTool deletion(w.viewport(), Models);
        deletion.Asyn(false);
        deletion.StartOperation();
        deletion.SetSelectionResult(set, false);
        deletion.DoOperation();
        w.scene()->syncChanges();
        ASSERT_EQ(deletion.OperationStatus(), StatusOk);
        deletion.EndOperation();
        const MeshTopology holed = w.topology();
        ASSERT_EQ(holed.loops, wholeCell ? 2u : 1u);
        EXPECT_FALSE(deletion.RemovedCorners().empty());

        ZvmSelectionSet* rim = FacesAtCorners(w.scene(), deletion.RemovedCorners());
        ASSERT_NE(rim, nullptr);
        testing::internal::CaptureStdout();
        EXPECT_EQ(w.run(w.controller.GetTvHoleFillTool(w.viewport()), rim), StatusOk);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  std::string("Start fixing ") + (wholeCell ? "2" : "1") + " holes... \n");
        const MeshTopology filled = w.topology();
        EXPECT_EQ(filled.loops, 0u);
        EXPECT_EQ(filled.misorientedEdges, 0u);
        EXPECT_EQ(filled.nonManifoldEdges, 0u);
    }
    // Nothing removed names nothing.
    SphereScene w({});
    EXPECT_EQ(FacesAtCorners(w.scene(), {}), nullptr);
    EXPECT_EQ(FacesAtCorners(w.scene(), {Objects::Vector3<float>(100, 100, 100)}), nullptr);
}
