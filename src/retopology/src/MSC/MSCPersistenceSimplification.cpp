// Persistence simplification of the complex: candidates, merge tests, the
// cancellation of one saddle-extremum pair and the passes of each phase.
#include "retopology/include/MSC/MSCPersistenceSimplification.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "retopology/include/MSC/MSCBuildMSCTopology.h"
#include "retopology/include/MSC/MSCFixMissingPaths.h"
#include "retopology/include/MSC/MSCImp.h"
#include "retopology/include/MSC/MSCLocalTransformation.h"
#include "retopology/include/MSC/MSCRefine.h"
#include "retopology/include/Parameters.h"
#include "retopology/include/UtilGeometry.h"
#include "retopology/include/UtilMetadata.h"
#include "retopology/include/UtilTime.h"
#include "retopology/include/UtilTopoMeshIterator.h"

using kxGeom::TopoMeshEdge;
using kxGeom::TopoMeshFace;
using kxGeom::TopoMeshVertex;

namespace Retopo {

namespace {

// Whether a vertex is on the boundary, worked out once per vertex during one sweep over the
// saddles: the extrema end several saddles' arcs each, and the mesh does not change meanwhile.
class BoundaryMemo {
public:
    explicit BoundaryMemo(size_t expected)
    {
        size_t size = 16;
        while (size < 2 * expected) size *= 2;
        m_slots.assign(size, Slot());
    }
    bool onBoundary(TopoMeshVertex v)
    {
        if (v.isNull()) return v.onBoundary();
        const size_t mask = m_slots.size() - 1;
        size_t at = (reinterpret_cast<uintptr_t>(v.rec()) >> 4) & mask;
        while (m_slots[at].vertex && m_slots[at].vertex != v.rec()) at = (at + 1) & mask;
        Slot& slot = m_slots[at];
        if (!slot.vertex) {
            if (2 * (m_used + 1) > m_slots.size()) return v.onBoundary(); // full: ask the mesh
            slot.vertex = v.rec();
            slot.boundary = v.onBoundary();
            ++m_used;
        }
        return slot.boundary;
    }

private:
    struct Slot {
        kxGeom::VertexRec* vertex = nullptr;
        bool boundary = false;
    };
    std::vector<Slot> m_slots;
    size_t m_used = 0;
};

// The memo of the sweep under way on this thread, if any.
thread_local BoundaryMemo* t_sweepMemo = nullptr;

bool vertexOnBoundary(TopoMeshVertex v) { return t_sweepMemo ? t_sweepMemo->onBoundary(v) : v.onBoundary(); }

} // namespace

const float g_fSimplificationThreshold = 0.02f;

namespace {

// Sequences of passes of modes 8 to 10 before the complex must have settled.
const int kMaxSequences = 64;

template <class C, class T>
bool contains(const C& c, const T& x)
{
    return std::find(c.begin(), c.end(), x) != c.end();
}

int valence(MSCNode* n) { return n ? static_cast<int>(n->arcs().size()) : 0; }

bool isLive(MSCImp* msc, MSCArc* a) { return a && contains(msc->arcs(), a); }

void erasePair(std::list<Pair>& pairs, MSCArc* arc)
{
    for (auto it = pairs.begin(); it != pairs.end(); ++it)
        if (it->arc == arc) {
            pairs.erase(it);
            return;
        }
}

// A deleted arc must leave no pair behind: the list may hold two pairs for one arc.
void eraseAllPairs(std::list<Pair>& pairs, MSCArc* arc)
{
    pairs.remove_if([arc](const Pair& p) { return p.arc == arc; });
}

TopoMeshEdge outgoingBoundaryEdge(TopoMeshVertex v)
{
    kx::vector<TopoMeshVertex> ring;
    kx::vector<TopoMeshEdge> spokes;
    getOneRing(v, ring, spokes);
    for (TopoMeshEdge e : spokes)
        if (e.origin() == v && e.twin().isNull()) return e;
    return TopoMeshEdge();
}

// The boundary loop through v, starting at v; empty when v is not on the boundary.
kx::vector<TopoMeshVertex> boundaryLoop(TopoMeshVertex v, int limit)
{
    kx::vector<TopoMeshVertex> loop;
    if (v.isNull() || !v.onBoundary()) return loop;
    loop.push_back(v);
    for (TopoMeshVertex cur = v; static_cast<int>(loop.size()) <= limit;) {
        TopoMeshEdge e = outgoingBoundaryEdge(cur);
        if (e.isNull()) break;
        cur = e.dest();
        if (cur == v) break;
        loop.push_back(cur);
    }
    return loop;
}

// Both own and opposite extrema lie on a boundary or feature curve: merging along it.
void mergeAlongCurve(MSCImp* msc, TopoMeshVertex own, TopoMeshVertex opposite, bool& mergeable, bool& close,
                     Pair::eType kind)
{
    kx::vector<TopoMeshEdge> edges;
    if (IsFeatureCross(own, TopoMeshEdge(), edges) || edges.empty()) {
        mergeable = false;
        return;
    }
    CurveSegment segment;
    segment.m_startEdge = edges[0];
    segment.collectSegment();
    for (TopoMeshEdge e : segment.m_edges) setEdgeMark(e, false);
    kx::vector<TopoMeshVertex> extrema;
    kx::vector<bool> isMax;
    for (TopoMeshVertex v : segment.m_vertices)
        if (msc->isMaximum(v) || msc->isMinimum(v)) {
            extrema.push_back(v);
            isMax.push_back(msc->isMaximum(v));
        }
    const int count = static_cast<int>(extrema.size());
    int pos = -1;
    for (int k = 0; k < count && pos < 0; ++k)
        if (extrema[k] == own) pos = k;
    if (pos < 0) {
        mergeable = true;
        return;
    }
    const bool closeKind = kind == Pair::eMergeCloseCriticals;
    if (!segment.m_closed && (pos == 0 || pos == count - 1)) {
        mergeable = true;
        if (closeKind && count > 1)
            close = (pos == 0 && extrema[1] == opposite) || (pos == count - 1 && extrema[count - 2] == opposite);
        return;
    }
    const int before = segment.m_closed ? (pos + count - 1) % count : pos - 1;
    const int after = segment.m_closed ? (pos + 1) % count : pos + 1;
    if (isMax[before] != isMax[pos] && isMax[after] != isMax[pos]) {
        mergeable = false;
        return;
    }
    mergeable = true;
    if (closeKind) close = extrema[before] == opposite || extrema[after] == opposite;
}

// Another saddle with arcs to both o and s, other than the candidate's.
template <class Accept>
bool secondSaddle(MSCNode* self, MSCNode* o, MSCNode* s, Accept accept)
{
    for (MSCArc* ao : o->arcs())
        for (MSCArc* as : s->arcs()) {
            MSCNode* t = ao->node(0);
            if (!t || t != as->node(0) || t == self || t->type() != MSCNode::eSaddle) continue;
            SortSaddleArcs(t);
            const kx::vector<MSCArc*> ta(t->arcs().begin(), t->arcs().end());
            if (ta.size() < 4) continue;
            int k = -1;
            for (int i = 0; i < 4 && k < 0; ++i)
                if (ta[i] == ao) k = i;
            if (k < 0) continue;
            if (accept(ta, k)) return true;
        }
    return false;
}

int endValence(MSCArc* a) { return a && a->node(1) ? valence(a->node(1)) : -1; }

} // namespace

// ---------------------------------------------------------------------------
// candidate record

Pair::Pair(MSCArc* a, eType kind, MSCImp*) : arc(a)
{
    if (!a) return;
    MSCNode* end = a->node(1);
    switch (kind) {
    case eWave: value = end ? getVertexScalar(end->vertex()) : 0.0f; break;
    case eValenceOne: value = end && valence(end) == 1 ? 0.0f : 1.0f; break;
    case eValenceTwo: value = end && valence(end) == 2 ? 0.0f : 1.0f; break;
    default:
        if (kind >= 3 && kind <= 9) value = end ? static_cast<float>(valence(end)) : 0.0f;
        break;
    }
}

Quadrilateral::Quadrilateral(TopoMeshVertex a, TopoMeshVertex b, TopoMeshVertex c, TopoMeshVertex d, MSCArc* toA,
                             MSCArc* toB, MSCArc* toC, MSCArc* toD)
    : corners{a, b, c, d}, arcs{toA, toC, toB, toD}
{
}

bool Quadrilateral::isArcLengthTooShort() const
{
    for (MSCArc* a : arcs) a->findTerminal(true);
    const double L1 = arcs[0]->length + arcs[1]->length, L2 = arcs[2]->length + arcs[3]->length;
    const double r = L2 > 0 ? L1 / L2 : 1e30;
    if (r < 0.4) return true;
    if (r > 1.0) return false;
    kxLinear::Vector u = corners[0].point() - corners[2].point();
    if (u.length() < 1e-5) return true;
    u.normalize();
    kxLinear::Vector d1, d2;
    getVertexPrincipleDirections(corners[0], d1, d2);
    const double c = 0.9659258262890683;
    if (std::fabs(d1 * u) > c && 0.2 * getVertexWaveLengthMax(corners[0]) > L1 * c) return true;
    if (std::fabs(d2 * u) > c && 0.2 * getVertexWaveLengthMin(corners[0]) > L1 * c) return true;
    return false;
}

bool Quadrilateral::isConcaveOrComplex() const
{
    kxLinear::Vector u = corners[1].point() - corners[0].point(), w = corners[3].point() - corners[0].point();
    if (u.length() < 1e-6 || w.length() < 1e-6) return false;
    u.normalize();
    w.normalize();
    if (u * w > -0.9396926207859083) {
        kxLinear::Normal n(kxLinear::cross(u, w));
        kxLinear::Normal vn = vertexNormal(corners[0]);
        if (n.isValid() && vn.isValid() && n * vn < -0.5) return true;
    }
    return false;
}

bool Quadrilateral::isACTooShort() const
{
    const double bd = (corners[1].point() - corners[3].point()).length();
    return bd > 0 && (corners[0].point() - corners[2].point()).length() / bd < 0.25;
}

// ---------------------------------------------------------------------------
// neighbourhood of a saddle

bool getSaddleInfo(MSCImp* msc, MSCArc* arc, MSCNode*& saddle, kx::vector<MSCArc*>& arcs, MSCArc*& ownArc,
                   MSCArc*& oppositeArc, MSCArc*& nextArc, MSCArc*& previousArc, int& ownValence, int& oppositeValence,
                   int& nextValence, int& previousValence, bool& mergeable, bool& close, Pair::eType kind)
{
    saddle = arc->node(0);
    mergeable = close = false;
    if (!saddle) return false;
    SortSaddleArcs(saddle);
    arcs.assign(saddle->arcs().begin(), saddle->arcs().end());
    int idx = -1;
    for (int k = 0; k < arcs.size() && idx < 0; ++k)
        if (arcs[k] == arc) idx = k;
    if (idx < 0) return false;
    const int n = arcs.size();
    if (n == 4) {
        ownArc = arc;
        oppositeArc = arcs[(idx + 2) % 4];
        nextArc = arcs[(idx + 1) % 4];
        previousArc = arcs[(idx + 3) % 4];
        MSCNode* e[4] = {ownArc->node(1), oppositeArc->node(1), nextArc->node(1), previousArc->node(1)};
        for (MSCNode* x : e)
            if (!x) return false;
        if (ownArc->type() != oppositeArc->type()) msc->setFaultPoints(e[0]->vertex(), e[1]->vertex());
        if (!getVertexMark(e[0]->vertex())) mergeable = true;
        else if (getVertexMark(e[1]->vertex())) mergeAlongCurve(msc, e[0]->vertex(), e[1]->vertex(), mergeable, close, kind);
        if (kind != Pair::eValenceTwo && (e[0] == e[1] || e[2] == e[3])) return false;
        ownValence = valence(e[0]);
        oppositeValence = valence(e[1]);
        nextValence = valence(e[2]);
        previousValence = valence(e[3]);
        return true;
    }
    if (n == 3 && vertexOnBoundary(saddle->vertex())) {
        if (idx != 1) return false;
        ownArc = arcs[1];
        oppositeArc = arcs[0];
        nextArc = arcs[2];
        MSCNode* e[3] = {ownArc->node(1), oppositeArc->node(1), nextArc->node(1)};
        for (MSCNode* x : e)
            if (!x) return false;
        if (e[1] == e[2]) return false;
        for (MSCNode* x : e)
            if (x->type() == MSCNode::eJunction) throw RETOPO_ERROR()->logInfo(x->vertex(), "Error!\n");
        ownValence = valence(e[0]);
        oppositeValence = valence(e[1]);
        nextValence = valence(e[2]);
        return true;
    }
    if (kind == Pair::eValenceTwo && arc->node(1) && valence(arc->node(1)) == 2) {
        ownArc = arc;
        ownValence = 2;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// merge tests

Pair IsArcMergableNonBoundaryCase(MSCImp* msc, MSCArc* arc, Pair::eType kind)
{
    MSCNode* saddle = nullptr;
    kx::vector<MSCArc*> arcs;
    MSCArc *own = nullptr, *opp = nullptr, *next = nullptr, *prev = nullptr;
    int vo = 0, vp = 0, vn = 0, vr = 0;
    bool mergeable = false, close = false;
    if (!getSaddleInfo(msc, arc, saddle, arcs, own, opp, next, prev, vo, vp, vn, vr, mergeable, close, kind)) return Pair();
    if (kind == Pair::eValenceTwo) return vo == 2 ? Pair(own, kind, msc) : Pair();
    if (!opp || !next || !prev) return Pair();
    MSCNode* O = opp->node(1);
    MSCNode* N = next->node(1);
    MSCNode* P = prev->node(1);
    Quadrilateral q(own->node(1)->vertex(), N->vertex(), O->vertex(), P->vertex(), own, next, opp, prev);
    bool accept = false;
    switch (kind) {
    case Pair::eMergeCloseCriticals: accept = q.isArcLengthTooShort() || close; break;
    case Pair::eSingular3454: {
        const bool p3454 = vo == 3 && vp == 4 && vn == 5 && vr == 4;
        const bool p3445 = vo == 3 && vp == 4 && vn == 4 && vr == 5;
        if (!p3454 && !p3445) break;
        MSCNode* S = p3454 ? P : N;
        accept = secondSaddle(saddle, O, S, [&](const kx::vector<MSCArc*>& ta, int k) {
            int c3 = 0, c4 = 0, c5 = 0;
            for (int i = 0; i < ta.size(); ++i) {
                const int v = endValence(ta[i]);
                c3 += v == 3;
                c4 += v == 4;
                c5 += v == 5;
            }
            if (c3 != 1 || c4 != 2 || c5 != 1) return false;
            const int at = p3445 ? (k + 3) % 4 : (k + 1) % 4;
            return endValence(ta[at]) == 3;
        });
        break;
    }
    case Pair::eSingular3445:
        if (!(vo == 2 && vp == 4 && vn == 4 && vr == 5)) break;
        accept = secondSaddle(saddle, O, N, [&](const kx::vector<MSCArc*>& ta, int k) {
            return endValence(ta[(k + 1) % 4]) == 4 && endValence(ta[(k + 2) % 4]) == 5 && endValence(ta[(k + 3) % 4]) == 3;
        });
        break;
    case Pair::eSingular3355: {
        const bool ruleA = ((vo == 3 && vp == 3) || (vo == 3 && vp == 2) || (vo == 2 && vp == 3)) && vn >= 5 && vr >= 5;
        bool ruleB = false;
        if (!ruleA && vo == 3 && vp == 3 && !vertexOnBoundary(own->node(1)->vertex()) && !vertexOnBoundary(O->vertex())) {
            const bool nb = vertexOnBoundary(N->vertex()), pb = vertexOnBoundary(P->vertex());
            if (nb || pb) ruleB = (nb ? vn >= 4 : vn >= 5) && (pb ? vr >= 4 : vr >= 5);
        }
        accept = ruleA || ruleB;
        break;
    }
    case Pair::eConcaveQuad: accept = q.isConcaveOrComplex(); break;
    default: accept = false; break;
    }
    if (!accept || !mergeable) return Pair();
    return Pair(own, kind, msc);
}

bool isVerticesOnBoundary(MSCImp* msc, TopoMeshVertex v, kx::vector<TopoMeshVertex> list)
{
    const kx::vector<TopoMeshVertex> loop = boundaryLoop(v, msc->getMesh()->numVertices());
    std::set<TopoMeshVertex> onLoop(loop.begin(), loop.end());
    bool all = true;
    for (TopoMeshVertex w : list) all = all && onLoop.count(w) != 0;
    for (TopoMeshVertex w : loop) setVertexID(w, -1);
    return all;
}

void FindSaddlesBetween(MSCImp* msc, TopoMeshVertex from, TopoMeshVertex to, kx::vector<MSCNode*>& saddles)
{
    saddles.clear();
    const kx::vector<TopoMeshVertex> loop = boundaryLoop(from, msc->getMesh()->numVertices());
    for (int k = 1; k < loop.size(); ++k) {
        if (msc->isSaddle(loop[k]) && msc->getVertexNode(loop[k])) saddles.push_back(msc->getVertexNode(loop[k]));
        if (loop[k] == to) break;
    }
}

Pair IsArcMergableBoundaryCase(MSCImp* msc, MSCArc* arc, Pair::eType kind)
{
    MSCNode* saddle = nullptr;
    kx::vector<MSCArc*> arcs;
    MSCArc *own = nullptr, *opp = nullptr, *next = nullptr, *prev = nullptr;
    int vo = 0, vp = 0, vn = 0, vr = 0;
    bool mergeable = false, close = false;
    if (!getSaddleInfo(msc, arc, saddle, arcs, own, opp, next, prev, vo, vp, vn, vr, mergeable, close, kind)) return Pair();
    auto caseOf = [&](int c) {
        Pair p(own, kind, msc);
        p.value = static_cast<float>(c);
        return p;
    };
    auto onB = [](MSCArc* a) { return vertexOnBoundary(a->node(1)->vertex()); };
    auto corner = [](MSCArc* a) { return getVertexCornerMark(a->node(1)->vertex()); };
    auto v = [](MSCArc* a) { return a->node(1)->vertex(); };
    const int n = arcs.size();
    if (n == 4 && !vertexOnBoundary(saddle->vertex())) {
        const bool bo = onB(own), bp = onB(opp), bn = onB(next), br = onB(prev);
        if (bo && bp && bn && br) {
            if (vo == 3 && vp >= 4 && vn == 3 && vr >= 3 && !corner(own) && !corner(next) &&
                isVerticesOnBoundary(msc, v(prev), {v(own), v(opp), v(next)}))
                return caseOf(0);
            return Pair();
        }
        if (bo && bn && br && !bp) {
            if (vo == 4) {
                kx::vector<MSCNode*> between;
                if (vn == 4 && vr == 4 && isVerticesOnBoundary(msc, v(prev), {v(own), v(next)})) {
                    FindSaddlesBetween(msc, v(prev), v(next), between);
                    if (between.size() == 4 && valence(between[3]) == 4) return caseOf(3);
                }
                return Pair();
            }
            if (vo == 3) {
                if (vn >= 3 && vr >= 3 && vp >= 2) {
                    if (corner(own)) return Pair();
                    if (isVerticesOnBoundary(msc, v(prev), {v(own), v(next)})) return caseOf(6);
                } else if (vp < 2) {
                    return Pair();
                }
                if (vp == 4 && ((vn == 4 && vr >= 5) || (vr == 4 && vn >= 5)) && !corner(own)) return caseOf(5);
                return Pair();
            }
            return Pair();
        }
        if (!bo && bp && bn && br) {
            if (vo == 3 && vp == 3 && vn >= 4 && vr >= 4 && isVerticesOnBoundary(msc, v(next), {v(opp), v(prev)})) return caseOf(1);
            return Pair();
        }
        if (!bo && vo == 2 && vp >= 3 && vn >= 3 && vr >= 3) return caseOf(1);
        return Pair();
    }
    if (n == 4) {
        const bool bo = onB(own), bp = onB(opp), bn = onB(next), br = onB(prev);
        if (bo && bp && bn && br && vo == 2 && vp >= 4 && vn == 2 && vr >= 4 && !corner(own) && !corner(next) &&
            isVerticesOnBoundary(msc, v(prev), {v(own), v(opp), v(next)}))
            return caseOf(11);
        if (!bo && bp && bn && br && vp == 2 && !corner(opp) && isVerticesOnBoundary(msc, v(prev), {v(own), v(opp), v(next)}))
            return caseOf(13);
        return Pair();
    }
    if (n == 3 && vertexOnBoundary(saddle->vertex())) {
        const bool bo = onB(own), bp = onB(opp), bn = onB(next);
        if (bo && bp && bn) {
            if (vo == 6) {
                if (vp == 4 && vn == 2 && isVerticesOnBoundary(msc, v(own), {v(opp), v(next)})) return caseOf(4);
                if (vp == 2 && vn == 4 && isVerticesOnBoundary(msc, v(next), {v(own), v(opp)})) return caseOf(4);
            }
            if (vo == 4) {
                if (vp == 4 && vn == 2 && corner(next) && isVerticesOnBoundary(msc, v(own), {v(opp), v(next)})) return caseOf(10);
                if (vp == 2 && vn == 4 && corner(opp) && isVerticesOnBoundary(msc, v(next), {v(own), v(opp)})) return caseOf(10);
            }
            if ((vo == 4 || vo == 5) && (vp == 2 || vn == 2)) return caseOf(9);
            return Pair();
        }
        if (!bo && bp && bn) {
            if (vo != 4) return caseOf(9);
            const int a = std::min(vp, vn), b = std::max(vp, vn);
            if (a == 3 && b == 5) return caseOf(corner(opp) || corner(next) ? 9 : 2);
            if (a == 2 && b == 3) return caseOf(8);
            if (a == 3 && b == 4) return caseOf(7);
            if (a == 2 && b == 4) {
                if (corner(opp) || corner(next)) return caseOf(7);
                // walk from the valence-4 side extremum along the boundary to the next saddle
                const bool fromNext = vn == 4;
                TopoMeshVertex w = fromNext ? v(next) : v(opp);
                const int limit = msc->getMesh()->numVertices();
                for (int steps = 0; steps <= limit && !msc->isSaddle(w); ++steps) {
                    kx::vector<TopoMeshVertex> ring;
                    kx::vector<TopoMeshEdge> spokes;
                    getOneRing(w, ring, spokes);
                    if (ring.empty()) break;
                    w = fromNext ? ring.back() : ring.front();
                }
                MSCNode* s = msc->isSaddle(w) ? msc->getVertexNode(w) : nullptr;
                return caseOf(s && valence(s) == 3 ? 12 : 7);
            }
            return caseOf(9);
        }
    }
    return Pair();
}

bool IsMergeType(Pair::eType kind) { return kind >= 2 && kind <= 9; }

Pair IsArcMergable(MSCImp* msc, MSCArc* arc, Pair::eType kind)
{
    return kind == Pair::eBoundary ? IsArcMergableBoundaryCase(msc, arc, kind) : IsArcMergableNonBoundaryCase(msc, arc, kind);
}

void AddMergePair(MSCImp* msc, MSCArc* arc, std::list<Pair>& pairs, Pair::eType kind)
{
    Pair p = IsArcMergable(msc, arc, kind);
    if (p.arc) pairs.push_back(p);
}

// ---------------------------------------------------------------------------
// candidates

void CollectPersistencePair(MSCImp* msc, MSCNode* saddle, std::list<Pair>& pairs, Pair::eType kind)
{
    if (!saddle || saddle->type() != MSCNode::eSaddle) return;
    const bool anyValence = kind == Pair::eValenceOne || kind == Pair::eValenceTwo || kind == Pair::eBoundary;
    if (!anyValence && saddle->arcs().size() != 4) return;
    SortSaddleArcs(saddle);
    const kx::vector<MSCArc*> arcs(saddle->arcs().begin(), saddle->arcs().end());
    for (MSCArc* a : arcs) {
        MSCNode* e = a->node(1);
        if (!e || (e->type() != MSCNode::eMaximum && e->type() != MSCNode::eMinimum)) return;
    }
    const int n = arcs.size();
    // The boundary tests walk the vertex fans: asked only where the valences leave the answer open.
    int saddleOnBoundary = -1;
    auto saddleBoundary = [&] {
        if (saddleOnBoundary < 0) saddleOnBoundary = vertexOnBoundary(saddle->vertex());
        return saddleOnBoundary == 1;
    };
    for (int j = 0; j < n; ++j) {
        MSCArc* a = arcs[j];
        MSCNode* end = a->node(1);
        auto endOnBoundary = [end] { return vertexOnBoundary(end->vertex()); };
        if (kind == Pair::eValenceOne) {
            if (valence(end) != 1 || endOnBoundary()) continue;
        } else if (kind == Pair::eValenceTwo) {
            if (valence(end) != 2 || saddleBoundary() || endOnBoundary()) continue;
        } else {
            if (valence(end) == 1) continue;
            if (n == 4 && valence(arcs[(j + 2) % 4]->node(1)) == 1) continue;
            if (kind != Pair::eBoundary && (saddleBoundary() || endOnBoundary())) continue;
        }
        if (kind == Pair::eWave || kind == Pair::eValenceOne) pairs.push_back(Pair(a, kind, msc));
        else AddMergePair(msc, a, pairs, kind);
    }
}

bool CollectPersistencePairs(MSCImp* msc, std::list<Pair>& pairs, Pair::eType kind)
{
    pairs.clear();
    const kx::vector<MSCNode*> nodes(msc->nodes().begin(), msc->nodes().end());
    BoundaryMemo memo(nodes.size());
    struct Sweep {
        explicit Sweep(BoundaryMemo* m) { t_sweepMemo = m; }
        ~Sweep() { t_sweepMemo = nullptr; }
    } sweep(&memo);
    for (MSCNode* n : nodes)
        if (n->type() == MSCNode::eSaddle) CollectPersistencePair(msc, n, pairs, kind);
    pairs.sort([](const Pair& a, const Pair& b) { return a.value < b.value; });
    return !pairs.empty();
}

void UpdatePairs(MSCImp* msc, std::list<Pair>& pairs, MSCArc* arc, Pair::eType kind)
{
    erasePair(pairs, arc);
    auto offBoundary = [](MSCArc* a) {
        return a->node(0) && a->node(1) && !a->node(0)->vertex().onBoundary() && !a->node(1)->vertex().onBoundary();
    };
    MSCNode* start = arc->node(0);
    if (start && start->type() == MSCNode::eJunction) {
        kx::vector<MSCArc*> joined;
        kx::vector<MSCArc*> incoming, outgoing;
        FindInOutArcsForJunction(start, outgoing, incoming);
        ExtendPaths(msc, start, joined, false);
        for (MSCArc* in : incoming) eraseAllPairs(pairs, in);
        for (MSCArc* j : joined) {
            if (kind == Pair::eWave) {
                if (offBoundary(j)) pairs.push_back(Pair(j, kind, msc));
            } else if (IsMergeType(kind)) {
                CollectPersistencePair(msc, j->node(0), pairs, kind);
            }
        }
        return;
    }
    if (kind == Pair::eWave) {
        if (offBoundary(arc)) pairs.push_back(Pair(arc, kind, msc));
    } else if (IsMergeType(kind)) {
        CollectPersistencePair(msc, start, pairs, kind);
    }
}

// ---------------------------------------------------------------------------
// cancellation of one pair

namespace {

struct PairInfo {
    MSCArc* arc = nullptr;
    bool ascending = false;
    MSCNode* saddle = nullptr;
    MSCNode* extremum = nullptr;
    Star* star = nullptr;
    TopoMeshVertex extremumVertex, saddleVertex;
    std::list<MSCArc*> saddleArcs;
    kx::vector<TopoMeshVertex> path;
};

bool liveNode(MSCImp* msc, MSCNode* n) { return n && contains(msc->nodes(), n); }

void deleteSaddleArcs(MSCImp* msc, TopoMeshVertex extremumVertex, TopoMeshVertex saddleVertex, MSCNode* saddle,
                      std::list<MSCArc*>& saddleArcs, std::list<Pair>& pairs, Pair::eType collectKind, bool collect)
{
    for (MSCArc* a : saddleArcs) {
        if (!isLive(msc, a)) continue;
        eraseAllPairs(pairs, a);
        TopoMeshVertex t = a->findTerminal(false);
        msc->removeArc(a, true, true, false);
        if (!collect || t.isNull() || t == extremumVertex) continue;
        MSCNode* tn = msc->getVertexNode(t);
        if (!tn) continue;
        const std::list<MSCArc*> around = tn->arcs();
        for (MSCArc* b : around)
            if (b->node(0) && b->node(0) != saddle) CollectPersistencePair(msc, b->node(0), pairs, collectKind);
    }
    InitializeVertexAttrib(msc, saddleVertex, false);
}

void destroySaddle(MSCImp* msc, MSCNode* saddle, Star* star)
{
    msc->nodes().remove(saddle);
    if (msc->getVertexNode(saddle->vertex()) == saddle) msc->setVertexNode(saddle->vertex(), nullptr);
    if (getVertexStar(saddle->vertex()) == star) setVertexStar(saddle->vertex(), nullptr);
    delete saddle;
    delete star;
}

// Boundary saddle deletion shared by the saddle collection and the repairs.
void deleteWholeSaddle(MSCImp* msc, MSCNode* S, std::list<Pair>& pairs)
{
    Star* star = getVertexStar(S->vertex());
    const std::list<MSCArc*> arcs = S->arcs();
    for (MSCArc* a : arcs)
        if (isLive(msc, a)) {
            eraseAllPairs(pairs, a);
            msc->removeArc(a, true, true, false);
        }
    InitializeVertexAttrib(msc, S->vertex(), false);
    destroySaddle(msc, S, star);
}

} // namespace

void DeleteSaddleArcs(MSCImp* msc, MSCNode* saddle, std::list<Pair>& pairs, Pair::eType)
{
    if (saddle) deleteWholeSaddle(msc, saddle, pairs);
}

void MergeNodesOnBoundary(MSCImp* msc, MSCNode* node, TopoMeshVertex target, bool forward)
{
    if (!node || target.isNull()) throw RETOPO_ERROR()->logInfo("The precondition of MergeNodesOnBoundary is not valid!\n");
    if (node->type() != MSCNode::eMaximum && node->type() != MSCNode::eMinimum) {
        msc->faultPoints[0] = node->vertex().point();
        msc->faultPoints[1] = target.point();
        throw RETOPO_ERROR()->logInfo(node->vertex(), "Can't merge saddle node!from->type() = %d\n", static_cast<int>(node->type()));
    }
    const int limit = msc->getMesh()->numVertices();
    for (int steps = 0;; ++steps) {
        if (steps > limit) {
            msc->setFaultPoints(node->vertex(), target);
            throw RETOPO_ERROR()->logInfo(node->vertex(), "MergeNodesOnBoundary does not reach its target!\n");
        }
        kx::vector<TopoMeshVertex> ring;
        kx::vector<TopoMeshEdge> spokes;
        getOneRing(node->vertex(), ring, spokes);
        if (ring.empty()) throw RETOPO_ERROR()->logInfo(node->vertex(), "MergeNodesOnBoundary does not reach its target!\n");
        const TopoMeshVertex w = forward ? ring.back() : ring.front();
        if (msc->moveNode(node, w, true) || w == target) return;
    }
}

bool RemoveBadBoundary_CollectAndDeleteSaddles(MSCImp* msc, MSCNode* saddle, Star* star, MSCNode** nodes,
                                               kx::vector<MSCNode*>& saddles, std::list<Pair>& pairs, int caseNumber,
                                               Pair::eType)
{
    saddles.clear();
    auto vtx = [&](int i) { return liveNode(msc, nodes[i]) ? nodes[i]->vertex() : TopoMeshVertex(); };
    auto collect = [&](int from, int to) {
        if (vtx(from).isNull() || vtx(to).isNull()) return false;
        FindSaddlesBetween(msc, vtx(from), vtx(to), saddles);
        return true;
    };
    kx::vector<int> chosen;
    switch (caseNumber) {
    case 0:
    case 11:
        if (!collect(3, 1) || saddles.size() != 3) return false;
        chosen = {1, 2};
        break;
    case 3:
        if (!collect(3, 2) || saddles.size() != 4) return false;
        chosen = {1, 2};
        break;
    case 6:
        if (!collect(3, 2) || saddles.size() != 2) return false;
        chosen = {0, 1};
        break;
    case 10: {
        const bool two = liveNode(msc, nodes[2]) && valence(nodes[2]) == 2;
        if (!(two ? collect(0, 1) : collect(2, 0)) || saddles.size() != 2) return false;
        const int k = two ? 0 : 1;
        if (valence(saddles[k]) != 2) return false;
        chosen = {k};
        break;
    }
    case 4:
        saddles.clear();
        destroySaddle(msc, saddle, star);
        return true;
    case 9:
        return valence(saddle) == 3;
    default: return true;
    }
    for (int k : chosen)
        if (saddles[k] == saddle) return false;
    for (int k : chosen) deleteWholeSaddle(msc, saddles[k], pairs);
    if (caseNumber == 11) {
        if (liveNode(msc, nodes[0]) && liveNode(msc, nodes[1])) MergeNodesOnBoundary(msc, nodes[0], nodes[1]->vertex(), false);
        return false;
    }
    return true;
}

namespace {

bool getPairInfo(MSCImp* msc, const Pair& pair, PairInfo& info, TopoMeshVertex& newEnd, std::list<MSCArc*>& endArcs,
                 std::list<Pair>& pairs, Pair::eType kind)
{
    MSCArc* arc = pair.arc;
    info.arc = arc;
    info.ascending = arc->type() == MSCArc::eAscending;
    info.saddle = arc->node(0);
    info.extremum = arc->node(1);
    if (!info.saddle || !info.extremum) return false;
    info.saddleVertex = info.saddle->vertex();
    info.extremumVertex = info.extremum->vertex();
    info.star = getVertexStar(info.saddleVertex);
    info.path = arc->vertices();
    newEnd = TopoMeshVertex();
    info.saddleArcs.assign(info.saddle->arcs().begin(), info.saddle->arcs().end());
    for (MSCArc* a : info.saddleArcs) {
        MSCNode* e = a->node(1);
        if (e && e != info.extremum && e->type() == info.extremum->type()) newEnd = e->vertex();
    }
    if (newEnd.isNull()) {
        if (kind != Pair::eBoundary) return false;
        newEnd = info.extremumVertex;
    }
    endArcs.assign(info.extremum->arcs().begin(), info.extremum->arcs().end());
    if (info.extremum->arcs().size() > 1) {
        if (kind == Pair::eWave && msc->getVertexArcs(newEnd).size() == 1) return false;
        endArcs.remove_if([&](MSCArc* a) { return a->node(0) == info.saddle; });
        return true;
    }
    if (kind != Pair::eValenceOne) return false;
    const int sv = static_cast<int>(info.saddleArcs.size());
    if (!info.saddleVertex.onBoundary()) {
        deleteSaddleArcs(msc, info.extremumVertex, info.saddleVertex, info.saddle, info.saddleArcs, pairs, Pair::eValenceOne, true);
        destroySaddle(msc, info.saddle, info.star);
    } else if (sv == 4) {
        for (MSCArc* a : info.saddleArcs)
            if (a->vertices().size() > 1 && !a->vertices()[1].onBoundary() && isLive(msc, a)) {
                eraseAllPairs(pairs, a);
                msc->removeArc(a, true, true, false);
            }
        if (info.star && info.star->wedges.size() >= 4) {
            kx::vector<Star::Wedge> kept = {info.star->wedges[0], info.star->wedges[3]};
            info.star->wedges = kept;
        }
    } else if (sv == 3) {
        MSCNode* first = info.saddleArcs.front()->node(1);
        MSCNode* last = info.saddleArcs.back()->node(1);
        const TopoMeshVertex lastVertex = last ? last->vertex() : TopoMeshVertex();
        deleteSaddleArcs(msc, info.extremumVertex, info.saddleVertex, info.saddle, info.saddleArcs, pairs, Pair::eValenceOne, true);
        destroySaddle(msc, info.saddle, info.star);
        if (liveNode(msc, first) && !lastVertex.isNull()) MergeNodesOnBoundary(msc, first, lastVertex, true);
    } else {
        RetopoLog::logInfo("Case not dealed with!\n");
    }
    return false;
}

// Arcs that end at r without an end node of their own (the dangling end arcs).
kx::vector<MSCArc*> arcsEndingAt(MSCImp* msc, TopoMeshVertex r)
{
    kx::vector<MSCArc*> out;
    for (MSCArc* a : msc->getVertexArcs(r))
        if (!a->vertices().empty() && a->vertices().back() == r && !contains(out, a)) out.push_back(a);
    return out;
}

MSCNode* junctionOn(MSCImp* msc, TopoMeshVertex r)
{
    msc->setVertexType(r, MSCImp::eMaximum);
    MSCNode* j = msc->createNode(r, MSCNode::eMaximum, nullptr);
    j->m_type = MSCNode::eJunction;
    msc->setVertexType(r, MSCImp::eRegular);
    msc->updateSaddleDeepest(r, TopoMeshEdge());
    return j;
}

} // namespace

bool CheckInteriorBoundary_RemoveValence2(MSCImp* msc, Pair pair, std::list<Pair>& pairs, std::list<MSCArc*>& endArcs,
                                          TopoMeshVertex& newEnd, Pair::eType kind)
{
    if (!pair.arc) return false;
    if (kind != Pair::eValenceTwo) return true;
    MSCNode* S = pair.arc->node(0);
    MSCNode* X = pair.arc->node(1);
    if (!S || !X) return false;
    const int vs = valence(S);
    if (vs == 4 || (vs == 3 && S->vertex().onBoundary()) || valence(X) != 2) return true;
    if (S->vertex().onBoundary()) return false;
    MSCArc* first = X->arcs().front();
    MSCArc* last = X->arcs().back();
    eraseAllPairs(pairs, first);
    eraseAllPairs(pairs, last);
    msc->removeArc(first, false, true, false);
    if (last != first && isLive(msc, last)) msc->removeArc(last, false, true, false);
    newEnd = TopoMeshVertex();
    endArcs.clear();
    return false;
}

void DeleteFirstSaddleArcs(MSCImp* msc, TopoMeshVertex extremumVertex, TopoMeshVertex saddleVertex, MSCNode* saddle,
                           std::list<MSCArc*>& saddleArcs, std::list<Pair>& pairs, Pair::eType kind)
{
    deleteSaddleArcs(msc, extremumVertex, saddleVertex, saddle, saddleArcs, pairs, kind, IsMergeType(kind));
}

void CreateJunctionAndUpdateEndArcs(MSCImp* msc, std::list<MSCArc*>& endArcs, std::list<Pair>& pairs,
                                    TopoMeshVertex extremumVertex, TopoMeshVertex saddleVertex, MSCNode*,
                                    bool ascending, Pair::eType kind, int caseNumber, kx::vector<TopoMeshVertex>& path)
{
    std::map<MSCArc*, kx::vector<TopoMeshVertex>> remembered;
    bool anyTwo = false;
    if (!(kind == Pair::eBoundary && caseNumber != 1))
        for (MSCArc* a : endArcs) {
            remembered[a] = a->vertices();
            anyTwo = anyTwo || a->vertices().size() == 2;
        }
    for (MSCArc* a : endArcs) {
        erasePair(pairs, a);
        msc->shortenArc(a, 2, true);
    }
    const bool boundaryKeeps = kind == Pair::eBoundary &&
                               (caseNumber == 2 || caseNumber == 5 || caseNumber == 7 || caseNumber == 8 || caseNumber == 9);
    if (!anyTwo && !boundaryKeeps) {
        if (msc->getVertexNode(extremumVertex)) {
            msc->faultPoints[0] = saddleVertex.point();
            throw RETOPO_ERROR()->logInfo(saddleVertex, "Error!saddle index = %d\n", getVertexIndex(saddleVertex));
        }
        msc->setVertexType(extremumVertex, MSCImp::eRegular);
    }
    const int bound = 4 * static_cast<int>(endArcs.size() + path.size()) + 16;
    for (int round = 0;; ++round) {
        if (round > bound) throw RETOPO_ERROR()->logInfo(saddleVertex, "End arcs do not settle!\n");
        MSCArc* current = nullptr;
        for (MSCArc* a : endArcs) {
            TopoMeshVertex q = a->vertices().back();
            if (msc->getVertexNode(q) || msc->getVertexArcs(q).size() > 1) {
                current = a;
                break;
            }
        }
        if (!current) break;
        const TopoMeshVertex q = current->vertices().back();
        auto dropAll = [&](const kx::vector<MSCArc*>& arcs) {
            for (MSCArc* a : arcs) endArcs.remove(a);
        };
        if (MSCNode* node = msc->getVertexNode(q)) {
            TopoMeshVertex r = q, s;
            int i = static_cast<int>(path.size()) - 2;
            for (; i >= 0; --i) {
                s = path[i];
                if (msc->getVertexArcs(s).empty()) break;
                for (MSCArc* a : arcsEndingAt(msc, r)) {
                    if (a->node(1)) a->node(1)->removeArc(a);
                    a->addVertex(msc, s);
                    msc->setVertexArc(s, a);
                    a->setNode(1, nullptr);
                    endArcs.remove(a);
                }
                r = s;
            }
            if (r == q) {
                node->m_type = MSCNode::eJunction;
                dropAll(arcsEndingAt(msc, r));
            } else {
                msc->setVertexNode(q, nullptr);
                msc->nodes().remove(node);
                for (MSCArc* a : msc->arcs())
                    if (a->node(1) == node) a->setNode(1, nullptr);
                delete node;
                MSCNode* j = junctionOn(msc, r);
                for (MSCArc* a : arcsEndingAt(msc, r)) {
                    if (a->node(1)) {
                        msc->faultPoints[0] = r.point();
                        for (TopoMeshVertex w : a->vertices()) msc->debugPoints.push_back(w.point());
                        throw RETOPO_ERROR()->logInfo(r, "Error!\n");
                    }
                    a->setNode(1, j);
                    j->addArc(a);
                    endArcs.remove(a);
                }
            }
            msc->setVertexType(extremumVertex, ascending ? MSCImp::eAscendingDeepest : MSCImp::eDescendingDeepest);
            if (i < 0) break; // no free path vertex left for a new arc
            MSCArc* fresh = msc->createArc(r, ascending, true);
            fresh->addVertex(msc, s);
            msc->setVertexArc(s, fresh);
            endArcs.push_back(fresh);
            continue;
        }
        // Several end arcs share their path beyond q: follow it to where they part.
        TopoMeshVertex r = q;
        MSCArc* along = current;
        bool settled = false;
        for (int steps = 0; msc->getVertexArcs(r).size() > 1 && steps <= bound; ++steps) {
            auto it = remembered.find(along);
            if (it == remembered.end() || it->second.size() < 3) break;
            int at = -1;
            for (int k = 0; k < it->second.size() && at < 0; ++k)
                if (it->second[k] == r) at = k;
            if (at < 0 || at + 1 >= it->second.size()) break;
            const TopoMeshVertex s = it->second[at + 1];
            const kx::vector<MSCArc*> through = arcsEndingAt(msc, r);
            if (msc->getVertexArcs(s).empty()) {
                MSCNode* j = junctionOn(msc, r);
                for (MSCArc* a : through) {
                    a->setNode(1, j);
                    j->addArc(a);
                    endArcs.remove(a);
                }
                MSCArc* fresh = msc->createArc(r, ascending, true);
                fresh->addVertex(msc, s);
                msc->setVertexArc(s, fresh);
                endArcs.push_back(fresh);
                settled = true;
                break;
            }
            if (MSCNode* node = msc->getVertexNode(s)) {
                for (MSCArc* a : through) {
                    a->addVertex(msc, s);
                    msc->setVertexArc(s, a);
                    a->setNode(1, node);
                    node->addArc(a);
                    endArcs.remove(a);
                }
                settled = true;
                break;
            }
            along = msc->getVertexArc(s);
            for (MSCArc* a : through) {
                a->addVertex(msc, s);
                msc->setVertexArc(s, a);
            }
            r = s;
        }
        if (!settled) endArcs.remove(current); // nothing defined beyond this point: leave it dangling for the reroute
        if (!settled) break;
    }
}

// ---------------------------------------------------------------------------
// boundary repairs

void RemoveBadBoundary_CaseAllNodesOnBoundaryValence4(MSCImp* msc, MSCNode* saddle, Star* star, MSCNode** nodes,
                                                      std::list<MSCArc*>& endArcs)
{
    endArcs.clear();
    if (liveNode(msc, nodes[0]) && liveNode(msc, nodes[1])) MergeNodesOnBoundary(msc, nodes[0], nodes[1]->vertex(), false);
    destroySaddle(msc, saddle, star);
}

void RemoveBadBoundary_CaseAllNodesOnBoundaryValence3(MSCImp* msc, TopoMeshVertex saddleVertex, MSCNode** nodes,
                                                      TopoMeshVertex& newEnd, std::list<MSCArc*>& endArcs)
{
    MSCNode* a = liveNode(msc, nodes[1]) ? nodes[1] : nullptr;
    MSCNode* b = liveNode(msc, nodes[2]) ? nodes[2] : nullptr;
    MSCNode* one = a && valence(a) == 1 ? a : (b && valence(b) == 1 ? b : nullptr);
    MSCNode* other = one == a ? b : a;
    if (!one || !other) {
        if (a) msc->debugPoints.push_back(a->vertex().point());
        if (b) msc->debugPoints.push_back(b->vertex().point());
        throw RETOPO_ERROR()->logInfo(saddleVertex, "Error!\n");
    }
    MergeNodesOnBoundary(msc, one, other->vertex(), one == a);
    newEnd = TopoMeshVertex();
    endArcs.clear();
}

void RemoveBadBoundary_CaseDeleteSaddleAndMergeBoundaryCriticals(MSCImp* msc, MSCNode* saddle, Star* star, MSCNode** nodes,
                                                                 TopoMeshVertex& newEnd, std::list<MSCArc*>& endArcs)
{
    MSCNode* walker = liveNode(msc, nodes[2]) ? nodes[2] : nullptr;
    MSCNode* goal = liveNode(msc, nodes[3]) ? nodes[3] : nullptr;
    const int limit = msc->getMesh()->numVertices();
    for (int steps = 0; walker && goal; ++steps) {
        if (steps > limit) throw RETOPO_ERROR()->logInfo(walker->vertex(), "Boundary walk does not reach its target!\n");
        kx::vector<TopoMeshVertex> ring;
        kx::vector<TopoMeshEdge> spokes;
        getOneRing(walker->vertex(), ring, spokes);
        if (ring.empty()) break;
        const TopoMeshVertex w = ring.back();
        if (msc->moveNode(walker, w, true)) break; // merged into a node already there
        MSCArc* through = msc->getVertexArc(w);
        if (through && through->node(1) == goal) break;
    }
    newEnd = TopoMeshVertex();
    endArcs.clear();
    destroySaddle(msc, saddle, star);
}

void RemoveBoundary_CaseMergeTwoCriticals(MSCImp* msc, MSCNode* saddle, Star* star, MSCNode** nodes, TopoMeshVertex& newEnd,
                                          std::list<MSCArc*>& endArcs)
{
    MSCNode* a = liveNode(msc, nodes[1]) ? nodes[1] : nullptr;
    MSCNode* b = liveNode(msc, nodes[2]) ? nodes[2] : nullptr;
    const bool ma = a && getVertexCornerMark(a->vertex()), mb = b && getVertexCornerMark(b->vertex());
    const TopoMeshVertex sv = saddle->vertex();
    if (!ma && !mb) {
        if (a) MergeNodesOnBoundary(msc, a, sv, true);
        if (b) MergeNodesOnBoundary(msc, b, sv, false);
    } else if (ma) {
        if (a && b) MergeNodesOnBoundary(msc, b, a->vertex(), false);
    } else if (a && b) {
        MergeNodesOnBoundary(msc, a, b->vertex(), true);
    }
    newEnd = TopoMeshVertex();
    endArcs.clear();
    destroySaddle(msc, saddle, star);
}

void RemoveBoundary_CaseDragInteriorCriticalToBoundaryValence2(MSCImp* msc, MSCNode*, Star* star, MSCArc** arcs,
                                                               std::list<Pair>& pairs)
{
    auto drop = [&](MSCArc* a) {
        if (!isLive(msc, a)) return;
        eraseAllPairs(pairs, a);
        msc->removeArc(a, true, true, false);
    };
    const bool nextOnBoundary = arcs[2] && arcs[2]->vertices().size() > 1 && arcs[2]->vertices()[1].onBoundary();
    MSCArc* second = nextOnBoundary ? arcs[3] : arcs[2];
    drop(arcs[0]);
    drop(second);
    if (star && star->wedges.size() >= 4) {
        kx::vector<Star::Wedge> kept = {star->wedges[0], star->wedges[3]};
        star->wedges = kept;
    }
}

namespace {

bool edgeFree(MSCImp* msc, TopoMeshEdge e)
{
    return !e.isNull() && msc->getEdgeArcs(e).empty() && (e.twin().isNull() || msc->getEdgeArcs(e.twin()).empty());
}

TopoMeshVertex splitAt(MSCImp* msc, TopoMeshFace f, TopoMeshEdge e)
{
    return Split(msc, f, e, (e.origin().point() + e.dest().point()) * 0.5);
}

// Splits the first (or last) free link edge of v among positions [from, to) of its ring faces.
TopoMeshVertex splitLink(MSCImp* msc, TopoMeshVertex v, int from, int to, bool last)
{
    kx::vector<TopoMeshFace> faces;
    kx::vector<TopoMeshEdge> edges;
    getOneRingFaces(v, faces, edges);
    to = std::min<int>(to, std::min(faces.size(), edges.size()));
    from = std::max(from, 0);
    for (int k = 0; k < to - from; ++k) {
        const int i = last ? to - 1 - k : from + k;
        if (edgeFree(msc, edges[i])) return splitAt(msc, faces[i], edges[i]);
    }
    return TopoMeshVertex();
}

} // namespace

TopoMeshVertex FindNewEnd(MSCImp* msc, TopoMeshVertex v, bool ascending)
{
    if (v.isNull()) throw RETOPO_ERROR()->logInfo("This is not a boundary vertex!\n");
    kx::vector<TopoMeshVertex> ring;
    kx::vector<TopoMeshEdge> spokes;
    getOneRing(v, ring, spokes);
    if (ring.size() >= 3)
        for (int i = 1; i + 1 < ring.size(); ++i)
            if (!msc->isConflictSaddleDeepest(ring[i], ascending) && !msc->getVertexArc(ring[i])) return ring[i];
    kx::vector<TopoMeshFace> faces;
    kx::vector<TopoMeshEdge> edges;
    getOneRingFaces(v, faces, edges);
    for (int i = 0; i < edges.size() && i < faces.size(); ++i)
        if (edgeFree(msc, edges[i])) return splitAt(msc, faces[i], edges[i]);
    throw RETOPO_ERROR()->logInfo(v, "Can't find a interior end!\n");
}

namespace {

bool ascendingArc(MSCArc* a) { return a && a->type() == MSCArc::eAscending; }

} // namespace

void ChangeSaddleFromValence3To4(MSCImp* msc, TopoMeshVertex saddleVertex, TopoMeshVertex target, MSCNode*, Star* star, bool side,
                                 MSCArc** arcs)
{
    if (!star || star->wedges.size() != 3) {
        msc->faultPoints[0] = saddleVertex.point();
        throw RETOPO_ERROR()->logInfo(saddleVertex, "Error!\n");
    }
    kx::vector<TopoMeshVertex> ring;
    kx::vector<TopoMeshEdge> spokes;
    getOneRing(saddleVertex, ring, spokes);
    const TopoMeshVertex w0 = star->wedges[0].deepest(), w1 = star->wedges[1].deepest(), w2 = star->wedges[2].deepest();
    int at1 = -1;
    for (int j = 0; j < ring.size(); ++j)
        if (ring[j] == w1) at1 = j;
    TopoMeshVertex split;
    if (at1 >= 0) split = side ? splitLink(msc, saddleVertex, 0, at1, true) : splitLink(msc, saddleVertex, at1, ring.size(), false);
    if (split.isNull()) throw RETOPO_ERROR()->logInfo(saddleVertex, "No opposite edge can be splitted!\n");
    kx::vector<Star::Wedge> wedges;
    wedges.push_back(Star::Wedge(ascendingArc(arcs[1]), w0));
    int wedge;
    bool up;
    if (side) {
        wedges.push_back(Star::Wedge(ascendingArc(arcs[2]), split));
        wedges.push_back(Star::Wedge(ascendingArc(arcs[0]), w1));
        wedge = 1;
        up = ascendingArc(arcs[2]);
    } else {
        wedges.push_back(Star::Wedge(ascendingArc(arcs[0]), w1));
        wedges.push_back(Star::Wedge(ascendingArc(arcs[1]), split));
        wedge = 2;
        up = ascendingArc(arcs[1]);
    }
    wedges.push_back(Star::Wedge(ascendingArc(arcs[2]), w2));
    star->wedges = wedges;
    MSCArc* arc = msc->createArc(saddleVertex, up, true);
    if (!ConnectFromSaddleToEnd(msc, arc, target, wedge, nullptr, -1, true))
        throw RETOPO_ERROR()->logInfo(saddleVertex, "Can't find a path!\n");
}

void ChangeSaddleFromValence2To3(MSCImp* msc, TopoMeshVertex saddleVertex, TopoMeshVertex target, bool ascending)
{
    Star* star = getVertexStar(saddleVertex);
    if (!star || star->wedges.size() != 2) {
        msc->faultPoints[0] = saddleVertex.point();
        throw RETOPO_ERROR()->logInfo(saddleVertex, "Error!\n");
    }
    kx::vector<TopoMeshVertex> ring;
    kx::vector<TopoMeshEdge> spokes;
    getOneRing(saddleVertex, ring, spokes);
    const TopoMeshVertex split = splitLink(msc, saddleVertex, 0, ring.size(), false);
    if (split.isNull()) throw RETOPO_ERROR()->logInfo(saddleVertex, "No opposite edge can be splitted!\n");
    const TopoMeshVertex w0 = star->wedges[0].deepest(), w1 = star->wedges[1].deepest();
    star->wedges = {Star::Wedge(ascending, w0), Star::Wedge(!ascending, split), Star::Wedge(ascending, w1)};
    MSCArc* arc = msc->createArc(saddleVertex, !ascending, true);
    if (!ConnectFromSaddleToEnd(msc, arc, target, 1, nullptr, -1, true))
        throw RETOPO_ERROR()->logInfo(saddleVertex, "Can't find a path!\n");
}

namespace {

struct Remembered {
    MSCArc* arc;
    int wedge;
    TopoMeshVertex second;
};

// The boundary saddle next to E: start of E's first arc from another saddle that runs along the boundary.
MSCArc* boundaryNeighbour(MSCNode* E, MSCNode* saddle)
{
    for (MSCArc* b : E->arcs())
        if (b->node(0) && b->node(0) != saddle && b->node(0)->vertex().onBoundary() && PathOnBoundary(b)) return b;
    return nullptr;
}

// Cut back E's arcs except the listed ones, remembering how to trace them again.
kx::vector<Remembered> cutBack(MSCImp* msc, MSCNode* E, std::initializer_list<MSCArc*> except, std::list<Pair>& pairs)
{
    kx::vector<Remembered> out;
    const std::list<MSCArc*> arcs = E->arcs();
    for (MSCArc* b : arcs) {
        if (std::find(except.begin(), except.end(), b) != except.end() || !b->node(0) || b->vertices().size() < 2) continue;
        out.push_back({b, GetIndex(msc, b->node(0)->vertex(), b->vertices()[1]), b->vertices()[1]});
        eraseAllPairs(pairs, b);
    }
    for (const Remembered& r : out) msc->shortenArc(r.arc, 1, true);
    return out;
}

void flipArc(MSCImp* msc, MSCArc* a)
{
    if (!a) return;
    const bool wasUp = a->type() == MSCArc::eAscending;
    a->m_type = wasUp ? MSCArc::eDescending : MSCArc::eAscending;
    if (a->vertices().size() > 1) {
        const TopoMeshVertex s = a->vertices()[1];
        const int from = wasUp ? MSCImp::eAscendingDeepest : MSCImp::eDescendingDeepest;
        if (msc->getVertexType(s) == from) msc->setVertexType(s, wasUp ? MSCImp::eDescendingDeepest : MSCImp::eAscendingDeepest);
    }
}

// E changes kind; the listed arcs change direction with it. Returns whether E was a maximum.
bool flipExtremum(MSCImp* msc, MSCNode* E, std::initializer_list<MSCArc*> arcs)
{
    const bool wasMax = E->type() == MSCNode::eMaximum;
    E->m_type = wasMax ? MSCNode::eMinimum : MSCNode::eMaximum;
    msc->setVertexType(E->vertex(), wasMax ? MSCImp::eMinimum : MSCImp::eMaximum);
    for (MSCArc* a : arcs) flipArc(msc, a);
    return wasMax;
}

// A new extremum of E's former kind next to E, inside the mesh.
TopoMeshVertex newEndNear(MSCImp* msc, MSCNode* E, bool wasMax)
{
    const TopoMeshVertex end = FindNewEnd(msc, E->vertex(), wasMax);
    msc->setVertexType(end, wasMax ? MSCImp::eMaximum : MSCImp::eMinimum);
    msc->createNode(end, wasMax ? MSCNode::eMaximum : MSCNode::eMinimum, nullptr);
    return end;
}

// The cut arcs traced again to end through their remembered wedges.
void retrace(MSCImp* msc, const kx::vector<Remembered>& cut, TopoMeshVertex end)
{
    for (const Remembered& r : cut)
        if (msc->getVertexArcs(r.second).empty() && msc->isSaddleDeepest(r.second)) msc->setVertexType(r.second, MSCImp::eRegular);
    for (const Remembered& r : cut)
        if (!ConnectFromSaddleToEnd(msc, r.arc, end, r.wedge, nullptr, -1, true))
            throw RETOPO_ERROR()->logInfo(r.arc->node(0)->vertex(), "Can't find a path!\n");
}

TopoMeshVertex dragInside(MSCImp* msc, MSCNode* E, bool wasMax, const kx::vector<Remembered>& cut)
{
    const TopoMeshVertex end = newEndNear(msc, E, wasMax);
    retrace(msc, cut, end);
    return end;
}

int sideOfValence(MSCImp* msc, MSCNode** nodes, int k)
{
    if (liveNode(msc, nodes[1]) && valence(nodes[1]) == k) return 1;
    if (liveNode(msc, nodes[2]) && valence(nodes[2]) == k) return 2;
    return 0;
}

} // namespace

bool RemoveBadBoundary_CaseSaddle3To4And2To3AndDragBoundaryNode4Interior(MSCImp* msc, MSCNode* saddle, Star* star,
                                                                         MSCNode** nodes, MSCArc** arcs,
                                                                         TopoMeshVertex& newEnd, std::list<MSCArc*>& endArcs,
                                                                         std::list<Pair>& pairs)
{
    endArcs.clear();
    newEnd = TopoMeshVertex();
    const int side = liveNode(msc, nodes[1]) && valence(nodes[1]) == 4 ? 1 : (liveNode(msc, nodes[2]) && valence(nodes[2]) == 4 ? 2 : 0);
    if (!side) return false;
    MSCNode* E = nodes[side];
    MSCArc* a = arcs[side];
    MSCArc* t = boundaryNeighbour(E, saddle);
    if (!t || valence(t->node(0)) != 2) return false;
    MSCNode* T = t->node(0);
    const kx::vector<Remembered> cut = cutBack(msc, E, {a, t}, pairs);
    const bool wasMax = flipExtremum(msc, E, {a, t});
    const TopoMeshVertex end = dragInside(msc, E, wasMax, cut);
    ChangeSaddleFromValence3To4(msc, saddle->vertex(), end, saddle, star, side == 1, arcs);
    ChangeSaddleFromValence2To3(msc, T->vertex(), end, ascendingArc(t));
    CollectPersistencePair(msc, T, pairs, Pair::eBoundary);
    return false;
}

bool RemoveBadBoundary_CaseSaddle3To4AndDragBoundaryNode5Interior(MSCImp* msc, MSCNode* saddle, Star* star, MSCNode** nodes,
                                                                  MSCArc** arcs, TopoMeshVertex& newEnd,
                                                                  std::list<MSCArc*>& endArcs, std::list<Pair>& pairs)
{
    endArcs.clear();
    newEnd = TopoMeshVertex();
    const int side = sideOfValence(msc, nodes, 5);
    if (!side) return false;
    MSCNode* E = nodes[side];
    MSCArc* a = arcs[side];
    MSCArc* t = boundaryNeighbour(E, saddle);
    if (!t) return false;
    MSCNode* T = t->node(0);
    if (valence(T) != 2) return false;
    MSCArc* other = T->arcs().front() == t ? T->arcs().back() : T->arcs().front();
    MSCNode* F = other->node(1);
    if (!F || valence(F) != 3) return false;
    deleteWholeSaddle(msc, T, pairs);
    const kx::vector<Remembered> cut = cutBack(msc, E, {a}, pairs);
    const bool wasMax = flipExtremum(msc, E, {a});
    if (liveNode(msc, F)) MergeNodesOnBoundary(msc, F, E->vertex(), side == 1);
    const TopoMeshVertex end = dragInside(msc, E, wasMax, cut);
    ChangeSaddleFromValence3To4(msc, saddle->vertex(), end, saddle, star, side == 1, arcs);
    return true;
}

bool RemoveBadBoundary_CaseTwoSaddle3To4AndDragBoundaryNode4Interior(MSCImp* msc, MSCNode* saddle, Star* star, MSCNode** nodes,
                                                                    MSCArc** arcs, TopoMeshVertex& newEnd,
                                                                    std::list<MSCArc*>& endArcs, std::list<Pair>& pairs)
{
    endArcs.clear();
    newEnd = TopoMeshVertex();
    const int side = sideOfValence(msc, nodes, 4);
    if (!side || !sideOfValence(msc, nodes, 2)) return false;
    MSCNode* E = nodes[side];
    MSCArc* a = arcs[side];
    MSCArc* t = boundaryNeighbour(E, saddle);
    if (!t || valence(t->node(0)) != 3) return false;
    MSCNode* T = t->node(0);
    MSCArc *c = nullptr, *i = nullptr;
    for (MSCArc* b : T->arcs())
        if (b != t) (PathOnBoundary(b) && !c ? c : i) = b;
    if (!c || !i) return false;
    Star* tStar = getVertexStar(T->vertex());
    const bool wasMax = flipExtremum(msc, E, {a, t});
    const TopoMeshVertex end = newEndNear(msc, E, wasMax);
    // the arcs still to be cut end at E as its former kind
    const MSCNode::Type flipped = E->type();
    E->m_type = wasMax ? MSCNode::eMaximum : MSCNode::eMinimum;
    const kx::vector<Remembered> cut = cutBack(msc, E, {a, t}, pairs);
    E->m_type = flipped;
    retrace(msc, cut, end);
    ChangeSaddleFromValence3To4(msc, saddle->vertex(), end, saddle, star, side == 1, arcs);
    MSCArc* tArcs[3] = {t, i, c};
    ChangeSaddleFromValence3To4(msc, T->vertex(), end, T, tStar, side != 1, tArcs);
    return true;
}

void RemoveBoundary_CaseRemoveBadCorner(MSCImp* msc, MSCNode* saddle, Star* star, MSCNode** nodes, MSCArc** arcs,
                                        TopoMeshVertex& newEnd, std::list<MSCArc*>& endArcs, std::list<Pair>& pairs)
{
    if (star && star->wedges.size() >= 3) {
        kx::vector<Star::Wedge> kept = {star->wedges[0], star->wedges[2]};
        star->wedges = kept;
    }
    if (isLive(msc, arcs[0])) {
        eraseAllPairs(pairs, arcs[0]);
        msc->removeArc(arcs[0], true, true, false);
    }
    const int side = liveNode(msc, nodes[2]) && valence(nodes[2]) == 1 ? 2 : (liveNode(msc, nodes[1]) && valence(nodes[1]) == 1 ? 1 : 0);
    if (!side || !liveNode(msc, nodes[0])) {
        msc->setFaultPoint(saddle->vertex());
        throw RETOPO_ERROR()->logInfo(saddle->vertex(), "Error!\n");
    }
    MSCNode* N = nodes[side];
    flipExtremum(msc, N, {N->arcs().front()});
    if (star && !star->wedges.empty()) star->wedges[0].ascending = !star->wedges[0].ascending;
    MergeNodesOnBoundary(msc, nodes[0], N->vertex(), side == 1);
    endArcs.clear();
    newEnd = TopoMeshVertex();
}

bool RemoveBadBoundary_CaseGenerateValence3SaddleAndDragBoundaryNode5Interior(MSCImp* msc, MSCNode* saddle, Star*, MSCNode** nodes,
                                                                              MSCArc**, TopoMeshVertex& newEnd,
                                                                              std::list<MSCArc*>& endArcs, std::list<Pair>& pairs)
{
    endArcs.clear();
    newEnd = TopoMeshVertex();
    for (int k = 0; k < 4; ++k)
        if (!liveNode(msc, nodes[k])) return false;
    if (!nodes[2]->vertex().onBoundary() || !nodes[3]->vertex().onBoundary() || nodes[1]->vertex().onBoundary()) return false;
    const int side = valence(nodes[2]) >= 5 ? 2 : (valence(nodes[3]) >= 5 ? 3 : 0);
    if (!side) return false;
    MSCNode* E = nodes[side];
    MSCNode* doomed = nullptr;
    MSCNode* T2 = nullptr;
    MSCArc* t = nullptr;
    for (MSCArc* b : E->arcs()) {
        MSCNode* B = b->node(0);
        if (!B || B == saddle || !B->vertex().onBoundary() || valence(B) != 2 || !PathOnBoundary(b)) continue;
        MSCArc* other = B->arcs().front() == b ? B->arcs().back() : B->arcs().front();
        if (other->node(1) == nodes[0]) {
            doomed = B;
        } else {
            T2 = B;
            t = b;
        }
    }
    if (!doomed || !T2 || doomed == T2) return false;
    DeleteSaddleArcs(msc, doomed, pairs, Pair::eBoundary);
    if (!liveNode(msc, E) || !liveNode(msc, nodes[0])) return false;
    const kx::vector<Remembered> cut = cutBack(msc, E, {t}, pairs);
    if (valence(E) != static_cast<int>(cut.size()) + 1) {
        for (const Remembered& r : cut) msc->debugPoints.push_back(r.arc->node(0)->vertex().point());
        throw RETOPO_ERROR()->logInfo(E->vertex(), "Error!\n");
    }
    const bool wasMax = flipExtremum(msc, E, {t});
    MergeNodesOnBoundary(msc, nodes[0], E->vertex(), side == 3);
    if (!liveNode(msc, E)) return false;
    const TopoMeshVertex end = dragInside(msc, E, wasMax, cut);
    ChangeSaddleFromValence2To3(msc, T2->vertex(), end, ascendingArc(t));
    CollectPersistencePair(msc, T2, pairs, Pair::eBoundary);
    return true;
}

namespace {

// The boundary vertices from v (excluded) up to and including target, one step at a
// time to the first (or last) vertex of the one ring.
kx::vector<TopoMeshVertex> boundaryWalk(MSCImp* msc, TopoMeshVertex v, TopoMeshVertex target, bool first)
{
    kx::vector<TopoMeshVertex> path;
    const int limit = msc->getMesh()->numVertices();
    for (TopoMeshVertex cur = v; cur != target;) {
        kx::vector<TopoMeshVertex> ring;
        kx::vector<TopoMeshEdge> spokes;
        getOneRing(cur, ring, spokes);
        if (ring.empty() || path.size() > limit) {
            msc->setFaultPoints(v, target);
            throw RETOPO_ERROR()->logInfo(v, "The boundary walk does not reach its target!\n");
        }
        cur = first ? ring.front() : ring.back();
        path.push_back(cur);
    }
    return path;
}

MSCNode* otherArcEnd(MSCNode* T, MSCArc* t)
{
    for (MSCArc* b : T->arcs())
        if (b != t) return b->node(1);
    return nullptr;
}

} // namespace

bool RemoveBadBoundary_CaseNotDeleteSaddleAndMergeBoundaryCriticals(MSCImp* msc, MSCArc* pairArc, MSCNode** nodes,
                                                                    kx::vector<MSCNode*>& saddles, TopoMeshVertex& newEnd,
                                                                    std::list<MSCArc*>& endArcs, std::list<Pair>& pairs)
{
    if (saddles.size() != 4 || !isLive(msc, pairArc)) return false;
    const bool xLast = liveNode(msc, saddles[3]) && valence(saddles[3]) == 4;
    if (!xLast && !(liveNode(msc, saddles[0]) && valence(saddles[0]) == 4)) return false;
    MSCNode* X = xLast ? saddles[3] : saddles[0];
    MSCNode* Y = xLast ? saddles[0] : saddles[3];
    if (!liveNode(msc, Y)) return false;
    // X keeps the wedges of its arcs along the boundary, and those arcs only
    SortSaddleArcs(X);
    Star* xStar = getVertexStar(X->vertex());
    kx::vector<Star::Wedge> kept;
    kx::vector<MSCArc*> inner;
    for (MSCArc* a : X->arcs()) {
        if (a->edges().empty() || a->vertices().size() < 2) continue;
        if (!a->edges()[0].twin().isNull()) {
            inner.push_back(a);
            continue;
        }
        if (xStar)
            for (const Star::Wedge& w : xStar->wedges)
                if (w.deepest() == a->vertices()[1]) {
                    kept.push_back(w);
                    break;
                }
    }
    if (xStar) xStar->wedges = kept;
    for (MSCArc* a : inner) {
        if (!isLive(msc, a)) continue;
        eraseAllPairs(pairs, a);
        msc->removeArc(a, true, true, false);
    }
    if (X->arcs().empty()) return false;
    MSCArc* xArc = X->arcs().front();
    if (xArc->node(1) == nodes[xLast ? 2 : 3]) xArc = X->arcs().back();
    if (!xArc->node(1)) return false;
    newEnd = xArc->node(1)->vertex();
    endArcs.clear();
    eraseAllPairs(pairs, pairArc);
    msc->shortenArc(pairArc, 2, true);
    SortSaddleArcs(Y);
    if (Y->arcs().empty()) return false;
    MSCArc* b = Y->arcs().front();
    if (b->node(1) == nodes[xLast ? 3 : 2]) b = Y->arcs().back();
    eraseAllPairs(pairs, b);
    MSCNode* Z = b->node(1);
    if (!liveNode(msc, Z)) return false;
    const TopoMeshVertex z = Z->vertex();
    // the pair's arc follows b when it still reaches Z's vertex
    const bool follows = pairArc->vertices().size() > 1 && msc->getVertexNode(pairArc->vertices()[1]) != nullptr;
    msc->setVertexNode(z, nullptr);
    msc->nodes().remove(Z);
    msc->setVertexType(z, MSCImp::eRegular);
    msc->updateSaddleDeepest(z, TopoMeshEdge());
    for (MSCArc* a : msc->arcs())
        if (a->node(1) == Z) a->setNode(1, nullptr);
    delete Z;
    const kx::vector<TopoMeshVertex> walk = boundaryWalk(msc, z, newEnd, xLast);
    msc->lengthenArc(b, walk, 0, walk.size(), false);
    if (follows) {
        msc->lengthenArc(pairArc, walk, 0, walk.size(), false);
        return false;
    }
    endArcs.push_back(pairArc);
    return true;
}

bool RemoveBadBoundary_CaseSaddle3To4AndAdjustCorner(MSCImp* msc, MSCNode* saddle, Star* star, MSCNode** nodes, MSCArc** arcs,
                                                     TopoMeshVertex& newEnd, std::list<MSCArc*>& endArcs,
                                                     std::list<Pair>& pairs)
{
    endArcs.clear();
    newEnd = TopoMeshVertex();
    const int side = sideOfValence(msc, nodes, 3);
    if (!side || !liveNode(msc, nodes[3 - side]) || valence(nodes[3 - side]) != 2) return false;
    MSCNode* N = nodes[side];
    MSCArc* e = arcs[side];
    MSCArc* t = boundaryNeighbour(N, saddle);
    if (!t || valence(t->node(0)) != 2) return false;
    MSCNode* T = t->node(0);
    MSCNode* H = otherArcEnd(T, t);
    if (!H || valence(H) != 4) return false;
    const TopoMeshVertex tv = T->vertex();
    const kx::vector<Remembered> cut = cutBack(msc, N, {e, t}, pairs);
    deleteWholeSaddle(msc, T, pairs);
    const bool wasMax = flipExtremum(msc, N, {e});
    msc->setVertexType(tv, wasMax ? MSCImp::eMaximum : MSCImp::eMinimum);
    msc->createNode(tv, wasMax ? MSCNode::eMaximum : MSCNode::eMinimum, nullptr);
    // two boundary saddles on the midpoints of the boundary edges at T's vertex
    kx::vector<TopoMeshVertex> ring;
    kx::vector<TopoMeshEdge> spokes;
    getOneRing(tv, ring, spokes);
    if (spokes.size() < 2) throw RETOPO_ERROR()->logInfo(tv, "This is not a boundary vertex!\n");
    const TopoMeshVertex firstRing = ring.front(), lastRing = ring.back();
    TopoMeshEdge firstEdge = spokes.front(), lastEdge = spokes.back();
    const TopoMeshVertex s1 = splitAt(msc, firstEdge.face(), firstEdge);
    const TopoMeshVertex s2 = splitAt(msc, lastEdge.face(), lastEdge);
    const TopoMeshVertex news[2] = {s1, s2};
    const TopoMeshVertex outer[2] = {firstRing, lastRing};
    for (int k = 0; k < 2; ++k) {
        msc->setVertexType(news[k], MSCImp::eSaddle);
        msc->createNode(news[k], MSCNode::eSaddle, nullptr);
        Star* s = new Star(news[k]);
        if (k == 0) s->wedges = {Star::Wedge(!wasMax, outer[0]), Star::Wedge(wasMax, tv)};
        else s->wedges = {Star::Wedge(wasMax, tv), Star::Wedge(!wasMax, outer[1])};
        setVertexStar(news[k], s);
        if (msc->isRegular(outer[k]))
            msc->setVertexType(outer[k], wasMax ? MSCImp::eDescendingDeepest : MSCImp::eAscendingDeepest);
    }
    const TopoMeshVertex ends[2] = {side == 1 ? H->vertex() : N->vertex(), side == 1 ? N->vertex() : H->vertex()};
    for (int k = 0; k < 2; ++k) {
        MSCArc* step = msc->createArc(news[k], wasMax, true);
        const kx::vector<TopoMeshVertex> one = {tv};
        msc->lengthenArc(step, one, 0, 1, false);
        MSCArc* along = msc->createArc(news[k], !wasMax, true);
        const kx::vector<TopoMeshVertex> walk = boundaryWalk(msc, news[k], ends[k], k == 0);
        msc->lengthenArc(along, walk, 0, walk.size(), false);
    }
    retrace(msc, cut, tv);
    ChangeSaddleFromValence3To4(msc, saddle->vertex(), tv, saddle, star, side == 1, arcs);
    return false;
}

bool InitializeSimplification(MSCImp* msc, Pair pair, std::list<Pair>& pairs, std::list<MSCArc*>& endArcs,
                              TopoMeshVertex& newEnd, Pair::eType kind)
{
    if (!CheckInteriorBoundary_RemoveValence2(msc, pair, pairs, endArcs, newEnd, kind)) return false;
    const int caseNumber = pair.caseNumber();
    PairInfo info;
    if (!getPairInfo(msc, pair, info, newEnd, endArcs, pairs, kind)) return false;
    bool deleteSaddle = true;
    if (kind == Pair::eBoundary) {
        const int vs = valence(info.saddle);
        int idx = 0;
        for (MSCArc* a : info.saddle->arcs()) {
            if (a == info.arc) break;
            ++idx;
        }
        if (vs == 3 && idx != 1) throw RETOPO_ERROR()->logInfo(info.saddleVertex, "indexCurr != 1!\n");
        MSCArc* arcs[4] = {nullptr, nullptr, nullptr, nullptr};
        MSCNode* nodes[4] = {nullptr, nullptr, nullptr, nullptr};
        const kx::vector<MSCArc*> list(info.saddle->arcs().begin(), info.saddle->arcs().end());
        for (int i = 0; i < vs && i < 4; ++i) {
            arcs[i] = list[(idx + i) % vs];
            nodes[i] = arcs[i]->node(1);
        }
        std::swap(arcs[1], arcs[2]);
        std::swap(nodes[1], nodes[2]);
        static const int keep[] = {2, 3, 5, 7, 8, 10, 11, 12, 13};
        if (std::find(std::begin(keep), std::end(keep), caseNumber) != std::end(keep)) deleteSaddle = false;
        if (caseNumber != 1) {
            if (deleteSaddle && caseNumber == 4)
                DeleteFirstSaddleArcs(msc, info.extremumVertex, info.saddleVertex, info.saddle, info.saddleArcs, pairs, kind);
            kx::vector<MSCNode*> saddles;
            if (!RemoveBadBoundary_CollectAndDeleteSaddles(msc, info.saddle, info.star, nodes, saddles, pairs, caseNumber, kind))
                return false;
            if (deleteSaddle && caseNumber != 4)
                DeleteFirstSaddleArcs(msc, info.extremumVertex, info.saddleVertex, info.saddle, info.saddleArcs, pairs, kind);
            switch (caseNumber) {
            case 0: RemoveBadBoundary_CaseAllNodesOnBoundaryValence4(msc, info.saddle, info.star, nodes, endArcs); return false;
            case 4: RemoveBadBoundary_CaseAllNodesOnBoundaryValence3(msc, info.saddleVertex, nodes, newEnd, endArcs); return false;
            case 6: RemoveBadBoundary_CaseDeleteSaddleAndMergeBoundaryCriticals(msc, info.saddle, info.star, nodes, newEnd, endArcs); return false;
            case 9: RemoveBoundary_CaseMergeTwoCriticals(msc, info.saddle, info.star, nodes, newEnd, endArcs); return false;
            case 13:
                RemoveBoundary_CaseDragInteriorCriticalToBoundaryValence2(msc, info.saddle, info.star, arcs, pairs);
                break;
            case 7:
                RemoveBadBoundary_CaseSaddle3To4And2To3AndDragBoundaryNode4Interior(msc, info.saddle, info.star, nodes, arcs, newEnd,
                                                                                    endArcs, pairs);
                return false;
            case 2:
                RemoveBadBoundary_CaseSaddle3To4AndDragBoundaryNode5Interior(msc, info.saddle, info.star, nodes, arcs, newEnd, endArcs,
                                                                             pairs);
                return false;
            case 12:
                RemoveBadBoundary_CaseTwoSaddle3To4AndDragBoundaryNode4Interior(msc, info.saddle, info.star, nodes, arcs, newEnd,
                                                                                endArcs, pairs);
                return false;
            case 10:
                RemoveBoundary_CaseRemoveBadCorner(msc, info.saddle, info.star, nodes, arcs, newEnd, endArcs, pairs);
                return false;
            case 5:
                RemoveBadBoundary_CaseGenerateValence3SaddleAndDragBoundaryNode5Interior(msc, info.saddle, info.star, nodes, arcs,
                                                                                         newEnd, endArcs, pairs);
                return false;
            case 3:
                if (!RemoveBadBoundary_CaseNotDeleteSaddleAndMergeBoundaryCriticals(msc, info.arc, nodes, saddles, newEnd, endArcs,
                                                                                   pairs))
                    return false;
                break;
            case 8:
                RemoveBadBoundary_CaseSaddle3To4AndAdjustCorner(msc, info.saddle, info.star, nodes, arcs, newEnd, endArcs, pairs);
                return false;
            default: throw RETOPO_ERROR()->logInfo(info.saddleVertex, "Error!\n");
            }
        }
    }
    if (kind != Pair::eBoundary || caseNumber == 1)
        DeleteFirstSaddleArcs(msc, info.extremumVertex, info.saddleVertex, info.saddle, info.saddleArcs, pairs, kind);
    CreateJunctionAndUpdateEndArcs(msc, endArcs, pairs, info.extremumVertex, info.saddleVertex, info.extremum, info.ascending,
                                   kind, caseNumber, info.path);
    if (!msc->getVertexNode(newEnd) && !endArcs.empty()) {
        msc->setVertexType(newEnd, info.ascending ? MSCImp::eMaximum : MSCImp::eMinimum);
        msc->createNode(newEnd, info.ascending ? MSCNode::eMaximum : MSCNode::eMinimum, nullptr);
    }
    if (deleteSaddle) destroySaddle(msc, info.saddle, info.star);
    return true;
}

// ---------------------------------------------------------------------------
// passes

namespace {

// For a valence-two cancellation whose extremum is a feature crossing: the saddle's
// opposite arc when it ends at another extremum of the same kind that may go in its place.
MSCArc* crossingStandIn(MSCArc* a)
{
    MSCNode* X = a->node(1);
    MSCNode* S = a->node(0);
    if (!X || !S || S->arcs().size() != 4 || !IsFeatureCross(X->vertex())) return nullptr;
    SortSaddleArcs(S);
    const kx::vector<MSCArc*> arcs(S->arcs().begin(), S->arcs().end());
    int idx = -1;
    for (int k = 0; k < 4 && idx < 0; ++k)
        if (arcs[k] == a) idx = k;
    if (idx < 0) return nullptr;
    MSCArc* opposite = arcs[(idx + 2) % 4];
    MSCNode* Y = opposite->node(1);
    if (!Y || Y == X || Y->type() != X->type() || valence(Y) < 2 || Y->vertex().onBoundary() || IsFeatureCross(Y->vertex()))
        return nullptr;
    return opposite;
}

} // namespace

void PersistenceSimplification(MSCImp* msc, float, std::list<Star>& stars, Pair::eType kind)
{
    kxGeom::TopoMesh* mesh = msc->getMesh();
    if (kind == Pair::eMergeCloseCriticals)
        clearEdgeMarks(*mesh);
    std::list<Pair> pairs;
    if (!CollectPersistencePairs(msc, pairs, kind)) return;
    auto byValue = [](const Pair& a, const Pair& b) { return a.value < b.value; };
    const long bound = 64L * (static_cast<long>(msc->arcs().size()) + static_cast<long>(pairs.size())) + 256;
    for (long step = 0; !pairs.empty(); ++step) {
        if (step > bound) throw RETOPO_ERROR()->logInfo(pairs.front().arc && pairs.front().arc->node(0) ? pairs.front().arc->node(0)->vertex() : TopoMeshVertex(),
                                                         "Persistence simplification does not converge!\n");
        Pair p = pairs.front();
        MSCArc* a = p.arc;
        if (!isLive(msc, a)) {
            eraseAllPairs(pairs, a);
            continue;
        }
        if (kind == Pair::eValenceTwo && p.value > 0.3f) break;
        if (kind == Pair::eWave) {
            const double v = p.value;
            if ((a->type() == MSCArc::eAscending && v > 0.05) || (a->type() == MSCArc::eDescending && v < -0.05)) break;
        }
        if (IsMergeType(kind)) {
            Pair again = IsArcMergable(msc, a, kind);
            if (!again.arc) {
                pairs.pop_front();
                continue;
            }
        }
        if (kind != Pair::eValenceOne && kind != Pair::eBoundary && a->node(0)) {
            bool nearBoundary = false;
            for (MSCArc* b : a->node(0)->arcs()) {
                MSCNode* e = b->node(1);
                if (e && e->vertex().onBoundary() && valence(e) < 3) nearBoundary = true;
            }
            if (nearBoundary) {
                pairs.pop_front();
                continue;
            }
        }
        // A feature crossing is not merged away: the saddle's other extremum of its kind goes
        // instead, and the crossing takes over its arcs.
        if (kind == Pair::eValenceTwo)
            if (MSCArc* standIn = crossingStandIn(a)) {
                erasePair(pairs, a);
                pairs.push_front(Pair(standIn, kind, msc));
                p = pairs.front();
                a = standIn;
            }
        std::list<MSCArc*> endArcs;
        TopoMeshVertex newEnd;
        const TopoMeshVertex saddleVertex = a->node(0) ? a->node(0)->vertex() : TopoMeshVertex();
        const int caseNumber = p.caseNumber();
        if (!InitializeSimplification(msc, p, pairs, endArcs, newEnd, kind)) {
            erasePair(pairs, a);
            continue;
        }
        eraseAllPairs(pairs, a);
        stars.remove_if([&](const Star& s) { return s.vertex == saddleVertex; });
        for (int sweep = 0;; ++sweep) {
            std::list<MSCArc*> rest;
            for (MSCArc* e : endArcs) {
                if (!isLive(msc, e) || e->node(1) || e->edges().empty()) continue;
                TopoMeshFace face = e->edges().back().face();
                kx::vector<TopoMeshVertex> regionVertices, newPath;
                kx::vector<TopoMeshFace> regionFaces;
                kx::vector<TopoMeshEdge> regionEdges, newPathEdges;
                const bool boundaryCase = kind == Pair::eBoundary && (caseNumber == 0 || caseNumber == 6);
                InitializeCellRegion(msc, face, nullptr, regionVertices, regionFaces, regionEdges, true,
                                     e->type() == MSCArc::eAscending, boundaryCase ? 1 : 0);
                kx::vector<MSCArc*> boundaryArcs;
                GetBoundaryArcs(msc, regionFaces, boundaryArcs);
                TopoMeshVertex second = e->vertices()[1];
                if (ConnectByShortestPath(msc, face, second, newEnd, e, regionVertices, newPath, newPathEdges, boundaryArcs, 1)) {
                    UpdatePairs(msc, pairs, e, kind);
                } else if (second.onBoundary()) {
                    msc->setFaultPoints(second, newEnd);
                    throw RETOPO_ERROR()->logInfo(second, "Error!\n");
                } else {
                    rest.push_back(e);
                }
            }
            if (rest.empty()) break;
            if (rest.size() == endArcs.size()) {
                msc->faultPoints[0] = newEnd.point();
                for (MSCArc* e : rest)
                    for (TopoMeshVertex w : e->vertices()) msc->debugPoints.push_back(w.point());
                throw RETOPO_ERROR()->logInfo(newEnd, "endArcs.size() == restArcs.size()");
            }
            endArcs = rest;
        }
        if (pairs.empty()) break;
        pairs.sort(byValue);
    }
}

void PersistenceSimplification(MSCImp* msc, std::list<Star>& stars, int mode, Parameters* params)
{
    kxGeom::TopoMesh* mesh = msc->getMesh();
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) setVertexMark(v, false);
    for (TopoMeshEdge e = mesh->firstEdge(); !e.isNull(); e = e.next())
        if (e.twin().isNull() || getEdgeFeatureMark(e) > 1) {
            setVertexMark(e.origin(), true);
            setVertexMark(e.dest(), true);
        }
    const float t = g_fSimplificationThreshold;
    if (mode < 8) {
        switch (mode) {
        case 0: PersistenceSimplification(msc, t, stars, Pair::eWave); break;
        case 2: PersistenceSimplification(msc, t, stars, Pair::eMergeCloseCriticals); break;
        case 4: PersistenceSimplification(msc, t, stars, Pair::eSingular3454); break;
        case 5: PersistenceSimplification(msc, t, stars, Pair::eSingular3445); break;
        case 6: PersistenceSimplification(msc, t, stars, Pair::eSingular3355); break;
        case 7: PersistenceSimplification(msc, t, stars, Pair::eSingular3455); break;
        default: break;
        }
        return;
    }
    const bool boundary = mode == 10 && params && params->bBoundaryValence2Pass;
    const int last = mode == 8 ? 8 : 9;
    for (int sequence = 0;; ++sequence) {
        if (sequence >= kMaxSequences) {
            TopoMeshVertex v = msc->nodes().empty() ? TopoMeshVertex() : msc->nodes().front()->vertex();
            throw RETOPO_ERROR()->logInfo(v, "Persistence simplification mode %d does not settle!\n", mode);
        }
        const size_t before = msc->arcs().size();
        for (int p = 0; p <= last; ++p) {
            switch (p) {
            case 0: PersistenceSimplification(msc, t, stars, Pair::eWave); break;
            case 1:
                if (boundary) PersistenceSimplification(msc, t, stars, Pair::eBoundary);
                break;
            case 2: PersistenceSimplification(msc, t, stars, Pair::eMergeCloseCriticals); break;
            case 4: PersistenceSimplification(msc, t, stars, Pair::eSingular3454); break;
            case 5: PersistenceSimplification(msc, t, stars, Pair::eSingular3445); break;
            case 6: PersistenceSimplification(msc, t, stars, Pair::eSingular3355); break;
            case 7: PersistenceSimplification(msc, t, stars, Pair::eSingular3455); break;
            case 8: PersistenceSimplification(msc, t, stars, Pair::eValenceOne); break;
            case 9: PersistenceSimplification(msc, t, stars, Pair::eValenceTwo); break;
            default: break;
            }
        }
        if (msc->arcs().size() == before) break;
    }
    ImproveMSCQuality(msc, boundary ? 4 : 2);
    const int printed = mode == 10 ? 9 : mode;
    for (MSCNode* n : msc->nodes()) {
        if (n->type() == MSCNode::eSaddle) continue;
        const int k = valence(n);
        if (k == 1) {
            msc->faultPoints[0] = n->vertex().point();
            for (TopoMeshVertex w : n->arcs().front()->vertices()) msc->debugPoints.push_back(w.point());
            throw RETOPO_ERROR()->logInfo(n->vertex(), "Still has valence one node!%d\n", printed);
        }
        if (mode > 8 && k == 2 && !n->vertex().onBoundary()) {
            bool oneSided = false;
            for (MSCArc* a : n->arcs()) oneSided = oneSided || a->interiorBoundary;
            if (!oneSided) {
                msc->faultPoints[0] = n->vertex().point();
                throw RETOPO_ERROR()->logInfo(n->vertex(), "Still has valence 2 node!%d\n", printed);
            }
        }
    }
}

} // namespace Retopo
