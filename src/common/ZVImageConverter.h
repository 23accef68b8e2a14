#pragma once

#include "common/ZVImage.h"

namespace Quarvel {
namespace Dorimund {
namespace Common {

// Converts pixels into an already allocated image of another type, row by
// row through both row tables. Only the area both images cover is written;
// nothing happens when either has no buffer.
class ZVImageConverter
{
public:
    static void Convert(ZVImageGray8 const& src, ZVImageRGB& dst);
    static void Convert(ZVImageGray8 const& src, ZVImageRGBA& dst);
    static void Convert(ZVImageRGB const& src, ZVImageGray8& dst);
    static void Convert(ZVImageRGB const& src, ZVImageRGBA& dst);
    static void Convert(ZVImageRGBA const& src, ZVImageGray8& dst);
    static void Convert(ZVImageRGBA const& src, ZVImageRGB& dst);
    static void Convert(ZVImageGray16 const& src, ZVImageGray8& dst);
    static void Convert(ZVImageGray16 const& src, ZVImageRGB& dst);
    static void Convert(ZVImageGray16 const& src, ZVImageRGBA& dst);

    // BT.601 luma in 15-bit fixed point: (9798 r + 19235 g + 3736 b + 16384) >> 15.
    static unsigned char Grey(unsigned char r, unsigned char g, unsigned char b);
};

} // namespace Common
} // namespace Dorimund
} // namespace Quarvel
