#include "dashboardcache.h"
#include "dashboardlog_p.h"

#include "common/XmlDepth.h"
#include "cachedscenedata.h"
#include "dashboardnimbrathumbnail.h"
#include "dashboardutil.h"

#include "app/libappcore/RawPhotoSceneData.h"
#include "app/libappcore/ScanSceneData.h"
#include "app/libviewkit/imagedecodelimits.h"

#include <memory>

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QPixmapCache>
#include <QReadLocker>
#include <QSaveFile>
#include <QStandardPaths>
#include <QWriteLocker>
#include <QtConcurrent>

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

Q_LOGGING_CATEGORY(dashboardDebug, "veskaro.dashboard", QtInfoMsg)

const QString DashboardCache::CACHE_FILENAME = QStringLiteral("veskaro_cache");
const QString DashboardCache::PREVIEW_FOLDERNAME = QStringLiteral("Previews");
const QString DashboardCache::PREVIEW_SUFFIX = QStringLiteral(".png");
const QString DashboardCache::CACHE_ROOTNAME = QStringLiteral("Items");
const QString DashboardCache::CACHE_THUMBNAILITEM_ROOTNAME = QStringLiteral("Thumbnails");
const QString DashboardCache::CACHE_THUMBNAILITEM_NAME = QStringLiteral("Thumbnail");
const QString DashboardCache::CACHE_THUMBNAILITEM_ID = QStringLiteral("Id");
const QString DashboardCache::CACHE_THUMBNAILITEM_SCENEID = QStringLiteral("ModelId");
const QString DashboardCache::CACHE_THUMBNAILITEM_FOLDERID = QStringLiteral("FolderId");
const QString DashboardCache::CACHE_THUMBNAILITEM_SCENENAME = QStringLiteral("Name");
const QString DashboardCache::CACHE_THUMBNAILITEM_STATUS = QStringLiteral("Status");
const QString DashboardCache::CACHE_THUMBNAILITEM_PROGRESS = QStringLiteral("Progress");
const QString DashboardCache::CACHE_THUMBNAILITEM_PREVIEWPATH = QStringLiteral("PreviewPath");
const QString DashboardCache::CACHE_THUMBNAILITEM_OUTPUTFILESIZE = QStringLiteral("MeshFileSize");
const QString DashboardCache::CACHE_THUMBNAILITEM_CREATIONDATETIME = QStringLiteral("CreationDateTime");
const QString DashboardCache::CACHE_THUMBNAILITEM_DATATYPE = QStringLiteral("DataType");
const QString DashboardCache::DATETIME_FORMAT = QStringLiteral("yyyy-MM-dd'T'hh:mm:ss");
const QString DashboardCache::CACHE_MESHTASK_NAME = QStringLiteral("MeshTask");
const QString DashboardCache::CACHE_MESHTASK_QUALITY = QStringLiteral("Quality");
const QString DashboardCache::CACHE_MESHTASK_SMARTCROP = QStringLiteral("SmartCrop");
const QString DashboardCache::CACHE_MESHTASK_SMARTTEXTURE = QStringLiteral("SmartTexture");
const QString DashboardCache::CACHE_UPLOADTASK_NAME = QStringLiteral("UploadTask");
const QString DashboardCache::CACHE_UPLOADITEM_NAME = QStringLiteral("UploadFile");
const QString DashboardCache::CACHE_UPLOADITEM_FILEPATH = QStringLiteral("FilePath");
const QString DashboardCache::CACHE_UPLOADITEM_FILEID = QStringLiteral("FileId");
const QString DashboardCache::CACHE_UPLOADITEM_EXISTING = QStringLiteral("Existing");
const QString DashboardCache::CACHE_UPLOADITEM_SELECTED = QStringLiteral("Selected");
const QString DashboardCache::CACHE_TRUE = QStringLiteral("1");
const QString DashboardCache::CACHE_FALSE = QStringLiteral("0");
const QString DashboardCache::CACHE_BAD_SUFFIX = QStringLiteral(".bad");

