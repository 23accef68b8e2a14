#include "retopology/include/GeodesicEstimation.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <set>
#include <unordered_set>

#include "retopology/include/FramePermutationType.h"
#include "retopology/include/Tess/TopoMeshUtility.h"
#include "retopology/include/Tesselate.h"
#include "retopology/include/UtilGeometry.h"
#include "retopology/include/UtilMetadata.h"
#include "retopology/include/UtilTime.h"

using kxGeom::BlindData;
using kxLinear::Normal;
using kxLinear::Point;
using kxLinear::Vector;
using kxLinear::Vector2;
using kxLinear::cross;

double GeodesicEstimator::s_maxDist = 3.4028234663852886e+38;

namespace {
// The record pointer has a vertex slot of its own.
const int kRecordSlot = 20;
const float kFloatMax = 3.4028235e38f;

float maxBound(TopoMeshVertex v) { return getVertexWaveLengthMaxUpperBound(v); }
float minBound(TopoMeshVertex v) { return getVertexWaveLengthMinUpperBound(v); }
} // namespace

GeodesicEstimator::VertexInfo* GeodesicEstimator::info(TopoMeshVertex v)
{
    if (v.isNull() || v.data(kRecordSlot).kind() != BlindData::Pointer) return nullptr;
    return static_cast<VertexInfo*>(v.data(kRecordSlot).as<void*>());
}

GeodesicEstimator::VertexInfo::VertexInfo(TopoMeshVertex v) : vertex(v), distance(GeodesicEstimator::s_maxDist)
{
    const Normal n = vertexNormal(v);
    normal = Vector(n.x, n.y, n.z);
    baseU = perpendicular(normal);
    baseW = cross(normal, baseU);
    update();
}

void GeodesicEstimator::VertexInfo::update()
{
    ring.clear();
    ringEdges.clear();
    permutationMax.clear();
    permutationMin.clear();
    getOneRing(vertex, ring, ringEdges);
    neighbourCount = ring.size();
    Vector d1, d2;
    getVertexPrincipleDirections(vertex, d1, d2);
    for (auto& q : ring) {
        Vector e1, e2;
        getVertexPrincipleDirections(q, e1, e2);
        Normal match;
        permutationMax.push_back(GetFramePermutationType(d1, e1, e2, match));
        permutationMin.push_back(GetFramePermutationType(d2, e2, -e1, match));
    }
}

GeodesicEstimator::GeodesicEstimator(kxGeom::TopoMesh* mesh) : m_mesh(mesh)
{
    if (!mesh) return;
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) v.data(kRecordSlot) = BlindData(static_cast<void*>(nullptr));
}

GeodesicEstimator::~GeodesicEstimator()
{
    if (m_mesh)
        for (TopoMeshVertex v = m_mesh->firstVertex(); !v.isNull(); v = v.next()) {
            delete info(v);
            v.data(kRecordSlot) = BlindData(static_cast<void*>(nullptr));
        }
    m_spreading.clear();
}

int GeodesicEstimator::getNeighborCount(TopoMeshVertex v) const { return info(v) ? info(v)->ring.size() : 0; }
TopoMeshVertex GeodesicEstimator::getNeighborVertex(TopoMeshVertex v, int j) const { return info(v)->ring[j]; }
int GeodesicEstimator::getPermutationMax(TopoMeshVertex v, int j) const { return info(v)->permutationMax[j]; }
int GeodesicEstimator::getPermutationMin(TopoMeshVertex v, int j) const { return info(v)->permutationMin[j]; }
double GeodesicEstimator::getNormalizedSmoothWeightMax(TopoMeshVertex v, int j) const { return info(v)->smoothWeightMax[j]; }
double GeodesicEstimator::getNormalizedSmoothWeightMin(TopoMeshVertex v, int j) const { return info(v)->smoothWeightMin[j]; }

void GeodesicEstimator::setupMetadata()
{
    for (TopoMeshEdge e = m_mesh->firstEdge(); !e.isNull(); e = e.next()) setEdgeIndex(e, -1);
    for (TopoMeshVertex v = m_mesh->firstVertex(); !v.isNull(); v = v.next()) {
        delete info(v);
        v.data(kRecordSlot) = BlindData(static_cast<void*>(new VertexInfo(v)));
    }
    for (int i = 0; i < m_curveSegments.size(); ++i) {
        for (auto& e : m_curveSegments[i].m_edges) setEdgeIndex(e, i);
        for (auto& e : m_curveSegments[i].m_edges)
            for (TopoMeshVertex v : {e.origin(), e.dest()}) {
                VertexInfo* r = info(v);
                if (r && std::find(r->curveSegments.begin(), r->curveSegments.end(), i) == r->curveSegments.end())
                    r->curveSegments.push_back(i);
            }
    }
}

