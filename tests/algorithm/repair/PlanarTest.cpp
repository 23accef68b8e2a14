#include "algorithm/repair/Wm5Planar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

using Wm5::Vector2;
using Poly = std::vector<Vector2<float>>;

namespace
{

double twiceArea(const Poly& p, const Wm5::Triangle2Indices& t)
{
    const auto &a = p[t[0]], &b = p[t[1]], &c = p[t[2]];
    return double(b.X() - a.X()) * (c.Y() - a.Y()) - double(b.Y() - a.Y()) * (c.X() - a.X());
}

double polygonTwiceArea(const Poly& p)
{
    double s = 0;
    for (size_t i = 0; i < p.size(); ++i)
    {
        const auto& a = p[i];
        const auto& b = p[(i + 1) % p.size()];
        s += double(a.X()) * b.Y() - double(b.X()) * a.Y();
    }
    return s;
}

// A "U": non-convex, its notch would be crossed by an unconstrained triangulation.
Poly uShape()
{
    return {{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}};
}

Poly reversed(Poly p)
{
    std::reverse(p.begin(), p.end());
    return p;
}

} // namespace

TEST(PlanarEarClip, TrianglesCoverPolygonInLoopOrientation)
{
    struct Case
    {
        const char* name;
        Poly polygon;
    };
    const Case cases[] = {
        {"triangle", {{0, 0}, {1, 0}, {0, 1}}},
        {"square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
        {"u-shape", uShape()},
        {"clockwise u-shape", reversed(uShape())},
        {"collinear run", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {0, 1}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto tris = Wm5::TriangulateEC(c.polygon);
        ASSERT_EQ(tris.size(), c.polygon.size() - 2);
        const double total = polygonTwiceArea(c.polygon);
        double sum = 0;
        for (const auto& t : tris)
        {
            const double a = twiceArea(c.polygon, t);
            EXPECT_GE(a * (total > 0 ? 1 : -1), 0.0) << "triangle against the loop's orientation";
            sum += a;
            const Vector2<float> centroid((c.polygon[t[0]].X() + c.polygon[t[1]].X() + c.polygon[t[2]].X()) / 3,
                                          (c.polygon[t[0]].Y() + c.polygon[t[1]].Y() + c.polygon[t[2]].Y()) / 3);
            if (a != 0)
            {
                EXPECT_TRUE(Wm5::PointInPolygon2(c.polygon, centroid));
            }
        }
        EXPECT_NEAR(sum, total, 1e-6);
    }
}

TEST(PlanarEarClip, DegenerateInputGivesNoTriangles)
{
    EXPECT_TRUE(Wm5::TriangulateEC({{0, 0}, {1, 0}}).empty());
    EXPECT_TRUE(Wm5::TriangulateEC({{0, 0}, {1, 1}, {2, 2}, {3, 3}}).empty());
    EXPECT_TRUE(Wm5::TriangulateEC({{0, 0}, {NAN, 0}, {0, 1}}).empty());
}

TEST(PlanarDelaunay, ConstrainedFillKeepsNonConvexBorder)
{
    Poly pts = uShape();
    pts.push_back({0.5f, 2.0f}); // interior points in both arms
    pts.push_back({2.5f, 2.0f});
    const auto tris = Wm5::ConstrainedDelaunay2(pts, 8);
    ASSERT_FALSE(tris.empty());
    std::set<std::pair<int, int>> edges;
    for (const auto& t : tris)
        for (int k = 0; k < 3; ++k)
            edges.insert(std::minmax(t[k], t[(k + 1) % 3]));
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(edges.count(std::minmax(i, (i + 1) % 8))) << "border edge " << i << " missing";
    const Poly border(pts.begin(), pts.begin() + 8);
    double inside = 0;
    for (const auto& t : tris)
    {
        EXPECT_GT(twiceArea(pts, t), 0.0);
        const Vector2<float> c((pts[t[0]].X() + pts[t[1]].X() + pts[t[2]].X()) / 3,
                               (pts[t[0]].Y() + pts[t[1]].Y() + pts[t[2]].Y()) / 3);
        if (Wm5::PointInPolygon2(border, c))
            inside += twiceArea(pts, t);
    }
    EXPECT_NEAR(inside, polygonTwiceArea(border), 1e-5);
}

TEST(PlanarQueries, PointInPolygonAndOrientedBox)
{
    const Poly u = uShape();
    EXPECT_TRUE(Wm5::PointInPolygon2(u, {0.5f, 2.5f}));
    EXPECT_FALSE(Wm5::PointInPolygon2(u, {1.5f, 2.5f})); // in the notch
    EXPECT_FALSE(Wm5::PointInPolygon2(u, {3.0f, 1.0f})); // on the border
    EXPECT_FALSE(Wm5::PointInPolygon2(u, {5.0f, 1.0f}));

    const float c = std::cos(0.5f), s = std::sin(0.5f);
    Poly rect;
    for (auto xy : {std::make_pair(-2.f, -1.f), {2.f, -1.f}, {2.f, 1.f}, {-2.f, 1.f}})
        rect.push_back({10 + c * xy.first - s * xy.second, 5 + s * xy.first + c * xy.second});
    const Wm5::Box2 box = Wm5::ContOrientedBox(rect);
    EXPECT_NEAR(box.Center.X(), 10, 1e-4);
    EXPECT_NEAR(box.Center.Y(), 5, 1e-4);
    EXPECT_NEAR(box.Extent[0], 2, 1e-4);
    EXPECT_NEAR(box.Extent[1], 1, 1e-4);
    EXPECT_NEAR(std::fabs(box.Axis[0].X() * c + box.Axis[0].Y() * s), 1, 1e-4);
}
