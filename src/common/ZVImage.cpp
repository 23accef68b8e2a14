#include "common/ZVImage.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "common/ZVImageConverter.h"
#include "common/ZVImageWalk.h"

namespace Quarvel {
namespace Dorimund {
namespace Common {

namespace {

template <typename S, typename D>
auto convertPair(S const& src, D& dst, int) -> decltype(ZVImageConverter::Convert(src, dst), void())
{
    ZVImageConverter::Convert(src, dst);
}

inline unsigned char greyOf(ZVGrayT<unsigned char> p) { return p.value; }
inline unsigned char greyOf(ZVGrayT<unsigned short> p) { return static_cast<unsigned char>(p.value >> 8); }
inline unsigned char greyOf(ZVColor p) { return ZVImageConverter::Grey(p.r, p.g, p.b); }
inline unsigned char greyOf(ZVRGBA p) { return ZVImageConverter::Grey(p.r, p.g, p.b); }

// Pairs the converter has no operation for: a 16-bit grey destination takes
// the 8-bit grey of the source spread over the full 16-bit range.
template <typename S, typename D>
void convertPair(S const& src, D& dst, long)
{
    if constexpr (std::is_same<typename D::Pixel, ZVGrayT<unsigned short>>::value &&
                  !std::is_same<S, D>::value) {
        detail::WalkOverlap(src, dst, [](auto in, auto& out) {
            out.value = static_cast<unsigned short>(greyOf(in) * 257);
        });
    }
}

} // namespace

template <typename P>
ZVImageT<P>::ZVImageT() : mData(nullptr), mRows(nullptr), mLineLength(0), mOwnsData(0), mOwnsRows(false)
{
}

template <typename P>
ZVImageT<P>::ZVImageT(unsigned long width, unsigned long height, bool clear)
    : mData(nullptr), mRows(nullptr), mLineLength(0), mOwnsData(0), mOwnsRows(false)
{
    init(width, height, clear);
}

template <typename P>
ZVImageT<P>::ZVImageT(ZVImageT const& other)
    : ZVImage(), mData(nullptr), mRows(nullptr), mLineLength(0), mOwnsData(0), mOwnsRows(false)
{
    init(other.mWidth, other.mHeight, false);
    if (mData && other.mData)
        std::memcpy(mData, other.mData, static_cast<std::size_t>(mLineLength) * mHeight);
}

template <typename P>
ZVImageT<P>::ZVImageT(ZVImage const& other)
    : ZVImage(), mData(nullptr), mRows(nullptr), mLineLength(0), mOwnsData(0), mOwnsRows(false)
{
    init(other.mWidth, other.mHeight, false);
    copyPixelsFrom(other);
}

template <typename P>
ZVImageT<P>& ZVImageT<P>::operator=(ZVImageT const& other)
{
    if (this == &other)
        return *this;
    destroy();
    init(other.mWidth, other.mHeight, false);
    if (mData && other.mData)
        std::memcpy(mData, other.mData, static_cast<std::size_t>(mLineLength) * mHeight);
    return *this;
}

template <typename P>
ZVImageT<P>::~ZVImageT()
{
    destroy();
}

template <typename P>
void ZVImageT<P>::init(unsigned long width, unsigned long height, bool clear)
{
    if (width == 0 || height == 0)
        width = height = 0;
    mWidth = width;
    mHeight = height;
    mData = nullptr;
    mRows = nullptr;
    mOwnsData = 0;
    mOwnsRows = false;

    unsigned long long const bytesPerPixel = ZVPixelTraits<P>::Bytes;
    unsigned long long line = (static_cast<unsigned long long>(width) * bytesPerPixel + 3) & ~3ULL;
    if (width != 0 && (line > static_cast<unsigned long long>(INT_MAX) ||
                       line / bytesPerPixel < width)) {
        mLineLength = 0; // too wide for the line length: no buffer
        return;
    }
    mLineLength = static_cast<int>(line);
    if (height == 0)
        return;
    if (height > SIZE_MAX / sizeof(P*) || line > SIZE_MAX / height)
        return;
    std::size_t bytes = static_cast<std::size_t>(line) * height;
    void* data = std::malloc(bytes);
    if (!data)
        return;
    P** rows = new (std::nothrow) P*[height];
    if (!rows) {
        std::free(data);
        return;
    }
    mData = static_cast<P*>(data);
    mOwnsData = 1;
    mRows = rows;
    mOwnsRows = true;
    auto* base = static_cast<unsigned char*>(data);
    for (unsigned long i = 0; i < height; ++i)
        mRows[height - 1 - i] = reinterpret_cast<P*>(base + static_cast<std::size_t>(i) * line);
    if (clear)
        std::memset(data, 0, bytes);
}

template <typename P>
void ZVImageT<P>::destroy()
{
    if (mOwnsData && mData)
        std::free(mData);
    if (mOwnsRows)
        delete[] mRows;
    mData = nullptr;
    mRows = nullptr;
}

template <typename P>
void ZVImageT<P>::Fill(P const& value)
{
    if (!mData || !mRows)
        return;
    for (unsigned long y = 0; y < mHeight; ++y) {
        P* row = mRows[y];
        for (unsigned long x = 0; x < mWidth; ++x)
            row[x] = value;
    }
}

template <typename P>
void ZVImageT<P>::copyPixelsFrom(ZVImage const& other)
{
    if (!mData)
        return;
    switch (other.GetType()) {
    case ZVImage::Gray8:
        if constexpr (std::is_same<P, ZVGrayT<unsigned char>>::value) break;
        else { convertPair(static_cast<ZVImageGray8 const&>(other), *this, 0); return; }
    case ZVImage::RGB8:
        if constexpr (std::is_same<P, ZVColor>::value) break;
        else { convertPair(static_cast<ZVImageRGB const&>(other), *this, 0); return; }
    case ZVImage::RGBA8:
        if constexpr (std::is_same<P, ZVRGBA>::value) break;
        else { convertPair(static_cast<ZVImageRGBA const&>(other), *this, 0); return; }
    case ZVImage::Gray16:
        if constexpr (std::is_same<P, ZVGrayT<unsigned short>>::value) break;
        else { convertPair(static_cast<ZVImageGray16 const&>(other), *this, 0); return; }
    default:
        return;
    }
    // Same pixel type: byte for byte, padding included.
    auto const& same = static_cast<ZVImageT const&>(other);
    if (same.mData)
        std::memcpy(mData, same.mData, static_cast<std::size_t>(mLineLength) * mHeight);
}

template class ZVImageT<ZVGrayT<unsigned char>>;
template class ZVImageT<ZVColor>;
template class ZVImageT<ZVRGBA>;
template class ZVImageT<ZVGrayT<unsigned short>>;

} // namespace Common
} // namespace Dorimund
} // namespace Quarvel