void GeodesicEstimator::subdivideSpecialEdges()
{
    clearEdgeMarks(*m_mesh);
    for (TopoMeshEdge e = m_mesh->firstEdge(); !e.isNull(); e = e.next()) {
        if (getEdgeMark(e)) continue;
        setEdgeMark(e, true);
        TopoMeshVertex a = e.origin(), b = e.dest();
        VertexInfo* ra = info(a);
        VertexInfo* rb = info(b);
        if (!ra || !rb || ra->curveSegments.empty() || rb->curveSegments.empty() || getEdgeIndex(e) >= 0) continue;
        const Point m = a.point() + (b.point() - a.point()) * 0.5;
        TopoMeshVertex c = e.prevInFace().origin();
        TopoMeshVertex d = e.twin().isNull() ? TopoMeshVertex() : e.twin().nextInFace().nextInFace().origin();
        TopoMeshEdge twin = e.twin();
        TopoMeshVertex nv = tess::subdivideEdge(*m_mesh, e, m);
        calculateDirVectors(nv, a, b, false, 4);
        calculateWaveLengthUpperBounds(nv, a, b);
        for (TopoMeshEdge piece : {e, e.nextInFace()}) {
            setEdgeMark(piece, true);
            setEdgeIndex(piece, -1);
        }
        nv.data(kRecordSlot) = BlindData(static_cast<void*>(new VertexInfo(nv)));
        ra->update();
        rb->update();
        std::vector<TopoMeshVertex> thirds;
        auto cut = [&](TopoMeshFace f, TopoMeshVertex third) {
            if (f.isNull() || third.isNull() || f.numVertices() != 4) return;
            TopoMeshEdge diag = m_mesh->subdivideFace(f, nv, third);
            if (diag.isNull()) return;
            setEdgeMark(diag, true);
            setEdgeIndex(diag, -1);
            setEdgeFeatureMark(diag, 0);
            thirds.push_back(third);
        };
        cut(e.face(), c);
        if (!twin.isNull()) cut(twin.face(), d);
        for (auto& t : thirds)
            if (info(t)) info(t)->update();
        info(nv)->update();
    }
}

Vector2 GeodesicEstimator::propagateDeltaSurfaceVector(Vector& sourceU, Vector& sourceN, Vector& currentU, Vector& currentW,
                                                       Vector& currentN, Point& currentP, Point& nextP)
{
    const Vector e = nextP - currentP;
    Vector t = e - currentN * (currentN * e);
    if (t.length() != 0) t = t * (e.length() / t.length());
    double a0 = currentU * t, a1 = currentW * t;
    const double c = sourceN * currentN;
    Vector U;
    if (std::fabs(c - 1) < 0.002) {
        U = currentU;
    } else if (std::fabs(c + 1) < 0.002) {
        U = currentU;
        a1 = -a1;
    } else {
        Vector axis = cross(currentN, sourceN);
        axis.normalize();
        const double angle = std::acos(kxLinear::clamp(c, -1.0, 1.0));
        // Rotation of currentU about the axis (Rodrigues form of the quaternion rotation).
        U = currentU * std::cos(angle) + cross(axis, currentU) * std::sin(angle) + axis * ((axis * currentU) * (1 - std::cos(angle)));
    }
    const double cosPhi = U * sourceU;
    const double sinPhi = std::sqrt(kxLinear::clamp(1 - cosPhi * cosPhi, 0.0, 1.0));
    if (cross(sourceU, U) * sourceN > 0) return Vector2(cosPhi * a0 - sinPhi * a1, cosPhi * a1 + sinPhi * a0);
    return Vector2(cosPhi * a0 + sinPhi * a1, cosPhi * a1 - sinPhi * a0);
}

void GeodesicEstimator::computeExpMapMultithreadGreedy(TopoMeshVertex v, Vector2 directions[4], double bounds[2],
                                                       kx::vector<TopoMeshVertex> paths[4], kx::vector<TopoMeshEdge> pathEdges[4],
                                                       kx::vector<double> pathDistances[4])
{
    VertexInfo* src = info(v);
    for (int k = 0; k < 4; ++k) {
        std::unordered_set<TopoMeshVertex> visited{v};
        paths[k].clear();
        pathEdges[k].clear();
        pathDistances[k].clear();
        paths[k].reserve(100);
        pathEdges[k].reserve(100);
        pathDistances[k].reserve(100);
        std::vector<Vector2> positions;
        positions.reserve(100);
        paths[k].push_back(v);
        pathDistances[k].push_back(0);
        positions.push_back(Vector2(0, 0));
        TopoMeshVertex cur = v;
        while (!cur.isNull() && bounds[k / 2] >= pathDistances[k].back()) {
            VertexInfo* ci = info(cur);
            if (!ci) break;
            int best = -1;
            double bestT = 0;
            Vector2 bestP;
            double bestD = 0;
            Point cp = cur.point();
            for (int j = 0; j < ci->ring.size(); ++j) {
                TopoMeshVertex q = ci->ring[j];
                if (visited.count(q)) continue;
                Point qp = q.point();
                const Vector2 delta = propagateDeltaSurfaceVector(src->baseU, src->normal, ci->baseU, ci->baseW, ci->normal, cp, qp);
                const Vector2 p(positions.back().x + delta.x, positions.back().y + delta.y);
                const double d = p.length();
                double t = directions[k].x * p.x + directions[k].y * p.y;
                if (d != 0) t /= d;
                if (t > 0.001 && d > pathDistances[k].back() && (best < 0 || t > bestT)) {
                    best = j;
                    bestT = t;
                    bestP = p;
                    bestD = d;
                }
            }
            if (best < 0) break;
            TopoMeshVertex next = ci->ring[best];
            visited.insert(next);
            paths[k].push_back(next);
            pathEdges[k].push_back(ci->ringEdges[best]);
            pathDistances[k].push_back(bestD);
            positions.push_back(bestP);
            cur = next;
        }
    }
}

