#include "retopology/include/WaveLengthBoundsDetection.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "retopology/include/Parameters.h"
#include "retopology/include/Tesselate.h"
#include "retopology/include/UtilMetadata.h"
#include "retopology/include/UtilRetopo.h"
#include "retopology/include/UtilTime.h"

namespace {
float heron(TopoMeshFace f)
{
    TopoMeshEdge h = f.edge();
    const kxLinear::Point p0 = h.origin().point(), p1 = h.nextInFace().origin().point(), p2 = h.nextInFace().nextInFace().origin().point();
    const float a = static_cast<float>((p1 - p0).length()), b = static_cast<float>((p2 - p1).length()),
                c = static_cast<float>((p0 - p2).length());
    const float s = (a + b + c) * 0.5f;
    return std::sqrt(std::max(0.0f, s * (s - a) * (s - b) * (s - c)));
}

// Limits the two lengths to a factor of 2 of each other, the minimum first.
void limitRatio(float& M, float& m)
{
    m = std::min(2 * M, m);
    M = std::min(2 * m, M);
}
} // namespace

FaceSizeEstimator::FaceSizeEstimator(kxGeom::TopoMesh* mesh, float diagonal) : m_mesh(mesh), m_diagonal(diagonal), m_geodesic(mesh)
{
    if (mesh) {
        m_targetFaceCount = 0;
        m_uniformity = 0.0f;
        m_wavesPerCircle = 5;
    }
}

bool FaceSizeEstimator::detectWaveLengthBounds()
{
    if (!m_mesh) return false;
    const float omega = static_cast<float>(6.283185307179586 / m_wavesPerCircle);
    const float cap = 0.1f * m_diagonal;
    for (TopoMeshVertex v = m_mesh->firstVertex(); !v.isNull(); v = v.next()) {
        float kmax, kmin;
        getVertexPrincipleCurvatures(v, &kmax, &kmin);
        float maxBound = std::min(cap, omega / std::fabs(kmax)), minBound = std::min(cap, omega / std::fabs(kmin));
        const float h = getVertexLocalHoleRadius(v);
        if (h > 0) {
            maxBound = std::min(h * omega, maxBound);
            minBound = std::min(h * omega, minBound);
        }
        setVertexWaveLengthMinUpperBound(v, minBound);
        setVertexWaveLengthMaxUpperBound(v, maxBound);
    }
    return true;
}

bool FaceSizeEstimator::detectWaveLengthCurveBounds() { return m_geodesic.updateWaveLengthMultithreadSolveOnEachVertexByGreedy(); }

bool FaceSizeEstimator::calculateWaveLengths()
{
    double A = 0;
    for (TopoMeshFace f = m_mesh->firstFace(); !f.isNull(); f = f.next()) A += heron(f);
    const float T = std::sqrt(static_cast<float>(A) / m_targetFaceCount);
    RetopoLog::logInfo("##Calculated target face size %f\n", T);
    std::vector<float> u;
    for (TopoMeshVertex v = m_mesh->firstVertex(); !v.isNull(); v = v.next())
        u.push_back(std::min(getVertexWaveLengthMinUpperBound(v), getVertexWaveLengthMaxUpperBound(v)));
    float q[49];
    if (!EstimateQuantiles(static_cast<int>(u.size()), u.data(), 49, q)) return true;
    float Q[51];
    for (int i = 1; i <= 49; ++i) Q[i] = q[i - 1];
    Q[0] = Q[1];
    Q[50] = Q[49];
    const float e = std::min(Q[25], T), alpha = m_uniformity;
    const float h = (e / 3) * (1 - alpha) + alpha * e, f = ((1 - alpha) * 3 + alpha) * e;
    const float c0 = 2 * h - 4 * e + 2 * f, c1 = -3 * h + 4 * e - f, c2 = h;
    float S[51];
    for (int k = 0; k <= 50; ++k) {
        const float t = 0.02f * k;
        S[k] = c0 * t * t + c1 * t + c2;
    }
    int k = 0;
    for (TopoMeshVertex v = m_mesh->firstVertex(); !v.isNull(); v = v.next(), ++k) {
        const float x = u[k];
        int lo = 0, hi = 50;
        while (lo < hi - 1) {
            const int mid = (lo + hi) / 2;
            if (Q[mid] > x) hi = mid;
            else lo = mid;
        }
        float c;
        if (lo == 0 || hi == 50) c = S[lo];
        else {
            const float t = (x - Q[lo]) / (Q[hi] - Q[lo]);
            c = (1 - t) * S[lo] + t * S[hi];
        }
        const float maxBound = getVertexWaveLengthMaxUpperBound(v), minBound = getVertexWaveLengthMinUpperBound(v);
        const float maxCandidate = maxBound > minBound ? S[50] : c, minCandidate = maxBound > minBound ? c : S[50];
        float M = std::min(maxBound, maxCandidate), m = std::min(minBound, minCandidate);
        limitRatio(M, m);
        setVertexWaveLengthMax(v, M);
        setVertexWaveLengthMin(v, m);
    }
    const double K = FaceCountOfWaveLengths(m_mesh);
    RetopoLog::logInfo("Target face count = %d, actual face count %d\n", m_targetFaceCount, static_cast<int>(K));
    const double r = K / m_targetFaceCount;
    if (r > 1.1 || r < 0.9) {
        RetopoLog::logInfo("Applying the target face count adjustment\n");
        const double s = std::sqrt(r);
        for (TopoMeshVertex v = m_mesh->firstVertex(); !v.isNull(); v = v.next()) {
            float M = std::min(getVertexWaveLengthMaxUpperBound(v), static_cast<float>(s * getVertexWaveLengthMax(v)));
            float m = std::min(getVertexWaveLengthMinUpperBound(v), static_cast<float>(s * getVertexWaveLengthMin(v)));
            limitRatio(M, m);
            setVertexWaveLengthMax(v, M);
            setVertexWaveLengthMin(v, m);
        }
    }
    return true;
}

