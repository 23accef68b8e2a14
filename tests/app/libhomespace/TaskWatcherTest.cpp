#include "dashboardinprogresstaskwatcher.h"
#include "dashboardmeshcreationtaskwatcher.h"

#include "JobTestSupport.h"

#include "app/libappcore/DownloadTask.h"
#include "app/libappcore/SequentialTaskGroup.h"
#include "cachedscenedata.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Quarvel::Halvestra::Tarnquist::Application;
using namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard;

namespace {

class TaskWatcherTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { JobTest::EnsureApplication(); }
};

class UploadGate : public JobTest::Gate<UploadTask>
{
public:
    using Gate::Gate;
    void Uploaded(const QString& path) { emit FileUploaded(path); }
};

// The order in which a watcher's signals arrive, with the status at each stop.
struct Recorder {
    explicit Recorder(DashboardMeshCreationTaskWatcher& watcher)
    {
        QObject::connect(&watcher, &DashboardMeshCreationTaskWatcher::UploadComplete, [this] { events << "upload-complete"; });
        QObject::connect(&watcher, &DashboardInProgressTaskWatcher::Stopped, [this](DashboardInProgressTaskWatcher* w, bool cancelled) {
            events << QString("stopped:%1:%2").arg(cancelled).arg(int(w->Status()));
        });
    }
    QStringList events;
};

} // namespace

TEST_F(TaskWatcherTest, ProgressIsRelayedOnlyWhenItChangesAndCappedAt100)
{
    DashboardInProgressTaskWatcher watcher(nullptr, nullptr);
    QSignalSpy changed(&watcher, &DashboardInProgressTaskWatcher::ProgressValueChanged);
    struct Step {
        int report;
        int stored;
        int emitted;
    };
    const Step steps[] = {{0, 0, 0}, {40, 40, 1}, {40, 40, 1}, {100, 100, 2}, {130, 100, 3}, {130, 100, 4}, {-5, -5, 5}};
    for (const Step& s : steps) {
        watcher.OnProgressValueChanged(s.report);
        EXPECT_EQ(watcher.Progress(), s.stored) << s.report;
        EXPECT_EQ(changed.count(), s.emitted) << s.report;
    }
    EXPECT_EQ(watcher.Status(), TaskStatusNone);
}

TEST_F(TaskWatcherTest, BaseWatcherRelaysTheFutureAndConnectsOnce)
{
    auto scene = std::make_shared<CachedSceneData>();
    auto task = QSharedPointer<JobTest::PlainTask>::create(scene);
    struct Probe : DashboardInProgressTaskWatcher {
        using DashboardInProgressTaskWatcher::DashboardInProgressTaskWatcher;
        void Watch(const QFuture<QVariant>& f) { WatchFuture(f); }
    } watcher(nullptr, scene);
    EXPECT_EQ(watcher.SceneData(), scene);
    EXPECT_TRUE(watcher.InitializeWatcher());
    EXPECT_FALSE(watcher.InitializeWatcher());
    QSignalSpy stopped(&watcher, &DashboardInProgressTaskWatcher::Stopped);
    QSignalSpy text(&watcher, &DashboardInProgressTaskWatcher::ProgressTextChanged);
    watcher.Watch(task->GetFuture());
    task->Report(55, "Uploading");
    ASSERT_TRUE(JobTest::WaitFor([&] { return watcher.Progress() == 55; }));
    ASSERT_TRUE(JobTest::WaitFor([&] { return text.count() >= 1; }));
    EXPECT_EQ(text.last().at(0).toString(), "Uploading");
    task->Finish();
    ASSERT_TRUE(JobTest::WaitFor([&] { return stopped.count() == 1; }));
    // One connection per relay: a second initialisation added none.
    QCoreApplication::processEvents();
    EXPECT_EQ(stopped.count(), 1);
    EXPECT_FALSE(stopped[0][1].toBool());
    EXPECT_EQ(watcher.Status(), TaskStatusReady);
}

TEST_F(TaskWatcherTest, CancelAndResetCancelTheFollowedWork)
{
    auto task = QSharedPointer<JobTest::PlainTask>::create();
    struct Probe : DashboardInProgressTaskWatcher {
        using DashboardInProgressTaskWatcher::DashboardInProgressTaskWatcher;
        void Watch(const QFuture<QVariant>& f) { WatchFuture(f); }
    } watcher(nullptr, nullptr);
    watcher.InitializeWatcher();
    watcher.Watch(task->GetFuture());
    watcher.OnProgressValueChanged(30);
    watcher.ResetProgress();
    EXPECT_EQ(watcher.Progress(), 0);
    EXPECT_TRUE(task->GetFuture().isCanceled());

    auto second = QSharedPointer<JobTest::PlainTask>::create();
    watcher.Watch(second->GetFuture());
    QSignalSpy stopped(&watcher, &DashboardInProgressTaskWatcher::Stopped);
    watcher.CancelWatcher();
    ASSERT_EQ(stopped.count(), 1);
    EXPECT_TRUE(stopped[0][1].toBool());
    EXPECT_EQ(watcher.Status(), TaskStatusInvalid);
    EXPECT_TRUE(second->GetFuture().isCanceled());
}

