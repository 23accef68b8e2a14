#pragma once
// Typed accessors of the per-element attributes kept in the mesh's blind-data slots.
// Several attributes of different pipeline stages share one slot; a getter reads the
// slot's bytes as its own type whatever was stored last.
#include "platform/kxgeom/TopoMesh.h"

namespace Retopo {
class Star;
}

using kxGeom::TopoMeshEdge;
using kxGeom::TopoMeshFace;
using kxGeom::TopoMeshVertex;

// ---- vertex ----
void setVertexPrincipleDirections(TopoMeshVertex v, double x1, double y1, double z1, double x2, double y2, double z2);
void getVertexPrincipleDirections(TopoMeshVertex v, double* x1, double* y1, double* z1, double* x2, double* y2, double* z2);
void setVertexPrincipleDirections(TopoMeshVertex v, const kxLinear::Vector& first, const kxLinear::Vector& second);
void getVertexPrincipleDirections(TopoMeshVertex v, kxLinear::Vector& first, kxLinear::Vector& second);
void setVertexCellU(TopoMeshVertex v, float u);
float getVertexCellU(TopoMeshVertex v);
void setVertexCellV(TopoMeshVertex v, float value);
float getVertexCellV(TopoMeshVertex v);
void setVertexCellIndex(TopoMeshVertex v, int index);
int getVertexCellIndex(TopoMeshVertex v);
void setVertexPrincipleCurvatures(TopoMeshVertex v, float k1, float k2);
void getVertexPrincipleCurvatures(TopoMeshVertex v, float* k1, float* k2);
void setVertexResidual2(TopoMeshVertex v, float value);
float getVertexResidual2(TopoMeshVertex v);
void setVertexSccsMark(TopoMeshVertex v, int value);
int getVertexSccsMark(TopoMeshVertex v);
void setVertexStar(TopoMeshVertex v, Retopo::Star* star);
Retopo::Star* getVertexStar(TopoMeshVertex v);
void setVertexScalar(TopoMeshVertex v, float value);
float getVertexScalar(TopoMeshVertex v);
void setVertexVersion(TopoMeshVertex v, bool value);
bool getVertexVersion(TopoMeshVertex v);
void setVertexLocalHoleRadius(TopoMeshVertex v, float value);
float getVertexLocalHoleRadius(TopoMeshVertex v);
void setVertexResidual(TopoMeshVertex v, float value);
float getVertexResidual(TopoMeshVertex v);
void setVertexSccsValue(TopoMeshVertex v, float value);
float getVertexSccsValue(TopoMeshVertex v);
void setVertexIndex(TopoMeshVertex& v, int index);
int getVertexIndex(TopoMeshVertex& v);
void setVertexID(TopoMeshVertex v, int id);
int getVertexID(TopoMeshVertex v);
void setVertexMark(TopoMeshVertex v, bool mark);
bool getVertexMark(TopoMeshVertex v);
void setVertexSubdLevel(TopoMeshVertex v, unsigned level);
unsigned getVertexSubdLevel(TopoMeshVertex v);
void setVertexRelaxationFreedom(TopoMeshVertex v, float value);
float getVertexRelaxationFreedom(TopoMeshVertex v);
void setVertexSmoothWeight(TopoMeshVertex v, float value);
float getVertexSmoothWeight(TopoMeshVertex v);
void setVertexSingularityIndex(TopoMeshVertex v, float value);
float getVertexSingularityIndex(TopoMeshVertex v);
void setVertexIndex2(TopoMeshVertex& v, int index);
int getVertexIndex2(TopoMeshVertex& v);
void setVertexWaveLengthMaxUpperBound(TopoMeshVertex v, float value);
float getVertexWaveLengthMaxUpperBound(TopoMeshVertex v);
void setVertexAverageK1(TopoMeshVertex v, double value);
double getVertexAverageK1(TopoMeshVertex v);
void setVertexWaveLengthMinUpperBound(TopoMeshVertex v, float value);
float getVertexWaveLengthMinUpperBound(TopoMeshVertex v);
void setVertexBridgeMark(TopoMeshVertex v, bool value);
bool getVertexBridgeMark(TopoMeshVertex v);
void setVertexWaveLengthMax(TopoMeshVertex v, float value);
float getVertexWaveLengthMax(TopoMeshVertex v);
void setVertexWaveLengthMin(TopoMeshVertex v, float value);
float getVertexWaveLengthMin(TopoMeshVertex v);
void setVertexCornerMark(TopoMeshVertex v, bool value);
bool getVertexCornerMark(TopoMeshVertex v);
void setVertexSizeMax(TopoMeshVertex v, float value);
float getVertexSizeMax(TopoMeshVertex v);
void setVertexSizeMin(TopoMeshVertex v, float value);
float getVertexSizeMin(TopoMeshVertex v);