void GeodesicEstimator::collectFourExpGeodesicPaths(TopoMeshVertex v, kx::vector<TopoMeshVertex> paths[4],
                                                    kx::vector<TopoMeshEdge> pathEdges[4], kx::vector<double> pathDistances[4],
                                                    double bounds[2], Vector2 directions[4], int hits[4])
{
    bounds[0] = maxBound(v);
    bounds[1] = minBound(v);
    VertexInfo* r = info(v);
    Vector d1, d2;
    getVertexPrincipleDirections(v, d1, d2);
    const Vector ds[4] = {d1, -d1, d2, -d2};
    for (int k = 0; k < 4; ++k) {
        directions[k] = Vector2(ds[k] * r->baseU, ds[k] * r->baseW);
        directions[k].normalize();
    }
    computeExpMapMultithreadGreedy(v, directions, bounds, paths, pathEdges, pathDistances);
    getClosestVertexOnCurve(paths, pathEdges, hits);
}

bool GeodesicEstimator::isNoiseCaseSameSegment(TopoMeshVertex v, Vector2 directions[4], int k, kx::vector<TopoMeshVertex> paths[4],
                                               int hits[4])
{
    TopoMeshVertex A = paths[k][hits[k]], B = paths[k + 1][hits[k + 1]];
    VertexInfo* ra = info(A);
    VertexInfo* rb = info(B);
    bool common = false;
    for (int c : ra->curveSegments)
        common = common || std::find(rb->curveSegments.begin(), rb->curveSegments.end(), c) != rb->curveSegments.end();
    if (!common) return false;
    VertexInfo* src = info(v);
    for (TopoMeshVertex X : {A, B}) {
        kx::vector<TopoMeshEdge> edges;
        if (IsFeatureCross(X, TopoMeshEdge(), edges)) continue;
        VertexInfo* rx = info(X);
        Point xp = X.point();
        for (auto& e : edges) {
            Point fp = (e.origin() == X ? e.dest() : e.origin()).point();
            Vector2 delta = propagateDeltaSurfaceVector(src->baseU, src->normal, rx->baseU, rx->baseW, rx->normal, xp, fp);
            if (delta.length() != 0) delta.normalize();
            if (std::fabs(delta.x * directions[k].x + delta.y * directions[k].y) > 0.70711) return true;
        }
    }
    return false;
}

bool GeodesicEstimator::isNoiseCaseNeighboringSegment(TopoMeshVertex, Vector2[4], int k, kx::vector<TopoMeshVertex> paths[4],
                                                      int hits[4])
{
    VertexInfo* ra = info(paths[k][hits[k]]);
    VertexInfo* rb = info(paths[k + 1][hits[k + 1]]);
    if (ra->curveSegments.size() != 1 || rb->curveSegments.size() != 1) return false;
    const int ca = ra->curveSegments.front(), cb = rb->curveSegments.front();
    if (ca == cb) return false;
    const CurveSegment& sa = m_curveSegments[ca];
    const CurveSegment& sb = m_curveSegments[cb];
    if (sa.m_closed || sb.m_closed) return false;
    if (!(sa.m_startsAtCross || sa.m_endsAtCross) || !(sb.m_startsAtCross || sb.m_endsAtCross)) return false;
    if (sa.m_vertices.empty() || sb.m_vertices.empty()) return false;
    for (TopoMeshVertex x : {sa.m_vertices.front(), sa.m_vertices.back()})
        for (TopoMeshVertex y : {sb.m_vertices.front(), sb.m_vertices.back()})
            if (!x.isNull() && x == y) return true;
    return false;
}

bool GeodesicEstimator::updateWaveLengthBoundMultithreadGreedy(TopoMeshVertex v)
{
    kx::vector<TopoMeshVertex> paths[4];
    kx::vector<TopoMeshEdge> pathEdges[4];
    kx::vector<double> distances[4];
    double b[2];
    Vector2 directions[4];
    int hits[4];
    collectFourExpGeodesicPaths(v, paths, pathEdges, distances, b, directions, hits);
    return updateWaveLengthBoundMultithread(v, b, directions, paths, distances, hits);
}

bool GeodesicEstimator::updateWaveLengthBoundMultithread(TopoMeshVertex v, double b[2], Vector2 directions[4],
                                                         kx::vector<TopoMeshVertex> paths[4], kx::vector<double> distances[4],
                                                         int hits[4])
{
    VertexInfo* r = info(v);
    if (!r) return false;
    for (int i = 0; i < 2; ++i) {
        const int k = 2 * i;
        if (hits[k] < 0 || hits[k + 1] < 0) {
            r->settledMax = r->settledMin = true;
            r->fixedMax = r->fixedMin = false;
            continue;
        }
        const double s = distances[k][hits[k]] + distances[k + 1][hits[k + 1]];
        if (isNoiseCaseSameSegment(v, directions, k, paths, hits) || isNoiseCaseNeighboringSegment(v, directions, k, paths, hits)) {
            (i == 0 ? r->settledMax : r->settledMin) = false;
        } else if (b[i] > s * 0.5) {
            if (i == 0) setVertexWaveLengthMaxUpperBound(v, static_cast<float>(s * 0.5));
            else setVertexWaveLengthMinUpperBound(v, static_cast<float>(s * 0.5));
            (i == 0 ? r->settledMax : r->settledMin) = true;
            (i == 0 ? r->fixedMax : r->fixedMin) = true;
        }
    }
    return true;
}

namespace {
struct Matched {
    float bound;
    bool settled, fixed;
};
Matched matched(GeodesicEstimator::VertexInfo* p, int j, bool maxDirection)
{
    TopoMeshVertex q = p->ring[j];
    GeodesicEstimator::VertexInfo* r = GeodesicEstimator::info(q);
    const int perm = maxDirection ? p->permutationMax[j] : p->permutationMin[j];
    const bool same = perm % 2 == 0;
    const bool useMax = maxDirection == same;
    Matched m;
    m.bound = useMax ? maxBound(q) : minBound(q);
    m.settled = r ? (useMax ? r->settledMax : r->settledMin) : false;
    m.fixed = r ? (useMax ? r->fixedMax : r->fixedMin) : false;
    return m;
}
} // namespace

