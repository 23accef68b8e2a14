#include "retopology/include/FeatureDirectionBuilder.h"

#include <cmath>
#include <deque>
#include <vector>

#include "retopology/include/Parameters.h"
#include "retopology/include/RegionInfo.h"
#include "retopology/include/SmoothDirectionFields.h"
#include "retopology/include/UtilGeometry.h"
#include "retopology/include/UtilMetadata.h"
#include "retopology/include/UtilRetopo.h"
#include "retopology/include/UtilTopoMeshIterator.h"

using kxGeom::TopoMesh;
using kxLinear::Normal;
using kxLinear::Point;
using kxLinear::Vector;
using kxLinear::cross;

namespace {
bool featureSpoke(const TopoMeshEdge& e) { return getEdgeFeatureMark(e) > 0 || e.twin().isNull(); }

struct Ring {
    kx::vector<TopoMeshVertex> vs;
    kx::vector<TopoMeshEdge> es;
    explicit Ring(TopoMeshVertex v) { getOneRing(v, vs, es); }
};

float flen(const Vector& v)
{
    const float x = static_cast<float>(v.x), y = static_cast<float>(v.y), z = static_cast<float>(v.z);
    return std::sqrt(x * x + y * y + z * z);
}

Vector tangentUnit(const Vector& v, const Vector& n) { return Normal(v - n * (v * n)); }

// The first feature or boundary spoke of cur whose neighbour is not prev.
bool stepAlong(TopoMeshVertex cur, TopoMeshVertex prev, TopoMeshVertex& next, double& length)
{
    Ring r(cur);
    for (int k = 0; k < r.es.size(); ++k)
        if (featureSpoke(r.es[k]) && r.vs[k] != prev) {
            next = r.vs[k];
            length = r.es[k].length();
            return true;
        }
    return false;
}

bool firstOriginMarked(TopoMeshVertex v)
{
    if (v.data(10).kind() != kxGeom::BlindData::Pointer) return false;
    auto* list = static_cast<Retopo::VertexOriginList*>(getVertexOrigin(v));
    return list && !list->empty() && (*list)[0].marked;
}
} // namespace

bool IsVertexOnCenterLine(TopoMeshVertex v)
{
    if (!firstOriginMarked(v)) return false;
    Ring r(v);
    int count = 0;
    for (int k = 0; k < r.es.size(); ++k)
        if (r.es[k].twin().isNull() && firstOriginMarked(r.vs[k])) ++count;
    return count >= 2;
}

void CollectFeatureVectorsAlongDirection(TopoMesh* mesh, Retopo::Parameters* params, TopoMeshVertex start, TopoMeshVertex first,
                                         kx::vector<Vector>& out)
{
    const float limit = 1.414f * params->fTargetEdgeLength;
    float len = flen(first.point() - start.point());
    if (!(limit > len)) return;
    TopoMeshVertex cur = first, prev = start;
    for (int guard = 0; guard <= mesh->numEdges(); ++guard) {
        if (cur == start) return;
        const Vector chord = cur.point() - start.point();
        if (chord.length() > 1e-5) out.push_back(chord / chord.length());
        if (getVertexCornerMark(cur)) return;
        TopoMeshVertex next;
        double l;
        if (!stepAlong(cur, prev, next, l)) return;
        len += static_cast<float>(l);
        prev = cur;
        cur = next;
        if (!(limit > len)) return;
    }
}

