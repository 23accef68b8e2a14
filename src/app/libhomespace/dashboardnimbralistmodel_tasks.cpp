// Following the running tasks of the listed jobs through their watchers, and downloading the
// result of a finished project.
#include "dashboardnimbralistmodel.h"

#include "dashboardcache.h"
#include "dashboardmeshcreationtaskwatcher.h"
#include "dashboardtaskdownloader.h"
#include "dashboardutil.h"

#include "app/libappcore/ISceneData.h"
#include "app/libappcore/ITask.h"
#include "app/libappcore/MeshCreationTask.h"
#include "app/libappcore/SequentialTaskGroup.h"

#include <QWriteLocker>

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

namespace {

// Watchers and downloaders often end inside their own signal handlers: the last release of
// one only schedules its deletion on the GUI thread.
template <class T>
QSharedPointer<DashboardInProgressTaskWatcher> MakeShared(T* watcher)
{
    return QSharedPointer<DashboardInProgressTaskWatcher>(watcher, &QObject::deleteLater);
}

bool IsMeshCreationTask(const QSharedPointer<ITask>& task) { return qobject_cast<MeshCreationTask*>(task.data()) != nullptr; }

} // namespace

QSharedPointer<DashboardThumbnailBase> DashboardNimbraListModel::FindWatcherKey(
    const QMap<QSharedPointer<DashboardThumbnailBase>, QSharedPointer<DashboardInProgressTaskWatcher>>& map,
    const QObject* watcher) const
{
    if (!watcher) return {};
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        if (it.value().data() == watcher && ToPointer(it.key())) return it.key();
    return {};
}

bool DashboardNimbraListModel::MeshTaskWatcherMapEntryExists(QSharedPointer<ITask> task)
{
    if (!task) return false;
    const QSharedPointer<SequentialTaskGroup> group = task->GetGroup().toStrongRef();
    if (!group) return false;
    const QString groupId = group->Id();
    // A copy: SetTask reports the new task at once, and a slot may change the map meanwhile.
    const auto entries = mWatcherMap;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        auto* watcher = qobject_cast<DashboardMeshCreationTaskWatcher*>(it.value().data());
        if (!watcher) continue;
        const QSharedPointer<SequentialTaskGroup> watched = watcher->TaskGroup().toStrongRef();
        if (!watched || watched->Id() != groupId) continue;
        if (!watcher->SetTask(task)) continue;
        DashboardNimbraThumbnail* row = ToPointer(it.key());
        if (!row) continue;
        row->SetStatus(DashboardUtil::GetTaskStatus(task));
        row->SetProgress(task->ProgressValue());
        return true;
    }
    return false;
}

bool DashboardNimbraListModel::CreateMeshTaskWatcher(QSharedPointer<ITask> task, bool addToUnsafeList,
                                                     QSharedPointer<DashboardThumbnailBase> thumbnail)
{
    auto* created = new DashboardMeshCreationTaskWatcher(mParentWidget, std::shared_ptr<ISceneData>(), nullptr);
    const QSharedPointer<DashboardInProgressTaskWatcher> watcher = MakeShared(created);
    if (!created->IntializeWatcher(task)) return false;

    if (addToUnsafeList) {
        QWriteLocker locker(&mUnsafeLock);
        bool listed = false;
        for (const QWeakPointer<DashboardInProgressTaskWatcher>& entry : qAsConst(mUnsafeWatchers))
            if (entry.toStrongRef() == watcher) listed = true;
        if (!listed) mUnsafeWatchers.append(watcher.toWeakRef());
    }
    if (DashboardUtil::GetTaskStatus(task) == TaskStatusUploading)
        connect(created, &DashboardMeshCreationTaskWatcher::UploadComplete, this, &DashboardNimbraListModel::OnUploadTaskComplete);

    // A watcher this one replaces reports nothing more.
    ConnectMeshTaskWatcherSignalSlots(qobject_cast<DashboardMeshCreationTaskWatcher*>(mWatcherMap.value(thumbnail).data()), false);
    mWatcherMap.insert(thumbnail, watcher);
    ConnectMeshTaskWatcherSignalSlots(created, true);
    return true;
}

