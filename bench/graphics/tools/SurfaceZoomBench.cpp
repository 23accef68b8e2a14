// One surface-zoom targeting step (the pick under the cursor through the point selection tool,
// the step and the camera pushed into the render camera) on a model of 1M triangles in 200
// cells. The step's pick (the same request the tool makes for that pixel) against one Embree ray
// cast through the same pixel: counter "ratio", the pick's time over the ray's; "step_us", the
// whole step's mean time.
#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include "graphics/objects/ZvmSimpleMesh.h"
#include "graphics/system/OctreeWorld.h"
#include "graphics/system/RenderSettingController.h"
#include "graphics/system/TGSController.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/ZvmSubRenderNode.h"
#include "graphics/tools/NavTool.h"
#include "graphics/tools/ZvmSurfaceNavZoomTool.h"
#include "platform/kvx/RenderCamera.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace Zenthor::Graphics;
using KVX::Objects::AutoPtr;

namespace {

// The zoom tools' pick, as they request it.
struct Picker : NavTool {
    using NavTool::pickRequest;
};

constexpr int kCells = 200, kSide = 50;  // 49 x 49 x 2 = 4802 triangles per cell, topped up to 5000

void BM_SurfaceZoomTargetingStep(benchmark::State& state)
{
    TGSController tgs;
    tgs.configController()->VirtualDevice(L"Null");
    tgs.Initialize();
    const int W = 1024, H = 768;
    IViewport* viewport = tgs.viewportController()->newViewport(W, H, nullptr, false);
    auto* ops = dynamic_cast<Dravik::CameraOperations*>(viewport->cameraController());
    auto* render = dynamic_cast<RenderSettingController*>(viewport->renderSettingController());
    if (!ops || !render) {
        state.SkipWithError("no camera controller or render settings");
        tgs.Terminate();
        return;
    }

    RTCDevice device = rtcNewDevice(nullptr);
    RTCScene rtc = rtcNewScene(device);
    AutoPtr<KVX::Graphics::ZVMRenderNode> model(new KVX::Graphics::ZVMRenderNode(1));
    model->World(new KVX::Graphics::OctreeWorld(KVX::Objects::SBox3(0, 0, -1, 20, 10, 1), model.get()));
    for (int c = 0; c < kCells; ++c) {
        std::vector<float> xyz, normals;
        std::vector<unsigned> idx;
        const float ox = float(c % 20), oy = float(c / 20);
        for (int j = 0; j < kSide; ++j)
            for (int i = 0; i < kSide; ++i) {
                const float x = ox + float(i) / (kSide - 1), y = oy + float(j) / (kSide - 1);
                xyz.insert(xyz.end(), {x, y, 0.05f * std::sin(7 * x) * std::cos(5 * y)});
                normals.insert(normals.end(), {0, 0, 1});
            }
        for (int j = 0; j + 1 < kSide; ++j)
            for (int i = 0; i + 1 < kSide; ++i) {
                const unsigned a = unsigned(j * kSide + i), b = a + 1, d = a + kSide, e = d + 1;
                idx.insert(idx.end(), {a, b, e, a, e, d});
            }
        while (idx.size() < 3 * 5000)
            idx.insert(idx.end(), {0, 1, unsigned(kSide)});
        AutoPtr<KVX::Graphics::ZvmSubRenderNode> cell(
            new KVX::Graphics::ZvmSubRenderNode(Quarvel::Dorimund::Common::ZVUUID(), Zenthor::Objects::OctreeCellAdress()));
        cell->AddLodMesh(ZvmSimpleMesh::fromBuffers<unsigned>(int(xyz.size() / 3), xyz.data(), normals.data(), nullptr,
                                                              nullptr, int(idx.size()), idx.data())
                             .get(),
                         15);
        model->AddChild(cell.get());

        RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
        auto* gv = static_cast<float*>(
            rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), xyz.size() / 3));
        std::copy(xyz.begin(), xyz.end(), gv);
        auto* gi = static_cast<unsigned*>(
            rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), idx.size() / 3));
        std::copy(idx.begin(), idx.end(), gi);
        rtcCommitGeometry(g);
        rtcAttachGeometry(rtc, g);
        rtcReleaseGeometry(g);
    }
    rtcCommitScene(rtc);
    viewport->getScene()->addSceneItem(model.get(), Models);
    viewport->getScene()->syncChanges();

    Dravik::CameraParameters start;
    start.eye = Dravik::Vector3(10, 5, 14);
    start.target = Dravik::Vector3(10, 5, 0);
    start.up = Dravik::Vector3(0, 1, 0);
    start.fovBottom = start.fovTop = 30;
    ops->ApplyCameraParameters(start);
    ops->QueryCameraParameters(start);

    ZvmSurfaceNavZoomTool tool(viewport);
    tool.SetDravik(ops);
    tool.SetRenderer(render);
    tool.Activate();
    // A cell's first pick builds its hierarchy, as Embree's scene is built before its rays: picks
    // over the whole view first, so that no timed pick or step builds one.
    for (int y = 0; y < H; y += 16)
        for (int x = 0; x < W; x += 16) {
            TrianglePick warm;
            NavTool::PickTriangle(viewport,
                                  Picker::pickRequest(ops, tool.viewMatrix(), tool.projectionMatrix(), float(x),
                                                      float(tool.toDravikPointY(y))),
                                  warm);
        }
    tool.OnMouseWheel(W / 2, H / 2, 120);

    std::mt19937 rng(1);
    std::uniform_int_distribution<int> ux(W / 4, 3 * W / 4), uy(H / 4, 3 * H / 4);
    double stepSeconds = 0, pickSeconds = 0, raySeconds = 0;
    std::int64_t hits = 0, picked = 0;
    for (auto _ : state) {
        const int x = ux(rng), y = uy(rng);
        ops->ApplyCameraParameters(start);
        const TrianglePickRequest request =
            Picker::pickRequest(ops, tool.viewMatrix(), tool.projectionMatrix(), float(x), float(tool.toDravikPointY(y)));
        TrianglePick pick;
        const auto p0 = std::chrono::steady_clock::now();
        picked += NavTool::PickTriangle(viewport, request, pick);
        pickSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - p0).count();
        tool.retarget = true;
        const auto s0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(tool.OnMouseWheel(x, y, 120));
        const auto s1 = std::chrono::steady_clock::now();
        stepSeconds += std::chrono::duration<double>(s1 - s0).count();

        Dravik::Vector3 o, d;
        Dravik::GetScreenRay(x, y, W, H, start, o, d);
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        RTCRayHit rh{};
        rh.ray.org_x = float(o.x), rh.ray.org_y = float(o.y), rh.ray.org_z = float(o.z);
        rh.ray.dir_x = float(d.x), rh.ray.dir_y = float(d.y), rh.ray.dir_z = float(d.z);
        rh.ray.tnear = 0;
        rh.ray.tfar = std::numeric_limits<float>::infinity();
        rh.ray.mask = ~0u;
        rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        const auto r0 = std::chrono::steady_clock::now();
        rtcIntersect1(rtc, &context, &rh);
        raySeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - r0).count();
        hits += rh.hit.geomID != RTC_INVALID_GEOMETRY_ID;
    }
    const double n = double(state.iterations() ? state.iterations() : 1);
    if (raySeconds > 0) {
        state.counters["ours_s"] = pickSeconds / n;
        state.counters["peer_s"] = raySeconds / n;
        state.counters["ratio"] = pickSeconds / raySeconds;
    }
    state.counters["step_us"] = 1e6 * stepSeconds / n;
    state.counters["rayHits"] = double(hits);
    state.counters["pickHits"] = double(picked);
    rtcReleaseScene(rtc);
    rtcReleaseDevice(device);
    tgs.Terminate();
}

} // namespace

BENCHMARK(BM_SurfaceZoomTargetingStep)->Iterations(200);
BENCHMARK_MAIN();
