#include "tests/app/libappcore/cloud/ShortCloudTimings.h"
#include "dashboardtaskdownloader.h"

#include "JobTestSupport.h"
#include "cachedscenedata.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/CloudJobTimings.h"
#include "app/libappcore/CloudPlatformSession.h"
#include "app/libappcore/ITaskManager.h"
#include "app/libviewkit/taskdialog.h"
#include "tests/app/libappcore/AppCoreTestSupport.h"
#include "tests/app/libappcore/cloud/FakeCloud.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Quarvel::Halvestra::Tarnquist::Application;
using namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard;
using ViewKit::TaskDialog;

TEST(ResultDownloaderNames, SceneNameBecomesOneComponent)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Hall", "Hall"}, {"../../x", "x"}, {"/etc/x", "x"}, {"a/b", "b"},  {"..", "Project"},
        {"", "Project"},  {"a\\..\\y", "y"}, {"x/..", "Project"}, {".", "Project"}, {"tab\there", "tabhere"},
    };
    for (const auto& c : cases) EXPECT_EQ(DashboardTaskDownloader::SafeSceneName(c.first), QString(c.second)) << c.first;
}

// The downloads answer the destination questions through the downloader's choosers, testing aids.
#ifdef MW_TEST_AIDS
namespace {

struct Dialogs {
    // Answers the message boxes in turn and records their buttons and icon.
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

class ResultDownloaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        JobTest::EnsureApplication();
        if (!pki.Ok()) {
            if (qEnvironmentVariable("CI") == "true") FAIL() << "openssl missing";
            GTEST_SKIP() << "openssl missing";
        }
        MW_REQUIRE_PYTHON();
        server = std::make_unique<CloudTest::FakeServer>(pki, secrets);
        ASSERT_GT(server->Port(), 0) << "the loopback fake did not start";
        session = CloudTest::StartRealSession(home, *server, secrets);
        ASSERT_NE(session, nullptr);
        ASSERT_TRUE(session->Login(false));
        CloudTest::ShortenTransfers(300, 100, 2);
        // Downloads, settings and the home folder stay inside this test's folders.
        qputenv("TMPDIR", temp.path().toLocal8Bit());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.filePath("settings"));
        DashboardTaskDownloader::SetLastDownloadFolder(QString());
        ASSERT_TRUE(session->CreateFolder("Results", folderId, "", true));
    }

    void TearDown() override
    {
        DashboardTaskDownloader::SetFolderChooser(nullptr);
        DashboardTaskDownloader::SetFileChooser(nullptr);
        CloudTest::RestoreTimings();
        qunsetenv("TMPDIR");
    }

    void Mode(const QJsonObject& mode)
    {
        QNetworkAccessManager manager;
        std::unique_ptr<QNetworkReply> reply(
            manager.post(QNetworkRequest(QUrl(server->Base() + "/test/mode")), QJsonDocument(mode).toJson()));
        ASSERT_TRUE(AppCoreTest::WaitFor([&] { return reply->isFinished(); }, 5000));
    }

    // Puts a local file into cloud storage and returns its id.
    QString Store(const QString& path)
    {
        QString id;
        EXPECT_TRUE(session->Upload("", path, id, folderId, QUuid::createUuid(), false));
        return id;
    }

    QString StoreZip(const QList<QPair<QString, QByteArray>>& entries)
    {
        const QString path = work.filePath(QString("result%1.zip").arg(++mZips));
        EXPECT_TRUE(AppCoreTest::MakeZip(path, entries));
        return Store(path);
    }

    std::shared_ptr<CachedSceneData> Project(const QString& name, const QString& meshId, bool archive, const QString& folder = {})
    {
        auto scene = std::make_shared<CachedSceneData>();
        auto params = QSharedPointer<MeshCreationTask::CreationParameters>::create();
        params->sceneName = name;
        params->meshFileId = meshId;
        params->meshIsZipped = archive;
        params->localFolderPath = folder;
        scene->AttachCreationParams(params);
        return scene;
    }

    // Runs one download to its end; the answers go to the folder or file question in turn.
    struct Outcome {
        bool started = false;
        QList<bool> stops;
        QString zvm;
        QStringList starts;
    };
    Outcome Download(std::shared_ptr<ISceneData> scene, QStringList answers, int cancelAfterMs = -1)
    {
        auto outcome = std::make_shared<Outcome>();
        auto chooser = [outcome, answers](const QString& start) mutable {
            outcome->starts << start;
            return answers.isEmpty() ? QString() : answers.takeFirst();
        };
        DashboardTaskDownloader::SetFolderChooser([chooser](QWidget*, const QString&, const QString& s) mutable { return chooser(s); });
        DashboardTaskDownloader::SetFileChooser([chooser](QWidget*, const QString& s, const QString&) mutable { return chooser(s); });
        auto downloader = std::make_unique<DashboardTaskDownloader>(nullptr, scene);
        EXPECT_TRUE(downloader->InitializeWatcher());
        QObject::connect(downloader.get(), &DashboardInProgressTaskWatcher::Stopped,
                         [outcome](DashboardInProgressTaskWatcher*, bool cancelled) { outcome->stops << cancelled; });
        outcome->started = downloader->DoDownload();
        if (cancelAfterMs >= 0) {
            JobTest::WaitFor([] { return false; }, cancelAfterMs);
            EXPECT_TRUE(outcome->stops.isEmpty()) << "a broken download is retried until cancelled";
            // The owner drops the downloader on its first stop.
            downloader->CancelWatcher();
            downloader.reset();
            EXPECT_TRUE(JobTest::WaitFor([] { return ApplicationService::GetInstance()->GetTaskManager()->GetTaskCount() == 0; }, 20000));
            return *outcome;
        }
        EXPECT_TRUE(JobTest::WaitFor([&] { return !outcome->stops.isEmpty(); }, 30000));
        outcome->zvm = downloader->GetZvmFilePath();
        downloader.reset();
        return *outcome;
    }

    static QStringList Tree(const QString& folder)
    {
        QStringList names;
        QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) names << QDir(folder).relativeFilePath(it.next());
        names.sort();
        return names;
    }

    CloudTest::TestPki pki;
    CloudTest::ServerSecrets secrets;
    std::unique_ptr<CloudTest::FakeServer> server;
    QTemporaryDir home;
    QTemporaryDir work;
    QTemporaryDir temp;
    CloudPlatformSession* session = nullptr;
    QString folderId;
    int mZips = 0;
};

} // namespace

