#include "dashboardnimbrataskmanager.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/CloudPlatformSession.h"
#include "app/libappcore/ILoaderPlugin.h"
#include "app/libappcore/ILoaderPluginManager.h"
#include "app/libappcore/ISceneData.h"
#include "app/libappcore/ITaskManager.h"
#include "app/libappcore/PhotoToMeshTask.h"
#include "app/libappcore/RawPhotoSceneData.h"
#include "app/libappcore/ScanSceneData.h"
#include "app/libappcore/ScanToMeshTask.h"
#include "app/libappcore/SequentialTaskGroup.h"
#include "app/libappcore/UploadTask.h"
#include "app/libuiresources/Strings.h"
#include "core/Kernel.h"

#include <QCoreApplication>
#include <QReadLocker>
#include <QSet>
#include <QThreadPool>
#include <QUrl>
#include <QWriteLocker>
#include <QtConcurrent>

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

namespace {

Zenthor::Core::ILogger* Logger()
{
    ApplicationService* service = ApplicationService::GetInstance();
    return service && service->Kernel() ? service->Kernel()->Logger() : nullptr;
}

ITaskManager* NimbraTaskManager() { return ApplicationService::GetInstance()->GetTaskManager(); }

// Drops the finished jobs of the list the destructor waits on.
void Prune(QList<QFuture<void>>& jobs)
{
    for (int i = jobs.size() - 1; i >= 0; --i)
        if (jobs.at(i).isFinished()) jobs.removeAt(i);
}

void RegisterTypes()
{
    qRegisterMetaType<std::shared_ptr<ISceneData>>("std::shared_ptr<ISceneData>");
    qRegisterMetaType<QSharedPointer<ITask>>("QSharedPointer<ITask>");
}

} // namespace

DashboardNimbraTaskManager* DashboardNimbraTaskManager::mInstance = nullptr;

DashboardNimbraTaskManager* DashboardNimbraTaskManager::Instance()
{
    if (!mInstance) mInstance = new DashboardNimbraTaskManager();
    return mInstance;
}

DashboardNimbraTaskManager::DashboardNimbraTaskManager(QObject* parent) : QObject(parent)
{
    RegisterTypes();
    connect(&doneWatcher, &QFutureWatcher<void>::finished, this, &DashboardNimbraTaskManager::OnSyncTasksCompleted);
    connect(&failedWatcher, &QFutureWatcher<void>::finished, this, &DashboardNimbraTaskManager::OnSyncTasksCompleted);
    connect(&inProgressWatcher, &QFutureWatcher<void>::finished, this, &DashboardNimbraTaskManager::OnSyncTasksCompleted);
    if (ITaskManager* manager = NimbraTaskManager())
        connect(manager, &ITaskManager::TaskStarted, this, &DashboardNimbraTaskManager::OnTaskStarted);
    connect(this, &DashboardNimbraTaskManager::NimbraUploadTasksSyncDone, this,
            &DashboardNimbraTaskManager::OnNimbraUploadTasksSyncDone);
}

DashboardNimbraTaskManager::~DashboardNimbraTaskManager()
{
    for (QFutureWatcher<void>* watcher : {&inProgressWatcher, &doneWatcher, &failedWatcher}) {
        watcher->disconnect(this);
        watcher->cancel();
        watcher->waitForFinished();
    }
    // The upload and registration jobs use this object: they end before it goes.
    for (QFuture<void>& job : mJobs) job.waitForFinished();
    if (mInstance == this) mInstance = nullptr;
}

