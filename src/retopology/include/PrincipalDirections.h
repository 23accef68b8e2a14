#pragma once
// Principal curvatures and directions of the working mesh from dihedral-angle tensors
// over a Euclidean ball around each vertex, with a handle check inside the ball.
#include <vector>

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
// and returns true; a smooth surface stays as it is. The ends of feature edges stay. Where the
// input itself is folded by noise, faces the rounds leave folded or bent by more than 60 degrees
// against a neighbour are then relaxed flat.
bool DenoiseWorkingMesh(kxGeom::TopoMesh* mesh, float reach, int rounds);

// For each radius, every vertex's (in list order) curvature over the ball of that radius: the
// norm of the dihedral-angle tensor of the edges in the ball over their area, in the tangent plane.
std::vector<std::vector<float>> CurvatureOverBalls(kxGeom::TopoMesh* mesh, const std::vector<double>& radii);

// Noise on a surface measures as curvature that falls fast as the measuring ball grows (about
// halving as the radius doubles), where shape keeps its curvature until the ball outgrows it.
// For every vertex (in list order): the curvature over balls of the mean edge length times 2^j
// up to `largestRadius`, taken from the largest ball down while the next smaller one's is at most
// 1 / `drop` of it; -1 where that walk reaches the smallest ball (nothing there to call noise).
std::vector<float> CurvatureAboveNoise(kxGeom::TopoMesh* mesh, double largestRadius, double drop);

// True when some connected part of the mesh has a handle (its genus is not 0), or when the
// mesh is too broken to tell.
bool MeshHasHandles(kxGeom::TopoMesh* mesh);
