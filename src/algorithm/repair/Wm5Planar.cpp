#include "algorithm/repair/Wm5Planar.h"

#include "algorithm/repair/SymmetricEigen2.h"

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_2_algorithms.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <Eigen/Core>

#include <cmath>
#include <limits>

namespace Wm5
{

namespace
{

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_2;

Point toPoint(const Vector2<float>& v) { return Point(v.X(), v.Y()); }

bool finitePoint(const Vector2<float>& v) { return std::isfinite(v.X()) && std::isfinite(v.Y()); }

} // namespace

std::vector<Triangle2Indices> TriangulateEC(const std::vector<Vector2<float>>& polygon)
{
    std::vector<Triangle2Indices> triangles;
    const int n = static_cast<int>(polygon.size());
    if (n < 3)
        return triangles;
    std::vector<Point> pts;
    pts.reserve(n);
    double twiceArea = 0.0;
    for (int i = 0; i < n; ++i)
    {
        if (!finitePoint(polygon[i]))
            return triangles;
        pts.push_back(toPoint(polygon[i]));
        const auto& a = polygon[i];
        const auto& b = polygon[(i + 1) % n];
        twiceArea += double(a.X()) * b.Y() - double(b.X()) * a.Y();
    }
    if (twiceArea == 0.0)
        return triangles;
    const CGAL::Orientation convex = twiceArea > 0.0 ? CGAL::LEFT_TURN : CGAL::RIGHT_TURN;
    const CGAL::Orientation concave = twiceArea > 0.0 ? CGAL::RIGHT_TURN : CGAL::LEFT_TURN;

    std::vector<int> prev(n), next(n);
    for (int i = 0; i < n; ++i)
    {
        prev[i] = (i + n - 1) % n;
        next[i] = (i + 1) % n;
    }
    auto orientationAt = [&](int v) { return CGAL::orientation(pts[prev[v]], pts[v], pts[next[v]]); };
    std::vector<char> reflex(n, 0);
    for (int i = 0; i < n; ++i)
        reflex[i] = orientationAt(i) != convex;

    auto isEar = [&](int v) {
        if (orientationAt(v) != convex)
            return false;
        const Point& a = pts[prev[v]];
        const Point& b = pts[v];
        const Point& c = pts[next[v]];
        // Only reflex vertices can block an ear.
        for (int w = next[next[v]]; w != prev[v]; w = next[w])
        {
            if (!reflex[w])
                continue;
            const Point& p = pts[w];
            if (p == a || p == b || p == c)
                continue;
            if (CGAL::orientation(a, b, p) != concave && CGAL::orientation(b, c, p) != concave &&
                CGAL::orientation(c, a, p) != concave)
                return false;
        }
        return true;
    };

    int remaining = n;
    int current = 0;
    triangles.reserve(n - 2);
    while (remaining > 3)
    {
        int found = -1;
        int v = current;
        for (int step = 0; step < remaining; ++step, v = next[v])
        {
            if (isEar(v))
            {
                found = v;
                break;
            }
        }
        if (found < 0)
        {
            // No proper ear: clip a degenerate (collinear) corner so the fill stays closed.
            v = current;
            for (int step = 0; step < remaining; ++step, v = next[v])
            {
                if (orientationAt(v) == CGAL::COLLINEAR)
                {
                    found = v;
                    break;
                }
            }
        }
        if (found < 0)
            return {};
        const int p = prev[found];
        const int q = next[found];
        triangles.push_back({p, found, q});
        next[p] = q;
        prev[q] = p;
        --remaining;
        reflex[p] = orientationAt(p) != convex;
        reflex[q] = orientationAt(q) != convex;
        current = p;
    }
    triangles.push_back({prev[current], current, next[current]});
    return triangles;
}

std::vector<Triangle2Indices> ConstrainedDelaunay2(const std::vector<Vector2<float>>& points,
                                                   std::size_t borderCount)
{
    using Vb = CGAL::Triangulation_vertex_base_with_info_2<int, Kernel>;
    using Fb = CGAL::Constrained_triangulation_face_base_2<Kernel>;
    using Tds = CGAL::Triangulation_data_structure_2<Vb, Fb>;
    using Cdt = CGAL::Constrained_Delaunay_triangulation_2<Kernel, Tds, CGAL::Exact_predicates_tag>;

    std::vector<Triangle2Indices> triangles;
    if (points.size() < 3 || borderCount > points.size())
        return triangles;
    for (const auto& p : points)
        if (!finitePoint(p))
            return triangles;

    Cdt cdt;
    std::vector<Cdt::Vertex_handle> handles(points.size());
    Cdt::Face_handle hint;
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        handles[i] = cdt.insert(toPoint(points[i]), hint);
        hint = handles[i]->face();
    }
    // Vertex info holds index + 1; a repeated point keeps the first index that reached it.
    for (auto v = cdt.finite_vertices_begin(); v != cdt.finite_vertices_end(); ++v)
        v->info() = 0;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (handles[i]->info() == 0)
            handles[i]->info() = static_cast<int>(i) + 1;
    if (borderCount >= 3)
    {
        for (std::size_t i = 0; i < borderCount; ++i)
        {
            auto a = handles[i];
            auto b = handles[(i + 1) % borderCount];
            if (a != b)
                cdt.insert_constraint(a, b);
        }
    }
    for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f)
    {
        const int a = f->vertex(0)->info() - 1;
        const int b = f->vertex(1)->info() - 1;
        const int c = f->vertex(2)->info() - 1;
        if (a < 0 || b < 0 || c < 0)
            continue; // vertex created where two border edges cross
        triangles.push_back({a, b, c});
    }
    return triangles;
}

