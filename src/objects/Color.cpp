#include "objects/Color.h"

namespace Zenthor {
namespace Objects {

Color3& Color3::operator=(const KVX::vec3<float>& v)
{
    r = v.x; g = v.y; b = v.z;
    return *this;
}

Color3::operator KVX::vec3<float>() { return KVX::vec3<float>(r, g, b); }

bool Color3::operator==(const Color3& o) const { return r == o.r && g == o.g && b == o.b; }

Color4::Color4(unsigned int packed)
    : r(float((packed >> 16) & 0xFFu) / 255.0f),
      g(float((packed >> 8) & 0xFFu) / 255.0f),
      b(float(packed & 0xFFu) / 255.0f),
      a(float(packed >> 24) / 255.0f)
{
}

Color4& Color4::operator=(const KVX::vec4<float>& v)
{
    r = v.x; g = v.y; b = v.z; a = v.w;
    return *this;
}

Color4::operator KVX::vec4<float>() const { return KVX::vec4<float>(r, g, b, a); }

bool Color4::operator==(const Color4& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }

namespace {

unsigned int toByte(float component)
{
    if (!(component > 0.0f))
        return 0u; // negative, zero or NaN
    if (component > 1.0f)
        component = 1.0f;
    return unsigned(int(component * 255.0f));
}

} // namespace

unsigned int Color4::toUInt() const
{
    return toByte(b) + (toByte(g) << 8) + (toByte(r) << 16) + (toByte(a) << 24);
}

} // namespace Objects
} // namespace Zenthor
