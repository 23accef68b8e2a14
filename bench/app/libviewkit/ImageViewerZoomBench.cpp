// Viewer zoom of a 20-megapixel photo: the longest gap of a 1 ms GUI timer while the viewer
// zooms in and out, against the time of the plain QImage::scaled step it runs off the GUI thread.

#include "app/libviewkit/imageviewer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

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

const QString& Photo()
{
    static QTemporaryDir dir;
    static QString path;
    if (path.isEmpty()) {
        QImage image(5472, 3648, QImage::Format_RGB32); // about 20 MP
        image.fill(QColor(90, 140, 200));
        path = dir.filePath("photo.jpg");
        image.save(path, "JPEG", 85);
    }
    return path;
}

void BM_ScaledStep(benchmark::State& state)
{
    App();
    const QImage image(Photo());
    for (auto _ : state) {
        QImage scaled = image.scaled(image.size() * 0.25, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(scaled);
    }
}
BENCHMARK(BM_ScaledStep)->Unit(benchmark::kMillisecond);

void BM_ViewerZoomGuiStall(benchmark::State& state)
{
    App();
    ImageViewer viewer;
    viewer.SetImage(Photo());
    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = qMax(longest, now - last);
        last = now;
    });
    for (auto _ : state) {
        int scaled = 0;
        const QMetaObject::Connection counting =
            QObject::connect(&viewer, &ImageViewer::ImageScaled, [&scaled] { ++scaled; });
        clock.restart();
        last = 0;
        longest = 0;
        tick.start();
        viewer.ScaleImage(0.25);
        while (scaled < 1 || viewer.IsScaling())
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        viewer.ScaleImage(4.0);
        while (scaled < 2 || viewer.IsScaling())
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        tick.stop();
        QObject::disconnect(counting);
        state.counters["longest_gui_gap_ms"] = double(longest);
    }
}
BENCHMARK(BM_ViewerZoomGuiStall)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