void DashboardNimbraListModel::ConnectMeshTaskWatcherSignalSlots(DashboardMeshCreationTaskWatcher* watcher, bool connect)
{
    if (!watcher) return;
    using W = DashboardMeshCreationTaskWatcher;
    using M = DashboardNimbraListModel;
    if (connect) {
        QObject::connect(watcher, &W::ProgressValueChanged, this, &M::OnMeshTaskProgressValueChanged, Qt::QueuedConnection);
        QObject::connect(watcher, &W::FileUploaded, this, &M::OnMeshFileUploaded, Qt::QueuedConnection);
        QObject::connect(watcher, &W::Stopped, this, &M::OnMeshTaskWatcherStopped, Qt::QueuedConnection);
        QObject::connect(watcher, &W::NewTaskStarted, this, &M::OnNewMeshTaskStarted);
    } else {
        QObject::disconnect(watcher, &W::ProgressValueChanged, this, &M::OnMeshTaskProgressValueChanged);
        QObject::disconnect(watcher, &W::FileUploaded, this, &M::OnMeshFileUploaded);
        QObject::disconnect(watcher, &W::Stopped, this, &M::OnMeshTaskWatcherStopped);
        QObject::disconnect(watcher, &W::NewTaskStarted, this, &M::OnNewMeshTaskStarted);
    }
}

void DashboardNimbraListModel::OnMeshTaskProgressValueChanged()
{
    auto* watcher = qobject_cast<DashboardMeshCreationTaskWatcher*>(sender());
    if (!watcher) return;
    const QSharedPointer<DashboardThumbnailBase> key = FindWatcherKey(mWatcherMap, watcher);
    DashboardNimbraThumbnail* row = ToPointer(key);
    if (!row) return;
    const int progress = watcher->Progress();
    row->SetProgress(progress);
    if (row->Status() == TaskStatusProcessing) CacheThumbnail(key);
    emit layoutChanged();
    // 1 is what the processing service reports while the job waits in its queue: from then on
    // the job is safe in the cloud.
    if (IsMeshCreationTask(watcher->CurrentTask()) && progress == 1) {
        RemoveTaskFromUnsafeList(watcher);
        mCache->RemoveMeshTaskEntryFromCache(key);
    }
}

void DashboardNimbraListModel::OnMeshFileUploaded(const QString& filePath)
{
    auto* watcher = qobject_cast<DashboardMeshCreationTaskWatcher*>(sender());
    if (!watcher) return;
    QSharedPointer<DashboardThumbnailBase> key = FindWatcherKey(mWatcherMap, watcher);
    if (!key) return;
    mCache->UpdateUploadInfoInCacheFile(key, QList<QString>{filePath});
}

void DashboardNimbraListModel::OnNewMeshTaskStarted(QSharedPointer<ITask> task)
{
    if (!task) return;
    const std::shared_ptr<ISceneData> scene = task->GetSceneData();
    if (!scene) return;
    const QString localId = scene->GetTaskIndependentId();
    for (const QSharedPointer<DashboardThumbnailBase>& thumbnail : qAsConst(thumbnails)) {
        DashboardNimbraThumbnail* row = ToPointer(thumbnail);
        const std::shared_ptr<ISceneData> mine = row ? row->SceneData() : nullptr;
        if (!mine || mine->GetTaskIndependentId() != localId) continue;
        if (!IsMeshCreationTask(task)) continue;
        row->SetStatus(TaskStatusProcessing);
        row->SetProgress(0);
        CacheThumbnail(thumbnail);
    }
}

void DashboardNimbraListModel::OnUploadTaskComplete()
{
    auto* watcher = qobject_cast<DashboardMeshCreationTaskWatcher*>(sender());
    if (!watcher) return;
    RemoveTaskFromUnsafeList(watcher);
    emit UploadComplete();
}

