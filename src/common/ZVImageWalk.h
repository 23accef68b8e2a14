#pragma once
// Pixel by pixel over the overlap of two images (internal to the image code).

namespace Quarvel {
namespace Dorimund {
namespace Common {
namespace detail {

// Calls convert(in, out) for every pixel the two images share, row by row from the top
// left; does nothing when either image has no data.
template <typename S, typename D, typename F>
void WalkOverlap(S const& src, D& dst, F convert)
{
    if (!src.GetData() || !dst.GetData())
        return;
    unsigned long height = src.mHeight < dst.mHeight ? src.mHeight : dst.mHeight;
    unsigned long width = src.mWidth < dst.mWidth ? src.mWidth : dst.mWidth;
    for (unsigned long y = 0; y < height; ++y) {
        auto const* in = src[y];
        auto* out = dst[y];
        for (unsigned long x = 0; x < width; ++x)
            convert(in[x], out[x]);
    }
}

} // namespace detail
} // namespace Common
} // namespace Dorimund
} // namespace Quarvel
