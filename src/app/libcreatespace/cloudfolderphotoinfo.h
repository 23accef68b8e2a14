#pragma once
// In-memory table of the photos of every cloud folder the create workspace has shown: per
// folder and photo, whether it takes part in the next job and whether it lies in the cloud or
// is a local file still to be uploaded. Keys compare by name; every change writes a trace of
// the table to qDebug. All operations take the table's lock.

#include "mainstateseams.h"
#include "photoinfo.h"

#include "app/libviewkit/scloudfile.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QReadWriteLock>
#include <QString>

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {

using PhotoMap = QMap<ViewKit::SCloudFile, SPhotoInfo>;

class CloudFolderPhotoInfo : private QObject, public IPhotoRegistry
{
    Q_OBJECT
public:
    explicit CloudFolderPhotoInfo(QObject* parent = nullptr);
    ~CloudFolderPhotoInfo() override;

    // Photos already registered keep their record and key; within the list the first of a name wins.
    void AddBatchPhotoInfo(const ViewKit::SCloudFile& folder, const QList<ViewKit::SCloudFile>& photos,
                           EPhotoStatus status, bool selected) override;
    void AddPhotoInfo(const ViewKit::SCloudFile& folder, const ViewKit::SCloudFile& photo, const SPhotoInfo& info);
    void AddPhotoInfo(const ViewKit::SCloudFile& folder, const ViewKit::SCloudFile& photo, EPhotoStatus status,
                      bool selected);

    bool SetPhotosSelection(const ViewKit::SCloudFile& folder, bool selected);
    bool SetPhotoSelection(const ViewKit::SCloudFile& folder, const ViewKit::SCloudFile& photo, bool selected) override;
    bool GetPhotoSelection(const ViewKit::SCloudFile& folder, const ViewKit::SCloudFile& photo, bool& selected) const;
    bool SetPhotoStatus(const ViewKit::SCloudFile& folder, const ViewKit::SCloudFile& photo, EPhotoStatus status);
    // Re-keys the photo registered under `photoName` to `newPhoto`, keeping its selection;
    // AnyPhotoStatus keeps its status. False when the new name is taken or nothing matched.
    bool SetPhotoStatus(const ViewKit::SCloudFile& folder, const QString& photoName,
                        const ViewKit::SCloudFile& newPhoto, EPhotoStatus status) override;
    bool GetPhotoStatus(const ViewKit::SCloudFile& folder, const ViewKit::SCloudFile& photo,
                        EPhotoStatus& status) const;

    bool RemoveCloudFolder(const ViewKit::SCloudFile& folder) override;
    bool RemovePhoto(const ViewKit::SCloudFile& folder, const ViewKit::SCloudFile& photo);
    // True only when every listed photo was found.
    bool RemovePhotos(const ViewKit::SCloudFile& folder, const QList<ViewKit::SCloudFile>& photos);
    bool RemovePhotos(const ViewKit::SCloudFile& folder, const QList<QString>& names);
    void Clear();
    bool Exists(const ViewKit::SCloudFile& folder) const override;

    // Moves the photos of `oldFolder` (none when unregistered) to `newFolder`; refused when only
    // `newFolder` is registered.
    bool UpdateCloudFolder(const ViewKit::SCloudFile& oldFolder, const ViewKit::SCloudFile& newFolder);
    bool UpdateCloudFolder(const QString& oldName, const QString& newName) override;

    PhotoMap PhotosInFolder(const ViewKit::SCloudFile& folder, EPhotoStatus status) const override;
    PhotoMap PhotosInFolder(const ViewKit::SCloudFile& folder, bool selected) const override;
    PhotoMap PhotosInFolder(const ViewKit::SCloudFile& folder, EPhotoStatus status, bool selected) const override;
    // The records whose key equals (name and id) a listed photo.
    PhotoMap PhotosInFolder(const ViewKit::SCloudFile& folder, const QList<ViewKit::SCloudFile>& photos) const override;

    void Print() const override;
    void PrintPhotoMap(const PhotoMap& photos) const;

private:
    template <typename Keep>
    PhotoMap Filter(const ViewKit::SCloudFile& folder, bool trace, Keep keep) const;
    void Before(const char* operation) const;
    void After(const char* operation) const;

    QMap<ViewKit::SCloudFile, PhotoMap> mFolders;
    mutable QReadWriteLock mLock;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin
