#pragma once

#include <cmath>
#include <type_traits>

#include "common/Math.h"

namespace Quarvel {
namespace Dorimund {
namespace Common {

namespace VectorDetail {

// 1/s in the element type; for integers only 1 has a non-zero reciprocal.
template <typename T>
inline T reciprocal(T s)
{
    if constexpr (std::is_integral<T>::value)
        return static_cast<T>(s == 1 ? 1 : 0);
    else
        return T(1) / s;
}

template <typename T>
inline T reciprocalOfLength(double length)
{
    if constexpr (std::is_integral<T>::value)
        return reciprocal<T>(static_cast<T>(static_cast<long long>(length)));
    else
        return T(1) / static_cast<T>(length);
}

template <typename T>
inline T tolerance()
{
    return static_cast<T>(1e-5);
}

} // namespace VectorDetail

template <typename T>
class ZVVector2T
{
public:
    T x, y;

    ZVVector2T() : x(0), y(0) {}
    ZVVector2T(T x_, T y_) : x(x_), y(y_) {}

    operator T*() { return &x; }
    operator T const*() const { return &x; }

    ZVVector2T operator+(ZVVector2T const& o) const { return ZVVector2T(T(x + o.x), T(y + o.y)); }
    ZVVector2T& operator+=(ZVVector2T const& o) { x = T(x + o.x); y = T(y + o.y); return *this; }
    ZVVector2T operator-(ZVVector2T const& o) const { return ZVVector2T(T(x - o.x), T(y - o.y)); }
    ZVVector2T& operator-=(ZVVector2T const& o) { x = T(x - o.x); y = T(y - o.y); return *this; }
    ZVVector2T operator*(T s) const { return ZVVector2T(T(x * s), T(y * s)); }
    ZVVector2T& operator*=(T s) { x = T(x * s); y = T(y * s); return *this; }
    ZVVector2T operator/(T s) const { T r = VectorDetail::reciprocal(s); return ZVVector2T(T(x * r), T(y * r)); }
    ZVVector2T& operator/=(T s) { T r = VectorDetail::reciprocal(s); x = T(x * r); y = T(y * r); return *this; }
    T operator*(ZVVector2T const& o) const { return T(x * o.x + y * o.y); }
    ZVVector2T operator-() const { return ZVVector2T(T(-x), T(-y)); }

    bool operator==(ZVVector2T const& o) const { return equals(o, VectorDetail::tolerance<T>()); }
    bool equals(ZVVector2T const& o, T epsilon) const
    {
        return Math::equals(x, o.x, epsilon) && Math::equals(y, o.y, epsilon);
    }

    void zero() { x = y = 0; }
    double lengthSqrd() const { double dx = x, dy = y; return dx * dx + dy * dy; }
    double length() const { return std::sqrt(lengthSqrd()); }
    double dot(ZVVector2T const& o) const { return double(x) * double(o.x) + double(y) * double(o.y); }
    double distanceSqrd(ZVVector2T const& o) const
    {
        T dx = T(x - o.x), dy = T(y - o.y);
        return double(T(dx * dx)) + double(T(dy * dy));
    }
    double distance(ZVVector2T const& o) const { return std::sqrt(distanceSqrd(o)); }
    T cross(ZVVector2T const& o) const { return T(x * o.y - y * o.x); }

    ZVVector2T& normalize()
    {
        double len = length();
        if (len > 0) {
            T r = VectorDetail::reciprocalOfLength<T>(len);
            x = T(x * r); y = T(y * r);
        } else {
            zero();
        }
        return *this;
    }
    ZVVector2T getNormalized() const { ZVVector2T v(*this); return v.normalize(); }
    bool isNormalized() const { return std::fabs(length() - 1.0) < 1e-6; }

    void lerp(ZVVector2T const& a, ZVVector2T const& b, T t)
    {
        if (t <= 0)
            *this = a;
        else if (t >= 1)
            *this = b;
        else
            *this = a + (b - a) * t;
    }

    T operator[](int i) const { return (&x)[i]; }
    T& operator[](int i) { return (&x)[i]; }
};

template <typename T>
class ZVVector3T
{
public:
    T x, y, z;

    ZVVector3T() : x(0), y(0), z(0) {}
    ZVVector3T(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}

    T* toDoublePointer() { return &x; }
    T const* toDoublePointer() const { return &x; }

    ZVVector3T operator+(ZVVector3T const& o) const { return ZVVector3T(T(x + o.x), T(y + o.y), T(z + o.z)); }
    ZVVector3T& operator+=(ZVVector3T const& o) { x = T(x + o.x); y = T(y + o.y); z = T(z + o.z); return *this; }
    ZVVector3T operator-(ZVVector3T const& o) const { return ZVVector3T(T(x - o.x), T(y - o.y), T(z - o.z)); }
    ZVVector3T& operator-=(ZVVector3T const& o) { x = T(x - o.x); y = T(y - o.y); z = T(z - o.z); return *this; }
    ZVVector3T operator*(T s) const { return ZVVector3T(T(x * s), T(y * s), T(z * s)); }
    ZVVector3T& operator*=(T s) { x = T(x * s); y = T(y * s); z = T(z * s); return *this; }
    ZVVector3T operator/(T s) const { T r = VectorDetail::reciprocal(s); return ZVVector3T(T(x * r), T(y * r), T(z * r)); }
    ZVVector3T& operator/=(T s) { T r = VectorDetail::reciprocal(s); x = T(x * r); y = T(y * r); z = T(z * r); return *this; }
    ZVVector3T operator-() const { return ZVVector3T(T(-x), T(-y), T(-z)); }

    bool operator==(ZVVector3T const& o) const { return equals(o, VectorDetail::tolerance<T>()); }
    bool equals(ZVVector3T const& o, T epsilon) const
    {
        return Math::equals(x, o.x, epsilon) && Math::equals(y, o.y, epsilon) && Math::equals(z, o.z, epsilon);
    }

    void zero() { x = y = z = 0; }
    double lengthSqrd() const { double dx = x, dy = y, dz = z; return dx * dx + dy * dy + dz * dz; }
    double length() const { return std::sqrt(lengthSqrd()); }
    double dot(ZVVector3T const& o) const
    {
        return double(x) * double(o.x) + double(y) * double(o.y) + double(z) * double(o.z);
    }
    double distanceSqrd(ZVVector3T const& o) const
    {
        T dx = T(x - o.x), dy = T(y - o.y), dz = T(z - o.z);
        return double(T(dx * dx)) + double(T(dy * dy)) + double(T(dz * dz));
    }
    double distance(ZVVector3T const& o) const { return std::sqrt(distanceSqrd(o)); }
    ZVVector3T cross(ZVVector3T const& o) const
    {
        return ZVVector3T(T(y * o.z - z * o.y), T(z * o.x - x * o.z), T(x * o.y - y * o.x));
    }

    ZVVector3T& normalize()
    {
        double len = length();
        if (len > 0) {
            T r = VectorDetail::reciprocalOfLength<T>(len);
            x = T(x * r); y = T(y * r); z = T(z * r);
        } else {
            zero();
        }
        return *this;
    }
    ZVVector3T getNormalized() const { ZVVector3T v(*this); return v.normalize(); }
    bool isNormalized() const { return std::fabs(length() - 1.0) < 1e-6; }

    void lerp(ZVVector3T const& a, ZVVector3T const& b, T t)
    {
        if (t <= 0)
            *this = a;
        else if (t >= 1)
            *this = b;
        else
            *this = a + (b - a) * t;
    }

    T operator[](int i) const { return (&x)[i]; }
    T& operator[](int i) { return (&x)[i]; }

    ZVVector2T<T> xy() const { return ZVVector2T<T>(x, y); }
    ZVVector2T<T> yz() const { return ZVVector2T<T>(y, z); }
    ZVVector2T<T> xz() const { return ZVVector2T<T>(x, z); }
};

template <typename T>
class ZVVector4T
{
public:
    T x, y, z, w;

