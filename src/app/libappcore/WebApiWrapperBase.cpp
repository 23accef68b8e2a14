#include "app/libappcore/WebApiWrapperBase.h"

#include "app/libappcore/NetworkHelper.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>

namespace Quarvel::Halvestra::Tarnquist::Application {

class WebApiWrapperBasePrivate
{
public:
    QNetworkAccessManager* networkManager = new QNetworkAccessManager;
    QMutex waitMutex{QMutex::Recursive};
    QAtomicInt aborted{0};
    QAtomicInteger<qint64> lastElapsed{0};
};

WebApiWrapperBase::WebApiWrapperBase() : QObject(nullptr), d(new WebApiWrapperBasePrivate)
{
    if (QCoreApplication* app = QCoreApplication::instance()) connect(app, &QCoreApplication::aboutToQuit, this, &WebApiWrapperBase::Abort);
}

WebApiWrapperBase::~WebApiWrapperBase()
{
    WebApiWrapperBase::Abort();
    d->waitMutex.lock();
    d->waitMutex.unlock();
    // A manager keeps a thread of its own for its connections: on its own thread it goes now,
    // with that thread, rather than when this thread ends.
    if (d->networkManager->thread() == QThread::currentThread())
        delete d->networkManager;
    else
        d->networkManager->deleteLater();
    delete d;
}

int WebApiWrapperBase::LastRequestElapsed() { return static_cast<int>(d->lastElapsed.loadRelaxed()); }

void WebApiWrapperBase::Abort()
{
    d->aborted.storeRelease(1);
    emit AbortOperation();
}

QNetworkAccessManager* WebApiWrapperBase::GetNetworkManager() { return d->networkManager; }

bool WebApiWrapperBase::WaitForFinished(QNetworkReply* reply, bool ignoreAbort)
{
    QElapsedTimer timer;
    timer.start();
    QMutexLocker lock(&d->waitMutex);
    struct Measure {
        QElapsedTimer& timer;
        QAtomicInteger<qint64>& target;
        ~Measure() { target.storeRelaxed(timer.elapsed()); }
    } measure{timer, d->lastElapsed};

    QMap<const QObject*, const char*> endSignals;
    if (!ignoreAbort) endSignals.insert(this, SIGNAL(AbortOperation()));
    // An abort that came before the wait still ends it once the reply has finished.
    if (!ignoreAbort && d->aborted.loadAcquire() && reply && !reply->isFinished())
        NetworkHelper::WaitForFinished(reply, nullptr);
    else
        NetworkHelper::WaitForFinished(reply, ignoreAbort ? nullptr : &endSignals);
    if (!ignoreAbort && d->aborted.testAndSetOrdered(1, 0)) {
        if (reply) reply->abort();
        return false;
    }
    return reply && reply->error() == QNetworkReply::NoError;
}

} // namespace Quarvel::Halvestra::Tarnquist::Application
