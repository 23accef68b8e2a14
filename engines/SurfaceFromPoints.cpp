#include "engines/SurfaceFromPoints.h"

#include <CGAL/Advancing_front_surface_reconstruction.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include "topology/PlyHeader.h"
#include "topology/PlyRecords.h"

#include <QDataStream>
#include <QFile>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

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

namespace {

// The positions and the corner lists of the faces, as the walk gives them.
class EngineMesh : public Zenthor::Topology::PlyRecordSink
{
public:
    void vertex(const Zenthor::Topology::PlyVertexValues& v) override
    {
        points.push_back({v.point[0], v.point[1], v.point[2]});
    }
    void face(const std::vector<std::int64_t>& corners, const std::vector<float>*) override
    {
        polygons.push_back(corners);
    }

    std::vector<std::array<double, 3>> points;
    std::vector<std::vector<std::int64_t>> polygons;
};

} // namespace

bool ReadPly(const QString& path, std::vector<std::array<double, 3>>& vertices,
             std::vector<std::array<std::size_t, 3>>& faces, std::string* failure)
{
    using namespace Zenthor::Topology;
    const auto fail = [failure](const std::string& why) {
        if (failure) *failure = why;
        return false;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return fail("the file cannot be opened");
    if (file.size() <= 0) return fail("the file is empty");
    const std::size_t size = std::size_t(file.size());
    const unsigned char* data = file.map(0, file.size());
    if (!data) return fail("the file cannot be opened");
    PlyLayout layout;
    PlyFault fault;
    EngineMesh mesh;
    if (!readPlyLayout(data, size, PlyRules::meshes(), layout, fault) || !walkPlyRecords(data, size, layout, mesh, fault))
        return fail(fault.text());
    // Polygons are fanned from their first corner; those with fewer than three corners, or with a
    // corner that names no vertex or names one twice, are left out.
    std::vector<std::array<std::size_t, 3>> triangles;
    for (const std::vector<std::int64_t>& polygon : mesh.polygons) {
        std::vector<std::int64_t> sorted = polygon;
        std::sort(sorted.begin(), sorted.end());
        if (polygon.size() < 3 || sorted.front() < 0 || sorted.back() >= std::int64_t(mesh.points.size())
            || std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
            continue;
        for (std::size_t k = 1; k + 1 < polygon.size(); ++k)
            triangles.push_back({std::size_t(polygon[0]), std::size_t(polygon[k]), std::size_t(polygon[k + 1])});
    }
    vertices.swap(mesh.points);
    faces.swap(triangles);
    return true;
}

bool WriteSurfacePoints(const QString& path, const std::vector<OrientedPoint>& points, double cell, bool flat)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QDataStream out(&file);
    out.setFloatingPointPrecision(QDataStream::DoublePrecision);
    out << quint32(0x7a765031) << quint64(points.size()) << cell << qint32(flat ? 1 : 0);
    for (const OrientedPoint& p : points) {
        for (int k = 0; k < 3; ++k)
            out << static_cast<double>(p.position[k]);
        for (int k = 0; k < 3; ++k)
            out << static_cast<double>(p.normal[k]);
        for (int k = 0; k < 3; ++k)
            out << quint8(p.rgb[k]);
    }
    return out.status() == QDataStream::Ok && file.flush();
}

bool ReadSurfacePoints(const QString& path, std::vector<OrientedPoint>& points, double& cell, bool& flat, QString* problem)
{
    auto refuse = [&](const QString& why) {
        if (problem)
            *problem = QStringLiteral("%1: %2").arg(path, why);
        points.clear();
        return false;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("it cannot be opened"));
    QDataStream in(&file);
    in.setFloatingPointPrecision(QDataStream::DoublePrecision);
    quint32 magic = 0;
    quint64 count = 0;
    qint32 flatten = 0;
    in >> magic >> count >> cell >> flatten;
    if (in.status() != QDataStream::Ok || magic != 0x7a765031)
        return refuse(QStringLiteral("it holds no points"));
    // 51 bytes a point: a count the file cannot hold is refused before anything is reserved.
    if (count > static_cast<quint64>(file.size()) / 51)
        return refuse(QStringLiteral("it is too short for the %1 point(s) it counts").arg(count));
    if (!std::isfinite(cell) || !(cell > 0))
        return refuse(QStringLiteral("its cell size %1 is no length").arg(cell));
    flat = flatten != 0;
    points.resize(count);
    for (OrientedPoint& p : points) {
        double value = 0;
        for (int k = 0; k < 3; ++k) {
            in >> value;
            p.position[k] = static_cast<float>(value);
        }
        for (int k = 0; k < 3; ++k) {
            in >> value;
            p.normal[k] = static_cast<float>(value);
        }
        for (int k = 0; k < 3; ++k) {
            quint8 c = 0;
            in >> c;
            p.rgb[k] = c;
        }
    }
    if (in.status() != QDataStream::Ok)
        return refuse(QStringLiteral("it is too short for the %1 point(s) it counts").arg(count));
    // The grids of the surface step count cells across the points' extent in integers.
    float low[3] = {INFINITY, INFINITY, INFINITY}, high[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (const OrientedPoint& p : points)
        if (std::isfinite(p.position[0]) && std::isfinite(p.position[1]) && std::isfinite(p.position[2]))
            for (int k = 0; k < 3; ++k) {
                low[k] = std::min(low[k], p.position[k]);
                high[k] = std::max(high[k], p.position[k]);
            }
    double extent = 0;
    for (int k = 0; k < 3; ++k)
        if (low[k] <= high[k])
            extent = std::max(extent, static_cast<double>(high[k]) - static_cast<double>(low[k]));
    if (extent > 0 && cell > extent)
        return refuse(QStringLiteral("its cell size %1 is larger than the extent %2 of its points").arg(cell).arg(extent));
    if (extent / cell > kMostCellsAcross)
        return refuse(QStringLiteral("its cell size %1 is too small for the extent %2 of its points: more than %3 cells across")
                          .arg(cell)
                          .arg(extent)
                          .arg(static_cast<qint64>(kMostCellsAcross)));
    return true;
}

} // namespace LocalEngines
