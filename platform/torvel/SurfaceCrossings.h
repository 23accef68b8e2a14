#pragma once
// Keeps a move of a mesh's vertices from making its surface cross itself: the triangles around
// the moved vertices are tested, with exact predicates, against every triangle near them.

#include "platform/torvel/BrushOps.h"

#include <utility>
#include <vector>

namespace qlx {

class CrossingGuard {
public:
    // A moved vertex and where it was before the move.
    typedef std::pair<IMesh::VertexID, Wm4::Vector3f> Start;

    // The mesh holds the listed vertices where a move put them, the index every other triangle
    // where it is. Of each vertex's move from its start, the largest common share among 1, 1/2,
    // 1/4, ... (down to 2^-halvings) at which no triangle around a moved vertex crosses, touches
    // or comes within `gap` of a triangle it kept clear of at the start, nor becomes degenerate;
    // the vertices are left there and the share returned (0: all back at their starts). Meeting
    // as the surface's own seams do (a shared edge or corner) is no crossing; folding flat, or
    // within the gap of flat, over a shared edge is.
    static float LimitMove(VFTriangleMesh& mesh, const TriangleOctree& index, const std::vector<Start>& starts,
                           float gap = 0, int halvings = 6);
};

} // namespace qlx
