// Validation of 24 rendered views through the stitching adapter against the bare
// structure-from-motion commands on the same photos; "ratio" is adapter time / bare time.

#include "bench/engines/RenderedViews.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace {

using RenderedViews::kBin;
using RenderedViews::Run;

// The views as JPEG files with their list, once per process.
bool PrepareViews(const QString& folder, QStringList& names)
{
    QFile list(QDir(folder).filePath("images.txt"));
    if (!RenderedViews::Render(folder, 24, 240, 180, names) || !list.open(QIODevice::WriteOnly))
        return false;
    for (const QString& name : names)
        list.write(name.toUtf8() + '\n');
    return QFile::copy(kBin + "/binTessarak/indexer.txt", QDir(folder).filePath("indexer.txt"));
}

void ValidationThroughTheAdapter(benchmark::State& state)
{
    RenderedViews::EnsureApplication();
    QTemporaryDir images;
    QStringList names;
    if (!QFileInfo("/usr/bin/colmap").isExecutable() || !PrepareViews(images.path(), names)) {
        state.SkipWithError("needs /usr/bin/colmap and python3-numpy");
        return;
    }
    double adapter = 0, bare = 0;
    for (auto _ : state) {
        QTemporaryDir work;
        QElapsedTimer timer;
        timer.start();
        const bool stitched = Run(kBin + "/binTessarak/Tessarak.exe",
                                  {"--stitch", kBin + "/binTessarak/stitch.txt", "--ifile", "images.txt", "--output",
                                   work.filePath("stitch.tki"), "--stats", work.filePath("stats.log"), ">>",
                                   work.filePath("stitch.log")},
                                  images.path());
        adapter = timer.nsecsElapsed() / 1e9;
        timer.restart();
        const QString db = work.filePath("bare.db");
        QDir().mkpath(work.filePath("sparse"));
        const bool direct =
            Run("/usr/bin/colmap",
                {"feature_extractor", "--database_path", db, "--image_path", images.path(), "--image_list_path",
                 images.filePath("images.txt"), "--ImageReader.single_camera", "1", "--SiftExtraction.use_gpu", "0",
                 "--SiftExtraction.max_image_size", "1000", "--SiftExtraction.max_num_features", "2048"},
                work.path())
            && Run("/usr/bin/colmap", {"exhaustive_matcher", "--database_path", db, "--SiftMatching.use_gpu", "0"},
                   work.path())
            && Run("/usr/bin/colmap",
                   {"mapper", "--database_path", db, "--image_path", images.path(), "--output_path",
                    work.filePath("sparse"), "--Mapper.min_model_size", "3", "--Mapper.init_min_num_inliers", "50"},
                   work.path());
        bare = timer.nsecsElapsed() / 1e9;
        if (!stitched || !direct) {
            state.SkipWithError("a run failed");
            return;
        }
    }
    state.counters["adapter_s"] = adapter;
    state.counters["bare_s"] = bare;
    state.counters["ratio"] = bare > 0 ? adapter / bare : 0;
}
BENCHMARK(ValidationThroughTheAdapter)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
