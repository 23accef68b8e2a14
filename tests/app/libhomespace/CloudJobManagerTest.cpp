#include "tests/app/libappcore/cloud/ShortCloudTimings.h"
#include "dashboardnimbrataskmanager.h"

#include "JobTestSupport.h"
#include "cachedscenedata.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/CloudJobTimings.h"
#include "app/libappcore/CloudPlatformSession.h"
#include "app/libappcore/DownloadTask.h"
#include "app/libappcore/ITaskManager.h"
#include "app/libappcore/PhotoToMeshTask.h"
#include "app/libappcore/RawPhotoSceneData.h"
#include "app/libappcore/ScanSceneData.h"
#include "app/libappcore/SequentialTaskGroup.h"
#include "app/libappcore/UploadTask.h"
#include "tests/app/libappcore/AppCoreTestSupport.h"
#include "tests/app/libappcore/cloud/FakeCloud.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Quarvel::Halvestra::Tarnquist::Application;
using namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard;

namespace {

std::shared_ptr<RawPhotoSceneData> Photos(int count, const QString& folder = "/p", const QString& cloudFolder = {})
{
    QStringList paths;
    for (int i = 0; i < count; ++i) paths << QString("%1/photo%2.jpg").arg(folder).arg(i);
    auto scene = std::make_shared<RawPhotoSceneData>(paths);
    auto params = QSharedPointer<MeshCreationTask::CreationParameters>::create();
    params->sceneName = "Hall";
    params->cloudFolderId = cloudFolder;
    scene->AttachCreationParams(params);
    scene->SetTaskIndependentId(QUuid::createUuid().toString());
    return scene;
}

// Mesh creation stays local: the manager makes test tasks that the test finishes.
class LocalManager : public DashboardNimbraTaskManager
{
public:
    QSharedPointer<ITask> GetMeshCreationTask(std::shared_ptr<ISceneData> sceneData) override
    {
        if (!DashboardNimbraTaskManager::GetMeshCreationTask(sceneData)) return nullptr;
        auto task = QSharedPointer<JobTest::MeshTask>::create(sceneData, false);
        made << task;
        return task;
    }
    QList<QSharedPointer<JobTest::MeshTask>> made;
};

ITaskManager* Tasks() { return ApplicationService::GetInstance()->GetTaskManager(); }

void FinishAll(const QList<QSharedPointer<JobTest::MeshTask>>& tasks)
{
    for (const auto& task : tasks) {
        task->Run();
        task->Finish();
    }
    EXPECT_TRUE(JobTest::WaitFor([] { return Tasks()->GetTaskCount() == 0; }));
}

class CloudJobManagerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { JobTest::EnsureApplication(); }
};

} // namespace

TEST_F(CloudJobManagerTest, TaskGroupsOfPhotoProjects)
{
    DashboardNimbraTaskManager manager;
    struct Case {
        const char* name;
        std::shared_ptr<ISceneData> scene;
        bool withUpload;
        QStringList kinds;
    };
    auto recorded = Photos(4);
    for (int i = 0; i < 4; ++i) recorded->AddToUploadExclusionList(QString("/p/photo%1.jpg").arg(i), QString("id%1").arg(i));
    auto noParams = std::make_shared<RawPhotoSceneData>(QStringList{"/a", "/b", "/c", "/d"});
    const Case cases[] = {
        {"three photos", Photos(3), true, {}},
        {"four photos, mesh only", Photos(4), false, {"PhotoToMesh"}},
        {"four photos with upload", Photos(4), true, {"Upload", "PhotoToMesh"}},
        {"all recorded as uploaded", recorded, true, {"Upload", "PhotoToMesh"}},
        {"no creation parameters", noParams, true, {}},
        {"neither photos nor scans", std::make_shared<CachedSceneData>(), true, {}},
        {"null", nullptr, true, {}},
    };
    for (const Case& c : cases) {
        const QSharedPointer<SequentialTaskGroup> group = manager.CreateMeshTaskGroup(c.scene, c.withUpload);
        ASSERT_TRUE(group) << c.name;
        EXPECT_FALSE(group->Id().isEmpty()) << c.name;
        QStringList kinds;
        while (QSharedPointer<ITask> task = group->GetFirst()) {
            kinds << (qobject_cast<UploadTask*>(task.data()) ? "Upload" : qobject_cast<PhotoToMeshTask*>(task.data()) ? "PhotoToMesh" : "other");
            if (auto* upload = qobject_cast<UploadTask*>(task.data())) {
                EXPECT_EQ(upload->GetSourceUrls().size(), 4) << c.name;
                EXPECT_FALSE(upload->RenameExistingDestinationFolder()) << c.name;
                EXPECT_EQ(upload->GetSceneData(), c.scene) << c.name;
            } else {
                EXPECT_EQ(task->GetSceneData(), c.scene) << c.name;
            }
            group->RemoveTask(task);
        }
        EXPECT_EQ(kinds, c.kinds) << c.name;
    }
    EXPECT_FALSE(manager.CreateMeshCreationTask(std::shared_ptr<IRawPhotoSceneData>()));
    EXPECT_FALSE(manager.CreateUploadTask(std::shared_ptr<IRawPhotoSceneData>()));
    EXPECT_FALSE(manager.GetMeshCreationTask(std::make_shared<CachedSceneData>()));
}

