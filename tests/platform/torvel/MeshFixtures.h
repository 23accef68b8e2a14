#pragma once

#include "platform/torvel/VFTriangleMesh.h"

// n x n quads of unit size in the z = 0 plane, two triangles each, counter-clockwise seen from +z.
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
