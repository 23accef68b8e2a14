// Local path rerouting: a saddle arc and the arc across its cell are re-traced past
// each other when the quads around the two saddles get better angles (mode 0) or
// better node valences (modes 1 to 4); and the re-tracing of one arc from its saddle.
#include "retopology/include/MSC/MSCLocalTransformation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <set>

#include "retopology/include/MSC/MSCBuildMSCTopology.h"
#include "retopology/include/MSC/MSCFixMissingPaths.h"
#include "retopology/include/MSC/MSCImp.h"
#include "retopology/include/MSC/MSCRefine.h"
#include "retopology/include/UtilGeometry.h"
#include "retopology/include/UtilMetadata.h"
#include "retopology/include/UtilTime.h"

using kxGeom::TopoMeshEdge;
using kxGeom::TopoMeshFace;
using kxGeom::TopoMeshVertex;

namespace Retopo {

kx::vector<CurveSegment> PathRerouter::s_curveSegments;
kx::vector<kx::vector<int>> PathRerouter::s_vertexCurveIDs;

namespace {

template <class C, class T>
bool contains(const C& c, const T& x)
{
    return std::find(c.begin(), c.end(), x) != c.end();
}

int arcCount(MSCNode* n) { return n ? static_cast<int>(n->arcs().size()) : 0; }

MSCArc* arcAt(MSCNode* n, int i)
{
    const int size = arcCount(n);
    if (size == 0) return nullptr;
    auto it = n->arcs().begin();
    std::advance(it, ((i % size) + size) % size);
    return *it;
}

int lastPosition(const kx::vector<MSCArc*>& arcs, MSCArc* a)
{
    for (int k = arcs.size() - 1; k >= 0; --k)
        if (arcs[k] == a) return k;
    return -1;
}

bool fewDistinct(const kx::vector<MSCArc*>& arcs) { return std::set<MSCArc*>(arcs.begin(), arcs.end()).size() < 4; }

bool isQuadRecord(MSCCell* c) { return c && c->arcs.size() == 4 && c->m_nodes.size() == 4 && c->neighborCells.size() == 4; }

int wedgeOf(Star* s, TopoMeshVertex deepest)
{
    if (!s) return -1;
    for (int k = 0; k < s->wedges.size(); ++k)
        if (s->wedges[k].deepest() == deepest) return k;
    return -1;
}

void regularizeFormerSecond(MSCImp* msc, TopoMeshVertex v)
{
    if (!v.isNull() && msc->getVertexArcs(v).empty() && msc->isSaddleDeepest(v)) msc->setVertexType(v, MSCImp::eRegular);
}

TopoMeshVertex secondVertex(MSCArc* a) { return a->vertices().size() > 1 ? a->vertices()[1] : TopoMeshVertex(); }

} // namespace

// ---------------------------------------------------------------------------
// wrapper, heap, pairs

void MSCArcWrapper::update()
{
    MSCNode* start = arc->node(0);
    saddle = start ? start->vertex() : TopoMeshVertex();
    terminal = arc->findTerminal(true);
    index = -1;
    if (!start) return;
    int k = 0;
    for (MSCArc* a : start->arcs()) {
        if (a == arc) {
            index = k;
            break;
        }
        ++k;
    }
    if (index < 0) return;
    MSCArc* o = arcAt(start, index + 2);
    MSCArc* n = arcAt(start, index + 1);
    MSCArc* p = arcAt(start, index + 3);
    oppositeTerminal = o ? o->findTerminal(false) : TopoMeshVertex();
    nextTerminal = n ? n->findTerminal(false) : TopoMeshVertex();
    previousTerminal = p ? p->findTerminal(false) : TopoMeshVertex();
}

void Heap::insert(const MSCArcWrapper& w)
{
    if (m_entries.size() == static_cast<int>(m_entries.capacity())) m_entries.reserve(2 * m_entries.size() + 1);
    m_entries.push_back(w);
    int i = m_entries.size() - 1;
    while (i > 0) {
        const int parent = (i - 1) / 2;
        if (!(m_entries[i].arc->length > m_entries[parent].arc->length)) break;
        std::swap(m_entries[i], m_entries[parent]);
        i = parent;
    }
}

MSCArcWrapper Heap::remove()
{
    MSCArcWrapper top = m_entries[0];
    m_entries[0] = m_entries.back();
    m_entries.pop_back();
    const int n = m_entries.size();
    int i = 0;
    for (;;) {
        const int l = 2 * i + 1, r = 2 * i + 2;
        int best = i;
        double bestLength = n > 0 ? m_entries[i].arc->length : 0;
        if (l < n && m_entries[l].arc->length > bestLength) {
            best = l;
            bestLength = m_entries[l].arc->length;
        }
        if (r < n && m_entries[r].arc->length > bestLength) best = r;
        if (best == i) break;
        std::swap(m_entries[i], m_entries[best]);
        i = best;
    }
    return top;
}

bool ReroutedPair::operator<(const ReroutedPair& o) const
{
    auto key = [](const ReroutedPair& p) { return std::make_pair(std::min(p.first, p.second), std::max(p.first, p.second)); };
    return key(*this) < key(o);
}

// ---------------------------------------------------------------------------
// one rerouting attempt

PathRerouter::PathRerouter(MSCImp* msc, MSCArc* a, TopoMeshVertex s, TopoMeshVertex t, TopoMeshVertex o, TopoMeshVertex n,
                           TopoMeshVertex p, int m)
    : saddle(s), terminal(t), oppositeTerminal(o), nextTerminal(n), previousTerminal(p), arc(a), complex(msc), mode(m)
{
    initialize();
}

void PathRerouter::initialize()
{
    ascending = arc->type() == MSCArc::eAscending;
    for (int i = 0; i < 2; ++i) {
        cells[i] = farCells[i] = nullptr;
        arcIndices[i] = farArcIndices[i] = -1;
        orientations[i] = 0;
        farArcs[i] = nullptr;
        farNodes[i] = crossNodes[i] = nullptr;
        degenerate[i] = farDegenerate[i] = false;
    }
    endNode = farEndNode = nullptr;
    for (int k = 0; k < 4; ++k) {
        neighborCells[k] = nullptr;
        neighborArcs[k] = nullptr;
    }
    side = -1;
    caseCode = -1;
    swapped = false;
}

double PathRerouter::angleDifference(const TopoMeshVertex* q) const
{
    double lo = FLT_MAX, hi = -FLT_MAX;
    for (int j = 0; j < 4; ++j) {
        const kxLinear::Normal n = vertexNormal(q[j]);
        kxLinear::Vector a = q[(j + 3) % 4].point() - q[j].point(), b = q[(j + 1) % 4].point() - q[j].point();
        a.normalize();
        b.normalize();
        double c = a * b;
        if (c < -1) c = -0.99999999;
        if (c > 1) c = 0.99999999;
        double angle = std::acos(c);
        if (angle > 3.0543261909900767) {
            angle = M_PI;
        } else if (angle > 0.08726646259971647) {
            kxLinear::Vector x = kxLinear::cross(a, b);
            x.normalize();
            if (x * n > 0) angle = 2 * M_PI - angle;
        }
        lo = std::min(lo, angle);
        hi = std::max(hi, angle);
    }
    if (hi < M_PI / 4) hi = 2 * M_PI;
    return hi - lo;
}

bool PathRerouter::isValidSide(int i)
{
    if (!farCells[i] || !farNodes[i] || farNodes[i]->vertex() == oppositeTerminal || !crossNodes[i] || !farArcs[i]) return false;
    return farArcs[i]->node(1) && arcCount(farArcs[i]->node(1)) > 2;
}

bool PathRerouter::isNotSwapableOnFeatureCurve(TopoMeshVertex a, TopoMeshVertex b)
{
    auto ids = [](TopoMeshVertex v) -> const kx::vector<int>* {
        const int k = getVertexIndex2(v);
        if (k < 0 || k >= s_vertexCurveIDs.size()) return nullptr;
        return &s_vertexCurveIDs[k];
    };
    const kx::vector<int>* la = ids(a);
    const kx::vector<int>* lb = ids(b);
    if (!la || !lb || la->empty() || lb->empty()) return false;
    int segment = -1;
    for (int id : *la)
        if (contains(*lb, id)) {
            segment = id;
            break;
        }
    if (segment < 0 || segment >= s_curveSegments.size()) return false;
    bool passed = false;
    for (TopoMeshVertex v : s_curveSegments[segment].m_vertices) {
        if (passed && (complex->isMaximum(v) || complex->isMinimum(v))) return v == a || v == b;
        if (v == a || v == b) passed = true;
    }
    return false;
}

void PathRerouter::reroutePath()
{
    MSCNode* E = arc->node(1);
    cells[0] = arc->cells[0];
    cells[1] = arc->cells[1];
    if (!cells[0] || !cells[1] || cells[0] == cells[1]) {
        caseCode = 5;
        return;
    }
    if (!E || arcCount(E) <= 2) { // a dangling or pass-through end cannot give up an arc
        caseCode = 6;
        return;
    }
    for (int i = 0; i < 2; ++i) {
        arcIndices[i] = lastPosition(cells[i]->arcs, arc);
        if (arcIndices[i] < 0 || !isQuadRecord(cells[i])) {
            caseCode = 10;
            return;
        }
        degenerate[i] = fewDistinct(cells[i]->arcs);
        orientations[i] = cells[i]->m_nodes[arcIndices[i]] == arc->node(0) ? 2 : 1;
    }
    if (degenerate[0] && degenerate[1]) {
        caseCode = 10;
        return;
    }
    for (int i = 0; i < 2; ++i) {
        if (degenerate[i]) continue;
        farArcs[i] = cells[i]->arcs[(arcIndices[i] + 2) % 4];
        farCells[i] = farArcs[i]->cells[0] != cells[i] ? farArcs[i]->cells[0] : farArcs[i]->cells[1];
        if (farCells[i] == cells[1 - i]) {
            caseCode = 6;
            return;
        }
        if (farCells[i]) {
            if (!isQuadRecord(farCells[i])) {
                farCells[i] = nullptr; // only quad records can be turned
                continue;
            }
            farArcIndices[i] = lastPosition(farCells[i]->arcs, farArcs[i]);
            farDegenerate[i] = fewDistinct(farCells[i]->arcs);
            farNodes[i] = farCells[i]->m_nodes[(farArcIndices[i] + orientations[i]) % 4];
            crossNodes[i] = cells[1 - i]->m_nodes[(arcIndices[1 - i] + orientations[i]) % 4];
        }
    }
    if (!farCells[0] && !farCells[1]) {
        caseCode = 11;
        return;
    }
    if (terminal == oppositeTerminal) return;
    auto ends = [&](int i) { return farArcs[i] ? farArcs[i]->node(1) : nullptr; };
    const int e = arcCount(E);
    switch (mode) {
    case 0: {
        if (oppositeTerminal.isNull()) return;
        const TopoMeshVertex Q[4] = {nextTerminal, oppositeTerminal, previousTerminal, terminal};
        const double base = angleDifference(Q);
        double best = 0;
        for (int i = 0; i < 2; ++i) {
            if (!isValidSide(i) || !farArcs[i]->node(0) || arcCount(farArcs[i]->node(0)) <= 3) continue;
            MSCArcWrapper W(complex, farArcs[i]);
            if (W.oppositeTerminal == crossNodes[i]->vertex()) continue;
            TopoMeshVertex QW[4] = {W.nextTerminal, W.oppositeTerminal, W.previousTerminal, W.terminal};
            bool complete = true;
            for (TopoMeshVertex v : QW) complete = complete && !v.isNull();
            if (!complete) continue;
            const double d = angleDifference(QW);
            TopoMeshVertex Q1[4] = {Q[0], Q[1], Q[2], farNodes[i]->vertex()};
            TopoMeshVertex QW1[4] = {QW[0], QW[1], QW[2], crossNodes[i]->vertex()};
            const double d1 = angleDifference(Q1), d2 = angleDifference(QW1);
            const double gain = d + base - d1 - d2;
            if (d1 < 0.8 * base && d2 < 0.8 * d && gain > best) {
                best = gain;
                side = i;
            }
        }
        if (side >= 0) caseCode = 0;
        break;
    }
    case 1:
        if (e < 5) return;
        for (int i = 0; i < 2 && side < 0; ++i)
            if (isValidSide(i) && arcCount(farNodes[i]) == 3 && arcCount(crossNodes[i]) == 3 && arcCount(ends(i)) >= 5 &&
                !isNotSwapableOnFeatureCurve(E->vertex(), ends(i)->vertex()))
                side = i;
        if (side >= 0) caseCode = 1;
        break;
    case 2:
        for (int i = 0; i < 2 && side < 0; ++i)
            if (isValidSide(i) && isNotSwapableOnFeatureCurve(farNodes[i]->vertex(), crossNodes[i]->vertex())) side = i;
        if (side >= 0) caseCode = 2;
        break;
    case 3:
        if (e < 3) return;
        for (int i = 0; i < 2 && side < 0; ++i)
            if (isValidSide(i) && arcCount(ends(i)) > 2 && !isNotSwapableOnFeatureCurve(E->vertex(), ends(i)->vertex()) &&
                (arcCount(farNodes[i]) == 1 || arcCount(crossNodes[i]) == 1))
                side = i;
        if (side >= 0) caseCode = 3;
        break;
    case 4: {
        if (e < 4) return;
        for (int i = 0; i < 2 && side < 0; ++i)
            if (isValidSide(i) && arcCount(ends(i)) > 3 && !isNotSwapableOnFeatureCurve(E->vertex(), ends(i)->vertex()) &&
                (arcCount(farNodes[i]) == 2 || arcCount(crossNodes[i]) == 2))
                side = i;
        if (side < 0 && E->vertex().onBoundary() && !saddle.onBoundary()) {
            auto acceptable = [](MSCNode* n) { return arcCount(n) >= 4 || (arcCount(n) == 3 && n->vertex().onBoundary()); };
            for (int pass = 0; pass < 2 && side < 0; ++pass)
                for (int i = 0; i < 2 && side < 0; ++i) {
                    if (!isValidSide(i) || !crossNodes[i]->vertex().onBoundary() || !acceptable(ends(i)) ||
                        isNotSwapableOnFeatureCurve(E->vertex(), ends(i)->vertex()))
                        continue;
                    if (pass == 0 && arcCount(crossNodes[i]) == 3) side = i;
                    if (pass == 1 && arcCount(crossNodes[i]) == 4) {
                        int reaching = 0;
                        for (MSCArc* c : crossNodes[i]->arcs()) {
                            MSCNode* st = c->node(0);
                            bool found = false;
                            if (st)
                                for (MSCArc* x : st->arcs()) found = found || x->node(1) == E;
                            reaching += found;
                        }
                        if (reaching == 4) side = i;
                    }
                }
        }
        if (side >= 0) caseCode = 4;
        break;
    }
    default: return;
    }
    if (side < 0) return;
    const int s = side;
    endNode = E;
    farEndNode = ends(s);
    if (farEndNode == crossNodes[s] || E == farNodes[s] ||
        (arcCount(E) == 4 && arcCount(farEndNode) == 4 && !(arcCount(farNodes[s]) == 3 && arcCount(crossNodes[s]) == 3))) {
        side = -1;
        return;
    }
    if (degenerate[1 - s]) caseCode = farDegenerate[s] ? 9 : 7;
    else if (farDegenerate[s]) caseCode = 8;
}

void PathRerouter::getNeighborCellsAndArcs()
{
    const int s = side;
    MSCCell* M = cells[s];
    MSCCell* O = cells[1 - s];
    MSCCell* F = farCells[s];
    const int k = arcIndices[s], ko = arcIndices[1 - s], kf = farArcIndices[s];
    const bool one = orientations[s] == 1;
    const int at[4] = {(ko + (one ? 1 : 3)) % 4, (k + (one ? 3 : 1)) % 4, (k + (one ? 1 : 3)) % 4, (kf + (one ? 1 : 3)) % 4};
    MSCCell* of[4] = {O, M, M, F};
    for (int j = 0; j < 4; ++j) {
        neighborArcs[j] = of[j]->arcs[at[j]];
        neighborCells[j] = of[j]->neighborCells[at[j]];
    }
}

void PathRerouter::updateArcCells()
{
    MSCCell* M = cells[side];
    MSCCell* O = cells[1 - side];
    MSCCell* F = farCells[side];
    MSCArc* B = farArcs[side];
    MSCCell* firsts[4] = {neighborCells[0], neighborCells[1], neighborCells[2], neighborCells[3]};
    MSCCell* seconds[4] = {M, F, O, M};
    for (int j = 0; j < 4; ++j) {
        neighborArcs[j]->cells[0] = firsts[j];
        neighborArcs[j]->cells[1] = seconds[j];
    }
    arc->cells[0] = F;
    arc->cells[1] = M;
    B->cells[0] = O;
    B->cells[1] = M;
}

void PathRerouter::updateCellArcsAndNodes()
{
    MSCCell* M = cells[side];
    MSCCell* O = cells[1 - side];
    MSCCell* F = farCells[side];
    MSCArc* B = farArcs[side];
    MSCArc* const* N = neighborArcs;
    const int k = arcIndices[side], ko = arcIndices[1 - side], kf = farArcIndices[side];
    auto at = [](int i) { return ((i % 4) + 4) % 4; };
    if (orientations[side] == 1) {
        O->arcs[at(ko)] = N[2];
        O->arcs[at(ko + 1)] = B;
        O->m_nodes[at(ko)] = N[2]->node(0);
        O->m_nodes[at(ko + 1)] = B->node(1);
        MSCArc* ma[4] = {B, N[3], arc, N[0]};
        MSCNode* mn[4] = {B->node(0), N[3]->node(1), arc->node(0), N[0]->node(1)};
        for (int j = 0; j < 4; ++j) {
            M->arcs[at(k + j)] = ma[j];
            M->m_nodes[at(k + j)] = mn[j];
        }
        F->arcs[at(kf)] = N[1];
        F->arcs[at(kf + 1)] = arc;
        F->m_nodes[at(kf)] = N[1]->node(0);
        F->m_nodes[at(kf + 1)] = arc->node(1);
    } else {
        O->arcs[at(ko)] = N[2];
        O->arcs[at(ko + 3)] = B;
        O->m_nodes[at(ko)] = N[2]->node(1);
        O->m_nodes[at(ko + 3)] = B->node(0);
        MSCArc* ma[4] = {B, N[0], arc, N[3]};
        MSCNode* mn[4] = {B->node(1), N[0]->node(0), arc->node(1), N[3]->node(0)};
        for (int j = 0; j < 4; ++j) {
            M->arcs[at(k + j)] = ma[j];
            M->m_nodes[at(k + j)] = mn[j];
        }
        F->arcs[at(kf)] = N[1];
        F->arcs[at(kf + 3)] = arc;
        F->m_nodes[at(kf)] = N[1]->node(1);
        F->m_nodes[at(kf + 3)] = arc->node(0);
    }
}

void PathRerouter::updateCellCells()
{
    MSCCell* M = cells[side];
    MSCCell* O = cells[1 - side];
    MSCCell* F = farCells[side];
    MSCCell* const* D = neighborCells;
    const int k = arcIndices[side], ko = arcIndices[1 - side], kf = farArcIndices[side];
    const bool one = orientations[side] == 1;
    auto at = [](int i) { return ((i % 4) + 4) % 4; };
    M->neighborCells[at(k + (one ? 3 : 1))] = D[0];
    M->neighborCells[at(k + (one ? 1 : 3))] = D[3];
    O->neighborCells[at(ko)] = D[2];
    O->neighborCells[at(ko + (one ? 1 : 3))] = M;
    if (caseCode == 7 || caseCode == 9) O->neighborCells[at(ko + 2)] = M;
    F->neighborCells[at(kf + (one ? 1 : 3))] = M;
    F->neighborCells[at(kf)] = D[1];
    auto across = [](MSCCell* d, MSCArc* a, MSCCell* c) {
        if (!d) return;
        for (int p = 0; p < d->arcs.size() && p < d->neighborCells.size(); ++p)
            if (d->arcs[p] == a) {
                d->neighborCells[p] = c;
                return;
            }
    };
    const bool normal = caseCode >= 0 && caseCode <= 4;
    if (normal || caseCode == 8) {
        across(D[0], neighborArcs[0], M);
        across(D[1], neighborArcs[1], F);
        across(D[2], neighborArcs[2], O);
    }
    if (normal || caseCode == 7) across(D[3], neighborArcs[3], M);
    if ((caseCode == 8 || caseCode == 9) && D[3])
        for (int p = 0; p < 4 && p < D[3]->neighborCells.size(); ++p)
            if (D[3]->neighborCells[p] == F) D[3]->neighborCells[p] = M;
}

void PathRerouter::swapPaths()
{
    const int s = side;
    MSCArc* B = farArcs[s];
    B->findTerminal(true);
    const double lenA = arc->length, lenB = B->length;
    Star* starA = getVertexStar(saddle);
    const TopoMeshVertex secondA = secondVertex(arc), secondB = secondVertex(B);
    const int wA = wedgeOf(starA, secondA);
    Star* starB = B->vertices().empty() ? nullptr : getVertexStar(B->vertices()[0]);
    const int wB = wedgeOf(starB, secondB);
    if (wA < 0 || wB < 0 || !farNodes[s] || !crossNodes[s]) {
        side = -1; // the arcs leave their saddles through no known wedge: nothing to re-trace
        return;
    }
    auto cutBack = [&]() {
        const TopoMeshVertex a2 = secondVertex(arc), b2 = secondVertex(B);
        complex->shortenArc(arc, 1, true);
        complex->shortenArc(B, 1, true);
        regularizeFormerSecond(complex, a2);
        regularizeFormerSecond(complex, b2);
    };
    cutBack();
    const bool okA = ConnectFromSaddleToEnd(complex, arc, farNodes[s]->vertex(), wA, starB, wB, true);
    const bool okB = ConnectFromSaddleToEnd(complex, B, crossNodes[s]->vertex(), wB, nullptr, 0, false);
    arc->findTerminal(true);
    B->findTerminal(true);
    if (mode <= 1 && (arc->length + B->length > 2 * (lenA + lenB) || !okA || !okB)) {
        cutBack();
        const bool backA = ConnectFromSaddleToEnd(complex, arc, endNode->vertex(), wA, starB, wB, true);
        const bool backB = ConnectFromSaddleToEnd(complex, B, farEndNode->vertex(), wB, starA, wA, true);
        if (!backA || !backB) {
            complex->setFaultPoint(backA ? B->vertices()[0] : saddle);
            throw RETOPO_ERROR()->logInfo(backA ? B->vertices()[0] : saddle, "A rerouted arc cannot be traced back!\n");
        }
        arc->findTerminal(true);
        B->findTerminal(true);
        swapped = false;
        return;
    }
    if (!okA || !okB) {
        TopoMeshVertex v = okA ? B->vertices()[0] : saddle;
        complex->setFaultPoint(v);
        throw RETOPO_ERROR()->logInfo(v, "A swapped arc cannot be traced to its new end!\n");
    }
    updateCellCells();
    updateArcCells();
    updateCellArcsAndNodes();
    swapped = true;
}

// ---------------------------------------------------------------------------
// drivers

void CollectSaddleArcs(MSCImp* msc, bool ascending, Heap& heap)
{
    for (MSCNode* n : msc->nodes()) {
        if (n->type() != MSCNode::eSaddle) continue;
        SortSaddleArcs(n);
        if (n->vertex().onBoundary() || n->arcs().size() != 4) continue;
        for (MSCArc* a : n->arcs()) {
            if (a->type() != (ascending ? MSCArc::eAscending : MSCArc::eDescending)) continue;
            if (a->vertices().size() == 2 || a->interiorBoundary) continue;
            heap.insert(MSCArcWrapper(msc, a));
        }
    }
}

void ReroutePaths(MSCImp* msc, bool ascending, int mode)
{
    Heap heap;
    CollectSaddleArcs(msc, ascending, heap);
    std::set<ReroutedPair> done;
    while (!heap.empty()) {
        MSCArcWrapper W = heap.remove();
        PathRerouter r(msc, W.arc, W.saddle, W.terminal, W.oppositeTerminal, W.nextTerminal, W.previousTerminal, mode);
        r.reroutePath();
        if (r.side < 0) continue;
        r.getNeighborCellsAndArcs();
        MSCArc* B = r.farArcs[r.side];
        r.swapPaths();
        if (!r.swapped) continue;
        ReroutedPair p;
        p.first = W.arc;
        p.second = B;
        if (!done.insert(p).second) continue;
        heap.insert(MSCArcWrapper(msc, W.arc));
    }
}

void LocalTransformation(MSCImp* msc, int mode)
{
    if (mode < 0 || mode > 4) return;
    if (mode == 0) {
        ReroutePaths(msc, true, 0);
        ReroutePaths(msc, false, 0);
        return;
    }
    kxGeom::TopoMesh* mesh = msc->getMesh();
    PathRerouter::s_curveSegments.clear();
    PathRerouter::s_vertexCurveIDs.clear();
    GetCurveSegments(mesh, PathRerouter::s_curveSegments);
    PathRerouter::s_vertexCurveIDs.assign(mesh->numVertices(), kx::vector<int>());
    int id = 0;
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) setVertexIndex2(v, id++);
    for (int i = 0; i < PathRerouter::s_curveSegments.size(); ++i)
        for (TopoMeshVertex v : PathRerouter::s_curveSegments[i].m_vertices) {
            const int k = getVertexIndex2(v);
            if (k >= 0 && k < PathRerouter::s_vertexCurveIDs.size()) PathRerouter::s_vertexCurveIDs[k].push_back(i);
        }
    struct Clear {
        ~Clear()
        {
            PathRerouter::s_curveSegments.clear();
            PathRerouter::s_vertexCurveIDs.clear();
        }
    } clear;
    const int repeats = mode <= 2 ? mode : 1;
    for (int r = 0; r < repeats; ++r) {
        ReroutePaths(msc, true, mode);
        ReroutePaths(msc, false, mode);
    }
}

