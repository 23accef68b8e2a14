#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <Eigen/Sparse>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "retopology/include/Progress.h"
#include "retopology/include/Solver.h"
#include "retopology/include/SolverImpl.h"
#include "retopology/include/SolverLMA.h"
#include "retopology/include/SolverTests.h"
#include "retopology/include/UtilTime.h"
#include "retopology/src/NormalEquations.h"

using namespace Retopo;

namespace {

std::string g_log;
void captureLog(const char* text) { g_log += text; }

struct LogCapture {
    LogCapture() { g_log.clear(); RetopoLog::m_pLogCallback = captureLog; }
    ~LogCapture() { RetopoLog::m_pLogCallback = nullptr; }
};

// weight * (sum c_i x_i - target)
class LinearEquation : public Equation {
public:
    LinearEquation(std::vector<int> vars, std::vector<double> coeffs, double target, double weight = 1.0)
        : m_target(target)
    {
        m_variables.assign(vars.begin(), vars.end());
        m_coefficients.assign(coeffs.begin(), coeffs.end());
        m_weight = weight;
    }
    int getType() const override { return 1; }
    int getSize() const override { return m_variables.size(); }
    double eval(const double* x) override
    {
        double s = -m_target;
        for (int k = 0; k < m_variables.size(); ++k) s += m_coefficients[k] * x[m_variables[k]];
        return m_weight * s;
    }
    void evalJacobian(const double*, kx::vector<double>& d, kx::vector<int>& v) override
    {
        for (int k = 0; k < m_variables.size(); ++k) {
            d.push_back(m_weight * m_coefficients[k]);
            v.push_back(m_variables[k]);
        }
    }

private:
    double m_target;
};

// (x0 - 1)^2 - x1: a curved residual for the minimisers.
class CurvedEquation : public Equation {
public:
    int getType() const override { return 2; }
    int getSize() const override { return 2; }
    double eval(const double* x) override { return (x[0] - 1) * (x[0] - 1) - x[1]; }
    void evalJacobian(const double* x, kx::vector<double>& d, kx::vector<int>& v) override
    {
        d.push_back(2 * (x[0] - 1)); v.push_back(0);
        d.push_back(-1); v.push_back(1);
    }
};

struct Csr {
    std::vector<int> starts, cols;
    std::vector<double> vals;
    int rows = 0, ncols = 0;
    Eigen::SparseMatrix<double> eigen() const
    {
        std::vector<Eigen::Triplet<double>> t;
        for (int i = 0; i < rows; ++i)
            for (int k = starts[i]; k < starts[i + 1]; ++k) t.emplace_back(i, cols[k], vals[k]);
        Eigen::SparseMatrix<double> m(rows, ncols);
        m.setFromTriplets(t.begin(), t.end());
        return m;
    }
};

// 2D grid Laplacian plus a diagonal shift, rows listing columns in descending order.
Csr laplacian(int side, double shift)
{
    Csr m;
    m.rows = m.ncols = side * side;
    m.starts.push_back(0);
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            int r = j * side + i;
            std::vector<std::pair<int, double>> row;
            if (j + 1 < side) row.push_back({r + side, -1});
            if (i + 1 < side) row.push_back({r + 1, -1});
            row.push_back({r, 4 + shift});
            if (i > 0) row.push_back({r - 1, -1});
            if (j > 0) row.push_back({r - side, -1});
            for (auto& e : row) { m.cols.push_back(e.first); m.vals.push_back(e.second); }
            m.starts.push_back(static_cast<int>(m.cols.size()));
        }
    return m;
}

std::vector<double> solveLinear(const Csr& A, std::vector<double> b, bool sym, bool pd, bool ls, bool zeroBased = true,
                                double* weights = nullptr, bool* ok = nullptr, bool* cholesky = nullptr)
{
    Csr M = A;
    if (!zeroBased) {
        for (int& c : M.cols) ++c;
        for (int& s : M.starts) ++s;
    }
    LinearSolver s(M.ncols);
    s.m_bSymmetric = sym;
    s.m_bPositiveDefinite = pd;
    s.m_bLeastSquare = ls;
    s.m_bSparse = true;
    bool set = s.setupMatrix(M.rows, M.ncols, static_cast<int>(M.vals.size()), M.vals.data(), b.data(), M.cols.data(),
                             M.starts.data(), zeroBased, weights, nullptr);
    s.setSolverImpl("SolverMKL_PARDISO");
    bool solved = set && s.solve();
    if (ok) *ok = solved;
    std::vector<double> x(M.ncols, 0.0);
    if (solved) s.getResults(x.data());
    if (cholesky) {
        auto* impl = dynamic_cast<SolverMKL_PARDISO*>(s.implementation());
        *cholesky = impl && impl->usedCholesky();
    }
    return x;
}

double maxDiff(const std::vector<double>& a, const Eigen::VectorXd& b)
{
    double d = 0;
    for (size_t i = 0; i < a.size(); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
    return d;
}

} // namespace

class SolverLayer : public ::testing::Test {
protected:
    void SetUp() override { Solver::declareSolvers(); }
};

TEST_F(SolverLayer, RegistryFilledOnceWithFourNames)
{
    Solver::declareSolvers();
    ASSERT_EQ(Solver::s_lFactories.size(), 4);
    EXPECT_STREQ(Solver::s_lFactories[0].c_str(), "SolverMKL_LAPACK");
    EXPECT_STREQ(Solver::s_lFactories[1].c_str(), "SolverMKL_PARDISO");
    EXPECT_STREQ(Solver::s_lFactories[2].c_str(), "SolverLMA");
    EXPECT_STREQ(Solver::s_lFactories[3].c_str(), "SolverDoubleDogLeg");
}

TEST_F(SolverLayer, DefaultNamesAndWrongFamilies)
{
    LinearSolver dense(2);
    dense.m_bSparse = false;
    dense.setSolverImpl("Default");
    EXPECT_NE(dynamic_cast<SolverMKL_LAPACK*>(dense.implementation()), nullptr);
    LinearSolver sparse(2);
    sparse.setSolverImpl("Default");
    EXPECT_NE(dynamic_cast<SolverMKL_PARDISO*>(sparse.implementation()), nullptr);
    sparse.setSolverImpl("NoSuchSolver"); // unmatched name keeps the implementation
    EXPECT_NE(dynamic_cast<SolverMKL_PARDISO*>(sparse.implementation()), nullptr);

    NonLinearSolver nl(1);
    nl.addEquation(new LinearEquation({0}, {1}, 1));
    nl.addEquation(new LinearEquation({0}, {1}, 1));
    double x0 = 0;
    nl.setInitialValue(&x0, 1);
    nl.setSolverImpl("Default");
    EXPECT_EQ(nl.implementation(), nullptr);
    EXPECT_FALSE(nl.solve());

    LinearSolver wrong(1);
    double v = 2, b = 4;
    int c = 0, rs[] = {0, 1};
    ASSERT_TRUE(wrong.setupMatrix(1, 1, 1, &v, &b, &c, rs, true, nullptr, nullptr));
    wrong.setSolverImpl("SolverLMA");
    EXPECT_FALSE(wrong.solve());
}