void BuildFeatureDirectionConstraint(TopoMesh* mesh, float characteristicLength, float diagonal, Retopo::Parameters* params,
                                     kx::vector<Vector>& directionConstraints, kx::vector<float>& constraintWeights,
                                     kx::vector<float>& sizeConstraints)
{
    if (!mesh || !params) return;
    const int nv = mesh->numVertices();
    if (directionConstraints.size() < nv) directionConstraints.resize(nv);
    if (constraintWeights.size() < nv) constraintWeights.resize(nv, 0.0f);
    if (sizeConstraints.size() < 2 * nv) sizeConstraints.resize(2 * nv, 0.1f * diagonal);
    std::vector<TopoMeshVertex> byId;
    int id = 0;
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) {
        setVertexID(v, id++);
        setVertexCornerMark(v, false);
        byId.push_back(v);
    }
    const float T = params->fTargetEdgeLength;
    std::vector<int> featureCount(nv, 0), featureClass(nv, 0);
    kx::map<TopoMeshVertex, double> scores;
    for (TopoMeshVertex v : byId) {
        Ring r(v);
        int count = 0;
        bool hard = false;
        for (auto& e : r.es)
            if (featureSpoke(e)) {
                ++count;
                hard = hard || getEdgeFeatureMark(e) >= 2;
            }
        const int k = getVertexID(v);
        featureCount[k] = count;
        featureClass[k] = count == 0 ? 0 : (hard ? 2 : 1);
        if (count > 2) {
            setVertexCornerMark(v, true);
            scores[v] = 1.0;
        }
    }
    // Bends of a single curve.
    for (TopoMeshVertex v : byId) {
        if (featureCount[getVertexID(v)] != 2) continue;
        Ring r(v);
        const Normal n = vertexNormal(v);
        Vector side[2];
        float straight[2] = {0, 0};
        int sides = 0;
        for (int k = 0; k < r.es.size() && sides < 2; ++k) {
            if (!featureSpoke(r.es[k])) continue;
            kx::vector<Vector> chords;
            CollectFeatureVectorsAlongDirection(mesh, params, v, r.vs[k], chords);
            if (chords.empty()) { ++sides; continue; }
            Vector s1, s2;
            calPDForFeatureVertex(v, chords, s1, s2);
            const Vector sp = tangentUnit(s1, n);
            float sum = 0;
            for (auto& c : chords) {
                const Vector cp = tangentUnit(c, n);
                sum += std::acos(static_cast<float>(kxLinear::clamp(sp * cp, -1.0, 1.0))) * 57.29577951308232f;
            }
            side[sides] = s1;
            straight[sides] = sum / chords.size();
            ++sides;
            if (sides == 2 && side[0].length() > 0 && side[1].length() > 0) {
                const double Q = side[0] * side[1];
                if (Q > -0.707 && straight[0] < 10 && straight[1] < 10) scores[v] = Q;
            }
        }
    }
    // Weaker corners close to a stronger one along the curves are suppressed.
    std::vector<int> owner(nv, -1);
    for (auto& kv : scores) {
        TopoMeshVertex c = kv.first;
        if (kv.second < -0.707) continue;
        const int cid = getVertexID(c);
        Ring r(c);
        bool left = false;
        for (int k = 0; k < r.es.size() && !left; ++k) {
            if (!featureSpoke(r.es[k])) continue;
            TopoMeshVertex cur = r.vs[k], prev = c;
            float dist = flen(cur.point() - c.point());
            for (int guard = 0; T > dist && guard <= mesh->numEdges(); ++guard) {
                if (cur == c || owner[getVertexID(cur)] == cid) break;
                owner[getVertexID(cur)] = cid;
                auto other = scores.find(cur);
                if (other != scores.end()) {
                    if (kv.second > other->second - 1e-5) {
                        other->second = -1;
                    } else {
                        kv.second = -1;
                        left = true;
                        break;
                    }
                }
                TopoMeshVertex next;
                double l;
                if (!stepAlong(cur, prev, next, l)) break;
                prev = cur;
                cur = next;
                dist += static_cast<float>(l);
            }
        }
    }
    for (auto& kv : scores)
        if (kv.second > -0.707 && !IsVertexOnCenterLine(kv.first)) {
            setVertexCornerMark(kv.first, true);
            RegionInfo::getRegionInfo()->m_points.push_back(kv.first.point());
        }
    // Directions along the curves.
    for (TopoMeshVertex v : byId) {
        const int k = getVertexID(v);
        if (featureCount[k] == 0) continue;
        Ring r(v);
        kx::vector<Vector> chords;
        for (int j = 0; j < r.es.size(); ++j)
            if (featureSpoke(r.es[j])) CollectFeatureVectorsAlongDirection(mesh, params, v, r.vs[j], chords);
        Vector d1, d2;
        if (!chords.empty()) calPDForFeatureVertex(v, chords, d1, d2);
        directionConstraints[k] = chords.empty() ? Vector() : d1;
        constraintWeights[k] = 1;
    }
    // Influence of nearby curves.
    const float N = static_cast<float>(characteristicLength) * params->fFeatureDirectionScale;
    if (!(N > 1e-6f)) return;
    const float invN = 1.0f / N;
    std::vector<std::vector<std::pair<int, float>>> influence(nv);
    std::vector<Vector> bestDir(nv, Vector(0, 10, 0));
    std::vector<float> bestR(nv, -1.0f), gap(nv, N + 1e-6f);
    std::vector<int> visit(nv, -1);
    for (TopoMeshVertex v : byId) {
        const int vid = getVertexID(v);
        if (featureClass[vid] == 0 || directionConstraints[vid].length() == 0) continue;
        const Vector d = directionConstraints[vid].normalized();
        std::deque<TopoMeshVertex> queue{v};
        visit[vid] = vid;
        while (!queue.empty()) {
            TopoMeshVertex u = queue.front();
            queue.pop_front();
            if (u.edge().isNull()) continue;
            for (kxGeom::TopoMeshEdgeVertexIterator it(u); it.valid(); it.next()) {
                TopoMeshVertex w = it.edge().dest();
                const int wid = getVertexID(w);
                if (visit[wid] == vid) continue;
                const float r = flen(w.point() - v.point());
                if (r < 1e-6f || r >= N) continue;
                const float R = kxLinear::clamp(1.0f - r * invN, 0.0f, 1.0f);
                influence[wid].push_back({vid, R});
                if (R > bestR[wid]) {
                    bestDir[wid] = directionConstraints[vid];
                    bestR[wid] = R;
                }
                if (featureClass[vid] == 2 && featureClass[wid] == 2 && std::fabs(directionConstraints[wid] * d) > 0.866 &&
                    std::fabs(Vector(Normal(w.point() - v.point())) * d) < 0.5)
                    gap[vid] = std::min(gap[vid], r);
                queue.push_back(w);
                visit[wid] = vid;
            }
        }
    }
    for (float& g : gap)
        if (g < 0.1f * T) g = N + 1e-6f;
    for (int k = 0; k < nv; ++k) {
        TopoMeshVertex v = byId[k];
        const Normal n = vertexNormal(v);
        if (!n.valid || influence[k].empty()) continue;
        if (featureClass[k] == 0) {
            const Vector b = bestDir[k];
            const Normal p(b - n * (b * n)), q(cross(n, b));
            if (!p.valid || !q.valid) continue;
            float sumR = 0, sumRa = 0;
            for (auto& [s, R] : influence[k]) {
                const Normal ps(directionConstraints[s] - n * (directionConstraints[s] * n));
                if (!ps.valid) continue;
                const float x = static_cast<float>(Vector(ps) * Vector(p));
                float a = 0;
                if (!(std::fabs(x - 1) < 1e-6f || std::fabs(x + 1) < 1e-6f)) {
                    a = std::acos(kxLinear::clamp(x, -1.0f, 1.0f));
                    if (cross(p, ps) * n < 0) a = 6.2831855f - a;
                    a = std::fmod(a, 1.5707964f);
                    if (a < 0) a += 1.5707964f;
                    if (a > 0.78539819f) a -= 1.5707964f;
                }
                sumR += R;
                sumRa += R * a;
            }
            if (sumR > 0) {
                const float theta = sumRa / sumR;
                directionConstraints[k] = Vector(p) * std::cos(theta) + Vector(q) * std::sin(theta);
                constraintWeights[k] = bestR[k];
            }
        }
        const float s0 = 0.1f * diagonal;
        float size[2] = {s0, s0};
        const Vector d = directionConstraints[k];
        const Vector t = Normal(cross(n, d));
        for (auto& [s, R] : influence[k]) {
            if (!(gap[s] <= N)) continue;
            const float c = R > 0.5f ? gap[s] * (3 - 2 * R) : s0 + R * (4 * gap[s] - 2 * s0);
            // The spacing runs across the source's curve: it limits the direction of k
            // that lies across that curve.
            const Vector f = directionConstraints[s];
            const int which = std::fabs(d * f) >= std::fabs(t * f) ? 1 : 0;
            size[which] = std::min(size[which], c);
        }
        sizeConstraints[2 * k] = size[0];
        sizeConstraints[2 * k + 1] = size[1];
    }
}
