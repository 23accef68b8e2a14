// One free-orbit drag step (a mouse move: trackball point, orbit of the press camera, the
// camera pushed into the render camera) through the viewport's camera controller on the null
// device; counter "frameShare": the step's time as a share of a 60 Hz frame.
#include <benchmark/benchmark.h>

#include "graphics/system/RenderSettingController.h"
#include "graphics/system/TGSController.h"
#include "graphics/tools/ZvmOrbitTool.h"

#include <chrono>

using namespace Zenthor::Graphics;

namespace {

void FreeOrbitDragStep(benchmark::State& state)
{
    TGSController tgs;
    tgs.configController()->VirtualDevice(L"Null");
    tgs.Initialize();
    IViewport* viewport = tgs.viewportController()->newViewport(1280, 720, nullptr, false);
    auto* ops = dynamic_cast<Dravik::CameraOperations*>(viewport->cameraController());
    auto* render = dynamic_cast<RenderSettingController*>(viewport->renderSettingController());
    if (!ops || !render) {
        state.SkipWithError("no camera controller or render settings");
        tgs.Terminate();
        return;
    }
    Dravik::CameraParameters c;
    c.eye = Dravik::Vector3(0, -10, 0);
    c.up = Dravik::Vector3(0, 0, 1);
    c.fovBottom = c.fovTop = 22.5;
    ops->ApplyCameraParameters(c);

    ZvmOrbitTool tool;
    tool.SetDravik(ops);
    tool.SetRenderer(render);
    tool.FreeOrbit(true);
    tool.OnMouseDown(640, 360);
    int x = 640;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        x = x >= 1900 ? 641 : x + 1;
        benchmark::DoNotOptimize(tool.OnMouseMove(x, 360 + (x & 63)));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    tool.OnMouseUp(x, 360);
    if (state.iterations() > 0)
        state.counters["frameShare"] = (seconds / double(state.iterations())) / (1.0 / 60.0);
    tgs.Terminate();
}

} // namespace

BENCHMARK(FreeOrbitDragStep);
BENCHMARK_MAIN();
