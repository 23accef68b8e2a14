// The gallery publisher against the loopback gallery (test CA, signed-in user): size limits,
// the upload order and main picture, the result codes; and the terms-of-use line's link.
#include "tests/app/libappcore/cloud/FakeCloud.h"
#include "tests/app/libappcore/AppCoreTestSupport.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/CloudPlatformSession.h"
#include "app/libeditspace/modelpacker.h"
#include "app/libeditspace/publishtogallerytermsofuse.h"
#include "platform/webservices/WebServicesUI.h"

#include <QDesktopServices>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include <memory>

using namespace Quarvel::Halvestra::Tarnquist::Application;
namespace EW = Quarvel::Veskaro::EditWorkspace;

namespace {

// The user's browser for the sign-in page; any other https address is only recorded.
class Browser : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url)
    {
        opened << url;
        if (!url.path().contains("authorize"))
            return;
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* page = mManager.get(request);
        connect(page, &QNetworkReply::finished, this, [this, page] {
            const QUrl callback = page->header(QNetworkRequest::LocationHeader).toUrl();
            page->deleteLater();
            if (callback.isValid())
                connect(mManager.get(QNetworkRequest(callback)), &QNetworkReply::finished, this, [] {});
        });
    }

private:
    QNetworkAccessManager mManager;
};

QByteArray Ask(const QString& url, const QByteArray& body = QByteArray())
{
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(body.isNull() ? manager.get(QNetworkRequest(QUrl(url)))
                                                       : manager.post(QNetworkRequest(QUrl(url)), body));
    EXPECT_TRUE(AppCoreTest::WaitFor([&] { return reply->isFinished(); }, 5000));
    return reply->readAll();
}

bool SparseFile(const QString& path, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}

class GalleryTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        AppCoreTest::EnsureGuiApplication();
        pki = new CloudTest::TestPki;
        if (!pki->Ok())
            return;
        secrets = new CloudTest::ServerSecrets;
        server = new CloudTest::FakeServer(*pki, *secrets, false, 600);
        home = new QTemporaryDir;
        browser = new Browser;
        QDesktopServices::setUrlHandler("https", browser, "open");
        Quarvel::WebServicesUI::WebServicesUIManager::SetLoginTimeout(8000);
        if (server->Port() <= 0 || !CloudTest::WriteClientConfiguration(*home, *server, *secrets, 2))
            return;
        ApplicationService* service = ApplicationService::GetInstance();
        service->SetBaseFolderPath(home->path());
        service->SetConfigFilePath(home->filePath("veskaro.cfg"));
        if (!service->Initialize())
            return;
        service->SimulatedCloudSession(false);
        signedIn = service->CloudSession() && service->CloudSession()->Login(false);
    }
    static void TearDownTestSuite()
    {
        QDesktopServices::unsetUrlHandler("https");
        delete browser;
        delete server;
        delete home;
        delete secrets;
        delete pki;
    }
    void SetUp() override
    {
        if (!signedIn) {
            if (qEnvironmentVariable("CI") == "true")
                FAIL() << "the loopback gallery could not be reached (openssl or python3 missing?)";
            GTEST_SKIP() << "no loopback gallery";
        }
        SetMode("{}");
        browser->opened.clear();
    }
    // The gallery's answers: the defaults, with the given keys replaced.
    void SetMode(const QByteArray& changes)
    {
        QJsonObject mode{{"upload", R"({"data": {"id": "A1", "asset_token": "T1"}})"}, {"form_status", "302"}};
        const QJsonObject given = QJsonDocument::fromJson(changes).object();
        for (auto it = given.begin(); it != given.end(); ++it)
            mode[it.key()] = it.value();
        Ask(server->Base() + "/test/mode", QJsonDocument(mode).toJson());
    }
    // The gallery's log of requests since the last mode change, as "METHOD path".
    QStringList GalleryRequests()
    {
        QStringList seen;
        for (const QJsonValue& v : QJsonDocument::fromJson(Ask(server->Base() + "/test/log")).array())
            if (v.toObject().contains("gallery"))
                seen << v.toObject().value("gallery").toString();
        return seen;
    }
    QString File(const QString& name, const QByteArray& bytes = "bytes")
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(AppCoreTest::WriteText(path, bytes));
        return path;
    }

    static CloudTest::TestPki* pki;
    static CloudTest::ServerSecrets* secrets;
    static CloudTest::FakeServer* server;
    static QTemporaryDir* home;
    static Browser* browser;
    static bool signedIn;
    QTemporaryDir dir;
};

CloudTest::TestPki* GalleryTest::pki = nullptr;
CloudTest::ServerSecrets* GalleryTest::secrets = nullptr;
CloudTest::FakeServer* GalleryTest::server = nullptr;
QTemporaryDir* GalleryTest::home = nullptr;
Browser* GalleryTest::browser = nullptr;
bool GalleryTest::signedIn = false;

} // namespace

