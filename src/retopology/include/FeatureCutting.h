#pragma once
// The feature-cutting phase: user curves are laid along edges of the working mesh,
// which carry each curve's feature mark afterwards.
#include "retopology/include/State.h"
#include "retopology/include/Tess/FeatureLineMeshOperation.h"

namespace cc {

typedef kx::list<TopoPoint*> CurvePoints;

void cutMeshUsingCurves(TopoMesh* mesh, kx::list<CurvePoints>& curves, kx::vector<bool>& closed, kx::vector<int>& marks,
                        CCParameter param, kx::list<TopoMeshEdge>& edges);
void detectIsolatedCurves(const TopoMesh& mesh, kx::list<CurvePoints>& curves, kx::vector<bool>& isolated);
void findCrossFaces(kx::list<CurvePoints>& curves, kx::vector<TopoMeshFace>& touched,
                    kx::vector<kx::vector<CurvePoints*>>& touchedCurves, kx::vector<TopoMeshFace>& crossing,
                    kx::vector<kx::vector<CurvePoints*>>& crossingCurves);
void trimCurves(TopoMesh& mesh, kx::list<CurvePoints>& curves, kx::vector<TopoMeshFace>& crossing,
                kx::vector<kx::vector<CurvePoints*>>& crossingCurves, kx::vector<bool>& closed, kx::vector<int>& marks,
                CCParameter param, kx::list<TopoMeshEdge>& edges);
// Every curve treated as crossed: crossing faces, then trimming.
void cutMeshAlongCrossedCurves(TopoMesh* mesh, kx::list<CurvePoints>& curves, kx::vector<bool>& closed,
                               kx::vector<int>& marks, CCParameter param, kx::list<TopoMeshEdge>& edges);
// Each curve's list, and per curve the crossing faces its face points touch, each once,
// in order of first touch.
void findCrossFacesAlongCurves(kx::list<CurvePoints>& curves, kx::vector<TopoMeshFace>& crossing,
                               kx::vector<kx::vector<CurvePoints*>>& crossingCurves, kx::vector<CurvePoints*>& curvePointers,
                               kx::vector<kx::vector<TopoMeshFace>>& facesPerCurve);
// True when every curve listed for a crossing face is one of curvePointers and its
// face list holds that face; logs the first that is not.
bool validateTheseArrays(const kx::vector<TopoMeshFace>& crossing, const kx::vector<kx::vector<CurvePoints*>>& crossingCurves,
                         const kx::vector<CurvePoints*>& curvePointers,
                         const kx::vector<kx::vector<TopoMeshFace>>& facesPerCurve);
// Lists the face points followed by a face point on a face with no corner in common;
// true when there is none.
bool checkContinuity(CurvePoints& curve, CurvePoints& gaps);
// Bridges gaps between consecutive edges of a chain.
void fixDisconnectedEdges(TopoMesh& mesh, kx::list<TopoMeshEdge>& chain);
// The edge from a to b, or a new one across a face they share; none otherwise.
TopoMeshEdge connectedEdgeIn1(TopoMesh& mesh, TopoMeshVertex a, TopoMeshVertex b);
kx::vector<TopoMeshEdge> connectedEdgesIn2(TopoMesh& mesh, TopoMeshVertex a, TopoMeshVertex b);
// A vertex at p inside face joined to both ends of e, sizes averaged from them.
TopoMeshVertex subdivideFace(TopoMesh* mesh, TopoMeshFace face, TopoMeshEdge e, kxLinear::Point p);
// Cuts a triangle along the chord P Q; returns the edge between the two new vertices.
TopoMeshEdge scoreOneFaceAlongIsolatedCurve(TopoMesh& mesh, TopoMeshFace face, kxLinear::Point P, kxLinear::Point Q);
TopoMeshEdge scoreOneFaceAlongIsolatedCurve(TopoMesh* mesh, kx::vector<TopoPoint>& points, bool closed, double length);
template <typename Iterator>
Iterator iteratorNext(Iterator it, int count)
{
    for (int k = 0; k < count; ++k) ++it;
    return it;
}

// The vertex two edges share, or none.
TopoMeshVertex adjacent(TopoMeshEdge a, TopoMeshEdge b);
int kxVectorContains(const kx::vector<TopoMeshFace>& faces, const TopoMeshFace& f);
bool isKxVectorContains(const kx::vector<TopoMeshFace>& faces, const TopoMeshFace& f);

} // namespace cc

void FeatureCutMesh(kxGeom::TopoMesh* mesh, const kx::vector<kx::vector<Retopo::State::FeatureCurvePoint>>& curves,
                    const kx::vector<bool>& closed, const kx::vector<int>& marks, float diagonal,
                    Retopo::Parameters* parameters, Retopo::State::CurveInformationType type);
