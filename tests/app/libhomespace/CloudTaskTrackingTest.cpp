#include "tests/app/libappcore/cloud/ShortCloudTimings.h"
#include "dashboardnimbralistmodel.h"

#include "JobTestSupport.h"
#include "dashboardcache.h"
#include "dashboardmeshcreationtaskwatcher.h"
#include "dashboardnimbrataskmanager.h"
#include "dashboardtaskdownloader.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/CloudJobTimings.h"
#include "app/libappcore/CloudPlatformSession.h"
#include "app/libappcore/CloudSimulationSession.h"
#include "app/libappcore/ITaskManager.h"
#include "app/libappcore/RawPhotoSceneData.h"
#include "app/libappcore/SequentialTaskGroup.h"
#include "app/libappcore/UploadTask.h"
#include "app/libviewkit/taskdialog.h"
#include "tests/app/libappcore/AppCoreTestSupport.h"
#include "tests/app/libappcore/cloud/FakeCloud.h"

#include <QDomDocument>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

using namespace Quarvel::Halvestra::Tarnquist::Application;
using namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard;
using ViewKit::TaskDialog;

namespace {

using Thumbnail = QSharedPointer<DashboardThumbnailBase>;
using Model = DashboardNimbraListModel;

class UploadGate : public JobTest::Gate<UploadTask>
{
public:
    using Gate::Gate;
};

std::shared_ptr<RawPhotoSceneData> Scene(const QString& id, const QString& name, const QStringList& photos = {})
{
    auto scene = std::make_shared<RawPhotoSceneData>(photos);
    scene->SetTaskIndependentId(id);
    auto params = QSharedPointer<MeshCreationTask::CreationParameters>::create();
    params->sceneName = name;
    params->creationDate = QDateTime(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC);
    scene->AttachCreationParams(params);
    return scene;
}

ITaskManager* Tasks() { return ApplicationService::GetInstance()->GetTaskManager(); }

void Settle() { JobTest::WaitFor([] { return false; }, 60); }

class Dialogs
{
public:
    explicit Dialogs(QList<int> answers) : mAnswers(std::move(answers))
    {
        TaskDialog::SetRunFunction([this](TaskDialog& d) {
            QStringList texts;
            for (QPushButton* b : d.Buttons()) texts << b->text();
            shown << texts.join('/');
            return mAnswers.isEmpty() ? 0 : mAnswers.takeFirst();
        });
    }
    ~Dialogs() { TaskDialog::SetRunFunction(nullptr); }
    QStringList shown;

private:
    QList<int> mAnswers;
};

class CloudTaskTrackingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        JobTest::EnsureApplication();
        ASSERT_TRUE(data.isValid());
        qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
        QCoreApplication::setOrganizationName("mw-test");
        QCoreApplication::setApplicationName("cloud-task-tracking");
    }
    void TearDown() override
    {
        cache.WaitForBackgroundJobs();
#ifdef MW_TEST_AIDS
        DashboardTaskDownloader::SetFolderChooser(nullptr);
        DashboardTaskDownloader::SetFileChooser(nullptr);
#endif
        EXPECT_TRUE(JobTest::WaitFor([] { return Tasks()->GetTaskCount() == 0; }, 20000));
    }

    // The cache entry of a project: null when absent.
    QDomElement Entry(const QString& id)
    {
        cache.WaitForBackgroundJobs();
        QFile file(cache.GetCacheFilePath());
        if (!file.open(QIODevice::ReadOnly) || !document.setContent(file.readAll())) return {};
        const QDomElement container = document.documentElement().firstChildElement("Thumbnails");
        for (QDomElement e = container.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            if (e.attribute("Id") == id) return e;
        return {};
    }

    DashboardMeshCreationTaskWatcher* WatcherOf(const Model& model, const Thumbnail& row)
    {
        return qobject_cast<DashboardMeshCreationTaskWatcher*>(model.MeshTaskWatcher(row).data());
    }

    QTemporaryDir data;
    DashboardCache cache;
    QDomDocument document;
};

