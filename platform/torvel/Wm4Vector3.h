#pragma once

#include <cmath>

namespace Wm4 {

// Small 3-vector of the SDK; positions, normals and (u, v, w) coordinates.
template <typename Real>
class Vector3 {
public:
    Vector3() : m_tuple{0, 0, 0} {}
    Vector3(Real x, Real y, Real z) : m_tuple{x, y, z} {}

    Real X() const { return m_tuple[0]; }
    Real Y() const { return m_tuple[1]; }
    Real Z() const { return m_tuple[2]; }
    Real& X() { return m_tuple[0]; }
    Real& Y() { return m_tuple[1]; }
    Real& Z() { return m_tuple[2]; }
    Real operator[](int i) const { return m_tuple[i]; }
    Real& operator[](int i) { return m_tuple[i]; }

    Vector3 operator+(const Vector3& o) const { return {X() + o.X(), Y() + o.Y(), Z() + o.Z()}; }
    Vector3 operator-(const Vector3& o) const { return {X() - o.X(), Y() - o.Y(), Z() - o.Z()}; }
    Vector3 operator*(Real s) const { return {X() * s, Y() * s, Z() * s}; }
    Vector3 operator/(Real s) const { return {X() / s, Y() / s, Z() / s}; }
    Vector3 operator-() const { return {-X(), -Y(), -Z()}; }
    Vector3& operator+=(const Vector3& o) { for (int i = 0; i < 3; ++i) m_tuple[i] += o.m_tuple[i]; return *this; }
    Vector3& operator-=(const Vector3& o) { for (int i = 0; i < 3; ++i) m_tuple[i] -= o.m_tuple[i]; return *this; }
    Vector3& operator*=(Real s) { for (int i = 0; i < 3; ++i) m_tuple[i] *= s; return *this; }
    bool operator==(const Vector3& o) const { return X() == o.X() && Y() == o.Y() && Z() == o.Z(); }
    bool operator!=(const Vector3& o) const { return !(*this == o); }

    Real Dot(const Vector3& o) const { return X() * o.X() + Y() * o.Y() + Z() * o.Z(); }
    Vector3 Cross(const Vector3& o) const
    {
        return {Y() * o.Z() - Z() * o.Y(), Z() * o.X() - X() * o.Z(), X() * o.Y() - Y() * o.X()};
    }
    Real SquaredLength() const { return Dot(*this); }
    Real Length() const { return std::sqrt(SquaredLength()); }
    // Normalises in place and returns the former length; a zero vector stays zero.
    Real Normalize()
    {
        const Real length = Length();
        if (length > Real(0)) {
            *this *= Real(1) / length;
        } else {
            *this = Vector3();
        }
        return length;
    }

private:
    Real m_tuple[3];
};

typedef Vector3<float> Vector3f;
typedef Vector3<double> Vector3d;

} // namespace Wm4