void GeodesicEstimator::updateWaveLengthUpperBoundForNonFeatureCurveSecondPass(kx::vector<TopoMeshVertex>& list)
{
    const int L0 = list.size();
    for (int i = 0; i < list.size(); ++i) {
        TopoMeshVertex v = list[i];
        VertexInfo* r = info(v);
        if (!r) continue;
        if (i > 3 * L0) {
            if (!r->settledMax) { r->settledMax = true; r->fixedMax = false; }
            if (!r->settledMin) { r->settledMin = true; r->fixedMin = false; }
            continue;
        }
        if (r->settledMax && r->settledMin) continue;
        double sum[2] = {0, 0}, weight[2] = {0, 0};
        bool fixedSource[2] = {false, false};
        for (int j = 0; j < r->ring.size(); ++j)
            for (int d = 0; d < 2; ++d) {
                const Matched m = matched(r, j, d == 0);
                if (!m.settled) continue;
                const double w = m.fixed ? 1e7 : 1;
                sum[d] += w * m.bound;
                weight[d] += w;
                fixedSource[d] = fixedSource[d] || m.fixed;
            }
        if (!r->settledMax && weight[0] > 0) {
            const double mean = sum[0] / weight[0];
            if (maxBound(v) > mean) setVertexWaveLengthMaxUpperBound(v, static_cast<float>(mean));
            r->settledMax = true;
            r->fixedMax = fixedSource[0];
        }
        if (!r->settledMin) {
            if (weight[1] > 0) {
                const double mean = sum[1] / weight[1];
                if (minBound(v) > mean) setVertexWaveLengthMinUpperBound(v, static_cast<float>(mean));
                r->settledMin = true;
                r->fixedMin = fixedSource[1];
                if (!r->settledMax) list.push_back(v);
            } else {
                list.push_back(v);
            }
        } else if (!r->settledMax) {
            list.push_back(v);
        }
    }
    list.clear();
}

void GeodesicEstimator::updateWaveLengthUpperBoundForFeatureCurve()
{
    for (auto& seg : m_curveSegments) {
        const int n = seg.m_vertices.size();
        if (n == 0) continue;
        const int mid = (n - 1) / 2;
        std::vector<TopoMeshVertex> order;
        auto onOne = [](TopoMeshVertex v) { VertexInfo* r = info(v); return r && r->curveSegments.size() == 1; };
        for (int j = mid; j >= 1; --j) order.push_back(seg.m_vertices[j]);
        if (onOne(seg.m_vertices[0])) order.push_back(seg.m_vertices[0]);
        for (int j = mid + 1; j <= n - 2; ++j) order.push_back(seg.m_vertices[j]);
        if (onOne(seg.m_vertices[n - 1])) order.push_back(seg.m_vertices[n - 1]);
        if (mid == 0 && n >= 1 && order.empty()) order.push_back(seg.m_vertices[0]);
        for (TopoMeshVertex d : order) {
            VertexInfo* r = info(d);
            if (!r) continue;
            float mMax = kFloatMax, mMin = kFloatMax;
            for (int j = 0; j < r->ring.size(); ++j) {
                VertexInfo* q = info(r->ring[j]);
                if (!q || !q->curveSegments.empty()) continue;
                const Matched a = matched(r, j, true), b = matched(r, j, false);
                if (a.settled) mMax = std::min(mMax, a.bound);
                if (b.settled) mMin = std::min(mMin, b.bound);
            }
            if (mMax < maxBound(d)) setVertexWaveLengthMaxUpperBound(d, mMax);
            if (minBound(d) > mMin) setVertexWaveLengthMinUpperBound(d, mMin);
            r->settledMax = r->settledMin = r->fixedMax = r->fixedMin = true;
        }
    }
}

void GeodesicEstimator::smoothWaveLengthUpperBoundOnFeatureCurve()
{
    for (auto& seg : m_curveSegments) {
        const int n = seg.m_vertices.size();
        if (n <= 3) continue;
        std::vector<float> next(n - 2);
        for (int it = 0; it < 3; ++it) {
            for (int j = 1; j <= n - 2; ++j) {
                double sum = 0;
                int count = 0;
                if (j - 1 >= 1) { sum += minBound(seg.m_vertices[j - 1]); ++count; }
                if (j + 1 <= n - 2) { sum += minBound(seg.m_vertices[j + 1]); ++count; }
                const double m = count ? sum / count : minBound(seg.m_vertices[j]);
                next[j - 1] = static_cast<float>((minBound(seg.m_vertices[j]) + m) * 0.5);
            }
            for (int j = 1; j <= n - 2; ++j) setVertexWaveLengthMinUpperBound(seg.m_vertices[j], next[j - 1]);
        }
    }
}