TEST_F(SolverLayer, SetupMatrixRejectsBadShapes)
{
    double v[4] = {1, 0, 0, 1}, b[2] = {1, 1};
    int c[2] = {0, 1}, rs[3] = {0, 1, 2};
    struct Case { bool sparse; int rows, cols, nnz; double* values; double* rhs; int* ci; int* starts; bool ok; };
    const Case cases[] = {
        {true, 2, 2, 2, v, b, c, rs, true},
        {true, 2, 3, 2, v, b, c, rs, false},     // cols differ from n
        {true, 2, 2, 2, nullptr, b, c, rs, false},
        {true, 2, 2, 2, v, nullptr, c, rs, false},
        {true, 2, 2, 2, v, b, nullptr, rs, false},
        {false, 2, 2, 4, v, b, nullptr, nullptr, true},
        {false, 2, 2, 3, v, b, nullptr, nullptr, false}, // nonZeros != rows * cols
    };
    for (const Case& k : cases) {
        LinearSolver s(2);
        s.m_bSparse = k.sparse;
        EXPECT_EQ(s.setupMatrix(k.rows, k.cols, k.nnz, k.values, k.rhs, k.ci, k.starts, true, nullptr, nullptr), k.ok);
        EXPECT_EQ(s.state(), k.ok ? 1 : 0);
    }
    LinearSolver none(2);
    EXPECT_FALSE(none.solve()); // no matrix
    double out[2] = {0, 0};
    EXPECT_EQ(none.getResiduals(out, 0u, 2u, false), -1);
}

TEST_F(SolverLayer, DenseSquareLeastSquaresAndFailures)
{
    // Square: known solution (1, -2, 3).
    std::vector<double> A = {2, 1, 0, 1, 3, 1, 0, 1, 4};
    const std::vector<double> original = A;
    std::vector<double> b = {0, -2, 10};
    LinearSolver s(3);
    s.m_bSparse = false;
    s.m_bLeastSquare = false;
    s.m_bSymmetric = false;
    ASSERT_TRUE(s.setupMatrix(3, 3, 9, A.data(), b.data(), nullptr, nullptr, true, nullptr, nullptr));
    s.setSolverImpl("SolverMKL_LAPACK");
    ASSERT_TRUE(s.solve());
    double x[3];
    s.getResults(x);
    EXPECT_NEAR(x[0], 1, 1e-12);
    EXPECT_NEAR(x[1], -2, 1e-12);
    EXPECT_NEAR(x[2], 3, 1e-12);
    EXPECT_EQ(A, original);

    // Least squares against an independent QR solve.
    std::vector<double> M = {1, 2, 0, 1, 1, 1, 3, 0, 2, 1, -1, 4, 0, 2, 1};
    std::vector<double> rhs = {1, 2, 3, 4, 5};
    LinearSolver ls(3);
    ls.m_bSparse = false;
    ASSERT_TRUE(ls.setupMatrix(5, 3, 15, M.data(), rhs.data(), nullptr, nullptr, true, nullptr, nullptr));
    ls.setSolverImpl("SolverMKL_LAPACK");
    ASSERT_TRUE(ls.solve());
    std::vector<double> y(3);
    ls.getResults(y.data());
    // The references share one instantiation of each decomposition: dynamic matrices throughout.
    const Eigen::MatrixXd E = Eigen::Map<Eigen::Matrix<double, 5, 3, Eigen::RowMajor>>(M.data());
    Eigen::Map<Eigen::VectorXd> eb(rhs.data(), 5);
    Eigen::VectorXd ref = E.colPivHouseholderQr().solve(eb);
    EXPECT_LT(maxDiff(y, ref), 1e-10);

    // Singular square matrix.
    std::vector<double> S = {1, 2, 2, 4};
    std::vector<double> sb = {1, 1};
    LinearSolver sing(2);
    sing.m_bSparse = false;
    sing.m_bLeastSquare = false;
    sing.setupMatrix(2, 2, 4, S.data(), sb.data(), nullptr, nullptr, true, nullptr, nullptr);
    sing.setSolverImpl("SolverMKL_LAPACK");
    EXPECT_FALSE(sing.solve());

    // Non-square without least squares has no answer.
    LinearSolver rect(3);
    rect.m_bSparse = false;
    rect.m_bLeastSquare = false;
    rect.setupMatrix(5, 3, 15, M.data(), rhs.data(), nullptr, nullptr, true, nullptr, nullptr);
    rect.setSolverImpl("SolverMKL_LAPACK");
    EXPECT_FALSE(rect.solve());
    EXPECT_EQ(rect.state(), 1);
}

TEST_F(SolverLayer, InitializeRefusesWrongStorage)
{
    SolverMKL_LAPACK lapack;
    EXPECT_FALSE(lapack.initialize({{"sparse", "True"}}));
    double v = 1, x = 0, b = 1;
    DenseMatrix<double> D(1, 1, &v);
    EXPECT_FALSE(lapack.solve(&D, &x, &b, nullptr, nullptr));
    SolverMKL_PARDISO pardiso;
    EXPECT_FALSE(pardiso.initialize({{"symmetric", "True"}}));
    EXPECT_TRUE(pardiso.initialize({{"sparse", "True"}, {"symmetric", "True"}, {"positivedefinite", "True"}}));
    EXPECT_EQ(pardiso.matrixType(), 2);
    EXPECT_TRUE(pardiso.initialize({{"sparse", "True"}, {"leastsquare", "True"}}));
    EXPECT_EQ(pardiso.matrixType(), -2);
    EXPECT_TRUE(pardiso.initialize({{"sparse", "True"}, {"symmetric", "true"}}));
    EXPECT_EQ(pardiso.matrixType(), 11); // only exactly "True" is on
}

TEST_F(SolverLayer, CustomerParameterOverridesFlag)
{
    LinearSolver s(2);
    s.m_bLeastSquare = false;
    s.setCustomerParameter("symmetric", "no");
    double v[2] = {1, 1}, b[2] = {1, 1};
    int c[2] = {0, 1}, rs[3] = {0, 1, 2};
    s.setupMatrix(2, 2, 2, v, b, c, rs, true, nullptr, nullptr);
    s.setSolverImpl("SolverMKL_PARDISO");
    auto* impl = dynamic_cast<SolverMKL_PARDISO*>(s.implementation());
    ASSERT_NE(impl, nullptr);
    EXPECT_EQ(impl->matrixType(), 11);
    EXPECT_TRUE(s.solve());
}

