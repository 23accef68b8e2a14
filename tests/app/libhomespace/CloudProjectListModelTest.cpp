#include "dashboardnimbralistmodel.h"

#include "JobTestSupport.h"
#include "cachedscenedata.h"
#include "dashboardcache.h"
#include "dashboardnimbrataskmanager.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/CloudPlatformSession.h"
#include "app/libappcore/ILoaderPluginManager.h"
#include "app/libappcore/ITaskManager.h"
#include "app/libappcore/RawPhotoSceneData.h"
#include "app/libappcore/SequentialTaskGroup.h"
#include "app/libappcore/UploadTask.h"
#include "tests/app/libappcore/AppCoreTestSupport.h"
#include "tests/app/libappcore/cloud/FakeCloud.h"
#include "app/libviewkit/taskdialog.h"

#include <QDomDocument>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Quarvel::Halvestra::Tarnquist::Application;
using namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard;

namespace {

using Thumbnail = QSharedPointer<DashboardThumbnailBase>;
using Model = DashboardNimbraListModel;

struct ProjectSpec {
    QString id;        // task-independent id
    QString sceneId;   // id at the processing service, empty while not registered
    QString name;
    int day = 1;       // creation date: 2026-05-<day>
    qint64 size = 0;
};

std::shared_ptr<RawPhotoSceneData> Scene(const ProjectSpec& spec)
{
    auto scene = std::make_shared<RawPhotoSceneData>(QStringList());
    scene->SetTaskIndependentId(spec.id);
    scene->SetSceneId(spec.sceneId);
    auto params = QSharedPointer<MeshCreationTask::CreationParameters>::create();
    params->sceneName = spec.name;
    params->cloudFolderId = "F-" + spec.id;
    params->meshFileSize = spec.size;
    params->creationDate = QDateTime(QDate(2026, 5, spec.day), QTime(12, 0), Qt::UTC);
    scene->AttachCreationParams(params);
    return scene;
}

DashboardNimbraThumbnail* Tile(const ProjectSpec& spec, ENimbraTaskStatus status, int progress = 100)
{
    auto* tile = new DashboardNimbraThumbnail(Scene(spec), progress, DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE, nullptr);
    tile->SetStatus(status);
    return tile;
}

QStringList Names(const Model& model)
{
    QStringList names;
    for (const Thumbnail& row : model.DisplayedThumbnails()) names << Model::ToPointer(row)->GetSceneName();
    return names;
}

using Quarvel::Halvestra::Tarnquist::Application::ViewKit::TaskDialog;

// Answers the model's dialogs in turn and records each one as "button texts:icon".
class Dialogs
{
public:
    explicit Dialogs(QList<int> answers) : mAnswers(std::move(answers))
    {
        TaskDialog::SetRunFunction([this](TaskDialog& d) {
            QStringList texts;
            for (QPushButton* b : d.Buttons()) texts << b->text();
            shown << QString("%1:%2").arg(texts.join('/')).arg(int(d.IconType()));
            return mAnswers.isEmpty() ? 0 : mAnswers.takeFirst();
        });
    }
    ~Dialogs() { TaskDialog::SetRunFunction(nullptr); }
    QStringList shown;

private:
    QList<int> mAnswers;
};

ITaskManager* Tasks() { return ApplicationService::GetInstance()->GetTaskManager(); }

class UploadGate : public JobTest::Gate<UploadTask>
{
public:
    using Gate::Gate;
};

class CloudProjectListModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        JobTest::EnsureApplication();
        ASSERT_TRUE(data.isValid());
        qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
        QCoreApplication::setOrganizationName("mw-test");
        QCoreApplication::setApplicationName("cloud-project-list");
        ASSERT_TRUE(cache.GetCacheFilePath().startsWith(data.path()));
    }
    void TearDown() override { cache.WaitForBackgroundJobs(); }

    // Writes the given projects as the job cache of the previous run.
    void Seed(const QList<QPair<ProjectSpec, ENimbraTaskStatus>>& projects)
    {
        for (const auto& p : projects) ASSERT_TRUE(cache.InsertThumbnailEntryIntoCacheFile(Thumbnail(Tile(p.first, p.second))));
        cache.WaitForBackgroundJobs();
    }

    // Task-independent ids of the cache file's entries, in file order.
    QStringList CachedIds()
    {
        QFile file(cache.GetCacheFilePath());
        if (!file.open(QIODevice::ReadOnly)) return {"<unreadable>"};
        QDomDocument doc;
        if (!doc.setContent(file.readAll())) return {"<unparsable>"};
        QStringList ids;
        const QDomElement container = doc.documentElement().firstChildElement("Thumbnails");
        for (QDomElement e = container.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) ids << e.attribute("Id");
        ids.sort();
        return ids;
    }

    QTemporaryDir data;
    DashboardCache cache;
};

} // namespace

