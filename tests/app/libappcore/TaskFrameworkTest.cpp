#include "app/libappcore/ITask.h"
#include "app/libappcore/MeshSceneData.h"
#include "app/libappcore/SequentialTaskGroup.h"
#include "app/libappcore/TaskManager.h"
#include "app/libappcore/TaskWatcher.h"
#include "tests/app/libappcore/EventWait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFutureInterface>
#include <QRunnable>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtConcurrent>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

using namespace Quarvel::Halvestra::Tarnquist::Application;

namespace {

// A task whose work waits for the test to release it, optionally failing or reporting results.
// Whether the kernel reports the thread asleep, as in a blocking wait.
bool Asleep(pid_t thread)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t name = text.rfind(')');
    return name != std::string::npos && name + 2 < text.size() && text[name + 2] == 'S';
}

class GateTask : public ITask
{
public:
    explicit GateTask(std::shared_ptr<ISceneData> scene = {}) : mScene(std::move(scene))
    {
        mInterface.reportStarted();
    }
    ~GateTask() override
    {
        mGate.release(100);
        mDone.acquire(mRuns.load());
    }

    QFuture<QVariant> GetFuture() const override
    {
        ++futureAsks;
        return const_cast<GateTask*>(this)->mInterface.future();
    }
    mutable std::atomic<int> futureAsks{0};
    std::shared_ptr<ISceneData> GetSceneData() const override { return mScene; }
    QFuture<QVariant> Run() override
    {
        ++mRuns;
        started.release();
        QThreadPool::globalInstance()->start([this] {
            mGate.acquire();
            if (fail) SetFailed();
            for (int i = 0; i < results; ++i) mInterface.reportResult(QVariant(i * 10), i);
            if (cancel) mInterface.cancel();
            mInterface.reportFinished();
            mDone.release();
        });
        return GetFuture();
    }
    void Release() { mGate.release(); }

    bool fail = false;
    bool cancel = false;
    int results = 0;
    QSemaphore started;

private:
    std::shared_ptr<ISceneData> mScene;
    QFutureInterface<QVariant> mInterface;
    QSemaphore mGate;
    QSemaphore mDone;
    std::atomic<int> mRuns{0};
};

// Processes events until the condition holds or two seconds pass.
template <typename F>
bool WaitFor(F condition)
{
    return EventWait::Until(condition, 2000);
}

class TaskFrameworkTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "TaskFrameworkTest";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }
};

} // namespace

TEST_F(TaskFrameworkTest, FreshTaskStateAndSetterSignals)
{
    GateTask task;
    EXPECT_EQ(task.ErrorCode(), 0);
    EXPECT_EQ(task.ProgressValue(), 0);
    EXPECT_TRUE(task.ProgressText().isNull());
    EXPECT_FALSE(task.Failed());
    EXPECT_TRUE(task.GetGroup().isNull());

    QStringList order;
    // A direct slot reads the getters: the lock must be released before the emission.
    QObject::connect(&task, &ITask::ProgressTextChanged, [&](QString text) { order << "text:" + task.ProgressText() + "=" + text; });
    QObject::connect(&task, &ITask::ProgressValueChanged, [&](int value) { order << QString("value:%1=%2").arg(task.ProgressValue()).arg(value); });
    QObject::connect(&task, &ITask::ErrorCodeChanged, [&](int code) { order << QString("code:%1=%2").arg(int(task.ErrorCode())).arg(code); });
    task.SetProgressTextAndValue("Uploading;;3", 40);
    task.SetProgressValue(40);
    task.SetErrorCode(ITask::ETaskErrorCode_ConnectionLost);
    task.SetFailed();
    EXPECT_EQ(order, (QStringList{"text:Uploading;;3=Uploading;;3", "value:40=40", "value:40=40", "code:260=260"}));
    EXPECT_TRUE(task.Failed());
}

