// Repair of cells whose ring is not a quad: classification of the ring, the drag and
// supplement moves, the eight- and twelve-node boundary repairs and the driver.
#include "retopology/include/MSC/MSCFixNonQuadCell.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_set>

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

const float g_fSimilarWaveValue = 0.02f;
const int g_nMaxWedgeRefinements = 8;

namespace {

template <class C, class T>
bool contains(const C& c, const T& x)
{
    return std::find(c.begin(), c.end(), x) != c.end();
}

int wrap(int k, int n) { return n > 0 ? ((k % n) + n) % n : 0; }

int starWedges(MSCNode* n)
{
    Star* s = n ? getVertexStar(n->vertex()) : nullptr;
    return s ? s->wedges.size() : 0;
}

bool similarNodes(MSCNode* a, MSCNode* b)
{
    return std::fabs(getVertexScalar(a->vertex()) - getVertexScalar(b->vertex())) < g_fSimilarWaveValue;
}

// The ring of a cell as it was on entry to a repair.
struct Ring {
    explicit Ring(MSCCell* c) : nodes(c->m_nodes), arcs(c->arcs) {}
    MSCNode* n(int k) const { return nodes[wrap(k, nodes.size())]; }
    MSCArc* a(int k) const { return arcs[wrap(k, arcs.size())]; }
    kx::vector<MSCNode*> nodes;
    kx::vector<MSCArc*> arcs;
};

// One result ring of a repair with the face its region is flooded from.
struct Row {
    kx::vector<MSCNode*> nodes;
    kx::vector<MSCArc*> arcs;
    TopoMeshFace seed;
};

// The six lists of a refined cell region.
struct Region {
    kx::vector<TopoMeshVertex> vertices, refinedVertices;
    kx::vector<TopoMeshFace> faces, refinedFaces;
    kx::vector<TopoMeshEdge> edges, refinedEdges;
};

void refine(MSCImp* msc, MSCCell* cell, Region& r)
{
    TesselateBoundaryCell(msc, cell, r.vertices, r.faces, r.edges, r.refinedVertices, r.refinedFaces, r.refinedEdges);
}

TopoMeshVertex cellVertex(MSCCell* cell)
{
    if (!cell->m_nodes.empty() && cell->m_nodes[0]) return cell->m_nodes[0]->vertex();
    if (!cell->faces.empty()) return cell->faces.front().edge().origin();
    return TopoMeshVertex();
}

// Every row but the last becomes a new cell, the last one is the repaired cell itself.
kx::vector<MSCCell*> writeRows(MSCImp* msc, MSCCell* cell, const kx::vector<Row>& rows)
{
    kx::vector<MSCCell*> written;
    for (int k = 0; k < rows.size(); ++k) {
        const Row& row = rows[k];
        if (row.seed.isNull()) {
            msc->setFaultPoint(cellVertex(cell));
            throw RETOPO_ERROR()->logInfo(cellVertex(cell), "No seed face for ring %d of the repair of cell %u\n", k, cell->index);
        }
        MSCCell* c = k + 1 < rows.size() ? new MSCCell(static_cast<unsigned>(msc->cells().size()), msc) : cell;
        kx::vector<TopoMeshVertex> V;
        kx::vector<TopoMeshFace> F;
        kx::vector<TopoMeshEdge> E;
        InitializeCellRegion(msc, row.seed, c, V, F, E, false, false, 0);
        c->m_nodes = row.nodes;
        c->arcs = row.arcs;
        written.push_back(c);
    }
    return written;
}

// Taking the refinement back collapses faces and vertices the new cells listed.
void revertRegion(MSCImp* msc, Region& r, const kx::vector<MSCCell*>& written)
{
    RevertTesselateRegion(msc, r.vertices, r.edges, r.faces, r.refinedVertices, r.refinedEdges, r.refinedFaces);
    kxGeom::TopoMesh* mesh = msc->getMesh();
    std::unordered_set<const kxGeom::FaceRec*> faces;
    std::unordered_set<const kxGeom::VertexRec*> vertices;
    for (TopoMeshFace f = mesh->firstFace(); !f.isNull(); f = f.next()) faces.insert(f.rec());
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) vertices.insert(v.rec());
    for (MSCCell* c : written) {
        c->faces.remove_if([&](const TopoMeshFace& f) { return !faces.count(f.rec()); });
        c->vertices.erase(std::remove_if(c->vertices.begin(), c->vertices.end(),
                                         [&](const TopoMeshVertex& v) { return !vertices.count(v.rec()); }),
                          c->vertices.end());
    }
}

// Outgoing half-edges of a vertex's one ring (the last one of a boundary vertex comes in).
kx::vector<TopoMeshEdge> ringSpokes(TopoMeshVertex v)
{
    kx::vector<TopoMeshVertex> ring;
    kx::vector<TopoMeshEdge> spokes;
    getOneRing(v, ring, spokes);
    return spokes;
}

TopoMeshFace spokeFace(const kx::vector<TopoMeshEdge>& spokes, int k)
{
    if (k < 0 || k >= spokes.size() || spokes[k].isNull()) return TopoMeshFace();
    return spokes[k].face();
}

// Fits as the deepest vertex of a new wedge of that direction.
bool fitsNewWedge(MSCImp* msc, TopoMeshVertex w, bool ascending)
{
    if (msc->isSaddle(w)) return false;
    const int t = msc->getVertexType(w);
    if (ascending ? (t == MSCImp::eDescendingDeepest || t == MSCImp::eMinimum)
                  : (t == MSCImp::eAscendingDeepest || t == MSCImp::eMaximum))
        return false;
    MSCArc* a = msc->getVertexArc(w);
    return !a || a->type() == (ascending ? MSCArc::eAscending : MSCArc::eDescending);
}

bool isLiveNode(MSCImp* msc, MSCNode* n) { return n && contains(msc->nodes(), n); }

} // namespace

// ---------------------------------------------------------------------------
// classification