// A job's upload and its mesh task in one group, the upload reported in progress as the sync
// reports it.
struct UploadThenMesh {
    explicit UploadThenMesh(const std::shared_ptr<RawPhotoSceneData>& scene)
        : scene(scene),
          upload(QSharedPointer<UploadGate>::create(scene)),
          mesh(QSharedPointer<JobTest::MeshTask>::create(scene, false)),
          group(QSharedPointer<SequentialTaskGroup>::create())
    {
        group->AddTask(upload);
        group->AddTask(mesh);
        emit DashboardNimbraTaskManager::Instance()->MeshInProgressTask(upload, true);
    }
    std::shared_ptr<RawPhotoSceneData> scene;
    QSharedPointer<UploadGate> upload;
    QSharedPointer<JobTest::MeshTask> mesh;
    QSharedPointer<SequentialTaskGroup> group;
};

} // namespace

TEST_F(CloudTaskTrackingTest, AnUploadThenItsMeshJobAreFollowedUntilSafeInTheCloud)
{
    Model model(nullptr, Model::TaskTypeProcessing);
    QSignalSpy created(&model, &Model::InProgressThumbnailCreated);
    QSignalSpy uploaded(&model, &Model::UploadComplete);
    const UploadThenMesh job(Scene("job", "Hall", {"/photos/a.jpg", "/photos/b.jpg"}));
    const auto& scene = job.scene;
    const auto& upload = job.upload;
    const auto& mesh = job.mesh;
    ASSERT_EQ(model.rowCount(), 1);
    const Thumbnail row = model.DisplayedThumbnails().first();
    DashboardNimbraThumbnail* tile = Model::ToPointer(row);
    EXPECT_EQ(created.count(), 1);
    EXPECT_EQ(tile->Status(), TaskStatusUploading);
    EXPECT_FALSE(model.IsSafeToCloseApp());
    ASSERT_FALSE(Entry("job").isNull()) << "a newly started job is cached at once";
    ASSERT_TRUE(WatcherOf(model, row));

    // Upload progress moves the row but does not re-write the entry.
    upload->Progress(40);
    ASSERT_TRUE(JobTest::WaitFor([&] { return tile->Progress() == 40; }));
    EXPECT_EQ(Entry("job").attribute("Progress"), "0");

    // An uploaded photo gets its cloud id recorded in the pending job.
    scene->GetPhotoData(QString("/photos/a.jpg"))->SetNimbraId("cloud-a");
    emit upload->FileUploaded("/photos/a.jpg");
    ASSERT_TRUE(JobTest::WaitFor([&] {
        const QDomElement files = Entry("job").firstChildElement("MeshTask").firstChildElement("UploadTask");
        return files.firstChildElement("UploadFile").attribute("FileId") == "cloud-a";
    }));

    // The upload ends before the mesh task is reported: safe to close, watcher gone.
    upload->Finish();
    ASSERT_TRUE(JobTest::WaitFor([&] { return !model.MeshTaskWatcher(row); }));
    EXPECT_EQ(uploaded.count(), 1);
    EXPECT_TRUE(model.IsSafeToCloseApp());

    // The mesh task, newly started (the task manager reports it), makes the job unsafe again
    // until it is queued (progress 1).
    Tasks()->Run(mesh);
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(created.count(), 2);
    EXPECT_EQ(tile->Status(), TaskStatusProcessing);
    EXPECT_FALSE(model.IsSafeToCloseApp());
    ASSERT_FALSE(Entry("job").firstChildElement("MeshTask").isNull());

    struct Step {
        int progress;
        bool safe;
        bool pendingRecord;
    };
    // Futures report growing values only, at most one per 40 ms; 0 was the start.
    const Step steps[] = {{1, true, false}, {5, true, false}};
    for (const Step& s : steps) {
        if (s.progress == 1) scene->SetSceneId("S-job"); // registered at the processing service
        Settle();
        QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
        mesh->Progress(s.progress);
        ASSERT_TRUE(JobTest::WaitFor([&] { return layout.count() > 0; })) << s.progress;
        EXPECT_EQ(tile->Progress(), s.progress);
        EXPECT_EQ(model.IsSafeToCloseApp(), s.safe) << s.progress;
        const QDomElement entry = Entry("job");
        EXPECT_EQ(entry.attribute("Progress"), QString::number(s.progress)) << "processing progress is cached";
        EXPECT_EQ(!entry.firstChildElement("MeshTask").isNull(), s.pendingRecord) << s.progress;
    }

    // The job ends: the row takes the watcher's verdict and the watcher goes.
    Settle();
    mesh->Progress(100);
    ASSERT_TRUE(JobTest::WaitFor([&] { return tile->Progress() == 100; }));
    mesh->Finish();
    ASSERT_TRUE(JobTest::WaitFor([&] { return !model.MeshTaskWatcher(row); }));
    EXPECT_EQ(tile->Status(), TaskStatusReady);
    EXPECT_EQ(Entry("job").attribute("Status"), QString::number(TaskStatusReady));
}