TEST_F(SolverLayer, SparseSquareSystemsAgreeWithEigen)
{
    Csr A = laplacian(12, 0.1); // rows list columns out of order
    std::vector<double> b(A.rows);
    for (int i = 0; i < A.rows; ++i) b[i] = std::sin(0.3 * i) + 1;
    Eigen::Map<const Eigen::VectorXd> eb(b.data(), A.rows);
    Eigen::SparseMatrix<double> E = A.eigen();
    Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> ldlt(E);
    Eigen::VectorXd ref = ldlt.solve(eb);
    struct Case { bool sym, pd, zeroBased; };
    for (Case k : {Case{true, true, true}, Case{true, true, false}, Case{true, false, true}, Case{false, false, true},
                   Case{false, false, false}}) {
        bool ok = false;
        std::vector<double> x = solveLinear(A, b, k.sym, k.pd, false, k.zeroBased, nullptr, &ok);
        ASSERT_TRUE(ok) << k.sym << k.pd << k.zeroBased;
        EXPECT_LT(maxDiff(x, ref), 1e-9) << k.sym << k.pd << k.zeroBased;
    }
    // Indefinite symmetric: the positive-definite path fails, the indefinite one solves.
    Csr I = laplacian(6, -4.5);
    std::vector<double> ib(I.rows, 1.0);
    bool ok = true;
    solveLinear(I, ib, true, true, false, true, nullptr, &ok);
    EXPECT_FALSE(ok);
    std::vector<double> xi = solveLinear(I, ib, true, false, false, true, nullptr, &ok);
    ASSERT_TRUE(ok);
    Eigen::VectorXd refI = Eigen::MatrixXd(I.eigen()).partialPivLu().solve(Eigen::Map<Eigen::VectorXd>(ib.data(), I.rows));
    EXPECT_LT(maxDiff(xi, refI), 1e-9);
}

TEST_F(SolverLayer, FactorisationRouteBySymmetryAndDefiniteness)
{
    // Positive definite systems take Cholesky, also when marked indefinite; indefinite and
    // unsymmetric ones LU. Either way the answer is LU's.
    struct Case { double shift; bool sym, pd, cholesky; };
    for (Case k : {Case{0.1, true, true, true}, Case{0.1, true, false, true}, Case{0.1, false, false, false},
                   Case{-4.5, true, false, false}, Case{-8.2, true, false, false}}) {
        Csr A = laplacian(7, k.shift);
        std::vector<double> b(A.rows);
        for (int i = 0; i < A.rows; ++i) b[i] = std::cos(0.7 * i);
        Eigen::Map<Eigen::VectorXd> eb(b.data(), A.rows);
        Eigen::VectorXd ref = Eigen::MatrixXd(A.eigen()).partialPivLu().solve(eb);
        bool ok = false, cholesky = !k.cholesky;
        std::vector<double> x = solveLinear(A, b, k.sym, k.pd, false, true, nullptr, &ok, &cholesky);
        ASSERT_TRUE(ok) << k.shift << k.sym << k.pd;
        EXPECT_EQ(cholesky, k.cholesky) << k.shift << k.sym << k.pd;
        EXPECT_LT(maxDiff(x, ref), 1e-9) << k.shift << k.sym << k.pd;
    }
}

namespace {

// A with an unknown inserted at `at` that no equation holds: its row and column either hold
// stored zeros (as a normal matrix built on the Jacobian's pattern does) or nothing.
Csr withEmptyUnknown(const Csr& A, int at, bool storedZeros)
{
    auto shifted = [at](int c) { return c < at ? c : c + 1; };
    Csr m;
    m.rows = m.ncols = A.rows + 1;
    m.starts.push_back(0);
    for (int i = 0; i <= A.rows; ++i) {
        if (i == at) {
            if (storedZeros)
                for (int c : {at - 1, at, at + 1})
                    if (c >= 0) { m.cols.push_back(c); m.vals.push_back(0.0); }
            m.starts.push_back(static_cast<int>(m.cols.size()));
        }
        if (i == A.rows) break;
        for (int k = A.starts[i]; k < A.starts[i + 1]; ++k) { m.cols.push_back(shifted(A.cols[k])); m.vals.push_back(A.vals[k]); }
        if (storedZeros && (i == at - 1 || i == at)) { m.cols.push_back(at); m.vals.push_back(0.0); }
        m.starts.push_back(static_cast<int>(m.cols.size()));
    }
    return m;
}

Csr dense(int n, const std::vector<double>& values)
{
    Csr m;
    m.rows = m.ncols = n;
    m.starts.push_back(0);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j)
            if (values[i * n + j] != 0) { m.cols.push_back(j); m.vals.push_back(values[i * n + j]); }
        m.starts.push_back(static_cast<int>(m.cols.size()));
    }
    return m;
}

struct PerturbedRun {
    bool ok = false, perturbed = false;
    int pivots = 0;
    std::vector<double> x;
};

PerturbedRun solveIndefinite(const Csr& A, std::vector<double> b, bool pd = false, std::vector<int> order = {})
{
    LinearSolver s(A.ncols);
    s.m_bSymmetric = true;
    s.m_bPositiveDefinite = pd;
    s.m_bLeastSquare = false;
    s.m_bSparse = true;
    if (!order.empty()) s.setCustomerParameter("permvectorusage", "1");
    Csr M = A;
    PerturbedRun r;
    r.ok = s.setupMatrix(M.rows, M.ncols, static_cast<int>(M.vals.size()), M.vals.data(), b.data(), M.cols.data(), M.starts.data(),
                         true, nullptr, order.empty() ? nullptr : order.data());
    s.setSolverImpl("SolverMKL_PARDISO");
    r.ok = r.ok && s.solve();
    r.x.assign(A.ncols, 0.0);
    if (r.ok) s.getResults(r.x.data());
    auto* impl = dynamic_cast<SolverMKL_PARDISO*>(s.implementation());
    r.perturbed = impl && impl->usedPerturbedLdl();
    r.pivots = impl ? impl->perturbedPivots() : -1;
    return r;
}

} // namespace

