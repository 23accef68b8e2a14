#include "platform/kvx/Types.h"

#include <algorithm>
#include <cmath>

namespace KVX {
namespace Objects {

void SBox3::SetEmpty()
{
    minX = minY = minZ = mInfinity;
    maxX = maxY = maxZ = -mInfinity;
    radius = -1.0;
}

bool SBox3::IsEmpty() const
{
    // Written so that NaN coordinates count as empty.
    return !(minX <= maxX && minY <= maxY && minZ <= maxZ);
}

void SBox3::Rebox(double x, double y, double z)
{
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
        return;
    minX = std::min(minX, x);
    minY = std::min(minY, y);
    minZ = std::min(minZ, z);
    maxX = std::max(maxX, x);
    maxY = std::max(maxY, y);
    maxZ = std::max(maxZ, z);
}

void SBox3::Rebox(const SBox3& o)
{
    if (o.IsEmpty())
        return;
    if (IsEmpty()) {
        minX = o.minX; minY = o.minY; minZ = o.minZ;
        maxX = o.maxX; maxY = o.maxY; maxZ = o.maxZ;
        return;
    }
    minX = std::min(minX, o.minX);
    minY = std::min(minY, o.minY);
    minZ = std::min(minZ, o.minZ);
    maxX = std::max(maxX, o.maxX);
    maxY = std::max(maxY, o.maxY);
    maxZ = std::max(maxZ, o.maxZ);
}

void SBox3::Scale(double factor)
{
    if (IsEmpty() || !std::isfinite(factor))
        return;
    const double f = std::fabs(factor);
    const vec3<double> c = Center();
    const double hx = (maxX - minX) * 0.5 * f, hy = (maxY - minY) * 0.5 * f, hz = (maxZ - minZ) * 0.5 * f;
    minX = c.x - hx; maxX = c.x + hx;
    minY = c.y - hy; maxY = c.y + hy;
    minZ = c.z - hz; maxZ = c.z + hz;
    if (radius >= 0.0)
        radius *= f;
}

double SBox3::ComputeSphere()
{
    if (IsEmpty()) {
        radius = -1.0;
        return radius;
    }
    const vec3<double> e = Extent();
    radius = 0.5 * std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z);
    return radius;
}

bool SBox3::Contains(double x, double y, double z, double t) const
{
    return x >= minX - t && x <= maxX + t && y >= minY - t && y <= maxY + t && z >= minZ - t && z <= maxZ + t;
}

bool SBox3::Intersects(const SBox3& o) const
{
    if (IsEmpty() || o.IsEmpty())
        return false;
    return minX <= o.maxX && o.minX <= maxX && minY <= o.maxY && o.minY <= maxY && minZ <= o.maxZ && o.minZ <= maxZ;
}

bool SBox3::Equals(const SBox3& o, double t) const
{
    const bool e1 = IsEmpty(), e2 = o.IsEmpty();
    if (e1 || e2)
        return e1 && e2;
    return std::fabs(minX - o.minX) <= t && std::fabs(minY - o.minY) <= t && std::fabs(minZ - o.minZ) <= t &&
           std::fabs(maxX - o.maxX) <= t && std::fabs(maxY - o.maxY) <= t && std::fabs(maxZ - o.maxZ) <= t;
}

SBox3 SBox3::Transformed(const mat4<float>& m) const
{
    SBox3 r = Empty();
    if (IsEmpty())
        return r;
    for (int i = 0; i < 8; ++i) {
        const double x = (i & 1) ? maxX : minX, y = (i & 2) ? maxY : minY, z = (i & 4) ? maxZ : minZ;
        r.Rebox(x * m.m[0] + y * m.m[4] + z * m.m[8] + m.m[12], x * m.m[1] + y * m.m[5] + z * m.m[9] + m.m[13],
                x * m.m[2] + y * m.m[6] + z * m.m[10] + m.m[14]);
    }
    return r;
}

void SBox3::TransformAndRebox(const mat4<float>& m)
{
    const std::uint64_t keep = tag;
    *this = Transformed(m);
    tag = keep;
    radius = -1.0;
}

} // namespace Objects
} // namespace KVX