TEST_F(CloudProjectListModelTest, StartsFromTheCacheOfThePreviousRun)
{
    {
        Model empty(nullptr, Model::TaskTypeProcessing);
        EXPECT_EQ(empty.rowCount(), 0) << "no cache file";
        EXPECT_TRUE(empty.IsSafeToCloseApp());
    }
    Seed({{{"a", "S-a", "Old", 1}, TaskStatusReady},
          {{"b", "S-b", "Newest", 9}, TaskStatusFailed},
          {{"c", "S-c", "Middle", 5}, TaskStatusReady}});
    Model model(nullptr, Model::TaskTypeProcessing);
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(Names(model), QStringList({"Newest", "Middle", "Old"}));
    const QList<ENimbraTaskStatus> statuses = {TaskStatusFailed, TaskStatusReady, TaskStatusReady};
    for (int row = 0; row < 3; ++row) {
        const DashboardNimbraThumbnail* tile = Model::ToPointer(model.DisplayedThumbnails()[row]);
        EXPECT_TRUE(tile->IsCached()) << row;
        EXPECT_EQ(tile->Status(), statuses[row]) << row;
    }
    EXPECT_TRUE(model.MasterThumbnails().isEmpty()) << "cached projects are not reported ones";

    // An unreadable cache leaves a new model empty.
    QFile file(cache.GetCacheFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("<Cache><Thumbnails><Thumb");
    file.close();
    Model broken(nullptr, Model::TaskTypeProcessing);
    EXPECT_EQ(broken.rowCount(), 0);
}

TEST_F(CloudProjectListModelTest, SortsByNameDateAndSize)
{
    Model model(nullptr, Model::TaskTypeProcessing);
    Thumbnail row;
    ASSERT_TRUE(model.AddThumbnail(Tile({"1", "S1", "Banana", 3, 500}, TaskStatusReady), row));
    ASSERT_TRUE(model.AddThumbnail(Tile({"2", "S2", "cherry", 1, 100}, TaskStatusReady), row));
    ASSERT_TRUE(model.AddThumbnail(Tile({"3", "S3", "apple", 2, 900}, TaskStatusReady), row));
    EXPECT_EQ(Names(model), QStringList({"Banana", "apple", "cherry"})) << "newest first from the start";

    struct Case {
        Model::ESortModel method;
        bool ascending;
        QStringList order;
    };
    const Case cases[] = {
        {Model::SortByName, true, {"apple", "Banana", "cherry"}},
        {Model::SortByName, false, {"cherry", "Banana", "apple"}},
        {Model::SortByDate, true, {"cherry", "apple", "Banana"}},
        {Model::SortByDate, false, {"Banana", "apple", "cherry"}},
        {Model::SortBySize, true, {"cherry", "Banana", "apple"}},
        {Model::SortBySize, false, {"apple", "Banana", "cherry"}},
    };
    for (const Case& c : cases) {
        QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
        model.SetSortMethod(c.method, c.ascending);
        EXPECT_EQ(Names(model), c.order) << c.method << " " << c.ascending;
        EXPECT_EQ(layout.count(), 1);
    }

    // A project without creation parameters sorts as a fresh default: now, no name, size 0;
    // a new row is put in place at once.
    model.SetSortMethod(Model::SortByDate, false);
    auto bare = std::make_shared<RawPhotoSceneData>(QStringList());
    bare->SetTaskIndependentId("bare");
    ASSERT_TRUE(model.AddThumbnail(new DashboardNimbraThumbnail(bare, 0, QSize(10, 10), nullptr), row));
    EXPECT_EQ(model.DisplayedThumbnails().first(), row);
    model.SetSortMethod(Model::SortBySize, true);
    EXPECT_EQ(model.DisplayedThumbnails().first(), row);
    model.SetSortMethod(Model::SortByName, false);
    EXPECT_EQ(model.DisplayedThumbnails().last(), row);
}

TEST_F(CloudProjectListModelTest, AReportedProjectIsOneRowRestampedOnEveryReport)
{
    Model model(nullptr, Model::TaskTypeProcessing);
    QSignalSpy update(&model, &Model::Update);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

    EXPECT_TRUE(model.AddThumbnailOnSceneData(Scene({"p", "S-p", "Hall", 4, 10}), TaskStatusFailed));
    ASSERT_EQ(model.rowCount(), 1);
    const Thumbnail row = model.DisplayedThumbnails().first();
    DashboardNimbraThumbnail* tile = Model::ToPointer(row);
    EXPECT_EQ(tile->Status(), TaskStatusFailed);
    EXPECT_EQ(CachedIds(), QStringList({"p"}));

    // The same project again, now finished and bigger: the row is refreshed in place.
    tile->SetProgress(40);
    auto again = Scene({"p", "S-p", "Hall", 4, 4096});
    EXPECT_FALSE(model.AddThumbnailOnSceneData(again, TaskStatusReady));
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.DisplayedThumbnails().first(), row);
    EXPECT_EQ(tile->SceneData(), again);
    EXPECT_EQ(tile->Status(), TaskStatusReady);
    EXPECT_EQ(tile->Progress(), 100);
    EXPECT_FALSE(tile->IsCached());
    EXPECT_EQ(update.count(), 1);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(model.MasterThumbnails().size(), 1);
    cache.WaitForBackgroundJobs();
    Model restored(nullptr, Model::TaskTypeProcessing);
    ASSERT_EQ(restored.rowCount(), 1);
    EXPECT_EQ(Model::ToPointer(restored.DisplayedThumbnails().first())->Status(), TaskStatusReady);
    EXPECT_EQ(Model::ToPointer(restored.DisplayedThumbnails().first())->SceneData()->GetCreationParams()->meshFileSize, 4096);

    // Identity: the scene id when both have one, else the task-independent id.
    EXPECT_FALSE(model.AddThumbnailOnSceneData(Scene({"other-local-id", "S-p", "Hall"}), TaskStatusReady));
    EXPECT_TRUE(model.AddThumbnailOnSceneData(Scene({"q", "S-q", "Hall"}), TaskStatusReady));
    EXPECT_EQ(model.rowCount(), 2);
    Thumbnail none;
    EXPECT_FALSE(model.AddThumbnail(nullptr, none));
    EXPECT_TRUE(none.isNull());
}

