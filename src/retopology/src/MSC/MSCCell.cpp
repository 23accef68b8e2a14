// Cells of the complex.
#include "retopology/include/MSC/MSCCell.h"

#include "retopology/include/MSC/MSCImp.h"

namespace Retopo {

MSCCell::MSCCell(unsigned i, MSCImp* msc) : index(i) { msc->m_cells.push_back(this); }

MSCCell::MSCCell(const MSCCell& o)
    : arcs(o.arcs), m_nodes(o.m_nodes), neighborCells(o.neighborCells), index(o.index), centerNode(o.centerNode), toRemove(o.toRemove), nonQuad(o.nonQuad)
{
}

bool MSCCell::operator==(const MSCCell& other) const
{
    if (arcs.empty() || arcs.size() != 4 || other.arcs.size() != 4) return false;
    for (int r = 0; r < 4; ++r) {
        bool same = true;
        for (int k = 0; k < 4 && same; ++k) same = arcs[k] == other.arcs[(k + r) % 4];
        if (same) return true;
    }
    return false;
}

} // namespace Retopo
