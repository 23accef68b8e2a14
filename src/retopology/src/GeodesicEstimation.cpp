#include "retopology/include/GeodesicEstimation.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <deque>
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
    for (TopoMeshEdge e = m_mesh->firstEdge(); !e.isNull(); e = e.next()) setEdgeMark(e, false);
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
    for (int k = 0; k < 4; ++k) {
        hits[k] = -1;
        for (int j = 1; j < paths[k].size(); ++j) {
            VertexInfo* q = info(paths[k][j]);
            if (q && !q->curveSegments.empty() && !IsFeature(pathEdges[k][j - 1])) {
                hits[k] = j;
                break;
            }
        }
    }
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
    VertexInfo* r = info(v);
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
        const long n = freeList.size();
#pragma omp parallel for schedule(static)
        for (long i = 0; i < n; ++i) updateWaveLengthBoundMultithreadGreedy(freeList[i]);
        updateWaveLengthUpperBoundForNonFeatureCurveSecondPass(freeList);
        updateWaveLengthUpperBoundForFeatureCurve();
        smoothWaveLengthUpperBoundOnFeatureCurve();
        updateWaveLengthUpperBoundForFeatureCross(crossing);
    }
    smoothWavLengthUpperBoundBySpreading();
    return true;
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
