#include "app/libmanipkit/Wm5DistLine3Ray3.h"

#include <algorithm>
#include <cmath>

namespace Wm5
{

template <typename Real>
Real DistLine3Ray3<Real>::GetSquared()
{
    // Minimise |L0 + s D0 - R0 - t D1|^2 over any s and t >= 0.
    const Vector3<Real>& d0 = mLine.Direction;
    const Vector3<Real>& d1 = mRay.Direction;
    const Vector3<Real> w = mLine.Origin - mRay.Origin;
    const Real a = d0.Dot(d0), b = d0.Dot(d1), c = d1.Dot(d1);
    const Real d = d0.Dot(w), e = d1.Dot(w);
    const Real det = a * c - b * b;

    Real s = Real(0), t = Real(0);
    bool solved = false;
    if (a > Real(0) && c > Real(0) && det > Math<Real>::ZERO_TOLERANCE * a * c) {
        t = (a * e - b * d) / det;
        if (t >= Real(0)) {
            s = (b * e - c * d) / det;
            solved = true;
        }
    }
    if (!solved) {
        // Parallel, or the nearest point lies behind the ray: the ray's origin is closest.
        t = Real(0);
        if (a > Real(0))
            s = -d / a;
        else if (c > Real(0))
            t = std::max(Real(0), e / c); // the line is a point: its foot on the ray
    }
    mLineParameter = s;
    mRayParameter = t;
    mClosestPoint0 = mLine.Origin + d0 * s;
    mClosestPoint1 = mRay.Origin + d1 * t;
    return (mClosestPoint0 - mClosestPoint1).SquaredLength();
}

template <typename Real>
Real DistLine3Ray3<Real>::Get()
{
    return std::sqrt(GetSquared());
}

template class DistLine3Ray3<float>;
template class DistLine3Ray3<double>;

} // namespace Wm5