TEST_F(SolverLayer, SingularSymmetricSystemsTakePerturbedPivots)
{
    // An unknown in no equation is solved to 0 and the others as without it; the matrix's
    // other pivots are untouched.
    struct Case { const char* name; double shift; bool storedZeros; int at; };
    for (Case k : {Case{"stored zeros", 0.3, true, 5}, Case{"nothing stored", 0.3, false, 5},
                   Case{"first unknown", 0.3, true, 0}, Case{"indefinite rest", -4.5, true, 9}}) {
        const Csr A = laplacian(4, k.shift);
        std::vector<double> b(A.rows);
        for (int i = 0; i < A.rows; ++i) b[i] = std::sin(0.9 * i) + 0.5;
        const Eigen::VectorXd ref = Eigen::MatrixXd(A.eigen()).fullPivLu().solve(Eigen::Map<Eigen::VectorXd>(b.data(), A.rows));
        std::vector<double> bigB = b;
        bigB.insert(bigB.begin() + k.at, 0.0);
        const PerturbedRun r = solveIndefinite(withEmptyUnknown(A, k.at, k.storedZeros), bigB);
        ASSERT_TRUE(r.ok) << k.name;
        EXPECT_TRUE(r.perturbed) << k.name;
        EXPECT_EQ(r.pivots, 1) << k.name;
        EXPECT_EQ(r.x[k.at], 0.0) << k.name;
        std::vector<double> rest = r.x;
        rest.erase(rest.begin() + k.at);
        EXPECT_LT(maxDiff(rest, ref), 1e-10) << k.name;
    }
    // Marked positive definite, the same matrix is refused (the minimisers then ask again
    // without the mark).
    EXPECT_FALSE(solveIndefinite(withEmptyUnknown(laplacian(4, 0.3), 5, true), std::vector<double>(17, 1.0), true).ok);
    // A pivot of 1e-13 taken first is raised to 2e-8; refinement brings the answer back to
    // that of the exact matrix.
    {
        const Csr A = dense(3, {1e-13, 1, 0, 1, 1, 0, 0, 0, 0});
        const std::vector<double> b = {1, 2, 0};
        const PerturbedRun r = solveIndefinite(A, b, false, {1, 2, 3});
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.pivots, 2);
        Eigen::MatrixXd E(2, 2);
        E << 1e-13, 1, 1, 1;
        std::vector<double> rb = {1, 2};
        const Eigen::VectorXd ref = E.fullPivLu().solve(Eigen::Map<Eigen::VectorXd>(rb.data(), 2));
        EXPECT_NEAR(r.x[0], ref[0], 1e-12);
        EXPECT_NEAR(r.x[1], ref[1], 1e-12);
        EXPECT_EQ(r.x[2], 0.0);
    }
    // Two equal columns of a Jacobian: singular without an empty row. LU gives up, the
    // perturbed factor gives a solution of the consistent system.
    {
        const Csr A = dense(3, {2, 2, 1, 2, 2, 1, 1, 1, 3});
        const std::vector<double> b = {3, 3, 4};
        const PerturbedRun r = solveIndefinite(A, b);
        ASSERT_TRUE(r.ok);
        EXPECT_TRUE(r.perturbed);
        EXPECT_EQ(r.pivots, 1);
        const Eigen::Vector3d residual = Eigen::MatrixXd(A.eigen()) * Eigen::Map<const Eigen::Vector3d>(r.x.data()) -
                                         Eigen::Map<const Eigen::Vector3d>(b.data());
        EXPECT_LT(residual.norm(), 1e-9);
    }
    // A nonsingular indefinite system keeps LU's answer and no perturbation.
    {
        const Csr A = laplacian(5, -4.5);
        const PerturbedRun r = solveIndefinite(A, std::vector<double>(25, 1.0));
        ASSERT_TRUE(r.ok);
        EXPECT_FALSE(r.perturbed);
        EXPECT_EQ(r.pivots, 0);
    }
    // The zero matrix has no scale to perturb by.
    EXPECT_FALSE(solveIndefinite(dense(2, {0, 0, 0, 0}), {0, 0}).ok);
}

TEST_F(SolverLayer, LeastSquaresWithAnUnknownInNoEquation)
{
    // Column 1 of A is empty: the normal matrix has an empty row and column there.
    Csr A;
    A.rows = 5;
    A.ncols = 3;
    A.starts = {0, 2, 4, 5, 7, 8};
    A.cols = {0, 2, 0, 2, 2, 0, 2, 0};
    A.vals = {1, 2, 3, 1, 2, 1, 1, 4};
    std::vector<double> b = {1, 2, 3, 4, 5};
    bool ok = false;
    std::vector<double> x = solveLinear(A, b, true, false, true, true, nullptr, &ok);
    ASSERT_TRUE(ok);
    Eigen::MatrixXd E = Eigen::MatrixXd(A.eigen());
    Eigen::MatrixXd reduced(5, 2);
    reduced << E.col(0), E.col(2);
    const Eigen::VectorXd ref = reduced.colPivHouseholderQr().solve(Eigen::Map<Eigen::VectorXd>(b.data(), 5));
    EXPECT_NEAR(x[0], ref[0], 1e-10);
    EXPECT_EQ(x[1], 0.0);
    EXPECT_NEAR(x[2], ref[1], 1e-10);
}

TEST_F(SolverLayer, SparseLeastSquaresWithRowWeights)
{
    Csr A;
    A.rows = 7;
    A.ncols = 3;
    A.starts = {0, 2, 4, 5, 7, 8, 10, 11};
    A.cols = {0, 1, 0, 1, 2, 0, 2, 1, 0, 2, 1};
    A.vals = {1, 2, 3, 1, 2, 1, 1, 4, -1, 2, 0.5};
    std::vector<double> b = {1, 2, 3, 4, 5, 6, 7};
    std::vector<double> w = {1, 2, 0.5, 1, 3, 1, 2};
    std::vector<double> ones(7, 1.0);
    bool ok;
    std::vector<double> plain = solveLinear(A, b, true, false, true, true, nullptr, &ok);
    ASSERT_TRUE(ok);
    std::vector<double> unit = solveLinear(A, b, true, false, true, false, ones.data(), &ok);
    ASSERT_TRUE(ok);
    Eigen::MatrixXd E = Eigen::MatrixXd(A.eigen());
    Eigen::Map<Eigen::VectorXd> eb(b.data(), 7);
    EXPECT_LT(maxDiff(plain, E.colPivHouseholderQr().solve(eb)), 1e-10);
    EXPECT_LT(maxDiff(unit, E.colPivHouseholderQr().solve(eb)), 1e-10);
    // Weighted: (WA)^T (WA) x = (WA)^T b, the weights entering b once.
    std::vector<double> weighted = solveLinear(A, b, true, false, true, true, w.data(), &ok);
    ASSERT_TRUE(ok);
    Eigen::MatrixXd WA = Eigen::Map<Eigen::VectorXd>(w.data(), 7).asDiagonal() * E;
    Eigen::VectorXd ref = (WA.transpose() * WA).ldlt().solve(WA.transpose() * eb);
    EXPECT_LT(maxDiff(weighted, ref), 1e-10);
}

TEST_F(SolverLayer, OrderingIsReturnedAndReused)
{
    Csr A = laplacian(8, 0.5);
    std::vector<double> b(A.rows, 1.0);
    std::vector<int> perm(A.rows, 0);
    auto run = [&](const char* usage, bool pd, bool* ok) {
        LinearSolver s(A.rows);
        s.m_bLeastSquare = false;
        s.m_bPositiveDefinite = pd;
        s.setCustomerParameter("permvectorusage", usage);
        Csr M = A;
        s.setupMatrix(M.rows, M.ncols, static_cast<int>(M.vals.size()), M.vals.data(), b.data(), M.cols.data(), M.starts.data(), true, nullptr, perm.data());
        s.setSolverImpl("SolverMKL_PARDISO");
        *ok = s.solve();
        std::vector<double> x(A.rows);
        s.getResults(x.data());
        return x;
    };
    bool ok;
    std::vector<double> first = run("2", true, &ok);
    ASSERT_TRUE(ok);
    std::vector<int> sorted = perm;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < A.rows; ++i) ASSERT_EQ(sorted[i], i + 1);
    std::vector<double> again = run("1", true, &ok);
    ASSERT_TRUE(ok);
    std::vector<double> lu = run("1", false, &ok);
    ASSERT_TRUE(ok);
    for (int i = 0; i < A.rows; ++i) {
        EXPECT_NEAR(first[i], again[i], 1e-12);
        EXPECT_NEAR(first[i], lu[i], 1e-10);
    }
    perm[0] = perm[1]; // not a permutation: refused, never read out of range
    run("1", true, &ok);
    EXPECT_FALSE(ok);
}

