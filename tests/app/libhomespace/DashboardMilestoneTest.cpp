// The dashboard end to end on one plug-in loaded through the manager and signed in to the
// loopback cloud: a sync of finished, failed and running scenes, its cache and a model restored
// from it, a result download, an interrupted upload resumed to the end, and quitting during a
// local upload.
#include "tests/app/libappcore/cloud/ShortCloudTimings.h"
#include "ShellTestSupport.h"

#include "cachedscenedata.h"
#include "dashboardcache.h"
#include "dashboardmainstate.h"
#include "dashboardnimbralistmodel.h"
#include "dashboardnimbrataskmanager.h"
#include "dashboardnimbrathumbnail.h"
#include "dashboardtaskdownloader.h"
#include "workspaceplugindashboard.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/CloudJobTimings.h"
#include "app/libappcore/CloudPlatformSession.h"
#include "app/libappcore/ITaskManager.h"
#include "app/libappcore/IWorkspacePluginManager.h"
#include "app/libappcore/RawPhotoSceneData.h"
#include "app/libappcore/SequentialTaskGroup.h"
#include "app/libappcore/UploadTask.h"
#include "tests/OutsideJudge.h"
#include "tests/app/libappcore/AppCoreTestSupport.h"
#include "tests/TestProcess.h"
#include "tests/app/libappcore/cloud/FakeCloud.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QUuid>

#include <gtest/gtest.h>

using namespace Quarvel::Halvestra::Tarnquist::Application;
using namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard;

// The dashboard's project location flyout and the download's folder question are answered
// through seams of the testing-aids build.
#ifdef MW_TEST_AIDS
using Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin::WorkspacePluginDashboard;

namespace {

const QString kPluginFolder = QStringLiteral(HOMESPACE_PLUGIN_DIR);

// The loopback fake with the scene list answered by the status asked for: the sync's three
// workers ask at the same time, so one answer per path cannot tell them apart.
const char* const kByStatus = R"(
import sys
sys.path.insert(0, sys.argv.pop(1))
import fake_cloud
plain = fake_cloud.Handler.processing
def processing(self, method, path, pairs, body):
    if method == "GET" and path == "/photoscene/foruser" and self.signature_ok(method, list(pairs)):
        answer = self.server.mode.get("by_status", {}).get(dict(pairs).get("photosceneStatus", ""))
        if answer is not None:
            return self.reply(200, answer, "application/xml")
    return plain(self, method, path, pairs, body)
fake_cloud.Handler.processing = processing
fake_cloud.main()
)";

class StatusServer
{
public:
    StatusServer(const CloudTest::TestPki& pki, const CloudTest::ServerSecrets& s)
    {
        mProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mProcess.start("/usr/bin/python3",
                       {"-c", kByStatus, QStringLiteral(MW_SOURCE_DIR "/tests/app/libappcore/cloud"), "--cert",
                        pki.Path("server.pem"), "--key", pki.Path("server.key"), "--lifetime", "240", "--consumer-key",
                        s.consumerKey, "--consumer-secret", s.consumerSecret, "--token", s.token, "--token-secret",
                        s.tokenSecret, "--feedback-key", s.feedbackKey, "--feedback-client", s.feedbackClient,
                        "--gallery-credential", s.galleryCredential});
        if (!mProcess.waitForStarted(5000)) return;
        while (!mProcess.canReadLine() && mProcess.waitForReadyRead(10000)) {
        }
        mPort = mProcess.readLine().trimmed().toInt();
    }
    ~StatusServer()
    {
        mProcess.closeWriteChannel();
        if (!mProcess.waitForFinished(5000)) {
            mProcess.kill();
            mProcess.waitForFinished(2000);
        }
    }
    int Port() const { return mPort; }
    QString Base() const { return QString("https://127.0.0.1:%1").arg(mPort); }

private:
    QProcess mProcess;
    int mPort = 0;
};

ITaskManager* Tasks() { return ApplicationService::GetInstance()->GetTaskManager(); }

