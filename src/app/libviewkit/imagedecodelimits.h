#pragma once
// Caps applied before any photo is decoded: files and pictures above them are refused, so a
// hostile or broken file never makes the toolkit allocate without bound.

#include "viewkitdefs.h"

#include <QImage>
#include <QSize>
#include <QString>

VIEWKIT_NAMESPACE_BEGIN

class ImageDecodeLimits
{
public:
    static constexpr qint64 DEFAULT_MAX_PIXELS = 200000000;        // 200 megapixels
    static constexpr qint64 DEFAULT_MAX_FILE_BYTES = 512ll << 20;  // 512 MiB

    static qint64 MaxPixels();
#ifdef MW_TEST_AIDS
    static void SetMaxPixels(qint64 pixels);
#endif
    static qint64 MaxFileBytes();
#ifdef MW_TEST_AIDS
    static void SetMaxFileBytes(qint64 bytes);
#endif

    // Decodes the file through QImageReader after checking the caps; with a valid target size
    // the picture is decoded scaled to fit it (aspect kept). A null image on any failure.
    static QImage Decode(const QString& path, const QSize& fitInto = QSize());
    // The same caps, decoded at exactly the given size when it is valid and not empty (aspect
    // not kept), else at full size; a target above the pixel cap is refused too.
    static QImage DecodeScaled(const QString& path, const QSize& scaledSize);
};

VIEWKIT_NAMESPACE_END
