// Local reconstruction of 40 rendered views at 800 x 600 by the calibration and reconstruction
// adapters, Draft and Best, beside the bare structure-from-motion commands on the same photos.
// Counters: wall seconds of each, Best / bare and Draft / Best, and the largest resident size of
// any program started (MB).

#include "app/libcreatespace/localreconstruct.h"
#include "bench/engines/RenderedViews.h"
#include "enginelink/ReconstructTransaction.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

namespace {

namespace LR = Quarvel::Veskaro::Create::LocalReconstruct;

using RenderedViews::kBin;
using RenderedViews::Run;

bool PrepareViews(const QString& folder)
{
    QStringList names;
    if (!RenderedViews::Render(folder, 40, 800, 600, names))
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

// Calibration and reconstruction at the quality; wall seconds, negative when a program failed.
double Reconstruct(const QString& folder, int quality)
{
    QTemporaryDir work;
    const QString temp = work.filePath("temp");
    QDir().mkpath(temp);
    QFile transaction(work.filePath("Set.zvt"));
    if (!transaction.open(QIODevice::WriteOnly))
        return -1;
    transaction.write(LocalEngines::TransactionDocument(QStringLiteral("Set"), quality, LR::OUTPUT_OBJ_FILE_NAME).toUtf8());
    transaction.close();
    QElapsedTimer timer;
    timer.start();
    const bool ok = Run(kBin + "/plintra/PlintraBatch.exe",
                        {"--stitch", "stitch.txt", "--ifile", QDir(folder).filePath("Set.txt"), "--stats",
                         work.filePath("Set_stat.txt"), "--output", work.filePath("Set.tki"), "--use-tessarak", "--flat"},
                        kBin + "/plintra")
                    && Run(kBin + "/plintra/Mesh-bin/zvEngine.exe",
                           {"--temp", temp, "--bin", kBin + "/plintra/Mesh-bin", work.filePath("Set.zvt")},
                           kBin + "/plintra/Mesh-bin")
                    && QFileInfo(QDir(temp).filePath("tex.obj")).isFile();
    return ok ? timer.nsecsElapsed() / 1e9 : -1;
}

void ReconstructionThroughTheAdapters(benchmark::State& state)
{
    RenderedViews::EnsureApplication();
    QTemporaryDir images;
    if (!QFileInfo("/usr/bin/colmap").isExecutable() || !PrepareViews(images.path())) {
        state.SkipWithError("needs /usr/bin/colmap and python3-numpy");
        return;
    }
    double bare = 0, draft = 0, best = 0;
    for (auto _ : state) {
        QTemporaryDir work;
        QElapsedTimer timer;
        timer.start();
        const QString db = work.filePath("bare.db");
        QDir().mkpath(work.filePath("sparse"));
        // The same thread limit as the adapters take from OMP_NUM_THREADS.
        const QString threads = qEnvironmentVariable("OMP_NUM_THREADS", QStringLiteral("-1"));
        const bool direct =
            Run("/usr/bin/colmap",
                {"feature_extractor", "--database_path", db, "--image_path", images.path(), "--image_list_path",
                 images.filePath("names.txt"), "--SiftExtraction.use_gpu", "0", "--SiftExtraction.num_threads", threads},
                work.path())
            && Run("/usr/bin/colmap",
                   {"exhaustive_matcher", "--database_path", db, "--SiftMatching.use_gpu", "0", "--SiftMatching.num_threads",
                    threads},
                   work.path())
            && Run("/usr/bin/colmap",
                   {"mapper", "--database_path", db, "--image_path", images.path(), "--output_path", work.filePath("sparse"),
                    "--Mapper.num_threads", threads},
                   work.path());
        bare = timer.nsecsElapsed() / 1e9;
        draft = Reconstruct(images.path(), 7);
        best = Reconstruct(images.path(), 8);
        if (!direct || draft < 0 || best < 0) {
            state.SkipWithError("a run failed");
            return;
        }
    }
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    state.counters["bare_s"] = bare;
    state.counters["draft_s"] = draft;
    state.counters["best_s"] = best;
    state.counters["best_over_bare"] = bare > 0 ? best / bare : 0;
    state.counters["draft_over_best"] = best > 0 ? draft / best : 0;
    state.counters["peak_mb"] = usage.ru_maxrss / 1024.0;
}
BENCHMARK(ReconstructionThroughTheAdapters)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
