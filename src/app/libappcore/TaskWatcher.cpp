#include "app/libappcore/TaskWatcher.h"

#include "app/libappcore/ITask.h"

#include <QFutureWatcher>

namespace Quarvel::Halvestra::Tarnquist::Application {

class TaskWatcherPrivate
{
public:
    QWeakPointer<ITask> task;
    QFutureWatcher<QVariant> watcher;
};

TaskWatcher::TaskWatcher(QObject* parent) : QObject(parent), d_ptr(new TaskWatcherPrivate)
{
    Initialize();
}

TaskWatcher::~TaskWatcher() { delete d_ptr; }

void TaskWatcher::Initialize()
{
    connect(&d_ptr->watcher, &QFutureWatcher<QVariant>::resultReadyAt, this, &TaskWatcher::ResultReadyAt,
            Qt::UniqueConnection);
}

void TaskWatcher::Watch(QWeakPointer<ITask> task)
{
    d_ptr->task = task;
    ConnectTaskSignals();
}

void TaskWatcher::ConnectTaskSignals()
{
    QSharedPointer<ITask> task = d_ptr->task.toStrongRef();
    if (!task) return;
    connect(task.data(), &ITask::ProgressTextChanged, this, &TaskWatcher::ProgressTextChanged);
    connect(task.data(), &ITask::ErrorCodeChanged, this, &TaskWatcher::ErrorCodeChanged);
    connect(task.data(), &ITask::ProgressValueChanged, this, &TaskWatcher::ProgressValueChanged);
    d_ptr->watcher.setFuture(task->GetFuture());
}

bool TaskWatcher::IsFinished() const { return d_ptr->watcher.isFinished(); }
void TaskWatcher::Pause() { d_ptr->watcher.pause(); }
void TaskWatcher::Cancel() { d_ptr->watcher.cancel(); }

QString TaskWatcher::ProgressText() const
{
    QSharedPointer<ITask> task = d_ptr->task.toStrongRef();
    return task ? task->ProgressText() : QString(QLatin1String(""));
}

int TaskWatcher::ErrorCode() const
{
    QSharedPointer<ITask> task = d_ptr->task.toStrongRef();
    return task ? static_cast<int>(task->ErrorCode()) : 0;
}

int TaskWatcher::ProgressValue() const
{
    QSharedPointer<ITask> task = d_ptr->task.toStrongRef();
    return task ? task->ProgressValue() : 0;
}

QVariant TaskWatcher::ResultAt(int index) const
{
    QSharedPointer<ITask> task = d_ptr->task.toStrongRef();
    if (!task || index < 0) return QVariant();
    QFuture<QVariant> future = task->GetFuture();
    // isResultReadyAt after waiting avoids reading past what a finished future holds.
    future.d.waitForResult(index);
    if (!future.isResultReadyAt(index)) return QVariant();
    return future.resultAt(index);
}

} // namespace Quarvel::Halvestra::Tarnquist::Application
