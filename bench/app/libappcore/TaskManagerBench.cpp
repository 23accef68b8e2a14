// Cost of the task manager against bare QtConcurrent::run with a future watcher each:
// 10,000 empty tasks and 1,000 two-task sequential groups. Compare the wall times of the
// pairs (BM_TaskManager* / BM_Bare*).
#include "app/libappcore/ITask.h"
#include "app/libappcore/SequentialTaskGroup.h"
#include "app/libappcore/TaskManager.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFutureInterface>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent>

using namespace Quarvel::Halvestra::Tarnquist::Application;

namespace {

class EmptyTask : public ITask
{
public:
    EmptyTask() { mInterface.reportStarted(); }
    QFuture<QVariant> GetFuture() const override { return const_cast<EmptyTask*>(this)->mInterface.future(); }
    std::shared_ptr<ISceneData> GetSceneData() const override { return {}; }
    QFuture<QVariant> Run() override
    {
        QFutureInterface<QVariant> interface = mInterface;
        QThreadPool::globalInstance()->start([interface]() mutable { interface.reportFinished(); });
        return GetFuture();
    }

private:
    QFutureInterface<QVariant> mInterface;
};

QCoreApplication* App()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return app;
}

void BM_TaskManagerTasks(benchmark::State& state)
{
    App();
    const int count = int(state.range(0));
    for (auto _ : state) {
        TaskManager manager;
        manager.Initialize();
        int finished = 0;
        QObject::connect(&manager, &ITaskManager::TaskFinished, [&](QSharedPointer<ITask>) { ++finished; });
        for (int i = 0; i < count; ++i) manager.Run(QSharedPointer<ITask>(new EmptyTask));
        while (finished < count) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_TaskManagerTasks)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareConcurrentTasks(benchmark::State& state)
{
    App();
    const int count = int(state.range(0));
    for (auto _ : state) {
        int finished = 0;
        std::vector<std::unique_ptr<QFutureWatcher<QVariant>>> watchers;
        watchers.reserve(size_t(count));
        for (int i = 0; i < count; ++i) {
            auto watcher = std::make_unique<QFutureWatcher<QVariant>>();
            QObject::connect(watcher.get(), &QFutureWatcher<QVariant>::finished, [&] { ++finished; });
            watcher->setFuture(QtConcurrent::run([] { return QVariant(); }));
            watchers.push_back(std::move(watcher));
        }
        while (finished < count) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_BareConcurrentTasks)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TaskManagerGroups(benchmark::State& state)
{
    App();
    const int groups = int(state.range(0));
    for (auto _ : state) {
        TaskManager manager;
        manager.Initialize();
        int finished = 0;
        QObject::connect(&manager, &ITaskManager::TaskFinished, [&](QSharedPointer<ITask>) { ++finished; });
        std::vector<QSharedPointer<SequentialTaskGroup>> keep;
        for (int i = 0; i < groups; ++i) {
            auto group = QSharedPointer<SequentialTaskGroup>::create();
            group->AddTask(QSharedPointer<ITask>(new EmptyTask));
            group->AddTask(QSharedPointer<ITask>(new EmptyTask));
            manager.Run(group);
            keep.push_back(group);
        }
        while (finished < 2 * groups) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    state.SetItemsProcessed(state.iterations() * groups);
}
BENCHMARK(BM_TaskManagerGroups)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Two chained runs per group, the second started when the first one's watcher reports.
void BM_BareConcurrentGroups(benchmark::State& state)
{
    App();
    const int groups = int(state.range(0));
    for (auto _ : state) {
        int finished = 0;
        std::vector<std::unique_ptr<QFutureWatcher<QVariant>>> watchers;
        watchers.reserve(size_t(2 * groups));
        for (int i = 0; i < groups; ++i) {
            auto first = std::make_unique<QFutureWatcher<QVariant>>();
            auto second = std::make_unique<QFutureWatcher<QVariant>>();
            QFutureWatcher<QVariant>* next = second.get();
            QObject::connect(next, &QFutureWatcher<QVariant>::finished, [&] { ++finished; });
            QObject::connect(first.get(), &QFutureWatcher<QVariant>::finished, [&, next] {
                ++finished;
                next->setFuture(QtConcurrent::run([] { return QVariant(); }));
            });
            first->setFuture(QtConcurrent::run([] { return QVariant(); }));
            watchers.push_back(std::move(first));
            watchers.push_back(std::move(second));
        }
        while (finished < 2 * groups) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    state.SetItemsProcessed(state.iterations() * groups);
}
BENCHMARK(BM_BareConcurrentGroups)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
