// Cell topology of the complex: joined paths, cells flooded between arcs, the ring of
// every cell and the neighbourhoods of arcs, cells and nodes.
#include "retopology/include/MSC/MSCBuildMSCTopology.h"

#include <algorithm>
#include <map>
#include <set>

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

template <class C, class T>
bool contains(const C& c, const T& x)
{
    return std::find(c.begin(), c.end(), x) != c.end();
}

void fillCellDiagnostics(MSCImp* msc, MSCCell* cell)
{
    if (!cell->faces.empty()) msc->faultPoints[0] = cell->faces.front().edge().origin().point();
    for (TopoMeshVertex v : cell->vertices) msc->debugPoints.push_back(v.point());
}

} // namespace

// ---------------------------------------------------------------------------
// joining paths through junctions

void FindInOutArcsForJunction(MSCNode* node, kx::vector<MSCArc*>& outArcs, kx::vector<MSCArc*>& inArcs)
{
    for (MSCArc* a : node->arcs()) {
        if (a->node(0) == node) outArcs.push_back(a);
        else inArcs.push_back(a);
    }
}

void ConcatenateArcs(MSCImp* msc, MSCArc* first, MSCArc* second, MSCArc*& joined, bool)
{
    joined = msc->createArc(first->node(0)->vertex(), second->type() == MSCArc::eAscending, true);
    for (int i = 1; i < first->vertices().size(); ++i) {
        joined->addVertex(msc, first->vertices()[i]);
        msc->setVertexArc(first->vertices()[i], joined);
    }
    for (int i = 1; i < second->vertices().size(); ++i) {
        joined->addVertex(msc, second->vertices()[i]);
        msc->setVertexArc(second->vertices()[i], joined);
    }
    joined->setNode(1, second->node(1));
    if (second->node(1)) second->node(1)->addArc(joined);
}

void ExtendPaths(MSCImp* msc, MSCNode* junction, kx::vector<MSCArc*>& newArcs, bool deferDelete)
{
    newArcs.clear();
    kx::vector<MSCArc*> outArcs, inArcs;
    FindInOutArcsForJunction(junction, outArcs, inArcs);
    if (outArcs.empty()) return; // nothing to continue through
    MSCArc* out = outArcs[0];
    for (MSCArc* in : inArcs) {
        if (!in->node(0)) continue;
        MSCArc* joined = nullptr;
        ConcatenateArcs(msc, in, out, joined, false);
        newArcs.push_back(joined);
    }
    for (MSCArc* in : inArcs) msc->removeArc(in, false, true, deferDelete);
}

void ExtendPaths(MSCImp* msc)
{
    kx::vector<MSCNode*> junctions;
    for (MSCNode* n : msc->nodes())
        if (n->type() == MSCNode::eJunction) junctions.push_back(n);
    kx::vector<MSCArc*> scratch;
    for (MSCNode* j : junctions) ExtendPaths(msc, j, scratch, true);
    std::list<MSCArc*>& arcs = msc->arcs();
    for (auto it = arcs.begin(); it != arcs.end();) {
        if ((*it)->toRemove) {
            delete *it;
            it = arcs.erase(it);
        } else {
            ++it;
        }
    }
    std::list<MSCNode*>& nodes = msc->nodes();
    for (auto it = nodes.begin(); it != nodes.end();) {
        MSCNode* n = *it;
        if (!n->toRemove) {
            ++it;
            continue;
        }
        if (!n->arcs().empty()) {
            msc->setFaultPoint(n->vertex());
            throw RETOPO_ERROR()->logInfo(n->vertex(), "Error!\n");
        }
        it = nodes.erase(it);
        TopoMeshVertex v = n->vertex();
        msc->setVertexType(v, MSCImp::eRegular);
        msc->setVertexNode(v, nullptr);
        msc->updateSaddleDeepest(v, TopoMeshEdge());
        delete n;
    }
}

// ---------------------------------------------------------------------------
// flooding faces into cells

