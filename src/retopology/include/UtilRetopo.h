#pragma once
// Vertex origins on the input surface, the symbolic vertex order, integral lines
// across triangles and quantiles of value arrays.
#include "platform/kxgeom/TopoMesh.h"

namespace Retopo {

// Where a working-mesh vertex lies on the input surface. The leading fields have
// the layout of Retopo::SurfacePoint.
struct VertexOrigin {
    int face = 0;
    double u = 0, v = 0;
    double x = 0, y = 0, z = 0;
    bool marked = false;
};
typedef kx::vector<VertexOrigin> VertexOriginList;

} // namespace Retopo

void setVertexOrigin(kxGeom::TopoMeshVertex v, void* list);
void* getVertexOrigin(kxGeom::TopoMeshVertex v);
bool hasVertexOrigin(kxGeom::TopoMeshVertex v);
// Origins of a vertex created on the segment from a to b / at the centroid of a, b, c.
void setVertexOrigin(kxGeom::TopoMeshVertex v, kxGeom::TopoMeshVertex a, kxGeom::TopoMeshVertex b);
void setVertexOrigin(kxGeom::TopoMeshVertex v, kxGeom::TopoMeshVertex a, kxGeom::TopoMeshVertex b, kxGeom::TopoMeshVertex c);

int directionSoS(kxGeom::TopoMeshVertex& a, kxGeom::TopoMeshVertex& b);
bool integralLineInFace(kxGeom::TopoMeshFace f, kxGeom::TopoMeshEdge e, kxLinear::Vector d, kxLinear::Point& x);
bool integralLineInFace(kxGeom::TopoMeshFace f, kxGeom::TopoMeshEdge e, kxGeom::TopoMeshCoord start, kxLinear::Vector d,
                        kxLinear::Point& x, kxGeom::TopoMeshEdge& exit);
bool EstimateQuantiles(int n, float* data, int m, float* quantiles);
