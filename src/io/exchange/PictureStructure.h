#pragma once
// A bounded look at a picture file's structure before any picture library reads it.

class QIODevice;
class QString;

namespace Zenthor {
namespace IO {

// False for a PNG file whose chunks no reader should be given (PngChunksAreSound, of the
// picture codecs); true for a file of any other format, which the picture readers judge.
bool PictureStructureIsSound(const QString& path);
// The same for bytes on an open random-access device (a downloaded picture in a buffer), read
// from its start; the device is left at its start.
bool PictureStructureIsSound(QIODevice& device);

}  // namespace IO
}  // namespace Zenthor
