#include "retopology/include/SolverTests.h"

#include <cmath>
#include <vector>

#include "retopology/include/Solver.h"

using Retopo::LinearSolver;

namespace {

struct Flags {
    bool symmetric, positiveDefinite, leastSquare, sparse;
};

// Residual of the system (least squares: of the normal equations) relative to the
// right-hand side, for a dense row-major or zero-based sparse matrix.
double relativeResidual(int rows, int cols, const std::vector<double>& values, const std::vector<int>& columns,
                        const std::vector<int>& rowStarts, const std::vector<double>& rhs, const std::vector<double>& x,
                        bool leastSquare)
{
    std::vector<double> r(rows, 0.0);
    for (int i = 0; i < rows; ++i) {
        double s = 0;
        if (rowStarts.empty())
            for (int j = 0; j < cols; ++j) s += values[i * cols + j] * x[j];
        else
            for (int k = rowStarts[i]; k < rowStarts[i + 1]; ++k) s += values[k] * x[columns[k]];
        r[i] = s - rhs[i];
    }
    std::vector<double> out = r;
    double scale = 0;
    if (leastSquare) { // Aᵀ r must vanish
        out.assign(cols, 0.0);
        std::vector<double> atb(cols, 0.0);
        for (int i = 0; i < rows; ++i) {
            if (rowStarts.empty())
                for (int j = 0; j < cols; ++j) { out[j] += values[i * cols + j] * r[i]; atb[j] += values[i * cols + j] * rhs[i]; }
            else
                for (int k = rowStarts[i]; k < rowStarts[i + 1]; ++k) { out[columns[k]] += values[k] * r[i]; atb[columns[k]] += values[k] * rhs[i]; }
        }
        for (double v : atb) scale += v * v;
    } else {
        for (double v : rhs) scale += v * v;
    }
    double norm = 0;
    for (double v : out) norm += v * v;
    return std::sqrt(norm) / std::max(std::sqrt(scale), 1e-300);
}

bool runCheck(int rows, int cols, std::vector<double> values, std::vector<int> columns, std::vector<int> rowStarts,
              std::vector<double> rhs, Flags flags, const char* implementation)
{
    const std::vector<double> original = values;
    std::vector<double> x(cols, 0.0);
    bool solved;
    {
        LinearSolver solver(cols);
        solver.m_bSymmetric = flags.symmetric;
        solver.m_bPositiveDefinite = flags.positiveDefinite;
        solver.m_bLeastSquare = flags.leastSquare;
        solver.m_bSparse = flags.sparse;
        const int nonZeros = static_cast<int>(values.size());
        solved = solver.setupMatrix(rows, cols, nonZeros, values.data(), rhs.data(), flags.sparse ? columns.data() : nullptr,
                                    flags.sparse ? rowStarts.data() : nullptr, true, nullptr, nullptr);
        if (solved) {
            solver.setSolverImpl(implementation);
            solved = solver.solve();
        }
        if (solved) solver.getResults(x.data());
    }
    if (!solved || values != original) return false;
    for (double v : x)
        if (!std::isfinite(v)) return false;
    return relativeResidual(rows, cols, values, columns, rowStarts, rhs, x, flags.leastSquare) < 1e-8;
}

// Values of a sparse pattern: a strong diagonal and small off-diagonal entries,
// equal for (i, j) and (j, i).
std::vector<double> patternValues(const std::vector<int>& columns, const std::vector<int>& rowStarts, bool symmetric)
{
    std::vector<double> v(columns.size());
    for (size_t i = 0; i + 1 < rowStarts.size(); ++i)
        for (int k = rowStarts[i]; k < rowStarts[i + 1]; ++k) {
            int j = columns[k];
            int a = std::min<int>(i, j), b = std::max<int>(i, j);
            v[k] = (j == static_cast<int>(i)) ? 10.0 + i : -(1.0 + (a + 2 * b + (symmetric ? 0 : static_cast<int>(i))) % 3) * 0.5;
        }
    return v;
}

} // namespace

void SetupSolver() { Retopo::Solver::declareSolvers(); }

bool TestMKL_LAPACK_Linear()
{
    std::vector<double> A = {6, 1, 0, 2, 1,  1, 7, 1, 0, 2,  0, 1, 8, 3, 0,  2, 0, 3, 9, 1,  1, 2, 0, 1, 5};
    std::vector<double> b = {1, 2, 3, 4, 5};
    return runCheck(5, 5, A, {}, {}, b, {false, false, false, false}, "SolverMKL_LAPACK");
}

bool TestMKL_LAPACK_LeastSquare()
{
    std::vector<double> A = {1, 0, 2, 1,  0, 1, 1, 3,  2, 1, 0, 1,  1, 1, 1, 1,  3, 0, 1, 2,  0, 2, 1, 0};
    std::vector<double> b = {1, 2, 0, 3, 1, 2};
    return runCheck(6, 4, A, {}, {}, b, {true, false, true, false}, "SolverMKL_LAPACK");
}

bool TestMKL_PARDISO_Symmetric()
{
    std::vector<int> starts = {0, 4, 7, 11, 13, 17, 21, 25, 28};
    std::vector<int> cols = {5, 6, 2, 0, 2, 1, 4, 7, 0, 1, 2, 6, 3, 6, 5, 4, 1, 5, 7, 0, 4, 3, 4, 6, 0, 5, 2, 7};
    std::vector<double> b(8, 1.0);
    return runCheck(8, 8, patternValues(cols, starts, true), cols, starts, b, {true, false, true, true}, "SolverMKL_PARDISO");
}

bool TestMKL_PARDISO_Unsymmetric()
{
    std::vector<int> starts = {0, 3, 5, 8, 11, 13};
    std::vector<int> cols = {0, 1, 3, 0, 1, 2, 3, 4, 0, 2, 3, 1, 4};
    std::vector<double> b(5, 1.0);
    return runCheck(5, 5, patternValues(cols, starts, false), cols, starts, b, {false, false, false, true}, "SolverMKL_PARDISO");
}

bool TestMKL_PARDISO_LeastSquare()
{
    std::vector<int> starts = {0, 2, 4, 5, 7, 8};
    std::vector<int> cols = {0, 1, 0, 1, 2, 0, 2, 1};
    std::vector<double> values = {1, 2, 3, 1, 2, 1, 1, 4};
    std::vector<double> b(5, 1.0);
    return runCheck(5, 3, values, cols, starts, b, {true, false, true, true}, "SolverMKL_PARDISO");
}

bool RunSolverSelfChecks()
{
    SetupSolver();
    bool ok = TestMKL_LAPACK_Linear();
    ok = TestMKL_LAPACK_LeastSquare() && ok;
    ok = TestMKL_PARDISO_Symmetric() && ok;
    ok = TestMKL_PARDISO_Unsymmetric() && ok;
    ok = TestMKL_PARDISO_LeastSquare() && ok;
    return ok;
}