TEST_F(TaskWatcherTest, MeshWatcherAcceptsOnlyUploadAndMeshTasks)
{
    struct Case {
        const char* name;
        QSharedPointer<ITask> task;
        bool accepted;
    };
    const Case cases[] = {
        {"null", nullptr, false},
        {"download", QSharedPointer<JobTest::Gate<DownloadTask>>::create(), false},
        {"plain", QSharedPointer<JobTest::PlainTask>::create(), false},
        {"mesh", QSharedPointer<JobTest::MeshTask>::create(), true},
        {"upload", QSharedPointer<UploadGate>::create(), true},
    };
    for (const Case& c : cases) {
        DashboardMeshCreationTaskWatcher watcher(nullptr, nullptr);
        EXPECT_EQ(watcher.VerifyTask(c.task), c.accepted) << c.name;
        EXPECT_EQ(watcher.IntializeWatcher(c.task), c.accepted) << c.name;
        EXPECT_EQ(c.task && watcher.CurrentTask() == c.task, c.accepted) << c.name;
        // A second start is refused whatever the task.
        EXPECT_FALSE(watcher.IntializeWatcher(QSharedPointer<JobTest::MeshTask>::create())) << c.name;
    }
}

TEST_F(TaskWatcherTest, EndsOfUploadMeshAndCancelledWork)
{
    {
        auto upload = QSharedPointer<UploadGate>::create();
        DashboardMeshCreationTaskWatcher watcher(nullptr, nullptr);
        Recorder recorder(watcher);
        ASSERT_TRUE(watcher.IntializeWatcher(upload));
        upload->Finish();
        ASSERT_TRUE(JobTest::WaitFor([&] { return !recorder.events.isEmpty() && recorder.events.last().startsWith("stopped"); }));
        EXPECT_EQ(recorder.events, QStringList({"upload-complete", "stopped:0:2"}));
    }
    {
        auto mesh = QSharedPointer<JobTest::MeshTask>::create();
        DashboardMeshCreationTaskWatcher watcher(nullptr, nullptr);
        Recorder recorder(watcher);
        ASSERT_TRUE(watcher.IntializeWatcher(mesh));
        mesh->SetFailed();
        mesh->Finish();
        ASSERT_TRUE(JobTest::WaitFor([&] { return !recorder.events.isEmpty(); }));
        EXPECT_EQ(recorder.events, QStringList({"stopped:0:3"}));
    }
    {
        auto upload = QSharedPointer<UploadGate>::create();
        DashboardMeshCreationTaskWatcher watcher(nullptr, nullptr);
        Recorder recorder(watcher);
        ASSERT_TRUE(watcher.IntializeWatcher(upload));
        upload->Cancel();
        ASSERT_TRUE(JobTest::WaitFor([&] { return !recorder.events.isEmpty(); }));
        EXPECT_EQ(recorder.events.first(), "stopped:1:1");
    }
}

TEST_F(TaskWatcherTest, FollowsAGroupFromUploadToMeshCreation)
{
    auto scene = std::make_shared<CachedSceneData>();
    auto upload = QSharedPointer<UploadGate>::create(scene);
    auto mesh = QSharedPointer<JobTest::MeshTask>::create(scene);
    QSharedPointer<SequentialTaskGroup> group(new SequentialTaskGroup());
    group->AddTask(upload);
    group->AddTask(mesh);
    upload->Progress(12);

    DashboardMeshCreationTaskWatcher watcher(nullptr, nullptr);
    QSignalSpy started(&watcher, &DashboardMeshCreationTaskWatcher::NewTaskStarted);
    QSignalSpy files(&watcher, &DashboardMeshCreationTaskWatcher::FileUploaded);
    ASSERT_TRUE(watcher.IntializeWatcher(upload));
    EXPECT_EQ(watcher.SceneData(), scene);
    EXPECT_EQ(watcher.TaskGroup().toStrongRef(), group);
    ASSERT_TRUE(JobTest::WaitFor([&] { return watcher.Progress() == 12; }));
    upload->Uploaded("/p/a.jpg");
    ASSERT_EQ(files.count(), 1);
    EXPECT_EQ(files[0][0].toString(), "/p/a.jpg");

    EXPECT_FALSE(watcher.SetTask(upload));
    EXPECT_EQ(started.count(), 1);
    ASSERT_TRUE(watcher.SetTask(mesh));
    ASSERT_EQ(started.count(), 2);
    EXPECT_EQ(started[1][0].value<QSharedPointer<ITask>>(), mesh);
    upload->Uploaded("/p/b.jpg");
    EXPECT_EQ(files.count(), 1) << "the upload left behind is no longer relayed";
    EXPECT_EQ(watcher.TaskGroup().toStrongRef(), group);

    // A task without a live group leaves the group empty.
    DashboardMeshCreationTaskWatcher alone(nullptr, nullptr);
    ASSERT_TRUE(alone.IntializeWatcher(QSharedPointer<JobTest::MeshTask>::create()));
    EXPECT_TRUE(alone.TaskGroup().isNull());
}
