#include "BakeFixtures.h"

#include "graphics/tools/ZvmTransferMapTool.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Zenthor::Graphics;
using Zenthor::Objects::Vector3;
typedef std::vector<Vector3<float>> Lab;

namespace {

Lab lightness(std::initializer_list<float> values)
{
    Lab lab;
    for (float v : values)
        lab.emplace_back(v, 0.0f, 0.0f);
    return lab;
}

QImage solid(int w, int h, QRgb c)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(c);
    return image;
}

} // namespace

TEST(LuminanceMap, RgbToLabOfKnownColoursAndBack)
{
    QImage picture(3, 1, QImage::Format_ARGB32);
    picture.setPixel(0, 0, qRgb(255, 255, 255));
    picture.setPixel(1, 0, qRgb(0, 0, 0));
    picture.setPixel(2, 0, qRgb(200, 120, 40));
    const Lab lab = ZvmTransferMapTool::ConvertRGBToLABSpace(picture);
    ASSERT_EQ(lab.size(), 3u);
    EXPECT_NEAR(lab[0].x, 100.0f, 0.01f);
    EXPECT_NEAR(lab[0].y, 0.0f, 0.05f);
    EXPECT_NEAR(lab[0].z, 0.0f, 0.05f);
    EXPECT_NEAR(lab[1].x, 0.0f, 1e-4f);
    // An orange: (57.91, 25.30, 54.08) by the same formulas in double precision.
    EXPECT_NEAR(lab[2].x, 57.91f, 0.02f);
    EXPECT_NEAR(lab[2].y, 25.30f, 0.02f);
    EXPECT_NEAR(lab[2].z, 54.08f, 0.02f);
    const QImage back = ZvmTransferMapTool::ConvertLABToRGBSpace(lab, picture);
    for (int x = 0; x < 3; ++x) {
        const QRgb a = picture.pixel(x, 0), b = back.pixel(x, 0);
        EXPECT_NEAR(qRed(a), qRed(b), 1) << x;
        EXPECT_NEAR(qGreen(a), qGreen(b), 1) << x;
        EXPECT_NEAR(qBlue(a), qBlue(b), 1) << x;
        EXPECT_EQ(qAlpha(b), 255);
    }
}

TEST(LuminanceMap, OutOfGamutLightnessSaturates)
{
    const Lab lab = {Vector3<float>(100.0f, 80.0f, 0.0f), Vector3<float>(5.0f, -60.0f, 60.0f)};
    const QImage out = ZvmTransferMapTool::ConvertLABToRGBSpace(lab, solid(2, 1, qRgb(1, 2, 3)));
    EXPECT_EQ(qRed(out.pixel(0, 0)), 255);
    EXPECT_EQ(qRed(out.pixel(1, 0)), 0);
    // A LAB picture shorter than the picture leaves it as it was.
    const QImage untouched = ZvmTransferMapTool::ConvertLABToRGBSpace(lab, solid(4, 4, qRgb(1, 2, 3)));
    EXPECT_EQ(untouched.pixel(3, 3), qRgba(1, 2, 3, 255));
}

TEST(LuminanceMap, MaskPassesCompressOnlyTheBrightEnd)
{
    struct Case {
        float L, mask, blended;
    };
    // Mask of the run's levels (175, 255, 0.5), then L' = m/100 m + L (1 - m/100).
    for (const Case c : {Case{0.0f, 0.0f, 0.0f}, Case{50.0f, 0.0f, 50.0f}, Case{68.6f, 0.0f, 68.6f},
                         Case{90.0f, 46.41f, 69.77f}, Case{100.0f, 100.0f, 100.0f}}) {
        Lab lab = lightness({c.L});
        Lab mask = ZvmTransferMapTool::Level(lab, 175.0f, 255.0f, 0.5f);
        EXPECT_NEAR(mask[0].x, c.mask, 0.02f) << c.L;
        ZvmTransferMapTool::BlendMaskLayer(lab, mask, 1, 1);
        EXPECT_NEAR(lab[0].x, c.blended, 0.02f) << c.L;
    }
    Lab lab = lightness({90.0f});
    Lab mask = lightness({50.0f});
    ZvmTransferMapTool::BlendMaskLayer(lab, mask, 0, 1);
    EXPECT_FLOAT_EQ(lab[0].x, 90.0f);
    // Sizes beyond the pictures are refused rather than read past.
    ZvmTransferMapTool::BlendMaskLayer(lab, mask, 2, 2);
    EXPECT_FLOAT_EQ(lab[0].x, 90.0f);
}