TEST_F(CloudJobManagerTest, SignedOutSyncFailsThreeTimesThenCompletesOnce)
{
    ASSERT_FALSE(ApplicationService::GetInstance()->CloudSession()->IsLoggedIn());
    DashboardNimbraTaskManager manager;
    QSignalSpy syncing(&manager, &DashboardNimbraTaskManager::SyncingTasks);
    // The failures come from the sync's worker threads: they are recorded on this thread, where a
    // spy's direct connection would race.
    QStringList failed;
    QObject receiver;
    QObject::connect(&manager, &DashboardNimbraTaskManager::SyncTasksFailed, &receiver,
                     [&](const QString& message) { failed << message; }, Qt::QueuedConnection);
    QSignalSpy completed(&manager, &DashboardNimbraTaskManager::SyncTasksCompleted);
    manager.Sync();
    EXPECT_EQ(syncing.count(), 1);
    ASSERT_TRUE(JobTest::WaitFor([&] { return completed.count() == 1; }, 30000));
    QCoreApplication::processEvents();
    EXPECT_EQ(completed.count(), 1);
    EXPECT_FALSE(manager.IsSyncing());
    ASSERT_EQ(failed.count(), 3);
    for (const QString& message : failed) EXPECT_EQ(message, "unknown error");

    // Pausing and resuming with nothing running change nothing.
    manager.PauseSyncing();
    manager.ResumeSyncing();
    QCoreApplication::processEvents();
    EXPECT_EQ(completed.count(), 1);
}