void GeodesicEstimator::updateWaveLengthUpperBoundForFeatureCross(kx::vector<TopoMeshVertex>& list)
{
    for (TopoMeshVertex x : list) {
        VertexInfo* r = info(x);
        int c = 0;
        float sMax = 0, sMin = 0;
        for (int j = 0; r && j < r->ring.size(); ++j) {
            VertexInfo* q = info(r->ring[j]);
            if (!q || q->curveSegments.size() > 1 || getEdgeIndex(r->ringEdges[j]) < 0) continue;
            ++c;
            sMax += matched(r, j, true).bound;
            sMin += matched(r, j, false).bound;
        }
        if (c == 0) throw RETOPO_ERROR()->logInfo(x, "Error!\n");
        if (maxBound(x) > sMax / c) setVertexWaveLengthMaxUpperBound(x, sMax / c);
        if (minBound(x) > sMin / c) setVertexWaveLengthMinUpperBound(x, sMin / c);
        r->settledMax = r->settledMin = r->fixedMax = r->fixedMin = true;
    }
}

int GeodesicEstimator::smoothWavLengthUpperBoundBySpreading()
{
    m_spreading.clear();
    m_spreading.reserve(m_mesh->numVertices());
    for (TopoMeshVertex v = m_mesh->firstVertex(); !v.isNull(); v = v.next()) setVertexMark(v, false);
    for (TopoMeshVertex v = m_mesh->firstVertex(); !v.isNull(); v = v.next()) {
        VertexInfo* r = info(v);
        if (r && (r->fixedMax || r->fixedMin)) {
            m_spreading.push_back(v);
            setVertexMark(v, true);
        }
    }
    if (!m_spreading.empty()) {
        for (int i = 0; i < m_spreading.size(); ++i) {
            VertexInfo* r = info(m_spreading[i]);
            if (!r) continue;
            for (auto& q : r->ring)
                if (!getVertexMark(q) && info(q)) {
                    setVertexMark(q, true);
                    m_spreading.push_back(q);
                }
        }
    } else {
        for (TopoMeshVertex v = m_mesh->firstVertex(); !v.isNull(); v = v.next())
            if (info(v)) m_spreading.push_back(v);
    }
    for (TopoMeshVertex p : m_spreading) {
        VertexInfo* r = info(p);
        for (int d = 0; d < 2; ++d) {
            kx::vector<double>& w = d == 0 ? r->smoothWeightMax : r->smoothWeightMin;
            w.clear();
            double sum = 0;
            for (int j = 0; j < r->ring.size(); ++j) {
                w.push_back(matched(r, j, d == 0).fixed ? 5.0 : 1.0);
                sum += w.back();
            }
            const bool fixedHere = d == 0 ? r->fixedMax : r->fixedMin;
            for (double& x : w) x = (sum > 0 ? x / sum : 0) * (fixedHere ? 0 : 1);
            w.push_back(fixedHere ? 1 : 0);
        }
    }
    for (int it = 0; it < 10; ++it)
        for (TopoMeshVertex p : m_spreading) {
            VertexInfo* r = info(p);
            for (int d = 0; d < 2; ++d) {
                const kx::vector<double>& w = d == 0 ? r->smoothWeightMax : r->smoothWeightMin;
                double a = w.back() * (d == 0 ? maxBound(p) : minBound(p));
                for (int j = 0; j < r->ring.size(); ++j) a += w[j] * matched(r, j, d == 0).bound;
                if (d == 0 && maxBound(p) > a) setVertexWaveLengthMaxUpperBound(p, static_cast<float>(a));
                if (d == 1 && minBound(p) > a) setVertexWaveLengthMinUpperBound(p, static_cast<float>(a));
            }
        }
    return m_spreading.size();
}

bool GeodesicEstimator::updateWaveLengthMultithreadSolveOnEachVertexByGreedy()
{
    if (!m_mesh) return true;
    GetCurveSegments(m_mesh, m_curveSegments);
    setupMetadata();
    subdivideSpecialEdges();
    kx::vector<TopoMeshVertex> crossing, freeList;
    for (TopoMeshVertex v = m_mesh->firstVertex(); !v.isNull(); v = v.next()) {
        VertexInfo* r = info(v);
        if (!r) continue;
        if (r->curveSegments.size() > 1) crossing.push_back(v);
        else if (r->curveSegments.empty()) freeList.push_back(v);
    }
    if (HasFeatureEdge(m_mesh)) {
        updateWaveLengthUpperBoundForNonFeatureCurveFirstPass(freeList);
        updateWaveLengthUpperBoundForNonFeatureCurveSecondPass(freeList);
        updateWaveLengthUpperBoundForFeatureCurve();
        smoothWaveLengthUpperBoundOnFeatureCurve();
        updateWaveLengthUpperBoundForFeatureCross(crossing);
    }
    smoothWavLengthUpperBoundBySpreading();
    return true;
}

void GeodesicEstimator::updateWaveLengthUpperBoundForNonFeatureCurveFirstPass(kx::vector<TopoMeshVertex>& freeList)
{
    const long n = freeList.size();
#pragma omp parallel for schedule(static)
    for (long i = 0; i < n; ++i) updateWaveLengthBoundMultithreadGreedy(freeList[i]);
}

namespace {
// Front order of the exponential map: nearest first, then handle order.
struct VertexInfoLess2 {
    bool operator()(const GeodesicEstimator::VertexInfo* a, const GeodesicEstimator::VertexInfo* b) const
    {
        if (a->pathLength != b->pathLength) return a->pathLength < b->pathLength;
        return a->vertex < b->vertex;
    }
};

void resetRecord(GeodesicEstimator::VertexInfo* r)
{
    r->mapPosition = Vector2(0, 0);
    r->distance = GeodesicEstimator::s_maxDist;
    r->pathLength = 0;
    r->parent = nullptr;
    r->state = 0;
    r->neighbourCount = r->ring.size();
    r->settledMax = r->settledMin = false;
}

double curveCap(const CurveSegment& c) { return c.m_closed ? c.m_length / 4 : c.m_length; }
} // namespace