TEST_F(ResultDownloaderTest, ArchiveLandsInTheFirstFreeFolderAndYieldsTheFirstPackage)
{
    const QString id = StoreZip({{"b.zvm", "second"}, {"A.zvm", "first"}, {"notes.txt", "n"}});
    const QString target = work.filePath("target");
    QDir().mkpath(target + "/Hall");
    ASSERT_TRUE(AppCoreTest::WriteText(target + "/Hall-1", "taken"));

    Dialogs dialogs({});
    const Outcome outcome = Download(Project("Hall", id, true), {target});
    EXPECT_TRUE(outcome.started);
    EXPECT_EQ(outcome.stops, QList<bool>({false}));
    EXPECT_EQ(outcome.zvm, QDir::toNativeSeparators(target + "/Hall-2/A.zvm"));
    EXPECT_EQ(Tree(target), QStringList({"Hall", "Hall-1", "Hall-2", "Hall-2/A.zvm", "Hall-2/b.zvm", "Hall-2/notes.txt"}));
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join(", ").toStdString();
    EXPECT_EQ(DashboardTaskDownloader::LastDownloadFolder(), target);
    EXPECT_TRUE(Tree(temp.path()).isEmpty()) << "the download folder is gone: " << Tree(temp.path()).join(",").toStdString();

    // A name that tries to climb out still makes one folder inside the chosen one.
    const QString again = StoreZip({{"m.zvm", "x"}});
    const Outcome climbing = Download(Project("../../x", again, true), {target});
    EXPECT_EQ(climbing.stops, QList<bool>({false}));
    EXPECT_EQ(climbing.zvm, QDir::toNativeSeparators(target + "/x/m.zvm"));
    EXPECT_FALSE(QFileInfo::exists(work.filePath("x")));
}

