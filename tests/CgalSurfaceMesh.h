// A CGAL surface mesh filled from an indexed triangle list (x, y, z per point; three point
// indices per triangle).
#pragma once

#include <vector>

namespace CgalSurfaceMesh {

template <typename Mesh, typename Points, typename Triangles>
void AddTriangles(Mesh& mesh, const Points& points, const Triangles& triangles)
{
    std::vector<typename Mesh::Vertex_index> vertices;
    vertices.reserve(points.size());
    for (const auto& p : points)
        vertices.push_back(mesh.add_vertex(typename Mesh::Point(p[0], p[1], p[2])));
    for (const auto& t : triangles)
        mesh.add_face(vertices[t[0]], vertices[t[1]], vertices[t[2]]);
}

} // namespace CgalSurfaceMesh
