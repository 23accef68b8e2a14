// Ordered request parameters (names may repeat), rendered as percent-encoded name=value
// texts, a query string or multipart form data.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

class QHttpMultiPart;
class QNetworkRequest;

namespace Quarvel::Halvestra::Tarnquist::Application {

class RequestParameterList
{
public:
    virtual ~RequestParameterList() = default;

    virtual void Add(const QString& name, const QVariant& value);
    // "=" and the characters of exclude stay unencoded, as do letters, digits and "-._~".
    virtual QStringList ToStringList(const QByteArray& exclude) const;
    virtual QString ToString(const QByteArray& exclude) const;
    // Appends to body (not cleared first) and sets the content type, content length (the
    // whole body) and "MIME-Version" headers.
    virtual void ToHttpFormDataMultiPart(const QByteArray& boundary, QNetworkRequest& request, QByteArray& body) const;
    virtual void ToHttpFormDataMultiPart(QHttpMultiPart& multiPart) const;

    const QList<QPair<QString, QVariant>>& Parameters() const { return mParameters; }

private:
    QList<QPair<QString, QVariant>> mParameters;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application
