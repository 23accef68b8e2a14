#include "retopology/include/Tess/TessRemesh.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <list>
#include <vector>

#include "retopology/include/UtilMetadata.h"
#include "retopology/include/UtilRetopo.h"
#include "retopology/include/UtilTime.h"
#include "retopology/include/UtilTopoMeshIterator.h"

using kxLinear::Normal;
using kxLinear::Point;
using kxLinear::Vector;
using kxLinear::cross;

namespace {

struct OriginMultiEdgeInfo {
    std::vector<Point> points;
    std::vector<void*> origins;
    std::vector<int> featureMarks;
    TopoMeshVertex startVertex;
};

OriginMultiEdgeInfo* recordOf(TopoMeshEdge e)
{
    if (e.isNull() || e.data(12).kind() != kxGeom::BlindData::Pointer) return nullptr;
    return static_cast<OriginMultiEdgeInfo*>(getEdgeOriginMultiEdgeInfo(e));
}

void setRecord(TopoMeshEdge e, OriginMultiEdgeInfo* r) { setEdgeOriginMultiEdgeInfo(e, r); }

int faceSide(TopoMeshFace f) { return getFaceSide(f); }

void markNewFace(TopoMeshFace f)
{
    if (f.isNull()) return;
    setFaceSide(f, f.numVertices() == 3 ? 3 : 4);
    setFaceMark(f, false);
}

float sizeMeasureOf(const kx::vector<TopoMeshEdge>& edges)
{
    kxGeom::BoundingBox box;
    for (auto& e : edges)
        for (TopoMeshVertex v : {e.origin(), e.dest()})
            box.extend(static_cast<float>(v.point().x), static_cast<float>(v.point().y), static_cast<float>(v.point().z));
    if (box.minX > box.maxX) return 0;
    const float dx = box.maxX - box.minX, dy = box.maxY - box.minY, dz = box.maxZ - box.minZ;
    return (dx + dy + dz - 0.8f * std::max({dx, dy, dz})) * 2 / 3;
}

struct SplitInfo {
    kx::vector<std::vector<TopoMeshEdge>> queues;
    kx::vector<kx::vector<TopoMeshVertex>> vertexLists;
    kx::vector<int> halfEdgeCounts, nonTriangleCounts;
    kx::vector<float> sizeMeasures, targetLengths;
};

void prepareSplitInfo(TopoMesh& mesh, int mode, float faceSize, float relativeSize, tess::LevelCallback levelCallback, SplitInfo& s)
{
    clearEdgeMarks(mesh);
    for (TopoMeshVertex v = mesh.firstVertex(); !v.isNull(); v = v.next()) setVertexMark(v, false);
    for (TopoMeshFace f = mesh.firstFace(); !f.isNull(); f = f.next()) setFaceMark(f, false);
    s.halfEdgeCounts.clear();
    s.nonTriangleCounts.clear();
    kx::vector<kx::vector<TopoMeshEdge>> componentEdges;
    for (TopoMeshFace seed = mesh.firstFace(); !seed.isNull(); seed = seed.next()) {
        if (getFaceMark(seed)) continue;
        kx::vector<TopoMeshEdge> edges;
        kx::vector<TopoMeshVertex> vertices;
        edges.reserve(1000);
        vertices.reserve(1000);
        int H = 0, N = 0;
        std::deque<TopoMeshFace> queue{seed};
        setFaceMark(seed, true);
        while (!queue.empty()) {
            TopoMeshFace f = queue.front();
            queue.pop_front();
            if (faceSide(f) > 3) ++N;
            for (auto& e : faceEdges(f)) {
                if (!getEdgeMark(e)) {
                    setEdgeMark(e, true);
                    edges.push_back(e);
                    H += e.twin().isNull() ? 1 : 2;
                }
                if (!getVertexMark(e.origin())) {
                    setVertexMark(e.origin(), true);
                    vertices.push_back(e.origin());
                }
                if (!e.twin().isNull() && !getFaceMark(e.twin().face())) {
                    setFaceMark(e.twin().face(), true);
                    queue.push_back(e.twin().face());
                }
            }
        }
        componentEdges.push_back(edges);
        s.vertexLists.push_back(vertices);
        s.halfEdgeCounts.push_back(H);
        s.nonTriangleCounts.push_back(N);
    }
    s.sizeMeasures.clear();
    s.targetLengths.clear();
    for (TopoMeshEdge e = mesh.firstEdge(); !e.isNull(); e = e.next()) setEdgeSplitLevel(e, 0);
    for (auto& edges : componentEdges) {
        const float measure = sizeMeasureOf(edges);
        const float target = std::max(0.5f * faceSize, measure * relativeSize);
        s.sizeMeasures.push_back(measure);
        s.targetLengths.push_back(target);
        for (auto& e : edges) {
            if (mode == 2) tess::calculateEdgeSubdLevelByLength(e, target);
            else if (levelCallback) levelCallback(e, mode);
        }
    }
    if (mode != 2) {
        for (TopoMeshEdge e = mesh.firstEdge(); !e.isNull(); e = e.next())
            setEdgeLength(e, e.length() * std::pow(0.5, std::min(getEdgeSplitLevel(e), 10)));
        clearEdgeMarks(mesh);
        for (TopoMeshEdge e = mesh.firstEdge(); !e.isNull(); e = e.next()) {
            if (getEdgeMark(e)) continue;
            setEdgeMark(e, true);
            std::vector<TopoMeshEdge> wings{e.nextInFace(), e.prevInFace()};
            if (!e.twin().isNull()) {
                wings.push_back(e.twin().nextInFace());
                wings.push_back(e.twin().prevInFace());
            }
            double m = 1e300;
            int M = -1;
            for (auto& w : wings) {
                m = std::min(m, getEdgeLength(w));
                M = std::max(M, getEdgeSplitLevel(w));
            }
            int k = getEdgeSplitLevel(e);
            double t = getEdgeLength(e);
            for (int guard = 0; t > 3 * m && guard < 64; ++guard) {
                ++k;
                t /= 2;
                if (k > M) {
                    k = M;
                    break;
                }
            }
            setEdgeSplitLevel(e, k);
        }
    }
    s.queues.clear();
    for (auto& edges : componentEdges) {
        std::vector<TopoMeshEdge> q;
        for (auto& e : edges)
            if (getEdgeSplitLevel(e) > 0) q.push_back(e);
        s.queues.push_back(q);
    }
}

void computeRelaxationFreedom(TopoMesh& mesh, float radius)
{
    std::vector<TopoMeshVertex> byId;
    int id = 0;
    for (TopoMeshVertex v = mesh.firstVertex(); !v.isNull(); v = v.next()) {
        setVertexID(v, id++);
        byId.push_back(v);
    }
    std::vector<TopoMeshVertex> looseEnds;
    for (TopoMeshVertex v : byId) {
        kx::vector<TopoMeshVertex> vs;
        kx::vector<TopoMeshEdge> es;
        getOneRing(v, vs, es);
        int count = 0;
        for (auto& e : es) count += getEdgeFeatureMark(e) != 0 || e.twin().isNull();
        setVertexRelaxationFreedom(v, count == 0 ? 1.0f : 0.0f);
        if (count == 1) looseEnds.push_back(v);
    }
    std::vector<int> tag(byId.size(), -1);
    for (TopoMeshVertex s : looseEnds) {
        const int sid = getVertexID(s);
        tag[sid] = sid;
        std::deque<TopoMeshVertex> queue{s};
        while (!queue.empty()) {
            TopoMeshVertex u = queue.front();
            queue.pop_front();
            kx::vector<TopoMeshVertex> vs;
            kx::vector<TopoMeshEdge> es;
            getOneRing(u, vs, es);
            for (auto& w : vs) {
                const int wid = getVertexID(w);
                if (tag[wid] == sid) continue;
                const double d = (w.point() - s.point()).length();
                if (!(d < radius)) continue;
                tag[wid] = sid;
                setVertexRelaxationFreedom(w, std::min(getVertexRelaxationFreedom(w), static_cast<float>(d / radius)));
                queue.push_back(w);
            }
        }
    }
}

} // namespace

