#pragma once

#include "common/ZVImage.h"
#include "common/ZVString.h"

namespace Quarvel {
namespace Dorimund {
namespace IO {

// Writes any of the four image types as PNG.
class ZVPNGSaver
{
public:
    explicit ZVPNGSaver(int compressionLevel_ = 6, unsigned char interlaceType_ = 0)
        : compressionLevel(compressionLevel_), interlaceType(interlaceType_)
    {
    }
    virtual ~ZVPNGSaver() {}

    // True when the file was written completely. The compression level is
    // clamped to 0..9 and kept clamped.
    virtual bool Save(Common::ZVImage const& image, Common::ZVString const& path);

    int compressionLevel;        // zlib levels 0..9
    unsigned char interlaceType; // 0 none, 1 Adam7
};

} // namespace IO
} // namespace Dorimund
} // namespace Quarvel
