// Saddle stars: order by wave value and the hand-over of a wedge's deepest vertex.
#include "retopology/include/MSC/MSCStar.h"

#include "retopology/include/MSC/MSCImp.h"
#include "retopology/include/UtilMetadata.h"
#include "retopology/include/UtilTopoMeshIterator.h"

using kxGeom::TopoMeshEdge;
using kxGeom::TopoMeshVertex;

namespace Retopo {

bool Star::operator<(const Star& o) const
{
    if (vertex == o.vertex) return false;
    const float s = getVertexScalar(vertex);
    const float t = getVertexScalar(o.vertex);
    if (t - 1e-6f > s) return true;
    if (s > t + 5e-7f) return false;
    return vertex < o.vertex;
}

void Star::adjustWedgeDeepest(MSCImp* msc, TopoMeshVertex, TopoMeshVertex oldDeepest, TopoMeshVertex newDeepest)
{
    const int before = msc->getVertexType(oldDeepest);
    for (Wedge& w : wedges) {
        if (w.deepest() != oldDeepest) continue;
        w.setDeepest(newDeepest);
        msc->setVertexType(newDeepest, w.ascending ? MSCImp::eAscendingDeepest : MSCImp::eDescendingDeepest);
        for (TopoMeshVertex& x : w.vertices)
            if (x == oldDeepest) x = newDeepest;
    }
    if (before == MSCImp::eMaximum || before == MSCImp::eMinimum) return;
    kx::vector<TopoMeshVertex> ring;
    kx::vector<TopoMeshEdge> spokes;
    getOneRing(oldDeepest, ring, spokes);
    for (TopoMeshVertex& r : ring) {
        Star* s = getVertexStar(r);
        if (!s) continue;
        for (Wedge& w : s->wedges)
            if (w.deepest() == oldDeepest) return;
    }
    msc->setVertexType(oldDeepest, MSCImp::eRegular);
}

} // namespace Retopo
