// A turntable video of a cube scene, 600 frames at 1280 x 720, rendered off screen and
// encoded: frames per second; and the share of the time the encoding takes, against ffmpeg
// encoding the same frames from PNG files (Motion-JPEG in AVI both).
#include "common/cliptools/ZvmFFmpegStream.h"
#include "graphics/system/CameraController.h"
#include "graphics/system/TGSController.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/ZvmMaterial.h"
#include "graphics/tools/ZvmSeqVideoTool.h"
#include "platform/kvx/graphics/GeometryNode.h"
#include "tests/platform/kvx/devices/CubeFixture.h"
#include "tests/platform/kvx/devices/GLTestSupport.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

using namespace Zenthor::Graphics;
using KVX::Objects::AutoPtr;

namespace {

struct Scene {
    TGSController tgs;
    IViewport* viewport = nullptr;
    AutoPtr<KVX::Graphics::GeometryNode> cube;
    AutoPtr<KVX::Graphics::ZVMRenderNode> model;
    std::unique_ptr<ZvmMaterial> red;

    bool open()
    {
        KVX::Devices::TestSupport::ensureGuiApplication();
        CameraController::Install();
        tgs.configController()->VirtualDevice(L"");
        tgs.Initialize();
        if (!tgs.virtualDevice() || std::string(tgs.virtualDevice()->TypeName()) != "VirtualDeviceGLCore")
            return false;
        viewport = tgs.viewportController()->newViewport(1280, 720, nullptr, true);
        cube = new KVX::Graphics::GeometryNode;
        AutoPtr<KVX::Devices::SimpleMesh> mesh(KVX::Devices::TestSupport::makeCube());
        cube->RenderGeometry(mesh.get());
        red.reset(new ZvmMaterial(Zenthor::Objects::Color4(1.0f, 0.0f, 0.0f, 1.0f)));
        cube->EffectInst(red->effectInstance());
        tgs.mainScene()->addSceneItem(cube.get(), Models);
        model = new KVX::Graphics::ZVMRenderNode(1);
        tgs.mainScene()->addSceneItem(model, Models);
        tgs.mainScene()->syncChanges();
        return true;
    }
    ~Scene()
    {
        if (viewport)
            tgs.viewportController()->deleteViewport(viewport);
        tgs.Terminate();
    }
};

// The FFmpeg stream, timing its frames and keeping each as a PNG file (not timed).
struct TimedStream : ZVMYTT::IZvmVideoSeqSaver {
    TimedStream(double& seconds, const QString& folder) : encodeSeconds(seconds), pictures(folder) {}
    bool Open(const char* path, int width, int height, int bitRate, int frameRate) override
    {
        return real.Open(path, width, height, bitRate, frameRate);
    }
    bool AddFrame(ZvmSeqVideoTool::Image* image) override
    {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = real.AddFrame(image);
        encodeSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (ok && image) {
            QImage png(reinterpret_cast<const uchar*>(image->GetData()), int(image->GetWidth()), int(image->GetHeight()),
                       QImage::Format_RGBA8888);
            png.save(QDir(pictures).filePath(QString::asprintf("frame%04d.png", frame++)));
        }
        return ok;
    }
    bool Close() override { return real.Close(); }
    int getWidth() const override { return real.getWidth(); }
    int getHeight() const override { return real.getHeight(); }

    ZVMYTT::ZvmFFmpegStream real;
    double& encodeSeconds;
    QString pictures;
    int frame = 0;
};

// Seconds ffmpeg takes for the arguments (no shell); negative when it cannot run or fails.
double runTimed(std::vector<std::string> args)
{
    if (::access(args[0].c_str(), X_OK) != 0)
        return -1.0;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1.0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

static void BM_TurntableEncodingShare(benchmark::State& state)
{
#ifndef MW_TEST_AIDS
    // The encoder's stream is replaced through a seam of the testing-aids build only.
    state.SkipWithError("built without MW_TEST_AIDS: the video tool's stream cannot be timed");
#else
    Scene scene;
    if (!scene.open()) {
        state.SkipWithError("no OpenGL 3.3 core context");
        return;
    }
    QTemporaryDir dir;
    const std::string path = QDir(dir.path()).filePath("turntable.avi").toStdString();
    zvmVidKFInfo key(Zenthor::Objects::Vector3<float>(0, 0, 8), Zenthor::Objects::Vector3<float>(0, 0, 0), 0,
                     IRenderSettingController::Solid);
    key.up = Zenthor::Objects::Vector3<float>(0, 1, 0);
    double encode = 0.0, total = 0.0, ffmpeg = -1.0;
    for (auto _ : state) {
        QTemporaryDir pictures;
        encode = 0.0;
        ZvmSeqVideoTool::SetStreamFactory([&] { return new TimedStream(encode, pictures.path()); });
        const auto start = std::chrono::steady_clock::now();
        ZvmSeqVideoTool video(scene.viewport);
        const bool ok = video.ExportCakeSpinVideo(path, key, 1280, 720, 10000, 60);
        total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ZvmSeqVideoTool::SetStreamFactory(nullptr);
        if (!ok) {
            state.SkipWithError("turntable failed");
            break;
        }
        state.PauseTiming();
        ffmpeg = runTimed({"/usr/bin/ffmpeg", "-loglevel", "error", "-y", "-framerate", "60", "-i",
                           QDir(pictures.path()).filePath("frame%04d.png").toStdString(), "-c:v", "mjpeg", "-q:v", "2",
                           QDir(dir.path()).filePath("ffmpeg.avi").toStdString()});
        state.ResumeTiming();
    }
    state.counters["encode_s"] = encode;
    state.counters["encode_share"] = total > 0.0 ? encode / total : 0.0;
    if (ffmpeg > 0.0) {
        state.counters["ffmpeg_from_png_s"] = ffmpeg;
        state.counters["encode_vs_ffmpeg"] = encode / ffmpeg;
    } else {
        state.SetLabel("ffmpeg not available");
    }
#endif
}
BENCHMARK(BM_TurntableEncodingShare)->Unit(benchmark::kSecond)->Iterations(1);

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