void StopAllTasks()
{
    for (const QSharedPointer<ITask>& task : Tasks()->GetAllActiveTasks()) task->GetFuture().cancel();
    ShellTest::WaitFor([] { return Tasks()->GetTaskCount() == 0; }, 20000);
}

struct Row {
    QString name;
    int status;
    bool operator==(const Row& o) const { return name == o.name && status == o.status; }
};

std::ostream& operator<<(std::ostream& out, const Row& row)
{
    return out << row.name.toStdString() << ":" << row.status;
}

std::vector<Row> Rows(DashboardNimbraListModel& model)
{
    std::vector<Row> rows;
    for (const QSharedPointer<DashboardThumbnailBase>& thumbnail : model.DisplayedThumbnails()) {
        const DashboardNimbraThumbnail* tile = DashboardNimbraListModel::ToPointer(thumbnail);
        const auto params = tile && tile->SceneData() ? tile->SceneData()->GetCreationParams() : nullptr;
        rows.push_back({params ? params->sceneName : QString(), tile ? int(tile->Status()) : -1});
    }
    return rows;
}

class DashboardMilestoneTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ShellTest::EnsureApplication(); }
    void SetUp() override
    {
        if (!pki.Ok()) {
            if (qEnvironmentVariable("CI") == "true") FAIL() << "openssl missing";
            GTEST_SKIP() << "openssl missing";
        }
        server = std::make_unique<StatusServer>(pki, secrets);
        ASSERT_GT(server->Port(), 0) << "the loopback fake did not start";
        {
            // The client configuration names the stock fake; every service moves to this one.
            CloudTest::FakeServer stock(pki, secrets);
            ASSERT_GT(stock.Port(), 0);
            ASSERT_TRUE(CloudTest::WriteClientConfiguration(home, stock, secrets, 2));
            QFile deployment(home.filePath("deployment.cfg"));
            ASSERT_TRUE(deployment.open(QIODevice::ReadOnly));
            QByteArray text = deployment.readAll();
            deployment.close();
            text.replace(stock.Base().toUtf8(), server->Base().toUtf8());
            ASSERT_TRUE(CloudTest::WriteFile(home.filePath("deployment.cfg"), text));
        }
        QFile config(home.filePath("veskaro.cfg"));
        ASSERT_TRUE(config.open(QIODevice::ReadOnly));
        QByteArray text = config.readAll();
        config.close();
        text.replace("<configurations>", "<configurations><plugins><plugin isdefault=\"true\">libhomespace</plugin>"
                                         "<plugin>libcreatespace</plugin></plugins>");
        ASSERT_TRUE(CloudTest::WriteFile(home.filePath("veskaro.cfg"), text));

        WorkspacePluginDashboard::SetProjectLocationFlyoutFactory(
            WorkspacePluginDashboard::MakeFlyoutFactory<ShellTest::FakeFlyout>());
        CloudTest::ShortenTransfers(300, 100, 2);
        ApplicationService* service = ApplicationService::GetInstance();
        service->SetBaseFolderPath(kPluginFolder);
        service->SetConfigFilePath(home.filePath("veskaro.cfg"));
        ASSERT_TRUE(service->Initialize());
        service->SimulatedCloudSession(false);
        session = service->CloudSession();
        ASSERT_TRUE(session->Login(false));
        manager = service->GetWorkspacePluginManager();
    }
    void TearDown() override
    {
        StopAllTasks();
        if (session) session->Logout();
        WorkspacePluginDashboard::SetProjectLocationFlyoutFactory(nullptr);
        CloudTest::RestoreTimings();
    }

    void Post(const QString& path, const QByteArray& body)
    {
        QNetworkAccessManager network;
        std::unique_ptr<QNetworkReply> reply(network.post(QNetworkRequest(QUrl(server->Base() + path)), body));
        ASSERT_TRUE(ShellTest::WaitFor([&] { return reply->isFinished(); }));
        ASSERT_EQ(reply->error(), QNetworkReply::NoError);
    }

    CloudTest::TestPki pki;
    CloudTest::ServerSecrets secrets;
    std::unique_ptr<StatusServer> server;
    QTemporaryDir home;
    CloudPlatformSession* session = nullptr;
    IWorkspacePluginManager* manager = nullptr;
};

