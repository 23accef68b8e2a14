// Phase 34: one arc per saddle wedge, walked vertex by vertex up or down the wave
// field until it reaches an extremum, a node or another arc.
#include "retopology/include/MSC/MSCFindPaths.h"

#include <algorithm>

#include "retopology/include/MSC/MSCClassifyVertices.h"
#include "retopology/include/MSC/MSCImp.h"
#include "retopology/include/MSC/MSCPhases.h"
#include "retopology/include/MSC/MSCRefine.h"
#include "retopology/include/UtilMetadata.h"
#include "retopology/include/UtilRetopo.h"
#include "retopology/include/UtilTime.h"
#include "retopology/include/UtilTopoMeshIterator.h"

using kxGeom::TopoMeshEdge;
using kxGeom::TopoMeshFace;
using kxGeom::TopoMeshVertex;
using kxLinear::Point;
using kxLinear::Vector;

namespace Retopo {

namespace {
// Vertices of opposite-direction arcs the current path was already diverted at.
kx::vector<TopoMeshVertex> g_prevConflictArcVertices;

bool inConflictList(TopoMeshVertex v)
{
    return std::find(g_prevConflictArcVertices.begin(), g_prevConflictArcVertices.end(), v) != g_prevConflictArcVertices.end();
}

TopoMeshVertex firstVertexOf(MSCArc* a) { return a && !a->vertices().empty() ? a->vertices().front() : TopoMeshVertex(); }

bool arcRule(MSCArc* traced, MSCImp* msc, MSCArc* other) { return other == traced || traced->possibleDeadCycle(msc, other); }

TopoMeshVertex saddleCase(MSCImp* msc, TopoMeshVertex v, const kx::vector<TopoMeshVertex>& ring, MSCArc* arc, bool ascending)
{
    MSCArc* own = msc->getVertexArc(v);
    if (!own || own->vertices().size() <= 2) return TopoMeshVertex();
    TopoMeshVertex origin = firstVertexOf(own);
    for (TopoMeshVertex s : ring) {
        if (!msc->isSaddle(s) || s == origin) continue;
        Star* star = getVertexStar(s);
        if (!star || star->wedges.empty()) continue;
        kx::vector<TopoMeshVertex> R;
        kx::vector<TopoMeshEdge> spokes;
        getOneRing(s, R, spokes);
        const int e = static_cast<int>(R.size());
        const int c = RingPosition(R, v);
        const int n = static_cast<int>(star->wedges.size());
        if (e == 0 || c < 0) continue;
        kx::vector<int> pos(n);
        for (int k = 0; k < n; ++k) pos[k] = RingPosition(R, star->wedges[k].deepest());
        bool rejected = false;
        for (int k = 0; k < n && !rejected; ++k) {
            if (pos[k] < 0) continue;
            const int stop = pos[(k + 1) % n];
            int l = (pos[k] + 1) % e;
            for (int guard = 0; l != stop && guard < e; l = (l + 1) % e, ++guard) {
                if (l != c) continue;
                TopoMeshVertex cand = star->wedges[k].ascending == ascending ? R[(c - 1 + e) % e] : R[(c + 1) % e];
                if (VertexStatus(msc, v, cand, ascending) != 0 || IsPossibleDeadCycle(msc, v, cand, arc)) {
                    rejected = true;
                    break;
                }
                return cand;
            }
        }
    }
    return TopoMeshVertex();
}

TopoMeshVertex conflictCase(MSCImp* msc, TopoMeshVertex v, TopoMeshVertex c, const kx::vector<TopoMeshVertex>& ring,
                            kx::vector<TopoMeshFace>& faces, kx::vector<TopoMeshEdge>& opposite, bool ascending)
{
    const int b = RingPosition(ring, c);
    MSCArc* A = msc->getVertexArc(c);
    if (b < 0 || !A) return TopoMeshVertex();
    const int i = RingPosition(A->vertices(), c);
    if (i <= 0 || i + 1 >= static_cast<int>(A->vertices().size())) return TopoMeshVertex();
    const Point p = A->vertices()[i - 1].point(), nx = A->vertices()[i + 1].point();
    Vector N(0, 0, 0);
    for (TopoMeshFace& f : faces) {
        TopoMeshEdge h = f.edge();
        const Point& P0 = h.origin().point();
        N += kxLinear::cross(h.nextInFace().origin().point() - P0, h.nextInFace().nextInFace().origin().point() - P0).normalized();
    }
    N = N.normalized();
    auto flat = [&N](Vector x) {
        x = x.normalized();
        return x - N * N.dot(x);
    };
    const Vector a = flat(p - c.point()), d = flat(nx - c.point()), w = flat(v.point() - c.point());
    const bool s1 = kxLinear::cross(a, w).dot(N) >= -1e-6;
    const bool s2 = kxLinear::cross(d, w).dot(N) >= -1e-6;
    const bool s3 = kxLinear::cross(a, d).dot(N) >= -1e-6;
    const bool sideA = (s3 && s1 && !s2) || (!s3 && (s1 || !s2));
    const int m = static_cast<int>(faces.size());
    if (m == 0) return TopoMeshVertex();
    const int pairs[2] = {sideA ? b % m : (b - 1 + m) % m, sideA ? (b + 1) % m : (b - 2 + 2 * m) % m};
    for (int k : pairs) {
        TopoMeshFace f = faces[k];
        TopoMeshEdge e = opposite[k];
        if (!Splittable(msc, f, e, ascending, false)) continue;
        const Point& pa = e.origin().point();
        const Point& pb = e.dest().point();
        TopoMeshVertex u = Split(msc, f, e, Point((pa.x + pb.x) / 2, (pa.y + pb.y) / 2, (pa.z + pb.z) / 2));
        g_prevConflictArcVertices.push_back(c);
        return u;
    }
    return TopoMeshVertex();
}

// Unit vector from v back to the vertex the traced arc reached v from; false when v
// is not past the arc's first vertex.
bool backDirection(MSCArc* arc, TopoMeshVertex v, Vector& back)
{
    if (!arc) return false;
    const kx::vector<TopoMeshVertex>& path = arc->vertices();
    const int i = RingPosition(path, v);
    if (i <= 0) return false;
    back = (path[i - 1].point() - v.point()).normalized();
    return true;
}

TopoMeshVertex splitTriangleCase(MSCImp* msc, TopoMeshVertex v, MSCArc* arc, kx::vector<TopoMeshFace>& faces,
                                 kx::vector<TopoMeshEdge>& opposite, const kx::vector<Vector>& flows, bool ascending)
{
    Vector back;
    if (!backDirection(arc, v, back)) return TopoMeshVertex();
    double best = 2;
    int chosen = -1;
    Point crossing;
    for (int i = 0; i < faces.size() && i < opposite.size() && i < flows.size(); ++i) {
        Point x;
        if (!integralLineInFace(faces[i], opposite[i], flows[i], x)) continue;
        if (!Splittable(msc, faces[i], opposite[i], ascending, true)) continue;
        const double f = back.dot(flows[i]);
        if (f <= best) {
            best = f;
            chosen = i;
            crossing = x;
        }
    }
    if (chosen < 0 || !(best < 1)) return TopoMeshVertex();
    return Split(msc, faces[chosen], opposite[chosen], crossing);
}

TopoMeshVertex straightestCase(MSCImp* msc, TopoMeshVertex v, const kx::vector<TopoMeshVertex>& ring, MSCArc* arc,
                               bool ascending, bool& conflict, TopoMeshVertex& conflictVertex)
{
    Vector back;
    if (!backDirection(arc, v, back)) return TopoMeshVertex();
    float best = 2, conflictBest = 2;
    TopoMeshVertex result;
    TopoMeshVertex origin = firstVertexOf(msc->getVertexArc(v));
    for (TopoMeshVertex q : ring) {
        const int st = VertexStatus(msc, v, q, ascending);
        const float d = static_cast<float>(back.dot((q.point() - v.point()).normalized()));
        if (d < best && st == 0 && !IsPossibleDeadCycle(msc, v, q, arc)) {
            result = q;
            best = d;
        }
        if (d < conflictBest && !msc->getVertexNode(q) && st == 3 && origin != firstVertexOf(msc->getVertexArc(q)) &&
            !inConflictList(q)) {
            conflict = true;
            conflictVertex = q;
            conflictBest = d;
        }
    }
    return result;
}

MSCArc* startPath(MSCImp* msc, TopoMeshVertex saddle, bool ascending)
{
    g_prevConflictArcVertices.clear();
    msc->createNode(saddle, MSCNode::eSaddle, nullptr);
    return msc->createArc(saddle, ascending, true);
}

// Walks the arc until it ends; false when no next vertex was found.
bool walk(MSCImp* msc, MSCArc* arc, TopoMeshVertex v, bool ascending, bool allowStraightest)
{
    const long bound = 4L * msc->getMesh()->numVertices() + 64;
    for (long steps = 0; !v.isNull(); ++steps) {
        if (steps > bound) {
            msc->setFaultPoint(v);
            throw RETOPO_ERROR()->logInfo(v, "The path does not end!\n");
        }
        if (TraceSinglePathStep(msc, v, arc, ascending, true, allowStraightest)) return true;
    }
    return false;
}
} // namespace

int VertexStatus(MSCImp* msc, TopoMeshVertex v, TopoMeshVertex w, bool ascending)
{
    MSCArc* av = msc->getVertexArc(v);
    MSCArc* aw = msc->getVertexArc(w);
    if (av && aw && av == aw) return 1;
    if (msc->isSaddle(w)) return 2;
    if (ascending ? msc->isMinimum(w) : msc->isMaximum(w)) return 5;
    if (aw && aw->type() == (ascending ? MSCArc::eDescending : MSCArc::eAscending)) return 3;
    if (ascending ? msc->isDescendingDeepest(w) : msc->isAscendingDeepest(w)) return 4;
    return 0;
}

bool IsPossibleDeadCycle(MSCImp* msc, TopoMeshVertex, TopoMeshVertex w, MSCArc* arc)
{
    if (MSCArc* a = msc->getVertexArc(w)) return arcRule(arc, msc, a);
    MSCNode* n = msc->getVertexNode(w);
    if (!n || n->arcs().empty()) return false;
    if (n->type() == MSCNode::eJunction) {
        kx::vector<TopoMeshVertex> mine = arc->findSaddleStart(msc, true);
        kx::vector<TopoMeshVertex> theirs = n->arcs().front()->findSaddleStart(msc, true);
        return mine == theirs;
    }
    return arcRule(arc, msc, n->arcs().front());
}

bool VertexTraced(MSCImp* msc, TopoMeshVertex& v) { return msc->getVertexNode(v) || msc->getVertexArc(v); }

TopoMeshVertex FindNextForBoundaryCase(MSCImp* msc, TopoMeshVertex v, bool ascending)
{
    const int saved = msc->getVertexType(v);
    Star* attached = getVertexStar(v);
    setVertexStar(v, nullptr);
    Star* star = ClassifyVertex(msc, v);
    msc->setVertexType(v, saved);
    setVertexStar(v, attached);
    TopoMeshVertex w;
    if (star && !star->wedges.empty()) {
        if (star->wedges.front().ascending == ascending) w = star->wedges.front().deepest();
        if (star->wedges.back().ascending == ascending) w = star->wedges.back().deepest();
    }
    if (star != attached) delete star;
    bool stop = w.isNull();
    if (!stop) {
        MSCArc* av = msc->getVertexArc(v);
        MSCArc* aw = msc->getVertexArc(w);
        const MSCArc::Type opposite = ascending ? MSCArc::eDescending : MSCArc::eAscending;
        stop = (av && aw && av == aw) || msc->isSaddle(w) || (ascending ? msc->isMinimum(w) : msc->isMaximum(w)) ||
               (aw && aw->type() == opposite) || (ascending ? msc->isDescendingDeepest(w) : msc->isAscendingDeepest(w));
    }
    if (stop) {
        msc->setVertexType(v, ascending ? MSCImp::eMaximum : MSCImp::eMinimum);
        return v;
    }
    return w;
}

bool g_bSplit = false;

TopoMeshVertex FindSteepest(MSCImp* msc, TopoMeshVertex v, int wedge, MSCArc* arc, bool ascending, bool allowStraightest)
{
    if (msc->isSaddle(v)) {
        Star* star = getVertexStar(v);
        if (star && wedge >= 0 && wedge < static_cast<int>(star->wedges.size())) return star->wedges[wedge].deepest();
        return TopoMeshVertex();
    }
    if (v.onBoundary()) return FindNextForBoundaryCase(msc, v, ascending);
    OneRing one(v);
    const kx::vector<TopoMeshVertex>& ring = one.ring;
    kx::vector<Vector> flows;
    flows.reserve(one.faces.size());
    for (TopoMeshFace& f : one.faces) {
        const Vector g = getFaceGradient(f);
        flows.push_back((ascending ? -g : g).normalized());
    }

    if (g_bSplit) {
        TopoMeshVertex u = splitTriangleCase(msc, v, arc, one.faces, one.opposite, flows, ascending);
        if (!u.isNull()) return u;
    }

    TopoMeshVertex r = saddleCase(msc, v, ring, arc, ascending);
    if (!r.isNull()) return r;

    TopoMeshVertex extremum;
    int extrema = 0;
    for (TopoMeshVertex q : ring)
        if (ascending ? msc->isMaximum(q) : msc->isMinimum(q)) {
            extremum = q;
            ++extrema;
        }
    if (extrema == 1) return extremum;

    const int sign = ascending ? -1 : 1;
    TopoMeshVertex best = v, conflictVertex = v;
    bool conflict = false;
    MSCArc* own = msc->getVertexArc(v);
    for (TopoMeshVertex q : ring) {
        const int st = VertexStatus(msc, v, q, ascending);
        if (directionSoS(best, q) == sign && st == 0 && !IsPossibleDeadCycle(msc, v, q, arc)) {
            best = q;
        } else if (st == 3 && !msc->getVertexNode(q) && directionSoS(conflictVertex, q) == sign &&
                   firstVertexOf(own) != firstVertexOf(msc->getVertexArc(q)) && !inConflictList(q)) {
            conflict = true;
            conflictVertex = q;
        }
    }
    if (best != v) return best;

    TopoMeshVertex same;
    float bestValue = ascending ? -1e6f : 1e6f;
    for (TopoMeshVertex q : ring) {
        if (msc->isSaddle(q)) continue;
        MSCArc* qa = msc->getVertexArc(q);
        if (!qa || qa->type() != arc->type() || qa == arc || arc->possibleDeadCycle(msc, qa)) continue;
        const float s = getVertexScalar(q);
        if (ascending ? s > bestValue : s < bestValue) {
            bestValue = s;
            same = q;
        }
    }
    if (!same.isNull()) return same;

    TopoMeshVertex straightest;
    if (allowStraightest && !conflict) straightest = straightestCase(msc, v, ring, arc, ascending, conflict, conflictVertex);
    if (conflict) {
        TopoMeshVertex u = conflictCase(msc, v, conflictVertex, ring, one.faces, one.opposite, ascending);
        if (!u.isNull()) return u;
    }
    if (allowStraightest) return straightest;
    return TopoMeshVertex();
}

bool TraceSinglePathStep(MSCImp* msc, TopoMeshVertex& v, MSCArc* arc, bool ascending, bool advance, bool allowStraightest)
{
    if (arc->vertices().empty() || arc->vertices().back() != v) arc->addVertex(msc, v);
    const int t = msc->getVertexType(v);
    if (t == MSCImp::eRegular || t == MSCImp::eAscendingDeepest || t == MSCImp::eDescendingDeepest) {
        MSCNode* n = msc->getVertexNode(v);
        MSCArc* there = msc->getVertexArc(v);
        if (!n && !there) {
            msc->setVertexArc(v, arc);
            if (advance) v = FindSteepest(msc, v, 0, arc, ascending, allowStraightest);
            return false;
        }
        if (!n) {
            msc->createNode(v, MSCNode::eJunction, arc);
            return true;
        }
        msc->setVertexArc(v, arc);
        arc->setNode(1, n);
        n->addArc(arc);
        return true;
    }
    if (t == MSCImp::eMaximum) {
        msc->createNode(v, MSCNode::eMaximum, arc);
        return true;
    }
    if (t == MSCImp::eMinimum) {
        msc->createNode(v, MSCNode::eMinimum, arc);
        return true;
    }
    msc->setFaultPoint(v);
    throw RETOPO_ERROR()->logInfo("Trace to a wrong vertex!");
}

MSCArc* TraceSinglePath(MSCImp* msc, TopoMeshVertex& saddle, int wedge, bool ascending, bool removeOnFailure,
                        bool allowStraightest)
{
    MSCArc* arc = startPath(msc, saddle, ascending);
    TopoMeshVertex v = FindSteepest(msc, saddle, wedge, arc, ascending, allowStraightest);
    if (walk(msc, arc, v, ascending, allowStraightest)) return arc;
    if (removeOnFailure) {
        msc->removeArc(arc, false, true, false);
        return nullptr;
    }
    return arc;
}

namespace {
void traceWedges(MSCImp* msc, std::list<Star>& stars, bool ascending)
{
    for (Star& copy : stars) {
        TopoMeshVertex saddle = copy.vertex;
        Star* star = getVertexStar(saddle);
        if (!star || !msc->isSaddle(saddle)) continue;
        for (int j = 0; j < star->wedges.size(); ++j) {
            if (star->wedges[j].ascending != ascending) continue;
            if (HasArcForSaddleWedgej(msc, saddle, star, static_cast<int>(j))) continue;
            if (saddle.onBoundary() && star->wedges[j].deepest().onBoundary()) continue;
            MSCArc* arc = startPath(msc, saddle, ascending);
            TopoMeshVertex v = FindSteepest(msc, saddle, static_cast<int>(j), arc, ascending, false);
            if (!walk(msc, arc, v, ascending, false)) msc->removeArc(arc, false, true, false);
        }
    }
}
} // namespace

void TraceAscendingPaths(MSCImp* msc, std::list<Star>& stars) { traceWedges(msc, stars, true); }

void TraceDescendingPaths(MSCImp* msc, std::list<Star>& stars)
{
    stars.reverse();
    traceWedges(msc, stars, false);
}

void FindPaths(MSCImp* msc, std::list<Star>& stars)
{
    TraceAscendingPaths(msc, stars);
    TraceDescendingPaths(msc, stars);
}

} // namespace Retopo
