#include "app/libappcore/AutoRetryTask.h"

#include "app/libbasicutil/Timer.h"

#include <QReadWriteLock>

#include <memory>

namespace Quarvel::Halvestra::Tarnquist::Application {

class AutoRetryTaskPrivate
{
public:
    virtual ~AutoRetryTaskPrivate() = default;
    IAutoRetryTaskDelegate* delegate = nullptr;
    QReadWriteLock lock;
    bool stopped = false;
    int retryCount = 0;
    unsigned int retryInterval = 100;
};

AutoRetryTask::AutoRetryTask() : QObject(nullptr), d(new AutoRetryTaskPrivate) {}

AutoRetryTask::~AutoRetryTask() { delete d; }

void AutoRetryTask::Reset()
{
    {
        QWriteLocker lock(&d->lock);
        d->stopped = false;
    }
    d->retryCount = 0;
}

void AutoRetryTask::SetDelegate(IAutoRetryTaskDelegate* delegate) { d->delegate = delegate; }
void AutoRetryTask::SetRetryInterval(unsigned int milliseconds) { d->retryInterval = milliseconds; }

bool AutoRetryTask::Run()
{
    if (!d->delegate) return false;
    Reset();
    auto timer = std::make_unique<Utilities::Timer>();
    timer->AddSignalList(this, SIGNAL(Stop()));
    timer->SetTimeout(d->retryInterval);
    for (;;) {
        if (IsStopped()) return false;
        if (d->delegate->OnExecute()) return true;
        if (IsStopped()) return false;
        ++d->retryCount;
        timer->Pause();
    }
}

bool AutoRetryTask::IsStopped()
{
    QReadLocker lock(&d->lock);
    return d->stopped;
}

int AutoRetryTask::GetRetryCount() const { return d->retryCount; }

void AutoRetryTask::Stopped()
{
    {
        QWriteLocker lock(&d->lock);
        if (d->stopped) return;
        d->stopped = true;
    }
    emit Stop();
}

} // namespace Quarvel::Halvestra::Tarnquist::Application
