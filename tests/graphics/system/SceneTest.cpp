// Scene: packets queued per layer and coalesced per node, reactors before and after, the
// skipped sync while the change lock is held, models and queries; and the undo manager's
// inverse packets, step limits and redo, with a recording defect manager.
#include <gtest/gtest.h>

#include "graphics/system/ZvmScene.h"
#include "tests/graphics/system/Fixtures.h"

#include <thread>

using namespace Zenthor::Graphics;
using KVX::Graphics::ChangePacket;
using KVX::Graphics::ZvmGroupChangePacket;
using KVX::Graphics::ZvmSubRenderNodeChangePacket;
using KVX::Objects::AutoPtr;
using tgs_test::address;
using tgs_test::cell;

namespace {

struct Recorder : ZvmSceneReactor {
    std::vector<std::pair<std::uint32_t, SceneItemType>> queued;
    std::vector<std::tuple<ARenderNode*, unsigned, SceneItemType>> changed;
    int synced = 0;
    void NodeStateTobeChanged(IChangePacket* p, SceneItemType layer) override { queued.emplace_back(p->Flags(), layer); }
    void NodeStateChanged(ARenderNode* n, unsigned flags, SceneItemType layer) override { changed.emplace_back(n, flags, layer); }
    void DataChangesSynced() override { ++synced; }
};

struct RecordingDefects : IDefectManager {
    Zenthor::Objects::DefectList list;
    int value = 1;
    std::vector<std::pair<Zenthor::Objects::OctreeNodeAddress, size_t>> updates;
    std::vector<int> cleanups;
    Zenthor::Objects::DefectList defects() const override { return list; }
    void defects(const Zenthor::Objects::DefectList& l) override { list = l; }
    int state() const override { return value; }
    void state(int v) override { value = v; }
    void updateDefectFaces(const Zenthor::Objects::OctreeNodeAddress& a, const Zenthor::Objects::DefectFaceIndexList& f) override
    {
        updates.emplace_back(a, f.size());
    }
    void cleanup(int mask) override { cleanups.push_back(mask); }
    std::int64_t tryGetDefectCount(unsigned, unsigned) const override { return std::int64_t(list.size()); }
    void updateCellAddresses(const std::map<Zenthor::Objects::OctreeCellAdress, Zenthor::Objects::OctreeCellAdress>&) override {}
};

struct SceneFixture : ::testing::Test {
    AutoPtr<ZvmScene> scene{new ZvmScene};
    Recorder rec;
    void SetUp() override { scene->Register(&rec); }
    void TearDown() override { scene->Unregister(&rec); }

    // A model of id with cells at the given child codes of a [0, 8] root.
    AutoPtr<ZVMRenderNode> model(int id, std::vector<AutoPtr<ZvmSubRenderNode>>& cells, int count)
    {
        AutoPtr<ZVMRenderNode> m(new ZVMRenderNode(id));
        m->World(new KVX::Graphics::OctreeWorld(KVX::Objects::SBox3(0, 0, 0, 8, 8, 8), m));
        for (int i = 0; i < count; ++i) {
            const auto at = address({i + 1});
            cells.push_back(cell(1, 2, &at));
            m->AddChild(cells.back());
        }
        return m;
    }
    ZvmSubRenderNodeChangePacket* meshPacket(ZvmSubRenderNode* node, ZvmSimpleMesh* mesh)
    {
        auto* p = static_cast<ZvmSubRenderNodeChangePacket*>(node->NewChangePacket());
        p->NewMesh(mesh, 15);
        p->SetFlags(KVX::Graphics::CF_NewGeometry);
        return p;
    }
};

struct LockableScene : ZvmScene {
    using ZvmScene::changeLock;
};

} // namespace

TEST_F(SceneFixture, RejectedChangesReachNobody)
{
    AutoPtr<ChangePacket> p(new ChangePacket(cell(0, 1)));
    p->SetFlags(0x10);
    scene->changeNode(p, SceneItemType(5));
    scene->changeNode(nullptr, Models);
    EXPECT_TRUE(rec.queued.empty());
    for (unsigned layer = 0; layer < 5; ++layer)
        EXPECT_FALSE(scene->hasPendingUpdates(SceneItemType(layer)));
    EXPECT_EQ(scene->getChangePacketCount(SceneItemType(9)), 0);
    EXPECT_EQ(scene->objectManager(SceneItemType(5)), nullptr);
    scene->syncChanges();
    EXPECT_TRUE(rec.changed.empty());
    EXPECT_EQ(rec.synced, 1); // told even without changes
}

