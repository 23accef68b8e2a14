#include "tests/OutsideJudge.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include "ToolRunner.h"
#include "common/imageio/ZVImageLoader.h"
#include "common/imageio/ZVJPEGSaver.h"
#include "common/imageio/ZVPNGSaver.h"

using namespace Quarvel::Dorimund::Common;
using namespace Quarvel::Dorimund::IO;
using TestTools::TempDir;

namespace {

std::unique_ptr<ZVImage> load(std::string const& path)
{
    ZVImageLoader loader;
    return std::unique_ptr<ZVImage>(loader.Load(ZVString(path.c_str())));
}

long long statusKb(char const* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, length, key) == 0 && line.size() > length && line[length] == ':')
            return std::stoll(line.substr(length + 1));
    return -1;
}

// Loads in a child process and gives whether a picture came out and how far the child's peak
// resident memory rose above its size before the load (-1 when not measured), so that the
// peaks of earlier tests in this process hide nothing.
bool loadMeasured(std::string const& path, long long& grownKb)
{
    grownKb = -1;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return false;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        const long long before = statusKb("VmRSS");
        const bool loaded = load(path) != nullptr;
        const long long report[2] = {loaded ? 1 : 0, statusKb("VmHWM") - before};
        const bool sent = write(pipeEnds[1], report, sizeof report) == ssize_t(sizeof report);
        _exit(sent ? 0 : 1);
    }
    close(pipeEnds[1]);
    long long report[2] = {0, -1};
    const bool received = child > 0 && read(pipeEnds[0], report, sizeof report) == ssize_t(sizeof report);
    close(pipeEnds[0]);
    int status = 0;
    if (child > 0)
        waitpid(child, &status, 0);
    if (!received || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    grownKb = report[1];
    return report[0] == 1;
}

std::vector<unsigned char> readBytes(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeBytes(std::string const& path, std::vector<unsigned char> const& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Writes a fixture PNG straight through libpng; rows are packed sample bytes
// in file order (big-endian for 16-bit samples).
struct PngFixture
{
    int width = 2, height = 2, colorType = PNG_COLOR_TYPE_GRAY, bitDepth = 8;
    std::vector<std::vector<unsigned char>> rows;
    std::vector<png_color> palette;
    std::vector<png_byte> transparency;
    bool withText = false;

    bool write(std::string const& path) const
    {
        FILE* out = std::fopen(path.c_str(), "wb");
        if (!out)
            return false;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_write_struct(&png, &info);
            std::fclose(out);
            return false;
        }
        png_init_io(png, out);
        png_set_IHDR(png, info, width, height, bitDepth, colorType, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (!palette.empty())
            png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
        if (!transparency.empty())
            png_set_tRNS(png, info, transparency.data(), static_cast<int>(transparency.size()), nullptr);
        png_text text;
        std::memset(&text, 0, sizeof text);
        char key[] = "Comment", value[] = "fixture";
        if (withText) {
            text.compression = PNG_TEXT_COMPRESSION_NONE;
            text.key = key;
            text.text = value;
            png_set_text(png, info, &text, 1);
        }
        png_write_info(png, info);
        for (auto const& row : rows)
            png_write_row(png, row.data());
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        return std::fclose(out) == 0;
    }
};

bool writeCmykJpeg(std::string const& path)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = 8;
    cinfo.image_height = 8;
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(8 * 4, 100);
    while (cinfo.next_scanline < 8) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(out) == 0;
}

ZVImageRGB gradient(unsigned long width, unsigned long height)
{
    ZVImageRGB image(width, height, true);
    for (unsigned long y = 0; y < height; ++y)
        for (unsigned long x = 0; x < width; ++x)
            image(x, y) = ZVColor{static_cast<unsigned char>(x * 255 / (width - 1)),
                                  static_cast<unsigned char>(y * 255 / (height - 1)), 128};
    return image;
}

// Decodes with the ffmpeg program to packed rows, top row first.
bool decodeWithFfmpeg(std::string const& path, char const* pixelFormat, std::string& raw)
{
    return TestTools::capture({"ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", pixelFormat, "-"}, raw);
}

} // namespace

