// End to end on Mesa's software renderer: a package written by the converter program is
// streamed into the graphics system's main scene, and the off-screen picture of the model
// layer covers exactly the pixels the camera projects the model's vertices to on the CPU.
#include <gtest/gtest.h>

#include "graphics/io/IOTask.h"
#include "graphics/system/OffscreenRenderer.h"
#include "graphics/system/TGSController.h"
#include "platform/kvx/devices/DrawContext.h"
#include "tests/OutsideJudge.h"
#include "tests/TestProcess.h"
#include "tests/graphics/io/IoTestSupport.h"
#include "tests/platform/kvx/devices/GLTestSupport.h"

#include <QFile>
#include <QProcess>
#include <QColor>
#include <QImage>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <map>
#include <vector>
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

// The converter program, or an empty string when it was not built.
QString converterProgram()
{
    const QString converter = QStringLiteral(MW_BINARY_DIR "/bin/ZVMConverter");
    return QFile::exists(converter) ? converter : QString();
}

// Runs the converter from input to package; empty on success, else its error output.
std::string convert(const QString& converter, const QString& input, const QString& package)
{
    QProcess run;
    run.start(converter, {QStringLiteral("--input"), input, QStringLiteral("--output"), package});
    if (!run.waitForStarted(30000) || !run.waitForFinished(300000))
        return "the converter did not run";
    if (run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0)
        return "exit " + std::to_string(run.exitCode()) + ": " + run.readAllStandardError().toStdString();
    return std::string();
}

// Loads the package into the scene, applying its changes on this (the drawing) thread; the
// last status of the load.
int loadThroughTheScene(ZvmScene* scene, const QString& package)
{
    {
        std::lock_guard<std::mutex> lock(gMutex);
        gStatus.clear();
    }
    scene->loadModel(&record, package.toStdWString().c_str());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < end && (lastStatus() == -1 || lastStatus() == 7 || lastStatus() == 10 ||
                                                      scene->taskCount() != 0)) {
        scene->syncChanges();
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    scene->syncChanges();
    return lastStatus();
}

// The process-wide controller on the OpenGL core device; false (controller terminated) without.
bool initializeOnGL(TGSController* tgs)
{
    KVX::Devices::TestSupport::ensureGuiApplication();
    tgs->configController()->VirtualDevice(L"");
    tgs->Initialize();
    if (tgs->virtualDevice() && Utils::IsGLDevice())
        return true;
    tgs->Terminate();
    return false;
}

} // namespace

// The converter and the process-wide controller (the load task asks it) on OpenGL, or a skip
// (a failure under CI).
#define REQUIRE_CONVERTER_AND_GL(converter, tgs)                                                                      \
    const QString converter = converterProgram();                                                                      \
    if (converter.isEmpty()) {                                                                                         \
        if (KVX::Devices::TestSupport::inCI())                                                                         \
            FAIL() << "ZVMConverter was not built";                                                                    \
        GTEST_SKIP() << "ZVMConverter was not built";                                                                  \
    }                                                                                                                  \
    TGSController* tgs = GetTGSCtrl(nullptr);                                                                          \
    if (!initializeOnGL(tgs)) {                                                                                        \
        if (KVX::Devices::TestSupport::inCI())                                                                         \
            FAIL() << "no OpenGL 3.3 core context";                                                                    \
        GTEST_SKIP() << "no OpenGL 3.3 core context";                                                                  \
    }

