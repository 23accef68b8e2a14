#pragma once

#include "topology/OpenMeshUtility.h"

#include <memory>

typedef Zenthor::Topology::ZvmOMTopology OmMesh;

// n x n unit quads in z = 0, two triangles each.
inline std::unique_ptr<OmMesh> omGrid(unsigned int n)
{
    std::unique_ptr<OmMesh> mesh(new OmMesh);
    std::vector<OmMesh::VertexHandle> v;
    for (unsigned int y = 0; y <= n; ++y) {
        for (unsigned int x = 0; x <= n; ++x) {
            v.push_back(mesh->add_vertex(OmMesh::Point(float(x), float(y), 0.0f)));
        }
    }
    for (unsigned int y = 0; y < n; ++y) {
        for (unsigned int x = 0; x < n; ++x) {
            const unsigned int a = y * (n + 1) + x, b = a + 1, c = a + n + 2, d = a + n + 1;
            mesh->add_face(v[a], v[b], v[c]);
            mesh->add_face(v[a], v[c], v[d]);
        }
    }
    return mesh;
}

// Two triangles touching at one vertex.
inline std::unique_ptr<OmMesh> omBowTie()
{
    std::unique_ptr<OmMesh> mesh(new OmMesh);
    auto c = mesh->add_vertex(OmMesh::Point(0, 0, 0));
    auto a1 = mesh->add_vertex(OmMesh::Point(1, 0, 0)), a2 = mesh->add_vertex(OmMesh::Point(1, 1, 0));
    auto b1 = mesh->add_vertex(OmMesh::Point(-1, 0, 0)), b2 = mesh->add_vertex(OmMesh::Point(-1, -1, 0));
    mesh->add_face(c, a1, a2);
    mesh->add_face(c, b1, b2);
    return mesh;
}

// Closed unit cube, twelve triangles, outward winding.
inline std::unique_ptr<OmMesh> omCube()
{
    std::unique_ptr<OmMesh> mesh(new OmMesh);
    OmMesh::VertexHandle v[8];
    for (int i = 0; i < 8; ++i) {
        v[i] = mesh->add_vertex(OmMesh::Point(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)));
    }
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& q : quads) {
        mesh->add_face(v[q[0]], v[q[1]], v[q[2]]);
        mesh->add_face(v[q[0]], v[q[2]], v[q[3]]);
    }
    return mesh;
}
