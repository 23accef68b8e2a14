// Small vector helpers of the overlay nodes (private to the library).
#pragma once

#include "objects/Vector.h"
#include "platform/kvx/Types.h"

#include <cmath>

namespace Zenthor {
namespace Graphics {
namespace NodeMath {

typedef KVX::vec3<float> vec3;

inline float length(const vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
inline vec3 sub(const vec3& a, const vec3& b) { return vec3(a.x - b.x, a.y - b.y, a.z - b.z); }
inline float dot(const vec3& a, const vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline vec3 scaled(const vec3& v, float f) { return vec3(v.x * f, v.y * f, v.z * f); }
inline vec3 normalized(const vec3& v)
{
    const float l = length(v);
    return l > 0 ? vec3(v.x / l, v.y / l, v.z / l) : v;
}
inline vec3 cross(const vec3& a, const vec3& b)
{
    return vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline vec3 perpendicular(const vec3& v)
{
    const Objects::Vector3<float> p = Objects::Vector3<float>(v.x, v.y, v.z).getPerpendicularVector();
    return vec3(p.x, p.y, p.z);
}
// A size the shapes accept: positive and not zero within 1e-5.
inline bool usableSize(float x) { return !(std::fabs(x) < 1e-5f) && x > 0; }

} // namespace NodeMath
} // namespace Graphics
} // namespace Zenthor
