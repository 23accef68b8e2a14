#pragma once

// Faces put into a half-edge mesh all at once, with the connectivity the library's face-by-face
// insertion gives them: the same edges in the same order and direction, the same links, the same
// half-edge of each face and vertex.

#include "topology/OpenMeshUtility.h"

#include <cstdint>
#include <vector>

namespace Zenthor {
namespace Topology {

// The faces of a read, each a run of corners: `sizes` holds each face's count of corners (empty:
// every face is a triangle). A corner is a vertex index as the library's handles take it.
struct FaceCorners {
    std::vector<std::int32_t> corners;
    std::vector<std::uint32_t> sizes;

    std::size_t faces() const { return sizes.empty() ? corners.size() / 3 : sizes.size(); }
};

// Adds `faces` to `mesh`, which holds its vertices and no edge or face yet, as the importer adds
// them one after another: a face of fewer than three corners, of a corner that names no vertex or
// of one vertex twice is left out, a polygon is fanned from its first corner. False, with the
// mesh as it was, when the insertion would refuse a face (an edge taken twice in one direction, a
// corner where the faces around it cannot be joined): the importer then has to copy vertices for
// it, which it alone does.
bool addFacesAtOnce(OpenMeshUtility::Mesh& mesh, const FaceCorners& faces);

} // namespace Topology
} // namespace Zenthor
