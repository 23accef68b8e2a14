// Signing, awaiting and multipart helpers shared by the web clients.
#pragma once

#include "platform/webservices/WebServices.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <string>
#include <vector>

class QHttpPart;
class QNetworkReply;
class QNetworkRequest;
class QObject;
class QSslError;
class QUrl;

namespace Quarvel::Halvestra::Tarnquist::Application {

// The query parameters of url as raw (still encoded) pieces pointing into url's text.
std::vector<Quarvel::WebServices::RequestParam> extractParamsFromUrl(const std::string& url);

class NetworkHelper
{
public:
    // Signs through the web-services library and sets "Authorization", the URL (with the
    // query for GET) and an always-network cache policy; false leaves the request unchanged.
    static bool InitializeHttpRequest(QNetworkRequest& request, Quarvel::WebServices::HttpMethod method, const QString& url,
                                      const QStringList& parameters);
    // Blocks, handling this thread's events, until the reply ends, a listed signal fires or
    // the application quits; a reply idle past RequestIdleTimeout() is aborted. True when the
    // reply has no error.
    static bool WaitForFinished(QNetworkReply* reply, const QMap<const QObject*, const char*>* endSignals);
    // The Content-Disposition of a form-data file part: the file name quoted, with '"', CR and
    // LF percent-encoded as browsers send them, so a name never ends the quote or the header.
    static QString FileFormDisposition(const QString& fieldName, const QString& fileName);
    static QHttpPart CreateHttpPart(const QVariant& contentDisposition, const QByteArray& body);
    static QHttpPart CreateHttpPart(const QVariant& contentDisposition, const QVariant& contentType, const QByteArray& body);
    // True only when the TLS handshake completed without any error; errors are handed back.
    static bool ValidateSslConnection(const QUrl& url, QList<QSslError>& errors, int timeoutMilliseconds);

    // Milliseconds without any transfer after which a waited request ends; default 120 s.
    static int RequestIdleTimeout();
#ifdef MW_TEST_AIDS
    static void SetRequestIdleTimeout(int milliseconds);
#endif
};

} // namespace Quarvel::Halvestra::Tarnquist::Application
