#pragma once
// The list model behind the grids of cloud projects. It fills itself from the job cache at
// construction, takes in the finished, failed and running projects the cloud job manager
// reports, keeps the rows sorted, drops the projects a reload no longer finds and writes every
// change of a project back to the cache. GUI thread only; the list of jobs not yet safe in the
// cloud is the only state under a lock.

#include "dashboardlistmodelbase.h"
#include "dashboardnimbrathumbnail.h"

#include <QList>
#include <QMap>
#include <QReadWriteLock>
#include <QSharedPointer>
#include <QWeakPointer>

#include <memory>

class QWidget;

namespace Quarvel::Halvestra::Tarnquist::Application {
class ISceneData;
class ITask;
} // namespace Quarvel::Halvestra::Tarnquist::Application

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

class DashboardCache;
class DashboardInProgressTaskWatcher;
class DashboardMeshCreationTaskWatcher;

class DashboardNimbraListModel : public DashboardListModelBase
{
    Q_OBJECT
public:
    enum ETaskType : int {
        TaskTypeUploadOnly = 1, // the folder chooser of a new photo project
        TaskTypeProcessing = 2  // the dashboard page
    };
    enum ESortModel : int { SortByName = 0, SortByDate = 1, SortBySize = 2 };

    using ThumbnailList = QList<QSharedPointer<DashboardThumbnailBase>>;

    DashboardNimbraListModel(QWidget* parentWidget, ETaskType taskType, QObject* parent = nullptr);
    ~DashboardNimbraListModel() override;

    bool AddThumbnail(DashboardThumbnailBase* thumbnail, QSharedPointer<DashboardThumbnailBase>& added) override;
    virtual void AddMasterThumbnail(DashboardThumbnailBase* thumbnail);
    virtual bool AddDisplayThumbnail(DashboardThumbnailBase* thumbnail, QSharedPointer<DashboardThumbnailBase>& added);
    void RemoveAll() override;

    bool AddThumbnailOnSceneData(std::shared_ptr<ISceneData> sceneData, ENimbraTaskStatus status);
    bool AddThumbnailOnTask(QSharedPointer<ITask> task, QSharedPointer<DashboardThumbnailBase>& thumbnail);

    void SetSortMethod(ESortModel method, bool ascending);
    void SetUseMasterThumbnailList(bool use);
    void ReloadAll();
    void EnableThumbnail(bool enable, QSharedPointer<DashboardThumbnailBase> thumbnail);
    bool IsSafeToCloseApp();

    void CacheThumbnails();
    void CacheThumbnail(QSharedPointer<DashboardThumbnailBase> thumbnail);
    void RemoveThumbnailFromCache(QSharedPointer<DashboardThumbnailBase> thumbnail);
    bool UpdateCachedThumbnail(DashboardThumbnailBase* thumbnail);

    void RemoveThumbnailFromList(ThumbnailList& list, QSharedPointer<DashboardThumbnailBase> thumbnail, bool silent);
    using DashboardListModelBase::ClearThumbnailList;
    void ClearThumbnailList(ThumbnailList& list, bool silent);
    bool ThumbnailListContains(const ThumbnailList& list, DashboardThumbnailBase* thumbnail);
    bool ThumbnailListContains(const ThumbnailList& list, DashboardThumbnailBase* thumbnail,
                               QSharedPointer<DashboardThumbnailBase>& found);

    static void UpdateThumbnailSceneData(QSharedPointer<DashboardThumbnailBase> target, DashboardThumbnailBase* source);
    static void SetThumbnailSourceDataType(DashboardNimbraThumbnail* thumbnail);
    static DashboardNimbraThumbnail* ToPointer(QSharedPointer<DashboardThumbnailBase> thumbnail);

    void ConnectTasksSignalSlots();
    void ConnectCreateWorkspace();
    void ConnectThumbnailSignalSlots(QSharedPointer<DashboardThumbnailBase> thumbnail, bool connect);

    // Re-attaching uploads interrupted by the end of the previous run.
    void SyncAllNonProcessTasks();
    bool ReplaceThumbnailSceneDataWithPhotoSceneData(QSharedPointer<DashboardThumbnailBase> thumbnail);
    bool ReplaceThumbnailSceneDataWithScanSceneData(QSharedPointer<DashboardThumbnailBase> thumbnail);

