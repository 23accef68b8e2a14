#pragma once
// Moves the direction field and the wave lengths between vertices and edges.
#include "platform/kxgeom/TopoMesh.h"

void populateDirectionFieldToEdge(kxGeom::TopoMesh* mesh, int order);
void projectToEdgeNormal(kxLinear::Normal& a, kxLinear::Normal& b, kxLinear::Normal& n);
void populateWaveLengthsToEdge(kxGeom::TopoMesh* mesh);
void polulateWaveLengthsToEdge(kxGeom::TopoMeshEdge e);
void populateWaveLengthsToVertex(kxGeom::TopoMesh* mesh);
