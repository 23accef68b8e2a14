// The selection's overlays against a commit that holds the scene's reactor lock and calls the
// selection back from inside it. The highlighter's seam holds the drawing thread at its call
// into the scene until the commit has got as far as the case needs; a selection that kept its
// own lock (or the overlay's table entry) across that call would hang, which the watch turns
// into a failure.
#ifdef MW_TEST_AIDS

#include <gtest/gtest.h>

#include "SelectionFixture.h"

#include "graphics/tools/ZvmHighlighter.h"

#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

extern char** environ;

namespace Zenthor {
namespace Graphics {
namespace SelectionTest {
namespace {

using KVX::Graphics::ARenderNode;

// A test still running at the bound prints every thread's stack (with gdb at hand) and aborts.
class HangWatch {
public:
    explicit HangWatch(std::chrono::seconds bound) : mWatcher([this, bound] { watch(bound); }) {}
    ~HangWatch()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mDone = true;
        }
        mEnded.notify_all();
        mWatcher.join();
    }

private:
    void watch(std::chrono::seconds bound)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        if (mEnded.wait_for(lock, bound, [this] { return mDone; }))
            return;
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::fprintf(stderr, "%s.%s still runs after %lld s (a lock-order deadlock): the threads' stacks follow\n",
                     test ? test->test_suite_name() : "?", test ? test->name() : "?", (long long)bound.count());
        std::fflush(stderr);
        prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
        std::string pid = std::to_string(getpid());
        char gdb[] = "gdb", batch[] = "-batch", attach[] = "-p", ex[] = "-ex", all[] = "thread apply all bt 30";
        char* argv[] = {gdb, batch, attach, &pid[0], ex, all, nullptr};
        pid_t child = 0;
        if (posix_spawnp(&child, "gdb", nullptr, nullptr, argv, environ) == 0)
            waitpid(child, nullptr, 0);
        std::abort();
    }

    std::mutex mMutex;
    std::condition_variable mEnded;
    bool mDone = false;
    std::thread mWatcher;
};

class Latch {
public:
    void open()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mOpen = true;
        }
        mOpened.notify_all();
    }
    void wait()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mOpened.wait(lock, [this] { return mOpen; });
    }

private:
    std::mutex mMutex;
    std::condition_variable mOpened;
    bool mOpen = false;
};

// Opens when it hears a packet of the cell. Registered before the selection, it is called
// once the commit has taken the scene's reactor lock; after it, once the selection let the
// packet pass.
class Gate : public ZvmSceneReactor {
public:
    explicit Gate(ARenderNode* cell) : mCell(cell) {}
    void NodeStateTobeChanged(IChangePacket* packet, SceneItemType) override
    {
        if (packet && packet->Node() == mCell)
            reached.open();
    }
    Latch reached;

private:
    ARenderNode* mCell;
};

// The first call into the scene for the cell's overlay waits for the latch.
class HoldAtScene {
public:
    HoldAtScene(ARenderNode* cell, Latch& until)
    {
        ZvmHighlighter::SetSceneCallHook([this, cell, &until](ARenderNode* node) {
            if (node != cell || mHeld.exchange(true))
                return;
            arrived.open();
            until.wait();
        });
    }
    ~HoldAtScene() { ZvmHighlighter::SetSceneCallHook(nullptr); }
    Latch arrived;

private:
    std::atomic<bool> mHeld{false};
};

std::set<ARenderNode*> feedbackNodes(ZvmScene* scene)
{
    std::set<ARenderNode*> out;
    for (const auto& node : scene->objectManager(ToolFeedback)->World()->Nodes())
        out.insert(node.get());
    return out;
}

// A commit replaces the mesh of a cell of a set while the set draws its overlays, or clears
// them: the commit gets through the set, the cell leaves it, and no overlay of it is left.
// (Drawing also reads the model's matrix, whose first read queues a change through the scene.)
TEST(SelectionLockOrder, ACommitGetsThroughASetWhoseOverlaysGoThroughTheScene)
{
    HangWatch watch(std::chrono::seconds(120));
    const Objects::Color4 colour(1, 0, 0, 0.5f);
    for (const bool clear : {false, true}) {
        SCOPED_TRACE(clear ? "clear" : "highlight");
        SphereView v;
        ZvmScene* scene = v.scene();
        ARenderNode* a = v.cell(0);
        ARenderNode* b = v.cell(1);
        ZvmSelectionSet set(scene);
        set.AppendNodeFace(a, 0);
        set.AppendNodeFace(a, 1);
        set.InsertNodeFaces(b, nullptr, false);
        Gate passed(a);
        scene->Register(&passed);
        if (clear)
            set.Highlight(colour);
        {
            HoldAtScene hold(a, passed.reached);
            std::thread commit([&] {
                hold.arrived.wait();
                AutoPtr<IChangePacket> packet(a->NewChangePacket());
                packet->SetFlags(KVX::Graphics::CF_NewGeometry);
                scene->changeNode(packet.get(), Models);
            });
            if (clear)
                set.Clear();
            else
                set.Highlight(colour);
            commit.join();
        }
        scene->Unregister(&passed);
        EXPECT_FALSE(set.Contains(a));
        ZvmHighlighter* h = set.Highlighter();
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->Overlay(a), nullptr);
        if (clear) {
            EXPECT_TRUE(set.Result().empty());
            EXPECT_EQ(h->Overlay(b), nullptr);
            EXPECT_TRUE(feedbackNodes(scene).empty());
        } else {
            EXPECT_TRUE(set.Contains(b));
            ASSERT_NE(h->Overlay(b), nullptr);
            EXPECT_EQ(feedbackNodes(scene), std::set<ARenderNode*>{h->Overlay(b)});
        }
    }
}

// Brush or window selection draws a cell's changed selection again while a commit (isolation)
// hides the cell: the hide gets through the selection manager and takes the overlay with it.
TEST(SelectionLockOrder, AHideGetsThroughTheSelectionManagerChangingAnOverlay)
{
    HangWatch watch(std::chrono::seconds(120));
    SphereView v;
    ZvmScene* scene = v.scene();
    auto* cell = v.cell(0);
    Gate holding(cell);
    scene->Register(&holding);
    {
        ZvmSelectionManager manager(scene);
        manager.ProcessResult(cell, 3, false);
        manager.Highlight();
        ASSERT_NE(manager.Highlighter()->Overlay(cell), nullptr);
        manager.ProcessResult(cell, 4, false); // the overlay is changed at the next highlight
        {
            HoldAtScene hold(cell, holding.reached);
            std::thread commit([&] {
                hold.arrived.wait();
                scene->hideNode(cell, Models);
            });
            manager.Highlight();
            commit.join();
        }
        EXPECT_FALSE(manager.IsRecorded(cell));
        EXPECT_EQ(manager.Highlighter()->Overlay(cell), nullptr);
        EXPECT_TRUE(feedbackNodes(scene).empty());
        scene->syncChanges();
        EXPECT_TRUE(cell->IsHidden());
    }
    scene->Unregister(&holding);
}

} // namespace
} // namespace SelectionTest
} // namespace Graphics
} // namespace Zenthor

#endif
