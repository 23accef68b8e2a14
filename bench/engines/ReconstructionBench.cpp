// Local reconstruction of rendered views by the calibration and reconstruction adapters, beside
// the bare structure-from-motion commands on the same photos: 40 views at 800 x 600 (Draft and
// Best), and with MW_BENCH_LARGE_SET=1 also 100 views at 1600 x 1200 (Best; about ten minutes on
// five processors, two thirds of the whole table, so the table leaves it out unless asked). Counters: wall seconds of each, Best / bare, Draft /
// Best and Draft / bare, and the peak resident size of each run's processes together (MB). Each
// figure is also printed to stderr as soon as it is known, since the large set runs for many minutes.
// The threads are the processors the benchmark may run on (taskset), as the adapters take them.
// With RECONSTRUCTION_BENCH_LOG naming a file, the adapters' timed log lines are added to it.

#include "app/libcreatespace/localreconstruct.h"
#include "bench/engines/RenderedViews.h"
#include "engines/EngineCommon.h"
#include "enginelink/ReconstructTransaction.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

namespace LR = Quarvel::Veskaro::Create::LocalReconstruct;

using RenderedViews::kBin;
using RenderedViews::Run;

bool PrepareViews(const QString& folder, int count, int width, int height)
{
    QStringList names;
    if (!RenderedViews::Render(folder, count, width, height, names))
        return false;
    QFile list(QDir(folder).filePath("Set.txt"));
    QFile nameList(QDir(folder).filePath("names.txt"));
    if (!list.open(QIODevice::WriteOnly) || !nameList.open(QIODevice::WriteOnly))
        return false;
    for (const QString& name : names) {
        list.write(QDir(folder).filePath(name).toUtf8() + '\n');
        nameList.write(name.toUtf8() + '\n');
    }
    return true;
}

struct Figures
{
    double seconds = -1; // negative when a program failed
    double peakMb = 0;
};

void Report(const char* what, int views, const Figures& figures)
{
    std::fprintf(stderr, "%d views, %s: %.1f s, peak %.0f MB\n", views, what, figures.seconds, figures.peakMb);
}

// Calibration and reconstruction at the quality.
Figures Reconstruct(const QString& folder, int quality)
{
    Figures figures;
    QTemporaryDir work;
    const QString temp = work.filePath("temp");
    QDir().mkpath(temp);
    QFile transaction(work.filePath("Set.zvt"));
    if (!transaction.open(QIODevice::WriteOnly))
        return figures;
    transaction.write(LocalEngines::TransactionDocument(QStringLiteral("Set"), quality, LR::OUTPUT_OBJ_FILE_NAME).toUtf8());
    transaction.close();
    const QString log = qEnvironmentVariable("RECONSTRUCTION_BENCH_LOG");
    qint64 peak = 0;
    QElapsedTimer timer;
    timer.start();
    const bool ok = Run(kBin + "/plintra/PlintraBatch.exe",
                        {"--stitch", "stitch.txt", "--ifile", QDir(folder).filePath("Set.txt"), "--stats",
                         work.filePath("Set_stat.txt"), "--output", work.filePath("Set.tki"), "--use-tessarak", "--flat"},
                        kBin + "/plintra", &peak, log)
                    && Run(kBin + "/plintra/Mesh-bin/zvEngine.exe",
                           {"--temp", temp, "--bin", kBin + "/plintra/Mesh-bin", work.filePath("Set.zvt")},
                           kBin + "/plintra/Mesh-bin", &peak, log)
                    && QFileInfo(QDir(temp).filePath("tex.obj")).isFile();
    if (ok)
        figures.seconds = timer.nsecsElapsed() / 1e9;
    figures.peakMb = peak / 1048576.0;
    return figures;
}

// The bare sparse chain: features, every pair matched, the mapper.
Figures BareSparse(const QString& images)
{
    Figures figures;
    QTemporaryDir work;
    const QString db = work.filePath("bare.db");
    QDir().mkpath(work.filePath("sparse"));
    const QString threads = QString::number(LocalEngines::ThreadLimit());
    qint64 peak = 0;
    QElapsedTimer timer;
    timer.start();
    const bool ok =
        Run("/usr/bin/colmap",
            {"feature_extractor", "--database_path", db, "--image_path", images, "--image_list_path",
             QDir(images).filePath("names.txt"), "--SiftExtraction.use_gpu", "0", "--SiftExtraction.num_threads", threads},
            work.path(), &peak)
        && Run("/usr/bin/colmap",
               {"exhaustive_matcher", "--database_path", db, "--SiftMatching.use_gpu", "0", "--SiftMatching.num_threads",
                threads},
               work.path(), &peak)
        && Run("/usr/bin/colmap",
               {"mapper", "--database_path", db, "--image_path", images, "--output_path", work.filePath("sparse"),
                "--Mapper.num_threads", threads},
               work.path(), &peak);
    if (ok)
        figures.seconds = timer.nsecsElapsed() / 1e9;
    figures.peakMb = peak / 1048576.0;
    return figures;
}

// Arguments: views, width, height, whether Draft runs too.
void ReconstructionThroughTheAdapters(benchmark::State& state)
{
    RenderedViews::EnsureApplication();
    const int views = int(state.range(0));
    const bool withDraft = state.range(3) != 0;
    QTemporaryDir images;
    if (!QFileInfo("/usr/bin/colmap").isExecutable()
        || !PrepareViews(images.path(), views, int(state.range(1)), int(state.range(2)))) {
        state.SkipWithError("needs /usr/bin/colmap and python3-numpy");
        return;
    }
    std::fprintf(stderr, "%d views rendered; %d thread(s)\n", views, LocalEngines::ThreadLimit());
    Figures bare, draft, best;
    for (auto _ : state) {
        best = Reconstruct(images.path(), 8);
        Report("Best", views, best);
        if (withDraft) {
            draft = Reconstruct(images.path(), 7);
            Report("Draft", views, draft);
        }
        bare = BareSparse(images.path());
        Report("bare sparse", views, bare);
        if (bare.seconds < 0 || best.seconds < 0 || (withDraft && draft.seconds < 0)) {
            state.SkipWithError("a run failed");
            return;
        }
    }
    state.counters["threads"] = LocalEngines::ThreadLimit();
    state.counters["bare_s"] = bare.seconds;
    state.counters["bare_peak_mb"] = bare.peakMb;
    state.counters["best_s"] = best.seconds;
    state.counters["best_peak_mb"] = best.peakMb;
    state.counters["best_over_bare"] = best.seconds / bare.seconds;
    if (withDraft) {
        state.counters["draft_s"] = draft.seconds;
        state.counters["draft_peak_mb"] = draft.peakMb;
        state.counters["draft_over_best"] = draft.seconds / best.seconds;
        state.counters["draft_over_bare"] = draft.seconds / bare.seconds;
    }
}
void Sets(benchmark::internal::Benchmark* b)
{
    b->Args({40, 800, 600, 1});
    const QByteArray large = qgetenv("MW_BENCH_LARGE_SET");
    if (!large.isEmpty() && large != "0")
        b->Args({100, 1600, 1200, 0});
}

BENCHMARK(ReconstructionThroughTheAdapters)
    ->ArgNames({"views", "width", "height", "draft"})
    ->Apply(Sets)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
