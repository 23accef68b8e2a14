#pragma once
// Surfaces and points of files of the engine tests' data (tests/engines/data), little-endian.

#include "engines/DenseStereo.h"
#include "engines/SurfaceFromPoints.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace LocalEngines {
namespace TestData {

// A surface of a file of the tests' data, little-endian: its counts of vertices and of faces
// (two uint32), each vertex's place (three floats), each face's corners (three uint32); none when
// the file cannot be read, is not whole or names a corner it does not hold.
inline SurfaceMesh SurfaceOfTheData(const char* name)
{
    QFile file(QString::fromUtf8(MW_SOURCE_DIR "/tests/engines/data/") + QString::fromUtf8(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 8)
        return {};
    const std::uint32_t vertices = qFromLittleEndian<std::uint32_t>(bytes.constData());
    const std::uint32_t faces = qFromLittleEndian<std::uint32_t>(bytes.constData() + 4);
    if (static_cast<std::uint64_t>(bytes.size()) != 8 + 12 * (static_cast<std::uint64_t>(vertices) + faces))
        return {};
    SurfaceMesh mesh;
    const char* at = bytes.constData() + 8;
    for (std::uint32_t v = 0; v < vertices; ++v, at += 12)
        mesh.vertices.push_back({qFromLittleEndian<float>(at), qFromLittleEndian<float>(at + 4), qFromLittleEndian<float>(at + 8)});
    for (std::uint32_t f = 0; f < faces; ++f, at += 12) {
        const std::array<std::size_t, 3> corners{qFromLittleEndian<std::uint32_t>(at), qFromLittleEndian<std::uint32_t>(at + 4),
                                                 qFromLittleEndian<std::uint32_t>(at + 8)};
        if (*std::max_element(corners.begin(), corners.end()) >= vertices)
            return {};
        mesh.faces.push_back(corners);
    }
    return mesh;
}

// The points of a file of the tests' data: six little-endian floats each (place, normal); none
// when the file cannot be read or is not whole points.
inline std::vector<OrientedPoint> PointsOfTheData(const char* name)
{
    QFile file(QString::fromUtf8(MW_SOURCE_DIR "/tests/engines/data/") + QString::fromUtf8(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    if (bytes.size() % 24 != 0)
        return {};
    std::vector<OrientedPoint> points(static_cast<std::size_t>(bytes.size() / 24));
    for (std::size_t i = 0; i < points.size(); ++i)
        for (int k = 0; k < 6; ++k) {
            const float value = qFromLittleEndian<float>(bytes.constData() + 24 * i + 4 * k);
            (k < 3 ? points[i].position[k] : points[i].normal[k - 3]) = value;
        }
    return points;
}

} // namespace TestData
} // namespace LocalEngines
