#include <cfloat>
#include <cmath>

#include "retopology/include/Tess/FeatureLineMeshOperation.h"

using kxLinear::Point;
using kxLinear::Vector;

namespace cc {

namespace {

bool isCorner(TopoMeshFace f, TopoMeshVertex v) { return !f.isNull() && !v.isNull() && !f.adjacent(v).isNull(); }

bool onFace(const TopoPoint& p, TopoMeshFace f) { return p.type == TopoPoint::OnFace && getFace(p) == f; }

TopoMeshVertex splitAt(TopoMesh& mesh, TopoMeshEdge e, double t)
{
    if (!std::isfinite(t))
        return TopoMeshVertex();
    Point A = e.origin().point(), B = e.dest().point();
    return tess::subdivideEdge(mesh, e, A + (B - A) * t);
}

TopoMeshVertex cornerVertex(TopoMeshEdge corner) { return corner.isNull() ? TopoMeshVertex() : corner.origin(); }

} // namespace

TopoMeshVertex subdivideEdgeAccordingToProjection(TopoMesh& mesh, TopoMeshEdge e, Point p)
{
    if (e.isNull())
        return TopoMeshVertex();
    double u = 0, dist = 0;
    projectPointToLine(p, e.origin().point(), e.dest().point(), u, dist);
    if (!(u > 0 && u < 1))
        return TopoMeshVertex();
    return splitAt(mesh, e, u);
}

TopoMeshVertex subdivideEdgeAccordingToIntersection(TopoMesh& mesh, TopoMeshEdge e, Point P, Point Q)
{
    if (e.isNull())
        return TopoMeshVertex();
    return splitAt(mesh, e, intersectParameter(e.origin().point(), e.dest().point(), P, Q));
}

TopoMeshVertex findBoundaryTopoPoint(TopoMesh* mesh, TopoMeshFace face, Point p)
{
    if (!mesh || face.isNull())
        return TopoMeshVertex();
    TopoMeshEdge e = faceBoundaryEdge(face);
    if (e.isNull())
        return faceBoundaryVertex(face);
    TopoMeshVertex v = subdivideEdgeAccordingToProjection(*mesh, e, p);
    if (!v.isNull())
        return v;
    return (e.dest().point() - p).length() < (e.origin().point() - p).length() ? e.dest() : e.origin();
}

TopoMeshVertex findTheCrossTopoPointAtFaceBorder(TopoMesh& mesh, const kx::vector<TopoPoint>& points, int n, int i,
                                                 int& next)
{
    n = std::min(n, int(points.size()));
    next = i + 1;
    if (i < 0 || i >= n)
        return TopoMeshVertex();
    TopoMeshFace F = getFace(points[i]);
    while (next < n && onFace(points[next], F))
        ++next;
    if (next >= n || F.isNull())
        return TopoMeshVertex();
    const TopoPoint& q = points[next];
    if (q.type == TopoPoint::OnVertex)
        return isCorner(F, q.vertex) ? q.vertex : TopoMeshVertex();
    TopoMeshFace G = getFace(q);
    const Point P = points[next - 1].position, Q = q.position;
    kx::vector<TopoMeshEdge> shared = sharedEdges(F, G);
    if (shared.empty())
        return cornerVertex(sharedVertex(F, G));
    for (TopoMeshEdge e : shared) {
        TopoMeshVertex A = e.origin(), B = e.dest();
        double t = intersectParameter(A.point(), B.point(), P, Q);
        if (std::fabs(t) < 1e-6)
            return A;
        if (std::fabs(t - 1) < 1e-6)
            return B;
        if (t >= 0 && t <= 1)
            return splitAt(mesh, e, t);
    }
    float best = FLT_MAX;
    TopoMeshVertex nearest;
    for (TopoMeshEdge e : shared)
        for (TopoMeshVertex v : {e.origin(), e.dest()}) {
            double t = 0, dist = 0;
            projectPointToLine(v.point(), P, Q, t, dist);
            if (float(dist) < best) {
                best = float(dist);
                nearest = v;
            }
        }
    return nearest;
}

TopoMeshVertex findThePrevTopoPointAtFaceBorder(TopoMesh&, const kx::vector<TopoPoint>& points, int i, TopoMeshVertex stop)
{
    if (i < 0 || i >= int(points.size()) || stop.isNull())
        return TopoMeshVertex();
    TopoMeshFace F = getFace(points[i]);
    if (F.isNull())
        return TopoMeshVertex();
    TopoMeshEdge e = outgingEdge(stop, F);
    if (e.isNull())
        return TopoMeshVertex();
    TopoMeshEdge h = e.nextInFace().nextInFace();
    if (F.numVertices() == 4)
        return h.origin();
    const Point p = points[i].position;
    TopoMeshVertex a = h.origin(), b = h.nextInFace().origin();
    return (b.point() - p).length() < (a.point() - p).length() ? b : a;
}

TopoMeshVertex findTheNextTopoPointAtFaceBorder(TopoMesh&, const kx::vector<TopoPoint>& points, int i, TopoMeshVertex start)
{
    const int n = int(points.size());
    if (i < 0 || i >= n || start.isNull())
        return TopoMeshVertex();
    const TopoPoint& p = points[i];
    if (p.type == TopoPoint::OnFace) {
        TopoMeshFace F = getFace(p);
        TopoMeshEdge e = F.isNull() ? TopoMeshEdge() : outgingEdge(start, F);
        if (e.isNull())
            return TopoMeshVertex();
        TopoMeshEdge h = e.nextInFace().nextInFace();
        if (F.numVertices() == 3)
            return h.origin();
        const Point last = points[n - 1].position;
        TopoMeshVertex a = h.origin(), b = h.nextInFace().origin();
        return (b.point() - last).length() < (a.point() - last).length() ? b : a;
    }
    if (p.type != TopoPoint::OnVertex)
        return TopoMeshVertex();
    if (i == n - 1)
        return p.vertex;
    TopoMeshFace L = getFace(points[n - 1]);
    if (L.isNull() || p.vertex.isNull())
        return TopoMeshVertex();
    TopoMeshEdge e = outgingEdge(p.vertex, L);
    if (e.isNull())
        return TopoMeshVertex();
    float best = FLT_MAX;
    TopoMeshVertex nearest;
    for (TopoMeshVertex c : faceVertices(L)) {
        if (c == p.vertex || c == e.nextInFace().origin() || c == e.prevInFace().origin())
            continue;
        float d = float((c.point() - p.vertex.point()).length());
        if (d < best) {
            best = d;
            nearest = c;
        }
    }
    return nearest;
}

TopoMeshVertex backtraceTheFinalInsertedVertex(TopoMesh& mesh, const kx::vector<TopoPoint>& points, int n, bool, int& k)
{
    k = -1;
    n = std::min(n, int(points.size()));
    if (n < 1)
        return TopoMeshVertex();
    const TopoPoint& f = points[0];
    const TopoPoint& l = points[n - 1];
    if (f.type == TopoPoint::OnVertex && l.type == TopoPoint::OnVertex) {
        if (!f.vertex.isNull() && f.vertex == l.vertex) {
            k = n - 1;
            return l.vertex;
        }
        return TopoMeshVertex();
    }
    if (f.type != TopoPoint::OnFace)
        return TopoMeshVertex();
    TopoMeshFace F0 = getFace(f);
    if (l.type == TopoPoint::OnVertex) {
        if (!isCorner(F0, l.vertex) || n <= 2)
            return TopoMeshVertex();
        for (int j = 0; j < n - 1; ++j)
            if (!onFace(points[j], F0)) {
                k = n - 1;
                return l.vertex;
            }
        return TopoMeshVertex();
    }
    if (!onFace(l, F0))
        return TopoMeshVertex();
    int u = n - 1;
    while (u >= 0 && onFace(points[u], F0))
        --u;
    if (u < 0)
        return TopoMeshVertex();
    k = u;
    const TopoPoint& pu = points[u];
    if (pu.type == TopoPoint::OnVertex)
        return pu.vertex;
    TopoMeshFace G = getFace(pu);
    const Point P = points[k + 1 >= n ? 0 : k + 1].position, Q = pu.position;
    TopoMeshEdge taken;
    for (TopoMeshEdge e : sharedEdges(G, F0)) {
        double t = intersectParameter(e.origin().point(), e.dest().point(), P, Q);
        if (std::fabs(t) < 1e-6)
            return e.origin();
        if (std::fabs(t - 1) < 1e-6)
            return e.dest();
        if (t >= 0 && t <= 1) {
            taken = e;
            break;
        }
    }
    if (!taken.isNull()) {
        if (taken.face() == G && !taken.twin().isNull())
            taken = taken.twin();
        return subdivideEdgeAccordingToIntersection(mesh, taken, P, Q);
    }
    return cornerVertex(sharedVertex(F0, G));
}

int findTheFirstTopoPointAtFace(TopoMesh&, const kx::vector<TopoPoint>& points, int from, TopoMeshFace face)
{
    for (int i = std::max(from, 0); i < int(points.size()); ++i) {
        const TopoPoint& p = points[i];
        if (onFace(p, face) || (p.type == TopoPoint::OnVertex && isCorner(face, p.vertex)))
            return i;
    }
    return -1;
}

bool closeFirstSegment(TopoMesh& mesh, const kx::vector<TopoPoint>& points, int& n, bool closed,
                       kx::vector<int>& indices, TopoMeshVertex& start)
{
    int k = -1;
    TopoMeshVertex t = backtraceTheFinalInsertedVertex(mesh, points, n, closed, k);
    if (t.isNull() || k < 0)
        return false;
    kx::vector<int> tail;
    for (int j = k + 1; j < n; ++j)
        tail.push_back(j);
    indices.insert(indices.begin(), tail.begin(), tail.end());
    n = k + 1;
    start = t;
    return true;
}

void cutMeshAlongIsolatedCurve(TopoMesh* mesh, kx::vector<TopoPoint>& points, bool closed, CCParameter param,
                               kx::list<TopoMeshEdge>& edges)
{
    if (!mesh || points.size() < 2)
        return;
    TopoMesh& m = *mesh;
    int n = int(points.size());
    kx::map<TopoMeshFace, kx::vector<LineSeg>> segments;
    TopoMeshVertex pending, closing;
    int i = 0;
    while (i < n) {
        int h = i + 1;
        kx::vector<int> indices;
        indices.reserve(8);
        TopoMeshFace face;
        TopoMeshVertex start, stop;
        int endKind = 0;
        bool stopOnBoundary = false;
        bool dropAndContinue = false;

        // The run of face points from `from`, its exit, or a boundary end.
        auto faceRun = [&](int from) {
            face = getFace(points[from]);
            stop = findTheCrossTopoPointAtFaceBorder(m, points, n, from, h);
            for (int k = from; k < h && k < n; ++k)
                indices.push_back(k);
            if (stop.isNull()) {
                int endIdx = (from < h - 1 && h <= n) ? h - 1 : from;
                TopoMeshVertex b = findBoundaryTopoPoint(mesh, face, points[endIdx].position);
                if (!b.isNull()) {
                    stop = b;
                    stopOnBoundary = true;
                } else if (h < n) {
                    dropAndContinue = true;
                }
            }
        };

        const TopoPoint& P = points[i];
        if (P.type == TopoPoint::OnFace) {
            faceRun(i);
        } else {
            TopoMeshVertex v = P.vertex;
            if (h >= n) {
                pending = TopoMeshVertex();
                break;
            }
            const TopoPoint& Q = points[h];
            if (Q.type == TopoPoint::OnFace) {
                start = v;
                if (!isCorner(getFace(Q), v))
                    dropAndContinue = true;
                else
                    faceRun(h);
            } else {
                TopoMeshVertex w = Q.vertex;
                TopoMeshEdge vw = v.isNull() || w.isNull() ? TopoMeshEdge() : m.findEdge(v, w);
                if (w == v || vw.isNull()) {
                    dropAndContinue = true;
                } else {
                    start = v;
                    stop = w;
                    if (vw.origin() != v && !vw.twin().isNull())
                        vw = vw.twin();
                    face = vw.face();
                }
            }
        }
        if (dropAndContinue) {
            pending = TopoMeshVertex();
            i = h;
            continue;
        }
        if (i == 0 && closeFirstSegment(m, points, n, closed, indices, start))
            closing = start;
        if (start.isNull())
            start = pending;
        int startKind = 0;
        if (!start.isNull() && stop.isNull()) {
            if (!closing.isNull()) {
                stop = closing;
                endKind = 0;
            } else {
                stop = findTheNextTopoPointAtFaceBorder(m, points, i, start);
                if (stop.isNull())
                    stop = start;
                endKind = 1;
            }
        } else if (start.isNull() && !stop.isNull()) {
            start = findThePrevTopoPointAtFaceBorder(m, points, i, stop);
            TopoMeshVertex b = findBoundaryTopoPoint(mesh, face, points[i].position);
            if (!b.isNull())
                start = b;
            else
                startKind = 1;
        } else if (start.isNull() && stop.isNull()) {
            pending = TopoMeshVertex();
            i = h;
            continue;
        }
        if (start != stop && !face.isNull() && isCorner(face, start) && isCorner(face, stop))
            segments[face].push_back(LineSeg(&points, start, stop, indices, startKind, endKind, closed, i == 0));
        pending = stopOnBoundary ? TopoMeshVertex() : stop;
        i = h;
    }

    kx::list<TopoMeshEdge> local;
    for (auto& entry : segments) {
        if (entry.second.size() == 1) {
            scoreFaceWithOneLineSeg(m, param, entry.first, entry.second, local);
        } else {
            kx::vector<kx::list<TopoMeshEdge>> lists(entry.second.size());
            scoreFaceWithLineSegs(m, param, entry.first, entry.second, lists);
            for (auto& l : lists)
                local.insert(local.end(), l.begin(), l.end());
        }
    }
    if (param.splitEdges) {
        kx::vector<TopoMeshEdge> cut(local.begin(), local.end());
        kx::list<TopoMeshEdge> split;
        tess::splitEdges(m, cut, split);
        edges.insert(edges.end(), split.begin(), split.end());
    } else {
        edges.insert(edges.end(), local.begin(), local.end());
    }
}

} // namespace cc
