// A turntable video of a cube scene, 600 frames at 1280 x 720, rendered off screen and
// encoded: frames per second.
#include "graphics/system/CameraController.h"
#include "graphics/system/TGSController.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/ZvmMaterial.h"
#include "graphics/tools/ZvmSeqVideoTool.h"
#include "platform/kvx/graphics/GeometryNode.h"
#include "tests/platform/kvx/devices/CubeFixture.h"
#include "tests/platform/kvx/devices/GLTestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Zenthor::Graphics;
using KVX::Objects::AutoPtr;

static void BM_Turntable600Frames(benchmark::State& state)
{
    KVX::Devices::TestSupport::ensureGuiApplication();
    CameraController::Install();
    TGSController tgs;
    tgs.configController()->VirtualDevice(L"");
    tgs.Initialize();
    if (!tgs.virtualDevice() || std::string(tgs.virtualDevice()->TypeName()) != "VirtualDeviceGLCore") {
        state.SkipWithError("no OpenGL 3.3 core context");
        tgs.Terminate();
        return;
    }
    IViewport* viewport = tgs.viewportController()->newViewport(1280, 720, nullptr, true);
    AutoPtr<KVX::Graphics::GeometryNode> cube(new KVX::Graphics::GeometryNode);
    AutoPtr<KVX::Devices::SimpleMesh> mesh(KVX::Devices::TestSupport::makeCube());
    cube->RenderGeometry(mesh.get());
    ZvmMaterial red(Zenthor::Objects::Color4(1.0f, 0.0f, 0.0f, 1.0f));
    cube->EffectInst(red.effectInstance());
    tgs.mainScene()->addSceneItem(cube.get(), Models);
    AutoPtr<KVX::Graphics::ZVMRenderNode> model(new KVX::Graphics::ZVMRenderNode(1));
    tgs.mainScene()->addSceneItem(model, Models);
    tgs.mainScene()->syncChanges();

    QTemporaryDir dir;
    const std::string path = QDir(dir.path()).filePath("turntable.avi").toStdString();
    zvmVidKFInfo key(Zenthor::Objects::Vector3<float>(0, 0, 8), Zenthor::Objects::Vector3<float>(0, 0, 0), 0,
                     IRenderSettingController::Solid);
    key.up = Zenthor::Objects::Vector3<float>(0, 1, 0);
    int frames = 0;
    for (auto _ : state) {
        ZvmSeqVideoTool video(viewport);
        if (!video.ExportCakeSpinVideo(path, key, 1280, 720, 10000, 60)) {
            state.SkipWithError("turntable failed");
            break;
        }
        frames += video.frameCount();
    }
    state.counters["frames_per_second"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    tgs.viewportController()->deleteViewport(viewport);
    tgs.Terminate();
}
BENCHMARK(BM_Turntable600Frames)->Unit(benchmark::kSecond)->Iterations(1);

BENCHMARK_MAIN();