    ZVVector4T() : x(0), y(0), z(0), w(0) {}
    ZVVector4T(T x_, T y_, T z_, T w_) : x(x_), y(y_), z(z_), w(w_) {}
    ZVVector4T(ZVVector3T<T> const& v, T w_) : x(v.x), y(v.y), z(v.z), w(w_) {}

    operator T*() { return &x; }
    operator T const*() const { return &x; }

    ZVVector4T operator+(ZVVector4T const& o) const { return ZVVector4T(T(x + o.x), T(y + o.y), T(z + o.z), T(w + o.w)); }
    ZVVector4T& operator+=(ZVVector4T const& o) { *this = *this + o; return *this; }
    ZVVector4T operator-(ZVVector4T const& o) const { return ZVVector4T(T(x - o.x), T(y - o.y), T(z - o.z), T(w - o.w)); }
    ZVVector4T& operator-=(ZVVector4T const& o) { *this = *this - o; return *this; }
    ZVVector4T operator*(T s) const { return ZVVector4T(T(x * s), T(y * s), T(z * s), T(w * s)); }
    ZVVector4T& operator*=(T s) { *this = *this * s; return *this; }
    ZVVector4T operator/(T s) const { return *this * VectorDetail::reciprocal(s); }
    ZVVector4T& operator/=(T s) { *this = *this / s; return *this; }
    T operator*(ZVVector4T const& o) const { return T(x * o.x + y * o.y + z * o.z + w * o.w); }

    bool operator==(ZVVector4T const& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    bool operator!=(ZVVector4T const& o) const { return !(*this == o); }

    void zero() { x = y = z = w = 0; }
    double lengthSqrd() const
    {
        double dx = x, dy = y, dz = z, dw = w;
        return dx * dx + dy * dy + dz * dz + dw * dw;
    }
    double length() const { return std::sqrt(lengthSqrd()); }
    double dot(ZVVector4T const& o) const
    {
        return double(x) * double(o.x) + double(y) * double(o.y) + double(z) * double(o.z) + double(w) * double(o.w);
    }

    ZVVector4T& normalize()
    {
        double len = length();
        if (len > 0)
            *this = *this * VectorDetail::reciprocalOfLength<T>(len);
        else
            zero();
        return *this;
    }
    ZVVector4T getNormalized() const { ZVVector4T v(*this); return v.normalize(); }
    bool isNormalized() const { return std::fabs(length() - 1.0) < 1e-6; }

    void lerp(ZVVector4T const& a, ZVVector4T const& b, T t)
    {
        if (t <= 0)
            *this = a;
        else if (t >= 1)
            *this = b;
        else
            *this = a + (b - a) * t;
    }

    T operator[](int i) const { return (&x)[i]; }
    T& operator[](int i) { return (&x)[i]; }

    ZVVector3T<T> truncate() const { return ZVVector3T<T>(x, y, z); }
};

// Arrays of these vectors are handed around as plain component arrays.
static_assert(sizeof(ZVVector2T<float>) == 2 * sizeof(float), "ZVVector2T must be two packed components");
static_assert(sizeof(ZVVector3T<float>) == 3 * sizeof(float), "ZVVector3T must be three packed components");
static_assert(sizeof(ZVVector3T<double>) == 3 * sizeof(double), "ZVVector3T must be three packed components");
static_assert(sizeof(ZVVector4T<unsigned char>) == 4, "ZVVector4T must be four packed components");

inline ZVVector4T<float> operator-(ZVVector4T<float> const& v) { return ZVVector4T<float>(-v.x, -v.y, -v.z, -v.w); }
inline ZVVector4T<double> operator-(ZVVector4T<double> const& v) { return ZVVector4T<double>(-v.x, -v.y, -v.z, -v.w); }

} // namespace Common
} // namespace Dorimund
} // namespace Quarvel
