#include "topology/ClrRGB.h"

namespace Zenthor {
namespace Topology {

namespace {

// Division by zero is undefined for callers; answer 0 instead of trapping.
inline int divide(int a, int b) { return b == 0 ? 0 : a / b; }
inline short truncated(float value) { return static_cast<short>(static_cast<int>(value)); }

} // namespace

ClrRGB::ClrRGB(short red, short green, short blue)
    : r(red), g(green != 0 ? green : red), b(blue != 0 ? blue : red)
{
}

ClrRGB& ClrRGB::operator=(const ClrRGB& other)
{
    r = other.r;
    g = other.g;
    b = other.b;
    return *this;
}

ClrRGB ClrRGB::operator+(const ClrRGB& o) const { return ClrRGB(short(r + o.r), short(g + o.g), short(b + o.b)); }
ClrRGB ClrRGB::operator-(const ClrRGB& o) const { return ClrRGB(short(r - o.r), short(g - o.g), short(b - o.b)); }
ClrRGB ClrRGB::operator*(const ClrRGB& o) const { return ClrRGB(short(r * o.r), short(g * o.g), short(b * o.b)); }
ClrRGB ClrRGB::operator/(const ClrRGB& o) const
{
    return ClrRGB(short(divide(r, o.r)), short(divide(g, o.g)), short(divide(b, o.b)));
}

ClrRGB& ClrRGB::operator+=(const ClrRGB& o) { return *this = *this + o; }
ClrRGB& ClrRGB::operator-=(const ClrRGB& o) { return *this = *this - o; }
ClrRGB& ClrRGB::operator*=(const ClrRGB& o) { return *this = *this * o; }
ClrRGB& ClrRGB::operator/=(const ClrRGB& o) { return *this = *this / o; }

ClrRGB& ClrRGB::operator+=(short s) { return *this = ClrRGB(short(r + s), short(g + s), short(b + s)); }
ClrRGB& ClrRGB::operator-=(short s) { return *this = ClrRGB(short(r - s), short(g - s), short(b - s)); }
ClrRGB& ClrRGB::operator*=(short s) { return *this = ClrRGB(short(r * s), short(g * s), short(b * s)); }
ClrRGB& ClrRGB::operator/=(short s)
{
    return *this = ClrRGB(short(divide(r, s)), short(divide(g, s)), short(divide(b, s)));
}

ClrRGB& ClrRGB::operator*=(float s)
{
    r = truncated(float(r) * s);
    g = truncated(float(g) * s);
    b = truncated(float(b) * s);
    return *this;
}

ClrRGB& ClrRGB::operator/=(float s)
{
    if (s == 0.0f) {
        r = g = b = 0;
        return *this;
    }
    r = truncated(float(r) / s);
    g = truncated(float(g) / s);
    b = truncated(float(b) / s);
    return *this;
}

ClrRGB ClrRGB::operator*(float s) const
{
    ClrRGB result(*this);
    result *= s;
    return result;
}

ClrRGB ClrRGB::operator/(float s) const
{
    ClrRGB result(*this);
    result /= s;
    return result;
}

ClrRGB& ClrRGB::operator<<(int n)
{
    const int shift = ((n % 32) + 32) % 32;
    r = short(static_cast<unsigned int>(r) << shift);
    g = short(static_cast<unsigned int>(g) << shift);
    b = short(static_cast<unsigned int>(b) << shift);
    return *this;
}

ClrRGB& ClrRGB::operator>>(int n)
{
    const int shift = ((n % 32) + 32) % 32;
    r = short(int(r) >> shift);
    g = short(int(g) >> shift);
    b = short(int(b) >> shift);
    return *this;
}

bool ClrRGB::operator==(const ClrRGB& o) const { return r == o.r && g == o.g && b == o.b; }

ClrRGB ClrRGB::avg(ClrRGB& a, ClrRGB& b)
{
    a >> 1;
    b >> 1;
    return a + b;
}

} // namespace Topology
} // namespace Zenthor