void DashboardNimbraTaskManager::Sync()
{
    Prune(mJobs);
    if (Zenthor::Core::ILogger* logger = Logger(); logger && logger->IsEnabledFor(Zenthor::Core::ZvmLogDebug))
        mJobs.append(QtConcurrent::run(this, &DashboardNimbraTaskManager::LogServerQueueStatus));
    SyncAllActiveTasks();
    const std::pair<QFutureWatcher<void>*, void (DashboardNimbraTaskManager::*)()> workers[] = {
        {&inProgressWatcher, &DashboardNimbraTaskManager::SyncInProgressTasksWorker},
        {&doneWatcher, &DashboardNimbraTaskManager::SyncDoneTasksWorker},
        {&failedWatcher, &DashboardNimbraTaskManager::SyncFailedTasksWorker},
    };
    for (const auto& worker : workers) {
        if (worker.first->isRunning()) continue;
        if (!mAwaitedWorkers.contains(worker.first)) mAwaitedWorkers.append(worker.first);
        worker.first->setFuture(QtConcurrent::run(this, worker.second));
    }
    // A worker started here counts as running even when it has already ended: its completion
    // is still to be delivered.
    if (!mAwaitedWorkers.isEmpty() || IsSyncing()) emit SyncingTasks();
}

bool DashboardNimbraTaskManager::IsSyncing()
{
    return doneWatcher.isRunning() || failedWatcher.isRunning() || inProgressWatcher.isRunning();
}

void DashboardNimbraTaskManager::PauseSyncing()
{
    for (QFutureWatcher<void>* watcher : {&inProgressWatcher, &doneWatcher, &failedWatcher})
        if (watcher->isRunning()) watcher->pause();
}

void DashboardNimbraTaskManager::ResumeSyncing()
{
    for (QFutureWatcher<void>* watcher : {&inProgressWatcher, &doneWatcher, &failedWatcher})
        if (watcher->isPaused()) watcher->resume();
}

void DashboardNimbraTaskManager::SyncAllActiveTasks()
{
    ITaskManager* manager = NimbraTaskManager();
    if (!manager) return;
    for (const QSharedPointer<ITask>& task : manager->GetAllActiveTasks()) emit MeshInProgressTask(task, false);
}

void DashboardNimbraTaskManager::LogServerQueueStatus()
{
    const int depth = PhotoToMeshTask::GetWorkerQueueDepth();
    Zenthor::Core::ILogger* logger = Logger();
    if (!logger) return;
    if (depth < 0) {
        const std::wstring text = tr("Failed to query for photo-to-mesh worker queue depth.").toStdWString();
        logger->Log(Zenthor::Core::ZvmLogDebug, __FILE__, __LINE__, "", L"%ls", text.c_str());
    } else {
        const std::wstring text = tr("Photo-to-mesh worker queue depth: %1").arg(depth).toStdWString();
        logger->Log(Zenthor::Core::ZvmLogDebug, __FILE__, __LINE__, "", L"%ls", text.c_str());
    }
}

void DashboardNimbraTaskManager::SyncInProgressTasksWorker() { SyncTasksWorker(MeshCreationTask::ETaskStatus_InProgress); }
void DashboardNimbraTaskManager::SyncDoneTasksWorker() { SyncTasksWorker(MeshCreationTask::ETaskStatus_Done); }
void DashboardNimbraTaskManager::SyncFailedTasksWorker() { SyncTasksWorker(MeshCreationTask::ETaskStatus_Failed); }

void DashboardNimbraTaskManager::SyncTasksWorker(MeshCreationTask::ETaskStatus status)
{
    QThreadPool::globalInstance()->releaseThread();
    QFutureWatcher<void>& own = status == MeshCreationTask::ETaskStatus_Done     ? doneWatcher
                                : status == MeshCreationTask::ETaskStatus_Failed ? failedWatcher
                                                                                 : inProgressWatcher;
    QStringList ids;
    if (!MeshCreationTask::GetTasksByStatus(status, ids)) {
        emit SyncTasksFailed(tr("unknown error"));
        QThreadPool::globalInstance()->reserveThread();
        return;
    }
    for (const QString& id : qAsConst(ids)) {
        if (!QCoreApplication::instance() || QCoreApplication::closingDown() || own.isCanceled()) break;
        ILoaderPluginManager* loaders = ApplicationService::GetInstance()->GetLoaderPluginManager();
        ILoaderPlugin* loader = loaders ? loaders->GetLoader(Resource::String::FILE_LOADER_PHOTOSCENE) : nullptr;
        if (!loader) continue;
        const std::shared_ptr<ISceneData> sceneData = loader->Load(id);
        if (!sceneData) continue;
        if (status == MeshCreationTask::ETaskStatus_Done) {
            emit DoneSceneData(sceneData);
        } else if (status == MeshCreationTask::ETaskStatus_Failed) {
            emit FailedSceneData(sceneData);
        } else {
            ITaskManager* manager = NimbraTaskManager();
            QSharedPointer<ITask> task = manager->QueryTask(id);
            if (!task) task = GetMeshCreationTask(sceneData);
            if (task && !task->GetFuture().isStarted()) {
                {
                    QWriteLocker locker(&listLock);
                    syncStartedTasks.append(task);
                }
                manager->Run(task);
            }
        }
    }
    QThreadPool::globalInstance()->reserveThread();
}

