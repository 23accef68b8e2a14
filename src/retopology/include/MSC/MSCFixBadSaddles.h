#pragma once
// Phase 33: every saddle's deepest vertices made adjacent, non-saddle and well typed.
#include <list>

#include "platform/kxgeom/TopoMesh.h"
#include "retopology/include/MSC/MSCStar.h"

namespace Retopo {
class MSCImp;

void DisturbSaddleDeepest(MSCImp* msc, std::list<kxGeom::TopoMeshVertex>& saddles);
void SetupAndFixSaddleDeepest(MSCImp* msc, std::list<kxGeom::TopoMeshVertex>& saddles);
void RemoveUnnecessaryBoundarySaddles(MSCImp* msc);
kxGeom::TopoMeshVertex FindNewDeepest(MSCImp* msc, Star* star, Star::Wedge& wedge, int index);
void FindNewDeepestFace(MSCImp* msc, Star* star, Star::Wedge& wedge, kxGeom::TopoMeshFace& face, kxGeom::TopoMeshEdge& edge);
kxGeom::TopoMeshVertex SplitToGetNewDeepest(MSCImp* msc, Star::Wedge& wedge, kxGeom::TopoMeshFace face, kxGeom::TopoMeshEdge edge);
void UpdateOneRingSaddleDeepests(MSCImp* msc, kxGeom::TopoMeshVertex v);

void InitializeMark(MSCImp* msc);
void CollectSaddles(MSCImp* msc, std::list<kxGeom::TopoMeshVertex>& saddles);
bool RemoveSaddle(MSCImp* msc, Star* star);
bool RemoveBoundarySaddle(MSCImp* msc, Star* star);
bool CheckSaddleOneRing(int a, int b, int c);
int IsSaddleDeepestsValid(MSCImp* msc, Star* star, kxGeom::TopoMeshVertex& out);
bool IsAllSaddleDeepestsValid(MSCImp* msc);

} // namespace Retopo