QJsonObject Node(const QString& id, const QString& name, const QString& parent, const char* type)
{
    return QJsonObject{{"id", id}, {"name", name}, {"parent", parent}, {"type", type}, {"size", 3}};
}

QString Properties(const QString& name, const QString& output, const QString& date)
{
    return "<Response><Photoscene><type>Photo</type><name>" + name + "</name><meshQuality>9</meshQuality>"
           "<userOutputFilename>n2://" + output + "</userOutputFilename><creationDate>" + date +
           "</creationDate><Files><file><fileid>p1</fileid><filename>a.jpg</filename></file></Files></Photoscene></Response>";
}

QString Progress(int percent)
{
    return QString("<Response><Photoscene><progressmsg>PROCESSING</progressmsg><progress>%1</progress></Photoscene></Response>")
        .arg(percent);
}

QString SceneList(const QStringList& ids)
{
    QString text = "<Response><Photoscenes>";
    for (const QString& id : ids) text += "<photosceneid>" + id + "</photosceneid>";
    return text + "</Photoscenes></Response>";
}

} // namespace

TEST_F(DashboardMilestoneTest, SyncDownloadResumedUploadAndQuittingOnOneLoadedDashboard)
{
    // Storage: the photos and each scene's output file.
    QJsonArray nodes{Node("d1", "Photos", "root", "folder"), Node("p1", "a.jpg", "d1", "file")};
    for (const char* id : {"o-d1", "o-d2", "o-f", "o-r"}) nodes.append(Node(id, QString(id) + ".zvp", "d1", "file"));
    for (const char* name : {"Atrium", "Crypt"}) nodes.append(Node(QString("m-") + name, QString(name) + ".zvm", "d1", "file"));
    Post("/test/seed", QJsonDocument(nodes).toJson());
    // Hall's result is a zipped package.
    {
        const QString zip = home.filePath("Hall.zvm.zip");
        ASSERT_TRUE(AppCoreTest::MakeZip(zip, {{"Hall.zvm", "mesh"}}));
        QString id;
        ASSERT_TRUE(session->Upload("", zip, id, "d1", QUuid::createUuid(), false));
    }
    const QJsonObject answers{
        {"GET /photoscene/D1/properties", Properties("Atrium", "o-d1", "2026-03-01T10:00:00")},
        {"GET /photoscene/D2/properties", Properties("Hall", "o-d2", "2026-03-03T10:00:00")},
        {"GET /photoscene/F/properties", Properties("Crypt", "o-f", "2026-03-02T10:00:00")},
        {"GET /photoscene/R/properties", Properties("Dome", "o-r", "2026-03-04T10:00:00")},
        {"GET /photoscene/R/progress", QJsonArray{Progress(40), Progress(50)}},
    };
    const QJsonObject byStatus{{"done", SceneList({"D1", "D2"})}, {"error", SceneList({"F"})}, {"in process", SceneList({"R"})}};
    Post("/test/mode", QJsonDocument(QJsonObject{{"answers", answers}, {"by_status", byStatus}}).toJson());

    // The plug-in from the plug-in folder, entered in a shown host window.
    auto* plugin = qobject_cast<WorkspacePluginDashboard*>(manager->GetPlugin("libhomespace"));
    ASSERT_NE(plugin, nullptr);
    ShellTest::HostWindow window;
    window.resize(1200, 900);
    auto* central = new QWidget(&window);
    window.setCentralWidget(central);
    QSignalSpy completed(DashboardNimbraTaskManager::Instance(), &DashboardNimbraTaskManager::SyncTasksCompleted);
    ASSERT_TRUE(plugin->Initialize(central));
    window.show();
    ASSERT_TRUE(ShellTest::WaitFor([&] { return plugin->GetCurrentState() != nullptr; }));
    auto* state = dynamic_cast<DashboardMainState*>(plugin->GetCurrentState());
    ASSERT_NE(state, nullptr);
    DashboardNimbraListModel* model = state->NimbraModel();
    ASSERT_NE(model, nullptr);

    // The sync reports two finished scenes, one failed and one running: four rows, newest first.
    ASSERT_TRUE(ShellTest::WaitFor([&] { return completed.count() >= 1; }, 30000));
    const std::vector<Row> expected{{"Dome", TaskStatusProcessing},
                                    {"Hall", TaskStatusReady},
                                    {"Crypt", TaskStatusFailed},
                                    {"Atrium", TaskStatusReady}};
    ASSERT_TRUE(ShellTest::WaitFor([&] { return Rows(*model) == expected; }, 10000))
        << ::testing::PrintToString(Rows(*model));
    EXPECT_EQ(Rows(*model), expected);

    // The cache holds the four and reads as XML.
    DashboardCache cache;
    const QString cachePath = cache.GetCacheFilePath();
    auto cachedIds = [&] {
        cache.WaitForBackgroundJobs();
        QStringList ids;
        QFile file(cachePath);
        QDomDocument document;
        if (!file.open(QIODevice::ReadOnly) || !document.setContent(file.readAll())) return ids;
        const QDomElement container = document.documentElement().firstChildElement("Thumbnails");
        for (QDomElement e = container.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) ids << e.attribute("Id");
        ids.sort();
        return ids;
    };
    QStringList rowIds;
    for (const QSharedPointer<DashboardThumbnailBase>& thumbnail : model->DisplayedThumbnails())
        rowIds << DashboardNimbraListModel::ToPointer(thumbnail)->SceneData()->GetTaskIndependentId();
    rowIds.sort();
    ASSERT_TRUE(ShellTest::WaitFor([&] { return cachedIds() == rowIds; }, 10000)) << cachedIds().join(",").toStdString();
    const QString afterSync = home.filePath("cache-after-sync.xml");
    ASSERT_TRUE(QFile::copy(cachePath, afterSync));

    // A new model starts from the cache with the same rows in the same order.
    {
        DashboardNimbraListModel restored(nullptr, DashboardNimbraListModel::TaskTypeProcessing);
        EXPECT_EQ(Rows(restored), expected);
    }

    // Hall's result lands as Hall-2 beside Hall and Hall-1 and enters the host's recent files.
    QTemporaryDir downloads;
    const QString target = downloads.filePath("target");
    ASSERT_TRUE(QDir().mkpath(target + "/Hall"));
    ASSERT_TRUE(CloudTest::WriteFile(target + "/Hall-1", "taken"));
    DashboardTaskDownloader::SetFolderChooser([&](QWidget*, const QString&, const QString&) { return target; });
    QSignalSpy downloaded(model, &DashboardNimbraListModel::DownloadComplete);
    {
        ShellTest::Dialogs dialogs({});
        model->OnThumbnailTaskAction(model->index(1), TaskActionDownload);
        ASSERT_TRUE(ShellTest::WaitFor([&] { return downloaded.count() > 0; }, 30000)) << dialogs.shown.join(", ").toStdString();
        EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join(", ").toStdString();
    }
    DashboardTaskDownloader::SetFolderChooser(nullptr);
    const QString result = QDir::toNativeSeparators(target + "/Hall-2/Hall.zvm");
    EXPECT_EQ(downloaded[0][0].toString().toStdString(), result.toStdString());
    QFile mesh(result);
    ASSERT_TRUE(mesh.open(QIODevice::ReadOnly));
    EXPECT_EQ(mesh.readAll(), "mesh");
    EXPECT_TRUE(window.calls.contains("AddToRecentFileList:" + result + ":1")) << window.calls.join(", ").toStdString();
    EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"Hall", "Hall-1", "Hall-2"}));
    EXPECT_EQ(Rows(*model), expected);

    // An interrupted upload, as the cache restores it: of four photos (a mesh needs four) two are
    // recorded; the folder holds them, the third's partial file and the user's notes.txt.
    CloudTest::ShortenMeshJobs(20, 20, 20, 20, 10);
    QString gallery;
    ASSERT_TRUE(session->CreateFolder("Gallery", gallery, "", true));
    QTemporaryDir local, partial;
    QStringList shots;
    QStringList ids;
    for (int i = 0; i < 4; ++i) {
        shots << local.filePath(QString("photo%1.jpg").arg(i));
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(40 * i, 90, 160));
        ASSERT_TRUE(image.save(shots.last(), "JPG"));
        if (i < 2) {
            ids << QString();
            ASSERT_TRUE(session->Upload("", shots.last(), ids.last(), gallery, QUuid::createUuid(), false));
        }
    }
    ASSERT_TRUE(CloudTest::WriteFile(partial.filePath("photo2.jpg"), "\xff\xd8 cut"));
    ASSERT_TRUE(CloudTest::WriteFile(partial.filePath("notes.txt"), "my notes"));
    QString partialId, notesId;
    ASSERT_TRUE(session->Upload("", partial.filePath("photo2.jpg"), partialId, gallery, QUuid::createUuid(), false));
    ASSERT_TRUE(session->Upload("", partial.filePath("notes.txt"), notesId, gallery, QUuid::createUuid(), false));
    auto listing = [&] {
        QStringList entries;
        for (const FileInfo& info : session->ListFolderContents(gallery, "")) entries << info.name + "=" + info.id;
        entries.sort();
        return entries;
    };
    ASSERT_EQ(listing().size(), 4);
    {
        QJsonObject progress = answers;
        progress["GET /photoscene/PS2/progress"] = QJsonArray{
            "<Response><Photoscene><progressmsg>CREATED</progressmsg><progress>0</progress></Photoscene></Response>",
            Progress(40), Progress(70),
            "<Response><Photoscene><progressmsg>DONE</progressmsg><progress>100</progress></Photoscene></Response>"};
        Post("/test/mode", QJsonDocument(QJsonObject{{"answers", progress}, {"copy_mesh", QJsonObject{{"name", "Gallery.zvm"}, {"size", 99}}}}).toJson());
    }
    auto cached = std::make_shared<CachedPhotoSceneData>();
    cached->SetTaskIndependentId(QUuid::createUuid().toString());
    cached->hasRecords = true;
    for (int i = 0; i < 4; ++i) {
        CachedPhotoData record;
        record.filePath = shots[i];
        record.fileId = i < 2 ? ids[i] : QString();
        record.existing = i < 2;
        record.selected = true;
        cached->photos << record;
        if (i < 2) cached->AddExcludedPhoto(shots[i], ids[i]);
    }
    auto jobParams = QSharedPointer<MeshCreationTask::CreationParameters>::create();
    jobParams->sceneName = "Gallery";
    jobParams->cloudFolderId = gallery;
    jobParams->creationDate = QDateTime(QDate(2026, 2, 1), QTime(8, 0), Qt::UTC);
    cached->AttachCreationParams(jobParams);
    auto* cachedTile = new DashboardNimbraThumbnail(cached, 0, DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE, nullptr);
    cachedTile->SetStatus(TaskStatusUploading);
    cachedTile->SetIsCached(true);
    QSharedPointer<DashboardThumbnailBase> job;
    ASSERT_TRUE(model->AddThumbnail(cachedTile, job));
    auto* jobTile = DashboardNimbraListModel::ToPointer(job);
    QList<int> seen{int(jobTile->Status())};
    auto note = [&] {
        if (seen.last() != int(jobTile->Status())) seen << int(jobTile->Status());
    };
    QObject watching;
    QObject::connect(model, &QAbstractItemModel::layoutChanged, &watching, note);
    QObject::connect(model, &QAbstractItemModel::dataChanged, &watching, note);
    // The upload goes on where it stopped, then the mesh is made: 4, 6, 2.
    model->SyncAllNonProcessTasks();
    ASSERT_TRUE(ShellTest::WaitFor([&] { note(); return jobTile->Status() == TaskStatusReady; }, 30000))
        << ::testing::PrintToString(seen);
    EXPECT_EQ(seen, QList<int>({TaskStatusUploading, TaskStatusProcessing, TaskStatusReady}));
    // Only the partial file was replaced; the recorded photos and the user's file stay as they were.
    const QStringList after = listing();
    EXPECT_TRUE(after.contains("photo0.jpg=" + ids[0]) && after.contains("photo1.jpg=" + ids[1])) << after.join(", ").toStdString();
    EXPECT_TRUE(after.contains("notes.txt=" + notesId)) << after.join(", ").toStdString();
    EXPECT_FALSE(after.contains("photo2.jpg=" + partialId)) << after.join(", ").toStdString();
    EXPECT_EQ(after.filter(QRegularExpression("^photo[23]\\.jpg=")).size(), 2) << after.join(", ").toStdString();
    EXPECT_TRUE(model->IsSafeToCloseApp());

    // A local upload, slowed by the storage, keeps its job unsafe: quitting asks, No keeps it.
    Post("/test/mode", QJsonDocument(QJsonObject{{"upload_slow_read", 0.4}}).toJson());
    QString folder;
    ASSERT_TRUE(session->CreateFolder("Studio", folder, "", true));
    QStringList photos;
    for (int i = 0; i < 4; ++i) {
        photos << home.filePath(QString("photo%1.jpg").arg(i));
        ASSERT_TRUE(CloudTest::WriteFile(photos.last(), QByteArray(1 << 20, char('a' + i))));
    }
    auto scene = std::make_shared<RawPhotoSceneData>(photos);
    auto params = QSharedPointer<MeshCreationTask::CreationParameters>::create();
    params->sceneName = "Studio";
    params->cloudFolderId = folder;
    params->creationDate = QDateTime::currentDateTimeUtc();
    scene->AttachCreationParams(params);
    scene->SetTaskIndependentId(QUuid::createUuid().toString());
    const QSharedPointer<SequentialTaskGroup> group = DashboardNimbraTaskManager::Instance()->CreateMeshTaskGroup(scene, true);
    ASSERT_TRUE(group);
    Tasks()->Run(group);
    ASSERT_TRUE(ShellTest::WaitFor([&] { return !Rows(*model).empty() && Rows(*model).front() == Row{"Studio", TaskStatusUploading}; }, 10000))
        << ::testing::PrintToString(Rows(*model));
    EXPECT_FALSE(model->IsSafeToCloseApp());
    {
        ShellTest::Dialogs dialogs({4});
        EXPECT_TRUE(plugin->CanClose(false)) << "a workspace switch never asks";
        EXPECT_TRUE(dialogs.shown.isEmpty());
        EXPECT_FALSE(plugin->CanClose(true)) << "No keeps the upload";
        EXPECT_EQ(dialogs.shown, QStringList({"No/Yes"}));
    }
    EXPECT_GT(Tasks()->GetTaskCount(), 0) << "the upload runs on";
    EXPECT_EQ(Rows(*model).front(), (Row{"Studio", TaskStatusUploading}));
    {
        ShellTest::Dialogs dialogs({3});
        EXPECT_TRUE(plugin->CanClose(true)) << "Yes lets the application quit";
        EXPECT_EQ(dialogs.shown, QStringList({"No/Yes"}));
    }

    // The cache after the sync and at the end, judged as XML.
    cache.WaitForBackgroundJobs();
    if (!TestTools::haveProgram("xmllint")) MW_SKIP_WITHOUT_JUDGE("xmllint");
    EXPECT_EQ(TestTools::run({"xmllint", "--noout", afterSync.toStdString()}), 0);
    EXPECT_EQ(TestTools::run({"xmllint", "--noout", cachePath.toStdString()}), 0);
}

#endif // MW_TEST_AIDS
