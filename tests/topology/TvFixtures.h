#pragma once

#include "topology/ZvmTvSurface.h"

#include <vector>

// n x n unit quads in z = 0, two triangles (a, b, c) and (a, c, d) each, counter-clockwise from +z.
// Vertex (x, y) has id y * (n + 1) + x; quad (x, y) holds triangles 2 (y n + x) and 2 (y n + x) + 1.
inline void buildGrid(qlx::VFTriangleMesh& mesh, unsigned int n)
{
    for (unsigned int y = 0; y <= n; ++y) {
        for (unsigned int x = 0; x <= n; ++x) {
            mesh.AppendVertex(Wm4::Vector3f(float(x), float(y), 0.0f));
        }
    }
    for (unsigned int y = 0; y < n; ++y) {
        for (unsigned int x = 0; x < n; ++x) {
            const unsigned int a = y * (n + 1) + x, b = a + 1, c = a + n + 2, d = a + n + 1;
            mesh.AppendTriangle(a, b, c);
            mesh.AppendTriangle(a, c, d);
        }
    }
}

// A fan of rimCount triangles (centre, rim[i], rim[i + 1]) round vertex 0; rim vertex i has id i + 1.
// Triangle i holds rim edge i, so the rim loop is rim[0], rim[1], ... with edge i on triangle i.
inline void buildFan(qlx::VFTriangleMesh& mesh, unsigned int rimCount)
{
    mesh.AppendVertex(Wm4::Vector3f(0, 0, 0));
    for (unsigned int i = 0; i < rimCount; ++i) {
        const float angle = 6.2831853f * float(i) / float(rimCount);
        mesh.AppendVertex(Wm4::Vector3f(std::cos(angle), std::sin(angle), 0.0f));
    }
    for (unsigned int i = 0; i < rimCount; ++i) {
        mesh.AppendTriangle(0, 1 + i, 1 + (i + 1) % rimCount);
    }
}