CellCase::CellCase(MSCImp* msc, MSCCell* c) : cell(c), m_msc(msc)
{
    m_size = c->m_nodes.size();
    if (m_size == 4) {
        isQuad = true;
        analysis(c);
        return;
    }
    if (m_size < 4) {
        const TopoMeshVertex v = cellVertex(c);
        msc->setFaultPoint(v);
        throw RETOPO_ERROR()->logInfo(v, "Cell's nodes size less than 4");
    }
    if (c->arcs.size() != m_size || contains(c->m_nodes, static_cast<MSCNode*>(nullptr))) {
        const TopoMeshVertex v = cellVertex(c);
        msc->setFaultPoint(v);
        throw RETOPO_ERROR()->logInfo(v, "Cell %u has %d nodes and %d arcs in its ring\n", c->index, m_size, c->arcs.size());
    }
    for (int k = 0; k < m_size; ++k) {
        MSCNode* n = node(k);
        const TopoMeshVertex v = n->vertex();
        if (!v.onBoundary()) continue;
        if (msc->isSaddle(v)) {
            kx::vector<MSCNode*>* nodes = nullptr;
            kx::vector<int>* positions = nullptr;
            switch (starWedges(n)) {
            case 2: nodes = &twoWedgeSaddles, positions = &twoWedgePositions; break;
            case 3: nodes = &threeWedgeSaddles, positions = &threeWedgePositions; break;
            case 4: nodes = &fourWedgeSaddles, positions = &fourWedgePositions; break;
            default: break;
            }
            if (nodes && !contains(*nodes, n)) {
                nodes->push_back(n);
                positions->push_back(k);
            }
        } else if (msc->isMaximum(v)) {
            boundaryMaxima.push_back(n);
            maximumPositions.push_back(k);
        } else {
            boundaryMinima.push_back(n);
            minimumPositions.push_back(k);
        }
    }
    hasBoundarySaddle = twoWedgeSaddles.size() + threeWedgeSaddles.size() + fourWedgeSaddles.size() > 0;
    // A pair of boundary saddles with more wedges goes in ring order; without a pair
    // the collected order stays.
    int i = 0, j = 0;
    if (threeWedgeSaddles.size() + fourWedgeSaddles.size() == 2 && twoWedgeSaddles.empty() && findSaddlePair(i, j, 3)) {
        threeWedgeSaddles.clear();
        threeWedgePositions.clear();
        fourWedgeSaddles.clear();
        fourWedgePositions.clear();
        for (int k : {i, j}) {
            const bool three = wedgeCount(k) == 3;
            (three ? threeWedgeSaddles : fourWedgeSaddles).push_back(node(k));
            (three ? threeWedgePositions : fourWedgePositions).push_back(k);
        }
    }
    analysis(c);
}

CellCase::~CellCase() = default;

MSCNode* CellCase::node(int k) const { return cell->m_nodes[wrap(k, m_size)]; }
bool CellCase::onBoundary(int k) const { return node(k)->vertex().onBoundary(); }
int CellCase::wedgeCount(int k) const { return starWedges(node(k)); }
bool CellCase::similar(int a, int b) const { return similarNodes(node(a), node(b)); }

bool CellCase::saddlePairAt(int first, int second, int wedges) const
{
    if (!onBoundary(first) || !onBoundary(second) || !onBoundary(first + 1)) return false;
    if (node(first)->type() != MSCNode::eSaddle || node(second)->type() != MSCNode::eSaddle) return false;
    if (node(first) == node(second)) return false;
    if (wedges == 2) return wedgeCount(first) == 2 && wedgeCount(second) == 2;
    return wedgeCount(first) > 2 && wedgeCount(second) > 2;
}

bool CellCase::findSaddlePair(int& first, int& second, int wedges) const
{
    for (first = 0; first < m_size; ++first) {
        second = (first + 2) % m_size;
        if (saddlePairAt(first, second, wedges)) return true;
    }
    return false;
}

bool CellCase::findSaddlePair_ThreeFour(int& first, int& second) { return findSaddlePair(first, second, 3); }
bool CellCase::findSaddlePair_TwoTwo(int& first, int& second) { return findSaddlePair(first, second, 2); }

int CellCase::firstBoundarySaddleAboveTwo() const
{
    for (int s = 0; s < m_size; ++s)
        if (onBoundary(s) && node(s)->type() == MSCNode::eSaddle && wedgeCount(s) > 2) return s;
    return -1;
}

bool CellCase::findSaddleCriticalPair(int& saddle, int& direction)
{
    saddle = firstBoundarySaddleAboveTwo();
    if (saddle < 0) {
        saddle = m_size;
        return false;
    }
    direction = onBoundary(saddle + 1) ? 1 : -1;
    return true;
}

void CellCase::analysis(MSCCell*)
{
    const int W2 = twoWedgeSaddles.size(), W3 = threeWedgeSaddles.size(), W4 = fourWedgeSaddles.size();
    const int Mx = boundaryMaxima.size(), Mn = boundaryMinima.size();
    if (isQuad) {
        type = 1;
        return;
    }
    if (!hasBoundarySaddle) {
        type = 0;
        return;
    }
    if (m_size == 8) {
        if (W2 == 1 && Mx == 1 && Mn == 1) {
            const int p = twoWedgePositions[0];
            if (similar(p + 5, p + 1) && !onBoundary(p + 5)) type = 2;
            else if (similar(p - 5, p - 1) && !onBoundary(p - 5)) type = 3;
            else type = 4;
            return;
        }
        if (W3 + W4 == 2 || (W2 == 2 && Mx + Mn == 3)) {
            int i = 0, j = 0;
            // Without a pair of saddles there is nothing a drag could repair.
            if (!findSaddlePair(i, j, W2 == 2 ? 2 : 3)) type = 0;
            else if (W2 == 2) type = 6;
            else if (similar(i + 5, i + 1) && !onBoundary(i + 5)) type = 6;
            else if (similar(j + 5, j + 1) && onBoundary(j + 1) && !onBoundary(j + 5)) type = 5;
            else if (similar(i - 5, i - 1) && onBoundary(i - 1) && !onBoundary(i - 5)) type = 7;
            else type = 0;
            return;
        }
        if ((W3 == 1 || W4 == 1) && (Mx == 1 || Mn == 1) && W2 == 0) {
            const int s = firstBoundarySaddleAboveTwo();
            type = s >= 0 && onBoundary(s + 1) ? 8 : 9;
            return;
        }
        // Every ring this describes is taken by the pair rule above.
        if (W2 == 2 && W4 == 1 && Mx + Mn == 3) {
            type = 10;
            return;
        }
        type = 0;
        return;
    }
    if (m_size == 12) {
        if (W2 == 1 && W3 == 1 && Mx == 1 && Mn == 1) type = 11;
        else if (W2 == 1 && W3 != 1 && Mx == 1 && Mn == 1) type = 12;
        else if (W2 == 2) type = W3 == 1 && W4 == 0 ? 13 : 14;
        else type = (W3 == 1 || W4 != 0) && (Mx == 1 || Mn == 1) ? 15 : 0;
        return;
    }
    // other ring sizes are left as they are
}