TEST_F(SolverLayer, LinearResidualsAddToOutputSlots)
{
    std::vector<double> A = {2, 0, 0, 1};
    std::vector<double> b = {2, 3};
    std::vector<double> w = {2, 1};
    LinearSolver s(2);
    s.m_bSparse = false;
    s.m_bLeastSquare = false;
    s.setupMatrix(2, 2, 4, A.data(), b.data(), nullptr, nullptr, true, w.data(), nullptr);
    s.setSolverImpl("SolverMKL_LAPACK");
    ASSERT_TRUE(s.solve()); // x = (1, 3), exact
    double out[2] = {1, 1};
    double sum = s.getResiduals(out, 0u, 2u, true);
    EXPECT_DOUBLE_EQ(out[0], 4.0); // (1 * 2)^2
    EXPECT_DOUBLE_EQ(out[1], 1.0);
    EXPECT_DOUBLE_EQ(sum, 5.0);
    double list[2] = {1, 1};
    unsigned rows[2] = {0, 1};
    EXPECT_DOUBLE_EQ(s.getResiduals(list, rows, 2, false), 5.0); // weights present: sum is weighted
    EXPECT_DOUBLE_EQ(list[0], 1.0);
    unsigned bad[1] = {7};
    EXPECT_EQ(s.getResiduals(list, bad, 1, false), -1);
}

TEST_F(SolverLayer, SelfChecksReallyCheck)
{
    EXPECT_TRUE(TestMKL_LAPACK_Linear());
    EXPECT_TRUE(TestMKL_LAPACK_LeastSquare());
    EXPECT_TRUE(TestMKL_PARDISO_Symmetric());
    EXPECT_TRUE(TestMKL_PARDISO_Unsymmetric());
    EXPECT_TRUE(TestMKL_PARDISO_LeastSquare());
    LogCapture capture;
    EXPECT_TRUE(RunSolverSelfChecks());
    EXPECT_EQ(g_log, "");
}

TEST_F(SolverLayer, NonLinearRequiresMoreEquationsThanUnknowns)
{
    NonLinearSolver s(2);
    s.addEquation(new LinearEquation({0}, {1}, 1));
    s.addEquation(new LinearEquation({1}, {1}, 2));
    double x0[2] = {0, 0};
    EXPECT_FALSE(s.setInitialValue(x0, 3));
    ASSERT_TRUE(s.setInitialValue(x0, 2));
    s.setCustomerParameter("JacobianNonZero", "2");
    s.setSolverImpl("SolverLMA");
    EXPECT_FALSE(s.solve());
    EXPECT_EQ(s.state(), 0);
    s.m_precision = 1e-8;
    s.reset();
    EXPECT_DOUBLE_EQ(s.m_precision, 1e-8);
    EXPECT_EQ(s.numEquations(), 0);
}

namespace {
// Fits y = a t + b to exact data with the named minimiser.
std::vector<double> fitLine(const char* name, double a, double b, double* error, bool* solved)
{
    NonLinearSolver s(2);
    for (int i = 0; i < 6; ++i) {
        double t = i * 0.5;
        s.addEquation(new LinearEquation({0, 1}, {t, 1}, a * t + b));
    }
    s.setCustomerParameter("JacobianNonZero", "12");
    s.setCustomerParameter("LinearSolver", "0");
    double x0[2] = {0, 0};
    s.setInitialValue(x0, 2);
    s.m_precision = 1e-10;
    s.setSolverImpl(name);
    *solved = s.solve();
    std::vector<double> x(2);
    s.getResults(x.data());
    double out[6] = {0};
    *error = s.getResiduals(out, 0u, 6u, true);
    return x;
}
} // namespace

TEST_F(SolverLayer, MinimisersFitExactLine)
{
    for (const char* name : {"SolverLMA", "SolverDoubleDogLeg"}) {
        double error;
        bool solved;
        std::vector<double> x = fitLine(name, 2.5, -1.25, &error, &solved);
        ASSERT_TRUE(solved) << name;
        EXPECT_NEAR(x[0], 2.5, 1e-6) << name;
        EXPECT_NEAR(x[1], -1.25, 1e-6) << name;
        EXPECT_LT(error, 1e-10) << name;
    }
}

namespace {
// Binds a minimiser directly to equations and values, as the solver layer does.
template <typename Impl>
struct Direct {
    kx::vector<Equation*> equations;
    std::vector<double> x;
    Impl impl;
    Direct(std::vector<Equation*> eqs, std::vector<double> x0, OptionTable options) : x(x0)
    {
        for (Equation* e : eqs) equations.push_back(e);
        int nnz = 0;
        for (Equation* e : eqs) nnz += e->getSize();
        options["leastsquare"] = "True";
        options["JacobianNonZero"] = kxString::CString::format("%d", nnz);
        impl.setInitValues(x.data(), static_cast<int>(x.size()));
        impl.setEquations(&equations);
        impl.initialize(options);
    }
    ~Direct() { for (Equation* e : equations) delete e; }
};
} // namespace

TEST_F(SolverLayer, LmaEdgeCases)
{
    {
        LogCapture capture;
        Direct<SolverLMA> d({new LinearEquation({0, 1}, {1, 1}, 1), new LinearEquation({1, 2}, {1, 1}, 1)}, {0, 0, 0}, {});
        EXPECT_FALSE(d.impl.solve());
        EXPECT_NE(g_log.find("Error: fewer equations 2 than unknowns 3\n"), std::string::npos);
    }
    {
        // r = F / m exactly 0.01 picks tau 0.001.
        LogCapture capture;
        const double target = 0.1414213562373095; // target^2 / 2 == 0.01 exactly
        Direct<SolverLMA> d({new LinearEquation({0}, {1}, target)}, {0}, {{"iters", "0"}});
        EXPECT_TRUE(d.impl.solve());
        EXPECT_NE(g_log.find("Tau is 0.001\n"), std::string::npos);
        EXPECT_NE(g_log.find("Max iteration iteration number(0) reached"), std::string::npos);
        EXPECT_EQ(d.x[0], 0.0);
    }
    {
        // Residuals already tiny: reason 1 in iteration 0, x unchanged.
        Direct<SolverLMA> d({new LinearEquation({0}, {1}, 1), new LinearEquation({0}, {1}, 1)}, {1}, {{"precision", "1e-6"}});
        EXPECT_TRUE(d.impl.solve());
        EXPECT_EQ(d.impl.lastReason(), 1);
        EXPECT_EQ(d.x[0], 1.0);
    }
    {
        // Bounds keep every unknown inside the interval.
        Direct<SolverLMA> d({new LinearEquation({0}, {1}, 3), new LinearEquation({0}, {1}, 3)}, {0},
                            {{"LowBound", "-0.999999"}, {"UpBound", "0.999999"}});
        EXPECT_TRUE(d.impl.solve());
        EXPECT_LE(d.x[0], 0.999999);
        EXPECT_GE(d.x[0], -0.999999);
    }
    {
        // Curved problem converges to a point of zero residual.
        Direct<SolverLMA> d({new CurvedEquation(), new LinearEquation({0}, {1}, 3)}, {0, 0}, {{"iters", "50"}});
        EXPECT_TRUE(d.impl.solve());
        EXPECT_NEAR(d.x[0], 3, 1e-5);
        EXPECT_NEAR(d.x[1], 4, 1e-4);
    }
}

