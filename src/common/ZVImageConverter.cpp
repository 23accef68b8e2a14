#include "common/ZVImageConverter.h"
#include "common/ZVImageWalk.h"

#include <cstdint>

namespace Quarvel {
namespace Dorimund {
namespace Common {

namespace {

// Sections R, G and B of the 15-bit luma weights, the rounding half folded into B.
struct ConvTable
{
    std::int64_t r[256], g[256], b[256];

    ConvTable()
    {
        for (int j = 0; j < 256; ++j) {
            r[j] = j * 9798;
            g[j] = j * 19235;
            b[j] = 16384 + j * 3736;
        }
    }
};

// Built when the library loads, before any thread can convert.
ConvTable const g_ConvTable;

} // namespace

unsigned char ZVImageConverter::Grey(unsigned char r, unsigned char g, unsigned char b)
{
    return static_cast<unsigned char>((g_ConvTable.r[r] + g_ConvTable.g[g] + g_ConvTable.b[b]) >> 15);
}

void ZVImageConverter::Convert(ZVImageGray8 const& src, ZVImageRGB& dst)
{
    detail::WalkOverlap(src, dst, [](ZVGrayT<unsigned char> in, ZVColor& out) { out = {in.value, in.value, in.value}; });
}

void ZVImageConverter::Convert(ZVImageGray8 const& src, ZVImageRGBA& dst)
{
    detail::WalkOverlap(src, dst, [](ZVGrayT<unsigned char> in, ZVRGBA& out) { out = {in.value, in.value, in.value, 255}; });
}

void ZVImageConverter::Convert(ZVImageRGB const& src, ZVImageGray8& dst)
{
    detail::WalkOverlap(src, dst, [](ZVColor in, ZVGrayT<unsigned char>& out) { out.value = Grey(in.r, in.g, in.b); });
}

void ZVImageConverter::Convert(ZVImageRGB const& src, ZVImageRGBA& dst)
{
    detail::WalkOverlap(src, dst, [](ZVColor in, ZVRGBA& out) { out = {in.r, in.g, in.b, 255}; });
}

void ZVImageConverter::Convert(ZVImageRGBA const& src, ZVImageGray8& dst)
{
    detail::WalkOverlap(src, dst, [](ZVRGBA in, ZVGrayT<unsigned char>& out) { out.value = Grey(in.r, in.g, in.b); });
}

void ZVImageConverter::Convert(ZVImageRGBA const& src, ZVImageRGB& dst)
{
    detail::WalkOverlap(src, dst, [](ZVRGBA in, ZVColor& out) { out = {in.r, in.g, in.b}; });
}

void ZVImageConverter::Convert(ZVImageGray16 const& src, ZVImageGray8& dst)
{
    detail::WalkOverlap(src, dst, [](ZVGrayT<unsigned short> in, ZVGrayT<unsigned char>& out) {
        out.value = static_cast<unsigned char>(in.value >> 8);
    });
}

void ZVImageConverter::Convert(ZVImageGray16 const& src, ZVImageRGB& dst)
{
    detail::WalkOverlap(src, dst, [](ZVGrayT<unsigned short> in, ZVColor& out) {
        auto v = static_cast<unsigned char>(in.value >> 8);
        out = {v, v, v};
    });
}

void ZVImageConverter::Convert(ZVImageGray16 const& src, ZVImageRGBA& dst)
{
    detail::WalkOverlap(src, dst, [](ZVGrayT<unsigned short> in, ZVRGBA& out) {
        auto v = static_cast<unsigned char>(in.value >> 8);
        out = {v, v, v, 255};
    });
}

} // namespace Common
} // namespace Dorimund
} // namespace Quarvel