TEST(LuminanceMap, OcclusionBrightensTowardItsOwnLightness)
{
    Lab lab = lightness({40.0f, 40.0f, 40.0f});
    QImage grey(3, 1, QImage::Format_ARGB32);
    grey.setPixel(0, 0, qRgb(255, 255, 255));
    grey.setPixel(1, 0, qRgb(128, 128, 128));
    grey.setPixel(2, 0, qRgb(0, 0, 0));
    ZvmTransferMapTool::BlendAOMap(lab, grey);
    EXPECT_FLOAT_EQ(lab[0].x, 40.0f);
    EXPECT_NEAR(lab[1].x, 24.8f + 0.502f * 40.0f, 0.05f);
    EXPECT_FLOAT_EQ(lab[2].x, 40.0f);
    // A grey picture with more pixels than the LAB picture has entries stops at its end.
    Lab shortLab = lightness({40.0f, 40.0f});
    QImage big = solid(4, 4, qRgb(128, 128, 128));
    ZvmTransferMapTool::BlendAOMap(shortLab, big);
    EXPECT_NEAR(shortLab[1].x, 24.8f + 0.502f * 40.0f, 0.05f);
}

TEST(LuminanceMap, GreyConversions)
{
    QImage picture = solid(2, 2, qRgba(30, 60, 91, 10));
    ZvmTransferMapTool::ConvertToGrayScale(picture);
    EXPECT_EQ(picture.pixel(1, 1), qRgba(60, 60, 60, 255));
    QImage empty;
    ZvmTransferMapTool::ConvertToGrayScale(empty);
    EXPECT_TRUE(empty.isNull());
    Lab lab = lightness({0.0f, 50.0f, 100.0f, 25.0f});
    QImage like = solid(2, 2, qRgb(9, 9, 9));
    const QImage shown = ZvmTransferMapTool::ConvertToGrayScale(lab, like);
    EXPECT_EQ(shown.pixel(1, 0), qRgba(127, 127, 127, 255));
    EXPECT_EQ(shown.pixel(0, 1), qRgba(255, 255, 255, 255));
}

TEST(LuminanceMap, SmallerOcclusionPictureBrightensTheWholeMap)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ZvmTransferMapTool tool;
    const QImage diffuse = solid(8, 8, qRgb(100, 100, 100));
    const std::string open = dir.filePath("open.jpg").toStdString(), shut = dir.filePath("shut.png").toStdString();
    ASSERT_TRUE(tool.GenerateLuminanceNormalizeMaps(diffuse, solid(4, 4, qRgb(255, 255, 255)), open));
    ASSERT_TRUE(tool.GenerateLuminanceNormalizeMaps(diffuse, solid(4, 4, qRgb(64, 64, 64)), shut));
    const Zenthor::Graphics::BakeTest::Judged judged = Zenthor::Graphics::BakeTest::identify(shut);
    if (judged.width == 0)
        MW_SKIP_WITHOUT_JUDGE("identify");
    EXPECT_EQ(judged.width, 8);
    EXPECT_EQ(judged.height, 8);
    EXPECT_EQ(judged.format, "PNG");
    EXPECT_EQ(BakeTest::identify(open).format, "JPEG");
    // Unoccluded: unchanged lightness; occluded: brighter, in the far corner too.
    const std::vector<int> corner = BakeTest::pixelOf(shut, 7, 7), first = BakeTest::pixelOf(shut, 0, 0);
    const std::vector<int> plain = BakeTest::pixelOf(open, 7, 7);
    ASSERT_EQ(corner.size(), 3u);
    EXPECT_NEAR(plain[0], 100, 3);
    EXPECT_NEAR(corner[0], 162, 3);
    EXPECT_EQ(corner, first);
    // A map that cannot be written fails.
    EXPECT_FALSE(tool.GenerateLuminanceNormalizeMaps(diffuse, diffuse, dir.filePath("missing/x.jpg").toStdString()));
}