void CreateCells(MSCImp* msc)
{
    kxGeom::TopoMesh* mesh = msc->getMesh();
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) setVertexID(v, -1);
    kx::vector<TopoMeshFace> queue;
    for (TopoMeshFace f = mesh->firstFace(); !f.isNull(); f = f.next()) {
        if (msc->getFaceCell(f)) continue;
        MSCCell* cell = new MSCCell(static_cast<unsigned>(msc->cells().size()), msc);
        msc->setFaceCell(f, cell);
        cell->faces.push_back(f);
        queue.clear();
        queue.push_back(f);
        for (int q = 0; q < queue.size(); ++q) {
            const TopoMeshEdge first = queue[q].edge().prevInFace();
            TopoMeshEdge e = first;
            do {
                TopoMeshVertex o = e.origin();
                if (getVertexID(o) == -1 && !VertexOnArc(msc, o)) {
                    cell->vertices.push_back(o);
                    setVertexID(o, 1);
                }
                TopoMeshEdge t = e.twin();
                if (!t.isNull() && !EdgeOnArc(msc, e) && !msc->getFaceCell(t.face())) {
                    msc->setFaceCell(t.face(), cell);
                    cell->faces.push_back(t.face());
                    queue.push_back(t.face());
                }
                e = e.nextInFace();
            } while (e != first);
        }
    }
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) setVertexID(v, -1);
}

// ---------------------------------------------------------------------------
// saddles of the cells

namespace {

bool faceInCell(MSCImp* msc, TopoMeshFace f, MSCCell* cell) { return !f.isNull() && msc->getFaceCell(f) == cell; }

bool firstEdgeTouches(MSCImp* msc, MSCArc* arc, MSCCell* cell)
{
    if (arc->edges().empty()) return false;
    TopoMeshEdge e = arc->edges()[0];
    if (faceInCell(msc, e.face(), cell)) return true;
    return !e.twin().isNull() && faceInCell(msc, e.twin().face(), cell);
}

} // namespace

void CollectCellSaddles(MSCImp* msc, kx::vector<std::list<MSCNode*>>& cellSaddles)
{
    // Cells are visited in creation order (their index from the flood fill).
    kx::vector<MSCCell*> all = msc->cells();
    kx::vector<std::list<MSCNode*>> saddlesOf(all.size());
    kx::vector<char> touched(all.size(), 0);
    for (MSCNode* n : msc->nodes()) {
        if (n->type() != MSCNode::eSaddle) continue;
        SortSaddleArcs(n);
        kx::vector<TopoMeshFace> faces;
        kx::vector<TopoMeshEdge> opposite;
        getOneRingFaces(n->vertex(), faces, opposite);
        for (TopoMeshFace f : faces) {
            MSCCell* c = msc->getFaceCell(f);
            if (!c || static_cast<int>(c->index) >= all.size() || all[c->index] != c) {
                msc->setFaultPoint(n->vertex());
                throw RETOPO_ERROR()->logInfo(n->vertex(), "Error!\n");
            }
            touched[c->index] = 1;
            if (!contains(saddlesOf[c->index], n)) saddlesOf[c->index].push_back(n);
        }
    }
    int good = 0;
    kx::vector<MSCCell*> bad;
    for (int i = 0; i < all.size(); ++i) {
        if (!touched[i]) continue;
        MSCCell* c = all[i];
        if (saddlesOf[i].size() > 2) {
            RetopoLog::logInfo("nodes.size() > 2!\n");
            c->nonQuad = true;
            bad.push_back(c);
            continue;
        }
        kx::vector<MSCNode*> ends;
        for (MSCNode* s : saddlesOf[i])
            for (MSCArc* a : s->arcs())
                if (a->node(1) && firstEdgeTouches(msc, a, c) && !contains(ends, a->node(1))) ends.push_back(a->node(1));
        if (ends.size() > 2) {
            RetopoLog::logInfo("setMaximumMinimum.size() > 2!\n");
            c->nonQuad = true;
            bad.push_back(c);
            continue;
        }
        int maxima = 0, others = 0;
        for (MSCNode* e : ends) (e->type() == MSCNode::eMaximum ? maxima : others) += 1;
        if (maxima == 1 && others == 1) {
            ++good;
        } else {
            RetopoLog::logInfo("numMaximum != 1 || numMinimum != 1!\n");
            c->nonQuad = true;
            bad.push_back(c);
        }
    }
    for (int b = 0; b < bad.size(); ++b) {
        MSCCell* c = bad[b];
        for (MSCNode* s : saddlesOf[c->index]) {
            if (!s->vertex().onBoundary() || s->arcs().size() <= 2) continue;
            for (MSCArc* a : s->arcs()) {
                if (a->edges().empty()) continue;
                TopoMeshEdge e = a->edges()[0];
                MSCCell* sides[2] = {msc->getFaceCell(e.face()), e.twin().isNull() ? nullptr : msc->getFaceCell(e.twin().face())};
                for (MSCCell* o : sides) {
                    if (!o || o == c || o->nonQuad) continue;
                    o->nonQuad = true;
                    bad.push_back(o);
                    --good;
                }
            }
        }
    }
    cellSaddles.assign(std::max(good, 0), std::list<MSCNode*>());
    kx::vector<MSCCell*>& cells = msc->cells();
    cells.clear();
    for (int i = 0; i < all.size(); ++i) {
        MSCCell* c = all[i];
        if (!touched[i] || c->nonQuad) continue;
        const int k = static_cast<int>(cells.size());
        if (k < cellSaddles.size()) cellSaddles[k] = saddlesOf[i];
        cells.push_back(c);
    }
    for (int i = 0; i < all.size(); ++i) {
        MSCCell* c = all[i];
        if (touched[i] && !c->nonQuad) continue;
        if (touched[i]) {
            for (MSCNode* s : saddlesOf[i]) {
                const std::list<MSCArc*> arcs = s->arcs();
                for (MSCArc* a : arcs) {
                    if (a->edges().empty() || !s->hasArc(a)) continue;
                    TopoMeshEdge e = a->edges()[0];
                    if (e.twin().isNull()) continue;
                    if (msc->getFaceCell(e.face()) != c || msc->getFaceCell(e.twin().face()) != c) continue;
                    if (a->node(1) && a->node(1)->arcs().size() == 1) msc->removeArc(a, false, true, false);
                }
            }
        }
        // Released, like a cell no saddle touches: its faces name no cell.
        for (TopoMeshFace f : c->faces) msc->setFaceCell(f, nullptr);
        delete c;
    }
    for (int k = 0; k < cells.size(); ++k) cells[k]->index = static_cast<unsigned>(k);
    for (int k = 0; k < cellSaddles.size(); ++k) {
        if (k >= cells.size()) break;
        if (cellSaddles[k].empty()) {
            fillCellDiagnostics(msc, cells[k]);
            throw RETOPO_ERROR()->logInfo("cellSaddles[%d] size = 0!Maybe there is some very small part in the retopo mesh\n", k);
        }
        if (cellSaddles[k].size() > 2) {
            fillCellDiagnostics(msc, cells[k]);
            throw RETOPO_ERROR()->logInfo("cellSaddles[%d] size > 2!Maybe there is nonquad cell\n", k);
        }
    }
}

