// Vector2, Vector3 and Vector4 of the data model, for float and double.
#pragma once

#include "objects/Tolerance.h"
#include "platform/kvx/Types.h"

#include <cmath>

namespace Zenthor {
namespace Objects {

template <typename T> class Plane3;

template <typename T>
class Vector2 {
public:
    T x, y;

    Vector2() : x(0), y(0) {}
    Vector2(T x_, T y_) : x(x_), y(y_) {}
    explicit Vector2(T s) : x(s), y(s) {}

    Vector2 operator+(const Vector2& o) const { return Vector2(x + o.x, y + o.y); }
    Vector2 operator-(const Vector2& o) const { return Vector2(x - o.x, y - o.y); }
    Vector2 operator*(T s) const { return Vector2(x * s, y * s); }

    bool operator==(const Vector2& o) const
    {
        const T e = Tolerance::epsilon<T>();
        return Tolerance::equals(x, o.x, e) && Tolerance::equals(y, o.y, e);
    }
    bool operator!=(const Vector2& o) const { return !(*this == o); }
    bool operator<(const Vector2& o) const { return x != o.x ? x < o.x : y < o.y; }
    bool operator>(const Vector2& o) const { return o < *this; }

    T lengthSquared() const { return x * x + y * y; }
    T length() const { return std::sqrt(lengthSquared()); }
    T distanceTo(const Vector2& p) const { return (p - *this).length(); }

    // Unit copy; vectors of (nearly) unit or tiny squared length are returned unchanged.
    Vector2 normalize() const
    {
        const T q = lengthSquared();
        const T e = Tolerance::epsilon<T>();
        if (Tolerance::equals(q, T(1), e) || Tolerance::zero(q, e))
            return *this;
        const T k = T(1) / std::sqrt(q);
        return Vector2(x * k, y * k);
    }
};

template <typename T>
class Vector3 {
public:
    T x, y, z;

    Vector3() : x(0), y(0), z(0) {}
    Vector3(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}
    explicit Vector3(T s) : x(s), y(s), z(s) {}
    explicit Vector3(int s) : x(T(s)), y(T(s)), z(T(s)) {}
    explicit Vector3(const T* p) : x(p[0]), y(p[1]), z(p[2]) {}
    Vector3(const KVX::vec3<T>& v) : x(v.x), y(v.y), z(v.z) {}
    Vector3& operator=(const KVX::vec3<T>& v)
    {
        x = v.x; y = v.y; z = v.z;
        return *this;
    }
    operator KVX::vec3<T>() const { return KVX::vec3<T>(x, y, z); }

    Vector3<float> toFloat() const { return Vector3<float>(float(x), float(y), float(z)); }
    Vector3<double> toDouble() const { return Vector3<double>(double(x), double(y), double(z)); }
    Vector2<T> toVector2() const { return Vector2<T>(x, y); }

    T operator[](int i) const { return (&x)[i]; }
    T& operator[](int i) { return (&x)[i]; }

    static Vector3 Origin() { return Vector3(T(0), T(0), T(0)); }
    static Vector3 XAxis() { return Vector3(T(1), T(0), T(0)); }
    static Vector3 YAxis() { return Vector3(T(0), T(1), T(0)); }
    static Vector3 ZAxis() { return Vector3(T(0), T(0), T(1)); }

