// Phases 31 to 36 of the complex on spheres of growing size: time per phase and the
// peak resident set after each.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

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

// Subdivision levels 5, 6 and 7 give 20k, 80k and 330k input faces.
void ComplexPhase(benchmark::State& state)
{
    const int level = static_cast<int>(state.range(0));
    const int phase = static_cast<int>(state.range(1));
    const testmesh::Mesh mesh = testmesh::icosphere(level);
    for (auto _ : state) {
        state.PauseTiming();
        Retopo::Interface itf;
        testmesh::loadInto(mesh, itf);
        Retopo::Parameters p;
        p.fTargetFaceCount = 3000;
        p.bTessellate = false;
        itf.setParameters(p);
        itf.process(phase - 1);
        state.ResumeTiming();
        benchmark::DoNotOptimize(itf.process(phase));
    }
    state.counters["faces"] = static_cast<double>(mesh.triangles.size());
    state.counters["peak_kB"] = static_cast<double>(peakKb());
}

} // namespace

BENCHMARK(ComplexPhase)->ArgsProduct({{5, 6, 7}, {31, 32, 33, 34, 35, 36}})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
