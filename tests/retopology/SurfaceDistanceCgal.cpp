// CGAL stays in this file.
#include "SurfaceDistance.h"

#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
#include <CGAL/Simple_cartesian.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quadcheck {

namespace {
using Kernel = CGAL::Simple_cartesian<double>;
using Triangle = Kernel::Triangle_3;
using Primitive = CGAL::AABB_triangle_primitive<Kernel, std::vector<Triangle>::const_iterator>;
using Tree = CGAL::AABB_tree<CGAL::AABB_traits<Kernel, Primitive>>;
} // namespace

Distances cgalDistances(const std::vector<Point>& points, const testmesh::Mesh& input)
{
    std::vector<Triangle> triangles;
    const int n = static_cast<int>(input.points.size());
    for (const auto& t : input.triangles) {
        if (t[0] < 0 || t[1] < 0 || t[2] < 0 || t[0] >= n || t[1] >= n || t[2] >= n) continue;
        const auto& a = input.points[t[0]];
        const auto& b = input.points[t[1]];
        const auto& c = input.points[t[2]];
        const Triangle tri(Kernel::Point_3(a[0], a[1], a[2]), Kernel::Point_3(b[0], b[1], b[2]), Kernel::Point_3(c[0], c[1], c[2]));
        if (!tri.is_degenerate()) triangles.push_back(tri);
    }
    Distances d;
    if (triangles.empty() || points.empty()) return d;
    Tree tree(triangles.cbegin(), triangles.cend());
    tree.accelerate_distance_queries();
    double sum = 0, max = 0;
    for (const auto& p : points) {
        double dist = std::numeric_limits<double>::infinity();
        if (std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]))
            dist = std::sqrt(tree.squared_distance(Kernel::Point_3(p[0], p[1], p[2])));
        sum += dist;
        max = std::max(max, dist);
    }
    d.mean = sum / static_cast<double>(points.size());
    d.max = max;
    return d;
}

} // namespace quadcheck