namespace {

using Thumbnail = QSharedPointer<DashboardThumbnailBase>;

DashboardNimbraThumbnail* Nimbra(const Thumbnail& thumbnail)
{
    auto* nimbra = qobject_cast<DashboardNimbraThumbnail*>(thumbnail.data());
    return nimbra && nimbra->SceneData() ? nimbra : nullptr;
}

const QString& Bool(bool value) { return value ? DashboardCache::CACHE_TRUE : DashboardCache::CACHE_FALSE; }
bool ReadBool(const QDomElement& e, const QString& name) { return e.attribute(name) == DashboardCache::CACHE_TRUE; }
int ReadInt(const QDomElement& e, const QString& name) { return e.attribute(name).toInt(); }

int WrittenStatus(ENimbraTaskStatus status)
{
    switch (status) {
    case TaskStatusFailed:
    case TaskStatusUploading:
    case TaskStatusProcessing:
        return int(status);
    default:
        return int(TaskStatusReady);
    }
}

// Holds the cache's lock file for one whole read-change-write cycle, so that two programs (or
// two list models) never interleave their cycles on the same file.
class FileCycle
{
public:
    // A writer creates the data folder for its lock; a reader of a folder that is not there
    // has nothing to guard.
    FileCycle(const QString& cachePath, bool writer)
        : mLock(cachePath.isEmpty() ? QString() : cachePath + QStringLiteral(".lock"))
    {
        if (cachePath.isEmpty()) return;
        const QString folder = QFileInfo(cachePath).absolutePath();
        if (!QFileInfo(folder).isDir() && !(writer && DashboardUtil::CreateDirectory(folder))) {
            mHeld = !writer;
            return;
        }
        mLock.setStaleLockTime(30000);
        mHeld = mLock.tryLock(10000);
    }
    bool Held() const { return mHeld; }

private:
    QLockFile mLock;
    bool mHeld = false;
};

} // namespace

DashboardCache::DashboardCache() = default;

DashboardCache::~DashboardCache() { WaitForBackgroundJobs(); }

void DashboardCache::WaitForBackgroundJobs()
{
    for (QFuture<void>& job : mJobs) job.waitForFinished();
    mJobs.clear();
}

// ---- locations

QString DashboardCache::GetRoamingPath() { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); }

QString DashboardCache::GetCacheFilePath()
{
    const QString base = GetRoamingPath();
    if (base.isEmpty()) return QString();
    return QFileInfo(QDir(base).filePath(CACHE_FILENAME)).absoluteFilePath();
}

QString DashboardCache::GetPreviewImageFolder()
{
    const QString base = GetRoamingPath();
    if (base.isEmpty()) return QString();
    return QFileInfo(base + QDir::separator() + PREVIEW_FOLDERNAME).absoluteFilePath();
}

QString DashboardCache::GetPreviewImagePath(const QString& id)
{
    const QString folder = GetPreviewImageFolder();
    if (id.isEmpty()) return folder;
    // An id that is no plain file name names no preview: it could reach outside the folder.
    if (folder.isEmpty() || id.contains(QLatin1Char('/')) || id.contains(QLatin1Char('\\')) || id == QLatin1String("..") ||
        id == QLatin1String("."))
        return QString();
    return QDir(folder).filePath(id + PREVIEW_SUFFIX);
}

bool DashboardCache::PreparePreviewDirectory(bool clear)
{
    const QString folder = GetPreviewImageFolder();
    if (folder.isEmpty() || !DashboardUtil::CreateDirectory(folder)) return false;
    if (clear) DashboardUtil::ClearDirectory(folder);
    return true;
}

bool DashboardCache::PrepareCache()
{
    const QString base = GetRoamingPath();
    if (base.isEmpty() || !DashboardUtil::CreateDirectory(base) || !PreparePreviewDirectory(false)) return false;
    const QString path = GetCacheFilePath();
    if (path.isEmpty()) return false;
    if (IsValidCacheFile(path)) return true;
    // A file that is there but unusable is kept aside rather than lost.
    if (QFileInfo::exists(path)) {
        const QString bad = path + CACHE_BAD_SUFFIX;
        QFile::remove(bad);
        QFile::rename(path, bad);
    }
    return CreateSkeletonCacheFile(path);
}

bool DashboardCache::IsValidCacheFile(const QString& path)
{
    QDomDocument doc;
    QDomElement container;
    return ReadThumbnailContainer(path, false, doc, container);
}

bool DashboardCache::ReadThumbnailContainer(const QString& path, bool locked, QDomDocument& doc, QDomElement& container)
{
    std::unique_ptr<FileCycle> cycle(locked ? new FileCycle(path, false) : nullptr);
    if (cycle && !cycle->Held())
        return false;
    QDomElement root;
    return ReadContentIntoDomDocument(path, doc) && FindRootComponent(doc, root) && FindThumbnailRootComponent(doc, container);
}

