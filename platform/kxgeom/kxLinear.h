#pragma once
// Small linear-algebra value types of the retopology base layer.
#include <algorithm>
#include <cmath>
#include <cstring>

namespace kxLinear {

struct Vector {
    double x = 0, y = 0, z = 0;
    Vector() = default;
    Vector(double ax, double ay, double az) : x(ax), y(ay), z(az) {}
    double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    Vector operator+(const Vector& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vector operator-(const Vector& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vector operator-() const { return {-x, -y, -z}; }
    Vector operator*(double s) const { return {x * s, y * s, z * s}; }
    Vector operator/(double s) const { return {x / s, y / s, z / s}; }
    Vector& operator+=(const Vector& o) { x += o.x; y += o.y; z += o.z; return *this; }
    Vector& operator-=(const Vector& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    Vector& operator*=(double s) { x *= s; y *= s; z *= s; return *this; }
    double operator*(const Vector& o) const { return x * o.x + y * o.y + z * o.z; } // dot
    double dot(const Vector& o) const { return *this * o; }
    double lengthSquared() const { return x * x + y * y + z * z; }
    double length() const { return std::sqrt(lengthSquared()); }
    // Scales to unit length; returns false (and leaves the vector) when it is zero.
    bool normalize()
    {
        double l = length();
        if (!(l > 0)) return false;
        x /= l; y /= l; z /= l;
        return true;
    }
    Vector normalized() const { Vector v(*this); v.normalize(); return v; }
    bool operator==(const Vector& o) const { return x == o.x && y == o.y && z == o.z; }
};
inline Vector operator*(double s, const Vector& v) { return v * s; }

using Point = Vector;

// Right-handed cross product.
inline Vector cross(const Vector& a, const Vector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double dot(const Vector& a, const Vector& b) { return a * b; }

// Unit vector with a validity flag; built from a zero vector it is invalid.
struct Normal : Vector {
    bool valid = false;
    Normal() = default;
    Normal(double ax, double ay, double az) : Normal(Vector(ax, ay, az)) {}
    Normal(const Vector& v) : Vector(v) { valid = Vector::normalize(); if (!valid) { x = v.x; y = v.y; z = v.z; } }
    Normal& operator=(const Vector& v) { *this = Normal(v); return *this; }
    bool isValid() const { return valid; }
    // The raw components without normalising (for values read back from storage).
    static Normal fromComponents(double ax, double ay, double az)
    {
        Normal n;
        n.x = ax; n.y = ay; n.z = az;
        n.valid = !(ax == 0 && ay == 0 && az == 0);
        return n;
    }
};

struct Vector2 {
    double x = 0, y = 0;
    Vector2() = default;
    Vector2(double ax, double ay) : x(ax), y(ay) {}
    double length() const { return std::sqrt(x * x + y * y); }
    // False (vector unchanged) when too short to normalise.
    bool normalize()
    {
        double l = length();
        if (l < 1e-30) return false;
        x /= l; y /= l;
        return true;
    }
};

// 4 by 4 matrix of doubles, row by row.
struct ProjMatrix {
    double m[4][4];
    ProjMatrix() { std::memset(m, 0, sizeof m); }
    double* operator[](int r) { return m[r]; }
    const double* operator[](int r) const { return m[r]; }
};

struct Range3d {
    Vector lo, hi;
    Vector size() const { return hi - lo; }
};

template <typename T>
inline T clamp(T v, T lo, T hi) { return v < lo ? lo : (v > hi ? hi : v); }

} // namespace kxLinear
