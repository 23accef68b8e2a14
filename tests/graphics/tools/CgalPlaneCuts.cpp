#include "CgalPlaneCuts.h"

// The plane's clipper and splitter polygons are triangulated by a 2D constrained triangulation;
// the hole-filling fallback of that triangulation never runs here, so its 3D Delaunay search
// and its own 2D triangulation are left out of the unit.
#define CGAL_HOLE_FILLING_DO_NOT_USE_DT3
#define CGAL_HOLE_FILLING_DO_NOT_USE_CDT2
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/clip.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Surface_mesh.h>

#include "tests/CgalSurfaceMesh.h"

namespace CgalPlaneCuts {

namespace {
typedef CGAL::Exact_predicates_inexact_constructions_kernel K;
typedef CGAL::Surface_mesh<K::Point_3> SM;
namespace PMP = CGAL::Polygon_mesh_processing;
} // namespace

double clippedVolume(const std::vector<float>& xyz, const std::vector<std::array<unsigned, 3>>& faces, double a,
                     double b, double c, double d)
{
    SM mesh;
    std::vector<SM::Vertex_index> v;
    for (std::size_t i = 0; i < xyz.size() / 3; ++i)
        v.push_back(mesh.add_vertex(K::Point_3(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2])));
    for (const auto& f : faces)
        mesh.add_face(v[f[0]], v[f[1]], v[f[2]]);
    PMP::clip(mesh, K::Plane_3(a, b, c, d), CGAL::parameters::clip_volume(true));
    return PMP::volume(mesh);
}

struct SplitMesh::Mesh {
    SM sm;
};

SplitMesh::SplitMesh(const std::vector<std::array<double, 3>>& points, const std::vector<std::array<int, 3>>& triangles)
    : m_mesh(new Mesh)
{
    CgalSurfaceMesh::AddTriangles(m_mesh->sm, points, triangles);
}

SplitMesh::~SplitMesh() = default;

void SplitMesh::split(double a, double b, double c, double d)
{
    PMP::split(m_mesh->sm, K::Plane_3(a, b, c, d));
}

std::size_t SplitMesh::numberOfFaces() const
{
    return m_mesh->sm.number_of_faces();
}

} // namespace CgalPlaneCuts
