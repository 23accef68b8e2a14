#pragma once
// Direction constraints, constraint weights and size limits from the feature curves and
// the boundary of the working mesh; corners of the feature network.
#include "platform/kxgeom/TopoMesh.h"

namespace Retopo {
struct Parameters;
}

void BuildFeatureDirectionConstraint(kxGeom::TopoMesh* mesh, float characteristicLength, float diagonal,
                                     Retopo::Parameters* params, kx::vector<kxLinear::Vector>& directionConstraints,
                                     kx::vector<float>& constraintWeights, kx::vector<float>& sizeConstraints);
void CollectFeatureVectorsAlongDirection(kxGeom::TopoMesh* mesh, Retopo::Parameters* params, kxGeom::TopoMeshVertex start,
                                         kxGeom::TopoMeshVertex first, kx::vector<kxLinear::Vector>& out);
bool IsVertexOnCenterLine(kxGeom::TopoMeshVertex v);
