#include "retopology/include/UtilTopoMeshIterator.h"

#include <algorithm>
#include <deque>
#include <utility>

#include "retopology/include/UtilMetadata.h"
#include "retopology/include/UtilTime.h"

namespace {
// Calls f on each outgoing half-edge of v from the boundary side on; returns the last one
// (null when there is none).
template <typename F>
TopoMeshEdge forEachOutgoing(TopoMeshVertex v, F f)
{
    TopoMeshEdge last;
    if (v.isNull() || v.edge().isNull()) return last;
    kxGeom::TopoMeshEdgeVertexIterator it(v);
    it.resetFirstEdge();
    for (TopoMeshEdge e = it.edge(); !e.isNull(); e = it.next()) {
        f(e);
        last = e;
    }
    return last;
}

// Room for a typical ring in an empty output, so that filling it allocates once.
template <typename T>
void reserveRing(kx::vector<T>& out)
{
    if (out.empty()) out.reserve(8);
}

// Whether the fan that forEachOutgoing walked ended at a boundary, from its last half-edge:
// the walk starts on the boundary side, so the fan is open exactly when the half-edge coming
// in before the last has no twin (what v.onBoundary() finds with another walk around v).
bool endsOnBoundary(TopoMeshEdge last) { return !last.isNull() && last.prevInFace().twin().isNull(); }

// Calls f on the edges of getOneRing in its order: the outgoing ones, then on a boundary the
// incoming boundary edge.
template <typename F>
void forEachRingEdge(TopoMeshVertex v, F f)
{
    const TopoMeshEdge last = forEachOutgoing(v, f);
    if (endsOnBoundary(last)) f(last.prevInFace());
}
} // namespace

void getOneRing(TopoMeshVertex v, kx::vector<TopoMeshVertex>& vs, kx::vector<TopoMeshEdge>& es)
{
    reserveRing(vs);
    reserveRing(es);
    const TopoMeshEdge last = forEachOutgoing(v, [&](TopoMeshEdge h) {
        es.push_back(h);
        vs.push_back(h.dest());
    });
    if (endsOnBoundary(last)) {
        TopoMeshEdge incoming = last.prevInFace();
        es.push_back(incoming);
        vs.push_back(incoming.origin());
    }
}

void getOneRingFaces(TopoMeshVertex v, kx::vector<TopoMeshFace>& fs, kx::vector<TopoMeshEdge>& es)
{
    reserveRing(fs);
    reserveRing(es);
    forEachOutgoing(v, [&](TopoMeshEdge h) {
        fs.push_back(h.face());
        es.push_back(h.nextInFace());
    });
}

void getOneRing(TopoMeshVertex v, kx::vector<TopoMeshVertex>& vs, kx::vector<TopoMeshEdge>& es, kx::vector<TopoMeshFace>& fs)
{
    auto addVertex = [&vs](TopoMeshVertex w) {
        if (!getVertexMark(w)) { vs.push_back(w); setVertexMark(w, true); }
    };
    auto addEdge = [&es](TopoMeshEdge e) {
        if (!getEdgeMark(e)) { es.push_back(e); setEdgeMark(e, true); }
    };
    const TopoMeshEdge last = forEachOutgoing(v, [&](TopoMeshEdge h) {
        addVertex(h.dest());
        addEdge(h);
        addEdge(h.nextInFace());
        if (!getFaceMark(h.face())) { fs.push_back(h.face()); setFaceMark(h.face(), true); }
    });
    if (endsOnBoundary(last)) {
        TopoMeshEdge incoming = last.prevInFace();
        addVertex(incoming.origin());
        addEdge(incoming);
    }
}

namespace {
void clearMarks(kx::vector<TopoMeshVertex>& vs, kx::vector<TopoMeshEdge>& es, kx::vector<TopoMeshFace>& fs)
{
    for (auto& w : vs) setVertexMark(w, false);
    for (auto& e : es) setEdgeMark(e, false);
    for (auto& f : fs) setFaceMark(f, false);
}

template <typename Expand>
void breadthFirst(TopoMeshVertex v, kx::vector<TopoMeshVertex>& vs, kx::vector<TopoMeshEdge>& es, kx::vector<TopoMeshFace>& fs,
                  Expand expand)
{
    std::deque<std::pair<TopoMeshVertex, int>> queue;
    queue.push_back({v, 0});
    while (!queue.empty()) {
        auto [u, depth] = queue.front();
        queue.pop_front();
        const int before = vs.size();
        getOneRing(u, vs, es, fs);
        for (int k = before; k < vs.size(); ++k)
            if (expand(vs[k], depth)) queue.push_back({vs[k], depth + 1});
    }
    clearMarks(vs, es, fs);
}
} // namespace

void getNRings(TopoMeshVertex v, int n, kx::vector<TopoMeshVertex>& vs, kx::vector<TopoMeshEdge>& es, kx::vector<TopoMeshFace>& fs)
{
    breadthFirst(v, vs, es, fs, [n](TopoMeshVertex, int depth) { return depth < n - 1; });
}

void getRegionInRadius(TopoMeshVertex v, float r, kx::vector<TopoMeshVertex>& vs, kx::vector<TopoMeshEdge>& es,
                       kx::vector<TopoMeshFace>& fs)
{
    const kxLinear::Point centre = v.point();
    const double radius = r;
    breadthFirst(v, vs, es, fs, [&](TopoMeshVertex w, int) { return (w.point() - centre).length() < radius; });
}

