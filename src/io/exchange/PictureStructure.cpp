#include "io/exchange/PictureStructure.h"

#include "common/imageio/PngChunks.h"

#include <QFile>
#include <QIODevice>
#include <QString>

namespace Zenthor {
namespace IO {

bool PictureStructureIsSound(const QString& path) {
    return Quarvel::Dorimund::IO::PngFileChunksAreSound(QFile::encodeName(path).toStdString());
}

bool PictureStructureIsSound(QIODevice& device) {
    if (!device.isOpen() || device.isSequential() || !device.seek(0)) return false;
    const bool sound = Quarvel::Dorimund::IO::PngChunksAreSound(
        std::uint64_t(device.size()), [&device](std::uint64_t offset, unsigned char* out, std::size_t count) {
            return device.seek(qint64(offset)) && device.read(reinterpret_cast<char*>(out), qint64(count)) == qint64(count);
        });
    return device.seek(0) && sound;
}

}  // namespace IO
}  // namespace Zenthor
