#include "retopology/src/NormalEquations.h"

#include <new>

namespace Retopo {

bool allocateCRS(OwnedCRS& M, int rows, int cols, int nonZeros)
{
    M.rows = rows;
    M.cols = cols;
    M.nonZeros = nonZeros;
    M.oneBased = 1;
    M.values = new (std::nothrow) double[nonZeros > 0 ? nonZeros : 1];
    M.columns = new (std::nothrow) int[nonZeros > 0 ? nonZeros : 1];
    M.rowStarts = new (std::nothrow) int[rows + 1];
    return M.complete();
}

bool formNormalMatrix(LeastSquaresMinimiser& solver, OwnedCRS& J, OwnedCRS& Jt, OwnedCRS& A, bool first)
{
    if (!solver.calcJacobianMatrix(&J) || !J.getTranspose(&Jt)) return false;
    Jt.oneBased = 1;
    if (first) {
        if (!csr::multiplyStructure(Jt, J, A)) return false;
        A.values = new (std::nothrow) double[A.nonZeros > 0 ? A.nonZeros : 1];
        A.columns = new (std::nothrow) int[A.nonZeros > 0 ? A.nonZeros : 1];
        if (!A.complete()) return false;
    }
    return csr::multiplyValues(Jt, J, A);
}

} // namespace Retopo
