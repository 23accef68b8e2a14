#pragma once
// One-sided distance from points sampled on a quad mesh to the input triangles, by two judges:
// open3d's RaycastingScene (a child python3) and CGAL's AABB tree.
#include <string>
#include <vector>

#include "QuadMeshChecks.h"

namespace quadcheck {

struct Distances {
    double mean = -1, max = -1; // negative when the judge could not run
    bool valid() const { return max >= 0; }
};

// Points on the bilinear patches of the quads: the corners and a 4 x 4 grid inside each.
std::vector<Point> samplesOnQuads(const QuadMesh& m);

// open3d through /usr/bin/python3; `name` keeps the temporary files of parallel cases apart.
Distances open3dDistances(const std::vector<Point>& points, const testmesh::Mesh& input, const std::string& name);

// Closest points on the input's non-degenerate triangles; a non-finite point is infinitely far.
Distances cgalDistances(const std::vector<Point>& points, const testmesh::Mesh& input);

// Both judges must run (open3d through mwtest::NoteMissingJudge), each must find the mean within
// `meanBound` and the max within `maxBound` of the input's diagonal, and they must agree.
void expectCloseToInput(const QuadMesh& m, const testmesh::Mesh& input, const std::string& name, double meanBound = 0.005,
                        double maxBound = 0.02);

} // namespace quadcheck
