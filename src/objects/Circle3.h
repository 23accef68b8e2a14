// A circle in space: an ellipse with equal radii whose axes come from a normal.
#pragma once

#include "objects/Ellipse.h"
#include "objects/Matrix.h"
#include "objects/Plane3.h"

namespace Zenthor {
namespace Objects {

template <typename T>
class Circle3 : public Ellipse3<T> {
public:
    Circle3();
    Circle3(const Vector3<T>& center, const Vector3<T>& normal, T radius);

    T radius() const { return this->mMajorRadius; }
    // The point of the circle where its tangent is parallel to the plane (on the side of
    // the minor axis).
    Vector3<T> closestPointTo(const Plane3<T>& plane) const;
    // The image of the circle under a rigid matrix and the projection x = f X / Z, y = f Y / Z.
    Ellipse2<T> perspectiveProject(const Matrix4<T>& matrix, T f) const;
};

typedef Circle3<float> Circle3f;
typedef Circle3<double> Circle3d;

extern template class Circle3<float>;
extern template class Circle3<double>;

} // namespace Objects
} // namespace Zenthor
