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
struct SBox3 {
    double minX = 0.0, minY = 0.0, minZ = 0.0;
    double maxX = 0.0, maxY = 0.0, maxZ = 0.0;
    double radius = -1.0;
    std::uint64_t tag = 0;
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

class ADevMatrix {
public:
    // The ordinary matrix product a·b of two row-by-row matrices.
    static mat4<float> Multiply(const mat4<float>& a, const mat4<float>& b);
};

} // namespace Objects
} // namespace KVX
