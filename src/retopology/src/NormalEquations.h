#pragma once
// Matrices of a Gauss-Newton step shared by the least-squares minimisers.
#include <memory>
#include <vector>

#include "retopology/include/SolverLMA.h"

struct cholmod_common_struct;

namespace Retopo {

// Sets a CHOLMOD analysis to the fill-reducing ordering of the library's Cholesky
// factorisations: nested dissection (graph separators down to subgraphs of a few thousand
// nodes, those by constrained minimum degree), postordered.
void setNestedDissection(cholmod_common_struct& common);

// A one-based sparse matrix that frees its arrays when it goes.
struct OwnedCRS : SparseMatrixCRS<double> {
    ~OwnedCRS() { clear(true); }
};

// Sizes the matrix and allocates its arrays; false when memory runs out.
bool allocateCRS(OwnedCRS& M, int rows, int cols, int nonZeros);

// Jt = Jᵀ for Jacobians whose pattern mostly repeats from one call to the next: where each
// entry of J goes is worked out when the pattern is new, later calls copy the values only.
// Jt is what the last call left (or any matrix on a first call); the result is the one
// SparseMatrixCRS::getTranspose gives.
class JacobianTranspose {
public:
    bool transpose(const SparseMatrixCRS<double>& J, OwnedCRS& Jt);

private:
    bool samePattern(const SparseMatrixCRS<double>& J, const OwnedCRS& Jt) const;
    std::vector<int> m_starts, m_columns; // J's pattern as last transposed
    std::vector<int> m_target;            // where entry k of J went in Jt
    const double* m_values = nullptr;     // Jt's arrays then
    const int* m_columnsOut = nullptr;
    const int* m_startsOut = nullptr;
    int m_rows = -1, m_cols = -1, m_nonZeros = -1, m_oneBased = -1;
};

// The entries of A = JᵀJ on and above the diagonal from the rows of J, for Jacobians whose
// pattern repeats: where the product of two entries of a row goes in A is worked out when
// J's pattern (or A's arrays) are new, later calls multiply and add only. Every entry sums
// its products row by row from the first (a column repeated within a row in the order of
// its entries), so the values are the bits of csr::multiplyUpperValues(Jᵀ, J, A); the entries
// below the diagonal become zero. False, with A untouched, when a product falls outside A's
// pattern, an entry of A's upper triangle gets no product, or A's rows are not strictly
// increasing.
class UpperProduct {
public:
    bool multiply(const SparseMatrixCRS<double>& J, SparseMatrixCRS<double>& A);

private:
    bool samePattern(const SparseMatrixCRS<double>& J, const SparseMatrixCRS<double>& A) const;
    bool plan(const SparseMatrixCRS<double>& J, const SparseMatrixCRS<double>& A);
    std::vector<int> m_starts, m_columns; // J's pattern as planned
    std::vector<int> m_target;            // A's position of each product, in the order made
    const double* m_values = nullptr;     // A's arrays then
    const int* m_columnsOut = nullptr;
    const int* m_startsOut = nullptr;
    int m_rows = -1, m_cols = -1, m_nonZeros = -1, m_oneBased = -1, m_aNonZeros = -1;
};

// The Jacobian J at the solver's point, its transpose Jt and A = Jt J. The structure of A
// is computed and its arrays allocated on the first call only; false on any failure. After
// the first call only the entries on and above A's diagonal are computed, those below are
// zero (both triangles stay in the pattern).
bool formNormalMatrix(LeastSquaresMinimiser& solver, OwnedCRS& J, OwnedCRS& Jt, JacobianTranspose& transpose,
                      UpperProduct& product, OwnedCRS& A, bool first);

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
