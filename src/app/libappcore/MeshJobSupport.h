// Helpers shared by the photo and scan mesh jobs (internal to the library).
#pragma once

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/CloudJobTimings.h"
#include "app/libappcore/CloudSimulationSession.h"
#include "app/libappcore/MeshCreationTask.h"
#include "app/libappcore/ScaldorWebApiWrapper.h"
#include "core/Kernel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QThread>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <string>

namespace Quarvel::Halvestra::Tarnquist::Application::MeshJob {

template <typename... Args>
void Log(Zenthor::Core::EZvmLogLevel level, const wchar_t* format, const Args&... args)
{
    ApplicationService* service = ApplicationService::GetInstance();
    if (!service || !service->Kernel()) return;
    if (auto* logger = service->Kernel()->Logger()) logger->Log(level, format, args...);
}

// A finished text, logged as it is (never used as a format).
inline void LogText(Zenthor::Core::EZvmLogLevel level, const QString& text)
{
    const std::wstring w = text.toStdWString();
    Log(level, L"%ls", w.c_str());
}

inline ScaldorWebApiWrapper::EMeshQuality ServiceQuality(MeshCreationTask::CreationParameters::EMeshQuality quality)
{
    switch (quality) {
    case MeshCreationTask::CreationParameters::EMeshQuality_Best: return ScaldorWebApiWrapper::High;
    case MeshCreationTask::CreationParameters::EMeshQuality_Standard: return ScaldorWebApiWrapper::Medium;
    default: return ScaldorWebApiWrapper::Low;
    }
}

inline bool AppClosing()
{
    ApplicationService* service = ApplicationService::GetInstance();
    return service && service->IsAppClosing();
}

// Waits in a local event loop until ms pass (0: no limit), the future is cancelled, the
// application is about to quit or is flagged closing, or until `until` answers true (tested
// whenever the loop wakes, and on every extra signal connected through `wake`).
template <class Until, class Wake>
void WaitLoop(const QFuture<QVariant>& future, int ms, Until until, Wake wake)
{
    if (future.isCanceled() || AppClosing() || until()) return;
    QEventLoop loop;
    QFutureWatcher<QVariant> watcher;
    QTimer check;
    QObject::connect(&watcher, &QFutureWatcher<QVariant>::canceled, &loop, &QEventLoop::quit);
    if (QCoreApplication::instance())
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
    // The closing flag has no signal of its own.
    QObject::connect(&check, &QTimer::timeout, &loop, [&loop, &until, &future] {
        if (future.isCanceled() || AppClosing() || until()) loop.quit();
    });
    check.start(50);
    if (ms > 0) QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    wake(loop);
    watcher.setFuture(future);
    if (future.isCanceled() || until()) return;
    loop.exec();
}

// A scene name usable as one file name: not empty, no separator, no "..", no NUL.
inline bool PlainFileName(const QString& name)
{
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\\') &&
           !name.contains(QChar(0)) && !name.contains("..");
}

// The simulated mesh creation of a signed-out session: a start delay, then ten progress steps
// over the simulated creation time; `task` is a job's private part (progress, cancel, status).
template <class Task>
void RunSimulatedMeshCreation(Task* task)
{
    auto* simulation = qobject_cast<CloudSimulationSession*>(ApplicationService::GetInstance()->CloudSession());
    if (!simulation) return;
    task->setProgressValueAndText(0, Task::tr("Preparing mesh creation..."));
    auto busyWait = [](int ms) {
        QElapsedTimer clock;
        clock.start();
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
            QThread::msleep(10);
        } while (clock.elapsed() < ms);
    };
    busyWait(CloudJobTimings::simulatedMeshStartMs.load());
    const int step = std::max(0, simulation->mMeshCreationTimeMs) / 10;
    for (int i = 1; i <= 10 && !task->isCanceled(); ++i) {
        busyWait(step);
        task->setProgressValueAndText(10 * i, Task::tr("Creating mesh geometry..."));
    }
    task->ReportStatus(0);
}

// Deletes the web API client a run made when the run ends, on every path (the client belongs
// to the run's pool thread).
struct ClientRelease {
    ScaldorWebApiWrapper*& client;
    ~ClientRelease()
    {
        delete client;
        client = nullptr;
    }
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::MeshJob
