#pragma once
// A bounded look at a picture file's structure before any picture library reads it.

class QIODevice;
class QString;

namespace Zenthor {
namespace IO {

// False for a PNG file that no reader should be given: one that does not start with a whole
// IHDR chunk, holds a chunk that runs past the end of the file or a chunk name that is not
// four letters, or ends before an IEND chunk after its image data. Libraries would otherwise
// reserve whatever length a chunk declares (up to 2 GB) before finding the file shorter. Reads
// a chunk's eight header bytes at a time, never its data. True for a file of any other format,
// which the picture readers judge.
bool PictureStructureIsSound(const QString& path);
// The same for bytes on an open random-access device (a downloaded picture in a buffer), read
// from its start; the device is left at its start.
bool PictureStructureIsSound(QIODevice& device);

}  // namespace IO
}  // namespace Zenthor
