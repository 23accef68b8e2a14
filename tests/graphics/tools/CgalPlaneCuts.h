#pragma once
// CGAL's plane clip and split of a triangle mesh, compiled once (optimised) for the slice tests
// that judge by the clip and the plane-cut benchmark that compares with the split.
#include <array>
#include <cstddef>
#include <memory>
#include <vector>

namespace CgalPlaneCuts {

// Volume of the closed triangle soup's part on the negative side of a*x + b*y + c*z + d = 0,
// by CGAL's clip of the closed mesh.
double clippedVolume(const std::vector<float>& xyz, const std::vector<std::array<unsigned, 3>>& faces, double a,
                     double b, double c, double d);

// A CGAL surface mesh split along planes, each split a call of its own.
class SplitMesh {
public:
    SplitMesh(const std::vector<std::array<double, 3>>& points, const std::vector<std::array<int, 3>>& triangles);
    ~SplitMesh();
    SplitMesh(const SplitMesh&) = delete;
    SplitMesh& operator=(const SplitMesh&) = delete;

    // Splits the mesh along a*x + b*y + c*z + d = 0.
    void split(double a, double b, double c, double d);
    std::size_t numberOfFaces() const;

private:
    struct Mesh;
    std::unique_ptr<Mesh> m_mesh;
};

} // namespace CgalPlaneCuts
