#pragma once
// Matrices of a Gauss-Newton step shared by the least-squares minimisers.
#include "retopology/include/SolverLMA.h"

namespace Retopo {

// A one-based sparse matrix that frees its arrays when it goes.
struct OwnedCRS : SparseMatrixCRS<double> {
    ~OwnedCRS() { clear(true); }
};

// Sizes the matrix and allocates its arrays; false when memory runs out.
bool allocateCRS(OwnedCRS& M, int rows, int cols, int nonZeros);

// The Jacobian J at the solver's point, its transpose Jt and A = Jt J. The structure of A
// is computed and its arrays allocated on the first call only; false on any failure.
bool formNormalMatrix(LeastSquaresMinimiser& solver, OwnedCRS& J, OwnedCRS& Jt, OwnedCRS& A, bool first);

} // namespace Retopo
