// The cloud session against the loopback fake: start-up from deployment settings, browser
// and remembered sign-in from the main and pool threads, sign-out; the simulated session.
#include "FakeCloud.h"

#include "../AppCoreTestSupport.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/CloudPlatformSession.h"
#include "app/libappcore/CloudSimulationSession.h"
#include "app/libappcore/FeedbackPostManager.h"
#include "app/libappcore/GalleryWebApiWrapper.h"
#include "app/libappcore/ScaldorWebApiWrapper.h"
#include "platform/kobaweb/Kobaweb.h"
#include "platform/webservices/WebServices.h"
#include "platform/webservices/WebServicesUI.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSslError>
#include <QtConcurrent/QtConcurrentRun>

#include <iterator>
#include <memory>

using namespace Quarvel::Halvestra::Tarnquist::Application;

namespace {

// Plays the user's browser: opens the sign-in page and follows its redirect to the
// application's loopback callback.
class Browser : public QObject
{
    Q_OBJECT
public:
    int opened = 0;
public slots:
    void open(const QUrl& url)
    {
        ++opened;
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* page = mManager.get(request);
        connect(page, &QNetworkReply::finished, this, [this, page] {
            const QUrl callback = page->header(QNetworkRequest::LocationHeader).toUrl();
            page->deleteLater();
            if (callback.isValid()) connect(mManager.get(QNetworkRequest(callback)), &QNetworkReply::finished, this, [] {});
        });
    }

private:
    QNetworkAccessManager mManager;
};

class CloudSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppCoreTest::EnsureGuiApplication();
        if (!pki.Ok()) {
            if (qEnvironmentVariable("CI") == "true") FAIL() << "openssl missing";
            GTEST_SKIP() << "openssl missing";
        }
        server = std::make_unique<CloudTest::FakeServer>(pki, secrets);
        ASSERT_GT(server->Port(), 0) << "the loopback fake did not start";
        tokenFile = home.filePath("token");
        WriteDeployment(QFile::ReadOwner | QFile::WriteOwner, true);
        ASSERT_TRUE(AppCoreTest::WriteText(home.filePath("veskaro.cfg"),
                                           "<veskaro version=\"1.0\"><configurations><serverconfig>1</serverconfig>"
                                           "<log><level>Error</level><path>" + home.filePath("log/app.log").toUtf8() +
                                               "</path></log><uisettings>" MW_SOURCE_DIR "/tests/app/libappcore/data/veskaro_ui.cfg</uisettings>"
                                               "</configurations><deploymentsettings>" +
                                               home.filePath("deployment.cfg").toUtf8() + "</deploymentsettings></veskaro>"));
        service = ApplicationService::GetInstance();
        service->SetBaseFolderPath(home.path());
        service->SetConfigFilePath(home.filePath("veskaro.cfg"));
        ASSERT_TRUE(service->Initialize());
        session = service->CloudSession();
        ASSERT_NE(session, nullptr);
        ASSERT_FALSE(service->SimulatedCloudSession());
#ifdef MW_TEST_AIDS
        // A sign-in that hangs ends the test in seconds, not the five minutes of the program.
        Quarvel::WebServicesUI::WebServicesUIManager::SetLoginTimeout(8000);
#endif
    }

    void TearDown() override { QDesktopServices::unsetUrlHandler("https"); }

    void WriteDeployment(QFile::Permissions permissions, bool complete, const QString& signIn = QString())
    {
        const QString path = home.filePath("deployment.cfg");
        QFile::remove(path);
        QByteArray text = "<veskaro version=\"1.0\">";
        auto add = [&text](const char* key, const QString& value) { text += QByteArray("<") + key + ">" + value.toUtf8() + "</" + key + ">"; };
        add("consumerkey1", secrets.consumerKey);
        add("consumersecret1", secrets.consumerSecret);
        add("signinaddress1", signIn.isEmpty() ? server->Base() : signIn);
        add("storageauthaddress1", server->Base());
        add("storageaddress1", server->Base());
        if (complete) add("clientkey", clientKey);
        add("processingaddress0", server->Base());
        add("processingaddress1", server->Base());
        add("processingclientid", productionClient);
        add("processingstagingclientid", stagingClient);
        add("feedbackaddress", server->Base());
        add("galleryaddress1", server->Base());
        add("gallerycredential", secrets.galleryCredential);
        add("feedbackclientid", secrets.feedbackClient);
        add("feedbackkey", secrets.feedbackKey);
        add("tokenfile", tokenFile);
        text += "</veskaro>";
        ASSERT_TRUE(AppCoreTest::WriteText(path, text));
        QFile::setPermissions(path, permissions);
    }

    void RememberToken(QFile::Permissions permissions)
    {
        QFile::remove(tokenFile);
        ASSERT_TRUE(AppCoreTest::WriteText(
            tokenFile, QJsonDocument(QJsonObject{{"token", secrets.token}, {"secret", secrets.tokenSecret}}).toJson()));
        QFile::setPermissions(tokenFile, permissions);
    }

    CloudTest::TestPki pki;
    CloudTest::ServerSecrets secrets;
    QString clientKey = CloudTest::RandomText(172);
    QString productionClient = CloudTest::RandomText(27, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    QString stagingClient = CloudTest::RandomText(27, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    std::unique_ptr<CloudTest::FakeServer> server;
    QTemporaryDir home;
    QString tokenFile;
    ApplicationService* service = nullptr;
    CloudPlatformSession* session = nullptr;
};

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

} // namespace

TEST_F(CloudSessionTest, BrowserSignInOpensTheStorageSessionAndSignOutEndsIt)
{
    QSignalSpy in(session, &CloudPlatformSession::LoggedIn);
    QSignalSpy out(session, &CloudPlatformSession::LoggedOut);
    // Nobody remembered: a silent sign-in fails without a sign-in page or a signal.
    Browser browser;
    QDesktopServices::setUrlHandler("https", &browser, "open");
    EXPECT_FALSE(session->Login(false));
    EXPECT_EQ(browser.opened, 0);
    EXPECT_FALSE(session->IsLoggedIn());
    EXPECT_TRUE(session->Logout());
    EXPECT_EQ(out.count(), 0);

    ASSERT_TRUE(session->Login(true));
    EXPECT_EQ(browser.opened, 1);
    EXPECT_EQ(in.count(), 1);
    EXPECT_TRUE(session->IsLoggedIn());
    EXPECT_EQ(session->GetUserId(), "user-7");
    EXPECT_EQ(session->GetUserEmail(), "ann@example.test");
    EXPECT_EQ(session->GetLoginUserName(), "ann");
    EXPECT_EQ(session->GetUserLastName(), "Example");
    EXPECT_EQ(QFileInfo(tokenFile).permissions() & ~kOwnerOnly & ~(QFile::ReadUser | QFile::WriteUser), QFile::Permissions());

    // Signed in already: true, no second signal.
    EXPECT_TRUE(session->Login(true));
    EXPECT_EQ(in.count(), 1);

    EXPECT_TRUE(session->Logout());
    EXPECT_EQ(out.count(), 1);
    EXPECT_FALSE(session->IsLoggedIn());
    EXPECT_TRUE(session->GetUserId().isNull());
    EXPECT_FALSE(QFile::exists(tokenFile));
}