TEST_F(TaskFrameworkTest, ToDescriptionTakesTheTextBeforeTheFirstSeparator)
{
    const struct {
        const char* text;
        const char* description;
    } cases[] = {
        {"Uploading photos;;3;;a.jpg,50|b.jpg,10", "Uploading photos"},
        {"Processing", "Processing"},
        {";;detail", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ITask::ToDescription(c.text), QString(c.description)) << c.text;
    EXPECT_EQ(ITask::PROGRESS_FILEPATH_PROGRESS_SEPARATOR, ",");
    EXPECT_EQ(ITask::PROGRESS_FILEENTRY_SEPARATOR, "|");
}

TEST_F(TaskFrameworkTest, WatcherRelaysSignalsAndWaitsForResults)
{
    auto task = QSharedPointer<GateTask>::create();
    task->results = 2;
    TaskWatcher watcher(nullptr);
    QSignalSpy progress(&watcher, &TaskWatcher::ProgressValueChanged);
    QSignalSpy ready(&watcher, &TaskWatcher::ResultReadyAt);
    watcher.Watch(task.staticCast<ITask>().toWeakRef());
    task->SetProgressValue(7);
    ASSERT_EQ(progress.count(), 1);
    EXPECT_EQ(watcher.ProgressValue(), 7);

    task->Run();
    // The release comes from another thread once this one, inside ResultAt, has taken the
    // task's future and sleeps in the kernel.
    std::atomic<bool> released{false}, returned{false};
    const pid_t waiter = pid_t(::syscall(SYS_gettid));
    const int asks = task->futureAsks;
    std::thread releaser([&] {
        while (!returned && !(task->futureAsks > asks && Asleep(waiter)))
            std::this_thread::yield();
        if (returned)
            return;
        released = true;
        task->Release();
    });
    EXPECT_EQ(watcher.ResultAt(1), QVariant(10));
    EXPECT_TRUE(released.load()) << "ResultAt returned before the result was reported";
    returned = true;
    releaser.join();
    EXPECT_FALSE(watcher.ResultAt(5).isValid()); // never reported by the finished future
    EXPECT_TRUE(WaitFor([&] { return watcher.IsFinished() && ready.count() == 2; }));
}

TEST_F(TaskFrameworkTest, WatcherOfADestroyedTaskAnswersEmptyAndKeepsItsFuture)
{
    TaskWatcher watcher(nullptr);
    auto first = QSharedPointer<GateTask>::create();
    watcher.Watch(first.staticCast<ITask>().toWeakRef());
    first->Run();
    first->Release();
    EXPECT_TRUE(WaitFor([&] { return watcher.IsFinished(); }));

    QWeakPointer<ITask> gone;
    {
        auto dead = QSharedPointer<GateTask>::create();
        gone = dead.staticCast<ITask>().toWeakRef();
    }
    watcher.Watch(gone);
    EXPECT_TRUE(watcher.IsFinished()); // still the first task's finished future
    EXPECT_EQ(watcher.ProgressText(), "");
    EXPECT_EQ(watcher.ErrorCode(), 0);
    EXPECT_EQ(watcher.ProgressValue(), 0);
    EXPECT_FALSE(watcher.ResultAt(0).isValid());
}

TEST_F(TaskFrameworkTest, GroupRunsTasksInOrderAndAnnouncesTheEndBeforeTheNextStarts)
{
    TaskManager manager;
    ASSERT_TRUE(manager.Initialize());
    auto group = QSharedPointer<SequentialTaskGroup>::create();
    auto first = QSharedPointer<GateTask>::create();
    auto second = QSharedPointer<GateTask>::create();
    group->AddTask(first);
    group->AddTask(second);
    group->AddTask(QSharedPointer<ITask>());
    EXPECT_EQ(group->Count(), 2);
    EXPECT_EQ(first->GetGroup().toStrongRef(), group);

    QStringList events;
    QObject::connect(&manager, &ITaskManager::TaskStarted, [&](QSharedPointer<ITask> t) {
        events << QString("started %1").arg(t == first ? 1 : 2);
    });
    QObject::connect(&manager, &ITaskManager::TaskFinished, [&](QSharedPointer<ITask> t) {
        events << QString("finished %1 count=%2 tasks=%3 query=%4")
                      .arg(t == first ? 1 : 2)
                      .arg(group->Count())
                      .arg(manager.GetTaskCount())
                      .arg(manager.GetAllActiveTasks().contains(t));
    });
    manager.Run(group);
    EXPECT_TRUE(manager.IsGroupRunning(group));
    EXPECT_EQ(second->started.available(), 0);
    first->Release();
    ASSERT_TRUE(WaitFor([&] { return second->started.available() == 1; }));
    EXPECT_EQ(manager.GetTaskCount(), 1);
    second->Release();
    ASSERT_TRUE(WaitFor([&] { return events.size() == 4; }));
    EXPECT_EQ(events, (QStringList{"started 1", "finished 1 count=2 tasks=1 query=1", "started 2",
                                   "finished 2 count=1 tasks=1 query=1"}));
    EXPECT_FALSE(manager.IsGroupRunning(group));
    EXPECT_EQ(manager.GetTaskCount(), 0);
}

TEST_F(TaskFrameworkTest, FailedOrCanceledTaskStartsNoNextTask)
{
    for (const char* how : {"failed", "canceled"}) {
        TaskManager manager;
        manager.Initialize();
        auto group = QSharedPointer<SequentialTaskGroup>::create();
        auto first = QSharedPointer<GateTask>::create();
        auto second = QSharedPointer<GateTask>::create();
        (QString(how) == "failed" ? first->fail : first->cancel) = true;
        group->AddTask(first);
        group->AddTask(second);
        QSignalSpy started(&manager, &ITaskManager::TaskStarted);
        QSignalSpy finished(&manager, &ITaskManager::TaskFinished);
        manager.Run(group);
        first->Release();
        ASSERT_TRUE(WaitFor([&] { return finished.count() == 1; })) << how;
        QCoreApplication::processEvents();
        EXPECT_EQ(started.count(), 1) << how;
        EXPECT_EQ(second->started.available(), 0) << how;
        EXPECT_FALSE(manager.IsGroupRunning(group)) << how;
        EXPECT_EQ(group->Count(), 1) << how;
    }
}

TEST_F(TaskFrameworkTest, RunFromPoolThreadsFinishesOnTheManagersThread)
{
    TaskManager manager;
    manager.Initialize();
    QList<QSharedPointer<GateTask>> tasks;
    for (int i = 0; i < 8; ++i) tasks << QSharedPointer<GateTask>::create();
    std::atomic<int> finishedOnManagerThread{0};
    QObject::connect(&manager, &ITaskManager::TaskFinished, &manager, [&](QSharedPointer<ITask>) {
        if (QThread::currentThread() == manager.thread()) ++finishedOnManagerThread;
    }, Qt::DirectConnection);
    QList<QFuture<void>> starts;
    for (auto& task : tasks) {
        QSharedPointer<ITask> asTask = task;
        starts << QtConcurrent::run([&manager, asTask] { manager.Run(asTask); });
    }
    for (auto& f : starts) f.waitForFinished();
    EXPECT_EQ(manager.GetTaskCount(), 8);
    for (auto& task : tasks) task->Release();
    EXPECT_TRUE(WaitFor([&] { return finishedOnManagerThread.load() == 8; }));
    EXPECT_EQ(manager.GetTaskCount(), 0);
}

TEST_F(TaskFrameworkTest, NullInputsAndQueries)
{
    TaskManager manager;
    manager.Initialize();
    QSignalSpy started(&manager, &ITaskManager::TaskStarted);
    EXPECT_TRUE(manager.Run(QSharedPointer<ITask>()).isCanceled());
    EXPECT_TRUE(manager.Run(QSharedPointer<SequentialTaskGroup>()).isFinished());
    auto empty = QSharedPointer<SequentialTaskGroup>::create();
    manager.Run(empty);
    EXPECT_FALSE(manager.IsGroupRunning(empty));
    EXPECT_EQ(started.count(), 0);

    auto scene = std::make_shared<MeshSceneData>();
    scene->SetFileName("/m/a.zvm");
    auto task = QSharedPointer<GateTask>::create(scene);
    manager.Run(task);
    EXPECT_EQ(manager.QueryTask(QString("ZVM:/m/a.zvm")), task);
    EXPECT_TRUE(manager.QueryTask(QString("zvm:/m/a.zvm")).isNull());
    EXPECT_TRUE(manager.QueryTask(QString()).isNull());
    EXPECT_EQ(manager.QueryTask(std::shared_ptr<ISceneData>(scene)), task);
    EXPECT_TRUE(manager.QueryTask(std::shared_ptr<ISceneData>()).isNull());
    task->Release();
    EXPECT_TRUE(WaitFor([&] { return manager.GetTaskCount() == 0; }));
}

TEST_F(TaskFrameworkTest, NestedSyncPairsGiveOneStartAndOneFinish)
{
    TaskManager manager;
    manager.Initialize();
    QSignalSpy started(&manager, &ITaskManager::SyncStatesStarted);
    QSignalSpy finished(&manager, &ITaskManager::SyncStatesFinished);
    QSignalSpy requested(&manager, &ITaskManager::SyncStatesRequested);
    QSignalSpy canceled(&manager, &ITaskManager::SyncStatesCanceled);
    manager.NotifySyncStatesStarted();
    manager.NotifySyncStatesStarted();
    manager.NotifySyncStatesFinished();
    EXPECT_EQ(finished.count(), 0);
    manager.NotifySyncStatesFinished();
    manager.NotifySyncStatesFinished();
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(finished.count(), 1);
    manager.NotifySyncStatesStarted();
    EXPECT_EQ(started.count(), 2);
    manager.RequestSyncStates();
    manager.CancelSyncStates();
    EXPECT_EQ(requested.count(), 1);
    EXPECT_EQ(canceled.count(), 1);
}
