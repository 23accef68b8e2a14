// Exporting, zipping, uploading and capturing for gallery publishing.
#include "modelpacker.h"

// The canvas headers pull in the graphics system, whose TBB headers use "emit" as a name.
#include "app/libviewkit/exportparameters.h"
#include "app/libviewkit/imagedecodelimits.h"
#include "app/libviewkit/meshgraphicsscene.h"
#include "app/libviewkit/meshgraphicsview.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libbasicutil/Compress.h"
#include "app/libbasicutil/Dir.h"
#include "app/libbasicutil/Timer.h"
#include "core/Kernel.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPointer>

namespace Quarvel::Veskaro::EditWorkspace {

namespace {

using App::ApplicationService;
using App::GalleryWebApiWrapper;
using App::Utilities::Compress;
using App::Utilities::Dir;

Zenthor::Core::ILogger* Logger()
{
    ApplicationService* service = ApplicationService::GetInstance();
    return service && service->Kernel() ? service->Kernel()->Logger() : nullptr;
}

template <class... Args>
void Log(Zenthor::Core::EZvmLogLevel level, const wchar_t* format, Args... args)
{
    if (Zenthor::Core::ILogger* logger = Logger(); logger && logger->IsEnabledFor(level))
        logger->Log(level, __FILE__, __LINE__, "", format, args...);
}

bool DebugEnabled()
{
    Zenthor::Core::ILogger* logger = Logger();
    return logger && logger->IsEnabledFor(Zenthor::Core::ZvmLogDebug);
}

// Appends a path once; files over the type's limit are refused.
bool AddListed(QStringList& list, const QString& path, GalleryWebApiWrapper::EFileType type)
{
    if (list.contains(path))
        return true;
    if (!GalleryWebApiWrapper::CheckFileSizeLimit(type, path))
        return false;
    list.append(path);
    return true;
}

} // namespace

QString SafeFileComponent(const QString& title, const QString& fallback)
{
    QString name;
    for (const QChar c : title) {
        const bool separator = c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':');
        name.append(separator || c.unicode() < 0x20 || c.unicode() == 0x7f ? QChar('-') : c);
    }
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    return name.isEmpty() ? fallback : name;
}

// ---------------------------------------------------------------------------------- ModelPacker

ModelPacker::ModelPacker(App::ViewKit::MeshGraphicsView& view)
    : mView(view), mExportFolder(QDir::tempPath(), QStringLiteral("tempExport"))
{
}

ModelPacker::~ModelPacker() = default;

void ModelPacker::SetOutputModelName(const QString& name) { mName = SafeFileComponent(name, QStringLiteral("published")); }
const QString& ModelPacker::GetOutputModelName() const { return mName; }
void ModelPacker::SetTargetTextureResolution(unsigned pixels) { mTextureResolution = pixels; }
unsigned ModelPacker::GetTargetTextureResolution() const { return mTextureResolution; }
void ModelPacker::SetTargetPackSizeInMB(unsigned megabytes) { mPackSizeMB = megabytes; }
unsigned ModelPacker::GetTargetPackSizeInMB() const { return mPackSizeMB; }
void ModelPacker::SetExportZvm(bool on) { mExportZvm = on; }
bool ModelPacker::GetExportZvm() const { return mExportZvm; }

double ModelPacker::EstimateDecimationFromFileSize(unsigned long long bytes) const
{
    const App::ViewKit::MeshGraphicsScene* scene = mView.GetScene();
    if (!scene)
        return 0.0;
    const unsigned long long maximum = 3ull * bytes;
    Log(Zenthor::Core::ZvmLogDebug, L"Maximum uncompressed mesh size for publish: %ld.", long(maximum));
    const unsigned long long estimate = 130ull * scene->GetVertexCount() + 70ull * scene->GetTriangleCount();
    Log(Zenthor::Core::ZvmLogDebug, L"Estimated exported mesh size for publish: %ld.", long(estimate));
    // An estimate within the maximum (an empty mesh among them) needs no decimation.
    if (maximum >= estimate)
        return 0.0;
    return 1.0 - double(maximum) / double(estimate);
}