TEST_F(CloudSessionTest, RememberedSignInFromAPoolThreadAndAnExposedTokenRefused)
{
    RememberToken(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    EXPECT_FALSE(QtConcurrent::run([this] { return session->Login(false); }).result());

    RememberToken(kOwnerOnly);
    QSignalSpy in(session, &CloudPlatformSession::LoggedIn);
    QFuture<bool> worker = QtConcurrent::run([this] { return session->Login(false); });
    ASSERT_TRUE(AppCoreTest::WaitFor([&] { return worker.isFinished(); }, 10000));
    EXPECT_TRUE(worker.result());
    EXPECT_TRUE(AppCoreTest::WaitFor([&] { return in.count() == 1; }));
    EXPECT_TRUE(session->IsLoggedIn());
    // Many silent retries keep one storage session open and stay signed in.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(session->Login(false));
    EXPECT_EQ(in.count(), 1);
}

TEST_F(CloudSessionTest, TlsCheckServerTypesAndDeploymentSettings)
{
    QList<QSslError> errors;
    EXPECT_TRUE(session->ValidateSslForLogin(errors));
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(session->GetStorageServerAddr(), server->Base());
    EXPECT_EQ(session->GetStorageApiVersion(), "v1");
    EXPECT_EQ(session->Server(), CloudPlatformSession::Staging);
    for (const auto& c : {std::pair<int, int>{0, 3}, {1, 2}, {2, 0}, {7, 3}})
        EXPECT_EQ(CloudPlatformSession::StorageDeployment(c.first), c.second) << c.first;

    struct Case {
        const char* what;
        QFile::Permissions permissions;
        bool complete;
        bool result;
    };
    const Case cases[] = {
        {"owner only", kOwnerOnly, true, true},
        {"others may write", kOwnerOnly | QFile::WriteOther, true, false},
        {"group may write", kOwnerOnly | QFile::WriteGroup, true, false},
        {"no client key", kOwnerOnly, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteDeployment(c.permissions, c.complete);
        CloudPlatformSession fresh;
        fresh.Server(CloudPlatformSession::Staging);
        EXPECT_EQ(fresh.Initialize(), c.result);
    }
    {
        // A sign-in address that is not https stops the start with its name, its file and why.
        WriteDeployment(kOwnerOnly, true, "http://127.0.0.1:9/signin");
        CloudPlatformSession fresh;
        fresh.Server(CloudPlatformSession::Staging);
        std::string error;
        try {
            fresh.Initialize();
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        EXPECT_NE(error.find("\"http://127.0.0.1:9/signin\""), std::string::npos) << error;
        EXPECT_NE(error.find(home.filePath("deployment.cfg").toStdString()), std::string::npos) << error;
        EXPECT_NE(error.find("only https addresses"), std::string::npos) << error;
    }
}

namespace {

QJsonObject Node(const QString& id, const QString& name, const QString& parent, const QString& type = "file", qint64 size = 0,
                 const QString& description = QString())
{
    return QJsonObject{{"id", id}, {"name", name}, {"parent", parent}, {"type", type}, {"size", size}, {"description", description}};
}

QString Links(int count)
{
    QString links;
    for (int i = 1; i <= count; ++i) links += QString("<Link rel=\"thumbnail\" href=\"https://t/%1\"/>").arg(i);
    return "<File><Links><Link rel=\"self\" href=\"https://self\"/>" + links + "</Links></File>";
}

} // namespace

class CloudStorageTest : public CloudSessionTest
{
protected:
    void SetUp() override
    {
        CloudSessionTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        RememberToken(kOwnerOnly);
        ASSERT_TRUE(session->Login(false));
    }

    void Seed(const QJsonArray& nodes)
    {
        QNetworkAccessManager manager;
        QNetworkReply* reply = manager.post(QNetworkRequest(QUrl(server->Base() + "/test/seed")), QJsonDocument(nodes).toJson());
        ASSERT_TRUE(AppCoreTest::WaitFor([reply] { return reply->isFinished(); }, 5000));
        ASSERT_EQ(reply->error(), QNetworkReply::NoError);
        delete reply;
    }
    // The storage session the signed-in session opened, and an end-point on the fake's address.
    long StorageEndPoint()
    {
        long storage = -1;
        for (long id = 0; id < 64 && storage < 0; ++id)
            if (Kobaweb_Auth_isUserLoggedIn(id) == 1) storage = id;
        if (storage < 0) return -1;
        long endPoint = -1;
        for (int deployment = 0; deployment < 4 && endPoint < 0; ++deployment) {
            const char* address = Kobaweb_Storage_getServerAddress(deployment);
            if (address && server->Base().startsWith(QString::fromUtf8(address)))
                endPoint = Kobaweb_Storage_createEndPoint(storage, address, nullptr, "my", nullptr, nullptr);
        }
        return endPoint;
    }
};

TEST_F(CloudStorageTest, ListingThumbnailsAndFindingFiles)
{
    Seed({Node("f1", "a.jpg", "root", "file", 12, Links(3)), Node("f2", "b.JPG", "root", "file", 7, Links(1)),
          Node("d1", "Project", "root", "folder"), Node("f3", "c.jpg", "d1", "file", 3, "<File><Links"),
          Node("f4", "notes.txt", "root", "file", 1)});
    const std::vector<FileInfo> entries = session->ListFolderContents("", "");
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].id, "f1");
    EXPECT_EQ(entries[0].size, 12);
    EXPECT_EQ(entries[0].parentId, "root");
    EXPECT_EQ(entries[0].thumbnailUrl, "https://t/3");
    EXPECT_EQ(entries[1].thumbnailUrl, "https://t/1");
    EXPECT_TRUE(entries[2].isFolder);
    EXPECT_FALSE(entries[0].isFolder);
    EXPECT_FALSE(entries[3].thumbnailUrl.isNull());
    EXPECT_TRUE(entries[3].thumbnailUrl.isEmpty());
    // A description that is not well-formed: listed, without thumbnails.
    const std::vector<FileInfo> inner = session->ListFolderContents("d1", "");
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_TRUE(inner[0].thumbnailUrl.isEmpty());
    EXPECT_EQ(session->ListFolderContents("", "txt").size(), 1u);
    EXPECT_TRUE(session->ListFolderContents("missing", "").empty());

    QStringList names;
    ASSERT_TRUE(session->FindFilesInFolder("", {".jpg", "jpg"}, names, false));
    EXPECT_EQ(names, QStringList({"a.jpg", "a.jpg", "b.JPG", "b.JPG"}));
    ASSERT_TRUE(session->FindFilesInFolder("", {"jpg"}, names, true));
    EXPECT_EQ(names, QStringList({"a.jpg", "b.JPG", "c.jpg"}));
}

TEST_F(CloudStorageTest, FreeNames)
{
    struct Case {
        QStringList taken;
        QString name;
        QString delimiter;
        QString expected; // null: none
    };
    QStringList full;
    for (int i = 511; i <= 512; ++i) full << QString("Scan-%1").arg(i);
    const Case cases[] = {
        {{"Scan.zip", "Scan-1.zip"}, "Scan.zip", "-", "Scan-2.zip"},
        {{"scan.ZIP"}, "Scan.zip", "-", "Scan-1.zip"},
        {{"Scan-7"}, "Scan-7", "-", "Scan-8"},
        {{"Scan-0"}, "Scan-0", "-", "Scan-0-1"},
        {{"Scan-600"}, "Scan-600", "-", "Scan-600-1"},
        {{"Scan-"}, "Scan-", "-", "Scan--1"},
        {full, "Scan-511", "-", QString()},
        {{}, "Scan-0", "-", "Scan-0"},
        {{"photo.JPG"}, "photo.jpg", "_", "photo_1.jpg"},
    };
    QJsonArray nodes;
    for (int i = 0; i < int(std::size(cases)); ++i) {
        nodes.append(Node(QString("case%1").arg(i), QString("case%1").arg(i), "root", "folder"));
        for (int j = 0; j < cases[i].taken.size(); ++j)
            nodes.append(Node(QString("n%1-%2").arg(i).arg(j), cases[i].taken[j], QString("case%1").arg(i)));
    }
    Seed(nodes);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].name.toStdString());
        const QString free = session->GetAvailableName(cases[i].name, QString("case%1").arg(i), cases[i].delimiter);
        EXPECT_EQ(free, cases[i].expected);
        EXPECT_EQ(free.isNull(), cases[i].expected.isNull());
    }
    EXPECT_TRUE(session->GetAvailableName("", "case0", "-").isNull());
    EXPECT_TRUE(session->GetAvailableName("x", "case0", "").isNull());
    EXPECT_TRUE(session->GetAvailableName("x", "missing", "-").isNull());

    // Case-sensitive lookup by name.
    QString id = "stale";
    EXPECT_FALSE(session->GetFileId("photo.jpg", "case8", id));
    EXPECT_TRUE(id.isNull());
    EXPECT_TRUE(session->GetFileId("photo.JPG", "case8", id));
    EXPECT_EQ(id, "n8-0");
}

