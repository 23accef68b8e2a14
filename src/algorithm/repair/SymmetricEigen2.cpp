#include "algorithm/repair/SymmetricEigen2.h"

#include <Eigen/Eigenvalues>

namespace Zenthor
{
namespace Algorithm
{

SymmetricEigen2 SolveSymmetricEigen2(const Eigen::Matrix2d& m)
{
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix2d> solver(m);
    SymmetricEigen2 result;
    result.values = solver.eigenvalues();
    result.vectors = solver.eigenvectors();
    result.converged = solver.info() == Eigen::Success;
    return result;
}

} // namespace Algorithm
} // namespace Zenthor
