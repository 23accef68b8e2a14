// RGB and RGBA colours with float components; Color4 packs to 0xAARRGGBB.
#pragma once

#include "platform/kvx/Types.h"

namespace Zenthor {
namespace Objects {

class Color3 {
public:
    float r, g, b;

    Color3() : r(0.0f), g(0.0f), b(0.0f) {}
    Color3(float r_, float g_, float b_) : r(r_), g(g_), b(b_) {}
    Color3(const KVX::vec3<float>& v) : r(v.x), g(v.y), b(v.z) {}
    Color3& operator=(const KVX::vec3<float>& v);
    operator KVX::vec3<float>();
    bool operator==(const Color3& o) const;
};

class Color4 {
public:
    float r, g, b, a;

    Color4() : r(0.0f), g(0.0f), b(0.0f), a(1.0f) {}
    Color4(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
    Color4(const Color3& c, float a_) : r(c.r), g(c.g), b(c.b), a(a_) {}
    explicit Color4(unsigned int packed);
    Color4(const KVX::vec4<float>& v) : r(v.x), g(v.y), b(v.z), a(v.w) {}
    Color4& operator=(const KVX::vec4<float>& v);
    operator KVX::vec4<float>() const;
    bool operator==(const Color4& o) const;
    // 0xAARRGGBB; each component is clamped to 0..1 (NaN as 0) before it is packed.
    unsigned int toUInt() const;
};

} // namespace Objects
} // namespace Zenthor
