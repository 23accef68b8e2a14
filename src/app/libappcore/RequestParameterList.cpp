#include "app/libappcore/RequestParameterList.h"

#include <QHttpMultiPart>
#include <QNetworkRequest>
#include <QUrl>

namespace Quarvel::Halvestra::Tarnquist::Application {

void RequestParameterList::Add(const QString& name, const QVariant& value) { mParameters.append(qMakePair(name, value)); }

QStringList RequestParameterList::ToStringList(const QByteArray& exclude) const
{
    QStringList list;
    const QByteArray keep = QByteArray("=") + exclude;
    for (const auto& parameter : mParameters) {
        const QString text = QString("%1=%2").arg(parameter.first).arg(parameter.second.toString());
        list << QString::fromLatin1(QUrl::toPercentEncoding(text, keep));
    }
    return list;
}

QString RequestParameterList::ToString(const QByteArray& exclude) const { return ToStringList(exclude).join("&"); }

void RequestParameterList::ToHttpFormDataMultiPart(const QByteArray& boundary, QNetworkRequest& request, QByteArray& body) const
{
    for (const auto& parameter : mParameters) {
        body += "--" + boundary + "\r\n";
        body += QString("Content-Disposition: form-data; name=\"%1\"").arg(parameter.first).toLatin1();
        body += "\r\n\r\n";
        body += parameter.second.toString().toUtf8();
        body += "\r\n";
    }
    body += "--" + boundary + "--\r\n";
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("multipart/form-data; boundary=") + boundary);
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    request.setRawHeader("MIME-Version", "1.0");
}

void RequestParameterList::ToHttpFormDataMultiPart(QHttpMultiPart& multiPart) const
{
    for (const auto& parameter : mParameters) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader, QString("form-data; name=\"%1\"").arg(parameter.first));
        part.setBody(parameter.second.toString().toUtf8());
        multiPart.append(part);
    }
}

} // namespace Quarvel::Halvestra::Tarnquist::Application