// ---------------------------------------------------------------------------
// the ring of one cell

void FindCellNodesAndArcs(MSCImp* msc, int cellIndex, std::list<MSCNode*>& saddles)
{
    MSCCell* cell = msc->cells()[cellIndex];
    if (saddles.empty() || saddles.size() > 2) {
        RetopoLog::logInfo("FindCellNodesAndArcs::saddles.size() == 0 || saddles.size() > 2!\n");
        cell->nonQuad = true;
        return;
    }
    kx::vector<kx::vector<MSCNode*>> cornerSeqs;
    kx::vector<kx::vector<MSCArc*>> arcSeqs;
    for (MSCNode* s : saddles) {
        const TopoMeshVertex sv = s->vertex();
        kx::vector<TopoMeshVertex> ring;
        kx::vector<TopoMeshEdge> spokes;
        kx::vector<TopoMeshFace> faces;
        kx::vector<TopoMeshEdge> opposite;
        getOneRing(sv, ring, spokes);
        getOneRingFaces(sv, faces, opposite);
        const bool boundary = sv.onBoundary();
        const int nf = static_cast<int>(faces.size());
        bool someFaceWithoutCell = false;
        for (TopoMeshFace f : faces) someFaceWithoutCell = someFaceWithoutCell || !msc->getFaceCell(f);
        auto ringFace = [&](int k) -> TopoMeshFace {
            if (nf == 0) return TopoMeshFace();
            if (!boundary) k = ((k % nf) + nf) % nf;
            return k >= 0 && k < nf ? faces[k] : TopoMeshFace();
        };
        auto position = [&](MSCArc* a) {
            if (a->vertices().size() < 2) return -1;
            return RingPosition(ring, a->vertices()[1]);
        };
        auto inCell = [&](TopoMeshFace f) { return faceInCell(msc, f, cell); };
        struct Group {
            kx::vector<MSCNode*> nodes;
            kx::vector<MSCArc*> arcs;
        } groups[2];
        auto join = [](Group& g, MSCArc* a) {
            g.nodes.push_back(a->node(1));
            g.arcs.push_back(a);
        };
        const kx::vector<MSCArc*> list(s->arcs().begin(), s->arcs().end());
        const int n = static_cast<int>(list.size());
        for (MSCArc* a : list)
            if (position(a) < 0) {
                msc->setFaultPoint(sv);
                throw RETOPO_ERROR()->logInfo(sv, "Error!\n");
            }
        if (boundary) {
            for (int c = 0; c < n; ++c) {
                const int h = position(list[c]);
                bool joins;
                if (c == 0) joins = inCell(ringFace(0));
                else if (c < n - 1) joins = inCell(ringFace(h - 1)) || inCell(ringFace(h));
                else joins = inCell(ringFace(h - 1));
                if (joins) join(groups[0], list[c]);
            }
        } else {
            kx::vector<MSCArc*> L(list);
            L.insert(L.end(), list.begin(), list.end());
            int start[2] = {-1, -1};
            for (int c = 0; c < n; ++c) {
                const int h = position(L[c]);
                const TopoMeshFace before = ringFace(h - 1), after = ringFace(h);
                if (!someFaceWithoutCell && (!msc->getFaceCell(before) || !msc->getFaceCell(after))) {
                    msc->setFaultPoint(sv);
                    throw RETOPO_ERROR()->logInfo(sv, "Error!\n");
                }
                if (inCell(after) && !inCell(before)) {
                    if (start[0] < 0) start[0] = c;
                    else if (start[1] < 0) start[1] = c;
                }
            }
            for (int g = 0; g < 2; ++g) {
                if (start[g] < 0) continue;
                int pos = start[g];
                join(groups[g], L[pos]);
                for (++pos; pos < L.size(); ++pos) {
                    MSCArc* a = L[pos];
                    const int h = position(a);
                    if (!inCell(ringFace(h - 1))) break;
                    join(groups[g], a);
                    if (a->node(1) && a->node(1)->arcs().size() >= 2 && inCell(ringFace(h))) {
                        if (g == 0) start[1] = pos;
                        break;
                    }
                }
            }
        }
        if (groups[0].nodes.size() < 2) {
            msc->setFaultPoints(saddles.front()->vertex(), saddles.back()->vertex());
            throw RETOPO_ERROR()->logInfo(sv, "##nodes[0].size()<2!cellIndex = %d!\n", cellIndex);
        }
        for (int g = 0; g < 2; ++g) {
            if (groups[g].nodes.empty()) continue;
            if (groups[g].arcs.size() < 2) throw RETOPO_ERROR()->logInfo(sv, "##arcs[k].size()<2!cellIndex = %d!\n", cellIndex);
            kx::vector<MSCNode*> corners;
            kx::vector<MSCArc*> arcs;
            const int m = static_cast<int>(groups[g].arcs.size());
            for (int k = 0; k < m; ++k) {
                if (k > 0) corners.push_back(s);
                corners.push_back(groups[g].nodes[k]);
                if (k > 0 && k < m - 1) {
                    arcs.push_back(groups[g].arcs[k]);
                    arcs.push_back(groups[g].arcs[k]);
                } else {
                    arcs.push_back(groups[g].arcs[k]);
                }
            }
            cornerSeqs.push_back(corners);
            arcSeqs.push_back(arcs);
        }
    }
    for (int i = 0; i + 1 < cornerSeqs.size(); ++i)
        for (int j = i + 1; j < cornerSeqs.size(); ++j)
            if (cornerSeqs[j].front() == cornerSeqs[i].back()) {
                if (j != i + 1) {
                    std::swap(cornerSeqs[j], cornerSeqs[i + 1]);
                    std::swap(arcSeqs[j], arcSeqs[i + 1]);
                }
                break;
            }
    cell->m_nodes.clear();
    cell->arcs.clear();
    for (int i = 0; i < cornerSeqs.size(); ++i) {
        cell->m_nodes.insert(cell->m_nodes.end(), cornerSeqs[i].begin() + 1, cornerSeqs[i].end());
        cell->arcs.insert(cell->arcs.end(), arcSeqs[i].begin(), arcSeqs[i].end());
    }
    if (cell->m_nodes.size() < 4) {
        RetopoLog::logInfo("FindCellNodesAndArcs::pcell->nodes().size() < 4!\n");
        cell->nonQuad = true;
    }
}

// ---------------------------------------------------------------------------
// neighbourhoods

void BuildCellNeighborhoodForArcs(MSCImp* msc)
{
    std::map<MSCArc*, kx::vector<MSCCell*>> sides;
    for (MSCCell* c : msc->cells())
        for (MSCArc* a : c->arcs) sides[a].push_back(c);
    kx::vector<MSCArc*> orphans;
    for (MSCArc* a : msc->arcs()) {
        a->cells[0] = a->cells[1] = nullptr;
        a->interiorBoundary = false;
        auto it = sides.find(a);
        if (it != sides.end()) {
            const kx::vector<MSCCell*>& s = it->second;
            if (s.size() == 2) {
                a->cells[0] = s[0];
                a->cells[1] = s[1];
            } else if (a->node(1) && a->node(1)->arcs().size() == 1) {
                a->cells[0] = a->cells[1] = s[0];
            } else {
                a->cells[0] = s[0];
                if (!PathOnBoundary(a)) a->interiorBoundary = true;
            }
        }
        if (!a->cells[0] && !a->cells[1]) orphans.push_back(a);
    }
    for (MSCArc* a : orphans)
        if (contains(msc->arcs(), a)) msc->removeArc(a, false, true, false);
}

void BuildCellNeighborhoodForCells(MSCImp* msc)
{
    for (MSCCell* c : msc->cells()) {
        c->neighborCells.clear();
        for (MSCArc* a : c->arcs) c->neighborCells.push_back(a->cells[0] != c ? a->cells[0] : a->cells[1]);
    }
}