void GeodesicEstimator::analyzeSeed(TopoMeshVertex v, double bounds[2], int& curveIndex, bool flags[2])
{
    curveIndex = -1;
    flags[0] = flags[1] = false;
    VertexInfo* r = info(v);
    if (!r || r->curveSegments.empty()) return;
    curveIndex = r->curveSegments.front();
    flags[0] = true;
    if (curveIndex >= 0 && curveIndex < static_cast<int>(m_curveSegments.size()))
        bounds[0] = std::min(bounds[0], curveCap(m_curveSegments[curveIndex]));
}

void GeodesicEstimator::computeExpMapSequence(TopoMeshVertex v, double radius, kx::vector<TopoMeshVertex>& reached,
                                              kx::vector<TopoMeshVertex>& front)
{
    reached.clear();
    front.clear();
    VertexInfo* src = info(v);
    if (!src || src->curveSegments.size() >= 2) return;
    reached.reserve(1000);
    std::set<VertexInfo*, VertexInfoLess2> open;
    src->mapPosition = Vector2(0, 0);
    src->pathLength = 0;
    src->distance = 0;
    src->state = 1;
    open.insert(src);
    while (!open.empty()) {
        VertexInfo* c = *open.begin();
        if (std::fabs(c->mapPosition.x) > radius || std::fabs(c->mapPosition.y) > radius || c->pathLength > radius) break;
        open.erase(open.begin());
        c->state = 2;
        reached.push_back(c->vertex);
        for (int j = 0; j < c->ring.size(); ++j) {
            VertexInfo* q = info(c->ring[j]);
            if (!q || q->state == 2) continue;
            const double l = c->pathLength + (q->vertex.point() - c->vertex.point()).length();
            if (q->state == 1 && !(l < q->pathLength)) continue;
            if (q->state == 1) open.erase(q);
            q->pathLength = l;
            q->parent = c;
            q->mapPosition = propagateSurfaceVector(v, c->vertex, q->vertex);
            q->distance = q->mapPosition.length();
            q->state = 1;
            open.insert(q);
        }
    }
    for (VertexInfo* q : open) front.push_back(q->vertex);
}

void GeodesicEstimator::findFourDirectionalFarthestVertex(TopoMeshVertex v, const kx::vector<TopoMeshVertex>& reached,
                                                          TopoMeshVertex farthest[4])
{
    VertexInfo* r = info(v);
    Vector d1, d2;
    getVertexPrincipleDirections(v, d1, d2);
    const Vector ds[4] = {d1, -d1, d2, -d2};
    for (int k = 0; k < 4; ++k) {
        farthest[k] = TopoMeshVertex();
        if (!r) continue;
        Vector2 dir(ds[k] * r->baseU, ds[k] * r->baseW);
        if (!dir.normalize()) continue;
        double best = 0.7071067811865476, bestDistance = -1;
        for (const TopoMeshVertex& q : reached) {
            VertexInfo* rq = info(q);
            if (!rq || q == v) continue;
            Vector2 p = rq->mapPosition;
            const double d = p.length();
            if (!p.normalize()) continue;
            const double c = p.x * dir.x + p.y * dir.y;
            // Equal alignment (to rounding): the farther vertex.
            const bool tie = !farthest[k].isNull() && std::fabs(c - best) <= 1e-9;
            if ((c > best && !tie) || (tie && d > bestDistance)) {
                best = c;
                bestDistance = d;
                farthest[k] = q;
            }
        }
    }
}

void GeodesicEstimator::getClosestVertexOnCurve(TopoMeshVertex ends[4], TopoMeshVertex closest[4], double lengths[4])
{
    for (int k = 0; k < 4; ++k) {
        closest[k] = TopoMeshVertex();
        lengths[k] = -1;
        kx::vector<VertexInfo*> chain; // from the seed outwards
        for (VertexInfo* r = info(ends[k]); r && chain.size() <= m_mesh->numVertices(); r = r->parent)
            chain.push_back(r);
        std::reverse(chain.begin(), chain.end());
        for (int j = 1; j < chain.size(); ++j) {
            TopoMeshEdge e = getEdge(chain[j - 1]->vertex, chain[j]->vertex);
            if (chain[j]->curveSegments.empty() || e.isNull() || IsFeature(e)) continue;
            closest[k] = chain[j]->vertex;
            lengths[k] = chain[j]->pathLength;
            break;
        }
    }
}

void GeodesicEstimator::getClosestVertexOnCurve(kx::vector<TopoMeshVertex> paths[4], int hits[4])
{
    for (int k = 0; k < 4; ++k) {
        hits[k] = -1;
        for (int j = 1; j < paths[k].size(); ++j) {
            VertexInfo* q = info(paths[k][j]);
            TopoMeshEdge e = getEdge(paths[k][j - 1], paths[k][j]);
            if (q && !q->curveSegments.empty() && !e.isNull() && !IsFeature(e)) {
                hits[k] = j;
                break;
            }
        }
    }
}

void GeodesicEstimator::getClosestVertexOnCurve(kx::vector<TopoMeshVertex> paths[4], kx::vector<TopoMeshEdge> pathEdges[4],
                                                int hits[4])
{
    for (int k = 0; k < 4; ++k) {
        hits[k] = -1;
        for (int j = 1; j < paths[k].size() && j - 1 < pathEdges[k].size(); ++j) {
            VertexInfo* q = info(paths[k][j]);
            if (q && !q->curveSegments.empty() && !IsFeature(pathEdges[k][j - 1])) {
                hits[k] = j;
                break;
            }
        }
    }
}

