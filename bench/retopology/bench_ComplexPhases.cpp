// Phases 31 to 36 of the complex on spheres of growing size: time per phase and the
// peak resident set after each.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <string>

#include "SizesFromEnv.h"
#include "TestMeshes.h"
#include "retopology/include/Interface.h"
#include "retopology/include/Parameters.h"

namespace {

long peakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Subdivision levels 5, 6 and 7 give 20k, 80k and 330k input faces; levels 5 and 6 run unless
// MW_BENCH_COMPLEX_LEVELS=5,6,7 asks for the largest too (two thirds of the program's time). One run a level goes up to
// phase 30 untimed, then times each of phases 31 to 36 in turn (counters phase<N>_ms, and the
// peak after it, peak_kB_after<N>), so no phase's run repeats the ones before it.
void ComplexPhases(benchmark::State& state)
{
    const int level = static_cast<int>(state.range(0));
    const testmesh::Mesh mesh = testmesh::icosphere(level);
    for (auto _ : state) {
        state.PauseTiming();
        Retopo::Interface itf;
        testmesh::loadInto(mesh, itf);
        Retopo::Parameters p;
        p.fTargetFaceCount = 3000;
        p.bTessellate = false;
        itf.setParameters(p);
        itf.process(30);
        state.ResumeTiming();
        for (int phase = 31; phase <= 36; ++phase) {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(itf.process(phase));
            const std::string n = std::to_string(phase);
            state.counters["phase" + n + "_ms"] =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            state.counters["peak_kB_after" + n] = static_cast<double>(peakKb());
        }
    }
    state.counters["faces"] = static_cast<double>(mesh.triangles.size());
}

} // namespace

void Levels(benchmark::internal::Benchmark* b)
{
    for (const int64_t level : SizesFromEnv("MW_BENCH_COMPLEX_LEVELS", {5, 6}, 1, 8))
        b->Arg(level);
}

BENCHMARK(ComplexPhases)->Apply(Levels)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
