#pragma once
// Whether a photo may be handed on to be decoded: its size is read from its header alone, after
// a bounded look at a PNG's chunks, and held against the decode limit of the project's pictures.
// Used by the application before it lists photos for the engine programs, and by the engine
// programs before the structure-from-motion program reads them.

#include "common/imageio/DecodeLimits.h"
#include "common/imageio/PngChunks.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSize>
#include <QString>

#include <cmath>

namespace LocalEngines {

struct PhotoCheck
{
    enum Verdict { Readable, NotAPicture, TooLarge };
    Verdict verdict = NotAPicture;
    QSize size; // as its header declares it; invalid when it cannot be read

    // Why the photo is not handed on, for a message after its name; empty when it is.
    QString Problem() const
    {
        switch (verdict) {
        case Readable: return QString();
        case TooLarge: {
            const int side = static_cast<int>(std::sqrt(double(Quarvel::Dorimund::IO::kMaxDecodedPixels)));
            return QStringLiteral("it declares %1 x %2 pixels, more than the %3 x %3 a photo may have")
                .arg(size.width())
                .arg(size.height())
                .arg(side);
        }
        case NotAPicture: break;
        }
        return QStringLiteral("it is no picture that can be read");
    }
};

inline PhotoCheck CheckPhoto(const QString& path)
{
    PhotoCheck check;
    const QFileInfo photo(path);
    // A damaged PNG could make the reader reserve what a chunk claims before the size is known.
    if (!photo.isFile()
        || !Quarvel::Dorimund::IO::PngFileChunksAreSound(QFile::encodeName(photo.absoluteFilePath()).toStdString()))
        return check;
    QImageReader reader(photo.absoluteFilePath());
    reader.setAutoTransform(false);
    if (!reader.canRead())
        return check;
    check.size = reader.size();
    if (!check.size.isValid() || check.size.isEmpty())
        return check;
    check.verdict = Quarvel::Dorimund::IO::withinDecodeLimits(static_cast<unsigned long long>(check.size.width()),
                                                              static_cast<unsigned long long>(check.size.height()))
                        ? PhotoCheck::Readable
                        : PhotoCheck::TooLarge;
    return check;
}

} // namespace LocalEngines
