#include "objects/Intersection.h"

#include <cmath>

namespace Zenthor {
namespace Objects {
namespace Intersection {

namespace {

template <typename T>
T zeroTolerance() { return T(1e-6); }

template <typename T>
T dot(const Vector3<T>& a, const Vector3<T>& b) { return Vector3<T>::dot(a, b); }

template <typename T>
Vector3<T> cross(const Vector3<T>& a, const Vector3<T>& b) { return Vector3<T>::cross(a, b); }

} // namespace

template <typename T>
int segmentTriangle(const Vector3<T>& p0, const Vector3<T>& p1, const Vector3<T>& a, const Vector3<T>& b,
                    const Vector3<T>& c, std::vector<Vector3<T>>& out)
{
    const Vector3<T> edge1 = b - a, edge2 = c - a;
    const Vector3<T> normal = cross(edge1, edge2);
    const Vector3<T> centre = (p0 + p1) * T(0.5);
    Vector3<T> direction = p1 - p0;
    const T length = direction.length();
    if (length == T(0) || normal.lengthSquared() == T(0))
        return 0;
    direction = direction * (T(1) / length);
    const T extent = length * T(0.5);

    // Transversal case (Moller-Trumbore style with the segment's centre form).
    const Vector3<T> diff = centre - a;
    T dDotN = dot(direction, normal);
    const T tolerance = zeroTolerance<T>() * normal.length();
    if (std::fabs(dDotN) > tolerance) {
        T sign;
        if (dDotN > T(0)) {
            sign = T(1);
        } else {
            sign = T(-1);
            dDotN = -dDotN;
        }
        const T b1 = sign * dot(direction, cross(diff, edge2));
        if (b1 < T(0))
            return 0;
        const T b2 = sign * dot(direction, cross(edge1, diff));
        if (b2 < T(0) || b1 + b2 > dDotN)
            return 0;
        const T t = -sign * dot(diff, normal);
        const T extDdN = extent * dDotN;
        if (t < -extDdN || t > extDdN)
            return 0;
        out.push_back(centre + direction * (t / dDotN));
        return 1;
    }

    // Parallel: only a segment inside the triangle's plane meets it.
    const Vector3<T> unitNormal = normal * (T(1) / normal.length());
    if (std::fabs(dot(diff, unitNormal)) > zeroTolerance<T>() * (T(1) + edge1.length() + edge2.length()))
        return 0;

    // Clip the segment against the three in-plane edge half-planes.
    T t0 = -extent, t1 = extent;
    const Vector3<T> corners[3] = {a, b, c};
    for (int e = 0; e < 3; ++e) {
        const Vector3<T>& from = corners[e];
        const Vector3<T>& to = corners[(e + 1) % 3];
        const Vector3<T> inward = cross(unitNormal, to - from); // points into the triangle (counter-clockwise)
        const T start = dot(centre - from, inward);
        const T rate = dot(direction, inward);
        if (rate == T(0)) {
            if (start < T(0))
                return 0;
            continue;
        }
        const T hit = -start / rate;
        if (rate > T(0)) {
            if (hit > t0) t0 = hit;
        } else {
            if (hit < t1) t1 = hit;
        }
        if (t0 > t1)
            return 0;
    }
    if (t1 - t0 > zeroTolerance<T>() * length) {
        out.push_back(centre + direction * t0);
        out.push_back(centre + direction * t1);
        return 2;
    }
    out.push_back(centre + direction * t0);
    return 1;
}

template <typename T>
bool triangleBox(const Vector3<T>& a, const Vector3<T>& b, const Vector3<T>& c, const Vector3<T>& minimum,
                 const Vector3<T>& maximum)
{
    // Clip the triangle by the six faces of the box; what remains is the intersection.
    std::vector<Vector3<T>> polygon{a, b, c};
    std::vector<Vector3<T>> clipped;
    for (int axis = 0; axis < 3; ++axis) {
        for (int side = 0; side < 2; ++side) {
            const T bound = side == 0 ? minimum[axis] : maximum[axis];
            auto inside = [&](const Vector3<T>& p) { return side == 0 ? p[axis] >= bound : p[axis] <= bound; };
            clipped.clear();
            for (size_t i = 0; i < polygon.size(); ++i) {
                const Vector3<T>& current = polygon[i];
                const Vector3<T>& next = polygon[(i + 1) % polygon.size()];
                const bool currentIn = inside(current), nextIn = inside(next);
                if (currentIn)
                    clipped.push_back(current);
                if (currentIn != nextIn) {
                    const T s = (bound - current[axis]) / (next[axis] - current[axis]);
                    Vector3<T> p = current + (next - current) * s;
                    p[axis] = bound;
                    clipped.push_back(p);
                }
            }
            polygon.swap(clipped);
            if (polygon.empty())
                return false;
        }
    }
    return true;
}

template int segmentTriangle<float>(const Vector3<float>&, const Vector3<float>&, const Vector3<float>&,
                                    const Vector3<float>&, const Vector3<float>&, std::vector<Vector3<float>>&);
template int segmentTriangle<double>(const Vector3<double>&, const Vector3<double>&, const Vector3<double>&,
                                     const Vector3<double>&, const Vector3<double>&, std::vector<Vector3<double>>&);
template bool triangleBox<float>(const Vector3<float>&, const Vector3<float>&, const Vector3<float>&,
                                 const Vector3<float>&, const Vector3<float>&);
template bool triangleBox<double>(const Vector3<double>&, const Vector3<double>&, const Vector3<double>&,
                                  const Vector3<double>&, const Vector3<double>&);

} // namespace Intersection
} // namespace Objects
} // namespace Zenthor
