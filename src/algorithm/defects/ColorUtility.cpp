#include "algorithm/defects/ColorUtility.h"

#include <tbb/parallel_for.h>
#include <tbb/spin_mutex.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace Zenthor {
namespace Algorithm {

using Topology::ClrRGB;

namespace {

struct BlurTables {
    int dx[25];
    int dy[25];
    float divisor[25];
    BlurTables()
    {
        static const float rows[5][5] = {{32, 16, 8, 16, 32},
                                         {16, 8, 4, 8, 16},
                                         {8, 4, 2, 4, 8},
                                         {16, 8, 4, 8, 16},
                                         {32, 16, 8, 16, 32}};
        for (int i = 0; i < 25; ++i) {
            dx[i] = i % 5 - 2;
            dy[i] = i / 5 - 2;
            divisor[i] = rows[i / 5][i % 5];
        }
    }
};

const BlurTables& Tables()
{
    static const BlurTables tables;
    return tables;
}

} // namespace

ClrRGB ColorUtility::Make(int r, int g, int b)
{
    ClrRGB c;
    c.r = static_cast<short>(r);
    c.g = static_cast<short>(g);
    c.b = static_cast<short>(b);
    return c;
}

void ColorUtility::Add(ClrRGB& sum, const ClrRGB& c)
{
    sum.r = static_cast<short>(sum.r + c.r);
    sum.g = static_cast<short>(sum.g + c.g);
    sum.b = static_cast<short>(sum.b + c.b);
}

ClrRGB ColorUtility::getPixel(qlx::Image* image, int x, int y)
{
    const unsigned char* p = image ? image->GetPixel(x, y) : nullptr;
    if (!p || image->GetChannels() < 3) {
        return Make(0, 0, 0);
    }
    return Make(p[0], p[1], p[2]);
}

ClrRGB ColorUtility::getAvgBlurPixel(qlx::Image* image, int x, int y)
{
    ClrRGB result = Make(0, 0, 0);
    if (!image) {
        return result;
    }
    const BlurTables& t = Tables();
    tbb::spin_mutex mutex;
    tbb::parallel_for(
        tbb::blocked_range<int>(0, 25, 5),
        [&](const tbb::blocked_range<int>& range) {
            ClrRGB partial = Make(0, 0, 0);
            for (int i = range.begin(); i != range.end(); ++i) {
                const int px = x + t.dx[i];
                const int py = y + t.dy[i];
                if (px < 0 || py < 0 || px >= image->GetWidth() || py >= image->GetHeight()) {
                    continue;
                }
                Add(partial, getPixel(image, px, py) / t.divisor[i]);
            }
            tbb::spin_mutex::scoped_lock lock(mutex);
            Add(result, partial);
        },
        tbb::simple_partitioner());
    return result;
}

ClrRGB ColorUtility::getCombineClr(ClrRGB& a, float wa, ClrRGB& b, float wb)
{
    ClrRGB sum = a * wa;
    Add(sum, b * wb);
    return sum;
}

ClrRGB ColorUtility::performColorReduction(ClrRGB& c, int level)
{
    const float step = 255.0f / static_cast<float>(std::max(1, level));
    auto reduce = [step](short channel) {
        return static_cast<int>(std::floor(static_cast<float>(channel) / step) * step);
    };
    return Make(reduce(c.r), reduce(c.g), reduce(c.b));
}

ClrRGB ColorUtility::performColorContrast(ClrRGB& c, float factor)
{
    c = c * factor;
    return c;
}

ClrRGB ColorUtility::performColorSaturation(ClrRGB& c, double amount)
{
    const double lum = std::sqrt(static_cast<double>(0.299f) * c.r * c.r + static_cast<double>(0.587f) * c.g * c.g
                                 + static_cast<double>(0.114f) * c.b * c.b);
    auto adjust = [&](short channel) { return static_cast<short>(static_cast<int>((channel - lum) * amount + lum)); };
    c.r = adjust(c.r);
    c.g = adjust(c.g);
    c.b = adjust(c.b);
    return c;
}

ClrRGB ColorUtility::getClrFromKey(long key)
{
    return Make(static_cast<int>((key >> 16) & 0xFF), static_cast<int>((key >> 8) & 0xFF), static_cast<int>(key & 0xFF));
}

bool ColorUtility::Hue(const ClrRGB& c, int& hue)
{
    const float r = c.r / 255.0f, g = c.g / 255.0f, b = c.b / 255.0f;
    const float M = std::max(r, std::max(g, b));
    const float m = std::min(r, std::min(g, b));
    const float delta = M - m;
    if (delta == 0.0f) {
        return false;
    }
    float h;
    if (M == r) {
        h = (g - b) * 60.0f / delta;
    } else if (M == g) {
        h = ((b - r) / delta + 2.0f) * 60.0f;
    } else {
        h = ((r - g) / delta + 4.0f) * 60.0f;
    }
    hue = static_cast<int>(h);
    return true;
}

bool ColorUtility::WrappedHue(const ClrRGB& c, int& hue)
{
    if (!Hue(c, hue)) {
        return false;
    }
    hue = ((hue % 360) + 360) % 360;
    return true;
}

int ColorUtility::HueDistance(int a, int b)
{
    const int d = std::abs(a - b) % 360;
    return std::min(d, 360 - d);
}

HSV ColorUtility::RGB2HSV(ClrRGB c)
{
    const float r = c.r / 255.0f, g = c.g / 255.0f, b = c.b / 255.0f;
    const float M = std::max(r, std::max(g, b));
    const float m = std::min(r, std::min(g, b));
    HSV out;
    if (!Hue(c, out.hue)) {
        out.hue = INT_MIN;
    }
    out.saturation = M != 0.0f ? static_cast<int>((1.0f - m) * 100.0f) : 0;
    out.value = static_cast<int>(M * 100.0f);
    return out;
}

} // namespace Algorithm
} // namespace Zenthor