TEST_F(CloudProjectListModelTest, RunningTasksAreShownByListKind)
{
    // processing list: the dashboard page; upload-only list: the folder chooser of a new project.
    enum Kind { UploadAlone, UploadOfTwo, MeshOfTwo, UploadNoGroup, MeshNoGroup };
    struct Case {
        const char* name;
        Kind kind;
        bool onProcessingList;
        bool onUploadList;
    };
    const Case cases[] = {
        {"upload alone in its group", UploadAlone, false, true},
        {"upload of an upload-and-mesh job", UploadOfTwo, true, false},
        {"mesh task of an upload-and-mesh job", MeshOfTwo, true, false},
        {"upload without a group", UploadNoGroup, false, true},
        {"mesh task without a group", MeshNoGroup, true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        const ProjectSpec spec{QString("t%1").arg(++n), "", c.name};
        QSharedPointer<ITask> task;
        if (c.kind == MeshOfTwo || c.kind == MeshNoGroup) {
            task = QSharedPointer<JobTest::MeshTask>::create(Scene(spec));
        } else {
            auto upload = QSharedPointer<UploadTask>::create();
            upload->SetSourceSceneData(Scene(spec));
            task = upload;
        }
        auto group = QSharedPointer<SequentialTaskGroup>::create();
        if (c.kind == UploadAlone) group->AddTask(task);
        if (c.kind == UploadOfTwo || c.kind == MeshOfTwo) {
            group->AddTask(task);
            group->AddTask(QSharedPointer<JobTest::PlainTask>::create());
        }
        for (Model::ETaskType type : {Model::TaskTypeProcessing, Model::TaskTypeUploadOnly}) {
            // A newly started job is cached at once: each list starts from an empty cache.
            QFile::remove(cache.GetCacheFilePath());
            Model model(nullptr, type);
            QSignalSpy update(&model, &Model::Update);
            emit DashboardNimbraTaskManager::Instance()->MeshInProgressTask(task, true);
            const bool shown = type == Model::TaskTypeProcessing ? c.onProcessingList : c.onUploadList;
            EXPECT_EQ(model.rowCount(), shown ? 1 : 0) << c.name << " type " << type;
            EXPECT_EQ(update.count(), shown ? 1 : 0) << c.name;
            if (shown) {
                const DashboardNimbraThumbnail* tile = Model::ToPointer(model.DisplayedThumbnails().first());
                EXPECT_EQ(tile->SceneData(), task->GetSceneData());
                EXPECT_EQ(tile->SourceDataType(), DashboardNimbraThumbnail::SourceDataPhotos);
                // Not run by the task manager and not registered yet: still to upload.
                EXPECT_EQ(tile->Status(), TaskStatusUploading) << c.name;
                EXPECT_EQ(model.MasterThumbnails().size(), 1);
                // The task reported again finds its row.
                Thumbnail found;
                EXPECT_FALSE(model.AddThumbnailOnTask(task, found));
                EXPECT_EQ(found, model.DisplayedThumbnails().first());
            }
        }
    }
}

TEST_F(CloudProjectListModelTest, AReloadDropsProjectsTheCloudNoLongerReportsButKeepsLocalJobs)
{
    Seed({{{"alpha", "S-alpha", "Alpha", 1}, TaskStatusReady},
          {{"beta", "S-beta", "Beta", 2}, TaskStatusReady},
          {{"gamma", "S-gamma", "Gamma", 3}, TaskStatusFailed},
          {{"delta", "", "Delta", 4}, TaskStatusUploading}});
    Model model(nullptr, Model::TaskTypeProcessing);
    ASSERT_EQ(model.rowCount(), 4);
    Thumbnail row;
    // Jobs of this run: one waiting for its registration, one registered at the service.
    ASSERT_TRUE(model.AddThumbnail(Tile({"eps", "", "Epsilon", 5}, TaskStatusProcessing, 0), row));
    ASSERT_TRUE(model.AddThumbnail(Tile({"zeta", "S-zeta", "Zeta", 6}, TaskStatusProcessing, 30), row));
    model.CacheThumbnail(row);
    cache.WaitForBackgroundJobs();
    ASSERT_EQ(CachedIds(), QStringList({"alpha", "beta", "delta", "gamma", "zeta"}));

    model.ReloadAll();
    EXPECT_TRUE(model.MasterThumbnails().isEmpty());
    model.AddThumbnailOnSceneData(Scene({"alpha", "S-alpha", "Alpha", 1}), TaskStatusReady);
    model.AddThumbnailOnSceneData(Scene({"gamma", "S-gamma", "Gamma", 3}), TaskStatusFailed);
    EXPECT_EQ(model.MasterThumbnails().size(), 2);
    EXPECT_EQ(model.rowCount(), 6);

    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
    model.OnReloadCompleted();
    EXPECT_EQ(Names(model), QStringList({"Epsilon", "Delta", "Gamma", "Alpha"}));
    EXPECT_EQ(removed.count(), 2);
    EXPECT_EQ(layout.count(), 1);
    cache.WaitForBackgroundJobs();
    EXPECT_EQ(CachedIds(), QStringList({"alpha", "delta", "gamma"}));
    EXPECT_FALSE(DashboardNimbraTaskManager::Instance()->IsSyncing());

    // Without the master list nothing goes.
    model.SetUseMasterThumbnailList(false);
    model.ReloadAll();
    QSignalSpy layout2(&model, &QAbstractItemModel::layoutChanged);
    model.OnReloadCompleted();
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(layout2.count(), 1);
}

TEST_F(CloudProjectListModelTest, RemovingAndEnablingRows)
{
    Model model(nullptr, Model::TaskTypeProcessing);
    model.EnableThumbnail(false, nullptr); // nothing to do on an empty list
    model.AddThumbnailOnSceneData(Scene({"a", "S-a", "A", 1}), TaskStatusReady);
    model.AddThumbnailOnSceneData(Scene({"b", "S-b", "B", 2}), TaskStatusReady);
    model.AddThumbnailOnSceneData(Scene({"c", "S-c", "C", 3}), TaskStatusReady);

    model.EnableThumbnail(false, nullptr);
    for (const Thumbnail& row : model.DisplayedThumbnails()) EXPECT_FALSE(row->IsEnabled());
    const Thumbnail first = model.DisplayedThumbnails().first();
    model.EnableThumbnail(true, first);
    EXPECT_TRUE(first->IsEnabled());
    EXPECT_FALSE(model.DisplayedThumbnails()[1]->IsEnabled());

    // Removal goes by object, not by project: a copy of the same project is not a row.
    Model::ThumbnailList rows = model.DisplayedThumbnails();
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    model.RemoveThumbnailFromList(rows, Thumbnail(new DashboardNimbraThumbnail(Model::ToPointer(first))), false);
    EXPECT_EQ(removed.count(), 0);
    Model::ThumbnailList& shown = const_cast<Model::ThumbnailList&>(model.DisplayedThumbnails());
    model.RemoveThumbnailFromList(shown, first, false);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 0);
    EXPECT_EQ(Names(model), QStringList({"B", "A"}));
    EXPECT_EQ(model.MasterThumbnails().size(), 3);

    // RemoveAll: one removal of every row, the master list goes silently, the cache stays.
    QSignalSpy aboutToRemove(&model, &QAbstractItemModel::rowsAboutToBeRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
    model.RemoveAll();
    ASSERT_EQ(aboutToRemove.count(), 1);
    EXPECT_EQ(aboutToRemove[0][1].toInt(), 0);
    EXPECT_EQ(aboutToRemove[0][2].toInt(), 1);
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(layout.count(), 1);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(model.MasterThumbnails().isEmpty());
    cache.WaitForBackgroundJobs();
    EXPECT_EQ(CachedIds(), QStringList({"a", "b", "c"}));
}

// ---- finished and failed reports, confirmed in the loopback storage

namespace {

class CloudReportTest : public CloudProjectListModelTest
{
protected:
    void SetUp() override
    {
        CloudProjectListModelTest::SetUp();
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
    }
    void TearDown() override
    {
        if (session) session->Logout();
        CloudProjectListModelTest::TearDown();
    }

    // A project whose result file is stored in the cloud (or not, with an empty file id).
    std::shared_ptr<RawPhotoSceneData> Stored(const ProjectSpec& spec, bool uploaded)
    {
        auto scene = Scene(spec);
        if (uploaded) {
            const QString path = home.filePath(spec.id + ".zvm");
            EXPECT_TRUE(AppCoreTest::WriteText(path, "mesh"));
            QString id;
            EXPECT_TRUE(session->Upload("", path, id, "", QUuid::createUuid(), false));
            scene->GetCreationParams()->meshFileId = id;
        } else {
            scene->GetCreationParams()->meshFileId = "no-such-file";
        }
        return scene;
    }

    CloudTest::TestPki pki;
    CloudTest::ServerSecrets secrets;
    std::unique_ptr<CloudTest::FakeServer> server;
    QTemporaryDir home;
    CloudPlatformSession* session = nullptr;
};

} // namespace

TEST_F(CloudReportTest, OnlyProjectsFoundInCloudStorageAreListedOnTheDashboard)
{
    Model page(nullptr, Model::TaskTypeProcessing);
    Model chooser(nullptr, Model::TaskTypeUploadOnly);
    DashboardNimbraTaskManager* manager = DashboardNimbraTaskManager::Instance();
    auto done = Stored({"d", "S-d", "Done", 2}, true);
    auto failed = Stored({"f", "S-f", "Failed", 3}, true);
    auto missing = Stored({"m", "S-m", "Missing", 4}, false);
    auto noParams = std::make_shared<RawPhotoSceneData>(QStringList());
    noParams->SetSceneId("S-n");
    emit manager->DoneSceneData(done);
    emit manager->FailedSceneData(failed);
    emit manager->DoneSceneData(missing);
    emit manager->FailedSceneData(noParams);
    emit manager->DoneSceneData(nullptr);

    EXPECT_EQ(Names(page), QStringList({"Failed", "Done"}));
    EXPECT_EQ(Model::ToPointer(page.DisplayedThumbnails()[0])->Status(), TaskStatusFailed);
    EXPECT_EQ(Model::ToPointer(page.DisplayedThumbnails()[1])->Status(), TaskStatusReady);
    EXPECT_EQ(chooser.rowCount(), 0);

    // Signed out, a report confirms nothing.
    ASSERT_TRUE(CloudTest::SignOut(*session));
    emit manager->DoneSceneData(Scene({"late", "S-late", "Late"}));
    EXPECT_EQ(page.rowCount(), 2);
}

// ---- the row's action buttons

TEST_F(CloudProjectListModelTest, CancellingAJobAsksFirstThenDropsTheRowAndStopsItsTask)
{
    Model model(nullptr, Model::TaskTypeProcessing);
    model.AddThumbnailOnSceneData(Scene({"idle", "S-idle", "Idle", 1}), TaskStatusReady);
    model.AddThumbnailOnSceneData(Scene({"run", "S-run", "Running", 2}), TaskStatusReady);
    DashboardNimbraThumbnail* running = Model::ToPointer(model.DisplayedThumbnails().first());
    ASSERT_EQ(running->GetSceneName(), "Running");
    running->SetStatus(TaskStatusUploading);
    auto task = QSharedPointer<JobTest::MeshTask>::create(running->SceneData());
    Tasks()->Run(task);
    ASSERT_EQ(Tasks()->QueryTask(running->SceneData()), task);

    {
        // The cross button asks; No keeps everything.
        Dialogs dialogs({4});
        emit running->TaskAction(model.index(0), TaskActionCancelUpload);
        EXPECT_EQ(dialogs.shown, QStringList({"No/Yes:3"}));
        EXPECT_EQ(model.rowCount(), 2);
        EXPECT_FALSE(task->GetFuture().isCanceled());
    }
    {
        Dialogs dialogs({3});
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        emit running->TaskAction(model.index(0), TaskActionCancelUpload);
        EXPECT_EQ(removed.count(), 1);
        EXPECT_EQ(Names(model), QStringList({"Idle"}));
        EXPECT_TRUE(task->GetFuture().isCanceled());
        cache.WaitForBackgroundJobs();
        EXPECT_EQ(CachedIds(), QStringList({"idle"}));
    }
    task->Finish();
    EXPECT_TRUE(JobTest::WaitFor([] { return Tasks()->GetTaskCount() == 0; }));
    {
        // Yes for a row without a running task still drops it.
        Dialogs dialogs({3});
        model.OnThumbnailTaskAction(model.index(0), TaskActionCancelProcessing);
        EXPECT_EQ(model.rowCount(), 0);
        EXPECT_EQ(CachedIds(), QStringList());
    }
}

TEST_F(CloudProjectListModelTest, DispatchPauseResumeAndRetry)
{
    Model model(nullptr, Model::TaskTypeProcessing);
    model.AddThumbnailOnSceneData(Scene({"up", "", "Upload", 2}), TaskStatusUploading);
    model.AddThumbnailOnSceneData(Scene({"mesh", "S-mesh", "Mesh", 1}), TaskStatusFailed);
    ASSERT_EQ(Names(model), QStringList({"Upload", "Mesh"}));
    DashboardNimbraThumbnail* upload = Model::ToPointer(model.DisplayedThumbnails()[0]);
    DashboardNimbraThumbnail* mesh = Model::ToPointer(model.DisplayedThumbnails()[1]);
    auto uploadTask = QSharedPointer<UploadGate>::create(upload->SceneData());
    auto meshTask = QSharedPointer<JobTest::MeshTask>::create(mesh->SceneData());
    Tasks()->Run(uploadTask);
    Tasks()->Run(meshTask);

    Dialogs dialogs({});
    struct Step {
        int row;
        ENimbraTaskAction action;
        bool uploadPaused;
    };
    const Step steps[] = {
        {0, TaskActionPause, true},
        {0, TaskActionPause, true},
        {1, TaskActionPause, true}, // not an upload: nothing
        {0, TaskActionResume, false},
        {-1, TaskActionPause, false}, // no row
    };
    for (const Step& s : steps) {
        model.OnThumbnailTaskAction(s.row < 0 ? QModelIndex() : model.index(s.row), s.action);
        EXPECT_EQ(upload->IsPaused(), s.uploadPaused) << s.row << " " << s.action;
        EXPECT_FALSE(mesh->IsPaused());
    }
    EXPECT_TRUE(dialogs.shown.isEmpty());

    // Retry only tells the user; the failed row stays as it is (the running task re-stamped it).
    mesh->SetStatus(TaskStatusFailed);
    emit mesh->TaskAction(model.index(1), TaskActionRetry);
    EXPECT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(mesh->Status(), TaskStatusFailed);
    EXPECT_EQ(model.rowCount(), 2);

    // An index left beyond the end by a removal, and a row taken out of the list, do nothing.
    const QModelIndex stale = model.index(1);
    const Thumbnail removed = model.DisplayedThumbnails()[0];
    model.OnProjectCancelled(upload->SceneData());
    ASSERT_EQ(Names(model), QStringList({"Mesh"}));
    model.OnThumbnailTaskAction(stale, TaskActionRetry);
    emit Model::ToPointer(removed)->TaskAction(model.index(0), TaskActionRetry);
    EXPECT_EQ(dialogs.shown.size(), 1);

    uploadTask->Finish();
    meshTask->Finish();
    EXPECT_TRUE(JobTest::WaitFor([] { return Tasks()->GetTaskCount() == 0; }));
}

TEST_F(CloudProjectListModelTest, AProjectCancelledInTheCreateWorkspaceLeavesTheList)
{
    Model model(nullptr, Model::TaskTypeProcessing);
    Thumbnail row;
    model.AddThumbnail(Tile({"local", "", "Local", 1}, TaskStatusUploading), row);
    model.AddThumbnail(Tile({"reg", "S-reg", "Registered", 2}, TaskStatusProcessing, 40), row);
    model.CacheThumbnail(row);
    cache.WaitForBackgroundJobs();
    struct Case {
        const char* name;
        ProjectSpec cancelled;
        QStringList left;
    };
    const Case cases[] = {
        {"unknown ids, empty scene id", {"nope", "", "x"}, {"Registered", "Local"}},
        {"matching scene id only", {"other", "S-reg", "x"}, {"Local"}},
        {"matching local id", {"local", "", "x"}, {}},
    };
    for (const Case& c : cases) {
        model.OnProjectCancelled(Scene(c.cancelled));
        EXPECT_EQ(Names(model), c.left) << c.name;
    }
    model.OnProjectCancelled(nullptr);
    cache.WaitForBackgroundJobs();
    EXPECT_EQ(CachedIds(), QStringList());
}

TEST_F(CloudReportTest, DeletingAProjectRemovesTheChosenCloudItem)
{
    struct Case {
        const char* name;
        int answer;
        bool modelGone;
        bool folderGone;
    };
    const Case cases[] = {
        {"Cancel", 2, false, false},
        {"Delete Model", 4, true, false},
        {"Delete Project", 3, false, true}, // the model file is left to the storage
    };
    for (const Case& c : cases) {
        QString folder;
        ASSERT_TRUE(session->CreateFolder(QString("Hall %1").arg(c.answer), folder, "", true));
        const QString path = home.filePath("model.zvm");
        ASSERT_TRUE(AppCoreTest::WriteText(path, "mesh"));
        QString modelId;
        ASSERT_TRUE(session->Upload("", path, modelId, folder, QUuid::createUuid(), false));
        auto scene = Scene({QString("del%1").arg(c.answer), "S-del", "Hall", 1});
        scene->GetCreationParams()->cloudFolderId = folder;
        scene->GetCreationParams()->meshFileId = modelId;

        Model model(nullptr, Model::TaskTypeProcessing);
        model.AddThumbnailOnSceneData(scene, TaskStatusReady);
        ASSERT_EQ(model.rowCount(), 1);
        QSignalSpy deleted(&model, &Model::ProjectDeleted);
        Dialogs dialogs({c.answer});
        emit Model::ToPointer(model.DisplayedThumbnails().first())->TaskAction(model.index(0), TaskActionDelete);
        EXPECT_EQ(dialogs.shown, QStringList({"Cancel/Delete Model/Delete Project:1"})) << c.name;

        QString name, parent;
        long long size = 0;
        EXPECT_EQ(!session->GetFileInfo(modelId, name, size, parent), c.modelGone) << c.name;
        EXPECT_EQ(!session->GetFileInfo(folder, name, size, parent), c.folderGone) << c.name;
        const bool removed = c.modelGone || c.folderGone;
        EXPECT_EQ(model.rowCount(), removed ? 0 : 1) << c.name;
        EXPECT_EQ(deleted.count(), removed ? 1 : 0) << c.name;
        cache.WaitForBackgroundJobs();
        EXPECT_EQ(CachedIds().size(), removed ? 0 : 1) << c.name;
        if (!removed) model.RemoveThumbnailFromCache(model.DisplayedThumbnails().first());
    }

    // A removal the storage refuses, and any removal while signed out, keep the row.
    auto scene = Scene({"gone", "S-gone", "Gone", 1});
    scene->GetCreationParams()->cloudFolderId = "no-such-folder";
    Model model(nullptr, Model::TaskTypeProcessing);
    model.AddThumbnailOnSceneData(scene, TaskStatusReady);
    QSignalSpy deleted(&model, &Model::ProjectDeleted);
    Dialogs dialogs({3, 3});
    model.OnThumbnailTaskAction(model.index(0), TaskActionDelete);
    ASSERT_TRUE(CloudTest::SignOut(*session));
    scene->GetCreationParams()->cloudFolderId = "whatever";
    model.OnThumbnailTaskAction(model.index(0), TaskActionDelete);
    EXPECT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(deleted.count(), 0);
}

// ---- uploads the previous run left unfinished

namespace {

// A row as the job cache restores an interrupted photo upload.
DashboardNimbraThumbnail* CachedUpload(const QString& id, const QStringList& paths, const QStringList& fileIds,
                                       ENimbraTaskStatus status = TaskStatusUploading)
{
    auto cached = std::make_shared<CachedPhotoSceneData>();
    cached->SetTaskIndependentId(id);
    cached->hasRecords = true;
    for (int i = 0; i < paths.size(); ++i) {
        CachedPhotoData record;
        record.filePath = paths[i];
        record.fileId = i < fileIds.size() ? fileIds[i] : QString();
        record.existing = i == 0;
        record.selected = i != 1;
        cached->photos << record;
        if (!record.fileId.isEmpty()) cached->AddExcludedPhoto(record.filePath, record.fileId);
    }
    auto params = QSharedPointer<MeshCreationTask::CreationParameters>::create();
    params->sceneName = "Hall " + id;
    params->cloudFolderId = "F-" + id;
    params->creationDate = QDateTime(QDate(2026, 4, 1), QTime(9, 30), Qt::UTC);
    params->smartCrop = true;
    params->meshFileId = "stale";
    cached->AttachCreationParams(params);
    auto* tile = new DashboardNimbraThumbnail(cached, 0, DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE, nullptr);
    tile->SetStatus(status);
    tile->SetIsCached(true);
    return tile;
}

} // namespace

TEST_F(CloudProjectListModelTest, InterruptedUploadsGetLiveSceneDataAndAreHandedOver)
{
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        paths << data.filePath(QString("photo%1.jpg").arg(i));
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        ASSERT_TRUE(image.save(paths.last(), "JPG"));
    }
    ASSERT_TRUE(ApplicationService::GetInstance()->GetLoaderPluginManager()->Initialize());
    Model model(nullptr, Model::TaskTypeProcessing);
    Thumbnail row;
    ASSERT_TRUE(model.AddThumbnail(CachedUpload("up", paths, {"c0", "c1"}), row));
    const Thumbnail upload = row;
    ASSERT_TRUE(model.AddThumbnail(CachedUpload("done", paths, {"c0"}, TaskStatusReady), row));
    const Thumbnail finished = row;
    const std::shared_ptr<ISceneData> finishedScene = Model::ToPointer(finished)->SceneData();
    auto scanJob = std::make_shared<CachedScanSceneData>();
    scanJob->isScan = true;
    scanJob->SetTaskIndependentId("scan");
    scanJob->scans << CachedScanData{"/s/s1.e57", "id1", true, true, QString(), QString()};
    auto* scanTile = new DashboardNimbraThumbnail(scanJob, 0, QSize(10, 10), nullptr);
    scanTile->SetStatus(TaskStatusUploading);
    ASSERT_TRUE(model.AddThumbnail(scanTile, row));
    const Thumbnail scanRow = row;

    QSignalSpy handedOver(DashboardNimbraTaskManager::Instance(), &DashboardNimbraTaskManager::NimbraUploadTasksSyncDone);
    model.SyncAllNonProcessTasks();
    ASSERT_TRUE(JobTest::WaitFor([&] { return handedOver.count() == 1; }));

    auto photos = std::dynamic_pointer_cast<RawPhotoSceneData>(Model::ToPointer(upload)->SceneData());
    ASSERT_TRUE(photos) << "the uploading row holds live photo scene data";
    EXPECT_EQ(photos->GetTaskIndependentId(), "up");
    ASSERT_EQ(photos->GetPhotoDataCount(), 3u);
    struct Expect {
        QString id;
        bool existing;
        bool notForReconstruction;
    };
    const Expect expected[] = {{"c0", true, false}, {"c1", false, true}, {QString(), false, false}};
    for (uint i = 0; i < 3; ++i) {
        const auto photo = photos->GetPhotoData(i);
        EXPECT_EQ(photo->GetPath(), paths[int(i)]);
        EXPECT_EQ(photo->GetNimbraId(), expected[i].id) << i;
        EXPECT_EQ(photo->Existing(), expected[i].existing) << i;
        EXPECT_EQ(photo->NotForReconstruction(), expected[i].notForReconstruction) << i;
    }
    EXPECT_EQ(photos->GetUploadExclusionIndices(), QList<int>({0, 1}));
    const auto params = photos->GetCreationParams();
    ASSERT_TRUE(params);
    EXPECT_EQ(params->sceneName, "Hall up");
    EXPECT_EQ(params->cloudFolderId, "F-up");
    EXPECT_EQ(params->creationDate, QDateTime(QDate(2026, 4, 1), QTime(9, 30), Qt::UTC));
    EXPECT_TRUE(params->smartCrop);
    EXPECT_TRUE(params->meshFileId.isEmpty()) << "only the job's own settings are carried over";

    // Other statuses and rows without a project package are left alone.
    EXPECT_EQ(Model::ToPointer(finished)->SceneData(), finishedScene);
    EXPECT_EQ(Model::ToPointer(scanRow)->SceneData(), scanJob);

    // The next reload finds live data and hands nothing over; nor is a job whose upload runs.
    ASSERT_TRUE(model.AddThumbnail(CachedUpload("busy", paths, {}), row));
    const Thumbnail busy = row;
    auto task = QSharedPointer<JobTest::MeshTask>::create(Scene({"busy", "", "Busy"}));
    Tasks()->Run(task);
    model.SyncAllNonProcessTasks();
    EXPECT_TRUE(std::dynamic_pointer_cast<RawPhotoSceneData>(Model::ToPointer(busy)->SceneData()));
    // A handover would run on the pool: once its jobs are done, any would have reported.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(30000));
    EXPECT_EQ(handedOver.count(), 1);
    task->Finish();
    EXPECT_TRUE(JobTest::WaitFor([] { return Tasks()->GetTaskCount() == 0; }));
}
