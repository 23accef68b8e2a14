// Map baking at the smallest bake size (4096²): all five maps from a wavy textured reference
// onto a coarser copy, and the normal map alone. Reference rays per second and peak memory
// as counters (against the 256 MiB a buffer takes).
#include "graphics/tools/ZvmTransferMapTool.h"
#include "objects/RawMaterial.h"
#include "objects/RawMesh.h"
#include "objects/Util.h"

#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>

using namespace Zenthor::Graphics;
using KVX::Objects::AutoPtr;

namespace {

long peakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// An n x n quad height field over [0, 1]² with a gentle wave, and a block under it for depth.
AutoPtr<ZvmOpenMeshROI> field(int n, const Zenthor::Objects::RawMaterial* material, const std::wstring& meshPath)
{
    Zenthor::Objects::RawMesh mesh(Zenthor::Objects::MeshIndexType32);
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const float x = float(i) / n, y = float(j) / n;
            mesh.pushBackPosition({x, y, 0.02f * std::sin(12.0f * x) * std::cos(9.0f * y)});
            mesh.pushBackNormal({0, 0, 1});
            mesh.pushBackTextureCoord({x, y});
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const unsigned a = unsigned(j * (n + 1) + i), b = a + 1, c = a + unsigned(n) + 2, d = a + unsigned(n) + 1;
            for (unsigned k : {a, b, c, a, c, d})
                mesh.pushBackIndex(k);
        }
    const unsigned base = unsigned(mesh.positionsSize());
    for (const auto& p : {std::array<float, 3>{2, 2, -0.5f}, {2.1f, 2, -0.5f}, {2.1f, 2.1f, -0.5f}}) {
        mesh.pushBackPosition({p[0], p[1], p[2]});
        mesh.pushBackNormal({0, 0, 1});
        mesh.pushBackTextureCoord({0, 0});
    }
    for (unsigned k : {base, base + 1, base + 2})
        mesh.pushBackIndex(k);
    mesh.calculate_normals();
    mesh.calculate_tangent_normals();
    AutoPtr<ZvmOpenMeshROI> region(new ZvmOpenMeshROI(nullptr));
    if (material)
        region->RequestTextureMap();
    region->AddRawMesh(&mesh, material, meshPath);
    return region;
}

void bake(benchmark::State& state, int maps)
{
    QTemporaryDir dir;
    const QString picture = dir.filePath("reference.png");
    QImage image(2048, 2048, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x ^ y) % 256));
    image.save(picture);
    Zenthor::Objects::RawMaterial material;
    material.materialName(L"reference");
    const std::wstring tag = picture.toStdWString();
    material.textureTag(tag.c_str());
    long long texels = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ZvmTransferMapTool tool;
        tool.SetWorkingROI(field(int(state.range(0)), nullptr, std::wstring()).get());
        tool.SetRefROI(field(int(state.range(1)), &material, tag).get());
        tool.EnableDiffuseColorMap(maps & 1);
        tool.EnableNormalMap(maps & 2);
        tool.EnableDisplacementMap(maps & 4);
        tool.EnableAOMap(maps & 8);
        tool.EnableLuminanceNormalizeMap(maps & 16);
        state.ResumeTiming();
        double progress = 0;
        benchmark::DoNotOptimize(tool.GenerateTransferMaps(progress));
        texels += 4096LL * 4096LL;
    }
    state.counters["reference_rays_per_s"] = benchmark::Counter(double(texels), benchmark::Counter::kIsRate);
    state.counters["peak_MiB"] = double(peakKb()) / 1024.0;
}

void BM_BakeAllMaps(benchmark::State& state) { bake(state, 31); }
void BM_BakeNormalMap(benchmark::State& state) { bake(state, 2); }

} // namespace

// Working quads per side, reference quads per side.
BENCHMARK(BM_BakeAllMaps)->Args({220, 1000})->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_BakeNormalMap)->Args({220, 1000})->Unit(benchmark::kSecond)->Iterations(1);

BENCHMARK_MAIN();
