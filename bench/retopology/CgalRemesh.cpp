#include "CgalRemesh.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/remesh.h>
#include <CGAL/Surface_mesh.h>

#include "tests/CgalSurfaceMesh.h"

#include <cmath>
#include <stdexcept>

namespace CgalRemesh {

namespace {
typedef CGAL::Exact_predicates_inexact_constructions_kernel K;
typedef CGAL::Surface_mesh<K::Point_3> SM;
namespace PMP = CGAL::Polygon_mesh_processing;
} // namespace

struct RemeshMesh::Mesh {
    SM sm;
    SM::Property_map<SM::Edge_index, bool> constrained;
    bool hasConstraints = false;
};

RemeshMesh::RemeshMesh(const std::vector<std::array<double, 3>>& points,
                       const std::vector<std::array<int, 3>>& triangles)
    : m_mesh(new Mesh)
{
    CgalSurfaceMesh::AddTriangles(m_mesh->sm, points, triangles);
}

RemeshMesh::~RemeshMesh() = default;

void RemeshMesh::addEdgeConstraints(bool (*constrained)(const double* a, const double* b))
{
    SM& sm = m_mesh->sm;
    m_mesh->constrained = sm.add_property_map<SM::Edge_index, bool>("e:constrained", false).first;
    m_mesh->hasConstraints = true;
    if (!constrained)
        return;
    for (SM::Edge_index e : sm.edges()) {
        auto a = sm.point(sm.vertex(e, 0)), b = sm.point(sm.vertex(e, 1));
        const double pa[3] = {a.x(), a.y(), a.z()}, pb[3] = {b.x(), b.y(), b.z()};
        m_mesh->constrained[e] = constrained(pa, pb);
    }
}

void RemeshMesh::remeshOnceKeepingConstraints(double length)
{
    if (!m_mesh->hasConstraints)
        throw std::logic_error("remeshOnceKeepingConstraints without addEdgeConstraints");
    SM& sm = m_mesh->sm;
    PMP::isotropic_remeshing(faces(sm), length, sm,
                             CGAL::parameters::number_of_iterations(1)
                                 .edge_is_constrained_map(m_mesh->constrained)
                                 .protect_constraints(true));
}

void RemeshMesh::remesh(double length)
{
    SM& sm = m_mesh->sm;
    PMP::isotropic_remeshing(faces(sm), length, sm);
}

double RemeshMesh::shareOfEdgesWithin(double low, double high) const
{
    const SM& sm = m_mesh->sm;
    int edges = 0, good = 0;
    for (SM::Edge_index e : sm.edges()) {
        ++edges;
        double l = std::sqrt(CGAL::squared_distance(sm.point(sm.vertex(e, 0)), sm.point(sm.vertex(e, 1))));
        good += l >= low && l <= high;
    }
    return double(good) / edges;
}

double RemeshMesh::shareOfInteriorValenceSix() const
{
    const SM& sm = m_mesh->sm;
    int interior = 0, valence6 = 0;
    for (SM::Vertex_index v : sm.vertices())
        if (!sm.is_border(v)) {
            ++interior;
            valence6 += sm.degree(v) == 6;
        }
    return double(valence6) / interior;
}

} // namespace CgalRemesh