TEST_F(CloudTaskTrackingTest, TheNextTaskOfAJobGoesToItsWatcherAndARepeatedTaskGetsANewOne)
{
    Model model(nullptr, Model::TaskTypeProcessing);
    auto scene = Scene("job", "Hall");
    auto first = QSharedPointer<UploadGate>::create(scene);
    auto second = QSharedPointer<JobTest::MeshTask>::create(scene);
    auto group = QSharedPointer<SequentialTaskGroup>::create();
    group->AddTask(first);
    group->AddTask(second);

    emit DashboardNimbraTaskManager::Instance()->MeshInProgressTask(first, false);
    ASSERT_EQ(model.rowCount(), 1);
    const Thumbnail row = model.DisplayedThumbnails().first();
    const auto watcher = model.MeshTaskWatcher(row);
    ASSERT_TRUE(watcher);
    EXPECT_TRUE(model.IsSafeToCloseApp()) << "a job re-created by a synchronisation is not unsafe";

    second->Progress(7);
    EXPECT_TRUE(model.MeshTaskWatcherMapEntryExists(second));
    EXPECT_EQ(model.MeshTaskWatcher(row), watcher) << "handed over, no second watcher";
    EXPECT_EQ(WatcherOf(model, row)->CurrentTask(), second);
    EXPECT_EQ(Model::ToPointer(row)->Status(), TaskStatusProcessing);

    // The very task it follows is refused by the watcher, so the report makes a new watcher.
    emit DashboardNimbraTaskManager::Instance()->MeshInProgressTask(second, false);
    ASSERT_TRUE(model.MeshTaskWatcher(row));
    EXPECT_NE(model.MeshTaskWatcher(row), watcher);

    // Tasks no watcher takes: none, no group, another group.
    auto loose = QSharedPointer<JobTest::MeshTask>::create(scene);
    auto other = QSharedPointer<JobTest::MeshTask>::create(scene);
    auto otherGroup = QSharedPointer<SequentialTaskGroup>::create();
    otherGroup->AddTask(other);
    EXPECT_FALSE(model.MeshTaskWatcherMapEntryExists(nullptr));
    EXPECT_FALSE(model.MeshTaskWatcherMapEntryExists(loose));
    EXPECT_FALSE(model.MeshTaskWatcherMapEntryExists(other));
    first->Finish();
    second->Finish();
    Settle();
}

TEST_F(CloudTaskTrackingTest, TheEndOfTheTaskBeforeAHandOverDoesNotEndTheNextOne)
{
    Model model(nullptr, Model::TaskTypeProcessing);
    const UploadThenMesh job(Scene("job", "Hall"));
    const auto& upload = job.upload;
    const auto& mesh = job.mesh;
    ASSERT_EQ(model.rowCount(), 1);
    const Thumbnail row = model.DisplayedThumbnails().first();
    const auto watcher = model.MeshTaskWatcher(row);
    ASSERT_TRUE(watcher);

    // The mesh task starts, and is taken over by the watcher, while the report of the upload's
    // end is still on its way to the list.
    QObject scope;
    QObject::connect(&model, &Model::UploadComplete, &scope, [&] { Tasks()->Run(mesh); });
    const std::unique_ptr<void, std::function<void(void*)>> ended(mesh.data(), [&](void*) {
        if (!mesh->GetFuture().isFinished()) mesh->Finish();
    });
    upload->Finish();
    ASSERT_TRUE(JobTest::WaitFor([&] { return mesh->runs == 1; }));
    EXPECT_EQ(Model::ToPointer(row)->Status(), TaskStatusProcessing);

    // The mesh task's progress still reaches the row; only its own end ends the watch, with
    // its verdict and its last progress (a future skips a report that follows the one before
    // too closely).
    mesh->Progress(40);
    ASSERT_TRUE(JobTest::WaitFor([&] { return Model::ToPointer(row)->Progress() == 40; }));
    EXPECT_EQ(model.MeshTaskWatcher(row), watcher);
    mesh->Progress(100);
    mesh->Finish();
    ASSERT_TRUE(JobTest::WaitFor([&] { return !model.MeshTaskWatcher(row); }));
    EXPECT_EQ(Entry("job").attribute("Status"), QString::number(TaskStatusReady));
    EXPECT_EQ(Model::ToPointer(row)->Status(), TaskStatusReady);
    EXPECT_EQ(Model::ToPointer(row)->Progress(), 100);
}

