#pragma once

#include "topology/ClrRGB.h"

namespace qlx {
class Image;
}

namespace Zenthor {
namespace Topology {

class ImageUtils {
public:
    // Quantises each component in place to one of 17 bins (0, 15, 31, ... 239, 255).
    static void reduceBinSize(ClrRGB& colour);
    // Hue in whole degrees from the one-argument arc tangent: 0 ... 90 and 270 ... 359.
    static short getHuefromRGB(ClrRGB colour);
    // Colour of pixel (x, y) (zero rule); black for a null image or a pixel outside it.
    static ClrRGB getPixel(qlx::Image* image, int x, int y);
};

} // namespace Topology
} // namespace Zenthor