TEST(ImageIO, PngRoundTripOfEveryTypeKeepsRowOrder)
{
    TempDir dir;
    ZVPNGSaver saver;

    ZVImageGray8 grey(3, 2, true);
    grey(0, 0) = ZVGrayT<unsigned char>(10);
    grey(2, 1) = ZVGrayT<unsigned char>(250);
    ZVImageRGB rgb = gradient(5, 4);
    ZVImageRGBA rgba(2, 2, true);
    rgba(1, 0) = ZVRGBA{1, 2, 3, 4};
    ZVImageGray16 wide(2, 2, true);
    wide(0, 0) = ZVGrayT<unsigned short>(0x1234);
    wide(1, 1) = ZVGrayT<unsigned short>(0xfedc);

    ZVImage const* images[] = {&grey, &rgb, &rgba, &wide};
    for (ZVImage const* image : images) {
        std::string path = dir.file("round" + std::to_string(image->GetType()) + ".png");
        ASSERT_TRUE(saver.Save(*image, ZVString(path.c_str()))) << image->GetType();
        auto back = load(path);
        ASSERT_TRUE(back) << image->GetType();
        EXPECT_EQ(image->GetType(), back->GetType());
        EXPECT_EQ(image->mWidth, back->mWidth);
        EXPECT_EQ(image->mHeight, back->mHeight);
    }
    EXPECT_EQ(10, static_cast<ZVImageGray8&>(*load(dir.file("round1.png")))(0, 0).value);
    EXPECT_EQ(250, static_cast<ZVImageGray8&>(*load(dir.file("round1.png")))(2, 1).value);
    auto rgbBack = load(dir.file("round2.png"));
    auto& rgbTyped = static_cast<ZVImageRGB&>(*rgbBack);
    for (unsigned long y = 0; y < 4; ++y)
        for (unsigned long x = 0; x < 5; ++x)
            ASSERT_EQ(0, std::memcmp(&rgb(x, y), &rgbTyped(x, y), 3)) << x << "," << y;
    auto rgbaBack = load(dir.file("round4.png"));
    EXPECT_EQ(4, static_cast<ZVImageRGBA&>(*rgbaBack)(1, 0).a);
    auto wideBack = load(dir.file("round8.png"));
    EXPECT_EQ(0x1234, static_cast<ZVImageGray16&>(*wideBack)(0, 0).value);
    EXPECT_EQ(0xfedc, static_cast<ZVImageGray16&>(*wideBack)(1, 1).value);

    // An outside decoder sees the same top row first, and big-endian samples.
    if (!TestTools::haveProgram("ffmpeg"))
        MW_SKIP_WITHOUT_JUDGE("ffmpeg not installed");
    std::string raw;
    ASSERT_TRUE(decodeWithFfmpeg(dir.file("round2.png"), "rgb24", raw));
    ASSERT_EQ(5u * 4u * 3u, raw.size());
    for (unsigned long y = 0; y < 4; ++y)
        for (unsigned long x = 0; x < 5; ++x)
            ASSERT_EQ(0, std::memcmp(&rgb(x, y), raw.data() + (y * 5 + x) * 3, 3));
    ASSERT_TRUE(decodeWithFfmpeg(dir.file("round8.png"), "gray16be", raw));
    ASSERT_EQ(8u, raw.size());
    EXPECT_EQ(0x12, static_cast<unsigned char>(raw[0]));
    EXPECT_EQ(0x34, static_cast<unsigned char>(raw[1]));
}