void DeleteMSCTopology(MSCImp* msc)
{
    for (MSCCell* c : msc->cells()) delete c;
    msc->cells().clear();
    for (TopoMeshFace f = msc->getMesh()->firstFace(); !f.isNull(); f = f.next()) msc->setFaceCell(f, nullptr);
    for (MSCArc* a : msc->arcs()) a->cells[0] = a->cells[1] = nullptr;
    for (MSCNode* n : msc->nodes()) n->neighborCells.clear();
}

void ImproveMSCQuality(MSCImp* msc, int mode)
{
    BuildMSCTopology(msc);
    LocalTransformation(msc, mode);
    DeleteMSCTopology(msc);
}

// ---------------------------------------------------------------------------
// re-tracing one arc from its saddle

void GetSeedAndLeftVertices(TopoMeshVertex saddle, TopoMeshVertex previous, TopoMeshVertex next, bool onBoundary,
                            TopoMeshFace& seed, kx::vector<TopoMeshVertex>& leftVertices, kx::vector<TopoMeshEdge>& leftEdges)
{
    kx::vector<TopoMeshVertex> ring;
    kx::vector<TopoMeshEdge> spokes;
    kx::vector<TopoMeshFace> faces;
    kx::vector<TopoMeshEdge> opposite;
    getOneRing(saddle, ring, spokes);
    getOneRingFaces(saddle, faces, opposite);
    const int p = RingPosition(ring, previous), q = RingPosition(ring, next);
    if (p < 0 || q < 0 || faces.empty())
        throw RETOPO_ERROR()->logInfo(saddle, "localIndex_prev == -1 || localIndex_next == -1!\n");
    seed = faces[std::min(p, faces.size() - 1)];
    leftVertices.clear();
    leftEdges.clear();
    if (onBoundary) return;
    const int n = ring.size();
    for (int k = q;; k = (k + 1) % n) {
        leftVertices.push_back(ring[k]);
        leftEdges.push_back(spokes[k]);
        if (k == p) break;
    }
}

