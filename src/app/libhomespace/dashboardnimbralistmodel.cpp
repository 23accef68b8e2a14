#include "dashboardnimbralistmodel.h"

#include "dashboardcache.h"
#include "dashboardinprogresstaskwatcher.h"
#include "dashboardnimbrataskmanager.h"
#include "dashboardutil.h"

#include "app/libappcore/ISceneData.h"
#include "app/libappcore/ITask.h"
#include "app/libappcore/MeshCreationTask.h"
#include "app/libappcore/RawPhotoSceneData.h"
#include "app/libappcore/ScanSceneData.h"
#include "app/libappcore/SequentialTaskGroup.h"
#include "app/libappcore/UploadTask.h"

#include <QDateTime>
#include <QReadLocker>

#include <algorithm>

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

namespace {

using Params = MeshCreationTask::CreationParameters;

// The sort keys of a row; rows without creation parameters sort as fresh defaults.
struct SortKey {
    QString name;
    QDateTime created;
    qint64 size = 0;
};

SortKey KeyOf(const QSharedPointer<DashboardThumbnailBase>& thumbnail, const QDateTime& now)
{
    SortKey key{QString(), now, 0};
    const DashboardNimbraThumbnail* cloud = DashboardNimbraListModel::ToPointer(thumbnail);
    const std::shared_ptr<ISceneData> scene = cloud ? cloud->SceneData() : nullptr;
    const QSharedPointer<Params> params = scene ? scene->GetCreationParams() : QSharedPointer<Params>();
    if (params) {
        key.name = params->sceneName;
        key.created = params->creationDate;
        key.size = params->meshFileSize;
    }
    return key;
}

} // namespace

DashboardNimbraListModel::DashboardNimbraListModel(QWidget* parentWidget, ETaskType taskType, QObject* parent)
    : DashboardListModelBase(parent)
    , mParentWidget(parentWidget)
    , mSortMethod(SortByDate)
    , mAscending(false)
    , mUseMasterThumbnailList(true)
    , mCache(new DashboardCache())
    , mTaskType(taskType)
{
    ConnectCreateWorkspace();
    ConnectTasksSignalSlots();
    LoadCachedThumbnails();
}

DashboardNimbraListModel::~DashboardNimbraListModel()
{
    delete mCache;
    mCache = nullptr;
}

void DashboardNimbraListModel::ConnectTasksSignalSlots()
{
    DashboardNimbraTaskManager* manager = DashboardNimbraTaskManager::Instance();
    connect(manager, &DashboardNimbraTaskManager::DoneSceneData, this, &DashboardNimbraListModel::OnNimbraDoneSceneData);
    connect(manager, &DashboardNimbraTaskManager::FailedSceneData, this, &DashboardNimbraListModel::OnNimbraFailedSceneData);
    connect(manager, &DashboardNimbraTaskManager::MeshInProgressTask, this, &DashboardNimbraListModel::OnNimbraInProgressTask);
}

void DashboardNimbraListModel::LoadCachedThumbnails()
{
    ThumbnailList cached;
    if (!mCache->LoadThumbnailsFromCacheFile(cached)) return;
    thumbnails.clear();
    for (const QSharedPointer<DashboardThumbnailBase>& thumbnail : qAsConst(cached))
        if (ToPointer(thumbnail)) AppendRow(thumbnail);
    emit layoutChanged();
}

void DashboardNimbraListModel::AppendRow(const QSharedPointer<DashboardThumbnailBase>& thumbnail)
{
    const int row = thumbnails.size();
    ConnectThumbnailSignalSlots(thumbnail, true);
    beginInsertRows(QModelIndex(), row, row);
    thumbnails.append(thumbnail);
    endInsertRows();
    SortThumbnails();
}

DashboardNimbraThumbnail* DashboardNimbraListModel::ToPointer(QSharedPointer<DashboardThumbnailBase> thumbnail)
{
    return qobject_cast<DashboardNimbraThumbnail*>(thumbnail.data());
}

bool DashboardNimbraListModel::ThumbnailListContains(const ThumbnailList& list, DashboardThumbnailBase* thumbnail)
{
    QSharedPointer<DashboardThumbnailBase> found;
    return ThumbnailListContains(list, thumbnail, found);
}

