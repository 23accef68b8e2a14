#pragma once
// Thin adapter for the line-to-ray distance query the handles use: the closest points of an
// infinite line and a ray, and their squared distance. Directions need not be unit length;
// a zero line direction makes the line a point.

#include "algorithm/uv/rgWm5.h"

namespace Wm5
{

template <typename Real>
class Line3
{
public:
    Line3() = default;
    Line3(const Vector3<Real>& origin, const Vector3<Real>& direction) : Origin(origin), Direction(direction) {}
    Vector3<Real> Origin, Direction;
};

template <typename Real>
class Ray3
{
public:
    Ray3() = default;
    Ray3(const Vector3<Real>& origin, const Vector3<Real>& direction) : Origin(origin), Direction(direction) {}
    Vector3<Real> Origin, Direction;
};

template <typename Real>
class DistLine3Ray3
{
public:
    DistLine3Ray3(const Line3<Real>& line, const Ray3<Real>& ray) : mLine(line), mRay(ray) {}

    // Computes the closest points; the getters below answer for the last computation.
    Real GetSquared();
    Real Get();
    const Vector3<Real>& GetClosestPoint0() const { return mClosestPoint0; } // on the line
    const Vector3<Real>& GetClosestPoint1() const { return mClosestPoint1; } // on the ray
    Real GetLineParameter() const { return mLineParameter; }
    Real GetRayParameter() const { return mRayParameter; }

private:
    Line3<Real> mLine;
    Ray3<Real> mRay;
    Vector3<Real> mClosestPoint0, mClosestPoint1;
    Real mLineParameter = Real(0), mRayParameter = Real(0);
};

extern template class DistLine3Ray3<float>;
extern template class DistLine3Ray3<double>;

} // namespace Wm5
