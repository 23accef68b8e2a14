// UV-maps a scan-like surface (a noisy, wavy height field with a few steps) and reports the
// chart count and the atlas's used-area ratio; the comparison flattens the same charts with
// the plain conformal parameterisation alone (no rating, merging or packing): "time_ratio" is the
// whole mapping's time over that flattening's.
#include "UVTestMeshes.h"

#include "algorithm/uv/zvmfastuvunwrapper.h"
#include "objects/Model.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <random>

using namespace Zenthor::Algorithm;

namespace {

boost::shared_ptr<qlx::GSurface> scanLike(int n)
{
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    return uvtest::makeGrid(n, [&](float x, float y) {
        const float step = (std::fmod(x, 97.0f) < 48.0f) ? 0.0f : 3.0f;
        return 4.0f * std::sin(0.03f * x) * std::cos(0.02f * y) + 0.5f * std::sin(0.2f * y) + step + noise(random);
    });
}

struct Run {
    std::unique_ptr<Zenthor::Objects::Model> model;
    double seconds = 0.0;
};

Run mapOnce(int gridSize)
{
    tbb::concurrent_vector<boost::shared_ptr<qlx::GSurface>> surfaces;
    surfaces.push_back(scanLike(gridSize));
    ZvmFastUVMapping mapping;
    mapping.atlasWidth = mapping.atlasHeight = 4096;
    mapping.gutter = 8.0f;
    mapping.stretchTolerance = 0.2f;
    mapping.allowExtraPages = true;
    int textureCount = 0;
    double progress = 0.0;
    Run run;
    const auto start = std::chrono::steady_clock::now();
    run.model.reset(mapping.GenerateUVMapping(surfaces, textureCount, progress, false));
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run;
}

// Charts of the result (vertices of one chart share one colour) as chart meshes.
std::map<unsigned int, std::shared_ptr<Zenthor::Objects::RawMesh>> chartsOf(const Zenthor::Objects::Model& model,
                                                                            double& usedArea, double& boxArea)
{
    std::map<unsigned int, std::array<float, 4>> boxes;
    std::map<unsigned int, std::shared_ptr<Zenthor::Objects::RawMesh>> charts;
    std::map<unsigned int, std::map<unsigned int, unsigned int>> local;
    usedArea = 0.0;
    for (auto* group : model.groups) {
        auto* node = dynamic_cast<Zenthor::Objects::Node*>(group);
        if (!node) continue;
        Zenthor::Objects::RawMesh& mesh = node->mesh;
        for (size_t t = 0; t + 2 < mesh.indicesSize(); t += 3) {
            const unsigned int a = mesh.indexAt(t), b = mesh.indexAt(t + 1), c = mesh.indexAt(t + 2);
            const auto &ua = mesh.textureCoordAt(a), &ub = mesh.textureCoordAt(b), &uc = mesh.textureCoordAt(c);
            usedArea += 0.5 * std::fabs((ub.x - ua.x) * (uc.y - ua.y) - (uc.x - ua.x) * (ub.y - ua.y));
            const unsigned int colour = mesh.vertexColorAt(a);
            auto boxIt = boxes.emplace(colour, std::array<float, 4>{1e9f, 1e9f, -1e9f, -1e9f}).first;
            for (const auto* uv : {&ua, &ub, &uc}) {
                boxIt->second[0] = std::min(boxIt->second[0], uv->x);
                boxIt->second[1] = std::min(boxIt->second[1], uv->y);
                boxIt->second[2] = std::max(boxIt->second[2], uv->x);
                boxIt->second[3] = std::max(boxIt->second[3], uv->y);
            }
            auto& chart = charts[colour];
            if (!chart) chart = std::make_shared<Zenthor::Objects::RawMesh>(Zenthor::Objects::MeshIndexType32);
            auto& map = local[colour];
            for (unsigned int v : {a, b, c}) {
                auto it = map.find(v);
                if (it == map.end()) {
                    it = map.emplace(v, static_cast<unsigned int>(chart->positionsSize())).first;
                    chart->pushBackPosition(mesh.positionAt(v));
                }
                chart->pushBackIndex(it->second);
            }
        }
    }
    boxArea = 0.0;
    for (const auto& entry : boxes) boxArea += (entry.second[2] - entry.second[0]) * (entry.second[3] - entry.second[1]);
    usedArea /= std::max<size_t>(model.groups.size(), 1);
    boxArea /= std::max<size_t>(model.groups.size(), 1);
    return charts;
}

void BM_FastUVMapping(benchmark::State& state)
{
    const int gridSize = static_cast<int>(state.range(0));
    double charts = 0, used = 0, boxes = 0, lscmSeconds = 0, lscmFailures = 0, mapSeconds = 0;
    for (auto _ : state) {
        Run run = mapOnce(gridSize);
        mapSeconds = run.seconds;
        if (!run.model) {
            state.SkipWithError("mapping failed");
            return;
        }
        state.PauseTiming();
        double usedArea = 0.0, boxArea = 0.0;
        const auto meshes = chartsOf(*run.model, usedArea, boxArea);
        boxes = boxArea;
        charts = static_cast<double>(meshes.size());
        used = usedArea;
        const auto start = std::chrono::steady_clock::now();
        lscmFailures = 0;
        for (const auto& entry : meshes) {
            std::vector<Wm5::Vector2<double>> uvs;
            if (!FlattenChart(entry.second.get(), uvs)) ++lscmFailures;
        }
        lscmSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.ResumeTiming();
    }
    state.counters["triangles"] = 2.0 * gridSize * gridSize;
    state.counters["charts"] = charts;
    state.counters["used_area_ratio"] = used;
    // Share of the atlas covered by the charts' rectangles: packing loss versus loss inside charts.
    state.counters["chart_box_ratio"] = boxes;
    state.counters["pipeline_s"] = mapSeconds;
    state.counters["plain_lscm_same_charts_s"] = lscmSeconds;
    state.counters["plain_lscm_failures"] = lscmFailures;
    if (lscmSeconds > 0)
        state.counters["time_ratio"] = mapSeconds / lscmSeconds;
}

} // namespace

// 500 x 500 quads: 500 000 triangles.
BENCHMARK(BM_FastUVMapping)->Arg(100)->Arg(500)->Unit(benchmark::kSecond)->Iterations(1);

BENCHMARK_MAIN();
