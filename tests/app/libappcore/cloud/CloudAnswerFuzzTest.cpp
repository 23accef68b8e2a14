// Mutated real answers of the storage, processing, gallery and sign-in services, served by the
// loopback fake: no call crashes, each either succeeds consistently or ends in its failure
// value, and a cut-off answer always fails.
#include "FakeCloud.h"

#include "../AppCoreTestSupport.h"
#include "tests/HostilePictures.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/CloudPlatformSession.h"
#include "app/libappcore/GalleryWebApiWrapper.h"
#include "app/libappcore/ScaldorWebApiWrapper.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QUuid>

#include <sys/resource.h>

#include <functional>
#include <memory>
#include <random>

using namespace Quarvel::Halvestra::Tarnquist::Application;

namespace {

// Seeded byte-level mutations that keep close to the seed, so parsers get past their first
// checks: cuts, flipped and inserted bytes, lost and repeated slices, odd numbers, stray markup.
class Mutator
{
public:
    explicit Mutator(unsigned seed) : mRandom(seed) {}

    int Below(int n) { return n <= 0 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(mRandom); }

    QByteArray Truncate(const QByteArray& seed) { return seed.left(Below(seed.size())); }

    QByteArray Mutate(QByteArray text)
    {
        static const char* const kNumbers[] = {"-1", "99999999999999999999", "1e308", "nan", "", "0x10", "-0", "2147483648"};
        static const char* const kMarkup[] = {"<", ">", "</", "<a>", "</Node>", "&", "&#0;", "&bogus;", "<![CDATA[", "\"", "'",
                                              "{", "}", "[", "]", ",", ":", "null", "\\u0000", "\\", "\xff\xfe", "\xc3"};
        const int steps = 1 + Below(3);
        for (int step = 0; step < steps; ++step) {
            const int at = Below(text.size() + 1);
            switch (Below(7)) {
            case 0: text.truncate(at); break;
            case 1:
                if (!text.isEmpty()) text[Below(text.size())] = char(Below(256));
                break;
            case 2: text.insert(at, char(Below(256))); break;
            case 3: text.remove(at, 1 + Below(16)); break;
            case 4: text.insert(Below(text.size() + 1), text.mid(at, 1 + Below(64))); break;
            case 5: {
                int start = at;
                while (start < text.size() && !isdigit(uchar(text[start]))) ++start;
                int end = start;
                while (end < text.size() && isdigit(uchar(text[end]))) ++end;
                text.replace(start, end - start, kNumbers[Below(int(std::size(kNumbers)))]);
                break;
            }
            default: text.insert(at, kMarkup[Below(int(std::size(kMarkup)))]); break;
            }
        }
        return text;
    }

private:
    std::mt19937 mRandom;
};

class CloudAnswerFuzzTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // No GUI application: nothing here draws, and the font library's start-up allocations
        // would count as leaks in the sanitizer run.
        static int argc = 1;
        static char name[] = "cloud-answer-fuzz";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
        if (!pki.Ok()) {
            if (qEnvironmentVariable("CI") == "true") FAIL() << "openssl missing";
            GTEST_SKIP() << "openssl missing";
        }
        server = std::make_unique<CloudTest::FakeServer>(pki, secrets, false, 600);
        ASSERT_GT(server->Port(), 0) << "the loopback fake did not start";
        ASSERT_TRUE(CloudTest::WriteClientConfiguration(home, *server, secrets, 2));
        service = ApplicationService::GetInstance();
        service->SetBaseFolderPath(home.path());
        service->SetConfigFilePath(home.filePath("veskaro.cfg"));
        ASSERT_TRUE(service->Initialize());
        service->SimulatedCloudSession(false);
        session = service->CloudSession();
        ASSERT_NE(session, nullptr);
        ASSERT_TRUE(session->Login(false));
    }

    QByteArray Ask(const QString& path, const QByteArray& body)
    {
        QNetworkAccessManager manager;
        std::unique_ptr<QNetworkReply> reply(manager.post(QNetworkRequest(QUrl(server->Base() + path)), body));
        EXPECT_TRUE(AppCoreTest::WaitFor([&] { return reply->isFinished(); }, 5000));
        return reply->readAll();
    }

    // The next answers to `request` ("GET /path"), one per request.
    void Script(const QString& request, const QList<QByteArray>& answers, const QString& type)
    {
        QJsonArray encoded;
        for (const QByteArray& answer : answers) encoded.append(QString::fromLatin1(answer.toBase64()));
        Ask("/test/mode", QJsonDocument(QJsonObject{{"raw", QJsonObject{{request, encoded}}}, {"raw_type", type}}).toJson());
    }

    // Feeds `rounds` mutations and `cuts` cut-off copies of `seed` to `call`, which checks the
    // answer's outcome; `call(true)` after a cut must report failure.
    void Fuzz(const char* request, const QByteArray& seed, const char* type, unsigned randomSeed,
              const std::function<bool(const QByteArray&)>& call, int rounds = 100, int cuts = 20)
    {
        SCOPED_TRACE(request);
        Mutator mutator(randomSeed);
        QList<QByteArray> answers;
        for (int i = 0; i < rounds; ++i) answers << mutator.Mutate(seed);
        Script(request, answers, type);
        for (const QByteArray& answer : answers) {
            call(answer);
            if (HasFailure()) {
                ADD_FAILURE() << "answer: " << answer.toBase64().constData();
                return;
            }
        }
        answers.clear();
        for (int i = 0; i < cuts; ++i) answers << mutator.Truncate(seed);
        Script(request, answers, type);
        for (const QByteArray& answer : answers) {
            const bool succeeded = call(answer);
            EXPECT_FALSE(succeeded) << "cut-off answer accepted: " << answer.constData();
            if (HasFailure()) return;
        }
    }

    CloudTest::TestPki pki;
    CloudTest::ServerSecrets secrets;
    std::unique_ptr<CloudTest::FakeServer> server;
    QTemporaryDir home;
    ApplicationService* service = nullptr;
    CloudPlatformSession* session = nullptr;
};

