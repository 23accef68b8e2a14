// Phases 3 to 27 of the retopology pipeline on generated surfaces: wall time and peak
// resident memory per phase, at 2 threads (and 8, MW_BENCH_RETOPO_THREADS=2,8), and the share of the two phases that
// are dominated by sparse factorisations (direction smoothing and size field).
#include <benchmark/benchmark.h>
#include <omp.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "SizesFromEnv.h"
#include "TestMeshes.h"
#include "retopology/include/Interface.h"

namespace {
double peakRssMb()
{
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

void quiet(const char*) {}

// Icosphere levels 5, 6, 7 give 20k, 82k and 328k faces; the noisy surface the same.
void FieldPhases(benchmark::State& state)
{
    const int surface = static_cast<int>(state.range(0));
    const int level = static_cast<int>(state.range(1));
    const int threads = static_cast<int>(state.range(2));
    omp_set_num_threads(threads);
    const testmesh::Mesh mesh = surface == 0 ? testmesh::icosphere(level) : testmesh::noisyBumpySphere(level);
    for (auto _ : state) {
        Retopo::Interface itf;
        itf.setLogCallback(quiet);
        testmesh::loadInto(mesh, itf);
        Retopo::Parameters p;
        p.fTargetFaceCount = 3000;
        p.bTessellate = false;
        itf.setParameters(p);
        double total = 0, solvePhases = 0;
        for (int phase = 1; phase <= 27; ++phase) {
            const auto start = std::chrono::steady_clock::now();
            if (!itf.process(phase)) {
                state.SkipWithError("a phase failed");
                break;
            }
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            total += seconds;
            if (phase == 10 || phase == 20) solvePhases += seconds;
            if (phase >= 3 && (phase <= 4 || phase == 8 || phase == 9 || phase == 10 || phase == 13 || phase == 20 || phase >= 25)) {
                state.counters["t" + std::to_string(phase)] = seconds;
                state.counters["rssMB" + std::to_string(phase)] = peakRssMb();
            }
        }
        state.counters["total_s"] = total;
        state.counters["sparse_phase_share"] = total > 0 ? solvePhases / total : 0;
        state.counters["input_faces"] = mesh.triangles.size();
    }
    omp_set_num_threads(omp_get_num_procs());
}

// The levels measured: MW_BENCH_FIELD_LEVELS (comma separated), 5 and 6 unless set; level 7
// takes about eight minutes of the table's fifteen. The thread counts: MW_BENCH_RETOPO_THREADS,
// 2 unless set.
void Levels(benchmark::internal::Benchmark* b)
{
    b->ArgsProduct({{0, 1}, SizesFromEnv("MW_BENCH_FIELD_LEVELS", {5, 6}, 1, 8),
                    SizesFromEnv("MW_BENCH_RETOPO_THREADS", {2}, 1, 256)});
}
} // namespace

BENCHMARK(FieldPhases)
    ->Apply(Levels)
    ->ArgNames({"surface", "level", "threads"})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK_MAIN();