TEST_F(SolverLayer, LmaAdditionalIterationsExtendLimit)
{
    LogCapture capture;
    // Inconsistent equations keep S / m above 0.001, so the limit grows.
    Direct<SolverLMA> d({new LinearEquation({0}, {1}, 1), new LinearEquation({0}, {1}, -1)}, {5},
                        {{"iters", "2"}, {"AdditionalIters", "True"}, {"precision", "1e-300"}});
    EXPECT_TRUE(d.impl.solve());
    // The history covers the extended limit of 22 iterations.
    EXPECT_NE(g_log.find("\n21, 0, 0, 0\n"), std::string::npos);
    EXPECT_EQ(g_log.find("\n22, "), std::string::npos);
}

namespace {
bool g_cancelAlways(float) { return true; }
}

TEST_F(SolverLayer, DogLegBasicsAndCancellation)
{
    {
        LogCapture capture;
        Direct<SolverDoubleDogLeg> d({new LinearEquation({0}, {1}, 5), new LinearEquation({0}, {2}, 10)}, {0}, {{"iters", "30"}});
        EXPECT_TRUE(d.impl.solve());
        EXPECT_NEAR(d.x[0], 5, 1e-6);
        EXPECT_NE(g_log.find("The initial radius is 0.1\n"), std::string::npos);
    }
    {
        Progress::s_instance.setCallback(g_cancelAlways);
        LogCapture capture;
        Direct<SolverDoubleDogLeg> d({new LinearEquation({0}, {1}, 5), new LinearEquation({0}, {1}, 5)}, {0}, {{"iters", "30"}});
        EXPECT_TRUE(d.impl.solve());
        Progress::s_instance.setCallback(nullptr);
        EXPECT_EQ(d.impl.lastReason(), 8);
        EXPECT_EQ(d.x[0], 0.0);
        EXPECT_NE(g_log.find("User cancelled"), std::string::npos);
    }
    {
        Direct<SolverDoubleDogLeg> d({new CurvedEquation(), new LinearEquation({0}, {1}, 3)}, {0, 0}, {{"iters", "60"}});
        EXPECT_TRUE(d.impl.solve());
        EXPECT_NEAR(d.x[0], 3, 1e-4);
        EXPECT_NEAR(d.x[1], 4, 1e-3);
    }
    {
        // An unknown in no equation: the Gauss-Newton step leaves it where it started.
        std::vector<Equation*> eqs;
        for (int i = 0; i < 6; ++i) eqs.push_back(new LinearEquation({0, 2}, {i * 0.5, 1}, 2.5 * i * 0.5 - 1.25));
        Direct<SolverDoubleDogLeg> d(eqs, {0, 0.7, 0}, {{"iters", "30"}, {"precision", "1e-10"}});
        EXPECT_TRUE(d.impl.solve());
        EXPECT_NE(d.impl.lastReason(), 7);
        EXPECT_NEAR(d.x[0], 2.5, 1e-6);
        EXPECT_EQ(d.x[1], 0.7);
        EXPECT_NEAR(d.x[2], -1.25, 1e-6);
    }
    SolverDoubleDogLeg bare;
    EXPECT_FALSE(bare.setInitValues(nullptr, 1));
    EXPECT_FALSE(bare.setEquations(nullptr));
    EXPECT_FALSE(bare.solve());
}

namespace {

// The matrix with every row's columns ascending, one-based, as the normal matrix is kept.
struct NormalMatrix {
    std::vector<int> starts, cols;
    std::vector<double> vals;
    SparseMatrixCRS<double> header;
    explicit NormalMatrix(const Csr& m)
    {
        starts.push_back(1);
        for (int i = 0; i < m.rows; ++i) {
            std::vector<std::pair<int, double>> row;
            for (int k = m.starts[i]; k < m.starts[i + 1]; ++k) row.push_back({m.cols[k], m.vals[k]});
            std::sort(row.begin(), row.end());
            for (auto& e : row) { cols.push_back(e.first + 1); vals.push_back(e.second); }
            starts.push_back(static_cast<int>(cols.size()) + 1);
        }
        header.rows = m.rows;
        header.cols = m.ncols;
        header.nonZeros = static_cast<int>(vals.size());
        header.oneBased = 1;
        header.values = vals.data();
        header.columns = cols.data();
        header.rowStarts = starts.data();
    }
};

Eigen::VectorXd eigenSolve(const Csr& m, const std::vector<double>& b)
{
    Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> ldlt(m.eigen());
    return ldlt.solve(Eigen::Map<const Eigen::VectorXd>(b.data(), m.rows));
}

// P A Pᵀ for the relabelling i -> (i * step) mod n: same size and count, another pattern.
Csr relabelled(const Csr& m, int step)
{
    std::vector<int> to(m.rows), from(m.rows);
    for (int i = 0; i < m.rows; ++i) {
        to[i] = static_cast<int>((static_cast<long long>(i) * step) % m.rows);
        from[to[i]] = i;
    }
    Csr r;
    r.rows = r.ncols = m.rows;
    r.starts.push_back(0);
    for (int i = 0; i < m.rows; ++i) {
        const int old = from[i];
        for (int k = m.starts[old]; k < m.starts[old + 1]; ++k) {
            r.cols.push_back(to[m.cols[k]]);
            r.vals.push_back(m.vals[k]);
        }
        r.starts.push_back(static_cast<int>(r.cols.size()));
    }
    return r;
}

} // namespace

