#pragma once
// Self-checks of the direct solvers on small fixed systems. Each check returns true
// only when the solve succeeded and its solution satisfies the system.

void SetupSolver();
bool TestMKL_LAPACK_Linear();
bool TestMKL_LAPACK_LeastSquare();
bool TestMKL_PARDISO_Symmetric();
bool TestMKL_PARDISO_Unsymmetric();
bool TestMKL_PARDISO_LeastSquare();
// Runs all five after SetupSolver; true when every check passed.
bool RunSolverSelfChecks();
