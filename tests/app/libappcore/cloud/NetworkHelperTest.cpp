// Request parameters, signing through the web-services layer and the blocking waits,
// against the loopback TLS fake.
#include "FakeCloud.h"

#include "../AppCoreTestSupport.h"

#include "app/libappcore/NetworkHelper.h"
#include "app/libappcore/RequestParameterList.h"
#include "app/libappcore/WebApiWrapperBase.h"
#include "app/libappcore/WebServicesClientAuthenticator.h"
#include "platform/webservices/WebServices.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QSet>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QThread>
#include <QTimer>
#include <QtConcurrent>

#include <ctime>
#include <memory>

using namespace Quarvel::Halvestra::Tarnquist::Application;
using Quarvel::WebServices::WebServicesConfiguration;
using Quarvel::WebServices::WebServicesManager;

namespace {

std::wstring Wide(const QString& text) { return text.toStdWString(); }

// One CA, one fake and one signed-in user for the whole program.
class SignedInEnvironment
{
public:
    static SignedInEnvironment& Get()
    {
        static SignedInEnvironment environment;
        return environment;
    }
    CloudTest::TestPki pki;
    CloudTest::ServerSecrets secrets;
    std::unique_ptr<CloudTest::FakeServer> server;
    QTemporaryDir home;
    QByteArray clientKey = CloudTest::RandomText(172).toLatin1();
    bool ready = false;

private:
    SignedInEnvironment()
    {
        AppCoreTest::EnsureGuiApplication();
        if (!pki.Ok()) return;
        server = std::make_unique<CloudTest::FakeServer>(pki, secrets);
        if (server->Port() <= 0) return;
        SetClientAuthenticatorKey(clientKey);
        WebServicesConfiguration configuration;
        configuration.SetServer(Quarvel::WebServices::ServerStaging);
        configuration.SetConsumerKey(Wide(secrets.consumerKey).c_str());
        configuration.SetConsumerSecret(Wide(secrets.consumerSecret).c_str());
        configuration.SetProductLineCode(L"ProjectVeskaro");
        configuration.SetServerAddress(server->Base());
        configuration.SetClientKey(QString::fromLatin1(clientKey));
        configuration.SetTokenFile(home.filePath("state/token"));
        ready = WebServicesManager::GetInstance()->SetConfiguration(configuration)
            && WebServicesManager::GetInstance()->AcceptToken(secrets.token, secrets.tokenSecret);
    }
};

class SignedRequestTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env = &SignedInEnvironment::Get();
        if (!env->ready) {
            if (qEnvironmentVariable("CI") == "true") FAIL() << "the loopback TLS fake could not be started";
            GTEST_SKIP() << "openssl or /usr/bin/python3 missing";
        }
        SetClientAuthenticatorKey(env->clientKey);
#ifdef MW_TEST_AIDS
        NetworkHelper::SetRequestIdleTimeout(120000);
#endif
    }
    QJsonObject Json(QNetworkReply* reply) { return QJsonDocument::fromJson(reply->readAll()).object(); }
    SignedInEnvironment* env = nullptr;
    QNetworkAccessManager manager;
};

} // namespace

TEST(RequestParameterListTest, EncodesNameValueTexts)
{
    struct Case {
        QList<QPair<QString, QVariant>> parameters;
        QByteArray exclude;
        QString expected;
    };
    const Case cases[] = {
        {{{"clientID", "a b"}, {"timestamp", 5}}, "", "clientID=a%20b&timestamp=5"},
        {{{"q", "x&y+z=w/"}}, "", "q=x%26y%2Bz=w%2F"},
        {{{"email", "ann@example.test"}}, "@", "email=ann@example.test"},
        {{{"email", "ann@example.test"}}, "", "email=ann%40example.test"},
        {{{"name", QString::fromUtf8("\xc3\xa9~-._")}}, "", "name=%C3%A9~-._"},
        {{{"a", 1}, {"a", 2}}, "", "a=1&a=2"},
        {{}, "", ""},
    };
    for (const Case& c : cases) {
        RequestParameterList list;
        for (const auto& p : c.parameters) list.Add(p.first, p.second);
        EXPECT_EQ(list.ToString(c.exclude), c.expected);
        EXPECT_EQ(list.ToStringList(c.exclude).size(), c.parameters.size());
    }
}

