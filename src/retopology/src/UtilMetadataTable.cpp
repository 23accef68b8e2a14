#include "retopology/include/UtilMetadata.h"

// Generated from the slot table; see the header for the meaning of each slot.

void setVertexCellU(TopoMeshVertex v, float value) { v.data(2) = kxGeom::BlindData(value); }
float getVertexCellU(TopoMeshVertex v) { return v.data(2).as<float>(); }
void setVertexCellV(TopoMeshVertex v, float value) { v.data(3) = kxGeom::BlindData(value); }
float getVertexCellV(TopoMeshVertex v) { return v.data(3).as<float>(); }
void setVertexCellIndex(TopoMeshVertex v, int value) { v.data(4) = kxGeom::BlindData(value); }
int getVertexCellIndex(TopoMeshVertex v) { return v.data(4).as<int>(); }
void setVertexResidual2(TopoMeshVertex v, float value) { v.data(6) = kxGeom::BlindData(value); }
float getVertexResidual2(TopoMeshVertex v) { return v.data(6).as<float>(); }
void setVertexSccsMark(TopoMeshVertex v, int value) { v.data(6) = kxGeom::BlindData(value); }
int getVertexSccsMark(TopoMeshVertex v) { return v.data(6).as<int>(); }
void setVertexScalar(TopoMeshVertex v, float value) { v.data(7) = kxGeom::BlindData(value); }
float getVertexScalar(TopoMeshVertex v) { return v.data(7).as<float>(); }
void setVertexVersion(TopoMeshVertex v, bool value) { v.data(8) = kxGeom::BlindData(value); }
bool getVertexVersion(TopoMeshVertex v) { return v.data(8).as<bool>(); }
void setVertexLocalHoleRadius(TopoMeshVertex v, float value) { v.data(8) = kxGeom::BlindData(value); }
float getVertexLocalHoleRadius(TopoMeshVertex v) { return v.data(8).as<float>(); }
void setVertexResidual(TopoMeshVertex v, float value) { v.data(8) = kxGeom::BlindData(value); }
float getVertexResidual(TopoMeshVertex v) { return v.data(8).as<float>(); }
void setVertexSccsValue(TopoMeshVertex v, float value) { v.data(8) = kxGeom::BlindData(value); }
float getVertexSccsValue(TopoMeshVertex v) { return v.data(8).as<float>(); }
void setVertexID(TopoMeshVertex v, int value) { v.data(9) = kxGeom::BlindData(value); }
int getVertexID(TopoMeshVertex v) { return v.data(9).as<int>(); }
void setVertexMark(TopoMeshVertex v, bool value) { v.data(11) = kxGeom::BlindData(value); }
bool getVertexMark(TopoMeshVertex v) { return v.data(11).as<bool>(); }
void setVertexSubdLevel(TopoMeshVertex v, unsigned value) { v.data(12) = kxGeom::BlindData(value); }
unsigned getVertexSubdLevel(TopoMeshVertex v) { return v.data(12).as<unsigned>(); }
void setVertexRelaxationFreedom(TopoMeshVertex v, float value) { v.data(12) = kxGeom::BlindData(value); }
float getVertexRelaxationFreedom(TopoMeshVertex v) { return v.data(12).as<float>(); }
void setVertexSmoothWeight(TopoMeshVertex v, float value) { v.data(12) = kxGeom::BlindData(value); }
float getVertexSmoothWeight(TopoMeshVertex v) { return v.data(12).as<float>(); }
void setVertexSingularityIndex(TopoMeshVertex v, float value) { v.data(12) = kxGeom::BlindData(value); }
float getVertexSingularityIndex(TopoMeshVertex v) { return v.data(12).as<float>(); }
void setVertexWaveLengthMaxUpperBound(TopoMeshVertex v, float value) { v.data(13) = kxGeom::BlindData(value); }
float getVertexWaveLengthMaxUpperBound(TopoMeshVertex v) { return v.data(13).as<float>(); }
void setVertexAverageK1(TopoMeshVertex v, double value) { v.data(14) = kxGeom::BlindData(value); }
double getVertexAverageK1(TopoMeshVertex v) { return v.data(14).as<double>(); }
void setVertexWaveLengthMinUpperBound(TopoMeshVertex v, float value) { v.data(14) = kxGeom::BlindData(value); }
float getVertexWaveLengthMinUpperBound(TopoMeshVertex v) { return v.data(14).as<float>(); }
void setVertexBridgeMark(TopoMeshVertex v, bool value) { v.data(14) = kxGeom::BlindData(value); }
bool getVertexBridgeMark(TopoMeshVertex v) { return v.data(14).as<bool>(); }
void setVertexWaveLengthMax(TopoMeshVertex v, float value) { v.data(15) = kxGeom::BlindData(value); }
float getVertexWaveLengthMax(TopoMeshVertex v) { return v.data(15).as<float>(); }
void setVertexWaveLengthMin(TopoMeshVertex v, float value) { v.data(16) = kxGeom::BlindData(value); }
float getVertexWaveLengthMin(TopoMeshVertex v) { return v.data(16).as<float>(); }
void setVertexCornerMark(TopoMeshVertex v, bool value) { v.data(17) = kxGeom::BlindData(value); }
bool getVertexCornerMark(TopoMeshVertex v) { return v.data(17).as<bool>(); }
void setVertexSizeMax(TopoMeshVertex v, float value) { v.data(18) = kxGeom::BlindData(value); }
float getVertexSizeMax(TopoMeshVertex v) { return v.data(18).as<float>(); }
void setVertexSizeMin(TopoMeshVertex v, float value) { v.data(19) = kxGeom::BlindData(value); }
float getVertexSizeMin(TopoMeshVertex v) { return v.data(19).as<float>(); }
void setEdgeWeight(TopoMeshEdge e, double value)
{
    e.data(0) = kxGeom::BlindData(value);
    if (!e.twin().isNull()) e.twin().data(0) = kxGeom::BlindData(value);
}
double getEdgeWeight(TopoMeshEdge e) { return e.data(0).as<double>(); }
void setEdgeID(TopoMeshEdge e, int value)
{
    e.data(8) = kxGeom::BlindData(value);
    if (!e.twin().isNull()) e.twin().data(8) = kxGeom::BlindData(value);
}
int getEdgeID(TopoMeshEdge e) { return e.data(8).as<int>(); }
void setEdgeMark(TopoMeshEdge e, bool value)
{
    e.data(9) = kxGeom::BlindData(value);
    if (!e.twin().isNull()) e.twin().data(9) = kxGeom::BlindData(value);
}
bool getEdgeMark(TopoMeshEdge e) { return e.data(9).as<bool>(); }
void clearEdgeMarks(kxGeom::TopoMesh& mesh)
{
    // Every twin is in the list too, so each half-edge clears its own slot only.
    for (TopoMeshEdge e = mesh.firstEdge(); !e.isNull(); e = e.next()) e.data(9) = kxGeom::BlindData(false);
}
void setEdgeLength(TopoMeshEdge e, double value)
{
    e.data(10) = kxGeom::BlindData(value);
    if (!e.twin().isNull()) e.twin().data(10) = kxGeom::BlindData(value);
}
double getEdgeLength(TopoMeshEdge e) { return e.data(10).as<double>(); }
void setEdgeIndex(TopoMeshEdge e, int value)
{
    e.data(10) = kxGeom::BlindData(value);
    if (!e.twin().isNull()) e.twin().data(10) = kxGeom::BlindData(value);
}
int getEdgeIndex(TopoMeshEdge e) { return e.data(10).as<int>(); }
void setEdgeFeatureMark(TopoMeshEdge e, int value)
{
    e.data(11) = kxGeom::BlindData(value);
    if (!e.twin().isNull()) e.twin().data(11) = kxGeom::BlindData(value);
}
int getEdgeFeatureMark(TopoMeshEdge e) { return e.data(11).as<int>(); }
void setEdgeScalar(TopoMeshEdge e, float value)
{
    e.data(13) = kxGeom::BlindData(value);
    if (!e.twin().isNull()) e.twin().data(13) = kxGeom::BlindData(value);
}
float getEdgeScalar(TopoMeshEdge e) { return e.data(13).as<float>(); }
void setEdgeSplitLevel(TopoMeshEdge e, int value)
{
    e.data(14) = kxGeom::BlindData(value);
    if (!e.twin().isNull()) e.twin().data(14) = kxGeom::BlindData(value);
}
int getEdgeSplitLevel(TopoMeshEdge e) { return e.data(14).as<int>(); }
void setEdgeVersion(TopoMeshEdge e, bool value)
{
    e.data(15) = kxGeom::BlindData(value);
    if (!e.twin().isNull()) e.twin().data(15) = kxGeom::BlindData(value);
}
bool getEdgeVersion(TopoMeshEdge e) { return e.data(15).as<bool>(); }
void setFaceIndex(TopoMeshFace f, int value) { f.data(3) = kxGeom::BlindData(value); }
int getFaceIndex(TopoMeshFace f) { return f.data(3).as<int>(); }
void setFaceCurvCalced(TopoMeshFace f, bool value) { f.data(7) = kxGeom::BlindData(value); }
bool getFaceCurvCalced(TopoMeshFace f) { return f.data(7).as<bool>(); }
void setFaceID(TopoMeshFace f, int value) { f.data(8) = kxGeom::BlindData(value); }
int getFaceID(TopoMeshFace f) { return f.data(8).as<int>(); }
void setFaceMark(TopoMeshFace f, bool value) { f.data(9) = kxGeom::BlindData(value); }
bool getFaceMark(TopoMeshFace f) { return f.data(9).as<bool>(); }
void setFaceSubdLevel(TopoMeshFace f, int value) { f.data(10) = kxGeom::BlindData(value); }
int getFaceSubdLevel(TopoMeshFace f) { return f.data(10).as<int>(); }
void setFaceSide(TopoMeshFace f, int value) { f.data(11) = kxGeom::BlindData(value); }
int getFaceSide(TopoMeshFace f) { return f.data(11).as<int>(); }
