// The system functions: pictures written through the foundation's picture I/O, the
// file handler's paths and working folder, the error channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "common/ZVImage.h"
#include "common/imageio/ZVImageLoader.h"
#include "platform/kvx/devices/DrawManager.h"

using KVX::Objects::AutoPtr;

using namespace KVX::Devices;
namespace fs = std::filesystem;

namespace {
fs::path scratch(const char* name)
{
    fs::path dir = fs::temp_directory_path() / ("kvx_sys_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir / name;
}
} // namespace

TEST(WritePicture, PngKeepsEveryPixelAndJpegKeepsTheSize)
{
    using namespace Quarvel::Dorimund;
    const int w = 5, h = 3;
    std::vector<uint8_t> rgba(w * h * 4);
    for (int i = 0; i < w * h; ++i) {
        rgba[4 * i] = uint8_t(i * 10);
        rgba[4 * i + 1] = uint8_t(255 - i);
        rgba[4 * i + 2] = uint8_t(i % 2 ? 255 : 0);
        rgba[4 * i + 3] = uint8_t(100 + i);
    }
    const fs::path png = scratch("picture.png"), jpg = scratch("picture.JPG");
    ASSERT_TRUE(Sys::WritePicture(png.wstring(), rgba.data(), w, h));
    ASSERT_TRUE(Sys::WritePicture(jpg.wstring(), rgba.data(), w, h));
    IO::ZVImageLoader loader;
    std::unique_ptr<Common::ZVImage> back(loader.Load(Common::ZVString(png.wstring().c_str())));
    ASSERT_TRUE(back);
    Common::ZVImageT<Common::ZVRGBA> img(*back);
    ASSERT_EQ(img.GetWidth(), unsigned(w));
    ASSERT_EQ(img.GetHeight(), unsigned(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto p = img(x, y);
            const uint8_t* q = &rgba[(y * w + x) * 4];
            EXPECT_EQ(p.r, q[0]);
            EXPECT_EQ(p.g, q[1]);
            EXPECT_EQ(p.b, q[2]);
            EXPECT_EQ(p.a, q[3]);
        }
    std::unique_ptr<Common::ZVImage> jback(loader.Load(Common::ZVString(jpg.wstring().c_str())));
    ASSERT_TRUE(jback);
    EXPECT_EQ(jback->GetWidth(), unsigned(w));
    EXPECT_FALSE(Sys::WritePicture(png.wstring(), rgba.data(), 0, h));
    EXPECT_FALSE(Sys::WritePicture(png.wstring(), nullptr, w, h));
    EXPECT_FALSE(Sys::WritePicture(L"", rgba.data(), w, h));
    EXPECT_FALSE(Sys::WritePicture((scratch("missing") / "dir" / "x.png").wstring(), rgba.data(), w, h));
    fs::remove_all(png.parent_path());
}

TEST(FileHandler, FragmentLibraryLivesInTheBaseFolderAndTheWorkingFolderIsMade)
{
    Sys::FileHandler& files = Sys::FileHandler::Instance();
    const std::wstring savedBase = files.BasePath();
    files.SetBasePath(L"/opt/app");
    EXPECT_EQ(files.FragmentLibraryPath(), L"/opt/app/KVXFragmentsLibrary-15.kvxf");
    const fs::path work = scratch("work") / "nested";
    files.SetWorkingFolder(work.wstring());
    EXPECT_EQ(files.WorkingFolder(), work.wstring());
    EXPECT_TRUE(fs::is_directory(work));
    const fs::path file = scratch("plainfile");
    { std::FILE* f = std::fopen(file.c_str(), "w"); ASSERT_TRUE(f); std::fclose(f); }
    files.SetWorkingFolder(file.wstring());
    EXPECT_TRUE(files.WorkingFolder().empty()) << "a file where the folder should be";
    files.SetWorkingFolder(L"");
    const std::wstring own = files.WorkingFolder();
    EXPECT_FALSE(own.empty()) << "a folder of its own under the temporary folder";
    if (!own.empty())
        fs::remove_all(own);
    files.SetBasePath(savedBase);
    fs::remove_all(file.parent_path());
}

TEST(ErrorChannel, ErrorsAndWarningsReachTheInstalledFunction)
{
    std::vector<std::pair<int, std::string>> got;
    Sys::SetErrorFunction([&](int level, const std::string& m) { got.emplace_back(level, m); });
    Sys::Error("bad");
    Sys::Warning("odd");
    Sys::SetErrorFunction(nullptr);
    Sys::Error("unheard");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], std::make_pair(40000, std::string("bad")));
    EXPECT_EQ(got[1], std::make_pair(30000, std::string("odd")));
}

