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
// The vertex two edges share, or none.
TopoMeshVertex adjacent(TopoMeshEdge a, TopoMeshEdge b);
int kxVectorContains(const kx::vector<TopoMeshFace>& faces, const TopoMeshFace& f);
bool isKxVectorContains(const kx::vector<TopoMeshFace>& faces, const TopoMeshFace& f);

} // namespace cc

void FeatureCutMesh(kxGeom::TopoMesh* mesh, const kx::vector<kx::vector<Retopo::State::FeatureCurvePoint>>& curves,
                    const kx::vector<bool>& closed, const kx::vector<int>& marks, float diagonal,
                    Retopo::Parameters* parameters, Retopo::State::CurveInformationType type);
