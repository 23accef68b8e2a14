// Background tasks of the graphics system: one thread per task, a state told once to the
// connected slots, and a cooperative cancel flag that long algorithms poll through s_task.
#pragma once

#include "platform/kvx/RefCounted.h"

#include <boost/function.hpp>
#include <boost/signals2/signal.hpp>

#include <atomic>
#include <thread>

namespace Zenthor {
namespace Core {
enum EZvmTaskState { TaskDone = 0, TaskFailed = 1, TaskRunning = 2 };
}

namespace Graphics {

class ZvmTaskState {
public:
    virtual ~ZvmTaskState() = default;
    int state = Core::TaskRunning;
    int progress = 0;
};

class ZvmTask : public KVX::Objects::ARefCounted, public KVX::Objects::NetObjectCountImpl<ZvmTask> {
    KVX_DECLARE_INTERFACE(ZvmTask, KVX::Objects::ARefCounted)
public:
    typedef boost::signals2::signal<void(const ZvmTaskState&)> StateSignal;

    ZvmTask() = default;
    ~ZvmTask() override;
    static int CurObjectCount() { return NetObjectCount(); }

    // True when the task that runs on this thread was asked to stop (never outside a task).
    static bool CancelRequestedHere();
    // Asks the work to stop and, unless called from the task's own thread, waits for it.
    void CancelAndJoin();

    StateSignal stateSignal;
    ZvmTaskState taskState;
    std::thread thread;
    std::atomic<bool> cancelRequested{false};

    static thread_local ZvmTask* s_task;
};

class ZvmTaskScheduler : public KVX::Objects::ARefCounted, public KVX::Objects::NetObjectCountImpl<ZvmTaskScheduler> {
    KVX_DECLARE_INTERFACE(ZvmTaskScheduler, KVX::Objects::ARefCounted)
public:
    typedef boost::function<void()> Work;
    static int CurObjectCount() { return NetObjectCount(); }

    // A new task whose work starts at once on its own thread; the slot is connected first,
    // so it cannot miss the single emission. A thread that cannot start fails the task.
    KVX::Objects::AutoPtr<ZvmTask> CreateSimpleTaskAndRun(const Work& work, const ZvmTask::StateSignal::slot_type& slot);
    KVX::Objects::AutoPtr<ZvmTask> CreateSimpleTaskAndRun(const Work& work);
    void AddTaskAndRun(KVX::Objects::AutoPtr<ZvmTask> task, const Work& work);
    // Body of every task thread.
    static void RunTask(Work work, KVX::Objects::AutoPtr<ZvmTask> task);
};

} // namespace Graphics
} // namespace Zenthor