const char* const kXml = "application/xml";
const char* const kJson = "application/json";

} // namespace

TEST_F(CloudAnswerFuzzTest, StorageAnswers)
{
    const QByteArray node = "<Node id=\"f1\" name=\"a.jpg\" parent=\"d1\" size=\"42\" type=\"file\"><Description>&lt;File&gt;&lt;Links&gt;"
                            "&lt;Link rel=\"thumbnail\" href=\"https://t/1\"/&gt;&lt;/Links&gt;&lt;/File&gt;</Description></Node>";
    Fuzz("GET /v1/my/folders/d1/contents",
         "<Contents>" + node + "<Node id=\"d2\" name=\"Sub\" parent=\"d1\" size=\"0\" type=\"folder\"><Description></Description></Node></Contents>",
         kXml, 1, [this](const QByteArray&) {
             const std::vector<FileInfo> entries = session->ListFolderContents("d1", "");
             EXPECT_LE(entries.size(), 2u * 64u);
             return !entries.empty();
         });
    Fuzz("GET /v1/my/nodes/f1", node, kXml, 2, [this](const QByteArray&) {
        QString name = "stale", parent = "stale";
        long long size = -7;
        const bool ok = session->GetFileInfo("f1", name, size, parent);
        if (!ok) {
            EXPECT_TRUE(name.isNull());
            EXPECT_EQ(size, 0);
        }
        return ok;
    });
    Fuzz("POST /v1/my/folders/root/folders", "<Node id=\"folder-9\" name=\"New\" parent=\"root\" size=\"0\" type=\"folder\"/>", kXml, 3,
         [this](const QByteArray&) {
             QString id = "stale";
             const bool ok = session->CreateFolder("New", id, "", false);
             EXPECT_EQ(id.isEmpty(), !ok);
             return ok;
         });
    Fuzz("GET /storage/folders/v1/user/user-7/service/my/folder/@any", "<Results><totalResults>3</totalResults></Results>", kXml, 4,
         [this](const QByteArray&) {
             long long count = -7;
             const bool ok = session->GetTrashContentCount(count);
             if (!ok) {
            EXPECT_EQ(count, -7);
        }
             return ok;
         });
    Fuzz("GET /storage/usage/v1/user/user-7/service/my", "<Usage><Quota>1000000</Quota><CurrentUsage>18</CurrentUsage></Usage>", kXml, 5,
         [this](const QByteArray&) {
             long long quota = -7, usage = -7;
             const bool ok = session->GetStorageInfo(quota, usage);
             if (ok) {
                 EXPECT_NE(quota, -7);
                 EXPECT_NE(usage, -7);
             }
             return ok;
         });
    EXPECT_TRUE(session->IsLoggedIn());
}

