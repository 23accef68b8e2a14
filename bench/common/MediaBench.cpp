// Picture and video throughput: PNG and JPEG save/load of a 4096 x 4096
// picture, Motion-JPEG encoding of 1080p frames. compare_with_ffmpeg.sh runs
// the ffmpeg program on the same inputs (written by --write-inputs DIR).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/cliptools/ZvmFFmpegStream.h"
#include "common/imageio/ZVImageLoader.h"
#include "common/imageio/ZVJPEGSaver.h"
#include "common/imageio/ZVPNGSaver.h"

using namespace Quarvel::Dorimund::Common;
using namespace Quarvel::Dorimund::IO;

namespace {

int const kPictureSize = 4096;
int const kFrameWidth = 1920;
int const kFrameHeight = 1080;
int const kDistinctFrames = 12;
int const kFrameLoops = 10; // frames per encoding run: 12 x 10
int const kJpegQuality = 95;

unsigned int nextNoise(unsigned int& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 24;
}

// Smooth gradients with mild noise: compresses like a rendering, not like a flat fill.
ZVImageRGB const& picture()
{
    static ZVImageRGB image = [] {
        ZVImageRGB made(kPictureSize, kPictureSize, false);
        unsigned int state = 12345;
        for (int y = 0; y < kPictureSize; ++y) {
            ZVColor* row = made[y];
            for (int x = 0; x < kPictureSize; ++x) {
                unsigned int n = nextNoise(state) & 15;
                row[x] = ZVColor{static_cast<unsigned char>((x >> 4) + n), static_cast<unsigned char>((y >> 4) + n),
                                 static_cast<unsigned char>(((x + y) >> 5) + n)};
            }
        }
        return made;
    }();
    return image;
}

std::vector<std::unique_ptr<ZVImageRGBA>> const& frames()
{
    static std::vector<std::unique_ptr<ZVImageRGBA>> list = [] {
        std::vector<std::unique_ptr<ZVImageRGBA>> made;
        unsigned int state = 777;
        for (int f = 0; f < kDistinctFrames; ++f) {
            auto frame = std::make_unique<ZVImageRGBA>(kFrameWidth, kFrameHeight, false);
            for (int y = 0; y < kFrameHeight; ++y) {
                ZVRGBA* row = (*frame)[y];
                for (int x = 0; x < kFrameWidth; ++x) {
                    unsigned int n = nextNoise(state) & 7;
                    row[x] = ZVRGBA{static_cast<unsigned char>(((x + f * 16) >> 3) + n),
                                    static_cast<unsigned char>((y >> 2) + n),
                                    static_cast<unsigned char>(((x ^ y) >> 3) + n), 255};
                }
            }
            made.push_back(std::move(frame));
        }
        return made;
    }();
    return list;
}

std::string scratch(char const* name)
{
    return std::string("/tmp/mw-media-bench-") + std::to_string(getpid()) + "-" + name;
}

void BM_PngSave(benchmark::State& state)
{
    std::string path = scratch("save.png");
    ZVPNGSaver saver(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        if (!saver.Save(picture(), ZVString(path.c_str())))
            state.SkipWithError("PNG save failed");
    }
    state.SetBytesProcessed(state.iterations() * kPictureSize * kPictureSize * 3);
    std::remove(path.c_str());
}
BENCHMARK(BM_PngSave)->Arg(6)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Loads the picture file once an iteration, then removes it.
void loadRepeatedly(benchmark::State& state, const std::string& path, const char* failure)
{
    ZVImageLoader loader;
    for (auto _ : state) {
        std::unique_ptr<ZVImage> image(loader.Load(ZVString(path.c_str())));
        if (!image)
            state.SkipWithError(failure);
    }
    state.SetBytesProcessed(state.iterations() * kPictureSize * kPictureSize * 3);
    std::remove(path.c_str());
}

void BM_PngLoad(benchmark::State& state)
{
    std::string path = scratch("load.png");
    ZVPNGSaver(6).Save(picture(), ZVString(path.c_str()));
    loadRepeatedly(state, path, "PNG load failed");
}
BENCHMARK(BM_PngLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JpegSave(benchmark::State& state)
{
    std::string path = scratch("save.jpg");
    ZVJPEGSaver saver(kJpegQuality);
    for (auto _ : state) {
        if (!saver.Save(picture(), ZVString(path.c_str())))
            state.SkipWithError("JPEG save failed");
    }
    state.SetBytesProcessed(state.iterations() * kPictureSize * kPictureSize * 3);
    std::remove(path.c_str());
}
BENCHMARK(BM_JpegSave)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JpegLoad(benchmark::State& state)
{
    std::string path = scratch("load.jpg");
    ZVJPEGSaver(kJpegQuality).Save(picture(), ZVString(path.c_str()));
    loadRepeatedly(state, path, "JPEG load failed");
}
BENCHMARK(BM_JpegLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// items_per_second is frames per second, container writing included.
void BM_MjpegEncode1080p(benchmark::State& state)
{
    std::string path = scratch("clip.avi");
    auto const& list = frames();
    int64_t encoded = 0;
    for (auto _ : state) {
        ZVMYTT::ZvmFFmpegStream stream;
        if (!stream.Open(path.c_str(), kFrameWidth, kFrameHeight, -1, 30)) {
            state.SkipWithError("open failed");
            break;
        }
        for (int loop = 0; loop < kFrameLoops; ++loop)
            for (auto const& frame : list)
                if (stream.AddFrame(frame.get()))
                    ++encoded;
        stream.Close();
    }
    state.SetItemsProcessed(encoded);
    std::remove(path.c_str());
}
BENCHMARK(BM_MjpegEncode1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// Writes the benchmark's own inputs for the ffmpeg side of the comparison.
bool writeInputs(std::string const& dir)
{
    std::ofstream raw(dir + "/picture.rgb", std::ios::binary);
    for (int y = 0; y < kPictureSize; ++y)
        raw.write(reinterpret_cast<char const*>(picture()[y]), kPictureSize * 3);
    raw.close();
    // Frames in memory order, which is what the stream encodes from the top down.
    std::ofstream video(dir + "/frames.rgba", std::ios::binary);
    for (auto const& frame : frames())
        video.write(reinterpret_cast<char const*>(frame->GetData()),
                    static_cast<std::streamsize>(kFrameWidth) * kFrameHeight * 4);
    video.close();
    bool ok = raw && video;
    ok = ZVPNGSaver(6).Save(picture(), ZVString((dir + "/picture.png").c_str())) && ok;
    ok = ZVJPEGSaver(kJpegQuality).Save(picture(), ZVString((dir + "/picture.jpg").c_str())) && ok;
    std::printf("picture %dx%d rgb24, %d frames %dx%d rgba (encoded %d times each), jpeg quality %d\n",
                kPictureSize, kPictureSize, kDistinctFrames, kFrameWidth, kFrameHeight, kFrameLoops, kJpegQuality);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write-inputs") == 0)
        return writeInputs(argv[2]) ? 0 : 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