TopoMeshEdge getEdge(TopoMeshVertex a, TopoMeshVertex b)
{
    if (a.isNull() || b.isNull()) return TopoMeshEdge();
    TopoMeshFace f = a.adjacent(b);
    if (f.isNull()) return TopoMeshEdge();
    TopoMeshEdge h = f.adjacent(a);
    if (h.dest() == b) return h;
    h = f.adjacent(b);
    if (h.dest() == a) return h;
    return TopoMeshEdge();
}

bool IsFeature(TopoMeshEdge e) { return e.twin().isNull() || getEdgeFeatureMark(e) > 1; }

bool IsFeature(TopoMeshVertex v)
{
    if (v.onBoundary()) return true;
    bool feature = false;
    forEachRingEdge(v, [&](TopoMeshEdge e) { feature = feature || IsFeature(e); });
    return feature;
}

bool IsFeatureCross(TopoMeshVertex v)
{
    int count = 0;
    forEachRingEdge(v, [&](TopoMeshEdge e) { count += IsFeature(e); });
    return count > 2;
}

bool IsFeatureCross(TopoMeshVertex v, TopoMeshEdge e, kx::vector<TopoMeshEdge>& others)
{
    int count = 0;
    forEachRingEdge(v, [&](TopoMeshEdge r) {
        if (!IsFeature(r)) return;
        ++count;
        if (r == e) return;
        if (!e.isNull() && r == e.twin()) return;
        others.push_back(r);
    });
    return count > 2;
}

bool HasFeatureEdge(kxGeom::TopoMesh* mesh)
{
    for (TopoMeshEdge e = mesh->firstEdge(); !e.isNull(); e = e.next())
        if (IsFeature(e)) return true;
    return false;
}

bool CurveSegment::collectSegment()
{
    m_startsAtCross = m_endsAtCross = m_closed = false;
    m_edges.clear();
    m_vertices.clear();
    const TopoMeshEdge s = m_startEdge;
    struct Walk {
        kx::vector<TopoMeshEdge> edges;
        kx::vector<TopoMeshVertex> vertices;
        bool atCross = false;
    } walks[2];
    const TopoMeshVertex ends[2] = {s.origin(), s.dest()};
    for (int w = 0; w < 2 && !m_closed; ++w) {
        Walk& walk = walks[w];
        TopoMeshVertex c = ends[w];
        TopoMeshEdge p = s;
        walk.vertices.push_back(c);
        for (;;) {
            int count = 0;
            kx::vector<TopoMeshEdge> candidates;
            forEachRingEdge(c, [&](TopoMeshEdge r) {
                if (!IsFeature(r)) return;
                ++count;
                if (r == p || (!p.twin().isNull() && r == p.twin())) return;
                candidates.push_back(r);
            });
            if (count > 2) { walk.atCross = true; break; }
            if (candidates.empty()) break;
            TopoMeshEdge g = candidates[0];
            if (getEdgeMark(g)) {
                if (g == s || (!s.twin().isNull() && g == s.twin())) m_closed = true;
                break;
            }
            walk.edges.push_back(g);
            setEdgeMark(g, true);
            c = g.origin() == c ? g.dest() : g.origin();
            walk.vertices.push_back(c);
            p = g;
        }
    }
    if (m_closed) {
        m_edges.push_back(s);
        for (auto& e : walks[0].edges) m_edges.push_back(e);
        m_vertices = walks[0].vertices;
    } else {
        for (int k = walks[0].edges.size() - 1; k >= 0; --k) m_edges.push_back(walks[0].edges[k]);
        m_edges.push_back(s);
        for (auto& e : walks[1].edges) m_edges.push_back(e);
        for (int k = walks[0].vertices.size() - 1; k >= 0; --k) m_vertices.push_back(walks[0].vertices[k]);
        for (auto& v : walks[1].vertices) m_vertices.push_back(v);
        m_startsAtCross = walks[0].atCross;
        m_endsAtCross = walks[1].atCross;
    }
    m_length = 0;
    for (auto& e : m_edges) m_length += e.length();
    return true;
}

bool GetCurveSegments(kxGeom::TopoMesh* mesh, kx::vector<CurveSegment>& out)
{
    out.clear();
    clearEdgeMarks(*mesh);
    int closed = 0, isolated = 0, oneCross = 0, twoCross = 0;
    for (TopoMeshEdge e = mesh->firstEdge(); !e.isNull(); e = e.next()) {
        if (getEdgeMark(e)) continue;
        setEdgeMark(e, true);
        if (!IsFeature(e)) continue;
        CurveSegment segment;
        segment.m_startEdge = e;
        segment.collectSegment();
        out.push_back(segment);
        if (segment.m_closed) ++closed;
        else if (!segment.m_startsAtCross && !segment.m_endsAtCross) ++isolated;
        else if (segment.m_startsAtCross != segment.m_endsAtCross) ++oneCross;
        else ++twoCross;
    }
    clearEdgeMarks(*mesh);
    RetopoLog::logInfo("mesh has %d curve segment\n     %d closed curve segment\n     %d isolated curve segment\n     %d curve segment "
                       "from feature cross to non-feature-cross\n     %d curve segment from feature cross to feature cross\n",
                       out.size(), closed, isolated, oneCross, twoCross);
    return out.size() > 0;
}
