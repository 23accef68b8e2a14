#pragma once
// Direct solvers: dense (LAPACK) and sparse (CHOLMOD for positive definite systems,
// UMFPACK otherwise, a perturbed-pivot LDLᵀ for singular symmetric ones), configured
// through the solver layer's option table.
#include "retopology/include/Solver.h"

namespace Retopo {

// Holds OpenBLAS at one thread for a scope and gives the previous count back afterwards: the
// dense kernels of a factorisation then give the same bits whatever the thread settings.
// CHOLMOD's own OpenMP loops (a few per supernode, each too small to gain from threads) run on
// the calling thread too: otherwise every one wakes a team whose idle workers then spin.
class BlasSingleThread {
public:
    BlasSingleThread();
    ~BlasSingleThread();
    BlasSingleThread(const BlasSingleThread&) = delete;
    BlasSingleThread& operator=(const BlasSingleThread&) = delete;

private:
    int m_saved;
    int m_savedLevels;
};

// Dense systems through LAPACK (OpenBLAS here), under the name the solver options use.
class SolverMKL_LAPACK : public DirectSolverImpl {
public:
    static constexpr const char* kSolverName = "SolverMKL_LAPACK";
    using Factory = NamedSolverFactory<SolverMKL_LAPACK>;
    bool initialize(const OptionTable& options) override;
    bool solve(SparseMatrixCRS<double>* A, double* x, double* b, double* rowWeights, int* permutation) override;
    bool solve(DenseMatrix<double>* A, double* x, double* b, double* rowWeights, int* permutation) override;
};

// Sparse systems through SuiteSparse (CHOLMOD, UMFPACK where Cholesky fails), under the name the
// solver options use.
class SolverMKL_PARDISO : public DirectSolverImpl {
public:
    static constexpr const char* kSolverName = "SolverMKL_PARDISO";
    using Factory = NamedSolverFactory<SolverMKL_PARDISO>;
    bool initialize(const OptionTable& options) override;
    bool solve(SparseMatrixCRS<double>* A, double* x, double* b, double* rowWeights, int* permutation) override;
    bool solve(DenseMatrix<double>* A, double* x, double* b, double* rowWeights, int* permutation) override;

    // Matrix type as the sparse solver sees it: 2 symmetric positive definite,
    // -2 symmetric indefinite, 11 unsymmetric.
    int matrixType() const { return m_mtype; }
    bool symmetric() const { return m_bSymmetric; }
    int permutationUsage() const { return m_permUsage; }
    int lastError() const { return m_error; }
    // Whether the last sparse solve was done by Cholesky (true) or by LU.
    bool usedCholesky() const { return m_bUsedCholesky; }
    // Whether the last sparse solve took the LDLᵀ with perturbed pivots (a singular symmetric
    // indefinite system), and how many pivots it replaced.
    bool usedPerturbedLdl() const { return m_bUsedPerturbedLdl; }
    int perturbedPivots() const { return m_perturbedPivots; }

private:
    bool factorAndSolve(SparseMatrixCRS<double>& W, double* rhs, double* x, int* permutation);
    int m_mtype = 11;
    int m_permUsage = 0; // 1: use the given ordering, 2: return the computed one
    int m_error = 0;
    bool m_bSymmetric = false;
    bool m_bUsedCholesky = false;
    bool m_bUsedPerturbedLdl = false;
    int m_perturbedPivots = 0;
};

} // namespace Retopo
