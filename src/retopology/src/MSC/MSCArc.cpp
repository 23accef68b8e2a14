// Arcs of the complex: growth along mesh edges and the walk through junctions.
#include "retopology/include/MSC/MSCArc.h"

#include <algorithm>

#include "retopology/include/MSC/MSCImp.h"
#include "retopology/include/UtilTime.h"
#include "retopology/include/UtilTopoMeshIterator.h"

using kxGeom::TopoMeshEdge;
using kxGeom::TopoMeshVertex;

namespace Retopo {

MSCArc::MSCArc(MSCImp* msc, TopoMeshVertex v, Type type) : m_type(type)
{
    MSCNode* start = msc->getVertexNode(v);
    if (!start) throw RETOPO_ERROR()->logInfo(v, "An arc must start at a node!\n");
    start->arcs().push_back(this);
    m_nodes[0] = start;
    m_vertices.push_back(v);
}

void MSCArc::addVertex(MSCImp* msc, TopoMeshVertex v)
{
    if (!m_vertices.empty()) {
        TopoMeshEdge e = getEdge(m_vertices.back(), v);
        if (e.isNull()) {
            msc->setFaultPoints(m_vertices.back(), v);
            throw RETOPO_ERROR()->logInfo("Two vertices are not from one edge!\n");
        }
        m_edges.push_back(e);
        msc->setEdgeArc(e, this);
    }
    m_vertices.push_back(v);
}

TopoMeshVertex MSCArc::findTerminal(bool collect)
{
    if (!m_nodes[1]) return TopoMeshVertex();
    MSCArc* current = this;
    if (collect) continuationArcs.clear();
    // Every step follows a different arc, so the walk ends within the arcs seen.
    for (size_t steps = 0; current->m_nodes[1] && current->m_nodes[1]->type() == MSCNode::eJunction; ++steps) {
        MSCNode* n = current->m_nodes[1];
        MSCArc* next = nullptr;
        for (MSCArc* c : n->arcs()) {
            if (c->m_nodes[0] == n && c->m_nodes[1] != n && c->m_nodes[1] != current->m_nodes[0]) {
                next = c;
                break;
            }
        }
        if (!next || steps > 1000000) break;
        if (collect) {
            if (std::find(continuationArcs.begin(), continuationArcs.end(), next) != continuationArcs.end()) break;
            continuationArcs.push_back(next);
        } else if (next == this) {
            break;
        }
        current = next;
    }
    length = 0;
    for (MSCArc* c : continuationArcs)
        for (TopoMeshEdge& e : c->m_edges) length += (e.dest().point() - e.origin().point()).length();
    for (TopoMeshEdge& e : m_edges) length += (e.dest().point() - e.origin().point()).length();
    return current->m_nodes[1] ? current->m_nodes[1]->vertex() : TopoMeshVertex();
}

kx::vector<TopoMeshVertex> MSCArc::findSaddleStart(MSCImp* msc, bool fromTerminal)
{
    return findSaddleStartImpl(msc, fromTerminal, 0);
}

kx::vector<TopoMeshVertex> MSCArc::findSaddleStartImpl(MSCImp* msc, bool fromTerminal, int depth)
{
    kx::vector<TopoMeshVertex> out;
    if (depth > 4096) return out; // a cycle of junctions feeds nothing new
    if (fromTerminal) {
        TopoMeshVertex t = findTerminal(false);
        if (!t.isNull()) {
            if (MSCNode* n = msc->getVertexNode(t))
                for (MSCArc* a : n->arcs()) {
                    kx::vector<TopoMeshVertex> s = a->findSaddleStartImpl(msc, false, depth + 1);
                    out.insert(out.end(), s.begin(), s.end());
                }
            return out;
        }
    }
    MSCNode* start = m_nodes[0];
    if (!start) return out;
    if (start->type() == MSCNode::eSaddle) {
        out.push_back(start->vertex());
        return out;
    }
    for (MSCArc* a : start->arcs()) {
        if (a->m_nodes[1] != start || (m_nodes[1] && a->m_nodes[0] == m_nodes[1])) continue;
        kx::vector<TopoMeshVertex> s = a->findSaddleStartImpl(msc, false, depth + 1);
        out.insert(out.end(), s.begin(), s.end());
    }
    return out;
}

bool MSCArc::possibleDeadCycle(MSCImp* msc, MSCArc* other)
{
    kx::vector<TopoMeshVertex> mine = findSaddleStart(msc, true);
    kx::vector<TopoMeshVertex> theirs = other->findSaddleStart(msc, true);
    TopoMeshVertex t1 = findTerminal(false);
    TopoMeshVertex t2 = other->findTerminal(false);
    if (t1 != t2 && !t1.isNull()) return false;
    for (TopoMeshVertex& a : mine)
        if (std::find(theirs.begin(), theirs.end(), a) != theirs.end()) return true;
    return false;
}

} // namespace Retopo
