// The whole run to the quad mesh (phase 62) on spheres and the noisy surface of about 20k,
// 100k (and 500k, MW_BENCH_LAYOUT_FACES) faces, target 3000, at 2 threads (and 8,
// MW_BENCH_RETOPO_THREADS=2,8): time, peak resident set, the share
// of every phase in the summed phase costs (printed), and for reference the ratio of the run's
// time to the library's isotropic remeshing of the same input to the output's mean edge length.
// The parameterization phases 54 to 60 are set against the UMFPACK factorisations of their
// systems alone, timed on the very matrices they solve (an extra factorisation each, taken
// out of the run's time and phase costs again), when MW_BENCH_LAYOUT_FACTORISATIONS=1 asks for
// them: they take about a sixth of the program's time and change none of its other figures. Each case is best run on its own
// (--benchmark_filter) so that nothing else shares the machine's cores with it.
#include <benchmark/benchmark.h>

#include <umfpack.h>

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "CgalRemesh.h"
#include "SizesFromEnv.h"
#include "TestMeshes.h"
#include "retopology/include/Interface.h"
#include "retopology/include/Parameters.h"
#include "retopology/include/Solver.h"
#include "retopology/include/SolverImpl.h"
#include "retopology/include/State.h"
#include "retopology/include/UtilTime.h"

namespace {

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Peak resident set since the last reset, in kB (VmHWM).
long peakKb()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, 6, "VmHWM:") == 0) return std::atol(line.c_str() + 6);
    return -1;
}

void resetPeak()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
}

Retopo::Interface* g_itf = nullptr;
std::map<int, double> g_phaseCost;     // phase -> its "## ... cost" seconds
std::map<int, double> g_factorisation; // phase -> UMFPACK symbolic + numeric seconds
std::map<int, int> g_unknowns;         // phase -> largest system

int currentPhase() { return g_itf ? g_itf->state()->m_phase : 0; }

bool factorisationsAsked()
{
    const char* asked = std::getenv("MW_BENCH_LAYOUT_FACTORISATIONS");
    return asked && std::strcmp(asked, "1") == 0;
}

void collectCost(const char* line)
{
    const char* cost = std::strstr(line, " cost: ");
    if (std::strncmp(line, "## ", 3) == 0 && cost) g_phaseCost[currentPhase()] += std::atof(cost + 7);
}

// Factors the system alone (rows taken as the columns of the transpose, as the solver does),
// then hands it to the real solver.
class TimedSparseSolver : public Retopo::DirectSolverImpl {
public:
    static constexpr const char* kSolverName = "SolverMKL_PARDISO";
    using Factory = Retopo::NamedSolverFactory<TimedSparseSolver>;

    bool initialize(const Retopo::OptionTable& options) override
    {
        m_options = options;
        m_bInitialized = m_inner.initialize(options);
        return m_bInitialized;
    }
    bool solve(Retopo::SparseMatrixCRS<double>* A, double* x, double* b, double* w, int* perm) override
    {
        const int phase = currentPhase();
        if (s_timed && phase >= 54 && phase <= 60 && A && A->complete() && A->rows == A->cols) factorOnly(*A, phase);
        return m_inner.solve(A, x, b, w, perm);
    }
    bool solve(Retopo::DenseMatrix<double>* A, double* x, double* b, double* w, int* perm) override
    {
        return m_inner.solve(A, x, b, w, perm);
    }

private:
    static inline const bool s_timed = factorisationsAsked();
    static void factorOnly(const Retopo::SparseMatrixCRS<double>& A, int phase)
    {
        const int n = A.rows;
        std::vector<int> Ap(n + 1, 0), Ai;
        std::vector<double> Ax;
        std::vector<std::pair<int, double>> row;
        for (int r = 0; r < n; ++r) {
            row.clear();
            for (int k = A.begin(r); k < A.end(r); ++k) row.push_back({A.column(k), A.values[k]});
            std::sort(row.begin(), row.end(), [](auto& p, auto& q) { return p.first < q.first; });
            for (auto& e : row) {
                if (!Ai.empty() && static_cast<int>(Ai.size()) > Ap[r] && Ai.back() == e.first) Ax.back() += e.second;
                else Ai.push_back(e.first), Ax.push_back(e.second);
            }
            Ap[r + 1] = static_cast<int>(Ai.size());
        }
        double control[UMFPACK_CONTROL], info[UMFPACK_INFO];
        umfpack_di_defaults(control);
        void* symbolic = nullptr;
        void* numeric = nullptr;
        const double t0 = now();
        if (umfpack_di_symbolic(n, n, Ap.data(), Ai.data(), Ax.data(), &symbolic, control, info) == UMFPACK_OK)
            umfpack_di_numeric(Ap.data(), Ai.data(), Ax.data(), symbolic, &numeric, control, info);
        g_factorisation[phase] += now() - t0;
        g_unknowns[phase] = std::max(g_unknowns[phase], n);
        if (numeric) umfpack_di_free_numeric(&numeric);
        if (symbolic) umfpack_di_free_symbolic(&symbolic);
    }
    Retopo::SolverMKL_PARDISO m_inner;
};

