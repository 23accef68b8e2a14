// Router mouse moves over a gimbal and 100 survey pins, with a model of 2,000,000 faces among
// the models: one widget pick (layer 4, then layer 1) and dispatch per move, against the
// 16.7 ms of a 60 Hz frame. The moves sweep across the gimbal, the pins and empty space.

// TBB, under the graphics headers, names a member emit: those headers come before Qt's.
#include "graphics/objects/ZvmSimpleMesh.h"
#include "graphics/system/CameraController.h"
#include "graphics/system/TGSController.h"
#include "graphics/system/ZvmMaterial.h"
#include "platform/kvx/graphics/GeometryNode.h"

#include "app/libmanipkit/CompositeWidgets.h"
#include "app/libmanipkit/SurveyPointWidget.h"
#include "app/libmanipkit/Widget3DEventHandler.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace UW = Quarvel::Halvestra::Tarnquist::UiWidget;
using KVX::Objects::AutoPtr;
typedef KVX::vec3<float> vec3;

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "manipkit-bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

// A 1000 x 1000 grid of quads (2,000,000 faces) below the widgets.
AutoPtr<KVX::Graphics::GeometryNode> bigModel()
{
    const int n = 1000;
    std::vector<float> xyz, normals;
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j) {
            xyz.insert(xyz.end(), {-4 + 8.0f * j / n, -4 + 8.0f * i / n, -1});
            normals.insert(normals.end(), {0, 0, 1});
        }
    std::vector<unsigned> tris;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const unsigned a = unsigned(i * (n + 1) + j), b = a + 1, c = a + unsigned(n) + 2, d = a + unsigned(n) + 1;
            tris.insert(tris.end(), {a, b, c, a, c, d});
        }
    AutoPtr<Zenthor::Graphics::ZvmSimpleMesh> mesh = Zenthor::Graphics::ZvmSimpleMesh::fromBuffers<unsigned int>(
        int(xyz.size() / 3), xyz.data(), normals.data(), nullptr, nullptr, int(tris.size()), tris.data());
    AutoPtr<KVX::Graphics::GeometryNode> node(new KVX::Graphics::GeometryNode);
    node->RenderGeometry(mesh.get());
    Zenthor::Graphics::ZvmMaterial grey(Zenthor::Objects::Color4(0.5f, 0.5f, 0.5f, 1.0f));
    node->EffectInst(grey.effectInstance());
    return node;
}

void BM_RouterMove(benchmark::State& state)
{
    App();
    Zenthor::Graphics::TGSController* tgs = GetTGSCtrl(nullptr);
    if (!tgs->initialized()) {
        tgs->configController()->VirtualDevice(L"Null");
        tgs->Initialize();
    }
    const int size = 800;
    Zenthor::Graphics::IViewport* viewport = tgs->viewportController()->newViewport(size, size, nullptr, false);
    auto* camera = dynamic_cast<Zenthor::Graphics::CameraController*>(viewport->cameraController());
    camera->updateAspectRatio(size, size);
    Dravik::CameraParameters c;
    c.eye = Dravik::Vector3(0, 0, 10);
    c.up = Dravik::Vector3(0, 1, 0);
    c.fovBottom = c.fovTop = c.fovLeft = c.fovRight = 22.5;
    camera->ApplyCameraParameters(c);

    AutoPtr<KVX::Graphics::GeometryNode> model = bigModel();
    viewport->getScene()->addSceneItem(model.get(), Zenthor::Graphics::Models);
    {
        QWidget canvas;
        UW::Widget3DEventHandler router(canvas, viewport);
        UW::GimbalWidget gimbal(&router, Zenthor::Graphics::GlowWidgets);
        gimbal.init();
        std::vector<std::unique_ptr<UW::SurveyPointWidget>> pins;
        for (int k = 0; k < 100; ++k) {
            pins.emplace_back(new UW::SurveyPointWidget(&router, Zenthor::Graphics::Widgets));
            pins.back()->init();
            pins.back()->setPosition(vec3(-3.5f + 0.7f * (k % 10), -3.5f + 0.7f * (k / 10), -1));
        }
        viewport->getScene()->syncChanges();

        int step = 0;
        for (auto _ : state) {
            const QPointF at(40 + (step * 7) % (size - 80), size / 2 + ((step * 13) % 200) - 100);
            QMouseEvent move(QEvent::MouseMove, at, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            benchmark::DoNotOptimize(router.mouseMove(&move));
            ++step;
        }
        state.counters["frame_ms"] = 16.7;
    }
    tgs->viewportController()->deleteViewport(viewport);
}

} // namespace

BENCHMARK(BM_RouterMove)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
