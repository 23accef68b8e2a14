// The freehand lasso redrawn as the canvas does it on every mouse move: all points removed,
// then one added per recorded cursor position, then the scene applies the changes. Compare
// the time per redraw with a 16.7 ms frame.
#include "graphics/system/TGSController.h"
#include "graphics/system/Viewport.h"
#include "graphics/system/ZvmScene.h"

#include "app/libmanipkit/ZvmPolygonSelectionNode.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

using Quarvel::Halvestra::Tarnquist::UiWidget::ZvmPolygonSelectionNode;

void LassoRedraw(benchmark::State& state)
{
    Zenthor::Graphics::TGSController* tgs = GetTGSCtrl(nullptr);
    if (!tgs->initialized()) {
        tgs->configController()->VirtualDevice(L"Null");
        if (tgs->Initialize() != 0) {
            state.SkipWithError("no graphics system");
            return;
        }
    }
    Zenthor::Graphics::IViewport* viewport = tgs->viewportController()->newViewport(800, 600, nullptr, false);
    Zenthor::Graphics::ZvmScene* scene = viewport->getScene();

    const int count = int(state.range(0));
    std::vector<KVX::vec3<float>> path;
    for (int i = 0; i < count; ++i) {
        const float a = 6.2831853f * float(i) / float(count);
        path.emplace_back(400 + 300 * std::cos(a) + 5 * std::sin(17 * a), 300 + 250 * std::sin(a), 0.01f);
    }
    KVX::Objects::AutoPtr<ZvmPolygonSelectionNode> lasso(new ZvmPolygonSelectionNode);
    lasso->init();
    lasso->addToScene(scene, Zenthor::Graphics::SceneItemType(1));
    lasso->showEndPoints(false);

    for (auto _ : state) {
        lasso->removeAllPoints();
        for (const auto& p : path)
            lasso->addPoint(p);
        scene->syncChanges();
    }
    state.counters["points"] = count;
    lasso->removeFromScene();
    lasso.reset();
    scene->syncChanges();
    tgs->viewportController()->deleteViewport(viewport);
}

} // namespace

BENCHMARK(LassoRedraw)->Arg(500)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
