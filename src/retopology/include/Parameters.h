#pragma once
// Settings record of one retopology run; copied as a whole.

namespace Retopo {

struct Parameters {
    bool bSplitLongQuads;
    bool bTessellate;
    bool bSplitLongEdges;
    float fMinLengthRatio;
    float fSplitRatio;
    bool bAdaptiveTessellation;
    float fAdaptiveScale;
    bool bRelaxAfterSplit;
    float fFeatureDirectionScale;
    float fReservedRatio;
    float fTargetEdgeLength;
    float fTargetFaceCount;
    float fUniformity;
    int nSizeEstimatorDivisions;
    int nReservedCount;
    int nDirectionFieldOrder;
    int nSmootherCount;
    float fSmootherWeight;
    bool bReservedFlag1;
    int nLinearSolver;
    int nNonLinearSolver;
    int nMaxIterations;
    bool bAdditionalIters;
    bool bReservedFlag2;
    bool bWaveOnFeatures;
    bool bFeatureWaveOption;
    bool bRemoveValence1Nodes;
    bool bRemoveValence2Nodes;
    bool bSubdivideMSC;
    bool bParameterize;
    float fEdgeWeightLimit;
    bool bCellMapOptionA;
    bool bCellMapOptionB;
    bool bSecondParameterization;
    int nCenterLockLimit;
    bool bUnlockOption;
    bool bTransitionOption;
    int nParameterizationIterations;
    int nSmoothUVLevel;
    int nTransitionMode;
    int nRelocateMode;
    int nRefineIterations;
    float fRefineFactor;
    int nRefineMode;
    float fConstraintWeight;
    bool bReservedFlag3;
    bool bConstraintOption;
    bool bBoundaryValence2Pass;
    float fReservedFraction1;
    float fReservedFraction2;
    // Set by the run once the input was smoothed as a rough surface (noise as scans have it):
    // curvature that only a small ball sees is then taken for noise.
    bool bRoughSurface;

    Parameters();
    // Clamps the ranged fields in place; the direction-field order is always 4.
    void FixIllegalParameters();
};

} // namespace Retopo
