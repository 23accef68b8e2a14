// NewGlobalVertex from 8 threads on 2 million shared vertices.
#include "objects/ZvmBorderInfo.h"

#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

using namespace Zenthor::Objects;

namespace {

void BM_NewGlobalVertex8Threads(benchmark::State& state)
{
    const int threads = int(state.range(0));
    const int total = 2000000;
    std::vector<ZVUUID> nodes(64);
    for (auto _ : state) {
        ZvmBorderInfo info;
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&, t]() {
                for (int v = t; v < total; v += threads) {
                    const ZVUUID& a = nodes[size_t(v) % nodes.size()];
                    const ZVUUID& b = nodes[(size_t(v) + 1) % nodes.size()];
                    info.NewGlobalVertex({ZvmNodeVertex(a, v), ZvmNodeVertex(b, v)});
                }
            });
        for (std::thread& w : workers)
            w.join();
        benchmark::DoNotOptimize(info.FindLocalVertices(total - 1));
        state.PauseTiming();
        info.Clear(); // release outside the measured time
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * total);
}

} // namespace

BENCHMARK(BM_NewGlobalVertex8Threads)->Arg(8)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

BENCHMARK_MAIN();
