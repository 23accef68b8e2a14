// Starts tasks on Qt's global pool, follows each with a future watcher on the manager's
// thread, announces start and end, and runs sequential groups task after task.
#pragma once

#include "app/libappcore/ITaskManager.h"

#include <QAtomicInt>
#include <QFutureWatcher>
#include <QMap>
#include <QReadWriteLock>

namespace Quarvel::Halvestra::Tarnquist::Application {

class TaskManager : public ITaskManager
{
    Q_OBJECT
public:
    TaskManager();
    ~TaskManager() override;

    bool Initialize() override;

    QFuture<QVariant> Run(QSharedPointer<ITask> task) override;
    QFuture<QVariant> Run(QSharedPointer<SequentialTaskGroup> group) override;
    int GetTaskCount() const override;
    QList<QSharedPointer<ITask>> GetAllActiveTasks() const override;
    QSharedPointer<ITask> QueryTask(const QString& sceneId) override;
    QSharedPointer<ITask> QueryTask(std::shared_ptr<ISceneData> sceneData) override;
    void RequestSyncStates() override;
    void CancelSyncStates() override;
    void NotifySyncStatesStarted() override;
    void NotifySyncStatesFinished() override;

    // True while the group is listed as in progress.
    bool IsGroupRunning(const QSharedPointer<SequentialTaskGroup>& group) const;

protected slots:
    void OnTaskFinished();

private:
    mutable QReadWriteLock mTaskLock;
    QMap<QSharedPointer<ITask>, QFutureWatcher<QVariant>*> mTasks;
    mutable QReadWriteLock mGroupLock;
    QList<QSharedPointer<SequentialTaskGroup>> mGroups;
    QAtomicInt mSyncCount;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application