TEST_F(CloudAnswerFuzzTest, ProcessingAnswers)
{
    ScaldorWebApiWrapper api;
    const QString base = "/3.2/API";
    auto request = [&base](const char* method, const char* path) { return QByteArray(method) + " " + (base + path).toUtf8(); };
    Fuzz(request("POST", "/photoscene"), "<Response><Photoscene><photosceneid>PS1</photosceneid></Photoscene></Response>", kXml, 11,
         [&api](const QByteArray&) { return !api.CreatePhotoScene("S", ScaldorWebApiWrapper::High, false, true, "", false, false).isEmpty(); });
    Fuzz(request("POST", "/photoscene/PS1"),
         "<Response><Photoscene><photosceneid>PS2</photosceneid><photosceneid>PS3</photosceneid></Photoscene></Response>", kXml, 12,
         [&api](const QByteArray&) { return !api.ProcessPhotoScene("PS1").isEmpty(); });
    Fuzz(request("POST", "/file"), "<Response><Files><file>f</file><file>f</file></Files></Response>", kXml, 13, [&api](const QByteArray&) {
        int count = -7;
        const bool ok = api.AddFilesToScene("PS1", ScaldorWebApiWrapper::Image,
                                        QList<QPair<QString, QString>>{{"n2://a", "a.jpg"}, {"n2://b", "b.jpg"}}, count);
        if (ok) {
            EXPECT_GE(count, 0);
        }
        return ok;
    });
    Fuzz(request("GET", "/photoscene/PS2/progress"),
         "<Response><Photoscene><progressmsg>Processing</progressmsg><progress>42.5</progress></Photoscene></Response>", kXml, 14,
         [&api](const QByteArray&) {
             double progress = -7;
             ScaldorWebApiWrapper::EProgressStatus status = ScaldorWebApiWrapper::Created;
             return api.QueryProgress("PS2", progress, status);
         });
    Fuzz(request("GET", "/photoscene/PS2/properties"),
         "<Response><Photoscene><type>Scan2Mesh</type><name>Room</name><meshQuality>8</meshQuality><userOutputFilename>a://b"
         "</userOutputFilename><creationDate>2026-01-02T03:04:05</creationDate><error_msg_id>7</error_msg_id><Files><file>"
         "<fileid>1</fileid><filename>a.e57</filename></file></Files></Photoscene></Response>",
         kXml, 15, [&api](const QByteArray&) {
             ScaldorWebApiWrapper::SceneProperties properties;
             const bool ok = api.QueryProperties("PS2", properties);
             EXPECT_LE(properties.files.size(), 64);
             return ok;
         });
    Fuzz(request("GET", "/photoscene/foruser"),
         "<Response><Photoscenes><photosceneid>X</photosceneid><photosceneid>Y</photosceneid></Photoscenes></Response>", kXml, 16,
         [&api](const QByteArray&) {
             QStringList ids;
             return api.QuerySceneIds(ScaldorWebApiWrapper::Created, ids);
         });
    Fuzz(request("GET", "/queue/traffic"), "<Response><nbprojectinqueue>3</nbprojectinqueue><nbprojectinqueue>4</nbprojectinqueue></Response>",
         kXml, 17, [&api](const QByteArray&) {
             int depth = -7;
             const bool ok = api.QueryWorkerQueueDepth(depth);
             if (ok) {
            EXPECT_GE(depth, 0);
        }
             return ok;
         });
    Fuzz(request("DELETE", "/photoscene/PS2"), "<Response><deleted>1</deleted></Response>", kXml, 18,
         [&api](const QByteArray&) { return api.DeletePhotoScene("PS2"); });
}

