#pragma once
// Discrete curvature measures: angle deficit, mean-curvature normal and mixed area.
// The stored forms keep their values in vertex slots no other attribute uses; read
// them back with getVertexGaussianCurvature / getVertexMeanCurvature.
#include "platform/kxgeom/TopoMesh.h"

void computeGaussianCurvature(kxGeom::TopoMesh& mesh);
double computeGaussianCurvature(kxGeom::TopoMeshVertex v);
void computeMeanCurvature(kxGeom::TopoMeshVertex v, kxLinear::Vector& Hn, double& A);
void computeMeanCurvature(kxGeom::TopoMeshVertex v);
void computeMeanCurvature(kxGeom::TopoMesh& mesh);

double getVertexGaussianCurvature(kxGeom::TopoMeshVertex v);
void getVertexMeanCurvature(kxGeom::TopoMeshVertex v, kxLinear::Vector& Hn, double& A);