// ---------------------------------------------------------------------------
// repair primitives

void TesselateBoundaryCell(MSCImp* msc, MSCCell* cell, kx::vector<TopoMeshVertex>& regionVertices,
                           kx::vector<TopoMeshFace>& regionFaces, kx::vector<TopoMeshEdge>& regionEdges,
                           kx::vector<TopoMeshVertex>& refinedVertices, kx::vector<TopoMeshFace>& refinedFaces,
                           kx::vector<TopoMeshEdge>& refinedEdges)
{
    TopoMeshFace seed;
    const int n = cell->arcs.size();
    auto boundaryFirstEdge = [](MSCArc* a) {
        if (!a || a->edges().empty()) return TopoMeshFace();
        const TopoMeshEdge e = a->edges()[0];
        return e.origin().onBoundary() && e.dest().onBoundary() ? e.face() : TopoMeshFace();
    };
    for (int i = 0; i < n && seed.isNull(); ++i) {
        MSCNode* node = cell->m_nodes[wrap(i, cell->m_nodes.size())];
        if (!node || node->type() != MSCNode::eSaddle) continue;
        seed = boundaryFirstEdge(cell->arcs[i]);
        if (seed.isNull()) seed = boundaryFirstEdge(cell->arcs[wrap(i + 1, n)]);
    }
    if (seed.isNull()) {
        const TopoMeshVertex v = cellVertex(cell);
        msc->setFaultPoint(v);
        throw RETOPO_ERROR()->logInfo(v, "No boundary saddle arc to start the refinement of cell %u\n", cell->index);
    }
    kx::vector<TopoMeshEdge> keep;
    TesselateCellRegion(msc, seed, cell, keep, regionVertices, regionFaces, regionEdges, refinedVertices, refinedFaces,
                        refinedEdges, false, false);
}

bool FindMergedSegments(MSCImp* msc, MSCArc* first, MSCArc* second, kx::vector<TopoMeshVertex>& segment,
                        std::list<TopoMeshVertex>& junctions)
{
    segment.clear();
    junctions.clear();
    if (first == second) {
        if (!first->vertices().empty()) segment.push_back(first->vertices().back());
        return true;
    }
    const kx::vector<TopoMeshVertex>& a = first->vertices();
    const kx::vector<TopoMeshVertex>& b = second->vertices();
    for (int i = a.size() - 1, j = b.size() - 1; i >= 0 && j >= 0 && a[i] == b[j]; --i, --j) {
        segment.push_back(a[i]);
        if (msc->isJunction(a[i], 1)) junctions.push_back(a[i]);
    }
    return true;
}

kx::vector<TopoMeshFace> LengthenArcs(MSCImp* msc, MSCNode* dragged, MSCNode*, TopoMeshVertex, TopoMeshVertex,
                                      kx::vector<TopoMeshVertex>& targetSegment, kx::vector<TopoMeshVertex>& draggedSegment,
                                      kx::vector<TopoMeshVertex>& path, std::list<TopoMeshVertex>& draggedJunctions)
{
    kx::vector<TopoMeshFace> result;
    kx::vector<TopoMeshVertex>& D = draggedSegment;
    kx::vector<TopoMeshVertex>& T = targetSegment;
    kx::vector<TopoMeshVertex>& P = path;
    int limit = D.size();
    const bool stretch = D.size() > 1;
    if (stretch)
        for (TopoMeshVertex j : draggedJunctions) setVertexID(j, 1);
    const std::list<MSCArc*> arcs = dragged->arcs();
    for (MSCArc* arc : arcs) {
        arc->setNode(1, nullptr);
        if (stretch) {
            kx::vector<TopoMeshVertex>& vs = arc->vertices();
            int k = -1;
            for (int i = 1; i + 1 < vs.size() && k < 0; ++i)
                if (getVertexID(vs[i]) == 1) k = i;
            int cut = 0;
            if (k >= 0) {
                cut = RingPosition(D, vs[k]);
                for (int i = k + 1; i < vs.size(); ++i) msc->removeVertexArc(vs[i], arc);
                for (int i = k; i < arc->edges().size(); ++i) msc->removeEdgeArc(arc->edges()[i], arc);
                vs.resize(k + 1);
                arc->edges().resize(k);
                limit = std::min(limit, cut);
            }
            if (cut + 1 < D.size()) msc->lengthenArc(arc, D, cut + 1, D.size(), false);
        }
        if (P.size() > 1) msc->lengthenArc(arc, P, 1, P.size(), false);
        if (result.empty()) {
            const TopoMeshEdge e = arc->edges().empty() ? TopoMeshEdge() : arc->edges().back();
            if (e.isNull() || e.twin().isNull()) {
                const TopoMeshVertex v = arc->vertices().back();
                msc->setFaultPoint(v);
                throw RETOPO_ERROR()->logInfo(v, "The dragged path ends on the mesh boundary\n");
            }
            // the face on the left of the arc's way first
            const bool along = e.origin() == arc->vertices()[arc->vertices().size() - 2];
            result.push_back(along ? e.face() : e.twin().face());
            result.push_back(along ? e.twin().face() : e.face());
        }
        if (T.size() > 1) msc->lengthenArc(arc, T, T.size() - 1, 0, true);
    }
    if (stretch) {
        for (TopoMeshVertex j : draggedJunctions) setVertexID(j, -1);
        for (int i = 1; i < limit && i < D.size(); ++i) msc->setVertexArc(D[i], nullptr);
    }
    const TopoMeshVertex d = dragged->vertex();
    msc->setVertexNode(d, nullptr);
    msc->setVertexType(d, MSCImp::eRegular);
    msc->nodes().remove(dragged);
    delete dragged;
    return result;
}

kx::vector<TopoMeshFace> DragInnerCriticalToBoundary(MSCImp* msc, MSCCell* cell, MSCNode* target, MSCNode* dragged, int tp,
                                                     int dp, kx::vector<TopoMeshVertex>& allowed)
{
    const int n = cell->arcs.size();
    kx::vector<TopoMeshVertex> targetSegment, draggedSegment;
    std::list<TopoMeshVertex> targetJunctions, draggedJunctions;
    FindMergedSegments(msc, cell->arcs[wrap(tp, n)], cell->arcs[wrap(tp + 1, n)], targetSegment, targetJunctions);
    FindMergedSegments(msc, cell->arcs[wrap(dp, n)], cell->arcs[wrap(dp + 1, n)], draggedSegment, draggedJunctions);
    TopoMeshVertex d = dragged->vertex();
    if (targetSegment.empty()) {
        msc->setFaultPoints(d, target->vertex());
        throw RETOPO_ERROR()->logInfo(target->vertex(), "The arcs at the drag target do not meet\n");
    }
    TopoMeshVertex meet = targetSegment.back();
    allowed.push_back(d);
    allowed.push_back(meet);
    kx::vector<TopoMeshVertex> none;
    kx::vector<TopoMeshVertex> path = dijkstra(msc, meet, d, allowed, none, false);
    if (!path.empty()) {
        draggedSegment.clear();
        return LengthenArcs(msc, dragged, target, meet, d, targetSegment, draggedSegment, path, draggedJunctions);
    }
    // The dragged vertex cannot be reached: start from the first junction of its stretch.
    if (draggedJunctions.empty()) {
        msc->setFaultPoints(d, target->vertex());
        throw RETOPO_ERROR()->logInfo(d, "No path drags the node onto its target\n");
    }
    TopoMeshVertex J = draggedJunctions.front();
    allowed.push_back(J);
    path = dijkstra(msc, meet, J, allowed, none, false);
    if (path.empty()) {
        msc->setFaultPoints(d, target->vertex());
        throw RETOPO_ERROR()->logInfo(d, "No path drags the node onto its target\n");
    }
    return LengthenArcs(msc, dragged, target, meet, d, targetSegment, draggedSegment, path, draggedJunctions);
}

void AdjustCellNode(MSCImp* msc, MSCCell* cell, MSCNode* oldNode, MSCNode* newNode)
{
    for (MSCCell* c : msc->cells()) {
        if (c == cell) continue;
        for (MSCNode*& n : c->m_nodes)
            if (n == oldNode) n = newNode;
    }
}

void FindNewWedgePosition(MSCImp* msc, TopoMeshVertex v, int& first, int& second, bool firstAscending)
{
    for (int refinements = 0;; ++refinements) {
        kx::vector<TopoMeshVertex> R;
        kx::vector<TopoMeshEdge> spokes;
        getOneRing(v, R, spokes);
        const int m = R.size();
        for (first = 1; first <= m - 3; ++first) {
            if (!fitsNewWedge(msc, R[first], !firstAscending)) continue;
            for (second = m - 2; second > first; --second)
                if (fitsNewWedge(msc, R[second], firstAscending)) return;
        }
        if (refinements >= g_nMaxWedgeRefinements) {
            msc->setFaultPoint(v);
            throw RETOPO_ERROR()->logInfo(v, "No places for two new wedges after %d refinements around the saddle\n", refinements);
        }
        kx::vector<TopoMeshFace> faces;
        kx::vector<TopoMeshEdge> opposite;
        getOneRingFaces(v, faces, opposite);
        for (TopoMeshFace f : faces) SubdivideFace(msc, f);
        faces.clear();
        opposite.clear();
        getOneRingFaces(v, faces, opposite);
        for (int i = 0; i < faces.size(); ++i)
            if (Splittable(msc, faces[i], opposite[i], !firstAscending, false)) SubdivideEdge(msc, opposite[i]);
    }
}

unsigned SupplementBoundarySaddle(MSCImp* msc, MSCCell* cell, unsigned s, unsigned f, unsigned g, kx::vector<TopoMeshVertex>&,
                                  MSCArc** newArcs)
{
    const int n = cell->m_nodes.size();
    MSCNode* saddle = cell->m_nodes[wrap(s, n)];
    MSCNode* targets[2] = {cell->m_nodes[wrap(f, n)], cell->m_nodes[wrap(g, n)]};
    const TopoMeshVertex v = saddle->vertex();
    Star* star = getVertexStar(v);
    if (!star || star->wedges.size() != 2) {
        msc->setFaultPoint(v);
        throw RETOPO_ERROR()->logInfo(v, "The saddle to supplement does not have two wedges\n");
    }
    const Star::Wedge W0 = star->wedges[0], W1 = star->wedges[1];
    int i1 = 0, i2 = 0;
    FindNewWedgePosition(msc, v, i1, i2, W0.ascending);
    kx::vector<TopoMeshVertex> R;
    kx::vector<TopoMeshEdge> E;
    getOneRing(v, R, E);
    const Star::Wedge X(!W0.ascending, R[i1]), Y(!W1.ascending, R[i2]);
    msc->setVertexType(R[i1], X.ascending ? MSCImp::eAscendingDeepest : MSCImp::eDescendingDeepest);
    msc->setVertexType(R[i2], Y.ascending ? MSCImp::eAscendingDeepest : MSCImp::eDescendingDeepest);
    star->wedges = {W0, X, Y, W1};
    newArcs[0] = newArcs[1] = nullptr;
    for (int k = 0; k < 2; ++k) {
        const Star::Wedge& w = k == 0 ? X : Y;
        const TopoMeshVertex second = k == 0 ? R[i1] : R[i2];
        MSCArc* arc = msc->createArc(v, w.ascending, true);
        arc->addVertex(msc, second);
        msc->setVertexArc(second, arc);
        kx::vector<TopoMeshEdge> blocked = {getEdge(v, second)};
        if (k == 0) blocked.push_back(getEdge(v, R[i2]));
        kx::vector<TopoMeshVertex> vertices;
        kx::vector<TopoMeshFace> faces;
        kx::vector<TopoMeshEdge> edges;
        kx::vector<MSCArc*> arcs;
        const TopoMeshFace seed = k == 0 ? E[0].face() : E[i1].face();
        if (!ConnectByShortestPath(msc, seed, blocked, second, targets[k]->vertex(), arc, vertices, faces, edges, arcs, 1,
                                   nullptr, -1)) {
            msc->setFaultPoints(v, targets[k]->vertex());
            throw RETOPO_ERROR()->logInfo(v, "Can't find a path!\n");
        }
        newArcs[k] = arc;
    }
    return static_cast<unsigned>(i1);
}

// ---------------------------------------------------------------------------
// eight-node boundary repairs

void CaseBoundaryDrag_8(MSCImp* msc, MSCCell* cell, CellCase& cc)
{
    int p = 0;
    bool forward = true;
    int first = 0, second = 0, direction = 1;
    switch (cc.type) {
    case 2: p = cc.twoWedgePositions[0]; break;
    case 3:
        p = cc.twoWedgePositions[0];
        forward = false;
        break;
    case 5: cc.findSaddlePair_ThreeFour(first, second), p = second; break;
    case 6:
        if (cc.twoWedgeSaddles.size() == 2) cc.findSaddlePair_TwoTwo(first, second);
        else cc.findSaddlePair_ThreeFour(first, second);
        p = first;
        break;
    case 7:
        cc.findSaddlePair_ThreeFour(first, second);
        p = first;
        forward = false;
        break;
    default:
        if (!cc.findSaddleCriticalPair(p, direction)) {
            cell->nonQuad = true;
            return;
        }
        forward = direction > 0;
        break;
    }
    const Ring r(cell);
    const int N = r.nodes.size();
    const int tp = wrap(forward ? p + 1 : p - 1, N), dp = wrap(forward ? p + 5 : p - 5, N);
    MSCNode* T = r.n(tp);
    MSCNode* D = r.n(dp);
    kx::vector<Row> rows(2);
    if (forward) {
        rows[0].nodes = {r.n(p + 1), r.n(p + 6), r.n(p + 7), r.n(p)};
        rows[0].arcs = {r.a(p + 1), r.a(p + 6), r.a(p + 7), r.a(p)};
        rows[1].nodes = {r.n(p + 1), r.n(p + 2), r.n(p + 3), r.n(p + 4)};
        rows[1].arcs = {r.a(p + 5), r.a(p + 2), r.a(p + 3), r.a(p + 4)};
    } else {
        rows[0].nodes = {r.n(p - 1), r.n(p + 4), r.n(p + 5), r.n(p + 6)};
        rows[0].arcs = {r.a(p + 7), r.a(p + 4), r.a(p + 5), r.a(p + 6)};
        rows[1].nodes = {r.n(p - 1), r.n(p), r.n(p + 1), r.n(p + 2)};
        rows[1].arcs = {r.a(p + 3), r.a(p), r.a(p + 1), r.a(p + 2)};
    }
    Region region;
    refine(msc, cell, region);
    AdjustCellNode(msc, cell, D, T);
    const kx::vector<TopoMeshFace> seeds = DragInnerCriticalToBoundary(msc, cell, T, D, tp, dp, region.refinedVertices);
    rows[0].seed = seeds[0];
    rows[1].seed = seeds[1];
    writeRows(msc, cell, rows);
}

void CaseBoundarySupplement_8(MSCImp* msc, MSCCell* cell, CellCase& cc)
{
    MSCNode* S = cc.twoWedgeSaddles[0];
    const int p = cc.twoWedgePositions[0];
    const Ring r(cell);
    const int N = r.nodes.size();
    Region region;
    refine(msc, cell, region);
    MSCArc* A[2] = {nullptr, nullptr};
    const unsigned at = SupplementBoundarySaddle(msc, cell, p, wrap(p + 5, N), wrap(p + 3, N), region.refinedVertices, A);
    const kx::vector<TopoMeshEdge> E = ringSpokes(S->vertex());
    kx::vector<Row> rows(3);
    rows[0] = {{S, r.n(p - 3), r.n(p - 2), r.n(p - 1)}, {r.a(p), A[0], r.a(p - 2), r.a(p - 1)}, spokeFace(E, 0)};
    rows[1] = {{S, r.n(p + 1), r.n(p + 2), r.n(p + 3)}, {A[1], r.a(p + 1), r.a(p + 2), r.a(p + 3)}, spokeFace(E, E.size() - 1)};
    rows[2] = {{S, r.n(p + 3), r.n(p + 4), r.n(p + 5)}, {A[0], A[1], r.a(p + 4), r.a(p + 5)}, spokeFace(E, at)};
    const kx::vector<MSCCell*> written = writeRows(msc, cell, rows);
    revertRegion(msc, region, written);
}

