#include "retopology/include/Tesselate.h"

#include <cmath>
#include <deque>
#include <limits>

#include "retopology/include/Parameters.h"
#include "retopology/include/PrincipalDirections.h"
#include "retopology/include/SmoothDirectionFields.h"
#include "retopology/include/UtilGeometry.h"
#include "retopology/include/UtilMetadata.h"
#include "retopology/include/UtilTime.h"
#include "retopology/include/UtilVertexEdgeDataTransfer.h"

using kxLinear::Normal;
using kxLinear::Point;
using kxLinear::Vector;
using kxLinear::Vector2;

namespace {
// Fails the step with the message, logged first unless told otherwise.
[[noreturn]] void fail(const char* message, bool log = true)
{
    if (log) RetopoLog::logInfo("%s", message);
    throw RETOPO_ERROR()->logInfo("%s", message);
}

void faceTag(TopoMeshFace f, int tag) { setFaceID(f, tag); }
int faceTagOf(TopoMeshFace f) { return getFaceID(f); }
} // namespace

void Tesselate(kxGeom::TopoMesh* mesh, float sizeMeasure, Retopo::Parameters* p)
{
    if (!mesh || !p) return;
    for (TopoMeshEdge e = mesh->firstEdge(); !e.isNull(); e = e.next()) {
        setEdgeID(e, -1);
        setEdgeMark(e, false);
    }
    if (p->bSplitLongQuads) tess::splitLongQuads(*mesh);
    RetopoLog::logInfo("face size input from user: %f\n", p->fTargetEdgeLength);
    if (p->bSplitLongEdges) {
        tess::splitLongEdges(*mesh, p->fTargetEdgeLength, p->bRelaxAfterSplit, p->fSplitRatio, p->fMinLengthRatio);
    } else {
        const float half = 0.5f * p->fTargetEdgeLength, relative = sizeMeasure * p->fMinLengthRatio;
        tess::subdivideBigFaces(*mesh, half > relative ? half : relative, p->bRelaxAfterSplit, p->fSplitRatio);
    }
    RetopoLog::logInfo("##Tesselate result face count = %d\n", mesh->numFaces());
}

bool isRegularQuad(TopoMeshFace face)
{
    if (face.isNull() || face.numVertices() != 4) return false;
    for (auto& v : faceVertices(face)) {
        int count = 0;
        for (kxGeom::TopoMeshEdgeVertexIterator it(v); it.valid(); it.next(), ++count)
            if (it.edge().face().numVertices() != 4) return false;
        if (count != 4) return false;
    }
    return true;
}

void PropagateValence6AtQuads(kxGeom::TopoMesh& mesh)
{
    for (TopoMeshFace f = mesh.firstFace(); !f.isNull(); f = f.next()) faceTag(f, -1);
    const int half = static_cast<int>(mesh.numFaces() * 0.5);
    TopoMeshFace seed;
    int position = 0;
    for (TopoMeshFace f = mesh.firstFace(); !f.isNull(); f = f.next(), ++position)
        if (position >= half && isRegularQuad(f)) {
            seed = f;
            break;
        }
    if (seed.isNull()) return;
    std::deque<TopoMeshEdge> queue{seed.edge()};
    for (int guard = 0; !queue.empty() && guard < 4 * mesh.numEdges() + 16; ++guard) {
        TopoMeshEdge r = queue.front();
        queue.pop_front();
        TopoMeshFace F = r.face();
        if (F.numVertices() != 4 || faceTagOf(F) != -1) continue;
        int pos = 0;
        for (TopoMeshEdge h = F.edge(); h != r; h = h.nextInFace()) ++pos;
        faceTag(F, pos);
        auto push = [&queue](TopoMeshEdge e) { if (!e.isNull()) queue.push_back(e); };
        if (!r.prevInFace().twin().isNull()) push(r.prevInFace().twin().prevInFace());
        if (!r.nextInFace().nextInFace().twin().isNull()) push(r.nextInFace().nextInFace().twin());
        if (!r.nextInFace().twin().isNull()) push(r.nextInFace().twin().nextInFace());
        if (!r.twin().isNull()) push(r.twin().nextInFace().nextInFace());
    }
    std::vector<TopoMeshFace> tagged;
    for (TopoMeshFace f = mesh.firstFace(); !f.isNull(); f = f.next())
        if (faceTagOf(f) != -1) tagged.push_back(f);
    for (TopoMeshFace F : tagged) {
        if (faceTagOf(F) == -1 || F.numVertices() != 4) continue;
        TopoMeshEdge e = triangulateQuad(mesh, F);
        if (e.isNull()) continue;
        faceTag(e.face(), -1);
        if (!e.twin().isNull()) faceTag(e.twin().face(), -1);
        initializeEdgeMetadata(e);
        setEdgeMark(e, false);
    }
}

