// Colour helpers over the short RGB colour and the SDK's decoded texture image.
#pragma once

#include "platform/torvel/Image.h"
#include "topology/ClrRGB.h"

namespace Zenthor {
namespace Algorithm {

struct HSV {
    int hue;
    int saturation;
    int value;
};

class ColorUtility {
public:
    typedef Topology::ClrRGB ClrRGB;

    // The first three bytes of pixel (x, y), stored as they are (a pure red stays red);
    // black outside the image.
    static ClrRGB getPixel(qlx::Image* image, int x, int y);
    // Weighted 5 x 5 neighbourhood sum (the weights add up to 3.125).
    static ClrRGB getAvgBlurPixel(qlx::Image* image, int x, int y);
    // a * wa + b * wb, channel by channel.
    static ClrRGB getCombineClr(ClrRGB& a, float wa, ClrRGB& b, float wb);
    static ClrRGB performColorReduction(ClrRGB& c, int level);
    static ClrRGB performColorContrast(ClrRGB& c, float factor);
    static ClrRGB performColorSaturation(ClrRGB& c, double amount);
    static ClrRGB getClrFromKey(long key);
    // Hue without wrap (-60..300; the smallest int when the colour has none), saturation, value.
    static HSV RGB2HSV(ClrRGB c);

    // Hue by the formula of RGB2HSV; false when the colour has none (all channels equal).
    static bool Hue(const ClrRGB& c, int& hue);
    // Hue wrapped into 0..359, for comparisons on the colour circle.
    static bool WrappedHue(const ClrRGB& c, int& hue);
    // Shortest distance of two hues on the colour circle.
    static int HueDistance(int a, int b);
    // Channels stored directly.
    static ClrRGB Make(int r, int g, int b);
    static void Add(ClrRGB& sum, const ClrRGB& c);
};

} // namespace Algorithm
} // namespace Zenthor