TEST(ImageIO, PngColourTypesAndDepths)
{
    TempDir dir;
    struct Case
    {
        char const* name;
        PngFixture fixture;
        int expectedType; // 0: refused
    };
    std::vector<Case> cases;

    PngFixture rgb16;
    rgb16.colorType = PNG_COLOR_TYPE_RGB;
    rgb16.bitDepth = 16;
    rgb16.rows = {{0x40, 0x11, 0x80, 0x22, 0xff, 0x33, 0, 0, 0, 0, 0, 0}, std::vector<unsigned char>(12, 0x40)};
    cases.push_back({"rgb16", rgb16, ZVImage::RGB8});

    PngFixture rgba16;
    rgba16.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    rgba16.bitDepth = 16;
    rgba16.rows = {{0x10, 0, 0x20, 0, 0x30, 0, 0x7f, 0xff, 0, 0, 0, 0, 0, 0, 0, 0}, std::vector<unsigned char>(16, 0xee)};
    cases.push_back({"rgba16", rgba16, ZVImage::RGBA8});

    PngFixture greyAlpha;
    greyAlpha.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
    greyAlpha.rows = {{10, 255, 20, 0}, {30, 128, 40, 1}};
    cases.push_back({"greyalpha", greyAlpha, ZVImage::RGBA8});

    PngFixture greyAlpha16;
    greyAlpha16.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
    greyAlpha16.bitDepth = 16;
    greyAlpha16.rows = {{0x90, 0x01, 0x05, 0x02, 0, 0, 0, 0}, std::vector<unsigned char>(8, 0)};
    cases.push_back({"greyalpha16", greyAlpha16, ZVImage::RGBA8});

    PngFixture oneBit;
    oneBit.bitDepth = 1;
    oneBit.rows = {{0x80}, {0x40}}; // (0,0) and (1,1) white
    cases.push_back({"onebit", oneBit, ZVImage::Gray8});

    PngFixture grey16;
    grey16.bitDepth = 16;
    grey16.rows = {{0x12, 0x34, 0, 0}, {0, 0, 0xab, 0xcd}};
    cases.push_back({"grey16", grey16, ZVImage::Gray16});

    PngFixture palette;
    palette.colorType = PNG_COLOR_TYPE_PALETTE;
    palette.palette = {{255, 0, 0}, {0, 0, 255}};
    palette.rows = {{0, 1}, {1, 0}};
    cases.push_back({"palette8", palette, ZVImage::RGB8});

    PngFixture palette4 = palette;
    palette4.bitDepth = 4;
    palette4.rows = {{0x01}, {0x10}};
    cases.push_back({"palette4", palette4, ZVImage::RGB8});

    PngFixture paletteAlpha = palette;
    paletteAlpha.transparency = {0, 255};
    cases.push_back({"palettetrns", paletteAlpha, ZVImage::RGBA8});

    for (Case const& c : cases) {
        std::string path = dir.file(std::string(c.name) + ".png");
        ASSERT_TRUE(c.fixture.write(path)) << c.name;
        auto image = load(path);
        if (c.expectedType == 0) {
            EXPECT_FALSE(image) << c.name;
            continue;
        }
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(c.expectedType, image->GetType()) << c.name;
        EXPECT_EQ(2u, image->mWidth) << c.name;
    }

    // Grey with alpha keeps both: grey in every colour channel, alpha as stored.
    auto ga = load(dir.file("greyalpha.png"));
    auto& gaTyped = static_cast<ZVImageRGBA&>(*ga);
    EXPECT_EQ(10, gaTyped(0, 0).r);
    EXPECT_EQ(10, gaTyped(0, 0).b);
    EXPECT_EQ(255, gaTyped(0, 0).a);
    EXPECT_EQ(20, gaTyped(1, 0).g);
    EXPECT_EQ(0, gaTyped(1, 0).a);
    EXPECT_EQ(30, gaTyped(0, 1).r);
    EXPECT_EQ(128, gaTyped(0, 1).a);
    auto ga16 = load(dir.file("greyalpha16.png"));
    EXPECT_EQ(0x90, static_cast<ZVImageRGBA&>(*ga16)(0, 0).g);
    EXPECT_EQ(0x05, static_cast<ZVImageRGBA&>(*ga16)(0, 0).a);
    // Sixteen-bit colour keeps the high byte of every sample.
    auto c16 = load(dir.file("rgb16.png"));
    auto& c16Typed = static_cast<ZVImageRGB&>(*c16);
    EXPECT_EQ(0x40, c16Typed(0, 0).r);
    EXPECT_EQ(0x80, c16Typed(0, 0).g);
    EXPECT_EQ(0xff, c16Typed(0, 0).b);
    EXPECT_EQ(0x40, c16Typed(1, 1).g);
    auto a16 = load(dir.file("rgba16.png"));
    auto& a16Typed = static_cast<ZVImageRGBA&>(*a16);
    EXPECT_EQ(0x10, a16Typed(0, 0).r);
    EXPECT_EQ(0x30, a16Typed(0, 0).b);
    EXPECT_EQ(0x7f, a16Typed(0, 0).a);
    EXPECT_EQ(0xee, a16Typed(1, 1).a);
    auto bit = load(dir.file("onebit.png"));
    auto& bitTyped = static_cast<ZVImageGray8&>(*bit);
    EXPECT_EQ(255, bitTyped(0, 0).value);
    EXPECT_EQ(0, bitTyped(1, 0).value);
    EXPECT_EQ(255, bitTyped(1, 1).value);
    auto g16 = load(dir.file("grey16.png"));
    EXPECT_EQ(0x1234, static_cast<ZVImageGray16&>(*g16)(0, 0).value);
    EXPECT_EQ(0xabcd, static_cast<ZVImageGray16&>(*g16)(1, 1).value);
    for (char const* name : {"palette8", "palette4"}) {
        auto pal = load(dir.file(std::string(name) + ".png"));
        auto& typed = static_cast<ZVImageRGB&>(*pal);
        EXPECT_EQ(255, typed(0, 0).r) << name;
        EXPECT_EQ(255, typed(1, 0).b) << name;
        EXPECT_EQ(0, typed(1, 0).r) << name;
        EXPECT_EQ(255, typed(1, 1).r) << name;
    }
    auto trns = load(dir.file("palettetrns.png"));
    EXPECT_EQ(0, static_cast<ZVImageRGBA&>(*trns)(0, 0).a);
    EXPECT_EQ(255, static_cast<ZVImageRGBA&>(*trns)(1, 0).a);
}

