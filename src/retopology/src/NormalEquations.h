#pragma once
// Matrices of a Gauss-Newton step shared by the least-squares minimisers.
#include <memory>
#include <vector>

#include "retopology/include/SolverLMA.h"

namespace Retopo {

// A one-based sparse matrix that frees its arrays when it goes.
struct OwnedCRS : SparseMatrixCRS<double> {
    ~OwnedCRS() { clear(true); }
};

// Sizes the matrix and allocates its arrays; false when memory runs out.
bool allocateCRS(OwnedCRS& M, int rows, int cols, int nonZeros);

// A = Jᵀ J on and above the diagonal into the pattern a full product left in A, the entries
// below it zero: each value summed from J's rows in the same order as
// csr::multiplyUpperValues(Jt, J, A) sums it, through the target positions of J's pattern,
// found once per pattern.
class UpperProduct {
public:
    // False, with A untouched, when the products of J's pattern are not exactly A's entries
    // on and above the diagonal.
    bool compute(const SparseMatrixCRS<double>& J, SparseMatrixCRS<double>& A);
    // Jt's values from J's when J has the pattern of the last preparation, whose transpose Jt
    // holds: the values getTranspose gives, in its positions. False, Jt untouched, otherwise.
    bool transposeValues(const SparseMatrixCRS<double>& J, SparseMatrixCRS<double>& Jt) const;

private:
    bool samePattern(const SparseMatrixCRS<double>& J) const;
    bool prepare(const SparseMatrixCRS<double>& J, const SparseMatrixCRS<double>& A);
    bool m_ready = false;
    int m_entries = 0;          // A's entry count at the preparation
    std::vector<int> m_starts;  // J's pattern at the preparation, zero-based
    std::vector<int> m_columns;
    std::vector<int> m_targets; // for each row of J, each pair of its entries (p, q), column q >= column p
    std::vector<int> m_sources; // position in J of each entry of Jt
};

// The Jacobian J at the solver's point, its transpose Jt and A = Jt J. The structure of A
// is computed and its arrays allocated on the first call only; false on any failure. After
// the first call only the entries on and above A's diagonal are computed, those below are
// zero (both triangles stay in the pattern); product keeps the positions for those calls, and
// Jt's pattern while J's stays.
bool formNormalMatrix(LeastSquaresMinimiser& solver, OwnedCRS& J, OwnedCRS& Jt, OwnedCRS& A, bool first, UpperProduct& product);

// Cholesky factorisation of a symmetric positive definite matrix whose pattern stays the
// same from one call to the next: the fill-reducing ordering and the symbolic analysis are
// done when the pattern is new, later calls factor numerically only. The dense kernels run
// on one BLAS thread whatever the caller's thread settings, so that the factor does not
// depend on them.
class NormalCholesky {
public:
    NormalCholesky();
    ~NormalCholesky();
    NormalCholesky(const NormalCholesky&) = delete;
    NormalCholesky& operator=(const NormalCholesky&) = delete;

    // Factors A, a square matrix with both triangles stored and the columns of every row
    // strictly increasing (as formNormalMatrix leaves it). False when A is not such a
    // matrix, is not positive definite, or memory runs out.
    bool factorize(const SparseMatrixCRS<double>& A);
    // x = A⁻¹ b with the last successful factorisation; false without one.
    bool solve(const double* b, double* x);
    // The fill-reducing ordering of the last analysis, one-based, or empty.
    std::vector<int> ordering() const;
    // How many symbolic analyses and numeric factorisations were done so far.
    int analyses() const { return m_analyses; }
    int factorisations() const { return m_factorisations; }

private:
    struct Data;
    std::unique_ptr<Data> m_d;
    int m_analyses = 0;
    int m_factorisations = 0;
};

} // namespace Retopo
