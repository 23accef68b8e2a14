#include "platform/torvel/SurfaceNearestPoint.h"

#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
#include <CGAL/Simple_cartesian.h>

#include <cmath>
#include <vector>

namespace qlx
{

namespace
{
using Kernel = CGAL::Simple_cartesian<double>;
using Triangle = Kernel::Triangle_3;
using Iterator = std::vector<Triangle>::const_iterator;
using Primitive = CGAL::AABB_triangle_primitive<Kernel, Iterator>;
using Tree = CGAL::AABB_tree<CGAL::AABB_traits<Kernel, Primitive>>;
} // namespace

struct SurfaceNearestPoint::Impl
{
    std::vector<Triangle> triangles;
    std::vector<unsigned int> ids;
    Tree tree;
};

SurfaceNearestPoint::SurfaceNearestPoint(const VFTriangleMesh& mesh) : mImpl(new Impl)
{
    for (unsigned int t : mesh.Triangles())
    {
        Wm4::Vector3f p[3];
        mesh.GetTriangle(t, p, nullptr);
        const Triangle tri(Kernel::Point_3(p[0].X(), p[0].Y(), p[0].Z()), Kernel::Point_3(p[1].X(), p[1].Y(), p[1].Z()),
                           Kernel::Point_3(p[2].X(), p[2].Y(), p[2].Z()));
        if (tri.is_degenerate())
            continue;
        mImpl->triangles.push_back(tri);
        mImpl->ids.push_back(t);
    }
    if (!mImpl->triangles.empty())
    {
        mImpl->tree.insert(mImpl->triangles.cbegin(), mImpl->triangles.cend());
        // Built here, not on the first query: queries may come from several threads at once.
        mImpl->tree.build();
        mImpl->tree.accelerate_distance_queries();
    }
}

SurfaceNearestPoint::~SurfaceNearestPoint() = default;

bool SurfaceNearestPoint::IsEmpty() const { return mImpl->triangles.empty(); }

Wm4::Vector3f SurfaceNearestPoint::FindNearestPoint(const Wm4::Vector3f& query, unsigned int* triangle) const
{
    if (triangle)
        *triangle = IMesh::InvalidID;
    if (mImpl->triangles.empty() || !std::isfinite(query.X()) || !std::isfinite(query.Y()) || !std::isfinite(query.Z()))
        return query;
    const auto hit = mImpl->tree.closest_point_and_primitive(Kernel::Point_3(query.X(), query.Y(), query.Z()));
    if (triangle)
        *triangle = mImpl->ids[size_t(hit.second - mImpl->triangles.cbegin())];
    return Wm4::Vector3f(float(hit.first.x()), float(hit.first.y()), float(hit.first.z()));
}

} // namespace qlx
