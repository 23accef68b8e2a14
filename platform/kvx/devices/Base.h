// Shared basics of the device library: reference counting, small maths on the
// graphics system's value types.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/kvx/ObjModel.h"
#include "platform/kvx/RefCounted.h"
#include "platform/kvx/Types.h"

namespace KVX {
namespace Devices {

using Objects::ARefCounted;
using Objects::AutoPtr;
using Mat4 = mat4<float>;
using Vec3 = vec3<float>;
using Vec4 = vec4<float>;

namespace Math {

Mat4 Multiply(const Mat4& a, const Mat4& b);      // a first, then b (row vectors)
bool Invert(const Mat4& m, Mat4& out);             // false for a singular matrix
Mat4 Transpose(const Mat4& m);
Vec4 Transform(const Vec4& p, const Mat4& m);      // p·M
Vec3 TransformPoint(const Vec3& p, const Mat4& m); // (p, 1)·M without the divide
bool IsFinite(const Vec3& v);
bool IsFinite(const Mat4& m);

} // namespace Math
} // namespace Devices
} // namespace KVX
