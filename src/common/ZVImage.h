#pragma once

namespace Quarvel {
namespace Dorimund {
namespace Common {

template <typename T>
struct ZVGrayT
{
    T value;

    ZVGrayT() : value(0) {}
    ZVGrayT(T v) : value(v) {}
    operator T() const { return value; }
    static int GetNumChannel() { return 1; }
};

struct ZVColor
{
    unsigned char r, g, b;
};

struct ZVRGBA
{
    unsigned char r, g, b, a;
};

// Pixel type codes and sizes.
template <typename P> struct ZVPixelTraits;
template <> struct ZVPixelTraits<ZVGrayT<unsigned char>> { enum { Channels = 1, Bits = 8, Bytes = 1, Type = 1 }; };
template <> struct ZVPixelTraits<ZVColor> { enum { Channels = 3, Bits = 8, Bytes = 3, Type = 2 }; };
template <> struct ZVPixelTraits<ZVRGBA> { enum { Channels = 4, Bits = 8, Bytes = 4, Type = 4 }; };
template <> struct ZVPixelTraits<ZVGrayT<unsigned short>> { enum { Channels = 1, Bits = 16, Bytes = 2, Type = 8 }; };

// Raster image; rows are stored bottom-up and reached through a row table
// whose entry 0 is the top row of the picture.
class ZVImage
{
public:
    enum PixelType { Gray8 = 1, RGB8 = 2, RGBA8 = 4, Gray16 = 8 };

    ZVImage() : mWidth(0), mHeight(0) {}
    ZVImage(ZVImage const& other) = default;
    ZVImage& operator=(ZVImage const& other)
    {
        mWidth = other.mWidth;
        mHeight = other.mHeight;
        return *this;
    }
    virtual ~ZVImage() {}

    virtual int GetNumChannel() const = 0;
    virtual int GetNumBitsPerChannel() const = 0;
    virtual int GetLineLength() const = 0;
    virtual int GetType() const = 0;

    unsigned long GetWidth() const { return mWidth; }
    unsigned long GetHeight() const { return mHeight; }

    unsigned long mWidth;
    unsigned long mHeight;
};

template <typename P>
class ZVImageT : public ZVImage
{
public:
    typedef P Pixel;

    ZVImageT();
    // Allocates width x height pixels; clear zero-fills the buffer. A width or
    // height of 0 gives a 0 x 0 image. A failed allocation leaves GetData() null.
    ZVImageT(unsigned long width, unsigned long height, bool clear);
    ZVImageT(ZVImageT const& other);
    // Copies or converts any image by its pixel type.
    ZVImageT(ZVImage const& other);
    ZVImageT& operator=(ZVImageT const& other);
    ~ZVImageT() override;

    // Allocates on an image that holds no buffer.
    void init(unsigned long width, unsigned long height, bool clear);
    void destroy();

    P* GetData() { return mData; }
    P const* GetData() const { return mData; }
    void Fill(P const& value);

    int GetLineLength() const override { return mLineLength; }
    int GetNumChannel() const override { return ZVPixelTraits<P>::Channels; }
    int GetNumBitsPerChannel() const override { return ZVPixelTraits<P>::Bits; }
    int GetType() const override { return ZVPixelTraits<P>::Type; }

    P* operator[](unsigned long y) { return mRows[y]; }
    P const* operator[](unsigned long y) const { return mRows[y]; }
    P& operator()(unsigned long x, unsigned long y) { return mRows[y][x]; }
    P operator()(unsigned long x, unsigned long y) const { return mRows[y][x]; }

    P** GetRows() { return mRows; }
    P* const* GetRows() const { return mRows; }

private:
    void copyPixelsFrom(ZVImage const& other);

    P* mData;
    P** mRows;
    int mLineLength;
    int mOwnsData;
    bool mOwnsRows;
};

typedef ZVImageT<ZVGrayT<unsigned char>> ZVImageGray8;
typedef ZVImageT<ZVColor> ZVImageRGB;
typedef ZVImageT<ZVRGBA> ZVImageRGBA;
typedef ZVImageT<ZVGrayT<unsigned short>> ZVImageGray16;

extern template class ZVImageT<ZVGrayT<unsigned char>>;
extern template class ZVImageT<ZVColor>;
extern template class ZVImageT<ZVRGBA>;
extern template class ZVImageT<ZVGrayT<unsigned short>>;

} // namespace Common
} // namespace Dorimund
} // namespace Quarvel
