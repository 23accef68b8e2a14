// Validation of 24 rendered views through the stitching adapter against the bare
// structure-from-motion commands on the same photos; "ratio" is adapter time / bare time.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace {

const QString kBin = QStringLiteral(MW_BINARY_DIR "/bin");

bool Run(const QString& program, const QStringList& arguments, const QString& cwd)
{
    QProcess process;
    process.setWorkingDirectory(cwd);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The views as JPEG files with their list, once per process.
bool PrepareViews(const QString& folder, QStringList& names)
{
    if (!Run(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral(MW_SOURCE_DIR "/tests/platform/localengines/render_views.py"), folder, "24", "240", "180"},
             folder))
        return false;
    QFile list(QDir(folder).filePath("images.txt"));
    if (!list.open(QIODevice::WriteOnly))
        return false;
    for (const QString& view : QDir(folder).entryList({"*.ppm"}, QDir::Files, QDir::Name)) {
        const QString name = QFileInfo(view).completeBaseName() + ".jpg";
        if (!QImage(QDir(folder).filePath(view)).save(QDir(folder).filePath(name), "JPG", 92))
            return false;
        QFile::remove(QDir(folder).filePath(view));
        list.write(name.toUtf8() + '\n');
        names << name;
    }
    return QFile::copy(kBin + "/binTessarak/indexer.txt", QDir(folder).filePath("indexer.txt"));
}

void ValidationThroughTheAdapter(benchmark::State& state)
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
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