bool PointInPolygon2(const std::vector<Vector2<float>>& polygon, const Vector2<float>& point)
{
    if (polygon.size() < 3 || !finitePoint(point))
        return false;
    std::vector<Point> pts;
    pts.reserve(polygon.size());
    for (const auto& p : polygon)
        pts.push_back(toPoint(p));
    return CGAL::bounded_side_2(pts.begin(), pts.end(), toPoint(point), Kernel()) == CGAL::ON_BOUNDED_SIDE;
}

Box2 ContOrientedBox(const std::vector<Vector2<float>>& points)
{
    Box2 box;
    box.Axis[0] = Vector2<float>(1.0f, 0.0f);
    box.Axis[1] = Vector2<float>(0.0f, 1.0f);
    if (points.empty())
        return box;
    Eigen::Vector2d mean(0.0, 0.0);
    for (const auto& p : points)
        mean += Eigen::Vector2d(p.X(), p.Y());
    mean /= double(points.size());
    Eigen::Matrix2d cov = Eigen::Matrix2d::Zero();
    for (const auto& p : points)
    {
        const Eigen::Vector2d d = Eigen::Vector2d(p.X(), p.Y()) - mean;
        cov += d * d.transpose();
    }
    cov /= double(points.size());
    Eigen::Vector2d axis0(1.0, 0.0), axis1(0.0, 1.0);
    if (cov.allFinite())
    {
        const Zenthor::Algorithm::SymmetricEigen2 eigen = Zenthor::Algorithm::SolveSymmetricEigen2(cov);
        if (eigen.converged)
        {
            axis0 = eigen.vectors.col(1).normalized();
            axis1 = Eigen::Vector2d(-axis0.y(), axis0.x());
        }
    }
    double lo0 = std::numeric_limits<double>::max(), hi0 = -lo0, lo1 = lo0, hi1 = -lo0;
    for (const auto& p : points)
    {
        const Eigen::Vector2d d = Eigen::Vector2d(p.X(), p.Y()) - mean;
        const double s0 = d.dot(axis0), s1 = d.dot(axis1);
        lo0 = std::min(lo0, s0);
        hi0 = std::max(hi0, s0);
        lo1 = std::min(lo1, s1);
        hi1 = std::max(hi1, s1);
    }
    const Eigen::Vector2d centre = mean + 0.5 * (lo0 + hi0) * axis0 + 0.5 * (lo1 + hi1) * axis1;
    box.Center = Vector2<float>(float(centre.x()), float(centre.y()));
    box.Axis[0] = Vector2<float>(float(axis0.x()), float(axis0.y()));
    box.Axis[1] = Vector2<float>(float(axis1.x()), float(axis1.y()));
    box.Extent[0] = float(0.5 * (hi0 - lo0));
    box.Extent[1] = float(0.5 * (hi1 - lo1));
    return box;
}

} // namespace Wm5