bool DashboardNimbraListModel::ThumbnailListContains(const ThumbnailList& list, DashboardThumbnailBase* thumbnail,
                                                     QSharedPointer<DashboardThumbnailBase>& found)
{
    found.reset();
    if (!thumbnail) return false;
    for (const QSharedPointer<DashboardThumbnailBase>& candidate : list) {
        if (candidate && *candidate == *thumbnail) {
            UpdateThumbnailSceneData(candidate, thumbnail);
            found = candidate;
            return true;
        }
    }
    return false;
}

void DashboardNimbraListModel::UpdateThumbnailSceneData(QSharedPointer<DashboardThumbnailBase> target,
                                                        DashboardThumbnailBase* source)
{
    DashboardNimbraThumbnail* to = ToPointer(target);
    auto* from = qobject_cast<DashboardNimbraThumbnail*>(source);
    if (to && from && to != from) to->SetSceneData(from->SceneData());
}

void DashboardNimbraListModel::SetThumbnailSourceDataType(DashboardNimbraThumbnail* thumbnail)
{
    if (!thumbnail) return;
    ISceneData* scene = thumbnail->SceneData().get();
    if (dynamic_cast<IRawPhotoSceneData*>(scene))
        thumbnail->SetSourceDataType(DashboardNimbraThumbnail::SourceDataPhotos);
    else if (dynamic_cast<IScanSceneData*>(scene))
        thumbnail->SetSourceDataType(DashboardNimbraThumbnail::SourceDataScans);
}

bool DashboardNimbraListModel::AddThumbnail(DashboardThumbnailBase* thumbnail, QSharedPointer<DashboardThumbnailBase>& added)
{
    added.reset();
    if (!thumbnail) return false;
    if (mUseMasterThumbnailList) AddMasterThumbnail(thumbnail);
    const bool isNew = AddDisplayThumbnail(thumbnail, added);
    if (!isNew) {
        if (ToPointer(added)) {
            if (UpdateCachedThumbnail(thumbnail)) emit layoutChanged();
        } else {
            added.reset();
        }
    }
    return isNew;
}

void DashboardNimbraListModel::AddMasterThumbnail(DashboardThumbnailBase* thumbnail)
{
    if (ThumbnailListContains(mMasterThumbnails, thumbnail)) return;
    if (auto* cloud = qobject_cast<DashboardNimbraThumbnail*>(thumbnail))
        mMasterThumbnails.append(QSharedPointer<DashboardThumbnailBase>(new DashboardNimbraThumbnail(cloud)));
}

bool DashboardNimbraListModel::AddDisplayThumbnail(DashboardThumbnailBase* thumbnail,
                                                   QSharedPointer<DashboardThumbnailBase>& added)
{
    if (ThumbnailListContains(thumbnails, thumbnail, added)) return false;
    added = QSharedPointer<DashboardThumbnailBase>(thumbnail);
    AppendRow(added);
    emit layoutChanged();
    return true;
}

bool DashboardNimbraListModel::UpdateCachedThumbnail(DashboardThumbnailBase* thumbnail)
{
    auto* source = qobject_cast<DashboardNimbraThumbnail*>(thumbnail);
    if (!source) return false;
    QSharedPointer<DashboardThumbnailBase> row;
    if (!ThumbnailListContains(thumbnails, thumbnail, row)) return false;
    DashboardNimbraThumbnail* target = ToPointer(row);
    if (!target) return false;
    target->SetSceneData(source->SceneData());
    target->SetPixmap(source->Pixmap());
    target->SetStatus(source->Status());
    target->SetIsCached(false);
    mCache->UpdatePixmapCache(row);
    return true;
}

bool DashboardNimbraListModel::AddThumbnailOnSceneData(std::shared_ptr<ISceneData> sceneData, ENimbraTaskStatus status)
{
    auto* thumbnail = new DashboardNimbraThumbnail(sceneData, 100, thumbnailSize, nullptr);
    QSharedPointer<DashboardThumbnailBase> row;
    const bool added = AddThumbnail(thumbnail, row);
    if (added) {
        UpdateThumbnailViewSizes(row);
        emit Update();
    } else {
        delete thumbnail;
    }
    if (DashboardNimbraThumbnail* cloud = ToPointer(row)) {
        cloud->SetStatus(status);
        SetThumbnailSourceDataType(cloud);
        cloud->SetProgress(100);
        CacheThumbnail(row);
    }
    return added;
}

