#pragma once
// CGAL's isotropic remeshing of a triangle mesh, the baseline of the remeshing and layout
// benchmarks, compiled once for both.
#include <array>
#include <memory>
#include <vector>

namespace CgalRemesh {

class RemeshMesh {
public:
    RemeshMesh(const std::vector<std::array<double, 3>>& points, const std::vector<std::array<int, 3>>& triangles);
    ~RemeshMesh();
    RemeshMesh(const RemeshMesh&) = delete;
    RemeshMesh& operator=(const RemeshMesh&) = delete;

    // Adds the edges' constraint flags, all clear, then sets those of the edges whose end points
    // satisfy `constrained`, when given.
    void addEdgeConstraints(bool (*constrained)(const double* a, const double* b) = nullptr);
    // One pass to the target length, the constrained edges kept (addEdgeConstraints first).
    void remeshOnceKeepingConstraints(double length);
    // The library's defaults: every face, no constraints.
    void remesh(double length);

    // Share of the edges with a length in [low, high].
    double shareOfEdgesWithin(double low, double high) const;
    // Share of the interior vertices with six neighbours.
    double shareOfInteriorValenceSix() const;

private:
    struct Mesh;
    std::unique_ptr<Mesh> m_mesh;
};

} // namespace CgalRemesh
