#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <memory>
#include <set>

#include "retopology/include/Tess/FeatureLineMeshOperation.h"

using kxLinear::Point;
using kxLinear::Vector;

namespace cc {

void INode::addConnection(INode* other)
{
    if (!valid || !other)
        return;
    if (connectedSet.insert(other).second)
        connected.push_back(other);
    if (other->connectedSet.insert(this).second)
        other->connected.push_back(this);
}

bool intersect(const Point& P1, const Point& P2, const Point& Q1, const Point& Q2, Point& X, double& s, double& t)
{
    Point lo = P1, hi = P1;
    for (const Point* p : {&P2, &Q1, &Q2})
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], (*p)[k]);
            hi[k] = std::max(hi[k], (*p)[k]);
        }
    const Point M = (lo + hi) * 0.5;
    const double h = (hi - lo).length() * 0.5;
    if (!(h > 0) || !std::isfinite(h))
        return false;
    auto toUnit = [&](const Point& p) { return (p - M) / h; };
    auto extended = [&](const Point& a, const Point& b, kxLinear::Line& line) {
        Point ua = toUnit(a), ub = toUnit(b);
        Vector u = ub - ua;
        if (!u.normalize())
            return false;
        line = kxLinear::Line(ua - u * kxLinear::epsilonTol, ub + u * kxLinear::epsilonTol);
        return true;
    };
    kxLinear::Line a, b;
    if (!extended(P1, P2, a) || !extended(Q1, Q2, b))
        return false;
    Point x;
    if (!kxLinear::intersect(a, b, kxLinear::perpendicular2Tol, x))
        return false;
    s = kxLinear::projectParam(a, x);
    t = kxLinear::projectParam(b, x);
    if (!(s > 0 && s < 1 && t > 0 && t < 1))
        return false;
    X = M + x * h;
    return true;
}

bool intersect(const Point& P1, const Point& P2, const Point& Q1, const Point& Q2, Point& X)
{
    double s = 0, t = 0;
    return intersect(P1, P2, Q1, Q2, X, s, t);
}

void calcIntersections(const kx::vector<kx::vector<Point>>& positions, const kx::vector<kx::vector<int>>& params,
                       const Vector& normal, kx::vector<kx::vector<INode*>>& nodes)
{
    const size_t n = positions.size();
    nodes.assign(n, kx::vector<INode*>());
    std::vector<std::map<float, INode*>> keyed(n);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            for (size_t a = 0; a + 1 < positions[i].size(); ++a)
                for (size_t b = 0; b + 1 < positions[j].size(); ++b) {
                    Point X;
                    double s = DBL_MAX, t = DBL_MAX;
                    if (!intersect(positions[i][a], positions[i][a + 1], positions[j][b], positions[j][b + 1], X, s, t))
                        continue;
                    std::unique_ptr<INode> node(new INode());
                    node->valid = true;
                    node->position = X;
                    node->normal = normal;
                    double pi = a < params[i].size() ? params[i][a] : 0;
                    double pj = b < params[j].size() ? params[j][b] : 0;
                    node->params.push_back({int(i), float(pi + s)});
                    node->params.push_back({int(j), float(pj + t)});
                    bool inI = keyed[i].emplace(float(a + s), node.get()).second;
                    bool inJ = keyed[j].emplace(float(b + t), node.get()).second;
                    if (inI || inJ)
                        node.release();
                }
    for (size_t i = 0; i < n; ++i) {
        INode* prev = nullptr;
        for (auto& kv : keyed[i]) {
            nodes[i].push_back(kv.second);
            if (prev)
                prev->addConnection(kv.second);
            prev = kv.second;
        }
    }
}

