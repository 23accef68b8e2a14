#pragma once
// Phase 34: separatrices traced from every saddle wedge along mesh vertices.
#include <list>

#include "platform/kxgeom/TopoMesh.h"

namespace Retopo {
class MSCImp;
class MSCArc;
class Star;

// Turns on the split-triangle step of the path walk (off; nothing in the library sets it).
extern bool g_bSplit;

void TraceAscendingPaths(MSCImp* msc, std::list<Star>& stars);
void TraceDescendingPaths(MSCImp* msc, std::list<Star>& stars);
MSCArc* TraceSinglePath(MSCImp* msc, kxGeom::TopoMeshVertex& saddle, int wedge, bool ascending, bool removeOnFailure,
                        bool allowStraightest);
bool TraceSinglePathStep(MSCImp* msc, kxGeom::TopoMeshVertex& v, MSCArc* arc, bool ascending, bool advance,
                         bool allowStraightest);
kxGeom::TopoMeshVertex FindSteepest(MSCImp* msc, kxGeom::TopoMeshVertex v, int wedge, MSCArc* arc, bool ascending,
                                    bool allowStraightest);
kxGeom::TopoMeshVertex FindNextForBoundaryCase(MSCImp* msc, kxGeom::TopoMeshVertex v, bool ascending);
int VertexStatus(MSCImp* msc, kxGeom::TopoMeshVertex v, kxGeom::TopoMeshVertex w, bool ascending);
bool IsPossibleDeadCycle(MSCImp* msc, kxGeom::TopoMeshVertex v, kxGeom::TopoMeshVertex w, MSCArc* arc);
bool VertexTraced(MSCImp* msc, kxGeom::TopoMeshVertex& v);

} // namespace Retopo