void DashboardNimbraTaskManager::OnTaskStarted(QSharedPointer<ITask> task)
{
    if (!task) return;
    if (!qobject_cast<MeshCreationTask*>(task.data()) && !qobject_cast<UploadTask*>(task.data())) return;
    bool newlyStarted = true;
    {
        QWriteLocker locker(&listLock);
        for (int i = 0; i < syncStartedTasks.size(); ++i) {
            if (syncStartedTasks.at(i).data() == task.data()) {
                syncStartedTasks.removeAt(i);
                newlyStarted = false;
                break;
            }
        }
    }
    emit MeshInProgressTask(task, newlyStarted);
}

void DashboardNimbraTaskManager::OnSyncTasksCompleted()
{
    mAwaitedWorkers.removeAll(sender());
    if (!mAwaitedWorkers.isEmpty() || IsSyncing()) return;
    emit SyncTasksCompleted();
    SyncRegistrationTasks();
}

QSharedPointer<ITask> DashboardNimbraTaskManager::GetMeshCreationTask(std::shared_ptr<ISceneData> sceneData)
{
    if (!sceneData || !sceneData->GetCreationParams()) return nullptr;
    QSharedPointer<MeshCreationTask> task;
    if (std::dynamic_pointer_cast<IScanSceneData>(sceneData))
        task = QSharedPointer<MeshCreationTask>(new ScanToMeshTask());
    else if (std::dynamic_pointer_cast<IRawPhotoSceneData>(sceneData))
        task = QSharedPointer<MeshCreationTask>(new PhotoToMeshTask());
    else
        return nullptr;
    task->SetSceneData(sceneData);
    return task;
}

QSharedPointer<ITask> DashboardNimbraTaskManager::CreateMeshCreationTask(std::shared_ptr<IRawPhotoSceneData> sceneData)
{
    if (!sceneData || sceneData->GetPhotoDataCount() <= 3) return nullptr;
    return GetMeshCreationTask(sceneData);
}

QSharedPointer<ITask> DashboardNimbraTaskManager::CreateMeshCreationTask(std::shared_ptr<IScanSceneData> sceneData)
{
    if (!sceneData || sceneData->GetScanDataCount() == 0) return nullptr;
    return GetMeshCreationTask(sceneData);
}

QSharedPointer<SequentialTaskGroup> DashboardNimbraTaskManager::CreateMeshTaskGroup(std::shared_ptr<ISceneData> sceneData, bool withUpload)
{
    QSharedPointer<SequentialTaskGroup> group(new SequentialTaskGroup());
    if (!sceneData) return group;
    QSharedPointer<ITask> meshTask;
    QSharedPointer<UploadTask> uploadTask;
    if (auto photos = std::dynamic_pointer_cast<IRawPhotoSceneData>(sceneData)) {
        meshTask = CreateMeshCreationTask(photos);
        if (!meshTask) return group;
        if (withUpload && !(uploadTask = CreateUploadTask(photos))) return group;
    } else if (auto scans = std::dynamic_pointer_cast<IScanSceneData>(sceneData)) {
        meshTask = CreateMeshCreationTask(scans);
        if (!meshTask) return group;
        if (withUpload && !(uploadTask = CreateUploadTask(scans))) return group;
    } else {
        return group;
    }
    if (uploadTask) group->AddTask(uploadTask);
    group->AddTask(meshTask);
    return group;
}

