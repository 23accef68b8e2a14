#pragma once

#include "objects/Vector.h"

#include <cstdint>

namespace Zenthor {
namespace Objects {

// Key that welds corners into one output vertex: position, texture coordinate and whether the
// coordinate is present, compared exactly.
struct zvmvertex {
    Vector3<float> position;
    Vector2<float> texCoord;
    std::uint8_t hasTexCoord = 0;

    zvmvertex() = default;
    zvmvertex(const Vector3<float>& p, const Vector2<float>& uv, bool withUv)
        : position(p), texCoord(withUv ? uv : Vector2<float>()), hasTexCoord(withUv ? 1 : 0)
    {
    }

    bool operator<(const zvmvertex& o) const
    {
        if (position < o.position) return true;
        if (position > o.position) return false;
        if (hasTexCoord != o.hasTexCoord) return hasTexCoord < o.hasTexCoord;
        return texCoord < o.texCoord;
    }
};

} // namespace Objects
} // namespace Zenthor
