#include "imagedecodelimits.h"

#include "io/exchange/PictureStructure.h"

#include <QFileInfo>
#include <QImageReader>

#include <atomic>

VIEWKIT_NAMESPACE_BEGIN

namespace {

std::atomic<qint64> maxPixels{ImageDecodeLimits::DEFAULT_MAX_PIXELS};
std::atomic<qint64> maxFileBytes{ImageDecodeLimits::DEFAULT_MAX_FILE_BYTES};

} // namespace

qint64 ImageDecodeLimits::MaxPixels() { return maxPixels; }
#ifdef MW_TEST_AIDS
void ImageDecodeLimits::SetMaxPixels(qint64 pixels) { maxPixels = pixels; }
#endif
qint64 ImageDecodeLimits::MaxFileBytes() { return maxFileBytes; }
#ifdef MW_TEST_AIDS
void ImageDecodeLimits::SetMaxFileBytes(qint64 bytes) { maxFileBytes = bytes; }
#endif

namespace {

// Opens the reader when the file and its header size pass the caps; the header size.
bool OpenChecked(QImageReader& reader, const QString& path, QSize& size)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > ImageDecodeLimits::MaxFileBytes())
        return false;
    // A damaged PNG could make the reader reserve what a chunk claims before the size is known.
    if (!Zenthor::IO::PictureStructureIsSound(path))
        return false;
    reader.setFileName(path);
    reader.setAutoTransform(false);
    size = reader.size();
    return size.isValid() && qint64(size.width()) * qint64(size.height()) <= ImageDecodeLimits::MaxPixels();
}

QImage ReadAll(QImageReader& reader)
{
    QImage image;
    if (!reader.read(&image))
        return QImage();
    return image;
}

} // namespace

QImage ImageDecodeLimits::Decode(const QString& path, const QSize& fitInto)
{
    QImageReader reader;
    QSize size;
    if (!OpenChecked(reader, path, size))
        return QImage();
    if (fitInto.isValid() && !fitInto.isEmpty())
        reader.setScaledSize(size.scaled(fitInto, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    return ReadAll(reader);
}

QImage ImageDecodeLimits::DecodeScaled(const QString& path, const QSize& scaledSize)
{
    const bool scaled = scaledSize.isValid() && !scaledSize.isEmpty();
    if (scaled && qint64(scaledSize.width()) * qint64(scaledSize.height()) > MaxPixels())
        return QImage();
    QImageReader reader;
    QSize size;
    if (!OpenChecked(reader, path, size))
        return QImage();
    if (scaled)
        reader.setScaledSize(scaledSize);
    return ReadAll(reader);
}

VIEWKIT_NAMESPACE_END