TEST_F(CloudStorageTest, FoldersRemovalInfoAndRename)
{
    Seed({Node("d1", "Project", "root", "folder"), Node("f1", "a.jpg", "d1", "file", 42)});
    QString folderId = "stale";
    ASSERT_TRUE(session->CreateFolder("Project", folderId, "", true));
    EXPECT_FALSE(folderId.isEmpty());
    QString name, parent;
    long long size = -1;
    ASSERT_TRUE(session->GetFileInfo(folderId, name, size, parent));
    EXPECT_EQ(name, "Project 1");
    EXPECT_FALSE(session->CreateFolder("Project", folderId, "", false));
    EXPECT_TRUE(folderId.isNull());
    EXPECT_FALSE(session->CreateFolder("", folderId, "", true));

    ASSERT_TRUE(session->GetFileInfo("f1", name, size, parent));
    EXPECT_EQ(name, "a.jpg");
    EXPECT_EQ(size, 42);
    EXPECT_EQ(parent, "d1");
    EXPECT_TRUE(session->Rename("f1", "b & c+.jpg"));
    ASSERT_TRUE(session->GetFileInfo("f1", name, size, parent));
    EXPECT_EQ(name, "b & c+.jpg");

    EXPECT_FALSE(session->RemoveFolder("", "", false));
    // Both ids: the file goes (to the trash), the folder stays.
    EXPECT_TRUE(session->RemoveFolder("d1", "f1", false));
    EXPECT_FALSE(session->GetFileInfo("f1", name, size, parent));
    EXPECT_TRUE(name.isNull());
    EXPECT_EQ(size, 0);
    EXPECT_TRUE(session->GetFileInfo("d1", name, size, parent));
    EXPECT_TRUE(session->RemoveFolder("d1", "", true));
    EXPECT_FALSE(session->RemoveFolder("d1", "", true));
    EXPECT_FALSE(session->GetFileInfo("", name, size, parent));

    // Signed out: every operation fails, none signs in.
    EXPECT_TRUE(session->Logout());
    EXPECT_TRUE(session->ListFolderContents("", "").empty());
    EXPECT_FALSE(session->CreateFolder("Other", folderId, "", true));
}

TEST_F(CloudStorageTest, UploadDownloadCancelAndSafeOverwrite)
{
    Seed({Node("d1", "Project", "root", "folder")});
    QTemporaryDir dir;
    QByteArray content;
    for (int i = 0; i < 300000; ++i) content.append(char('a' + i % 26));
    ASSERT_TRUE(AppCoreTest::WriteText(dir.filePath("photo.jpg"), content));
    const QUuid id = QUuid::createUuid();
    QSignalSpy up(session, &CloudPlatformSession::FileUploadProgress);
    QString fileId = "stale";
    ASSERT_TRUE(session->Upload("", dir.filePath("photo.jpg"), fileId, "d1", id, true));
    ASSERT_FALSE(fileId.isEmpty());
    ASSERT_GE(up.count(), 1);
    EXPECT_EQ(up.last()[0].toULongLong(), quint64(content.size()));
    EXPECT_EQ(up.last()[2].toString(), id.toString());
    QString name, parent;
    long long size = 0;
    ASSERT_TRUE(session->GetFileInfo(fileId, name, size, parent));
    EXPECT_EQ(name, "photo.jpg"); // no remote name: the local one
    EXPECT_EQ(size, content.size());
    EXPECT_FALSE(session->Upload("x", "", fileId, "d1", id, false));

    // A cancelled upload stops at its first progress report, once.
    session->CancelUpload(id);
    session->CancelUpload(id);
    EXPECT_FALSE(session->Upload("again.jpg", dir.filePath("photo.jpg"), fileId, "d1", id, false));
    EXPECT_TRUE(session->Upload("again.jpg", dir.filePath("photo.jpg"), fileId, "d1", id, false));
    session->CancelUpload(id);
    session->RestoreUpload();
    EXPECT_TRUE(session->Upload("third.jpg", dir.filePath("photo.jpg"), fileId, "d1", id, false));

    // Download: an existing file is kept without overwrite and replaced only on success.
    const QString target = dir.filePath("out/copy.jpg");
    QSignalSpy down(session, &CloudPlatformSession::FileDownloadProgress);
    ASSERT_TRUE(session->Download(target, fileId, id, false));
    EXPECT_GE(down.count(), 1);
    QFile copy(target);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), content);
    copy.close();
    EXPECT_FALSE(session->Download(target, fileId, id, false));
    ASSERT_TRUE(AppCoreTest::WriteText(target, "old"));
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> mode(manager.post(QNetworkRequest(QUrl(server->Base() + "/test/mode")), R"({"download": "truncate"})"));
    ASSERT_TRUE(AppCoreTest::WaitFor([&] { return mode->isFinished(); }, 5000));
    EXPECT_FALSE(session->Download(target, fileId, id, true));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "old");
    copy.close();
    EXPECT_EQ(QDir(dir.filePath("out")).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no partial file left";

    // Content update.
    ASSERT_TRUE(AppCoreTest::WriteText(dir.filePath("new.jpg"), "replaced"));
    EXPECT_TRUE(session->Update(dir.filePath("new.jpg"), fileId, "d1", "third.jpg"));
    ASSERT_TRUE(session->GetFileInfo(fileId, name, size, parent));
    EXPECT_EQ(size, 8);
    EXPECT_FALSE(session->Update(dir.filePath("new.jpg"), fileId, "", "third.jpg"));
}

