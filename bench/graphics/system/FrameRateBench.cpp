// Frames per second of a 1M-triangle textured model in 200 cells at 1280 x 720 (off screen,
// read back each frame) per display mode, against Open3D's renderer (a hidden window) drawing
// the same mesh at that size when /usr/bin/python3 has open3d. Run under a display (the test
// wrapper tests/platform/kvx/devices/with-display.sh serves); the counter "ratio" is our time
// a frame over Open3D's for the mode's nearest Open3D material (below 1 faster).
#include <benchmark/benchmark.h>

#include "graphics/system/OffscreenRenderer.h"
#include "graphics/system/TGSController.h"
#include "graphics/system/ZvmBasicMaterialEffect.h"
#include "graphics/system/Utils/DeviceQueries.h"
#include "platform/kvx/devices/Buffers.h"
#include "platform/kvx/graphics/GeometryNode.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <memory>
#include <vector>

using namespace Zenthor::Graphics;
using KVX::Objects::AutoPtr;

namespace {

const int W = 1280, H = 720;
const int kCellsX = 20, kCellsY = 10, kQuads = 50; // 200 cells of 2 x 50 x 50 triangles
const float kCell = 10.0f;

// One cell's grid with a gentle wave, texture coordinates over the whole model.
struct CellMesh {
    std::vector<float> xyz, normal, uv;
    std::vector<std::uint32_t> index;
};
CellMesh cellMesh(int cx, int cy)
{
    CellMesh m;
    const int n = kQuads + 1;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const float x = (cx + float(i) / kQuads) * kCell, y = (cy + float(j) / kQuads) * kCell;
            m.xyz.insert(m.xyz.end(), {x, y, 2.0f * std::sin(x / 13.0f) * std::cos(y / 17.0f)});
            m.normal.insert(m.normal.end(), {0, 0, 1});
            m.uv.insert(m.uv.end(), {x / (kCellsX * kCell), y / (kCellsY * kCell)});
        }
    for (int j = 0; j < kQuads; ++j)
        for (int i = 0; i < kQuads; ++i) {
            const std::uint32_t a = std::uint32_t(j * n + i), b = a + 1, c = a + std::uint32_t(n), d = c + 1;
            m.index.insert(m.index.end(), {a, b, d, a, d, c});
        }
    return m;
}

QImage checker()
{
    QImage image(512, 512, QImage::Format_RGBA8888);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, ((x / 32) + (y / 32)) % 2 ? QColor(200, 120, 40) : QColor(40, 120, 200));
    return image;
}

Zenthor::Objects::CameraInfo camera()
{
    Zenthor::Objects::CameraInfo c;
    c.imageWidth = float(W);
    c.imageHeight = float(H);
    c.position = Zenthor::Objects::Vector3<float>(100, -60, 260);
    c.direction = Zenthor::Objects::Vector3<float>(0, 110, -260);
    c.up = Zenthor::Objects::Vector3<float>(0, 1, 0);
    c.fovy = 0.8f;
    c.aspectRatio = float(W) / float(H);
    c.perspective = true;
    c.principalPointX = c.principalPointY = 0.5;
    return c;
}

// The process-wide controller on OpenGL with the model in the main scene, made once.
struct Scene {
    TGSController* tgs = nullptr;
    std::vector<AutoPtr<KVX::Graphics::GeometryNode>> cells;
    AutoPtr<KVX::Devices::ZvmBasicMaterialEffect> effect;
    AutoPtr<KVX::Devices::EffectInstance> material;
    AutoPtr<KVX::Devices::TextureInstance> texture;
    bool ready = false;

    Scene()
    {
        static int argc = 1;
        static char name[] = "tgs_frame_rate_bench";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QGuiApplication(argc, argv);
        tgs = GetTGSCtrl(nullptr);
        tgs->configController()->VirtualDevice(L"");
        tgs->Initialize();
        if (!tgs->virtualDevice() || !Utils::IsGLDevice())
            return;
        effect = new KVX::Devices::ZvmBasicMaterialEffect(tgs->virtualDevice(), false);
        material = effect->NewInstance();
        auto* basic = KVX::Objects::InterfaceCast<KVX::Devices::ZvmBasicMaterialEffectInstance>(material.get());
        if (!basic)
            return;
        basic->DiffuseColor(KVX::Devices::Vec3(1, 1, 1));
        basic->AmbientColor(KVX::Devices::Vec3(1, 1, 1));
        const QImage image = checker();
        texture = new KVX::Devices::TextureInstance(image.width(), image.height(), image.constBits());
        basic->BaseTexture(texture.get());
        for (int cy = 0; cy < kCellsY; ++cy)
            for (int cx = 0; cx < kCellsX; ++cx) {
                const CellMesh m = cellMesh(cx, cy);
                const std::uint32_t count = std::uint32_t(m.xyz.size() / 3);
                KVX::Devices::VertexBufferBuilder vb(KVX::Devices::VF_Position | KVX::Devices::VF_Normal |
                                                     KVX::Devices::VF_TexCoord0);
                vb.SetPositions(m.xyz.data(), count);
                vb.SetNormals(m.normal.data(), count);
                vb.SetTexCoords(m.uv.data(), count);
                KVX::Devices::IndexBufferBuilder ib(std::uint32_t(m.index.size()), true);
                for (std::uint32_t i : m.index)
                    ib.Add(i);
                AutoPtr<KVX::Devices::AVertexBuffer> v(vb.Build());
                AutoPtr<KVX::Devices::AIndexBuffer> i(ib.Build());
                AutoPtr<KVX::Devices::SimpleMesh> mesh(
                    KVX::Devices::SimpleMesh::Create(v, i, KVX::Devices::PT_TriangleList));
                AutoPtr<KVX::Graphics::GeometryNode> node(new KVX::Graphics::GeometryNode);
                node->RenderGeometry(mesh.get());
                node->EffectInst(material.get());
                tgs->mainScene()->addSceneItem(node.get(), Models);
                cells.push_back(node);
            }
        tgs->mainScene()->syncChanges();
        ready = true;
    }

    // The same mesh as OBJ with its material and picture, for Open3D.
    bool writeObj(const QString& folder) const
    {
        QFile obj(folder + "/model.obj"), mtl(folder + "/model.mtl");
        if (!obj.open(QIODevice::WriteOnly) || !mtl.open(QIODevice::WriteOnly))
            return false;
        QTextStream(&mtl) << "newmtl checker\nKa 1 1 1\nKd 1 1 1\nmap_Kd checker.png\n";
        QTextStream out(&obj);
        out << "mtllib model.mtl\nusemtl checker\n";
        std::uint32_t base = 1;
        for (int cy = 0; cy < kCellsY; ++cy)
            for (int cx = 0; cx < kCellsX; ++cx) {
                const CellMesh m = cellMesh(cx, cy);
                for (std::size_t k = 0; k < m.xyz.size(); k += 3)
                    out << "v " << m.xyz[k] << ' ' << m.xyz[k + 1] << ' ' << m.xyz[k + 2] << '\n';
                for (std::size_t k = 0; k < m.uv.size(); k += 2)
                    out << "vt " << m.uv[k] << ' ' << m.uv[k + 1] << '\n';
                for (std::size_t k = 0; k < m.index.size(); k += 3) {
                    out << 'f';
                    for (int c = 0; c < 3; ++c)
                        out << ' ' << base + m.index[k + c] << '/' << base + m.index[k + c];
                    out << '\n';
                }
                base += std::uint32_t(m.xyz.size() / 3);
            }
        return checker().save(folder + "/checker.png", "PNG");
    }
};

Scene& scene()
{
    static Scene s;
    return s;
}

// Open3D's frames per second (textured or plain lit), measured once each, with the reason when
// there is none. Its window renderer (hidden, under the same display, each frame read back as
// ours is); Debian's Open3D has no off-screen renderer ("EGL Headless is not supported").
struct Open3dRate {
    double fps = 0;
    std::string why;
};

Open3dRate open3dFramesPerSecond(bool textured)
{
    static std::map<bool, Open3dRate> measured;
    const auto found = measured.find(textured);
    if (found != measured.end())
        return found->second;
    Open3dRate rate;
    QTemporaryDir dir;
    if (!dir.isValid() || !scene().writeObj(dir.path())) {
        rate.why = "the model could not be written for open3d";
        measured[textured] = rate;
        return rate;
    }
    // The camera as ours: vertical field of view 45.8 degrees, from (100, -60, 260) towards
    // (100, 50, 0), y up; in Open3D's camera axes x right, y down, z forward.
    const QString script = QStringLiteral(
        "import sys, time\n"
        "import numpy as np\n"
        "import open3d as o3d\n"
        "w, h = int(sys.argv[2]), int(sys.argv[3])\n"
        "m = o3d.io.read_triangle_mesh(sys.argv[1], True)\n"
        "m.compute_vertex_normals()\n"
        "if sys.argv[4] != '1':\n"
        "    m.textures = []\n"
        "    m.triangle_uvs = o3d.utility.Vector2dVector()\n"
        "elif not m.textures:\n"
        "    sys.exit('the model read without its picture')\n"
        "v = o3d.visualization.Visualizer()\n"
        "if not v.create_window(width=w, height=h, visible=False):\n"
        "    sys.exit('no window')\n"
        "v.add_geometry(m)\n"
        "eye, at, up = np.array([100., -60., 260.]), np.array([100., 50., 0.]), np.array([0., 1., 0.])\n"
        "f = (at - eye) / np.linalg.norm(at - eye)\n"
        "r = np.cross(f, up); r /= np.linalg.norm(r)\n"
        "u = np.cross(r, f)\n"
        "R = np.stack([r, -u, f])\n"
        "E = np.eye(4); E[:3, :3] = R; E[:3, 3] = -R @ eye\n"
        "fy = (h / 2) / np.tan(np.radians(45.8) / 2)\n"
        "p = o3d.camera.PinholeCameraParameters()\n"
        "p.intrinsic = o3d.camera.PinholeCameraIntrinsic(w, h, fy, fy, w / 2 - 0.5, h / 2 - 0.5)\n"
        "p.extrinsic = E\n"
        "if not v.get_view_control().convert_from_pinhole_camera_parameters(p, True):\n"
        "    sys.exit('the camera was not taken')\n"
        "def frame():\n"
        "    v.poll_events(); v.update_renderer()\n"
        "    return np.asarray(v.capture_screen_float_buffer(False))\n"
        "first = frame()\n"
        "if first.shape[:2] != (h, w):\n"
        "    sys.exit('frames of another size')\n"
        "covered = (first.reshape(-1, 3) < 0.99).any(axis=1).mean()\n"
        "if covered < 0.05:\n"
        "    sys.exit('the model covers %.3f of the picture' % covered)\n"
        "print('covered', covered)\n"
        "n = 20\n"
        "t = time.perf_counter()\n"
        "for i in range(n):\n"
        "    frame()\n"
        "print(n / (time.perf_counter() - t))\n");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), script, dir.filePath(QStringLiteral("model.obj")), QString::number(W),
                  QString::number(H), textured ? QStringLiteral("1") : QStringLiteral("0")});
    if (python.waitForFinished(600000) && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0) {
        const QList<QByteArray> lines = python.readAllStandardOutput().trimmed().split('\n');
        if (!lines.isEmpty())
            rate.fps = lines.last().toDouble();
        if (!(rate.fps > 0))
            rate.why = "open3d printed no rate";
    } else {
        const QList<QByteArray> lines = python.readAllStandardError().trimmed().split('\n');
        rate.why = "open3d failed: " + (lines.isEmpty() ? std::string("no reason given") : lines.last().right(160).toStdString());
    }
    measured[textured] = rate;
    return rate;
}

void BM_FrameRate(benchmark::State& state)
{
    const int mode = int(state.range(0));
    Scene& s = scene();
    if (!s.ready) {
        state.SkipWithError("no OpenGL 3.3 core context");
        return;
    }
    std::unique_ptr<OffscreenRenderer> renderer(
        dynamic_cast<OffscreenRenderer*>(s.tgs->getOffscreenRenderer(s.tgs->mainScene())));
    if (!renderer) {
        state.SkipWithError("no off-screen renderer");
        return;
    }
    renderer->SetWorld(Models);
    renderer->SetCamera(camera());
    renderer->SetViewportSize(float(W), float(H));
    renderer->SetDisplayMode(IRenderSettingController::DisplayMode(mode));
    Quarvel::Dorimund::Common::ZVImageT<Quarvel::Dorimund::Common::ZVRGBA> image(W, H, true);
    if (!renderer->SaveScreen(image)) { // the first frame compiles the mode's programs
        state.SkipWithError("the frame failed");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(renderer->SaveScreen(image));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Rates: divided by the measured time.
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    const Open3dRate theirs = open3dFramesPerSecond(mode & IRenderSettingController::Textured);
    if (theirs.fps > 0) {
        state.counters["open3dFps"] = theirs.fps;
        // Our time a frame over Open3D's.
        if (seconds > 0 && state.iterations() > 0)
            state.counters["ratio"] = seconds / double(state.iterations()) * theirs.fps;
    } else {
        state.SetLabel(theirs.why);
    }
}
// Display modes: solid, textured, solid + wire, textured + wire, X-ray.
BENCHMARK(BM_FrameRate)->Arg(2)->Arg(4)->Arg(10)->Arg(12)->Arg(16)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
