// Repair of cells whose ring is not a quad.
#include "retopology/include/MSC/MSCBuildMSCTopology.h"
#include "retopology/include/MSC/MSCImp.h"
#include "retopology/include/UtilTime.h"

namespace Retopo {

// The repair cases are not built yet: a layout with a non-quad cell stops here
// instead of going on with a cell the later stages cannot use.
void FixNonQuadCells(MSCImp* msc)
{
    for (MSCCell* c : msc->cells()) {
        if (!c->nonQuad) continue;
        kxGeom::TopoMeshVertex v;
        if (!c->m_nodes.empty() && c->m_nodes[0]) v = c->m_nodes[0]->vertex();
        else if (!c->faces.empty()) v = c->faces.front().edge().origin();
        msc->setFaultPoint(v);
        throw RETOPO_ERROR()->logInfo(v, "Non-quad cell repair is not available in this build (cell %u)\n", c->index);
    }
}

} // namespace Retopo
