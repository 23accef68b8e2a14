#pragma once
// Iterative non-linear least-squares minimisers over Retopo::Equation residuals.
#include "retopology/include/Solver.h"

namespace Retopo {

// Fields, option reading, residuals and Jacobian shared by both minimisers.
class LeastSquaresMinimiser : public IterSolverImpl {
public:
    bool initialize(const OptionTable& options) override;
    double getResult(double* out) override;
    bool calcObjFunc(const double* x, double* f);
    bool calcJacobianMatrix(SparseMatrixCRS<double>* J);

    int numEquations() const { return m_m; }
    int numUnknowns() const { return m_n; }
    int iterationLimit() const { return m_iters; }
    double precision() const { return m_precision; }
    double lowerBound() const { return m_lowBound; }
    double upperBound() const { return m_upBound; }
    double finalError() const { return m_finalError; }
    // The stop code of the last solve that reached its iterations; 0 before any.
    int lastReason() const { return m_reason; }

protected:
    int m_linearSolver = 0;
    bool m_bAdditionalIters = false;
    int m_m = 0;
    int m_n = 0;
    int m_jacobianNonZeros = 0;
    int m_iters = 20;
    double m_precision = 1e-10;
    double m_lowBound = -1.7976931348623157e308;
    double m_upBound = 1.7976931348623157e308;
    double* m_x = nullptr;
    kx::vector<Equation*>* m_equations = nullptr;
    double m_finalError = 10000.0;
    int m_reason = 0;
};

class SolverLMA : public LeastSquaresMinimiser {
public:
    static constexpr const char* kSolverName = "SolverLMA";
    using Factory = NamedSolverFactory<SolverLMA>;
    bool setInitValues(double* x, int n) override;
    bool setEquations(kx::vector<Equation*>* equations) override;
    bool solve() override;
};

class SolverDoubleDogLeg : public LeastSquaresMinimiser {
public:
    static constexpr const char* kSolverName = "SolverDoubleDogLeg";
    using Factory = NamedSolverFactory<SolverDoubleDogLeg>;
    bool setInitValues(double* x, int n) override;
    bool setEquations(kx::vector<Equation*>* equations) override;
    bool solve() override;
};

} // namespace Retopo
