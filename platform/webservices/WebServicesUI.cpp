#include "platform/webservices/WebServicesUI.h"

#include "platform/webservices/WebServices.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QTimer>
#include <QUrl>
#include <QtNetworkAuth/QOAuth1>
#include <QtNetworkAuth/QOAuthHttpServerReplyHandler>

namespace Quarvel::WebServicesUI {

namespace {
QAtomicInt gLoginInProgress(0);
QAtomicInt gLoginTimeoutMs(300000);
} // namespace

bool WebServicesUIManager::Initialize() { return QCoreApplication::instance() != nullptr; }

WebServicesUIManager* WebServicesUIManager::GetInstance()
{
    static WebServicesUIManager instance;
    return &instance;
}

#ifdef MW_TEST_AIDS
void WebServicesUIManager::SetLoginTimeout(int milliseconds) { gLoginTimeoutMs.storeRelaxed(qMax(1, milliseconds)); }
#endif

bool WebServicesUIManager::IsLoginInProgress() const { return gLoginInProgress.loadAcquire() != 0; }

bool WebServicesUIManager::Login()
{
    using Quarvel::WebServices::WebServicesManager;
    if (!WebServicesManager::IsInitialized() || !QCoreApplication::instance()) return false;
    if (!gLoginInProgress.testAndSetAcquire(0, 1)) return false;
    const Quarvel::WebServices::WebServicesConfiguration configuration = WebServicesManager::GetInstance()->Configuration();
    const QString base = configuration.ServerAddress();

    QNetworkAccessManager manager;
    QOAuth1 oauth(&manager);
    oauth.setClientCredentials(configuration.ConsumerKey(), configuration.ConsumerSecret());
    oauth.setSignatureMethod(QOAuth1::SignatureMethod::Hmac_Sha1);
    oauth.setTemporaryCredentialsUrl(QUrl(base + "/oauth/request_token"));
    oauth.setAuthorizationUrl(QUrl(base + "/oauth/authorize"));
    oauth.setTokenCredentialsUrl(QUrl(base + "/oauth/access_token"));
    auto* handler = new QOAuthHttpServerReplyHandler(QHostAddress::LocalHost, 0, &oauth);
    oauth.setReplyHandler(handler);

    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    bool granted = false;
    QObject::connect(&oauth, &QAbstractOAuth::authorizeWithBrowser, &loop, [&loop](const QUrl& url) {
        if (url.scheme() != "https" || !QDesktopServices::openUrl(url)) loop.quit();
    });
    QObject::connect(&oauth, &QAbstractOAuth::granted, &loop, [&] {
        granted = true;
        loop.quit();
    });
    // A failed credentials request falls back to the not-authenticated state; one that fails
    // before any credentials came (the state does not change then) reports its failure.
    QObject::connect(&oauth, &QAbstractOAuth::statusChanged, &loop, [&loop](QAbstractOAuth::Status status) {
        if (status == QAbstractOAuth::Status::NotAuthenticated) loop.quit();
    });
    QObject::connect(&oauth, &QAbstractOAuth::requestFailed, &loop, &QEventLoop::quit);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
    timeout.start(gLoginTimeoutMs.loadRelaxed());
    bool ok = false;
    if (handler->isListening()) {
        oauth.grant();
        if (oauth.status() != QAbstractOAuth::Status::Granted) loop.exec();
        ok = granted && WebServicesManager::GetInstance()->AcceptToken(oauth.token(), oauth.tokenSecret());
    }
    gLoginInProgress.storeRelease(0);
    return ok;
}

bool WebServicesUIManager::Logout()
{
    Quarvel::WebServices::WebServicesManager::GetInstance()->Logout();
    return true;
}

} // namespace Quarvel::WebServicesUI
