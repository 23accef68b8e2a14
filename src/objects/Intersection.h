// Distance-free intersection queries used by the convex polygon: segment against
// triangle (with the coplanar case) and triangle against an axis-aligned box.
#pragma once

#include "objects/Vector.h"

#include <vector>

namespace Zenthor {
namespace Objects {
namespace Intersection {

// Appends the points where segment [p0, p1] meets triangle (a, b, c): one point for a
// transversal crossing, the clipped end points when the segment lies in the triangle's
// plane. Returns the number of points appended.
template <typename T>
int segmentTriangle(const Vector3<T>& p0, const Vector3<T>& p1, const Vector3<T>& a, const Vector3<T>& b,
                    const Vector3<T>& c, std::vector<Vector3<T>>& out);

// True when the triangle and the closed box [minimum, maximum] share a point.
template <typename T>
bool triangleBox(const Vector3<T>& a, const Vector3<T>& b, const Vector3<T>& c, const Vector3<T>& minimum,
                 const Vector3<T>& maximum);

} // namespace Intersection
} // namespace Objects
} // namespace Zenthor
