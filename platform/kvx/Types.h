// Value types of the retained-mode graphics system that the data model converts to and from.
#pragma once

#include <cstdint>

namespace KVX {

template <typename T>
struct vec3 {
    T x = T(0);
    T y = T(0);
    T z = T(0);
    vec3() = default;
    vec3(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}
};

// The three-float vector under its short name.
typedef vec3<float> float3;

template <typename T>
struct vec4 {
    T x = T(0);
    T y = T(0);
    T z = T(0);
    T w = T(0);
    vec4() = default;
    vec4(T x_, T y_, T z_, T w_) : x(x_), y(y_), z(z_), w(w_) {}
};

// Sixteen elements, row by row (element 4 * row + column).
template <typename T>
struct mat4 {
    T m[16] = {T(1), T(0), T(0), T(0), T(0), T(1), T(0), T(0),
               T(0), T(0), T(1), T(0), T(0), T(0), T(0), T(1)};
    T& operator[](int i) { return m[i]; }
    const T& operator[](int i) const { return m[i]; }
};

namespace Objects {

// Axis-aligned box: minimum and maximum corner, then a radius slot and a tag slot.
// The empty box has its minimum at +mInfinity and its maximum at -mInfinity, so that
// growing it by anything gives that thing; the default (zero) box is a point, not empty.
struct SBox3 {
    double minX = 0.0, minY = 0.0, minZ = 0.0;
    double maxX = 0.0, maxY = 0.0, maxZ = 0.0;
    double radius = -1.0;
    std::uint64_t tag = 0;

    static constexpr double mInfinity = 2e30;

    SBox3() = default;
    SBox3(double x0, double y0, double z0, double x1, double y1, double z1)
        : minX(x0), minY(y0), minZ(z0), maxX(x1), maxY(y1), maxZ(z1) {}

    static SBox3 Empty() { SBox3 b; b.SetEmpty(); return b; }
    static SBox3 Infinite() { return SBox3(-mInfinity, -mInfinity, -mInfinity, mInfinity, mInfinity, mInfinity); }
    void SetEmpty();
    // True when a minimum lies above its maximum (or a coordinate is NaN).
    bool IsEmpty() const;

    // Grows the box to contain the point or the other box; empty boxes and non-finite points change nothing.
    void Rebox(double x, double y, double z);
    void Rebox(const vec3<float>& p) { Rebox(p.x, p.y, p.z); }
    void Rebox(const vec3<double>& p) { Rebox(p.x, p.y, p.z); }
    void Rebox(const SBox3& other);
    // Scales the box about its centre; an empty box stays empty, a negative factor is taken as its magnitude.
    void Scale(double factor);
    // Sets radius to half the diagonal and returns it (-1 for an empty box).
    double ComputeSphere();
    // The radius, computed first when it is negative (not yet known).
    double ValidateSphere() { return radius < 0.0 ? ComputeSphere() : radius; }

    vec3<double> Center() const { return vec3<double>((minX + maxX) * 0.5, (minY + maxY) * 0.5, (minZ + maxZ) * 0.5); }
    vec3<double> Extent() const { return vec3<double>(maxX - minX, maxY - minY, maxZ - minZ); }
    bool Contains(double x, double y, double z, double tolerance = 0.0) const;
    bool Intersects(const SBox3& other) const;
    // Corners equal within the tolerance; two empty boxes are equal.
    bool Equals(const SBox3& other, double tolerance = 1e-5) const;
    bool operator==(const SBox3& other) const { return Equals(other, 0.0); }
    bool operator!=(const SBox3& other) const { return !Equals(other, 0.0); }
    // The box of the eight corners carried by the matrix (row vectors, translation in the fourth row).
    SBox3 Transformed(const mat4<float>& m) const;
    // The same in place; the radius becomes unknown (-1), the tag stays.
    void TransformAndRebox(const mat4<float>& m);
};

// A box that starts empty.
class Box3 : public SBox3 {
public:
    Box3() { SetEmpty(); }
    Box3(const SBox3& b) : SBox3(b) {}
    Box3(const vec3<double>& lo, const vec3<double>& hi) : SBox3(lo.x, lo.y, lo.z, hi.x, hi.y, hi.z) {}
};

// A line given by a point and a direction (the direction need not be of unit length).
template <typename T>
class Linear {
public:
    Linear() = default;
    Linear(const vec3<T>& point, const vec3<T>& direction) : mPoint(point), mDirection(direction) {}

