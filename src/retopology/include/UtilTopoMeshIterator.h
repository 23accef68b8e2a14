#pragma once
// Feature edges and curves, one-ring and n-ring neighbourhoods of the working mesh.
#include "platform/kxgeom/TopoMesh.h"

using kxGeom::TopoMeshEdge;
using kxGeom::TopoMeshFace;
using kxGeom::TopoMeshVertex;

class CurveSegment {
public:
    bool m_startsAtCross = false;
    bool m_endsAtCross = false;
    bool m_closed = false;
    TopoMeshEdge m_startEdge;
    kx::vector<TopoMeshEdge> m_edges;
    kx::vector<TopoMeshVertex> m_vertices;
    double m_length = 0;

    // Walks the feature curve through the start edge; marks the edges it walks.
    bool collectSegment();
};

void getOneRing(TopoMeshVertex v, kx::vector<TopoMeshVertex>& vs, kx::vector<TopoMeshEdge>& es);
void getOneRingFaces(TopoMeshVertex v, kx::vector<TopoMeshFace>& fs, kx::vector<TopoMeshEdge>& es);
// Uses and leaves the marks set; the caller clears them.
void getOneRing(TopoMeshVertex v, kx::vector<TopoMeshVertex>& vs, kx::vector<TopoMeshEdge>& es, kx::vector<TopoMeshFace>& fs);
void getNRings(TopoMeshVertex v, int n, kx::vector<TopoMeshVertex>& vs, kx::vector<TopoMeshEdge>& es, kx::vector<TopoMeshFace>& fs);
void getRegionInRadius(TopoMeshVertex v, float r, kx::vector<TopoMeshVertex>& vs, kx::vector<TopoMeshEdge>& es,
                       kx::vector<TopoMeshFace>& fs);
TopoMeshEdge getEdge(TopoMeshVertex a, TopoMeshVertex b);

bool IsFeature(TopoMeshEdge e);
bool IsFeature(TopoMeshVertex v);
bool IsFeatureCross(TopoMeshVertex v);
bool IsFeatureCross(TopoMeshVertex v, TopoMeshEdge e, kx::vector<TopoMeshEdge>& others);
bool HasFeatureEdge(kxGeom::TopoMesh* mesh);
bool GetCurveSegments(kxGeom::TopoMesh* mesh, kx::vector<CurveSegment>& out);