TEST_F(CloudAnswerFuzzTest, GalleryAnswers)
{
    GalleryWebApiWrapper gallery;
    QTemporaryDir dir;
    ASSERT_TRUE(AppCoreTest::WriteText(dir.filePath("shot.png"), "png bytes"));
    Fuzz("GET /share_to_gallery/isUserAgreedToU", R"({"status": true})", kJson, 21, [&gallery](const QByteArray&) {
        bool accepted = false;
        return gallery.HasUserAcceptedTermsOfUse(accepted);
    });
    Fuzz("POST /share_to_gallery/upload", R"({"data": {"id": "A1", "asset_token": "T1"}})", kJson, 22, [&](const QByteArray&) {
        return gallery.UploadFile(GalleryWebApiWrapper::EFileType_Image, dir.filePath("shot.png")).IsValid();
    });

    GalleryWebApiWrapper::AssetInfo asset = gallery.UploadFile(GalleryWebApiWrapper::EFileType_Image, dir.filePath("shot.png"));
    GalleryWebApiWrapper::ProjectInfo info;
    info.title = "Statue";
    info.confirmed = true;
    // A page may still hold its token after a cut, so only the outcome's shape is checked.
    const QString published = server->Base() + "/projects/42";
    Fuzz("GET /share_to_gallery/projects/new", R"(<html><head><meta name="csrf-token" content="CSRF-9"></head></html>)", "text/html", 23,
         [&](const QByteArray&) {
             const QString link = gallery.CreateNewProject(info, asset, {});
             EXPECT_TRUE(link.isEmpty() || link == published) << link.toStdString();
             return false;
         },
         100, 0);
    Fuzz("GET /share_to_gallery/projects",
         R"(<html><body><div class="project wide"><div class="image"><img src="/p1.png"></div><div class="link"><a href="/projects/1">)"
         R"(Statue</a></div><div class="description">Old stone</div><div class="category"> [12] </div><div class="tags">["a", "b"]</div>)"
         R"(</div><div class="project"><div class="category">x</div></div></body></html>)",
         "text/html", 24,
         [&](const QByteArray& answer) {
             const QList<GalleryWebApiWrapper::ProjectLink> projects = gallery.GetExistingProjects();
             EXPECT_LE(projects.size(), answer.count("project"));
             return false;
         },
         100, 0);
}

TEST_F(CloudAnswerFuzzTest, SignInProfileAnswers)
{
    const QByteArray token = "{\"token\": \"" + secrets.token.toUtf8() + "\", \"secret\": \"" + secrets.tokenSecret.toUtf8() + "\"}";
    Fuzz("GET /profile", R"({"id": "user-7", "email": "ann@example.test", "username": "ann", "firstname": "Ann", "lastname": "Example"})",
         kJson, 31,
         [&](const QByteArray&) {
             EXPECT_TRUE(session->Logout());
             EXPECT_TRUE(CloudTest::WriteFile(home.filePath("token"), token));
             const bool ok = session->Login(false);
             EXPECT_EQ(session->IsLoggedIn(), ok);
             if (ok) {
            EXPECT_FALSE(session->GetUserId().isEmpty());
        }
             else EXPECT_TRUE(session->GetUserId().isNull());
             return ok;
         },
         60, 15);
}

