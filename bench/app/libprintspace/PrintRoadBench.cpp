// The print road of a closed torus of PRINT_BENCH_FACES faces (1M unless set), scaled to fill
// the Cindora bed, at 50 um with hollowing and infill: seconds from Print to PrintComplete(),
// the slicing and packing shares, the worst lateness of a 10 ms GUI timer (overall, while the
// slicer runs and while the job is packed), and the packing
// against the archiver run alone on the same folder (pack_ratio above 1 is slower). Then an
// STL job of the same model against Open3D's binary writer (stl_ratio).
#include "tests/app/libviewkit/MeshGraphicsViewFixture.h"

#include "graphics/tools/XCindoraPrintTool.h"

#include "printactionwidget.h"
#include "printsettingsflyout.h"
#include "wsapp3dp.h"
#include "wshost3dp.h"

#include "app/libuiresources/Styles.h"
#include "app/libviewkit/taskdialog.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include <benchmark/benchmark.h>

using namespace CanvasTest;
namespace PS = vsko::printspace;
using WS = Zenthor::Objects::ZvmBasicString<wchar_t>;

namespace {

// The print tool's application folder and the save question are set through seams of the
// testing-aids build only.
#ifdef MW_TEST_AIDS
const char* const kCatalogue = R"(<?xml version="1.0"?>
<printer_list>
  <printer><make>Acme</make><name>P 1</name><bed_size><x>100</x><y>200</y><z>50</z></bed_size></printer>
  <printer><make>Quarvel</make><name>Cindora</name><bed_size><x>64</x><y>40</y><z>100</z></bed_size></printer>
</printer_list>)";

int Faces()
{
    const int n = qEnvironmentVariableIntValue("PRINT_BENCH_FACES");
    return n > 0 ? n : 1000000;
}

// A closed torus in [1, 7]^3 of about `faces` triangles.
G::RegionTest::MeshSpec Torus(int faces)
{
    const int around = std::max(8, int(std::sqrt(faces)));
    const int tube = std::max(4, faces / (2 * around));
    G::RegionTest::MeshSpec spec;
    const double R = 2.0, r = 0.9, pi = 3.14159265358979;
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < tube; ++j) {
            const double u = 2 * pi * i / around, v = 2 * pi * j / tube;
            spec.xyz.push_back(float(4 + (R + r * std::cos(v)) * std::cos(u)));
            spec.xyz.push_back(float(4 + (R + r * std::cos(v)) * std::sin(u)));
            spec.xyz.push_back(float(4 + r * std::sin(v)));
        }
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < tube; ++j) {
            const unsigned a = i * tube + j, b = ((i + 1) % around) * tube + j;
            const unsigned c = ((i + 1) % around) * tube + (j + 1) % tube, d = i * tube + (j + 1) % tube;
            spec.tris.insert(spec.tris.end(), {a, b, c, a, c, d});
        }
    return spec;
}

bool Run(const QString& program, const QStringList& args, const QString& folder = {}, QByteArray* out = nullptr)
{
    QProcess process;
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, args);
    const bool ok = process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (out)
        *out = process.readAllStandardOutput();
    return ok;
}

struct PrintBench : CanvasFixture {
    QTemporaryDir app, settingsDir, out;
    std::unique_ptr<QWidget> parent;
    std::unique_ptr<PS::WSApp3dp> plugin;
    PS::WSHost3dp* host = nullptr;
    QString answer;
    QStringList errors;