TEST_F(SceneFixture, PacketsForOneNodeCoalesceIntoOneChange)
{
    auto node = cell(0, 1);
    scene->addSceneItem(node, Widgets);
    scene->hideNode(node, Widgets);
    AutoPtr<ChangePacket> move(new ChangePacket(node));
    move->NewMatrix(nullptr);
    scene->changeNode(move, Widgets);
    EXPECT_EQ(rec.queued.size(), 2u);
    EXPECT_EQ(scene->getChangePacketCount(Widgets), 1); // merged by the layer
    scene->syncChanges();
    ASSERT_EQ(rec.changed.size(), 1u);
    EXPECT_EQ(std::get<1>(rec.changed[0]), 0x92u);
    EXPECT_EQ(std::get<2>(rec.changed[0]), Widgets);
    EXPECT_TRUE(node->IsHidden());
    scene->hideNode(node, Widgets); // already hidden: nothing queued
    EXPECT_EQ(rec.queued.size(), 2u);
    scene->showNode(node, Widgets);
    scene->syncChanges();
    EXPECT_FALSE(node->IsHidden());
}

TEST(Scene, SyncIsSkippedWhileTheChangeLockIsHeld)
{
    AutoPtr<LockableScene> scene(new LockableScene);
    Recorder rec;
    scene->Register(&rec);
    auto node = cell(0, 1);
    scene->addSceneItem(node, Ground);
    scene->hideNode(node, Ground);
    scene->changeLock().Lock();
    std::thread other([&] { scene->syncChanges(); });
    other.join();
    EXPECT_TRUE(rec.changed.empty());
    EXPECT_EQ(rec.synced, 0);
    EXPECT_FALSE(node->IsHidden());
    scene->changeLock().Unlock();
    scene->syncChanges();
    EXPECT_EQ(rec.changed.size(), 1u);
    EXPECT_TRUE(node->IsHidden());
    scene->Unregister(&rec);
}

TEST_F(SceneFixture, ModelsAreKeyedByIdentifierAndTheSmallestIsMain)
{
    std::vector<AutoPtr<ZvmSubRenderNode>> cells;
    auto seven = model(7, cells, 1);
    auto three = model(3, cells, 2);
    EXPECT_EQ(scene->getMainModel(), nullptr);
    EXPECT_TRUE(scene->addSceneItem(seven, Models));
    EXPECT_TRUE(scene->addSceneItem(three, Models));
    EXPECT_FALSE(scene->addSceneItem(AutoPtr<ZVMRenderNode>(new ZVMRenderNode(7)), Models));
    EXPECT_FALSE(scene->addSceneItem(static_cast<ARenderNode*>(nullptr), Models));
    EXPECT_FALSE(scene->addSceneItem(seven, SceneItemType(5)));
    EXPECT_EQ(scene->getMainModel(), three.get());
    EXPECT_EQ(scene->getModelById(7), seven.get());
    EXPECT_EQ(three->Scene(), scene.get());
    EXPECT_EQ(scene->findNode(cells[2]->Identifier()).get(), cells[2].get());
    EXPECT_EQ(scene->FindCell(address({2}))->Member(0), cells[2].get());
    scene->RemoveModelById(3);
    EXPECT_EQ(scene->getMainModel(), seven.get());
    EXPECT_EQ(three->Scene(), nullptr);
}

TEST_F(SceneFixture, FindNodesShortensDeepAddressesAndStopsAtTheRoot)
{
    std::vector<AutoPtr<ZvmSubRenderNode>> cells;
    auto m = model(1, cells, 3);
    scene->addSceneItem(m, Models);
    std::vector<Zenthor::Objects::OctreeCellAdress> wanted = {address({2, 7, 7}), address({3})};
    std::vector<AutoPtr<ZvmSubRenderNode>> found;
    EXPECT_TRUE(scene->findNodes(wanted, found, KVX::Graphics::NF_Hidden, true));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].get(), cells[1].get());
    EXPECT_EQ(found[1].get(), cells[2].get());
    ASSERT_EQ(wanted.size(), 2u);
    EXPECT_EQ(tgs_test::codes(wanted[0]), std::vector<int>({2})); // shortened in place
    EXPECT_FALSE(scene->findNodes(wanted, found, 0, false)); // nothing new
    // [9] shortens to the root, which collects everything and ends the walk.
    wanted = {address({9}), address({3})};
    found.clear();
    cells[0]->SetFlag(KVX::Graphics::NF_Hidden, true);
    EXPECT_TRUE(scene->findNodes(wanted, found, KVX::Graphics::NF_Hidden, true));
    EXPECT_EQ(found.size(), 2u); // the hidden cell is excluded
    ASSERT_EQ(wanted.size(), 1u);
    EXPECT_EQ(wanted[0].size(), 0u);

    const auto roots = scene->findNeighborCells(address({}));
    ASSERT_EQ(roots.size(), 6u);
    for (const auto& a : roots)
        EXPECT_EQ(a.size(), 0u);
}

