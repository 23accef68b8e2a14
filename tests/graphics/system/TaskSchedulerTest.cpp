// Background tasks: one state per task told to its slot, failures of any exception type,
// cooperative cancellation through the task's thread-local pointer, and lifetime.
#include <gtest/gtest.h>

#include "graphics/system/ZvmTask.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>

using namespace Zenthor::Graphics;
using KVX::Objects::AutoPtr;

namespace {

// Records every state a slot receives and lets the test wait for the first.
struct StateRecorder {
    std::mutex m;
    std::condition_variable cv;
    std::vector<ZvmTaskState> states;
    void operator()(const ZvmTaskState& s)
    {
        std::lock_guard<std::mutex> lock(m);
        states.push_back(s);
        cv.notify_all();
    }
    std::vector<ZvmTaskState> wait()
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait_for(lock, std::chrono::seconds(10), [&] { return !states.empty(); });
        return states;
    }
};

} // namespace

TEST(ZvmTaskScheduler, EndStatesByHowTheWorkEnds)
{
    struct Case {
        const char* what;
        ZvmTaskScheduler::Work work;
        int state;
    };
    const std::vector<Case> cases = {
        {"returns", [] {}, 0},
        {"throws int", [] { throw 7; }, 1},
        {"throws text", [] { throw "Thread cancelled"; }, 1},
        {"throws exception", [] { throw std::runtime_error("x"); }, 1},
        {"empty work", ZvmTaskScheduler::Work(), 1},
    };
    AutoPtr<ZvmTaskScheduler> scheduler(new ZvmTaskScheduler);
    for (const Case& c : cases) {
        StateRecorder rec;
        AutoPtr<ZvmTask> task = scheduler->CreateSimpleTaskAndRun(c.work, boost::ref(rec));
        task->thread.join();
        const auto states = rec.wait();
        ASSERT_EQ(states.size(), 1u) << c.what;
        EXPECT_EQ(states[0].state, c.state) << c.what;
        EXPECT_EQ(states[0].progress, 0) << c.what;
        EXPECT_EQ(task->taskState.state, c.state) << c.what;
    }
}

TEST(ZvmTaskScheduler, RunningTaskReportsTwoAndCancelStopsItsWork)
{
    AutoPtr<ZvmTaskScheduler> scheduler(new ZvmTaskScheduler);
    StateRecorder rec;
    std::atomic<int> checkpoints{0};
    std::atomic<bool> started{false};
    AutoPtr<ZvmTask> task = scheduler->CreateSimpleTaskAndRun(
        [&] {
            started = true;
            while (true) {
                ++checkpoints;
                if (ZvmTask::CancelRequestedHere())
                    throw "Thread cancelled";
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        },
        boost::ref(rec));
    while (!started)
        std::this_thread::yield();
    EXPECT_EQ(task->taskState.state, 2);
    task->CancelAndJoin();
    const auto states = rec.wait();
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].state, 1);
    EXPECT_GT(checkpoints.load(), 0);
    EXPECT_FALSE(ZvmTask::CancelRequestedHere()); // not a task thread
    EXPECT_EQ(ZvmTask::s_task, nullptr);
}

TEST(ZvmTaskScheduler, TaskOutlivesItsDroppedReferenceUntilTheWorkEnds)
{
    AutoPtr<ZvmTaskScheduler> scheduler(new ZvmTaskScheduler);
    const int before = ZvmTask::CurObjectCount();
    std::mutex gate;
    gate.lock();
    std::atomic<bool> sawTask{false};
    std::atomic<bool> done{false};
    {
        AutoPtr<ZvmTask> task = scheduler->CreateSimpleTaskAndRun([&] {
            std::lock_guard<std::mutex> wait(gate);
            sawTask = ZvmTask::s_task != nullptr && ZvmTask::s_task->taskState.state == 2;
        }, [&](const ZvmTaskState&) { done = true; });
    }
    EXPECT_EQ(ZvmTask::CurObjectCount(), before + 1); // the thread still holds it
    gate.unlock();
    for (int i = 0; i < 10000 && ZvmTask::CurObjectCount() != before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(sawTask.load());
    EXPECT_TRUE(done.load());
    EXPECT_EQ(ZvmTask::CurObjectCount(), before);
}