TEST(MilestonePicture, LayerZeroPictureSpansTheCpuProjectionOfTheModel)
{
    REQUIRE_CONVERTER_AND_GL(converter, tgs);

    QTemporaryDir dir;
    const QString ply = dir.filePath(QStringLiteral("grid.ply"));
    const QString zvm = dir.filePath(QStringLiteral("grid.zvm"));
    ASSERT_TRUE(tgs_io_test::writeGridPly(ply, 200));
    ASSERT_EQ(convert(converter, ply, zvm), "");

    ZvmScene* scene = tgs->mainScene();
    ASSERT_EQ(loadThroughTheScene(scene, zvm), 8);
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

namespace {

// A flat n x n grid over [0, 100]^2 (seen head-on below: the depth range must hold it) with texture coordinates over the whole picture, its
// material (ambient and diffuse white) and a green picture.
bool writeTexturedGrid(const QString& folder, int n)
{
    QFile obj(folder + "/tex.obj"), mtl(folder + "/tex.mtl");
    if (!obj.open(QIODevice::WriteOnly) || !mtl.open(QIODevice::WriteOnly))
        return false;
    QTextStream m(&mtl);
    m << "newmtl green\nKa 1 1 1\nKd 1 1 1\nmap_Kd green.png\n";
    QTextStream out(&obj);
    out << "mtllib tex.mtl\n";
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            out << "v " << 100.0 * i / (n - 1) << ' ' << 100.0 * j / (n - 1) << " 0\n";
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            out << "vt " << double(i) / (n - 1) << ' ' << double(j) / (n - 1) << '\n';
    out << "usemtl green\n";
    for (int j = 0; j + 1 < n; ++j)
        for (int i = 0; i + 1 < n; ++i) {
            const int a = j * n + i + 1, b = a + 1, c = a + n, d = c + 1;
            out << "f " << a << '/' << a << ' ' << b << '/' << b << ' ' << d << '/' << d << '\n';
            out << "f " << a << '/' << a << ' ' << d << '/' << d << ' ' << c << '/' << c << '\n';
        }
    QImage green(32, 32, QImage::Format_RGB32);
    green.fill(QColor(20, 200, 20));
    return green.save(folder + "/green.png", "PNG");
}

} // namespace

TEST(MilestonePicture, TexturedPackageInEveryDisplayMode)
{
    REQUIRE_CONVERTER_AND_GL(converter, tgs);
    QTemporaryDir dir;
    ASSERT_TRUE(writeTexturedGrid(dir.path(), 6));
    const QString zvm = dir.filePath(QStringLiteral("tex.zvm"));
    ASSERT_EQ(convert(converter, dir.filePath(QStringLiteral("tex.obj")), zvm), "");
    ZvmScene* scene = tgs->mainScene();
    ASSERT_EQ(loadThroughTheScene(scene, zvm), 8);
    AutoPtr<ZVMRenderNode> model = scene->getMainModelInternal();
    ASSERT_TRUE(model);
    EXPECT_TRUE(model->IsTextured());

    // The grid seen from above and off the centre, on a grey background.
    const int W = 96, H = 72;
    Zenthor::Objects::CameraInfo camera;
    camera.imageWidth = float(W);
    camera.imageHeight = float(H);
    camera.position = Zenthor::Objects::Vector3<float>(20, 30, 260);
    camera.direction = Zenthor::Objects::Vector3<float>(0, 0, -260);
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
    const Zenthor::Objects::Color3 grey(0.5f, 0.5f, 0.5f);
    renderer->SetBackgroundColor(grey, grey, grey);

    struct Counts {
        int covered = 0, green = 0, dark = 0;
    };
    std::map<int, Counts> counts;
    std::map<int, std::pair<ZVImageT<ZVRGBA>, ZVImageT<ZVRGBA>>> pictures;
    const bool identify = TestTools::haveProgram("identify");
    for (int mode : {1, 2, 4, 10, 12, 16}) {
        SCOPED_TRACE(mode);
        renderer->SetDisplayMode(IRenderSettingController::DisplayMode(mode));
        const QString png = dir.filePath(QString("mode%1.png").arg(mode));
        ASSERT_TRUE(renderer->SaveToFile(png.toStdWString().c_str(), false));
        if (identify) {
            std::string out;
            TestTools::capture({"identify", "-format", "%m %w %h", png.toStdString()}, out);
            EXPECT_EQ(out, "PNG 96 72");
        }
        ZVImageT<ZVRGBA> with(W, H, true), without(W, H, true);
        ASSERT_TRUE(renderer->SaveScreen(with));
        scene->hideNode(model.get(), Models);
        scene->syncChanges();
        ASSERT_TRUE(renderer->SaveScreen(without));
        scene->showNode(model.get(), Models);
        scene->syncChanges();
        // Wire-dark: well below the model's usual brightness (the grid is flat and lit
        // evenly, so only lines drawn over it come out darker).
        Counts& c = counts[mode];
        std::vector<int> brightness;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const ZVRGBA a = with(x, y), b = without(x, y);
                if (a.r == b.r && a.g == b.g && a.b == b.b)
                    continue;
                ++c.covered;
                c.green += a.g > a.r + 60 && a.g > a.b + 60;
                brightness.push_back(std::max({int(a.r), int(a.g), int(a.b)}));
            }
        if (!brightness.empty()) {
            std::vector<int> sorted = brightness;
            std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
            const int median = sorted[sorted.size() / 2];
            for (int v : brightness)
                c.dark += v < 0.7 * median;
        }
        pictures.emplace(mode, std::make_pair(with, without));
    }
    for (int mode : {2, 4, 10, 12})
        EXPECT_GT(counts[mode].covered, 500) << mode;
    // Texture colours in the textured modes only.
    EXPECT_GT(counts[4].green, 500);
    EXPECT_GT(counts[12].green, 300);
    EXPECT_EQ(counts[2].green, 0);
    EXPECT_EQ(counts[10].green, 0);
    // Dark wire lines over the shading in the overlay modes only.
    EXPECT_GT(counts[10].dark, 20);
    EXPECT_GT(counts[12].dark, 20);
    EXPECT_EQ(counts[2].dark, 0);
    EXPECT_EQ(counts[4].dark, 0);

    // The silhouette of the textured picture where the camera puts the grid's corners.
    KVX::Devices::ADrawContext cpu(tgs->virtualDevice());
    cpu.SetViewMatrix(renderer->camera()->ViewMatrix()->Matrix());
    cpu.SetProjectionMatrix(renderer->camera()->ProjectionMatrix()->Matrix());
    cpu.SetViewportSize(W, H);
    double px0 = 1e9, py0 = 1e9, px1 = -1e9, py1 = -1e9;
    for (const KVX::vec3<float>& p : {KVX::vec3<float>(0, 0, 0), KVX::vec3<float>(100, 0, 0), KVX::vec3<float>(0, 100, 0),
                                      KVX::vec3<float>(100, 100, 0)}) {
        KVX::vec3<float> sp;
        ASSERT_TRUE(cpu.WorldPointToScreenPoint(p, sp));
        px0 = std::min(px0, double(sp.x));
        px1 = std::max(px1, double(sp.x));
        py0 = std::min(py0, double(sp.y));
        py1 = std::max(py1, double(sp.y));
    }
    const auto& textured = pictures.at(4);
    int x0 = W, y0 = H, x1 = -1, y1 = -1;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const ZVRGBA a = textured.first(x, y), b = textured.second(x, y);
            if (a.r != b.r || a.g != b.g || a.b != b.b) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        }
    EXPECT_NEAR(x0, px0, 2.0);
    EXPECT_NEAR(x1 + 1, px1, 2.0);
    EXPECT_NEAR(y0, py0, 2.0);
    EXPECT_NEAR(y1 + 1, py1, 2.0);

    renderer.reset();
    scene->unloadAllModels();
    Zenthor::IO::GetMeshIOService()->CloseCurrentlyLoadedMesh();
    tgs->Terminate();
    if (!identify)
        MW_SKIP_WITHOUT_JUDGE("identify");
}