TEST(ImageIO, PngWarningDoesNotFailTheRead)
{
    TempDir dir;
    PngFixture fixture;
    fixture.rows = {{1, 2}, {3, 4}};
    fixture.withText = true;
    std::string path = dir.file("warn.png");
    ASSERT_TRUE(fixture.write(path));
    // Break the checksum of the ancillary text chunk: libpng warns and skips it.
    std::vector<unsigned char> bytes = readBytes(path);
    std::string text(bytes.begin(), bytes.end());
    std::size_t at = text.find("tEXt");
    ASSERT_NE(std::string::npos, at);
    std::size_t length = (std::size_t(bytes[at - 4]) << 24) | (std::size_t(bytes[at - 3]) << 16) |
                         (std::size_t(bytes[at - 2]) << 8) | bytes[at - 1];
    bytes[at + 4 + length] ^= 0xFF;
    writeBytes(path, bytes);

    auto image = load(path);
    ASSERT_TRUE(image);
    EXPECT_EQ(4, static_cast<ZVImageGray8&>(*image)(1, 1).value);
}

TEST(ImageIO, DetectionIgnoresExtensionAndRefusesJunk)
{
    TempDir dir;
    ZVPNGSaver png;
    ZVImageRGB rgb = gradient(4, 4);
    std::string disguised = dir.file("picture.jpg");
    ASSERT_TRUE(png.Save(rgb, ZVString(disguised.c_str())));
    auto image = load(disguised);
    ASSERT_TRUE(image);
    EXPECT_EQ(ZVImage::RGB8, image->GetType());

    writeBytes(dir.file("empty.png"), {});
    EXPECT_FALSE(load(dir.file("empty.png")));
    writeBytes(dir.file("text.png"), {'h', 'e', 'l', 'l', 'o'});
    EXPECT_FALSE(load(dir.file("text.png")));
    EXPECT_FALSE(load(dir.file("missing.png")));
    ZVImageLoader loader;
    EXPECT_EQ(nullptr, loader.Load(ZVString()));

    // Truncated and corrupted streams end in null, never in a crash.
    std::vector<unsigned char> pngBytes = readBytes(disguised);
    for (std::size_t cut : {std::size_t(8), std::size_t(30), pngBytes.size() / 2, pngBytes.size() - 13}) {
        writeBytes(dir.file("cut.png"), std::vector<unsigned char>(pngBytes.begin(), pngBytes.begin() + cut));
        EXPECT_FALSE(load(dir.file("cut.png"))) << cut;
    }
    ZVJPEGSaver jpeg;
    ASSERT_TRUE(jpeg.Save(gradient(64, 64), ZVString(dir.file("g.jpg").c_str())));
    std::vector<unsigned char> jpegBytes = readBytes(dir.file("g.jpg"));
    writeBytes(dir.file("cut.jpg"), std::vector<unsigned char>(jpegBytes.begin(), jpegBytes.begin() + 40));
    EXPECT_FALSE(load(dir.file("cut.jpg")));
    // A JPEG cut inside its scan data: the codec warns, fills and still delivers.
    writeBytes(dir.file("short.jpg"),
               std::vector<unsigned char>(jpegBytes.begin(), jpegBytes.begin() + jpegBytes.size() * 3 / 4));
    auto partial = load(dir.file("short.jpg"));
    ASSERT_TRUE(partial);
    EXPECT_EQ(64u, partial->mWidth);
}

