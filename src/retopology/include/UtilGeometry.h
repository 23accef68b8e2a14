#pragma once
// Geometry helpers shared by the retopology stages: tangent bases, complex angles,
// normals and areas with their degenerate-case rules, gradients, curl, frame
// matching and 4 by 4 matrix utilities.
#include "platform/kxgeom/TopoMesh.h"

kxLinear::Vector perpendicular(const kxLinear::Vector& v);
kxLinear::Vector2 projectToVertexBasis(kxLinear::Vector v, kxLinear::Normal n);
kxLinear::Vector vertexBasisTo3d(const kxLinear::Vector2& c, kxLinear::Normal n);
double complexAngle(kxLinear::Vector2 c);
kxLinear::Vector2 complexPow(kxLinear::Vector2 c, double p);

double limitToOne(double x);
double limitBiggerThanZero(double x);
double cotAngle(kxLinear::Point& a, kxLinear::Point& b, kxLinear::Point& c);
double unsignedAngle(const kxLinear::Normal& a, const kxLinear::Normal& b);

kxLinear::Normal triangleNormal(kxGeom::TopoMeshFace f);
kxLinear::Normal vertexNormal(kxGeom::TopoMeshVertex v);
float triangleArea(const kxGeom::TopoMeshFace& f);
kxLinear::Normal edgeNormal(kxGeom::TopoMeshEdge e);
kxLinear::Normal triangleEdgeNormal(const kxGeom::TopoMeshFace& f, unsigned i);

void barycentricCoordGradient(const kxLinear::Point& p0, const kxLinear::Point& p1, const kxLinear::Point& p2,
                              kxLinear::Vector& g0, kxLinear::Vector& g1, kxLinear::Vector& g2);
kxLinear::Vector computeGradient(kxGeom::TopoMeshFace f);
void localBarycentricCoordGradient(kxGeom::TopoMeshFace f, kxLinear::Normal d1, kxLinear::Normal d2,
                                   kxLinear::Vector& g0, kxLinear::Vector& g1, kxLinear::Vector& g2);
double curlOfTriangle(kxGeom::TopoMeshFace f, kxLinear::Normal d1, kxLinear::Normal d2, kxLinear::Vector w0,
                      kxLinear::Vector w1, kxLinear::Vector w2);

int framePermutation(kxLinear::Normal a, kxLinear::Normal b, kxLinear::Normal c, kxLinear::Normal d,
                     kxLinear::Normal& o1, kxLinear::Normal& o2);
bool isSlimTriangle(kxGeom::TopoMeshFace f);
bool isConvexEdge(kxGeom::TopoMeshEdge& e);
bool isOnSegment(kxLinear::Point p, kxLinear::Point a, kxLinear::Point b);

void matAdd(kxLinear::ProjMatrix& r, const kxLinear::ProjMatrix& a, const kxLinear::ProjMatrix& b);
void matxNumber(kxLinear::ProjMatrix& r, const kxLinear::ProjMatrix& a, double s);
kxLinear::ProjMatrix dyadicProduct(const kxLinear::Vector& u, const kxLinear::Vector& v);
