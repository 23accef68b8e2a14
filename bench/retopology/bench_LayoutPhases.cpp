// The whole run to the quad mesh (phase 62) on growing spheres and the noisy surface,
// at 2 and 8 threads: time, peak resident set and the share of the layout phases
// (37 to 53) and of the parameterization (54 to 60) in the summed phase costs.
#include <benchmark/benchmark.h>

#include <omp.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "TestMeshes.h"
#include "retopology/include/Interface.h"
#include "retopology/include/Parameters.h"
#include "retopology/include/UtilTime.h"

namespace {

long peakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

std::string g_log;

// Sums the "## ... cost: %f" lines by group: 0 up to phase 36, 1 layout, 2 parameterization.
void costShares(const std::string& log, double shares[3])
{
    static const char* layout[] = {"Improve msc", "Persistence", "Fix boundary", "Calculate MSC", "quasi-dual", "raw MSC",
                                   "valence 1", "MSC subdivision", "valence 2", "final mesh"};
    static const char* param[] = {"edge weights", "cell map", "cell adjacency", "cell coordinates", "UV locks",
                                  "Calculate parameterization", "Refine cell"};
    double sums[3] = {0, 0, 0};
    size_t at = 0;
    while ((at = log.find("## ", at)) != std::string::npos) {
        const size_t end = log.find('\n', at);
        const std::string line = log.substr(at, end - at);
        at = end;
        const size_t c = line.find(" cost: ");
        if (c == std::string::npos) continue;
        const double t = std::atof(line.c_str() + c + 7);
        int group = 0;
        for (const char* k : layout)
            if (line.find(k) != std::string::npos) group = 1;
        for (const char* k : param)
            if (line.find(k) != std::string::npos) group = 2;
        sums[group] += t;
    }
    const double total = sums[0] + sums[1] + sums[2];
    for (int g = 0; g < 3; ++g) shares[g] = total > 0 ? sums[g] / total : 0;
}

void WholeRun(benchmark::State& state)
{
    const int surface = static_cast<int>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    const testmesh::Mesh mesh = surface == 0 ? testmesh::icosphere(5) : surface == 1 ? testmesh::icosphere(6) : testmesh::noisyBumpySphere(5);
    omp_set_num_threads(threads);
    RetopoLog::m_pLogCallback = [](const char* m) { g_log += m; };
    bool ok = false;
    for (auto _ : state) {
        g_log.clear();
        Retopo::Interface itf;
        testmesh::loadInto(mesh, itf);
        Retopo::Parameters p;
        p.fTargetFaceCount = 3000;
        p.bTessellate = false;
        itf.setParameters(p);
        ok = itf.process(62);
        benchmark::DoNotOptimize(ok);
    }
    RetopoLog::m_pLogCallback = nullptr;
    double shares[3];
    costShares(g_log, shares);
    state.counters["faces"] = static_cast<double>(mesh.triangles.size());
    state.counters["ok"] = ok ? 1 : 0;
    state.counters["peak_kB"] = static_cast<double>(peakKb());
    state.counters["share_fields_complex"] = shares[0];
    state.counters["share_layout"] = shares[1];
    state.counters["share_parameterization"] = shares[2];
}

} // namespace

BENCHMARK(WholeRun)->ArgsProduct({{0, 1, 2}, {2, 8}})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
