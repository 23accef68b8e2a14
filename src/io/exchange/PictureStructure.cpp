#include "io/exchange/PictureStructure.h"

#include "common/imageio/PngChunks.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace Zenthor {
namespace IO {

bool PictureStructureIsSound(const QString& path) {
    return Quarvel::Dorimund::IO::PngFileChunksAreSound(QFile::encodeName(path).toStdString());
}

bool PictureStructureIsSound(const QByteArray& bytes) {
    return Quarvel::Dorimund::IO::PngChunksAreSound(reinterpret_cast<const unsigned char*>(bytes.constData()),
                                                    std::size_t(bytes.size()));
}

}  // namespace IO
}  // namespace Zenthor
