// Oriented plane: a point, a unit normal and the offset dot(normal, point).
#pragma once

#include "objects/Vector.h"

namespace Zenthor {
namespace Objects {

template <typename T>
class Plane3 {
public:
    Plane3() : mOffset(0) {}
    Plane3(const Vector3<T>& point, const Vector3<T>& normal)
        : mPoint(point), mNormal(normal.normalize()), mOffset(Vector3<T>::dot(mNormal, point)) {}
    Plane3(const Vector3<T>& p1, const Vector3<T>& p2, const Vector3<T>& p3)
        : mPoint(p1), mNormal(Vector3<T>::cross(p2 - p1, p3 - p1).normalize()), mOffset(Vector3<T>::dot(mNormal, p1)) {}

    T distanceTo(const Vector3<T>& p) const { return Vector3<T>::dot(mNormal, p) - mOffset; }
    int whichSide(const Vector3<T>& p) const
    {
        const T s = distanceTo(p);
        if (s < T(0)) return -1;
        if (s > T(0)) return 1;
        return 0;
    }
    Vector3<T> point() const { return mPoint; }
    Vector3<T> normal() const { return mNormal; }
    T offset() const { return mOffset; }

private:
    Vector3<T> mPoint;
    Vector3<T> mNormal;
    T mOffset;
};

typedef Plane3<float> Plane3f;
typedef Plane3<double> Plane3d;

template <typename T>
Vector3<T> Vector3<T>::projectToPlane(const Plane3<T>& plane) const
{
    const Vector3<T> n = plane.normal();
    if (Tolerance::zero(n.length(), Tolerance::epsilon<T>()))
        return *this;
    return *this - n * dot(*this - plane.point(), n);
}

template <typename T>
T Vector3<T>::getSignedAngleTo(const Vector3<T>& v, Vector3<T>& axis) const
{
    const T e = Tolerance::epsilon<T>();
    if (Tolerance::zero(length(), e) || Tolerance::zero(v.length(), e))
        return T(0);
    const T theta = T(std::acos(double(dot(*this, v)) / (double(v.length()) * double(length()))));
    if (Tolerance::zero(theta, e))
        return theta;
    if (Tolerance::equals(theta, T(3.14159265358979323846), e))
        return theta;
    axis = cross(*this, v).normalize();

    // Sign check: rotate this vector by theta about the axis in single precision.
    const float half = float(theta) * 0.5f;
    const float sh = std::sin(half);
    float qx = float(axis.x) * sh, qy = float(axis.y) * sh, qz = float(axis.z) * sh, qw = std::cos(half);
    const float ql = std::sqrt(qx * qx + qy * qy + qz * qz + qw * qw);
    if (ql > 0.0f) { qx /= ql; qy /= ql; qz /= ql; qw /= ql; }
    const float px = float(x), py = float(y), pz = float(z);
    const float rx = (1 - 2 * (qy * qy + qz * qz)) * px + 2 * (qx * qy - qz * qw) * py + 2 * (qx * qz + qy * qw) * pz;
    const float ry = 2 * (qx * qy + qz * qw) * px + (1 - 2 * (qx * qx + qz * qz)) * py + 2 * (qy * qz - qx * qw) * pz;
    const float rz = 2 * (qx * qz - qy * qw) * px + 2 * (qy * qz + qx * qw) * py + (1 - 2 * (qx * qx + qy * qy)) * pz;
    const float d = rx * float(v.x) + ry * float(v.y) + rz * float(v.z);
    return d < 0.0f ? -theta : theta;
}

} // namespace Objects
} // namespace Zenthor
