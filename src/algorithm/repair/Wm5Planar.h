#pragma once
// Thin planar-geometry adapter: the 2D value type and the planar queries the hole fills use
// (ear clipping, constrained Delaunay triangulation, point in polygon, oriented box).
// Exact orientation predicates come from CGAL; the eigen-solver from Eigen.

#include <array>
#include <cstddef>
#include <vector>

namespace Wm5
{

template <typename Real>
class Vector2
{
public:
    Vector2() : mTuple{Real(0), Real(0)} {}
    Vector2(Real x, Real y) : mTuple{x, y} {}

    Real X() const { return mTuple[0]; }
    Real Y() const { return mTuple[1]; }
    Real& X() { return mTuple[0]; }
    Real& Y() { return mTuple[1]; }
    Real operator[](int i) const { return mTuple[i]; }
    Real& operator[](int i) { return mTuple[i]; }

    Vector2 operator+(const Vector2& o) const { return Vector2(mTuple[0] + o.mTuple[0], mTuple[1] + o.mTuple[1]); }
    Vector2 operator-(const Vector2& o) const { return Vector2(mTuple[0] - o.mTuple[0], mTuple[1] - o.mTuple[1]); }
    Vector2 operator*(Real s) const { return Vector2(mTuple[0] * s, mTuple[1] * s); }
    bool operator==(const Vector2& o) const { return mTuple[0] == o.mTuple[0] && mTuple[1] == o.mTuple[1]; }
    bool operator!=(const Vector2& o) const { return !(*this == o); }
    Real Dot(const Vector2& o) const { return mTuple[0] * o.mTuple[0] + mTuple[1] * o.mTuple[1]; }

private:
    Real mTuple[2];
};

using Triangle2Indices = std::array<int, 3>;

// Ear clipping of a simple polygon without new vertices. Triangles follow the polygon's
// vertex order (a counter-clockwise polygon gives counter-clockwise triangles).
// An empty result means the polygon could not be triangulated.
std::vector<Triangle2Indices> TriangulateEC(const std::vector<Vector2<float>>& polygon);

// Constrained Delaunay triangulation of all points; the first borderCount points form a
// closed polygon whose edges are kept as constraints. Triangles are counter-clockwise
// index triples into points; triangles touching a vertex made where constraints cross
// are left out.
std::vector<Triangle2Indices> ConstrainedDelaunay2(const std::vector<Vector2<float>>& points,
                                                   std::size_t borderCount);

// True when the point lies strictly inside the polygon (exact predicate).
bool PointInPolygon2(const std::vector<Vector2<float>>& polygon, const Vector2<float>& point);

struct Box2
{
    Vector2<float> Center;
    Vector2<float> Axis[2];
    float Extent[2] = {0.0f, 0.0f};
};

// Oriented box of a point set: axes from the covariance's eigenvectors, centre and
// extents from the points' range along the axes. An empty set gives a zero box.
Box2 ContOrientedBox(const std::vector<Vector2<float>>& points);

} // namespace Wm5
