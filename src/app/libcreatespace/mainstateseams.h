#pragma once
// What the main workflow state needs of the photo page and of the cloud-folder photo registry.
// The page and the registry implement these; the factories make them for each new state.

#include "app/libcreatespace/photoinfo.h"
#include "app/libviewkit/scloudfile.h"

#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {

using ViewKit::SCloudFile;
class MainState;
class WorkspacePluginCreate;

// The photo page. Its widget carries the signals AddLocalPhotos(QStringList),
// CreateModel(MeshCreationTask::CreationParameters::EMeshQuality,bool,bool) and CancelStitching(),
// and the slots OnSetUploadProgressDetails(UploadTask::ProgressDetails) and OnLocalStitchStopped().
class IPhotoPage
{
public:
    virtual ~IPhotoPage() = default;
    virtual QWidget* Widget() = 0;
    virtual void Reset() = 0;
    virtual void CancelThumbnailPixmapLoad() = 0;
    virtual void CancelThumbnailLocalPixmapLoad() = 0;
    virtual void StartThumbnailPixmapLoad() = 0;
    virtual void StartThumbnailLocalPixmapLoad() = 0;
    virtual void OnSetCurrentFolder() = 0;
    virtual void AddFilesToView(const QMap<SCloudFile, SPhotoInfo>& photos, bool clear) = 0;
    virtual void UpdateThumbnailOverwrittenFlag(const SCloudFile& photo, bool overwritten) = 0;
    virtual void DeletePhoto(const SCloudFile& photo, bool removeFromRegistry) = 0;
    virtual void UpdateThumbnailStatus(const SCloudFile& folder, const QString& path, const SCloudFile& cloudFile,
                                       EPhotoStatus status, bool flag) = 0;
    virtual void SetUploading(bool uploading) = 0;
    virtual void OnSelectionChangedOrFileOperation() = 0;
    virtual void OnSignedIn() = 0;
    virtual void AddPhotos() = 0;
    virtual void DoLocalStitch() = 0;
    virtual void CancelLocalStitching() = 0;
};

// The photos of each cloud folder with their status and selection.
class IPhotoRegistry
{
public:
    virtual ~IPhotoRegistry() = default;
    virtual void AddBatchPhotoInfo(const SCloudFile& folder, const QList<SCloudFile>& photos, EPhotoStatus status,
                                   bool selected) = 0;
    virtual bool SetPhotoSelection(const SCloudFile& folder, const SCloudFile& photo, bool selected) = 0;
    virtual bool SetPhotoStatus(const SCloudFile& folder, const QString& photoName, const SCloudFile& newPhoto,
                                EPhotoStatus status) = 0;
    virtual bool RemoveCloudFolder(const SCloudFile& folder) = 0;
    virtual bool Exists(const SCloudFile& folder) const = 0;
    virtual bool UpdateCloudFolder(const QString& oldName, const QString& newName) = 0;
    virtual QMap<SCloudFile, SPhotoInfo> PhotosInFolder(const SCloudFile& folder, EPhotoStatus status) const = 0;
    virtual QMap<SCloudFile, SPhotoInfo> PhotosInFolder(const SCloudFile& folder, bool selected) const = 0;
    virtual QMap<SCloudFile, SPhotoInfo> PhotosInFolder(const SCloudFile& folder, EPhotoStatus status,
                                                        bool selected) const = 0;
    virtual QMap<SCloudFile, SPhotoInfo> PhotosInFolder(const SCloudFile& folder,
                                                        const QList<SCloudFile>& photos) const = 0;
    virtual void Print() const = 0;
};

using PhotoPageFactory = std::function<IPhotoPage*(WorkspacePluginCreate&, MainState&, QWidget* parent)>;
using PhotoRegistryFactory = std::function<std::unique_ptr<IPhotoRegistry>()>;

// Installed once by the code that builds the page and the registry; a state made without them
// has no page and a registry that holds nothing.
void SetPhotoPageFactory(PhotoPageFactory factory);
void SetPhotoRegistryFactory(PhotoRegistryFactory factory);
// Whether one is installed; the plug-in installs its own only where none is.
bool HasPhotoPageFactory();
bool HasPhotoRegistryFactory();

} // namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin
