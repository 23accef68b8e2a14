#pragma once
// A node of the complex: a critical point or a junction on one mesh vertex.
#include <list>

#include "platform/kxgeom/TopoMesh.h"

namespace Retopo {
class MSCArc;
class MSCCell;

class MSCNode {
public:
    enum Type { eJunction = 1, eMaximum = 2, eMinimum = 3, eSaddle = 4 };

    MSCNode(Type t, kxGeom::TopoMeshVertex v) : m_type(t), m_vertex(v) {}

    Type type() const { return m_type; }
    std::list<MSCArc*>& arcs() { return m_arcs; }
    const std::list<MSCArc*>& arcs() const { return m_arcs; }
    kxGeom::TopoMeshVertex vertex() const { return m_vertex; }

    void addArc(MSCArc* arc);
    void removeArc(MSCArc* arc);
    bool hasArc(const MSCArc* arc) const;
    void replaceOrAddArc(MSCArc* oldArc, MSCArc* newArc, bool replace);
    void removeNeighborCell(MSCCell* cell);
    void calculateNeighborCells();

    Type m_type;
    std::list<MSCArc*> m_arcs;
    std::list<MSCCell*> neighborCells;
    kxGeom::TopoMeshVertex m_vertex;
    bool toRemove = false;
};

} // namespace Retopo
