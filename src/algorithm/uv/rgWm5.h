// Small value types of the atlas kit: vectors and axis-aligned boxes with the constants the
// kit's tolerance rules use. The 2D vector is the one the planar helpers of this library use.
#pragma once

#include "algorithm/repair/Wm5Planar.h"

#include <cmath>
#include <limits>

namespace Wm5 {

template <typename Real>
struct Math {
    static const Real ZERO_TOLERANCE;
    static const Real EPSILON;
    static const Real MAX_REAL;
    static const Real PI;
    static const Real DEG_TO_RAD;
};
template <> inline const float Math<float>::ZERO_TOLERANCE = 1e-6f;
template <> inline const double Math<double>::ZERO_TOLERANCE = 1e-8;
template <> inline const float Math<float>::EPSILON = std::numeric_limits<float>::epsilon();
template <> inline const double Math<double>::EPSILON = std::numeric_limits<double>::epsilon();
template <> inline const float Math<float>::MAX_REAL = std::numeric_limits<float>::max();
template <> inline const double Math<double>::MAX_REAL = std::numeric_limits<double>::max();
template <> inline const float Math<float>::PI = 3.14159265358979f;
template <> inline const double Math<double>::PI = 3.14159265358979323846;
template <> inline const float Math<float>::DEG_TO_RAD = 3.14159265358979f / 180.0f;
template <> inline const double Math<double>::DEG_TO_RAD = 3.14159265358979323846 / 180.0;

template <typename Real>
class Vector3 {
public:
    Vector3() : mTuple{Real(0), Real(0), Real(0)} {}
    Vector3(Real x, Real y, Real z) : mTuple{x, y, z} {}

    Real X() const { return mTuple[0]; }
    Real Y() const { return mTuple[1]; }
    Real Z() const { return mTuple[2]; }
    Real& X() { return mTuple[0]; }
    Real& Y() { return mTuple[1]; }
    Real& Z() { return mTuple[2]; }
    Real operator[](int i) const { return mTuple[i]; }
    Real& operator[](int i) { return mTuple[i]; }

    Vector3 operator+(const Vector3& o) const { return Vector3(X() + o.X(), Y() + o.Y(), Z() + o.Z()); }
    Vector3 operator-(const Vector3& o) const { return Vector3(X() - o.X(), Y() - o.Y(), Z() - o.Z()); }
    Vector3 operator*(Real s) const { return Vector3(X() * s, Y() * s, Z() * s); }
    Vector3& operator+=(const Vector3& o)
    {
        for (int i = 0; i < 3; ++i) mTuple[i] += o.mTuple[i];
        return *this;
    }
    bool operator==(const Vector3& o) const { return X() == o.X() && Y() == o.Y() && Z() == o.Z(); }
    bool operator!=(const Vector3& o) const { return !(*this == o); }
    Real Dot(const Vector3& o) const { return X() * o.X() + Y() * o.Y() + Z() * o.Z(); }
    Vector3 Cross(const Vector3& o) const
    {
        return Vector3(Y() * o.Z() - Z() * o.Y(), Z() * o.X() - X() * o.Z(), X() * o.Y() - Y() * o.X());
    }
    Real SquaredLength() const { return Dot(*this); }

    static const Vector3 UNIT_X;

private:
    Real mTuple[3];
};
template <typename Real> const Vector3<Real> Vector3<Real>::UNIT_X(Real(1), Real(0), Real(0));

template <typename Real>
class Vector4 {
public:
    Vector4() : mTuple{Real(0), Real(0), Real(0), Real(0)} {}
    Vector4(Real x, Real y, Real z, Real w) : mTuple{x, y, z, w} {}
    Real operator[](int i) const { return mTuple[i]; }
    Real& operator[](int i) { return mTuple[i]; }

private:
    Real mTuple[4];
};

template <typename Real>
struct AxisAlignedBox2 {
    AxisAlignedBox2() : Min{Real(0), Real(0)}, Max{Real(0), Real(0)} {}
    AxisAlignedBox2(Real xmin, Real xmax, Real ymin, Real ymax) : Min{xmin, ymin}, Max{xmax, ymax} {}
    Real Min[2];
    Real Max[2];
};

template <typename Real>
struct AxisAlignedBox3 {
    AxisAlignedBox3() : Min{Real(0), Real(0), Real(0)}, Max{Real(0), Real(0), Real(0)} {}
    AxisAlignedBox3(Real xmin, Real xmax, Real ymin, Real ymax, Real zmin, Real zmax)
        : Min{xmin, ymin, zmin}, Max{xmax, ymax, zmax}
    {
    }
    Real Min[3];
    Real Max[3];
};

template <typename Real>
struct Box3 {
    Vector3<Real> Center;
    Vector3<Real> Axis[3];
    Real Extent[3] = {Real(0), Real(0), Real(0)};
};

// Row-major 3x3 matrix applied to column vectors.
template <typename Real>
struct Matrix3 {
    Matrix3() : m{Real(1), Real(0), Real(0), Real(0), Real(1), Real(0), Real(0), Real(0), Real(1)} {}
    Real operator()(int r, int c) const { return m[3 * r + c]; }
    Real& operator()(int r, int c) { return m[3 * r + c]; }
    Vector3<Real> operator*(const Vector3<Real>& v) const
    {
        return Vector3<Real>(m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
                             m[6] * v[0] + m[7] * v[1] + m[8] * v[2]);
    }
    Real m[9];
};

} // namespace Wm5