TEST_F(CloudTaskTrackingTest, NewTaskStartedSwitchesRowsOnlyForMeshTasks)
{
    Model model(nullptr, Model::TaskTypeProcessing);
    auto scene = Scene("job", "Hall");
    auto upload = QSharedPointer<UploadGate>::create(scene);
    auto group = QSharedPointer<SequentialTaskGroup>::create();
    group->AddTask(upload);
    group->AddTask(QSharedPointer<JobTest::PlainTask>::create());
    emit DashboardNimbraTaskManager::Instance()->MeshInProgressTask(upload, false);
    ASSERT_EQ(model.rowCount(), 1);
    const Thumbnail row = model.DisplayedThumbnails().first();
    DashboardNimbraThumbnail* tile = Model::ToPointer(row);
    tile->SetProgress(55);
    DashboardMeshCreationTaskWatcher* watcher = WatcherOf(model, row);
    ASSERT_TRUE(watcher);

    struct Case {
        const char* name;
        QSharedPointer<ITask> task;
        ENimbraTaskStatus status;
        int progress;
    };
    const Case cases[] = {
        {"null task", nullptr, TaskStatusUploading, 55},
        {"task without scene data", QSharedPointer<JobTest::MeshTask>::create(), TaskStatusUploading, 55},
        {"upload of the job", QSharedPointer<UploadGate>::create(Scene("job", "x")), TaskStatusUploading, 55},
        {"mesh task of another job", QSharedPointer<JobTest::MeshTask>::create(Scene("else", "x")), TaskStatusUploading, 55},
        {"mesh task of the job", QSharedPointer<JobTest::MeshTask>::create(Scene("job", "x")), TaskStatusProcessing, 0},
    };
    for (const Case& c : cases) {
        emit watcher->NewTaskStarted(c.task);
        EXPECT_EQ(tile->Status(), c.status) << c.name;
        EXPECT_EQ(tile->Progress(), c.progress) << c.name;
    }
    EXPECT_EQ(Entry("job").attribute("Status"), QString::number(TaskStatusProcessing));

    // The slots ignore calls that do not come from one of its watchers.
    model.OnMeshTaskProgressValueChanged();
    model.OnUploadTaskComplete();
    model.OnMeshTaskWatcherStopped(nullptr, false);
    model.OnDownloaderStopped(watcher, false);
    EXPECT_EQ(model.MeshTaskWatcher(row).data(), watcher);
    EXPECT_EQ(tile->Progress(), 0);
    upload->Finish();
    Settle();
}

