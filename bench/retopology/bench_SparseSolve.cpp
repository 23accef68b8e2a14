// Sparse solves of Laplacian-like systems as the retopology pipeline makes them:
// our solver layer (CHOLMOD, ordering computed once and reused) against Eigen's
// SimplicialLDLT (pattern analysed once), on the same matrices.
#include <benchmark/benchmark.h>

#include <Eigen/Sparse>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "retopology/include/Solver.h"

namespace {

struct System {
    int n = 0;
    std::vector<int> starts, cols;
    std::vector<double> vals, rhs;
    Eigen::SparseMatrix<double> eigen;
};

// 5-point Laplacian on a side x side grid plus a small shift (positive definite).
System makeSystem(int side)
{
    System s;
    s.n = side * side;
    s.starts.push_back(0);
    std::vector<Eigen::Triplet<double>> triplets;
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            const int r = j * side + i;
            auto add = [&](int c, double v) {
                s.cols.push_back(c);
                s.vals.push_back(v);
                triplets.emplace_back(r, c, v);
            };
            if (j > 0) add(r - side, -1);
            if (i > 0) add(r - 1, -1);
            add(r, 4.01);
            if (i + 1 < side) add(r + 1, -1);
            if (j + 1 < side) add(r + side, -1);
            s.starts.push_back(static_cast<int>(s.cols.size()));
        }
    s.rhs.resize(s.n);
    for (int k = 0; k < s.n; ++k) s.rhs[k] = std::sin(0.01 * k);
    s.eigen.resize(s.n, s.n);
    s.eigen.setFromTriplets(triplets.begin(), triplets.end());
    return s;
}

bool solveOurs(System& s, std::vector<int>& permutation, bool first, std::vector<double>& x)
{
    Retopo::LinearSolver solver(s.n);
    solver.m_bSparse = true;
    solver.m_bSymmetric = true;
    solver.m_bPositiveDefinite = true;
    solver.m_bLeastSquare = false;
    solver.setCustomerParameter("permvectorusage", first ? "2" : "1");
    if (!solver.setupMatrix(s.n, s.n, static_cast<int>(s.vals.size()), s.vals.data(), s.rhs.data(), s.cols.data(), s.starts.data(),
                            true, nullptr, permutation.data()))
        return false;
    solver.setSolverImpl("SolverMKL_PARDISO");
    if (!solver.solve()) return false;
    solver.getResults(x.data());
    return true;
}

int sideFor(int64_t unknowns) { return static_cast<int>(std::lround(std::sqrt(static_cast<double>(unknowns)))); }

// Both on the same matrix in each iteration, ours first, each after one solve that sets up its
// ordering or pattern: "ratio" is ours / Eigen's time, ours_s and peer_s the seconds of one solve.
void BM_RatioToEigen(benchmark::State& state)
{
    Retopo::Solver::declareSolvers();
    System s = makeSystem(sideFor(state.range(0)));
    std::vector<int> permutation(s.n);
    std::vector<double> x(s.n);
    solveOurs(s, permutation, true, x);
    Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> ldlt;
    ldlt.analyzePattern(s.eigen);
    Eigen::Map<Eigen::VectorXd> b(s.rhs.data(), s.n);
    double ours = 0, eigen = 0, maxDiff = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        solveOurs(s, permutation, false, x);
        auto t1 = std::chrono::steady_clock::now();
        ldlt.factorize(s.eigen);
        Eigen::VectorXd y = ldlt.solve(b);
        auto t2 = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        eigen += std::chrono::duration<double>(t2 - t1).count();
        for (int k = 0; k < s.n; ++k) maxDiff = std::max(maxDiff, std::fabs(x[k] - y[k]));
    }
    state.counters["ratio"] = eigen > 0 ? ours / eigen : 0;
    state.counters["ours_s"] = ours / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["peer_s"] = eigen / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["maxdiff"] = maxDiff;
    state.counters["unknowns"] = s.n;
}

} // namespace

BENCHMARK(BM_RatioToEigen)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
