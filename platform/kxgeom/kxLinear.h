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

// Length tolerance of the line tests (in the units of their caller's frame).
const double epsilonTol = 1e-6;
// Squared-sine tolerance below which two directions count as parallel.
const double perpendicular2Tol = 1e-12;

// The line through start and end; parameters run from 0 at start to 1 at end.
struct Line {
    Point start, end;
    Line() = default;
    Line(const Point& a, const Point& b) : start(a), end(b) {}
    Vector direction() const { return end - start; }
};

// Parameter of the projection of p onto the line (0 for a line of zero length).
inline double projectParam(const Line& l, const Point& p)
{
    const Vector d = l.direction();
    const double dd = d * d;
    return dd > 0 ? ((p - l.start) * d) / dd : 0.0;
}

// The meeting point of two lines: false when they are parallel (squared sine of the
// angle below tol) or pass each other farther apart than 1e-3 of the longer one.
inline bool intersect(const Line& a, const Line& b, double tol, Point& x)
{
    const Vector d1 = a.direction(), d2 = b.direction();
    const double l1 = d1 * d1, l2 = d2 * d2;
    if (!(l1 > 0) || !(l2 > 0)) return false;
    const Vector n = cross(d1, d2);
    const double n2 = n * n;
    if (n2 <= tol * l1 * l2) return false;
    const Vector w = b.start - a.start;
    const double s = (cross(w, d2) * n) / n2;
    const double t = (cross(w, d1) * n) / n2;
    const Point p = a.start + d1 * s, q = b.start + d2 * t;
    const double gap2 = (p - q) * (p - q);
    if (gap2 > 1e-6 * std::max(l1, l2)) return false;
    x = (p + q) * 0.5;
    return true;
}

} // namespace kxLinear
