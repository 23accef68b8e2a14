// Border information of a two-million-face model cut into 200 node meshes.
#include "algorithm/repair/ZvmBorderInfoBuilder.h"

#include <benchmark/benchmark.h>
#include <tbb/parallel_for.h>

#include <memory>
#include <vector>

using Quarvel::Dorimund::Common::ZVUUID;
using Zenthor::Algorithm::HalfEdgeMesh;
using Zenthor::Algorithm::ZvmBorderInfoBuilder;

namespace
{

// 20 x 10 tiles of 50 x 100 quads: 1000 x 1000 quads, two million faces.
const int kTilesX = 20, kTilesY = 10, kQuadsX = 50, kQuadsY = 100;

struct Tiles
{
    std::vector<std::unique_ptr<HalfEdgeMesh>> meshes;
    std::vector<ZVUUID> ids;

    Tiles()
    {
        for (int ty = 0; ty < kTilesY; ++ty)
            for (int tx = 0; tx < kTilesX; ++tx)
            {
                std::unique_ptr<HalfEdgeMesh> mesh(new HalfEdgeMesh());
                std::vector<HalfEdgeMesh::VertexHandle> v;
                for (int j = 0; j <= kQuadsY; ++j)
                    for (int i = 0; i <= kQuadsX; ++i)
                        v.push_back(mesh->add_vertex(
                            HalfEdgeMesh::Point(float(tx * kQuadsX + i) * 0.01f, float(ty * kQuadsY + j) * 0.01f, 0)));
                auto at = [&](int i, int j) { return v[size_t(j) * (kQuadsX + 1) + i]; };
                for (int j = 0; j < kQuadsY; ++j)
                    for (int i = 0; i < kQuadsX; ++i)
                    {
                        mesh->add_face(at(i, j), at(i + 1, j), at(i + 1, j + 1));
                        mesh->add_face(at(i, j), at(i + 1, j + 1), at(i, j + 1));
                    }
                meshes.push_back(std::move(mesh));
                ids.emplace_back();
            }
    }
};

void BM_BorderInfoBuild(benchmark::State& state)
{
    static Tiles tiles;
    const Zenthor::Objects::Box<double> bounds(Zenthor::Objects::Vector3<double>(0, 0, -1),
                                               Zenthor::Objects::Vector3<double>(10, 10, 1));
    for (auto _ : state)
    {
        Zenthor::Objects::ZvmBorderInfo table;
        ZvmBorderInfoBuilder builder(bounds, &table);
        tbb::parallel_for(size_t(0), tiles.meshes.size(),
                          [&](size_t i) { builder.ProcessNode(tiles.meshes[i].get(), tiles.ids[i]); });
        builder.Update();
        benchmark::DoNotOptimize(table.IsInitialized());
    }
    state.counters["faces"] = double(2LL * kTilesX * kTilesY * kQuadsX * kQuadsY);
}
BENCHMARK(BM_BorderInfoBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
