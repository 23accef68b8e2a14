// Streamed load of converted packages (1M and 5M faces): time to the first drawn cell, to
// full detail (status 8 with every cell at its level) and peak resident memory, the latter
// also against the package's size; with f3d installed, both times against f3d rendering
// the same mesh as PLY.
#include <benchmark/benchmark.h>

#include "graphics/io/IOTask.h"
#include "graphics/system/TGSController.h"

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

bool writeGrid(const QString& path, long faces) {
    const int n = int(std::sqrt(double(faces) / 2.0)) + 1;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QTextStream out(&file);
    out << "ply\nformat ascii 1.0\nelement vertex " << n * n << "\nproperty float x\nproperty float y\nproperty float z\n"
        << "element face " << 2 * (n - 1) * (n - 1) << "\nproperty list uchar int vertex_indices\nend_header\n";
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            out << i << ' ' << j << ' ' << 3.0 * std::sin(i / 11.0) * std::cos(j / 13.0) << '\n';
    for (int j = 0; j + 1 < n; ++j)
        for (int i = 0; i + 1 < n; ++i) {
            const int a = j * n + i, b = a + 1, c = a + n, d = c + 1;
            out << "3 " << a << ' ' << b << ' ' << d << "\n3 " << a << ' ' << d << ' ' << c << '\n';
        }
    return true;
}

void BM_StreamedLoad(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    QTemporaryDir dir;
    const QString ply = dir.filePath("grid.ply"), zvm = dir.filePath("grid.zvm");
    if (!writeGrid(ply, state.range(0))) {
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