bool DashboardCache::CreateSkeletonCacheFile(const QString& path)
{
    QDomDocument doc;
    QDomElement root = doc.createElement(CACHE_ROOTNAME);
    root.appendChild(doc.createElement(CACHE_THUMBNAILITEM_ROOTNAME));
    doc.appendChild(root);
    return WriteContentFromDomDocument(path, doc);
}

bool DashboardCache::ReadContentIntoDomDocument(const QString& path, QDomDocument& doc)
{
    QReadLocker locker(&mLock);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.readAll();
    // The DOM recurses once per level: a cache nested too deeply is read as an empty one.
    if (!XmlWithinDepth(bytes) || !doc.setContent(bytes)) doc.clear();
    return true;
}

bool DashboardCache::WriteContentFromDomDocument(const QString& path, const QDomDocument& doc)
{
    QWriteLocker locker(&mLock);
    if (path.isEmpty()) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QByteArray bytes = doc.toString(1).toUtf8();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// ---- finding

bool DashboardCache::FindRootComponent(const QDomDocument& doc, QDomElement& root)
{
    root = doc.documentElement();
    return !root.isNull() && root.tagName() == CACHE_ROOTNAME;
}

bool DashboardCache::FindThumbnailRootComponent(const QDomDocument& doc, QDomElement& container)
{
    return FindChildElement(doc.documentElement(), CACHE_THUMBNAILITEM_ROOTNAME, container);
}

bool DashboardCache::FindMeshTaskRootComponent(const QDomElement& entry, QDomElement& meshTask)
{
    return FindChildElement(entry, CACHE_MESHTASK_NAME, meshTask);
}

bool DashboardCache::FindChildElement(const QDomElement& parent, const QString& tag, QDomElement& found)
{
    if (parent.isNull()) return false;
    for (QDomNode node = parent.firstChild(); !node.isNull() && node.isElement(); node = node.nextSibling()) {
        const QDomElement element = node.toElement();
        if (element.tagName() == tag) {
            found = element;
            return true;
        }
    }
    return false;
}

bool DashboardCache::FindChildElement(const QDomElement& parent, const QString& tag, const QString& attribute, const QString& value,
                                      QDomElement& found)
{
    if (parent.isNull()) return false;
    for (QDomNode node = parent.firstChild(); !node.isNull() && node.isElement(); node = node.nextSibling()) {
        const QDomElement element = node.toElement();
        if (element.tagName() == tag && element.attribute(attribute) == value) {
            found = element;
            return true;
        }
    }
    return false;
}

bool DashboardCache::FindThumbnailEntry(Thumbnail thumbnail, const QDomElement& container, QDomElement& entry)
{
    DashboardNimbraThumbnail* nimbra = Nimbra(thumbnail);
    if (!nimbra) return false;
    const auto scene = nimbra->SceneData();
    const QString localId = scene->GetTaskIndependentId();
    const QString sceneId = scene->GetId();
    for (QDomNode node = container.firstChild(); !node.isNull() && node.isElement(); node = node.nextSibling()) {
        const QDomElement element = node.toElement();
        if (element.tagName() != CACHE_THUMBNAILITEM_NAME) continue;
        const QString modelId = element.attribute(CACHE_THUMBNAILITEM_SCENEID);
        const bool match = !modelId.isEmpty() && !sceneId.isEmpty() ? modelId == sceneId
                                                                    : element.attribute(CACHE_THUMBNAILITEM_ID) == localId;
        if (match) {
            entry = element;
            return true;
        }
    }
    return false;
}

// ---- writing entries

bool DashboardCache::InsertThumbnailEntry(Thumbnail thumbnail, QDomDocument& doc, QDomElement& container, QDomElement& entry,
                                          QPixmap fallback)
{
    DashboardNimbraThumbnail* nimbra = Nimbra(thumbnail);
    if (!nimbra) return false;
    const auto scene = nimbra->SceneData();
    entry = doc.createElement(CACHE_THUMBNAILITEM_NAME);

    const QString previewPath = GetPreviewImagePath(scene->GetTaskIndependentId());
    if (!previewPath.isEmpty() && !QFileInfo(previewPath).isDir() && !QFileInfo::exists(previewPath)) {
        PreparePreviewDirectory(false);
        QPixmap picture = nimbra->GetPixmap();
        if (picture.isNull()) picture = fallback;
        if (!picture.isNull())
            mJobs.append(QtConcurrent::run(this, &DashboardCache::SavePreviewImageOnDiskInWorkerThread, picture.toImage(), previewPath));
    }

    entry.setAttribute(CACHE_THUMBNAILITEM_PREVIEWPATH, previewPath);
    entry.setAttribute(CACHE_THUMBNAILITEM_PROGRESS, QString::number(nimbra->Progress()));
    entry.setAttribute(CACHE_THUMBNAILITEM_STATUS, QString::number(WrittenStatus(nimbra->Status())));
    entry.setAttribute(CACHE_THUMBNAILITEM_SCENENAME, nimbra->GetSceneName());
    entry.setAttribute(CACHE_THUMBNAILITEM_ID, scene->GetTaskIndependentId());
    entry.setAttribute(CACHE_THUMBNAILITEM_SCENEID, scene->GetId());
    if (const auto params = scene->GetCreationParams()) {
        entry.setAttribute(CACHE_THUMBNAILITEM_OUTPUTFILESIZE, QString::number(params->meshFileSize));
        entry.setAttribute(CACHE_THUMBNAILITEM_CREATIONDATETIME, params->creationDate.toUTC().toString(DATETIME_FORMAT));
        entry.setAttribute(CACHE_THUMBNAILITEM_FOLDERID, params->cloudFolderId);
    }
    int dataType = -1;
    if (std::dynamic_pointer_cast<IRawPhotoSceneData>(scene))
        dataType = 0;
    else if (std::dynamic_pointer_cast<IScanSceneData>(scene))
        dataType = 1;
    entry.setAttribute(CACHE_THUMBNAILITEM_DATATYPE, QString::number(dataType));

    QDomElement meshTask;
    InsertMeshTaskEntry(thumbnail, doc, entry, meshTask);
    container.appendChild(entry);
    return true;
}

bool DashboardCache::InsertMeshTaskEntry(Thumbnail thumbnail, QDomDocument& doc, QDomElement& entry, QDomElement& meshTask)
{
    DashboardNimbraThumbnail* nimbra = Nimbra(thumbnail);
    if (!nimbra) return false;
    const ENimbraTaskStatus status = nimbra->Status();
    const bool needed = status == TaskStatusUploading || (status == TaskStatusProcessing && nimbra->SceneData()->GetId().isEmpty());
    if (!needed) return false;
    meshTask = doc.createElement(CACHE_MESHTASK_NAME);
    entry.appendChild(meshTask);
    return UpdateMeshTaskEntry(thumbnail, doc, meshTask);
}

bool DashboardCache::UpdateMeshTaskEntry(Thumbnail thumbnail, QDomDocument& doc, QDomElement& meshTask)
{
    DashboardNimbraThumbnail* nimbra = Nimbra(thumbnail);
    if (!nimbra) return false;
    const ENimbraTaskStatus status = nimbra->Status();
    if (!(status == TaskStatusUploading || (status == TaskStatusProcessing && nimbra->Progress() == 0))) return false;
    const auto scene = nimbra->SceneData();
    const auto params = scene->GetCreationParams();
    if (!params) return false;
    meshTask.setAttribute(CACHE_MESHTASK_QUALITY, QString::number(int(params->meshQuality)));
    meshTask.setAttribute(CACHE_MESHTASK_SMARTCROP, Bool(params->smartCrop));
    meshTask.setAttribute(CACHE_MESHTASK_SMARTTEXTURE, Bool(params->smartTexture));
    QDomElement upload = doc.createElement(CACHE_UPLOADTASK_NAME);
    auto record = [&](const QString& path, const QString& id, bool existing, bool selected) {
        QDomElement file = doc.createElement(CACHE_UPLOADITEM_NAME);
        file.setAttribute(CACHE_UPLOADITEM_FILEPATH, path);
        file.setAttribute(CACHE_UPLOADITEM_FILEID, id);
        file.setAttribute(CACHE_UPLOADITEM_EXISTING, Bool(existing));
        file.setAttribute(CACHE_UPLOADITEM_SELECTED, Bool(selected));
        upload.appendChild(file);
    };
    if (auto photos = std::dynamic_pointer_cast<IRawPhotoSceneData>(scene)) {
        for (uint i = 0; i < photos->GetPhotoDataCount(); ++i)
            if (auto photo = photos->GetPhotoData(i))
                record(photo->GetPath(), photo->GetNimbraId(), photo->Existing(), !photo->NotForReconstruction());
    } else if (auto scans = std::dynamic_pointer_cast<IScanSceneData>(scene)) {
        for (uint i = 0; i < scans->GetScanDataCount(); ++i) {
            auto scan = scans->GetScanData(i);
            if (!scan) continue;
            record(scan->GetPath(), scan->GetNimbraId(), scan->Existing(), !scan->NotForReconstruction());
            record(scan->GetPreviewImagePath(), scan->GetPreviewImageNimbraId(), !scan->GetPreviewImageNimbraId().isEmpty(), false);
        }
        record(scans->GetFileName(), scans->GetNimbraId(), !scans->GetNimbraId().isEmpty(), true);
    }
    meshTask.appendChild(upload);
    return true;
}

bool DashboardCache::RemoveThumbnailEntry(Thumbnail thumbnail, QDomDocument&, QDomElement& container, QPixmap& previous)
{
    QDomElement entry;
    if (!FindThumbnailEntry(thumbnail, container, entry)) return false;
    const QString stored = entry.attribute(CACHE_THUMBNAILITEM_PREVIEWPATH);
    previous = stored.isEmpty() ? QPixmap() : QPixmap::fromImage(ViewKit::ImageDecodeLimits::Decode(stored));
    container.removeChild(entry);
    const QString own = GetPreviewImagePath(Nimbra(thumbnail)->SceneData()->GetTaskIndependentId());
    if (!own.isEmpty() && QFileInfo(own).isFile()) QFile::remove(own);
    return true;
}

// ---- file-level operations

bool DashboardCache::InsertThumbnailEntryIntoCacheFile(Thumbnail thumbnail)
{
    UpdatePixmapCache(thumbnail);
    const QString path = GetCacheFilePath();
    FileCycle cycle(path, true);
    if (!cycle.Held() || !PrepareCache()) return false;
    QDomDocument doc;
    QDomElement container, entry;
    if (!ReadContentIntoDomDocument(path, doc) || !FindThumbnailRootComponent(doc, container)) return false;
    QPixmap previous;
    RemoveThumbnailEntry(thumbnail, doc, container, previous);
    if (!InsertThumbnailEntry(thumbnail, doc, container, entry, previous)) return false;
    return WriteContentFromDomDocument(path, doc);
}

bool DashboardCache::RemoveThumbnailEntryFromCacheFile(Thumbnail thumbnail)
{
    const QString path = GetCacheFilePath();
    FileCycle cycle(path, true);
    if (!cycle.Held()) return false;
    QDomDocument doc;
    QDomElement container;
    if (!ReadContentIntoDomDocument(path, doc) || !FindThumbnailRootComponent(doc, container)) return false;
    QPixmap previous;
    if (!RemoveThumbnailEntry(thumbnail, doc, container, previous)) return false;
    return WriteContentFromDomDocument(path, doc);
}

bool DashboardCache::SaveThumbnailsToCacheFile(const QList<Thumbnail>& thumbnails)
{
    const QString path = GetCacheFilePath();
    FileCycle cycle(path, true);
    if (!cycle.Held() || !PrepareCache()) return false;
    QDomDocument doc;
    QDomElement container;
    if (!ReadContentIntoDomDocument(path, doc) || !FindThumbnailRootComponent(doc, container)) return false;
    for (const Thumbnail& thumbnail : thumbnails) {
        QPixmap previous;
        QDomElement entry;
        if (RemoveThumbnailEntry(thumbnail, doc, container, previous)) InsertThumbnailEntry(thumbnail, doc, container, entry, previous);
    }
    return WriteContentFromDomDocument(path, doc);
}

bool DashboardCache::RemoveMeshTaskEntryFromCache(const Thumbnail& thumbnail)
{
    const QString path = GetCacheFilePath();
    FileCycle cycle(path, true);
    if (!cycle.Held() || !PrepareCache()) return false;
    QDomDocument doc;
    QDomElement container, entry, meshTask;
    if (!ReadContentIntoDomDocument(path, doc) || !FindThumbnailRootComponent(doc, container)) return false;
    if (!FindThumbnailEntry(thumbnail, container, entry) || !FindMeshTaskRootComponent(entry, meshTask)) return false;
    entry.removeChild(meshTask);
    return WriteContentFromDomDocument(path, doc);
}

bool DashboardCache::UpdateUploadInfoInCacheFile(Thumbnail& thumbnail, const QList<QString>& uploadedFiles)
{
    const QString path = GetCacheFilePath();
    FileCycle cycle(path, true);
    if (!cycle.Held() || !PrepareCache()) return false;
    QDomDocument doc;
    QDomElement container, entry, meshTask, upload;
    if (!ReadContentIntoDomDocument(path, doc) || !FindThumbnailRootComponent(doc, container)) return false;
    DashboardNimbraThumbnail* nimbra = Nimbra(thumbnail);
    if (!nimbra) return false;
    if (!FindThumbnailEntry(thumbnail, container, entry) && !InsertThumbnailEntry(thumbnail, doc, container, entry, QPixmap()))
        return false;
    entry.setAttribute(CACHE_THUMBNAILITEM_PROGRESS, QString::number(nimbra->Progress()));
    if (!FindMeshTaskRootComponent(entry, meshTask) && !InsertMeshTaskEntry(thumbnail, doc, entry, meshTask)) return false;
    if (!FindChildElement(meshTask, CACHE_UPLOADTASK_NAME, upload)) return false;
    const auto scene = nimbra->SceneData();
    const auto photos = std::dynamic_pointer_cast<IRawPhotoSceneData>(scene);
    const auto scans = std::dynamic_pointer_cast<IScanSceneData>(scene);
    for (const QString& file : uploadedFiles) {
        QString id;
        if (photos) {
            if (auto photo = photos->GetPhotoData(file)) id = photo->GetNimbraId();
        } else if (scans) {
            if (auto scan = scans->GetScanData(file)) id = scan->GetNimbraId();
        }
        QDomElement record;
        if (!id.isEmpty() && FindChildElement(upload, CACHE_UPLOADITEM_NAME, CACHE_UPLOADITEM_FILEPATH, file, record))
            record.setAttribute(CACHE_UPLOADITEM_FILEID, id);
    }
    return WriteContentFromDomDocument(path, doc);
}

// ---- reading entries

bool DashboardCache::IsUploadTaskComplete(const QDomElement& entry, QDomElement& meshTask)
{
    meshTask = QDomElement();
    QDomElement upload;
    if (!FindMeshTaskRootComponent(entry, meshTask) || !FindChildElement(meshTask, CACHE_UPLOADTASK_NAME, upload)) return true;
    for (QDomNode node = upload.firstChild(); !node.isNull() && node.isElement(); node = node.nextSibling()) {
        const QDomElement file = node.toElement();
        if (file.tagName() != CACHE_UPLOADITEM_NAME) continue;
        if (file.attribute(CACHE_UPLOADITEM_EXISTING) != CACHE_TRUE && file.attribute(CACHE_UPLOADITEM_FILEID).isEmpty()) return false;
    }
    return true;
}

bool DashboardCache::PopulatePhotoSceneData(const QDomElement& meshTask, std::shared_ptr<CachedSceneData> sceneData)
{
    if (meshTask.isNull() || !sceneData || !sceneData->GetCreationParams()) return false;
    const auto params = sceneData->GetCreationParams();
    const int quality = ReadInt(meshTask, CACHE_MESHTASK_QUALITY);
    params->meshQuality = static_cast<MeshCreationTask::CreationParameters::EMeshQuality>(quality);
    params->smartCrop = ReadBool(meshTask, CACHE_MESHTASK_SMARTCROP);
    params->smartTexture = ReadBool(meshTask, CACHE_MESHTASK_SMARTTEXTURE);
    QDomElement upload;
    if (!FindChildElement(meshTask, CACHE_UPLOADTASK_NAME, upload)) return false;
    if (!sceneData->isScan) {
        auto photos = std::dynamic_pointer_cast<CachedPhotoSceneData>(sceneData);
        if (!photos) return false;
        for (QDomNode node = upload.firstChild(); !node.isNull() && node.isElement(); node = node.nextSibling()) {
            const QDomElement file = node.toElement();
            if (file.tagName() != CACHE_UPLOADITEM_NAME) continue;
            CachedPhotoData photo{file.attribute(CACHE_UPLOADITEM_FILEPATH), file.attribute(CACHE_UPLOADITEM_FILEID),
                                  ReadBool(file, CACHE_UPLOADITEM_EXISTING), ReadBool(file, CACHE_UPLOADITEM_SELECTED)};
            photos->photos.append(photo);
            photos->hasRecords = true;
            if (!photo.fileId.isEmpty()) photos->AddExcludedPhoto(photo.filePath, photo.fileId);
        }
        return true;
    }
    auto scans = std::dynamic_pointer_cast<CachedScanSceneData>(sceneData);
    if (!scans) return false;
    QList<QPair<QString, QString>> previews;
    for (QDomNode node = upload.firstChild(); !node.isNull() && node.isElement(); node = node.nextSibling()) {
        const QDomElement file = node.toElement();
        if (file.tagName() != CACHE_UPLOADITEM_NAME) continue;
        const QString filePath = file.attribute(CACHE_UPLOADITEM_FILEPATH);
        const QString fileId = file.attribute(CACHE_UPLOADITEM_FILEID);
        if (filePath.endsWith(QStringLiteral("thumbnail"), Qt::CaseInsensitive)) {
            previews.append({filePath, fileId});
        } else {
            CachedScanData scan;
            scan.filePath = filePath;
            scan.fileId = fileId;
            scan.existing = ReadBool(file, CACHE_UPLOADITEM_EXISTING);
            scan.selected = ReadBool(file, CACHE_UPLOADITEM_SELECTED);
            scans->scans.append(scan);
            scans->hasRecords = true;
        }
        if (!fileId.isEmpty()) scans->AddExcludedScan(filePath, fileId);
    }
    for (const auto& preview : qAsConst(previews)) scans->AddPreviewImage(preview.first, preview.second);
    return true;
}

bool DashboardCache::PopulateThumbnail(QDomElement& entry, Thumbnail& thumbnail)
{
    if (entry.tagName() != CACHE_THUMBNAILITEM_NAME) return false;
    const QString id = entry.attribute(CACHE_THUMBNAILITEM_ID);
    if (id.isEmpty()) return false;
    const QString modelId = entry.attribute(CACHE_THUMBNAILITEM_SCENEID);
    int status = ReadInt(entry, CACHE_THUMBNAILITEM_STATUS);
    if (modelId.isEmpty() && (status == TaskStatusReady || status == TaskStatusFailed || status == TaskStatusProcessing)) return false;

    QDomElement meshTask;
    const bool complete = IsUploadTaskComplete(entry, meshTask);
    const bool pending = !meshTask.isNull() && (modelId.isEmpty() || !complete);
    if (modelId.isEmpty() && complete) status = TaskStatusProcessing;

    const bool isScan = ReadInt(entry, CACHE_THUMBNAILITEM_DATATYPE) == 1;
    std::shared_ptr<CachedSceneData> scene;
    if (pending && isScan)
        scene = std::make_shared<CachedScanSceneData>();
    else if (pending)
        scene = std::make_shared<CachedPhotoSceneData>();
    else
        scene = std::make_shared<CachedSceneData>();
    scene->isScan = isScan;

    auto params = QSharedPointer<MeshCreationTask::CreationParameters>::create();
    scene->SetTaskIndependentId(id);
    scene->SetSceneId(modelId);
    params->sceneName = entry.attribute(CACHE_THUMBNAILITEM_SCENENAME);
    params->meshFileSize = entry.attribute(CACHE_THUMBNAILITEM_OUTPUTFILESIZE).toLongLong();
    QDateTime created = QDateTime::fromString(entry.attribute(CACHE_THUMBNAILITEM_CREATIONDATETIME), DATETIME_FORMAT);
    created.setTimeSpec(Qt::UTC);
    params->creationDate = created;
    params->cloudFolderId = entry.attribute(CACHE_THUMBNAILITEM_FOLDERID);
    scene->AttachCreationParams(params);

    if (pending && !PopulatePhotoSceneData(meshTask, scene)) return false;

    int progress = ReadInt(entry, CACHE_THUMBNAILITEM_PROGRESS);
    if (status == TaskStatusProcessing && modelId.isEmpty())
        progress = 0;
    else if (status == TaskStatusProcessing && progress == 100)
        status = TaskStatusReady;

    const QString previewPath = entry.attribute(CACHE_THUMBNAILITEM_PREVIEWPATH);
    const QPixmap picture =
        previewPath.isEmpty() ? QPixmap() : QPixmap::fromImage(ViewKit::ImageDecodeLimits::Decode(previewPath));

    auto* nimbra = new DashboardNimbraThumbnail(scene, 100, DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE, nullptr);
    nimbra->SetIsCached(true);
    nimbra->SetStatus(static_cast<ENimbraTaskStatus>(status));
    nimbra->SetSourceDataType(isScan ? DashboardNimbraThumbnail::SourceDataScans : DashboardNimbraThumbnail::SourceDataPhotos);
    nimbra->SetProgress(progress);
    nimbra->SetPixmap(picture);
    thumbnail = Thumbnail(nimbra);
    UpdatePixmapCache(thumbnail);
    return true;
}

// ---- loading

bool DashboardCache::LoadThumbnailsFromCacheFile(QList<Thumbnail>& thumbnails)
{
    thumbnails.clear();
    const QString path = GetCacheFilePath();
    QDomDocument doc;
    QDomElement container;
    if (!ReadThumbnailContainer(path, true, doc, container))
        return false;
    for (QDomNode node = container.firstChild(); !node.isNull() && node.isElement(); node = node.nextSibling()) {
        QDomElement entry = node.toElement();
        Thumbnail thumbnail;
        if (PopulateThumbnail(entry, thumbnail)) thumbnails.append(thumbnail);
    }
    ClearUnusedPixmapsFromCache();
    return true;
}

bool DashboardCache::LoadThumbnailsWithUploadInfos(QList<Thumbnail>& thumbnails)
{
    thumbnails.clear();
    const QString path = GetCacheFilePath();
    QDomDocument doc;
    QDomElement container;
    if (!ReadThumbnailContainer(path, true, doc, container))
        return false;
    for (QDomNode node = container.firstChild(); !node.isNull() && node.isElement(); node = node.nextSibling()) {
        QDomElement entry = node.toElement();
        QDomElement meshTask;
        if (IsUploadTaskComplete(entry, meshTask)) continue;
        Thumbnail thumbnail;
        if (PopulateThumbnail(entry, thumbnail)) thumbnails.append(thumbnail);
    }
    return true;
}

bool DashboardCache::LoadThumbnailFromCacheFile(Thumbnail& thumbnail, const QString& id)
{
    const QString path = GetCacheFilePath();
    QDomDocument doc;
    QDomElement container;
    if (!ReadThumbnailContainer(path, true, doc, container))
        return false;
    for (QDomNode node = container.firstChild(); !node.isNull() && node.isElement(); node = node.nextSibling()) {
        QDomElement entry = node.toElement();
        if (entry.attribute(CACHE_THUMBNAILITEM_ID) == id) return PopulateThumbnail(entry, thumbnail);
    }
    return true;
}

// ---- pictures

bool DashboardCache::UpdatePixmapCache(Thumbnail thumbnail)
{
    DashboardNimbraThumbnail* nimbra = Nimbra(thumbnail);
    if (!nimbra) return false;
    const QPixmap picture = nimbra->Pixmap();
    const auto params = nimbra->SceneData()->GetCreationParams();
    if (picture.isNull() || !params || params->cloudFolderId.isEmpty()) return false;
    const bool inserted = QPixmapCache::insert(params->cloudFolderId, picture);
    qCDebug(dashboardDebug).nospace() << "QPixmapCache::insert('" << params->cloudFolderId << "') returned " << (inserted ? "true" : "false");
    return inserted;
}

bool DashboardCache::ClearUnusedPixmapsFromCache()
{
    const QString path = GetCacheFilePath();
    QDomDocument doc;
    QDomElement container;
    if (!ReadContentIntoDomDocument(path, doc) || !FindThumbnailRootComponent(doc, container)) return false;
    QStringList keep;
    for (QDomNode node = container.firstChild(); !node.isNull() && node.isElement(); node = node.nextSibling())
        keep << GetPreviewImagePath(node.toElement().attribute(CACHE_THUMBNAILITEM_ID));
    for (int i = mJobs.size() - 1; i >= 0; --i)
        if (mJobs.at(i).isFinished()) mJobs.removeAt(i);
    mJobs.append(QtConcurrent::run(this, &DashboardCache::ClearUnusedPixmapsFromCacheInBackground, keep));
    return true;
}

void DashboardCache::SavePreviewImageOnDiskInWorkerThread(QImage image, const QString& path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return;
    if (!image.save(&file, QFileInfo(path).suffix().toLatin1().constData())) {
        file.cancelWriting();
        return;
    }
    file.commit();
}

void DashboardCache::ClearUnusedPixmapsFromCacheInBackground(const QStringList& keep)
{
    const QString folder = GetPreviewImageFolder();
    if (folder.isEmpty()) return;
    const QStringList names = QDir(folder).entryList(QStringList{QStringLiteral("*.png")}, QDir::Files, QDir::Unsorted);
    for (const QString& name : names) {
        const QString path = folder + QDir::separator() + name;
        if (!keep.contains(path)) QFile::remove(path);
    }
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
