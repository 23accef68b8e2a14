// Sculpt brush: time per stroke sample on a 1M-face sphere of eight cells while the region
// grows from cell to cell, against a 16 ms frame (the counter "frame_share" is the sample's
// share of that frame). Each sample picks through the preview of the region, whose picking
// structure is rebuilt after every change.
#include "graphics/system/CameraController.h"
#include "graphics/system/OctreeWorld.h"
#include "graphics/system/RenderSettingController.h"
#include "graphics/system/TGSController.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/ZvmScene.h"
#include "graphics/system/ZvmSubRenderNode.h"
#include "graphics/objects/ZvmSimpleMesh.h"
#include "graphics/tools/ZvmSurfaceBrushTool.h"
#include "graphics/tools/ZvmTorvelROI.h"

#include "BenchSphere.h"
#include "platform/kvx/devices/Effects.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <array>
#include <vector>

using namespace Zenthor::Graphics;
using KVX::Graphics::ZvmSubRenderNode;
using KVX::Objects::AutoPtr;

namespace {

using BenchSphere::sphereCells;
using BenchSphere::toMesh;

void BM_SculptSampleOnAMillionFaces(benchmark::State& state)
{
    TGSController tgs;
    RenderSettingController::Install();
    CameraController::Install();
    tgs.configController()->VirtualDevice(L"Null");
    tgs.Initialize();
    IViewport* view = tgs.viewportController()->newViewport(800, 800, nullptr, false);
    AutoPtr<KVX::Graphics::ZVMRenderNode> model(new KVX::Graphics::ZVMRenderNode(1));
    model->World(new KVX::Graphics::OctreeWorld(KVX::Objects::SBox3(0, 0, 0, 8, 8, 8), model.get()));
    AutoPtr<KVX::Devices::AEffect> stock(KVX::Devices::CreateStockEffect(nullptr, "Stock_BasicMaterial"));
    AutoPtr<KVX::Devices::EffectInstance> effect(stock ? stock->NewInstance() : nullptr);
    for (const auto& entry : sphereCells(500, 1000)) {
        Zenthor::Objects::OctreeCellAdress address;
        address.push_back((unsigned char)entry.first);
        AutoPtr<ZvmSubRenderNode> cell(new ZvmSubRenderNode(Quarvel::Dorimund::Common::ZVUUID(), address));
        cell->AddLodMesh(toMesh(entry.second).get(), 15);
        cell->MaterialInst(effect.get());
        model->AddChild(cell.get());
    }
    view->getScene()->addSceneItem(model.get(), Models);
    view->getScene()->syncChanges();
    if (auto* camera = dynamic_cast<CameraController*>(view->cameraController())) {
        Zenthor::Objects::Vector3<float> eye(4, 4, 16), target(4, 4, 4), up(0, 1, 0);
        camera->updateAspectRatio(800, 800);
        camera->changeCamera(eye, target, up);
        camera->translateCameraParams(false);
    }
    std::unique_ptr<ZvmSurfaceBrushTool> owned(new ZvmSurfaceBrushTool(view));
    ZvmSurfaceBrushTool& tool = *owned;
    tool.SetBrushTypeUV(BrushUVDraw);
    tool.SetIterations(1);
    tool.SetBrushStrength(0.2f);
    tool.SetBrushSize(0.3f);
    // A path across the front of the sphere that crosses the cell borders at x = 4 and y = 4.
    const float x0 = 380, y0 = 390;
    tool.StartStroke(x0, y0);
    int k = 0;
    double seconds = 0;
    for (auto _ : state) {
        const float x = x0 + float(k % 140), y = y0 + float((k / 140) % 140);
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(tool.Stroke(x, y));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++k;
    }
    tool.EndStroke(x0, y0);
    state.counters["cells_in_region"] = tool.Region() ? double(tool.Region()->RefNodes().size()) : 0.0;
    state.counters["frame_share"] = k ? seconds / k / 0.016 : 0.0;
    tool.DiscardChanges();
    owned.reset(); // before the scene goes
    model = nullptr;
    tgs.Terminate();
}

} // namespace

BENCHMARK(BM_SculptSampleOnAMillionFaces)->Unit(benchmark::kMillisecond)->Iterations(40);

BENCHMARK_MAIN();