TEST(PictureFiles, TextureCacheAndImageHandlerReadWhatWasWritten)
{
    const uint8_t px[] = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 128, 13, 14, 15, 255, 16, 17, 18, 0};
    const fs::path png = scratch("texture.png");
    ASSERT_TRUE(Sys::ImageHandler().WritePicture(png.wstring(), px, 3, 2));
    int w = 0, h = 0;
    ASSERT_TRUE(Sys::ImageHandler().PictureSize(png.wstring(), w, h));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_FALSE(Sys::ImageHandler().PictureSize((scratch("none") / "x.png").wstring(), w, h));
    TextureCache cache;
    TextureInstance* t = cache.Acquire(png.wstring());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(cache.Acquire(png.wstring()), t) << "one texture per path";
    EXPECT_EQ(t->Width(), 3);
    EXPECT_EQ(t->Pixels()[3 * 4 + 3], 128) << "second row, first pixel";
    EXPECT_EQ(t->Tag(), png.wstring());
    EXPECT_EQ(cache.Acquire((scratch("none") / "x.png").wstring()), nullptr);
    EXPECT_EQ(cache.Size(), 1u);
    fs::remove_all(png.parent_path());
}

TEST(CreateTexture, RowsAreReadByTheAttributesRowSize)
{
    const uint8_t padded[] = {1, 1, 1, 1, 2, 2, 2, 2, 0, 0, 0, 0, 3, 3, 3, 3, 4, 4, 4, 4, 0, 0, 0, 0};
    TextureAttribute a;
    a.width = 2;
    a.height = 2;
    a.rowBytes = 12;
    AutoPtr<TextureInstance> t(CreateTexture(a, padded));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Pixels()[8], 3) << "the padding of row 0 is skipped";
    struct Case {
        int format, width, rowBytes;
    } bad[] = {{52, 2, 12}, {46, 0, 12}, {46, 4, 12}};
    for (const Case& c : bad) {
        TextureAttribute b = a;
        b.format = c.format;
        b.width = c.width;
        b.rowBytes = c.rowBytes;
        EXPECT_EQ(CreateTexture(b, padded), nullptr) << c.format << " " << c.width;
    }
    EXPECT_EQ(ARenderTexture::SizeToLOD(1), 0);
    EXPECT_EQ(ARenderTexture::SizeToLOD(3), 2);
    EXPECT_EQ(ARenderTexture::SizeToLOD(1 << 20), 15);
}

TEST(VirtualDevices, ListsTheLiveDevicesInCreationOrder)
{
    AutoPtr<AVirtualDevice> a(Sys::DefaultVirtualDevice("Null"));
    const size_t before = Sys::VirtualDevices().size();
    {
        AutoPtr<AVirtualDevice> b(Sys::DefaultVirtualDevice("Null"));
        const auto live = Sys::VirtualDevices();
        ASSERT_EQ(live.size(), before + 1);
        EXPECT_EQ(live.back(), b.get());
        EXPECT_NE(std::find(live.begin(), live.end(), a.get()), live.end());
    }
    EXPECT_EQ(Sys::VirtualDevices().size(), before);
    EXPECT_EQ(FormatCache::Acquire(1)->Stride(), 3u);
    EXPECT_EQ(FormatCache::Acquire(1), FormatCache::Acquire(1));
    EXPECT_EQ(FormatCache::Acquire(VF_Position | VF_Normal | VF_TexCoord0)->Stride(), 8u);
    EXPECT_EQ(FormatCache::Acquire(VF_Normal), nullptr);
    EXPECT_EQ(FormatCache::Acquire(64), nullptr);
}

TEST(EffectCache, EffectsReadFromFilesOfTheEffectFormat)
{
    AutoPtr<AVirtualDevice> device(Sys::DefaultVirtualDevice("Null"));
    const fs::path file = scratch("effect.kvxfx");
    {
        std::FILE* f = std::fopen(file.c_str(), "w");
        ASSERT_TRUE(f);
        std::fputs("[technique Glow]\n[vertex]\nvoid main(){}\n[fragment]\nvoid main(){}\n", f);
        std::fclose(f);
    }
    AEffect* e = device->Effects().AcquireFromFile(file.wstring(), "Glow");
    ASSERT_NE(e, nullptr);
    EXPECT_NE(dynamic_cast<AFXEffect*>(e), nullptr);
    EXPECT_EQ(device->Effects().AcquireFromFile(file.wstring(), "Glow"), e);
    EXPECT_EQ(device->Effects().AcquireFromFile(file.wstring(), "Main"), nullptr);
    EXPECT_EQ(device->Effects().AcquireFromFile((scratch("none") / "x").wstring(), "Glow"), nullptr);
    fs::remove_all(file.parent_path());
}
