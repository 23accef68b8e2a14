#include <cmath>

#include "retopology/include/Tess/FeatureLineMeshOperation.h"
#include "retopology/include/UtilMetadata.h"

using kxLinear::Point;
using kxLinear::Vector;

namespace cc {

LineSeg::LineSeg(kx::vector<TopoPoint>* pts, TopoMeshVertex start, TopoMeshVertex stop, kx::vector<int>& idx, int sk,
                 int ek, bool cl, bool ending)
    : points(pts), startVertex(start), stopVertex(stop), indices(idx), startKind(sk), endKind(ek), closed(cl),
      endingSection(ending)
{
}

namespace {

void averageSizes(TopoMeshVertex v, TopoMeshVertex a, TopoMeshVertex b)
{
    setVertexSizeMax(v, (getVertexSizeMax(a) + getVertexSizeMax(b)) / 2);
    setVertexSizeMin(v, (getVertexSizeMin(a) + getVertexSizeMin(b)) / 2);
}

// Splits e at p; e then ends at the new vertex and its next half-edge runs on to the
// old end. Sizes are averaged and the edge flags carried to the new piece; the origin
// is left to the caller.
TopoMeshVertex splitPiece(TopoMesh& mesh, TopoMeshEdge e, const Point& p)
{
    TopoMeshVertex a = e.origin(), b = e.dest();
    const bool version = getEdgeVersion(e);
    const int feature = getEdgeFeatureMark(e);
    TopoMeshVertex w = mesh.subdivideEdge(e, p);
    if (w.isNull())
        return w;
    averageSizes(w, a, b);
    for (TopoMeshEdge piece : {e, e.nextInFace()}) {
        setEdgeVersion(piece, version);
        setEdgeFeatureMark(piece, feature);
        setEdgeID(piece, -1);
    }
    return w;
}

TopoMeshEdge orientFrom(TopoMeshEdge e, TopoMeshVertex from)
{
    if (!e.isNull() && e.origin() != from && !e.twin().isNull())
        return e.twin();
    return e;
}

bool validIndex(const kx::vector<TopoPoint>& points, int i) { return i >= 0 && i < int(points.size()); }

Vector originUV(const TopoPoint& p) { return Vector(p.originU, p.originV, 0.0); }

void registerBetweenPoints(TopoMeshVertex vertex, const kx::vector<TopoPoint>& points, int k, int c, double t)
{
    const TopoPoint& a = points[k];
    const TopoPoint& b = points[c];
    registerVertexOriginInfo(vertex, a.originFace, originUV(a), a.position, originUV(b), b.position, t);
}

void registerStartToPoint(TopoMeshVertex vertex, TopoMeshVertex start, const TopoPoint& p, double t)
{
    registerVertexOriginInfo(vertex, start, p.originFace, originUV(p), p.position, t);
}

void registerPointToStop(TopoMeshVertex vertex, const TopoPoint& p, TopoMeshVertex stop, double t)
{
    registerVertexOriginInfo(vertex, p.originFace, originUV(p), p.position, stop, t);
}

// Without resampling only the curve's kept end points become samples (one for a
// single point kept at both ends).
void keepEndPoints(const kx::vector<Point>& positions, const kx::vector<int>& indices, bool keepStart, bool keepEnd,
                   int& first, int& last, kx::vector<Point>& samples, kx::vector<double>& params)
{
    const int m = int(positions.size());
    if (keepStart) {
        samples.push_back(positions[0]);
        params.push_back(indices[0]);
        first = int(samples.size()) - 1;
    }
    if (keepEnd && !(keepStart && m == 1)) {
        samples.push_back(positions[m - 1]);
        params.push_back(indices[m - 1]);
        last = int(samples.size()) - 1;
    } else if (keepEnd) {
        last = first;
    }
}

} // namespace

void samplePoints(TopoMesh&, const kx::vector<TopoPoint>&, TopoMeshVertex start, const kx::vector<int>& indices,
                  const kx::vector<Point>& positions, TopoMeshVertex stop, float step, bool keepStart, bool keepEnd,
                  int& first, int& last, kx::vector<Point>& samples, kx::vector<double>& params)
{
    const int m = int(positions.size());
    if (m == 0 || int(indices.size()) < m)
        return;
    const Point S = start.isNull() ? positions[0] : start.point();
    const Point E = stop.isNull() ? positions[m - 1] : stop.point();
    double L = (positions[0] - S).length() + (E - positions[m - 1]).length();
    for (int j = 1; j < m; ++j)
        L += (positions[j] - positions[j - 1]).length();

    if (!(L >= step) || !(step > 0.0f)) {
        keepEndPoints(positions, indices, keepStart, keepEnd, first, last, samples, params);
        return;
    }

    const double k = std::floor(L / step + 1.0);
    const double d = L / k;
    double carried = 0.0;

    auto keepCorner = [&](const Point& p, int index, int& slot) {
        if (carried >= d / 2 || samples.empty()) {
            samples.push_back(p);
            params.push_back(index);
        } else {
            samples.back() = p;
            params.back() = index;
        }
        carried = 0.0;
        slot = int(samples.size()) - 1;
    };

    // Legs S -> p0, p(j-1) -> pj, p(m-1) -> E; leg l starts at curve parameter base.
    for (int leg = 0; leg <= m; ++leg) {
        const Point A = leg == 0 ? S : positions[leg - 1];
        const Point B = leg == m ? E : positions[leg];
        const double base = leg == 0 ? indices[0] - 1 : indices[leg - 1];
        const double lambda = (B - A).length();
        const bool endLeg = leg == 0 || leg == m;
        if (!(endLeg && lambda < 1e-6) && lambda > 0.0) {
            double pos = 0.0;
            while (carried + (lambda - pos) >= d) {
                pos += d - carried;
                carried = 0.0;
                double f = pos / lambda;
                if (f < 0 && f > -1e-6)
                    f = 0;
                if (f > 1 && f < 1 + 1e-6)
                    f = 1;
                samples.push_back(A + (B - A) * f);
                params.push_back(base + f);
            }
            carried += lambda - pos;
        }
        if (leg == 0) {
            if ((positions[0] - S).length() < 1e-6)
                first = -1;
            else if (keepStart)
                keepCorner(positions[0], indices[0], first);
        }
        if (leg == m - 1 && keepEnd)
            keepCorner(positions[m - 1], indices[m - 1], last);
    }
    if (carried < 0.0001f && !samples.empty()) {
        samples.pop_back();
        params.pop_back();
    }
}

void calcVertexOriginInfo(const kx::vector<TopoPoint>& points, TopoMeshVertex start, const kx::vector<int>& indices,
                          TopoMeshVertex stop, double param, TopoMeshVertex vertex)
{
    if (indices.empty()) {
        registerVertexOriginInfo(vertex, start, stop);
        return;
    }
    const int first = indices.front(), last = indices.back();
    if (!validIndex(points, first) || !validIndex(points, last)) {
        registerVertexOriginInfo(vertex, start, stop);
        return;
    }
    if (param < first) {
        double t = first == 0 ? param + 1 : param - std::floor(param);
        registerStartToPoint(vertex, start, points[first], t);
    } else if (param <= last) {
        int k = int(std::floor(param)), c = int(std::ceil(param));
        if (!validIndex(points, k) || !validIndex(points, c)) {
            registerVertexOriginInfo(vertex, start, stop);
            return;
        }
        registerBetweenPoints(vertex, points, k, c, param - k);
    } else {
        registerPointToStop(vertex, points[last], stop, param - last);
    }
}

void calcVertexOriginInfoForEndingSection(const kx::vector<TopoPoint>& points, TopoMeshVertex start,
                                          const kx::vector<int>& indices, TopoMeshVertex stop, double param,
                                          TopoMeshVertex vertex)
{
    if (indices.empty()) {
        registerVertexOriginInfo(vertex, start, stop);
        return;
    }
    int fl = int(std::floor(param)), ce = int(std::ceil(param));
    int z = -1;
    for (size_t i = 0; i < indices.size(); ++i)
        if (indices[i] == 0) {
            z = int(i);
            break;
        }
    if (ce == indices.front()) {
        if (validIndex(points, ce))
            registerStartToPoint(vertex, start, points[ce], param - (ce - 1));
        return;
    }
    if (fl == indices.back()) {
        if (validIndex(points, fl))
            registerPointToStop(vertex, points[fl], stop, param - fl);
        return;
    }
    if (fl == -1) {
        if (z == 0) {
            if (validIndex(points, ce))
                registerStartToPoint(vertex, start, points[ce], param - (ce - 1));
            return;
        }
        if (z > 0)
            fl = indices[z - 1];
    }
    if (ce >= int(points.size()) && z >= 0)
        ce = indices[z];
    if (validIndex(points, fl) && validIndex(points, ce))
        registerBetweenPoints(vertex, points, fl, ce, param - fl);
}

void getPosFromLineSeg(const LineSeg& seg, kx::vector<Point>& positions, kx::vector<int>& params)
{
    if (!seg.startVertex.isNull()) {
        positions.push_back(seg.startVertex.point());
        params.push_back(seg.indices.empty() ? 0 : seg.indices.front() - 1);
    }
    if (seg.points) {
        for (int i : seg.indices) {
            if (!validIndex(*seg.points, i))
                continue;
            positions.push_back((*seg.points)[i].position);
            params.push_back(i);
        }
    }
    if (!seg.stopVertex.isNull()) {
        positions.push_back(seg.stopVertex.point());
        params.push_back(seg.indices.empty() ? 1 : seg.indices.back() + 1);
    }
}

TopoMeshEdge addStraightLine(TopoMesh& mesh, const LineSeg& seg)
{
    if (!HasStartStopV(seg))
        return TopoMeshEdge();
    return addEdge(mesh, seg.startVertex, seg.stopVertex);
}

TopoMeshVertex subdivideEdgeLinearly(TopoMesh& mesh, TopoMeshEdge e, Point p) { return tess::subdivideEdge(mesh, e, p); }

void subdivideEdge(TopoMesh& mesh, TopoMeshEdge e, const kx::vector<Point>& positions, int from, int to,
                   bool registerOrigin, kx::vector<TopoMeshEdge>& pieces)
{
    if (e.isNull())
        return;
    TopoMeshVertex A = e.origin(), B = e.dest();
    TopoMeshEdge cur = e;
    from = std::max(from, 0);
    to = std::min(to, int(positions.size()));
    for (int k = from; k < to; ++k) {
        TopoMeshVertex w = splitPiece(mesh, cur, positions[k]);
        if (w.isNull())
            break;
        if (registerOrigin)
            registerVertexOriginInfo(w, A, B);
        pieces.push_back(cur);
        cur = cur.nextInFace();
    }
    pieces.push_back(cur);
}

void scoreFaceWithOneLineSeg(TopoMesh& mesh, CCParameter param, TopoMeshFace face, const kx::vector<LineSeg>& segs,
                             kx::list<TopoMeshEdge>& edges)
{
    if (face.isNull() || segs.empty())
        return;
    const LineSeg& seg = segs[0];
    if (!HasStartStopV(seg) || !seg.points)
        return;
    const kx::vector<TopoPoint>& points = *seg.points;
    const TopoMeshVertex start = seg.startVertex, stop = seg.stopVertex;
    kx::vector<Point> positions;
    kx::vector<int> indices;
    for (int i : seg.indices) {
        if (!validIndex(points, i))
            continue;
        positions.push_back(points[i].position);
        indices.push_back(i);
    }
    const int m = int(positions.size());
    const bool keepStart = seg.startKind == 1 && !seg.closed;
    const bool keepEnd = seg.endKind == 1 && !seg.closed;

    kx::vector<Point> samples;
    kx::vector<double> params;
    int first = -1, last = -1;
    if (param.sampleMode == 0 || std::fabs(param.sampleLength) < 1e-5) {
        if (m > 0)
            keepEndPoints(positions, indices, keepStart, keepEnd, first, last, samples, params);
    } else if (m > 0) {
        samplePoints(mesh, points, start, indices, positions, stop, float(param.sampleLength), keepStart, keepEnd, first,
                     last, samples, params);
    }
    const int F = seg.startKind == 1 ? first : -1;
    const int G = seg.endKind == 1 ? last : int(samples.size()) + 1;

    auto registerOrigin = [&](TopoMeshVertex v, double p) {
        if (seg.endingSection)
            calcVertexOriginInfoForEndingSection(points, start, indices, stop, p, v);
        else
            calcVertexOriginInfo(points, start, indices, stop, p, v);
    };

    kx::vector<TopoMeshEdge> path;
    size_t nextSample = 0;
    TopoMeshEdge e = mesh.findEdge(start, stop);
    if (e.isNull()) {
        if (face.numVertices() <= 2)
            return;
        e = addEdge(mesh, start, stop);
        if (e.isNull())
            return;
        e = orientFrom(e, start);
    } else {
        if (e.face() != face && !e.twin().isNull() && e.twin().face() == face)
            e = e.twin();
        if (!samples.empty() && e.face() == face) {
            TopoMeshVertex a = e.origin(), b = e.dest();
            TopoMeshVertex v = mesh.subdivideFace(face, e, samples[0]);
            if (v.isNull())
                return;
            averageSizes(v, a, b);
            registerOrigin(v, params[0]);
            for (TopoMeshEdge h : {mesh.findEdge(start, v), mesh.findEdge(v, stop)})
                initializeEdgeMetadata(h), initializeEdgeMetadata(h.isNull() ? h : h.twin());
            path.push_back(orientFrom(mesh.findEdge(start, v), start));
            e = orientFrom(mesh.findEdge(v, stop), v);
            nextSample = 1;
        } else {
            e = orientFrom(e, start);
        }
    }
    for (; nextSample < samples.size(); ++nextSample) {
        TopoMeshVertex w = splitPiece(mesh, e, samples[nextSample]);
        if (w.isNull())
            break;
        registerOrigin(w, params[nextSample]);
        path.push_back(e);
        e = e.nextInFace();
    }
    path.push_back(e);

    for (int u = 0; u < int(path.size()); ++u) {
        if (path[u].isNull())
            continue;
        if (seg.closed || (F < u && u <= G))
            edges.push_back(path[u]);
    }
}

} // namespace cc