TEST_F(CloudTaskTrackingTest, AStoppedWatcherLeavesItsVerdictOrTheRowAsItWas)
{
    enum End { Cancelled, Failed, Finished };
    struct Case {
        const char* name;
        End end;
        ENimbraTaskStatus status;
        int progress;
        int layouts;
    };
    const Case cases[] = {
        {"cancelled", Cancelled, TaskStatusProcessing, 20, 1},
        {"failed", Failed, TaskStatusFailed, 30, 0},
        {"finished", Finished, TaskStatusReady, 100, 0},
    };
    for (const Case& c : cases) {
        QFile::remove(cache.GetCacheFilePath());
        Model model(nullptr, Model::TaskTypeProcessing);
        auto scene = Scene(c.name, c.name);
        scene->SetSceneId(QString("S-%1").arg(c.name));
        auto mesh = QSharedPointer<JobTest::MeshTask>::create(scene);
        emit DashboardNimbraTaskManager::Instance()->MeshInProgressTask(mesh, true);
        ASSERT_EQ(model.rowCount(), 1);
        const Thumbnail row = model.DisplayedThumbnails().first();
        DashboardNimbraThumbnail* tile = Model::ToPointer(row);
        // The tile re-derives its status from a new progress: progress first.
        tile->SetProgress(20);
        tile->SetStatus(TaskStatusProcessing);
        ASSERT_TRUE(model.MeshTaskWatcher(row));
        EXPECT_FALSE(model.IsSafeToCloseApp());
        if (c.end == Cancelled) {
            mesh->Cancel();
        } else {
            mesh->Progress(c.progress);
            ASSERT_TRUE(JobTest::WaitFor([&] { return tile->Progress() == c.progress; }));
            if (c.end == Failed) mesh->SetFailed();
            mesh->Finish();
        }
        QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
        ASSERT_TRUE(JobTest::WaitFor([&] { return !model.MeshTaskWatcher(row); })) << c.name;
        EXPECT_EQ(tile->Status(), c.status) << c.name;
        EXPECT_EQ(tile->Progress(), c.progress) << c.name;
        EXPECT_EQ(layout.count(), c.layouts) << c.name;
        EXPECT_TRUE(model.IsSafeToCloseApp()) << c.name;
    }
}

TEST_F(CloudTaskTrackingTest, AJobRunningBeforeTheListTakesItUpIsCachedAtOnce)
{
    // The service's job has reported its progress before the list hears of it, and reports no
    // other: its watcher starts at that value and announces nothing.
    auto scene = Scene("running", "Dome");
    scene->SetSceneId("S-running");
    auto mesh = QSharedPointer<JobTest::MeshTask>::create(scene, false);
    Tasks()->Run(mesh);
    // As a mesh task does: on the task and on its future.
    mesh->SetProgressValue(40);
    mesh->Progress(40);
    // The job ends however the case does, before the fixture counts the running tasks.
    const std::unique_ptr<void, std::function<void(void*)>> ended(mesh.data(), [&](void*) {
        if (!mesh->GetFuture().isFinished()) mesh->Finish();
    });
    {
        Model model(nullptr, Model::TaskTypeProcessing);
        DashboardNimbraTaskManager::Instance()->SyncAllActiveTasks();
        ASSERT_EQ(model.rowCount(), 1);
        const Thumbnail row = model.DisplayedThumbnails().first();
        ASSERT_TRUE(model.MeshTaskWatcher(row));
        EXPECT_EQ(Model::ToPointer(row)->Status(), TaskStatusProcessing);
        const QDomElement entry = Entry("running");
        ASSERT_FALSE(entry.isNull()) << "a listed running job is in the cache";
        EXPECT_EQ(entry.attribute("ModelId"), "S-running");
        EXPECT_EQ(entry.attribute("Progress"), "40");
        EXPECT_EQ(entry.attribute("Status"), QString::number(TaskStatusProcessing));

        // The next start of the program lists it from the cache.
        Model restored(nullptr, Model::TaskTypeProcessing);
        ASSERT_EQ(restored.rowCount(), 1);
        EXPECT_EQ(Model::ToPointer(restored.DisplayedThumbnails().first())->SceneData()->GetId(), "S-running");
        mesh->Finish();
        ASSERT_TRUE(JobTest::WaitFor([&] { return !model.MeshTaskWatcher(row); }));
    }
    Settle();
}

