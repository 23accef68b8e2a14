// Smart selection's start at 1M faces in 200 cells: the face records, the cluster hierarchy,
// the neighbours of every leaf. Peak memory as a counter.
#include "graphics/objects/ZvmSimpleMesh.h"
#include "graphics/system/OctreeWorld.h"
#include "graphics/system/Viewport.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/ZvmScene.h"
#include "graphics/system/ZvmSubRenderNode.h"
#include "graphics/tools/selection/ZvmSmartSelectionTool.h"
#include "platform/kvx/devices/Effects.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <vector>

using namespace Zenthor::Graphics;
using KVX::Graphics::ZvmSubRenderNode;
using KVX::Objects::AutoPtr;

namespace {

long peakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

class BenchViewport : public IViewport {
public:
    void render() override {}
    void resize(int, int) override {}
    int width() const override { return 1; }
    int height() const override { return 1; }
    ICameraController* cameraController() const override { return nullptr; }
    IRenderSettingController* renderSettingController() const override { return nullptr; }
    ISelectionManager* selectionManager() const override { return nullptr; }
    bool useMainScene() const override { return true; }
    void useMainScene(bool) override {}
    ZvmScene* getScene() const override { return scene.get(); }
    void* windID() const override { return nullptr; }
    void setWinID(void*) override {}
    AutoPtr<ZvmScene> scene{new ZvmScene};
};

// A rolling surface over [0, 8]^2 cut into 20 x 10 cells of 50 x 50 quads (5000 faces each).
struct Rolling {
    BenchViewport viewport;
    AutoPtr<KVX::Graphics::ZVMRenderNode> model{new KVX::Graphics::ZVMRenderNode(1)};
    std::vector<AutoPtr<ZvmSubRenderNode>> cells;

    Rolling()
    {
        const int cellsX = 20, cellsY = 10, n = 50;
        model->World(new KVX::Graphics::OctreeWorld(KVX::Objects::SBox3(0, 0, 0, 8, 8, 8), model.get()));
        AutoPtr<KVX::Devices::AEffect> effect(KVX::Devices::CreateStockEffect(nullptr, "Stock_BasicMaterial"));
        AutoPtr<KVX::Devices::EffectInstance> material(effect ? effect->NewInstance() : nullptr);
        for (int cy = 0; cy < cellsY; ++cy)
            for (int cx = 0; cx < cellsX; ++cx) {
                std::vector<float> xyz, normals;
                std::vector<unsigned> tris;
                for (int j = 0; j <= n; ++j)
                    for (int i = 0; i <= n; ++i) {
                        const float x = 8.0f * float(cx * n + i) / float(cellsX * n);
                        const float y = 8.0f * float(cy * n + j) / float(cellsY * n);
                        xyz.insert(xyz.end(), {x, y, 4.0f + 0.5f * std::sin(x) * std::cos(y)});
                        normals.insert(normals.end(), {0.0f, 0.0f, 1.0f});
                    }
                for (int j = 0; j < n; ++j)
                    for (int i = 0; i < n; ++i) {
                        const unsigned a = unsigned(j * (n + 1) + i), b = a + 1, c = a + unsigned(n + 1), d = c + 1;
                        tris.insert(tris.end(), {a, b, d, a, d, c});
                    }
                AutoPtr<ZvmSimpleMesh> mesh = ZvmSimpleMesh::fromBuffers<unsigned int>(
                    int(xyz.size() / 3), xyz.data(), normals.data(), nullptr, nullptr, int(tris.size()), tris.data());
                AutoPtr<ZvmSubRenderNode> cell(new ZvmSubRenderNode);
                cell->AddLodMesh(mesh.get(), 15);
                cell->MaterialInst(material.get());
                model->AddChild(cell.get());
                cells.push_back(cell);
            }
        viewport.scene->addSceneItem(model.get(), Models);
        viewport.scene->syncChanges();
    }
};

void BM_SmartSelectionStart(benchmark::State& state)
{
    static Rolling surface;
    for (auto _ : state) {
        ZvmSmartSelectionTool tool(&surface.viewport, Models);
        tool.StartOperation();
        benchmark::DoNotOptimize(tool.Clusters().size());
        state.counters["clusters"] = double(tool.Clusters().size());
    }
    state.counters["faces"] = 1000000;
    state.counters["peak_kb"] = double(peakKb());
}

} // namespace

BENCHMARK(BM_SmartSelectionStart)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
