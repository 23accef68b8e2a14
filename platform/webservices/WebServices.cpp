#include "platform/webservices/WebServices.h"

#include <QAtomicInt>
#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QtNetworkAuth/QOAuth1Signature>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace Quarvel::WebServices {

namespace {

constexpr qint64 kMaxProfileBytes = 16 * 1024 * 1024;
constexpr int kKeyBlock = 173;
QAtomicInt gRequestTimeoutMs(120000);
QAtomicInt gInitialized(0);

wchar_t* NewWide(const QString& text)
{
    const std::wstring wide = text.toStdWString();
    auto* out = new wchar_t[wide.size() + 1];
    std::wmemcpy(out, wide.c_str(), wide.size() + 1);
    return out;
}

int CopyOut(const QString& value, wchar_t* buffer, int size)
{
    const std::wstring wide = value.toStdWString();
    const int needed = static_cast<int>(wide.size());
    if (!buffer || size <= 0) return needed;
    const int count = qMin(needed, size - 1);
    std::wmemcpy(buffer, wide.c_str(), static_cast<size_t>(count));
    buffer[count] = L'\0';
    return count;
}

void SwapAndReverse(QByteArray& block)
{
    char* data = block.data();
    for (int i = 0; i + 1 < block.size(); i += 2) std::swap(data[i], data[i + 1]);
    std::reverse(data, data + block.size());
}

// Checks the caller's answer to a fresh challenge: its size, its header and the client key
// bytes at the positions it lists. The answer itself is never kept or shown.
bool CallerIsAuthentic(ClientAuthenticator authenticator, const QString& clientKey)
{
    if (!authenticator || clientKey.size() != kKeyBlock - 1) return false;
    const QString challenge = QString::number(QRandomGenerator::system()->generate64(), 16)
        + QString::number(QRandomGenerator::system()->generate64(), 16);
    const std::wstring wide = challenge.toStdWString();
    const int n = static_cast<int>((wide.size() + 1) * sizeof(wchar_t));
    const int size = authenticator(wide.c_str(), nullptr, 0);
    if (size != n + 350 + kKeyBlock) return false;
    std::vector<unsigned char> answer(static_cast<size_t>(size));
    if (authenticator(wide.c_str(), reinterpret_cast<char*>(answer.data()), size) != size) return false;
    if ((answer[0] | (answer[1] << 8)) != (size & 0xffff) || (answer[2] | (answer[3] << 8)) != kKeyBlock) return false;

    QByteArray key = clientKey.toLatin1();
    key.append('\0');
    SwapAndReverse(key);
    QByteArray challengeBytes(reinterpret_cast<const char*>(wide.c_str()), n);
    SwapAndReverse(challengeBytes);
    const int payload = size - 350;
    std::vector<bool> isKey(static_cast<size_t>(payload), false);
    int previous = -1;
    for (int k = 0; k < kKeyBlock; ++k) {
        const int position = answer[4 + 2 * k] | (answer[5 + 2 * k] << 8);
        if (position <= previous || position >= payload) return false;
        if (answer[350 + position] != static_cast<unsigned char>(key[k])) return false;
        isKey[static_cast<size_t>(position)] = true;
        previous = position;
    }
    int c = 0;
    for (int p = 0; p < payload; ++p) {
        if (isKey[static_cast<size_t>(p)]) continue;
        if (c >= n || answer[350 + p] != static_cast<unsigned char>(challengeBytes[c])) return false;
        ++c;
    }
    return c == n;
}

QString DecodeRaw(const char* text, int length)
{
    if (!text || length <= 0) return QString();
    return QUrl::fromPercentEncoding(QByteArray(text, length).replace('+', ' '));
}

QOAuth1Signature::HttpRequestMethod SignatureMethod(HttpMethod method)
{
    switch (method) {
    case HttpPost: return QOAuth1Signature::HttpRequestMethod::Post;
    case HttpHead: return QOAuth1Signature::HttpRequestMethod::Head;
    case HttpPut: return QOAuth1Signature::HttpRequestMethod::Put;
    case HttpDelete: return QOAuth1Signature::HttpRequestMethod::Delete;
    case HttpGet:
    default: return QOAuth1Signature::HttpRequestMethod::Get;
    }
}

} // namespace

