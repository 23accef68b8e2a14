#include "retopology/include/Tess/TopoMeshUtility.h"

#include <cmath>
#include <cstdio>
#include <deque>
#include <map>

#include "retopology/include/UtilGeometry.h"
#include "retopology/include/UtilMetadata.h"
#include "retopology/include/UtilRetopo.h"
#include "retopology/include/UtilTime.h"
#include "retopology/include/UtilTopoMeshIterator.h"

using kxLinear::Normal;
using kxLinear::Point;
using kxLinear::Vector;
using kxLinear::cross;

namespace {
Vector unitOrZero(const Vector& v)
{
    const double l = v.length();
    return l > 0 ? v / l : Vector();
}

kx::vector<TopoMeshEdge> loop(TopoMeshFace f)
{
    kx::vector<TopoMeshEdge> out;
    if (f.isNull() || f.edge().isNull()) return out;
    out.reserve(4);
    TopoMeshEdge h = f.edge();
    do {
        out.push_back(h);
        h = h.nextInFace();
    } while (h != f.edge() && out.size() < (1 << 20));
    return out;
}
} // namespace

// ---- points and lines ----

double projectPointToLine(const Point& p, const Point& a, const Point& b, double& t, double& dist)
{
    const Vector ab = b - a;
    const double l2 = ab.lengthSquared();
    if (l2 == 0) {
        t = 1;
        dist = (p - a).length();
        return dist;
    }
    t = ((p - a) * ab) / l2;
    dist = (a + ab * t - p).length();
    return dist;
}

void projectPointToLine(const Point& p, const Point& a, const Point& b, Point& foot)
{
    double t, d;
    projectPointToLine(p, a, b, t, d);
    foot = a + (b - a) * t;
}

double intersectParameter(const Point& a, const Point& b, const Point& c, const Point& d)
{
    double tc, dc, td, dd;
    projectPointToLine(c, a, b, tc, dc);
    projectPointToLine(d, a, b, td, dd);
    if (dc + dd < 1e-5) return (tc + td) / 2;
    return tc + (td - tc) * dc / (dc + dd);
}

Point intersectPosition(const Point& a, const Point& b, const Point& c, const Point& d)
{
    return a + (b - a) * intersectParameter(a, b, c, d);
}

Vector triNormal(const Point& p0, const Point& p1, const Point& p2) { return cross(p1 - p0, p2 - p1); }

double cosSmallestAngle(const Point p[3])
{
    double best = 0;
    for (int i = 0; i < 3; ++i) {
        const Vector u = p[(i + 1) % 3] - p[i], w = p[(i + 2) % 3] - p[i];
        if (u.length() < 1e-6 || w.length() < 1e-6) return 1;
        best = std::max(best, (u / u.length()) * (w / w.length()));
    }
    return best;
}

void reframePoints(const Point* points, int n, const Vector& normal, float* out)
{
    const float s = std::sqrt(static_cast<float>(normal.x * normal.x + normal.y * normal.y));
    for (int i = 0; i < n; ++i) {
        const Point& p = points[i];
        if (s > 1e-5f) {
            out[2 * i] = static_cast<float>((normal.z * normal.x / s) * p.x + (normal.z * normal.y / s) * p.y - s * p.z);
            out[2 * i + 1] = static_cast<float>((-normal.y / s) * p.x + (normal.x / s) * p.y);
        } else {
            out[2 * i] = static_cast<float>(p.x);
            out[2 * i + 1] = static_cast<float>(p.y * (normal.z > 0 ? 1 : -1));
        }
    }
}

// ---- corners and edges ----

TopoMeshEdge triFaceEdge(TopoMeshFace f, int i)
{
    if (f.isNull()) return TopoMeshEdge();
    switch (i) {
    case 0: return f.edge();
    case 1: return f.edge().nextInFace();
    case 2: return f.edge().prevInFace();
    default: return TopoMeshEdge();
    }
}

TopoMeshVertex triFaceVertex(TopoMeshFace f, int i)
{
    TopoMeshEdge e = triFaceEdge(f, i);
    return e.isNull() ? TopoMeshVertex() : e.origin();
}

TopoMeshEdge quadFaceEdge(TopoMeshFace f, int i)
{
    if (f.isNull()) return TopoMeshEdge();
    switch (i) {
    case 0: return f.edge();
    case 1: return f.edge().nextInFace();
    case 2: return f.edge().nextInFace().nextInFace();
    case 3: return f.edge().prevInFace();
    default: return TopoMeshEdge();
    }
}

TopoMeshVertex quadFaceVertex(TopoMeshFace f, int i)
{
    TopoMeshEdge e = quadFaceEdge(f, i);
    return e.isNull() ? TopoMeshVertex() : e.origin();
}

kx::vector<TopoMeshVertex> faceVertices(TopoMeshFace f)
{
    kx::vector<TopoMeshVertex> out;
    for (const TopoMeshEdge& e : loop(f)) out.push_back(e.origin());
    return out;
}

kx::vector<TopoMeshEdge> faceEdges(TopoMeshFace f) { return loop(f); }

TopoMeshEdge faceBoundaryEdge(TopoMeshFace f)
{
    for (const TopoMeshEdge& e : loop(f))
        if (e.twin().isNull()) return e;
    return TopoMeshEdge();
}

TopoMeshVertex faceBoundaryVertex(TopoMeshFace f)
{
    for (const TopoMeshEdge& e : loop(f))
        if (e.origin().onBoundary()) return e.origin();
    return TopoMeshVertex();
}

TopoMeshEdge outgingEdge(TopoMeshVertex v, TopoMeshFace f)
{
    if (v.isNull() || v.edge().isNull()) return TopoMeshEdge();
    for (kxGeom::TopoMeshEdgeVertexIterator it(v); it.valid(); it.next())
        if (it.edge().face() == f) return it.edge();
    return TopoMeshEdge();
}

TopoMeshEdge nextBorderEdge(TopoMeshEdge e)
{
    if (e.isNull()) return e;
    TopoMeshEdge h = e.nextInFace();
    for (int guard = 0; guard < (1 << 20) && !h.twin().isNull(); ++guard) h = h.twin().nextInFace();
    return h;
}

TopoMeshEdge sharedEdge(TopoMeshFace f1, TopoMeshFace f2)
{
    TopoMeshEdge found;
    for (const TopoMeshEdge& e : loop(f1))
        if (!e.twin().isNull() && e.twin().face() == f2) found = e;
    return found.isNull() ? f1.adjacent(f2) : found;
}

kx::vector<TopoMeshEdge> sharedEdges(TopoMeshFace f1, TopoMeshFace f2)
{
    kx::vector<TopoMeshEdge> out;
    for (const TopoMeshEdge& e : loop(f1))
        if (!e.twin().isNull() && e.twin().face() == f2) out.push_back(e);
    return out;
}

TopoMeshEdge sharedVertex(TopoMeshFace f1, TopoMeshFace f2)
{
    for (auto& v : faceVertices(f2)) {
        TopoMeshEdge h = f1.adjacent(v);
        if (!h.isNull()) return h;
    }
    return TopoMeshEdge();
}

TopoMeshVertex quadCornerVertex(TopoMeshFace f, double u, double v)
{
    auto is = [](double x, double y) { return std::fabs(x - y) < 1e-6; };
    if (is(u, 0) && is(v, 0)) return quadFaceVertex(f, 0);
    if (is(u, 1) && is(v, 0)) return quadFaceVertex(f, 1);
    if (is(u, 1) && is(v, 1)) return quadFaceVertex(f, 2);
    if (is(u, 0) && is(v, 1)) return quadFaceVertex(f, 3);
    return TopoMeshVertex();
}

TopoMeshVertex triCornerVertex(TopoMeshFace f, double a, double b, double c)
{
    auto is = [](double x, double y) { return std::fabs(x - y) < 1e-6; };
    if (is(a, 1) && is(b, 0) && is(c, 0)) return triFaceVertex(f, 0);
    if (is(a, 0) && is(b, 1) && is(c, 0)) return triFaceVertex(f, 1);
    if (is(a, 0) && is(b, 0) && is(c, 1)) return triFaceVertex(f, 2);
    return TopoMeshVertex();
}

// ---- normals and angles ----

Vector triFaceNormal(TopoMeshFace f)
{
    const Point p0 = triFaceVertex(f, 0).point(), p1 = triFaceVertex(f, 1).point(), p2 = triFaceVertex(f, 2).point();
    auto small = [](const Vector& v) { return std::fabs(v.x) < 1e-5 && std::fabs(v.y) < 1e-5 && std::fabs(v.z) < 1e-5; };
    Vector n = cross(p1 - p0, p2 - p1);
    if (!small(n)) return n;
    n = cross(p2 - p1, p0 - p2);
    if (!small(n)) return n;
    return cross(p0 - p2, p1 - p0);
}

