// A user's whole cloud round against the loopback fake: browser sign-in, a folder, a photo up
// and down, a scene created, processed and polled, a gallery project; and a server whose
// certificate nobody trusts, refused before any request reaches it.
#include "FakeCloud.h"

#include "../AppCoreTestSupport.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/CloudPlatformSession.h"
#include "app/libappcore/GalleryWebApiWrapper.h"
#include "app/libappcore/ScaldorWebApiWrapper.h"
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

#include <memory>

using namespace Quarvel::Halvestra::Tarnquist::Application;

namespace {

// The user's browser: opens the sign-in page and follows its redirect to the loopback callback.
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

// A test-side request to the fake; `trustAnyone` reads the rogue server's own log.
QByteArray Ask(const QString& url, const QByteArray& body = QByteArray(), bool trustAnyone = false)
{
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(body.isNull() ? manager.get(QNetworkRequest(QUrl(url))) : manager.post(QNetworkRequest(QUrl(url)), body));
    if (trustAnyone) reply->ignoreSslErrors();
    EXPECT_TRUE(AppCoreTest::WaitFor([&] { return reply->isFinished(); }, 5000));
    EXPECT_EQ(reply->error(), QNetworkReply::NoError) << url.toStdString();
    return reply->readAll();
}

class CloudMilestoneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppCoreTest::EnsureGuiApplication();
        if (!pki.Ok()) {
            if (qEnvironmentVariable("CI") == "true") FAIL() << "openssl missing";
            GTEST_SKIP() << "openssl missing";
        }
#ifdef MW_TEST_AIDS
        // A sign-in that hangs ends the test in seconds, not the five minutes of the program.
        Quarvel::WebServicesUI::WebServicesUIManager::SetLoginTimeout(8000);
#endif
        QDesktopServices::setUrlHandler("https", &browser, "open");
    }
    void TearDown() override { QDesktopServices::unsetUrlHandler("https"); }

    // The application started against `server`, nobody signed in yet.
    void Start(const CloudTest::FakeServer& server)
    {
        ASSERT_GT(server.Port(), 0) << "the loopback fake did not start";
        ASSERT_TRUE(CloudTest::WriteClientConfiguration(home, server, secrets, 2));
        ASSERT_TRUE(QFile::remove(home.filePath("token")));
        service = ApplicationService::GetInstance();
        service->SetBaseFolderPath(home.path());
        service->SetConfigFilePath(home.filePath("veskaro.cfg"));
        ASSERT_TRUE(service->Initialize());
        service->SimulatedCloudSession(false);
        session = service->CloudSession();
        ASSERT_NE(session, nullptr);
    }

    CloudTest::TestPki pki;
    CloudTest::ServerSecrets secrets;
    QTemporaryDir home;
    QTemporaryDir dir;
    Browser browser;
    ApplicationService* service = nullptr;
    CloudPlatformSession* session = nullptr;
};

} // namespace

