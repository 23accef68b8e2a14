#pragma once
// Singularity indices of the cross field, with clusters of same-sign singular vertices
// thinned out.
#include "platform/kxgeom/TopoMesh.h"

namespace Retopo {
struct Parameters;
}

void SingularitiesProcessing(kxGeom::TopoMesh* mesh, Retopo::Parameters* parameters);
void RemoveSomeSingularityVertices(kxGeom::TopoMesh* mesh);
bool isFaceHasThreeSingularityVertices(kxGeom::TopoMeshFace face);
