// Photo grid with 256-pixel thumbnails: time until every tile shows, the largest growth of the
// resident set while loading and the longest GUI-thread stall (the largest gap between turns of
// the event loop), against plain scaled QImageReader decoding of the same files on the global
// pool, as ratios. Ten generated 20-megapixel JPEGs stand behind every photo through hard links.
// A last case destroys the grid mid-load: pending loads are dropped, not decoded.

#include "app/libviewkit/graphicsphotoitem.h"
#include "app/libviewkit/graphicsview.h"
#include "app/libviewkit/plangridlayout.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsScene>
#include <QImageReader>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <map>
#include <memory>
#include <vector>

using namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit;

namespace {

constexpr int SOURCE_FILES = 10;
const QSize THUMBNAIL(256, 171);

QApplication& App()
{
    static int argc = 1;
    static char name[] = "viewkit-bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

// count photo paths, hard links onto the ten generated files.
QStringList Photos(int count)
{
    static QTemporaryDir dir;
    static QStringList sources;
    static std::map<int, QStringList> lists;
    if (sources.isEmpty()) {
        for (int i = 0; i < SOURCE_FILES; ++i) {
            QImage image(5472, 3648, QImage::Format_RGB32); // about 20 MP
            image.fill(QColor::fromHsv(i * 36, 180, 220));
            const QString path = dir.filePath(QString("source%1.jpg").arg(i));
            image.save(path, "JPEG", 85);
            sources << path;
        }
    }
    QStringList& list = lists[count];
    if (list.isEmpty()) {
        for (int i = 0; i < count; ++i) {
            const QString path = dir.filePath(QString("n%1_%2.jpg").arg(count).arg(i));
            if (!QFile::exists(path))
                ::link(QFile::encodeName(sources[i % SOURCE_FILES]).constData(), QFile::encodeName(path).constData());
            list << path;
        }
    }
    return list;
}

long ResidentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

struct Measure
{
    double ms = 0;
    double stallMs = 0;
    double rssGrowthMiB = 0;
};

// Turns the event loop until done() holds, noting the longest turn and the resident set.
template <typename Done>
Measure Drive(Done done)
{
    Measure m;
    QElapsedTimer clock;
    clock.start();
    const long startRss = ResidentKiB();
    long peakRss = startRss;
    qint64 last = 0;
    while (!done()) {
        QApplication::processEvents(QEventLoop::AllEvents, 1);
        const qint64 now = clock.elapsed();
        m.stallMs = qMax(m.stallMs, double(now - last));
        last = now;
        peakRss = qMax(peakRss, ResidentKiB());
    }
    m.ms = clock.elapsed();
    m.rssGrowthMiB = (peakRss - startRss) / 1024.0;
    return m;
}

Measure ReaderBaseline(const QStringList& paths)
{
    auto decode = [](const QString& path) {
        QImageReader reader(path);
        reader.setScaledSize(THUMBNAIL);
        return reader.read();
    };
    QFuture<QImage> future = QtConcurrent::mapped(paths, std::function<QImage(const QString&)>(decode));
    const Measure m = Drive([&] { return future.isFinished(); });
    future = QFuture<QImage>();
    return m;
}

std::map<int, Measure>& Baselines()
{
    static std::map<int, Measure> baselines;
    return baselines;
}

// The host's grid: a key image and four bands on a view.
struct PhotoGrid
{
    explicit PhotoGrid(const QStringList& paths)
    {
        view.resize(1600, 1000);
        const ERegion bands[] = {ERegion_Top, ERegion_Bottom, ERegion_Left, ERegion_Right};
        for (int i = 0; i < paths.size(); ++i) {
            auto* item = new GraphicsPhotoItem;
            item->resize(150, 100);
            view.scene()->addItem(item);
            item->SetImageUrl(paths[i]);
            item->SetThumbnailSize(1, THUMBNAIL);
            layout.AppendItem(*item, i == 0 ? ERegion_Center : bands[i % 4]);
            items.push_back(item);
        }
        layout.SetBoundsRect(QRectF(0, 0, 1600, 1000));
        layout.SetPileRect(QRectF(20, 900, 60, 40));
        layout.SetKeyImageMode(false);
    }
    void Show()
    {
        for (GraphicsPhotoItem* item : items)
            item->ShowThumbnail(1);
        QPoint unused;
        layout.GenerateLayout(unused);
        view.show();
    }
    bool AllShown() const
    {
        for (const GraphicsPhotoItem* item : items) {
            if (!item->Ready())
                return false;
        }
        return true;
    }
    // Declared after the view, so destroyed before it: it holds plain pointers to its items.
    GraphicsView view;
    PlanGridLayout layout;
    std::vector<GraphicsPhotoItem*> items;
};

void BM_ReaderScaledDecode(benchmark::State& state)
{
    App();
    const QStringList paths = Photos(int(state.range(0)));
    for (auto _ : state) {
        const Measure m = ReaderBaseline(paths);
        Baselines()[int(state.range(0))] = m;
        state.counters["all_decoded_ms"] = m.ms;
        state.counters["longest_gui_gap_ms"] = m.stallMs;
        state.counters["rss_growth_mib"] = m.rssGrowthMiB;
    }
}
BENCHMARK(BM_ReaderScaledDecode)->Arg(250)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PhotoGridThumbnails(benchmark::State& state)
{
    App();
    const int count = int(state.range(0));
    const QStringList paths = Photos(count);
    if (!Baselines().count(count))
        Baselines()[count] = ReaderBaseline(paths);
    const Measure& base = Baselines()[count];
    for (auto _ : state) {
        auto grid = std::make_unique<PhotoGrid>(paths);
        grid->Show();
        const Measure m = Drive([&] { return grid->AllShown(); });
        const Measure settle = Drive([&] { return !grid->layout.IsAnimating(); });
        state.counters["all_shown_ms"] = m.ms;
        state.counters["layout_settled_ms"] = m.ms + settle.ms;
        state.counters["longest_gui_gap_ms"] = m.stallMs;
        state.counters["rss_growth_mib"] = m.rssGrowthMiB;
        state.counters["time_ratio"] = base.ms > 0 ? m.ms / base.ms : 0;
        state.counters["gap_ratio"] = base.stallMs > 0 ? m.stallMs / base.stallMs : 0;
        state.counters["rss_ratio"] = base.rssGrowthMiB > 0 ? m.rssGrowthMiB / base.rssGrowthMiB : 0;
        grid.reset();
        QThreadPool::globalInstance()->waitForDone();
    }
}
BENCHMARK(BM_PhotoGridThumbnails)->Arg(250)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PhotoGridDestroyedMidLoad(benchmark::State& state)
{
    App();
    const QStringList paths = Photos(int(state.range(0)));
    for (auto _ : state) {
        auto grid = std::make_unique<PhotoGrid>(paths);
        grid->Show();
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QElapsedTimer clock;
        clock.start();
        grid.reset();
        state.counters["destroy_ms"] = clock.elapsed();
        QThreadPool::globalInstance()->waitForDone();
        state.counters["destroy_and_drain_ms"] = clock.elapsed();
    }
}
BENCHMARK(BM_PhotoGridDestroyedMidLoad)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
