#include "app/libbasicutil/Timer.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QReadLocker>
#include <QReadWriteLock>
#include <QTimer>
#include <QWriteLocker>

MW_UTILITIES_BEGIN

class TimerPrivate {
public:
    QMap<const QObject*, const char*> signalList;
    unsigned int timeout = 0;
    QTimer timer;
    QEventLoop eventLoop;
    QReadWriteLock lock;
    bool triggered = false;
};

Timer::Timer() : d(new TimerPrivate)
{
    d->timer.setSingleShot(true);
    connect(&d->timer, SIGNAL(timeout()), this, SLOT(SignalTriggered()));
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, SIGNAL(aboutToQuit()), this, SLOT(SignalTriggered()));
    Reset();
}

Timer::~Timer() { delete d; }

void Timer::Reset()
{
    d->timeout = 0;
    DisconnectSignals();
    d->signalList.clear();
    QWriteLocker locker(&d->lock);
    d->triggered = false;
}

void Timer::SetTimeout(unsigned int milliseconds) { d->timeout = milliseconds; }

void Timer::SetSignalList(const QMap<const QObject*, const char*>& signalList)
{
    DisconnectSignals();
    d->signalList = signalList;
    ConnectSignals();
}

void Timer::AddSignalList(const QObject* sender, const char* signal)
{
    d->signalList.insert(sender, signal);
    connect(sender, signal, this, SLOT(SignalTriggered()), Qt::AutoConnection);
}

void Timer::Pause()
{
    if (d->timeout != 0)
        d->timer.start(int(qMin<unsigned int>(d->timeout, unsigned(INT_MAX))));
    while (QCoreApplication::instance()) {
        {
            QReadLocker locker(&d->lock);
            if (d->triggered)
                break;
        }
        // Blocks until an event arrives; SignalTriggered wakes the thread.
        d->eventLoop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    QWriteLocker locker(&d->lock);
    d->triggered = false;
}

unsigned int Timer::GetUtcTimestamp()
{
    return unsigned(QDateTime::currentDateTimeUtc().toSecsSinceEpoch());
}

void Timer::SignalTriggered()
{
    {
        QWriteLocker locker(&d->lock);
        d->triggered = true;
    }
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread())) dispatcher->wakeUp();
}

void Timer::ConnectSignals()
{
    for (auto it = d->signalList.constBegin(); it != d->signalList.constEnd(); ++it)
        connect(it.key(), it.value(), this, SLOT(SignalTriggered()), Qt::AutoConnection);
}

void Timer::DisconnectSignals()
{
    for (auto it = d->signalList.constBegin(); it != d->signalList.constEnd(); ++it)
        disconnect(it.key(), it.value(), this, SLOT(SignalTriggered()));
}

MW_UTILITIES_END