namespace tess {

void calculateEdgeSubdLevelByLength(TopoMeshEdge edge, float targetLength)
{
    int level = 0;
    const double length = edge.length();
    if (length > 1e-10 && targetLength > 0) {
        float r = static_cast<float>(targetLength / length);
        while (r <= 1 && level < 60) {
            ++level;
            r *= 2;
        }
    }
    if (OriginMultiEdgeInfo* rec = recordOf(edge)) {
        int k = static_cast<int>(rec->points.size()) + 1, m = 0;
        while (k > 1) {
            ++m;
            k /= 2;
        }
        level = std::max(level, m);
    }
    setEdgeSplitLevel(edge, level);
}

bool isEdgeSplitable(TopoMeshEdge edge)
{
    if (recordOf(edge)) return true;
    const int L = getEdgeSplitLevel(edge);
    if (L < 1) return false;
    for (TopoMeshFace f : {edge.face(), edge.twin().isNull() ? TopoMeshFace() : edge.twin().face()}) {
        if (f.isNull()) continue;
        for (auto& e : faceEdges(f))
            if (getEdgeSplitLevel(e) > L + 1) return false;
    }
    return true;
}

void splitEdge(TopoMesh& mesh, TopoMeshEdge edge, int pieces, kx::vector<NewVertex>& newVertices, int mode, int callbackArg,
               NewVertexCallback newVertexCallback)
{
    if (pieces < 2 || edge.isNull()) return;
    const TopoMeshVertex a = edge.origin(), b = edge.dest();
    const bool twinless = edge.twin().isNull();
    std::vector<Point> points;
    for (int i = 1; i < pieces; ++i) points.push_back(a.point() + (b.point() - a.point()) * (i * (1.0 / pieces)));
    TopoMeshEdge cur = edge;
    for (const Point& p : points) {
        const int feature = getEdgeFeatureMark(cur);
        const bool version = getEdgeVersion(cur);
        TopoMeshVertex from = cur.origin(), to = cur.dest();
        TopoMeshVertex w = mesh.subdivideEdge(cur, p);
        setVertexSizeMax(w, (getVertexSizeMax(from) + getVertexSizeMax(to)) / 2);
        setVertexSizeMin(w, (getVertexSizeMin(from) + getVertexSizeMin(to)) / 2);
        for (TopoMeshEdge piece : {cur, cur.nextInFace()}) {
            setEdgeVersion(piece, version);
            setEdgeFeatureMark(piece, feature);
            setEdgeID(piece, -1);
        }
        registerVertexOriginInfo(w, a, b);
        setVertexVersion(w, true);
        setVertexCornerMark(w, false);
        NewVertex record;
        record.vertex = w;
        record.toVertex = b;
        record.fromVertex = a;
        record.isFeatureOrBoundary = feature != 0 || twinless;
        newVertices.push_back(record);
        if ((mode == 0 || mode == 1) && newVertexCallback) newVertexCallback(newVertices.back(), callbackArg);
        cur = cur.nextInFace();
    }
}

bool isAllEdgeLevel0(TopoMeshFace face)
{
    for (auto& e : faceEdges(face))
        if (getEdgeSplitLevel(e) != 0) return false;
    return true;
}

bool isPolygonConvex(TopoMeshFace face)
{
    const Vector n = faceNormal(face);
    kx::vector<TopoMeshVertex> v = faceVertices(face);
    const int k = v.size();
    for (int i = 0; i < k; ++i) {
        Vector u = v[(i + 1) % k].point() - v[i].point(), w = v[(i + k - 1) % k].point() - v[i].point();
        if (u.length() < 1e-10 || w.length() < 1e-10) continue;
        u.normalize();
        w.normalize();
        Vector c = cross(u, w);
        if (c.length() < 1e-10) continue;
        c.normalize();
        if (n * c < -0.5) return false;
    }
    return true;
}

bool isColinear(const Point& p, const Point& q, const Point& r, double tol)
{
    Vector u = q - p, w = r - p;
    if (u.length() < 1e-5 || w.length() < 1e-5) return true;
    const double d = u.normalized() * w.normalized();
    return d > tol || d < -tol;
}

bool isColinear(const kx::vector<Point>& pts, int i, double tol)
{
    const int n = pts.size();
    return isColinear(pts[i], pts[(i + n - 1) % n], pts[(i + 1) % n], tol);
}

bool isColinear(const kx::vector<Point>& pts, double tol)
{
    if (pts.size() < 3) return true;
    for (int i = 1; i + 1 < pts.size(); ++i)
        if (!isColinear(pts[i], pts[i - 1], pts[i + 1], tol)) return false;
    return true;
}

bool hasColinearSet(const kx::vector<Point>& pts)
{
    for (int i = 0; i < pts.size(); ++i)
        if (isColinear(pts, i, 0.998)) return true;
    return false;
}

bool isPolygonColinear(const kx::vector<kx::list<int>>& polygons, const kx::list<int>& indices)
{
    for (const auto& polygon : polygons) {
        if (polygon.size() <= 3) continue;
        bool all = true;
        for (int index : indices) all = all && std::find(polygon.begin(), polygon.end(), index) != polygon.end();
        if (all) return true;
    }
    return false;
}

kx::vector<FTessInfo>& arrFTessInfo()
{
    static kx::vector<FTessInfo> s_records;
    return s_records;
}
void registerFTessInfo(const TopoMesh&) {}
void clearArrFTessInfo() {}

void triangulateBaseOnPass(TopoMesh& mesh, bool keepConvexQuads, kx::vector<TopoMeshEdge>& newEdges)
{
    for (TopoMeshFace f = mesh.firstFace(); !f.isNull(); f = f.next()) {
        const int n = f.numVertices();
        if (n <= 3) continue;
        if (keepConvexQuads && n == 4 && isPolygonConvex(f)) {
            kx::vector<Point> pts;
            for (auto& v : faceVertices(f)) pts.push_back(v.point());
            bool straight = false;
            for (int i = 0; i < 4; ++i) straight = straight || isColinear(pts, i, 0.998);
            if (!straight) continue;
        }
        kx::vector<TopoMeshEdge> created;
        if (!triangulateConvexPolygon(mesh, f, created)) RetopoLog::logInfo("Has bad triangulateConvexPolygon!\n");
        for (auto& e : created) newEdges.push_back(e);
    }
    for (auto& e : newEdges) initializeEdgeMetadata(e);
}

void triangulateConvexPolygons(TopoMesh& mesh, kx::vector<TopoMeshFace>& faces, kx::vector<TopoMeshEdge>& newEdges,
                               int& nonTriangles, kx::vector<NewVertex>& newVertices, int mode, int callbackArg,
                               NewVertexCallback newVertexCallback)
{
    int numLevel0Quad = 0, num34 = 0, num35 = 0, num36 = 0, num45 = 0, num46 = 0, num47 = 0, num48 = 0;
    auto join = [&](TopoMeshVertex a, TopoMeshVertex b, std::vector<TopoMeshEdge>& made) {
        const int before = mesh.numEdges();
        TopoMeshEdge e = addEdge(mesh, a, b);
        if (e.isNull() || mesh.numEdges() != before + 2) return false;
        made.push_back(e);
        newEdges.push_back(e);
        return true;
    };
    auto finish = [&](const std::vector<TopoMeshEdge>& made) {
        for (auto& e : made)
            for (TopoMeshFace f : {e.face(), e.twin().face()}) {
                markNewFace(f);
                if (f.numVertices() == 4 && isAllEdgeLevel0(f)) faces.push_back(f);
            }
    };
    for (int fi = 0; fi < faces.size(); ++fi) {
        TopoMeshFace face = faces[fi];
        kx::vector<TopoMeshVertex> V = faceVertices(face);
        const int n = V.size();
        if (n <= 3) continue;
        const int side = faceSide(face);
        std::vector<int> I;
        for (int i = 0; i < n; ++i)
            if (getVertexVersion(V[i])) I.push_back(i);
        auto at = [&](int i) { return V[((i % n) + n) % n]; };
        std::vector<TopoMeshEdge> made;
        if (side == 4 && n == 4) {
            if (!I.empty() || !isAllEdgeLevel0(face)) continue;
            kx::vector<TopoMeshEdge> created;
            triangulateConvexPolygon(mesh, face, created);
            for (auto& e : created) {
                newEdges.push_back(e);
                for (TopoMeshFace f : {e.face(), e.twin().face()}) markNewFace(f);
            }
            --nonTriangles;
            ++numLevel0Quad;
        } else if (side == 4 && n == 5 && I.size() == 1) {
            const int k = I[0];
            join(at(k), at(k + 2), made);
            join(at(k), at(k + 3), made);
            --nonTriangles;
            ++num45;
            finish(made);
        } else if (side == 4 && n == 6 && I.size() == 2) {
            const int a = I[0], b = I[1];
            if ((a + 2) % n != b && (b + 2) % n != a) {
                join(at(a), at(b), made);
                ++nonTriangles;
            } else {
                const int p = (a + 2) % n == b ? a : b;
                const int c = p + 4;
                join(at(p), at(c), made);
                join(at(p + 2), at(c), made);
            }
            ++num46;
            finish(made);
        } else if (side == 4 && n == 7 && I.size() == 3) {
            int k = -1;
            for (int j = 0; j < 3 && k < 0; ++j)
                if ((I[j] + 3) % n == I[(j + 1) % 3]) k = j;
            if (k < 0) continue;
            const int A = I[k], B = I[(k + 1) % 3], M = I[(k + 2) % 3];
            join(at(B), at(A), made);
            join(at(B), at(M), made);
            ++nonTriangles;
            ++num47;
            finish(made);
        } else if (side == 4 && n == 8 && I.size() == 4) {
            TopoMeshVertex v0 = at(I[0]), v1 = at(I[1]), v2 = at(I[2]), v3 = at(I[3]);
            std::vector<TopoMeshEdge> diag;
            if (!join(v0, v2, diag)) continue;
            TopoMeshEdge d = diag[0];
            const bool feature = getEdgeFeatureMark(d) != 0 || d.twin().isNull();
            TopoMeshVertex c = subdivideEdge(mesh, d, (v0.point() + v2.point()) * 0.5);
            setVertexVersion(c, false);
            made.push_back(d);
            made.push_back(d.nextInFace());
            newEdges.push_back(d.nextInFace());
            join(c, v1, made);
            join(c, v3, made);
            NewVertex record;
            record.vertex = c;
            record.toVertex = d.origin() == v0 ? v2 : v0;
            record.fromVertex = d.origin() == v0 ? v0 : v2;
            record.isFeatureOrBoundary = feature;
            newVertices.push_back(record);
            if ((mode == 0 || mode == 1) && newVertexCallback) newVertexCallback(newVertices.back(), callbackArg);
            nonTriangles += 3;
            ++num48;
            finish(made);
        } else if (side == 3 && n == 4 && I.size() == 1) {
            join(at(I[0]), at(I[0] + 2), made);
            ++num34;
            finish(made);
        } else if (side == 3 && n == 5 && I.size() == 2) {
            join(at(I[0]), at(I[1]), made);
            ++nonTriangles;
            ++num35;
            finish(made);
        } else if (side == 3 && n == 6 && I.size() == 3) {
            join(at(I[0]), at(I[1]), made);
            join(at(I[1]), at(I[2]), made);
            join(at(I[2]), at(I[0]), made);
            ++num36;
            finish(made);
        }
    }
    for (auto& e : newEdges) initializeEdgeMetadata(e);
    RetopoLog::logInfo("numLevel0Quad = %d, numNonTriangle = %d, num34 = %d, num35 = %d, num36 = %d, num45 = %d, num46 = %d, "
                       "num47 = %d, num48 = %d\n",
                       numLevel0Quad, nonTriangles, num34, num35, num36, num45, num46, num47, num48);
}

void splitLongEdgesByEdgeSubdLevelBase(TopoMesh& mesh, int mode, double faceSize, bool relaxEnabled, float relaxFactor,
                                       kx::vector<NewVertex>& newVertices, int callbackArg, LevelCallback levelCallback,
                                       NewVertexCallback newVertexCallback, float relativeSize, int maxSweep, int pass)
{
    RetopoLog::logInfo("Iteration %d:\n", pass);
    for (TopoMeshVertex v = mesh.firstVertex(); !v.isNull(); v = v.next()) setVertexVersion(v, false);
    for (TopoMeshFace f = mesh.firstFace(); !f.isNull(); f = f.next()) setFaceSide(f, f.numVertices());
    SplitInfo info;
    prepareSplitInfo(mesh, mode, static_cast<float>(faceSize), relativeSize, levelCallback, info);
    for (TopoMeshFace f = mesh.firstFace(); !f.isNull(); f = f.next()) setFaceMark(f, false);
    for (int c = 0; c < info.queues.size(); ++c) {
        std::vector<TopoMeshEdge>& Q = info.queues[c];
        int& H = info.halfEdgeCounts[c];
        int& N = info.nonTriangleCounts[c];
        const float target = info.targetLengths[c];
        size_t start = 0;
        int j = 0, sweeps = 0;
        float lastRatio = 0;
        while (Q.size() > start) {
            if (j > maxSweep) break;
            const size_t end = Q.size();
            const float ratio = static_cast<float>((end - start) * 2.0 / std::max(H, 1));
            if (ratio < 0.001f) break;
            std::vector<char> splittable(end - start);
            for (size_t i = start; i < end; ++i) splittable[i - start] = isEdgeSplitable(Q[i]);
            kx::vector<TopoMeshFace> sweepFaces;
            kx::vector<TopoMeshVertex> sweepVertices;
            for (size_t i = start; i < end; ++i) {
                TopoMeshEdge e = Q[i];
                const int L = getEdgeSplitLevel(e);
                if (L <= 0 && !recordOf(e)) continue;
                if (!splittable[i - start]) {
                    Q.push_back(e);
                    continue;
                }
                for (TopoMeshFace f : {e.face(), e.twin().isNull() ? TopoMeshFace() : e.twin().face()})
                    if (!f.isNull() && !getFaceMark(f)) {
                        setFaceMark(f, true);
                        sweepFaces.push_back(f);
                    }
                if (mode == 2 && recordOf(e)) {
                    splitMultiEdge(mesh, e, 2);
                    calculateEdgeSubdLevelByLength(e, target);
                    calculateEdgeSubdLevelByLength(e.nextInFace(), target);
                } else {
                    splitEdge(mesh, e, 2, newVertices, mode, callbackArg, newVertexCallback);
                    setEdgeSplitLevel(e, L - 1);
                    setEdgeSplitLevel(e.nextInFace(), L - 1);
                }
                H += e.twin().isNull() ? 1 : 2;
                TopoMeshVertex inserted = e.nextInFace().origin();
                info.vertexLists[c].push_back(inserted);
                sweepVertices.push_back(inserted);
                if (getEdgeSplitLevel(e) > 0 || recordOf(e)) Q.push_back(e);
                if (getEdgeSplitLevel(e.nextInFace()) > 0 || recordOf(e.nextInFace())) Q.push_back(e.nextInFace());
            }
            kx::vector<TopoMeshEdge> newEdges;
            triangulateConvexPolygons(mesh, sweepFaces, newEdges, N, newVertices, mode, callbackArg, newVertexCallback);
            H += 2 * newEdges.size();
            for (auto& f : sweepFaces) setFaceMark(f, false);
            for (auto& e : newEdges) {
                if (mode == 2) calculateEdgeSubdLevelByLength(e, target);
                else if (levelCallback) levelCallback(e, mode);
                if (getEdgeSplitLevel(e) > 0) Q.push_back(e);
            }
            for (auto& v : sweepVertices) setVertexVersion(v, false);
            RetopoLog::logInfo("Subdivision level %d, face count %d\n", j, mesh.numFaces());
            lastRatio = ratio;
            ++j;
            ++sweeps;
            start = end;
        }
        if (mode == 2) {
            if (N == 0) swapEdge(mesh);
            if (relaxEnabled && sweeps > 0 && pass == 0) {
                computeRelaxationFreedom(mesh, 0.02f * info.sizeMeasures[c]);
                relax(mesh, info.vertexLists[c], lastRatio * relaxFactor);
            }
        }
    }
}

void splitLongEdgesByEdgeSubdLevel(TopoMesh& mesh, int mode, double faceSize, bool relaxEnabled, float relaxFactor,
                                   kx::vector<NewVertex>& newVertices, int callbackArg, LevelCallback levelCallback,
                                   NewVertexCallback newVertexCallback, float relativeSize)
{
    if (mode == 2) getReadyEdgeOriginMultiEdgeInfo(mesh);
    kx::vector<TopoMeshEdge> scratch;
    triangulateBaseOnPass(mesh, true, scratch);
    if (mode == 2) {
        for (int pass = 0; pass < 4; ++pass)
            splitLongEdgesByEdgeSubdLevelBase(mesh, mode, faceSize, relaxEnabled, relaxFactor, newVertices, callbackArg,
                                              levelCallback, newVertexCallback, relativeSize, pass, pass);
    } else {
        splitLongEdgesByEdgeSubdLevelBase(mesh, mode, faceSize, relaxEnabled, relaxFactor, newVertices, callbackArg,
                                          levelCallback, newVertexCallback, relativeSize, 3, 0);
    }
    scratch.clear();
    triangulateBaseOnPass(mesh, false, scratch);
    for (TopoMeshEdge e = mesh.firstEdge(); !e.isNull(); e = e.next()) {
        OriginMultiEdgeInfo* rec = recordOf(e);
        if (!rec) continue;
        RetopoLog::logInfo("Still has OriginMultiEdge\n");
        setRecord(e, nullptr); // clears the twin's pointer too, so the record is freed once
        delete rec;
    }
}

void splitLongEdges(TopoMesh& mesh, double faceSize, bool relaxEnabled, float relaxFactor, float relativeSize)
{
    kx::vector<NewVertex> discarded;
    splitLongEdgesByEdgeSubdLevel(mesh, 2, faceSize, relaxEnabled, relaxFactor, discarded, 4, nullptr, nullptr, relativeSize);
}

// ---- merged edges for hanging-vertex runs ----

void getReadyEdgeOriginMultiEdgeInfo(TopoMesh& mesh)
{
    clearEdgeMarks(mesh);
    for (TopoMeshFace f = mesh.firstFace(); !f.isNull(); f = f.next()) setFaceMark(f, false);
    for (TopoMeshEdge e = mesh.firstEdge(); !e.isNull(); e = e.next()) {
        if (getEdgeMark(e)) continue;
        setEdgeMark(e, true);
        setRecord(e, nullptr);
        if (!e.twin().isNull() && (e.origin().valence() == 2 || e.dest().valence() == 2)) {
            setFaceMark(e.face(), true);
            setFaceMark(e.twin().face(), true);
        }
    }
    std::vector<TopoMeshFace> marked;
    for (TopoMeshFace f = mesh.firstFace(); !f.isNull(); f = f.next())
        if (getFaceMark(f)) marked.push_back(f);
    for (TopoMeshFace f : marked) {
        if (f.numVertices() < 4) continue;
        kx::vector<TopoMeshEdge> E = faceEdges(f);
        const int n = E.size();
        std::vector<TopoMeshVertex> V(n);
        std::vector<double> C(n);
        for (int i = 0; i < n; ++i) {
            V[i] = E[i].origin();
            C[i] = Vector(Normal(E[i].vector())) * Vector(Normal(E[(i + n - 1) % n].vector()));
        }
        std::vector<int> starts;
        for (int i = 0; i < n; ++i) {
            const TopoMeshEdge h = E[i];
            int a = h.origin().valence(), b = h.dest().valence();
            if (h.twin().isNull() || E[(i + n - 1) % n].twin().isNull()) ++a;
            if (h.twin().isNull() || E[(i + 1) % n].twin().isNull()) ++b;
            if (b == 2 && (a != 2 || C[i] < 0.866)) starts.push_back(i);
        }
        for (int s : starts) {
            if (E[s].twin().isNull()) continue;
            if (E[s].face() != f) continue; // the face changed under an earlier merge
            auto* rec = new OriginMultiEdgeInfo();
            rec->featureMarks.push_back(getEdgeFeatureMark(E[s]));
            std::vector<TopoMeshVertex> removal;
            int k = (s + 1) % n;
            for (int guard = 0; guard < n && V[k].valence() == 2 && C[k] > 0.866 && k != s; ++guard) {
                rec->points.push_back(V[k].point());
                rec->origins.push_back(V[k].data(10).kind() == kxGeom::BlindData::Pointer ? getVertexOrigin(V[k]) : nullptr);
                rec->featureMarks.push_back(getEdgeFeatureMark(E[k]));
                removal.push_back(V[k]);
                k = (k + 1) % n;
            }
            TopoMeshVertex endVertex = V[k];
            if (rec->points.empty()) {
                delete rec;
                continue;
            }
            if (!mesh.findEdge(V[s], endVertex).isNull()) {
                endVertex = removal.back();
                rec->points.pop_back();
                rec->origins.pop_back();
                rec->featureMarks.pop_back();
                removal.pop_back();
                if (rec->points.empty() || !mesh.findEdge(V[s], endVertex).isNull()) {
                    delete rec;
                    continue;
                }
            }
            rec->startVertex = V[s];
            for (auto& v : removal) mesh.deleteValenceTwoVertex(v);
            TopoMeshEdge joined = mesh.findEdge(V[s], endVertex);
            if (joined.isNull()) {
                delete rec;
                continue;
            }
            setRecord(joined, rec);
            setEdgeFeatureMark(joined, rec->featureMarks[0]);
            break; // the face's loop has changed; one run per face
        }
    }
}

void splitMultiEdge(TopoMesh& mesh, TopoMeshEdge edge, int)
{
    OriginMultiEdgeInfo* rec = recordOf(edge);
    if (!rec) return;
    TopoMeshEdge h = edge.origin() == rec->startVertex ? edge : (!edge.twin().isNull() && edge.twin().origin() == rec->startVertex ? edge.twin() : TopoMeshEdge());
    if (h.isNull()) {
        setRecord(edge, nullptr);
        delete rec;
        return;
    }
    const int p = static_cast<int>(rec->points.size()), mid = p / 2;
    TopoMeshVertex a = h.origin(), b = h.dest();
    TopoMeshVertex w = mesh.subdivideEdge(h, rec->points[mid]);
    setVertexSizeMax(w, (getVertexSizeMax(a) + getVertexSizeMax(b)) / 2);
    setVertexSizeMin(w, (getVertexSizeMin(a) + getVertexSizeMin(b)) / 2);
    setVertexVersion(w, true);
    setVertexCornerMark(w, false);
    setVertexOrigin(w, rec->origins[mid]);
    TopoMeshEdge second = h.nextInFace();
    setEdgeFeatureMark(h, rec->featureMarks[0]);
    setEdgeFeatureMark(second, rec->featureMarks[mid + 1]);
    setEdgeID(h, -1);
    setEdgeID(second, -1);
    OriginMultiEdgeInfo* left = nullptr;
    if (mid >= 1) {
        left = new OriginMultiEdgeInfo();
        left->points.assign(rec->points.begin(), rec->points.begin() + mid);
        left->origins.assign(rec->origins.begin(), rec->origins.begin() + mid);
        left->featureMarks.assign(rec->featureMarks.begin(), rec->featureMarks.begin() + mid + 1);
        left->startVertex = rec->startVertex;
    }
    OriginMultiEdgeInfo* right = nullptr;
    if (mid + 1 < p) {
        right = new OriginMultiEdgeInfo();
        right->points.assign(rec->points.begin() + mid + 1, rec->points.end());
        right->origins.assign(rec->origins.begin() + mid + 1, rec->origins.end());
        right->featureMarks.assign(rec->featureMarks.begin() + mid + 1, rec->featureMarks.end());
        right->startVertex = w;
    }
    setRecord(h, left);
    setRecord(second, right);
    delete rec;
}

// ---- smoothing and swapping ----

namespace {
kx::vector<TopoMeshVertex> g_vertexVertices;
kx::vector<TopoMeshEdge> g_vertexEdges;
} // namespace

double correctionFactor(unsigned r, unsigned q)
{
    if (r == 2 && q == 1) return -0.20505;
    if (r == 3 && q == 1) return 0.80597;
    if (r == 3 && q == 2) return 0.61539;
    if (r == 4 && q == 1) return 0.34792;
    if (r == 4 && q == 2) return 0.2138;
    if (r == 4 && q == 3) return 0.1055;
    return 0;
}

Point calculateSmoothPos(TopoMeshVertex v)
{
    g_vertexVertices.clear();
    g_vertexEdges.clear();
    getOneRing(v, g_vertexVertices, g_vertexEdges);
    Vector sum = v.point();
    double W = 1;
    unsigned quads = 0;
    for (int k = 0; k < g_vertexEdges.size(); ++k) {
        sum += g_vertexVertices[k].point() * 0.5;
        W += 0.5;
        TopoMeshEdge h = g_vertexEdges[k];
        if (!h.face().isNull() && h.face().numVertices() == 4) {
            sum += h.nextInFace().nextInFace().origin().point() * 0.25;
            W += 0.25;
            ++quads;
        }
    }
    const Point avg = sum * static_cast<float>(1 / W);
    return avg + (avg - v.point()) * correctionFactor(g_vertexEdges.size(), quads);
}

void relax(TopoMesh& mesh, kx::vector<TopoMeshVertex>& vertices, float factor)
{
    if (vertices.empty()) return;
    std::vector<Point> targets;
    for (auto& v : vertices) targets.push_back(getVertexRelaxationFreedom(v) <= 0 ? v.point() : calculateSmoothPos(v));
    for (int i = 0; i < vertices.size(); ++i) {
        const float f = getVertexRelaxationFreedom(vertices[i]);
        if (!(f > 0)) continue;
        const Point p = vertices[i].point();
        mesh.setPoint(vertices[i], p + (targets[i] - p) * static_cast<float>(f * factor));
    }
}

void relax(TopoMesh& mesh, float factor)
{
    kx::vector<TopoMeshVertex> all;
    for (TopoMeshVertex v = mesh.firstVertex(); !v.isNull(); v = v.next()) all.push_back(v);
    relax(mesh, all, factor);
}

void relaxTriangle(TopoMesh& mesh)
{
    for (TopoMeshVertex v = mesh.firstVertex(); !v.isNull(); v = v.next()) {
        if (v.onBoundary() || v.edge().isNull()) continue;
        std::vector<TopoMeshEdge> features;
        Vector sum, normalSum;
        int m = 0;
        for (kxGeom::TopoMeshEdgeVertexIterator it(v); it.valid(); it.next(), ++m) {
            TopoMeshEdge h = it.edge();
            if (getEdgeFeatureMark(h) != 0 && features.size() < 6) features.push_back(h);
            const Point d = h.dest().point(), t = h.nextInFace().nextInFace().origin().point();
            sum += d;
            normalSum += Vector(Normal(cross(t - d, v.point() - d)));
        }
        if (m == 0) continue;
        Point target;
        Vector normal;
        if (features.empty()) {
            target = sum / m;
            normal = normalSum / m;
        } else if (features.size() == 2) {
            const Point a = features[0].dest().point(), b = features[1].dest().point();
            target = (a + b) * 0.5;
            Point foot;
            projectPointToLine(v.point(), a, b, foot);
            normal = Normal(v.point() - foot);
        } else {
            target = v.point();
        }
        mesh.setPoint(v, target + normal * ((v.point() - target) * normal));
    }
}

namespace {
void exchangeWithOrigins(TopoMesh& mesh)
{
    int count = 0;
    for (TopoMeshVertex v = mesh.firstVertex(); !v.isNull() && count < mesh.numVertices(); v = v.next(), ++count) {
        if (!hasVertexOrigin(v)) continue;
        Retopo::VertexOrigin& o = (*static_cast<Retopo::VertexOriginList*>(getVertexOrigin(v)))[0];
        const Point p = v.point();
        mesh.setPoint(v, Point(o.x, o.y, o.z));
        o.x = p.x;
        o.y = p.y;
        o.z = p.z;
    }
}
} // namespace

void undoRelax(TopoMesh& mesh) { exchangeWithOrigins(mesh); }
void redoRelax(TopoMesh& mesh) { exchangeWithOrigins(mesh); }

void swapEdge(TopoMesh& mesh)
{
    const bool tracking = isVertexOriginInfoEnabled();
    if (tracking) exchangeWithOrigins(mesh);
    for (TopoMeshEdge e = mesh.firstEdge(); !e.isNull(); e = e.next()) setEdgeID(e, -1);
    kx::vector<TopoMeshEdge> candidates;
    candidates.reserve(mesh.numEdges());
    for (TopoMeshEdge e = mesh.firstEdge(); !e.isNull(); e = e.next()) {
        if (getEdgeID(e) == 1) continue;
        setEdgeID(e, 1);
        if (getEdgeFeatureMark(e) != 0 || e.twin().isNull() || !getEdgeVersion(e)) continue;
        if (e.face().numVertices() != 3 || e.twin().face().numVertices() != 3) continue;
        if (triFaceNormalNormalized(e.face()) * triFaceNormalNormalized(e.twin().face()) < 0.766) continue;
        if (recordOf(e)) continue;
        candidates.push_back(e);
    }
    for (TopoMeshEdge e = mesh.firstEdge(); !e.isNull(); e = e.next()) setEdgeID(e, -1);
    kxGeom::MeshEdgeSwapper swapper;
    typedef kxRTB::Function2ArgsGlobal<TopoMeshEdge, bool&> Veto;
    swapper.addVeto(new Veto(&kxGeom::MeshEdgeSwapper::minimizeOppositeAngleSum));
    swapper.addVeto(new Veto(&kxGeom::MeshEdgeSwapper::preventFoldover));
    swapper.addVeto(new Veto(&kxGeom::MeshEdgeSwapper::preserveBoundary));
    swapper.addVeto(new Veto(&kxGeom::MeshEdgeSwapper::preserveFeatures));
    kxGeom::meshSwapEdgesOnce(mesh, candidates, swapper);
    if (tracking) exchangeWithOrigins(mesh);
}

// ---- long quads ----

void splitLongQuads(TopoMesh& mesh)
{
    validateEdge(mesh);
    validateTriangleFace(mesh);
    for (TopoMeshEdge e = mesh.firstEdge(); !e.isNull(); e = e.next()) setEdgeSplitLevel(e, 0);
    const int F = mesh.numFaces();
    auto levelOf = [](float a, float b, float d) {
        if (a / b > 4.8f && a / d > 4.8f) return 3;
        if (a / b > 3.6f && a / d > 3.6f) return 2;
        if (a / b > 2.0f && a / d > 2.0f) return 1;
        return 0;
    };
    for (TopoMeshFace f = mesh.firstFace(); !f.isNull(); f = f.next()) {
        setFaceSide(f, f.numVertices());
        if (f.numVertices() != 4) continue;
        kx::vector<TopoMeshEdge> h = faceEdges(f);
        float L[4];
        for (int i = 0; i < 4; ++i) L[i] = static_cast<float>(h[i].length());
        // The first of the longest sides: with two equally long sides a strict test
        // would pick a short side and leave the quad uncut.
        int s = 0;
        for (int i = 1; i < 4; ++i)
            if (L[i] > L[s]) s = i;
        const float a = L[s], b = L[(s + 1) % 4], c = L[(s + 2) % 4], d = L[(s + 3) % 4];
        const int longLevel = levelOf(a, b, d);
        int oppositeLevel = levelOf(c, b, d);
        if (longLevel == 3) oppositeLevel = std::max(oppositeLevel, 1);
        for (auto pr : {std::make_pair(h[s], longLevel), std::make_pair(h[(s + 2) % 4], oppositeLevel)})
            setEdgeSplitLevel(pr.first, (pr.second + getEdgeSplitLevel(pr.first)) / 2);
    }
    for (TopoMeshEdge e = mesh.firstEdge(); !e.isNull(); e = e.next()) {
        if (e.twin().isNull() || getFaceSide(e.face()) != 4 || getFaceSide(e.twin().face()) != 4) continue;
        const int m = (getEdgeSplitLevel(e.nextInFace().nextInFace()) + getEdgeSplitLevel(e.twin().nextInFace().nextInFace())) / 2;
        if (getEdgeSplitLevel(e) < m) setEdgeSplitLevel(e, m);
    }
    for (TopoMeshVertex v = mesh.firstVertex(); !v.isNull(); v = v.next()) setVertexVersion(v, false);
    long long cuts = 0;
    auto interiorValence2 = [](TopoMeshVertex v) { return !v.onBoundary() && v.valence() == 2; };
    for (TopoMeshEdge e = mesh.firstEdge(); !e.isNull() && cuts <= 1000000000LL; e = e.next()) {
        const int level = getEdgeSplitLevel(e);
        if (level == 0) continue;
        if (!e.twin().isNull() && (interiorValence2(e.origin()) || interiorValence2(e.dest()))) continue;
        if (getVertexVersion(e.origin()) || getVertexVersion(e.dest())) continue;
        std::vector<double> ts;
        if (level == 1) ts = {0.5};
        else if (level == 2) ts = {0.333, 0.666};
        else if (level == 3) ts = {0.25, 0.5, 0.75};
        const Point a = e.origin().point(), b = e.dest().point();
        TopoMeshEdge cur = e;
        for (double t : ts) {
            TopoMeshVertex w = subdivideEdge(mesh, cur, a + (b - a) * t);
            setVertexVersion(w, true);
            setVertexCornerMark(w, false);
            cur = cur.nextInFace();
        }
        if (!ts.empty()) ++cuts;
    }
    std::vector<TopoMeshFace> firstFaces;
    int count = 0;
    for (TopoMeshFace f = mesh.firstFace(); !f.isNull() && count < F; f = f.next(), ++count) firstFaces.push_back(f);
    for (TopoMeshFace f : firstFaces) {
        kx::vector<TopoMeshEdge> loopEdges = faceEdges(f);
        const int total = loopEdges.size();
        int startPos = -1;
        for (int i = 0; i < total && startPos < 0; ++i)
            if (!getVertexVersion(loopEdges[i].origin()) && getVertexVersion(loopEdges[i].dest())) startPos = i;
        if (startPos < 0) continue;
        const int n = getFaceSide(f);
        std::vector<TopoMeshEdge> E;
        std::vector<std::vector<TopoMeshVertex>> S;
        int pos = startPos;
        for (int k = 0; k < total && static_cast<int>(E.size()) <= n; ++k, pos = (pos + 1) % total) {
            TopoMeshEdge h = loopEdges[pos];
            if (!getVertexVersion(h.origin())) {
                E.push_back(h);
                S.emplace_back();
            }
            if (getVertexVersion(h.dest()) && !S.empty()) S.back().push_back(h.dest());
        }
        if (static_cast<int>(E.size()) != n) continue;
        auto first = [&](int k) { return S[k].front(); };
        auto last = [&](int k) { return S[k].back(); };
        auto connect = [&](TopoMeshVertex x, TopoMeshVertex y) {
            TopoMeshEdge made = addEdge(mesh, x, y);
            (void)made;
        };
        auto joinSides = [&](int j) {
            connect(first(0), last(j));
            connect(last(0), first(j));
            if (S[0].size() > 2) connect(S[0][1], S[j].size() >= 3 ? S[j][1] : first(j));
        };
        if (n == 4) {
            if (S[2].empty() && !S[1].empty() && !S[3].empty()) {
                connect(first(1), last(3));
                connect(last(1), first(3));
                if (S[1].size() > 2) connect(S[1][1], S[3].size() >= 3 ? S[3][1] : first(3));
                continue;
            }
            if (!S[2].empty()) {
                connect(first(0), last(2));
                connect(last(0), first(2));
                if (S[0].size() > 2) connect(S[0][1], S[2].size() >= 3 ? S[2][1] : first(2));
            } else {
                connect(first(0), E[2].dest());
                connect(last(0), E[2].origin());
            }
            if (!S[1].empty()) {
                connect(first(1), last(0));
                connect(last(1), !S[2].empty() ? first(2) : last(0));
                if (S[1].size() == 3) connect(S[1][1], last(0));
            }
            if (!S[3].empty()) {
                connect(first(3), !S[2].empty() ? last(2) : first(0));
                connect(last(3), first(0));
                if (S[3].size() > 2) connect(S[3][1], first(0));
            }
        } else if (n == 3) {
            if (!S[1].empty() && !S[2].empty()) {
                joinSides(E[1].length() > E[2].length() ? 1 : 2);
            } else if (!S[1].empty()) {
                joinSides(1);
            } else if (!S[2].empty()) {
                joinSides(2);
            } else {
                for (auto& v : S[0]) connect(v, E[2].origin());
            }
        }
    }
    validateEdge(mesh);
    validateTriangleFace(mesh);
}

// ---- big faces ----

void subdivideBigFaces(TopoMesh& mesh, float targetSize, bool relaxEnabled, float relaxFactor)
{
    for (TopoMeshFace f = mesh.firstFace(); !f.isNull(); f = f.next()) setFaceSubdLevel(f, 0);
    for (TopoMeshEdge e = mesh.firstEdge(); !e.isNull(); e = e.next()) setEdgeLength(e, e.length());
    for (TopoMeshFace f = mesh.firstFace(); !f.isNull(); f = f.next()) {
        double sum = 0, smallest = 1e300;
        int n = 0;
        for (auto& e : faceEdges(f)) {
            const double r = getEdgeLength(e) / targetSize;
            sum += r;
            smallest = std::min(smallest, r);
            ++n;
        }
        const double mean = n ? sum / n : 0;
        int level = mean > 6.4 ? 3 : (mean > 3.2 ? 2 : (mean > 1.6 ? 1 : 0));
        if (smallest < 0.25) level = 0;
        setFaceSubdLevel(f, level);
    }
    for (int guard = 0; guard < 64; ++guard) {
        const int count = subdivideFaces(mesh);
        if (relaxEnabled) relax(mesh, relaxFactor);
        if (count == 0) break;
    }
}

int subdivideFaces(TopoMesh& mesh)
{
    for (TopoMeshVertex v = mesh.firstVertex(); !v.isNull(); v = v.next()) setVertexVersion(v, false);
    for (TopoMeshFace f = mesh.firstFace(); !f.isNull(); f = f.next()) setFaceSide(f, f.numVertices());
    auto interiorValence2 = [](TopoMeshVertex v) { return !v.onBoundary() && v.valence() == 2; };
    for (TopoMeshEdge e = mesh.firstEdge(); !e.isNull(); e = e.next()) {
        if (!e.twin().isNull() && (interiorValence2(e.origin()) || interiorValence2(e.dest()))) continue;
        if (getVertexVersion(e.origin()) || getVertexVersion(e.dest())) continue;
        const bool levelled = getFaceSubdLevel(e.face()) > 0 || (!e.twin().isNull() && getFaceSubdLevel(e.twin().face()) > 0);
        if (!levelled || getEdgeFeatureMark(e) != 0) continue;
        TopoMeshVertex w = subdivideEdge(mesh, e, (e.origin().point() + e.dest().point()) * 0.5);
        setVertexVersion(w, true);
        setVertexCornerMark(w, false);
    }
    int count = 0;
    std::vector<TopoMeshFace> faces;
    for (TopoMeshFace f = mesh.firstFace(); !f.isNull(); f = f.next()) faces.push_back(f);
    for (TopoMeshFace face : faces) {
        const int L = getFaceSubdLevel(face);
        if (L <= 0) continue;
        const int Lp = std::max(L - 1, 0);
        kx::vector<TopoMeshVertex> V = faceVertices(face);
        const int n = V.size();
        std::vector<int> I;
        for (int i = 0; i < n; ++i)
            if (getVertexVersion(V[i])) I.push_back(i);
        auto at = [&](int i) { return V[((i % n) + n) % n]; };
        std::vector<TopoMeshEdge> made;
        auto join = [&](TopoMeshVertex a, TopoMeshVertex b) {
            const int before = mesh.numEdges();
            TopoMeshEdge e = addEdge(mesh, a, b);
            if (!e.isNull() && mesh.numEdges() == before + 2) made.push_back(e);
        };
        const int side = getFaceSide(face);
        int add = 0;
        if (side == 4 && n == 5 && I.size() >= 1) {
            join(at(I[0]), at(I[0] + 2));
            join(at(I[0]), at(I[0] + 3));
            add = 3;
        } else if (side == 4 && n == 6 && I.size() >= 2) {
            join(at(I[0]), at(I[1]));
            add = 2;
        } else if (side == 4 && n == 7 && I.size() >= 3) {
            int b = 0;
            for (int k = 0; k < 3; ++k)
                if (getVertexVersion(at(I[k] + 2)) && getVertexVersion(at(I[k] + 5))) {
                    b = I[k];
                    break;
                }
            join(at(b), at(b + 2));
            join(at(b), at(b + 5));
            add = 3;
        } else if (side == 4 && n == 8 && I.size() >= 4) {
            join(at(I[0]), at(I[2]));
            if (!made.empty()) {
                TopoMeshEdge d = made[0];
                TopoMeshVertex c = subdivideEdge(mesh, d, (at(I[0]).point() + at(I[2]).point()) * 0.5);
                made.push_back(d.nextInFace());
                join(c, at(I[1]));
                join(c, at(I[3]));
            }
            add = 4;
        } else if (side == 3 && n == 4 && I.size() >= 1) {
            join(at(I[0]), at(I[0] + 2));
            add = 2;
        } else if (side == 3 && n == 5 && I.size() >= 2) {
            join(at(I[0]), at(I[1]));
            add = 3;
        } else if (side == 3 && n == 6 && I.size() >= 3) {
            join(at(I[0]), at(I[1]));
            join(at(I[1]), at(I[2]));
            join(at(I[2]), at(I[0]));
            add = 4;
        } else {
            continue;
        }
        setFaceSubdLevel(face, Lp);
        for (auto& e : made) {
            setFaceSubdLevel(e.face(), Lp);
            if (!e.twin().isNull()) setFaceSubdLevel(e.twin().face(), Lp);
        }
        if (Lp != 0) count += add;
    }
    for (TopoMeshFace f = mesh.firstFace(); !f.isNull(); f = f.next()) {
        const int n = f.numVertices();
        if (n == 4 && getFaceSubdLevel(f) == 0) {
            TopoMeshEdge e = triangulateQuad(mesh, f);
            if (e.isNull()) RetopoLog::logInfo("triangulate quad fail!\n");
            else {
                initializeEdgeMetadata(e);
                setFaceSubdLevel(e.face(), 0);
                if (!e.twin().isNull()) setFaceSubdLevel(e.twin().face(), 0);
            }
        } else if (n >= 5) {
            const int level = std::max(getFaceSubdLevel(f) - 1, 0);
            for (auto& e : triangulatePolygon(mesh, f)) {
                initializeEdgeMetadata(e);
                setFaceSubdLevel(e.face(), level);
                if (!e.twin().isNull()) setFaceSubdLevel(e.twin().face(), level);
            }
        }
    }
    swapEdge(mesh);
    validateMesh(mesh);
    return count;
}

} // namespace tess
