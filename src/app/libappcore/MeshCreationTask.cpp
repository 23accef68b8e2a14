#include "app/libappcore/MeshCreationTask.h"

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

} // namespace Quarvel::Halvestra::Tarnquist::Application