TEST_F(CloudTaskTrackingTest, TheUnsafeListIsMatchedByScene)
{
    Model model(nullptr, Model::TaskTypeProcessing);
    auto scene = Scene("job", "Hall");
    auto a = QSharedPointer<JobTest::MeshTask>::create(scene);
    auto b = QSharedPointer<JobTest::MeshTask>::create(Scene("other", "Other"));
    emit DashboardNimbraTaskManager::Instance()->MeshInProgressTask(a, true);
    emit DashboardNimbraTaskManager::Instance()->MeshInProgressTask(b, true);
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_FALSE(model.RemoveTaskFromUnsafeList(nullptr));

    // Another watcher of the same scene releases the job; one of another scene does not.
    DashboardInProgressTaskWatcher sameScene(nullptr, scene);
    DashboardInProgressTaskWatcher otherScene(nullptr, Scene("third", "Third"));
    EXPECT_FALSE(model.RemoveTaskFromUnsafeList(&otherScene));
    EXPECT_TRUE(model.RemoveTaskFromUnsafeList(&sameScene));
    EXPECT_FALSE(model.IsSafeToCloseApp());
    // Only exactly 1, the queued state, releases a job; later values do not.
    b->Progress(5);
    Thumbnail rowB;
    for (const Thumbnail& row : model.DisplayedThumbnails())
        if (Model::ToPointer(row)->SceneData() == b->GetSceneData()) rowB = row;
    ASSERT_TRUE(model.MeshTaskWatcher(rowB));
    ASSERT_TRUE(JobTest::WaitFor([&] { return Model::ToPointer(rowB)->Progress() == 5; }));
    Settle();
    EXPECT_FALSE(model.IsSafeToCloseApp());
    EXPECT_FALSE(model.RemoveTaskFromUnsafeList(&sameScene));
    DashboardInProgressTaskWatcher second(nullptr, b->GetSceneData());
    EXPECT_TRUE(model.RemoveTaskFromUnsafeList(&second));
    EXPECT_TRUE(model.IsSafeToCloseApp());
    EXPECT_TRUE(model.RemoveTaskFromUnsafeList(&second)) << "an empty list";
    a->Finish();
    b->Finish();
    Settle();
}

// The downloads answer the destination questions through the downloader's choosers, testing aids.
#ifdef MW_TEST_AIDS
TEST_F(CloudTaskTrackingTest, ADownloadDeclinedInTheFolderChooserEndsQuietly)
{
    Model model(nullptr, Model::TaskTypeProcessing);
    QSignalSpy complete(&model, &Model::DownloadComplete);
    model.AddThumbnailOnSceneData(Scene("done", "Hall"), TaskStatusReady);
    auto bare = std::make_shared<RawPhotoSceneData>(QStringList());
    bare->SetTaskIndependentId("bare");
    model.AddThumbnailOnSceneData(bare, TaskStatusReady);
    ASSERT_EQ(model.rowCount(), 2);
    int asked = 0;
    DashboardTaskDownloader::SetFileChooser([&](QWidget*, const QString&, const QString&) {
        ++asked;
        return QString();
    });
    for (int row = 0; row < 2; ++row) {
        DashboardNimbraThumbnail* tile = Model::ToPointer(model.DisplayedThumbnails()[row]);
        tile->SetProgress(100);
        tile->SetIsNew(true);
        QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
        emit tile->TaskAction(model.index(row), TaskActionDownload);
        EXPECT_EQ(tile->Status(), TaskStatusReady);
        // The result is whole on the cloud again: a later refresh still reads it as ready.
        EXPECT_EQ(tile->Progress(), 100);
        tile->GetProgressStatusText();
        EXPECT_EQ(tile->Status(), TaskStatusReady);
        EXPECT_TRUE(tile->IsNew());
        EXPECT_EQ(layout.count(), 0);
        EXPECT_FALSE(model.Downloader(model.DisplayedThumbnails()[row]));
    }
    EXPECT_EQ(asked, 1) << "a project without creation parameters asks nothing";
    EXPECT_EQ(complete.count(), 0);
    Settle();
}

// ---- downloads from the loopback cloud storage

