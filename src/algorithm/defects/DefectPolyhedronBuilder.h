// Builds the defect-detection polyhedron from an indexed triangle list of one cell.
#pragma once

#include "algorithm/defects/DefectPolyhedron.h"

#include <vector>

namespace ReMesh {

// Appends the vertices (x, y, z triples) and triangles (three vertex indices each) to the
// polyhedron; every element records `address` (may be null) and its position in the input.
// Triangles the half-edge structure cannot hold (repeated corners, a third face on an edge,
// a second fan at a vertex) are skipped. Returns false when the input indices are invalid.
bool BuildDefectPolyhedron(Polyhedron& polyhedron, const std::vector<double>& xyz, const std::vector<int>& triangles,
                           const Zenthor::Objects::OctreeNodeAddress* address);

} // namespace ReMesh