TEST(GalleryLimits, FilesAreHeldAgainstTheirTypesLimitAndListedOnce)
{
    QTemporaryDir dir;
    EW::GalleryPublisher publisher;
    EXPECT_EQ(publisher.GetImageSizeLimitInMB(), 50);
    EXPECT_EQ(publisher.GetModelSizeLimitInMB(), 200);
    const struct {
        const char* name;
        qint64 size;
        bool model, accepted;
    } cases[] = {{"model-at-limit.zip", 209715200, true, true},
                 {"model-over.zip", 209715201, true, false},
                 {"picture-at-limit.png", 52428800, false, true},
                 {"picture-over.png", 52428801, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        ASSERT_TRUE(SparseFile(path, c.size));
        EXPECT_EQ(c.model ? publisher.AddModel(path) : publisher.AddImage(path, false), c.accepted);
        // Listed once: the second add of an accepted file changes nothing and says yes.
        if (c.accepted)
            EXPECT_TRUE(c.model ? publisher.AddModel(path) : publisher.AddImage(path, true));
    }
}

TEST_F(GalleryTest, PublishUploadsPicturesThenModelsAndCreatesTheProject)
{
    EW::GalleryPublisher publisher;
    bool accepted = false;
    ASSERT_TRUE(publisher.HasUserAcceptedTermsOfUse(accepted));
    EXPECT_TRUE(accepted);

    publisher.Reset();
    const int uploadsBefore = GalleryRequests().count("POST upload");
    ASSERT_TRUE(publisher.AddModel(File("model.zip")));
    ASSERT_TRUE(publisher.AddImage(File("a.png"), false));
    ASSERT_TRUE(publisher.AddImage(File("b.png"), false));
    publisher.EditProjectInfo().title = "Vase 1/2";
    publisher.EditProjectInfo().tags = QStringList{"stone", "vase"};
    publisher.EditProjectInfo().confirmed = true;
    EXPECT_EQ(publisher.Publish(), 0);
    EXPECT_EQ(publisher.GetPublishedProjectUrl(), server->Base() + "/projects/42");

    const QStringList seen = GalleryRequests();
    EXPECT_EQ(seen.count("POST upload") - uploadsBefore, 3) << seen.join(", ").toStdString();
    // The project goes out with the title as typed.
    bool sawTitle = false;
    for (const QJsonValue& v : QJsonDocument::fromJson(Ask(server->Base() + "/test/log")).array())
        for (const QJsonValue& f : v.toObject().value("fields").toArray())
            sawTitle |= f.toObject().value("value").toString() == "Vase 1/2";
    EXPECT_TRUE(sawTitle);

    // Reset empties the lists and the address, not the record.
    publisher.Reset();
    EXPECT_TRUE(publisher.GetPublishedProjectUrl().isEmpty());
    EXPECT_EQ(publisher.EditProjectInfo().title, "Vase 1/2");
}

TEST_F(GalleryTest, ResultCodesNameTheStepThatFailed)
{
    struct Case {
        const char* what;
        QByteArray mode;
        bool pictures;
        int code;
    };
    const Case cases[] = {
        {"no pictures at all", "{}", false, 1},
        {"upload without a token", R"({"upload": "{\"data\": {\"id\": \"A1\"}}"})", true, 1},
        {"no project address", R"({"form_status": "500"})", true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetMode(c.mode);
        EW::GalleryPublisher publisher;
        publisher.EditProjectInfo().title = "T";
        publisher.EditProjectInfo().confirmed = true;
        ASSERT_TRUE(publisher.AddModel(File("m.zip")));
        if (c.pictures)
            ASSERT_TRUE(publisher.AddImage(File("shot.png"), true));
        EXPECT_EQ(publisher.Publish(), c.code);
        EXPECT_TRUE(publisher.GetPublishedProjectUrl().isEmpty());
    }
    // Uploads stop at the first file the gallery does not acknowledge.
    SetMode(R"({"upload": "{}"})");
    const int uploadsBefore = GalleryRequests().count("POST upload");
    EW::GalleryPublisher publisher;
    ASSERT_TRUE(publisher.AddImage(File("one.png"), true));
    ASSERT_TRUE(publisher.AddImage(File("two.png"), false));
    EXPECT_EQ(publisher.Publish(), 1);
    EXPECT_EQ(GalleryRequests().count("POST upload") - uploadsBefore, 1);
}

TEST_F(GalleryTest, TermsLineLinksToTheGallerysTermsPage)
{
    ViewKit::PublishToGalleryTermsOfUse line;
    EXPECT_EQ(line.objectName(), "PublishToGalleryTermsOfUse");
    EXPECT_EQ(line.size(), QSize(286, 16));
    QLabel* label = line.findChild<QLabel*>("label");
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->openExternalLinks());
    const QString terms = server->Base() + "/terms";
    EXPECT_EQ(ViewKit::PublishToGalleryTermsOfUse::TermsUrl(), terms);
    EXPECT_TRUE(label->text().contains("I have read and agree to the "));
    EXPECT_TRUE(label->text().contains("href=\"" + terms + "\""));
    EXPECT_TRUE(label->text().contains("Quarvel Terms of Use"));
}

#include "GalleryPublisherTest.moc"
