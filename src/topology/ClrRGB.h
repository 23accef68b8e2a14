#pragma once

namespace Zenthor {
namespace Topology {

// Small RGB colour with 16-bit signed components and integer arithmetic. Most results follow the
// zero rule of the constructor: a zero green or blue takes the red value.
class ClrRGB {
public:
    short r;
    short g;
    short b;

    ClrRGB(short red = 0, short green = 0, short blue = 0);
    ClrRGB(const ClrRGB& other) = default;
    ~ClrRGB() {}

    ClrRGB& operator=(const ClrRGB& other);

    ClrRGB operator+(const ClrRGB& o) const;
    ClrRGB operator-(const ClrRGB& o) const;
    ClrRGB operator*(const ClrRGB& o) const;
    ClrRGB operator/(const ClrRGB& o) const;
    ClrRGB& operator+=(const ClrRGB& o);
    ClrRGB& operator-=(const ClrRGB& o);
    ClrRGB& operator*=(const ClrRGB& o);
    ClrRGB& operator/=(const ClrRGB& o);
    ClrRGB& operator+=(short s);
    ClrRGB& operator-=(short s);
    ClrRGB& operator*=(short s);
    ClrRGB& operator/=(short s);
    ClrRGB& operator*=(float s);
    ClrRGB& operator/=(float s);
    ClrRGB operator*(float s) const;
    ClrRGB operator/(float s) const;
    ClrRGB& operator<<(int n);
    ClrRGB& operator>>(int n);
    bool operator==(const ClrRGB& o) const;

    // Halves both arguments in place and returns their sum (zero rule).
    static ClrRGB avg(ClrRGB& a, ClrRGB& b);
};

} // namespace Topology
} // namespace Zenthor
