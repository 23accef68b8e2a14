#include "platform/kvx/devices/Base.h"

namespace KVX {
namespace Devices {
namespace Math {

Mat4 Multiply(const Mat4& a, const Mat4& b) { return Objects::ADevMatrix::Multiply(a, b); }

bool Invert(const Mat4& m, Mat4& out)
{
    bool ok = false;
    out = Objects::ADevMatrix::Invert(m, &ok);
    return ok;
}

Mat4 Transpose(const Mat4& m) { return Objects::ADevMatrix::Transpose(m); }

Vec4 Transform(const Vec4& p, const Mat4& m)
{
    return Vec4(p.x * m.m[0] + p.y * m.m[4] + p.z * m.m[8] + p.w * m.m[12],
                p.x * m.m[1] + p.y * m.m[5] + p.z * m.m[9] + p.w * m.m[13],
                p.x * m.m[2] + p.y * m.m[6] + p.z * m.m[10] + p.w * m.m[14],
                p.x * m.m[3] + p.y * m.m[7] + p.z * m.m[11] + p.w * m.m[15]);
}

Vec3 TransformPoint(const Vec3& p, const Mat4& m)
{
    const Vec4 r = Transform(Vec4(p.x, p.y, p.z, 1.0f), m);
    return Vec3(r.x, r.y, r.z);
}

bool IsFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool IsFinite(const Mat4& m)
{
    for (float f : m.m)
        if (!std::isfinite(f))
            return false;
    return true;
}

} // namespace Math
} // namespace Devices
} // namespace KVX