void CaseBoundaryDeleteCriticals_8(MSCImp* msc, MSCCell* cell, CellCase&)
{
    const Ring r(cell);
    const int N = r.nodes.size();
    int s = -1;
    for (int k = 0; k < N && s < 0; ++k)
        if (r.n(k)->type() == MSCNode::eSaddle && r.n(k)->vertex().onBoundary() && starWedges(r.n(k)) == 4) s = k;
    if (s < 0) {
        cell->nonQuad = true; // no four-wedge boundary saddle to start from
        return;
    }
    const int d = r.n(s + 1)->vertex().onBoundary() ? 1 : -1;
    MSCNode* S = r.n(s);
    const TopoMeshVertex v = S->vertex();
    kx::vector<TopoMeshVertex> path;
    MSCNode* E = nullptr;
    int e = s;
    for (int k = s + d, steps = 0; steps < N && r.n(k)->vertex().onBoundary() && !E; k += d, ++steps) {
        MSCNode* nk = r.n(k);
        MSCArc* arc = d == 1 ? r.a(k) : r.a(k + 1);
        const kx::vector<TopoMeshVertex>& vs = arc->vertices();
        if (nk->type() == MSCNode::eSaddle) {
            for (int i = vs.size() - 2; i >= 0; --i) path.push_back(vs[i]);
        } else {
            for (int i = 1; i < vs.size(); ++i) path.push_back(vs[i]);
        }
        const bool stays = !r.n(k + d)->vertex().onBoundary();
        if (stays) {
            E = nk;
            e = wrap(k, N);
        }
        // the joined arc replaces this one: its records go with it
        for (TopoMeshVertex w : vs) msc->removeVertexArc(w, arc);
        for (TopoMeshEdge h : arc->edges()) msc->removeEdgeArc(h, arc);
        msc->arcs().remove(arc);
        if (r.n(k - d) == S) S->removeArc(arc);
        if (stays) nk->removeArc(arc);
        if (!stays) {
            const TopoMeshVertex w = nk->vertex();
            msc->nodes().remove(nk);
            if (nk->type() == MSCNode::eSaddle) {
                delete getVertexStar(w);
                setVertexStar(w, nullptr);
            }
            msc->setVertexNode(w, nullptr);
            msc->setVertexType(w, MSCImp::eRegular);
            delete nk;
        }
        delete arc;
    }
    if (!E) {
        msc->setFaultPoint(v);
        throw RETOPO_ERROR()->logInfo(v, "The boundary walk of cell %u does not leave the boundary\n", cell->index);
    }
    MSCArc* joined = msc->createArc(v, E->type() == MSCNode::eMaximum, true);
    msc->lengthenArc(joined, path, 0, path.size(), false);
    kx::vector<MSCNode*> nodes;
    kx::vector<MSCArc*> arcs;
    if (d == 1) {
        nodes.push_back(E);
        arcs.push_back(joined);
        for (int i = e + 1;; ++i) {
            nodes.push_back(r.n(i));
            arcs.push_back(r.a(i));
            if (wrap(i, N) == s) break;
        }
    } else {
        nodes.push_back(S);
        arcs.push_back(joined);
        for (int i = s + 1;; ++i) {
            nodes.push_back(r.n(i));
            arcs.push_back(r.a(i));
            if (wrap(i, N) == e) break;
        }
    }
    cell->m_nodes = nodes;
    cell->arcs = arcs;
}

// ---------------------------------------------------------------------------
// twelve-node boundary repairs

namespace {

kx::vector<TopoMeshFace> drag(MSCImp* msc, MSCCell* cell, const Ring& r, int target, int dragged, Region& region)
{
    return DragInnerCriticalToBoundary(msc, cell, r.n(target), r.n(dragged), wrap(target, r.nodes.size()),
                                       wrap(dragged, r.nodes.size()), region.refinedVertices);
}

} // namespace

