#include "app/libappcore/Loader.h"

#include "app/libappcore/AppCoreUtilities.h"
#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/IConfigManager.h"
#include "app/libappcore/MeshSceneData.h"
#include "app/libappcore/RawPhotoSceneData.h"
#include "core/Kernel.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace Quarvel::Halvestra::Tarnquist::Application {

namespace String = Resource::String;

std::shared_ptr<ISceneData> CompleteLoad(ILoaderPlugin& loader, int code, std::shared_ptr<ISceneData> scene,
                                         bool toApplicationThread)
{
    if (code != 0) scene.reset();
    QCoreApplication* app = QCoreApplication::instance();
    if (scene && toApplicationThread && app) scene->moveToThread(app->thread());
    emit loader.LoadCompleted(code, scene);
    return scene;
}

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
    mPendingPath.Set(path);
    QThread::start(QThread::InheritPriority);
}

void Loader::run() { Load(mPendingPath.Get()); }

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
    if (paths.isEmpty()) return CompleteLoad(*this, 4, {}, false);
    return CompleteLoad(*this, 0, std::make_shared<RawPhotoSceneData>(paths), true);
}

void LoaderJpeg::AsyncLoad(const QStringList& paths)
{
    mPendingPaths.Set(paths);
    QThread::start(QThread::InheritPriority);
}

void LoaderJpeg::run() { Load(mPendingPaths.Get()); }

std::shared_ptr<ISceneData> LoaderMesh::Load(const QString& path)
{
    auto scene = std::make_shared<MeshSceneData>();
    scene->SetFileName(path);
    std::shared_ptr<IMeshData> mesh = scene->EditMeshData();
    if (!mesh) return CompleteLoad(*this, 4, {}, false);
    mesh->SetMeshPath(path);
    // The scene stays on the thread that ran the load.
    return CompleteLoad(*this, 0, scene, false);
}

LoaderOBJ::LoaderOBJ() : LoaderMesh(String::FILE_LOADER_OBJ, String::FILE_EXTENSION_OBJ, String::FILE_FORMAT_OBJ_DESC_TEXT) {}
LoaderPLY::LoaderPLY() : LoaderMesh(String::FILE_LOADER_PLY, String::FILE_EXTENSION_PLY, String::FILE_FORMAT_PLY_DESC_TEXT) {}
LoaderSTL::LoaderSTL() : LoaderMesh(String::FILE_LOADER_STL, String::FILE_EXTENSION_STL, String::FILE_FORMAT_STL_DESC_TEXT) {}
LoaderZvm::LoaderZvm() : LoaderMesh(String::FILE_LOADER_ZVM, String::FILE_EXTENSION_ZVM, String::FILE_FORMAT_ZVM_DESC_TEXT) {}
LoaderWBX::LoaderWBX() : LoaderMesh(String::FILE_LOADER_WBX, String::FILE_EXTENSION_WBX, String::FILE_FORMAT_WBX_DESC_TEXT) {}

LoaderPhotoScene::LoaderPhotoScene() : Loader(String::FILE_LOADER_PHOTOSCENE, QString(""), QString("")) {}

} // namespace Quarvel::Halvestra::Tarnquist::Application
