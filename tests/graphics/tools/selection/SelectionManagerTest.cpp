// The viewport's selection manager on the holed sphere: single-cell updates, whole-cell
// results, inversion, isolation and restore as undo steps, the scene packets it reacts to,
// and the factory the library installs.
#include <gtest/gtest.h>

#include "SelectionFixture.h"

#include "graphics/system/TGSController.h"
#include "graphics/system/Utils/MeshUtils.h"
#include "graphics/tools/ZvmHighlighter.h"

namespace Zenthor {
namespace Graphics {
namespace SelectionTest {
namespace {

FaceSet range(int cell, int from, int to)
{
    FaceSet out;
    for (int f = from; f < to; ++f)
        out.insert({cell, f});
    return out;
}

TEST(SelectionManager, SingleCellUpdates)
{
    SphereView v;
    ZvmSelectionManager manager(v.scene());
    auto* cell = v.cell(0);
    const int n = v.faceCount(0);
    struct Step {
        int face;
        bool remove;
        FaceSet after;
    } steps[] = {
        {3, false, {{0, 3}}},
        {3, false, {{0, 3}}},
        {n + 5, false, {{0, 3}}}, // out of range: nothing
        {-1, false, range(0, 0, n)},
        {5, true, minus(range(0, 0, n), {{0, 5}})},
        {-1, true, {}},
    };
    for (const Step& s : steps) {
        EXPECT_TRUE(manager.ProcessResult(cell, s.face, s.remove));
        EXPECT_EQ(v.selected(manager), s.after) << s.face << " " << s.remove;
        EXPECT_EQ(manager.HasSelection(), !s.after.empty());
    }
    EXPECT_FALSE(manager.ProcessResult(nullptr, 0, false));
    AutoPtr<KVX::Graphics::GeometryNode> plain(new KVX::Graphics::GeometryNode);
    EXPECT_FALSE(manager.ProcessResult(plain.get(), 0, false)) << "not a cell";

    // A hidden face never becomes selected.
    cell->LodMesh(15)->SetFaceAttribute(7, FACE_STATE_VISIBLE, false);
    manager.ProcessResult(cell, 7, false);
    manager.ProcessResult(cell, 8, false);
    EXPECT_EQ(v.selected(manager), (FaceSet{{0, 8}}));
}

TEST(SelectionManager, RecordsCellsAndTheirOverlays)
{
    SphereView v;
    ZvmSelectionManager manager(v.scene());
    ASSERT_NE(manager.Highlighter(), nullptr);
    manager.ProcessResult(v.cell(1), 4, false);
    manager.ProcessResult(v.cell(2), 6, false);
    bool drawn = true;
    EXPECT_TRUE(manager.IsRecorded(v.cell(1), &drawn));
    EXPECT_FALSE(drawn);
    EXPECT_FALSE(manager.IsRecorded(v.cell(0)));
    manager.Highlight();
    EXPECT_TRUE(manager.IsRecorded(v.cell(2), &drawn));
    EXPECT_TRUE(drawn);
    EXPECT_NE(manager.Highlighter()->Overlay(v.cell(1)), nullptr);
    EXPECT_EQ(manager.Highlighter()->Overlay(v.cell(0)), nullptr);
    manager.ProcessResult(v.cell(2), 7, false); // a new change makes the overlay stale
    EXPECT_TRUE(manager.IsRecorded(v.cell(2), &drawn));
    EXPECT_FALSE(drawn);

    // Cells marked by another path are reported, but only recorded cells are reset.
    v.cell(5)->LodMesh(15)->Select(2);
    EXPECT_EQ(v.selected(manager), (FaceSet{{1, 4}, {2, 6}, {2, 7}, {5, 2}}));
    manager.Clear();
    EXPECT_EQ(manager.RecordedCells(), 0u);
    EXPECT_EQ(manager.Highlighter()->Overlay(v.cell(1)), nullptr);
    EXPECT_EQ(v.selected(manager), (FaceSet{{5, 2}}));
}

TEST(SelectionManager, WholeCellsComeAsEmptyLists)
{
    SphereView v;
    ZvmSelectionManager manager(v.scene());
    manager.ProcessResult(v.cell(3), -1, false);
    manager.ProcessResult(v.cell(4), 0, false);
    std::unique_ptr<ZvmSelectionSet> set(manager.GetSelectedResult());
    ASSERT_TRUE(set);
    const auto result = set->Result();
    ASSERT_EQ(result.size(), 2u);
    for (const auto& pair : result) {
        if (pair.first.get() == v.cell(3))
            EXPECT_TRUE(pair.second.empty());
        else
            EXPECT_EQ(std::vector<int>(pair.second.begin(), pair.second.end()), std::vector<int>{0});
    }

    // A set fed back in: listed faces change, an entry for a whole cell changes nothing.
    ZvmSelectionManager other(v.scene());
    manager.Clear();
    EXPECT_TRUE(other.ProcessResult(*set, false));
    EXPECT_EQ(v.selected(other), (FaceSet{{4, 0}}));
}

TEST(SelectionManager, InvertSkipsHiddenCells)
{
    SphereView v;
    ZvmSelectionManager manager(v.scene());
    manager.ProcessResult(v.cell(0), 1, false);
    manager.ProcessResult(v.cell(6), 2, false);
    v.scene()->hideNode(v.cell(6), Models);
    v.scene()->syncChanges();
    ASSERT_TRUE(v.cell(6)->IsHidden());
    v.cell(6)->LodMesh(15)->Select(3); // marks on a hidden cell stay as they are
    manager.InvertSelection();
    FaceSet expected;
    for (int c = 0; c < 8; ++c)
        if (c != 6)
            for (const FaceRef& f : range(c, 0, v.faceCount(c)))
                expected.insert(f);
    expected.erase({0, 1});
    expected.insert({6, 3});
    EXPECT_EQ(v.selected(manager), expected);
    EXPECT_EQ(manager.RecordedCells(), 7u);
    EXPECT_FALSE(manager.IsRecorded(v.cell(6)));
}

TEST(SelectionManager, IsolationAndRestoreAreOneUndoStepEach)
{
    SphereView v;
    ZvmSelectionManager manager(v.scene());
    IUndoManager* undo = v.scene()->undoManager();
    const auto steps = undo->getUndoStackSize();
    EXPECT_FALSE(manager.HasIsolation());
    for (int f = 0; f < 10; ++f)
        manager.ProcessResult(v.cell(2), f, false);
    manager.Isolation();
    v.scene()->syncChanges();
    EXPECT_EQ(undo->getUndoStackSize(), steps + 1);
    EXPECT_TRUE(manager.HasIsolation());
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(v.cell(c)->IsHidden(), c != 2) << c;
    ZvmSimpleMesh* mesh = v.cell(2)->LodMesh(15);
    for (int f = 0; f < v.faceCount(2); ++f)
        EXPECT_EQ(mesh->TestFaceAttribute(f, FACE_STATE_VISIBLE, true), f < 10) << f;

    undo->undo();
    v.scene()->syncChanges();
    EXPECT_FALSE(manager.HasIsolation());
    for (int c = 0; c < 8; ++c)
        EXPECT_FALSE(v.cell(c)->IsHidden()) << c;

    manager.Isolation();
    v.scene()->syncChanges();
    ASSERT_TRUE(manager.HasIsolation());
    const auto isolated = undo->getUndoStackSize();
    manager.RestoreAll();
    v.scene()->syncChanges();
    EXPECT_EQ(undo->getUndoStackSize(), isolated + 1);
    EXPECT_FALSE(manager.HasIsolation());
    for (int f = 0; f < v.faceCount(2); ++f)
        ASSERT_TRUE(mesh->TestFaceAttribute(f, FACE_STATE_VISIBLE, true)) << f;
    EXPECT_FALSE(v.cell(5)->IsHidden());
}

TEST(SelectionManager, ReactsToHideAndMeshPackets)
{
    SphereView v;
    ZvmSelectionManager manager(v.scene());
    manager.ProcessResult(v.cell(0), 1, false);
    manager.ProcessResult(v.cell(1), 2, false);
    manager.Highlight();
    v.scene()->hideNode(v.cell(1), Models); // heard while queued
    EXPECT_FALSE(manager.IsRecorded(v.cell(1)));
    EXPECT_EQ(manager.Highlighter()->Overlay(v.cell(1)), nullptr);
    EXPECT_EQ(v.selected(manager), (FaceSet{{0, 1}}));
    v.scene()->syncChanges();

    manager.ProcessResult(v.cell(3), 4, false);
    AutoPtr<KVX::Graphics::ZvmSubRenderNodeChangePacket> packet(
        new KVX::Graphics::ZvmSubRenderNodeChangePacket(v.cell(3)));
    packet->NewMesh(RegionTest::makeMesh(v.specs[3]).get(), 15);
    packet->AddFlags(KVX::Graphics::CF_NewGeometry);
    ASSERT_TRUE(Utils::IsMeshChangePacket(packet.get()));
    v.scene()->changeNode(packet.get(), Models);
    EXPECT_EQ(manager.RecordedCells(), 0u);
    EXPECT_FALSE(manager.HasSelection());
    v.scene()->syncChanges();

    // Packets of other layers are not the manager's business.
    manager.ProcessResult(v.cell(0), 1, false);
    AutoPtr<KVX::Graphics::ChangePacket> hide(new KVX::Graphics::ChangePacket(v.cell(0)));
    hide->SetFlags(KVX::Graphics::CF_Hide);
    manager.NodeStateTobeChanged(hide.get(), SceneItemType(3));
    EXPECT_TRUE(manager.IsRecorded(v.cell(0)));
}

TEST(SelectionManager, WithoutAMainModelEverythingIsEmpty)
{
    ToolsTest::SceneViewport viewport(200);
    ZvmSelectionManager manager(viewport.getScene());
    EXPECT_FALSE(manager.HasSelection());
    EXPECT_EQ(manager.GetSelectedResult(), nullptr);
    EXPECT_FALSE(manager.HasIsolation());
    manager.Isolation();
    manager.RestoreAll();
    manager.InvertSelection();
    EXPECT_EQ(manager.RecordedCells(), 0u);

    ZvmSelectionManager detached(nullptr);
    EXPECT_EQ(detached.Highlighter(), nullptr);
    detached.Highlight();
    detached.SetHighlightColor({1, 0, 0, 1});
    EXPECT_FALSE(detached.HasSelection());
}

TEST(SelectionManager, EveryViewportGetsOne)
{
    TGSController tgs;
    tgs.configController()->VirtualDevice(L"Null");
    tgs.Initialize();
    IViewport* viewport = tgs.viewportController()->newViewport(64, 48, nullptr, false);
    auto* manager = dynamic_cast<ZvmSelectionManager*>(viewport->selectionManager());
    ASSERT_NE(manager, nullptr);
    EXPECT_NE(manager->Highlighter(), nullptr) << "reached its viewport's scene";
    tgs.Terminate();
}

} // namespace
} // namespace SelectionTest
} // namespace Graphics
} // namespace Zenthor