bool GeodesicEstimator::updateWaveLengthBound(TopoMeshVertex v, int curveIndex, bool skip[2], double bounds[2], double lengths[4])
{
    bool lowered = false;
    for (int i = 0; i < 2; ++i) {
        if (skip[i]) continue;
        const double a = lengths[2 * i], b = lengths[2 * i + 1];
        double candidate;
        if (curveIndex < 0) {
            if (a < 0 || b < 0) continue;
            candidate = a + b;
        } else {
            if (a < 0 && b < 0) continue;
            candidate = a < 0 ? b : (b < 0 ? a : std::min(a, b));
        }
        if (!(candidate < bounds[i])) continue;
        bounds[i] = candidate;
        if (i == 0) setVertexWaveLengthMaxUpperBound(v, static_cast<float>(candidate));
        else setVertexWaveLengthMinUpperBound(v, static_cast<float>(candidate));
        lowered = true;
    }
    return lowered;
}

void GeodesicEstimator::updateWaveLengthBoundSequence(TopoMeshVertex v)
{
    VertexInfo* r = info(v);
    if (!r) return;
    double bounds[2] = {maxBound(v), minBound(v)};
    int curveIndex;
    bool skip[2];
    analyzeSeed(v, bounds, curveIndex, skip);
    if (curveIndex >= 0 && bounds[0] < maxBound(v)) setVertexWaveLengthMaxUpperBound(v, static_cast<float>(bounds[0]));
    skip[0] = false; // the capped maximum direction is still measured sequentially
    kx::vector<TopoMeshVertex> reached, front;
    computeExpMapSequence(v, std::max(bounds[0], bounds[1]), reached, front);
    TopoMeshVertex ends[4], closest[4];
    double lengths[4];
    findFourDirectionalFarthestVertex(v, reached, ends);
    getClosestVertexOnCurve(ends, closest, lengths);
    updateWaveLengthBound(v, curveIndex, skip, bounds, lengths);
    for (auto* list : {&reached, &front})
        for (TopoMeshVertex& q : *list)
            if (VertexInfo* rq = info(q)) resetRecord(rq);
}

bool GeodesicEstimator::solveOnEachVertex(void (GeodesicEstimator::*perVertex)(TopoMeshVertex))
{
    if (!m_mesh || !HasFeatureEdge(m_mesh)) return true;
    GetCurveSegments(m_mesh, m_curveSegments);
    setupMetadata();
    kx::vector<TopoMeshVertex> crossing;
    for (TopoMeshVertex v = m_mesh->firstVertex(); !v.isNull(); v = v.next()) {
        if (IsFeatureCross(v)) crossing.push_back(v);
        else (this->*perVertex)(v);
    }
    updateWaveLengthUpperBoundForFeatureCross(crossing);
    return true;
}

bool GeodesicEstimator::updateWaveLengthSequenceSolveOnEachVertex()
{
    return solveOnEachVertex(&GeodesicEstimator::updateWaveLengthBoundSequence);
}

void GeodesicEstimator::computeExpMapSequenceGreedy(TopoMeshVertex v, Vector2 directions[4], bool skip[2], double bounds[2],
                                                    kx::vector<TopoMeshVertex> paths[4], kx::vector<double> distances[4])
{
    VertexInfo* src = info(v);
    for (int k = 0; k < 4; ++k) {
        paths[k].clear();
        distances[k].clear();
        if (!src || skip[k / 2]) continue;
        paths[k].reserve(1000);
        distances[k].reserve(1000);
        paths[k].push_back(v);
        distances[k].push_back(0);
        src->state = 2;
        src->mapPosition = Vector2(0, 0);
        for (VertexInfo* c = src; c && bounds[k / 2] >= distances[k].back();) {
            VertexInfo* best = nullptr;
            double bestT = 0, bestD = 0;
            Vector2 bestP;
            for (int j = 0; j < c->ring.size(); ++j) {
                VertexInfo* q = info(c->ring[j]);
                if (!q || q->state == 2) continue;
                const Vector2 d = propagateDeltaSurfaceVector(v, c->vertex, q->vertex);
                const Vector2 p(c->mapPosition.x + d.x, c->mapPosition.y + d.y);
                const double len = p.length();
                double t = directions[k].x * p.x + directions[k].y * p.y;
                if (len != 0) t /= len;
                if (t > 0.001 && len > distances[k].back() && (!best || t > bestT)) {
                    best = q;
                    bestT = t;
                    bestP = p;
                    bestD = len;
                }
            }
            if (!best) break;
            best->state = 2;
            best->mapPosition = bestP;
            best->pathLength = bestD;
            paths[k].push_back(best->vertex);
            distances[k].push_back(bestD);
            c = best;
        }
        for (TopoMeshVertex& q : paths[k])
            if (VertexInfo* rq = info(q)) {
                rq->state = 0;
                rq->mapPosition = Vector2(0, 0);
                rq->pathLength = 0;
            }
    }
}

