// Registration of the complex with the pipeline driver, the stages handed over to
// the simplification and layout code, and the removal of isolated nodes.
#include <algorithm>

#include "retopology/include/MSC/MSCImp.h"
#include "retopology/include/MSC/MSCPhases.h"
#include "retopology/include/UtilMetadata.h"
#include "retopology/include/UtilTime.h"

using kxGeom::TopoMeshEdge;
using kxGeom::TopoMeshVertex;

namespace Retopo {

bool MSCImp::splitMonkeySaddles()
{
    SplitMonkeySaddles(this);
    return true;
}

bool MSCImp::fixSaddles()
{
    FixSaddles(this);
    return true;
}

bool MSCImp::findPaths()
{
    m_stars.clear();
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next())
        if (Star* s = getVertexStar(v)) m_stars.push_back(*s);
    m_stars.sort(); // stable merge sort
    FindPaths(this, m_stars);
    return true;
}

bool MSCImp::traceBoundaryPaths()
{
    TraceBoundaryPaths(this);
    return true;
}

bool MSCImp::fixMissingPaths()
{
    FixMissingPaths(this);
    return true;
}





void RemoveIsolatedNodes(MSCImp* msc)
{
    std::list<MSCNode*>& nodes = msc->nodes();
    for (auto it = nodes.begin(); it != nodes.end();) {
        MSCNode* n = *it;
        if (!n->arcs().empty()) {
            ++it;
            continue;
        }
        TopoMeshVertex v = n->vertex();
        if (n->type() == MSCNode::eSaddle) {
            delete getVertexStar(v);
            setVertexStar(v, nullptr);
        }
        it = nodes.erase(it);
        msc->setVertexType(v, MSCImp::eRegular);
        msc->setVertexNode(v, nullptr);
        msc->updateSaddleDeepest(v, TopoMeshEdge());
        delete n;
    }
}

namespace {
struct Registration {
    Registration() { StageHooks::instance().createComplex = CreateComplex; }
};
const Registration s_registration;
} // namespace

void registerComplexStage() { StageHooks::instance().createComplex = CreateComplex; }

} // namespace Retopo
