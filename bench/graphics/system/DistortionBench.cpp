// The lens distortion of an off-screen picture at 4096 x 3072 against ImageMagick's barrel
// distortion of a PNG of the same size (when `convert` is installed).
#include <benchmark/benchmark.h>

#include "graphics/system/OffscreenRenderer.h"
#include "platform/kvx/devices/DrawManager.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <random>

using Zenthor::Graphics::OffscreenRenderer;

namespace {

const int W = 4096, H = 3072;

std::vector<std::uint8_t> picture()
{
    std::vector<std::uint8_t> v(size_t(W) * H * 4);
    std::mt19937 g(3);
    for (auto& b : v)
        b = std::uint8_t(g());
    return v;
}

Zenthor::Objects::CameraInfo camera()
{
    Zenthor::Objects::CameraInfo c;
    c.imageWidth = float(W);
    c.imageHeight = float(H);
    c.fovy = 0.8f;
    c.aspectRatio = 1.0f;
    c.principalPointX = c.principalPointY = 0.5;
    c.k1 = 0.05;
    c.k2 = 0.01;
    c.distortion = true;
    return c;
}

void BM_Distort(benchmark::State& state)
{
    const std::vector<std::uint8_t> src = picture();
    const auto c = camera();
    for (auto _ : state)
        benchmark::DoNotOptimize(OffscreenRenderer::Distort(src.data(), W, H, W * 4, 4, c));
    state.SetItemsProcessed(state.iterations() * W * H);
}
BENCHMARK(BM_Distort)->Unit(benchmark::kMillisecond);

void BM_ConvertBarrel(benchmark::State& state)
{
    const QString convert = QStandardPaths::findExecutable("convert");
    if (convert.isEmpty()) {
        state.SkipWithError("convert is not installed");
        return;
    }
    QTemporaryDir dir;
    const QString in = dir.filePath("in.png"), out = dir.filePath("out.png");
    const std::vector<std::uint8_t> src = picture();
    KVX::Devices::Sys::WritePicture(in.toStdWString(), src.data(), W, H);
    for (auto _ : state) {
        QProcess p;
        p.start(convert, {in, "-distort", "Barrel", "0.0 0.01 0.05 1.0", out});
        if (!p.waitForFinished(-1) || p.exitCode() != 0) {
            state.SkipWithError("convert failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * W * H);
}
BENCHMARK(BM_ConvertBarrel)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
