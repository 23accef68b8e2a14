#include <gtest/gtest.h>

#include "retopology/include/Interface.h"
#include "retopology/include/Solver.h"
#include "retopology/include/SolverTests.h"

// Runs in its own process so that the solver registry is still empty.
TEST(SolverSelfChecks, FailWithoutRegisteredSolvers)
{
    ASSERT_FALSE(Retopo::Solver::s_bSolverCreated);
    EXPECT_FALSE(TestMKL_LAPACK_Linear());
    EXPECT_FALSE(TestMKL_PARDISO_Symmetric());
    // The self-check phase fills the registry itself and then passes.
    Retopo::Interface itf;
    EXPECT_TRUE(itf.process(Retopo::Interface::PhaseSolverSelfChecks));
    EXPECT_TRUE(Retopo::Solver::s_bSolverCreated);
    EXPECT_TRUE(TestMKL_LAPACK_Linear());
}
