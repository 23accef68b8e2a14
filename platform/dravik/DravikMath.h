#pragma once

#include <cmath>

namespace Dravik {

namespace Math {
constexpr double PI = 3.14159265358979323846;
constexpr double DEG_TO_RAD = PI / 180.0;
constexpr double RAD_TO_DEG = 180.0 / PI;
constexpr double EPSILON_VALUE = 1e-10;
} // namespace Math

struct Vector2 {
    double x = 0.0, y = 0.0;
    Vector2() = default;
    Vector2(double ax, double ay) : x(ax), y(ay) {}
};

struct Vector3 {
    double x = 0.0, y = 0.0, z = 0.0;
    Vector3() = default;
    Vector3(double ax, double ay, double az) : x(ax), y(ay), z(az) {}

    Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vector3 operator-() const { return {-x, -y, -z}; }
    Vector3 operator*(double s) const { return {x * s, y * s, z * s}; }
    Vector3& operator+=(const Vector3& o) { x += o.x; y += o.y; z += o.z; return *this; }
    Vector3& operator-=(const Vector3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    bool operator==(const Vector3& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const Vector3& o) const { return !(*this == o); }

    double Dot(const Vector3& o) const { return x * o.x + y * o.y + z * o.z; }
    Vector3 Cross(const Vector3& o) const
    {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    double Length() const { return std::sqrt(Dot(*this)); }
    double LengthSquared() const { return Dot(*this); }
    bool IsFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
    // A vector not longer than EPSILON_VALUE becomes the zero vector.
    Vector3 Normalized() const
    {
        const double l = Length();
        if (!(l > Math::EPSILON_VALUE))
            return {};
        return {x / l, y / l, z / l};
    }
    double Normalize()
    {
        const double l = Length();
        *this = Normalized();
        return l;
    }
};

inline Vector3 operator*(double s, const Vector3& v) { return v * s; }

// Rotation of v by angle (radians, right hand) about the unit axis.
inline Vector3 RotateAboutAxis(const Vector3& v, const Vector3& unitAxis, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    return v * c + unitAxis.Cross(v) * s + unitAxis * (unitAxis.Dot(v) * (1.0 - c));
}

// Axis-aligned rectangle in pixels, y pointing up.
struct Box2 {
    Vector2 center;
    Vector2 halfExtent;
    Box2() = default;
    Box2(const Vector2& c, const Vector2& h) : center(c), halfExtent(h) {}
};

// Oriented box; corners follow from SetCorners.
struct Box3 {
    Vector3 center;
    Vector3 extents;
    Vector3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Vector3 corners[8];

    void SetCorners();
    double Radius() const { return extents.Length(); }
};

} // namespace Dravik