namespace {

bool sharesEndVertex(const LineSeg& a, const LineSeg& b)
{
    return a.startVertex == b.startVertex || a.startVertex == b.stopVertex || a.stopVertex == b.startVertex ||
           a.stopVertex == b.stopVertex;
}

// Chords with a common end meet at that vertex: the tolerance of intersect would report a
// crossing there, and splitting a chord at its own end makes a second vertex on the first.
bool chordsCross(const LineSeg& a, const LineSeg& b)
{
    if (sharesEndVertex(a, b))
        return false;
    Point X;
    return intersect(a.startVertex.point(), a.stopVertex.point(), b.startVertex.point(), b.stopVertex.point(), X);
}

Point chordCrossing(const LineSeg& a, const LineSeg& b)
{
    return intersectPosition(a.startVertex.point(), a.stopVertex.point(), b.startVertex.point(), b.stopVertex.point());
}

bool isCorner(TopoMeshFace f, TopoMeshVertex v) { return !f.isNull() && !v.isNull() && !f.adjacent(v).isNull(); }

// The chord of a full segment, the half-edge bordering face when there is one.
TopoMeshEdge addChord(TopoMesh& mesh, const LineSeg& s, TopoMeshFace face)
{
    TopoMeshEdge e = addEdge(mesh, s.startVertex, s.stopVertex);
    if (!e.isNull() && e.face() != face && !e.twin().isNull() && e.twin().face() == face)
        e = e.twin();
    return e;
}

void push(kx::list<TopoMeshEdge>& list, TopoMeshEdge e)
{
    if (!e.isNull())
        list.push_back(e);
}

// Splits the chord of target at start + (stop - start) s and records both halves. A line
// that meets the chord at one of its ends (within the tolerance of intersect) meets it at that
// vertex: no second vertex is made there.
TopoMeshVertex splitChordAt(TopoMesh& mesh, const LineSeg& target, double s)
{
    TopoMeshEdge chord = mesh.findEdge(target.startVertex, target.stopVertex);
    if (chord.isNull())
        return TopoMeshVertex();
    const double endTol = 10 * kxLinear::epsilonTol;
    if (s < endTol)
        return target.startVertex;
    if (s > 1 - endTol)
        return target.stopVertex;
    Point a = target.startVertex.point(), b = target.stopVertex.point();
    return subdivideEdgeLinearly(mesh, chord, a + (b - a) * s);
}

// Two full segments whose chords cross: the lower one's chord split at the crossing,
// the higher one joined to the new vertex from both ends.
void cutCrossingPair(TopoMesh& mesh, const LineSeg& lo, const LineSeg& hi, TopoMeshFace face,
                     kx::list<TopoMeshEdge>& loList, kx::list<TopoMeshEdge>& hiList, bool recordChord)
{
    Point X = chordCrossing(lo, hi);
    TopoMeshEdge chord = addChord(mesh, lo, face);
    if (chord.isNull())
        return;
    if (recordChord)
        loList.push_back(chord);
    TopoMeshVertex v = subdivideEdgeLinearly(mesh, chord, X);
    if (v.isNull())
        return;
    push(loList, addEdge(mesh, lo.startVertex, v));
    push(loList, addEdge(mesh, lo.stopVertex, v));
    push(hiList, addEdge(mesh, hi.startVertex, v));
    push(hiList, addEdge(mesh, hi.stopVertex, v));
}

void cutTwoFullOnePartial(TopoMesh& mesh, TopoMeshFace face, const LineSeg& A, const LineSeg& B, const LineSeg& W,
                          kx::list<TopoMeshEdge>& aList, kx::list<TopoMeshEdge>& bList, kx::list<TopoMeshEdge>& wList)
{
    if (chordsCross(A, B)) {
        cutCrossingPair(mesh, A, B, face, aList, bList, true);
        return;
    }
    TopoMeshEdge ea = addChord(mesh, A, face);
    push(aList, ea);
    TopoMeshEdge eb = addChord(mesh, B, face);
    if (eb.isNull() || eb.twin().isNull())
        return;
    bList.push_back(eb);
    TopoMeshFace F1, F2;
    if (isCorner(eb.face(), A.startVertex) && isCorner(eb.face(), A.stopVertex)) {
        F1 = eb.face();
        F2 = eb.twin().face();
    } else if (isCorner(eb.twin().face(), A.startVertex) && isCorner(eb.twin().face(), A.stopVertex)) {
        F1 = eb.twin().face();
        F2 = eb.face();
    }
    TopoMeshFace F3;
    if (!ea.isNull()) {
        if (ea.face() != F1)
            F3 = ea.face();
        else if (!ea.twin().isNull())
            F3 = ea.twin().face();
    }
    if (F1.isNull() || F2.isNull() || F3.isNull() || W.indices.empty() || !W.points)
        return;
    const kx::vector<TopoPoint>& pts = *W.points;
    int firstIdx = W.indices.front(), lastIdx = W.indices.back();
    if (firstIdx < 0 || lastIdx < 0 || firstIdx >= int(pts.size()) || lastIdx >= int(pts.size()))
        return;
    TopoMeshVertex wv;
    Point from, to;
    if (HasStartV(W)) {
        wv = W.startVertex;
        from = wv.point();
        to = pts[lastIdx].position;
    } else if (HasStopV(W)) {
        wv = W.stopVertex;
        from = pts[firstIdx].position;
        to = wv.point();
    } else {
        return;
    }
    double sA = -1, sB = -1, t = 0;
    Point X;
    intersect(A.startVertex.point(), A.stopVertex.point(), from, to, X, sA, t);
    intersect(B.startVertex.point(), B.stopVertex.point(), from, to, X, sB, t);
    const LineSeg* target;
    kx::list<TopoMeshEdge>* targetList;
    double s;
    if (isCorner(F3, wv) || isCorner(F1, wv)) {
        target = &A;
        targetList = &aList;
        s = sA;
    } else if (isCorner(F2, wv)) {
        target = &B;
        targetList = &bList;
        s = sB;
    } else {
        return;
    }
    if (!(s >= 0 && s <= 1))
        return;
    TopoMeshVertex v = splitChordAt(mesh, *target, s);
    if (v.isNull())
        return;
    if (v != target->startVertex && v != target->stopVertex) {
        push(*targetList, addEdge(mesh, v, target->startVertex));
        push(*targetList, addEdge(mesh, v, target->stopVertex));
    }
    push(wList, addEdge(mesh, v, wv));
}

float nodeParam(const INode* node, int segment, size_t pointCount)
{
    float p = 0.0f;
    bool found = false;
    for (const INode::LineParam& lp : node->params)
        if (lp.segment == segment) {
            p = lp.param;
            found = true;
        }
    if (!found || !(p < float(pointCount)))
        return 0.0f;
    return p;
}

// Two polylines that end at one vertex meet there: the tolerance of intersect reports a
// crossing at that vertex, which must not become a second vertex on it.
void dropCrossingsAtCommonEnds(const kx::vector<LineSeg>& segs, const kx::vector<TopoMeshVertex>& corners,
                               const std::set<INode*>& nodes, kx::vector<kx::vector<INode*>>& crossings)
{
    double size = 0;
    for (TopoMeshVertex a : corners)
        for (TopoMeshVertex b : corners)
            size = std::max(size, (a.point() - b.point()).length());
    const double tol = kxLinear::epsilonTol * size;
    std::set<INode*> dropped;
    for (INode* n : nodes) {
        if (n->params.size() != 2)
            continue;
        const LineSeg& a = segs[n->params[0].segment];
        const LineSeg& b = segs[n->params[1].segment];
        for (TopoMeshVertex v : {a.startVertex, a.stopVertex})
            if (!v.isNull() && (v == b.startVertex || v == b.stopVertex) && (n->position - v.point()).length() <= tol)
                dropped.insert(n);
    }
    if (dropped.empty())
        return;
    for (auto& list : crossings)
        list.erase(std::remove_if(list.begin(), list.end(), [&](INode* n) { return dropped.count(n) > 0; }), list.end());
}

void cutByCrossingGraph(TopoMesh& mesh, TopoMeshFace face, const kx::vector<LineSeg>& segs,
                        kx::vector<kx::list<TopoMeshEdge>>& edges)
{
    std::vector<std::unique_ptr<INode>> cornerNodes;
    std::map<TopoMeshVertex, INode*> nodeOf;
    std::map<INode*, TopoMeshVertex> vertexOf;
    const Vector normal = faceNormal(face);
    kx::vector<TopoMeshVertex> corners = faceVertices(face);
    for (TopoMeshVertex c : corners) {
        cornerNodes.emplace_back(new INode());
        INode* n = cornerNodes.back().get();
        n->valid = true;
        n->position = c.point();
        n->normal = normal;
        nodeOf[c] = n;
        vertexOf[n] = c;
    }
    for (size_t i = 0; i < cornerNodes.size(); ++i)
        cornerNodes[i]->addConnection(cornerNodes[(i + 1) % cornerNodes.size()].get());

    kx::vector<kx::vector<Point>> positions(segs.size());
    kx::vector<kx::vector<int>> params(segs.size());
    for (size_t i = 0; i < segs.size(); ++i)
        getPosFromLineSeg(segs[i], positions[i], params[i]);
    kx::vector<kx::vector<INode*>> crossings;
    calcIntersections(positions, params, normal, crossings);
    std::set<INode*> owned;
    for (auto& list : crossings)
        owned.insert(list.begin(), list.end());
    dropCrossingsAtCommonEnds(segs, corners, owned, crossings);

    auto cornerNode = [&](TopoMeshVertex v) -> INode* {
        auto it = nodeOf.find(v);
        return it == nodeOf.end() ? nullptr : it->second;
    };
    for (size_t i = 0; i < segs.size(); ++i) {
        const LineSeg& seg = segs[i];
        if (!crossings[i].empty()) {
            if (INode* s = cornerNode(seg.startVertex))
                s->addConnection(crossings[i].front());
            if (INode* s = cornerNode(seg.stopVertex))
                s->addConnection(crossings[i].back());
        }
        if (!HasStartStopV(seg))
            continue;
        if (crossings[i].empty()) {
            push(edges[i], addStraightLine(mesh, seg));
            continue;
        }
        std::vector<INode*> chain;
        if (INode* s = cornerNode(seg.startVertex))
            chain.push_back(s);
        chain.insert(chain.end(), crossings[i].begin(), crossings[i].end());
        if (INode* s = cornerNode(seg.stopVertex))
            chain.push_back(s);
        const size_t pointCount = seg.points ? seg.points->size() : 0;
        int a = -1;
        for (int b = 0; b < int(chain.size()); ++b) {
            if (!vertexOf.count(chain[b]))
                continue;
            if (a >= 0) {
                TopoMeshVertex va = vertexOf[chain[a]], vb = vertexOf[chain[b]];
                TopoMeshEdge e = addEdge(mesh, va, vb);
                if (!e.isNull()) {
                    if (e.origin() != va && !e.twin().isNull())
                        e = e.twin();
                    kx::vector<Point> between;
                    std::vector<INode*> betweenNodes;
                    for (int k = a + 1; k < b; ++k) {
                        between.push_back(chain[k]->position);
                        betweenNodes.push_back(chain[k]);
                    }
                    kx::vector<TopoMeshEdge> pieces;
                    TopoMeshVertex s0 = e.origin(), s1 = e.dest();
                    subdivideEdge(mesh, e, between, 0, int(between.size()), false, pieces);
                    for (size_t k = 0; k + 1 < pieces.size() && k < betweenNodes.size(); ++k) {
                        TopoMeshVertex nv = pieces[k].dest();
                        if (seg.points)
                            calcVertexOriginInfoForEndingSection(*seg.points, s0, seg.indices, s1,
                                                                 nodeParam(betweenNodes[k], int(i), pointCount), nv);
                        vertexOf[betweenNodes[k]] = nv;
                        nodeOf[nv] = betweenNodes[k];
                    }
                    for (TopoMeshEdge p : pieces)
                        push(edges[i], p);
                }
            }
            a = b;
        }
    }
    for (INode* n : owned)
        delete n;
}

} // namespace

