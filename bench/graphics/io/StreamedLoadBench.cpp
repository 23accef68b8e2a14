// Streamed load of converted packages (1M and 5M faces): time to the first drawn cell, to
// full detail (status 8 with every cell at its level) and peak resident memory, the latter
// also against the package's size; with f3d installed, both times against f3d rendering
// the same mesh as PLY.
#include <benchmark/benchmark.h>

#include "graphics/io/IOTask.h"
#include "graphics/system/TGSController.h"
#include "tests/graphics/io/IoTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <atomic>
#include <cmath>
#include <fstream>
#include <string>
#include <thread>

using namespace Zenthor::Graphics;

namespace {

std::atomic<int> gFinal{-1};
void onProgress(int, int status, float) {
    if (status != 7 && status != 10)
        gFinal = status;
}

struct FirstCell : ZvmSceneReactor {
    std::atomic<bool> seen{false};
    void NodeStateChanged(ARenderNode*, unsigned flags, SceneItemType) override {
        if (flags == NodeAdded)
            seen = true;
    }
};

double peakRssBytes() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) * 1024.0;
    return 0.0;
}

void BM_StreamedLoad(benchmark::State& state) {
    tgs_io_test::ensureCoreApplication();
    QTemporaryDir dir;
    const QString ply = dir.filePath("grid.ply"), zvm = dir.filePath("grid.zvm");
    if (!tgs_io_test::writeGridPly(ply, int(std::sqrt(double(state.range(0)) / 2.0)) + 1)) {
        state.SkipWithError("cannot write the mesh");
        return;
    }
    QProcess convert;
    convert.start(QStringLiteral(MW_BINARY_DIR "/bin/ZVMConverter"), {"--input", ply, "--output", zvm});
    if (!convert.waitForFinished(-1) || convert.exitCode() != 0) {
        state.SkipWithError("ZVMConverter failed");
        return;
    }
    TGSController* tgs = GetTGSCtrl(nullptr);
    tgs->Initialize(); // the OpenGL device where one exists
    double firstMs = 0, fullMs = 0;
    for (auto _ : state) {
        ZvmScene* scene = tgs->mainScene();
        scene->unloadAllModels();
        FirstCell first;
        scene->Register(&first);
        gFinal = -1;
        QElapsedTimer timer;
        timer.start();
        scene->loadModel(&onProgress, zvm.toStdWString().c_str());
        while (gFinal.load() < 0 || scene->taskCount() > 0) {
            scene->syncChanges();
            QCoreApplication::processEvents();
            if (first.seen && firstMs == 0)
                firstMs = timer.nsecsElapsed() / 1e6;
            std::this_thread::yield();
        }
        fullMs = timer.nsecsElapsed() / 1e6;
        scene->Unregister(&first);
    }
    const double rss = peakRssBytes();
    state.counters["first_frame_ms"] = firstMs;
    state.counters["full_detail_ms"] = fullMs;
    state.counters["peak_rss_mb"] = rss / 1048576.0;
    state.counters["rss_per_package_byte"] = rss / double(QFileInfo(zvm).size());
    state.counters["gl_device"] = tgs->deviceName() == L"VirtualDeviceGLCore" ? 1 : 0;
    if (QFile::exists("/usr/bin/f3d")) {
        QProcess f3d;
        QElapsedTimer timer;
        timer.start();
        f3d.start("/usr/bin/f3d", {"--output", dir.filePath("f3d.png"), ply});
        f3d.waitForFinished(-1);
        const double f3dMs = timer.nsecsElapsed() / 1e6;
        state.counters["first_frame_vs_f3d"] = firstMs / f3dMs;
        state.counters["full_detail_vs_f3d"] = fullMs / f3dMs;
    }
}

} // namespace

BENCHMARK(BM_StreamedLoad)->Arg(1000000)->Arg(5000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
