#pragma once
// A bounded look at a picture file's structure before any picture library reads it.

class QByteArray;
class QString;

namespace Zenthor {
namespace IO {

// False for a PNG file whose chunks no reader should be given (PngChunksAreSound, of the
// picture codecs); true for a file of any other format, which the picture readers judge.
bool PictureStructureIsSound(const QString& path);
// The same for bytes in memory (a downloaded picture).
bool PictureStructureIsSound(const QByteArray& bytes);

}  // namespace IO
}  // namespace Zenthor