    const vec3<T>& point() const { return mPoint; }
    const vec3<T>& direction() const { return mDirection; }
    void setPoint(const vec3<T>& p) { mPoint = p; }
    void setDirection(const vec3<T>& d) { mDirection = d; }

    // Writes to t the parameter of the line point nearest to p and returns that point
    // (point + t * direction). A zero direction gives t = 0.
    vec3<T> ClosestPointTo(const vec3<T>& p, T& t) const {
        const T dd = mDirection.x * mDirection.x + mDirection.y * mDirection.y + mDirection.z * mDirection.z;
        if (dd == T(0)) {
            t = T(0);
            return mPoint;
        }
        const T wx = p.x - mPoint.x, wy = p.y - mPoint.y, wz = p.z - mPoint.z;
        t = (wx * mDirection.x + wy * mDirection.y + wz * mDirection.z) / dd;
        return vec3<T>(mPoint.x + t * mDirection.x, mPoint.y + t * mDirection.y, mPoint.z + t * mDirection.z);
    }

private:
    vec3<T> mPoint;
    vec3<T> mDirection;
};

template <typename T>
class XLine : public Linear<T> {
public:
    XLine() = default;
    XLine(const vec3<T>& point, const vec3<T>& direction) : Linear<T>(point, direction) {}
};

// Inverse of a 4 x 4 matrix of doubles (row by row) by Gauss-Jordan elimination with
// partial pivoting; false (out unchanged) when it is singular or not finite.
bool InvertMatrix4d(const double in[16], double out[16]);

// A 4 x 4 float matrix applied to row vectors (p' = p * M, translation in the fourth row),
// with the builders of the layer. View space looks along +z with x = up x forward.
class ADevMatrix : public mat4<float> {
public:
    ADevMatrix() = default;
    ADevMatrix(const mat4<float>& m) : mat4<float>(m) {}
    float& operator()(int row, int column) { return m[4 * row + column]; }
    float operator()(int row, int column) const { return m[4 * row + column]; }
    bool IsIdentity() const;
    bool operator==(const ADevMatrix& o) const;
    bool operator!=(const ADevMatrix& o) const { return !(*this == o); }

    // The ordinary matrix product a·b of two row-by-row matrices: a is applied first, then b.
    static mat4<float> Multiply(const mat4<float>& a, const mat4<float>& b);
    static ADevMatrix Identity() { return ADevMatrix(); }
    static ADevMatrix Translation(const vec3<float>& t);
    static ADevMatrix Scale(const vec3<float>& s);
    // Rotation about axis 0 (x), 1 (y) or 2 (z) by the angle in radians (counter-clockwise seen
    // from the positive axis); any other axis gives the identity.
    static ADevMatrix Rotation(int axis, float radians);
    // Rotation about a direction through the origin; a zero direction gives the identity.
    static ADevMatrix Rotation(const vec3<float>& axis, float radians);
    // The inverse; a singular or non-finite matrix gives the identity and false in ok.
    static ADevMatrix Invert(const mat4<float>& m, bool* ok = nullptr);
    static ADevMatrix Transpose(const mat4<float>& m);

    // View matrix of an eye looking along direction; degenerate input gives the identity.
    static ADevMatrix ComputeViewMatrix(const vec3<float>& eye, const vec3<float>& direction, const vec3<float>& up);
    static ADevMatrix LookAtMatrix(const vec3<float>& eye, const vec3<float>& target, const vec3<float>& up);
    // Projections of view space (+z forward). glDepth true maps near..far to clip depth -1..1,
    // false to 0..1. Zero sizes, equal near and far or a field of view outside (0, pi) give the identity.
    static ADevMatrix ComputeOrthoProjection(float width, float height, float zNear, float zFar, bool glDepth);
    static ADevMatrix ComputeFOVProjection(float fovY, float aspect, float zNear, float zFar, bool glDepth);

    vec3<float> TransformPoint(const vec3<float>& p) const;
    // Point with the division by w; false when w is zero.
    bool TransformPointProjective(const vec3<float>& p, vec3<float>& out) const;
    vec3<float> TransformVector(const vec3<float>& v) const;
};

} // namespace Objects
} // namespace KVX
