#pragma once

#include <cmath>

namespace Wm4 {

// Small 2-vector of the SDK (map and texture coordinates).
template <typename Real>
class Vector2 {
public:
    Vector2() : m_tuple{0, 0} {}
    Vector2(Real x, Real y) : m_tuple{x, y} {}

    Real X() const { return m_tuple[0]; }
    Real Y() const { return m_tuple[1]; }
    Real& X() { return m_tuple[0]; }
    Real& Y() { return m_tuple[1]; }

    Vector2 operator+(const Vector2& o) const { return {X() + o.X(), Y() + o.Y()}; }
    Vector2 operator-(const Vector2& o) const { return {X() - o.X(), Y() - o.Y()}; }
    Vector2 operator*(Real s) const { return {X() * s, Y() * s}; }
    Vector2& operator+=(const Vector2& o) { m_tuple[0] += o.m_tuple[0]; m_tuple[1] += o.m_tuple[1]; return *this; }
    bool operator==(const Vector2& o) const { return X() == o.X() && Y() == o.Y(); }

    Real Dot(const Vector2& o) const { return X() * o.X() + Y() * o.Y(); }
    Real SquaredLength() const { return Dot(*this); }
    Real Length() const { return std::sqrt(SquaredLength()); }

private:
    Real m_tuple[2];
};

typedef Vector2<float> Vector2f;
typedef Vector2<double> Vector2d;

} // namespace Wm4
