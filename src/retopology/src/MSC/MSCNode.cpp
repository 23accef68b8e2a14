// Nodes of the complex: their arc lists and the cells around them.
#include "retopology/include/MSC/MSCNode.h"

#include <algorithm>

#include "retopology/include/MSC/MSCArc.h"
#include "retopology/include/MSC/MSCCell.h"

namespace Retopo {

bool MSCNode::hasArc(const MSCArc* arc) const { return std::find(m_arcs.begin(), m_arcs.end(), arc) != m_arcs.end(); }

void MSCNode::addArc(MSCArc* arc)
{
    if (!hasArc(arc)) m_arcs.push_back(arc);
}

void MSCNode::removeArc(MSCArc* arc)
{
    auto it = std::find(m_arcs.begin(), m_arcs.end(), arc);
    if (it != m_arcs.end()) m_arcs.erase(it);
}

void MSCNode::replaceOrAddArc(MSCArc* oldArc, MSCArc* newArc, bool replace)
{
    bool replaced = false;
    if (replace) {
        auto it = std::find(m_arcs.begin(), m_arcs.end(), oldArc);
        if (it != m_arcs.end()) {
            *it = newArc;
            replaced = true;
        }
    }
    if (oldArc->node(0) == this) newArc->setNode(0, this);
    else newArc->setNode(1, this);
    if (!replaced) addArc(newArc);
}

void MSCNode::removeNeighborCell(MSCCell* cell) { neighborCells.remove(cell); }

void MSCNode::calculateNeighborCells()
{
    neighborCells.clear();
    if (m_arcs.empty()) return;
    MSCCell* cell = m_arcs.front()->cells[0];
    for (size_t k = 0; cell && k < m_arcs.size(); ++k) {
        neighborCells.push_back(cell);
        auto pos = std::find(cell->m_nodes.begin(), cell->m_nodes.end(), this);
        if (pos == cell->m_nodes.end()) break;
        const int i = static_cast<int>(pos - cell->m_nodes.begin());
        if (i >= cell->arcs.size() || !cell->arcs[i]) break;
        MSCArc* side = cell->arcs[i];
        cell = side->cells[0] == cell ? side->cells[1] : side->cells[0];
    }
}

} // namespace Retopo