// The bundled sample (a sphere of radius 50 around the origin with a grey checker picture)
// drawn textured, as the canvas first shows it: inside its silhouette the picture's greys
// come out as they are in the picture, and both checker shades show.
TEST(MilestonePicture, BundledSampleShowsItsTextureGreys)
{
    REQUIRE_CONVERTER_AND_GL(converter, tgs);
    const QString folder = QStringLiteral(MW_SOURCE_DIR "/samples");
    const QImage picture(folder + "/sample.png");
    ASSERT_FALSE(picture.isNull());
    double sum = 0;
    int darkest = 255, lightest = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const int g = qGray(picture.pixel(x, y));
            sum += g;
            darkest = std::min(darkest, g);
            lightest = std::max(lightest, g);
        }
    const double mean = sum / (picture.width() * picture.height());
    ASSERT_LT(darkest + 20, lightest) << "the sample picture is a checker of two greys";

    QTemporaryDir dir;
    const QString zvm = dir.filePath(QStringLiteral("sample.zvm"));
    ASSERT_EQ(convert(converter, folder + "/sample.obj", zvm), "");
    ZvmScene* scene = tgs->mainScene();
    ASSERT_EQ(loadThroughTheScene(scene, zvm), 8);
    AutoPtr<ZVMRenderNode> model = scene->getMainModelInternal();
    ASSERT_TRUE(model);
    ASSERT_TRUE(model->IsTextured());

    const int S = 128;
    const float distance = 250, fovy = 0.8f, radius = 50;
    Zenthor::Objects::CameraInfo camera;
    camera.imageWidth = camera.imageHeight = float(S);
    camera.position = Zenthor::Objects::Vector3<float>(0, 0, distance);
    camera.direction = Zenthor::Objects::Vector3<float>(0, 0, -distance);
    camera.up = Zenthor::Objects::Vector3<float>(0, 1, 0);
    camera.fovy = fovy;
    camera.aspectRatio = 1.0f;
    camera.perspective = true;
    camera.principalPointX = camera.principalPointY = 0.5;
    std::unique_ptr<OffscreenRenderer> renderer(dynamic_cast<OffscreenRenderer*>(tgs->getOffscreenRenderer(scene)));
    ASSERT_TRUE(renderer);
    renderer->SetWorld(Models);
    renderer->SetCamera(camera);
    renderer->SetViewportSize(float(S), float(S));
    const Zenthor::Objects::Color3 blue(0.1f, 0.1f, 0.4f);
    renderer->SetBackgroundColor(blue, blue, blue);
    renderer->SetDisplayMode(IRenderSettingController::Textured);
    ZVImageT<ZVRGBA> shot(S, S, true);
    ASSERT_TRUE(renderer->SaveScreen(shot));

    // The sphere's outline on the CPU: centre at the picture's middle, radius f r / sqrt(d^2 - r^2).
    // Its coarse facets lie inside that circle, so only the inner three quarters are judged;
    // the head light faces all of it.
    const double f = 0.5 * S / std::tan(0.5 * fovy);
    const double outline = f * radius / std::sqrt(double(distance) * distance - double(radius) * radius);
    const double inner = 0.75 * outline, c = 0.5 * S;
    int judged = 0, near = 0, dark = 0, light = 0;
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x) {
            if (std::hypot(x + 0.5 - c, y + 0.5 - c) > inner)
                continue;
            const ZVRGBA p = shot(x, y);
            const int g = qGray(p.r, p.g, p.b);
            ++judged;
            near += std::abs(g - mean) <= 0.25 * mean;
            dark += std::abs(g - darkest) <= 12;
            light += std::abs(g - lightest) <= 12;
        }
    ASSERT_GT(judged, 1000);
    EXPECT_GE(near, judged * 95 / 100) << "texture mean grey " << mean << ", centre pixel grey "
                                       << qGray(shot(S / 2, S / 2).r, shot(S / 2, S / 2).g, shot(S / 2, S / 2).b);
    EXPECT_GT(dark, judged / 10);
    EXPECT_GT(light, judged / 10);
    // Outside the outline the background stays.
    const ZVRGBA corner = shot(2, 2);
    EXPECT_LT(corner.r, 60);
    EXPECT_GT(corner.b, 80);

    renderer.reset();
    scene->unloadAllModels();
    Zenthor::IO::GetMeshIOService()->CloseCurrentlyLoadedMesh();
    tgs->Terminate();
}

