// The test panel's turntable benchmark (its frame count per loop, three loops about three axes)
// on a 1024 by 768 canvas (the bare loop's target size) on OpenGL, run under a display
// (tests/platform/kvx/devices/with-display.sh, or xvfb-run with a screen that holds it), for
// EDIT_BENCH_TURNTABLE_FACES (1,000,000 and 5,000,000 unless set, comma separated) with
// EDIT_BENCH_TURNTABLE_FRAMES frames a loop (120 unless set: the frame rate of three whole turns, as
// at the panel's 360, in a third of the time). The bare GL 3.3 loop is the device
// benchmark's (kvx_devices_bench, BM_BareGLFrame), run as a child when it is built next to this,
// with as many triangles as the model has.
#include "EditBenchCanvas.h"
#include "tests/app/libeditspace/ExportPanelsFixture.h"

#include "app/libeditspace/testingcommand.h"
#include "app/libviewkit/taskdialog.h"

#include <QAction>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <map>

namespace {

namespace EW = Quarvel::Veskaro::EditWorkspace;
namespace WP = Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin;
namespace VK = CanvasTest::VK;

// The canvas size of the bare GL loop's off-screen target.
const QSize kCanvasSize(1024, 768);

struct Workspace : ExportPanelsFixture {
    void TestBody() override {}
    bool Start(int triangles)
    {
        SetUp();
        if (::testing::Test::HasFatalFailure() || !activateCanvasWithTriangles(triangles))
            return false;
        if (!showWorkspaceFillingHost(kCanvasSize))
            return false;
        // The frames go to the canvas's own surface: it has to be on screen too.
        QWidget* surface = plugin->GetMeshView()->viewport();
        if (!uiframe_test::WaitFor([surface] { return surface->windowHandle() && surface->windowHandle()->isExposed(); }))
            return false;
        plugin->GetMeshView()->ResizeViewport();
        return true;
    }
    // The workspace and its window are left to the process's end: their widgets outlive the
    // canvas on the way down.
    void Stop()
    {
        manager()->SetActivePlugin(nullptr);
        (void)plugin.release();
        (void)host.release();
    }
};

// Frames per second of the device benchmark's bare GL loop drawing as many triangles as the
// model has, or 0; measured once for each count.
double BareGLFramesPerSecond(int triangles)
{
    static std::map<int, double> measured;
    const auto found = measured.find(triangles);
    if (found != measured.end())
        return found->second;
    double fps = 0;
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/kvx_devices_bench");
    QProcess bench;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DRAW_BENCH_TRIANGLES"), QString::number(triangles));
    bench.setProcessEnvironment(environment);
    bench.start(program, {"--benchmark_filter=BM_BareGLFrame", "--benchmark_format=json"});
    if (bench.waitForFinished(1800000) && bench.exitCode() == 0) {
        const QJsonArray rows = QJsonDocument::fromJson(bench.readAllStandardOutput()).object().value("benchmarks").toArray();
        for (const QJsonValue& row : rows)
            if (row.toObject().value("name").toString().startsWith(QLatin1String("BM_BareGLFrame")))
                fps = row.toObject().value("fps").toDouble();
    }
    measured[triangles] = fps;
    return fps;
}

void BM_TestPanelTurntable(benchmark::State& state)
{
    if (!EditBench::StartGraphics(true)) {
        state.SkipWithError("no OpenGL 3.3 core context");
        return;
    }
    const int faces = int(state.range(0));
    const int frames = int(EditBench::SizeFromEnv("EDIT_BENCH_TURNTABLE_FRAMES", 120));
    Workspace w;
    if (!w.Start(faces)) {
        state.SkipWithError("workspace did not start");
        return;
    }
    const QSize canvas = w.plugin->GetMeshView()->size();
    auto* command = qobject_cast<EW::TestingCommand*>(w.plugin->GetCommand(WP::WorkspacePluginEdit::SlotTesting));
    // Without a configuration the workspace offers no test panel: made here as the workspace would.
    if (!command)
        command = new EW::TestingCommand(w.plugin.get());
    if (!command || !command->panel()) {
        state.SkipWithError("no test panel command");
        w.host->hide();
        w.Stop();
        return;
    }
    VK::TaskDialog::SetRunFunction([](VK::TaskDialog&) { return 0; });
    auto* count = command->panel()->findChild<QLineEdit*>();
    auto* button = command->panel()->findChild<QPushButton*>(QString(), Qt::FindChildrenRecursively);
    for (QPushButton* b : command->panel()->findChildren<QPushButton*>())
        if (b->text() == QLatin1String("Benchmark"))
            button = b;
    if (count)
        count->setText(QString::number(frames));
    command->action()->trigger();

    double fps = 0;
    const QRegularExpression reading(QStringLiteral("FPS:\\s*([0-9.eE+-]+)"));
    const QRegularExpression drawn(QStringLiteral("Face Count:\\s*([0-9]+)"));
    double shownFaces = 0;
    for (auto _ : state) {
        if (!button) {
            state.SkipWithError("no benchmark button");
            break;
        }
        button->click();
        for (QLabel* label : command->panel()->findChildren<QLabel*>()) {
            const auto match = reading.match(label->text());
            if (match.hasMatch())
                fps = match.captured(1).toDouble();
            const auto count = drawn.match(label->text());
            if (count.hasMatch())
                shownFaces = count.captured(1).toDouble();
        }
    }
    VK::TaskDialog::SetRunFunction({});
    if (command->isActive())
        command->onFinalize();
    w.host->hide();
    w.Stop();
    if (fps <= 0) {
        state.SkipWithError("the panel reported no frame rate");
        return;
    }
    state.counters["faces"] = double(faces);
    state.counters["canvas_w"] = canvas.width();
    state.counters["canvas_h"] = canvas.height();
    // The panel's own face count of the model it turned.
    state.counters["panel_faces"] = shownFaces;
    state.counters["panel_fps"] = fps;
    // The bare loop draws as many triangles as the model has, all of them every frame.
    const double bare = BareGLFramesPerSecond(faces);
    if (bare > 0) {
        state.counters["bare_gl_fps"] = bare;
        // Our time a frame over the bare loop's, and each side's time a frame.
        state.counters["ratio"] = fps > 0 ? bare / fps : 0;
        state.counters["ours_s"] = 1.0 / fps;
        state.counters["peer_s"] = 1.0 / bare;
    } else {
        state.SetLabel("bare GL loop not run");
    }
}

void Sizes(benchmark::internal::Benchmark* b)
{
    const char* text = std::getenv("EDIT_BENCH_TURNTABLE_FACES");
    const QStringList sizes = QString::fromLatin1(text && *text ? text : "1000000,5000000").split(',');
    for (const QString& size : sizes)
        if (size.toLongLong() > 0)
            b->Arg(size.toLongLong() / 2 * 2);
}
BENCHMARK(BM_TestPanelTurntable)->Apply(Sizes)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
