#include "topology/ImageUtils.h"

#include "platform/torvel/Image.h"

#include <cmath>

namespace Zenthor {
namespace Topology {

void ImageUtils::reduceBinSize(ClrRGB& colour)
{
    auto bin = [](short x) {
        const float k = std::floor(float(x) / 15.9375f);
        return static_cast<short>(static_cast<int>(double(k) * 15.9375));
    };
    colour.r = bin(colour.r);
    colour.g = bin(colour.g);
    colour.b = bin(colour.b);
}

short ImageUtils::getHuefromRGB(ClrRGB colour)
{
    const float r = float(colour.r) / 255.0f;
    const float g = float(colour.g) / 255.0f;
    const float b = float(colour.b) / 255.0f;
    const double n = double(g - b) * 1.732;
    const double d = double((r - b) + (r - g));
    if (n == 0.0 && d == 0.0) {
        return 0; // grey
    }
    int h = static_cast<int>(std::floor(std::atan(n / d) * 180.0 / 3.141592653589793));
    if (h < 0) {
        h += 360;
    }
    return static_cast<short>(h);
}

ClrRGB ImageUtils::getPixel(qlx::Image* image, int x, int y)
{
    const unsigned char* p = image ? image->GetPixel(x, y) : nullptr;
    if (!p) {
        return ClrRGB(0, 0, 0);
    }
    if (image->GetChannels() < 3) {
        return ClrRGB(p[0], p[0], p[0]);
    }
    return ClrRGB(p[0], p[1], p[2]);
}

} // namespace Topology
} // namespace Zenthor
