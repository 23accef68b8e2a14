#pragma once

#include "objects/Vector.h"

#include <cstdint>
#include <cstring>
#include <functional>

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

// Hashing and equality that agree with the exact orders above (so +0 and -0 are one value), for
// hash maps that weld as the ordered ones do.
struct ExactKey {
    static std::size_t bits(float v)
    {
        v += 0.0f; // -0 becomes +0
        std::uint32_t u;
        std::memcpy(&u, &v, sizeof u);
        return u;
    }
    static std::size_t mix(std::size_t h, std::size_t v) { return (h ^ v) * 0x9E3779B97F4A7C15ull + (h >> 29); }
    std::size_t operator()(const Vector3<float>& p) const { return mix(mix(mix(0, bits(p.x)), bits(p.y)), bits(p.z)); }
    std::size_t operator()(const zvmvertex& v) const
    {
        return mix(mix(mix((*this)(v.position), bits(v.texCoord.x)), bits(v.texCoord.y)), v.hasTexCoord);
    }
    bool operator()(const Vector3<float>& a, const Vector3<float>& b) const { return a.x == b.x && a.y == b.y && a.z == b.z; }
    bool operator()(const zvmvertex& a, const zvmvertex& b) const
    {
        return (*this)(a.position, b.position) && a.hasTexCoord == b.hasTexCoord && a.texCoord.x == b.texCoord.x &&
               a.texCoord.y == b.texCoord.y;
    }
};

} // namespace Objects
} // namespace Zenthor
