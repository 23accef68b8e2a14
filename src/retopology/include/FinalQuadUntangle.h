#pragma once
// Moves corners of concave or folded quads of the final mesh along the working mesh's surface
// until their quads are convex, or no move helps.
#include <unordered_map>
#include <vector>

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

// The smoothed surface a layout was made on: each working-mesh vertex's place there and its unit
// normal (zero where its faces have no area).
struct LayoutSurface {
    std::unordered_map<kxGeom::TopoMeshVertex, int> index;
    std::vector<kxLinear::Point> points;
    std::vector<kxLinear::Vector> normals;

    bool empty() const { return points.empty(); }
    // The mesh's present positions and area-weighted vertex normals.
    static LayoutSurface of(kxGeom::TopoMesh* mesh);
};

// How far the quad (a, b, c, d) is from folded, judged against the layout surface's normal n at
// it (unit, facing as the quad's winding does): the smallest cosine between n and the normals of
// the four corner triangles, and between the triangles of each split along a diagonal. Above 0
// for a quad that lies along the surface; -1 for a degenerate one.
double quadFoldScore(const kxLinear::Point& a, const kxLinear::Point& b, const kxLinear::Point& c, const kxLinear::Point& d,
                     const kxLinear::Vector& n);

// Corners of quads folded against the layout surface (or against a neighbour across an edge)
// move to places on the working mesh's faces near them (whose corners lie on the surface the
// quad corners lie on), judged by the layout surface: a corner moves only while a quad around it
// is folded, by at most its farthest quad edge (up to the mean one), to the nearest place that
// unfolds its quads, or else to the one that leaves the fewest and least folded. Corners that
// untangleFinalQuads keeps stay, and so do those where the input lies to one side of the layout
// surface only (a crease the smoothing rounded, not noise). Returns the number of quads left
// folded.
int unfoldFinalQuads(kx::vector<kxLinear::Point>& positions, const kx::vector<kxGeom::TopoMeshVertex>& anchors,
                     const kx::vector<kx::vector<int>>& faces, const LayoutSurface& layout);

} // namespace Retopo
