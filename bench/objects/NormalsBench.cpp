// Vertex normals and tangent frames of a 5-million-triangle raw mesh
// (run_normals_vs_open3d.sh compares the normal pass with Open3D on the same mesh).
#include "GridMesh.h"

#include <benchmark/benchmark.h>

namespace {

// 1582 x 1582 vertices: 2 * 1581 * 1581 = 4,999,122 triangles.
const unsigned kSide = 1582;

Zenthor::Objects::RawMesh& sharedMesh()
{
    static Zenthor::Objects::RawMesh mesh = makeGridMesh(kSide, kSide);
    return mesh;
}

void BM_VertexNormals(benchmark::State& state)
{
    Zenthor::Objects::RawMesh& mesh = sharedMesh();
    for (auto _ : state) {
        mesh.calculate_normals();
        benchmark::DoNotOptimize(mesh.normalsData());
    }
    state.counters["triangles"] = double(mesh.indicesSize() / 3);
    state.SetItemsProcessed(state.iterations() * int64_t(mesh.indicesSize() / 3));
}

void BM_TangentFrames(benchmark::State& state)
{
    Zenthor::Objects::RawMesh& mesh = sharedMesh();
    mesh.calculate_normals();
    for (auto _ : state) {
        mesh.calculate_tangent_normals();
        benchmark::DoNotOptimize(mesh.tangentsData());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(mesh.indicesSize() / 3));
}

} // namespace

BENCHMARK(BM_VertexNormals)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_TangentFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

BENCHMARK_MAIN();
