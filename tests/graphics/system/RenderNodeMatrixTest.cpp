// The model node's matrix read by worker threads while the scene commits: the identity a
// node without a matrix makes is made and queued once, a matrix set while that identity is
// queued is the one that stays, a packet taken for commit before a newer matrix was set
// leaves that newer one pending, and readers on many threads see only matrices that were set.
#include <gtest/gtest.h>

#include "graphics/system/ZvmScene.h"
#include "tests/graphics/system/Fixtures.h"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace Zenthor::Graphics;
using KVX::Graphics::ChangePacket;
using KVX::Objects::ADevMatrix;
using KVX::Objects::AutoPtr;
using KVX::Objects::SharedMatrix;

namespace {

// The matrices of the CF_NewMatrix packets the scene was asked to queue for one node.
struct MatrixPackets : ZvmSceneReactor {
    explicit MatrixPackets(ARenderNode* n) : node(n) {}
    void NodeStateTobeChanged(IChangePacket* packet, SceneItemType) override
    {
        auto* cp = KVX::Objects::InterfaceCast<ChangePacket>(packet);
        if (!cp || cp->Node() != node || !(cp->Flags() & KVX::Graphics::CF_NewMatrix))
            return;
        std::lock_guard<std::mutex> lock(mutex);
        matrices.emplace_back(cp->NewMatrix());
    }
    int identities()
    {
        std::lock_guard<std::mutex> lock(mutex);
        int n = 0;
        for (const auto& m : matrices)
            n += m && ADevMatrix(m->Matrix()).IsIdentity() ? 1 : 0;
        return n;
    }
    ARenderNode* node;
    std::mutex mutex;
    std::vector<AutoPtr<SharedMatrix>> matrices;
};

AutoPtr<SharedMatrix> translation(float x)
{
    return AutoPtr<SharedMatrix>(new SharedMatrix(ADevMatrix::Translation(KVX::vec3<float>(x, 0, 0))));
}

// A model in a fresh scene with one cell over [1, 2]^3 and no matrix of its own yet.
struct SceneModel {
    SceneModel() : node(new ZVMRenderNode(KVX::Objects::SBox3(0, 0, 0, 8, 8, 8), L"m.zvm")), scene(new ZvmScene)
    {
        AutoPtr<ZvmSubRenderNode> cell(new ZvmSubRenderNode(Quarvel::Dorimund::Common::ZVUUID(), tgs_test::address({1})));
        cell->AddLodMesh(tgs_test::boxMesh(1, 2), 15);
        node->AddChild(cell);
        scene->addSceneItem(node.get(), Models);
        scene->syncChanges();
        scene->Register(&packets);
    }
    ~SceneModel()
    {
        scene->Unregister(&packets);
        scene->removeSceneItem(node.get(), Models);
    }
    const ZVMRenderNode& applied() const { return *node; }
    AutoPtr<ZVMRenderNode> node;
    AutoPtr<ZvmScene> scene;
    MatrixPackets packets{node.get()};
};

} // namespace

#ifdef MW_TEST_AIDS
namespace {
struct Unhook {
    ~Unhook() { ZVMRenderNode::SetMatrixStepHook(nullptr); }
};
} // namespace

