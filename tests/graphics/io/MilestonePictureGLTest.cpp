// End to end on Mesa's software renderer: a package written by the converter program is
// streamed into the graphics system's main scene, and the off-screen picture of the model
// layer covers exactly the pixels the camera projects the model's vertices to on the CPU.
#include <gtest/gtest.h>

#include "graphics/io/IOTask.h"
#include "graphics/system/OffscreenRenderer.h"
#include "graphics/system/TGSController.h"
#include "platform/kvx/devices/DrawContext.h"
#include "tests/graphics/io/IoTestSupport.h"
#include "tests/platform/kvx/devices/GLTestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

using namespace Zenthor::Graphics;
using KVX::Objects::AutoPtr;
using Quarvel::Dorimund::Common::ZVImageT;
using Quarvel::Dorimund::Common::ZVRGBA;

namespace {

std::mutex gMutex;
std::vector<int> gStatus;
void record(int, int status, float)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gStatus.push_back(status);
}
int lastStatus()
{
    std::lock_guard<std::mutex> lock(gMutex);
    return gStatus.empty() ? -1 : gStatus.back();
}

} // namespace

TEST(MilestonePicture, LayerZeroPictureSpansTheCpuProjectionOfTheModel)
{
    const QString converter = QStringLiteral(MW_BINARY_DIR "/bin/ZVMConverter");
    if (!QFile::exists(converter)) {
        if (KVX::Devices::TestSupport::inCI())
            FAIL() << "ZVMConverter was not built";
        GTEST_SKIP() << "ZVMConverter was not built";
    }
    KVX::Devices::TestSupport::ensureGuiApplication();
    TGSController* tgs = GetTGSCtrl(nullptr); // the load task asks the process-wide controller
    tgs->configController()->VirtualDevice(L"");
    tgs->Initialize();
    if (!tgs->virtualDevice() || !Utils::IsGLDevice()) {
        tgs->Terminate();
        if (KVX::Devices::TestSupport::inCI())
            FAIL() << "no OpenGL 3.3 core context";
        GTEST_SKIP() << "no OpenGL 3.3 core context";
    }

    QTemporaryDir dir;
    const QString ply = dir.filePath(QStringLiteral("grid.ply"));
    const QString zvm = dir.filePath(QStringLiteral("grid.zvm"));
    ASSERT_TRUE(tgs_io_test::writeGridPly(ply, 200));
    QProcess run;
    run.start(converter, {QStringLiteral("--input"), ply, QStringLiteral("--output"), zvm});
    ASSERT_TRUE(run.waitForStarted(30000));
    ASSERT_TRUE(run.waitForFinished(300000));
    ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().constData();

    ZvmScene* scene = tgs->mainScene();
    scene->loadModel(&record, zvm.toStdWString().c_str());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < end && (lastStatus() == -1 || lastStatus() == 7 || lastStatus() == 10 ||
                                                      scene->taskCount() != 0)) {
        scene->syncChanges(); // this thread draws: it applies the packets
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    scene->syncChanges();
    ASSERT_EQ(lastStatus(), 8);
    AutoPtr<ZVMRenderNode> model = scene->getMainModelInternal();
    ASSERT_TRUE(model);

    // The grid [0, 100]^2 seen from above.
    const int W = 96, H = 72;
    Zenthor::Objects::CameraInfo camera;
    camera.imageWidth = float(W);
    camera.imageHeight = float(H);
    camera.position = Zenthor::Objects::Vector3<float>(40, 55, 220);
    camera.direction = Zenthor::Objects::Vector3<float>(0, 0, -220);
    camera.up = Zenthor::Objects::Vector3<float>(0, 1, 0);
    camera.fovy = 0.8f;
    camera.aspectRatio = float(W) / float(H);
    camera.perspective = true;
    camera.principalPointX = camera.principalPointY = 0.5;
    std::unique_ptr<OffscreenRenderer> renderer(dynamic_cast<OffscreenRenderer*>(tgs->getOffscreenRenderer(scene)));
    ASSERT_TRUE(renderer);
    renderer->SetWorld(Models);
    renderer->SetCamera(camera);
    renderer->SetViewportSize(float(W), float(H));
    const Zenthor::Objects::Color3 grey(0.2f, 0.2f, 0.2f);
    renderer->SetBackgroundColor(grey, grey, grey);
    renderer->SetDisplayMode(IRenderSettingController::Solid);
    ZVImageT<ZVRGBA> with(W, H, true), without(W, H, true);
    ASSERT_TRUE(renderer->SaveScreen(with));
    scene->hideNode(model.get(), Models);
    scene->syncChanges();
    ASSERT_TRUE(renderer->SaveScreen(without));

    int x0 = W, y0 = H, x1 = -1, y1 = -1;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const ZVRGBA a = with(x, y), b = without(x, y);
            if (a.r != b.r || a.g != b.g || a.b != b.b) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        }
    ASSERT_GE(x1, 0) << "the model left no pixels";

    // Every full-resolution vertex through the renderer's own camera on the CPU.
    KVX::Devices::ADrawContext cpu(tgs->virtualDevice());
    cpu.SetViewMatrix(renderer->camera()->ViewMatrix()->Matrix());
    cpu.SetProjectionMatrix(renderer->camera()->ProjectionMatrix()->Matrix());
    cpu.SetViewportSize(W, H);
    double px0 = 1e9, py0 = 1e9, px1 = -1e9, py1 = -1e9;
    std::vector<AutoPtr<ZvmSubRenderNode>> cells;
    model->GetSubRenderNodes(cells);
    ASSERT_FALSE(cells.empty());
    for (const auto& c : cells) {
        AutoPtr<ZvmSimpleMesh> mesh = c->GetBestLODMesh();
        ASSERT_TRUE(mesh && mesh->VertexBuffer() && mesh->VertexBuffer()->Data());
        const KVX::Objects::ADevMatrix toWorld = c->ModelToWorld();
        const float* words = mesh->VertexBuffer()->Data();
        const unsigned stride = mesh->VertexBuffer()->Stride();
        for (uint32_t v = 0; v < mesh->VertexBuffer()->VertexCount(); ++v) {
            const float* p = words + size_t(v) * stride;
            KVX::vec3<float> s;
            ASSERT_TRUE(cpu.WorldPointToScreenPoint(toWorld.TransformPoint(KVX::vec3<float>(p[0], p[1], p[2])), s));
            px0 = std::min(px0, double(s.x));
            px1 = std::max(px1, double(s.x));
            py0 = std::min(py0, double(s.y));
            py1 = std::max(py1, double(s.y));
        }
    }
    EXPECT_NEAR(x0, px0, 2.0);
    EXPECT_NEAR(x1 + 1, px1, 2.0);
    EXPECT_NEAR(y0, py0, 2.0);
    EXPECT_NEAR(y1 + 1, py1, 2.0);
    // The grid fills part of the picture only.
    EXPECT_GT(x0, 0);
    EXPECT_LT(x1, W - 1);

    renderer.reset();
    scene->unloadAllModels();
    Zenthor::IO::GetMeshIOService()->CloseCurrentlyLoadedMesh();
    tgs->Terminate();
}
