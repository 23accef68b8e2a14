#include "engines/SurfaceFromPoints.h"

#include <CGAL/Advancing_front_surface_reconstruction.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include "topology/PlyHeader.h"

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

using Zenthor::Topology::PlyType;

// The values of a PLY body one after another, binary or text; false once the body ends or a
// text value is not a number.
class PlyValues
{
public:
    PlyValues(const unsigned char* data, std::size_t size, std::size_t at, Zenthor::Topology::PlyFormat format)
        : m_data(data), m_size(size), m_at(at), m_text(format == Zenthor::Topology::PlyFormat::Ascii),
          m_bigEndian(format == Zenthor::Topology::PlyFormat::BinaryBigEndian)
    {
    }

    bool next(PlyType type, double& value)
    {
        return m_text ? nextWord(value) : nextBinary(type, value);
    }

private:
    bool nextBinary(PlyType type, double& value)
    {
        const int size = Zenthor::Topology::plyTypeSize(type);
        if (size == 0 || m_size - m_at < std::size_t(size)) return false;
        const std::uint64_t bits = Zenthor::Topology::plyLoadBits(m_data + m_at, size, m_bigEndian);
        m_at += std::size_t(size);
        switch (type) {
        case PlyType::Char: value = double(std::int8_t(bits)); break;
        case PlyType::Short: value = double(std::int16_t(bits)); break;
        case PlyType::Int: value = double(std::int32_t(bits)); break;
        case PlyType::Float: {
            const std::uint32_t narrow = std::uint32_t(bits);
            float f;
            std::memcpy(&f, &narrow, sizeof f);
            value = double(f);
            break;
        }
        case PlyType::Double: std::memcpy(&value, &bits, sizeof value); break;
        default: value = double(bits); break; // the unsigned types
        }
        return true;
    }

    bool nextWord(double& value)
    {
        while (m_at < m_size && std::isspace(m_data[m_at])) ++m_at;
        char word[64];
        std::size_t length = 0;
        while (m_at < m_size && !std::isspace(m_data[m_at])) {
            if (length + 1 == sizeof word) return false;
            word[length++] = char(m_data[m_at++]);
        }
        word[length] = '\0';
        char* end = nullptr;
        value = std::strtod(word, &end);
        return length > 0 && *end == '\0';
    }

    const unsigned char* m_data;
    std::size_t m_size;
    std::size_t m_at;
    bool m_text;
    bool m_bigEndian;
};

} // namespace

bool ReadPly(const QString& path, std::vector<std::array<double, 3>>& vertices,
             std::vector<std::array<std::size_t, 3>>& faces)
{
    using namespace Zenthor::Topology;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 0) return false;
    const std::size_t size = std::size_t(file.size());
    const unsigned char* data = file.map(0, file.size());
    if (!data) return false;
    const PlyHeader header = readPlyHeader(data, size, size);
    if (!header.ended || header.body == 0 || header.lines.empty() || header.lines.front().kind != PlyLineKind::Ply)
        return false;
    PlyFormat format = PlyFormat::Unknown;
    for (const PlyHeaderLine& line : header.lines)
        if (line.kind == PlyLineKind::Format && line.words.size() == 3 && line.words[2] == "1.0")
            format = plyFormatOf(line.words[1]);
    if (format == PlyFormat::Unknown) return false;
    for (const PlyHeaderLine& line : header.lines)
        if (line.kind == PlyLineKind::Other) return false;

    PlyValues values(data, size, header.body, format);
    std::vector<std::array<double, 3>> points;
    std::vector<std::vector<double>> polygons;
    bool vertexRead = false, faceRead = false;
    for (const PlyElement& element : header.elements) {
        // The first vertex and face elements; the others are passed over.
        const bool vertex = element.name == "vertex" && !vertexRead;
        const bool face = element.name == "face" && !faceRead;
        vertexRead = vertexRead || vertex;
        faceRead = faceRead || face;
        int axis[3] = {-1, -1, -1};
        int corners = -1;
        for (std::size_t k = 0; k < element.properties.size(); ++k) {
            const PlyProperty& property = element.properties[k];
            if ((property.list ? property.countType == PlyType::Unknown || property.itemType == PlyType::Unknown
                               : property.type == PlyType::Unknown))
                return false;
            for (int a = 0; a < 3; ++a)
                if (vertex && !property.list && property.name == std::string(1, char('x' + a))) axis[a] = int(k);
            if (face && property.list && (property.name == "vertex_indices" || property.name == "vertex_index"))
                corners = int(k);
        }
        if (vertex && (axis[0] < 0 || axis[1] < 0 || axis[2] < 0)) return false;
        if (!element.countRead) return false;
        if (element.properties.empty()) continue;
        for (std::uint64_t record = 0; record < element.count; ++record) {
            std::array<double, 3> point{};
            std::vector<double> polygon;
            for (std::size_t k = 0; k < element.properties.size(); ++k) {
                const PlyProperty& property = element.properties[k];
                double value = 0.0;
                if (!property.list) {
                    if (!values.next(property.type, value)) return false;
                    for (int a = 0; a < 3; ++a)
                        if (int(k) == axis[a]) point[std::size_t(a)] = value;
                    continue;
                }
                double count = 0.0;
                if (!values.next(property.countType, count) || count < 0 || count != std::floor(count) || count > double(size))
                    return false;
                for (std::uint64_t item = 0; item < std::uint64_t(count); ++item) {
                    if (!values.next(property.itemType, value)) return false;
                    if (int(k) == corners) polygon.push_back(value);
                }
            }
            if (vertex) points.push_back(point);
            if (face) polygons.push_back(std::move(polygon));
        }
    }
    // Polygons are fanned from their first corner; those with fewer than three corners, or with a
    // corner that names no vertex or names one twice, are left out.
    std::vector<std::array<std::size_t, 3>> triangles;
    for (const std::vector<double>& polygon : polygons) {
        std::vector<std::size_t> corner;
        for (double index : polygon) {
            if (index < 0 || index >= double(points.size()) || index != std::floor(index)) break;
            corner.push_back(std::size_t(index));
        }
        std::vector<std::size_t> sorted = corner;
        std::sort(sorted.begin(), sorted.end());
        if (corner.size() != polygon.size() || corner.size() < 3 || std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
            continue;
        for (std::size_t k = 1; k + 1 < corner.size(); ++k)
            triangles.push_back({corner[0], corner[k], corner[k + 1]});
    }
    vertices.swap(points);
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