// Answers nested 60000 levels deep, read by the DOM and by the property tree: each call ends in
// its failure value (or, for the description of a node, in a node without thumbnails) and the
// stack is never exhausted.
TEST_F(CloudAnswerFuzzTest, DeeplyNestedAnswersFail)
{
    const int levels = 60000;
    // The DOM and the property tree read on past an undeclared entity, where a streaming reader
    // stops.
    for (const QByteArray lead : {QByteArray(), QByteArray("&undeclared;")}) {
        SCOPED_TRACE(lead.toStdString());
        auto nested = [levels, lead](const QByteArray& open, const QByteArray& close) {
            return open + lead + QByteArray("<a>").repeated(levels) + QByteArray("</a>").repeated(levels) + close;
        };
        ScaldorWebApiWrapper api;
        Script("GET /3.2/API/photoscene/PS2/progress",
               {nested("<Response><Photoscene><progressmsg>Processing</progressmsg><progress>42.5</progress>",
                       "</Photoscene></Response>")},
               kXml);
        double progress = -7;
        ScaldorWebApiWrapper::EProgressStatus status = ScaldorWebApiWrapper::Created;
        EXPECT_FALSE(api.QueryProgress("PS2", progress, status));

        Script("GET /storage/folders/v1/user/user-7/service/my/folder/@any",
               {nested("<Results><totalResults>3</totalResults>", "</Results>")}, kXml);
        long long count = -7;
        EXPECT_FALSE(session->GetTrashContentCount(count));
        EXPECT_EQ(count, -7);

        // A description escaped inside the listing, nested deeply: the node is listed, without the
        // thumbnail of that description.
        QByteArray description = nested("<File><Links><Link rel=\"thumbnail\" href=\"https://t/1\"/></Links>", "</File>");
        description.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;");
        Script("GET /v1/my/folders/d1/contents",
               {"<Contents><Node id=\"f1\" name=\"a.jpg\" parent=\"d1\" size=\"42\" type=\"file\"><Description>" +
                description + "</Description></Node></Contents>"},
               kXml);
        const std::vector<FileInfo> listed = session->ListFolderContents("d1", "");
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].name, "a.jpg");
        EXPECT_TRUE(listed[0].thumbnailUrl.isEmpty());
        // The listing itself nested deeply is read by a streaming reader: no node comes of it.
        Script("GET /v1/my/folders/d1/contents", {nested("<Contents>", "</Contents>")}, kXml);
        EXPECT_TRUE(session->ListFolderContents("d1", "").empty());
        EXPECT_TRUE(session->IsLoggedIn());
    }
}

// A file whose description claims more bytes than any file can hold is fetched whole, as the
// server sends it: never reported complete before a byte of it came.
TEST_F(CloudAnswerFuzzTest, FileSizesBeyondAnyFileStillFetchTheFile)
{
    Ask("/test/blob", "{\"id\": \"big\", \"name\": \"big.zvm\", \"size\": 1000}");
    QTemporaryDir dir;
    int n = 0;
    for (const QByteArray size : {QByteArray("18446744073709551615"), QByteArray("9223372036854775807"),
                                  QByteArray("9223372036854775806")}) {
        SCOPED_TRACE(size.toStdString());
        Script("GET /v1/my/nodes/big",
               {"<Node id=\"big\" name=\"big.zvm\" parent=\"root\" size=\"" + size + "\" type=\"file\"/>"}, kXml);
        const QString target = dir.filePath(QString("copy%1.zvm").arg(++n));
        ASSERT_TRUE(session->Download(target, QString("big"), QUuid::createUuid(), false));
        QFile copy(target);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), QByteArray(1000, 'b'));
    }
}

