#include "retopology/include/Parameters.h"

namespace Retopo {

Parameters::Parameters()
    : bSplitLongQuads(true), bTessellate(true), bSplitLongEdges(true), fMinLengthRatio(0.01f),
      fSplitRatio(0.8f), bAdaptiveTessellation(true), fAdaptiveScale(1.0f), bRelaxAfterSplit(false),
      fFeatureDirectionScale(0.05f), fReservedRatio(0.01f), fTargetEdgeLength(0.0f),
      fTargetFaceCount(1000.0f), fUniformity(1.0f), nSizeEstimatorDivisions(5), nReservedCount(2),
      nDirectionFieldOrder(4), nSmootherCount(5), fSmootherWeight(0.5f), bReservedFlag1(false),
      nLinearSolver(0), nNonLinearSolver(1), nMaxIterations(30), bAdditionalIters(false),
      bReservedFlag2(false), bWaveOnFeatures(false), bFeatureWaveOption(true),
      bRemoveValence1Nodes(true), bRemoveValence2Nodes(true), bSubdivideMSC(true), bParameterize(true),
      fEdgeWeightLimit(100000.0f), bCellMapOptionA(false), bCellMapOptionB(false),
      bSecondParameterization(true), nCenterLockLimit(0), bUnlockOption(false), bTransitionOption(true),
      nParameterizationIterations(4), nSmoothUVLevel(3), nTransitionMode(2), nRelocateMode(1),
      nRefineIterations(5), fRefineFactor(0.8f), nRefineMode(4), fConstraintWeight(0.5f),
      bReservedFlag3(false), bConstraintOption(true), bBoundaryValence2Pass(true),
      fReservedFraction1(0.333333f), fReservedFraction2(0.333333f), bRoughSurface(false)
{
}

namespace {
template <typename T>
void clampTo(T& value, T lo, T hi)
{
    if (value < lo) value = lo;
    else if (value > hi) value = hi;
}
} // namespace

void Parameters::FixIllegalParameters()
{
    clampTo(fReservedRatio, 0.001f, 0.1f);
    clampTo(nReservedCount, 0, 10);
    nDirectionFieldOrder = 4;
    clampTo(nSmootherCount, 0, 10);
    nLinearSolver = nLinearSolver > 0 ? 1 : 0;
    clampTo(nMaxIterations, 0, 200);
    clampTo(nParameterizationIterations, 0, 20);
    clampTo(nSmoothUVLevel, 0, 8);
    clampTo(nRefineIterations, 0, 30);
    clampTo(fRefineFactor, 0.0f, 1.0f);
    clampTo(fConstraintWeight, 0.0f, 1.0f);
    clampTo(fReservedFraction1, 0.0f, 1.0f);
}

} // namespace Retopo
