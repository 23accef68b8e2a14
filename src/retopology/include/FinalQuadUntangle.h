#pragma once
// Moves corners of concave or folded quads of the final mesh along the working mesh's surface
// until their quads are convex, or no move helps.
#include "platform/kxgeom/TopoMesh.h"

namespace Retopo {

// Signed sine of the quad's smallest corner angle about its own normal: above 0 for a convex
// quad, at most 0 for a concave, folded or degenerate one.
double quadCornerQuality(const kxLinear::Point& a, const kxLinear::Point& b, const kxLinear::Point& c, const kxLinear::Point& d);

// positions: one per final vertex, moved in place; anchors: the working-mesh vertex each final
// vertex sits on (null leaves it where it is); faces: four corner indices each. Vertices on the
// quads' boundary, and those anchored on a feature edge or the working mesh's boundary, stay.
// Returns the number of quads left concave or folded.
int untangleFinalQuads(kx::vector<kxLinear::Point>& positions, const kx::vector<kxGeom::TopoMeshVertex>& anchors,
                       const kx::vector<kx::vector<int>>& faces);

} // namespace Retopo
