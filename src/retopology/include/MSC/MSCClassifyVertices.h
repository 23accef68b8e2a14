#pragma once
// Critical-point classification of the working mesh's vertices by wave value.
#include "platform/kxgeom/TopoMesh.h"

namespace Retopo {
class MSCImp;
class Star;

void ClassifyVertices(MSCImp* msc);
// Classifies one vertex; returns its star (the attached one refilled, or a new one the
// caller owns while the vertex has none attached).
Star* ClassifyVertex(MSCImp* msc, kxGeom::TopoMeshVertex v);
void DetectBridge(MSCImp* msc, double angleDeg, int rings);
void EulerCharacters(MSCImp* msc, kx::vector<kxGeom::TopoMeshFace>& faces, kx::vector<kxGeom::TopoMeshEdge>& edges,
                     kx::vector<kxGeom::TopoMeshVertex>& vertices, kx::vector<kx::vector<kxGeom::TopoMeshEdge>>& loops,
                     int& chi, int& loopCount);
void DebugSetup(MSCImp* msc, kxGeom::TopoMeshVertex v, kx::vector<kxGeom::TopoMeshFace>& faces,
                kx::vector<kxGeom::TopoMeshEdge>& edges, kx::vector<kxGeom::TopoMeshVertex>& vertices,
                kx::vector<kx::vector<kxGeom::TopoMeshEdge>>& loops);
bool isValidNeighbor(int a, int b);

} // namespace Retopo
