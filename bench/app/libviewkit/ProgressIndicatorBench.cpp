// One repaint of a 240-pixel circular progress indicator at 50 % (720 gradient slices, ticks,
// running segment and text) against one QConicalGradient fill of the same ring; the ratio of the
// two and the 16.7 ms frame are reported as counters.

#include "app/libviewkit/progressindicator.h"

#include <QApplication>
#include <QConicalGradient>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <benchmark/benchmark.h>

using namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit;

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "viewkit-bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

constexpr double FrameMs = 16.7;

// Mean time of one call in milliseconds over a short measured run.
template <typename F>
double MeanMs(F&& call)
{
    QElapsedTimer timer;
    timer.start();
    int runs = 0;
    while (timer.elapsed() < 200 || runs < 5) {
        call();
        ++runs;
    }
    return double(timer.nsecsElapsed()) / 1e6 / runs;
}

void PaintIndicator(ProgressIndicator& indicator, QImage& target)
{
    target.fill(Qt::transparent);
    indicator.render(&target);
}

void PaintConical(const ProgressIndicator& indicator, QImage& target)
{
    target.fill(Qt::transparent);
    QPainter painter(&target);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath ring;
    ring.addEllipse(indicator.OuterRect());
    ring.addEllipse(indicator.InnerRect());
    QConicalGradient gradient(indicator.OuterRect().center(), 0);
    gradient.setColorAt(0, QColor(28, 119, 168));
    gradient.setColorAt(0.6, QColor(11, 63, 149));
    gradient.setColorAt(1, QColor(28, 119, 168));
    painter.fillPath(ring, gradient);
}

void BM_IndicatorRepaint(benchmark::State& state)
{
    App();
    ProgressIndicator indicator;
    indicator.resize(240, 240);
    indicator.show();
    indicator.SetCurrentProgress(50);
    indicator.SetLoopingProgress(30);
    QImage target(240, 240, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        PaintIndicator(indicator, target);
    const double indicatorMs = MeanMs([&] { PaintIndicator(indicator, target); });
    const double conicalMs = MeanMs([&] { PaintConical(indicator, target); });
    state.counters["repaint_ms"] = indicatorMs;
    state.counters["frame_fraction"] = indicatorMs / FrameMs;
    state.counters["vs_conical_fill"] = indicatorMs / conicalMs;
}
BENCHMARK(BM_IndicatorRepaint)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
