#include "objects/ConvexPolygon3.h"
#include "objects/Intersection.h"

#include <set>

namespace Zenthor {
namespace Objects {

template <typename T>
bool ConvexPolygon3<T>::addVertex(const Vector3<T>& p)
{
    const size_t m = mVertices.size();
    if (m == 0) {
        mVertices.push_back(p);
        return true;
    }
    if (p == mVertices[m - 1])
        return false;
    if (m < 3) {
        mVertices.push_back(p);
        return true;
    }
    const Vector3<T>& last = mVertices[m - 1];
    const Vector3<T>& before = mVertices[m - 2];
    const Vector3<T>& third = mVertices[m - 3];
    const Vector3<T> c1 = Vector3<T>::cross(p - last, before - last);
    const Vector3<T> c2 = Vector3<T>::cross(last - before, third - before).normalize();
    if (!c1.isCodirectionalTo(c2, T(1e-5)))
        return false;
    mVertices.push_back(p);
    return true;
}

template <typename T>
Vector3<T> ConvexPolygon3<T>::getNormal() const
{
    const size_t m = mVertices.size();
    if (m < 3)
        return Vector3<T>(T(0), T(0), T(0));
    return Vector3<T>::cross(mVertices[m - 1] - mVertices[m - 2], mVertices[m - 3] - mVertices[m - 2]).normalize();
}

template <typename T>
Plane3<T> ConvexPolygon3<T>::getPlane() const
{
    if (mVertices.size() < 3)
        return Plane3<T>();
    return Plane3<T>(mVertices[0], getNormal());
}

template <typename T>
std::vector<typename ConvexPolygon3<T>::Triangle> ConvexPolygon3<T>::splitIntoTriangles() const
{
    std::vector<Triangle> triangles;
    if (mVertices.size() < 3)
        return triangles;
    for (size_t k = 2; k < mVertices.size(); ++k)
        triangles.push_back(Triangle{{mVertices[k], mVertices[0], mVertices[k - 1]}});
    return triangles;
}

template <typename T>
bool ConvexPolygon3<T>::intersectsWith(const Box<T>& box) const
{
    for (const Vector3<T>& v : mVertices)
        if (box.contains(v))
            return true;
    const Vector3<T> c = box.center();
    const Vector3<T> half(box.width() / T(2), box.height() / T(2), box.depth() / T(2));
    const Vector3<T> minimum = c - half, maximum = c + half;
    for (const Triangle& t : splitIntoTriangles())
        if (Intersection::triangleBox(t[0], t[1], t[2], minimum, maximum))
            return true;
    return false;
}

template <typename T>
bool ConvexPolygon3<T>::intersectsWith(const Triangle& triangle, std::vector<Vector3<T>>& points, bool) const
{
    points.clear();
    std::set<Vector3<T>> found;
    std::vector<Vector3<T>> hits;
    const Vector3<T>* edges[3][2] = {{&triangle[0], &triangle[1]}, {&triangle[1], &triangle[2]}, {&triangle[2], &triangle[0]}};
    for (const Triangle& fan : splitIntoTriangles())
        for (const auto& edge : edges) {
            hits.clear();
            Intersection::segmentTriangle(*edge[0], *edge[1], fan[0], fan[1], fan[2], hits);
            found.insert(hits.begin(), hits.end());
        }
    const size_t m = mVertices.size();
    for (size_t k = 0; k < m; ++k) {
        hits.clear();
        Intersection::segmentTriangle(mVertices[k], mVertices[(k + 1) % m], triangle[0], triangle[1], triangle[2], hits);
        found.insert(hits.begin(), hits.end());
    }
    points.assign(found.begin(), found.end());
    return !points.empty();
}

template class ConvexPolygon3<float>;
template class ConvexPolygon3<double>;

} // namespace Objects
} // namespace Zenthor