TEST(NormalCholesky, AnalysesOncePerPatternAndSolvesEachFactorisation)
{
    NormalCholesky chol;
    Csr A = laplacian(9, 0.1);
    NormalMatrix M(A);
    std::vector<double> b(A.rows), x(A.rows);
    for (int i = 0; i < A.rows; ++i) b[i] = std::sin(0.4 * i);
    EXPECT_FALSE(chol.solve(b.data(), x.data())); // nothing factored yet
    ASSERT_TRUE(chol.factorize(M.header));
    ASSERT_TRUE(chol.solve(b.data(), x.data()));
    EXPECT_LT(maxDiff(x, eigenSolve(A, b)), 1e-10);
    std::vector<int> order = chol.ordering();
    std::sort(order.begin(), order.end());
    ASSERT_EQ(static_cast<int>(order.size()), A.rows);
    for (int i = 0; i < A.rows; ++i) EXPECT_EQ(order[i], i + 1);

    // New values on the same pattern: factored again, not analysed again.
    for (double& v : A.vals) v = v > 0 ? v + 1.5 : v * 0.7;
    NormalMatrix M2(A);
    ASSERT_TRUE(chol.factorize(M2.header));
    ASSERT_TRUE(chol.solve(b.data(), x.data()));
    EXPECT_LT(maxDiff(x, eigenSolve(A, b)), 1e-10);
    EXPECT_EQ(chol.analyses(), 1);
    EXPECT_EQ(chol.factorisations(), 2);

    // Another pattern of the same size and count is analysed anew.
    Csr C = relabelled(A, 7);
    ASSERT_EQ(C.vals.size(), A.vals.size());
    ASSERT_NE(C.cols, A.cols);
    NormalMatrix M3(C);
    ASSERT_TRUE(chol.factorize(M3.header));
    ASSERT_TRUE(chol.solve(b.data(), x.data()));
    EXPECT_LT(maxDiff(x, eigenSolve(C, b)), 1e-10);
    EXPECT_EQ(chol.analyses(), 2);
}

TEST(NormalCholesky, RefusesWhatItCannotFactor)
{
    const Csr good = laplacian(5, 0.2);
    struct Case {
        const char* name;
        Csr matrix;
        int rows;
    };
    Csr indefinite = laplacian(5, -4.5);
    Csr outOfRange = good;
    outOfRange.cols[3] = 25;
    std::vector<Case> cases = {{"indefinite", indefinite, 25}, {"column out of range", outOfRange, 25},
                               {"no rows", good, 0}};
    NormalCholesky chol;
    std::vector<double> b(25, 1.0), x(25);
    for (Case& k : cases) {
        NormalMatrix M(k.matrix);
        M.header.rows = k.rows;
        EXPECT_FALSE(chol.factorize(M.header)) << k.name;
        EXPECT_FALSE(chol.solve(b.data(), x.data())) << k.name;
    }
    // Columns out of order or repeated within a row.
    for (int variant = 0; variant < 2; ++variant) {
        NormalMatrix M(good);
        const int k = M.starts[6] - 1; // row 6 has five entries
        if (variant == 0) std::swap(M.cols[k], M.cols[k + 1]);
        else M.cols[k + 1] = M.cols[k];
        EXPECT_FALSE(chol.factorize(M.header)) << variant;
    }
    NormalMatrix rectangular(good);
    rectangular.header.cols = 24;
    EXPECT_FALSE(chol.factorize(rectangular.header));
    // After all of these, a good matrix is factored and solved as ever.
    NormalMatrix M(good);
    ASSERT_TRUE(chol.factorize(M.header));
    ASSERT_TRUE(chol.solve(b.data(), x.data()));
    EXPECT_LT(maxDiff(x, eigenSolve(good, b)), 1e-10);
}

