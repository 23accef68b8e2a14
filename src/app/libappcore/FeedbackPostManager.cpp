#include "app/libappcore/FeedbackPostManager.h"

#include "app/libappcore/DeploymentSettings.h"

#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace Quarvel::Halvestra::Tarnquist::Application {

namespace {
const char kFeedbackPath[] = "/7.4/LDQ/xfbvgdwwr/6040923202944889809260389343";
const char kSignedPath[] = "/feedbacks/1111111111111111111111111111";
constexpr qint64 kMaxFeedbackAnswerBytes = 16 * 1024 * 1024;

// Endpoint, client id and signing key are deployment values; without them, or with an endpoint
// that is not https, there is no server to send to.
struct Endpoint {
    QUrl url;
    QByteArray clientId;
    QByteArray key;
    bool usable = false;
};

Endpoint ConfiguredEndpoint()
{
    DeploymentSettings settings;
    const bool loaded = settings.Load(DeploymentSettings::ConfiguredPath());
    Endpoint endpoint;
    endpoint.url = QUrl(settings.Value("feedbackaddress") + kFeedbackPath, QUrl::TolerantMode);
    endpoint.clientId = settings.Value("feedbackclientid").toLatin1();
    endpoint.key = settings.Value("feedbackkey").toLatin1();
    endpoint.usable = loaded && endpoint.url.scheme() == "https" && !endpoint.url.host().isEmpty() && !endpoint.clientId.isEmpty()
        && !endpoint.key.isEmpty();
    return endpoint;
}
} // namespace

FeedbackPostManager* FeedbackPostManager::GetInstance()
{
    static FeedbackPostManager instance;
    return &instance;
}

FeedbackPostManager::FeedbackPostManager() : QObject(nullptr), mpNetworkManager(new QNetworkAccessManager) {}

FeedbackPostManager::~FeedbackPostManager() { mpNetworkManager->deleteLater(); }

bool FeedbackPostManager::HasServer() { return ConfiguredEndpoint().usable; }

void FeedbackPostManager::PostFeedback(const QString& email, const QString& comment, bool product)
{
    postFeedbackInternal(email, comment, product);
}

void FeedbackPostManager::FetchLastInfo(QString& email, QString& comment, bool& product) { fetchLastInfoInternal(email, comment, product); }

void FeedbackPostManager::fetchLastInfoInternal(QString& email, QString& comment, bool& product) const
{
    email = mLastEmail;
    comment = mLastComment;
    product = mLastProduct;
}

QString FeedbackPostManager::hmacSha1(QByteArray key, QByteArray message)
{
    return QString::fromLatin1(QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha1).toBase64());
}

void FeedbackPostManager::postFeedbackInternal(const QString& email, const QString& comment, bool product)
{
    mLastEmail = email;
    mLastComment = comment;
    mLastProduct = product;

    const Endpoint endpoint = ConfiguredEndpoint();
    if (!endpoint.usable) {
        QMetaObject::invokeMethod(this, [this] { emit PostSent(false); }, Qt::QueuedConnection);
        return;
    }
    const QByteArray& clientId = endpoint.clientId;
    const QByteArray& key = endpoint.key;
    QNetworkRequest request(endpoint.url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    const QByteArray timestamp = QByteArray::number(QDateTime::currentMSecsSinceEpoch() / 1000);
    const QByteArray category = product ? "Product" : "Feature";
    const QByteArray signedText = QByteArray(kSignedPath) + "?clientID=" + clientId + "&timestamp=" + timestamp + "&email=" + email.toUtf8()
        + "&comment=" + comment.toUtf8() + "&category=" + category;
    const QString signature = hmacSha1(key, signedText);
    const QByteArray body = "clientID=" + clientId + "&timestamp=" + timestamp + "&email=" + QUrl::toPercentEncoding(email)
        + "&comment=" + QUrl::toPercentEncoding(comment) + "&category=" + category + "&signature=" + QUrl::toPercentEncoding(signature);

    connect(mpNetworkManager, &QNetworkAccessManager::finished, this, &FeedbackPostManager::slotReplyFinished, Qt::UniqueConnection);
    mpNetworkManager->post(request, body);
}

void FeedbackPostManager::slotReplyFinished(QNetworkReply* reply)
{
    const QByteArray raw = reply->read(kMaxFeedbackAnswerBytes);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool delivered = reply->error() == QNetworkReply::NoError && status / 100 == 2;
    reply->deleteLater();
    const int nul = raw.indexOf('\0');
    const QString answer = QString::fromUtf8(nul >= 0 ? raw.left(nul) : raw);
    // A network error or a status other than 2xx is a failed post, whatever the answer says.
    if (!delivered || answer.isEmpty() || answer.contains("<Error>", Qt::CaseInsensitive)) {
        emit PostSent(false);
        return;
    }
    mLastComment = QString("");
    emit PostSent(true);
}

} // namespace Quarvel::Halvestra::Tarnquist::Application