    void TestBody() override {}
    void SetUp() override
    {
        CanvasFixture::SetUp();
        G::XCindoraPrintTool::SetApplicationFolder(app.path());
        std::ofstream((app.path() + "/printers.xml").toStdString()) << kCatalogue;
        // The infill lattice the application installs beside the catalogue: 2 px walls every 16 px.
        QImage lattice(64, 64, QImage::Format_RGB32);
        lattice.fill(Qt::black);
        for (int i = 0; i < 64; ++i)
            for (int j = 0; j < 64; ++j)
                if (i % 16 < 2 || j % 16 < 2)
                    lattice.setPixel(i, j, qRgb(255, 255, 255));
        lattice.save(app.filePath("infill_Pattern.png"));
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
        PS::WSHost3dp::SetFileChooser([this](QWidget*, const QString&, const QString&, const QString&) { return answer; });
        VK::TaskDialog::SetRunFunction([this](VK::TaskDialog& dialog) {
            errors << dialog.Title();
            return 0;
        });
        loadModel(Torus(Faces()));
        parent.reset(new QWidget);
        parent->resize(800, 600);
        plugin.reset(new PS::WSApp3dp);
        plugin->Initialize(parent.get());
        host = static_cast<PS::WSHost3dp*>(plugin->GetWorkspaceWidget());
        host->SetMeshGraphicsView(view.get());
        host->Init();
    }
    void TearDown() override
    {
        if (plugin)
            plugin->OnTransitionOut();
        plugin.reset();
        parent.reset();
        PS::WSHost3dp::SetFileChooser(nullptr);
        VK::TaskDialog::SetRunFunction(nullptr);
        CanvasFixture::TearDown();
    }
    void select(const QString& make, const QString& name)
    {
        host->GetSettingsFlyout()->SelectPrinterMake(make);
        host->GetSettingsFlyout()->SelectPrinter(name);
        host->OnPrinterChanged();
    }

    // Print and wait for PrintComplete(); the 10 ms timer records its worst lateness, a watcher
    // thread the moment the slicer's thread has finished (packing follows on the GUI thread).
    struct Road {
        bool ok = false;
        double total = 0, slicing = 0, stall = 0;
        // The worst lateness while the slicer's thread ran, and after it (packing).
        double slicingStall = 0, packingStall = 0;
        // When the worst stall began, in seconds after Print.
        double stallAt = 0;
    };
    Road print(const QString& path)
    {
        Road road;
        answer = path;
        errors.clear();
        bool complete = false;
        QMetaObject::Connection done = QObject::connect(host, &PS::WSHost3dp::PrintComplete, [&] { complete = true; });
        QElapsedTimer clock, tick;
        qint64 last = 0, worst = 0, worstSlicing = 0, worstPacking = 0, worstAt = 0;
        std::atomic<qint64> sliced{-1};
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            const qint64 now = tick.nsecsElapsed();
            const qint64 late = now - last - 10000000;
            worst = std::max(worst, late);
            // A late tick that came before the slicer's end belongs to slicing.
            const qint64 end = sliced;
            qint64& phase = (end < 0 || now <= end) ? worstSlicing : worstPacking;
            phase = std::max(phase, late);
            if (late >= worst)
                worstAt = last;
            last = now;
        });
        clock.start();
        tick.start();
        timer.start(10);
        host->OnPrint();
        std::thread watcher([&] {
            while (host->IsSaving())
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            sliced = clock.nsecsElapsed();
        });
        while (!complete)
            syncUntil([&] { return complete; }, 3600000);
        road.total = clock.nsecsElapsed() / 1e9;
        // The tick that the end of the road held back, so that the packing's wait counts too.
        const qint64 ended = tick.nsecsElapsed();
        syncUntil([&] { return last >= ended; }, 10000);
        watcher.join();
        timer.stop();
        QObject::disconnect(done);
        road.ok = errors.isEmpty() && QFileInfo(path).size() > 0;
        road.slicing = (sliced < 0 ? road.total : std::min(road.total, sliced / 1e9));
        road.stall = worst / 1e6;
        road.slicingStall = worstSlicing / 1e6;
        road.packingStall = worstPacking / 1e6;
        road.stallAt = worstAt / 1e9;
        return road;
    }
};

PrintBench* Fixture()
{
    static PrintBench* fixture = [] {
        auto* f = new PrintBench;
        f->SetUp();
        return f;
    }();
    return fixture;
}
#endif // MW_TEST_AIDS