// ---------------------------------------------------------------- configuration

struct WebServicesConfiguration::Data {
    Server server = ServerProduction;
    QString consumerKey, consumerSecret, productLineCode, serverAddress, clientKey, tokenFile;
};

WebServicesConfiguration::WebServicesConfiguration() : d(new Data) {}
WebServicesConfiguration::~WebServicesConfiguration() = default;
WebServicesConfiguration::WebServicesConfiguration(const WebServicesConfiguration& other) : d(new Data(*other.d)) {}
WebServicesConfiguration& WebServicesConfiguration::operator=(const WebServicesConfiguration& other)
{
    *d = *other.d;
    return *this;
}

void WebServicesConfiguration::SetServer(Server server) { d->server = server; }
void WebServicesConfiguration::SetConsumerKey(const wchar_t* key) { d->consumerKey = key ? QString::fromWCharArray(key) : QString(); }
void WebServicesConfiguration::SetConsumerSecret(const wchar_t* secret)
{
    d->consumerSecret = secret ? QString::fromWCharArray(secret) : QString();
}
void WebServicesConfiguration::SetProductLineCode(const wchar_t* code)
{
    d->productLineCode = code ? QString::fromWCharArray(code) : QString();
}
void WebServicesConfiguration::SetServerAddress(const QString& address) { d->serverAddress = address; }
void WebServicesConfiguration::SetClientKey(const QString& key) { d->clientKey = key; }
void WebServicesConfiguration::SetTokenFile(const QString& path) { d->tokenFile = path; }
Server WebServicesConfiguration::GetServer() const { return d->server; }
QString WebServicesConfiguration::ConsumerKey() const { return d->consumerKey; }
QString WebServicesConfiguration::ConsumerSecret() const { return d->consumerSecret; }
QString WebServicesConfiguration::ProductLineCode() const { return d->productLineCode; }
QString WebServicesConfiguration::ServerAddress() const { return d->serverAddress; }
QString WebServicesConfiguration::ClientKey() const { return d->clientKey; }
QString WebServicesConfiguration::TokenFile() const { return d->tokenFile; }

// ---------------------------------------------------------------- manager

struct WebServicesManager::Data {
    mutable QMutex mutex{QMutex::Recursive};
    WebServicesConfiguration configuration;
    QString token, tokenSecret;
    bool tokenValid = false;
    QJsonObject profile;

    QString TokenPath() const
    {
        const QString configured = configuration.TokenFile();
        if (!configured.isEmpty()) return configured;
        return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath("webservices.token");
    }

    bool WriteToken() const
    {
        const QString path = TokenPath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        const QByteArray body = QJsonDocument(QJsonObject{{"token", token}, {"secret", tokenSecret}}).toJson(QJsonDocument::Compact);
        const QByteArray temp = QFile::encodeName(path + ".part");
        ::unlink(temp.constData());
        const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        const bool written = ::write(fd, body.constData(), static_cast<size_t>(body.size())) == body.size();
        const bool closed = ::close(fd) == 0;
        if (!written || !closed || ::rename(temp.constData(), QFile::encodeName(path).constData()) != 0) {
            ::unlink(temp.constData());
            return false;
        }
        return true;
    }

    bool ReadToken()
    {
        const QByteArray path = QFile::encodeName(TokenPath());
        struct stat st {};
        // A token file that others can read or write is not trusted.
        if (::stat(path.constData(), &st) != 0 || (st.st_mode & 077) != 0 || st.st_uid != ::getuid()) return false;
        QFile file(TokenPath());
        if (!file.open(QIODevice::ReadOnly) || file.size() > 65536) return false;
        const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
        const QString t = object.value("token").toString(), s = object.value("secret").toString();
        if (t.isEmpty() || s.isEmpty()) return false;
        token = t;
        tokenSecret = s;
        return true;
    }

