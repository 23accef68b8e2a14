#pragma once
// Local refinement of the working mesh under the complex, with the complex's tables
// kept valid for the new elements, and small queries on arcs and edges.
#include <list>

#include "platform/kxgeom/TopoMesh.h"

namespace Retopo {
class MSCImp;
class MSCArc;
class MSCCell;
class MSCNode;
class Star;

kxGeom::TopoMeshVertex Split(MSCImp* msc, kxGeom::TopoMeshFace& face, kxGeom::TopoMeshEdge& edge, kxLinear::Point p);
kxGeom::TopoMeshVertex Split(MSCImp* msc, kxGeom::TopoMeshFace face, kxGeom::TopoMeshEdge edge, kxLinear::Point p,
                             kx::vector<kxGeom::TopoMeshVertex>& newVertices, kx::vector<kxGeom::TopoMeshEdge>& newEdges,
                             kx::vector<kxGeom::TopoMeshFace>& newFaces);
kxGeom::TopoMeshVertex SubdivideEdge(MSCImp* msc, kxGeom::TopoMeshEdge edge);
kxGeom::TopoMeshVertex SubdivideFace(MSCImp* msc, kxGeom::TopoMeshFace face);

// Registration of an element made outside these operations, in the complex and its partner.
void RegisterVertex(MSCImp* msc, kxGeom::TopoMeshVertex v);
void RegisterEdge(MSCImp* msc, kxGeom::TopoMeshEdge e);
void RegisterFace(MSCImp* msc, kxGeom::TopoMeshFace f, MSCCell* cell);

void InitializeCellRegion(MSCImp* msc, kxGeom::TopoMeshFace seed, MSCCell* cell, kx::vector<kxGeom::TopoMeshVertex>& V,
                          kx::vector<kxGeom::TopoMeshFace>& F, kx::vector<kxGeom::TopoMeshEdge>& E,
                          bool excludeOneDeepestKind, bool descendingKind, int vertexMode);
void TesselateCellRegion(MSCImp* msc, kxGeom::TopoMeshFace seed, MSCCell* cell, kx::vector<kxGeom::TopoMeshEdge>& keepEdges,
                         kx::vector<kxGeom::TopoMeshVertex>& V1, kx::vector<kxGeom::TopoMeshFace>& F1,
                         kx::vector<kxGeom::TopoMeshEdge>& E1, kx::vector<kxGeom::TopoMeshVertex>& V2,
                         kx::vector<kxGeom::TopoMeshFace>& F2, kx::vector<kxGeom::TopoMeshEdge>& E2,
                         bool excludeOneDeepestKind, bool descendingKind);

MSCArc* EdgeOnArc(MSCImp* msc, kxGeom::TopoMeshEdge edge);
bool VertexOnArc(MSCImp* msc, kxGeom::TopoMeshVertex v);
bool EdgeOnBoundary(kxGeom::TopoMeshEdge edge);
bool PathOnBoundary(MSCArc* arc);
bool HasArcForSaddleWedgej(MSCImp* msc, kxGeom::TopoMeshVertex v, Star* star, int j);
void GetBoundaryArcs(MSCImp* msc, const kx::vector<kxGeom::TopoMeshFace>& faces, kx::vector<MSCArc*>& out);
bool Splittable(MSCImp* msc, kxGeom::TopoMeshFace& face, kxGeom::TopoMeshEdge& edge, bool ascending, bool checkApexRing);
void SortSaddleArcs(MSCNode* saddle);
bool IsEdgeSaddleDeepest(MSCImp* msc, kxGeom::TopoMeshVertex a, kxGeom::TopoMeshVertex b);
void ResetNodeVertex(MSCImp* msc, MSCNode* node);

// A vertex's one ring: neighbours with their spokes, and faces with the edges opposite.
struct OneRing {
    explicit OneRing(kxGeom::TopoMeshVertex v);
    kx::vector<kxGeom::TopoMeshVertex> ring;
    kx::vector<kxGeom::TopoMeshEdge> spokes;
    kx::vector<kxGeom::TopoMeshFace> faces;
    kx::vector<kxGeom::TopoMeshEdge> opposite;
};
// Position of x in a ring or path, or -1.
int RingPosition(const kx::vector<kxGeom::TopoMeshVertex>& ring, kxGeom::TopoMeshVertex x);
// Mean wave value of a vertex's neighbours, summed in single precision; the vertex's
// own value when it has none.
float RingMeanScalar(kxGeom::TopoMeshVertex v);
kxLinear::Point Midpoint(const kxLinear::Point& a, const kxLinear::Point& b);

} // namespace Retopo