// Whether a JPEG decodes whole is told from all of its data, not from its header alone.
TEST(ImageIO, JpegDecodesWholeOnlyWithAllItsData)
{
    TempDir dir;
    ASSERT_TRUE(ZVJPEGSaver(90).Save(gradient(64, 48), ZVString(dir.file("plain.jpg").c_str())));
    ASSERT_TRUE(ZVJPEGSaver(80, true, true, 0).Save(gradient(64, 48), ZVString(dir.file("progressive.jpg").c_str())));
    ZVImageGray8 grey(40, 24, true);
    grey.Fill(ZVGrayT<unsigned char>(90));
    ASSERT_TRUE(ZVJPEGSaver(90).Save(grey, ZVString(dir.file("grey.jpg").c_str())));
    const std::vector<unsigned char> bytes = readBytes(dir.file("plain.jpg"));
    std::size_t data = 0;
    for (std::size_t i = 0; i + 3 < bytes.size() && !data; ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA)
            data = i + 2 + (std::size_t(bytes[i + 2]) << 8 | bytes[i + 3]);
    ASSERT_GT(bytes.size(), data + 400);
    std::vector<unsigned char> overwritten = bytes;
    for (std::size_t i = data + 100; i < data + 300; ++i)
        overwritten[i] = static_cast<unsigned char>(0xFF - i % 7);
    writeBytes(dir.file("overwritten.jpg"), overwritten);
    writeBytes(dir.file("halfdata.jpg"), std::vector<unsigned char>(bytes.begin(), bytes.begin() + data + (bytes.size() - data) / 2));
    writeBytes(dir.file("noend.jpg"), std::vector<unsigned char>(bytes.begin(), bytes.end() - 2));
    writeBytes(dir.file("header.jpg"), std::vector<unsigned char>(bytes.begin(), bytes.begin() + data));
    writeBytes(dir.file("text.jpg"), {'n', 'o', 't', 'e', 's'});

    const struct
    {
        const char* name;
        bool whole;
    } cases[] = {{"plain.jpg", true},      {"progressive.jpg", true}, {"grey.jpg", true},
                 {"overwritten.jpg", false}, {"halfdata.jpg", false},  {"noend.jpg", false},
                 {"header.jpg", false},    {"text.jpg", false}};
    for (const auto& c : cases) {
        FILE* file = std::fopen(dir.file(c.name).c_str(), "rb");
        ASSERT_NE(file, nullptr) << c.name;
        EXPECT_EQ(ZVJPEGLoader::DecodesWhole(file), c.whole) << c.name;
        std::fclose(file);
    }
}

