// A deterministic height-field mesh shared by the benchmarks and the comparison script:
// vertex (x, y) of a width x height grid sits at (x, y, sin(0.05 x) cos(0.07 y)), with
// texture coordinates (x / (width - 1), y / (height - 1)), two triangles per cell.
#pragma once

#include "objects/RawMesh.h"

#include <cmath>

inline Zenthor::Objects::RawMesh makeGridMesh(unsigned width, unsigned height)
{
    using namespace Zenthor::Objects;
    RawMesh mesh(MeshIndexType32);
    mesh.reservePositions(size_t(width) * height);
    mesh.reserveTextureCoords(size_t(width) * height);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            mesh.pushBackPosition(Vector3f(float(x), float(y), float(std::sin(0.05 * x) * std::cos(0.07 * y))));
            mesh.pushBackTextureCoord(Vector2f(float(x) / float(width - 1), float(y) / float(height - 1)));
        }
    mesh.reserveIndices(size_t(width - 1) * (height - 1) * 6);
    for (unsigned y = 0; y + 1 < height; ++y)
        for (unsigned x = 0; x + 1 < width; ++x) {
            const unsigned i = y * width + x;
            for (unsigned v : {i, i + 1, i + width, i + 1, i + width + 1, i + width})
                mesh.pushBackIndex(v);
        }
    return mesh;
}
