#include "engines/SurfaceFromPoints.h"

#include <CGAL/Advancing_front_surface_reconstruction.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include <OpenMesh/Core/IO/MeshIO.hh>
#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace LocalEngines {

void KeepOnlyFaces(SurfaceMesh& mesh, std::vector<std::array<std::size_t, 3>> faces)
{
    std::vector<std::size_t> remap(mesh.vertices.size(), SIZE_MAX);
    std::vector<std::array<double, 3>> vertices;
    for (auto& f : faces)
        for (std::size_t& corner : f) {
            if (remap[corner] == SIZE_MAX) {
                remap[corner] = vertices.size();
                vertices.push_back(mesh.vertices[corner]);
            }
            corner = remap[corner];
        }
    mesh.vertices = std::move(vertices);
    mesh.faces = std::move(faces);
}

bool SurfaceFromPoints(const std::vector<std::array<double, 3>>& points, double keep,
                       std::vector<std::array<double, 3>>& vertices, std::vector<std::array<std::size_t, 3>>& faces)
{
    vertices.clear();
    faces.clear();
    std::vector<std::array<double, 3>> finite;
    for (const auto& p : points)
        if (std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]))
            finite.push_back(p);
    if (finite.size() < 4)
        return false;
    // Points far from the median are mostly outliers of the calibration.
    std::array<double, 3> median;
    for (int k = 0; k < 3; ++k) {
        std::vector<double> values;
        values.reserve(finite.size());
        for (const auto& p : finite)
            values.push_back(p[k]);
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        median[k] = values[values.size() / 2];
    }
    auto distance = [&](const std::array<double, 3>& p) {
        return std::hypot(p[0] - median[0], p[1] - median[1], p[2] - median[2]);
    };
    std::sort(finite.begin(), finite.end(),
              [&](const std::array<double, 3>& a, const std::array<double, 3>& b) { return distance(a) < distance(b); });
    const std::size_t kept = std::max<std::size_t>(4, static_cast<std::size_t>(finite.size() * std::clamp(keep, 0.0, 1.0)));
    finite.resize(std::min(kept, finite.size()));

    using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
    std::vector<Kernel::Point_3> cgalPoints;
    cgalPoints.reserve(finite.size());
    for (const auto& p : finite)
        cgalPoints.emplace_back(p[0], p[1], p[2]);
    std::vector<std::array<std::size_t, 3>> facets;
    CGAL::advancing_front_surface_reconstruction(cgalPoints.begin(), cgalPoints.end(), std::back_inserter(facets));
    vertices = finite;
    faces = facets;
    return true;
}

bool ReadPly(const QString& path, std::vector<std::array<double, 3>>& vertices,
             std::vector<std::array<std::size_t, 3>>& faces)
{
    OpenMesh::TriMesh_ArrayKernelT<> mesh;
    if (!OpenMesh::IO::read_mesh(mesh, QFile::encodeName(path).toStdString()))
        return false;
    vertices.clear();
    faces.clear();
    for (const auto& v : mesh.vertices()) {
        const auto p = mesh.point(v);
        vertices.push_back({p[0], p[1], p[2]});
    }
    for (const auto& f : mesh.faces()) {
        std::array<std::size_t, 3> face{};
        int k = 0;
        for (const auto& v : mesh.fv_range(f))
            if (k < 3)
                face[k++] = static_cast<std::size_t>(v.idx());
        if (k == 3)
            faces.push_back(face);
    }
    return true;
}

} // namespace LocalEngines