namespace {

class CloudDownloadTest : public CloudTaskTrackingTest
{
protected:
    void SetUp() override
    {
        CloudTaskTrackingTest::SetUp();
        if (HasFatalFailure()) return;
        if (!pki.Ok()) {
            if (qEnvironmentVariable("CI") == "true") FAIL() << "openssl missing";
            GTEST_SKIP() << "openssl missing";
        }
        server = std::make_unique<CloudTest::FakeServer>(pki, secrets);
        ASSERT_GT(server->Port(), 0) << "the loopback fake did not start";
        session = CloudTest::StartRealSession(home, *server, secrets);
        ASSERT_NE(session, nullptr);
        ASSERT_TRUE(session->Login(false));
        CloudTest::ShortenTransfers(300, 100, 2);
        qputenv("TMPDIR", temp.path().toLocal8Bit());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.filePath("settings"));
        DashboardTaskDownloader::SetLastDownloadFolder(QString());
    }
    void TearDown() override
    {
        if (session) session->Logout();
        CloudTest::RestoreTimings();
        qunsetenv("TMPDIR");
        CloudTaskTrackingTest::TearDown();
    }

    QString StoreZip(const QList<QPair<QString, QByteArray>>& entries)
    {
        const QString path = work.filePath("result.zip");
        EXPECT_TRUE(AppCoreTest::MakeZip(path, entries));
        QString id;
        EXPECT_TRUE(session->Upload("", path, id, "", QUuid::createUuid(), false));
        return id;
    }

    CloudTest::TestPki pki;
    CloudTest::ServerSecrets secrets;
    std::unique_ptr<CloudTest::FakeServer> server;
    QTemporaryDir home;
    QTemporaryDir work;
    QTemporaryDir temp;
    CloudPlatformSession* session = nullptr;
};

} // namespace

TEST_F(CloudDownloadTest, AFinishedResultIsDownloadedIntoAFreeFolderAndAnnounced)
{
    const QString target = work.filePath("target");
    QDir().mkpath(target + "/Hall");
    ASSERT_TRUE(AppCoreTest::WriteText(target + "/Hall-1", "taken"));

    Model model(nullptr, Model::TaskTypeProcessing);
    QSignalSpy complete(&model, &Model::DownloadComplete);
    auto scene = Scene("done", "Hall");
    scene->SetSceneId("S-done");
    scene->GetCreationParams()->meshIsZipped = true;
    scene->GetCreationParams()->meshFileId = StoreZip({{"Hall.zvm", "mesh"}});
    model.AddThumbnailOnSceneData(scene, TaskStatusReady);
    ASSERT_EQ(model.rowCount(), 1);
    const Thumbnail row = model.DisplayedThumbnails().first();
    DashboardNimbraThumbnail* tile = Model::ToPointer(row);
    tile->SetIsNew(true);
    DashboardTaskDownloader::SetFolderChooser([&](QWidget*, const QString&, const QString&) { return target; });

    Dialogs dialogs({});
    model.OnThumbnailTaskAction(model.index(0), TaskActionDownload);
    EXPECT_EQ(tile->Status(), TaskStatusDownloading);
    ASSERT_TRUE(model.Downloader(row));
    ASSERT_TRUE(JobTest::WaitFor([&] { return complete.count() > 0; }, 30000)) << dialogs.shown.join(", ").toStdString();
    EXPECT_EQ(complete[0][0].toString(), QDir::toNativeSeparators(target + "/Hall-2/Hall.zvm"));
    EXPECT_EQ(tile->Status(), TaskStatusReady);
    EXPECT_GT(tile->Progress(), 0) << "the row followed the download's progress";
    EXPECT_FALSE(tile->IsNew());
    EXPECT_FALSE(model.Downloader(row));
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_TRUE(QFileInfo(target + "/Hall-2/Hall.zvm").isFile());
}