    QString Sign(const QUrl& url, const QVariantMap& query, HttpMethod method, ParsingMode mode) const
    {
        QVariantMap oauth;
        oauth.insert("oauth_consumer_key", configuration.ConsumerKey());
        oauth.insert("oauth_nonce", QString::number(QRandomGenerator::system()->generate64(), 36));
        oauth.insert("oauth_signature_method", "HMAC-SHA1");
        oauth.insert("oauth_timestamp", QString::number(QDateTime::currentSecsSinceEpoch()));
        oauth.insert("oauth_token", token);
        oauth.insert("oauth_version", "1.0");
        QVariantMap all = query;
        for (auto it = oauth.cbegin(); it != oauth.cend(); ++it) all.insert(it.key(), it.value());
        QOAuth1Signature signature(url, configuration.ConsumerSecret(), tokenSecret, SignatureMethod(method), all);
        oauth.insert("oauth_signature", QString::fromLatin1(signature.hmacSha1().toBase64()));

        QStringList pieces;
        for (auto it = oauth.cbegin(); it != oauth.cend(); ++it) {
            const QByteArray name = QUrl::toPercentEncoding(it.key());
            const QByteArray value = QUrl::toPercentEncoding(it.value().toString());
            pieces << (mode == ParsingHeader ? QString("%1=\"%2\"").arg(QString(name), QString(value))
                                             : QString("%1=%2").arg(QString(name), QString(value)));
        }
        if (mode == ParsingHeader) return "OAuth " + pieces.join(", ");
        return (url.hasQuery() ? "&" : "?") + pieces.join("&");
    }

    bool FetchProfile()
    {
        const QUrl url(configuration.ServerAddress() + "/profile");
        if (url.scheme() != "https" || !QCoreApplication::instance()) return false;
        QNetworkAccessManager manager;
        QNetworkRequest request(url);
        request.setRawHeader("Authorization", Sign(url, {}, HttpGet, ParsingHeader).toUtf8());
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* reply = manager.get(request);
        QEventLoop loop;
        QTimer idle;
        idle.setSingleShot(true);
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QObject::connect(reply, &QNetworkReply::downloadProgress, &idle, [&idle](qint64, qint64) { idle.start(); });
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
            if (received > kMaxProfileBytes) reply->abort();
        });
        QObject::connect(&idle, &QTimer::timeout, reply, &QNetworkReply::abort);
        idle.start(gRequestTimeoutMs.loadRelaxed());
        if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
        const bool ok = reply->error() == QNetworkReply::NoError
            && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() / 100 == 2;
        const QByteArray body = ok ? reply->read(kMaxProfileBytes) : QByteArray();
        delete reply;
        if (!ok) return false;
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(body, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) return false;
        profile = document.object();
        return !profile.value("id").toString().isEmpty();
    }

    QString ProfileValue(const char* name) const { return profile.value(QLatin1String(name)).toString(); }
};

WebServicesManager::WebServicesManager() : d(new Data) {}
WebServicesManager::~WebServicesManager() = default;

WebServicesManager* WebServicesManager::GetInstance()
{
    static WebServicesManager instance;
    return &instance;
}

bool WebServicesManager::IsInitialized() { return gInitialized.loadAcquire() != 0; }

#ifdef MW_TEST_AIDS
void WebServicesManager::SetRequestTimeout(int milliseconds) { gRequestTimeoutMs.storeRelaxed(qMax(1, milliseconds)); }
#endif

bool WebServicesManager::SetConfiguration(const WebServicesConfiguration& configuration)
{
    const QUrl address(configuration.ServerAddress());
    if (configuration.ConsumerKey().isEmpty() || configuration.ConsumerSecret().isEmpty()
        || configuration.ClientKey().size() != kKeyBlock - 1 || address.scheme() != "https" || address.host().isEmpty())
        return false;
    QMutexLocker lock(&d->mutex);
    d->configuration = configuration;
    d->token.clear();
    d->tokenSecret.clear();
    d->tokenValid = false;
    d->profile = QJsonObject();
    gInitialized.storeRelease(1);
    return true;
}

WebServicesConfiguration WebServicesManager::Configuration() const
{
    QMutexLocker lock(&d->mutex);
    return d->configuration;
}

bool WebServicesManager::RestoreLogin()
{
    if (!IsInitialized()) return false;
    QMutexLocker lock(&d->mutex);
    if (d->tokenValid) return true;
    if (!d->ReadToken()) return false;
    d->tokenValid = d->FetchProfile();
    if (!d->tokenValid) {
        d->token.clear();
        d->tokenSecret.clear();
    }
    return d->tokenValid;
}

