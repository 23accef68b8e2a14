#pragma once
// The topology of a triangle mesh's pieces, and handles of a surface that its points do not bear.

#include <array>
#include <cstddef>
#include <vector>

#include "engines/DenseStereo.h"
#include "engines/SurfaceFromPoints.h"

namespace LocalEngines {

// One piece of a mesh: faces joined over shared edges, once its vertices are joined by their
// places. Vertices where separate fans of faces meet count once per fan. The genus is that of
// the closed surface the piece makes with its boundary loops filled; it means little where
// edges have more than two faces (`branching`).
struct PieceTopology
{
    std::size_t faces = 0;
    std::size_t vertices = 0;
    std::size_t edges = 0;
    std::size_t boundaryLoops = 0;
    std::size_t branching = 0; // edges with more than two faces
    long euler = 0;            // vertices - edges + faces
    long genus = 0;            // (2 - euler - boundary loops) / 2
    bool closed() const { return boundaryLoops == 0 && branching == 0; }
};

// The pieces, in the order of their first faces; faces without area or with a corner out of
// range are left out.
std::vector<PieceTopology> MeshTopology(const std::vector<std::array<double, 3>>& vertices,
                                        const std::vector<std::array<std::size_t, 3>>& faces);

// Cuts the handles of the mesh that run through faces without a point of `points` within `reach`
// facing within 60 degrees of their way (either side): each stretch of such faces whose removal
// lowers the genus of its piece goes, and the loops left are closed by fans about their centres.
// Pieces of genus 0 are left as they are. The number of handles cut.
std::size_t CutUnsupportedHandles(const std::vector<OrientedPoint>& points, double reach, SurfaceMesh& mesh);

} // namespace LocalEngines
