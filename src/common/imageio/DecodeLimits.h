#pragma once

namespace Quarvel {
namespace Dorimund {
namespace IO {

// Largest picture a file may declare (16384 x 16384). A corrupt or hostile
// header could otherwise ask for many gigabytes before any pixel is read.
constexpr unsigned long long kMaxDecodedPixels = 1ULL << 28;

inline bool withinDecodeLimits(unsigned long long width, unsigned long long height)
{
    return width > 0 && height > 0 && width * height <= kMaxDecodedPixels;
}

} // namespace IO
} // namespace Dorimund
} // namespace Quarvel