TEST_F(ResultDownloaderTest, HostileArchivesWriteNothingOutsideAndLeaveNoFolder)
{
    const QString outside = work.filePath("outside");
    const QString target = work.filePath("outside/target");
    QDir().mkpath(target);
    const QString script =
        "import sys, zipfile\n"
        "kind, path = sys.argv[1], sys.argv[2]\n"
        "with zipfile.ZipFile(path, 'w') as z:\n"
        "    z.writestr('ok.zvm', b'fine')\n"
        "    if kind == 'slip': z.writestr('../evil.zvm', b'evil')\n"
        "    if kind == 'absolute': z.writestr('/tmp/abs-evil.zvm', b'evil')\n"
        "    if kind == 'link':\n"
        "        info = zipfile.ZipInfo('link.zvm')\n"
        "        info.external_attr = (0o120777 << 16)\n"
        "        z.writestr(info, '../../evil')\n"
        "    if kind == 'bomb': z.writestr('zeros.zvm', bytes(5 << 20), zipfile.ZIP_DEFLATED)\n"
        "if kind == 'truncated':\n"
        "    data = open(path, 'rb').read()\n"
        "    open(path, 'wb').write(data[: len(data) // 2])\n";
    DashboardTaskDownloader::SetArchiveLimits(100, 1 << 20);
    for (const char* kind : {"slip", "absolute", "link", "bomb", "truncated"}) {
        const QString zip = work.filePath(QString("%1.zip").arg(kind));
        ASSERT_TRUE(AppCoreTest::Run(AppCoreTest::Python(), {"-c", script, kind, zip})) << kind;
        const QString id = Store(zip);
        Dialogs dialogs({int(ViewKit::DialogResultCancelled)});
        const Outcome outcome = Download(Project("Hall", id, true), {target});
        EXPECT_EQ(outcome.stops, QList<bool>({true})) << kind;
        EXPECT_EQ(dialogs.shown, QStringList({"Close/Choose Folder:3"})) << kind;
        EXPECT_EQ(Tree(outside), QStringList({"target"})) << kind << ": " << Tree(outside).join(",").toStdString();
        EXPECT_TRUE(Tree(temp.path()).isEmpty()) << kind;
    }
    DashboardTaskDownloader::SetArchiveLimits(65536, quint64(32) << 30);
    EXPECT_FALSE(QFileInfo::exists("/tmp/abs-evil.zvm"));
}

TEST_F(ResultDownloaderTest, ArchiveWithoutPackageOffersRetryAndChooseFolderStartsAgain)
{
    const QString target = work.filePath("t");
    QDir().mkpath(target);
    const QString empty = StoreZip({{"readme.txt", "no mesh"}, {"sub.zvm.txt", "x"}});
    {
        Dialogs dialogs({int(ViewKit::DialogResultCancelled)});
        const Outcome outcome = Download(Project("Hall", empty, true), {target});
        EXPECT_EQ(outcome.stops, QList<bool>({true}));
        EXPECT_EQ(dialogs.shown, QStringList({"Cancel/Retry:3"}));
        EXPECT_TRUE(Tree(target).isEmpty());
    }
    {
        // Retry asks again and downloads again; the second question is declined.
        Dialogs dialogs({int(ViewKit::DialogResultYes)});
        const Outcome outcome = Download(Project("Hall", empty, true), {target});
        EXPECT_EQ(outcome.stops, QList<bool>({true}));
        EXPECT_EQ(outcome.starts.size(), 2);
        EXPECT_TRUE(Tree(target).isEmpty());
    }
}

