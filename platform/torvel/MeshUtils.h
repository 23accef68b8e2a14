#pragma once

#include "platform/torvel/VFTriangleMesh.h"

#include <set>
#include <vector>

namespace qlx {

// One boundary loop of a triangle region: its vertices in the winding of the region's
// triangles (first vertex not repeated), and whether the walk failed to close (bOpen; a broken
// chain at a non-manifold edge), in which case the vertices are the chain as far as it went.
struct BoundaryLoopExt {
    std::vector<IMesh::VertexID> vVertices;
    std::vector<IMesh::EdgeID> vEdges;
    bool bOpen = false;
};

class MeshUtils {
public:
    // The boundary of a triangle set: edges of its valid triangles that lie on the mesh border
    // or between a triangle of the set and one outside it. Loops are found in ascending order of
    // their first edge; at a vertex where the boundary touches itself the walk takes the first
    // unused edge, so such a vertex occurs twice. Returns the number of loops.
    static unsigned int FindROIBoundaryLoops(const VFTriangleMesh& mesh, const std::set<unsigned int>& triangles,
                                             std::vector<BoundaryLoopExt>& loops);
};

} // namespace qlx
