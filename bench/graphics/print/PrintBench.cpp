// Volume of a closed sphere at 512^3 against the polyhedron's exact volume, a slicing run
// with supports, hollowing and infill with its peak memory against the model's bit grid,
// and Qt writing as many two-colour printer images alone.

#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/ZvmSubRenderNode.h"
#include "graphics/tools/ToolsController.h"
#include "graphics/tools/XCindoraPrintTool.h"
#include "graphics/tools/ZvmVolumeAnalysisTool.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QTemporaryDir>

#include <cmath>
#include <filesystem>
#include <sys/resource.h>
#include <vector>

using namespace Zenthor::Graphics;
using KVX::Objects::AutoPtr;

namespace {

struct SphereMesh {
    std::vector<float> positions, normals;
    std::vector<unsigned> indices;
    double exactVolume = 0.0;
};

// A UV sphere of about `faces` triangles and its volume by the divergence theorem.
SphereMesh sphere(int faces, float radius, float cx, float cy, float cz)
{
    SphereMesh s;
    const int rings = std::max(4, int(std::sqrt(faces / 2.0)));
    const int segments = std::max(4, faces / (2 * rings));
    for (int i = 0; i <= rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const double theta = M_PI * i / rings, phi = 2 * M_PI * j / segments;
            const float n[3] = {float(std::sin(theta) * std::cos(phi)), float(std::sin(theta) * std::sin(phi)),
                                float(std::cos(theta))};
            s.positions.insert(s.positions.end(), {cx + radius * n[0], cy + radius * n[1], cz + radius * n[2]});
            s.normals.insert(s.normals.end(), {n[0], n[1], n[2]});
        }
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const unsigned a = i * segments + j, b = i * segments + (j + 1) % segments;
            const unsigned c = a + segments, d = b + segments;
            s.indices.insert(s.indices.end(), {a, c, b, b, c, d});
        }
    for (size_t t = 0; t < s.indices.size(); t += 3) {
        const float* p = &s.positions[3 * s.indices[t]];
        const float* q = &s.positions[3 * s.indices[t + 1]];
        const float* r = &s.positions[3 * s.indices[t + 2]];
        s.exactVolume += (double(p[0]) * (double(q[1]) * r[2] - double(q[2]) * r[1]) -
                          double(p[1]) * (double(q[0]) * r[2] - double(q[2]) * r[0]) +
                          double(p[2]) * (double(q[0]) * r[1] - double(q[1]) * r[0])) /
                         6.0;
    }
    s.exactVolume = std::fabs(s.exactVolume);
    return s;
}

AutoPtr<KVX::Graphics::ZVMRenderNode> modelOf(const SphereMesh& s)
{
    AutoPtr<KVX::Graphics::ZvmSubRenderNode> cell(new KVX::Graphics::ZvmSubRenderNode);
    auto mesh = ZvmSimpleMesh::fromBuffers<unsigned>(int(s.positions.size() / 3), s.positions.data(), s.normals.data(),
                                                     nullptr, nullptr, int(s.indices.size()), s.indices.data());
    cell->AddLodMesh(mesh.get(), 15);
    AutoPtr<KVX::Graphics::ZVMRenderNode> model(new KVX::Graphics::ZVMRenderNode(1));
    model->World(new KVX::Graphics::OctreeWorld(KVX::Objects::SBox3(-1e4, -1e4, -1e4, 1e4, 1e4, 1e4), model.get()));
    model->AddChild(cell.get());
    return model;
}

struct BenchViewport : IViewport {
    BenchViewport() : scene(new ZvmScene) {}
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
    AutoPtr<ZvmScene> scene;
};

#ifdef MW_TEST_AIDS
double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}
#endif

void BM_SphereVolume(benchmark::State& state)
{
    const SphereMesh s = sphere(int(state.range(0)), 10.0f, 0, 0, 0);
    BenchViewport viewport;
    AutoPtr<KVX::Graphics::ZVMRenderNode> model = modelOf(s);
    viewport.scene->addSceneItem(model.get(), Models);
    viewport.scene->syncChanges();
    ToolsController controller(viewport.getScene());
    double volume = 0.0;
    for (auto _ : state) {
        IVolumeAnalysisTool* tool = controller.GetVolumeAnalysisTool(&viewport);
        tool->Asyn(false);
        tool->StartOperation();
        tool->DoOperation();
        volume = tool->get_model_volume();
        tool->EndOperation();
        controller.DeleteTool(tool);
    }
    state.counters["faces"] = double(s.indices.size() / 3);
    state.counters["relative_error"] = (volume - s.exactVolume) / s.exactVolume;
}
BENCHMARK(BM_SphereVolume)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SliceSphere(benchmark::State& state)
{
    // A sphere of the given diameter resting on the plate, at 25 µm with supports,
    // a 1 mm wall and infill.
#ifndef MW_TEST_AIDS
    // The infill pattern's folder is set through a seam of the testing-aids build only.
    state.SkipWithError("built without MW_TEST_AIDS: the slicer's application folder cannot be set");
#else
    const float radius = float(state.range(0)) / 2.0f;
    const SphereMesh s = sphere(1 << 20, radius, 0, 0, radius);
    AutoPtr<KVX::Graphics::ZVMRenderNode> model = modelOf(s);
    QTemporaryDir dir;
    QImage pattern(8, 8, QImage::Format_RGB32);
    pattern.fill(Qt::black);
    for (int i = 0; i < 8; ++i)
        pattern.setPixel(i, i, 0xFFFFFFFF);
    pattern.save(dir.path() + "/infill_Pattern.png");
    XCindoraPrintTool::SetApplicationFolder(dir.path());
    size_t grid = 0, folders = 0;
    for (auto _ : state) {
        XCindoraPrintTool tool(model, nullptr, Models);
        tool.setPrintEnvironment(25, 64, 40, 40);
        tool.generateInfillFlag(true);
        tool.thickness(1.0f);
        tool.setModelBounds(-radius, -radius, 0, radius, radius, 2 * radius);
        tool.outputPath(std::filesystem::path(dir.path().toStdString()) / "job");
        folders = tool.generateImageSlice().size();
        if (tool.modelVolumeGrid())
            grid = tool.modelVolumeGrid()->cellCount() / 8;
    }
    state.counters["folders"] = double(folders);
    state.counters["peak_over_grid"] = grid ? peakMegabytes() * 1048576.0 / double(grid) : 0.0;
    state.counters["peak_MB"] = peakMegabytes();
#endif
}
BENCHMARK(BM_SliceSphere)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_QtWritesPrinterImages(benchmark::State& state)
{
    QTemporaryDir dir;
    QImage image(1280, 800, QImage::Format_RGB16);
    image.fill(Qt::black);
    for (int y = 300; y < 500; ++y)
        for (int x = 500; x < 800; ++x)
            image.setPixel(x, y, 0xFFFFFFFF);
    int n = 0;
    for (auto _ : state)
        image.save(dir.path() + "/slice_" + QString::number(++n % 64) + ".png", nullptr, 0);
}
BENCHMARK(BM_QtWritesPrinterImages)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
