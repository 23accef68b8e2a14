#include "app/libappcore/MeshCreationTask.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/CloudPlatformSession.h"
#include "app/libappcore/ScaldorWebApiWrapper.h"

namespace Quarvel::Halvestra::Tarnquist::Application {

MeshCreationTask::CreationParameters::CreationParameters() { Reset(); }

MeshCreationTask::CreationParameters::CreationParameters(const CreationParameters& other)
    : meshQuality(other.meshQuality),
      smartCrop(other.smartCrop),
      smartTexture(other.smartTexture),
      createMeshFolder(other.createMeshFolder),
      sceneName(other.sceneName),
      localFolderPath(other.localFolderPath),
      cloudFolderId(other.cloudFolderId),
      meshFileId(other.meshFileId),
      outputFileId(other.outputFileId),
      meshFolderId(other.meshFolderId),
      meshFileSize(other.meshFileSize),
      creationDate(other.creationDate),
      meshIsZipped(false)
{
}

void MeshCreationTask::CreationParameters::Reset()
{
    meshQuality = EMeshQuality_Draft;
    smartCrop = smartTexture = createMeshFolder = false;
    sceneName = localFolderPath = cloudFolderId = meshFileId = outputFileId = meshFolderId = QString();
    meshFileSize = 0;
    creationDate = QDateTime::currentDateTime().toUTC();
    meshIsZipped = false;
}

namespace {

bool SignedIn()
{
    CloudPlatformSession* session = ApplicationService::GetInstance()->CloudSession();
    return session && session->IsLoggedIn();
}

} // namespace

bool MeshCreationTask::GetTasksByStatus(ETaskStatus status, QStringList& sceneIds)
{
    if (!SignedIn()) return false;
    sceneIds.clear();
    const ScaldorWebApiWrapper::EProgressStatus mapped = status == ETaskStatus_Failed       ? ScaldorWebApiWrapper::Failed
                                                         : status == ETaskStatus_InProgress ? ScaldorWebApiWrapper::Processing
                                                                                            : ScaldorWebApiWrapper::Done;
    ScaldorWebApiWrapper api;
    return api.QuerySceneIds(mapped, sceneIds);
}

bool MeshCreationTask::GetTaskStatus(const QString& sceneId, ETaskStatus& status)
{
    if (!SignedIn()) return false;
    ScaldorWebApiWrapper api;
    double percent = 0;
    ScaldorWebApiWrapper::EProgressStatus answer = ScaldorWebApiWrapper::Failed;
    if (!api.QueryProgress(sceneId, percent, answer)) return false;
    // "created" counts as done, as the restore paths expect.
    if (answer == ScaldorWebApiWrapper::Created || answer == ScaldorWebApiWrapper::Done) status = ETaskStatus_Done;
    else if (answer == ScaldorWebApiWrapper::Processing) status = ETaskStatus_InProgress;
    else status = ETaskStatus_Failed;
    return true;
}

bool MeshCreationTask::GetTaskCreationParameters(const QString& sceneId, CreationParameters& parameters)
{
    if (!SignedIn() || sceneId.isEmpty()) return false;
    ScaldorWebApiWrapper api;
    ScaldorWebApiWrapper::SceneProperties properties;
    if (!api.QueryProperties(sceneId, properties)) return false;
    parameters.sceneName = properties.name;
    parameters.meshQuality = CreationParameters::EMeshQuality(int(properties.meshQuality));
    parameters.creationDate = properties.creationDate;
    return true;
}

} // namespace Quarvel::Halvestra::Tarnquist::Application