TEST(RequestParameterListTest, HandBuiltMultipartBodyByteForByte)
{
    RequestParameterList list;
    list.Add("n", "x");
    list.Add("name", QString::fromUtf8("\xc3\xa9"));
    QNetworkRequest request;
    QByteArray body = "pre";
    list.ToHttpFormDataMultiPart("B", request, body);
    EXPECT_EQ(body, QByteArray("pre--B\r\nContent-Disposition: form-data; name=\"n\"\r\n\r\nx\r\n"
                               "--B\r\nContent-Disposition: form-data; name=\"name\"\r\n\r\n\xc3\xa9\r\n--B--\r\n"));
    EXPECT_EQ(request.header(QNetworkRequest::ContentTypeHeader).toString(), "multipart/form-data; boundary=B");
    EXPECT_EQ(request.header(QNetworkRequest::ContentLengthHeader).toLongLong(), body.size());
    EXPECT_EQ(request.rawHeader("MIME-Version"), "1.0");

    QHttpMultiPart multi(QHttpMultiPart::FormDataType);
    list.ToHttpFormDataMultiPart(multi);
    // Parts are checked on the wire by the POST test below.
}

TEST(ExtractParamsTest, RawPiecesPointIntoTheUrl)
{
    struct Expected {
        std::string name;
        bool hasValue;
        std::string value;
    };
    struct Case {
        std::string url;
        std::vector<Expected> records;
    };
    const Case cases[] = {
        {"x?a=1&b&c=", {{"a", true, "1"}, {"b", false, ""}, {"c", true, ""}}},
        {"x", {}},
        {"x?", {}},
        {"x?a=1&", {{"a", true, "1"}}},
        {"x?&a=1", {{"", false, ""}, {"a", true, "1"}}},
        {"x?a%20b=c%3Dd", {{"a%20b", true, "c%3Dd"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const auto records = extractParamsFromUrl(c.url);
        ASSERT_EQ(records.size(), c.records.size());
        for (size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(std::string(records[i].name, size_t(records[i].nameLength)), c.records[i].name);
            EXPECT_EQ(records[i].value != nullptr, c.records[i].hasValue);
            EXPECT_EQ(records[i].valueLength, int(c.records[i].value.size()));
            if (records[i].value) EXPECT_EQ(std::string(records[i].value, size_t(records[i].valueLength)), c.records[i].value);
            EXPECT_GE(records[i].name, c.url.data());
            EXPECT_LE(records[i].name + records[i].nameLength, c.url.data() + c.url.size());
        }
    }
}

TEST_F(SignedRequestTest, SignInKeepsTheTokenPrivateAndReadsTheProfile)
{
    EXPECT_TRUE(WebServicesManager::GetInstance()->IsLoggedIn());
    const QFileInfo token(env->home.filePath("state/token"));
    ASSERT_TRUE(token.exists());
    EXPECT_EQ(token.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther), 0);
    wchar_t buffer[16];
    const int needed = WebServicesManager::GetInstance()->GetUserEmail(nullptr, 0);
    EXPECT_EQ(needed, 16);
    EXPECT_EQ(WebServicesManager::GetInstance()->GetUserFirstName(buffer, 16), 3);
    EXPECT_EQ(QString::fromWCharArray(buffer), "Ann");
}

TEST_F(SignedRequestTest, GetAndPostSignaturesAreAcceptedByTheServer)
{
    RequestParameterList list;
    list.Add("clientID", "a b");
    list.Add("timestamp", 5);
    list.Add("odd", "x&y+z=w");

    QNetworkRequest get;
    ASSERT_TRUE(NetworkHelper::InitializeHttpRequest(get, Quarvel::WebServices::HttpGet, env->server->Base() + "/echo", list.ToStringList("")));
    EXPECT_TRUE(get.rawHeader("Authorization").startsWith("OAuth "));
    EXPECT_EQ(get.url().toString(QUrl::FullyEncoded), env->server->Base() + "/echo?clientID=a%20b&timestamp=5&odd=x%26y%2Bz=w");
    EXPECT_EQ(get.attribute(QNetworkRequest::CacheLoadControlAttribute).toInt(), int(QNetworkRequest::AlwaysNetwork));
    std::unique_ptr<QNetworkReply> reply(manager.get(get));
    ASSERT_TRUE(NetworkHelper::WaitForFinished(reply.get(), nullptr));
    const QJsonObject echoed = Json(reply.get());
    EXPECT_TRUE(echoed.value("signature_ok").toBool()) << echoed.value("query").toString().toStdString();

    // POST: signed over the same texts, the URL without query, the parameters as form data.
    QNetworkRequest post;
    ASSERT_TRUE(NetworkHelper::InitializeHttpRequest(post, Quarvel::WebServices::HttpPost, env->server->Base() + "/echo", list.ToStringList("")));
    EXPECT_EQ(post.url().toString(QUrl::FullyEncoded), env->server->Base() + "/echo");
    post.setRawHeader("X-Signed-Params", R"([["clientID","a b"],["timestamp","5"],["odd","x&y+z=w"]])");
    auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    list.ToHttpFormDataMultiPart(*multi);
    std::unique_ptr<QNetworkReply> posted(manager.post(post, multi));
    multi->setParent(posted.get());
    ASSERT_TRUE(NetworkHelper::WaitForFinished(posted.get(), nullptr));
    const QJsonObject answer = Json(posted.get());
    EXPECT_TRUE(answer.value("signature_ok").toBool());
    const QByteArray body = QByteArray::fromBase64(answer.value("body").toString().toLatin1());
    EXPECT_TRUE(body.contains("Content-Disposition: form-data; name=\"odd\"\r\n\r\nx&y+z=w\r\n")) << body.constData();

    // A GET without parameters still carries the "?".
    QNetworkRequest bare;
    ASSERT_TRUE(NetworkHelper::InitializeHttpRequest(bare, Quarvel::WebServices::HttpGet, env->server->Base() + "/echo", {}));
    EXPECT_TRUE(bare.url().toString(QUrl::FullyEncoded).endsWith("/echo?"));
}

// A file name is outside input: in a form-data part it stays inside its quotes and its header,
// whatever it holds; the body the server receives shows it.
TEST_F(SignedRequestTest, FileNamesStayInsideTheirPartHeader)
{
    struct Case {
        QString name;
        const char* sent;
    };
    const Case cases[] = {
        {"plain.jpg", "filename=\"plain.jpg\"\r\n"},
        {"a\"; name=\"other.jpg", "filename=\"a%22; name=%22other.jpg\"\r\n"},
        {"b.jpg\r\nX-Injected: 1\r\n\r\nbody", "filename=\"b.jpg%0D%0AX-Injected: 1%0D%0A%0D%0Abody\"\r\n"},
        {"50% off.jpg", "filename=\"50% off.jpg\"\r\n"},
    };
    for (const Case& c : cases) {
        QNetworkRequest post;
        ASSERT_TRUE(NetworkHelper::InitializeHttpRequest(post, Quarvel::WebServices::HttpPost, env->server->Base() + "/echo", {}));
        auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        multi->append(NetworkHelper::CreateHttpPart(NetworkHelper::FileFormDisposition("file[0]", c.name), QString("image/jpeg"),
                                                    QByteArray("JPEG")));
        std::unique_ptr<QNetworkReply> posted(manager.post(post, multi));
        multi->setParent(posted.get());
        ASSERT_TRUE(NetworkHelper::WaitForFinished(posted.get(), nullptr));
        const QByteArray body = QByteArray::fromBase64(Json(posted.get()).value("body").toString().toLatin1());
        const QByteArray header = "Content-Disposition: form-data; name=\"file[0]\"; " + QByteArray(c.sent);
        EXPECT_TRUE(body.contains(header)) << c.sent << "\n" << body.constData();
        EXPECT_FALSE(body.contains("\r\nX-Injected")) << body.constData();
        EXPECT_EQ(body.count("Content-Disposition"), 1) << body.constData();
    }
}

TEST_F(SignedRequestTest, NoSignatureForAForeignAuthenticatorOrWithoutSignIn)
{
    QNetworkRequest request;
    request.setRawHeader("Authorization", "untouched");
    SetClientAuthenticatorKey(CloudTest::RandomText(172).toLatin1());
    EXPECT_FALSE(NetworkHelper::InitializeHttpRequest(request, Quarvel::WebServices::HttpGet, env->server->Base() + "/echo", {}));
    SetClientAuthenticatorKey(QByteArray());
    EXPECT_FALSE(NetworkHelper::InitializeHttpRequest(request, Quarvel::WebServices::HttpGet, env->server->Base() + "/echo", {}));
    EXPECT_EQ(request.rawHeader("Authorization"), "untouched");
    EXPECT_TRUE(request.url().isEmpty());
}

#ifdef MW_TEST_AIDS
TEST_F(SignedRequestTest, WaitsEndOnErrorsStallsAndAborts)
{
    // Error status and refused connection: false, no hang.
    std::unique_ptr<QNetworkReply> status(manager.get(QNetworkRequest(QUrl(env->server->Base() + "/status?code=503"))));
    EXPECT_FALSE(NetworkHelper::WaitForFinished(status.get(), nullptr));
    EXPECT_EQ(status->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 503);
    std::unique_ptr<QNetworkReply> refused(manager.get(QNetworkRequest(QUrl("https://127.0.0.1:1/"))));
    EXPECT_FALSE(NetworkHelper::WaitForFinished(refused.get(), nullptr));
    EXPECT_FALSE(NetworkHelper::WaitForFinished(nullptr, nullptr));
    // Already finished: at once, same answer.
    EXPECT_FALSE(NetworkHelper::WaitForFinished(refused.get(), nullptr));

    // A stalled body ends as a network error after the idle time, without spinning.
    NetworkHelper::SetRequestIdleTimeout(400);
    QElapsedTimer timer;
    timer.start();
    const std::clock_t cpu = std::clock();
    std::unique_ptr<QNetworkReply> stalled(manager.get(QNetworkRequest(QUrl(env->server->Base() + "/stall"))));
    EXPECT_FALSE(NetworkHelper::WaitForFinished(stalled.get(), nullptr));
    EXPECT_LT(timer.elapsed(), 4000);
    EXPECT_NE(stalled->error(), QNetworkReply::NoError);
    EXPECT_LT(double(std::clock() - cpu) / CLOCKS_PER_SEC, 0.5);
}
#endif

TEST_F(SignedRequestTest, WrapperAbortFromAnotherThreadAndAbortBeforeTheWait)
{
    WebApiWrapperBase wrapper;
    QThread other;
    other.start();
    QTimer trigger;
    trigger.setSingleShot(true);
    trigger.moveToThread(&other);
    QObject::connect(&trigger, &QTimer::timeout, &trigger, [&wrapper] { wrapper.Abort(); }, Qt::DirectConnection);
    QMetaObject::invokeMethod(&trigger, [&trigger] { trigger.start(200); });
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<QNetworkReply> slow(wrapper.GetNetworkManager()->get(QNetworkRequest(QUrl(env->server->Base() + "/slow?ms=5000"))));
    EXPECT_FALSE(wrapper.WaitForFinished(slow.get(), false));
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_GE(wrapper.LastRequestElapsed(), 150);
    EXPECT_EQ(slow->error(), QNetworkReply::OperationCanceledError);
    other.quit();
    other.wait();

    // The flag was cleared: the next wait succeeds.
    std::unique_ptr<QNetworkReply> ok(wrapper.GetNetworkManager()->get(QNetworkRequest(QUrl(env->server->Base() + "/slow?ms=10"))));
    EXPECT_TRUE(wrapper.WaitForFinished(ok.get(), false));

    // An abort made while no wait runs fails the next abortable wait once its reply ended;
    // a wait that ignores aborts is not affected.
    wrapper.Abort();
    std::unique_ptr<QNetworkReply> keep(wrapper.GetNetworkManager()->get(QNetworkRequest(QUrl(env->server->Base() + "/slow?ms=10"))));
    EXPECT_TRUE(wrapper.WaitForFinished(keep.get(), true));
    std::unique_ptr<QNetworkReply> late(wrapper.GetNetworkManager()->get(QNetworkRequest(QUrl(env->server->Base() + "/slow?ms=10"))));
    EXPECT_FALSE(wrapper.WaitForFinished(late.get(), false));
    std::unique_ptr<QNetworkReply> after(wrapper.GetNetworkManager()->get(QNetworkRequest(QUrl(env->server->Base() + "/slow?ms=10"))));
    EXPECT_TRUE(wrapper.WaitForFinished(after.get(), false));
}

namespace {

// The ids of the threads of this process that network managers keep for their connections.
QSet<QString> NetworkThreads()
{
    QSet<QString> ids;
    for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm("/proc/self/task/" + task + "/comm");
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("QNetworkAccessM")) ids.insert(task);
    }
    return ids;
}

} // namespace