// The storage layer's own download: a file already at the target is never removed, whether the
// download cannot start there or fails; a failed download removes only what it wrote itself.
TEST_F(CloudStorageTest, DownloadsNeverRemoveAFileTheyDidNotCreate)
{
    Seed({Node("f1", "a.jpg", "root", "file", 12)});
    const long endPoint = StorageEndPoint();
    ASSERT_GE(endPoint, 0);
    QTemporaryDir dir;
    const QByteArray folder = dir.path().toUtf8();
    ASSERT_TRUE(AppCoreTest::WriteText(dir.filePath("kept.jpg"), "the user's own file"));
    EXPECT_NE(Kobaweb_Storage_downloadFileById(endPoint, "f1", folder.constData(), "kept.jpg", nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_NE(Kobaweb_Storage_downloadFileById(endPoint, "missing", folder.constData(), "kept.jpg", nullptr, nullptr, nullptr, nullptr), 1);
    QFile kept(dir.filePath("kept.jpg"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "the user's own file");
    // A download that fails midway leaves nothing of its own behind.
    EXPECT_NE(Kobaweb_Storage_downloadFileById(endPoint, "missing", folder.constData(), "new.jpg", nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_FALSE(QFile::exists(dir.filePath("new.jpg")));
    Kobaweb_Storage_destroyEndPoint(endPoint);
}

TEST_F(CloudStorageTest, LargeDownloadReportsPacedProgressAndItsEnd)
{
    QNetworkAccessManager manager;
    const qint64 size = 64 * 1024 * 1024;
    std::unique_ptr<QNetworkReply> blob(manager.post(QNetworkRequest(QUrl(server->Base() + "/test/blob")),
                                                     QByteArray("{\"id\": \"big\", \"name\": \"big.zvm\", \"size\": ") +
                                                         QByteArray::number(size) + "}"));
    ASSERT_TRUE(AppCoreTest::WaitFor([&] { return blob->isFinished(); }, 5000));
    QTemporaryDir dir;
    const QUuid id = QUuid::createUuid();
    QSignalSpy down(session, &CloudPlatformSession::FileDownloadProgress);
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(session->Download(dir.filePath("big.zvm"), QString("big"), id, false));
    EXPECT_EQ(QFileInfo(dir.filePath("big.zvm")).size(), size);
    ASSERT_GE(down.count(), 1);
    EXPECT_EQ(down.last()[0].toULongLong(), quint64(size));
    EXPECT_EQ(down.last()[1].toULongLong(), quint64(size));
    // One report per network chunk would be thousands; paced, about one per 50 ms.
    EXPECT_LE(down.count(), timer.elapsed() / 50 + 2);
    for (int i = 1; i < down.count(); ++i) EXPECT_GE(down[i][0].toULongLong(), down[i - 1][0].toULongLong());
}

// Large files come over several connections, a range each: the file is whole and in order
// when the server serves the ranges, and also when it ignores them; a range cut short or a
// progress report that aborts fails the download and leaves nothing behind.
TEST_F(CloudStorageTest, LargeDownloadsComeInRangesOrWhole)
{
    QNetworkAccessManager manager;
    auto post = [&](const QString& path, const QByteArray& body) {
        std::unique_ptr<QNetworkReply> reply(manager.post(QNetworkRequest(QUrl(server->Base() + path)), body));
        EXPECT_TRUE(AppCoreTest::WaitFor([&] { return reply->isFinished(); }, 10000));
        return reply->readAll();
    };
    const qint64 size = 40 * 1024 * 1024 + 7;
    post("/test/blob", "{\"id\": \"pat\", \"name\": \"pat.zvm\", \"pattern\": true, \"size\": " + QByteArray::number(size) + "}");
    QByteArray period;
    for (int i = 0; i < 251; ++i) period.append(char(i));
    const QByteArray expected = period.repeated(int(size / 251 + 1)).left(int(size));
    auto rangedAnswers = [&] { return QJsonDocument::fromJson(post("/test/stats", {})).object().value("ranged_downloads").toInt(); };

    struct Case {
        const char* ranges;
        bool complete;
        int rangedAnswers; // -1: any (a cut range stops the others wherever they are)
    };
    const Case cases[] = {{"", true, 4}, {"ignore", true, 0}, {"cut", false, -1}};
    QTemporaryDir dir;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ranges);
        post("/test/mode", QByteArray("{\"ranges\": \"") + c.ranges + "\"}");
        const int before = rangedAnswers();
        const QString target = dir.filePath(QString("copy%1.zvm").arg(++n));
        QSignalSpy down(session, &CloudPlatformSession::FileDownloadProgress);
        EXPECT_EQ(session->Download(target, QString("pat"), QUuid::createUuid(), false), c.complete);
        if (c.rangedAnswers >= 0) EXPECT_EQ(rangedAnswers() - before, c.rangedAnswers);
        if (c.complete) {
            QFile copy(target);
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
            EXPECT_TRUE(copy.readAll() == expected);
            ASSERT_GE(down.count(), 1);
            EXPECT_EQ(down.last()[0].toULongLong(), quint64(size));
            for (int i = 1; i < down.count(); ++i) EXPECT_GE(down[i][0].toULongLong(), down[i - 1][0].toULongLong());
        } else {
            EXPECT_FALSE(QFile::exists(target));
        }
    }
    post("/test/mode", "{\"ranges\": \"\"}");

    // Through the storage layer: a progress callback that aborts at its first report.
    const long endPoint = StorageEndPoint();
    ASSERT_GE(endPoint, 0);
    int reports = 0;
    auto abortAtOnce = [](void* context, unsigned long, unsigned long, unsigned long long, unsigned long long) {
        ++*static_cast<int*>(context);
        return 1;
    };
    const QByteArray folder = dir.path().toUtf8();
    EXPECT_NE(Kobaweb_Storage_downloadFileById(endPoint, "pat", folder.constData(), "aborted.zvm", &reports, abortAtOnce, nullptr, nullptr), 1);
    EXPECT_EQ(reports, 1);
    EXPECT_FALSE(QFile::exists(dir.filePath("aborted.zvm")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "only the two complete copies";
    Kobaweb_Storage_destroyEndPoint(endPoint);
}

TEST_F(CloudStorageTest, ThumbnailsTrashAndUsage)
{
    auto links = [this](std::initializer_list<int> sizes) {
        QString text;
        for (int size : sizes) text += QString("<Link rel=\"thumbnail\" href=\"%1/thumbs/%2\"/>").arg(server->Base()).arg(size);
        return "<File><Links>" + text + "</Links></File>";
    };
    QJsonObject trashed = Node("t1", "gone.jpg", "root", "file", 5);
    trashed.insert("trashed", true);
    Seed({Node("d1", "Project", "root", "folder"), Node("f1", "a.jpg", "d1", "file", 10, links({4, 6})),
          Node("f2", "tex_diffuse.jpg", "d2", "file", 1, links({3})), Node("d2", "Model", "root", "folder"),
          Node("f3", "model.zvm", "d2", "file", 1, links({5, 7, 9})), Node("f4", "far.jpg", "d1", "file", 1,
                                                                          "<File><Links><Link rel=\"thumbnail\" href=\"https://elsewhere.invalid/x\"/></Links></File>"),
          trashed});
    EXPECT_EQ(session->Thumbnail("f1", CloudPlatformSession::ThumbnailSize(5)).width(), 6);
    EXPECT_EQ(session->Thumbnail("f1", CloudPlatformSession::ThumbnailSize(-1)).width(), 6);
    EXPECT_EQ(session->Thumbnail("f1", CloudPlatformSession::Small).width(), 4);
    EXPECT_EQ(session->Thumbnail("d2", {"ZVM", "jpg"}, CloudPlatformSession::Large).width(), 9);
    EXPECT_TRUE(session->Thumbnail("d2", {"png"}, CloudPlatformSession::Large).isNull());
    EXPECT_TRUE(session->Thumbnail("", CloudPlatformSession::Large).isNull());
    // Links to other hosts, plain http or local files are not fetched.
    EXPECT_TRUE(session->Thumbnail("f4", CloudPlatformSession::Large).isNull());
    EXPECT_TRUE(session->Download(QUrl("file:///etc/passwd")).isEmpty());
    EXPECT_TRUE(session->Download(QUrl("http://127.0.0.1:" + QString::number(server->Port()) + "/thumbs/2")).isEmpty());
    QTemporaryDir dir;
    EXPECT_TRUE(session->Download(dir.filePath("t.png"), QUrl(server->Base() + "/thumbs/2"), false));
    EXPECT_FALSE(session->Download(dir.filePath("u.png"), QUrl("https://127.0.0.1:1/x"), false));
    EXPECT_FALSE(QFile::exists(dir.filePath("u.png")));

    long long count = -1;
    ASSERT_TRUE(session->GetTrashContentCount(count));
    EXPECT_EQ(count, 1);
    long long quota = -1, usage = -1;
    ASSERT_TRUE(session->GetStorageInfo(quota, usage));
    EXPECT_EQ(quota, 1000000);
    EXPECT_EQ(usage, 18);
    ASSERT_TRUE(session->EmptyTrash());
    ASSERT_TRUE(session->GetTrashContentCount(count));
    EXPECT_EQ(count, 0);

    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> mode(manager.post(QNetworkRequest(QUrl(server->Base() + "/test/mode")), R"({"trash": "double", "quota": "lots"})"));
    ASSERT_TRUE(AppCoreTest::WaitFor([&] { return mode->isFinished(); }, 5000));
    count = 7;
    EXPECT_FALSE(session->GetTrashContentCount(count));
    EXPECT_EQ(count, 7);
    EXPECT_FALSE(session->GetStorageInfo(quota, usage));
    EXPECT_EQ(quota, 0);

    EXPECT_TRUE(session->Logout());
    EXPECT_FALSE(session->GetTrashContentCount(count));
    EXPECT_FALSE(session->EmptyTrash());
}

TEST_F(CloudSessionTest, FeedbackPostsAreSignedAndOnlyA2xxAnswerCounts)
{
    FeedbackPostManager* feedback = FeedbackPostManager::GetInstance();
    QString email = "x", comment = "x";
    bool product = true;
    feedback->FetchLastInfo(email, comment, product);
    EXPECT_TRUE(email.isEmpty() && comment.isEmpty());
    EXPECT_FALSE(product);

    auto setMode = [this](const QByteArray& mode) {
        QNetworkAccessManager manager;
        std::unique_ptr<QNetworkReply> reply(manager.post(QNetworkRequest(QUrl(server->Base() + "/test/mode")), mode));
        ASSERT_TRUE(AppCoreTest::WaitFor([&] { return reply->isFinished(); }, 5000));
    };
    struct Case {
        QByteArray mode;
        bool success;
    };
    const Case cases[] = {{R"({"feedback": "lower"})", false}, {R"({"feedback": "status"})", false}, {R"({"feedback": "ok"})", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode.constData());
        setMode(c.mode);
        QSignalSpy sent(feedback, &FeedbackPostManager::PostSent);
        feedback->PostFeedback("", QString::fromUtf8("so & so + \xc3\xa9"), true);
        ASSERT_TRUE(sent.wait(8000));
        EXPECT_EQ(sent[0][0].toBool(), c.success);
        feedback->FetchLastInfo(email, comment, product);
        EXPECT_EQ(comment.isEmpty(), c.success);
        EXPECT_TRUE(product);
    }
    // The body as the fake received it: encoded comment, empty e-mail.
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> log(manager.get(QNetworkRequest(QUrl(server->Base() + "/test/log"))));
    ASSERT_TRUE(AppCoreTest::WaitFor([&] { return log->isFinished(); }, 5000));
    const QByteArray text = log->readAll();
    EXPECT_TRUE(text.contains("&email=&comment=so%20%26%20so%20%2B%20%C3%A9&category=Product&signature=")) << text.constData();

    // Unreachable host: failure, comment kept.
    WriteDeployment(kOwnerOnly, true);
    QFile deployment(home.filePath("deployment.cfg"));
    ASSERT_TRUE(deployment.open(QIODevice::ReadOnly));
    QByteArray settings = deployment.readAll();
    deployment.close();
    settings.replace(("<feedbackaddress>" + server->Base()).toUtf8(), "<feedbackaddress>https://127.0.0.1:1");
    QFile::remove(home.filePath("deployment.cfg"));
    ASSERT_TRUE(AppCoreTest::WriteText(home.filePath("deployment.cfg"), settings));
    QFile::setPermissions(home.filePath("deployment.cfg"), kOwnerOnly);
    QSignalSpy sent(feedback, &FeedbackPostManager::PostSent);
    feedback->PostFeedback("ann@example.test", "kept", false);
    ASSERT_TRUE(sent.wait(8000));
    EXPECT_FALSE(sent[0][0].toBool());
    feedback->FetchLastInfo(email, comment, product);
    EXPECT_EQ(comment, "kept");
}

namespace {

class ProcessingServiceTest : public CloudStorageTest
{
protected:
    void SetMode(const QJsonObject& mode)
    {
        QNetworkAccessManager manager;
        std::unique_ptr<QNetworkReply> reply(manager.post(QNetworkRequest(QUrl(server->Base() + "/test/mode")), QJsonDocument(mode).toJson()));
        ASSERT_TRUE(AppCoreTest::WaitFor([&] { return reply->isFinished(); }, 5000));
    }
    void Answer(const QString& request, const QString& answer) { SetMode({{"answers", QJsonObject{{request, answer}}}}); }
    QJsonArray Log()
    {
        QNetworkAccessManager manager;
        std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(server->Base() + "/test/log"))));
        EXPECT_TRUE(AppCoreTest::WaitFor([&] { return reply->isFinished(); }, 5000));
        QJsonArray processing;
        for (const QJsonValue& entry : QJsonDocument::fromJson(reply->readAll()).array())
            if (entry.toObject().contains("processing")) processing.append(entry);
        return processing;
    }
    static QStringList Names(const QJsonObject& entry)
    {
        QStringList names;
        for (const QJsonValue& field : entry.value("fields").toArray()) names << field.toObject().value("name").toString();
        return names;
    }
};

} // namespace

TEST_F(ProcessingServiceTest, CreateAddProcessPollAndDeleteAScene)
{
    ScaldorWebApiWrapper api;
    EXPECT_EQ(ScaldorWebApiWrapper::GetApiBaseAddr(), server->Base() + "/3.2/API");
    EXPECT_EQ(ScaldorWebApiWrapper::GetClientId(), stagingClient);
    ASSERT_EQ(api.CreatePhotoScene("Statue", ScaldorWebApiWrapper::High, false, true, "", true, false), "PS1");
    QJsonObject created = Log().last().toObject();
    EXPECT_TRUE(created.value("signed_ok").toBool());
    EXPECT_EQ(Names(created), QStringList({"scenename", "meshquality", "format", "callback", "metadata_name[0]", "metadata_value[0]",
                                           "metadata_name[1]", "metadata_value[1]", "clientID", "timestamp"}));
    const QJsonArray fields = created.value("fields").toArray();
    EXPECT_EQ(fields[1].toObject().value("value").toString(), "9");
    EXPECT_EQ(fields[3].toObject().value("value").toString(), "email://ann@example.test");
    EXPECT_EQ(fields[4].toObject().value("value").toString(), "StitchingQuality");
    EXPECT_EQ(fields[6].toObject().value("value").toString(), "smartTex");
    EXPECT_EQ(fields[8].toObject().value("value").toString(), stagingClient);

    int count = -1;
    ASSERT_TRUE(api.AddFilesToScene("PS1", ScaldorWebApiWrapper::Image, {{"n2://a", "a.jpg"}, {"n2://b", "b.jpg"}}, count));
    EXPECT_EQ(count, 2);
    QTemporaryDir dir;
    ASSERT_TRUE(AppCoreTest::WriteText(dir.filePath("IMG.JPG"), "jpeg bytes"));
    ASSERT_TRUE(api.AddFilesToScene("PS1", ScaldorWebApiWrapper::Image, QStringList{dir.filePath("IMG.JPG")}, count));
    EXPECT_EQ(count, 1);
    const QJsonArray uploaded = Log().last().toObject().value("fields").toArray();
    ASSERT_EQ(uploaded.size(), 5);
    EXPECT_EQ(uploaded[3].toObject().value("name").toString(), "timestamp");
    EXPECT_EQ(uploaded[4].toObject().value("filename").toString(), "IMG.JPG");
    EXPECT_EQ(uploaded[4].toObject().value("type").toString(), "image/jpeg");
    const int before = Log().size();
    EXPECT_FALSE(api.AddFilesToScene("PS1", ScaldorWebApiWrapper::Scan, QStringList{dir.filePath("IMG.JPG"), dir.filePath("gone.e57")}, count));
    EXPECT_EQ(Log().size(), before) << "nothing is sent when a file is missing";

    EXPECT_EQ(api.ProcessPhotoScene("PS1"), "PS2"); // several ids: the first
    double progress = -1;
    ScaldorWebApiWrapper::EProgressStatus status = ScaldorWebApiWrapper::Failed;
    ASSERT_TRUE(api.QueryProgress("PS2", progress, status));
    EXPECT_EQ(status, ScaldorWebApiWrapper::Done);
    EXPECT_EQ(progress, 100.0);
    QStringList ids;
    ASSERT_TRUE(api.QuerySceneIds(ScaldorWebApiWrapper::Created, ids));
    EXPECT_EQ(ids, QStringList({"Z", "Y", "X"}));
    EXPECT_EQ(Log().last().toObject().value("query").toArray()[0].toArray()[1].toString(), "in process");
    int depth = 0;
    ASSERT_TRUE(api.QueryWorkerQueueDepth(depth));
    EXPECT_EQ(depth, 7);
    EXPECT_EQ(api.CreateScanScene("Room", ScaldorWebApiWrapper::EMeshQuality(5), "", false), "SC1");
    EXPECT_EQ(Names(Log().last().toObject()), QStringList({"scenename", "meshquality", "format", "outputLocation", "clientID", "timestamp"}));
    EXPECT_EQ(api.ProcessScanScene("SC1"), "SC2");

    // The end of a job: abort, then cancel and delete still go through.
    api.Abort();
    api.CancelPhotoScene("PS2");
    EXPECT_TRUE(api.DeletePhotoScene("PS2"));
    const QJsonObject deleted = Log().last().toObject();
    EXPECT_EQ(deleted.value("processing").toString(), "DELETE /photoscene/PS2");
    EXPECT_TRUE(deleted.value("signed_ok").toBool()) << QJsonDocument(deleted).toJson().constData();
    EXPECT_EQ(Names(deleted), QStringList({"photosceneid", "clientID", "timestamp"}));
}

TEST_F(ProcessingServiceTest, AnswerRules)
{
    ScaldorWebApiWrapper api;
    const QString error12 = "<Response><Error><code>12</code><msg>busy</msg></Error></Response>";
    struct CreateCase {
        QString answer;
        int code;
    };
    for (const CreateCase& c : {CreateCase{"<R><photosceneid>A</photosceneid><photosceneid>B</photosceneid></R>", 0},
                                CreateCase{error12, 12}, CreateCase{"<R><photosceneid>A</photo", 0}}) {
        Answer("POST /photoscene", c.answer);
        EXPECT_TRUE(api.CreatePhotoScene("S", ScaldorWebApiWrapper::Low, false, false, "out", false, true).isEmpty()) << c.answer.toStdString();
        EXPECT_EQ(api.errorCode, c.code);
    }
    for (const CreateCase& c : {CreateCase{"<R><Error><code>7</code></Error><Error>b</Error></R>", 7},
                                CreateCase{"<R><Error><code>x</code></Error></R>", 0}, CreateCase{"<R/>", 0}}) {
        Answer("POST /photoscene/PS1", c.answer);
        EXPECT_TRUE(api.ProcessPhotoScene("PS1").isEmpty());
        EXPECT_EQ(api.errorCode, c.code);
    }

    struct ProgressCase {
        QString answer;
        bool result;
        double progress;
        ScaldorWebApiWrapper::EProgressStatus status;
    };
    const ProgressCase progressCases[] = {
        {"<R><progressmsg>Processing</progressmsg><progress>42.5</progress></R>", true, 42.5, ScaldorWebApiWrapper::Processing},
        {"<R><progressmsg></progressmsg><progress></progress></R>", true, 0, ScaldorWebApiWrapper::Failed},
        {"<R><progressmsg>done</progressmsg><progress>abc</progress></R>", false, 0, ScaldorWebApiWrapper::Created},
        {"<R><progressmsg>done</progressmsg><progress>1</progress><progress>2</progress></R>", false, -1, ScaldorWebApiWrapper::Created},
    };
    for (const ProgressCase& c : progressCases) {
        SCOPED_TRACE(c.answer.toStdString());
        Answer("GET /photoscene/PS2/progress", c.answer);
        double progress = -1;
        ScaldorWebApiWrapper::EProgressStatus status = ScaldorWebApiWrapper::Created;
        EXPECT_EQ(api.QueryProgress("PS2", progress, status), c.result);
        EXPECT_EQ(progress, c.progress);
        EXPECT_EQ(status, c.status);
    }

    Answer("GET /photoscene/PS2/properties",
           "<R><Photoscene><type>Scan2Mesh</type><name>Room</name><meshQuality>8</meshQuality><userOutputFilename>a://b://c"
           "</userOutputFilename><creationDate>2026-01-02T03:04:05</creationDate><Files><file><fileid>1</fileid><filename>a.e57"
           "</filename></file><other/><file><fileid>2</fileid></file><file><fileid>3</fileid><filename>c.e57</filename></file>"
           "</Files></Photoscene></R>");
    ScaldorWebApiWrapper::SceneProperties properties;
    ASSERT_TRUE(api.QueryProperties("PS2", properties));
    EXPECT_EQ(properties.type, 2);
    EXPECT_EQ(properties.name, "Room");
    EXPECT_EQ(properties.meshQuality, ScaldorWebApiWrapper::Medium);
    EXPECT_EQ(properties.outputFileName, "b");
    EXPECT_EQ(properties.errorMessageId, 0u);
    EXPECT_EQ(properties.creationDate, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    ASSERT_EQ(properties.files.size(), 2);
    EXPECT_EQ(properties.files[1].second, "c.e57");
    Answer("GET /photoscene/PS2/properties",
           "<R><Error><code>5</code></Error><Photoscene><type>all</type><name>P</name><meshQuality>1</meshQuality>"
           "<userOutputFilename>abc</userOutputFilename><error_msg_id>7</error_msg_id></Photoscene></R>");
    ScaldorWebApiWrapper::SceneProperties noFiles;
    EXPECT_TRUE(api.QueryProperties("PS2", noFiles));
    EXPECT_TRUE(noFiles.files.isEmpty());
    EXPECT_EQ(noFiles.errorMessageId, 7u);
    EXPECT_EQ(api.errorCode, 5);
    Answer("GET /photoscene/PS2/properties", "<R><Photoscene><type>all</type></Photoscene></R>");
    EXPECT_FALSE(api.QueryProperties("PS2", noFiles));

    struct QueueCase {
        QString answer;
        bool result;
        int depth;
    };
    for (const QueueCase& c : {QueueCase{"<R><nbprojectinqueue>-2</nbprojectinqueue></R>", false, -2}, QueueCase{"<R/>", false, -1}}) {
        Answer("GET /queue/traffic", c.answer);
        int depth = 0;
        EXPECT_EQ(api.QueryWorkerQueueDepth(depth), c.result);
        EXPECT_EQ(depth, c.depth);
    }
    Answer("DELETE /photoscene/PS2", "<R><deleted/><deleted/></R>");
    EXPECT_FALSE(api.DeletePhotoScene("PS2"));

    // Not signed in: nothing is sent and the error code stays.
    Answer("POST /photoscene", error12);
    EXPECT_TRUE(api.CreatePhotoScene("S", ScaldorWebApiWrapper::Low, false, false, "", false, false).isEmpty());
    ASSERT_EQ(api.errorCode, 12);
    EXPECT_TRUE(session->Logout());
    const int sent = Log().size();
    EXPECT_TRUE(api.CreatePhotoScene("S", ScaldorWebApiWrapper::Low, false, false, "", false, false).isEmpty());
    EXPECT_EQ(api.errorCode, 12);
    EXPECT_EQ(Log().size(), sent);
}

TEST_F(ProcessingServiceTest, GalleryPublishesAProjectThroughItsRedirect)
{
    GalleryWebApiWrapper gallery;
    ASSERT_EQ(gallery.GetBaseUrl(), server->Base());
    bool accepted = false;
    ASSERT_TRUE(gallery.HasUserAcceptedTermsOfUse(accepted));
    EXPECT_TRUE(accepted);
    QTemporaryDir dir;
    ASSERT_TRUE(AppCoreTest::WriteText(dir.filePath("shot.png"), "png bytes"));
    const GalleryWebApiWrapper::AssetInfo asset = gallery.UploadFile(GalleryWebApiWrapper::EFileType_Image, dir.filePath("shot.png"));
    EXPECT_TRUE(asset.IsValid());
    EXPECT_FALSE(gallery.UploadFile(GalleryWebApiWrapper::EFileType(2), dir.filePath("shot.png")).IsValid());
    EXPECT_FALSE(gallery.UploadFile(GalleryWebApiWrapper::EFileType_Model, dir.filePath("missing.zvm")).IsValid());

    GalleryWebApiWrapper::ProjectInfo info;
    info.title = "Statue";
    info.tags = QStringList({"a", "b c"});
    info.categoryId = 0;
    EXPECT_TRUE(gallery.CreateNewProject(info, asset, {}).isEmpty()) << "not confirmed";
    info.confirmed = true;
    EXPECT_EQ(gallery.CreateNewProject(info, asset, {}), server->Base() + "/projects/42");

    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> logReply(manager.get(QNetworkRequest(QUrl(server->Base() + "/test/log"))));
    ASSERT_TRUE(AppCoreTest::WaitFor([&] { return logReply->isFinished(); }, 5000));
    QJsonObject startEntry, formEntry, uploadEntry;
    for (const QJsonValue& value : QJsonDocument::fromJson(logReply->readAll()).array()) {
        const QJsonObject entry = value.toObject();
        if (entry.value("gallery") == "GET start") startEntry = entry;
        if (entry.value("gallery") == "POST projects") formEntry = entry;
        if (entry.value("gallery") == "POST upload") uploadEntry = entry;
    }
    EXPECT_EQ(startEntry.value("query").toObject().value("email").toString(), "ann@example.test");
    EXPECT_EQ(startEntry.value("query").toObject().value("asset_token").toString(), "T1");
    EXPECT_EQ(startEntry.value("agent").toString(), "Quarvel Veskaro");
    EXPECT_TRUE(uploadEntry.value("basic_ok").toBool());
    EXPECT_TRUE(formEntry.value("basic_ok").toBool());
    QStringList names, values;
    for (const QJsonValue& field : formEntry.value("fields").toArray()) {
        names << field.toObject().value("name").toString();
        values << field.toObject().value("value").toString();
    }
    ASSERT_EQ(names.size(), 13);
    EXPECT_EQ(values[0], "%E2%9C%93");
    EXPECT_EQ(values[2], "A1");
    EXPECT_EQ(values[10], "a,b c");

    // A redirect link off the gallery host is not followed; a 200 answer gives its own link.
    SetMode({{"form_link", "https://elsewhere.invalid/p"}});
    EXPECT_TRUE(gallery.CreateNewProject(info, asset, {}).isEmpty());
    SetMode({{"form_status", "200"}});
    EXPECT_EQ(gallery.CreateNewProject(info, asset, {}), "https://elsewhere.invalid/p");
    SetMode({{"newpage", "<html><head></head></html>"}});
    EXPECT_TRUE(gallery.CreateNewProject(info, asset, {}).isEmpty()) << "no csrf-token, no POST";

    SetMode({{"tou", "{}"}, {"upload", R"({"error": null, "data": {"id": "A", "asset_token": "T"}})"}});
    ASSERT_TRUE(gallery.HasUserAcceptedTermsOfUse(accepted));
    EXPECT_FALSE(accepted);
    EXPECT_FALSE(gallery.UploadFile(GalleryWebApiWrapper::EFileType_Image, dir.filePath("shot.png")).IsValid());
    SetMode({{"tou", "not json"}});
    EXPECT_FALSE(gallery.HasUserAcceptedTermsOfUse(accepted));

    const QList<GalleryWebApiWrapper::ProjectLink> projects = gallery.GetExistingProjects();
    ASSERT_EQ(projects.size(), 2);
    EXPECT_EQ(projects[0].url, "/projects/1");
    EXPECT_EQ(projects[0].imageUrl, "/p1.png");
    EXPECT_EQ(projects[0].info.title, "Statue");
    EXPECT_EQ(projects[0].info.categoryId, 12);
    EXPECT_EQ(projects[0].info.tags, QStringList({"a", "b"}));
    EXPECT_EQ(projects[1].info.categoryId, 0);

    QFile big(dir.filePath("big.png"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(52428800));
    big.close();
    EXPECT_TRUE(GalleryWebApiWrapper::CheckFileSizeLimit(GalleryWebApiWrapper::EFileType_Image, dir.filePath("big.png")));
    ASSERT_TRUE(big.resize(52428801));
    EXPECT_FALSE(GalleryWebApiWrapper::CheckFileSizeLimit(GalleryWebApiWrapper::EFileType_Image, dir.filePath("big.png")));
    EXPECT_TRUE(GalleryWebApiWrapper::CheckFileSizeLimit(GalleryWebApiWrapper::EFileType_Model, dir.filePath("big.png")));
}

TEST(CloudSimulationSessionTest, PacesProgressAndAnswersWithoutANetwork)
{
    AppCoreTest::EnsureGuiApplication();
    CloudSimulationSession simulation;
    EXPECT_EQ(simulation.mUploadTimeMs, 500);
    EXPECT_EQ(simulation.mDownloadTimeMs, 500);
    EXPECT_EQ(simulation.mMeshCreationTimeMs, 500);
    ASSERT_TRUE(simulation.Initialize()); // no configuration read: the defaults
    EXPECT_EQ(simulation.mUploadTimeMs, 1500);
    EXPECT_EQ(simulation.mDownloadTimeMs, 1500);
    EXPECT_EQ(simulation.mMeshCreationTimeMs, 20000);

    QTemporaryDir dir;
    ASSERT_TRUE(AppCoreTest::WriteText(dir.filePath("photo.jpg"), QByteArray(1005, 'p')));
    const QUuid id = QUuid::createUuid();
    QSignalSpy up(&simulation, &CloudPlatformSession::FileUploadProgress);
    simulation.mUploadTimeMs = 0;
    QString fileId = "kept";
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(simulation.Upload("photo.jpg", dir.filePath("photo.jpg"), fileId, "folder", id, false));
    EXPECT_GE(timer.elapsed(), 100); // ten waits of at least 10 ms
    ASSERT_EQ(up.count(), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(up[i][0].toULongLong(), quint64(100 * (i + 1)));
        EXPECT_EQ(up[i][1].toULongLong(), 1005u);
        EXPECT_EQ(up[i][2].toString(), id.toString());
    }
    EXPECT_EQ(fileId, "kept");

    QSignalSpy down(&simulation, &CloudPlatformSession::FileDownloadProgress);
    simulation.mDownloadTimeMs = 300;
    timer.restart();
    EXPECT_TRUE(simulation.Download(dir.filePath("missing.zvm"), "file-1", id, true));
    EXPECT_GE(timer.elapsed(), 300);
    ASSERT_EQ(down.count(), 10);
    EXPECT_EQ(down[9][0].toULongLong(), 0u);
    EXPECT_EQ(down[9][1].toULongLong(), 0u);

    QSignalSpy in(&simulation, &CloudPlatformSession::LoggedIn);
    EXPECT_TRUE(simulation.Login(true));
    EXPECT_TRUE(simulation.IsLoggedIn());
    EXPECT_TRUE(simulation.Logout());
    EXPECT_EQ(in.count(), 0);
    QString folderId;
    EXPECT_TRUE(simulation.CreateFolder("scan", folderId, "root", true));
    EXPECT_TRUE(folderId.isEmpty());
    // The simulated drive is empty: the name asked for is free.
    EXPECT_EQ(simulation.GetAvailableName("scan", "root", "_"), QStringLiteral("scan"));
    // Not simulated: the real storage path, which fails without a storage session.
    EXPECT_TRUE(simulation.ListFolderContents("root", QString()).empty());
}

#include "CloudSessionTest.moc"
