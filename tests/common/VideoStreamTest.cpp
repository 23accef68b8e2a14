#include "tests/OutsideJudge.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "ToolRunner.h"
#include "common/cliptools/ZvmFFmpegStream.h"

using namespace Quarvel::Dorimund::Common;
using TestTools::TempDir;
using ZVMYTT::ZvmFFmpegStream;

namespace {

// Rows first in memory (row-table entries at the bottom) are red, the rest blue.
ZVImageRGBA twoBands(int width, int height)
{
    ZVImageRGBA image(width, height, true);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image(x, y) = y >= height / 2 ? ZVRGBA{230, 20, 20, 255} : ZVRGBA{20, 20, 230, 255};
    return image;
}

std::string probe(std::string const& path, std::string const& what)
{
    std::string out;
    std::vector<std::string> args{"ffprobe", "-v", "error", "-select_streams", "v:0"};
    for (auto const& word : TestTools::words(what))
        args.push_back(word);
    args.push_back(path);
    TestTools::capture(args, out);
    return out;
}

} // namespace

TEST(VideoStream, OpenSetsTheStreamUpAndCloseResetsIt)
{
    TempDir dir;
    ZvmFFmpegStream stream;
    EXPECT_EQ(0, stream.getWidth());
    ASSERT_TRUE(stream.Open(dir.file("a.avi").c_str(), 640, 480, -1, 60));
    EXPECT_EQ(640, stream.getWidth());
    EXPECT_EQ(480, stream.getHeight());
    EXPECT_EQ(2457600, stream.getBitRate());
    EXPECT_FALSE(stream.AddFrame(nullptr));
    EXPECT_TRUE(stream.Close());
    EXPECT_TRUE(stream.Close());
    EXPECT_EQ(0, stream.getWidth());
    ZVImageRGBA frame = twoBands(640, 480);
    EXPECT_FALSE(stream.AddFrame(&frame)); // closed
}

TEST(VideoStream, RefusesBadArgumentsAndFramesOfAnotherSize)
{
    TempDir dir;
    ZvmFFmpegStream stream;
    EXPECT_FALSE(stream.Open(nullptr, 64, 64, -1, 30));
    EXPECT_FALSE(stream.Open(dir.file("a.avi").c_str(), 0, 64, -1, 30));
    EXPECT_FALSE(stream.Open(dir.file("a.avi").c_str(), 64, 64, -1, 0));
    EXPECT_FALSE(stream.Open(dir.file("no/such/folder/a.avi").c_str(), 64, 64, -1, 30));
    EXPECT_TRUE(stream.Close());
    EXPECT_FALSE(stream.Open(dir.file("a.unknownextension").c_str(), 64, 64, -1, 30));
    EXPECT_TRUE(stream.Close());

    ASSERT_TRUE(stream.Open(dir.file("sizes.avi").c_str(), 64, 48, -1, 30));
    ZVImageRGBA wider = twoBands(65, 48);
    ZVImageRGBA shorter = twoBands(64, 47);
    ZVImageRGBA right = twoBands(64, 48);
    EXPECT_FALSE(stream.AddFrame(&wider));
    EXPECT_FALSE(stream.AddFrame(&shorter));
    EXPECT_TRUE(stream.AddFrame(&right));
    EXPECT_TRUE(stream.Close());

    if (!TestTools::haveProgram("ffprobe"))
        MW_SKIP_WITHOUT_JUDGE("ffprobe not installed");
    EXPECT_EQ("1\n", probe(dir.file("sizes.avi"), "-count_frames -show_entries stream=nb_read_frames -of csv=p=0"));
}

TEST(VideoStream, EveryContainerCarriesMotionJpegWithOneTickPerFrame)
{
    if (!TestTools::haveProgram("ffprobe"))
        MW_SKIP_WITHOUT_JUDGE("ffprobe not installed");
    TempDir dir;
    for (char const* name : {"clip.avi", "clip.mkv", "clip.mov"}) {
        std::string path = dir.file(name);
        ZvmFFmpegStream stream;
        ASSERT_TRUE(stream.Open(path.c_str(), 320, 240, -1, 60)) << name;
        ZVImageRGBA frame = twoBands(320, 240);
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(stream.AddFrame(&frame)) << name << " frame " << i;
        ASSERT_TRUE(stream.Close());

        EXPECT_EQ("mjpeg,320,240\n", probe(path, "-show_entries stream=codec_name,width,height -of csv=p=0")) << name;
        std::istringstream times(probe(path, "-show_entries packet=pts_time -of csv=p=0"));
        std::vector<double> pts;
        for (std::string line; std::getline(times, line);)
            pts.push_back(std::atof(line.c_str()));
        ASSERT_EQ(3u, pts.size()) << name;
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(i / 60.0, pts[i], 1.5e-3) << name << " frame " << i;
    }
}

TEST(VideoStream, FirstRowInMemoryIsTheTopOfTheFrameAndReopenStartsAfresh)
{
    if (!TestTools::haveProgram("ffmpeg"))
        MW_SKIP_WITHOUT_JUDGE("ffmpeg not installed");
    TempDir dir;
    ZvmFFmpegStream stream;
    ZVImageRGBA frame = twoBands(64, 64);
    ASSERT_TRUE(stream.Open(dir.file("first.avi").c_str(), 64, 64, -1, 25));
    ASSERT_TRUE(stream.AddFrame(&frame));
    ASSERT_TRUE(stream.AddFrame(&frame));
    ASSERT_TRUE(stream.Open(dir.file("second.mkv").c_str(), 64, 64, 1000000, 25)); // finishes the first file
    ASSERT_TRUE(stream.AddFrame(&frame));
    ASSERT_TRUE(stream.Close());

    for (char const* name : {"first.avi", "second.mkv"}) {
        std::string raw;
        ASSERT_TRUE(TestTools::capture({"ffmpeg", "-v", "error", "-i", dir.file(name), "-frames:v", "1", "-f", "rawvideo",
                                        "-pix_fmt", "rgb24", "-"},
                                       raw))
            << name;
        ASSERT_EQ(64u * 64u * 3u, raw.size()) << name;
        auto pixel = [&raw](int x, int y) { return reinterpret_cast<unsigned char const*>(raw.data()) + (y * 64 + x) * 3; };
        EXPECT_GT(pixel(10, 5)[0], 180) << name;  // red on top
        EXPECT_LT(pixel(10, 5)[2], 70) << name;
        EXPECT_GT(pixel(10, 58)[2], 180) << name; // blue below
        EXPECT_LT(pixel(10, 58)[0], 70) << name;
    }
    EXPECT_EQ("2\n", probe(dir.file("first.avi"), "-count_frames -show_entries stream=nb_read_frames -of csv=p=0"));
    EXPECT_EQ("1\n", probe(dir.file("second.mkv"), "-count_frames -show_entries stream=nb_read_frames -of csv=p=0"));
}