TEST_F(SceneFixture, UnloadClearsModelsAndHistory)
{
    std::vector<AutoPtr<ZvmSubRenderNode>> cells;
    auto m = model(1, cells, 1);
    scene->addSceneItem(m, Models);
    scene->startOperation(true);
    scene->hideNode(cells[0], Models);
    scene->endOperation(false);
    EXPECT_EQ(scene->undoManager()->getUndoStackSize(), 1);
    scene->unloadAllModels();
    EXPECT_EQ(scene->getMainModel(), nullptr);
    EXPECT_TRUE(scene->undoManager()->isUndoStackEmpty());
    EXPECT_EQ(scene->objectManager(Models)->World()->NodeCount(), 0);
}

TEST_F(SceneFixture, HideIsUndoneAsShowAndRedoneAsHide)
{
    std::vector<AutoPtr<ZvmSubRenderNode>> cells;
    auto m = model(1, cells, 1);
    scene->addSceneItem(m, Models);
    IUndoManager* undo = scene->undoManager();
    scene->hideNode(cells[0], Models); // not recorded: no operation open
    scene->syncChanges();
    scene->showNode(cells[0], Models);
    scene->syncChanges();
    EXPECT_TRUE(undo->isUndoStackEmpty());

    scene->startOperation(true);
    scene->hideNode(cells[0], Models);
    scene->endOperation(false);
    scene->syncChanges();
    EXPECT_TRUE(cells[0]->IsHidden());
    EXPECT_TRUE(cells[0]->StateFlags() & KVX::Graphics::SRN_MeshModified);
    rec.queued.clear();
    undo->undo();
    ASSERT_EQ(rec.queued.size(), 1u);
    EXPECT_EQ(rec.queued[0].first, 0x60u | 0x40000000u);
    scene->syncChanges();
    EXPECT_FALSE(cells[0]->IsHidden());
    EXPECT_TRUE(undo->isUndoStackEmpty());
    EXPECT_EQ(undo->getRedoStackSize(), 1);
    rec.queued.clear();
    undo->redo();
    ASSERT_EQ(rec.queued.size(), 1u);
    EXPECT_EQ(rec.queued[0].first, 0x90u | 0x80000000u);
    EXPECT_EQ(undo->getUndoStackSize(), 1); // the redo's inverse went back on the undo stack
    EXPECT_TRUE(undo->isRedoStackEmpty());
    scene->syncChanges();
    EXPECT_TRUE(cells[0]->IsHidden());
    EXPECT_EQ(undo->getUndoStackDataSize(), 0u);
}

TEST_F(SceneFixture, StepLimitsDiscardAndRedoClearing)
{
    std::vector<AutoPtr<ZvmSubRenderNode>> cells;
    auto m = model(1, cells, 1);
    scene->addSceneItem(m, Models);
    UndoManager* undo = static_cast<UndoManager*>(scene->undoManager());
    auto step = [&](bool discard) {
        scene->startOperation(true);
        if (cells[0]->IsHidden())
            scene->showNode(cells[0], Models);
        else
            scene->hideNode(cells[0], Models);
        scene->endOperation(discard);
        scene->syncChanges();
    };
    for (int i = 0; i < 21; ++i)
        step(false);
    EXPECT_EQ(undo->getUndoStackSize(), 20);
    undo->undo();
    undo->undo();
    scene->syncChanges();
    EXPECT_EQ(undo->getRedoStackSize(), 2);
    scene->startOperation(true);
    scene->endOperation(true);
    EXPECT_EQ(undo->getUndoStackSize(), 18); // a discarded step leaves nothing
    EXPECT_EQ(undo->getRedoStackSize(), 2);
    step(false); // an ordinary change clears the redo stack
    EXPECT_TRUE(undo->isRedoStackEmpty());
    undo->maxUndoStackSize(5);
    EXPECT_EQ(undo->getUndoStackSize(), 5);
    undo->maxUndoStackSize(0);
    scene->startOperation(true);
    scene->hideNode(cells[0], Models);
    scene->endOperation(false);
    EXPECT_TRUE(undo->UndoSteps().back()->packets.empty()); // a limit of 0 records nothing
}

