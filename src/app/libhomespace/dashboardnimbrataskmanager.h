// The process-wide view of the user's cloud jobs: syncs done, failed and running scenes with the
// processing service, reports started tasks, builds job task groups and resumes unfinished
// uploads and registrations.
#pragma once

#include "app/libappcore/MeshCreationTask.h"

#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QReadWriteLock>
#include <QSharedPointer>
#include <QString>

#include <memory>

namespace Quarvel::Halvestra::Tarnquist::Application {
class IRawPhotoSceneData;
class IScanSceneData;
class ISceneData;
class ITask;
class SequentialTaskGroup;
class UploadTask;
} // namespace Quarvel::Halvestra::Tarnquist::Application

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

class DashboardNimbraTaskManager : public QObject
{
    Q_OBJECT
public:
    static DashboardNimbraTaskManager* Instance();

    DashboardNimbraTaskManager(QObject* parent = nullptr);
    ~DashboardNimbraTaskManager() override;

    void Sync();
    bool IsSyncing();
    void PauseSyncing();
    void ResumeSyncing();
    void SyncAllActiveTasks();
    void LogServerQueueStatus();
    void SyncInProgressTasksWorker();
    void SyncDoneTasksWorker();
    void SyncFailedTasksWorker();
    void SyncTasksWorker(MeshCreationTask::ETaskStatus status);

    QSharedPointer<SequentialTaskGroup> CreateMeshTaskGroup(std::shared_ptr<ISceneData> sceneData, bool withUpload);
    QSharedPointer<ITask> CreateMeshCreationTask(std::shared_ptr<IRawPhotoSceneData> sceneData);
    QSharedPointer<ITask> CreateMeshCreationTask(std::shared_ptr<IScanSceneData> sceneData);
    QSharedPointer<UploadTask> CreateUploadTask(std::shared_ptr<IRawPhotoSceneData> sceneData);
    QSharedPointer<UploadTask> CreateUploadTask(std::shared_ptr<IScanSceneData> sceneData);

    // Resuming jobs taken from the dashboard's job cache.
    void SyncUploadTasks(const QList<std::shared_ptr<ISceneData>>& projects);
    void DelaySyncRegistrationTasks(const QList<std::shared_ptr<ISceneData>>& projects);
    void SyncRegistrationTasks();
    void GetFilteredSceneDataList(const QList<std::shared_ptr<ISceneData>>& input, QList<std::shared_ptr<ISceneData>>& output);
    void SyncAllUploadSceneDataWithNimbraDriveInBackgroundThread(const QList<std::shared_ptr<ISceneData>>& projects);
    bool SyncUploadSceneDataWithNimbraDriveInBackgroundThread(std::shared_ptr<ISceneData> project);
    void SyncAllRegistrationSceneDataWithNimbraDriveInBackgroundThread(const QList<std::shared_ptr<ISceneData>>& projects);

    virtual QSharedPointer<ITask> GetMeshCreationTask(std::shared_ptr<ISceneData> sceneData);

public slots:
    void OnSyncTasksCompleted();
    void OnTaskStarted(QSharedPointer<ITask> task);
    void OnNimbraUploadTasksSyncDone();

signals:
    void DoneSceneData(std::shared_ptr<ISceneData> sceneData);
    void FailedSceneData(std::shared_ptr<ISceneData> sceneData);
    void MeshInProgressTask(QSharedPointer<ITask> task, bool newlyStarted);
    void SyncingTasks();
    void SyncTasksCompleted();
    void SyncTasksFailed(const QString& error);
    void NimbraUploadTasksSyncDone();

private:
    QFutureWatcher<void> doneWatcher;
    QFutureWatcher<void> failedWatcher;
    QFutureWatcher<void> inProgressWatcher;
    QList<QSharedPointer<ITask>> syncStartedTasks;
    QList<std::shared_ptr<ISceneData>> uploadSceneDataList;
    QList<std::shared_ptr<ISceneData>> registrationSceneDataList;
    QReadWriteLock listLock;
    // Worker watchers whose finish has not been delivered yet: two workers that end together
    // each see the others idle, yet the sync completes once.
    QList<const QObject*> mAwaitedWorkers;
    // Upload and registration jobs, waited for on destruction.
    QList<QFuture<void>> mJobs;

    static DashboardNimbraTaskManager* mInstance;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
