// Small indexed meshes with known defects, built into the defect-detection polyhedron.
#pragma once

#include "algorithm/defects/DefectPolyhedronBuilder.h"
#include "objects/Defect.h"

#include <cmath>
#include <functional>
#include <set>
#include <vector>

namespace DefectFixtures {

struct IndexedMesh {
    std::vector<double> xyz;
    std::vector<int> tris;
    int AddVertex(double x, double y, double z)
    {
        xyz.insert(xyz.end(), {x, y, z});
        return static_cast<int>(xyz.size() / 3 - 1);
    }
    void AddTriangle(int a, int b, int c) { tris.insert(tris.end(), {a, b, c}); }
    int TriangleCount() const { return static_cast<int>(tris.size() / 3); }
};

// n x n vertices on a surface given by place(i, j) -> (x, y, z); quad (i, j) is split into the
// triangles (i,j)(i+1,j)(i+1,j+1) and (i,j)(i+1,j+1)(i,j+1) unless skip(i, j) holds.
inline IndexedMesh Grid(int n, const std::function<void(int, int, double&, double&, double&)>& place,
                        const std::function<bool(int, int)>& skip = {})
{
    IndexedMesh m;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            double x, y, z;
            place(i, j, x, y, z);
            m.AddVertex(x, y, z);
        }
    }
    for (int j = 0; j + 1 < n; ++j) {
        for (int i = 0; i + 1 < n; ++i) {
            if (skip && skip(i, j)) {
                continue;
            }
            const int a = j * n + i, b = a + 1, c = a + n + 1, d = a + n;
            m.AddTriangle(a, b, c);
            m.AddTriangle(a, c, d);
        }
    }
    return m;
}

inline IndexedMesh FlatGrid(int n, const std::function<bool(int, int)>& skip = {})
{
    return Grid(n, [](int i, int j, double& x, double& y, double& z) {
        x = i;
        y = j;
        z = 0;
    }, skip);
}

// Closed torus with a square cross-section: `ring` segments around z, `side` segments along each
// side of the square (radius 5 to 7, height 2).
inline IndexedMesh SquareTorus(int ring, int side)
{
    IndexedMesh m;
    const int perSection = 4 * side;
    auto sectionPoint = [&](int k, double& r, double& z) {
        const int s = k / side;
        const double t = static_cast<double>(k % side) / side;
        const double corners[5][2] = {{5, 0}, {7, 0}, {7, 2}, {5, 2}, {5, 0}};
        r = corners[s][0] + (corners[s + 1][0] - corners[s][0]) * t;
        z = corners[s][1] + (corners[s + 1][1] - corners[s][1]) * t;
    };
    for (int a = 0; a < ring; ++a) {
        const double phi = 2.0 * M_PI * a / ring;
        for (int k = 0; k < perSection; ++k) {
            double r, z;
            sectionPoint(k, r, z);
            m.AddVertex(r * std::cos(phi), r * std::sin(phi), z);
        }
    }
    for (int a = 0; a < ring; ++a) {
        const int a1 = (a + 1) % ring;
        for (int k = 0; k < perSection; ++k) {
            const int k1 = (k + 1) % perSection;
            const int p = a * perSection + k, q = a * perSection + k1;
            const int r = a1 * perSection + k1, s = a1 * perSection + k;
            m.AddTriangle(p, s, r);
            m.AddTriangle(p, r, q);
        }
    }
    return m;
}

inline std::set<unsigned> FaceIndices(const Zenthor::Objects::Defect& d)
{
    std::set<unsigned> out;
    for (const auto& f : d.faces) {
        out.insert(f.index);
    }
    return out;
}

} // namespace DefectFixtures