void DashboardNimbraListModel::OnMeshTaskWatcherStopped(DashboardInProgressTaskWatcher* watcher, bool cancelled)
{
    auto* meshWatcher = qobject_cast<DashboardMeshCreationTaskWatcher*>(watcher);
    if (!meshWatcher) return;
    const QSharedPointer<DashboardThumbnailBase> key = FindWatcherKey(mWatcherMap, meshWatcher);
    DashboardNimbraThumbnail* row = ToPointer(key);
    if (!row) return;
    // The end of the task followed before a hand-over can arrive after the next task of the
    // job was taken over: that one goes on.
    const QSharedPointer<ITask> current = meshWatcher->CurrentTask();
    if (!cancelled && current && !current->GetFuture().isFinished()) return;
    RemoveTaskFromUnsafeList(meshWatcher);
    if (!cancelled) {
        row->SetStatus(meshWatcher->Status());
        row->SetProgress(meshWatcher->Progress());
        CacheThumbnail(key);
    } else {
        emit layoutChanged();
    }
    ConnectMeshTaskWatcherSignalSlots(meshWatcher, false);
    mWatcherMap.remove(key);
}

bool DashboardNimbraListModel::RemoveTaskFromUnsafeList(DashboardInProgressTaskWatcher* watcher)
{
    if (!watcher) return false;
    const std::shared_ptr<ISceneData> scene = watcher->SceneData();
    QWriteLocker locker(&mUnsafeLock);
    if (mUnsafeWatchers.isEmpty()) return true;
    const int before = mUnsafeWatchers.size();
    mUnsafeWatchers.erase(std::remove_if(mUnsafeWatchers.begin(), mUnsafeWatchers.end(),
                                         [&](const QWeakPointer<DashboardInProgressTaskWatcher>& entry) {
                                             const QSharedPointer<DashboardInProgressTaskWatcher> listed = entry.toStrongRef();
                                             return !listed || listed->SceneData() == scene;
                                         }),
                          mUnsafeWatchers.end());
    return mUnsafeWatchers.size() < before;
}

void DashboardNimbraListModel::OnDownloadTask(QSharedPointer<DashboardThumbnailBase> thumbnail)
{
    DashboardNimbraThumbnail* row = ToPointer(thumbnail);
    if (!row || !row->SceneData()) return;
    auto* created = new DashboardTaskDownloader(mParentWidget, row->SceneData(), nullptr);
    const QSharedPointer<DashboardInProgressTaskWatcher> downloader = MakeShared(created);
    if (!created->InitializeWatcher()) return;
    mDownloadMap.insert(thumbnail, downloader);
    connect(created, &DashboardTaskDownloader::ProgressValueChanged, this, &DashboardNimbraListModel::OnDownloadTaskProgressValueChanged);
    connect(created, &DashboardTaskDownloader::Stopped, this, &DashboardNimbraListModel::OnDownloaderStopped);
    row->SetNote(QString());
    row->SetStatus(TaskStatusDownloading);
    row->SetProgress(0);
    created->DoDownload();
}

void DashboardNimbraListModel::OnDownloadTaskProgressValueChanged()
{
    auto* downloader = qobject_cast<DashboardTaskDownloader*>(sender());
    if (!downloader) return;
    for (auto it = mDownloadMap.cbegin(); it != mDownloadMap.cend(); ++it) {
        DashboardNimbraThumbnail* row = ToPointer(it.key());
        if (it.value().data() != downloader || !row) continue;
        row->SetProgress(downloader->Progress());
        emit layoutChanged();
    }
}

void DashboardNimbraListModel::OnDownloaderStopped(DashboardInProgressTaskWatcher* watcher, bool cancelled)
{
    auto* downloader = qobject_cast<DashboardTaskDownloader*>(watcher);
    if (!downloader) return;
    const QSharedPointer<DashboardThumbnailBase> key = FindWatcherKey(mDownloadMap, downloader);
    DashboardNimbraThumbnail* row = ToPointer(key);
    if (row) {
        // The result is whole on the cloud again, as before the download: a later refresh must
        // not read a download's part as a download still running.
        row->SetStatus(TaskStatusReady);
        row->SetProgress(100);
    }
    if (!cancelled) emit DownloadComplete(downloader->GetZvmFilePath());
    if (!row) return;
    // A download that brought nothing says why on the tile.
    row->SetNote(downloader->FailureText());
    if (!cancelled || !downloader->FailureText().isEmpty()) {
        if (!cancelled) row->SetIsNew(false);
        emit layoutChanged();
    }
    // Keeps the downloader alive until it has left this slot's caller.
    const QSharedPointer<DashboardInProgressTaskWatcher> held = mDownloadMap.take(key);
    Q_UNUSED(held);
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
