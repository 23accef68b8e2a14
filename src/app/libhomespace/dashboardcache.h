// The per-user XML file of the user's cloud projects, with one PNG preview per project beside it.
#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QFuture>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QReadWriteLock>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <memory>

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

class CachedSceneData;
class DashboardThumbnailBase;

class DashboardCache
{
public:
    static const QString CACHE_FILENAME;
    static const QString PREVIEW_FOLDERNAME;
    static const QString PREVIEW_SUFFIX;
    static const QString CACHE_ROOTNAME;
    static const QString CACHE_THUMBNAILITEM_ROOTNAME;
    static const QString CACHE_THUMBNAILITEM_NAME;
    static const QString CACHE_THUMBNAILITEM_ID;
    static const QString CACHE_THUMBNAILITEM_SCENEID;
    static const QString CACHE_THUMBNAILITEM_FOLDERID;
    static const QString CACHE_THUMBNAILITEM_SCENENAME;
    static const QString CACHE_THUMBNAILITEM_STATUS;
    static const QString CACHE_THUMBNAILITEM_PROGRESS;
    static const QString CACHE_THUMBNAILITEM_PREVIEWPATH;
    static const QString CACHE_THUMBNAILITEM_OUTPUTFILESIZE;
    static const QString CACHE_THUMBNAILITEM_CREATIONDATETIME;
    static const QString CACHE_THUMBNAILITEM_DATATYPE;
    static const QString DATETIME_FORMAT;
    static const QString CACHE_MESHTASK_NAME;
    static const QString CACHE_MESHTASK_QUALITY;
    static const QString CACHE_MESHTASK_SMARTCROP;
    static const QString CACHE_MESHTASK_SMARTTEXTURE;
    static const QString CACHE_UPLOADTASK_NAME;
    static const QString CACHE_UPLOADITEM_NAME;
    static const QString CACHE_UPLOADITEM_FILEPATH;
    static const QString CACHE_UPLOADITEM_FILEID;
    static const QString CACHE_UPLOADITEM_EXISTING;
    static const QString CACHE_UPLOADITEM_SELECTED;
    static const QString CACHE_TRUE;
    static const QString CACHE_FALSE;
    // A file that did not parse is kept under this name beside the cache.
    static const QString CACHE_BAD_SUFFIX;

    DashboardCache();
    virtual ~DashboardCache();

    virtual bool LoadThumbnailsFromCacheFile(QList<QSharedPointer<DashboardThumbnailBase>>& thumbnails);
    virtual bool SaveThumbnailsToCacheFile(const QList<QSharedPointer<DashboardThumbnailBase>>& thumbnails);
    virtual bool LoadThumbnailFromCacheFile(QSharedPointer<DashboardThumbnailBase>& thumbnail, const QString& id);
    virtual bool InsertThumbnailEntryIntoCacheFile(QSharedPointer<DashboardThumbnailBase> thumbnail);
    virtual bool RemoveThumbnailEntryFromCacheFile(QSharedPointer<DashboardThumbnailBase> thumbnail);
    virtual bool UpdatePixmapCache(QSharedPointer<DashboardThumbnailBase> thumbnail);
    virtual bool ClearUnusedPixmapsFromCache();
    virtual bool LoadThumbnailsWithUploadInfos(QList<QSharedPointer<DashboardThumbnailBase>>& thumbnails);
    virtual bool RemoveMeshTaskEntryFromCache(const QSharedPointer<DashboardThumbnailBase>& thumbnail);
    virtual bool UpdateUploadInfoInCacheFile(QSharedPointer<DashboardThumbnailBase>& thumbnail, const QList<QString>& uploadedFiles);

    QString GetCacheFilePath();
    QString GetRoamingPath();
    QString GetPreviewImageFolder();
    QString GetPreviewImagePath(const QString& id);
    bool PrepareCache();
    bool PreparePreviewDirectory(bool clear);
    bool IsValidCacheFile(const QString& path);
    bool CreateSkeletonCacheFile(const QString& path);
    bool ReadContentIntoDomDocument(const QString& path, QDomDocument& doc);
    bool WriteContentFromDomDocument(const QString& path, const QDomDocument& doc);
    bool FindRootComponent(const QDomDocument& doc, QDomElement& root);
    bool FindThumbnailRootComponent(const QDomDocument& doc, QDomElement& container);
    // Reads the cache document and finds its thumbnail list, under the file lock when asked.
    bool ReadThumbnailContainer(const QString& path, bool locked, QDomDocument& doc, QDomElement& container);
    bool FindMeshTaskRootComponent(const QDomElement& entry, QDomElement& meshTask);
    bool FindChildElement(const QDomElement& parent, const QString& tag, QDomElement& found);
    bool FindChildElement(const QDomElement& parent, const QString& tag, const QString& attribute, const QString& value,
                          QDomElement& found);
    bool FindThumbnailEntry(QSharedPointer<DashboardThumbnailBase> thumbnail, const QDomElement& container, QDomElement& entry);
    bool InsertThumbnailEntry(QSharedPointer<DashboardThumbnailBase> thumbnail, QDomDocument& doc, QDomElement& container,
                              QDomElement& entry, QPixmap fallback);
    bool RemoveThumbnailEntry(QSharedPointer<DashboardThumbnailBase> thumbnail, QDomDocument& doc, QDomElement& container,
                              QPixmap& previous);
    bool InsertMeshTaskEntry(QSharedPointer<DashboardThumbnailBase> thumbnail, QDomDocument& doc, QDomElement& entry,
                             QDomElement& meshTask);
    bool UpdateMeshTaskEntry(QSharedPointer<DashboardThumbnailBase> thumbnail, QDomDocument& doc, QDomElement& meshTask);
    bool IsUploadTaskComplete(const QDomElement& entry, QDomElement& meshTask);
    bool PopulateThumbnail(QDomElement& entry, QSharedPointer<DashboardThumbnailBase>& thumbnail);
    bool PopulatePhotoSceneData(const QDomElement& meshTask, std::shared_ptr<CachedSceneData> sceneData);
    void SavePreviewImageOnDiskInWorkerThread(QImage image, const QString& path);
    void ClearUnusedPixmapsFromCacheInBackground(const QStringList& keep);

    // Waits for the preview saves and clean-ups started so far.
    void WaitForBackgroundJobs();

private:
    QReadWriteLock mLock;
    // The background jobs use this object: the destructor waits for them.
    QList<QFuture<void>> mJobs;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
