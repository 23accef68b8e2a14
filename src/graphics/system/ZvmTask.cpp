#include "graphics/system/ZvmTask.h"

#include <system_error>

namespace Zenthor {
namespace Graphics {

using KVX::Objects::AutoPtr;

thread_local ZvmTask* ZvmTask::s_task = nullptr;

ZvmTask::~ZvmTask()
{
    stateSignal.disconnect_all_slots();
    if (thread.joinable())
        thread.detach();
}

bool ZvmTask::CancelRequestedHere()
{
    return s_task && s_task->cancelRequested.load();
}

void ZvmTask::CancelAndJoin()
{
    cancelRequested = true;
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) {
        try {
            thread.join();
        } catch (...) {
        }
    }
}

void ZvmTaskScheduler::RunTask(Work work, AutoPtr<ZvmTask> task)
{
    ZvmTask::s_task = task.get();
    try {
        work(); // an empty function throws bad_function_call
        task->taskState.state = Core::TaskDone;
    } catch (...) {
        task->taskState.state = Core::TaskFailed;
    }
    try {
        task->stateSignal(task->taskState);
    } catch (...) {
        // A slot's exception must not end the process from a task thread.
    }
    ZvmTask::s_task = nullptr;
}

void ZvmTaskScheduler::AddTaskAndRun(AutoPtr<ZvmTask> task, const Work& work)
{
    if (!task)
        return;
    try {
        task->thread = std::thread(&ZvmTaskScheduler::RunTask, work, task);
    } catch (const std::system_error&) {
        // No thread: the task ends failed and its slots are told.
        task->taskState.state = Core::TaskFailed;
        task->stateSignal(task->taskState);
    }
}

AutoPtr<ZvmTask> ZvmTaskScheduler::CreateSimpleTaskAndRun(const Work& work, const ZvmTask::StateSignal::slot_type& slot)
{
    AutoPtr<ZvmTask> task(new ZvmTask);
    task->stateSignal.connect(slot);
    AddTaskAndRun(task, work);
    return task;
}

AutoPtr<ZvmTask> ZvmTaskScheduler::CreateSimpleTaskAndRun(const Work& work)
{
    AutoPtr<ZvmTask> task(new ZvmTask);
    AddTaskAndRun(task, work);
    return task;
}

} // namespace Graphics
} // namespace Zenthor