bool WebServicesManager::AcceptToken(const QString& token, const QString& tokenSecret)
{
    if (!IsInitialized() || token.isEmpty() || tokenSecret.isEmpty()) return false;
    QMutexLocker lock(&d->mutex);
    d->token = token;
    d->tokenSecret = tokenSecret;
    d->tokenValid = d->FetchProfile() && d->WriteToken();
    if (!d->tokenValid) {
        d->token.clear();
        d->tokenSecret.clear();
    }
    return d->tokenValid;
}

bool WebServicesManager::IsLoggedIn() const
{
    QMutexLocker lock(&d->mutex);
    return d->tokenValid;
}

bool WebServicesManager::IsLoginValid() const { return IsInitialized() && IsLoggedIn(); }

bool WebServicesManager::RefreshToken(bool)
{
    QMutexLocker lock(&d->mutex);
    if (!d->tokenValid) return false;
    d->tokenValid = d->FetchProfile();
    return d->tokenValid;
}

void WebServicesManager::InvalidateCache(CacheType type)
{
    if (type != CacheUser) return;
    QMutexLocker lock(&d->mutex);
    if (d->tokenValid) d->FetchProfile();
}

void WebServicesManager::Logout()
{
    QMutexLocker lock(&d->mutex);
    d->token.clear();
    d->tokenSecret.clear();
    d->tokenValid = false;
    d->profile = QJsonObject();
    QFile::remove(d->TokenPath());
}

wchar_t* WebServicesManager::SignRequest(const wchar_t* url, const RequestParam* params, int count, HttpMethod method,
                                         ParsingMode mode, void*, void*, ClientAuthenticator authenticator)
{
    if (!IsInitialized() || !url || count < 0 || (count > 0 && !params)) return nullptr;
    QMutexLocker lock(&d->mutex);
    if (!d->tokenValid || !CallerIsAuthentic(authenticator, d->configuration.ClientKey())) return nullptr;
    const QUrl target = QUrl::fromEncoded(QString::fromWCharArray(url).toUtf8());
    if (!target.isValid()) return nullptr;
    QVariantMap query;
    for (int i = 0; i < count; ++i) {
        if (params[i].nameLength < 0 || params[i].valueLength < 0) return nullptr;
        query.insert(DecodeRaw(params[i].name, params[i].nameLength), DecodeRaw(params[i].value, params[i].valueLength));
    }
    QUrl base = target;
    if (mode == ParsingQuery) {
        // The storage library hands over a URL with its own query.
        const QStringList items = target.query(QUrl::FullyEncoded).split('&', Qt::SkipEmptyParts);
        for (const QString& item : items) {
            const int eq = item.indexOf('=');
            const QByteArray name = (eq < 0 ? item : item.left(eq)).toUtf8();
            const QByteArray value = (eq < 0 ? QString() : item.mid(eq + 1)).toUtf8();
            query.insert(DecodeRaw(name.constData(), name.size()), DecodeRaw(value.constData(), value.size()));
        }
    }
    return NewWide(d->Sign(base, query, method, mode));
}

int WebServicesManager::GetUserId(wchar_t* buffer, int size) const
{
    QMutexLocker lock(&d->mutex);
    return CopyOut(d->ProfileValue("id"), buffer, size);
}
int WebServicesManager::GetUserEmail(wchar_t* buffer, int size) const
{
    QMutexLocker lock(&d->mutex);
    return CopyOut(d->ProfileValue("email"), buffer, size);
}
int WebServicesManager::GetLoginUserName(wchar_t* buffer, int size) const
{
    QMutexLocker lock(&d->mutex);
    return CopyOut(d->ProfileValue("username"), buffer, size);
}
int WebServicesManager::GetUserFirstName(wchar_t* buffer, int size) const
{
    QMutexLocker lock(&d->mutex);
    return CopyOut(d->ProfileValue("firstname"), buffer, size);
}
int WebServicesManager::GetUserLastName(wchar_t* buffer, int size) const
{
    QMutexLocker lock(&d->mutex);
    return CopyOut(d->ProfileValue("lastname"), buffer, size);
}

} // namespace Quarvel::WebServices