TEST_F(SceneFixture, CellsAndMeshesAreRestoredWithTheDefectSnapshot)
{
    auto* defects = new RecordingDefects;
    ZvmScene::SetDefectManagerFactory([defects](ZvmScene*) { return defects; });
    AutoPtr<ZvmScene> own(new ZvmScene);
    ZvmScene::SetDefectManagerFactory(nullptr);
    ASSERT_EQ(own->defectManager(), defects);
    std::vector<AutoPtr<ZvmSubRenderNode>> cells;
    auto m = model(1, cells, 2);
    own->addSceneItem(m, Models);
    auto original = cells[1]->GetBestLODMesh();

    defects->value = 1;
    own->startOperation(true);
    AutoPtr<ZvmGroupChangePacket> remove(new ZvmGroupChangePacket(m));
    remove->ChildToRemove(cells[0]);
    own->changeNode(remove, Models);
    auto edited = tgs_test::boxMesh(1, 3);
    AutoPtr<ZvmSubRenderNodeChangePacket> edit(meshPacket(cells[1], edited));
    own->changeNode(edit, Models);
    own->endOperation(false);
    defects->value = 4;
    own->syncChanges();
    EXPECT_FALSE(m->HasChild(cells[0]));
    EXPECT_EQ(cells[1]->GetBestLODMesh().get(), edited.get());
    ASSERT_EQ(defects->updates.size(), 1u); // the removed cell's defect faces are dropped
    EXPECT_EQ(defects->updates[0].first.id, cells[0]->Identifier());
    EXPECT_EQ(defects->cleanups, std::vector<int>({8}));

    own->undoManager()->undo();
    own->syncChanges();
    EXPECT_TRUE(m->HasChild(cells[0]));
    EXPECT_EQ(cells[1]->GetBestLODMesh().get(), original.get());
    EXPECT_EQ(defects->value, 1); // snapshot of the step's start
    EXPECT_EQ(defects->updates.size(), 1u); // undo packets leave defects to the snapshot

    own->undoManager()->redo();
    own->syncChanges();
    EXPECT_FALSE(m->HasChild(cells[0]));
    EXPECT_EQ(cells[1]->GetBestLODMesh().get(), edited.get());
}

#include "tests/graphics/objects/BoxNode.h"

TEST_F(SceneFixture, OverlayNodesChangeOnlyAtTheSyncAndPassNoReactor)
{
    AutoPtr<BoxNode> node(new BoxNode);
    node->init();
    node->addToScene(scene, ToolFeedback);
    AutoPtr<ZvmScene> other(new ZvmScene);
    node->addToScene(other, Widgets); // ignored: already in a scene
    EXPECT_EQ(node->getSceneType(), ToolFeedback);
    EXPECT_TRUE(scene->objectManager(ToolFeedback)->World()->Contains(node->renderNode()));

    node->translateBy(KVX::vec3<float>(5, 0, 0));
    EXPECT_FALSE(node->getAndDiscardPendingChanges()); // handed to the scene
    EXPECT_EQ(node->renderNode()->WorldMatrix(), nullptr);
    EXPECT_TRUE(scene->hasPendingUpdates(ToolFeedback));
    scene->syncChanges();
    ASSERT_NE(node->renderNode()->WorldMatrix(), nullptr);
    EXPECT_FLOAT_EQ(node->renderNode()->LocalMatrix().TransformPoint(KVX::vec3<float>(0, 0, 0)).x, 5.0f);
    EXPECT_TRUE(rec.queued.empty()); // no reactor, no undo
    EXPECT_TRUE(rec.changed.empty());

    node->removeFromScene();
    EXPECT_FALSE(node->isAddedToScene());
    EXPECT_FALSE(scene->objectManager(ToolFeedback)->World()->Contains(node->renderNode()));
    node->setVisible(false);
    EXPECT_TRUE(node->renderNode()->IsHidden()); // out of the scene again: at once
}
