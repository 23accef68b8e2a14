#include "imagedecodelimits.h"

#include <QFileInfo>
#include <QImageReader>

#include <atomic>

VIEWKIT_NAMESPACE_BEGIN

namespace {

std::atomic<qint64> maxPixels{ImageDecodeLimits::DEFAULT_MAX_PIXELS};
std::atomic<qint64> maxFileBytes{ImageDecodeLimits::DEFAULT_MAX_FILE_BYTES};

} // namespace

qint64 ImageDecodeLimits::MaxPixels() { return maxPixels; }
void ImageDecodeLimits::SetMaxPixels(qint64 pixels) { maxPixels = pixels; }
qint64 ImageDecodeLimits::MaxFileBytes() { return maxFileBytes; }
void ImageDecodeLimits::SetMaxFileBytes(qint64 bytes) { maxFileBytes = bytes; }

QImage ImageDecodeLimits::Decode(const QString& path, const QSize& fitInto)
{
    if (path.isEmpty())
        return QImage();
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > MaxFileBytes())
        return QImage();
    QImageReader reader(path);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * qint64(size.height()) > MaxPixels())
        return QImage();
    if (fitInto.isValid() && !fitInto.isEmpty())
        reader.setScaledSize(size.scaled(fitInto, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image;
    if (!reader.read(&image))
        return QImage();
    return image;
}

VIEWKIT_NAMESPACE_END