Vector triFaceNormalNormalized(TopoMeshFace f) { return unitOrZero(triFaceNormal(f)); }

Vector faceNormal(TopoMeshFace f)
{
    kx::vector<TopoMeshVertex> vs = faceVertices(f);
    Vector n;
    for (int i = 0; i < vs.size(); ++i) {
        const Point a = vs[i].point(), b = vs[(i + 1) % vs.size()].point();
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    n.normalize();
    return n;
}

double dihedralAngleInDeg(TopoMeshEdge e)
{
    if (e.isNull() || e.twin().isNull()) return 0;
    const Vector a = triFaceNormalNormalized(e.face()), b = triFaceNormalNormalized(e.twin().face());
    return std::acos(kxLinear::clamp(a * b, -1.0, 1.0)) * (180.0 / 3.141592653589793);
}

double averageEdgeLength(TopoMeshVertex v)
{
    if (v.isNull() || v.edge().isNull()) return 0;
    double sum = 0;
    int n = 0;
    for (kxGeom::TopoMeshEdgeVertexIterator it(v); it.valid(); it.next(), ++n) sum += it.edge().length();
    return n ? sum / n : 0;
}

double averageEdgeLength(TopoMesh& mesh)
{
    double sum = 0;
    int n = 0;
    for (TopoMeshEdge e = mesh.firstEdge(); !e.isNull(); e = e.next(), ++n) sum += e.length();
    return sum / n;
}

// ---- triangulation and edge insertion ----

void initializeEdgeMetadata(TopoMeshEdge e)
{
    if (e.isNull()) return;
    setEdgeVersion(e, true);
    setEdgeFeatureMark(e, 0);
    setEdgeID(e, -1);
    setEdgeSplitLevel(e, 0);
}

void kxGeomTriangulateFace(TopoMesh&, TopoMeshFace, const kx::vector<TopoMeshVertex>&, const kx::vector<Point>& points,
                           kx::vector<int>& triangles)
{
    const int n = points.size();
    kxGeom::BitVector mask(static_cast<size_t>(n) * n);
    if (n >= 3) {
        auto at = [&](int i) { return points[((i % n) + n) % n]; };
        std::vector<Vector> c(n);
        Vector N;
        for (int i = 0; i < n; ++i) {
            const Point p = at(i), q = at(i + 1);
            Vector ci = cross(q - p, at(i - 1) - p);
            c[i] = ci.length() < 1e-10 ? Vector() : ci / ci.length();
            N.x += (p.y - q.y) * (p.z + q.z);
            N.y += (p.z - q.z) * (p.x + q.x);
            N.z += (p.x - q.x) * (p.y + q.y);
        }
        N.normalize();
        for (int i = 0; i < n; ++i) {
            if (c[i].length() < 1e-5) {
                c[i] = N;
                mask.set(static_cast<size_t>((i + 1) % n) * n + (i + n - 1) % n);
            }
        }
        std::vector<bool> reflex(n);
        for (int i = 0; i < n; ++i) reflex[i] = N * c[i] < 0;
        auto unitOr = [&N](const Vector& v) { const double l = v.length(); return l < 1e-10 ? N : v / l; };
        for (int K = 0; K < n; ++K)
            for (int j = 2; j <= n - 2; ++j) {
                const int Q = (K + j) % n;
                const Vector d = unitOrZero(points[Q] - points[K]);
                const Vector oK = unitOrZero(at(K + 1) - points[K]), iK = unitOrZero(at(K - 1) - points[K]);
                const Vector oQ = unitOrZero(at(Q + 1) - points[Q]), iQ = unitOrZero(at(Q - 1) - points[Q]);
                const Vector a1 = unitOr(cross(oK, d)), a2 = unitOr(cross(d, iK));
                const Vector b1 = unitOr(cross(oQ, -d)), b2 = unitOr(cross(-d, iQ));
                auto rejected = [](bool isReflex, const Vector& x1, const Vector& x2, const Vector& cc) {
                    if (!isReflex) return x1 * cc < 0 || x2 * cc < 0;
                    return x1 * cc > 0 && x2 * cc > 0;
                };
                if (rejected(reflex[K], a1, a2, c[K]) || rejected(reflex[Q], b1, b2, c[Q])) mask.set(static_cast<size_t>(K) * n + Q);
            }
    }
    kxGeom::triangulatePolygon(points, triangles, &mask, nullptr);
}

void sornaTriangulateFace(TopoMesh& mesh, TopoMeshFace f, const kx::vector<TopoMeshVertex>& vertices,
                          const kx::vector<Point>& points, kx::vector<int>& triangles)
{
    triangles.clear();
    kxGeomTriangulateFace(mesh, f, vertices, points, triangles);
}

kx::vector<TopoMeshEdge> triangulatePolygon(TopoMesh& mesh, TopoMeshFace f)
{
    kx::vector<TopoMeshEdge> created;
    kx::vector<TopoMeshVertex> vs = faceVertices(f);
    if (vs.size() <= 3) return created;
    created.reserve(2 * vs.size());
    kx::vector<Point> pts;
    for (auto& v : vs) pts.push_back(v.point());
    kx::vector<int> tri;
    kxGeomTriangulateFace(mesh, f, vs, pts, tri);
    for (int t = 0; t + 2 < tri.size(); t += 3)
        for (int j = 0; j < 3; ++j) {
            const int before = mesh.numEdges();
            const int i0 = tri[t + j], i1 = tri[t + (j + 1) % 3];
            if (i0 < 0 || i0 >= vs.size() || i1 < 0 || i1 >= vs.size()) continue;
            TopoMeshEdge e = addEdge(mesh, vs[i0], vs[i1]);
            if (!e.isNull() && mesh.numEdges() == before + 2) created.push_back(e);
        }
    return created;
}

TopoMeshEdge triangulateQuad(TopoMesh& mesh, TopoMeshFace f)
{
    kx::vector<TopoMeshVertex> v = faceVertices(f);
    if (v.size() != 4) return TopoMeshEdge();
    const bool d02 = !mesh.findEdge(v[0], v[2]).isNull();
    const bool d13 = !mesh.findEdge(v[1], v[3]).isNull();
    if (d02 && d13) return TopoMeshEdge();
    if (d02) return mesh.subdivideFace(f, v[1], v[3]);
    if (d13) return mesh.subdivideFace(f, v[0], v[2]);
    triangulatePolygon(mesh, f);
    for (auto pair : {std::make_pair(0, 2), std::make_pair(2, 0), std::make_pair(1, 3), std::make_pair(3, 1)}) {
        TopoMeshEdge e = mesh.findEdge(v[pair.first], v[pair.second]);
        if (!e.isNull()) return e;
    }
    return TopoMeshEdge();
}

void triangulate(TopoMesh& mesh, kx::vector<TopoMeshEdge>& edges)
{
    for (TopoMeshFace f = mesh.firstFace(); !f.isNull(); f = f.next()) {
        const int n = f.numVertices();
        if (n <= 3) continue;
        if (n == 4) {
            TopoMeshEdge e = triangulateQuad(mesh, f);
            if (!e.isNull()) edges.push_back(e);
        } else {
            for (auto& e : triangulatePolygon(mesh, f)) edges.push_back(e);
        }
    }
    for (TopoMeshFace f = mesh.firstFace(); !f.isNull(); f = f.next())
        if (f.numVertices() > 3)
            for (auto& e : triangulatePolygon(mesh, f)) edges.push_back(e);
    for (TopoMeshFace f = mesh.firstFace(); !f.isNull(); f = f.next())
        for (int guard = 0; f.numVertices() > 3 && guard < (1 << 20); ++guard) {
            TopoMeshEdge e0 = f.edge();
            TopoMeshEdge cut = mesh.splitFace(e0, e0.nextInFace().nextInFace());
            if (cut.isNull()) break;
            edges.push_back(e0.prevInFace());
        }
}

bool isFlipped(const Point& a, const Point& b, const Point& c, const Point& d)
{
    if ((b - a).lengthSquared() < 1e-10 || (c - a).lengthSquared() < 1e-10 || (d - a).lengthSquared() < 1e-10) return false;
    const Vector u = unitOrZero(b - a), w = unitOrZero(c - a), z = unitOrZero(d - a);
    const Normal n1(cross(u, w)), n2(cross(z, u));
    return n1.valid && n2.valid && n1 * n2 < 0.5;
}

bool isEdgeReversed(TopoMesh& mesh, TopoMeshEdge e)
{
    if (e.isNull() || e.twin().isNull()) return false;
    const Point p0 = e.origin().point(), p1 = e.dest().point();
    const Point p2 = e.prevInFace().origin().point(), p3 = e.twin().prevInFace().origin().point();
    if (isFlipped(p2, p3, p1, p0)) return false;
    if (!mesh.findEdge(e.prevInFace().origin(), e.twin().prevInFace().origin()).isNull()) return false;
    auto m = [](const Point& x, const Point& y, const Point& z) { const Point t[3] = {x, y, z}; return cosSmallestAngle(t); };
    const double before = std::max(m(p0, p1, p2), m(p0, p1, p3));
    const double after = std::max(m(p0, p3, p2), m(p1, p2, p3));
    return after + 1e-5 < before;
}

bool triangulateConvexPolygon(TopoMesh& mesh, TopoMeshFace f, kx::vector<TopoMeshEdge>& edges)
{
    if (f.isNull() || f.numVertices() <= 3) return true;
    edges.clear();
    edges = triangulatePolygon(mesh, f);
    auto bothTriangles = [](TopoMeshEdge e, const char* caseA, const char* caseB) {
        if (e.face().numVertices() != 3) { RetopoLog::logInfo("%s", caseA); return false; }
        if (e.twin().isNull() || e.twin().face().numVertices() != 3) { RetopoLog::logInfo("%s", caseB); return false; }
        return true;
    };
    kx::vector<TopoMeshEdge> work;
    for (auto& e : edges) {
        if (!bothTriangles(e, "TriangulateConvexPolygon::Invalid case 0!\n", "TriangulateConvexPolygon::Invalid case 1!\n")) return false;
        setEdgeID(e, 1);
        if (isEdgeReversed(mesh, e)) work.push_back(e);
    }
    for (int i = 0; i < work.size() && i < (1 << 20); ++i) {
        TopoMeshEdge q = work[i];
        if (!bothTriangles(q, "TriangulateConvexPolygon::Invalid case 2!\n", "TriangulateConvexPolygon::Invalid case 3!\n")) return false;
        if (!isEdgeReversed(mesh, q)) continue;
        if (!mesh.swapEdge(q)) continue;
        for (TopoMeshEdge h : {q.prevInFace(), q.nextInFace(), q.twin().prevInFace(), q.twin().nextInFace()})
            if (!h.twin().isNull() && getEdgeID(h) == 1 && isEdgeReversed(mesh, h)) work.push_back(h);
    }
    for (auto& e : edges) setEdgeID(e, -1);
    return true;
}

TopoMeshEdge addEdge(TopoMesh& mesh, TopoMeshVertex a, TopoMeshVertex b)
{
    if (a.isNull() || b.isNull() || a == b) return TopoMeshEdge();
    TopoMeshEdge found = mesh.findEdge(a, b);
    if (found.isNull()) found = mesh.findEdge(b, a);
    if (!found.isNull()) return found;
    if (a.edge().isNull()) return TopoMeshEdge();
    kx::vector<TopoMeshFace> candidates;
    kxGeom::TopoMeshEdgeVertexIterator it(a);
    if (a.onBoundary()) it.resetFirstEdge();
    for (; it.valid(); it.next()) {
        TopoMeshFace f = it.edge().face();
        if (!f.adjacent(b).isNull() && f.numVertices() > 3) candidates.push_back(f);
    }
    if (candidates.empty()) return TopoMeshEdge();
    TopoMeshFace chosen;
    if (candidates.size() == 1) {
        chosen = candidates[0];
    } else {
        for (auto& F : candidates) {
            const Vector N = faceNormal(F);
            const Vector d = unitOrZero(b.point() - a.point());
            auto unitOr = [&N](const Vector& v) { const double l = v.length(); return l < 1e-10 ? N : v / l; };
            auto rejectedAt = [&](TopoMeshVertex x, const Vector& dir) {
                TopoMeshEdge ex = F.adjacent(x);
                const Vector o = ex.dest().point() - x.point(), in = ex.prevInFace().origin().point() - x.point();
                const Vector nx = unitOr(cross(o, in));
                const Vector x1 = unitOr(cross(o, dir)), x2 = unitOr(cross(dir, in));
                if (nx * N >= 0) return x1 * nx < 0 || x2 * nx < 0;
                return x1 * nx > 0 || x2 * nx > 0;
            };
            if (rejectedAt(a, d) || rejectedAt(b, -d)) continue;
            chosen = F;
            break;
        }
        if (chosen.isNull()) return TopoMeshEdge();
    }
    TopoMeshEdge e = mesh.subdivideFace(chosen, a, b);
    if (!e.isNull()) initializeEdgeMetadata(e);
    return e;
}

// ---- collections, borders, output ----

void enumerateCollectionFaces(TopoMesh& mesh, TopoMeshFace seed, kx::vector<TopoMeshFace>& list)
{
    for (TopoMeshFace f = mesh.firstFace(); !f.isNull(); f = f.next()) setFaceMark(f, false);
    if (seed.isNull()) return;
    std::deque<TopoMeshFace> queue{seed};
    setFaceMark(seed, true);
    list.push_back(seed);
    while (!queue.empty()) {
        TopoMeshFace f = queue.front();
        queue.pop_front();
        for (const TopoMeshEdge& e : loop(f)) {
            if (e.twin().isNull()) continue;
            TopoMeshFace g = e.twin().face();
            if (getFaceMark(g)) continue;
            setFaceMark(g, true);
            queue.push_back(g);
            list.push_back(g);
        }
    }
}

void traceBorder(TopoMeshEdge e0, kx::vector<TopoMeshEdge>& list)
{
    if (e0.isNull() || !e0.twin().isNull()) return;
    list.clear();
    list.push_back(e0);
    for (int step = 0; step < 100; ++step) {
        TopoMeshEdge n = nextBorderEdge(list.back());
        if (n.isNull() || n == e0) break;
        list.push_back(n);
    }
}

bool writeOutObjFile(TopoMesh& mesh, const char* path)
{
    FILE* f = path ? std::fopen(path, "w") : nullptr;
    if (!f) return false;
    std::fprintf(f, "#Wavefront .OBJ format\n# Saved by tess OBJ code.\n\ng\n");
    std::map<TopoMeshVertex, int> number;
    int k = 0;
    for (TopoMeshVertex v = mesh.firstVertex(); !v.isNull(); v = v.next()) {
        std::fprintf(f, "v %f %f %f\n", v.point().x, v.point().y, v.point().z);
        number[v] = k++;
    }
    std::fprintf(f, "# %d vertices.\n\n", mesh.numVertices());
    for (TopoMeshFace face = mesh.firstFace(); !face.isNull(); face = face.next()) {
        std::fprintf(f, "f ");
        for (auto& v : faceVertices(face)) std::fprintf(f, "%d ", number[v] + 1);
        std::fprintf(f, "\n");
    }
    std::fclose(f);
    return true;
}

// ---- predicates ----

bool isValidVertex(TopoMeshVertex v) { return v.onBoundary() || v.valence() > 2; }
bool isValidEdge(TopoMeshEdge e, double minLength) { return !(e.length() < minLength); }

bool isValidTriangleFace(const Vector& a, const Vector& b, const Vector& c, double minSlack, double maxCos)
{
    const double la = a.length(), lb = b.length(), lc = c.length();
    if (minSlack > la + lb - lc || minSlack > lc + (lb - la) || minSlack > lc - (lb - la)) return false;
    const Vector ua = unitOrZero(a), ub = unitOrZero(b), uc = unitOrZero(c);
    for (double d : {ua * ub, ub * uc, ua * uc})
        if (d < -maxCos || d > maxCos) return false;
    return true;
}

bool isValidTriangleFace(TopoMeshFace f, double minSlack, double maxCos)
{
    if (f.numVertices() != 3) return true;
    const Point p0 = triFaceVertex(f, 0).point(), p1 = triFaceVertex(f, 1).point(), p2 = triFaceVertex(f, 2).point();
    return isValidTriangleFace(p1 - p0, p2 - p1, p0 - p2, minSlack, maxCos);
}

bool isVertexFacesFlipped(TopoMeshVertex v)
{
    kx::vector<TopoMeshVertex> ring;
    kx::vector<TopoMeshEdge> spokes;
    getOneRing(v, ring, spokes);
    const int m = ring.size();
    if (m == 0) return false;
    const bool boundary = v.onBoundary();
    const Normal normal = vertexNormal(v);
    const Point p = v.point();
    if (normal.valid) {
        for (int i = 0; i < (boundary ? m - 1 : m); ++i) {
            const Vector a = ring[i].point() - p, b = ring[(i + 1) % m].point() - p;
            if (a.lengthSquared() < 1e-10 || b.lengthSquared() < 1e-10) continue;
            const Vector c = cross(unitOrZero(a), unitOrZero(b));
            if (c.lengthSquared() < 1e-10) continue;
            if (normal * unitOrZero(c) < -0.8) return true;
        }
        return false;
    }
    for (int i = boundary ? 1 : 0; i < (boundary ? m - 1 : m); ++i) {
        const Vector a = ring[i].point() - p, b = ring[(i + 1) % m].point() - p, q = ring[(i + m - 1) % m].point() - p;
        if (a.lengthSquared() < 1e-10 || b.lengthSquared() < 1e-10 || q.lengthSquared() < 1e-10) continue;
        const Vector c1 = cross(unitOrZero(a), unitOrZero(b)), c2 = cross(unitOrZero(q), unitOrZero(a));
        if (c1.lengthSquared() < 1e-10 || c2.lengthSquared() < 1e-10) continue;
        if (unitOrZero(c1) * unitOrZero(c2) < -0.8) return true;
    }
    return false;
}

// ---- vertex-origin registry ----

namespace {
bool g_bIsEnableVertexOriginInfo = false;

Retopo::VertexOriginList* originList(TopoMeshVertex v)
{
    if (v.isNull() || v.data(10).kind() != kxGeom::BlindData::Pointer) return nullptr;
    return static_cast<Retopo::VertexOriginList*>(getVertexOrigin(v));
}

// Replaces v's list (freeing the one it had) by a list of one entry.
void attachSingle(TopoMeshVertex v, const Retopo::VertexOrigin& o)
{
    delete originList(v);
    auto* list = new Retopo::VertexOriginList();
    list->push_back(o);
    setVertexOrigin(v, list);
}

Retopo::VertexOrigin blend(const Retopo::VertexOrigin& a, const Retopo::VertexOrigin& b, double t)
{
    Retopo::VertexOrigin r;
    r.face = a.face;
    r.u = a.u * (1 - t) + b.u * t;
    r.v = a.v * (1 - t) + b.v * t;
    r.x = a.x * (1 - t) + b.x * t;
    r.y = a.y * (1 - t) + b.y * t;
    r.z = a.z * (1 - t) + b.z * t;
    r.marked = false;
    return r;
}

Retopo::VertexOrigin entry(int face, const Vector& uv, const Point& p)
{
    Retopo::VertexOrigin r;
    r.face = face;
    r.u = uv.x;
    r.v = uv.y;
    r.x = p.x;
    r.y = p.y;
    r.z = p.z;
    return r;
}

const Retopo::VertexOrigin* entryFor(TopoMeshVertex from, int faceIndex)
{
    Retopo::VertexOriginList* list = originList(from);
    if (!list) return nullptr;
    for (const auto& o : *list)
        if (o.face == faceIndex) return &o;
    return nullptr;
}
} // namespace

void enableVertexOriginInfo() { g_bIsEnableVertexOriginInfo = true; }
void disableVertexOriginInfo() { g_bIsEnableVertexOriginInfo = false; }
bool isVertexOriginInfoEnabled() { return g_bIsEnableVertexOriginInfo; }

void registerVertexOriginInfo(TopoMeshVertex v, TopoMeshVertex a, TopoMeshVertex b)
{
    if (!g_bIsEnableVertexOriginInfo) return;
    if (!originList(a) || !originList(b)) return;
    delete originList(v); // the new list replaces whatever v carried
    setVertexOrigin(v, nullptr);
    setVertexOrigin(v, a, b);
}

void registerVertexOriginInfo(TopoMeshVertex v, int faceIndex, const Vector& uv, const Point& position)
{
    if (!g_bIsEnableVertexOriginInfo) return;
    attachSingle(v, entry(faceIndex, uv, position));
}

void registerVertexOriginInfo(TopoMeshVertex v, TopoMeshVertex from, int faceIndex, const Vector& uv, const Point& position, double t)
{
    if (!g_bIsEnableVertexOriginInfo) return;
    const Retopo::VertexOrigin* src = entryFor(from, faceIndex);
    if (!src) return;
    attachSingle(v, blend(*src, entry(faceIndex, uv, position), t));
}

void registerVertexOriginInfo(TopoMeshVertex v, int faceIndex, const Vector& uv, const Point& position, TopoMeshVertex from, double t)
{
    if (!g_bIsEnableVertexOriginInfo) return;
    const Retopo::VertexOrigin* src = entryFor(from, faceIndex);
    if (!src) return;
    attachSingle(v, blend(entry(faceIndex, uv, position), *src, t));
}

void registerVertexOriginInfo(TopoMeshVertex v, int faceIndex, const Vector& uv1, const Point& position1, const Vector& uv2,
                              const Point& position2, double t)
{
    if (!g_bIsEnableVertexOriginInfo) return;
    attachSingle(v, blend(entry(faceIndex, uv1, position1), entry(faceIndex, uv2, position2), t));
}

namespace tess {

TopoMeshVertex subdivideEdge(TopoMesh& mesh, TopoMeshEdge e, Point p)
{
    if (e.isNull()) return TopoMeshVertex();
    TopoMeshVertex a = e.origin(), b = e.dest();
    const bool version = getEdgeVersion(e);
    const int feature = getEdgeFeatureMark(e);
    TopoMeshVertex w = mesh.subdivideEdge(e, p);
    if (w.isNull()) return w;
    setVertexSizeMax(w, (getVertexSizeMax(a) + getVertexSizeMax(b)) / 2);
    setVertexSizeMin(w, (getVertexSizeMin(a) + getVertexSizeMin(b)) / 2);
    for (TopoMeshEdge piece : {e, e.nextInFace()}) {
        setEdgeVersion(piece, version);
        setEdgeFeatureMark(piece, feature);
        setEdgeID(piece, -1);
    }
    registerVertexOriginInfo(w, a, b);
    return w;
}

int MeshCut::split(kx::set<TopoMeshEdge>& edges)
{
    size_t size = edges.size();
    for (int guard = 0; guard < (1 << 20); ++guard) {
        for (auto it = edges.begin(); it != edges.end();) {
            auto following = std::next(it);
            TopoMeshEdge e = *it;
            if (!e.twin().isNull()) splitEdge(edges, e);
            if (e.twin().isNull()) edges.erase(it);
            it = following;
        }
        if (edges.size() >= size) break;
        size = edges.size();
    }
    return static_cast<int>(edges.size());
}

void MeshCut::splitEdge(kx::set<TopoMeshEdge>& edges, TopoMeshEdge e)
{
    if (e.isNull() || e.twin().isNull()) return;
    TopoMeshEdge p = e.prevInFace(), q = e.twin().prevInFace();
    TopoMeshVertex s = e.origin(), w = e.dest();
    const bool sb = s.onBoundary(), wb = w.onBoundary();
    if (sb && wb) {
        m_mesh->splitEdge(e);
    } else if (sb) {
        m_mesh->splitVertex(s, e);
        m_cut.push_back(p.nextInFace());
        m_cut.push_back(q.nextInFace());
    } else if (wb) {
        m_mesh->splitVertex(w, e.twin());
        m_cut.push_back(p.nextInFace());
        m_cut.push_back(q.nextInFace());
    } else {
        TopoMeshEdge f = findAdjacentSplittable(edges, e);
        if (f.isNull()) return;
        TopoMeshEdge c = f.prevInFace(), d = f.twin().prevInFace();
        if (f.origin() == w) m_mesh->splitVertex(e, f);
        else m_mesh->splitVertex(f, e);
        for (TopoMeshEdge h : {p, q, c, d}) m_cut.push_back(h.nextInFace());
    }
}

TopoMeshEdge MeshCut::findAdjacentSplittable(kx::set<TopoMeshEdge>& edges, TopoMeshEdge e)
{
    TopoMeshVertex s = e.origin(), w = e.dest();
    for (kxGeom::TopoMeshEdgeVertexIterator it(s); it.valid(); it.next()) {
        TopoMeshEdge h = it.edge();
        if (h == e || h.twin().isNull()) continue;
        if (!h.dest().onBoundary() && edges.count(h)) return h.twin();
    }
    for (kxGeom::TopoMeshEdgeVertexIterator it(w); it.valid(); it.next()) {
        TopoMeshEdge h = it.edge();
        if (h.twin().isNull() || h == e.twin()) continue;
        if (!h.dest().onBoundary() && edges.count(h)) return h;
    }
    return TopoMeshEdge();
}

void splitEdges(TopoMesh& mesh, const kx::vector<TopoMeshEdge>& edges, kx::list<TopoMeshEdge>& cutEdges)
{
    kx::set<TopoMeshEdge> set(edges.begin(), edges.end());
    MeshCut cut(&mesh);
    cut.split(set);
    cutEdges = cut.cutList();
}

} // namespace tess
