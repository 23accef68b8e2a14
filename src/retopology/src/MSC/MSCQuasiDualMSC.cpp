// The quasi-dual complex built from the primal cells: boundary arcs and cell
// diagonals, cells around the primal saddles, and the clean-up of folded and small cells.
#include "retopology/include/MSC/MSCQuasiDualMSC.h"

#include <algorithm>
#include <set>

#include "retopology/include/MSC/MSCBuildMSCTopology.h"
#include "retopology/include/MSC/MSCFixMissingPaths.h"
#include "retopology/include/MSC/MSCImp.h"
#include "retopology/include/MSC/MSCRefine.h"
#include "retopology/include/UtilMetadata.h"
#include "retopology/include/UtilTime.h"
#include "retopology/include/UtilTopoMeshIterator.h"

using kxGeom::TopoMeshEdge;
using kxGeom::TopoMeshFace;
using kxGeom::TopoMeshVertex;

namespace Retopo {

namespace {

// Refinements of one cell before its diagonal is found; more means the cell cannot be entered.
const int kMaxTraceRefinements = 6;
// Refinements of one small quasi-dual cell.
const int kMaxSmallCellRefinements = 8;

template <class C, class T>
bool contains(const C& c, const T& x)
{
    return std::find(c.begin(), c.end(), x) != c.end();
}

MSCImp* dualOf(MSCImp* primal)
{
    MSCImp* dual = primal->quasiDualImp();
    if (!dual) throw RETOPO_ERROR()->logInfo("The quasi-dual complex does not exist!\n");
    return dual;
}

bool starSlotHolds(TopoMeshVertex v) { return v.data(6).kind() == kxGeom::BlindData::Pointer && getVertexStar(v); }

// Releases the saddle stars of the primal complex; the two complexes share the slot.
void releaseStars(MSCImp* primal)
{
    for (TopoMeshVertex v = primal->getMesh()->firstVertex(); !v.isNull(); v = v.next()) {
        if (!starSlotHolds(v)) continue;
        Star* s = getVertexStar(v);
        if (s->vertex == v) delete s;
        setVertexStar(v, nullptr);
    }
}

MSCNode* dualNodeOn(MSCImp* dual, TopoMeshVertex v)
{
    MSCNode* n = v.isNull() ? nullptr : dual->getVertexNode(v);
    if (!n) {
        dual->setFaultPoint(v);
        throw RETOPO_ERROR()->logInfo(v, "No quasi-dual node on the vertex!\n");
    }
    return n;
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

// Ring face before and after the arc leaving the saddle (none past the ends of a boundary fan).
void facesBesideArc(TopoMeshVertex saddle, MSCArc* arc, TopoMeshFace& before, TopoMeshFace& after)
{
    before = after = TopoMeshFace();
    if (arc->vertices().size() < 2) return;
    kx::vector<TopoMeshVertex> ring;
    kx::vector<TopoMeshEdge> spokes;
    kx::vector<TopoMeshFace> faces;
    kx::vector<TopoMeshEdge> opposite;
    getOneRing(saddle, ring, spokes);
    getOneRingFaces(saddle, faces, opposite);
    const int h = RingPosition(ring, arc->vertices()[1]);
    const int n = static_cast<int>(faces.size());
    if (h < 0 || n == 0) return;
    if (saddle.onBoundary()) {
        if (h - 1 >= 0 && h - 1 < n) before = faces[h - 1];
        if (h < n) after = faces[h];
    } else {
        before = faces[(h - 1 + n) % n];
        after = faces[h % n];
    }
}

MSCCell* primalCellOf(MSCImp* primal, TopoMeshFace f) { return f.isNull() ? nullptr : primal->getFaceCell(f); }

} // namespace

void pushNew(kx::vector<TopoMeshVertex>& vertices, TopoMeshVertex v)
{
    if (!contains(vertices, v)) vertices.push_back(v);
}

kx::vector<MSCArc*> SearchMSCArc(MSCNode* a, MSCNode* b, MSCCell* primalCell)
{
    kx::vector<MSCArc*> found;
    for (MSCArc* arc : a->arcs())
        if (arc->crossedCell == primalCell && b->hasArc(arc) && !contains(found, arc)) found.push_back(arc);
    if (primalCell && found.size() != 1) throw RETOPO_ERROR()->logInfo(a->vertex(), "Error!\n");
    return found;
}

// ---------------------------------------------------------------------------
// refining a primal cell

void TesselateCell(MSCImp* msc, MSCCell* cell, kx::vector<TopoMeshVertex>& V1, kx::vector<TopoMeshFace>& F1,
                   kx::vector<TopoMeshEdge>& E1, kx::vector<TopoMeshVertex>& V2, kx::vector<TopoMeshFace>& F2,
                   kx::vector<TopoMeshEdge>& E2)
{
    V1.clear();
    F1.assign(cell->faces.begin(), cell->faces.end());
    E1.clear();
    for (TopoMeshFace f : F1) {
        const TopoMeshEdge first = f.edge().prevInFace();
        TopoMeshEdge e = first;
        do {
            if (!EdgeOnArc(msc, e) && getEdgeID(e) != 1) {
                E1.push_back(e);
                setEdgeID(e, 1);
            }
            TopoMeshVertex o = e.origin();
            if (!VertexOnArc(msc, o) && getVertexID(o) != 1) {
                V1.push_back(o);
                setVertexID(o, 1);
            }
            e = e.nextInFace();
        } while (e != first);
    }
    for (TopoMeshEdge e : E1) setEdgeID(e, -1);
    cell->vertices.assign(V1.begin(), V1.end());
    V2 = V1;
    F2 = F1;
    E2 = E1;
    for (TopoMeshEdge e : E1) {
        const kxLinear::Point mid = Midpoint(e.origin().point(), e.dest().point());
        kx::vector<TopoMeshVertex> nv;
        kx::vector<TopoMeshEdge> ne;
        kx::vector<TopoMeshFace> nf;
        TopoMeshVertex w = Split(msc, e.face(), e, mid, nv, ne, nf);
        for (TopoMeshFace f : nf) {
            if (contains(cell->faces, f)) continue;
            cell->faces.push_back(f);
            msc->setFaceCell(f, cell);
            F2.push_back(f);
        }
        if (!w.isNull()) {
            cell->vertices.push_back(w);
            V2.push_back(w);
            setVertexID(w, 1);
        }
        for (TopoMeshEdge x : ne) E2.push_back(x);
    }
    for (TopoMeshVertex v : cell->vertices) setVertexID(v, -1);
}

// ---------------------------------------------------------------------------
// quasi-dual arcs

void ConnectBoundaryMaximumMinimum(MSCImp* primal, std::list<MSCCell*>& skip)
{
    MSCImp* dual = dualOf(primal);
    const kx::vector<MSCNode*> nodes(primal->nodes().begin(), primal->nodes().end());
    for (MSCNode* s : nodes) {
        if (s->type() != MSCNode::eSaddle || !s->vertex().onBoundary()) continue;
        const TopoMeshVertex sv = s->vertex();
        kx::vector<MSCNode*> maxima, minima;
        for (MSCArc* a : s->arcs()) {
            MSCNode* end = a->node(1);
            if (!end || !end->vertex().onBoundary() || a->edges().empty() || !a->edges()[0].twin().isNull()) continue;
            if (end->type() == MSCNode::eMaximum) maxima.push_back(end);
            else if (end->type() == MSCNode::eMinimum) minima.push_back(end);
        }
        const int arcCount = static_cast<int>(s->arcs().size());
        TopoMeshVertex A, B;
        bool turnedMinimum = false;
        if (arcCount == 2 || arcCount == 4) {
            if (maxima.size() != 1 || minima.size() != 1) {
                dual->faultPoints[0] = sv.point();
                throw RETOPO_ERROR()->logInfo(sv, "One boundary saddle has more than one Minimum node or Maximum node!(M=%d, m=%d)\n",
                                              static_cast<int>(maxima.size()), static_cast<int>(minima.size()));
            }
            A = minima[0]->vertex();
            B = maxima[0]->vertex();
            if (arcCount == 2)
                for (MSCCell* c : primal->cells())
                    if (contains(c->m_nodes, s)) {
                        skip.push_back(c);
                        break;
                    }
        } else if (arcCount == 3) {
            if (maxima.size() == 2) {
                A = maxima[0]->vertex();
                B = maxima[1]->vertex();
                turnedMinimum = true;
            } else if (minima.size() == 2) {
                A = minima[0]->vertex();
                B = minima[1]->vertex();
            } else {
                dual->faultPoints[0] = sv.point();
                throw RETOPO_ERROR()->logInfo(sv, "A boundary saddle with three arcs needs two boundary extrema of one kind!(M=%d, m=%d)\n",
                                              static_cast<int>(maxima.size()), static_cast<int>(minima.size()));
            }
            dual->setVertexType(sv, turnedMinimum ? MSCImp::eMinimum : MSCImp::eMaximum);
            dual->createNode(sv, turnedMinimum ? MSCNode::eMinimum : MSCNode::eMaximum, nullptr);
        } else {
            dual->faultPoints[0] = sv.point();
            throw RETOPO_ERROR()->logInfo(sv, "A boundary saddle with %d arcs cannot be connected!\n", arcCount);
        }
        // The boundary loop from A.
        kx::vector<TopoMeshVertex> loop;
        loop.push_back(A);
        const int limit = primal->getMesh()->numVertices() + 1;
        for (TopoMeshVertex cur = A;;) {
            TopoMeshEdge e = outgoingBoundaryEdge(cur);
            if (e.isNull() || static_cast<int>(loop.size()) > limit)
                throw RETOPO_ERROR()->logInfo(cur, "The boundary loop cannot be walked!\n");
            cur = e.dest();
            if (cur == A) break;
            loop.push_back(cur);
        }
        const int c = RingPosition(loop, B), d = RingPosition(loop, sv);
        if (c < 0 || d < 0) throw RETOPO_ERROR()->logInfo(sv, "The boundary extrema are not on the saddle's loop!\n");
        auto make = [&](int from, int to, int step) {
            MSCArc* arc = dual->createBoundaryArc(loop[from], loop, from, to, step, true, true);
            arc->addVertex(dual, loop[to]);
            dual->setVertexArc(loop[to], arc);
            MSCNode* end = dualNodeOn(dual, loop[to]);
            arc->setNode(1, end);
            end->addArc(arc);
            return arc;
        };
        const int fwd = d < c ? 1 : -1;
        if (arcCount == 3) {
            if (turnedMinimum) {
                make(d, 0, -fwd);
                make(d, c, fwd);
            } else {
                make(0, d, fwd);
                make(c, d, -fwd);
            }
        } else {
            MSCArc* arc = make(0, c, fwd);
            if (arcCount == 2) {
                kx::vector<TopoMeshFace> faces;
                kx::vector<TopoMeshEdge> opposite;
                getOneRingFaces(sv, faces, opposite);
                if (faces.size() > 1) arc->crossedCell = primal->getFaceCell(faces[1]);
            }
        }
    }
}

void ConnectMinimumToMaximum(MSCImp* primal, MSCCell* cell, TopoMeshVertex& minimum, TopoMeshVertex& maximum,
                             kx::vector<MSCArc*>& minimumArcs, kx::vector<MSCArc*>& maximumArcs)
{
    MSCImp* dual = dualOf(primal);
    // Records of the refinements made while tracing, to undo them afterwards.
    kx::vector<TopoMeshVertex> V1, V2, W1, W2;
    kx::vector<TopoMeshFace> F1, F2, G1, G2;
    kx::vector<TopoMeshEdge> E1, E2, H1, H2;
    bool refinedForTrails = false, refinedForPath = false;
    auto refine = [&](bool forPath) {
        kx::vector<TopoMeshVertex> v1, v2;
        kx::vector<TopoMeshFace> f1, f2;
        kx::vector<TopoMeshEdge> e1, e2;
        TesselateCell(primal, cell, v1, f1, e1, v2, f2, e2);
        bool& done = forPath ? refinedForPath : refinedForTrails;
        if (!done) {
            (forPath ? W1 : V1) = v1;
            (forPath ? G1 : F1) = f1;
            (forPath ? H1 : E1) = e1;
        }
        (forPath ? W2 : V2) = v2;
        (forPath ? G2 : F2) = f2;
        (forPath ? H2 : E2) = e2;
        done = true;
    };
    kx::vector<TopoMeshVertex> trails[2];
    kx::vector<MSCArc*>* sideArcs[2] = {&minimumArcs, &maximumArcs};
    const TopoMeshVertex extremum[2] = {minimum, maximum};
    for (int side = 0; side < 2; ++side) {
        for (int attempt = 0;; ++attempt) {
            for (TopoMeshVertex v : cell->vertices) setVertexID(v, 1);
            bool reached = false;
            for (MSCArc* arc : *sideArcs[side]) {
                kx::vector<TopoMeshVertex> trail;
                const kx::vector<TopoMeshVertex>& path = arc->vertices();
                for (int k = static_cast<int>(path.size()) - 1; k >= 1 && !reached; --k) {
                    trail.push_back(path[k]);
                    kx::vector<TopoMeshVertex> ring;
                    kx::vector<TopoMeshEdge> spokes;
                    getOneRing(path[k], ring, spokes);
                    for (TopoMeshVertex r : ring)
                        if (getVertexID(r) == 1) reached = true;
                }
                if (reached) {
                    trails[side] = trail;
                    break;
                }
            }
            for (TopoMeshVertex v : cell->vertices) setVertexID(v, -1);
            if (reached) break;
            if (attempt >= kMaxTraceRefinements) {
                primal->setFaultPoint(extremum[side]);
                throw RETOPO_ERROR()->logInfo(extremum[side], "The cell diagonal cannot leave its extremum!\n");
            }
            refine(false);
        }
    }
    TopoMeshVertex a = trails[0].back(), b = trails[1].back();
    pushNew(cell->vertices, a);
    pushNew(cell->vertices, b);
    kx::vector<TopoMeshVertex> alternates;
    kx::vector<TopoMeshVertex> path = dijkstra(primal, a, b, cell->vertices, alternates, false);
    if (path.empty()) {
        refine(true);
        pushNew(cell->vertices, a);
        pushNew(cell->vertices, b);
        CheckUnique(cell->vertices);
        path = dijkstra(primal, a, b, cell->vertices, alternates, false);
    }
    if (path.empty() || path.front() != b || path.back() != a) {
        primal->setFaultPoints(a, b);
        throw RETOPO_ERROR()->logInfo(a, "No diagonal path inside the cell!\n");
    }
    MSCArc* arc = dual->createArc(minimum, true, true);
    arc->crossedCell = cell;
    dual->lengthenArc(arc, trails[0], 1, static_cast<int>(trails[0].size()), false);
    dual->lengthenArc(arc, path, static_cast<int>(path.size()) - 1, 0, true);
    dual->lengthenArc(arc, trails[1], static_cast<int>(trails[1].size()) - 1, 0, true);
    if (arc->node(1) != dual->getVertexNode(maximum)) {
        MSCNode* end = dualNodeOn(dual, maximum);
        arc->setNode(1, end);
        end->addArc(arc);
    }
    if (refinedForTrails || refinedForPath) {
        kx::vector<TopoMeshVertex>& va = refinedForTrails ? V1 : W1;
        kx::vector<TopoMeshFace>& fa = refinedForTrails ? F1 : G1;
        kx::vector<TopoMeshEdge>& ea = refinedForTrails ? E1 : H1;
        kx::vector<TopoMeshVertex>& vb = refinedForPath ? W2 : V2;
        kx::vector<TopoMeshFace>& fb = refinedForPath ? G2 : F2;
        kx::vector<TopoMeshEdge>& eb = refinedForPath ? H2 : E2;
        kx::vector<TopoMeshVertex> allVertices(cell->vertices);
        kx::vector<TopoMeshFace> allFaces(cell->faces.begin(), cell->faces.end());
        RevertTesselateRegion(primal, va, ea, fa, allVertices, eb, allFaces);
        cell->vertices = allVertices;
        cell->faces.assign(allFaces.begin(), allFaces.end());
        (void)vb;
        (void)fb;
    }
}

void ConnectInteriorMaximumMinimum(MSCImp* primal, std::list<MSCCell*>& skip)
{
    for (MSCCell* cell : primal->cells()) {
        if (contains(skip, cell)) continue;
        const int n = static_cast<int>(cell->m_nodes.size());
        int i = -1;
        for (int k = 0; k < n && i < 0; ++k)
            if (cell->m_nodes[k]->type() == MSCNode::eMinimum) i = k;
        if (i < 0 || n < 4 || cell->arcs.size() != n) {
            TopoMeshVertex v = n > 0 ? cell->m_nodes[0]->vertex() : TopoMeshVertex();
            throw RETOPO_ERROR()->logInfo(v, "Cell %u has no minimum to start its diagonal!\n", cell->index);
        }
        const int j = (i + 2) % n;
        if (cell->vertices.empty()) {
            kx::vector<TopoMeshVertex> v1, v2;
            kx::vector<TopoMeshFace> f1, f2;
            kx::vector<TopoMeshEdge> e1, e2;
            TesselateCell(primal, cell, v1, f1, e1, v2, f2, e2);
        }
        kx::vector<MSCArc*> minArcs = {cell->arcs[i], cell->arcs[(i + 1) % n]};
        kx::vector<MSCArc*> maxArcs = {cell->arcs[j], cell->arcs[(j + 1) % n]};
        TopoMeshVertex mn = cell->m_nodes[i]->vertex(), mx = cell->m_nodes[j]->vertex();
        ConnectMinimumToMaximum(primal, cell, mn, mx, minArcs, maxArcs);
    }
}

bool ConnectMaximumMinimum(MSCImp* primal)
{
    std::list<MSCCell*> skip;
    ConnectBoundaryMaximumMinimum(primal, skip);
    ConnectInteriorMaximumMinimum(primal, skip);
    return false;
}

// ---------------------------------------------------------------------------
// quasi-dual cells

void BuildQuasiDualCellNodesAndArcs(MSCImp* primal)
{
    MSCImp* dual = dualOf(primal);
    for (MSCNode* s : primal->nodes()) {
        if (s->type() != MSCNode::eSaddle || s->arcs().size() == 2) continue;
        const TopoMeshVertex sv = s->vertex();
        const bool boundary = sv.onBoundary();
        bool oneSided = false;
        for (MSCArc* a : s->arcs()) oneSided = oneSided || a->interiorBoundary;
        if (!boundary && oneSided) continue;
        SortSaddleArcs(s);
        const kx::vector<MSCArc*> A(s->arcs().begin(), s->arcs().end());
        kx::vector<TopoMeshFace> faces;
        kx::vector<TopoMeshEdge> opposite;
        getOneRingFaces(sv, faces, opposite);
        if (faces.empty()) continue;
        if (!(boundary && A.size() == 3) && A.size() != 4) {
            dual->faultPoints[0] = sv.point();
            throw RETOPO_ERROR()->logInfo(sv, "A saddle with %d arcs has no quasi-dual cell!\n", static_cast<int>(A.size()));
        }
        for (MSCArc* a : A)
            if (!a->node(1)) throw RETOPO_ERROR()->logInfo(sv, "A saddle arc has no end!\n");
        MSCCell* cell = new MSCCell(static_cast<unsigned>(dual->cells().size()), dual);
        cell->centerNode = s;
        if (A.size() == 3) {
            MSCNode* N0 = dualNodeOn(dual, sv);
            MSCNode* N1 = dualNodeOn(dual, A[0]->node(1)->vertex());
            MSCNode* N3 = dualNodeOn(dual, A[1]->node(1)->vertex());
            MSCNode* N2 = dualNodeOn(dual, A[2]->node(1)->vertex());
            auto boundaryArc = [&](MSCNode* from, MSCArc* primalArc, const char* missing) {
                kx::vector<MSCArc*> found = SearchMSCArc(from, N0, nullptr);
                if (found.empty() || found.size() > 2) throw RETOPO_ERROR()->logInfo(sv, "## There must be some found arcs!\n");
                if (found.size() == 2 && found[0]->vertices().size() == 2 && found[1]->vertices().size() == 2)
                    throw RETOPO_ERROR()->logInfo(sv, "## One boundary only contains two vertices!\n");
                TopoMeshEdge e = primalArc->edges().empty() ? TopoMeshEdge() : primalArc->edges()[0];
                for (MSCArc* f : found)
                    for (TopoMeshEdge x : f->edges())
                        if (!e.isNull() && (x == e || (!e.twin().isNull() && x == e.twin()))) return f;
                throw RETOPO_ERROR()->logInfo(sv, "%s", missing);
            };
            MSCArc* a10 = boundaryArc(N1, A[0], "## arc0 can't be found!\n");
            MSCArc* a20 = boundaryArc(N2, A[2], "## arc1 can't be found!\n");
            MSCCell* c2 = primalCellOf(primal, faces.back());
            if (!c2) throw RETOPO_ERROR()->logInfo(sv, "## No dual cell2 found!\n");
            kx::vector<MSCArc*> f32 = SearchMSCArc(N3, N2, c2);
            if (f32.empty()) throw RETOPO_ERROR()->logInfo(sv, "## arc2 can't be found!\n");
            MSCCell* c3 = primalCellOf(primal, faces.front());
            if (!c3) throw RETOPO_ERROR()->logInfo(sv, "## No dual cell3 found!\n");
            kx::vector<MSCArc*> f31 = SearchMSCArc(N3, N1, c3);
            if (f31.empty()) throw RETOPO_ERROR()->logInfo(sv, "## arc3 can't be found!\n");
            cell->m_nodes = {N0, N2, N3, N1};
            cell->arcs = {a10, a20, f32[0], f31[0]};
        } else {
            for (int n = 3; n >= 0; --n) {
                MSCNode* P = dualNodeOn(dual, A[(n + 3) % 4]->node(1)->vertex());
                MSCNode* Q = dualNodeOn(dual, A[n]->node(1)->vertex());
                MSCCell* between = nullptr;
                if (!(boundary && n == 0)) {
                    TopoMeshFace before, after;
                    facesBesideArc(sv, A[n], before, after);
                    between = primalCellOf(primal, before);
                    if (!between) {
                        dual->setFaultPoints(Q->vertex(), P->vertex());
                        if (!before.isNull()) {
                            TopoMeshEdge e = before.edge();
                            do {
                                dual->debugPoints.push_back(e.origin().point());
                                e = e.nextInFace();
                            } while (e != before.edge());
                        }
                        for (MSCArc* a : primal->arcs())
                            if (a->interiorBoundary)
                                for (TopoMeshVertex v : a->vertices()) dual->debugPoints.push_back(v.point());
                        throw RETOPO_ERROR()->logInfo(sv, "!dual!boundary = %d, i = %d", boundary ? 1 : 0, n);
                    }
                }
                kx::vector<MSCArc*> found = SearchMSCArc(Q, P, between);
                if (found.empty()) throw RETOPO_ERROR()->logInfo(sv, "No arc found!\n");
                cell->m_nodes.push_back(P);
                cell->arcs.push_back(found[0]);
            }
        }
        kx::vector<TopoMeshVertex> V;
        kx::vector<TopoMeshFace> F;
        kx::vector<TopoMeshEdge> E;
        InitializeCellRegion(dual, faces.front(), cell, V, F, E, false, false, 0);
    }
}

void BuildQuasiDualCellAndTopology(MSCImp* primal)
{
    BuildQuasiDualCellNodesAndArcs(primal);
    BuildNeighborCells(dualOf(primal));
}

void SingularityStatistics(MSCImp* primal)
{
    int v2 = 0, v3 = 0, v5 = 0, other = 0;
    for (MSCNode* n : dualOf(primal)->nodes()) {
        const size_t k = n->arcs().size();
        if (k == 2) ++v2;
        else if (k == 3) ++v3;
        else if (k == 5) ++v5;
        else if (k > 5) ++other;
    }
    RetopoLog::logInfo("The result quasi-dual singularity statistics : valence 2 = %d, valence 3 = %d, valence 5 = %d, and other "
                       "valence = %d\n",
                       v2, v3, v5, other);
}

void InitializeQuasiDualMSC(MSCImp* primal)
{
    MSCImp* dual = dualOf(primal);
    releaseStars(primal);
    InitializeVertexAttribs(dual, false);
    InitializeEdgeAttribs(dual, false);
    InitializeFaceAttribs(dual, false);
    for (MSCNode* n : primal->nodes()) {
        if (n->type() == MSCNode::eMaximum) {
            dual->setVertexType(n->vertex(), MSCImp::eMaximum);
            dual->createNode(n->vertex(), MSCNode::eMaximum, nullptr);
        } else if (n->type() == MSCNode::eMinimum) {
            dual->setVertexType(n->vertex(), MSCImp::eMinimum);
            dual->createNode(n->vertex(), MSCNode::eMinimum, nullptr);
        }
    }
}

void TransferMSCToQuasiDualMSC(MSCImp* primal)
{
    MSCImp* dual = dualOf(primal);
    InitializeQuasiDualMSC(primal);
    std::list<MSCCell*> skip;
    ConnectBoundaryMaximumMinimum(primal, skip);
    ConnectInteriorMaximumMinimum(primal, skip);
    BuildQuasiDualCellNodesAndArcs(primal);
    BuildNeighborCells(dual);
    RemovePotentialTShapeCells(primal);
    SingularityStatistics(primal);
    TessellateSmallQuasiDualCells(primal);
    CheckVertexID(primal);
    CheckEdgeID(primal);
    CheckFaceID(primal);
    CheckNodes(dual);
    CheckArcs(dual);
    CheckCells(dual);
    CheckVertexOrigin(primal);
}

// ---------------------------------------------------------------------------
// folded cells

TShapeAnalysisNode::eType TShapeAnalysisNode::getType(MSCCell* cell, int& side)
{
    if (cell->neighborCells.size() != 4 || cell->m_nodes.size() != 4 || cell->arcs.size() != 4)
        throw RETOPO_ERROR()->logInfo("cell neighbor cell is not 4!\n");
    const kx::vector<MSCCell*>& nb = cell->neighborCells;
    if ((nb[0] && nb[0] == nb[2]) || (nb[1] && nb[1] == nb[3])) return eOppositeSame;
    for (int k = 0; k < 4; ++k)
        if (isTShapeSide(cell, k)) {
            side = k;
            return eTShape;
        }
    return eRegular;
}

bool TShapeAnalysisNode::isTShapeSide(MSCCell* cell, int side)
{
    MSCNode* a = cell->m_nodes[side % 4];
    MSCNode* b = cell->m_nodes[(side + 1) % 4];
    if (!a || !b) throw RETOPO_ERROR()->logInfo("cell node is null.\n");
    for (MSCCell* o : a->neighborCells) {
        if (!o) throw RETOPO_ERROR()->logInfo("o is NULL!\n");
        if (o == cell || o->m_nodes.size() < 4) continue;
        for (int j = 0; j < 4; ++j)
            if (o->m_nodes[j] == a && o->m_nodes[(j + 1) % 4] == b) return true;
    }
    return false;
}

TShapeAnalysisNode* CollectCellsWithType(MSCImp*, MSCCell* seed, std::map<MSCCell*, TShapeAnalysisNode*>& groups,
                                         TShapeAnalysisNode::eType type)
{
    if (!seed) throw RETOPO_ERROR()->logInfo("newNode is NULL!\n");
    TShapeAnalysisNode* group = new TShapeAnalysisNode(type);
    group->cells.push_back(seed);
    groups[seed] = group;
    for (int k = 0; k < group->cells.size(); ++k) {
        MSCCell* c = group->cells[k];
        if (!c) throw RETOPO_ERROR()->logInfo("c is NULL!\n");
        for (MSCCell* n : c->neighborCells) {
            if (!n || groups.count(n)) continue;
            int side = -1;
            if (TShapeAnalysisNode::getType(n, side) != type) continue;
            group->cells.push_back(n);
            groups[n] = group;
        }
    }
    return group;
}

void TShapeAnalysisNode::RemoveNode(MSCImp* dual, MSCNode* node, MSCCell* except)
{
    dual->nodes().remove(node);
    for (MSCCell* c : dual->cells()) {
        if (c == except) continue;
        for (MSCNode* n : c->m_nodes)
            if (n == node) throw RETOPO_ERROR()->logInfo(node->vertex(), "Error!\n");
    }
    dual->setVertexType(node->vertex(), MSCImp::eRegular);
    dual->setVertexNode(node->vertex(), nullptr);
    delete node;
}

void TShapeAnalysisNode::RemoveTShapeCell(MSCImp* dual, MSCCell* cell)
{
    kx::vector<MSCCell*>& cells = dual->cells();
    if (cells.empty()) return;
    for (MSCCell* n : cell->neighborCells) {
        if (!n || n == cell) continue;
        for (MSCCell*& x : n->neighborCells)
            if (x == cell) x = nullptr;
    }
    for (MSCArc* a : cell->arcs)
        for (MSCCell*& side : a->cells)
            if (side == cell) side = nullptr;
    std::set<MSCNode*> distinct(cell->m_nodes.begin(), cell->m_nodes.end());
    for (MSCNode* n : cell->m_nodes)
        if (distinct.erase(n) && n && !n->neighborCells.empty()) n->removeNeighborCell(cell);
    kx::vector<MSCArc*> firstArcs;
    for (int k = 0; k < 4 && k < cell->arcs.size(); ++k)
        if (!contains(firstArcs, cell->arcs[k])) firstArcs.push_back(cell->arcs[k]);
    for (MSCArc* a : firstArcs)
        if (a && !a->cells[0] && !a->cells[1]) dual->removeArc(a, false, false, false);
    kx::vector<MSCNode*> firstNodes;
    for (int k = 0; k < 4 && k < cell->m_nodes.size(); ++k)
        if (!contains(firstNodes, cell->m_nodes[k])) firstNodes.push_back(cell->m_nodes[k]);
    for (MSCNode* n : firstNodes)
        if (n && n->arcs().empty() && contains(dual->nodes(), n)) RemoveNode(dual, n, cell);
    for (TopoMeshFace f : cell->faces)
        if (dual->getFaceCell(f) == cell) dual->setFaceCell(f, nullptr);
    auto it = std::find(cells.begin(), cells.end(), cell);
    if (it != cells.end()) cells.erase(it);
    for (int k = 0; k < cells.size(); ++k) cells[k]->index = static_cast<unsigned>(k);
    delete cell;
}

void RemovePotentialTShapeCells(MSCImp* primal)
{
    MSCImp* dual = dualOf(primal);
    std::map<MSCCell*, TShapeAnalysisNode*> groupOf;
    kx::vector<TShapeAnalysisNode*> groups;
    for (MSCCell* c : dual->cells()) {
        if (groupOf.count(c)) continue;
        int side = -1;
        groups.push_back(CollectCellsWithType(dual, c, groupOf, TShapeAnalysisNode::getType(c, side)));
    }
    kx::vector<MSCCell*> doomed;
    for (TShapeAnalysisNode* g : groups)
        if (g->type != TShapeAnalysisNode::eRegular) doomed.insert(doomed.end(), g->cells.begin(), g->cells.end());
    for (TShapeAnalysisNode* g : groups) delete g;
    for (MSCCell* c : doomed) TShapeAnalysisNode::RemoveTShapeCell(dual, c);
    RemoveIsolatedNodesAndArcs(dual);
    std::list<MSCNode*> work;
    for (MSCNode* n : dual->nodes()) {
        const size_t arcs = n->arcs().size(), cells = n->neighborCells.size();
        if (arcs != cells && arcs != cells + 1) work.push_back(n);
    }
    while (!work.empty()) {
        MSCNode* n = work.front();
        if (!contains(dual->nodes(), n)) {
            work.pop_front();
            continue;
        }
        if (!n->neighborCells.empty()) {
            MSCCell* c = n->neighborCells.front();
            if (contains(dual->cells(), c)) TShapeAnalysisNode::RemoveTShapeCell(dual, c);
            if (!n->neighborCells.empty() && n->neighborCells.front() == c) n->neighborCells.pop_front();
            continue;
        }
        work.pop_front();
        bool bordersCell = false;
        for (MSCArc* a : n->arcs()) bordersCell = bordersCell || a->cells[0] || a->cells[1];
        if (bordersCell) continue;
        // Neither cells nor arcs with cells: the node and its arcs go.
        const std::list<MSCArc*> arcs = n->arcs();
        for (MSCArc* a : arcs)
            if (contains(dual->arcs(), a)) dual->removeArc(a, false, false, false);
        TShapeAnalysisNode::RemoveNode(dual, n, nullptr);
    }
    // Nodes left without arcs would become stray vertices of the quad mesh.
    RemoveIsolatedNodes(dual);
}

// ---------------------------------------------------------------------------
// small cells

void TessellateSmallQuasiDualCells(MSCImp* primal)
{
    MSCImp* dual = dualOf(primal);
    for (int k = 0; k < dual->cells().size(); ++k) {
        MSCCell* cell = dual->cells()[k];
        if (cell->vertices.size() >= 4) continue;
        if (cell->faces.empty()) throw RETOPO_ERROR()->logInfo("## Quasi-dual cell %d has zero faces!\n", k);
        for (int round = 0; cell->vertices.size() < 4; ++round) {
            if (round >= kMaxSmallCellRefinements) {
                TopoMeshVertex v = cell->m_nodes.empty() ? TopoMeshVertex() : cell->m_nodes[0]->vertex();
                dual->setFaultPoint(v);
                throw RETOPO_ERROR()->logInfo(v, "## Quasi-dual cell %d stays too small!\n", k);
            }
            kx::vector<TopoMeshEdge> keep;
            kx::vector<TopoMeshVertex> V1, V2;
            kx::vector<TopoMeshFace> F1, F2;
            kx::vector<TopoMeshEdge> E1, E2;
            TesselateCellRegion(dual, cell->faces.front(), nullptr, keep, V1, F1, E1, V2, F2, E2, false, false);
            cell->faces.assign(F2.begin(), F2.end());
            cell->vertices = V2;
            for (TopoMeshFace f : F2) dual->setFaceCell(f, cell);
        }
    }
}

// ---------------------------------------------------------------------------
// optional smoothing of the quasi-dual arcs

namespace {

[[noreturn]] void optimizeError(MSCImp* dual, TopoMeshVertex v)
{
    if (!v.isNull()) dual->setFaultPoint(v);
    throw RETOPO_ERROR()->logInfo("Optmize quasi dual msc error!");
}

void unregisterPath(MSCImp* dual, MSCArc* arc)
{
    const kx::vector<TopoMeshVertex>& vs = arc->vertices();
    for (int i = 1; i + 1 < vs.size(); ++i) dual->removeVertexArc(vs[i], arc);
    for (const TopoMeshEdge& e : arc->edges()) dual->removeEdgeArc(e, arc);
}

void registerPath(MSCImp* dual, MSCArc* arc)
{
    const kx::vector<TopoMeshVertex>& vs = arc->vertices();
    for (int i = 1; i + 1 < vs.size(); ++i) dual->setVertexArc(vs[i], arc);
    for (const TopoMeshEdge& e : arc->edges()) dual->setEdgeArc(e, arc);
}

struct Side {
    kx::vector<TopoMeshVertex> V;
    kx::vector<TopoMeshFace> F;
    kx::vector<TopoMeshEdge> E;
};

// Floods the region on one side of the arc.
void floodSide(MSCImp* dual, MSCArc* arc, TopoMeshFace seed, Side& side)
{
    if (seed.isNull()) optimizeError(dual, arc->vertices().front());
    InitializeCellRegion(dual, seed, nullptr, side.V, side.F, side.E, false, false, 2);
    kx::vector<MSCArc*> border;
    GetBoundaryArcs(dual, side.F, border);
    if (border.size() < 4) {
        dual->setFaultPoint(arc->vertices().front());
        throw RETOPO_ERROR()->logInfo("region boundary arcs count less than 4!\n");
    }
}

// The side's faces go to the arc's cell that held most of them.
void assignSide(MSCImp* dual, MSCArc* arc, const Side& side, MSCCell*& taken)
{
    int votes[2] = {0, 0};
    for (const TopoMeshFace& f : side.F) {
        MSCCell* c = dual->getFaceCell(f);
        for (int k = 0; k < 2; ++k)
            if (c && c == arc->cells[k]) ++votes[k];
    }
    int k = votes[1] > votes[0] ? 1 : 0;
    if (arc->cells[k] == taken) k = 1 - k;
    MSCCell* cell = arc->cells[k];
    if (!cell || cell == taken) optimizeError(dual, arc->vertices().front());
    cell->vertices.assign(side.V.begin(), side.V.end());
    cell->faces.assign(side.F.begin(), side.F.end());
    for (const TopoMeshFace& f : side.F) dual->setFaceCell(f, cell);
    taken = cell;
}

} // namespace

bool UpdateQuasiDualMSC(MSCImp* dual, MSCArc* arc, kx::vector<TopoMeshVertex>& newPath)
{
    if (!dual || !arc || arc->vertices().size() < 2 || newPath.size() < 2 || !arc->cells[0] || !arc->cells[1])
        optimizeError(dual, arc && !arc->vertices().empty() ? arc->vertices().front() : TopoMeshVertex());
    const TopoMeshVertex start = arc->vertices().front(), end = arc->vertices().back();
    const bool forward = newPath.front() == start && newPath.back() == end;
    const bool backward = newPath.front() == end && newPath.back() == start;
    if (!forward && !backward) optimizeError(dual, newPath.front());
    unregisterPath(dual, arc);
    // The new path may leave and rejoin the arcs around at most once.
    int switches = 0;
    bool carrying = true;
    for (int i = 1; i < newPath.size(); ++i) {
        const bool here = !dual->getVertexArcs(newPath[i]).empty();
        if (here != carrying) ++switches;
        carrying = here;
    }
    if (switches > 2) {
        registerPath(dual, arc);
        return false;
    }
    kx::vector<TopoMeshVertex> path(newPath.begin(), newPath.end());
    if (backward) std::reverse(path.begin(), path.end());
    const kx::vector<TopoMeshVertex> oldVertices = arc->vertices();
    const kx::vector<TopoMeshEdge> oldEdges = arc->edges();
    auto restore = [&] {
        unregisterPath(dual, arc);
        arc->vertices() = oldVertices;
        arc->edges() = oldEdges;
        registerPath(dual, arc);
    };
    arc->vertices().clear();
    arc->edges().clear();
    arc->vertices().push_back(path.front());
    try {
        for (int i = 1; i < path.size(); ++i) arc->addVertex(dual, path[i]);
    } catch (...) {
        restore();
        throw;
    }
    for (int i = 1; i + 1 < path.size(); ++i) dual->setVertexArc(path[i], arc);
    const TopoMeshEdge e = arc->edges().front();
    Side sides[2];
    floodSide(dual, arc, e.face(), sides[0]);
    floodSide(dual, arc, e.twin().isNull() ? TopoMeshFace() : e.twin().face(), sides[1]);
    // A path that does not part the two cells leaves one region on both sides: keep the old path.
    // A path that strays onto a neighbour cell's border floods faces of other cells: keep the old path too.
    const std::set<TopoMeshFace> first(sides[0].F.begin(), sides[0].F.end());
    bool parts = true;
    for (const TopoMeshFace& f : sides[1].F) parts = parts && !first.count(f);
    for (const Side& side : sides)
        for (const TopoMeshFace& f : side.F) {
            MSCCell* c = dual->getFaceCell(f);
            parts = parts && (c == arc->cells[0] || c == arc->cells[1]);
        }
    if (!parts) {
        restore();
        return false;
    }
    MSCCell* taken = nullptr;
    assignSide(dual, arc, sides[0], taken);
    assignSide(dual, arc, sides[1], taken);
    return true;
}

void OptimizeQuasiDualMSC(MSCImp* primal)
{
    MSCImp* dual = primal ? primal->quasiDualImp() : nullptr;
    if (!dual) return;
    std::list<MSCArc*> queue(dual->arcs().begin(), dual->arcs().end());
    std::map<MSCArc*, int> tries;
    int n = 0;
    for (TopoMeshVertex v = dual->getMesh()->firstVertex(); !v.isNull(); v = v.next()) n = std::max(n, getVertexIndex(v) + 1);
    kx::vector<double> distance(n, 10000000.0);
    kx::vector<TopoMeshVertex> previous(n);
    kx::vector<TopoMeshVertex> newPath;
    while (!queue.empty()) {
        MSCArc* arc = queue.front();
        queue.pop_front();
        const kx::vector<TopoMeshVertex>& vs = arc->vertices();
        if (vs.empty()) continue;
        if (vs.front().onBoundary() && vs.back().onBoundary() && PathOnBoundary(arc)) continue;
        if (arc->node(1) && arc->node(1)->arcs().size() == 1) continue;
        const int t = ++tries[arc];
        if (optimizeArc(dual, arc, previous, distance, 10000000.0, newPath)) {
            UpdateQuasiDualMSC(dual, arc, newPath);
            bool crowded = false;
            for (int i = 1; i + 1 < arc->vertices().size() && !crowded; ++i)
                crowded = dual->getVertexArcs(arc->vertices()[i]).size() > 1;
            if (crowded && t < 4) queue.push_back(arc);
        } else if (t < 4) {
            queue.push_back(arc);
        }
    }
}

} // namespace Retopo