bool DashboardNimbraListModel::AddThumbnailOnTask(QSharedPointer<ITask> task, QSharedPointer<DashboardThumbnailBase>& thumbnail)
{
    thumbnail.reset();
    if (!task) return false;
    const std::shared_ptr<ISceneData> sceneData = task->GetSceneData();
    const int progress = task->ProgressValue();
    const ENimbraTaskStatus status = DashboardUtil::GetTaskStatus(sceneData, false, progress, TaskStatusNone);
    auto* created = new DashboardNimbraThumbnail(sceneData, progress, thumbnailSize, nullptr);
    created->SetStatus(status);
    SetThumbnailSourceDataType(created);
    const bool added = AddThumbnail(created, thumbnail);
    if (added) {
        UpdateThumbnailViewSizes(thumbnail);
        emit Update();
    } else {
        delete created;
    }
    return added;
}

bool DashboardNimbraListModel::AcceptsTask(const QSharedPointer<ITask>& task) const
{
    if (mTaskType != TaskTypeUploadOnly && mTaskType != TaskTypeProcessing) return true;
    const bool upload = !task.dynamicCast<UploadTask>().isNull();
    const QSharedPointer<SequentialTaskGroup> group = task->GetGroup().toStrongRef();
    if (group) {
        if (group->Count() == 1) return !(upload && mTaskType == TaskTypeProcessing);
        return mTaskType != TaskTypeUploadOnly;
    }
    return !(upload && mTaskType == TaskTypeProcessing);
}

void DashboardNimbraListModel::OnNimbraInProgressTask(QSharedPointer<ITask> task, bool newlyStarted)
{
    if (!task || !AcceptsTask(task)) return;
    QSharedPointer<DashboardThumbnailBase> row;
    AddThumbnailOnTask(task, row);
    if (!row) {
        // No row for it here: a watcher of the same job may still take the task over.
        MeshTaskWatcherMapEntryExists(task);
        return;
    }
    emit InProgressThumbnailCreated(row);
    if (MeshTaskWatcherMapEntryExists(task)) return;
    CreateMeshTaskWatcher(task, newlyStarted, row);
    // A job already processing is written now too: its watcher starts at the progress reached
    // so far and reports only later changes, which may never come.
    if (newlyStarted || ToPointer(row)->Status() == TaskStatusProcessing) CacheThumbnail(row);
}

void DashboardNimbraListModel::OnNimbraDoneSceneData(std::shared_ptr<ISceneData> sceneData)
{
    if (mTaskType == TaskTypeUploadOnly) return;
    if (DashboardUtil::VerifyNimbraFolderExistance(sceneData)) AddThumbnailOnSceneData(sceneData, TaskStatusReady);
}

void DashboardNimbraListModel::OnNimbraFailedSceneData(std::shared_ptr<ISceneData> sceneData)
{
    if (mTaskType == TaskTypeUploadOnly) return;
    if (DashboardUtil::VerifyNimbraFolderExistance(sceneData)) AddThumbnailOnSceneData(sceneData, TaskStatusFailed);
}

void DashboardNimbraListModel::SortThumbnails()
{
    // One clock reading per sort: a key that moves during the sort breaks the ordering.
    const QDateTime now = QDateTime::currentDateTime();
    const ESortModel method = mSortMethod;
    const bool ascending = mAscending;
    std::sort(thumbnails.begin(), thumbnails.end(),
              [&](const QSharedPointer<DashboardThumbnailBase>& a, const QSharedPointer<DashboardThumbnailBase>& b) {
                  const SortKey ka = KeyOf(a, now);
                  const SortKey kb = KeyOf(b, now);
                  switch (method) {
                  case SortByDate: return ascending ? ka.created < kb.created : kb.created < ka.created;
                  case SortBySize: return ascending ? ka.size < kb.size : kb.size < ka.size;
                  default: {
                      const int order = QString::compare(ka.name, kb.name, Qt::CaseInsensitive);
                      return ascending ? order < 0 : order > 0;
                  }
                  }
              });
}