TEST_F(CloudMilestoneTest, SignInFolderPhotoSceneAndGalleryProject)
{
    CloudTest::FakeServer server(pki, secrets);
    Start(server);
    if (HasFatalFailure()) return;

    QSignalSpy in(session, &CloudPlatformSession::LoggedIn);
    ASSERT_TRUE(session->Login(true));
    EXPECT_EQ(browser.opened, 1);
    EXPECT_EQ(in.count(), 1);
    EXPECT_EQ(session->GetUserEmail(), "ann@example.test");

    QString folderId;
    ASSERT_TRUE(session->CreateFolder("Statue", folderId, "", false));
    ASSERT_FALSE(folderId.isEmpty());

    QByteArray photo("\xff\xd8\xff\xe0", 4);
    for (int i = 0; i < 200000; ++i) photo.append(char(i * 7 % 251));
    photo.append("\xff\xd9");
    ASSERT_TRUE(AppCoreTest::WriteText(dir.filePath("IMG_0001.JPG"), photo));
    const QUuid transfer = QUuid::createUuid();
    QString photoId;
    ASSERT_TRUE(session->Upload("", dir.filePath("IMG_0001.JPG"), photoId, folderId, transfer, false));
    ASSERT_FALSE(photoId.isEmpty());
    const std::vector<FileInfo> listed = session->ListFolderContents(folderId, "");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].id, photoId);
    EXPECT_EQ(listed[0].name, "IMG_0001.JPG");
    EXPECT_EQ(listed[0].size, photo.size());

    const QString copy = dir.filePath("back/IMG_0001.JPG");
    ASSERT_TRUE(session->Download(copy, photoId, transfer, false));
    QFile back(copy);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), photo);

    // The scene is polled while the service works, until it says done.
    const QJsonArray progress = {"<R><progressmsg>Processing</progressmsg><progress>10</progress></R>",
                                 "<R><progressmsg>Processing</progressmsg><progress>65.5</progress></R>",
                                 "<R><progressmsg>DONE</progressmsg><progress>100</progress></R>"};
    Ask(server.Base() + "/test/mode",
        QJsonDocument(QJsonObject{{"answers", QJsonObject{{"GET /photoscene/PS2/progress", progress}}}}).toJson());
    ScaldorWebApiWrapper processing;
    ASSERT_EQ(processing.CreatePhotoScene("Statue", ScaldorWebApiWrapper::High, false, true, "", false, false), "PS1");
    int added = 0;
    ASSERT_TRUE(processing.AddFilesToScene("PS1", ScaldorWebApiWrapper::Image, QList<QPair<QString, QString>>{{"n2://" + photoId, "IMG_0001.JPG"}}, added));
    EXPECT_EQ(added, 1);
    const QString job = processing.ProcessPhotoScene("PS1");
    ASSERT_EQ(job, "PS2");
    QList<double> seen;
    ScaldorWebApiWrapper::EProgressStatus status = ScaldorWebApiWrapper::Created;
    for (int poll = 0; poll < 10 && status != ScaldorWebApiWrapper::Done; ++poll) {
        double value = -1;
        ASSERT_TRUE(processing.QueryProgress(job, value, status));
        seen << value;
    }
    EXPECT_EQ(status, ScaldorWebApiWrapper::Done);
    EXPECT_EQ(seen, QList<double>({10, 65.5, 100}));

    GalleryWebApiWrapper gallery;
    bool accepted = false;
    ASSERT_TRUE(gallery.HasUserAcceptedTermsOfUse(accepted));
    ASSERT_TRUE(accepted);
    const GalleryWebApiWrapper::AssetInfo asset = gallery.UploadFile(GalleryWebApiWrapper::EFileType_Image, copy);
    ASSERT_TRUE(asset.IsValid());
    GalleryWebApiWrapper::ProjectInfo project;
    project.title = "Statue";
    project.tags = QStringList({"stone"});
    project.confirmed = true;
    EXPECT_EQ(gallery.CreateNewProject(project, asset, {}), server.Base() + "/projects/42");

    // What the services saw: every processing call signed, the scene given the stored photo.
    bool sawFile = false;
    int processingCalls = 0;
    for (const QJsonValue& value : QJsonDocument::fromJson(Ask(server.Base() + "/test/log")).array()) {
        const QJsonObject entry = value.toObject();
        if (!entry.contains("processing")) continue;
        ++processingCalls;
        EXPECT_TRUE(entry.value("signed_ok").toBool()) << entry.value("processing").toString().toStdString();
        if (entry.value("processing") != "POST /file") continue;
        for (const QJsonValue& field : entry.value("fields").toArray())
            sawFile |= field.toObject().value("value").toString() == "n2://" + photoId;
    }
    EXPECT_EQ(processingCalls, 6);
    EXPECT_TRUE(sawFile);

    EXPECT_TRUE(session->Logout());
    EXPECT_FALSE(session->IsLoggedIn());
}

TEST_F(CloudMilestoneTest, UntrustedCertificateIsRefusedBeforeAnyRequestGoesOut)
{
    CloudTest::FakeServer rogue(pki, secrets, true);
    Start(rogue);
    if (HasFatalFailure()) return;

    QList<QSslError> errors;
    EXPECT_FALSE(session->ValidateSslForLogin(errors));
    EXPECT_FALSE(errors.isEmpty());
    // The refused handshake ends the sign-in at once, not at the sign-in timeout (8000 ms here).
    QElapsedTimer signIn;
    signIn.start();
    EXPECT_FALSE(session->Login(true));
    EXPECT_LT(signIn.elapsed(), 8000) << "the sign-in waited for its timeout";
    EXPECT_EQ(browser.opened, 0) << "no sign-in page from an untrusted host";
    // A remembered sign-in does not help either: its profile request fails in the handshake.
    ASSERT_TRUE(CloudTest::WriteFile(home.filePath("token"), "{\"token\": \"" + secrets.token.toUtf8() + "\", \"secret\": \"" +
                                                                  secrets.tokenSecret.toUtf8() + "\"}"));
    EXPECT_FALSE(session->Login(false));
    EXPECT_FALSE(session->IsLoggedIn());
    ASSERT_TRUE(AppCoreTest::WriteText(dir.filePath("shot.png"), "png bytes"));
    GalleryWebApiWrapper gallery;
    EXPECT_FALSE(gallery.UploadFile(GalleryWebApiWrapper::EFileType_Image, dir.filePath("shot.png")).IsValid());
    ScaldorWebApiWrapper processing;
    EXPECT_TRUE(processing.CreatePhotoScene("S", ScaldorWebApiWrapper::Low, false, false, "", false, false).isEmpty());

    // The rogue server saw no request but this test's own, so no header or body reached it.
    QJsonArray log = QJsonDocument::fromJson(Ask(rogue.Base() + "/test/log", QByteArray(), true)).array();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.last().toObject().value("path").toString(), "/test/log");
    log.removeLast();
    EXPECT_TRUE(log.isEmpty()) << QJsonDocument(log).toJson().constData();
}

#include "CloudMilestoneTest.moc"