bool FaceSizeEstimator::applyPaintSizes()
{
    for (TopoMeshVertex v = m_mesh->firstVertex(); !v.isNull(); v = v.next()) {
        const float sMax = getVertexSizeMax(v), sMin = getVertexSizeMin(v);
        float M = getVertexWaveLengthMax(v) * sMax, m = getVertexWaveLengthMin(v) * sMin;
        if (M < 0 || m < 0) throw RETOPO_ERROR()->logInfo(v, "fSizeMax or fSizeMin smaller than zero!%f, %f\n", sMax, sMin);
        setVertexWaveLengthMax(v, std::min(M, getVertexWaveLengthMaxUpperBound(v)));
        setVertexWaveLengthMin(v, std::min(m, getVertexWaveLengthMinUpperBound(v)));
    }
    return true;
}

void FaceSizeEstimator::smoothWaveLengths()
{
    const auto& list = m_geodesic.spreadingList();
    for (int pass = 0; pass < 2; ++pass)
        for (TopoMeshVertex p : list) {
            GeodesicEstimator::VertexInfo* r = GeodesicEstimator::info(p);
            if (!r || r->smoothWeightMax.size() != r->ring.size() + 1) continue;
            const int k = r->ring.size();
            double newMax = r->smoothWeightMax[k] * getVertexWaveLengthMax(p);
            double newMin = r->smoothWeightMin[k] * getVertexWaveLengthMin(p);
            for (int j = 0; j < k; ++j) {
                TopoMeshVertex q = r->ring[j];
                newMax += r->smoothWeightMax[j] * (r->permutationMax[j] % 2 == 0 ? getVertexWaveLengthMax(q) : getVertexWaveLengthMin(q));
                newMin += r->smoothWeightMin[j] * (r->permutationMin[j] % 2 == 0 ? getVertexWaveLengthMin(q) : getVertexWaveLengthMax(q));
            }
            setVertexWaveLengthMax(p, static_cast<float>(newMax));
            setVertexWaveLengthMin(p, static_cast<float>(newMin));
        }
}

bool FaceSizeEstimator::estimate()
{
    if (!m_mesh) return false;
    detectWaveLengthBounds();
    AdaptiveTessToRefineCurvature(m_mesh, m_diagonal, m_parameters);
    detectWaveLengthBounds();
    if (!detectWaveLengthCurveBounds()) return true;
    calculateWaveLengths();
    applyPaintSizes();
    smoothWaveLengths();
    return true;
}

double FaceCountOfWaveLengths(kxGeom::TopoMesh* mesh)
{
    double K = 0;
    for (TopoMeshFace face = mesh->firstFace(); !face.isNull(); face = face.next()) {
        double smaller = 0, larger = 0;
        TopoMeshEdge h0 = face.edge();
        for (TopoMeshVertex c : {h0.origin(), h0.nextInFace().origin(), h0.nextInFace().nextInFace().origin()}) {
            const float M = getVertexWaveLengthMax(c), m = getVertexWaveLengthMin(c);
            smaller += std::min(M, m);
            larger += std::max(M, m);
        }
        K += heron(face) / ((smaller / 3) * (larger / 3));
    }
    return K;
}

void CalculateWaveLengths(kxGeom::TopoMesh* mesh, float diagonal, Retopo::Parameters* params)
{
    if (!mesh || !params) return;
    // Owned for the call only, released also when an error propagates.
    std::unique_ptr<FaceSizeEstimator> estimator(new FaceSizeEstimator(mesh, diagonal));
    estimator->m_targetFaceCount = static_cast<int>(params->fTargetFaceCount);
    estimator->m_uniformity = params->fUniformity;
    estimator->m_wavesPerCircle = params->nSizeEstimatorDivisions;
    estimator->m_parameters = params;
    estimator->estimate();
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) {
        const float values[4] = {getVertexWaveLengthMax(v), getVertexWaveLengthMin(v), getVertexWaveLengthMaxUpperBound(v),
                                 getVertexWaveLengthMinUpperBound(v)};
        for (float x : values)
            if (!std::isfinite(x)) throw RETOPO_ERROR()->logInfo(v, "Invalid wave length!\n");
    }
}