    // User actions on a row.
    void OnPauseResumeTask(QSharedPointer<DashboardThumbnailBase> thumbnail, bool pause);
    void OnCancelTask(QSharedPointer<DashboardThumbnailBase> thumbnail, ENimbraTaskAction action, const QModelIndex& index);
    bool PromptCancelMessage() const;
    void OnDeleteTask(QSharedPointer<DashboardThumbnailBase> thumbnail);
    void OnRetryTask(QSharedPointer<DashboardThumbnailBase> thumbnail);

    // Following the running tasks of a job and downloading its result.
    bool MeshTaskWatcherMapEntryExists(QSharedPointer<ITask> task);
    bool CreateMeshTaskWatcher(QSharedPointer<ITask> task, bool addToUnsafeList, QSharedPointer<DashboardThumbnailBase> thumbnail);
    void ConnectMeshTaskWatcherSignalSlots(DashboardMeshCreationTaskWatcher* watcher, bool connect);
    bool RemoveTaskFromUnsafeList(DashboardInProgressTaskWatcher* watcher);
    void OnDownloadTask(QSharedPointer<DashboardThumbnailBase> thumbnail);

    // Read access for the owners and tests.
    QSharedPointer<DashboardInProgressTaskWatcher> MeshTaskWatcher(const QSharedPointer<DashboardThumbnailBase>& thumbnail) const
    {
        return mWatcherMap.value(thumbnail);
    }
    QSharedPointer<DashboardInProgressTaskWatcher> Downloader(const QSharedPointer<DashboardThumbnailBase>& thumbnail) const
    {
        return mDownloadMap.value(thumbnail);
    }

    ETaskType TaskType() const { return mTaskType; }
    ESortModel SortMethod() const { return mSortMethod; }
    bool SortAscending() const { return mAscending; }
    const ThumbnailList& MasterThumbnails() const { return mMasterThumbnails; }
    const ThumbnailList& DisplayedThumbnails() const { return thumbnails; }
    DashboardCache* Cache() const { return mCache; }

signals:
    void DownloadComplete(const QString& zvmFilePath);
    void ProjectDeleted();
    void Update();
    void UploadComplete();
    void InProgressThumbnailCreated(QSharedPointer<DashboardThumbnailBase> thumbnailbase);

public slots:
    void OnReloadCompleted();
    void OnThumbnailTaskAction(const QModelIndex& index, ENimbraTaskAction taskAction);
    void OnProjectCancelled(std::shared_ptr<ISceneData> sceneData);
    void OnNimbraDoneSceneData(std::shared_ptr<ISceneData> sceneData);
    void OnNimbraFailedSceneData(std::shared_ptr<ISceneData> sceneData);
    void OnNimbraInProgressTask(QSharedPointer<ITask> task, bool newlyStarted);
    void OnMeshTaskProgressValueChanged();
    void OnMeshFileUploaded(const QString& filePath);
    void OnNewMeshTaskStarted(QSharedPointer<ITask> task);
    void OnUploadTaskComplete();
    void OnMeshTaskWatcherStopped(DashboardInProgressTaskWatcher* watcher, bool cancelled);
    void OnDownloadTaskProgressValueChanged();
    void OnDownloaderStopped(DashboardInProgressTaskWatcher* watcher, bool cancelled);

protected:
    // A row still to upload or to be registered at the processing service: its job lives only
    // on this machine, so a reload that did not report it must not drop it.
    static bool IsStillLocal(const QSharedPointer<DashboardThumbnailBase>& thumbnail);
    void LoadCachedThumbnails();
    void AppendRow(const QSharedPointer<DashboardThumbnailBase>& thumbnail);
    void SortThumbnails();
    bool AcceptsTask(const QSharedPointer<ITask>& task) const;
    // The first key whose watcher (or downloader) is the given one and which is a cloud row.
    QSharedPointer<DashboardThumbnailBase> FindWatcherKey(
        const QMap<QSharedPointer<DashboardThumbnailBase>, QSharedPointer<DashboardInProgressTaskWatcher>>& map,
        const QObject* watcher) const;

    ThumbnailList mMasterThumbnails;
    QWidget* mParentWidget;
    QMap<QSharedPointer<DashboardThumbnailBase>, QSharedPointer<DashboardInProgressTaskWatcher>> mDownloadMap;
    QMap<QSharedPointer<DashboardThumbnailBase>, QSharedPointer<DashboardInProgressTaskWatcher>> mWatcherMap;
    ESortModel mSortMethod;
    bool mAscending;
    bool mUseMasterThumbnailList;
    DashboardCache* mCache;
    ETaskType mTaskType;
    QList<QWeakPointer<DashboardInProgressTaskWatcher>> mUnsafeWatchers;
    QReadWriteLock mUnsafeLock;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
