#include "objects/Circle3.h"

#include <cmath>

namespace Zenthor {
namespace Objects {

template <typename T>
Circle3<T>::Circle3() : Ellipse3<T>()
{
}

template <typename T>
Circle3<T>::Circle3(const Vector3<T>& center, const Vector3<T>& normal, T radius)
{
    const Vector3<T> minor = normal.getPerpendicularVector().normalize();
    const Vector3<T> major = Vector3<T>::cross(minor, normal).normalize();
    this->mCenter = center;
    this->mMinorAxis = minor;
    this->mMajorAxis = major;
    this->mMajorRadius = radius;
    this->mMinorRadius = radius;
}

template <typename T>
Vector3<T> Circle3<T>::closestPointTo(const Plane3<T>& plane) const
{
    const Vector3<T> pn = plane.normal();
    const Vector3<T>& q = this->mCenter;
    const Vector3<T>& u = this->mMinorAxis;
    const Vector3<T>& v = this->mMajorAxis;
    const T r = radius();
    if (Tolerance::equals(std::fabs(Vector3<T>::dot(pn, this->normal())), T(1), Tolerance::epsilon<T>()))
        return q + u * r;
    const double theta = std::atan(double(Vector3<T>::dot(pn, v)) / double(Vector3<T>::dot(pn, u)));
    return q + u * (r * T(std::cos(theta))) + v * (r * T(std::sin(theta)));
}

template <typename T>
Ellipse2<T> Circle3<T>::perspectiveProject(const Matrix4<T>& matrix, T f) const
{
    const Vector3<T> centre = matrix.TransformPoint(this->mCenter);
    const Vector3<T> normal = matrix.TransformVector(this->normal());
    const T r = radius();
    const Circle3<T> moved(centre, normal, r);
    // The plane of the moved circle, written as y - Qy = k (z - Qz); it contains the x
    // direction of the frame when the normal has no x component.
    const Vector3<T> n = moved.normal();
    const T k = -n.z / n.y;

    const T qx = centre.x, qy = centre.y, qz = centre.z;
    const T h = qy - qz * k;
    const double F = double(f);
    const double K = double(k), H = double(h), Qx = double(qx), Qy = double(qy), Qz = double(qz), R = double(r);
    const double a = H * H / (F * F);
    const double b = Qx * H / (F * F);
    const double c = (Qz * Qz * (1 + K * K) + Qx * Qx - R * R) / (F * F);
    const double d = K * Qx * H / F;
    const double e = (K * R * R - K * Qx * Qx - Qz * Qy * (1 + K * K)) / F;
    const double g = (1 + K * K) * Qy * Qy + K * K * Qx * Qx - K * K * R * R;

    const double delta = b * b - a * c;
    const Vector2<T> ellipseCentre(T((c * d - b * e) / delta), T((a * e - b * d) / delta));
    const double N = 2 * (a * e * e + c * d * d + g * b * b - 2 * b * d * e - a * c * g);
    const double q = std::sqrt((a - c) * (a - c) + 4 * b * b);
    const double r1 = std::sqrt(N / (delta * (q - (a + c))));
    const double r2 = std::sqrt(N / (delta * (-q - (a + c))));
    const double majorRadius = r1 > r2 ? r1 : r2;
    const double minorRadius = r1 > r2 ? r2 : r1;

    const double pi = 3.14159265358979323846;
    double phi = 0.0;
    if (b == 0.0 && a > c)
        phi = pi / 2;
    else if (b != 0.0 && a < c)
        phi = 0.5 * std::atan(2 * b / (a - c));
    else if (b != 0.0 && a > c)
        phi = 0.5 * std::atan(2 * b / (a - c)) + pi / 2;

    const T cosPhi = T(std::cos(phi)), sinPhi = T(std::sin(phi));
    const T cq = T(std::cos(pi / 2)), sq = T(std::sin(pi / 2));
    const Vector2<T> majorDirection(cosPhi, sinPhi);
    const Vector2<T> minorDirection(cosPhi * cq - sinPhi * sq, cosPhi * sq + sinPhi * cq);
    return Ellipse2<T>(ellipseCentre, majorDirection, minorDirection, T(majorRadius), T(minorRadius));
}

template class Circle3<float>;
template class Circle3<double>;

} // namespace Objects
} // namespace Zenthor