TEST_F(CloudJobManagerTest, StartedTasksAreReportedWithTheirOrigin)
{
    DashboardNimbraTaskManager manager;
    QList<QPair<ITask*, bool>> reports;
    QObject::connect(&manager, &DashboardNimbraTaskManager::MeshInProgressTask,
                     [&](QSharedPointer<ITask> task, bool fresh) { reports << qMakePair(task.data(), fresh); });
    auto mesh = QSharedPointer<JobTest::MeshTask>::create();
    auto download = QSharedPointer<JobTest::Gate<DownloadTask>>::create();
    Tasks()->Run(mesh);
    Tasks()->Run(download);
    ASSERT_TRUE(JobTest::WaitFor([&] { return !reports.isEmpty(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(reports.size(), 1) << "a download start is not reported";
    EXPECT_EQ(reports[0], qMakePair(static_cast<ITask*>(mesh.data()), true));

    reports.clear();
    manager.SyncAllActiveTasks();
    ASSERT_EQ(reports.size(), 2);
    for (const auto& report : reports) EXPECT_FALSE(report.second);
    mesh->Finish();
    download->Finish();
    EXPECT_TRUE(JobTest::WaitFor([] { return Tasks()->GetTaskCount() == 0; }));
}

TEST_F(CloudJobManagerTest, RegistrationProjectsStartAfterTheSyncCompletes)
{
    LocalManager manager;
    QStringList order;
    QObject::connect(&manager, &DashboardNimbraTaskManager::SyncTasksCompleted, [&] { order << "completed"; });
    // Tasks already running are reported again by each sync as not newly started.
    QObject::connect(&manager, &DashboardNimbraTaskManager::MeshInProgressTask, [&](QSharedPointer<ITask>, bool fresh) {
        if (fresh) order << "started";
    });
    auto four = Photos(4);
    auto three = Photos(3);
    manager.DelaySyncRegistrationTasks({four, three, nullptr});
    QCoreApplication::processEvents();
    EXPECT_TRUE(order.isEmpty()) << "nothing starts before the sync";
    manager.Sync();
    ASSERT_TRUE(JobTest::WaitFor([&] { return order.size() >= 2; }, 30000));
    QCoreApplication::processEvents();
    EXPECT_EQ(order, QStringList({"completed", "started"}));
    ASSERT_EQ(manager.made.size(), 1);
    EXPECT_EQ(manager.made[0]->GetSceneData(), four);

    // The stored list was cleared: the next sync starts nothing.
    order.clear();
    manager.Sync();
    ASSERT_TRUE(JobTest::WaitFor([&] { return order.contains("completed"); }, 30000));
    // The registrations would start from a job on the pool: once its jobs are done, any would have.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(30000));
    QCoreApplication::processEvents();
    EXPECT_EQ(order, QStringList({"completed"}));
    EXPECT_EQ(manager.made.size(), 1);
    FinishAll(manager.made);
}

TEST_F(CloudJobManagerTest, AnEmptyUploadHandOverReportsAtOnceAndRunsNothing)
{
    LocalManager manager;
    QSignalSpy done(&manager, &DashboardNimbraTaskManager::NimbraUploadTasksSyncDone);
    manager.SyncUploadTasks({});
    ASSERT_TRUE(JobTest::WaitFor([&] { return done.count() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(Tasks()->GetTaskCount(), 0);
    EXPECT_TRUE(manager.made.isEmpty());
    // Running projects are left out of a hand-over.
    auto running = Photos(4);
    auto idle = Photos(4);
    auto task = QSharedPointer<JobTest::MeshTask>::create(running);
    Tasks()->Run(task);
    QList<std::shared_ptr<ISceneData>> filtered;
    manager.GetFilteredSceneDataList({running, nullptr, idle}, filtered);
    EXPECT_EQ(filtered, QList<std::shared_ptr<ISceneData>>({idle}));
    task->Finish();
    EXPECT_TRUE(JobTest::WaitFor([] { return Tasks()->GetTaskCount() == 0; }));
}

// ---- against the loopback storage

namespace {

class CloudFolderTest : public CloudJobManagerTest
{
protected:
    void SetUp() override
    {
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
    }
    void TearDown() override
    {
        if (session) session->Logout();
        CloudTest::RestoreTimings();
    }

    QString Put(const QString& name, const QString& folder)
    {
        const QString path = local.filePath(name);
        EXPECT_TRUE(AppCoreTest::WriteText(path, name.toUtf8()));
        QString id;
        EXPECT_TRUE(session->Upload("", path, id, folder, QUuid::createUuid(), false));
        return id;
    }

    void Post(const QString& path, const QJsonValue& body)
    {
        QNetworkAccessManager manager;
        const QByteArray bytes = body.isArray() ? QJsonDocument(body.toArray()).toJson() : QJsonDocument(body.toObject()).toJson();
        std::unique_ptr<QNetworkReply> reply(manager.post(QNetworkRequest(QUrl(server->Base() + path)), bytes));
        ASSERT_TRUE(AppCoreTest::WaitFor([&] { return reply->isFinished(); }, 5000));
    }

    QStringList Names(const QString& folder)
    {
        QStringList names;
        for (const FileInfo& info : session->ListFolderContents(folder, "")) names << info.name;
        names.sort();
        return names;
    }

    CloudTest::TestPki pki;
    CloudTest::ServerSecrets secrets;
    std::unique_ptr<CloudTest::FakeServer> server;
    QTemporaryDir home;
    QTemporaryDir local;
    CloudPlatformSession* session = nullptr;
};

} // namespace

TEST_F(CloudFolderTest, AnInterruptedUploadLosesOnlyItsPartialFile)
{
    QString folder, sub;
    ASSERT_TRUE(session->CreateFolder("Hall", folder, "", true));
    const QString a = Put("photo0.jpg", folder);
    const QString c = Put("photo1.jpg", folder);
    Put("photo2.jpg", folder); // the third photo's partial upload
    Put("notes.txt", folder);  // the user's own file
    ASSERT_TRUE(session->CreateFolder("D", sub, folder, true));
    ASSERT_EQ(Names(folder), QStringList({"D", "notes.txt", "photo0.jpg", "photo1.jpg", "photo2.jpg"}));

    auto project = Photos(3, local.path(), folder);
    project->AddToUploadExclusionList(local.filePath("photo0.jpg"), a);
    project->AddToUploadExclusionList(local.filePath("photo1.jpg"), c);
    DashboardNimbraTaskManager manager;
    EXPECT_TRUE(manager.SyncUploadSceneDataWithNimbraDriveInBackgroundThread(project));
    EXPECT_EQ(Names(folder), QStringList({"D", "notes.txt", "photo0.jpg", "photo1.jpg"}));

    // Without a folder id, or for other scene data, the cloud is left alone.
    auto noFolder = Photos(3, local.path());
    EXPECT_FALSE(manager.SyncUploadSceneDataWithNimbraDriveInBackgroundThread(noFolder));
    EXPECT_FALSE(manager.SyncUploadSceneDataWithNimbraDriveInBackgroundThread(std::make_shared<CachedSceneData>()));
    EXPECT_FALSE(manager.SyncUploadSceneDataWithNimbraDriveInBackgroundThread(nullptr));
    EXPECT_EQ(Names(folder), QStringList({"D", "notes.txt", "photo0.jpg", "photo1.jpg"}));
}

TEST_F(CloudFolderTest, HandedOverUploadsCleanTheirFolderThenRunUploadAndMesh)
{
    QString folder;
    ASSERT_TRUE(session->CreateFolder("Hall", folder, "", true));
    QStringList paths;
    for (int i = 0; i < 4; ++i) paths << local.filePath(QString("photo%1.jpg").arg(i));
    const QString a = Put("photo0.jpg", folder);
    Put("photo1.jpg", folder);
    for (const QString& p : paths) ASSERT_TRUE(AppCoreTest::WriteText(p, "jpeg"));
    auto project = Photos(4, local.path(), folder);
    project->AddToUploadExclusionList(paths[0], a);

    LocalManager manager;
    QList<ITask*> started;
    QObject::connect(&manager, &DashboardNimbraTaskManager::MeshInProgressTask,
                     [&](QSharedPointer<ITask> task, bool fresh) { if (fresh) started << task.data(); });
    manager.SyncUploadTasks({project});
    ASSERT_TRUE(JobTest::WaitFor([&] { return !started.isEmpty(); }, 15000));
    EXPECT_TRUE(qobject_cast<UploadTask*>(started[0]));
    ASSERT_TRUE(JobTest::WaitFor([&] { return manager.made.size() == 1 && started.size() == 2; }, 30000));
    EXPECT_EQ(started[1], manager.made[0].data());
    EXPECT_EQ(Names(folder), QStringList({"photo0.jpg", "photo1.jpg", "photo2.jpg", "photo3.jpg"}));
    FinishAll(manager.made);
}

TEST_F(CloudFolderTest, SyncReportsDoneAndFailedScenesAndRestoresRunningOnes)
{
    // Every status query lists Z, Y and X; only Z's properties can be read.
    auto node = [](const char* id, const char* name, const char* parent, const char* type) {
        return QJsonObject{{"id", id}, {"name", name}, {"parent", parent}, {"type", type}, {"size", 3}};
    };
    Post("/test/seed", QJsonArray{node("d1", "Photos", "root", "folder"), node("p1", "a.jpg", "d1", "file"),
                                  node("o1", "Statue.zvp", "d1", "file")});
    const QString properties =
        "<Response><Photoscene><type>Photo</type><name>Statue</name><meshQuality>9</meshQuality>"
        "<userOutputFilename>n2://o1</userOutputFilename><creationDate>2026-03-04T05:06:07</creationDate>"
        "<Files><file><fileid>p1</fileid><filename>a.jpg</filename></file></Files></Photoscene></Response>";
    Post("/test/mode", QJsonObject{{"answers", QJsonObject{{"GET /photoscene/Z/properties", properties}}}});

    LocalManager manager;
    QStringList done, failed;
    QList<bool> restored;
    QObject context;
    QObject::connect(&manager, &DashboardNimbraTaskManager::DoneSceneData, &context, [&](std::shared_ptr<ISceneData> scene) {
        EXPECT_EQ(QThread::currentThread(), context.thread());
        done << scene->GetId();
    });
    QObject::connect(&manager, &DashboardNimbraTaskManager::FailedSceneData, &context,
                     [&](std::shared_ptr<ISceneData> scene) { failed << scene->GetId(); });
    QObject::connect(&manager, &DashboardNimbraTaskManager::MeshInProgressTask, &context,
                     [&](QSharedPointer<ITask>, bool fresh) { restored << fresh; });
    QSignalSpy completed(&manager, &DashboardNimbraTaskManager::SyncTasksCompleted);
    QSignalSpy errors(&manager, &DashboardNimbraTaskManager::SyncTasksFailed);
    manager.Sync();
    ASSERT_TRUE(JobTest::WaitFor([&] { return completed.count() == 1 && !restored.isEmpty(); }, 30000));
    QCoreApplication::processEvents();
    EXPECT_EQ(done, QStringList({"Z"}));
    EXPECT_EQ(failed, QStringList({"Z"}));
    EXPECT_EQ(restored, QList<bool>({false})) << "a job restored by the sync is not newly started";
    EXPECT_EQ(errors.count(), 0);
    ASSERT_EQ(manager.made.size(), 1);
    EXPECT_EQ(manager.made[0]->GetSceneData()->GetId(), "Z");

    // The next sync finds the running job and makes no second one.
    restored.clear();
    manager.Sync();
    ASSERT_TRUE(JobTest::WaitFor([&] { return completed.count() == 2; }, 30000));
    QCoreApplication::processEvents();
    EXPECT_EQ(manager.made.size(), 1);
    EXPECT_EQ(restored, QList<bool>({false}));
    FinishAll(manager.made);
}

TEST_F(CloudFolderTest, AScanProjectKeepsItsProjectFileOnlyWithACloudIdOfItsOwn)
{
    for (bool projectUploaded : {false, true}) {
        SCOPED_TRACE(projectUploaded ? "project file uploaded" : "project file not uploaded");
        auto scans = std::make_shared<ScanSceneData>();
        scans->CreateScanProject(local.filePath("site.zvp"));
        scans->AddShot(std::make_shared<LaserShot>("1", "p1", local.filePath("a.zvc"), "a"), false);
        scans->AddShot(std::make_shared<LaserShot>("2", "p2", local.filePath("b.zvc"), "b"), false);
        ASSERT_EQ(scans->GetScanData().size(), 2);
        const QString first = scans->GetScanData(0u)->GetPath();
        const QString second = scans->GetScanData(1u)->GetPath();
        ASSERT_NE(QFileInfo(first).fileName(), QFileInfo(second).fileName());

        QString folder;
        ASSERT_TRUE(session->CreateFolder(projectUploaded ? "ScansB" : "ScansA", folder, "", true));
        const QString a = Put(QFileInfo(first).fileName(), folder);
        Put(QFileInfo(second).fileName(), folder); // the second scan's partial upload
        const QString project = Put("site.zvp", folder);
        Put("other.txt", folder);
        scans->AddToUploadExclusionList(first, a);
        if (projectUploaded) scans->SetNimbraId(project);
        auto params = QSharedPointer<MeshCreationTask::CreationParameters>::create();
        params->sceneName = "Site";
        params->cloudFolderId = folder;
        scans->AttachCreationParams(params);

        DashboardNimbraTaskManager manager;
        EXPECT_TRUE(manager.SyncUploadSceneDataWithNimbraDriveInBackgroundThread(scans));
        QStringList kept{QFileInfo(first).fileName(), "other.txt"};
        if (projectUploaded) kept << "site.zvp";
        kept.sort();
        EXPECT_EQ(Names(folder), kept);

        // The upload sends both scans with their previews and, always, the project file.
        const QSharedPointer<UploadTask> upload = manager.CreateUploadTask(std::shared_ptr<IScanSceneData>(scans));
        ASSERT_TRUE(upload);
        ASSERT_EQ(upload->GetSourceUrls().size(), 5);
        EXPECT_EQ(upload->GetSourceUrls().first(), first);
        EXPECT_EQ(upload->GetSourceUrls().last(), local.filePath("site.zvp"));
    }
}

TEST_F(CloudFolderTest, APausedSyncCompletesOnlyAfterResumeAndThenOnce)
{
    // Unknown scenes, one request each; the service holds the first scene's request until it is
    // released, so a worker is busy when the sync is paused.
    QString ids;
    for (int i = 0; i < 8; ++i) ids += QString("<photosceneid>N%1</photosceneid>").arg(i);
    Post("/test/mode", QJsonObject{{"answers", QJsonObject{{"GET /photoscene/foruser", "<Response><Photoscenes>" + ids + "</Photoscenes></Response>"}}},
                                   {"hold", "GET /photoscene/N"}});
    DashboardNimbraTaskManager manager;
    QSignalSpy completed(&manager, &DashboardNimbraTaskManager::SyncTasksCompleted);
    manager.Sync();
    manager.PauseSyncing();
    ASSERT_TRUE(manager.IsSyncing()) << "the workers ended before the pause";
    Post("/test/mode", QJsonObject{{"release", true}});
    // The workers run on to their end while paused; their end is held back.
    ASSERT_TRUE(JobTest::WaitFor([&] { return !manager.IsSyncing(); }, 120000));
    JobTest::WaitFor([&] { return false; }, 500);
    EXPECT_EQ(completed.count(), 0);
    manager.ResumeSyncing();
    ASSERT_TRUE(JobTest::WaitFor([&] { return completed.count() == 1; }, 120000));
    JobTest::WaitFor([&] { return false; }, 300);
    EXPECT_EQ(completed.count(), 1);
}
