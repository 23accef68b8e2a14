#pragma once

#include "platform/torvel/VFTriangleMesh.h"

#include <cmath>

// Closed tube of radius r around the z axis: `around` vertices per ring, `rows` quads high with
// rows spaced by `step`, radial vertex normals. Vertex (i, j) is j * around + i at angle
// 2 pi i / around; triangles face outwards.
inline void buildCylinder(qlx::VFTriangleMesh& mesh, float r, unsigned int around, unsigned int rows, float step)
{
    for (unsigned int j = 0; j <= rows; ++j) {
        for (unsigned int i = 0; i < around; ++i) {
            const double a = 2.0 * M_PI * i / around;
            const Wm4::Vector3f n(float(std::cos(a)), float(std::sin(a)), 0.0f);
            mesh.AppendVertex(Wm4::Vector3f(r * n.X(), r * n.Y(), step * float(j)), &n);
        }
    }
    for (unsigned int j = 0; j < rows; ++j) {
        for (unsigned int i = 0; i < around; ++i) {
            const unsigned int a = j * around + i, b = j * around + (i + 1) % around;
            const unsigned int c = b + around, d = a + around;
            mesh.AppendTriangle(a, b, c);
            mesh.AppendTriangle(a, c, d);
        }
    }
}

// Unit sphere from latitude rings: `slices` vertices per ring, `stacks` bands from pole to pole
// (poles are single vertices), radial normals, triangles facing outwards.
inline void buildSphere(qlx::VFTriangleMesh& mesh, unsigned int slices, unsigned int stacks)
{
    const unsigned int south = mesh.AppendVertex(Wm4::Vector3f(0, 0, -1), nullptr);
    const Wm4::Vector3f down(0, 0, -1), up(0, 0, 1);
    mesh.SetNormal(south, down);
    for (unsigned int j = 1; j < stacks; ++j) {
        const double lat = -M_PI / 2 + M_PI * j / stacks;
        for (unsigned int i = 0; i < slices; ++i) {
            const double lon = 2.0 * M_PI * i / slices;
            const Wm4::Vector3f p(float(std::cos(lat) * std::cos(lon)), float(std::cos(lat) * std::sin(lon)),
                                  float(std::sin(lat)));
            mesh.AppendVertex(p, &p);
        }
    }
    const unsigned int north = mesh.AppendVertex(up, &up);
    auto at = [&](unsigned int ring, unsigned int i) { return 1 + (ring - 1) * slices + i % slices; };
    for (unsigned int i = 0; i < slices; ++i) {
        mesh.AppendTriangle(south, at(1, i + 1), at(1, i));
        mesh.AppendTriangle(north, at(stacks - 1, i), at(stacks - 1, i + 1));
    }
    for (unsigned int j = 1; j + 1 < stacks; ++j) {
        for (unsigned int i = 0; i < slices; ++i) {
            mesh.AppendTriangle(at(j, i), at(j, i + 1), at(j + 1, i + 1));
            mesh.AppendTriangle(at(j, i), at(j + 1, i + 1), at(j + 1, i));
        }
    }
}

// The triangle of the mesh that has vertex v as a corner (the first found).
inline unsigned int triangleAt(const qlx::VFTriangleMesh& mesh, unsigned int v)
{
    std::vector<unsigned int> ring;
    mesh.TriangleOneRing(v, ring);
    return ring.empty() ? qlx::IMesh::InvalidID : ring.front();
}
