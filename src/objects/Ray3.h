// A ray (origin and unit direction) tested against planes and circle rims. Every test
// works on the whole line through the origin.
#pragma once

#include "objects/Circle3.h"
#include "objects/Plane3.h"
#include "objects/Vector.h"

#include <vector>

namespace Zenthor {
namespace Objects {

template <typename T>
class Ray3 {
public:
    Ray3() = default;
    Ray3(const Vector3<T>& origin, const Vector3<T>& direction);

    Vector3<T> operator*(T t) const { return mOrigin + mDirection * t; }
    Vector3<T> origin() const { return mOrigin; }
    Vector3<T> direction() const { return mDirection; }

    bool intersectsWith(const Plane3<T>& plane, Vector3<T>& hit) const;
    bool intersectsWith(const Circle3<T>& circle, std::vector<Vector3<T>>& points) const;
    Ray3 projectToPlane(const Plane3<T>& plane) const;
    bool projectedIntersectsWith(const Circle3<T>& circle, std::vector<Vector3<T>>& points) const;
    Vector3<T> nearestProjectedPointTo(const Circle3<T>& circle) const;
    T distanceTo(const Vector3<T>& point) const;

private:
    Vector3<T> mOrigin;
    Vector3<T> mDirection;
};

typedef Ray3<float> Ray3f;
typedef Ray3<double> Ray3d;

extern template class Ray3<float>;
extern template class Ray3<double>;

} // namespace Objects
} // namespace Zenthor
