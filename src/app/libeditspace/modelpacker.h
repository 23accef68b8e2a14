// Publishing helpers: the packer exports the open model as an upload-ready zip, the publisher
// uploads files to the gallery and creates the project, the shooter captures the view.
#pragma once

#include "app/libappcore/GalleryWebApiWrapper.h"
#include "app/libbasicutil/TemporaryDir.h"

#include <QList>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>

#include <utility>

class QColor;

namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit {
class MeshGraphicsView;
}

namespace Quarvel::Veskaro::EditWorkspace {

namespace App = Quarvel::Halvestra::Tarnquist::Application;

// One safe file-name component made from a title: separators and control characters become
// "-", leading dots go, an empty result becomes the fallback.
QString SafeFileComponent(const QString& title, const QString& fallback);

class ModelPacker
{
public:
    explicit ModelPacker(App::ViewKit::MeshGraphicsView& view);
    virtual ~ModelPacker();

    virtual void SetOutputModelName(const QString& name);
    virtual const QString& GetOutputModelName() const;
    virtual void SetTargetTextureResolution(unsigned pixels);
    virtual unsigned GetTargetTextureResolution() const;
    virtual void SetTargetPackSizeInMB(unsigned megabytes);
    virtual unsigned GetTargetPackSizeInMB() const;
    virtual void SetExportZvm(bool on);
    virtual bool GetExportZvm() const;
    // Fraction of the mesh to remove so that its export stays within three times the target.
    virtual double EstimateDecimationFromFileSize(unsigned long long bytes) const;
    virtual void ScaleTextureFiles(App::Utilities::TemporaryDir& folder, int resolution);
    virtual bool ExportModel(const QString& folder, const QString& objFolder, double decimation);

    // (archive path, package path); two empty strings when the export or the zip failed.
    std::pair<QString, QString> PrepareModel();

private:
    ModelPacker(const ModelPacker&) = delete;
    ModelPacker& operator=(const ModelPacker&) = delete;

    App::ViewKit::MeshGraphicsView& mView;
    QString mName = QStringLiteral("published");
    App::Utilities::TemporaryDir mExportFolder;
    unsigned mTextureResolution = 4096;
    unsigned mPackSizeMB = 50;
    bool mExportZvm = true;
    QString mPackagePath;
};

class GalleryPublisher
{
public:
    GalleryPublisher();
    virtual ~GalleryPublisher();

    virtual void Reset();
    virtual bool HasUserAcceptedTermsOfUse(bool& accepted);
    virtual App::GalleryWebApiWrapper::ProjectInfo& EditProjectInfo();
    virtual int GetImageSizeLimitInMB() const;
    virtual bool AddImage(const QString& path, bool mainImage);
    virtual int GetModelSizeLimitInMB() const;
    virtual bool AddModel(const QString& path);
    // 0 created, 1 picture upload failed, 2 model upload failed, 3 no project address.
    virtual int Publish();
    virtual QString GetPublishedProjectUrl() const;
    virtual bool UploadImages(App::GalleryWebApiWrapper::AssetInfo& mainAsset,
                              QList<App::GalleryWebApiWrapper::AssetInfo>& assets);
    virtual bool UploadModels(QList<App::GalleryWebApiWrapper::AssetInfo>& assets);

    // The client, for callers that need its other queries (the gallery address).
    App::GalleryWebApiWrapper& WebApi() { return mWebApi; }

private:
    App::GalleryWebApiWrapper::ProjectInfo mProject;
    QString mMainImagePath;
    QStringList mImagePaths;
    QStringList mModelPaths;
    QString mProjectUrl;
    App::GalleryWebApiWrapper mWebApi;
};

class ScreenShooter
{
public:
    explicit ScreenShooter(App::ViewKit::MeshGraphicsView& view);
    virtual ~ScreenShooter();

    virtual void SetImageName(const QString& name);
    virtual const QString& GetImageName() const;
    virtual void SetSize(const QSize& size);
    virtual bool Capture();
    virtual const QPixmap& GetPixmap() const;
    virtual QString GetPath() const;

    void FillBackground(const QColor& colour);

private:
    ScreenShooter(const ScreenShooter&) = delete;
    ScreenShooter& operator=(const ScreenShooter&) = delete;

    App::ViewKit::MeshGraphicsView& mView;
    QPixmap mPixmap;
    QSize mSize = QSize(512, 512);
    QString mImageName = QStringLiteral("screenshot");
    App::Utilities::TemporaryDir mCaptureFolder;
};

} // namespace Quarvel::Veskaro::EditWorkspace