void Critical_TwoWedgeSaddle_critical_12(MSCImp* msc, MSCCell* cell, MSCNode* S, unsigned pu)
{
    const int p = static_cast<int>(pu);
    const Ring r(cell);
    const int N = r.nodes.size();
    MSCNode* A1 = r.n(p + 1);
    MSCNode* A2 = r.n(p - 1);
    MSCNode* B1 = r.n(p + 5);
    MSCNode* B2 = r.n(p - 5);
    const bool c1 = similarNodes(A1, B1), c2 = similarNodes(A2, B2);
    Region region;
    refine(msc, cell, region);
    kx::vector<Row> rows;
    if (!c1 && !c2) {
        MSCArc* X[2] = {nullptr, nullptr};
        const unsigned at = SupplementBoundarySaddle(msc, cell, p, wrap(p + 9, N), wrap(p + 7, N), region.refinedVertices, X);
        const kx::vector<TopoMeshEdge> E = ringSpokes(S->vertex());
        rows.push_back({{S, r.n(p + 1), r.n(p + 2), r.n(p + 3), r.n(p + 4), r.n(p + 5), r.n(p + 6), r.n(p + 7)},
                        {X[1], r.a(p + 1), r.a(p + 2), r.a(p + 3), r.a(p + 4), r.a(p + 5), r.a(p + 6), r.a(p + 7)},
                        spokeFace(E, E.size() - 1)});
        rows.push_back({{S, r.n(p + 7), r.n(p + 8), r.n(p + 9)}, {X[0], X[1], r.a(p + 8), r.a(p + 9)}, spokeFace(E, at)});
        rows.push_back({{S, r.n(p + 9), r.n(p + 10), r.n(p + 11)}, {r.a(p), X[0], r.a(p + 10), r.a(p + 11)}, spokeFace(E, 0)});
    } else if (c1 && !c2) {
        AdjustCellNode(msc, cell, B1, A1);
        const kx::vector<TopoMeshFace> F1 = drag(msc, cell, r, p + 1, p + 5, region);
        rows.push_back({{A1, r.n(p + 6), r.n(p + 7), r.n(p + 8), r.n(p + 9), r.n(p + 10), r.n(p + 11), S},
                        {r.a(p + 1), r.a(p + 6), r.a(p + 7), r.a(p + 8), r.a(p + 9), r.a(p + 10), r.a(p + 11), r.a(p)},
                        F1[0]});
        rows.push_back({{A1, r.n(p + 2), r.n(p + 3), r.n(p + 4)}, {r.a(p + 5), r.a(p + 2), r.a(p + 3), r.a(p + 4)}, F1[1]});
    } else if (c2 && !c1) {
        AdjustCellNode(msc, cell, B2, A2);
        const kx::vector<TopoMeshFace> F2 = drag(msc, cell, r, p - 1, p - 5, region);
        // the face before the path from B2 lies in A2's quad, the one after it in the rest
        rows.push_back({{A2, S, r.n(p + 1), r.n(p + 2), r.n(p + 3), r.n(p + 4), r.n(p + 5), r.n(p + 6)},
                        {r.a(p + 7), r.a(p), r.a(p + 1), r.a(p + 2), r.a(p + 3), r.a(p + 4), r.a(p + 5), r.a(p + 6)},
                        F2[1]});
        rows.push_back({{A2, r.n(p + 8), r.n(p + 9), r.n(p + 10)}, {r.a(p + 11), r.a(p + 8), r.a(p + 9), r.a(p + 10)}, F2[0]});
    } else {
        AdjustCellNode(msc, cell, B1, A1);
        const kx::vector<TopoMeshFace> F1 = drag(msc, cell, r, p + 1, p + 5, region);
        AdjustCellNode(msc, cell, B2, A2);
        const kx::vector<TopoMeshFace> F2 = drag(msc, cell, r, p - 1, p - 5, region);
        // the same three quads as the repair of two drags without a wave test
        rows.push_back({{A2, r.n(p + 8), r.n(p + 9), r.n(p + 10)}, {r.a(p + 11), r.a(p + 8), r.a(p + 9), r.a(p + 10)}, F2[0]});
        rows.push_back({{A2, S, A1, r.n(p + 6)}, {r.a(p + 7), r.a(p), r.a(p + 1), r.a(p + 6)}, F2[1]});
        rows.push_back({{A1, r.n(p + 2), r.n(p + 3), r.n(p + 4)}, {r.a(p + 5), r.a(p + 2), r.a(p + 3), r.a(p + 4)}, F1[1]});
    }
    const kx::vector<MSCCell*> written = writeRows(msc, cell, rows);
    revertRegion(msc, region, written);
}

void Critical_TwoWedge_critical_ThreeWedge_12(MSCImp* msc, MSCCell* cell, int p)
{
    const Ring r(cell);
    MSCNode* A1 = r.n(p + 1);
    MSCNode* A2 = r.n(p - 1);
    MSCNode* B1 = r.n(p + 5);
    MSCNode* B2 = r.n(p - 5);
    Region region;
    refine(msc, cell, region);
    AdjustCellNode(msc, cell, B1, A1);
    AdjustCellNode(msc, cell, B2, A2);
    const kx::vector<TopoMeshFace> F1 = drag(msc, cell, r, p + 1, p + 5, region);
    const kx::vector<TopoMeshFace> F2 = drag(msc, cell, r, p - 1, p - 5, region);
    kx::vector<Row> rows;
    rows.push_back({{A2, r.n(p - 4), r.n(p - 3), r.n(p - 2)}, {r.a(p - 1), r.a(p - 4), r.a(p - 3), r.a(p - 2)}, F2[0]});
    rows.push_back({{A1, r.n(p + 6), A2, r.n(p)}, {r.a(p + 1), r.a(p + 6), r.a(p + 7), r.a(p)}, F2[1]});
    rows.push_back({{A1, r.n(p + 2), r.n(p + 3), r.n(p + 4)}, {r.a(p + 5), r.a(p + 2), r.a(p + 3), r.a(p + 4)}, F1[1]});
    const kx::vector<MSCCell*> written = writeRows(msc, cell, rows);
    revertRegion(msc, region, written);
}

void ThreeFourWedge_critical_12(MSCImp* msc, MSCCell* cell, int s, int direction)
{
    const Ring r(cell);
    const int t = s + direction;
    MSCNode* A = r.n(t);
    MSCNode* B1 = r.n(t - 4);
    MSCNode* B2 = r.n(t + 4);
    Region region;
    refine(msc, cell, region);
    AdjustCellNode(msc, cell, B1, A);
    AdjustCellNode(msc, cell, B2, A);
    const kx::vector<TopoMeshFace> F1 = drag(msc, cell, r, t, t - 4, region);
    const kx::vector<TopoMeshFace> F2 = drag(msc, cell, r, t, t + 4, region);
    kx::vector<Row> rows;
    rows.push_back({{A, r.n(t - 3), r.n(t - 2), r.n(t - 1)}, {r.a(t), r.a(t - 3), r.a(t - 2), r.a(t - 1)}, F1[0]});
    rows.push_back({{A, r.n(t - 7), r.n(t - 6), r.n(t - 5)}, {r.a(t - 4), r.a(t - 7), r.a(t - 6), r.a(t - 5)}, F1[1]});
    rows.push_back({{A, r.n(t + 1), r.n(t + 2), r.n(t + 3)}, {r.a(t + 4), r.a(t + 1), r.a(t + 2), r.a(t + 3)}, F2[1]});
    const kx::vector<MSCCell*> written = writeRows(msc, cell, rows);
    revertRegion(msc, region, written);
}