namespace {

// A box [0, 100]^3 without its top, two triangles a side wound to face out.
bool writeOpenBox(const QString& path)
{
    QFile obj(path);
    if (!obj.open(QIODevice::WriteOnly))
        return false;
    QTextStream out(&obj);
    for (int z = 0; z <= 1; ++z)
        for (int y = 0; y <= 1; ++y)
            for (int x = 0; x <= 1; ++x)
                out << "v " << 100 * x << ' ' << 100 * y << ' ' << 100 * z << '\n';
    // Corner number (1-based) of (x, y, z) in {0, 1}^3.
    auto c = [](int x, int y, int z) { return 1 + x + 2 * y + 4 * z; };
    const int quads[5][4] = {
        {c(0, 0, 0), c(0, 1, 0), c(1, 1, 0), c(1, 0, 0)}, // z = 0, facing -z
        {c(0, 0, 0), c(0, 0, 1), c(0, 1, 1), c(0, 1, 0)}, // x = 0, facing -x
        {c(1, 0, 0), c(1, 1, 0), c(1, 1, 1), c(1, 0, 1)}, // x = 100
        {c(0, 0, 0), c(1, 0, 0), c(1, 0, 1), c(0, 0, 1)}, // y = 0
        {c(0, 1, 0), c(0, 1, 1), c(1, 1, 1), c(1, 1, 0)}, // y = 100
    };
    for (const auto& q : quads)
        out << "f " << q[0] << ' ' << q[1] << ' ' << q[2] << "\nf " << q[0] << ' ' << q[2] << ' ' << q[3] << '\n';
    return true;
}

} // namespace

