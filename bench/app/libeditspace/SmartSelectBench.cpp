// The smart selection command on a large model: time from the action to the enabled form,
// against the graphics tool's own StartOperation on the same model (ratio above 1 is the
// command's overhead), and the longest GUI stall meanwhile (the worst lateness of a 10 ms
// timer) against one 16 ms frame. Faces from EDIT_BENCH_SELECT_FACES (2,000,000 unless set).
#include "EditBenchCanvas.h"
#include "tests/app/libeditspace/ExportPanelsFixture.h"

#include "app/libeditspace/smartselectcommand.h"
#include "app/libviewkit/taskdialog.h"
#include "graphics/tools/selection/ZvmSmartSelectionTool.h"

#include <QAction>
#include <QElapsedTimer>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

namespace EW = Quarvel::Veskaro::EditWorkspace;
namespace WP = Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin;
namespace VK = CanvasTest::VK;

const double kFrameMilliseconds = 16.0;

struct Workspace : ExportPanelsFixture {
    void TestBody() override {}
    bool Start(int triangles)
    {
        SetUp();
        if (::testing::Test::HasFatalFailure() || !activateCanvasWithTriangles(triangles))
            return false;
        if (!showWorkspaceFillingHost())
            return false;
        QCoreApplication::processEvents();
        plugin->GetMeshView()->ResizeViewport();
        return true;
    }
    void Stop() { TearDown(); }
};

// The worst lateness of a 10 ms timer while it runs.
class StallMeter
{
public:
    StallMeter()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const double since = double(clock.nsecsElapsed()) / 1e6;
            clock.restart();
            worst = std::max(worst, since - 10.0);
        });
        timer.setTimerType(Qt::PreciseTimer);
        clock.start();
        timer.start(10);
    }
    QTimer timer;
    QElapsedTimer clock;
    double worst = 0;
};

void BM_SmartSelectEntry(benchmark::State& state)
{
    if (!EditBench::StartGraphics()) {
        state.SkipWithError("graphics system did not start");
        return;
    }
    const int faces = int(EditBench::SizeFromEnv("EDIT_BENCH_SELECT_FACES", 2000000) / 2 * 2);
    Workspace w;
    if (!w.Start(faces)) {
        state.SkipWithError("workspace did not start");
        return;
    }
    const QSize canvas = w.plugin->GetMeshView()->size();
    auto* command = qobject_cast<EW::SmartSelectCommand*>(w.plugin->GetCommand(WP::WorkspacePluginEdit::SlotSmartSelect));
    if (!command) {
        state.SkipWithError("no smart selection command");
        w.Stop();
        return;
    }
    // The prompt for large models is answered at once.
    VK::TaskDialog::SetRunFunction([](VK::TaskDialog&) { return int(VK::DialogResultYes); });

    double entry = 0, stall = 0;
    for (auto _ : state) {
        StallMeter meter;
        QElapsedTimer clock;
        clock.start();
        command->action()->trigger();
        const bool ready = uiframe_test::WaitFor(
            [&] { return command->isActive() && command->watcher().isFinished() && command->content()->isEnabled(); },
            600000);
        entry += double(clock.nsecsElapsed()) / 1e6;
        stall = std::max(stall, meter.worst);
        if (command->isActive())
            command->onFinalize();
        if (command->flyout())
            command->flyout()->hide();
        if (!ready) {
            state.SkipWithError("the form did not become ready");
            break;
        }
    }
    VK::TaskDialog::SetRunFunction({});

    // The graphics tool alone, on the GUI thread.
    double alone = 0;
    if (state.iterations() > 0) {
        auto* view = w.plugin->GetMeshView();
        Zenthor::Graphics::IToolsControllerTools* controller = w.tools;
        Zenthor::Graphics::ISmartSelectionTool* tool = controller->GetSmartSelectionTool(view->GetViewport());
        if (tool) {
            QElapsedTimer clock;
            clock.start();
            tool->StartOperation();
            alone = double(clock.nsecsElapsed()) / 1e6;
            tool->EndOperation();
            controller->DeleteTool(tool);
        }
    }
    w.Stop();
    if (state.iterations() == 0)
        return;
    entry /= double(state.iterations());
    state.counters["faces"] = double(faces);
    state.counters["canvas_w"] = canvas.width();
    state.counters["canvas_h"] = canvas.height();
    state.counters["entry_ms"] = entry;
    state.counters["stall_ms"] = stall;
    state.counters["stall_frames"] = stall / kFrameMilliseconds;
    if (alone > 0) {
        state.counters["start_op_ms"] = alone;
        state.counters["ratio"] = entry / alone;
    } else {
        state.SetLabel("no graphics tool to time");
    }
}
BENCHMARK(BM_SmartSelectEntry)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
