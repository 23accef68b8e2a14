#include "objects/Ray3.h"

#include <cmath>

namespace Zenthor {
namespace Objects {

namespace {

template <typename T>
T eps() { return Tolerance::epsilon<T>(); }

template <typename T>
T dot(const Vector3<T>& a, const Vector3<T>& b) { return Vector3<T>::dot(a, b); }

template <typename T>
Plane3<T> planeOf(const Circle3<T>& circle) { return Plane3<T>(circle.center(), circle.normal()); }

} // namespace

template <typename T>
Ray3<T>::Ray3(const Vector3<T>& origin, const Vector3<T>& direction) : mOrigin(origin), mDirection(direction)
{
    if (!mDirection.isZeroLength())
        mDirection.norm();
}

template <typename T>
bool Ray3<T>::intersectsWith(const Plane3<T>& plane, Vector3<T>& hit) const
{
    const Vector3<T> n = plane.normal();
    if (mDirection.isZeroLength()) {
        hit = mOrigin;
        return Tolerance::zero(std::fabs(dot(n, mOrigin) - plane.offset()), eps<T>());
    }
    const T den = dot(mDirection, n);
    if (Tolerance::zero(den, eps<T>()))
        return false;
    const T t = dot(n, plane.point() - mOrigin) / den;
    hit = mOrigin + mDirection * t;
    return true;
}

template <typename T>
bool Ray3<T>::intersectsWith(const Circle3<T>& circle, std::vector<Vector3<T>>& points) const
{
    points.clear();
    const Vector3<T> c = circle.center();
    const T r = circle.radius();
    Vector3<T> hit;
    if (intersectsWith(planeOf(circle), hit)) {
        if (Tolerance::equals((c - hit).length(), r, eps<T>())) {
            points.push_back(hit);
            return true;
        }
        return false;
    }
    const Vector3<T> w = mOrigin - c;
    if (!circle.normal().isPerpendicularTo(w))
        return false;
    const double b = double(dot(mDirection, w));
    const double delta = b * b - (double(w.lengthSquared()) - double(r) * double(r));
    if (delta < 0.0)
        return false;
    const double root = std::sqrt(delta);
    points.push_back(mOrigin + mDirection * T(-b + root));
    if (delta > 0.0)
        points.push_back(mOrigin + mDirection * T(-b - root));
    return true;
}

template <typename T>
Ray3<T> Ray3<T>::projectToPlane(const Plane3<T>& plane) const
{
    const Vector3<T> n = plane.normal();
    Vector3<T> d = mDirection - n * dot(mDirection, n);
    if (!d.isZeroLength())
        d.norm();
    Vector3<T> origin;
    if (!intersectsWith(plane, origin))
        origin = mOrigin - n * dot(mOrigin - plane.point(), n);
    return Ray3<T>(origin, d);
}

template <typename T>
bool Ray3<T>::projectedIntersectsWith(const Circle3<T>& circle, std::vector<Vector3<T>>& points) const
{
    points.clear();
    return projectToPlane(planeOf(circle)).intersectsWith(circle, points);
}

template <typename T>
Vector3<T> Ray3<T>::nearestProjectedPointTo(const Circle3<T>& circle) const
{
    const Vector3<T> n = circle.normal();
    const Plane3<T> plane = planeOf(circle);
    if (double(dot(mDirection, n)) > double(std::sin(double(0.05f)))) {
        Vector3<T> hit;
        if (intersectsWith(plane, hit))
            return hit;
    }
    std::vector<Vector3<T>> points;
    if (projectedIntersectsWith(circle, points) && !points.empty()) {
        Vector3<T> choice = points.front();
        for (size_t i = 1; i < points.size(); ++i)
            if (dot(choice - points[i], mDirection) > T(0))
                choice = points[i];
        return choice;
    }
    const Vector3<T> c = circle.center();
    const Vector3<T> q0 = mOrigin - n * dot(mOrigin - c, n);
    const Vector3<T> u = (mDirection - n * dot(mDirection, n)).normalize();
    return q0 + u * dot(c - q0, u);
}

template <typename T>
T Ray3<T>::distanceTo(const Vector3<T>& point) const
{
    const Vector3<T> w = mOrigin - point;
    return (w - mDirection * dot(w, mDirection)).length();
}

template class Ray3<float>;
template class Ray3<double>;

} // namespace Objects
} // namespace Zenthor