    Vector3 operator+(const Vector3& o) const { return Vector3(x + o.x, y + o.y, z + o.z); }
    Vector3 operator-(const Vector3& o) const { return Vector3(x - o.x, y - o.y, z - o.z); }
    Vector3& operator+=(const Vector3& o) { x += o.x; y += o.y; z += o.z; return *this; }
    Vector3& operator-=(const Vector3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    Vector3 operator+(T s) const { return Vector3(x + s, y + s, z + s); }
    Vector3 operator-(T s) const { return Vector3(x - s, y - s, z - s); }
    Vector3& operator+=(T s) { x += s; y += s; z += s; return *this; }
    Vector3& operator-=(T s) { x -= s; y -= s; z -= s; return *this; }
    Vector3 operator*(T s) const { return Vector3(x * s, y * s, z * s); }
    Vector3& operator*=(T s) { x *= s; y *= s; z *= s; return *this; }
    Vector3 operator/(T s) const { return Vector3(x / s, y / s, z / s); }
    Vector3& operator/=(T s) { x /= s; y /= s; z /= s; return *this; }
    Vector3 operator-() const { return Vector3(-x, -y, -z); }
    Vector3 negate() const { return Vector3(-x, -y, -z); }

    static Vector3 makeLinearCombination(T a, const Vector3& u, T b, const Vector3& v) { return u * a + v * b; }

    T lengthSquared() const { return x * x + y * y + z * z; }
    T length() const { return std::sqrt(lengthSquared()); }
    T distanceTo(const Vector3& p) const { return (p - *this).length(); }
    bool isZeroLength() const { return Tolerance::zero(length(), Tolerance::epsilon<T>()); }

    // Unit copy; a vector whose squared length is within 1e-5 of 1 comes back bit for bit.
    // A zero vector gives NaN components.
    Vector3 normalize() const
    {
        const T q = lengthSquared();
        if (Tolerance::equals(q, T(1), Tolerance::epsilon<T>()))
            return *this;
        const T k = T(1) / std::sqrt(q);
        return Vector3(x * k, y * k, z * k);
    }
    Vector3& norm()
    {
        *this = normalize();
        return *this;
    }
    Vector3& setLength(T len)
    {
        const T l = length();
        if (Tolerance::zero(l, Tolerance::epsilon<T>()))
            return *this;
        const T k = len / l;
        x *= k; y *= k; z *= k;
        return *this;
    }

    bool operator==(const Vector3& o) const { return isEqualTo(o, Tolerance::epsilon<T>()); }
    bool isEqualTo(const Vector3& o, T eps) const
    {
        return Tolerance::equals(x, o.x, eps) && Tolerance::equals(y, o.y, eps) && Tolerance::equals(z, o.z, eps);
    }
    bool operator!=(const Vector3& o) const { return !(*this == o); }
    bool operator<(const Vector3& o) const
    {
        if (x != o.x) return x < o.x;
        if (y != o.y) return y < o.y;
        return z < o.z;
    }
    bool operator>(const Vector3& o) const { return o < *this; }

    bool isCodirectionalTo(const Vector3& v, T eps) const { return normalize().isEqualTo(v.normalize(), eps); }
    bool isParallelTo(const Vector3& v, T eps) const
    {
        const Vector3 a = normalize();
        if (a.isEqualTo(v.normalize(), eps))
            return true;
        return a.isEqualTo((-v).normalize(), eps);
    }
    bool isPerpendicularTo(const Vector3& v) const
    {
        return Tolerance::zero(dot(normalize(), v.normalize()), Tolerance::epsilon<T>());
    }
    Vector3 getPerpendicularVector() const
    {
        if (isZeroLength())
            return Vector3(T(0), T(0), T(0));
        if (isParallelTo(ZAxis(), T(1e-5)))
            return XAxis();
        return cross(*this, ZAxis()).normalize();
    }
    Vector3 rotateBy(T angle, const Vector3& axis) const
    {
        const Vector3 k = axis.normalize();
        const T d = dot(*this, k);
        const Vector3 p = *this - k * d;
        const T c = T(std::cos(double(angle)));
        const T s = T(std::sin(double(angle)));
        return p * c + cross(k, p) * s + k * d;
    }
    Vector3 projectToPlane(const Plane3<T>& plane) const;
    T getSignedAngleTo(const Vector3& v, Vector3& axis) const;

    // Dot and cross products used by the geometry code.
    static T dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    static Vector3 cross(const Vector3& a, const Vector3& b)
    {
        return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    }
};

template <typename T>
class Vector4 {
public:
    T x, y, z, w;

    Vector4() : x(0), y(0), z(0), w(1) {}
    Vector4(T x_, T y_, T z_, T w_) : x(x_), y(y_), z(z_), w(w_) {}
    explicit Vector4(T s) : x(s), y(s), z(s), w(s) {}

    Vector4<float> toFloat() const { return Vector4<float>(float(x), float(y), float(z), float(w)); }
    Vector4<double> toDouble() const { return Vector4<double>(double(x), double(y), double(z), double(w)); }
    Vector3<T> toVector3() const { return Vector3<T>(x, y, z); }

    T operator[](int i) const { return (&x)[i]; }
    T& operator[](int i) { return (&x)[i]; }

    Vector4 operator+(const Vector4& o) const { return Vector4(x + o.x, y + o.y, z + o.z, w + o.w); }
    Vector4& operator+=(const Vector4& o) { x += o.x; y += o.y; z += o.z; w += o.w; return *this; }
    Vector4 operator+(T s) const { return Vector4(x + s, y + s, z + s, w + s); }
    Vector4& operator+=(T s) { x += s; y += s; z += s; w += s; return *this; }
    Vector4 operator*(T s) const { return Vector4(x * s, y * s, z * s, w * s); }
    Vector4 operator*(const Vector4& o) const { return Vector4(x * o.x, y * o.y, z * o.z, w * o.w); }
    Vector4 operator-(const Vector4& o) const { return Vector4(x - o.x, y - o.y, z - o.z, w - o.w); }
    // Negates this vector itself and returns the result.
    Vector4 operator-()
    {
        x = -x; y = -y; z = -z; w = -w;
        return *this;
    }

    Vector4 normalize() const
    {
        const T q = x * x + y * y + z * z + w * w;
        if (q == T(1))
            return *this;
        const T k = T(1.0 / std::sqrt(double(q)));
        return Vector4(x * k, y * k, z * k, w * k);
    }
};

typedef Vector2<float> Vector2f;
typedef Vector2<double> Vector2d;
typedef Vector3<float> Vector3f;
typedef Vector3<double> Vector3d;
typedef Vector4<float> Vector4f;
typedef Vector4<double> Vector4d;

} // namespace Objects
} // namespace Zenthor

#include "objects/Plane3.h"
