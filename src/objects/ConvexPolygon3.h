// Planar convex cutting polygon, built vertex by vertex, tested against boxes and triangles.
#pragma once

#include "objects/Box.h"
#include "objects/Plane3.h"
#include "objects/Vector.h"

#include <array>
#include <vector>

namespace Zenthor {
namespace Objects {

template <typename T>
class ConvexPolygon3 {
public:
    typedef std::array<Vector3<T>, 3> Triangle;

    ConvexPolygon3() = default;
    explicit ConvexPolygon3(const std::vector<Vector3<T>>& vertices) : mVertices(vertices) {}

    // Appends p unless it repeats the last vertex or breaks the plane or turning direction.
    bool addVertex(const Vector3<T>& p);
    void removeAllVertices() { mVertices.clear(); }
    const std::vector<Vector3<T>>& vertices() const { return mVertices; }

    Vector3<T> getNormal() const;
    Plane3<T> getPlane() const;
    std::vector<Triangle> splitIntoTriangles() const;
    bool intersectsWith(const Box<T>& box) const;
    // Crossing points of polygon and triangle, in ascending lexicographic order.
    bool intersectsWith(const Triangle& triangle, std::vector<Vector3<T>>& points, bool flag = false) const;

private:
    std::vector<Vector3<T>> mVertices;
};

typedef ConvexPolygon3<float> ConvexPolygon3f;
typedef ConvexPolygon3<double> ConvexPolygon3d;

extern template class ConvexPolygon3<float>;
extern template class ConvexPolygon3<double>;

} // namespace Objects
} // namespace Zenthor