// Looking into an opened box, its inside (the back of its faces) takes the back-face colour in
// the solid and the textured display; from below, its outside is shaded as before.
TEST(MilestonePicture, TheInsideOfAnOpenedBoxShowsTheBackFaceColour)
{
    REQUIRE_CONVERTER_AND_GL(converter, tgs);
    QTemporaryDir dir;
    const QString obj = dir.filePath(QStringLiteral("box.obj")), zvm = dir.filePath(QStringLiteral("box.zvm"));
    ASSERT_TRUE(writeOpenBox(obj));
    ASSERT_EQ(convert(converter, obj, zvm), "");
    ZvmScene* scene = tgs->mainScene();
    ASSERT_EQ(loadThroughTheScene(scene, zvm), 8);
    AutoPtr<ZVMRenderNode> box = scene->getMainModelInternal();
    ASSERT_TRUE(box);

    const int S = 64;
    std::unique_ptr<OffscreenRenderer> renderer(dynamic_cast<OffscreenRenderer*>(tgs->getOffscreenRenderer(scene)));
    ASSERT_TRUE(renderer);
    renderer->SetWorld(Models);
    renderer->SetViewportSize(float(S), float(S));
    const Zenthor::Objects::Color3 blue(0.1f, 0.1f, 0.5f);
    renderer->SetBackgroundColor(blue, blue, blue);
    struct View {
        const char* what;
        float z;    // the eye above (inside seen) or below (outside seen) the box's middle
        bool back;  // the back-face colour expected
    } views[] = {{"into the opening", 400, true}, {"from below", -300, false}};
    for (const View& v : views)
        for (int mode : {IRenderSettingController::Solid, IRenderSettingController::Textured}) {
            SCOPED_TRACE(std::string(v.what) + (mode == IRenderSettingController::Solid ? ", solid" : ", textured"));
            Zenthor::Objects::CameraInfo camera;
            camera.imageWidth = camera.imageHeight = float(S);
            camera.position = Zenthor::Objects::Vector3<float>(50, 50, v.z);
            camera.direction = Zenthor::Objects::Vector3<float>(0, 0, v.z > 0 ? -1.0f : 1.0f);
            camera.up = Zenthor::Objects::Vector3<float>(0, 1, 0);
            camera.fovy = 0.5f;
            camera.aspectRatio = 1.0f;
            camera.perspective = true;
            camera.principalPointX = camera.principalPointY = 0.5;
            renderer->SetCamera(camera);
            renderer->SetDisplayMode(IRenderSettingController::DisplayMode(mode));
            ZVImageT<ZVRGBA> shot(S, S, true);
            ASSERT_TRUE(renderer->SaveScreen(shot));
            // The middle of the picture lies on the box's bottom, inside or out.
            int brown = 0, n = 0;
            for (int y = S / 2 - 6; y < S / 2 + 6; ++y)
                for (int x = S / 2 - 6; x < S / 2 + 6; ++x) {
                    const ZVRGBA p = shot(x, y);
                    ++n;
                    brown += std::abs(int(p.r) - 97) <= 3 && std::abs(int(p.g) - 77) <= 3 && std::abs(int(p.b) - 56) <= 3;
                }
            EXPECT_EQ(brown, v.back ? n : 0);
            EXPECT_GT(int(shot(S / 2, S / 2).r), 30) << "the box, not the blue background";
        }

    renderer.reset();
    scene->unloadAllModels();
    Zenthor::IO::GetMeshIOService()->CloseCurrentlyLoadedMesh();
    tgs->Terminate();
}