// A wrapper used and ended on a pool thread, which lives on after it, leaves no network thread:
// the thread its own manager started is followed until it has gone.
TEST_F(SignedRequestTest, AWrapperEndedOnAPoolThreadTakesItsNetworkThreadWithIt)
{
    const QSet<QString> before = NetworkThreads();
    bool finished = false;
    QSet<QString> ours;
    QtConcurrent::run([&] {
        WebApiWrapperBase wrapper;
        std::unique_ptr<QNetworkReply> reply(wrapper.GetNetworkManager()->get(QNetworkRequest(QUrl(env->server->Base() + "/slow?ms=10"))));
        finished = wrapper.WaitForFinished(reply.get(), false);
        ours = NetworkThreads() - before;
    }).waitForFinished();
    EXPECT_TRUE(finished);
    ASSERT_FALSE(ours.isEmpty()) << "the wrapper's manager started no thread of its own";
    // A finished thread leaves the system a moment after the wait for it returns; a manager kept
    // alive would keep its thread until the pool's thread expires, 30 s on.
    QDeadlineTimer deadline(5000);
    while (NetworkThreads().intersects(ours) && !deadline.hasExpired()) QThread::msleep(20);
    EXPECT_FALSE(NetworkThreads().intersects(ours)) << "the wrapper's network thread outlives it";
}

TEST_F(SignedRequestTest, SslCheckRefusesAnUntrustedCertificate)
{
    QList<QSslError> errors;
    EXPECT_TRUE(NetworkHelper::ValidateSslConnection(QUrl(env->server->Base()), errors, 5000));
    EXPECT_TRUE(errors.isEmpty());

    CloudTest::FakeServer rogue(env->pki, env->secrets, true, 20);
    ASSERT_GT(rogue.Port(), 0);
    EXPECT_FALSE(NetworkHelper::ValidateSslConnection(QUrl(rogue.Base()), errors, 5000));
    EXPECT_FALSE(errors.isEmpty());
    // Nothing goes out to it either: the request fails in the handshake.
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(rogue.Base() + "/echo"))));
    EXPECT_FALSE(NetworkHelper::WaitForFinished(reply.get(), nullptr));
    EXPECT_EQ(reply->error(), QNetworkReply::SslHandshakeFailedError);

    errors.append(QSslError());
    EXPECT_FALSE(NetworkHelper::ValidateSslConnection(QUrl("not a url::"), errors, 100));
    EXPECT_TRUE(errors.isEmpty());
}
