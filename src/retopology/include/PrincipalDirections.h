#pragma once
// Principal curvatures and directions of the working mesh from dihedral-angle tensors
// over a Euclidean ball around each vertex, with a handle check inside the ball.
#include "platform/kxgeom/TopoMesh.h"

namespace Retopo {
struct Parameters;
}

class VertexCurvatureTensor {
public:
    struct EdgeInfo {
        float length = 0;
        float weight = 0;
        bool outward = false;
        bool visited = false;
    };
    VertexCurvatureTensor(kxGeom::TopoMeshVertex v, float radius);
    void collect(bool topologyCheck);
    void estimate(kxLinear::Normal& kminDirection, kxLinear::Normal& kmaxDirection, double& kmin, double& kmax);

    kx::map<int, kxGeom::TopoMeshVertex> vertices;
    kx::map<kxGeom::TopoMeshEdge, EdgeInfo> edges;
    kx::map<int, kxGeom::TopoMeshFace> faces;
    kxGeom::TopoMeshVertex vertex;
    float radiusSquared;
    int shrinkCount;
};

void CalculatePrincipalDirections(kxGeom::TopoMesh* mesh, float diagonal, Retopo::Parameters* params, bool restrictToMarked,
                                  bool curvaturesOnly, bool);
double CalculateTheParobolicValue(kxGeom::TopoMeshVertex v, float size);

// On a rough surface (noise as scans have it) moves the vertices along their normals until the
// noise below about `scale` is gone, and returns true; a smooth surface stays as it is.
bool DenoiseWorkingMesh(kxGeom::TopoMesh* mesh, float scale);

// On a rough surface (noise as scans have it), moves every free vertex along the normal of the
// plane fitted to the vertices within `reach` mean edge lengths onto that plane, `rounds` times,
// and returns true; a smooth surface stays as it is. The ends of feature edges stay.
bool DenoiseWorkingMesh(kxGeom::TopoMesh* mesh, float reach, int rounds);