void BuildCellNeighborhoodForNodes(MSCImp* msc)
{
    std::map<MSCNode*, kx::vector<MSCCell*>> cellsOf;
    kx::vector<MSCNode*> order;
    for (MSCCell* c : msc->cells()) {
        if (c->m_nodes.size() < 4) {
            TopoMeshVertex v = c->m_nodes.empty() ? TopoMeshVertex() : c->m_nodes[0]->vertex();
            msc->setFaultPoint(v);
            throw RETOPO_ERROR()->logInfo(v, "Cell %u has fewer than four nodes!\n", c->index);
        }
        std::set<MSCNode*> seen;
        for (int k = 0; k < 4; ++k) {
            MSCNode* n = c->m_nodes[k];
            if (!n) throw RETOPO_ERROR()->logInfo("Cell %u names a missing node!\n", c->index);
            if (!seen.insert(n).second) continue;
            if (!cellsOf.count(n)) order.push_back(n);
            cellsOf[n].push_back(c);
        }
    }
    for (MSCNode* n : order) n->neighborCells.assign(cellsOf[n].begin(), cellsOf[n].end());
}

void BuildNeighborCells(MSCImp* msc)
{
    BuildCellNeighborhoodForArcs(msc);
    BuildCellNeighborhoodForCells(msc);
    BuildCellNeighborhoodForNodes(msc);
}

void SortNodeArcs(MSCImp* msc)
{
    for (MSCNode* n : msc->nodes())
        if (n->type() == MSCNode::eSaddle) SortSaddleArcs(n);
}

bool CreateCellTopologyInfo(MSCImp* msc, kx::vector<std::list<MSCNode*>>& cellSaddles)
{
    for (int k = 0; k < msc->cells().size() && k < cellSaddles.size(); ++k) FindCellNodesAndArcs(msc, k, cellSaddles[k]);
    FixNonQuadCells(msc);
    BuildNeighborCells(msc);
    return true;
}

void FindCells(MSCImp* msc)
{
    kxGeom::TopoMesh* mesh = msc->getMesh();
    for (TopoMeshFace f = mesh->firstFace(); !f.isNull(); f = f.next()) msc->setFaceCell(f, nullptr);
    for (MSCCell* c : msc->cells()) delete c;
    msc->cells().clear();
    CreateCells(msc);
    kx::vector<std::list<MSCNode*>> cellSaddles;
    CollectCellSaddles(msc, cellSaddles);
    CreateCellTopologyInfo(msc, cellSaddles);
    SortNodeArcs(msc);
}

void RemoveIsolatedArcs(MSCImp* msc)
{
    kx::vector<MSCArc*> lonely;
    for (MSCArc* a : msc->arcs())
        if (!a->cells[0] && !a->cells[1]) lonely.push_back(a);
    for (MSCArc* a : lonely)
        if (contains(msc->arcs(), a)) msc->removeArc(a, false, true, false);
}

void RemoveIsolatedNodesAndArcs(MSCImp* msc)
{
    RemoveIsolatedArcs(msc);
    RemoveIsolatedNodes(msc);
}

void BuildMSCTopology(MSCImp* msc)
{
    ExtendPaths(msc);
    FindCells(msc);
    RemoveIsolatedArcs(msc);
    RemoveIsolatedNodes(msc);
}

} // namespace Retopo