void scoreFaceWithLineSegs(TopoMesh& mesh, CCParameter param, TopoMeshFace face, const kx::vector<LineSeg>& segs,
                           kx::vector<kx::list<TopoMeshEdge>>& edges)
{
    if (face.isNull() || segs.empty())
        return;
    if (edges.size() < segs.size())
        edges.resize(segs.size());
    const size_t n = segs.size();
    if (n == 1) {
        if (HasStartStopV(segs[0]))
            scoreFaceWithOneLineSeg(mesh, param, face, segs, edges[0]);
        return;
    }
    if (n == 2) {
        const LineSeg& s0 = segs[0];
        const LineSeg& s1 = segs[1];
        const bool f0 = HasStartStopV(s0), f1 = HasStartStopV(s1);
        if (f0 && f1) {
            if (!chordsCross(s0, s1)) {
                push(edges[0], addChord(mesh, s0, face));
                push(edges[1], addEdge(mesh, s1.startVertex, s1.stopVertex));
            } else {
                cutCrossingPair(mesh, s0, s1, face, edges[0], edges[1], false);
            }
            return;
        }
        if (f0 == f1)
            return;
        const int fi = f0 ? 0 : 1, pi = 1 - fi;
        const LineSeg& f = segs[fi];
        const LineSeg& p = segs[pi];
        TopoMeshEdge chord = addChord(mesh, f, face);
        push(edges[fi], chord);
        if (chord.isNull() || (!HasStartV(p) && !HasStopV(p)) || !p.points)
            return;
        auto curvePoint = [&](bool front, Point& out) {
            if (p.indices.empty())
                return false;
            int idx = front ? p.indices.front() : p.indices.back();
            if (idx < 0 || idx >= int(p.points->size()))
                return false;
            out = (*p.points)[idx].position;
            return true;
        };
        Point a, b;
        if (HasStartV(p))
            a = p.startVertex.point();
        else if (!curvePoint(true, a))
            return;
        if (HasStopV(p))
            b = p.stopVertex.point();
        else if (!curvePoint(false, b))
            return;
        if (!((b - a).lengthSquared() > 1e-6))
            return;
        double s = -1, t = 0;
        Point X;
        intersect(f.startVertex.point(), f.stopVertex.point(), a, b, X, s, t);
        if (!(s >= 0 && s <= 1))
            return;
        TopoMeshVertex v = splitChordAt(mesh, f, s);
        if (v.isNull())
            return;
        if (v != f.startVertex && v != f.stopVertex) {
            push(edges[fi], addEdge(mesh, f.startVertex, v));
            push(edges[fi], addEdge(mesh, v, f.stopVertex));
        }
        push(edges[pi], addEdge(mesh, v, HasStartV(p) ? p.startVertex : p.stopVertex));
        return;
    }
    if (n == 3) {
        std::vector<int> full, partial;
        for (int i = 0; i < 3; ++i)
            (HasStartStopV(segs[i]) ? full : partial).push_back(i);
        if (full.size() == 1) {
            push(edges[full[0]], addChord(mesh, segs[full[0]], face));
        } else if (full.size() == 3) {
            const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
            int crossing = -1, count = 0;
            for (int k = 0; k < 3; ++k)
                if (chordsCross(segs[pairs[k][0]], segs[pairs[k][1]])) {
                    crossing = k;
                    ++count;
                }
            if (count == 0) {
                for (int i = 0; i < 3; ++i)
                    push(edges[i], addChord(mesh, segs[i], face));
            } else if (count == 1) {
                int lo = pairs[crossing][0], hi = pairs[crossing][1], third = 3 - lo - hi;
                push(edges[third], addChord(mesh, segs[third], face));
                cutCrossingPair(mesh, segs[lo], segs[hi], face, edges[lo], edges[hi], true);
            }
        } else if (full.size() == 2) {
            cutTwoFullOnePartial(mesh, face, segs[full[0]], segs[full[1]], segs[partial[0]], edges[full[0]],
                                 edges[full[1]], edges[partial[0]]);
        }
        return;
    }
    cutByCrossingGraph(mesh, face, segs, edges);
}

} // namespace cc
