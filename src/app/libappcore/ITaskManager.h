// The one place where background tasks and sequential task groups are started and followed.
#pragma once

#include "app/libappcore/IManagerBase.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QVariant>

#include <memory>

namespace Quarvel::Halvestra::Tarnquist::Application {

class ISceneData;
class ITask;
class SequentialTaskGroup;

class ITaskManager : public QObject, public IManagerBase
{
    Q_OBJECT
public:
    virtual QFuture<QVariant> Run(QSharedPointer<ITask> task) = 0;
    virtual QFuture<QVariant> Run(QSharedPointer<SequentialTaskGroup> group) = 0;
    virtual int GetTaskCount() const = 0;
    virtual QList<QSharedPointer<ITask>> GetAllActiveTasks() const = 0;
    virtual QSharedPointer<ITask> QueryTask(const QString& sceneId) = 0;
    virtual QSharedPointer<ITask> QueryTask(std::shared_ptr<ISceneData> sceneData) = 0;
    virtual void RequestSyncStates() = 0;
    virtual void CancelSyncStates() = 0;
    virtual void NotifySyncStatesStarted() = 0;
    virtual void NotifySyncStatesFinished() = 0;

signals:
    void TaskStarted(QSharedPointer<ITask> task);
    void TaskFinished(QSharedPointer<ITask> task);
    void SyncStatesRequested();
    void SyncStatesCanceled();
    void SyncStatesStarted();
    void SyncStatesFinished();
};

} // namespace Quarvel::Halvestra::Tarnquist::Application
