// A project package of 1,000 shots with 200 MB of scans (MW_BENCH_ZVP_MB to change the size)
// loaded by the package loader, against "unzip -q -o" of the same package into an empty
// folder. Compare BM_ZvpLoad with BM_UnzipCommand.
#include "app/libappcore/LoaderZvp.h"
#include "app/libappcore/ScanSceneData.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

using namespace Quarvel::Halvestra::Tarnquist::Application;

namespace {

struct Package {
    QTemporaryDir dir;
    QString path;
    bool ok = false;
};

Package& SharedPackage()
{
    static Package p;
    static bool built = false;
    if (!built) {
        built = true;
        p.path = p.dir.filePath("site.zvp");
        const int megabytes = qEnvironmentVariableIsSet("MW_BENCH_ZVP_MB") ? qEnvironmentVariableIntValue("MW_BENCH_ZVP_MB") : 200;
        QProcess python;
        python.start("/usr/bin/python3",
                     {"-c",
                      "import os, sys, zipfile\n"
                      "shots, total = 1000, int(sys.argv[2]) * 1024 * 1024\n"
                      "xml = ['<Scan><Project>'] + ['<ShotInfo id=\"%d\" PCPid=\"p%d\" path=\"s%d.zvs\" name=\"s%d\"/>' % (i, i, i, i) for i in range(shots)] + ['</Project></Scan>']\n"
                      "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:\n"
                      "    z.writestr('project.xml', ''.join(xml))\n"
                      "    for i in range(shots): z.writestr('s%d.zvs' % i, os.urandom(total // shots))\n",
                      p.path, QString::number(megabytes)});
        p.ok = python.waitForFinished(600000) && python.exitCode() == 0;
    }
    return p;
}

void BM_ZvpLoad(benchmark::State& state)
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    Package& package = SharedPackage();
    if (!package.ok) {
        state.SkipWithError("could not build the package");
        return;
    }
    LoaderZvp loader;
    for (auto _ : state) {
        std::shared_ptr<ISceneData> scene = loader.Load(package.path);
        if (!scene) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(scene);
    }
}
BENCHMARK(BM_ZvpLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UnzipCommand(benchmark::State& state)
{
    Package& package = SharedPackage();
    if (!package.ok) {
        state.SkipWithError("could not build the package");
        return;
    }
    for (auto _ : state) {
        QTemporaryDir out;
        QProcess unzip;
        unzip.start("unzip", {"-q", "-o", package.path, "-d", out.path()});
        if (!unzip.waitForFinished(600000) || unzip.exitCode() != 0) state.SkipWithError("unzip failed");
    }
}
BENCHMARK(BM_UnzipCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