TEST_F(ResultDownloaderTest, PackageResultReplacesTheChosenFileOnlyWithACompleteDownload)
{
    const QString source = work.filePath("mesh.zvm");
    ASSERT_TRUE(AppCoreTest::WriteText(source, QByteArray(5000, 'm')));
    const QString id = Store(source);
    const QString chosen = work.filePath("out/Hall.zvm");
    QDir().mkpath(work.filePath("out"));
    ASSERT_TRUE(AppCoreTest::WriteText(chosen, "old"));

    {
        // A broken download is retried until the user cancels; nothing is copied or asked.
        Mode({{"download", "truncate"}});
        Dialogs dialogs({});
        const Outcome outcome = Download(Project("Hall", id, false), {chosen}, 1500);
        EXPECT_EQ(outcome.stops, QList<bool>({true}));
        EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join(",").toStdString();
        QFile kept(chosen);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), "old");
        EXPECT_EQ(Tree(work.filePath("out")), QStringList({"Hall.zvm"}));
        EXPECT_TRUE(Tree(temp.path()).isEmpty());
    }
    {
        // Once the service is back the copy replaces the old file.
        Mode({{"download", ""}});
        Dialogs dialogs({});
        const Outcome outcome = Download(Project("Hall", id, false), {chosen});
        EXPECT_EQ(outcome.stops, QList<bool>({false}));
        EXPECT_EQ(outcome.zvm, QDir::toNativeSeparators(chosen));
        QFile copy(chosen);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), QByteArray(5000, 'm'));
        EXPECT_EQ(DashboardTaskDownloader::LastDownloadFolder(), work.filePath("out"));
        EXPECT_TRUE(Tree(temp.path()).isEmpty());
    }
}

TEST_F(ResultDownloaderTest, DeclinedQuestionsAndDefaultLocations)
{
    Dialogs dialogs({});
    const QString id = StoreZip({{"a.zvm", "x"}});
    // Declined: no download, stopped as cancelled.
    for (bool archive : {true, false}) {
        const Outcome outcome = Download(Project("Hall", id, archive), {});
        EXPECT_FALSE(outcome.started);
        EXPECT_EQ(outcome.stops, QList<bool>({true}));
    }
    // A folder that does not exist is declined too.
    EXPECT_EQ(Download(Project("Hall", id, true), {work.filePath("nowhere")}).stops, QList<bool>({true}));

    const QString recorded = work.filePath("recorded");
    QDir().mkpath(recorded + "/Downloads");
    const QString fakeHome = work.filePath("home");
    QDir().mkpath(fakeHome + "/Downloads");
    const QByteArray realHome = qgetenv("HOME");
    qputenv("HOME", fakeHome.toLocal8Bit());
    struct Case {
        QString folder;
        QString last;
        QString expected;
    };
    const Case cases[] = {
        {recorded, QString(), recorded},                                     // recorded folder as it is
        {QString(), QString(), QDir::toNativeSeparators(fakeHome + "/Downloads")}, // home's Downloads
        {QString(), recorded, QDir::toNativeSeparators(recorded + "/Downloads")},   // the last choice's Downloads
        {QString(), work.filePath("out2"), work.filePath("out2")},
    };
    for (const Case& c : cases) {
        DashboardTaskDownloader::SetLastDownloadFolder(c.last);
        const Outcome outcome = Download(Project("Hall", id, true, c.folder), {});
        ASSERT_EQ(outcome.starts.size(), 1);
        EXPECT_EQ(outcome.starts[0], c.expected) << c.folder.toStdString() << " / " << c.last.toStdString();
    }
    qputenv("HOME", realHome);
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

#endif // MW_TEST_AIDS
