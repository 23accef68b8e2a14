#pragma once
// Eigen decomposition of a symmetric 2x2 matrix by Eigen's iterative self-adjoint solver. Its
// optimised code is large, so the library compiles it here once for every caller.

#include <Eigen/Core>

namespace Zenthor
{
namespace Algorithm
{

struct SymmetricEigen2
{
    // Ascending eigenvalues and, column by column, their unit eigenvectors.
    Eigen::Vector2d values;
    Eigen::Matrix2d vectors;
    // Whether the iteration converged.
    bool converged = false;
};

SymmetricEigen2 SolveSymmetricEigen2(const Eigen::Matrix2d& m);

} // namespace Algorithm
} // namespace Zenthor