// The first thread that finds no matrix is held where it is about to make the identity until
// a second thread has asked too and either finished or is waiting for the first.
TEST(ZVMRenderNodeMatrix, TwoThreadsFindingNoMatrixMakeAndQueueOneIdentity)
{
    SceneModel model;
    ASSERT_EQ(model.applied().WorldMatrix(), nullptr);
    ASSERT_EQ(model.node->PendingWorldMatrix(), nullptr);

    std::mutex mutex;
    std::condition_variable changed;
    bool secondDone = false, secondWaits = false;
    SharedMatrix* secondSaw = nullptr;
    int creating = 0;
    std::thread second;
    Unhook unhook;
    ZVMRenderNode::SetMatrixStepHook([&](ZVMRenderNode* node, ZVMRenderNode::MatrixStep step) {
        if (node != model.node.get() || step == ZVMRenderNode::MatrixStep::QueuingIdentity)
            return;
        std::unique_lock<std::mutex> lock(mutex);
        if (step == ZVMRenderNode::MatrixStep::WaitingForMatrix) {
            secondWaits = true;
            changed.notify_all();
            return;
        }
        if (creating++ > 0)
            return;
        second = std::thread([&] {
            SharedMatrix* m = model.node->WorldMatrix();
            std::lock_guard<std::mutex> done(mutex);
            secondSaw = m;
            secondDone = true;
            changed.notify_all();
        });
        changed.wait(lock, [&] { return secondDone || secondWaits; });
    });
    SharedMatrix* first = model.node->WorldMatrix();
    second.join();

    EXPECT_EQ(creating, 1);
    EXPECT_EQ(model.packets.identities(), 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(secondSaw, first);
    EXPECT_TRUE(ADevMatrix(first->Matrix()).IsIdentity());
    model.scene->syncChanges();
    EXPECT_EQ(model.node->PendingWorldMatrix(), nullptr);
    EXPECT_EQ(model.applied().WorldMatrix(), first);
}

// A matrix set after the identity was made but before it was queued is the one that stays.
TEST(ZVMRenderNodeMatrix, AMatrixSetWhileTheIdentityIsQueuedComesLast)
{
    SceneModel model;
    Unhook unhook;
    ZVMRenderNode::SetMatrixStepHook([&](ZVMRenderNode* node, ZVMRenderNode::MatrixStep step) {
        if (node == model.node.get() && step == ZVMRenderNode::MatrixStep::QueuingIdentity)
            node->SetWorldMatrix(translation(5).get());
    });
    model.node->WorldMatrix();
    ZVMRenderNode::SetMatrixStepHook(nullptr);
    EXPECT_EQ(model.packets.identities(), 1);
    EXPECT_FLOAT_EQ(model.node->WorldMatrix()->Matrix().m[12], 5.0f);
    model.scene->syncChanges();
    EXPECT_EQ(model.node->PendingWorldMatrix(), nullptr);
    EXPECT_FLOAT_EQ(model.applied().WorldMatrix()->Matrix().m[12], 5.0f);
}
#endif

// The scene takes its queue and then applies it; a matrix set in between travels in a packet
// of its own and must stay the node's answer until that packet applies.
TEST(ZVMRenderNodeMatrix, APacketTakenBeforeANewerMatrixLeavesTheNewerPending)
{
    SceneModel model;
    AutoPtr<IChangePacket> older(model.node->NewChangePacket());
    auto* cp = KVX::Objects::InterfaceCast<ChangePacket>(older.get());
    ASSERT_NE(cp, nullptr);
    cp->NewMatrix(translation(1).get());

    model.node->SetWorldMatrix(translation(2).get());
    older->UpdateNode();
    EXPECT_FLOAT_EQ(model.applied().WorldMatrix()->Matrix().m[12], 1.0f);
    ASSERT_NE(model.node->PendingWorldMatrix(), nullptr);
    EXPECT_FLOAT_EQ(model.node->WorldMatrix()->Matrix().m[12], 2.0f);
    EXPECT_FLOAT_EQ(float(model.node->WorldBox().minX), 3.0f);

    // A move now starts from the newer matrix, not the one just applied.
    model.node->TranslateBy(KVX::vec3<float>(1, 0, 0));
    model.scene->syncChanges();
    EXPECT_EQ(model.node->PendingWorldMatrix(), nullptr);
    EXPECT_FLOAT_EQ(model.applied().WorldMatrix()->Matrix().m[12], 3.0f);
}

#ifdef MW_TEST_AIDS
// Readers ask for the matrix, the box and a transformed point while the scene commits a run
// of translations by whole units: every answer is one of those, the lazy identity is queued
// once, and the last matrix set wins. The seam makes both windows certain: the first reader
// to find no matrix is held where it makes the identity until every other reader has asked
// too, and then where it queues that identity until the whole run of translations is set.
TEST(ZVMRenderNodeMatrix, ReadersOnManyThreadsWhileTheSceneCommits)
{
    SceneModel model;
    const float base = float(model.node->ModelBox().minX);
    const int kReaders = 4, kSets = 300;
    std::atomic<bool> go{false}, stop{false};
    std::atomic<int> wrong{0}, reads{0};

    std::mutex mutex;
    std::condition_variable changed;
    std::thread::id holder;
    std::set<std::thread::id> asked; // readers other than the holder that reached the matrix
    int creating = 0;
    bool creatingHeld = true, allSet = false;
    Unhook unhook;
    ZVMRenderNode::SetMatrixStepHook([&](ZVMRenderNode* node, ZVMRenderNode::MatrixStep step) {
        if (node != model.node.get())
            return;
        std::unique_lock<std::mutex> lock(mutex);
        const std::thread::id self = std::this_thread::get_id();
        switch (step) {
        case ZVMRenderNode::MatrixStep::CreatingIdentity:
            if (creating++ == 0) {
                // It may have waited behind the main thread's read of the pending matrix first.
                holder = self;
                asked.erase(self);
                changed.wait(lock, [&] { return int(asked.size()) == kReaders - 1; });
                creatingHeld = false;
                return;
            }
            [[fallthrough]];
        case ZVMRenderNode::MatrixStep::WaitingForMatrix:
            if (creatingHeld && self != holder) {
                asked.insert(self);
                changed.notify_all();
            }
            return;
        case ZVMRenderNode::MatrixStep::QueuingIdentity:
            if (self == holder)
                changed.wait(lock, [&] { return allSet; });
            return;
        }
    });

    auto whole = [](double v) { return v >= 0.0 && v <= kSets && std::fabs(v - std::round(v)) < 1e-4; };
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r)
        readers.emplace_back([&] {
            while (!go.load())
                std::this_thread::yield();
            do {
                if (!model.node->WorldMatrix())
                    ++wrong;
                if (!whole(model.node->WorldBox().minX - base))
                    ++wrong;
                std::wstring unit;
                Zenthor::Objects::Vector3<float> world;
                model.node->GetElevationWithUnits(Zenthor::Objects::Vector3<float>(0, 0, 0), unit, world, 0);
                if (!whole(world.x))
                    ++wrong;
                ++reads;
            } while (!stop.load());
        });
    go = true;
    while (!model.node->PendingWorldMatrix() && !model.applied().WorldMatrix())
        std::this_thread::yield();
    for (int i = 1; i <= kSets; ++i) {
        model.node->SetWorldMatrix(translation(float(i)).get());
        model.scene->syncChanges();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        allSet = true;
        changed.notify_all();
    }
    while (reads.load() < kReaders)
        std::this_thread::yield();
    stop = true;
    for (auto& t : readers)
        t.join();
    ZVMRenderNode::SetMatrixStepHook(nullptr);
    // The identity the held reader queued went after the run; the scene applies what followed it.
    model.scene->syncChanges();

    EXPECT_EQ(creating, 1);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(model.packets.identities(), 1);
    EXPECT_EQ(model.node->PendingWorldMatrix(), nullptr);
    EXPECT_FLOAT_EQ(model.node->WorldMatrix()->Matrix().m[12], float(kSets));
    EXPECT_FLOAT_EQ(model.applied().WorldMatrix()->Matrix().m[12], float(kSets));
}
#endif
