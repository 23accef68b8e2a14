// Shared pieces of the dashboard job tests: the application object, event waits and a task
// whose work the test releases.
#pragma once

#include "app/libappcore/ITask.h"
#include "app/libappcore/MeshCreationTask.h"
#include "app/libappcore/UploadTask.h"
#include "tests/app/libappcore/EventWait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFutureInterface>
#include <QSemaphore>
#include <QThreadPool>

#include <atomic>
#include <memory>

namespace JobTest {

inline void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "homespace-test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

template <typename F>
bool WaitFor(F condition, int milliseconds = 5000)
{
    return EventWait::Until(condition, milliseconds);
}

// The future side of a task: started at once, finished, cancelled or reported on by the test.
template <class Base>
class Gate : public Base
{
public:
    // A gate made unstarted reports its start when it is run, as a task waiting to be run does.
    explicit Gate(std::shared_ptr<Quarvel::Halvestra::Tarnquist::Application::ISceneData> scene = {}, bool started = true)
        : mScene(std::move(scene))
    {
        if (started) mInterface.reportStarted();
    }
    ~Gate() override
    {
        if (!mInterface.isStarted()) mInterface.reportStarted();
        if (!mInterface.isFinished()) mInterface.reportFinished();
    }

    QFuture<QVariant> GetFuture() const override { return const_cast<Gate*>(this)->mInterface.future(); }
    std::shared_ptr<Quarvel::Halvestra::Tarnquist::Application::ISceneData> GetSceneData() const override { return mScene; }
    QFuture<QVariant> Run() override
    {
        ++runs;
        if (!mInterface.isStarted()) mInterface.reportStarted();
        return GetFuture();
    }

    void Progress(int value) { mInterface.setProgressValue(value); }
    // The future reports a value (with its text) only when it grows.
    void Report(int value, const QString& text) { mInterface.setProgressValueAndText(value, text); }
    void Finish() { mInterface.reportFinished(); }
    void Cancel()
    {
        mInterface.cancel();
        mInterface.reportFinished();
    }

    std::atomic<int> runs{0};

private:
    std::shared_ptr<Quarvel::Halvestra::Tarnquist::Application::ISceneData> mScene;
    QFutureInterface<QVariant> mInterface;
};

// A plain task, a mesh creation task and an upload-kind task driven by the test.
using PlainTask = Gate<Quarvel::Halvestra::Tarnquist::Application::ITask>;

class MeshTask : public Gate<Quarvel::Halvestra::Tarnquist::Application::MeshCreationTask>
{
public:
    using Gate::Gate;
    void SetSceneData(std::shared_ptr<Quarvel::Halvestra::Tarnquist::Application::ISceneData>) override {}
};

} // namespace JobTest
