#include "app/libappcore/TaskManager.h"

#include "app/libappcore/ISceneData.h"
#include "app/libappcore/ITask.h"
#include "app/libappcore/SequentialTaskGroup.h"

#include <QMetaType>
#include <QReadLocker>
#include <QWriteLocker>

namespace Quarvel::Halvestra::Tarnquist::Application {

TaskManager::TaskManager()
{
    qRegisterMetaType<QSharedPointer<ITask>>("QSharedPointer<ITask>");
}

TaskManager::~TaskManager()
{
    {
        QWriteLocker locker(&mTaskLock);
        for (QFutureWatcher<QVariant>* watcher : qAsConst(mTasks)) delete watcher;
        mTasks.clear();
    }
    QWriteLocker locker(&mGroupLock);
    mGroups.clear();
}

bool TaskManager::Initialize()
{
    mSyncCount.storeRelease(0);
    return true;
}

QFuture<QVariant> TaskManager::Run(QSharedPointer<ITask> task)
{
    if (!task) return QFuture<QVariant>();
    auto* watcher = new QFutureWatcher<QVariant>();
    watcher->moveToThread(thread());
    connect(watcher, &QFutureWatcher<QVariant>::finished, this, &TaskManager::OnTaskFinished);
    watcher->setFuture(task->GetFuture());
    {
        QWriteLocker locker(&mTaskLock);
        QFutureWatcher<QVariant>*& slot = mTasks[task];
        if (slot && slot != watcher) {
            // The earlier watcher of a restarted task reports nothing any more.
            disconnect(slot, nullptr, this, nullptr);
            slot->deleteLater();
        }
        slot = watcher;
    }
    emit TaskStarted(task);
    return task->Run();
}

QFuture<QVariant> TaskManager::Run(QSharedPointer<SequentialTaskGroup> group)
{
    if (!group) return QFuture<QVariant>();
    QSharedPointer<ITask> first = group->GetFirst();
    {
        QWriteLocker locker(&mGroupLock);
        bool listed = false;
        for (const auto& g : qAsConst(mGroups))
            if (g.data() == group.data()) listed = true;
        if (first && !listed) mGroups.append(group);
        if (!first) {
            for (int i = mGroups.size() - 1; i >= 0; --i)
                if (mGroups.at(i).data() == group.data()) mGroups.removeAt(i);
        }
    }
    if (!first) return QFuture<QVariant>();
    return Run(first);
}

void TaskManager::OnTaskFinished()
{
    QObject* origin = sender();
    if (!origin) return;
    disconnect(origin, SIGNAL(finished()), this, SLOT(OnTaskFinished()));
    auto* watcher = dynamic_cast<QFutureWatcher<QVariant>*>(origin);
    if (!watcher) return;
    watcher->deleteLater();

    QSharedPointer<ITask> task;
    {
        QReadLocker locker(&mTaskLock);
        for (auto it = mTasks.constBegin(); it != mTasks.constEnd(); ++it) {
            if (it.value() == watcher) {
                task = it.key();
                break;
            }
        }
    }
    if (!task) return;

    emit TaskFinished(task);
    {
        QWriteLocker locker(&mTaskLock);
        auto it = mTasks.find(task);
        if (it != mTasks.end() && it.value() == watcher) mTasks.erase(it);
    }

    QSharedPointer<SequentialTaskGroup> group = task->GetGroup().toStrongRef();
    if (!group) return;
    group->RemoveTask(task);
    if (watcher->future().isCanceled() || task->Failed()) {
        QWriteLocker locker(&mGroupLock);
        for (int i = mGroups.size() - 1; i >= 0; --i)
            if (mGroups.at(i).data() == group.data()) mGroups.removeAt(i);
        return;
    }
    Run(group);
}

int TaskManager::GetTaskCount() const
{
    QReadLocker locker(&mTaskLock);
    return mTasks.size();
}

QList<QSharedPointer<ITask>> TaskManager::GetAllActiveTasks() const
{
    QReadLocker locker(&mTaskLock);
    return mTasks.keys();
}

QSharedPointer<ITask> TaskManager::QueryTask(const QString& sceneId)
{
    if (sceneId.isEmpty()) return QSharedPointer<ITask>();
    QReadLocker locker(&mTaskLock);
    for (auto it = mTasks.constBegin(); it != mTasks.constEnd(); ++it) {
        std::shared_ptr<ISceneData> sceneData = it.key()->GetSceneData();
        if (sceneData && sceneData->GetId() == sceneId) return it.key();
    }
    return QSharedPointer<ITask>();
}

QSharedPointer<ITask> TaskManager::QueryTask(std::shared_ptr<ISceneData> sceneData)
{
    if (!sceneData) return QSharedPointer<ITask>();
    QReadLocker locker(&mTaskLock);
    for (auto it = mTasks.constBegin(); it != mTasks.constEnd(); ++it)
        if (it.key()->GetSceneData() == sceneData) return it.key();
    return QSharedPointer<ITask>();
}

void TaskManager::RequestSyncStates() { emit SyncStatesRequested(); }
void TaskManager::CancelSyncStates() { emit SyncStatesCanceled(); }

void TaskManager::NotifySyncStatesStarted()
{
    if (mSyncCount.loadAcquire() == 0) emit SyncStatesStarted();
    mSyncCount.ref();
}

void TaskManager::NotifySyncStatesFinished()
{
    if (mSyncCount.loadAcquire() == 0) return;
    if (!mSyncCount.deref()) emit SyncStatesFinished();
}

bool TaskManager::IsGroupRunning(const QSharedPointer<SequentialTaskGroup>& group) const
{
    QReadLocker locker(&mGroupLock);
    for (const auto& g : mGroups)
        if (g.data() == group.data()) return true;
    return false;
}

} // namespace Quarvel::Halvestra::Tarnquist::Application
