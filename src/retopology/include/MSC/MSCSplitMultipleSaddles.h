#pragma once
// Phase 32: monkey saddles split into saddles with four wedges.
#include <map>

#include "platform/kxgeom/TopoMesh.h"

namespace Retopo {
class MSCImp;
class Star;

typedef std::map<kxGeom::TopoMeshVertex, kxGeom::TopoMeshVertex> SpokeVertexMap;

bool FindNewVertexPosition(MSCImp* msc, kxGeom::TopoMeshVertex v, Star* star, kxGeom::TopoMeshEdge& e1,
                           kxGeom::TopoMeshEdge& e2, kxGeom::TopoMeshEdge& e3, kxLinear::Point& p, int& i1, int& i2);
kx::vector<kxGeom::TopoMeshVertex> SplitToGetNewSaddle(MSCImp* msc, kxGeom::TopoMeshVertex v, Star* star,
                                                       kxGeom::TopoMeshEdge e1, kxGeom::TopoMeshEdge e2,
                                                       kxGeom::TopoMeshEdge e3, kxLinear::Point p, SpokeVertexMap& newOnSpoke);
bool SetupNewWedgesForV_(MSCImp* msc, kxGeom::TopoMeshVertex v, kxGeom::TopoMeshVertex u, Star* star, int& a, int& b);
void SetupNewWedgesForV(MSCImp* msc, kxGeom::TopoMeshVertex v, kxGeom::TopoMeshVertex u, Star* star, int b, int a);
void ModifySaddleDeepestAndNeighbors(MSCImp* msc, kxGeom::TopoMeshVertex v, const SpokeVertexMap& newOnSpoke);

} // namespace Retopo