TEST(ImageIO, JpegTypesAndConversions)
{
    TempDir dir;
    ZVJPEGSaver saver(95);

    ZVImageGray8 grey(16, 8, true);
    grey.Fill(ZVGrayT<unsigned char>(100));
    ASSERT_TRUE(saver.Save(grey, ZVString(dir.file("grey.jpg").c_str())));
    auto greyBack = load(dir.file("grey.jpg"));
    ASSERT_TRUE(greyBack);
    EXPECT_EQ(ZVImage::Gray8, greyBack->GetType());
    EXPECT_NEAR(100, static_cast<ZVImageGray8&>(*greyBack)(3, 3).value, 2);

    ZVImageRGBA rgba(16, 16, true);
    rgba.Fill(ZVRGBA{200, 50, 20, 0});
    ASSERT_TRUE(saver.Save(rgba, ZVString(dir.file("rgba.jpg").c_str())));
    auto colour = load(dir.file("rgba.jpg"));
    ASSERT_TRUE(colour);
    ASSERT_EQ(ZVImage::RGB8, colour->GetType());
    ZVColor p = static_cast<ZVImageRGB&>(*colour)(8, 8);
    EXPECT_NEAR(200, p.r, 4);
    EXPECT_NEAR(50, p.g, 4);
    EXPECT_NEAR(20, p.b, 4);

    ZVImageGray16 wide(8, 8, true);
    wide.Fill(ZVGrayT<unsigned short>(0x80ff));
    ASSERT_TRUE(saver.Save(wide, ZVString(dir.file("wide.jpg").c_str())));
    auto wideBack = load(dir.file("wide.jpg"));
    ASSERT_TRUE(wideBack);
    EXPECT_EQ(ZVImage::Gray8, wideBack->GetType());
    EXPECT_NEAR(0x80, static_cast<ZVImageGray8&>(*wideBack)(4, 4).value, 2);

    ASSERT_TRUE(writeCmykJpeg(dir.file("cmyk.jpg")));
    EXPECT_FALSE(load(dir.file("cmyk.jpg")));

    // Progressive, optimised and smoothed files still decode.
    ZVJPEGSaver fancy(80, true, true, 150);
    ZVImageRGB rgb = gradient(32, 16);
    ASSERT_TRUE(fancy.Save(rgb, ZVString(dir.file("fancy.jpg").c_str())));
    auto fancyBack = load(dir.file("fancy.jpg"));
    ASSERT_TRUE(fancyBack);
    EXPECT_EQ(32u, fancyBack->mWidth);

    // Top row stays on top: the left-top corner is dark, the bottom row bright in green.
    ZVColor top = static_cast<ZVImageRGB&>(*fancyBack)(0, 0);
    ZVColor bottom = static_cast<ZVImageRGB&>(*fancyBack)(0, 15);
    EXPECT_LT(top.g, 40);
    EXPECT_GT(bottom.g, 215);

    if (!TestTools::haveProgram("identify"))
        MW_SKIP_WITHOUT_JUDGE("identify not installed");
    std::string info;
    ASSERT_TRUE(TestTools::capture({"identify", "-format", "%m %w %h %[colorspace] %[interlace]", dir.file("fancy.jpg")}, info));
    EXPECT_EQ("JPEG 32 16 sRGB JPEG", info);
    ASSERT_TRUE(TestTools::capture({"identify", "-format", "%m %w %h %[colorspace]", dir.file("grey.jpg")}, info));
    EXPECT_EQ("JPEG 16 8 Gray", info);
}

TEST(ImageIO, SaverFailuresAndSettings)
{
    TempDir dir;
    ZVPNGSaver high(12);
    ZVImageRGB rgb = gradient(4, 4);
    EXPECT_TRUE(high.Save(rgb, ZVString(dir.file("high.png").c_str())));
    EXPECT_EQ(9, high.compressionLevel);
    ZVPNGSaver low(-3, 1);
    EXPECT_TRUE(low.Save(rgb, ZVString(dir.file("low.png").c_str())));
    EXPECT_EQ(0, low.compressionLevel);
    auto interlaced = load(dir.file("low.png"));
    ASSERT_TRUE(interlaced);
    EXPECT_EQ(0, std::memcmp(&rgb(3, 2), &static_cast<ZVImageRGB&>(*interlaced)(3, 2), 3));

    ZVJPEGSaver jpeg;
    std::string noFolder = dir.file("none/at/all.png");
    EXPECT_FALSE(high.Save(rgb, ZVString(noFolder.c_str())));
    EXPECT_FALSE(jpeg.Save(rgb, ZVString(noFolder.c_str())));
    EXPECT_FALSE(high.Save(rgb, ZVString()));
    ZVImageRGB empty;
    EXPECT_FALSE(high.Save(empty, ZVString(dir.file("empty.png").c_str())));
    EXPECT_FALSE(jpeg.Save(empty, ZVString(dir.file("empty.jpg").c_str())));

    if (!TestTools::haveProgram("identify"))
        MW_SKIP_WITHOUT_JUDGE("identify not installed");
    std::string info;
    ASSERT_TRUE(TestTools::capture({"identify", "-format", "%m %w %h %[interlace]", dir.file("low.png")}, info));
    EXPECT_EQ("PNG 4 4 PNG", info);
}

TEST(ImageIO, NonAsciiPathsWorkInTheCLocale)
{
    TempDir dir;
    std::string path = dir.file("b\xC3\xA4r \xE2\x82\xAC.png");
    ZVPNGSaver saver;
    ZVImageRGB rgb = gradient(3, 3);
    ASSERT_TRUE(saver.Save(rgb, ZVString(path.c_str())));
    std::ifstream exists(path);
    EXPECT_TRUE(exists.good());
    EXPECT_TRUE(load(path));
}

