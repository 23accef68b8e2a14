// The system functions: pictures written through the foundation's picture I/O, the
// file handler's paths and working folder, the error channel.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "common/ZVImage.h"
#include "common/imageio/ZVImageLoader.h"
#include "platform/kvx/devices/DrawManager.h"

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
    EXPECT_FALSE(files.WorkingFolder().empty()) << "a folder of its own under the temporary folder";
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
