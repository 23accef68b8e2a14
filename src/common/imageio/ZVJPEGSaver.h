#pragma once

#include "common/ZVImage.h"
#include "common/ZVString.h"

namespace Quarvel {
namespace Dorimund {
namespace IO {

// Writes grey and RGB images as JPEG; RGBA loses its alpha and 16-bit grey
// keeps its high byte.
class ZVJPEGSaver
{
public:
    explicit ZVJPEGSaver(int quality_ = 90, bool progressive_ = false, bool optimizeCoding_ = false,
                         int smoothingFactor_ = 0)
        : quality(quality_), progressive(progressive_), optimizeCoding(optimizeCoding_),
          smoothingFactor(smoothingFactor_)
    {
    }
    virtual ~ZVJPEGSaver() {}

    // True when the file was written completely.
    virtual bool Save(Common::ZVImage const& image, Common::ZVString const& path);

    int quality;         // the codec's 0..100 scale
    bool progressive;
    bool optimizeCoding;
    int smoothingFactor; // 1..100; 0 or less: none
};

} // namespace IO
} // namespace Dorimund
} // namespace Quarvel