TEST(ImageIO, MutatedFilesEndInAnImageOrNull)
{
    TempDir dir;
    ZVImageRGB rgb = gradient(40, 30);
    ZVPNGSaver png;
    ZVJPEGSaver jpeg(90, true);
    ASSERT_TRUE(png.Save(rgb, ZVString(dir.file("seed.png").c_str())));
    ASSERT_TRUE(jpeg.Save(rgb, ZVString(dir.file("seed.jpg").c_str())));
    unsigned int state = 99;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    ZVImageLoader loader;
    for (char const* seedName : {"seed.png", "seed.jpg"}) {
        std::vector<unsigned char> seed = readBytes(dir.file(seedName));
        for (int round = 0; round < 150; ++round) {
            std::vector<unsigned char> bytes = seed;
            int flips = 1 + static_cast<int>(next() % 8);
            for (int i = 0; i < flips; ++i)
                bytes[4 + next() % (bytes.size() - 4)] = static_cast<unsigned char>(next());
            std::string path = dir.file("mutated");
            writeBytes(path, bytes);
            std::unique_ptr<ZVImage> image(loader.Load(ZVString(path.c_str())));
            if (image) {
                EXPECT_GT(image->mWidth, 0u);
                EXPECT_GT(image->mHeight, 0u);
            }
        }
    }
}

TEST(ImageIO, DeclaredSizesBeyondTheLimitAreRefused)
{
    TempDir dir;
    ZVImageRGB rgb = gradient(16, 16);
    ASSERT_TRUE(ZVPNGSaver().Save(rgb, ZVString(dir.file("small.png").c_str())));
    ASSERT_TRUE(ZVJPEGSaver().Save(rgb, ZVString(dir.file("small.jpg").c_str())));

    // 60000 x 60000 in the PNG header, with a valid checksum.
    std::vector<unsigned char> png = readBytes(dir.file("small.png"));
    ASSERT_EQ('I', png[12]);
    for (int i : {16, 20}) {
        png[i] = 0; png[i + 1] = 0; png[i + 2] = 0xEA; png[i + 3] = 0x60;
    }
    uLong crc = crc32(0L, png.data() + 12, 17);
    for (int k = 0; k < 4; ++k)
        png[29 + k] = static_cast<unsigned char>(crc >> (24 - 8 * k));
    writeBytes(dir.file("huge.png"), png);
    EXPECT_FALSE(load(dir.file("huge.png")));

    // The same in the JPEG frame header.
    std::vector<unsigned char> jpg = readBytes(dir.file("small.jpg"));
    std::size_t sof = 2;
    while (sof + 9 < jpg.size() && !(jpg[sof] == 0xFF && jpg[sof + 1] == 0xC0))
        ++sof;
    ASSERT_LT(sof + 9, jpg.size());
    jpg[sof + 5] = 0xEA; jpg[sof + 6] = 0x60;
    jpg[sof + 7] = 0xEA; jpg[sof + 8] = 0x60;
    writeBytes(dir.file("huge.jpg"), jpg);
    EXPECT_FALSE(load(dir.file("huge.jpg")));

    // Ancillary chunks before the pixels that declare about 2 GB the file does not hold (each
    // with a valid type, then the file ends): refused without reserving memory for them.
    for (char const* type : {"tEXt", "zTXt", "iTXt", "sPLT", "eXIf"}) {
        std::vector<unsigned char> bytes(png.begin(), png.begin() + 33); // signature and header chunk
        for (unsigned char c : {0x7B, 0x00, 0x00, 0x00})
            bytes.push_back(c);
        bytes.insert(bytes.end(), type, type + 4);
        bytes.insert(bytes.end(), {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'x'});
        writeBytes(dir.file("long.png"), bytes);
        long long grownKb = -1;
        EXPECT_FALSE(loadMeasured(dir.file("long.png"), grownKb)) << type;
        EXPECT_GE(grownKb, 0) << type;
        EXPECT_LT(grownKb, 256 * 1024) << type << ": peak memory grew by " << grownKb << " kB";
    }
}
