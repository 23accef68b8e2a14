// The grid layout around one centre item with a band of items on each side: the time of one
// layout pass while the rectangle is resized, reported against a 16.7 ms frame (frame_share
// below 1 fits), for bands of 8, 64 and 512 items.

#include "gridlayout.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsRectItem>
#include <QGraphicsScene>

#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

using namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin;

namespace {

const double kFrameMilliseconds = 1000.0 / 60.0;

void App()
{
    static int argc = 1;
    static char name[] = "editspace-bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
}

void BM_GridLayoutResize(benchmark::State& state)
{
    App();
    const int perBand = int(state.range(0));
    QGraphicsScene scene;
    GridLayout layout;
    auto* centre = scene.addRect(0, 0, 640, 480);
    layout.AppendItem(*centre, GridLayout::Center);
    const GridLayout::ERegion bands[] = {GridLayout::Top, GridLayout::Bottom, GridLayout::Left,
                                         GridLayout::Right};
    for (auto band : bands)
        for (int i = 0; i < perBand; ++i)
            layout.AppendItem(*scene.addRect(0, 0, 40 + i % 7, 30 + i % 5), band);

    // Sizes a window passes through while it is dragged wider and taller.
    std::vector<QRectF> rects;
    for (int step = 0; step < 64; ++step)
        rects.emplace_back(0, 0, 800 + 10 * step, 600 + 6 * step);

    size_t next = 0;
    QElapsedTimer clock;
    qint64 total = 0;
    for (auto _ : state) {
        clock.start();
        benchmark::DoNotOptimize(layout.Run(rects[next]));
        total += clock.nsecsElapsed();
        next = (next + 1) % rects.size();
    }
    const double perPass = double(total) / 1e6 / double(state.iterations());
    state.counters["pass_ms"] = perPass;
    state.counters["frame_share"] = perPass / kFrameMilliseconds;
    state.SetItemsProcessed(state.iterations() * (1 + 4 * perBand));
}
BENCHMARK(BM_GridLayoutResize)->Arg(8)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