void GeodesicEstimator::updateWaveLengthBoundSequenceGreedy(TopoMeshVertex v)
{
    VertexInfo* r = info(v);
    if (!r) return;
    double bounds[2] = {maxBound(v), minBound(v)};
    int curveIndex;
    bool skip[2];
    analyzeSeed(v, bounds, curveIndex, skip);
    if (curveIndex >= 0 && bounds[0] < maxBound(v)) setVertexWaveLengthMaxUpperBound(v, static_cast<float>(bounds[0]));
    Vector u, w, n;
    getVertexBase(v, u, w, n);
    Vector d1, d2;
    getVertexPrincipleDirections(v, d1, d2);
    const Vector ds[4] = {d1, -d1, d2, -d2};
    Vector2 directions[4];
    for (int k = 0; k < 4; ++k) {
        directions[k] = Vector2(ds[k] * u, ds[k] * w);
        directions[k].normalize();
    }
    kx::vector<TopoMeshVertex> paths[4];
    kx::vector<double> distances[4];
    computeExpMapSequenceGreedy(v, directions, skip, bounds, paths, distances);
    int hits[4];
    getClosestVertexOnCurve(paths, hits);
    if (skip[0]) hits[0] = hits[1] = -1;
    const bool settledMax = r->settledMax, fixedMax = r->fixedMax;
    updateWaveLengthBoundMultithread(v, bounds, directions, paths, distances, hits);
    if (skip[0]) {
        // A curve vertex keeps its capped maximum direction as it was.
        r->settledMax = settledMax;
        r->fixedMax = fixedMax;
    }
}

bool GeodesicEstimator::updateWaveLengthSequenceSolveOnEachVertexByGreedy()
{
    return solveOnEachVertex(&GeodesicEstimator::updateWaveLengthBoundSequenceGreedy);
}

bool GeodesicEstimator::propagateDeltaSurfaceVectorUnitTest()
{
    // Same frame at source and current vertex: the step is the edge in that frame.
    Vector u(1, 0, 0), w(0, 1, 0), n(0, 0, 1);
    Point a(0, 0, 0), b(0.3, -0.4, 0);
    const Vector2 flat = propagateDeltaSurfaceVector(u, n, u, w, n, a, b);
    bool ok = std::fabs(flat.x - 0.3) < 1e-12 && std::fabs(flat.y + 0.4) < 1e-12;
    // A current frame turned a quarter about the normal: the step comes back in the
    // source frame, so the result is the same.
    Vector u2(0, 1, 0), w2(-1, 0, 0);
    const Vector2 turned = propagateDeltaSurfaceVector(u, n, u2, w2, n, a, b);
    ok = ok && std::fabs(turned.x - 0.3) < 1e-12 && std::fabs(turned.y + 0.4) < 1e-12;
    // A tilted current normal keeps the step's length.
    Vector nt = Vector(0, 1, 1).normalized(), ut(1, 0, 0), wt = cross(nt, ut);
    Point c(0.5, 0.5, -0.5);
    const Vector2 tilted = propagateDeltaSurfaceVector(u, n, ut, wt, nt, a, c);
    ok = ok && std::fabs(tilted.length() - c.length()) < 1e-9;
    if (!ok)
        RetopoLog::logInfo("propagateDeltaSurfaceVectorUnitTest: (%f, %f) (%f, %f) %f\n", flat.x, flat.y, turned.x, turned.y,
                           tilted.length());
    return ok;
}

bool GeodesicEstimator::isVertexNearClosedCurve(TopoMeshVertex v) const
{
    VertexInfo* r = info(v);
    if (!r) return false;
    for (auto& q : r->ring) {
        VertexInfo* rq = info(q);
        if (rq && rq->curveSegments.size() == 1 && m_curveSegments[rq->curveSegments.front()].m_closed) return true;
    }
    return false;
}

bool GeodesicEstimator::isOnTwoCrossFeatureCurve(TopoMeshVertex v) const
{
    VertexInfo* r = info(v);
    if (!r || r->curveSegments.size() != 1) return false;
    const CurveSegment& s = m_curveSegments[r->curveSegments.front()];
    return !s.m_closed && s.m_startsAtCross && s.m_endsAtCross;
}

Point GeodesicEstimator::projectToPlane(Point& o, Point& p, Vector& n) { return p - n * ((p - o) * n); }
Vector GeodesicEstimator::projectToPlane(Vector& v, Vector& n) { return v - n * (v * n); }

Vector GeodesicEstimator::rotateToPlane(Vector& v, Vector& n)
{
    Vector t = projectToPlane(v, n);
    return t.length() == 0 ? t : t * (v.length() / t.length());
}

Vector2 GeodesicEstimator::normalCoordinate(Point& o, Point& q, Vector& u, Vector& w, Vector& n)
{
    Vector d = q - o;
    const Vector t = rotateToPlane(d, n);
    return Vector2(u * t, w * t);
}

void GeodesicEstimator::getVertexBase(TopoMeshVertex v, Vector& u, Vector& w, Vector& n)
{
    const Normal nn = vertexNormal(v);
    n = Vector(nn.x, nn.y, nn.z);
    u = perpendicular(n);
    w = cross(n, u);
}

Vector2 GeodesicEstimator::propagateDeltaSurfaceVector(TopoMeshVertex source, TopoMeshVertex current, TopoMeshVertex next)
{
    VertexInfo* s = info(source);
    VertexInfo* c = info(current);
    if (!s || !c) return Vector2();
    Point cp = current.point(), np = next.point();
    return propagateDeltaSurfaceVector(s->baseU, s->normal, c->baseU, c->baseW, c->normal, cp, np);
}

Vector2 GeodesicEstimator::propagateSurfaceVector(TopoMeshVertex source, TopoMeshVertex current, TopoMeshVertex next)
{
    VertexInfo* c = info(current);
    const Vector2 d = propagateDeltaSurfaceVector(source, current, next);
    return c ? Vector2(c->mapPosition.x + d.x, c->mapPosition.y + d.y) : d;
}