void ModelPacker::ScaleTextureFiles(App::Utilities::TemporaryDir& folder, int resolution)
{
    const QStringList textures = folder.Files({QStringLiteral("*.jpg"), QStringLiteral("*.png")}, true);
    for (const QString& path : textures) {
        // The package's textures as they came: a damaged one is left unscaled, never decoded.
        const QImage image = App::ViewKit::ImageDecodeLimits::Decode(path);
        if (image.isNull() || image.width() <= resolution)
            continue;
        const QImage scaled =
            image.scaled(resolution, resolution, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        scaled.save(path, nullptr, 95);
    }
}

bool ModelPacker::ExportModel(const QString& folder, const QString& objFolder, double decimation)
{
    mPackagePath.clear();
    const QString objPath = Dir::CombinePaths(objFolder, mName + QStringLiteral(".obj"));
    const QString packagePath = Dir::CombinePaths(folder, mName + QStringLiteral(".zvm"));

    App::ViewKit::MeshGraphicsScene* scene = mView.GetScene();
    if (!scene)
        return false;

    App::Utilities::Timer timer;
    timer.AddSignalList(scene, "2MeshExportCompleted(IO::MeshStatus)");
    int status = -1;
    QPointer<App::ViewKit::MeshGraphicsScene> guard(scene);
    const QMetaObject::Connection connection =
        QObject::connect(scene, &App::ViewKit::MeshGraphicsScene::MeshExportCompleted, scene,
                         [&status](Zenthor::IO::MeshStatus s) { status = int(s); });

    App::ViewKit::OBJExportParameters parameters;
    parameters.DecimationLevel = decimation;
    parameters.FilePath(objPath);
    if (mExportZvm)
        parameters.PackagePath = packagePath;
    parameters.ForceYUp(true);
    scene->Export(&parameters, &mView);
    // A dispatch that ended at once has already reported; otherwise wait for its report.
    if (status < 0)
        timer.Pause();
    if (guard)
        QObject::disconnect(connection);

    // Written (11) and a file on disk; a failed export may leave a partial file behind.
    if (status != int(Zenthor::IO::Written) || !QFileInfo(objPath).isFile())
        return false;

    if (mExportZvm) {
        if (QFileInfo(packagePath).isFile())
            mPackagePath = packagePath;
        else
            Log(Zenthor::Core::ZvmLogWarning, L"Failed to publish ZVM model file for sharing: '%ls'",
                packagePath.toStdWString().c_str());
    }
    Log(Zenthor::Core::ZvmLogDebug, L"Actual exported mesh size for publish: %ld.", long(QFileInfo(objPath).size()));
    return true;
}

std::pair<QString, QString> ModelPacker::PrepareModel()
{
    App::Utilities::TemporaryDir objFolder(mExportFolder.absolutePath(), QStringLiteral("obj"));
    objFolder.AutoRemove(false);

    const double decimation = EstimateDecimationFromFileSize(static_cast<unsigned long long>(mPackSizeMB) * 1048576ull);
    Log(Zenthor::Core::ZvmLogDebug, L"Estimated decimation level for publish: %lf.", decimation);

    if (!ExportModel(mExportFolder.absolutePath(), objFolder.absolutePath(), decimation))
        return {};
    ScaleTextureFiles(objFolder, int(mTextureResolution));

    const QString archive = Dir::CombinePaths(mExportFolder.absolutePath(), mName + QStringLiteral(".zip"));
    if (!Compress::CompressFiles(archive, objFolder.Files({}, true)))
        return {};
    if (DebugEnabled())
        Log(Zenthor::Core::ZvmLogDebug, L"Packaged mesh size for publish: %ld.", long(QFileInfo(archive).size()));
    return {archive, mPackagePath};
}

// ----------------------------------------------------------------------------- GalleryPublisher

GalleryPublisher::GalleryPublisher() = default;
GalleryPublisher::~GalleryPublisher() = default;

void GalleryPublisher::Reset()
{
    mMainImagePath.clear();
    mImagePaths.clear();
    mModelPaths.clear();
    mProjectUrl.clear();
}

bool GalleryPublisher::HasUserAcceptedTermsOfUse(bool& accepted) { return mWebApi.HasUserAcceptedTermsOfUse(accepted); }
GalleryWebApiWrapper::ProjectInfo& GalleryPublisher::EditProjectInfo() { return mProject; }

int GalleryPublisher::GetImageSizeLimitInMB() const
{
    return GalleryWebApiWrapper::GetFileSizeLimitInMB(GalleryWebApiWrapper::EFileType_Image);
}

int GalleryPublisher::GetModelSizeLimitInMB() const
{
    return GalleryWebApiWrapper::GetFileSizeLimitInMB(GalleryWebApiWrapper::EFileType_Model);
}

bool GalleryPublisher::AddImage(const QString& path, bool mainImage)
{
    if (mImagePaths.contains(path))
        return true;
    if (!AddListed(mImagePaths, path, GalleryWebApiWrapper::EFileType_Image))
        return false;
    if (mainImage)
        mMainImagePath = path;
    return true;
}

bool GalleryPublisher::AddModel(const QString& path)
{
    return AddListed(mModelPaths, path, GalleryWebApiWrapper::EFileType_Model);
}

int GalleryPublisher::Publish()
{
    GalleryWebApiWrapper::AssetInfo mainAsset;
    QList<GalleryWebApiWrapper::AssetInfo> assets;
    if (!UploadImages(mainAsset, assets))
        return 1;
    if (!UploadModels(assets))
        return 2;
    mProjectUrl = mWebApi.CreateNewProject(mProject, mainAsset, assets);
    return mProjectUrl.isEmpty() ? 3 : 0;
}

QString GalleryPublisher::GetPublishedProjectUrl() const { return mProjectUrl; }

bool GalleryPublisher::UploadImages(GalleryWebApiWrapper::AssetInfo& mainAsset,
                                    QList<GalleryWebApiWrapper::AssetInfo>& assets)
{
    for (const QString& path : qAsConst(mImagePaths)) {
        const GalleryWebApiWrapper::AssetInfo asset = mWebApi.UploadFile(GalleryWebApiWrapper::EFileType_Image, path);
        if (asset.id.isEmpty() || asset.token.isEmpty())
            return false;
        if (path == mMainImagePath)
            mainAsset = asset;
        else
            assets.append(asset);
    }
    if (!mainAsset.IsValid() && !assets.isEmpty())
        mainAsset = assets.takeFirst();
    return mainAsset.IsValid();
}

bool GalleryPublisher::UploadModels(QList<GalleryWebApiWrapper::AssetInfo>& assets)
{
    for (const QString& path : qAsConst(mModelPaths)) {
        const GalleryWebApiWrapper::AssetInfo asset = mWebApi.UploadFile(GalleryWebApiWrapper::EFileType_Model, path);
        if (asset.id.isEmpty() || asset.token.isEmpty())
            return false;
        assets.append(asset);
    }
    return true;
}

// -------------------------------------------------------------------------------- ScreenShooter

ScreenShooter::ScreenShooter(App::ViewKit::MeshGraphicsView& view)
    : mView(view), mCaptureFolder(QDir::tempPath(), QStringLiteral("tempScreenshot"))
{
}

ScreenShooter::~ScreenShooter() = default;

void ScreenShooter::SetImageName(const QString& name)
{
    const QString oldPath = GetPath();
    mImageName = SafeFileComponent(name, QStringLiteral("screenshot"));
    const QString newPath = GetPath();
    if (newPath != oldPath && QFileInfo::exists(oldPath))
        QFile::rename(oldPath, newPath);
}

const QString& ScreenShooter::GetImageName() const { return mImageName; }
void ScreenShooter::SetSize(const QSize& size) { mSize = size; }

QString ScreenShooter::GetPath() const
{
    if (!mCaptureFolder.exists())
        return {};
    return Dir::CombinePaths(mCaptureFolder.absolutePath(), mImageName, QStringLiteral("png"));
}

bool ScreenShooter::Capture()
{
    const QString path = GetPath();
    if (path.isEmpty())
        return false;
    if (!mView.RenderView(path, mSize))
        return false;
    FillBackground(Qt::white);
    return true;
}

const QPixmap& ScreenShooter::GetPixmap() const { return mPixmap; }

void ScreenShooter::FillBackground(const QColor& colour)
{
    const QString path = GetPath();
    // The capture is read back through the same caps as any other picture.
    const QImage source = App::ViewKit::ImageDecodeLimits::Decode(path);
    if (source.isNull())
        return;
    QImage target(source.size(), QImage::Format_ARGB32_Premultiplied);
    target.fill(colour);
    {
        QPainter painter(&target);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        painter.drawImage(target.rect(), source, source.rect());
    }
    target.save(path, nullptr, 100);
    mPixmap = QPixmap::fromImage(target);
}

} // namespace Quarvel::Veskaro::EditWorkspace