void UpdateRegionVertices(MSCImp*, kx::vector<TopoMeshVertex>& vertices, Star* star, int w)
{
    if (!star || star->wedges.size() != 4 || w < 0) return;
    const TopoMeshVertex a = star->wedges[(w + 1) % 4].deepest(), b = star->wedges[(w + 3) % 4].deepest();
    kx::vector<TopoMeshVertex> ring;
    kx::vector<TopoMeshEdge> spokes;
    getOneRing(star->vertex, ring, spokes);
    std::set<TopoMeshVertex> drop;
    const int n = ring.size(), ia = RingPosition(ring, a), ib = RingPosition(ring, b);
    if (ia >= 0 && ib >= 0)
        for (int k = ia;; k = (k + 1) % n) {
            drop.insert(ring[k]);
            if (k == ib) break;
        }
    std::set<TopoMeshVertex> kept;
    for (TopoMeshVertex v : vertices)
        if (!drop.count(v)) kept.insert(v);
    vertices.assign(kept.begin(), kept.end());
}

bool ConnectFromSaddleToEnd(MSCImp* msc, MSCArc* arc, TopoMeshVertex end, int w, Star* otherStar, int otherWedge,
                            bool restrictRegion)
{
    if (!arc->node(0)) throw RETOPO_ERROR()->logInfo("The arc has no saddle to start from!\n");
    TopoMeshVertex saddle = arc->node(0)->vertex();
    Star* S = getVertexStar(saddle);
    const int n = S ? S->wedges.size() : 0;
    if (n == 3 && w != 1) throw RETOPO_ERROR()->logInfo(saddle, "pS->wedges().size() == 3 && indexWedgeDeepest != 1!\n");
    if (n < 3) throw RETOPO_ERROR()->logInfo(saddle, "The saddle star has fewer than three wedges!\n");
    if (w < 0 || w >= n) throw RETOPO_ERROR()->logInfo(saddle, "Wedge %d is not a wedge of the saddle!\n", w);
    const TopoMeshVertex left = S->wedges[(w - 1 + n) % n].deepest(), right = S->wedges[(w + 1) % n].deepest();
    const bool boundary = saddle.onBoundary();
    TopoMeshFace seed;
    kx::vector<TopoMeshVertex> leftV;
    kx::vector<TopoMeshEdge> leftE;
    GetSeedAndLeftVertices(saddle, left, right, boundary, seed, leftV, leftE);
    kx::vector<TopoMeshVertex> V0;
    kx::vector<TopoMeshFace> F0;
    kx::vector<TopoMeshEdge> E0;
    InitializeCellRegion(msc, seed, nullptr, V0, F0, E0, false, false, 0);
    kx::vector<TopoMeshVertex> region = V0;
    if (restrictRegion) UpdateRegionVertices(msc, region, S, w);
    kx::vector<MSCArc*> boundaryArcs;
    GetBoundaryArcs(msc, F0, boundaryArcs);
    bool ok = ConnectByShortestPath(msc, seed, saddle, end, arc, region, leftV, leftE, boundaryArcs, 1);
    kx::vector<TopoMeshVertex> V1 = V0, V2;
    kx::vector<TopoMeshFace> F1 = F0, F2;
    kx::vector<TopoMeshEdge> E1 = E0, E2;
    kx::vector<TopoMeshVertex> firstRefinement;
    bool refined = false;
    // As in the missing-path repair: a region refined four times over would pass the search's
    // limit of candidates, so only small regions are refined.
    for (int round = 0; !ok && round < 2 && V1.size() < kMaxRefinedRegion; ++round) {
        if (round == 1)
            RetopoLog::logInfo("##The new region vertices is splitted by a conflicted saddle deepest! Tesselate one more time!\n");
        kx::vector<TopoMeshEdge> keep;
        V2.clear();
        F2.clear();
        E2.clear();
        TesselateCellRegion(msc, seed, nullptr, keep, V1, F1, E1, V2, F2, E2, false, false);
        refined = true;
        if (round == 0) firstRefinement = V2;
        if (otherStar && otherWedge >= 0 && otherWedge < otherStar->wedges.size()) {
            const TopoMeshVertex d = otherStar->wedges[otherWedge].deepest();
            if (!d.isNull() && msc->isSaddleDeepest(d) && msc->getVertexArcs(d).empty()) msc->setVertexType(d, MSCImp::eRegular);
        }
        region = V2;
        if (restrictRegion) UpdateRegionVertices(msc, region, S, w);
        GetSeedAndLeftVertices(saddle, left, right, boundary, seed, leftV, leftE);
        boundaryArcs.clear();
        GetBoundaryArcs(msc, F2, boundaryArcs);
        ok = ConnectByShortestPath(msc, seed, saddle, end, arc, region, leftV, leftE, boundaryArcs, 1);
        V1 = V2;
        F1 = F2;
        E1 = E2;
    }
    if (!ok) {
        msc->setFaultPoints(saddle, end);
        for (TopoMeshVertex v : firstRefinement) msc->debugPoints.push_back(v.point());
        RetopoLog::logInfo("Can't find a path! start index = %d, end index = %d\n", getVertexIndex(saddle), getVertexIndex(end));
    }
    if (refined) RevertTesselateRegion(msc, V0, E0, F0, V1, E1, F1);
    if (!ok) return false;
    if (arc->vertices().size() < 2) return false;
    const TopoMeshVertex second = arc->vertices()[1];
    S->wedges[w].setDeepest(second);
    if (n == 4 && second == S->wedges[(w + 2) % 4].deepest()) {
        msc->setFaultPoints(saddle, end);
        msc->debugPoints.push_back(second.point());
        throw RETOPO_ERROR()->logInfo(saddle, "pS->wedges().size() == 4 && arc->vertices()[1] == pS->wedges()[(indexWedgeDeepest+2)%%4].deepest()");
    }
    if (msc->isRegular(second)) msc->setVertexType(second, arc->type() == MSCArc::eAscending ? MSCImp::eAscendingDeepest : MSCImp::eDescendingDeepest);
    return true;
}

int GetIndex(MSCImp* msc, MSCNode* node, MSCNode* target, kx::vector<MSCNode*>& nodes)
{
    nodes.clear();
    int found = -1;
    for (MSCArc* a : node->arcs()) {
        TopoMeshVertex t = a->findTerminal(true);
        nodes.push_back(t.isNull() ? nullptr : msc->getVertexNode(t));
        if (found < 0 && nodes.back() == target) found = nodes.size() - 1;
    }
    return found;
}

int GetIndex(MSCImp*, MSCNode* node, MSCArc* target, kx::vector<MSCArc*>& arcs)
{
    arcs.assign(node->arcs().begin(), node->arcs().end());
    for (int k = 0; k < arcs.size(); ++k)
        if (arcs[k] == target) return k;
    return -1;
}

int GetIndex(MSCImp*, TopoMeshVertex saddle, TopoMeshVertex deepest) { return wedgeOf(getVertexStar(saddle), deepest); }

} // namespace Retopo
