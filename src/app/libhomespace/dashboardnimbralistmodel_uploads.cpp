// Uploads that the previous run left unfinished: their rows come back from the job cache with
// the job's file records; live photo or scan scene data are rebuilt from them and the projects
// whose upload is not running are handed to the cloud job manager.
#include "dashboardnimbralistmodel.h"

#include "cachedscenedata.h"
#include "dashboardnimbrataskmanager.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/ILoaderPlugin.h"
#include "app/libappcore/ILoaderPluginManager.h"
#include "app/libappcore/ITask.h"
#include "app/libappcore/ITaskManager.h"
#include "app/libappcore/MeshCreationTask.h"
#include "app/libappcore/RawPhotoSceneData.h"
#include "app/libappcore/ScanSceneData.h"
#include "app/libuiresources/Strings.h"

#include <QFileInfo>

#include <algorithm>

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

namespace {

using Params = MeshCreationTask::CreationParameters;

ILoaderPlugin* Loader(const QString& name)
{
    ApplicationService* service = ApplicationService::GetInstance();
    ILoaderPluginManager* loaders = service ? service->GetLoaderPluginManager() : nullptr;
    return loaders ? loaders->GetLoader(name) : nullptr;
}

// Fresh parameters carrying what the cache kept of the job.
QSharedPointer<Params> RestoredParams(const CachedSceneData& cached)
{
    auto params = QSharedPointer<Params>::create();
    if (const QSharedPointer<Params> old = cached.GetCreationParams()) {
        params->creationDate = old->creationDate;
        params->sceneName = old->sceneName;
        params->cloudFolderId = old->cloudFolderId;
        params->meshQuality = old->meshQuality;
        params->smartCrop = old->smartCrop;
        params->smartTexture = old->smartTexture;
    }
    return params;
}

bool IsPackagePath(const QString& path) { return path.endsWith(QLatin1String("ZVP"), Qt::CaseInsensitive); }

} // namespace

void DashboardNimbraListModel::SyncAllNonProcessTasks()
{
    QList<std::shared_ptr<ISceneData>> uploads;
    ApplicationService* service = ApplicationService::GetInstance();
    ITaskManager* tasks = service ? service->GetTaskManager() : nullptr;
    const QList<QSharedPointer<ITask>> running = tasks ? tasks->GetAllActiveTasks() : QList<QSharedPointer<ITask>>();
    for (const QSharedPointer<DashboardThumbnailBase>& row : qAsConst(thumbnails)) {
        DashboardNimbraThumbnail* cloud = ToPointer(row);
        if (!cloud || cloud->Status() != TaskStatusUploading) continue;
        if (!ReplaceThumbnailSceneDataWithPhotoSceneData(row) && !ReplaceThumbnailSceneDataWithScanSceneData(row)) continue;
        const std::shared_ptr<ISceneData> scene = cloud->SceneData();
        const QString id = scene->GetTaskIndependentId();
        const bool stillRunning = std::any_of(running.begin(), running.end(), [&](const QSharedPointer<ITask>& task) {
            const std::shared_ptr<ISceneData> other = task ? task->GetSceneData() : nullptr;
            return other && other->GetTaskIndependentId() == id;
        });
        if (!stillRunning) uploads.append(scene);
    }
    if (!uploads.isEmpty()) DashboardNimbraTaskManager::Instance()->SyncUploadTasks(uploads);
}

bool DashboardNimbraListModel::ReplaceThumbnailSceneDataWithPhotoSceneData(QSharedPointer<DashboardThumbnailBase> thumbnail)
{
    DashboardNimbraThumbnail* cloud = ToPointer(thumbnail);
    if (!cloud) return false;
    const std::shared_ptr<CachedPhotoSceneData> cached = std::dynamic_pointer_cast<CachedPhotoSceneData>(cloud->SceneData());
    if (!cached || cached->isScan || cached->photos.isEmpty()) return false;
    auto* loader = qobject_cast<IMultiFileLoaderPlugin*>(Loader(Resource::String::FILE_LOADER_JPG));
    if (!loader) return false;
    QStringList paths;
    for (const CachedPhotoData& record : qAsConst(cached->photos)) paths << record.filePath;
    const std::shared_ptr<IRawPhotoSceneData> photos = std::dynamic_pointer_cast<IRawPhotoSceneData>(loader->Load(paths));
    if (!photos) return false;

    photos->SetTaskIndependentId(cached->GetTaskIndependentId());
    const uint count = photos->GetPhotoDataCount();
    for (uint i = 0; i < count && int(i) < cached->photos.size(); ++i) {
        const std::shared_ptr<IRawPhotoData> photo = photos->GetPhotoData(i);
        if (!photo) continue;
        const CachedPhotoData& record = cached->photos.at(int(i));
        if (!record.fileId.isNull()) {
            photo->SetNimbraId(record.fileId);
            photo->Existing(record.existing);
        }
        photo->NotForReconstruction(!record.selected);
    }
    photos->AttachCreationParams(RestoredParams(*cached));
    for (const ViewKit::SCloudFile& file : qAsConst(cached->excluded)) photos->AddToUploadExclusionList(file.name, file.id);
    cloud->SetSceneData(photos);
    return true;
}

bool DashboardNimbraListModel::ReplaceThumbnailSceneDataWithScanSceneData(QSharedPointer<DashboardThumbnailBase> thumbnail)
{
    DashboardNimbraThumbnail* cloud = ToPointer(thumbnail);
    if (!cloud) return false;
    const std::shared_ptr<CachedScanSceneData> cached = std::dynamic_pointer_cast<CachedScanSceneData>(cloud->SceneData());
    if (!cached || !cached->isScan || cached->scans.isEmpty()) return false;
    ILoaderPlugin* loader = Loader(Resource::String::FILE_LOADER_ZVP);
    if (!loader) return false;
    QString package;
    for (const CachedScanData& record : qAsConst(cached->scans))
        if (IsPackagePath(record.filePath)) package = record.filePath;
    if (package.isEmpty()) return false;
    const std::shared_ptr<IScanSceneData> scans = std::dynamic_pointer_cast<IScanSceneData>(loader->Load(package));
    if (!scans) return false;

    scans->SetTaskIndependentId(cached->GetTaskIndependentId());
    uint index = 0;
    for (const CachedScanData& record : qAsConst(cached->scans)) {
        if (IsPackagePath(record.filePath)) {
            scans->SetNimbraId(record.fileId);
            continue;
        }
        std::shared_ptr<IScanData> scan = scans->GetScanData(record.filePath);
        if (!scan) {
            const QString cloudId = QFileInfo(record.filePath).completeBaseName();
            scans->AddShot(std::make_shared<LaserShot>(QString(), cloudId, record.filePath, QString()), false);
            scan = scans->GetScanData(index);
        }
        if (!scan) continue;
        if (!record.fileId.isEmpty()) {
            scan->SetNimbraId(record.fileId);
            scan->Existing(record.existing);
        }
        scan->NotForReconstruction(!record.selected);
        if (!record.previewId.isEmpty()) scan->SetPreviewImageNimbraId(record.previewId);
        ++index;
    }
    scans->AttachCreationParams(RestoredParams(*cached));
    for (const ViewKit::SCloudFile& file : qAsConst(cached->excluded)) scans->AddToUploadExclusionList(file.name, file.id);
    cloud->SetSceneData(scans);
    return true;
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