QSharedPointer<UploadTask> DashboardNimbraTaskManager::CreateUploadTask(std::shared_ptr<IRawPhotoSceneData> sceneData)
{
    if (!sceneData) return nullptr;
    const auto params = sceneData->GetCreationParams();
    if (!params) return nullptr;
    QList<std::shared_ptr<IRawPhotoData>> all;
    QList<int> toUpload;
    sceneData->GetPhotoDatas(all, toUpload);
    QStringList sources;
    for (const auto& photo : qAsConst(all))
        if (photo) sources << photo->GetPath();
    if (sources.isEmpty()) return nullptr;
    QSharedPointer<UploadTask> task(new UploadTask());
    task->AddSourceUrls(sources, toUpload);
    task->SetSourceSceneData(sceneData);
    task->SetDestinationFolderUrl(QUrl(params->sceneName));
    task->SetRenameExistingDestinationFolder(false);
    return task;
}

QSharedPointer<UploadTask> DashboardNimbraTaskManager::CreateUploadTask(std::shared_ptr<IScanSceneData> sceneData)
{
    if (!sceneData) return nullptr;
    const auto params = sceneData->GetCreationParams();
    if (!params) return nullptr;
    QList<std::shared_ptr<IScanData>> all;
    QList<int> toUpload;
    sceneData->GetScanDatas(all, toUpload);
    QStringList sources;
    for (const auto& scan : qAsConst(all)) {
        sources << (scan ? scan->GetPath() : QString()) << (scan ? scan->GetPreviewImagePath() : QString());
    }
    sources << sceneData->GetFileName();
    QList<int> indices;
    for (int i : qAsConst(toUpload)) indices << 2 * i << 2 * i + 1;
    indices << sources.size() - 1;
    QSharedPointer<UploadTask> task(new UploadTask());
    task->AddSourceUrls(sources, indices);
    task->SetSourceSceneData(sceneData);
    task->SetDestinationFolderUrl(QUrl(params->sceneName));
    task->SetRenameExistingDestinationFolder(false);
    return task;
}

// ---- resuming jobs from the cache

void DashboardNimbraTaskManager::GetFilteredSceneDataList(const QList<std::shared_ptr<ISceneData>>& input,
                                                          QList<std::shared_ptr<ISceneData>>& output)
{
    QSet<QString> running;
    if (ITaskManager* manager = NimbraTaskManager()) {
        for (const QSharedPointer<ITask>& task : manager->GetAllActiveTasks())
            if (const auto scene = task ? task->GetSceneData() : nullptr) running.insert(scene->GetTaskIndependentId());
    }
    for (const auto& scene : input)
        if (scene && !running.contains(scene->GetTaskIndependentId())) output.append(scene);
}

void DashboardNimbraTaskManager::SyncUploadTasks(const QList<std::shared_ptr<ISceneData>>& projects)
{
    uploadSceneDataList = projects;
    Prune(mJobs);
    QList<std::shared_ptr<ISceneData>> filtered;
    GetFilteredSceneDataList(projects, filtered);
    mJobs.append(QtConcurrent::run(this, &DashboardNimbraTaskManager::SyncAllUploadSceneDataWithNimbraDriveInBackgroundThread, filtered));
}

void DashboardNimbraTaskManager::DelaySyncRegistrationTasks(const QList<std::shared_ptr<ISceneData>>& projects)
{
    QWriteLocker locker(&listLock);
    registrationSceneDataList = projects;
}

void DashboardNimbraTaskManager::SyncRegistrationTasks()
{
    QList<std::shared_ptr<ISceneData>> copy;
    {
        QReadLocker locker(&listLock);
        if (registrationSceneDataList.isEmpty()) return;
        copy = registrationSceneDataList;
    }
    QList<std::shared_ptr<ISceneData>> filtered;
    GetFilteredSceneDataList(copy, filtered);
    mJobs.append(QtConcurrent::run(this, &DashboardNimbraTaskManager::SyncAllRegistrationSceneDataWithNimbraDriveInBackgroundThread,
                                   filtered));
}

void DashboardNimbraTaskManager::SyncAllUploadSceneDataWithNimbraDriveInBackgroundThread(const QList<std::shared_ptr<ISceneData>>& projects)
{
    for (const auto& project : projects) SyncUploadSceneDataWithNimbraDriveInBackgroundThread(project);
    emit NimbraUploadTasksSyncDone();
}