void BM_ResinPrintRoad(benchmark::State& state)
{
#ifndef MW_TEST_AIDS
    state.SkipWithError("built without MW_TEST_AIDS: the print road cannot be driven");
#else
    PrintBench& f = *Fixture();
    f.select("Quarvel", "Cindora");
    f.host->GetActionWidget()->ScaleToMaximum();
    f.host->GetActionWidget()->AlignToBedCenter();
    f.host->GetSettingsFlyout()->SetLayerThickness(50);
    f.host->GetSettingsFlyout()->SetHollowThicknessInMM(2.0);
    f.host->GetSettingsFlyout()->SetGenerateInfill(true);
    PrintBench::Road road;
    double alone = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString job = dir.filePath("job.tar.gz");
        road = f.print(job);
        if (!road.ok) {
            state.SkipWithError(("print failed: " + f.errors.join(' ')).toStdString().c_str());
            return;
        }
        state.SetIterationTime(road.total);
        // The same folder again, packed by the archiver alone.
        QTemporaryDir unpacked;
        Run("bsdtar", {"-xzf", job}, unpacked.path());
        QElapsedTimer clock;
        clock.start();
        if (!Run("bsdtar", {"-czf", dir.filePath("alone.tar.gz"), "."}, unpacked.path())) {
            state.SkipWithError("bsdtar failed");
            return;
        }
        alone = clock.nsecsElapsed() / 1e9;
    }
    const double packing = road.total - road.slicing;
    state.counters["faces"] = Faces();
    state.counters["total_s"] = road.total;
    state.counters["slicing_s"] = road.slicing;
    state.counters["packing_s"] = packing;
    state.counters["slicing_share"] = road.slicing / road.total;
    state.counters["packing_share"] = packing / road.total;
    state.counters["worst_stall_ms"] = road.stall;
    state.counters["slicing_stall_ms"] = road.slicingStall;
    state.counters["packing_stall_ms"] = road.packingStall;
    state.counters["worst_stall_at_s"] = road.stallAt;
    state.counters["bsdtar_alone_s"] = alone;
    state.counters["pack_ratio"] = alone > 0 ? packing / alone : 0;
#endif
}

void BM_StlJob(benchmark::State& state)
{
#ifndef MW_TEST_AIDS
    state.SkipWithError("built without MW_TEST_AIDS: the print road cannot be driven");
#else
    PrintBench& f = *Fixture();
    f.select("Acme", "P 1");
    PrintBench::Road road;
    double open3d = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString stl = dir.filePath("model.stl");
        road = f.print(stl);
        if (!road.ok) {
            state.SkipWithError("STL job failed");
            return;
        }
        state.SetIterationTime(road.total);
        // Open3D reads the job's mesh and times only its binary write of it.
        QByteArray seconds;
        const char* script =
            "import sys, time, open3d as o3d\n"
            "m = o3d.io.read_triangle_mesh(sys.argv[1])\n"
            "m.compute_triangle_normals()\n"
            "t = time.perf_counter()\n"
            "ok = o3d.io.write_triangle_mesh(sys.argv[2], m, write_ascii=False)\n"
            "print(time.perf_counter() - t if ok else -1)\n";
        if (!Run("/usr/bin/python3", {"-c", script, stl, dir.filePath("open3d.stl")}, {}, &seconds) ||
            seconds.trimmed().toDouble() <= 0) {
            state.SkipWithError("open3d failed");
            return;
        }
        open3d = seconds.trimmed().toDouble();
    }
    state.counters["faces"] = Faces();
    state.counters["stl_job_s"] = road.total;
    state.counters["worst_stall_ms"] = road.stall;
    state.counters["open3d_s"] = open3d;
    state.counters["stl_ratio"] = road.total / open3d;
#endif
}

BENCHMARK(BM_ResinPrintRoad)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_StlJob)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int qtArgc = 1;
    static char name[] = "printspace-bench";
    static char* qtArgv[] = {name, nullptr};
    QApplication application(qtArgc, qtArgv);
    Quarvel::Halvestra::Tarnquist::Application::Resource::Styles::Instance()->Init(QStringLiteral("Arial"), 0);
    G::TGSController::SetToolsControllerFactory([](G::ZvmScene* scene) -> G::IToolsController* {
        HookedToolsController::instance = new HookedToolsController(scene);
        return HookedToolsController::instance;
    });
    G::TGSController* tgs = GetTGSCtrl(nullptr);
    tgs->configController()->VirtualDevice(L"Null");
    if (tgs->Initialize() != 0)
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
#ifdef MW_TEST_AIDS
    Fixture()->TearDown();
#endif
    benchmark::Shutdown();
    return 0;
}
