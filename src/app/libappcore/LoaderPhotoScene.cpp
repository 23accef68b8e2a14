#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/CloudPlatformSession.h"
#include "app/libappcore/Loader.h"
#include "app/libappcore/MeshCreationTask.h"
#include "app/libappcore/PhotoToMeshTask.h"
#include "app/libappcore/RawPhotoSceneData.h"
#include "app/libappcore/ScanSceneData.h"
#include "app/libbasicutil/File.h"
#include "app/libuiresources/Strings.h"
#include "common/imageio/PngChunks.h"

#include <QMultiMap>

namespace Quarvel::Halvestra::Tarnquist::Application {

namespace String = Resource::String;

namespace {
bool Closing()
{
    ApplicationService* service = ApplicationService::GetInstance();
    return service && service->IsAppClosing();
}

QSharedPointer<MeshCreationTask::CreationParameters> ParametersFrom(const ScaldorWebApiWrapper::SceneProperties& properties)
{
    auto params = QSharedPointer<MeshCreationTask::CreationParameters>::create();
    params->sceneName = properties.name;
    params->meshQuality = MeshCreationTask::CreationParameters::EMeshQuality(int(properties.meshQuality));
    params->creationDate = properties.creationDate;
    return params;
}
} // namespace

std::shared_ptr<ISceneData> LoaderPhotoScene::Load(const QString& sceneId)
{
    if (sceneId.isEmpty()) return CompleteLoad(*this, 4, {}, false);
    CloudPlatformSession* session = ApplicationService::GetInstance()->CloudSession();
    if (!session || !session->IsLoggedIn()) return CompleteLoad(*this, 4, {}, false);
    ScaldorWebApiWrapper api;
    ScaldorWebApiWrapper::SceneProperties properties;
    if (!api.QueryProperties(sceneId, properties)) return CompleteLoad(*this, 4, {}, false);
    if (properties.type == 2) return LoaderScanScene(sceneId, *session, properties);
    return LoaderRawPhotoScene(sceneId, *session, properties);
}

std::shared_ptr<ISceneData> LoaderPhotoScene::LoaderScanScene(const QString& sceneId, CloudPlatformSession& session,
                                                              const ScaldorWebApiWrapper::SceneProperties& properties)
{
    QStringList names;
    // Ids by file name, so each scan gets its own file's id whatever order the service lists.
    QMultiMap<QString, QString> idsByName;
    for (const auto& file : properties.files) {
        names << file.second;
        idsByName.insert(file.second, file.first);
    }
    names.sort();
    auto scene = std::make_shared<ScanSceneData>();
    scene->CreateScanProject(QString(""));
    // The file name is also the shot name: positions resolve through shot names.
    for (const QString& name : qAsConst(names)) scene->AddShot(std::make_shared<LaserShot>(QString(), QString(), name, name), false);

    const uint n = std::min<uint>(scene->GetScanDataCount(), uint(properties.files.size()));
    QMap<QString, int> used;
    for (uint i = 0; i < n; ++i) {
        if (Closing()) return {};
        std::shared_ptr<IScanData> scan = scene->GetScanData(i);
        if (!scan) continue;
        const QString name = names.at(int(i));
        // QMultiMap lists a key's values newest first; take them in the service's order.
        const QList<QString> ids = idsByName.values(name);
        const int k = used[name]++;
        if (k < ids.size()) scan->SetNimbraId(ids.at(ids.size() - 1 - k));
    }
    scene->SetSceneId(sceneId);

    QString folderId;
    if (session.GetFileId(properties.name, QString(), folderId) && !folderId.isEmpty()) {
        QStringList projects;
        for (const FileInfo& entry : session.ListFolderContents(folderId, QString()))
            if (entry.name.endsWith("ZVP", Qt::CaseInsensitive)) projects << entry.id;
        if (projects.size() == 1) scene->SetNimbraId(projects.first());
    }
    scene->AttachCreationParams(ParametersFrom(properties));

    auto first = std::dynamic_pointer_cast<ScanData>(scene->GetScanData(0u));
    if (!first) return {};
    return Complete(scene, first.get(), session, properties);
}

std::shared_ptr<ISceneData> LoaderPhotoScene::LoaderRawPhotoScene(const QString& sceneId, CloudPlatformSession& session,
                                                                  const ScaldorWebApiWrapper::SceneProperties& properties)
{
    QStringList names;
    for (const auto& file : properties.files) names << file.second;
    auto scene = std::make_shared<RawPhotoSceneData>(names);
    const uint n = std::min<uint>(scene->GetPhotoDataCount(), uint(properties.files.size()));
    for (uint i = 0; i < n; ++i) {
        if (Closing()) return {};
        if (std::shared_ptr<IRawPhotoData> photo = scene->GetPhotoData(i)) photo->SetNimbraId(properties.files.at(int(i)).first);
    }
    scene->SetSceneId(sceneId);
    scene->AttachCreationParams(ParametersFrom(properties));

    auto first = std::dynamic_pointer_cast<RawPhotoData>(scene->GetPhotoData(0u));
    if (!first) return {};
    return Complete(scene, first.get(), session, properties);
}

template <class Carrier>
std::shared_ptr<ISceneData> LoaderPhotoScene::Complete(std::shared_ptr<ISceneData> scene, Carrier* carrier, CloudPlatformSession& session,
                                                       const ScaldorWebApiWrapper::SceneProperties& properties)
{
    auto params = scene->GetCreationParams();
    QString name;
    long long size = 0;
    if (!session.GetFileInfo(carrier->GetNimbraId(), name, size, params->cloudFolderId)) return CompleteLoad(*this, 4, {}, false);
    bool hasPreview = false;
    const QImage thumbnail = session.Thumbnail(carrier->GetNimbraId(), CloudPlatformSession::Large);
    if (!thumbnail.isNull()) {
        carrier->SetPreviewImage(thumbnail);
        hasPreview = true;
    }
    if (!session.GetFileInfo(properties.outputFileName, name, size, params->meshFolderId)) return CompleteLoad(*this, 4, {}, false);
    params->createMeshFolder = params->meshFolderId != params->cloudFolderId;

    const QString meshName = PhotoToMeshTask::GetMeshFilename(properties.name);
    const QString zippedName = Utilities::File::SetFileExt(meshName, String::FILE_EXTENSION_ZVM_ZIP);
    const std::vector<FileInfo> entries = session.ListFolderContents(params->meshFolderId, QString());
    for (const FileInfo& entry : entries) {
        if (entry.name.compare(meshName, Qt::CaseInsensitive) == 0) {
            params->meshFileId = entry.id;
            params->meshFileSize = entry.size;
            params->meshIsZipped = false;
            break;
        }
        if (entry.name.compare(zippedName, Qt::CaseInsensitive) == 0) {
            params->meshFileId = entry.id;
            params->meshFileSize = entry.size;
            params->meshIsZipped = true;
        }
    }
    if (!hasPreview) {
        for (const FileInfo& entry : entries) {
            if (entry.thumbnailUrl.isEmpty()) continue;
            const QByteArray data = session.Download(QUrl::fromEncoded(entry.thumbnailUrl.toUtf8()));
            // A damaged PNG could make the reader reserve what a chunk claims: it is passed over.
            if (data.isEmpty() ||
                !Quarvel::Dorimund::IO::PngChunksAreSound(reinterpret_cast<const unsigned char*>(data.constData()), std::size_t(data.size())))
                continue;
            carrier->SetPreviewImage(QImage::fromData(data));
            break;
        }
    }
    return CompleteLoad(*this, 0, scene, true);
}

} // namespace Quarvel::Halvestra::Tarnquist::Application
