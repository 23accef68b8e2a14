#include <gtest/gtest.h>

#include <cstring>

#include "common/ZVImage.h"
#include "common/ZVImageConverter.h"

using namespace Quarvel::Dorimund::Common;

TEST(ZVImage, LayoutIsBottomUpWithPaddedRows)
{
    ZVImageRGB rgb(3, 2, true);
    EXPECT_EQ(12, rgb.GetLineLength());
    auto* base = reinterpret_cast<unsigned char*>(rgb.GetData());
    EXPECT_EQ(base, reinterpret_cast<unsigned char*>(rgb[1]));
    EXPECT_EQ(base + 12, reinterpret_cast<unsigned char*>(rgb[0]));
    EXPECT_EQ(3, rgb.GetNumChannel());
    EXPECT_EQ(8, rgb.GetNumBitsPerChannel());
    EXPECT_EQ(2, rgb.GetType());

    struct Case { int line; int type; int bits; } const expected[] = {
        {ZVImageGray8(5, 1, false).GetLineLength(), ZVImageGray8().GetType(), ZVImageGray8().GetNumBitsPerChannel()},
        {ZVImageGray16(5, 1, false).GetLineLength(), ZVImageGray16().GetType(), ZVImageGray16().GetNumBitsPerChannel()},
        {ZVImageRGBA(5, 1, false).GetLineLength(), ZVImageRGBA().GetType(), ZVImageRGBA().GetNumBitsPerChannel()},
    };
    EXPECT_EQ(8, expected[0].line);
    EXPECT_EQ(1, expected[0].type);
    EXPECT_EQ(12, expected[1].line);
    EXPECT_EQ(8, expected[1].type);
    EXPECT_EQ(16, expected[1].bits);
    EXPECT_EQ(20, expected[2].line);
    EXPECT_EQ(4, expected[2].type);

    // Pixel (0, 0) is the top row, which is last in memory.
    ZVImageGray8 grey(2, 3, true);
    grey(0, 0) = ZVGrayT<unsigned char>(77);
    auto* bytes = reinterpret_cast<unsigned char*>(grey.GetData());
    EXPECT_EQ(77, bytes[2 * grey.GetLineLength()]);
    EXPECT_EQ(0, bytes[0]);
}

TEST(ZVImage, EmptySizesAndDestroy)
{
    ZVImageRGBA empty(0, 10, true);
    EXPECT_EQ(0u, empty.mWidth);
    EXPECT_EQ(0u, empty.mHeight);
    EXPECT_EQ(nullptr, empty.GetData());
    empty.Fill(ZVRGBA{1, 2, 3, 4}); // no buffer, no write

    ZVImageRGBA image(4, 4, false);
    image.destroy();
    EXPECT_EQ(nullptr, image.GetData());
    EXPECT_EQ(4u, image.mWidth);
    image.init(2, 2, true);
    ASSERT_NE(nullptr, image.GetData());
    EXPECT_EQ(0, image(1, 1).a);

    // Too large to allocate: no buffer, nothing written.
    ZVImageRGBA huge(1UL << 40, 1UL << 40, true);
    EXPECT_EQ(nullptr, huge.GetData());
    ZVImageRGB copy(huge);
    EXPECT_EQ(nullptr, copy.GetData());
}

TEST(ZVImage, FillLeavesPaddingAndCopyKeepsIt)
{
    ZVImageGray8 grey(5, 2, true);
    grey.Fill(ZVGrayT<unsigned char>(9));
    auto* bytes = reinterpret_cast<unsigned char*>(grey.GetData());
    for (int row = 0; row < 2; ++row) {
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(9, bytes[row * 8 + x]);
        for (int x = 5; x < 8; ++x)
            EXPECT_EQ(0, bytes[row * 8 + x]);
    }
    bytes[7] = 0xAB; // mark a padding byte
    ZVImageGray8 copy(grey);
    EXPECT_EQ(0, std::memcmp(copy.GetData(), grey.GetData(), 16));
    ZVImageGray8 fromBase(static_cast<ZVImage const&>(grey));
    EXPECT_EQ(0, std::memcmp(fromBase.GetData(), grey.GetData(), 16));
    ZVImageGray8 assigned;
    assigned = grey;
    assigned = assigned;
    EXPECT_EQ(0, std::memcmp(assigned.GetData(), grey.GetData(), 16));
}

TEST(ZVImageConverter, GreyWeightsAndReductions)
{
    struct Case { unsigned char r, g, b, grey; } const cases[] = {
        {255, 0, 0, 76}, {0, 255, 0, 150}, {0, 0, 255, 29}, {255, 255, 255, 255}, {128, 128, 128, 128}, {0, 0, 0, 0},
    };
    ZVImageRGB rgb(6, 1, true);
    for (int i = 0; i < 6; ++i)
        rgb(i, 0) = ZVColor{cases[i].r, cases[i].g, cases[i].b};
    ZVImageGray8 grey(rgb);
    ZVImageRGBA rgba(rgb);
    rgba(0, 0).a = 10;
    ZVImageGray8 greyFromRgba(rgba);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(cases[i].grey, grey(i, 0).value) << i;
        EXPECT_EQ(cases[i].grey, greyFromRgba(i, 0).value) << i;
        EXPECT_EQ(cases[i].r, rgba(i, 0).r);
        EXPECT_EQ(i == 0 ? 10 : 255, rgba(i, 0).a);
    }
    ZVImageRGB dropped(rgba);
    EXPECT_EQ(cases[1].g, dropped(1, 0).g);

    ZVImageGray16 wide(2, 1, true);
    wide(0, 0) = ZVGrayT<unsigned short>(0x12ff);
    wide(1, 0) = ZVGrayT<unsigned short>(0xffff);
    ZVImageGray8 narrow(wide);
    EXPECT_EQ(0x12, narrow(0, 0).value);
    EXPECT_EQ(0xff, narrow(1, 0).value);
    ZVImageRGBA wideRgba(wide);
    EXPECT_EQ(0x12, wideRgba(0, 0).g);
    EXPECT_EQ(255, wideRgba(0, 0).a);
    ZVImageRGB wideRgb(wide);
    EXPECT_EQ(0xff, wideRgb(1, 0).b);

    ZVImageGray8 g8(1, 1, true);
    g8(0, 0) = ZVGrayT<unsigned char>(200);
    ZVImageRGBA opaque(g8);
    EXPECT_EQ(200, opaque(0, 0).r);
    EXPECT_EQ(200, opaque(0, 0).b);
    EXPECT_EQ(255, opaque(0, 0).a);
    ZVImageGray16 up(g8);
    EXPECT_EQ(200 * 257, up(0, 0).value);
}

TEST(ZVImageConverter, RespectsRowOrderAndSmallerDestinations)
{
    ZVImageGray8 src(2, 2, true);
    src(0, 0) = ZVGrayT<unsigned char>(1);
    src(1, 1) = ZVGrayT<unsigned char>(4);
    ZVImageRGB dst(2, 2, true);
    ZVImageConverter::Convert(src, dst);
    EXPECT_EQ(1, dst(0, 0).r);
    EXPECT_EQ(4, dst(1, 1).g);

    ZVImageRGB small(1, 1, true);
    ZVImageConverter::Convert(src, small); // writes only what fits
    EXPECT_EQ(1, small(0, 0).r);
    ZVImageRGB none;
    ZVImageConverter::Convert(src, none);
}
