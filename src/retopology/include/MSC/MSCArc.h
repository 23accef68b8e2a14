#pragma once
// A separatrix of the complex: a vertex path along mesh edges from a saddle (or a
// junction) towards an extremum.
#include "platform/kxgeom/TopoMesh.h"

namespace Retopo {
class MSCImp;
class MSCNode;
class MSCCell;

class MSCArc {
public:
    enum Type { eAscending = 0, eDescending = 1 };

    // Starts at the node on v, which lists the new arc. The arc enters no table.
    MSCArc(MSCImp* msc, kxGeom::TopoMeshVertex v, Type type);

    Type type() const { return m_type; }
    kx::vector<kxGeom::TopoMeshVertex>& vertices() { return m_vertices; }
    const kx::vector<kxGeom::TopoMeshVertex>& vertices() const { return m_vertices; }
    kx::vector<kxGeom::TopoMeshEdge>& edges() { return m_edges; }
    const kx::vector<kxGeom::TopoMeshEdge>& edges() const { return m_edges; }
    MSCNode* node(int end) const { return m_nodes[end ? 1 : 0]; }
    void setNode(int end, MSCNode* n) { m_nodes[end ? 1 : 0] = n; }

    // Appends v, which must be adjacent to the last vertex; records the arc on the edge.
    void addVertex(MSCImp* msc, kxGeom::TopoMeshVertex v);
    // The vertex of the terminal node reached through junctions, or none.
    kxGeom::TopoMeshVertex findTerminal(bool collect);
    // The saddles whose flow reaches this arc.
    kx::vector<kxGeom::TopoMeshVertex> findSaddleStart(MSCImp* msc, bool fromTerminal);
    bool possibleDeadCycle(MSCImp* msc, MSCArc* other);

    Type m_type;
    kx::vector<kxGeom::TopoMeshVertex> m_vertices;
    kx::vector<kxGeom::TopoMeshEdge> m_edges;
    MSCCell* cells[2] = {nullptr, nullptr};
    MSCNode* m_nodes[2] = {nullptr, nullptr};
    kx::vector<MSCArc*> continuationArcs;
    MSCCell* crossedCell = nullptr;
    double length = 0;
    bool interiorBoundary = false;
    bool toRemove = false;

private:
    kx::vector<kxGeom::TopoMeshVertex> findSaddleStartImpl(MSCImp* msc, bool fromTerminal, int depth);
};

} // namespace Retopo