bool DashboardNimbraTaskManager::SyncUploadSceneDataWithNimbraDriveInBackgroundThread(std::shared_ptr<ISceneData> project)
{
    if (!project) return false;
    // (local path, cloud id) of every file recorded as uploaded, and the local names of the
    // files still to be uploaded: only their partial uploads may be removed from the folder.
    QList<QPair<QString, QString>> uploaded;
    QSet<QString> pendingNames;
    if (auto photos = std::dynamic_pointer_cast<IRawPhotoSceneData>(project)) {
        const QList<int> excluded = photos->GetUploadExclusionIndices();
        for (int index : excluded)
            if (auto photo = photos->GetPhotoData(uint(index))) uploaded.append({photo->GetPath(), photo->GetNimbraId()});
        for (uint i = 0; i < photos->GetPhotoDataCount(); ++i)
            if (!excluded.contains(int(i)))
                if (auto photo = photos->GetPhotoData(i)) pendingNames.insert(QFileInfo(photo->GetPath()).fileName());
    } else if (auto scans = std::dynamic_pointer_cast<IScanSceneData>(project)) {
        const QList<int> excluded = scans->GetUploadExclusionIndices();
        for (int index : excluded)
            if (auto scan = scans->GetScanData(uint(index))) uploaded.append({scan->GetPath(), scan->GetNimbraId()});
        for (uint i = 0; i < scans->GetScanDataCount(); ++i) {
            if (excluded.contains(int(i))) continue;
            if (auto scan = scans->GetScanData(i)) {
                pendingNames.insert(QFileInfo(scan->GetPath()).fileName());
                if (scan->GetPreviewImageNimbraId().isEmpty() && !scan->GetPreviewImagePath().isEmpty())
                    pendingNames.insert(QFileInfo(scan->GetPreviewImagePath()).fileName());
            }
        }
        if (!scans->GetNimbraId().isEmpty())
            uploaded.append({scans->GetFileName(), scans->GetNimbraId()});
        else if (!scans->GetFileName().isEmpty())
            pendingNames.insert(QFileInfo(scans->GetFileName()).fileName());
    } else {
        return false;
    }
    const auto params = project->GetCreationParams();
    if (!params || params->cloudFolderId.isEmpty()) return false;
    CloudPlatformSession* session = ApplicationService::GetInstance()->CloudSession();
    if (!session) return true;
    // Every entry of the folder is needed: the storage service narrows a listing to names
    // containing the filter text, so none is given.
    const std::vector<FileInfo> entries = session->ListFolderContents(params->cloudFolderId, QString());
    for (const FileInfo& entry : entries) {
        if (entry.isFolder) continue;
        bool recorded = false;
        for (const auto& pair : qAsConst(uploaded))
            if (!pair.second.isEmpty() && pair.second == entry.id) recorded = true;
        if (recorded) continue;
        // A file of the folder that is no partial upload of this job (the user's own files, or
        // another project's) stays.
        if (!pendingNames.contains(entry.name)) continue;
        session->RemoveFolder(params->cloudFolderId, entry.id, false);
    }
    return true;
}

void DashboardNimbraTaskManager::OnNimbraUploadTasksSyncDone()
{
    ITaskManager* manager = NimbraTaskManager();
    for (const auto& scene : qAsConst(uploadSceneDataList)) {
        const QSharedPointer<SequentialTaskGroup> group = CreateMeshTaskGroup(scene, true);
        if (!group || group->Count() == 0) continue;
        manager->Run(group);
    }
}

void DashboardNimbraTaskManager::SyncAllRegistrationSceneDataWithNimbraDriveInBackgroundThread(
    const QList<std::shared_ptr<ISceneData>>& projects)
{
    ITaskManager* manager = NimbraTaskManager();
    for (const auto& project : projects) {
        const QSharedPointer<SequentialTaskGroup> group = CreateMeshTaskGroup(project, false);
        if (group && group->Count() != 0) manager->Run(group);
    }
    QWriteLocker locker(&listLock);
    registrationSceneDataList.clear();
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