void Triangulate(kxGeom::TopoMesh* mesh)
{
    if (!mesh) return;
    validateMesh(*mesh);
    PropagateValence6AtQuads(*mesh);
    kx::vector<TopoMeshEdge> newEdges;
    triangulate(*mesh, newEdges);
    for (auto& e : newEdges) initializeEdgeMetadata(e);
    tess::swapEdge(*mesh);
    validateMesh(*mesh);
}

void calculateEdgeSubdLevelByWaveInfo(TopoMeshEdge edge, int type)
{
    if (type != 0 && type != 1) fail("Wrong type!\n", false);
    const Normal n = edgeNormal(edge);
    if (!n.valid) {
        setEdgeSplitLevel(edge, 0);
        return;
    }
    const Vector e = edge.dest().point() - edge.origin().point();
    float rMax = 0, rMin = 0;
    for (TopoMeshVertex v : {edge.origin(), edge.dest()}) {
        Vector d1, d2;
        getVertexPrincipleDirections(v, d1, d2);
        const float M = type == 0 ? getVertexWaveLengthMax(v) : getVertexWaveLengthMaxUpperBound(v);
        const float m = type == 0 ? getVertexWaveLengthMin(v) : getVertexWaveLengthMinUpperBound(v);
        const Vector q1 = Normal(d1 - Vector(n) * (d1 * n)), q2 = Normal(d2 - Vector(n) * (d2 * n));
        rMax += static_cast<float>(M / std::max(std::fabs(q1 * e), 1e-12));
        rMin += static_cast<float>(m / std::max(std::fabs(q2 * e), 1e-12));
    }
    rMax *= 0.5f;
    rMin *= 0.5f;
    float r = std::min(rMax, rMin);
    int level = 0;
    while (r < 3 && level < 3) {
        r *= 2;
        ++level;
    }
    setEdgeSplitLevel(edge, level);
}

namespace {
template <typename Get, typename Set>
void interpolatePair(TopoMeshVertex v, TopoMeshVertex a, TopoMeshVertex b, Get getMax, Get getMin, Set setMax, Set setMin)
{
    const double L = (b.point() - a.point()).length();
    double t = L == 0 ? 0.5 : (b.point() - v.point()).length() / L;
    t = kxLinear::clamp(t, 0.0, 1.0);
    const float aMax = getMax(a), aMin = getMin(a), bMax = getMax(b), bMin = getMin(b);
    if (std::isnan(aMax) || std::isnan(aMin) || std::isnan(bMax) || std::isnan(bMin)) fail("Invalid wave length!\n");
    setMax(v, static_cast<float>(aMax * t + bMax * (1 - t)));
    setMin(v, static_cast<float>(aMin * t + bMin * (1 - t)));
}
} // namespace

void calculateWaveLengths(TopoMeshVertex v, TopoMeshVertex a, TopoMeshVertex b)
{
    interpolatePair(v, a, b, getVertexWaveLengthMax, getVertexWaveLengthMin, setVertexWaveLengthMax, setVertexWaveLengthMin);
}

void calculateWaveLengthUpperBounds(TopoMeshVertex v, TopoMeshVertex a, TopoMeshVertex b)
{
    interpolatePair(v, a, b, getVertexWaveLengthMaxUpperBound, getVertexWaveLengthMinUpperBound, setVertexWaveLengthMaxUpperBound,
                    setVertexWaveLengthMinUpperBound);
}

