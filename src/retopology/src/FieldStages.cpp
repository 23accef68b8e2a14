// Registers the field and tessellation phases with the pipeline driver.
#include <cmath>

#include "retopology/include/CurlEnergyEquation.h"
#include "retopology/include/FeatureDirectionBuilder.h"
#include "retopology/include/Parameters.h"
#include "retopology/include/PrincipalDirections.h"
#include "retopology/include/ReduceSingularities.h"
#include "retopology/include/SmoothDirectionFields.h"
#include "retopology/include/Stages.h"
#include "retopology/include/State.h"
#include "retopology/include/Tesselate.h"
#include "retopology/include/UtilTime.h"
#include "retopology/include/WaveLengthBoundsDetection.h"
#include "retopology/include/WaveScalarField.h"

namespace {
using Retopo::State;

// Positions that are not numbers stop the phase before any geometry is derived.
void requireFinitePositions(State& s)
{
    for (kxGeom::TopoMeshVertex v = s.m_pMesh->firstVertex(); !v.isNull(); v = v.next()) {
        const kxLinear::Point& p = v.point();
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            throw RETOPO_ERROR()->logInfo(v, "Invalid vertex position!\n");
    }
}

// Noise on the vertices (as scans have it) is no shape to lay quads along, nor to choose edge
// flips by: a rough surface is smoothed over about two of its edges, once, before the mesh is
// split, flipped or measured.
void smoothRoughSurfaceOnce(State& s)
{
    if (!s.smoothingDecided()) {
        const bool smoothed = DenoiseWorkingMesh(s.m_pMesh, 2.0f, 3);
        s.adoptSmoothedSurface(smoothed);
        s.m_parameters.bRoughSurface = smoothed;
    }
}

bool tessellate(State& s)
{
    enableVertexOriginInfo();
    requireFinitePositions(s);
    smoothRoughSurfaceOnce(s);
    Tesselate(s.m_pMesh, s.m_characteristicLength, &s.m_parameters);
    return true;
}

bool triangulatePhase(State& s)
{
    enableVertexOriginInfo();
    requireFinitePositions(s);
    smoothRoughSurfaceOnce(s);
    Triangulate(s.m_pMesh);
    return true;
}

bool featureDirections(State& s)
{
    requireFinitePositions(s);
    BuildFeatureDirectionConstraint(s.m_pMesh, s.m_characteristicLength, s.inputDiagonal(), &s.m_parameters, s.m_featureDirections,
                                    s.m_featureWeights, s.m_directionBounds);
    return true;
}

bool principalDirections(State& s)
{
    requireFinitePositions(s);
    CalculatePrincipalDirections(s.m_pMesh, s.inputDiagonal(), &s.m_parameters, false, false, true);
    return true;
}

bool smoothDirections(State& s)
{
    return SmoothDirectionFields(s.m_pMesh, s.m_characteristicLength, &s.m_parameters, s.m_featureDirections, s.m_featureWeights,
                                 s.m_directionBounds);
}

bool waveLengths(State& s)
{
    if (!(s.m_parameters.fTargetFaceCount >= 1)) {
        RetopoLog::logInfo("Target face count %f is below 1: no face size can be derived\n", s.m_parameters.fTargetFaceCount);
        return false;
    }
    CalculateWaveLengths(s.m_pMesh, s.inputDiagonal(), &s.m_parameters);
    return true;
}

bool curlEnergy(State& s) { return setupCurlEnergyEquation(s.m_pMesh, s.inputDiagonal(), &s.m_parameters); }

bool adaptiveTessellation(State& s)
{
    enableVertexOriginInfo();
    AdaptiveTess(s.m_pMesh, s.inputDiagonal(), &s.m_parameters);
    return true;
}

bool singularities(State& s)
{
    SingularitiesProcessing(s.m_pMesh, &s.m_parameters);
    return true;
}

bool waveSolve(State& s) { return SolveWaveEnergyEquation(s.m_pMesh, &s.m_parameters); }
bool waveOnFeatures(State& s) { return ComputeWaveEnergyOnFeatures(s.m_pMesh, &s.m_parameters, s.m_vertexFeatureCounts); }
bool waveInternally(State& s) { return SolveWaveEnergyInternally(s.m_pMesh, &s.m_parameters); }

struct Registration {
    Registration()
    {
        Retopo::StageHooks& h = Retopo::StageHooks::instance();
        h.tessellate = tessellate;
        h.triangulate = triangulatePhase;
        h.featureDirections = featureDirections;
        h.principalDirections = principalDirections;
        h.smoothDirections = smoothDirections;
        h.waveLengths = waveLengths;
        h.curlEnergy = curlEnergy;
        h.adaptiveTessellation = adaptiveTessellation;
        h.singularities = singularities;
        h.waveSolve = waveSolve;
        h.waveOnFeatures = waveOnFeatures;
        h.waveInternally = waveInternally;
        h.curlMaxMin = calculateCurlMaxMin;
        h.curlMiuMaxEtaMin = calculateCurlMiuMaxEtaMin;
        h.localFramePermutationType = static_cast<int (*)(kxGeom::TopoMeshEdge, int)>(GetVertexLocalFramePermutationType);
    }
};
const Registration s_registration;
} // namespace

namespace Retopo {
// Puts the field and tessellation phases back after a caller replaced the hooks.
void registerFieldStages() { Registration(); }
} // namespace Retopo
