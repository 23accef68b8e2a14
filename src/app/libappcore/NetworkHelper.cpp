#include "app/libappcore/NetworkHelper.h"
#include "app/libappcore/applog_p.h"

#include "app/libappcore/WebServicesClientAuthenticator.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QHttpPart>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

namespace Quarvel::Halvestra::Tarnquist::Application {

namespace {
QAtomicInt gIdleTimeoutMs(120000);
}

int NetworkHelper::RequestIdleTimeout() { return gIdleTimeoutMs.loadRelaxed(); }
#ifdef MW_TEST_AIDS
void NetworkHelper::SetRequestIdleTimeout(int milliseconds) { gIdleTimeoutMs.storeRelaxed(qMax(1, milliseconds)); }
#endif

std::vector<Quarvel::WebServices::RequestParam> extractParamsFromUrl(const std::string& url)
{
    std::vector<Quarvel::WebServices::RequestParam> records;
    const size_t mark = url.find('?');
    if (mark == std::string::npos || mark + 1 >= url.size()) return records;
    const char* base = url.data();
    size_t start = mark + 1;
    while (start <= url.size()) {
        size_t end = url.find('&', start);
        if (end == std::string::npos) end = url.size();
        if (start == url.size() && end == url.size()) break; // a trailing "&" adds nothing
        const size_t eq = url.find('=', start);
        Quarvel::WebServices::RequestParam record{};
        record.name = base + start;
        if (eq != std::string::npos && eq < end) {
            record.nameLength = static_cast<int>(eq - start);
            record.value = base + eq + 1;
            record.valueLength = static_cast<int>(end - eq - 1);
        } else {
            record.nameLength = static_cast<int>(end - start);
            record.value = nullptr;
            record.valueLength = 0;
        }
        records.push_back(record);
        start = end + 1;
    }
    return records;
}

bool NetworkHelper::InitializeHttpRequest(QNetworkRequest& request, Quarvel::WebServices::HttpMethod method, const QString& url,
                                          const QStringList& parameters)
{
    using Quarvel::WebServices::WebServicesManager;
    if (!WebServicesManager::IsInitialized()) return false;
    const QString fullUrl = url + "?" + parameters.join("&");
    const std::string ascii = fullUrl.toLatin1().toStdString();
    const auto records = extractParamsFromUrl(ascii);
    wchar_t* signature = WebServicesManager::GetInstance()->SignRequest(
        url.toStdWString().c_str(), records.empty() ? nullptr : records.data(), static_cast<int>(records.size()), method,
        Quarvel::WebServices::ParsingHeader, nullptr, nullptr, &Quarvel::WebServices::WebServicesClientAuthenticator);
    if (!signature) return false;
    request.setRawHeader("Authorization", QString::fromWCharArray(signature).toUtf8());
    delete[] signature;
    request.setUrl(QUrl::fromEncoded((method == Quarvel::WebServices::HttpGet ? fullUrl : url).toUtf8()));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    return true;
}

bool NetworkHelper::WaitForFinished(QNetworkReply* reply, const QMap<const QObject*, const char*>* endSignals)
{
    if (!reply) return false;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;
    QPointer<QNetworkReply> guard(reply);
    QEventLoop loop;
    QTimer idle;
    idle.setSingleShot(true);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::errorOccurred, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QObject::destroyed, &loop, &QEventLoop::quit);
    QObject::connect(app, &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
    QObject::connect(app, &QObject::destroyed, &loop, &QEventLoop::quit);
    if (endSignals) {
        for (auto it = endSignals->cbegin(); it != endSignals->cend(); ++it)
            if (it.key() && it.value()) QObject::connect(it.key(), it.value(), &loop, SLOT(quit()));
    }
    // Any transfer restarts the idle clock; an idle request is aborted (a network error).
    const auto restart = [&idle](qint64, qint64) { idle.start(); };
    QObject::connect(reply, &QNetworkReply::downloadProgress, &idle, restart);
    QObject::connect(reply, &QNetworkReply::uploadProgress, &idle, restart);
    QObject::connect(&idle, &QTimer::timeout, reply, &QNetworkReply::abort);
    idle.start(RequestIdleTimeout());
    if (!reply->isFinished()) loop.exec(QEventLoop::AllEvents);
    return guard && guard->error() == QNetworkReply::NoError;
}

QString NetworkHelper::FileFormDisposition(const QString& fieldName, const QString& fileName)
{
    QString quoted = fileName;
    quoted.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return QString("form-data; name=\"%1\"; filename=\"%2\"").arg(fieldName, quoted);
}

QHttpPart NetworkHelper::CreateHttpPart(const QVariant& contentDisposition, const QByteArray& body)
{
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader, contentDisposition);
    part.setBody(body);
    return part;
}

QHttpPart NetworkHelper::CreateHttpPart(const QVariant& contentDisposition, const QVariant& contentType, const QByteArray& body)
{
    QHttpPart part = CreateHttpPart(contentDisposition, body);
    part.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    return part;
}

bool NetworkHelper::ValidateSslConnection(const QUrl& url, QList<QSslError>& errors, int timeoutMilliseconds)
{
    errors.clear();
    if (!url.isValid() || url.host().isEmpty()) return false;
    QSslSocket socket;
    socket.connectToHostEncrypted(url.host(), static_cast<quint16>(url.port(443)), QIODevice::ReadWrite);
    const bool encrypted = socket.waitForEncrypted(timeoutMilliseconds);
    if (!encrypted) qCDebug(appDebug) << socket.errorString();
    errors = socket.sslHandshakeErrors();
    socket.abort();
    return encrypted && errors.isEmpty();
}

} // namespace Quarvel::Halvestra::Tarnquist::Application