void installTimedSolver()
{
    Retopo::Solver::declareSolvers();
    static TimedSparseSolver::Factory factory;
    // the last factory that knows a name makes its solver
    if (std::find(Retopo::Solver::s_lFactoryClasses.begin(), Retopo::Solver::s_lFactoryClasses.end(), &factory) ==
        Retopo::Solver::s_lFactoryClasses.end()) {
        Retopo::Solver::s_lFactoryClasses.push_back(&factory);
        Retopo::Solver::s_lFactories.push_back(TimedSparseSolver::kSolverName);
    }
}

struct QuadMeshStats {
    int faces = 0;
    double meanEdge = 0;
};

QuadMeshStats readBack(const Retopo::Interface& itf)
{
    QuadMeshStats s;
    s.faces = itf.getNumFaces();
    double sum = 0;
    int edges = 0;
    for (int f = 0; f < s.faces; ++f) {
        const int k = itf.getFaceSize(f);
        for (int j = 0; j < k; ++j) {
            const int a = itf.getFaceCorner(f, j), b = itf.getFaceCorner(f, (j + 1) % k);
            const double dx = itf.getVertexPositionX(a) - itf.getVertexPositionX(b), dy = itf.getVertexPositionY(a) - itf.getVertexPositionY(b),
                         dz = itf.getVertexPositionZ(a) - itf.getVertexPositionZ(b);
            sum += std::sqrt(dx * dx + dy * dy + dz * dz);
            ++edges;
        }
    }
    s.meanEdge = edges ? sum / edges : 0;
    return s;
}

double libraryRemeshSeconds(const testmesh::Mesh& m, double length)
{
    CgalRemesh::RemeshMesh sm(m.points, m.triangles);
    const double t0 = now();
    sm.remesh(length);
    return now() - t0;
}

testmesh::Mesh input(int faces, int surface)
{
    const int frequency = static_cast<int>(std::lround(std::sqrt(faces / 20.0)));
    const testmesh::Mesh sphere = testmesh::geodesicSphere(frequency);
    return surface == 0 ? sphere : testmesh::bumpy(sphere);
}

const char* groupOf(int phase)
{
    return phase <= 30 ? "fields" : phase <= 36 ? "complex" : phase <= 53 ? "layout" : phase <= 60 ? "parameterization" : "final mesh";
}