Normal blendDirections(Normal A, Normal B, Normal n, int N)
{
    A = Normal(Vector(A) - Vector(n) * (A * n));
    B = Normal(Vector(B) - Vector(n) * (B * n));
    const double aA = complexAngle(projectToVertexBasis(A, n)), aB = complexAngle(projectToVertexBasis(B, n));
    const double period = 6.283185307179586 / N;
    const double delta = 6.283185307179586 - aA + aB;
    const long k = static_cast<long>(delta / period + 0.5);
    const double alpha = aA + (delta - k * period) * 0.5;
    return Normal(vertexBasisTo3d(Vector2(std::cos(alpha), std::sin(alpha)), n));
}

void calculateDirVectors(TopoMeshVertex v, TopoMeshVertex a, TopoMeshVertex b, bool onFeature, int N)
{
    if (onFeature) {
        kx::vector<Vector> tangents{a.point() - v.point(), b.point() - v.point()};
        Vector d1, d2;
        calPDForFeatureVertex(v, tangents, d1, d2);
        setVertexPrincipleDirections(v, d1, d2);
        return;
    }
    Vector a1, a2, b1, b2;
    getVertexPrincipleDirections(a, a1, a2);
    getVertexPrincipleDirections(b, b1, b2);
    Normal n = vertexNormal(v);
    if (!n.valid) n = Normal(kxLinear::cross(a1, a2));
    if (!n.valid) fail("Invalid vertex normal!\n");
    const Normal d1 = blendDirections(Normal(a1), Normal(b1), n, N > 0 ? N : 4);
    if (Vector(d1).length() == 0 || !d1.valid) fail("Invalid vertex vMax!\n");
    setVertexPrincipleDirections(v, Vector(d1), kxLinear::cross(n, d1));
}

void projectToEdgeNormal(Normal& d, Normal& n) { d = Normal(Vector(d) - Vector(n) * (d * n)); }

void interpFuncCallBackByWaveLength(tess::NewVertex& nv, int N)
{
    calculateDirVectors(nv.vertex, nv.toVertex, nv.fromVertex, nv.isFeatureOrBoundary, N);
    calculateWaveLengths(nv.vertex, nv.toVertex, nv.fromVertex);
}

void interpFuncCallBackByWaveLengthBound(tess::NewVertex& nv, int N)
{
    calculateDirVectors(nv.vertex, nv.toVertex, nv.fromVertex, nv.isFeatureOrBoundary, N);
    calculateWaveLengthUpperBounds(nv.vertex, nv.toVertex, nv.fromVertex);
}

void AdaptiveTess(kxGeom::TopoMesh* mesh, float, Retopo::Parameters* p)
{
    if (!mesh || !p) return;
    kx::vector<tess::NewVertex> added;
    tess::splitLongEdgesByEdgeSubdLevel(*mesh, 0, 0.0, p->bRelaxAfterSplit, p->fAdaptiveScale, added, p->nDirectionFieldOrder,
                                        calculateEdgeSubdLevelByWaveInfo, interpFuncCallBackByWaveLength, -1.0f);
    for (auto& r : added) calculateDirVectors(r.vertex, r.toVertex, r.fromVertex, r.isFeatureOrBoundary, p->nDirectionFieldOrder);
    for (auto& r : added) calculateWaveLengths(r.vertex, r.toVertex, r.fromVertex);
    populateDirectionFieldToEdge(mesh, p->nDirectionFieldOrder);
    populateWaveLengthsToEdge(mesh);
}

void AdaptiveTessToRefineCurvature(kxGeom::TopoMesh* mesh, float diagonal, Retopo::Parameters* p)
{
    if (!mesh || !p) return;
    kx::vector<tess::NewVertex> added;
    tess::splitLongEdgesByEdgeSubdLevel(*mesh, 1, 0.0, p->bRelaxAfterSplit, p->fAdaptiveScale, added, p->nDirectionFieldOrder,
                                        calculateEdgeSubdLevelByWaveInfo, interpFuncCallBackByWaveLengthBound, -1.0f);
    for (auto& r : added) calculateDirVectors(r.vertex, r.toVertex, r.fromVertex, r.isFeatureOrBoundary, p->nDirectionFieldOrder);
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) setVertexMark(v, false);
    for (auto& r : added) {
        setVertexMark(r.vertex, true);
        setVertexMark(r.toVertex, true);
        setVertexMark(r.fromVertex, true);
    }
    CalculatePrincipalDirections(mesh, diagonal, p, true, true, false);
}