TEST(BlasThreadCount, FactorisationsLeaveItAsItWas)
{
    using Get = int (*)();
    using Set = void (*)(int);
    auto get = reinterpret_cast<Get>(dlsym(RTLD_DEFAULT, "openblas_get_num_threads"));
    auto set = reinterpret_cast<Set>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads"));
    ASSERT_TRUE(get && set) << "the BLAS in use is not OpenBLAS";
    Solver::declareSolvers(); // the sparse direct solver is looked up by name below
    const int before = get();
    set(3);
    Csr A = laplacian(30, 0.1); // large enough for dense blocks
    NormalMatrix M(A);
    std::vector<double> b(A.rows, 1.0), x(A.rows);
    NormalCholesky chol;
    ASSERT_TRUE(chol.factorize(M.header));
    EXPECT_EQ(get(), 3);
    ASSERT_TRUE(chol.solve(b.data(), x.data()));
    EXPECT_EQ(get(), 3);
    EXPECT_LT(maxDiff(x, eigenSolve(A, b)), 1e-9);
    // The sparse direct solver's Cholesky route, and its refusal of an indefinite matrix.
    bool ok = false, cholesky = false;
    std::vector<double> y = solveLinear(A, b, true, true, false, true, nullptr, &ok, &cholesky);
    ASSERT_TRUE(ok && cholesky);
    EXPECT_EQ(get(), 3);
    EXPECT_LT(maxDiff(y, eigenSolve(A, b)), 1e-9);
    solveLinear(laplacian(30, -4.5), b, true, true, false, true, nullptr, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(get(), 3);
    set(before);
}

// The factor of the repeated normal solves (upper triangle handed over) and the sparse
// solver's Cholesky route (lower triangle) asked to hand its ordering back, as the minimisers
// ask it when the factor refuses their first matrix, share the ordering and must agree to the bit.
TEST(NormalCholesky, SolvesToTheBitsOfTheSparseSolversCholeskyRoute)
{
    Solver::declareSolvers();
    auto solveHandingBack = [](const Csr& A, std::vector<double> b, std::vector<int>& order, bool* ok, bool* cholesky) {
        LinearSolver s(A.ncols);
        s.m_bLeastSquare = false;
        s.m_bPositiveDefinite = true;
        s.setCustomerParameter("permvectorusage", "2");
        Csr M = A;
        order.assign(A.rows, 0);
        *ok = s.setupMatrix(M.rows, M.ncols, static_cast<int>(M.vals.size()), M.vals.data(), b.data(), M.cols.data(),
                            M.starts.data(), true, nullptr, order.data());
        s.setSolverImpl("SolverMKL_PARDISO");
        *ok = *ok && s.solve();
        std::vector<double> x(A.ncols, 0.0);
        if (*ok) s.getResults(x.data());
        auto* impl = dynamic_cast<SolverMKL_PARDISO*>(s.implementation());
        *cholesky = impl && impl->usedCholesky();
        return x;
    };
    const Csr wide = laplacian(30, 0.1);
    // 4,900 unknowns: large enough for the ordering to split the graph by separators.
    const Csr large = laplacian(70, 0.1);
    const std::vector<Csr> matrices = {laplacian(9, 0.1), wide, relabelled(wide, 7), large, relabelled(large, 11)};
    for (size_t m = 0; m < matrices.size(); ++m) {
        const Csr& A = matrices[m];
        std::vector<double> b(A.rows), x(A.rows);
        for (int i = 0; i < A.rows; ++i) b[i] = std::cos(0.3 * i) + 0.1 * i;
        NormalMatrix M(A);
        NormalCholesky chol;
        ASSERT_TRUE(chol.factorize(M.header)) << m;
        ASSERT_TRUE(chol.solve(b.data(), x.data())) << m;
        EXPECT_LT(maxDiff(x, eigenSolve(A, b)), 1e-9) << m;
        std::vector<int> order = chol.ordering();
        std::vector<int> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(static_cast<int>(sorted.size()), A.rows) << m;
        for (int i = 0; i < A.rows; ++i) ASSERT_EQ(sorted[i], i + 1) << m;
        bool ok = false, cholesky = false;
        std::vector<int> handedBack;
        const std::vector<double> y = solveHandingBack(A, b, handedBack, &ok, &cholesky);
        ASSERT_TRUE(ok && cholesky) << m;
        EXPECT_EQ(handedBack, order) << m;
        EXPECT_TRUE(x == y) << m << ": apart by " << maxDiff(x, Eigen::Map<const Eigen::VectorXd>(y.data(), y.size()));
        // New values on the pattern: the kept factor structure is refilled, to the same bits.
        Csr B = A;
        for (double& v : B.vals) v = v > 0 ? v + 0.37 : v * 0.9;
        NormalMatrix MB(B);
        ASSERT_TRUE(chol.factorize(MB.header)) << m;
        ASSERT_TRUE(chol.solve(b.data(), x.data())) << m;
        EXPECT_EQ(chol.analyses(), 1) << m;
        const std::vector<double> z = solveHandingBack(B, b, handedBack, &ok, &cholesky);
        ASSERT_TRUE(ok && cholesky) << m;
        EXPECT_TRUE(x == z) << m << ": refactored apart by " << maxDiff(x, Eigen::Map<const Eigen::VectorXd>(z.data(), z.size()));
    }
}

// A Jacobian-like matrix, one-based: row r holds the columns (r * step + t * 7) % cols for t < width,
// sorted, with values from seed.
void jacobianLike(OwnedCRS& J, int rows, int cols, int width, int step, double seed)
{
    J.clear(true);
    ASSERT_TRUE(allocateCRS(J, rows, cols, rows * width));
    int at = 0;
    for (int r = 0; r < rows; ++r) {
        J.rowStarts[r] = at + 1;
        std::vector<int> c;
        for (int t = 0; t < width; ++t) c.push_back((r * step + t * 7) % cols);
        std::sort(c.begin(), c.end());
        for (int k = 0; k < width; ++k, ++at) {
            J.columns[at] = c[k] + 1;
            J.values[at] = std::sin(seed * (at + 1)) + 0.01 * r;
        }
    }
    J.rowStarts[rows] = at + 1;
}

bool sameBits(const SparseMatrixCRS<double>& a, const SparseMatrixCRS<double>& b)
{
    if (a.rows != b.rows || a.cols != b.cols || a.nonZeros != b.nonZeros) return false;
    return std::equal(a.rowStarts, a.rowStarts + a.rows + 1, b.rowStarts) && std::equal(a.columns, a.columns + a.nonZeros, b.columns) &&
           std::memcmp(a.values, b.values, sizeof(double) * a.nonZeros) == 0;
}

// A's upper triangle from the kept products gives the bits of the product through the transpose,
// through new values, a row's entries in another order, a repeated column, a new pattern and
// back; a J whose products do not fill A's pattern exactly leaves A as it was.
TEST(UpperProduct, RepeatedPatternsGiveTheBitsOfTheProductThroughTheTranspose)
{
    const int rows = 90, cols = 30;
    struct Call {
        int step, width;
        double seed;
        int change; // 0 none, 1 row 4's entries reversed, 2 row 7's second entry repeats its first
    };
    const std::vector<Call> calls = {{3, 4, 0.7, 0}, {3, 4, 1.3, 0}, {3, 4, 2.1, 1}, {3, 4, 0.5, 2},
                                     {5, 4, 0.4, 0}, {5, 4, 0.9, 0}, {3, 4, 1.7, 0}};
    OwnedCRS J, Jt, A;
    JacobianTranspose transpose;
    UpperProduct product;
    auto newPattern = [&](OwnedCRS& M) {
        M.clear(true);
        ASSERT_TRUE(csr::multiplyStructure(Jt, J, M));
        M.values = new double[M.nonZeros];
        M.columns = new int[M.nonZeros];
        ASSERT_TRUE(csr::multiplyValues(Jt, J, M));
    };
    std::vector<int> patternOf;
    for (size_t c = 0; c < calls.size(); ++c) {
        const Call& k = calls[c];
        jacobianLike(J, rows, cols, k.width, k.step, k.seed);
        if (k.change == 1) std::reverse(J.columns + J.rowStarts[4] - 1, J.columns + J.rowStarts[5] - 1);
        if (k.change == 2) J.columns[J.rowStarts[7]] = J.columns[J.rowStarts[7] - 1];
        ASSERT_TRUE(transpose.transpose(J, Jt)) << c;
        Jt.oneBased = 1;
        if (c == 0 || k.step != calls[c - 1].step || k.change == 2 || calls[c - 1].change == 2) {
            ASSERT_NO_FATAL_FAILURE(newPattern(A));
        }
        OwnedCRS expected;
        ASSERT_NO_FATAL_FAILURE(newPattern(expected));
        ASSERT_TRUE(csr::multiplyUpperValues(Jt, J, expected)) << c;
        std::fill(A.values, A.values + A.nonZeros, 7.0);
        ASSERT_TRUE(product.multiply(J, A)) << c;
        EXPECT_TRUE(sameBits(A, expected)) << c;
    }
    // A's pattern from one J; the products of another fall outside it, or miss some of it.
    jacobianLike(J, rows, cols, 4, 3, 0.8);
    ASSERT_TRUE(transpose.transpose(J, Jt));
    Jt.oneBased = 1;
    ASSERT_NO_FATAL_FAILURE(newPattern(A));
    for (const Call& other : {Call{5, 4, 0.8, 0}, Call{3, 3, 0.8, 0}}) {
        jacobianLike(J, rows, cols, other.width, other.step, other.seed);
        std::fill(A.values, A.values + A.nonZeros, 7.0);
        EXPECT_FALSE(product.multiply(J, A)) << other.step << " " << other.width;
        EXPECT_TRUE(std::all_of(A.values, A.values + A.nonZeros, [](double v) { return v == 7.0; }));
    }
}

// The transpose kept for a repeating pattern gives the bits of the general transpose on every
// call, through new values, a new pattern of the same sizes, and back.
TEST(JacobianTranspose, RepeatedPatternsGiveTheBitsOfTheGeneralTranspose)
{
    const std::vector<std::pair<int, double>> calls = {{3, 0.7}, {3, 1.3}, {3, 2.1}, {5, 0.4}, {5, 0.9}, {3, 1.7}};
    const int rows = 90, cols = 30, width = 4;
    OwnedCRS J, Jt, refJt;
    JacobianTranspose transpose;
    for (size_t c = 0; c < calls.size(); ++c) {
        jacobianLike(J, rows, cols, width, calls[c].first, calls[c].second);
        ASSERT_TRUE(transpose.transpose(J, Jt)) << c;
        ASSERT_TRUE(J.getTranspose(&refJt)) << c;
        EXPECT_TRUE(sameBits(Jt, refJt)) << c;
    }
}
