#include <algorithm>
#include <cmath>
#include <vector>

#include "retopology/include/Progress.h"
#include "retopology/include/SolverLMA.h"
#include "retopology/src/NormalEquations.h"
#include "retopology/include/UtilTime.h"

namespace Retopo {

namespace {

// One Gauss-Newton solve of A h = rhs through the general sparse solver, for a normal matrix
// the Cholesky factorisation refused; the ordering is computed when none is known yet
// (usage "2") and reused afterwards (usage "1").
bool solveNormal(OwnedCRS& A, std::vector<double>& rhs, std::vector<int>& permutation, bool firstIteration,
                 std::vector<double>& out)
{
    const int n = A.rows;
    LinearSolver inner(n);
    inner.m_bSparse = true;
    inner.m_bSymmetric = true;
    inner.m_bPositiveDefinite = false;
    inner.m_bLeastSquare = false;
    inner.setCustomerParameter("permvectorusage", firstIteration ? "2" : "1");
    if (!inner.setupMatrix(n, n, A.nonZeros, A.values, rhs.data(), A.columns, A.rowStarts, false, nullptr, permutation.data()))
        return false;
    inner.setSolverImpl("SolverMKL_PARDISO");
    if (!inner.solve()) return false;
    inner.getResults(out.data());
    return true;
}

void logReason(int reason, int limit)
{
    switch (reason) {
    case 1: RetopoLog::logInfo("Solving terminated! Small residual is reached!\n"); break;
    case 2: RetopoLog::logInfo("Solving terminated! Small gradient is reached!\n"); break;
    case 3: RetopoLog::logInfo("Solving terminated! Small x increment!\n"); break;
    case 5: RetopoLog::logInfo("Solving terminated! Max iteration iteration number(%d) reached\n", limit); break;
    case 6: RetopoLog::logInfo("Solving terminated! No big gain anymore!\n"); break;
    case 7: RetopoLog::logInfo("Solving terminated! Fail!\n"); break;
    case 8: RetopoLog::logInfo("Solving terminated! User cancelled!\n"); break;
    default: RetopoLog::logInfo("Solving terminated! Unknown reason!"); break;
    }
}

} // namespace

bool SolverDoubleDogLeg::setInitValues(double* x, int n)
{
    if (!x) return false;
    m_x = x;
    m_n = n;
    return true;
}

bool SolverDoubleDogLeg::setEquations(kx::vector<Equation*>* equations)
{
    if (!equations) return false;
    m_equations = equations;
    m_m = equations->size();
    return true;
}

bool SolverDoubleDogLeg::solve()
{
    if (!m_bInitialized) return false;
    const int m = m_m, n = m_n;
    if (m < n) {
        RetopoLog::logInfo("Error: fewer equations %d than unknowns %d\n", m, n);
        return false;
    }
    const double eps = m_precision;
    const int limit = m_iters;
    OwnedCRS J, Jt, A;
    if (!allocateCRS(J, m, n, m_jacobianNonZeros) || !allocateCRS(Jt, n, m, m_jacobianNonZeros)) return false;
    A.rows = A.cols = n;
    A.oneBased = 1;
    std::vector<int> permutation(n, 0);
    bool haveOrdering = false;
    NormalCholesky cholesky;
    JacobianTranspose transpose;
    UpperProduct product;
    std::vector<double> g(n), s(n), gn(n), d(n), diff(n), h(n), xTrial(n), Jv(m), f(m), fTrial(m);
    const int historySize = std::max(limit, 0);
    std::vector<double> histError(historySize, 0.0), histGrad(historySize, 0.0), histRadius(historySize, 0.0);

    double X2 = 0;
    for (int i = 0; i < n; ++i) X2 += m_x[i] * m_x[i];
    double radius = 0.1 * (std::sqrt(X2) + 1);
    if (!calcObjFunc(m_x, f.data())) return false;
    double S = 0, fMax = 0;
    for (double v : f) { S += v * v; fMax = std::max(fMax, std::fabs(v)); }
    const double F0 = S / 2;
    RetopoLog::logInfo("The initial error is %g(%g)\n", F0, F0 / m);
    RetopoLog::logInfo("The initial radius is %g\n", radius);

    bool relaxed = false;
    int smallGain = 0, failures = 0, reason = 0;
    for (int k = 0; k < limit;) {
        reason = 0;
        do {
            if (Progress::s_instance.setPhaseProgress(static_cast<float>(k) / static_cast<float>(limit))) { reason = 8; break; }
            RetopoLog::logInfo("iter: %d\n", k);
            if (fMax < eps) { reason = 1; break; }
            if (!formNormalMatrix(*this, J, Jt, transpose, product, A, k == 0)) { reason = 7; break; }
            csr::multiplyVector(Jt, f.data(), g.data(), 1.0, 0.0);
            double gMax = 0, G2 = 0;
            X2 = 0;
            for (int i = 0; i < n; ++i) {
                gMax = std::max(gMax, std::fabs(g[i]));
                G2 += g[i] * g[i];
                X2 += m_x[i] * m_x[i];
            }
            if (gMax < eps) { reason = 2; break; }
            // Steepest descent.
            csr::multiplyVector(J, g.data(), Jv.data(), 1.0, 0.0);
            double V2 = 0;
            for (double v : Jv) V2 += v * v;
            const double alpha = -G2 / V2;
            double S2 = 0;
            for (int i = 0; i < n; ++i) { s[i] = alpha * g[i]; S2 += s[i] * s[i]; }
            // Gauss-Newton.
            std::vector<double> negG(n);
            for (int i = 0; i < n; ++i) negG[i] = -g[i];
            bool solved = cholesky.factorize(A) && cholesky.solve(negG.data(), gn.data());
            if (solved && !haveOrdering) {
                permutation = cholesky.ordering();
                haveOrdering = static_cast<int>(permutation.size()) == n;
                if (!haveOrdering) permutation.assign(n, 0);
            }
            if (!solved) {
                solved = solveNormal(A, negG, permutation, !haveOrdering, gn);
                haveOrdering = haveOrdering || solved;
            }
            if (!solved) { reason = 7; break; }
            double N2 = 0;
            for (double v : gn) N2 += v * v;
            const double N = std::sqrt(N2);
            // Shortened step.
            double C2 = 0;
            for (int i = 0; i < n; ++i) { double c = g[i] * gn[i]; C2 += c * c; }
            const double eta = 0.8 * G2 * G2 / (V2 * C2) + 0.2;
            double D2 = 0;
            for (int i = 0; i < n; ++i) { d[i] = eta * gn[i]; D2 += d[i] * d[i]; }
            for (;;) { // trial loop
                if (N <= radius) h = gn;
                else if (std::sqrt(D2) <= radius) h = d;
                else if (std::sqrt(S2) >= radius) {
                    const double scale = radius / std::sqrt(S2);
                    for (int i = 0; i < n; ++i) h[i] = s[i] * scale;
                } else {
                    double a = 0, c = 0;
                    for (int i = 0; i < n; ++i) { diff[i] = d[i] - s[i]; a += diff[i] * diff[i]; c += s[i] * diff[i]; }
                    const double q = radius * radius - S2;
                    const double root = std::sqrt(a * q + c * c);
                    const double beta = c > 0 ? q / (c + root) : (root - c) / a;
                    for (int i = 0; i < n; ++i) h[i] = s[i] + beta * diff[i];
                }
                double H2 = 0;
                for (int i = 0; i < n; ++i) {
                    xTrial[i] = kxLinear::clamp(m_x[i] + h[i], m_lowBound, m_upBound);
                    H2 += h[i] * h[i];
                }
                if (!(H2 > eps * eps * X2)) { reason = 3; break; }
                if (!calcObjFunc(xTrial.data(), fTrial.data())) { reason = 7; break; }
                double STrial = 0, fTrialMax = 0;
                for (double v : fTrial) { STrial += v * v; fTrialMax = std::max(fTrialMax, std::fabs(v)); }
                csr::multiplyVector(J, h.data(), Jv.data(), 1.0, 0.0);
                double P = 0;
                for (int i = 0; i < m; ++i) { double v = f[i] + Jv[i]; P += v * v; }
                const double rho = (S - STrial) / (S - P);
                const double hLength = std::sqrt(H2);
                if (rho > 0.75) radius = std::max(radius, 3 * hLength);
                else if (rho < 0.25) {
                    radius /= 2;
                    if (radius <= eps * (std::sqrt(X2) + eps)) { reason = 3; break; }
                }
                if ((S - P > 0 && S - STrial > 0) || (relaxed && rho > 0)) {
                    smallGain = ((S - STrial) / S < 0.02) ? smallGain + 1 : 0;
                    std::copy(xTrial.begin(), xTrial.end(), m_x);
                    f = fTrial;
                    S = STrial;
                    fMax = fTrialMax;
                    RetopoLog::logInfo("Success, gain ratio is %g, residual reduced to %g(%g), changing radius to %g\n", rho,
                                       STrial / 2, STrial / 2 / m, radius);
                    if (smallGain > 5) { reason = 6; break; }
                    failures = 0;
                    histError[k] = STrial / 2;
                    histGrad[k] = std::sqrt(G2);
                    histRadius[k] = radius;
                    break;
                }
                RetopoLog::logInfo("Fail, residual is not reducing, changing radius to %g, %d\n", radius, failures);
                ++failures;
                if (smallGain == 0) {
                    if (failures > 20) {
                        if (relaxed) { reason = 7; break; }
                        relaxed = true;
                        failures = 0;
                    }
                } else if (failures > 10) { reason = 6; break; }
            }
        } while (false);
        ++k;
        if (k >= limit) { reason = 5; break; }
        if (reason != 0) break;
    }
    if (limit <= 0) reason = 5;
    m_reason = reason;
    logReason(reason, limit);
    m_finalError = S / 2;
    bool result = reason != 7;
    if (relaxed) result = result && m_finalError <= F0;
    for (int i = 0; i < limit; ++i) RetopoLog::logInfo("%d, %g, %g, %g\n", i, histError[i], histGrad[i], histRadius[i]);
    return result;
}

} // namespace Retopo