void DashboardNimbraListModel::SetSortMethod(ESortModel method, bool ascending)
{
    mSortMethod = method;
    mAscending = ascending;
    SortThumbnails();
    emit layoutChanged();
}

void DashboardNimbraListModel::SetUseMasterThumbnailList(bool use) { mUseMasterThumbnailList = use; }

void DashboardNimbraListModel::ReloadAll() { ClearThumbnailList(mMasterThumbnails, true); }

bool DashboardNimbraListModel::IsStillLocal(const QSharedPointer<DashboardThumbnailBase>& thumbnail)
{
    const DashboardNimbraThumbnail* cloud = ToPointer(thumbnail);
    if (!cloud) return false;
    if (cloud->Status() == TaskStatusUploading) return true;
    const std::shared_ptr<ISceneData> scene = cloud->SceneData();
    return cloud->Status() == TaskStatusProcessing && scene && scene->GetId().isEmpty();
}

void DashboardNimbraListModel::OnReloadCompleted()
{
    if (mUseMasterThumbnailList) {
        ThumbnailList gone;
        for (int row = thumbnails.size() - 1; row >= 0; --row) {
            const QSharedPointer<DashboardThumbnailBase> thumbnail = thumbnails.at(row);
            if (ThumbnailListContains(mMasterThumbnails, thumbnail.data())) continue;
            if (IsStillLocal(thumbnail)) continue;
            gone.append(thumbnail);
        }
        for (const QSharedPointer<DashboardThumbnailBase>& thumbnail : qAsConst(gone)) {
            RemoveThumbnailFromCache(thumbnail);
            RemoveThumbnailFromList(thumbnails, thumbnail, false);
        }
    }
    emit layoutChanged();
}

void DashboardNimbraListModel::RemoveThumbnailFromList(ThumbnailList& list, QSharedPointer<DashboardThumbnailBase> thumbnail,
                                                       bool silent)
{
    const int row = list.indexOf(thumbnail);
    if (!thumbnail || row < 0) return;
    DashboardNimbraTaskManager* manager = DashboardNimbraTaskManager::Instance();
    manager->PauseSyncing();
    if (silent || &list != &thumbnails) {
        list.removeAt(row);
    } else {
        ConnectThumbnailSignalSlots(thumbnail, false);
        beginRemoveRows(QModelIndex(), row, row);
        list.removeAt(row);
        endRemoveRows();
    }
    manager->ResumeSyncing();
}

void DashboardNimbraListModel::ClearThumbnailList(ThumbnailList& list, bool silent)
{
    if (list.isEmpty()) return;
    for (const QSharedPointer<DashboardThumbnailBase>& thumbnail : qAsConst(list)) ConnectThumbnailSignalSlots(thumbnail, false);
    if (!silent && &list == &thumbnails) {
        beginRemoveRows(QModelIndex(), 0, list.size() - 1);
        list.clear();
        endRemoveRows();
    } else {
        list.clear();
    }
}

void DashboardNimbraListModel::RemoveAll()
{
    ClearThumbnailList(thumbnails, false);
    ClearThumbnailList(mMasterThumbnails, true);
    emit layoutChanged();
}

void DashboardNimbraListModel::EnableThumbnail(bool enable, QSharedPointer<DashboardThumbnailBase> thumbnail)
{
    if (thumbnail) {
        thumbnail->SetEnabled(enable);
        return;
    }
    for (const QSharedPointer<DashboardThumbnailBase>& row : qAsConst(thumbnails))
        if (row) row->SetEnabled(enable);
}

bool DashboardNimbraListModel::IsSafeToCloseApp()
{
    QReadLocker locker(&mUnsafeLock);
    return mUnsafeWatchers.isEmpty();
}

void DashboardNimbraListModel::CacheThumbnails() { mCache->SaveThumbnailsToCacheFile(thumbnails); }

void DashboardNimbraListModel::CacheThumbnail(QSharedPointer<DashboardThumbnailBase> thumbnail)
{
    mCache->InsertThumbnailEntryIntoCacheFile(thumbnail);
}

void DashboardNimbraListModel::RemoveThumbnailFromCache(QSharedPointer<DashboardThumbnailBase> thumbnail)
{
    mCache->RemoveThumbnailEntryFromCacheFile(thumbnail);
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
