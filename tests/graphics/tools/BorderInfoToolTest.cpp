// Border information of a model cut into cells: built once by the tool, updated for changed
// cells, and the conversion of damaged display meshes.
#include "EditFixtures.h"

#include "graphics/system/ConfigController.h"
#include "graphics/tools/ZvmBorderInfoMesh.h"
#include "graphics/tools/ZvmBorderInfoTool.h"

using namespace Zenthor;
using namespace Zenthor::Graphics;
using namespace Zenthor::Graphics::EditTest;

namespace {

// Cells sharing border vertices with a cell, as a set of octant codes.
std::set<int> neighbours(const SphereScene& w, int code)
{
    std::set<int> out;
    const auto* ids = w.model()->GetBorderInfo()->FindNodeDependencies(w.cellOf.at(code)->Identifier());
    if (!ids)
        return out;
    for (const auto& c : w.cellOf)
        if (ids->count(c.second->Identifier()))
            out.insert(c.first);
    return out;
}

} // namespace

TEST(BorderInfoTool, BuildsTheTableOnceThroughTheController)
{
    SphereScene w({});
    Objects::ZvmBorderInfo* table = w.model()->GetBorderInfo();
    ASSERT_NE(table, nullptr);
    ASSERT_FALSE(table->IsInitialized());
    const auto steps = w.undoSteps();
    ITool* tool = w.controller.GetBorderInfoBuilderTool(w.viewport());
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(w.finish(tool), StatusOk);
    EXPECT_TRUE(table->IsInitialized());
    EXPECT_EQ(w.undoSteps(), steps);
    // Octant 1 (x, z below, y above the centre) meets every other octant of the upper half
    // along a face or an edge, and the lower half through the equator.
    const std::set<int> near = neighbours(w, 1);
    EXPECT_FALSE(near.empty());
    EXPECT_FALSE(near.count(1));
    // A second run never rebuilds an initialised table.
    EXPECT_EQ(w.finish(w.controller.GetBorderInfoBuilderTool(w.viewport())), StatusFailed);
    EXPECT_EQ(neighbours(w, 1), near);
}

TEST(BorderInfoTool, UpdatesChangedCellsAndDropsRemovedOnes)
{
    SphereScene w({});
    KVX::Graphics::ZVMRenderNode* model = w.model();
    const auto cells = model->GetSubRenderNodes();
    EXPECT_FALSE(ZvmBorderInfoTool::UpdateBorderInfo({cells.front()->Identifier()}, model)); // not built yet
    ASSERT_TRUE(ZvmBorderInfoTool::BuildBorderInfo(cells, model));
    const std::set<int> near = neighbours(w, 1);
    EXPECT_FALSE(ZvmBorderInfoTool::UpdateBorderInfo({}, model));
    EXPECT_FALSE(ZvmBorderInfoTool::UpdateBorderInfo({cells.front()->Identifier()}, nullptr));
    // Unchanged cells rebuilt: the same neighbours.
    std::set<Quarvel::Dorimund::Common::ZVUUID> changed{w.cellOf.at(1)->Identifier(), w.cellOf.at(2)->Identifier()};
    EXPECT_TRUE(ZvmBorderInfoTool::UpdateBorderInfo(changed, model));
    EXPECT_EQ(neighbours(w, 1), near);
    // Cell 1 leaves the model while the scene does not follow changes: its records stay until
    // the update, which drops them.
    IConfigController* config = GetTGSCtrl(nullptr)->configController();
    const bool monitored = config->MonitorBorderInfoChanges();
    config->MonitorBorderInfoChanges(false);
    auto removeCell = [&](int code) {
        AutoPtr<KVX::Graphics::ZvmGroupChangePacket> packet(new KVX::Graphics::ZvmGroupChangePacket(model));
        packet->ChildToRemove(w.cellOf.at(code).get());
        w.scene()->changeNode(packet.get(), Models);
        w.scene()->syncChanges();
        return w.cellOf.at(code)->Identifier();
    };
    const auto gone = removeCell(1);
    EXPECT_NE(model->GetBorderInfo()->FindNodeDependencies(gone), nullptr);
    EXPECT_TRUE(ZvmBorderInfoTool::UpdateBorderInfo({gone}, model));
    EXPECT_EQ(model->GetBorderInfo()->FindNodeDependencies(gone), nullptr);
    EXPECT_TRUE(model->GetBorderInfo()->IsInitialized());
    // Followed by the scene: its sync runs the same update.
    config->MonitorBorderInfoChanges(true);
    std::set<int> candidates = neighbours(w, 2);
    candidates.erase(1);
    ASSERT_FALSE(candidates.empty());
    const auto alsoGone = removeCell(*candidates.begin());
    ASSERT_NE(model->GetBorderInfo()->FindNodeDependencies(w.cellOf.at(2)->Identifier()), nullptr);
    EXPECT_EQ(model->GetBorderInfo()->FindNodeDependencies(alsoGone), nullptr);
    config->MonitorBorderInfoChanges(monitored);
}

TEST(BorderInfoTool, ConvertsOnlySoundDisplayMeshes)
{
    struct Case {
        const char* name;
        MeshSpec spec;
        bool converted;
        std::size_t faces;
    };
    const std::vector<float> square = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const Case cases[] = {
        {"two triangles", {square, {0, 1, 2, 0, 2, 3}}, true, 2},
        {"seven indices", {square, {0, 1, 2, 0, 2, 3, 1}}, false, 0},
        {"index past the vertices", {square, {0, 1, 2, 0, 2, 9}}, false, 0},
    };
    EXPECT_EQ(OMeshFromSubRenderNode(nullptr), nullptr);
    for (const Case& c : cases) {
        RegionScene s;
        AutoPtr<ZvmSubRenderNode> cell = s.addCell(c.spec, 1, L"M", true);
        std::unique_ptr<Algorithm::HalfEdgeMesh> mesh(OMeshFromSubRenderNode(cell.get()));
        EXPECT_EQ(mesh != nullptr, c.converted) << c.name;
        if (mesh) {
            EXPECT_EQ(mesh->n_faces(), c.faces) << c.name;
            EXPECT_EQ(mesh->n_vertices(), 4u) << c.name;
        }
    }
}
