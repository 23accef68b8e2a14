#pragma once
// Entry points of the refinement phases and the attribute interpolation of the
// vertices that refinement inserts.
#include "retopology/include/Tess/TessRemesh.h"

namespace Retopo {
struct Parameters;
}

void Tesselate(kxGeom::TopoMesh* mesh, float sizeMeasure, Retopo::Parameters* p);
void Triangulate(kxGeom::TopoMesh* mesh);
void PropagateValence6AtQuads(kxGeom::TopoMesh& mesh);
bool isRegularQuad(kxGeom::TopoMeshFace face);
void AdaptiveTess(kxGeom::TopoMesh* mesh, float diagonal, Retopo::Parameters* p);
void AdaptiveTessToRefineCurvature(kxGeom::TopoMesh* mesh, float diagonal, Retopo::Parameters* p);
void calculateEdgeSubdLevelByWaveInfo(kxGeom::TopoMeshEdge edge, int type);
void interpFuncCallBackByWaveLength(tess::NewVertex& nv, int N);
void interpFuncCallBackByWaveLengthBound(tess::NewVertex& nv, int N);
void calculateWaveLengths(kxGeom::TopoMeshVertex v, kxGeom::TopoMeshVertex a, kxGeom::TopoMeshVertex b);
void calculateWaveLengthUpperBounds(kxGeom::TopoMeshVertex v, kxGeom::TopoMeshVertex a, kxGeom::TopoMeshVertex b);
void calculateDirVectors(kxGeom::TopoMeshVertex v, kxGeom::TopoMeshVertex a, kxGeom::TopoMeshVertex b, bool onFeature, int N);
kxLinear::Normal blendDirections(kxLinear::Normal A, kxLinear::Normal B, kxLinear::Normal n, int N);
void projectToEdgeNormal(kxLinear::Normal& d, kxLinear::Normal& n);
