#pragma once
// A region of the complex bounded by arcs.
#include <list>

#include "platform/kxgeom/TopoMesh.h"

namespace Retopo {
class MSCImp;
class MSCArc;
class MSCNode;

class MSCCell {
public:
    // Appends the new cell to the complex's cells.
    MSCCell(unsigned index, MSCImp* msc);
    MSCCell(const MSCCell& other);
    MSCCell& operator=(const MSCCell&) = delete;

    kx::vector<MSCNode*>& nodes() { return m_nodes; }
    // Same four arcs under one cyclic rotation.
    bool operator==(const MSCCell& other) const;

    kx::vector<MSCArc*> arcs;
    kx::vector<MSCNode*> m_nodes;
    kx::vector<MSCCell*> neighborCells;
    kx::vector<kxGeom::TopoMeshVertex> vertices;
    std::list<kxGeom::TopoMeshFace> faces;
    unsigned index = 0;
    MSCNode* centerNode = nullptr; // quasi-dual cells: the primal saddle they surround
    bool toRemove = false;
    bool nonQuad = false;
};

} // namespace Retopo