// A thumbnail whose PNG text chunk claims 2 GB is never given to the picture reader: no
// picture, and nothing reserved for the claim.
TEST_F(CloudAnswerFuzzTest, ThumbnailsClaimingHugeChunksGiveNoPicture)
{
    const QByteArray link = (server->Base() + "/thumbs/claims").toUtf8();
    const QByteArray node = "<Node id=\"f9\" name=\"a.jpg\" parent=\"root\" size=\"42\" type=\"file\"><Description>"
                            "&lt;File&gt;&lt;Links&gt;&lt;Link rel=\"thumbnail\" href=\"" + link +
                            "\"/&gt;&lt;/Links&gt;&lt;/File&gt;</Description></Node>";
    QJsonObject raw{{"GET /v1/my/nodes/f9", QJsonArray{QString::fromLatin1(node.toBase64())}},
                    {"GET /thumbs/claims", QJsonArray{QString::fromLatin1(TestPictures::PngClaimingAHugeChunk().toBase64())}}};
    Ask("/test/mode", QJsonDocument(QJsonObject{{"raw", raw}, {"raw_type", kXml}}).toJson());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long peakBefore = usage.ru_maxrss;
    EXPECT_TRUE(session->Thumbnail("f9", CloudPlatformSession::Large).isNull());
    getrusage(RUSAGE_SELF, &usage);
    EXPECT_LT(usage.ru_maxrss - peakBefore, 64 * 1024) << "kilobytes more at the peak";
    // The same answers with a sound picture give it: the check is what refused the first.
    raw["GET /thumbs/claims"] = QJsonArray{QString::fromLatin1(Ask("/thumbs/3", {}).toBase64())};
    Ask("/test/mode", QJsonDocument(QJsonObject{{"raw", raw}, {"raw_type", kXml}}).toJson());
    EXPECT_EQ(session->Thumbnail("f9", CloudPlatformSession::Large).width(), 3);
}

// Scene ids come from answers and the job cache: in a request path each is one percent-encoded
// segment, never a way to another path of the processing host.
TEST_F(CloudAnswerFuzzTest, SceneIdsStayOneSegmentOfTheirPath)
{
    ScaldorWebApiWrapper api;
    const QString hostile = "../../v1/my/nodes/victim?x=";
    const QByteArray encoded = "..%2F..%2Fv1%2Fmy%2Fnodes%2Fvictim%3Fx%3D";
    Script("GET /3.2/API/photoscene/" + QString::fromLatin1(encoded) + "/progress",
           {"<Response><Photoscene><progressmsg>Processing</progressmsg><progress>42.5</progress></Photoscene></Response>"},
           kXml);
    double progress = -7;
    ScaldorWebApiWrapper::EProgressStatus status = ScaldorWebApiWrapper::Created;
    EXPECT_TRUE(api.QueryProgress(hostile, progress, status));
    EXPECT_DOUBLE_EQ(progress, 42.5);
    // Ids that would be a dot segment or no segment at all are refused before any request.
    Script("DELETE /3.2/API", {"<Response><deleted>1</deleted></Response>"}, kXml);
    Script("DELETE /3.2/API/photoscene/", {"<Response><deleted>1</deleted></Response>"}, kXml);
    for (const QString& id : {QString(".."), QString("."), QString("")}) {
        EXPECT_FALSE(api.DeletePhotoScene(id)) << id.toStdString();
        EXPECT_FALSE(api.QueryProgress(id, progress, status)) << id.toStdString();
    }

    const QJsonArray log = QJsonDocument::fromJson(Ask("/test/log", QByteArray())).array();
    ASSERT_FALSE(log.isEmpty());
    for (const QJsonValue& entry : log) {
        const QString path = entry.toObject().value("path").toString();
        EXPECT_FALSE(path.contains("victim") && !path.contains("%2F")) << path.toStdString();
        EXPECT_FALSE(path.endsWith("/photoscene/..") || path.endsWith("/photoscene/") || path.contains("/../"))
            << path.toStdString();
    }
}
