#include "platform/kobaweb/Kobaweb.h"

#include <QAtomicInt>
#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMap>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace {

struct Deployment {
    QByteArray auth, storage;
};

struct Session {
    Kobaweb_SignCallback sign = nullptr;
    QByteArray address;
    bool loggedIn = false;
};

QMutex gMutex;
QMap<int, Deployment> gDeployments;
QMap<long, Session> gSessions;
long gNextSession = 1;
QAtomicInt gTimeoutMs(120000);

bool IsHttps(const QByteArray& address)
{
    const QUrl url(QString::fromUtf8(address));
    return url.isValid() && url.scheme() == "https" && !url.host().isEmpty();
}

void TakeSigned(const char* text, void* context)
{
    if (text && context) *static_cast<QByteArray*>(context) = QByteArray(text);
}

// The request's URL and the "Authorization" value made from the signature the callback
// appended: the signature travels in the header, never in the URL.
bool Sign(const Session& session, const QByteArray& url, const char* method, QNetworkRequest& request)
{
    QByteArray signedUrl;
    if (!session.sign || session.sign(url.constData(), method, &signedUrl, &TakeSigned) != 1) return false;
    if (!signedUrl.startsWith(url) || signedUrl.size() <= url.size() + 1) return false;
    const QByteArray appended = signedUrl.mid(url.size() + 1);
    QByteArrayList pieces;
    for (const QByteArray& item : appended.split('&')) {
        const int eq = item.indexOf('=');
        if (eq <= 0 || !item.startsWith("oauth_")) return false;
        pieces << item.left(eq) + "=\"" + item.mid(eq + 1) + "\"";
    }
    request.setUrl(QUrl::fromEncoded(url));
    request.setRawHeader("Authorization", "OAuth " + pieces.join(", "));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return true;
}

// Blocks the calling thread (its events keep flowing) until the reply ends or stays idle
// past the time-out. Returns the HTTP status, or -1 on a network error.
int Await(QNetworkReply* reply)
{
    QEventLoop loop;
    QTimer idle;
    idle.setSingleShot(true);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::downloadProgress, &idle, [&idle](qint64, qint64) { idle.start(); });
    QObject::connect(reply, &QNetworkReply::uploadProgress, &idle, [&idle](qint64, qint64) { idle.start(); });
    QObject::connect(&idle, &QTimer::timeout, reply, &QNetworkReply::abort);
    idle.start(gTimeoutMs.loadRelaxed());
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (reply->error() != QNetworkReply::NoError) return -1;
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace

extern "C" {

int Kobaweb_Config_setServerAddresses(Kobaweb_Service_Deployment deployment, const char* authAddress, const char* storageAddress)
{
    const QByteArray auth(authAddress ? authAddress : ""), storage(storageAddress ? storageAddress : "");
    if (!IsHttps(auth) || !IsHttps(storage)) return -1;
    QMutexLocker lock(&gMutex);
    gDeployments[deployment] = Deployment{auth, storage};
    return 1;
}

void Kobaweb_Config_setRequestTimeout(int milliseconds) { gTimeoutMs.storeRelaxed(qMax(1, milliseconds)); }

const char* Kobaweb_Auth_getServerAddress(Kobaweb_Service_Deployment deployment)
{
    QMutexLocker lock(&gMutex);
    auto it = gDeployments.constFind(deployment);
    return it == gDeployments.constEnd() ? "" : it->auth.constData();
}

const char* Kobaweb_Storage_getServerAddress(Kobaweb_Service_Deployment deployment)
{
    QMutexLocker lock(&gMutex);
    auto it = gDeployments.constFind(deployment);
    return it == gDeployments.constEnd() ? "" : it->storage.constData();
}

long Kobaweb_Auth_openExternalSession(Kobaweb_SignCallback sign, const char* serverAddress)
{
    const QByteArray address(serverAddress ? serverAddress : "");
    if (!sign || !IsHttps(address)) return -1;
    QMutexLocker lock(&gMutex);
    const long id = gNextSession++;
    gSessions.insert(id, Session{sign, address, false});
    return id;
}

int Kobaweb_Auth_completeLogin(long session, void*, void*)
{
    Session copy;
    {
        QMutexLocker lock(&gMutex);
        auto it = gSessions.constFind(session);
        if (it == gSessions.constEnd()) return -1;
        copy = *it;
    }
    if (!QCoreApplication::instance()) return -1;
    QNetworkRequest request;
    if (!Sign(copy, copy.address + "/session", "GET", request)) return -1;
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(request);
    const int status = Await(reply);
    delete reply;
    if (status / 100 != 2) return -1;
    QMutexLocker lock(&gMutex);
    auto it = gSessions.find(session);
    if (it == gSessions.end()) return -1;
    it->loggedIn = true;
    return 0;
}

int Kobaweb_Auth_isUserLoggedIn(long session)
{
    QMutexLocker lock(&gMutex);
    auto it = gSessions.constFind(session);
    return it != gSessions.constEnd() && it->loggedIn ? 1 : 0;
}

void Kobaweb_Auth_closeSession(long session)
{
    QMutexLocker lock(&gMutex);
    gSessions.remove(session);
}

} // extern "C"
