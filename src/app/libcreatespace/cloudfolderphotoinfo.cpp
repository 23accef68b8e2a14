#include "cloudfolderphotoinfo.h"
#include "createlog_p.h"

#include <QDebug>
#include <QReadLocker>
#include <QWriteLocker>

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {

Q_LOGGING_CATEGORY(createDebug, "veskaro.create", QtInfoMsg)

using ViewKit::SCloudFile;

namespace {

SCloudFile FolderKey(const QString& name)
{
    return SCloudFile(name, QString());
}

void TracePhoto(const SCloudFile& photo, const SPhotoInfo& info)
{
    qCDebug(createDebug) << " " << photo.name << photo.id << static_cast<int>(info.status) << info.selected;
}

} // namespace

CloudFolderPhotoInfo::CloudFolderPhotoInfo(QObject* parent)
    : QObject(parent)
{
}

CloudFolderPhotoInfo::~CloudFolderPhotoInfo() = default;

void CloudFolderPhotoInfo::Before(const char* operation) const
{
    qCDebug(createDebug).noquote() << QStringLiteral("before %1-------------------").arg(QLatin1String(operation));
    Print();
}

void CloudFolderPhotoInfo::After(const char* operation) const
{
    qCDebug(createDebug).noquote() << QStringLiteral("after %1---------------------").arg(QLatin1String(operation));
    Print();
}

void CloudFolderPhotoInfo::AddBatchPhotoInfo(const SCloudFile& folder, const QList<SCloudFile>& photos,
                                             EPhotoStatus status, bool selected)
{
    Before("AddBatchPhotoInfo");
    {
        QWriteLocker locker(&mLock);
        PhotoMap& map = mFolders[folder];
        for (const SCloudFile& photo : photos) {
            if (!map.contains(photo))
                map.insert(photo, SPhotoInfo(selected, status));
        }
    }
    After("AddBatchPhotoInfo");
}

void CloudFolderPhotoInfo::AddPhotoInfo(const SCloudFile& folder, const SCloudFile& photo, const SPhotoInfo& info)
{
    Before("AddPhotoInfo");
    {
        QWriteLocker locker(&mLock);
        PhotoMap& map = mFolders[folder];
        // A key of the same name is replaced with the new one.
        map.remove(photo);
        map.insert(photo, info);
    }
    After("AddPhotoInfo");
}

void CloudFolderPhotoInfo::AddPhotoInfo(const SCloudFile& folder, const SCloudFile& photo, EPhotoStatus status,
                                        bool selected)
{
    AddPhotoInfo(folder, photo, SPhotoInfo(selected, status));
}

bool CloudFolderPhotoInfo::SetPhotosSelection(const SCloudFile& folder, bool selected)
{
    Before("SetPhotosSelection");
    QWriteLocker locker(&mLock);
    auto it = mFolders.find(folder);
    if (it == mFolders.end())
        return false;
    for (SPhotoInfo& info : *it)
        info.selected = selected;
    return true;
}

bool CloudFolderPhotoInfo::SetPhotoSelection(const SCloudFile& folder, const SCloudFile& photo, bool selected)
{
    Before("SetPhotoSelection");
    QWriteLocker locker(&mLock);
    auto it = mFolders.find(folder);
    if (it == mFolders.end())
        return false;
    auto photoIt = it->find(photo);
    if (photoIt == it->end())
        return false;
    photoIt->selected = selected;
    return true;
}

bool CloudFolderPhotoInfo::GetPhotoSelection(const SCloudFile& folder, const SCloudFile& photo, bool& selected) const
{
    QReadLocker locker(&mLock);
    auto it = mFolders.constFind(folder);
    if (it == mFolders.constEnd())
        return false;
    auto photoIt = it->constFind(photo);
    if (photoIt == it->constEnd())
        return false;
    selected = photoIt->selected;
    return true;
}

bool CloudFolderPhotoInfo::SetPhotoStatus(const SCloudFile& folder, const SCloudFile& photo, EPhotoStatus status)
{
    Before("SetPhotoStatus");
    bool set = false;
    {
        QWriteLocker locker(&mLock);
        auto it = mFolders.find(folder);
        if (it != mFolders.end()) {
            auto photoIt = it->find(photo);
            if (photoIt != it->end()) {
                photoIt->status = status;
                set = true;
            }
        }
    }
    if (set)
        After("SetPhotoStatus");
    return set;
}

bool CloudFolderPhotoInfo::SetPhotoStatus(const SCloudFile& folder, const QString& photoName,
                                          const SCloudFile& newPhoto, EPhotoStatus status)
{
    Before("SetPhotoStatus");
    bool traced = false;
    bool rekeyed = false;
    {
        QWriteLocker locker(&mLock);
        auto it = mFolders.find(folder);
        if (it != mFolders.end() && !it->contains(newPhoto)) {
            traced = true;
            for (auto photoIt = it->begin(); photoIt != it->end(); ++photoIt) {
                if (photoIt.key().name != photoName)
                    continue;
                SPhotoInfo info = photoIt.value();
                if (status != AnyPhotoStatus)
                    info.status = status;
                it->erase(photoIt);
                it->insert(newPhoto, info);
                rekeyed = true;
                break;
            }
        }
    }
    if (traced)
        After("SetPhotoStatus");
    return rekeyed;
}

bool CloudFolderPhotoInfo::GetPhotoStatus(const SCloudFile& folder, const SCloudFile& photo,
                                          EPhotoStatus& status) const
{
    QReadLocker locker(&mLock);
    auto it = mFolders.constFind(folder);
    if (it == mFolders.constEnd())
        return false;
    auto photoIt = it->constFind(photo);
    if (photoIt == it->constEnd())
        return false;
    status = photoIt->status;
    return true;
}

bool CloudFolderPhotoInfo::RemoveCloudFolder(const SCloudFile& folder)
{
    Before("RemoveCloudFolder");
    bool removed = false;
    {
        QWriteLocker locker(&mLock);
        removed = mFolders.remove(folder) > 0;
    }
    if (removed)
        After("RemoveCloudFolder");
    return removed;
}

bool CloudFolderPhotoInfo::RemovePhoto(const SCloudFile& folder, const SCloudFile& photo)
{
    Before("RemovePhoto");
    bool removed = false;
    {
        QWriteLocker locker(&mLock);
        auto it = mFolders.find(folder);
        if (it != mFolders.end())
            removed = it->remove(photo) > 0;
    }
    if (removed)
        After("RemovePhoto");
    return removed;
}

bool CloudFolderPhotoInfo::RemovePhotos(const SCloudFile& folder, const QList<SCloudFile>& photos)
{
    Before("RemovePhotos");
    bool registered = false;
    bool allFound = true;
    {
        QWriteLocker locker(&mLock);
        auto it = mFolders.find(folder);
        if (it != mFolders.end()) {
            registered = true;
            for (const SCloudFile& photo : photos)
                allFound = it->remove(photo) > 0 && allFound;
        }
    }
    if (!registered)
        return false;
    After("RemovePhotos");
    return allFound;
}

bool CloudFolderPhotoInfo::RemovePhotos(const SCloudFile& folder, const QList<QString>& names)
{
    QList<SCloudFile> photos;
    photos.reserve(names.size());
    for (const QString& name : names)
        photos.append(SCloudFile(name, QString()));
    // Keys compare by name alone, so a name-only key finds the photo of that exact name.
    return RemovePhotos(folder, photos);
}

void CloudFolderPhotoInfo::Clear()
{
    QWriteLocker locker(&mLock);
    mFolders.clear();
}

bool CloudFolderPhotoInfo::Exists(const SCloudFile& folder) const
{
    QReadLocker locker(&mLock);
    return mFolders.contains(folder);
}

bool CloudFolderPhotoInfo::UpdateCloudFolder(const SCloudFile& oldFolder, const SCloudFile& newFolder)
{
    Before("UpdateCloudFolder");
    {
        QWriteLocker locker(&mLock);
        const bool oldRegistered = mFolders.contains(oldFolder);
        if (!oldRegistered && mFolders.contains(newFolder))
            return false;
        // Same name: the folder is already where it is asked to go.
        if (oldFolder.name != newFolder.name) {
            const PhotoMap photos = mFolders.take(oldFolder);
            auto it = mFolders.find(newFolder);
            if (it != mFolders.end())
                *it = photos;
            else
                mFolders.insert(newFolder, photos);
        } else if (!oldRegistered) {
            mFolders.insert(newFolder, PhotoMap());
        }
    }
    After("UpdateCloudFolder");
    return true;
}

bool CloudFolderPhotoInfo::UpdateCloudFolder(const QString& oldName, const QString& newName)
{
    return UpdateCloudFolder(FolderKey(oldName), FolderKey(newName));
}

template <typename Keep>
PhotoMap CloudFolderPhotoInfo::Filter(const SCloudFile& folder, bool trace, Keep keep) const
{
    PhotoMap result;
    {
        QReadLocker locker(&mLock);
        auto it = mFolders.constFind(folder);
        if (it == mFolders.constEnd())
            return result;
        for (auto photoIt = it->constBegin(); photoIt != it->constEnd(); ++photoIt) {
            if (keep(photoIt.key(), photoIt.value()))
                result.insert(photoIt.key(), photoIt.value());
        }
    }
    if (trace) {
        qCDebug(createDebug).noquote() << QStringLiteral("filtered by PhotosInFolder-------------------");
        PrintPhotoMap(result);
    }
    return result;
}

PhotoMap CloudFolderPhotoInfo::PhotosInFolder(const SCloudFile& folder, EPhotoStatus status) const
{
    return Filter(folder, status != AnyPhotoStatus, [status](const SCloudFile&, const SPhotoInfo& info) {
        return status == AnyPhotoStatus || info.status == status;
    });
}

PhotoMap CloudFolderPhotoInfo::PhotosInFolder(const SCloudFile& folder, bool selected) const
{
    return Filter(folder, true,
                  [selected](const SCloudFile&, const SPhotoInfo& info) { return info.selected == selected; });
}

PhotoMap CloudFolderPhotoInfo::PhotosInFolder(const SCloudFile& folder, EPhotoStatus status, bool selected) const
{
    // AnyPhotoStatus still filters by the selection.
    return Filter(folder, status != AnyPhotoStatus, [status, selected](const SCloudFile&, const SPhotoInfo& info) {
        return (status == AnyPhotoStatus || info.status == status) && info.selected == selected;
    });
}

PhotoMap CloudFolderPhotoInfo::PhotosInFolder(const SCloudFile& folder, const QList<SCloudFile>& photos) const
{
    return Filter(folder, true, [&photos](const SCloudFile& key, const SPhotoInfo&) {
        for (const SCloudFile& photo : photos) {
            if (photo == key)
                return true;
        }
        return false;
    });
}

void CloudFolderPhotoInfo::Print() const
{
    QReadLocker locker(&mLock);
    qCDebug(createDebug).noquote() << QStringLiteral("printing photo info... ---------");
    for (auto it = mFolders.constBegin(); it != mFolders.constEnd(); ++it) {
        qCDebug(createDebug) << "under cloud folder:" << it.key().name << it.key().id;
        for (auto photoIt = it->constBegin(); photoIt != it->constEnd(); ++photoIt)
            TracePhoto(photoIt.key(), photoIt.value());
    }
    qCDebug(createDebug).noquote() << QStringLiteral("end printing photo info... ---------");
}

void CloudFolderPhotoInfo::PrintPhotoMap(const PhotoMap& photos) const
{
    qCDebug(createDebug).noquote() << QStringLiteral("printing photo map... ---------");
    for (auto it = photos.constBegin(); it != photos.constEnd(); ++it)
        TracePhoto(it.key(), it.value());
    qCDebug(createDebug).noquote() << QStringLiteral("end printing photo map... ---------");
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin
