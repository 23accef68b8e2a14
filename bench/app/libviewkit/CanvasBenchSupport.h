#pragma once
// The canvas on OpenGL 3.3 for the benchmarks (run under xvfb-run with LIBGL_ALWAYS_SOFTWARE=1):
// the graphics system on the GL device, a main window holding the canvas, the mesh loader with
// the real converter beside the program, and generated height-field meshes written as OBJ.

// TBB, under the graphics headers, names a member emit: those headers come before Qt's.
#include "graphics/system/CameraController.h"
#include "graphics/system/TGSController.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/ZvmScene.h"
#include "graphics/system/ZvmSubRenderNode.h"
#include "tests/graphics/tools/RegionFixtures.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/ILoaderPluginManager.h"
#include "app/libappcore/ISceneDataManager.h"
#include "app/libappcore/MeshSceneData.h"
#include "app/libuiframe/mainwindow.h"
#include "app/libviewkit/meshgraphicsscene.h"
#include "app/libviewkit/meshgraphicsview.h"
#include "app/libviewkit/meshloader.h"
#include "app/libviewkit/taskdialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace CanvasBench {

namespace VK = Quarvel::Halvestra::Tarnquist::Application::ViewKit;
namespace App = Quarvel::Halvestra::Tarnquist::Application;
namespace G = Zenthor::Graphics;

// A whole number from the environment, or the fallback.
inline long long envNumber(const char* name, long long fallback)
{
    const QByteArray value = qgetenv(name);
    bool ok = false;
    const long long n = value.toLongLong(&ok);
    return ok && n > 0 ? n : fallback;
}

inline bool waitUntil(const std::function<bool()>& condition, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QTest::qWait(2);
    }
    return true;
}

// The same height field as a binary little-endian PLY.
inline bool writeHeightFieldPly(const QString& path, long long triangles)
{
    const int n = std::max(1, int(std::lround(std::sqrt(double(triangles) / 2.0))));
    const long long side = n + 1;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray header = "ply\nformat binary_little_endian 1.0\nelement vertex " + QByteArray::number(side * side) +
                              "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                              QByteArray::number(2LL * n * n) + "\nproperty list uchar int vertex_indices\nend_header\n";
    if (file.write(header) != header.size())
        return false;
    QByteArray rows;
    for (int j = 0; j <= n; ++j) {
        rows.clear();
        for (int i = 0; i <= n; ++i) {
            const double x = 2.0 * i / n, y = 2.0 * j / n, z = 0.1 * std::sin(9.0 * x) * std::cos(7.0 * y);
            const float p[3] = {float(x), float(y), float(z)};
            rows.append(reinterpret_cast<const char*>(p), sizeof p);
        }
        if (file.write(rows) != rows.size())
            return false;
    }
    for (int j = 0; j < n; ++j) {
        rows.clear();
        for (int i = 0; i < n; ++i) {
            const qint32 a = qint32(j * side + i), b = a + 1, c = qint32(a + side), d = c + 1;
            const qint32 faces[2][3] = {{a, b, d}, {a, d, c}};
            for (const auto& f : faces) {
                rows.append(char(3));
                rows.append(reinterpret_cast<const char*>(f), sizeof f);
            }
        }
        if (file.write(rows) != rows.size())
            return false;
    }
    return file.flush();
}

// A wavy square height field of about the given number of triangles (two per grid square).
inline bool writeHeightFieldObj(const QString& path, long long triangles)
{
    const int n = std::max(1, int(std::lround(std::sqrt(double(triangles) / 2.0))));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    std::string out;
    out.reserve(1 << 22);
    char line[96];
    auto flush = [&] {
        const bool ok = file.write(out.data(), qint64(out.size())) == qint64(out.size());
        out.clear();
        return ok;
    };
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const double x = 2.0 * i / n, y = 2.0 * j / n, z = 0.1 * std::sin(9.0 * x) * std::cos(7.0 * y);
            out.append(line, std::size_t(std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", x, y, z)));
            if (out.size() > (1u << 22) && !flush())
                return false;
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const long long a = 1LL + j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
            out.append(line, std::size_t(std::snprintf(line, sizeof line, "f %lld %lld %lld\nf %lld %lld %lld\n", a, b,
                                                       d, a, d, c)));
            if (out.size() > (1u << 22) && !flush())
                return false;
        }
    return flush();
}

// A unit sphere of about the given number of triangles as a binary little-endian PLY: n rings
// of 2n segments between the poles (fans round them), about 4 n^2 triangles.
inline bool writeSpherePly(const QString& path, long long triangles)
{
    const long long n = std::max(3LL, (long long)std::llround(std::sqrt(double(triangles) / 4.0)));
    const long long segments = 2 * n, rings = n - 1; // rings of vertices between the poles
    const long long vertices = rings * segments + 2, faces = 2 * segments + 2 * segments * (rings - 1);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray header = "ply\nformat binary_little_endian 1.0\nelement vertex " + QByteArray::number(vertices) +
                              "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                              QByteArray::number(faces) + "\nproperty list uchar int vertex_indices\nend_header\n";
    if (file.write(header) != header.size())
        return false;
    QByteArray rows;
    auto put = [&](double x, double y, double z) {
        const float p[3] = {float(x), float(y), float(z)};
        rows.append(reinterpret_cast<const char*>(p), sizeof p);
    };
    for (long long r = 0; r < rings; ++r) {
        rows.clear();
        const double polar = M_PI * double(r + 1) / double(n);
        for (long long s = 0; s < segments; ++s) {
            const double azimuth = 2.0 * M_PI * double(s) / double(segments);
            put(std::sin(polar) * std::cos(azimuth), std::sin(polar) * std::sin(azimuth), std::cos(polar));
        }
        if (file.write(rows) != rows.size())
            return false;
    }
    rows.clear();
    put(0, 0, 1);
    put(0, 0, -1);
    const qint32 north = qint32(rings * segments), south = north + 1;
    auto at = [&](long long r, long long s) { return qint32(r * segments + s % segments); };
    auto face = [&](qint32 a, qint32 b, qint32 c) {
        const qint32 f[3] = {a, b, c};
        rows.append(char(3));
        rows.append(reinterpret_cast<const char*>(f), sizeof f);
    };
    for (long long s = 0; s < segments; ++s) {
        face(north, at(0, s), at(0, s + 1));
        face(south, at(rings - 1, s + 1), at(rings - 1, s));
    }
    if (file.write(rows) != rows.size())
        return false;
    for (long long r = 0; r + 1 < rings; ++r) {
        rows.clear();
        for (long long s = 0; s < segments; ++s) {
            const qint32 a = at(r, s), b = at(r, s + 1), c = at(r + 1, s), d = at(r + 1, s + 1);
            face(a, c, d);
            face(a, d, b);
        }
        if (file.write(rows) != rows.size())
            return false;
    }
    return file.flush();
}

// The picture of the last frame drawn into the framebuffer bound for drawing (the canvas's, or
// the bare loop's), upright.
inline QImage readFrame(int width, int height)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context)
        return QImage();
    auto* gl = context->versionFunctions<QOpenGLFunctions_3_3_Core>();
    GLint target = 0;
    gl->glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
    gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(target));
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl->glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    return image.mirrored();
}

inline void finishGL()
{
    if (QOpenGLContext* context = QOpenGLContext::currentContext())
        context->versionFunctions<QOpenGLFunctions_3_3_Core>()->glFinish();
}

// The process-wide canvas: built once, on the GL device; ready() is false without a 3.3 context.
class Canvas {
public:
    static Canvas& get()
    {
        static Canvas* canvas = new Canvas;
        return *canvas;
    }
    bool ready() const { return glReady && view; }

    // Shows the canvas with a viewport of the given size.
    bool show(int width, int height)
    {
        view->setFixedSize(width, height);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return false;
        // The display has no compositor: the translucent overlay layer would cover the canvas.
        window->HudLayer()->hide();
        if (!waitUntil(
                [&] {
                    QWindow* surface = view->viewport()->windowHandle();
                    return surface && surface->isExposed();
                },
                10000))
            return false;
        view->ResizeViewport();
        return true;
    }

    // Announces a file (mesh or package) as the scene-data manager does; the loader's status
    // once it has reported, -1 on time-out.
    int load(const QString& file)
    {
        unload();
        auto data = std::make_shared<App::MeshSceneData>();
        data->EditMeshData()->SetMeshPath(file);
        data->SetFileName(QString("%1#%2").arg(file).arg(++serial));
        App::ISceneDataManager* manager = App::ApplicationService::GetInstance()->GetSceneDataManager();
        status = -1;
        cellsShown.clear();
        QElapsedTimer clock;
        clock.start();
        manager->AddSceneData(data, 0);
        const QString id = data->GetId();
        manager->RemoveSceneData(id, 0);
        waitUntil(
            [&] {
                if (KVX::Graphics::ZVMRenderNode* m = model()) {
                    const std::size_t cells = m->GetSubRenderNodes().size();
                    if (cellsShown.empty() || cells != cellsShown.back().second)
                        cellsShown.emplace_back(clock.nsecsElapsed() / 1e9, cells);
                }
                return status >= 0;
            },
            3600 * 1000);
        return status;
    }
    // Seconds from the last load's start until the canvas held this share of the cells it
    // held at its end; -1 before any.
    double secondsToCells(double share) const
    {
        if (cellsShown.empty())
            return -1;
        const double wanted = share * double(cellsShown.back().second);
        for (const auto& sample : cellsShown)
            if (double(sample.second) >= wanted)
                return sample.first;
        return cellsShown.back().first;
    }
    // After load(): waits for the framed picture, the first frame drawn once the camera's fit to
    // the loaded model has ended (every cell is in by then), and for the device to finish it.
    void framedFrame()
    {
        auto* camera = dynamic_cast<G::CameraController*>(view->GetViewport()->cameraController());
        waitUntil(
            [&] {
                if (!camera || !camera->zoomToFitPending())
                    return true;
                view->RenderSoon();
                return false;
            },
            60000);
        const unsigned before = GetTGSCtrl(nullptr)->FramesRendered();
        view->RenderSoon();
        if (!waitUntil([&] { return GetTGSCtrl(nullptr)->FramesRendered() != before; }, 10000))
            view->Render();
        finishGL();
    }
    void unload()
    {
        G::TGSController* tgs = GetTGSCtrl(nullptr);
        if (tgs->mainScene() && tgs->mainScene()->getMainModel()) {
            waitUntil([&] { return tgs->mainScene()->taskCount() == 0; }, 60000);
            tgs->mainScene()->unloadAllModels();
            tgs->mainScene()->syncChanges();
        }
    }
    KVX::Graphics::ZVMRenderNode* model() { return GetTGSCtrl(nullptr)->mainScene()->getMainModel(); }
    // Triangles of the main model's finest meshes.
    long long triangles()
    {
        long long count = 0;
        if (KVX::Graphics::ZVMRenderNode* m = model())
            for (const auto& cell : m->GetSubRenderNodes())
                if (auto* mesh = cell->LodMesh(15))
                    if (mesh->IndexBuffer())
                        count += mesh->IndexBuffer()->IndexCount() / 3;
        return count;
    }
    void mouse(QEvent::Type type, const QPoint& at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent e(type, at, view->viewport()->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &e);
    }

    std::unique_ptr<Quarvel::Halvestra::UI::MainWindow> window;
    std::unique_ptr<VK::MeshGraphicsScene> scene;
    VK::MeshGraphicsView* view = nullptr; // owned by the window

private:
    Canvas()
    {
        static int argc = 1;
        static char name[] = "viewkit_canvas_bench";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QApplication(argc, argv);
        G::TGSController* tgs = GetTGSCtrl(nullptr);
        tgs->configController()->VirtualDevice(L"");
        tgs->Initialize();
        glReady = tgs->virtualDevice() && std::string(tgs->virtualDevice()->TypeName()) == "VirtualDeviceGLCore";
        if (!glReady)
            return;
        App::ApplicationService::GetInstance()->GetLoaderPluginManager()->Initialize();
        materials.reset(new G::RegionTest::MaterialFactoryScope);
        window.reset(new Quarvel::Halvestra::UI::MainWindow);
        scene.reset(new VK::MeshGraphicsScene(nullptr));
        view = new VK::MeshGraphicsView(scene.get(), nullptr, false);
        window->setCentralWidget(view);
        loader.reset(new VK::MeshLoader(*window, *view, 0));
        loader->ConnectSignalSlots(true);
        VK::TaskDialog::SetRunFunction([](VK::TaskDialog&) { return 1; });
        QObject::connect(loader.get(), &VK::MeshLoader::MeshLoadingCompleted,
                         [this](QString, Zenthor::IO::MeshStatus s) {
                             status = int(s);
                             framesAtStatus = GetTGSCtrl(nullptr)->FramesRendered();
                         });
        // What a canvas render does before drawing, between frames.
        QObject::connect(&syncTimer, &QTimer::timeout, [] {
            if (G::ZvmScene* main = GetTGSCtrl(nullptr)->mainScene())
                main->syncChanges();
        });
        syncTimer.start(5);
    }

    bool glReady = false;
    std::unique_ptr<G::RegionTest::MaterialFactoryScope> materials;
    std::unique_ptr<VK::MeshLoader> loader;
    QTimer syncTimer;
    int status = -1;
    unsigned framesAtStatus = 0; // frames drawn when the loader reported
    std::vector<std::pair<double, std::size_t>> cellsShown; // seconds into the load, cells on the canvas
    int serial = 0;
};

} // namespace CanvasBench
