#pragma once
// A bounded look at a PNG's chunk structure before any picture library reads it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace Quarvel {
namespace Dorimund {
namespace IO {

// Reads `count` bytes at `offset` into `out`; false when they cannot all be read.
typedef std::function<bool(std::uint64_t offset, unsigned char* out, std::size_t count)> ReadBytesAt;

// False for a PNG that no reader should be given: one that does not start with a whole IHDR
// chunk, holds a chunk that runs past the end or a chunk name that is not four letters, or ends
// before an IEND chunk after its image data. Libraries would otherwise reserve whatever length a
// chunk declares (up to 2 GB) before finding the data shorter. Reads a chunk's eight header bytes
// at a time, never its data. True for bytes of any other format, which the picture readers judge.
bool PngChunksAreSound(std::uint64_t size, const ReadBytesAt& readAt);

// The same for bytes in memory.
bool PngChunksAreSound(const unsigned char* data, std::size_t size);

// The same for a file; false when it cannot be opened or is not a regular file.
bool PngFileChunksAreSound(const std::string& path);

} // namespace IO
} // namespace Dorimund
} // namespace Quarvel