void TwoWedge_Critical_twoWedge_12(MSCImp* msc, MSCCell* cell, MSCNode* S1, MSCNode* S2, int p, int q)
{
    const Ring r(cell);
    const int N = r.nodes.size();
    Region region;
    refine(msc, cell, region);
    MSCArc* Y[2] = {nullptr, nullptr};
    MSCArc* Z[2] = {nullptr, nullptr};
    const unsigned r1 = SupplementBoundarySaddle(msc, cell, p, wrap(p + 9, N), wrap(p + 7, N), region.refinedVertices, Y);
    const unsigned r2 = SupplementBoundarySaddle(msc, cell, q, wrap(p + 7, N), wrap(p + 5, N), region.refinedVertices, Z);
    const kx::vector<TopoMeshEdge> E1 = ringSpokes(S1->vertex());
    const kx::vector<TopoMeshEdge> E2 = ringSpokes(S2->vertex());
    kx::vector<Row> rows;
    rows.push_back({{S1, r.n(p - 3), r.n(p - 2), r.n(p - 1)}, {r.a(p), Y[0], r.a(p - 2), r.a(p - 1)}, spokeFace(E1, 0)});
    rows.push_back({{S1, r.n(p - 5), r.n(p - 4), r.n(p - 3)}, {Y[0], Y[1], r.a(p - 4), r.a(p - 3)}, spokeFace(E1, r1)});
    rows.push_back({{S1, r.n(p + 1), S2, r.n(p - 5)}, {Y[1], r.a(p + 1), r.a(p + 2), Z[0]}, spokeFace(E1, E1.size() - 1)});
    rows.push_back({{S2, r.n(q + 3), r.n(q + 4), r.n(q + 5)}, {Z[0], Z[1], r.a(q + 4), r.a(q + 5)}, spokeFace(E2, r2)});
    rows.push_back({{S2, r.n(q + 1), r.n(q + 2), r.n(q + 3)}, {Z[1], r.a(q + 1), r.a(q + 2), r.a(q + 3)}, spokeFace(E2, E2.size() - 1)});
    const kx::vector<MSCCell*> written = writeRows(msc, cell, rows);
    revertRegion(msc, region, written);
}

// ---------------------------------------------------------------------------
// driver

void FixNonQuadCell(MSCImp* msc, int cellIndex)
{
    MSCCell* cell = msc->cells()[cellIndex];
    if (cell->nonQuad) return;
    CellCase cc(msc, cell);
    const int N = cell->m_nodes.size();
    switch (cc.type) {
    case 0: cell->nonQuad = true; break;
    case 1: break;
    case 2:
    case 3:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9: CaseBoundaryDrag_8(msc, cell, cc); break;
    case 4: CaseBoundarySupplement_8(msc, cell, cc); break;
    case 10: CaseBoundaryDeleteCriticals_8(msc, cell, cc); break;
    case 11: Critical_TwoWedge_critical_ThreeWedge_12(msc, cell, cc.twoWedgePositions[0]); break;
    case 12: Critical_TwoWedgeSaddle_critical_12(msc, cell, cc.twoWedgeSaddles[0], cc.twoWedgePositions[0]); break;
    case 13:
    case 14: {
        int p = cc.twoWedgePositions[0], q = cc.twoWedgePositions[1];
        MSCNode* S1 = cc.twoWedgeSaddles[0];
        MSCNode* S2 = cc.twoWedgeSaddles[1];
        if (p == (q + 2) % N) {
            std::swap(p, q);
            std::swap(S1, S2);
        }
        // Two saddles that are not two steps apart leave no ring the repair could write.
        if (q != (p + 2) % N) {
            cell->nonQuad = true;
            break;
        }
        TwoWedge_Critical_twoWedge_12(msc, cell, S1, S2, p, q);
        break;
    }
    case 15: {
        int s = 0, direction = 1;
        if (!cc.findSaddleCriticalPair(s, direction)) {
            cell->nonQuad = true;
            break;
        }
        ThreeFourWedge_critical_12(msc, cell, s, direction);
        break;
    }
    default: break;
    }
}

void FixNonQuadCells(MSCImp* msc)
{
    for (int i = 0; i < msc->cells().size(); ++i) FixNonQuadCell(msc, i);
    // Saddles of dissolved cells go with their arcs, and so do the cells beside them.
    std::set<MSCNode*> handled;
    const int count = msc->cells().size();
    for (int i = 0; i < count; ++i) {
        MSCCell* c = msc->cells()[i];
        if (!c->nonQuad) continue;
        const kx::vector<MSCNode*> ring = c->m_nodes;
        for (MSCNode* n : ring) {
            if (handled.count(n) || !isLiveNode(msc, n) || n->type() != MSCNode::eSaddle) continue;
            handled.insert(n);
            kx::vector<MSCArc*> arcs(n->arcs().begin(), n->arcs().end());
            for (MSCArc* a : arcs) {
                if (a->edges().empty()) continue;
                const TopoMeshEdge e = a->edges()[0];
                if (MSCCell* side = msc->getFaceCell(e.face())) side->nonQuad = true;
                if (!e.twin().isNull() && !e.twin().face().isNull())
                    if (MSCCell* side = msc->getFaceCell(e.twin().face())) side->nonQuad = true;
            }
            RemoveOneSaddle(msc, arcs);
        }
    }
    // A cell whose ring lost an arc or a node with those saddles cannot stay either.
    if (!handled.empty()) {
        const std::unordered_set<const MSCArc*> liveArcs(msc->arcs().begin(), msc->arcs().end());
        const std::unordered_set<const MSCNode*> liveNodes(msc->nodes().begin(), msc->nodes().end());
        for (MSCCell* c : msc->cells()) {
            if (c->nonQuad) continue;
            for (MSCArc* a : c->arcs) c->nonQuad = c->nonQuad || (a && !liveArcs.count(a));
            for (MSCNode* n : c->m_nodes) c->nonQuad = c->nonQuad || (n && !liveNodes.count(n));
        }
    }
    kx::vector<MSCCell*> kept;
    for (MSCCell* c : msc->cells()) {
        if (!c->nonQuad) {
            kept.push_back(c);
            continue;
        }
        for (TopoMeshFace f : c->faces)
            if (msc->getFaceCell(f) == c) msc->setFaceCell(f, nullptr);
        delete c;
    }
    msc->cells() = kept;
    for (int k = 0; k < kept.size(); ++k) kept[k]->index = static_cast<unsigned>(k);
}

} // namespace Retopo