TEST_F(CloudDownloadTest, AResultWithoutPackageGivenUpLeavesTheRowReady)
{
    const QString target = work.filePath("target");
    QDir().mkpath(target);
    Model model(nullptr, Model::TaskTypeProcessing);
    QSignalSpy complete(&model, &Model::DownloadComplete);
    auto scene = Scene("empty", "Empty");
    scene->SetSceneId("S-empty");
    scene->GetCreationParams()->meshIsZipped = true;
    scene->GetCreationParams()->meshFileId = StoreZip({{"readme.txt", "no mesh"}});
    model.AddThumbnailOnSceneData(scene, TaskStatusReady);
    const Thumbnail row = model.DisplayedThumbnails().first();
    Model::ToPointer(row)->SetIsNew(true);
    DashboardTaskDownloader::SetFolderChooser([&](QWidget*, const QString&, const QString&) { return target; });

    Dialogs dialogs({int(ViewKit::DialogResultCancelled)});
    model.OnThumbnailTaskAction(model.index(0), TaskActionDownload);
    ASSERT_TRUE(JobTest::WaitFor([&] { return !model.Downloader(row); }, 30000));
    EXPECT_EQ(dialogs.shown, QStringList({"Cancel/Retry"}));
    EXPECT_EQ(Model::ToPointer(row)->Status(), TaskStatusReady);
    EXPECT_TRUE(Model::ToPointer(row)->IsNew()) << "a download given up keeps the new mark";
    EXPECT_EQ(complete.count(), 0);
    EXPECT_TRUE(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// Last in this program: the simulated session it switches to does not give way to the loopback
// cloud of the tests above once they have run.
// The simulated session's download pretends the transfer and brings no file: the row follows it
// as a download, asks for no destination and shows no message about the connection, then is
// ready again with a note of what happened, and a second download starts again.
class SimulatedDownloadTest : public CloudTaskTrackingTest
{
};

TEST_F(SimulatedDownloadTest, ASimulatedDownloadSaysOnItsRowThatItBroughtNothing)
{
    ApplicationService* service = ApplicationService::GetInstance();
    service->SimulatedCloudSession(true);
    ASSERT_TRUE(service->SimulatedCloudSession());
    struct Restore {
        ~Restore()
        {
            ApplicationService::GetInstance()->SimulatedCloudSession(false);
            CloudTest::RestoreTimings();
        }
    } restore;
    qobject_cast<CloudSimulationSession*>(service->CloudSession())->mDownloadTimeMs = 100;
    CloudTest::ShortenTransfers(CloudJobTimings::kTransferRetryMs, CloudJobTimings::kPausedRetryMs, 2);
    Dialogs dialogs({});
    int asked = 0;
    DashboardTaskDownloader::SetFileChooser([&](QWidget*, const QString&, const QString&) { return ++asked, QString(); });
    DashboardTaskDownloader::SetFolderChooser([&](QWidget*, const QString&, const QString&) { return ++asked, QString(); });
    Model model(nullptr, Model::TaskTypeProcessing);
    QSignalSpy complete(&model, &Model::DownloadComplete);
    model.AddThumbnailOnSceneData(Scene("simulated", "Hall"), TaskStatusReady);
    const Thumbnail row = model.DisplayedThumbnails().first();
    DashboardNimbraThumbnail* tile = Model::ToPointer(row);
    tile->SetProgress(100);
    tile->SetIsNew(true);
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        QList<ENimbraTaskStatus> statuses;
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, tile, [&] { statuses << tile->Status(); });
        model.OnThumbnailTaskAction(model.index(0), TaskActionDownload);
        EXPECT_EQ(tile->Status(), TaskStatusDownloading);
        EXPECT_TRUE(tile->Note().isEmpty());
        ASSERT_TRUE(JobTest::WaitFor([&] { return !model.Downloader(row); }, 30000));
        QObject::disconnect(&model, &QAbstractItemModel::layoutChanged, tile, nullptr);
        ASSERT_FALSE(statuses.isEmpty());
        EXPECT_EQ(statuses.count(TaskStatusUploading), 0) << "the download read as an upload";
        EXPECT_GT(statuses.count(TaskStatusDownloading), 0);
        EXPECT_EQ(statuses.last(), TaskStatusReady);
        EXPECT_EQ(tile->Status(), TaskStatusReady);
        EXPECT_EQ(tile->Note(), "Simulated: no file");
        EXPECT_EQ(tile->ShownText(), "Ready to download: Simulated: no file");
        tile->GetProgressStatusText();
        EXPECT_EQ(tile->Status(), TaskStatusReady) << "a refresh reads the row as something else";
    }
    EXPECT_EQ(asked, 0) << "a destination was asked for a file that does not come";
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join(" | ").toStdString();
    EXPECT_EQ(complete.count(), 0);
}

#endif // MW_TEST_AIDS
