#include "app/libappcore/Loader.h"

#include "app/libappcore/AppCoreUtilities.h"
#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/IConfigManager.h"
#include "app/libappcore/MeshSceneData.h"
#include "app/libappcore/RawPhotoSceneData.h"
#include "core/Kernel.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutexLocker>

namespace Quarvel::Halvestra::Tarnquist::Application {

namespace String = Resource::String;

bool LoaderClaims(const QStringList& extensions, const QString& path)
{
    const QString suffix = QFileInfo(path).suffix();
    return !extensions.filter(suffix.isEmpty() ? path : suffix, Qt::CaseInsensitive).isEmpty();
}

Loader::Loader(const QString& name, const QString& extension, const QString& description)
    : Loader(name, QStringList{extension}, description)
{
}

Loader::Loader(const QString& name, const QStringList& extensions, const QString& description)
    : ILoaderPlugin(), QThread(nullptr), mName(name), mDescription(description), mExtensions(extensions)
{
}

Loader::~Loader() { QThread::wait(); }

void Loader::AsyncLoad(const QString& path)
{
    {
        QMutexLocker locker(&mPendingLock);
        mPendingPath = path;
    }
    QThread::start(QThread::InheritPriority);
}

void Loader::run()
{
    QString path;
    {
        QMutexLocker locker(&mPendingLock);
        path = mPendingPath;
    }
    Load(path);
}

LoaderMultiple::LoaderMultiple(const QString& name, const QString& extension, const QString& description)
    : LoaderMultiple(name, QStringList{extension}, description)
{
}

LoaderMultiple::LoaderMultiple(const QString& name, const QStringList& extensions, const QString& description)
    : IMultiFileLoaderPlugin(), QThread(nullptr), mName(name), mDescription(description), mExtensions(extensions)
{
    ReadLimits();
}

LoaderMultiple::~LoaderMultiple() { QThread::wait(); }

void LoaderMultiple::ReadLimits()
{
    IConfigManager* config = ApplicationService::GetInstance()->GetConfigManager();
    mMinFiles = config->GetIntValue(Utilities::CFG_ELEM_MIN_UPLOAD_PHOTO, Utilities::CFG_ELEM_MIN_UPLOAD_PHOTO_DEFAULT_VALUE,
                                    IConfigManager::UiSetting);
    mMaxFiles = config->GetIntValue(Utilities::CFG_ELEM_MAX_UPLOAD_PHOTO, Utilities::CFG_ELEM_MAX_UPLOAD_PHOTO_DEFAULT_VALUE,
                                    IConfigManager::UiSetting);
}

LoaderJpeg::LoaderJpeg() : LoaderMultiple(String::FILE_LOADER_JPG, String::FILE_EXTENSION_JPG, String::FILE_FORMAT_JPG_DESC_TEXT) {}

LoaderJpeg::~LoaderJpeg() { QThread::wait(); }

std::shared_ptr<ISceneData> LoaderJpeg::Load(const QStringList& paths)
{
    if (paths.isEmpty()) {
        emit LoadCompleted(4, {});
        return {};
    }
    auto scene = std::make_shared<RawPhotoSceneData>(paths);
    if (QCoreApplication* app = QCoreApplication::instance()) scene->moveToThread(app->thread());
    emit LoadCompleted(0, scene);
    return scene;
}

void LoaderJpeg::AsyncLoad(const QStringList& paths)
{
    {
        QMutexLocker locker(&mPendingLock);
        mPendingPaths = paths;
    }
    QThread::start(QThread::InheritPriority);
}

void LoaderJpeg::run()
{
    QStringList paths;
    {
        QMutexLocker locker(&mPendingLock);
        paths = mPendingPaths;
    }
    Load(paths);
}

std::shared_ptr<ISceneData> LoaderMesh::Load(const QString& path)
{
    auto scene = std::make_shared<MeshSceneData>();
    scene->SetFileName(path);
    std::shared_ptr<IMeshData> mesh = scene->EditMeshData();
    if (!mesh) {
        emit LoadCompleted(4, {});
        return {};
    }
    mesh->SetMeshPath(path);
    emit LoadCompleted(0, scene);
    return scene;
}

LoaderOBJ::LoaderOBJ() : LoaderMesh(String::FILE_LOADER_OBJ, String::FILE_EXTENSION_OBJ, String::FILE_FORMAT_OBJ_DESC_TEXT) {}
LoaderPLY::LoaderPLY() : LoaderMesh(String::FILE_LOADER_PLY, String::FILE_EXTENSION_PLY, String::FILE_FORMAT_PLY_DESC_TEXT) {}
LoaderSTL::LoaderSTL() : LoaderMesh(String::FILE_LOADER_STL, String::FILE_EXTENSION_STL, String::FILE_FORMAT_STL_DESC_TEXT) {}
LoaderZvm::LoaderZvm() : LoaderMesh(String::FILE_LOADER_ZVM, String::FILE_EXTENSION_ZVM, String::FILE_FORMAT_ZVM_DESC_TEXT) {}
LoaderWBX::LoaderWBX() : LoaderMesh(String::FILE_LOADER_WBX, String::FILE_EXTENSION_WBX, String::FILE_FORMAT_WBX_DESC_TEXT) {}

LoaderPhotoScene::LoaderPhotoScene() : Loader(String::FILE_LOADER_PHOTOSCENE, QString(""), QString("")) {}

std::shared_ptr<ISceneData> LoaderPhotoScene::Load(const QString& sceneId)
{
    if (auto* logger = Zenthor::Core::Kernel::Instance()->Logger())
        logger->Log(Zenthor::Core::ZvmLogWarning, L"Cloud scene %ls cannot be loaded: no cloud session is available",
                    sceneId.toStdWString().c_str());
    emit LoadCompleted(4, {});
    return {};
}

} // namespace Quarvel::Halvestra::Tarnquist::Application