// ---- edge (setters write the twin too) ----
void setEdgePrincipleDirections(TopoMeshEdge e, double x1, double y1, double z1, double x2, double y2, double z2);
void getEdgePrincipleDirections(TopoMeshEdge e, double* x1, double* y1, double* z1, double* x2, double* y2, double* z2);
void setEdgePrincipleDirections(TopoMeshEdge e, const kxLinear::Vector& first, const kxLinear::Vector& second);
void getEdgePrincipleDirections(TopoMeshEdge e, kxLinear::Vector& first, kxLinear::Vector& second);
void setEdgeWeight(TopoMeshEdge e, double value);
double getEdgeWeight(TopoMeshEdge e);
void setEdgeCenterVertex(TopoMeshEdge e, kxGeom::VertexRec* vertex);
kxGeom::VertexRec* getEdgeCenterVertex(TopoMeshEdge e);
void setEdgeSizes(TopoMeshEdge e, double first, double second);
void getEdgeSizes(TopoMeshEdge e, double* first, double* second);
void setEdgeID(TopoMeshEdge e, int id);
int getEdgeID(TopoMeshEdge e);
void setEdgeMark(TopoMeshEdge e, bool mark);
// Clears the mark of every half-edge of the mesh: setEdgeMark(e, false) for each, one write each.
void clearEdgeMarks(kxGeom::TopoMesh& mesh);
bool getEdgeMark(TopoMeshEdge e);
void setEdgeLength(TopoMeshEdge e, double value);
double getEdgeLength(TopoMeshEdge e);
void setEdgeIndex(TopoMeshEdge e, int index);
int getEdgeIndex(TopoMeshEdge e);
void setEdgeFeatureMark(TopoMeshEdge e, int mark);
int getEdgeFeatureMark(TopoMeshEdge e);
void setEdgeOriginMultiEdgeInfo(TopoMeshEdge e, void* info);
void* getEdgeOriginMultiEdgeInfo(TopoMeshEdge e);
void setEdgeScalar(TopoMeshEdge e, float value);
float getEdgeScalar(TopoMeshEdge e);
void setEdgeSplitLevel(TopoMeshEdge e, int level);
int getEdgeSplitLevel(TopoMeshEdge e);
void setEdgeVersion(TopoMeshEdge e, bool value);
bool getEdgeVersion(TopoMeshEdge e);

// ---- face ----
void setFaceGradient(TopoMeshFace f, const kxLinear::Vector& g);
kxLinear::Vector getFaceGradient(TopoMeshFace f);
void setFaceIndex(TopoMeshFace f, int index);
int getFaceIndex(TopoMeshFace f);
void setFaceNormal(TopoMeshFace f, const kxLinear::Normal& n);
kxLinear::Normal getFaceNormal(TopoMeshFace f);
void setFaceCurvCalced(TopoMeshFace f, bool value);
bool getFaceCurvCalced(TopoMeshFace f);
void setFaceID(TopoMeshFace f, int id);
int getFaceID(TopoMeshFace f);
void setFaceMark(TopoMeshFace f, bool mark);
bool getFaceMark(TopoMeshFace f);
void setFaceSubdLevel(TopoMeshFace f, int level);
int getFaceSubdLevel(TopoMeshFace f);
void setFaceSide(TopoMeshFace f, int side);
int getFaceSide(TopoMeshFace f);