void WholeRun(benchmark::State& state)
{
    const int faces = static_cast<int>(state.range(0)), surface = static_cast<int>(state.range(1)),
              threads = static_cast<int>(state.range(2));
    const testmesh::Mesh mesh = input(faces, surface);
    installTimedSolver();
    omp_set_num_threads(threads);
    bool ok = false;
    int phase = 0;
    double seconds = 0;
    long peak = 0;
    QuadMeshStats out;
    for (auto _ : state) {
        g_phaseCost.clear();
        g_factorisation.clear();
        g_unknowns.clear();
        resetPeak();
        const double t0 = now();
        {
            Retopo::Interface itf;
            g_itf = &itf;
            RetopoLog::m_pLogCallback = collectCost;
            testmesh::loadInto(mesh, itf);
            Retopo::Parameters p;
            p.fTargetFaceCount = 3000;
            p.bTessellate = false;
            itf.setParameters(p);
            ok = itf.process(62);
            phase = itf.currentPhase();
            RetopoLog::m_pLogCallback = nullptr;
            g_itf = nullptr;
            out = readBack(itf);
        }
        seconds = now() - t0;
        peak = peakKb();
        benchmark::DoNotOptimize(ok);
    }
    // The timed factorisations are work of the benchmark's own: left out of the run's figures.
    for (auto& f : g_factorisation) {
        g_phaseCost[f.first] -= f.second;
        seconds -= f.second;
    }
    double total = 0, param = 0, factor = 0;
    std::map<std::string, double> groups;
    for (auto& c : g_phaseCost) {
        total += c.second;
        groups[groupOf(c.first)] += c.second;
        if (c.first >= 54 && c.first <= 60) param += c.second;
    }
    for (auto& f : g_factorisation) factor += f.second;
    std::printf("\n%s %d faces, %d threads: %s after phase %d, %.1f s, peak %.0f MB, %d quads\n", surface ? "noisy" : "sphere",
                static_cast<int>(mesh.triangles.size()), threads, ok ? "done" : "FAILED", phase, seconds, peak / 1024.0, out.faces);
    std::vector<std::pair<double, int>> order;
    for (auto& c : g_phaseCost) order.push_back({c.second, c.first});
    std::sort(order.rbegin(), order.rend());
    for (auto& o : order)
        if (total > 0 && o.first / total >= 0.005) std::printf("  phase %2d  %7.2f s  %5.1f %%\n", o.second, o.first, 100 * o.first / total);
    for (auto& f : g_factorisation)
        std::printf("  phase %2d: UMFPACK factorisation alone %.2f s of %.2f s (%d unknowns)\n", f.first, f.second,
                    g_phaseCost[f.first], g_unknowns[f.first]);
    state.counters["faces"] = static_cast<double>(mesh.triangles.size());
    state.counters["ok"] = ok ? 1 : 0;
    state.counters["seconds"] = seconds;
    state.counters["peak_MB"] = peak / 1024.0;
    state.counters["quads"] = out.faces;
    for (auto& g : groups) state.counters["share_" + g.first] = total > 0 ? g.second / total : 0;
    state.counters["params_54_60_s"] = param;
    if (!g_factorisation.empty()) state.counters["umfpack_factor_s"] = factor;
    if (ok && out.meanEdge > 0) {
        const double library = libraryRemeshSeconds(mesh, out.meanEdge);
        std::printf("  library isotropic remeshing to %.4f: %.2f s, ratio %.1f\n", out.meanEdge, library, seconds / library);
        // Other work than the run's (no layout, no quads): a reference, never a peer's row.
        state.counters["library_remesh_s"] = library;
    }
    std::fflush(stdout);
}

// The sizes run: MW_BENCH_LAYOUT_FACES (comma separated), 20000 and 100000 unless set; the
// 500000-face runs take most of the table's fifteen minutes and give the same ratios. The thread
// counts: MW_BENCH_RETOPO_THREADS, 2 unless set (8 threads on the table's five processors took
// as long as 2 and doubled the program's time).
void Sizes(benchmark::internal::Benchmark* b)
{
    b->ArgsProduct({SizesFromEnv("MW_BENCH_LAYOUT_FACES", {20000, 100000}, 100, 10000000), {0, 1},
                    SizesFromEnv("MW_BENCH_RETOPO_THREADS", {2}, 1, 256)});
}
} // namespace

BENCHMARK(WholeRun)
    ->ArgNames({"faces", "noisy", "threads"})
    ->Apply(Sizes)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK_MAIN();
