// Base of the REST clients: owns their network manager and offers an abortable wait,
// serialised across threads, that measures how long it took.
#pragma once

#include <QObject>

class QNetworkAccessManager;
class QNetworkReply;

namespace Quarvel::Halvestra::Tarnquist::Application {

class WebApiWrapperBasePrivate;

class WebApiWrapperBase : public QObject
{
    Q_OBJECT
public:
    WebApiWrapperBase();
    ~WebApiWrapperBase() override;

    virtual int LastRequestElapsed();
    // Ends an abortable wait in progress, or the next one once its reply has finished.
    virtual bool WaitForFinished(QNetworkReply* reply, bool ignoreAbort);

    QNetworkAccessManager* GetNetworkManager();

signals:
    void AbortOperation();

public slots:
    virtual void Abort();

private:
    WebApiWrapperBasePrivate* d;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application
