#include "app/libappcore/RawPhotoSceneData.h"

#include "common/imageio/PngChunks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QPixmapCache>
#include <QThread>

namespace Quarvel::Halvestra::Tarnquist::Application {

RawPhotoData::RawPhotoData(const QString& path, RawPhotoSceneData* scene) : mScene(scene) { SetPath(path); }

RawPhotoData::~RawPhotoData()
{
    if (mAutoDeleteCache && !mPath.isEmpty()) QFile::remove(mPath);
}

void RawPhotoData::SetPath(const QString& path) { mPath = QDir::toNativeSeparators(QDir::cleanPath(path)); }

QImage RawPhotoData::ScaledPreview(const QImage& image)
{
    if (image.isNull()) return image;
    return image.width() > image.height() ? image.scaledToWidth(1024, Qt::FastTransformation)
                                          : image.scaledToHeight(1024, Qt::FastTransformation);
}

void RawPhotoData::SetPreviewImage(const QImage& image)
{
    if (image.isNull()) return;
    mPreview = ScaledPreview(image);
}

QImage RawPhotoData::GetPreviewImage()
{
    if (mPreview.isNull()) {
        QImage loaded;
        QPixmap cached;
        // The pixmap cache belongs to the GUI thread.
        if (!mNimbraId.isEmpty() && QCoreApplication::instance() &&
            QCoreApplication::instance()->inherits("QGuiApplication") &&
            QThread::currentThread() == QCoreApplication::instance()->thread() &&
            QPixmapCache::find(mNimbraId, &cached))
            loaded = cached.toImage();
        // A damaged PNG could make the reader reserve what a chunk claims before the size is known.
        else if (!mPath.isEmpty() && Quarvel::Dorimund::IO::PngFileChunksAreSound(QFile::encodeName(mPath).toStdString()))
            loaded = QImage(mPath);
        if (!loaded.isNull()) mPreview = ScaledPreview(loaded);
    }
    return mPreview;
}

RawPhotoSceneData::RawPhotoSceneData(const QStringList& paths) : mPaths(paths) {}

QString RawPhotoSceneData::GetFileName() const { return mPaths.isEmpty() ? QString() : mPaths.first(); }

QList<std::shared_ptr<IRawPhotoData>> RawPhotoSceneData::GetPhotoData()
{
    QList<std::shared_ptr<IRawPhotoData>> photos;
    for (uint i = 0; i < GetPhotoDataCount(); ++i) photos.append(GetPhotoData(i));
    return photos;
}

std::shared_ptr<IRawPhotoData> RawPhotoSceneData::GetPhotoData(uint index)
{
    if (index >= GetPhotoDataCount()) return {};
    return GetPhotoData(mPaths.at(static_cast<int>(index)));
}

std::shared_ptr<IRawPhotoData> RawPhotoSceneData::GetPhotoData(const QString& path)
{
    auto it = mPhotos.constFind(path);
    if (it != mPhotos.constEnd()) return it.value();
    return CreateAndRegisterPhotoData(path);
}

QList<std::shared_ptr<IRawPhotoData>> RawPhotoSceneData::GetPhotoData(const QList<int>& indices)
{
    QList<std::shared_ptr<IRawPhotoData>> photos;
    for (int index : indices)
        photos.append(index < 0 ? std::shared_ptr<IRawPhotoData>() : GetPhotoData(static_cast<uint>(index)));
    return photos;
}

std::shared_ptr<IRawPhotoData> RawPhotoSceneData::CreateAndRegisterPhotoData(const QString& path)
{
    auto photo = std::make_shared<RawPhotoData>(path, this);
    if (QCoreApplication* app = QCoreApplication::instance()) {
        if (photo->thread() != app->thread()) photo->moveToThread(app->thread());
        mPhotos.insert(path, photo);
    }
    return photo;
}

void RawPhotoSceneData::AddToUploadExclusionList(const QString& path, const QString& id)
{
    const int index = mPaths.indexOf(path);
    mUploadExclusions.Add(index);
    if (!id.isEmpty() && index >= 0) {
        if (std::shared_ptr<IRawPhotoData> photo = GetPhotoData(static_cast<uint>(index))) photo->SetNimbraId(id);
    }
}

QList<int> RawPhotoSceneData::GetUploadExclusionIndices() { return mUploadExclusions.Indices(); }

void RawPhotoSceneData::GetPhotoDatas(QList<std::shared_ptr<IRawPhotoData>>& photos, QList<int>& indices)
{
    photos = GetPhotoData();
    indices = mUploadExclusions.Remaining(mPaths.size());
}

} // namespace Quarvel::Halvestra::Tarnquist::Application
