#include "retopology/include/SolverLMA.h"
#include "retopology/src/NormalEquations.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "retopology/include/UtilTime.h"

namespace Retopo {

// ---- shared parts ----------------------------------------------------------------

bool LeastSquaresMinimiser::initialize(const OptionTable& options)
{
    SolverImpl::initialize(options);
    m_bInitialized = false;
    if (!optionIsTrue(m_options, "leastsquare")) return false;
    if (!m_x || !m_equations || m_equations->size() == 0 || m_n == 0) return false;
    if (m_m == 0 || m_m != m_equations->size()) return false;
    m_linearSolver = optionInt(m_options, "LinearSolver", 0);
    m_bAdditionalIters = optionIsTrue(m_options, "AdditionalIters");
    m_jacobianNonZeros = optionInt(m_options, "JacobianNonZero", 0);
    m_iters = optionInt(m_options, "iters", 20);
    m_precision = optionDouble(m_options, "precision", 1e-10);
    m_lowBound = optionDouble(m_options, "LowBound", -1.7976931348623157e308);
    m_upBound = optionDouble(m_options, "UpBound", 1.7976931348623157e308);
    m_finalError = 10000.0;
    m_bInitialized = true;
    return true;
}

double LeastSquaresMinimiser::getResult(double* out)
{
    if (out && m_x) std::copy(m_x, m_x + m_n, out);
    return m_finalError;
}

bool LeastSquaresMinimiser::calcObjFunc(const double* x, double* f)
{
    if (!m_equations || m_equations->size() != m_m) return false;
    for (int i = 0; i < m_m; ++i) f[i] = (*m_equations)[i]->eval(x);
    return true;
}

bool LeastSquaresMinimiser::calcJacobianMatrix(SparseMatrixCRS<double>* J)
{
    if (!m_equations || m_equations->size() != m_m) return false;
    if (!J || !J->complete() || J->rows != m_m || J->cols != m_n) return false;
    kx::vector<double> derivatives;
    kx::vector<int> variables;
    int position = 0;
    for (int i = 0; i < m_m; ++i) {
        J->rowStarts[i] = position + 1;
        derivatives.clear();
        variables.clear();
        (*m_equations)[i]->evalJacobian(m_x, derivatives, variables);
        if (derivatives.size() != variables.size()) return false;
        if (position + derivatives.size() > J->nonZeros) return false; // more than declared
        for (int k = 0; k < derivatives.size(); ++k) {
            if (variables[k] < 0 || variables[k] >= m_n) return false;
            J->values[position] = derivatives[k];
            J->columns[position] = variables[k] + 1;
            ++position;
        }
    }
    J->rowStarts[m_m] = position + 1;
    return true;
}

namespace {

double sumSquares(const std::vector<double>& v)
{
    double s = 0;
    for (double a : v) s += a * a;
    return s;
}

void logHistory(const std::vector<double>& err, const std::vector<double>& grad, const std::vector<double>& third, int limit)
{
    for (int i = 0; i < limit && i < static_cast<int>(err.size()); ++i)
        RetopoLog::logInfo("%d, %g, %g, %g\n", i, err[i], grad[i], third[i]);
}

void logReason(int reason, int limit)
{
    switch (reason) {
    case 1: RetopoLog::logInfo("Solving terminated! Small residual is reached!\n"); break;
    case 2: RetopoLog::logInfo("Solving terminated! Small gradient is reached!\n"); break;
    case 3: RetopoLog::logInfo("Solving terminated! Small x increment!\n"); break;
    case 4: RetopoLog::logInfo("Solving terminated! Singular matrix!\n"); break;
    case 5: RetopoLog::logInfo("Solving terminated! Max iteration iteration number(%d) reached\n", limit); break;
    case 7: RetopoLog::logInfo("Solving terminated! Fail!\n"); break;
    case 8: RetopoLog::logInfo("Solving terminated! User cancelled!\n"); break;
    default: RetopoLog::logInfo("Solving terminated! Unknown reason!"); break;
    }
}

} // namespace

// ---- Levenberg-Marquardt -----------------------------------------------------------

bool SolverLMA::setInitValues(double* x, int n)
{
    if (x) {
        m_x = x;
        m_n = n;
    }
    return true;
}

bool SolverLMA::setEquations(kx::vector<Equation*>* equations)
{
    if (equations) {
        m_equations = equations;
        m_m = equations->size();
    }
    return true;
}

bool SolverLMA::solve()
{
    if (!m_bInitialized) return false;
    const int m = m_m, n = m_n;
    if (m < n) {
        RetopoLog::logInfo("Error: fewer equations %d than unknowns %d\n", m, n);
        return false;
    }
    const double eps = m_precision;
    OwnedCRS J, Jt, A;
    if (!allocateCRS(J, m, n, m_jacobianNonZeros) || !allocateCRS(Jt, n, m, m_jacobianNonZeros)) return false;
    A.rows = A.cols = n;
    A.oneBased = 1;
    std::vector<double> h(n), xTrial(n), g(n), f(m), fTrial(m);
    std::vector<double*> diagonal(n, nullptr);
    NormalCholesky cholesky;
    JacobianTranspose transpose;
    UpperProduct product;
    const int historySize = std::max(m_iters, 0) + 260;
    std::vector<double> histError(historySize, 0.0), histGrad(historySize, 0.0), histMu(historySize, 0.0);

    if (!calcObjFunc(m_x, f.data())) return false;
    double S = sumSquares(f);
    const double F = S / 2, r = F / m;
    double tau;
    if (r < 0.001) tau = 0.0001;
    else if (r > 0.001 && r < 0.01) tau = 0.001;
    else if (r > 0.01 && r < 0.1) tau = 0.01;
    else if (r > 0.1) tau = 0.1;
    else tau = 0.001;
    double nu = 2;
    double mu = 0;
    RetopoLog::logInfo("The initial error is %g(%g)\n", F, F / m);
    RetopoLog::logInfo("Tau is %g\n", tau);

    int limit = m_iters;
    int reason = 0;
    for (int k = 0; k < limit;) {
        RetopoLog::logInfo("iter: %d\n", k);
        reason = 0;
        do {
            if (std::sqrt(S) < eps) { reason = 1; break; }
            if (!formNormalMatrix(*this, J, Jt, transpose, product, A, k == 0)) { reason = 6; break; }
            csr::multiplyVector(Jt, f.data(), g.data(), -1.0, 0.0);
            double gMax = 0, G2 = 0, X2 = 0;
            for (int i = 0; i < n; ++i) {
                gMax = std::max(gMax, std::fabs(g[i]));
                G2 += g[i] * g[i];
                X2 += m_x[i] * m_x[i];
            }
            if (gMax < eps) { reason = 2; break; }
            if (k == 0) {
                double largest = 0;
                for (int i = 0; i < n; ++i) {
                    for (int q = A.begin(i); q < A.end(i); ++q)
                        if (A.columns[q] == i + 1) { diagonal[i] = &A.values[q]; break; }
                    if (diagonal[i]) largest = std::max(largest, *diagonal[i]);
                }
                mu = tau * largest;
            }
            for (;;) { // trial loop
                if (!std::isfinite(mu)) { reason = 6; break; }
                for (double* d : diagonal) if (d) *d *= (1 + mu);
                // The damping changes the values only: the pattern's analysis is kept.
                const bool solved = cholesky.factorize(A) && cholesky.solve(g.data(), h.data());
                if (!solved) { reason = 6; break; }
                double H2 = 0;
                for (int i = 0; i < n; ++i) {
                    xTrial[i] = kxLinear::clamp(m_x[i] + h[i], m_lowBound, m_upBound);
                    H2 += h[i] * h[i];
                }
                if (H2 <= eps * eps * X2) { reason = 3; break; }
                if (H2 >= (X2 + eps) / (eps * eps)) { reason = 4; break; }
                if (!calcObjFunc(xTrial.data(), fTrial.data())) { reason = 6; break; }
                const double STrial = sumSquares(fTrial);
                double D = 0;
                for (int i = 0; i < n; ++i) D += h[i] * (mu * h[i] + g[i]);
                if (D > 0 && S - STrial > 0) {
                    const double rho = (S - STrial) / D;
                    const double c = 2 * rho - 1;
                    mu *= std::max(0.3333333334, 1 - c * c * c);
                    nu = 2;
                    std::copy(xTrial.begin(), xTrial.end(), m_x);
                    f = fTrial;
                    S = STrial;
                    RetopoLog::logInfo("Success, gain ratio is %g, residual reduced to %g(%g), changing damping factor to %g\n",
                                       rho, STrial / 2, STrial / 2 / m, mu);
                    histError[k] = STrial / 2;
                    histGrad[k] = std::sqrt(G2);
                    histMu[k] = mu;
                    break;
                }
                for (double* d : diagonal) if (d) *d /= (1 + mu);
                mu *= nu;
                nu *= 2;
                RetopoLog::logInfo("Fail, residual is not reducing, changing damping factor to %g, nu to %d\n", mu,
                                   static_cast<int>(std::min(nu, 2147483647.0)));
            }
        } while (false);
        if (m_bAdditionalIters && k == limit - 1 && S / m > 0.001 && limit <= 200) limit += 20;
        ++k;
        if (k >= limit) { reason = 5; break; }
        if (reason != 0) break;
    }
    if (limit <= 0) reason = 5;
    m_reason = reason;
    logReason(reason, limit);
    m_finalError = S / 2;
    logHistory(histError, histGrad, histMu, limit);
    return true;
}

} // namespace Retopo
