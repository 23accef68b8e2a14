#include "algorithm/repair/MeshCleanCut.h"

#include "objects/Plane3.h"

#include <gtest/gtest.h>

using Zenthor::Algorithm::MeshCleanCut;
using Zenthor::Objects::ConvexPolygon3;
using Zenthor::Objects::Vector3;
using V = Vector3<float>;

namespace
{

// Vertical rectangle in the plane x = x0 over y in [y0, y1], z in [-1, 1].
ConvexPolygon3<float> wallX(float x0, float y0, float y1)
{
    return ConvexPolygon3<float>({V(x0, y0, -1), V(x0, y1, -1), V(x0, y1, 1), V(x0, y0, 1)});
}

// Vertices with stride 8: position, normal (offset 3), UV (offset 6); UV = position / 2.
std::vector<float> buffer(const std::vector<V>& positions)
{
    std::vector<float> out;
    for (const V& p : positions)
        out.insert(out.end(), {p.x, p.y, p.z, 0, 0, 1, p.x / 2, p.y / 2});
    return out;
}

V vertex(const std::vector<float>& v, unsigned i) { return V(&v[i * 8]); }

double area(const std::vector<float>& v, const std::vector<unsigned>& idx, unsigned t)
{
    const V a = vertex(v, idx[t]), b = vertex(v, idx[t + 1]), c = vertex(v, idx[t + 2]);
    return 0.5 * V::cross(b - a, c - a).z;
}

struct Result
{
    bool cut;
    std::vector<float> vertices;
    std::vector<unsigned> indices;
    std::set<unsigned> positive, negative;
};

template <typename IndexT>
Result run(std::vector<IndexT> idx, std::vector<float> verts, const ConvexPolygon3<float>& polygon)
{
    Result r;
    r.cut = MeshCleanCut<IndexT>::CleanCutWithPolygon(idx.data(), int(idx.size()), verts.data(), int(verts.size() / 8), 8,
                                                      3, 6, polygon, r.vertices, r.indices, r.positive, r.negative);
    return r;
}

} // namespace

TEST(MeshCleanCut, NeighboursCutOnSharedEdgeShareTheVertex)
{
    const auto verts = buffer({V(0, 0, 0), V(2, 0, 0), V(2, 2, 0), V(0, 2, 0)});
    const auto polygon = wallX(1, -1, 3);
    const auto plane = polygon.getPlane();
    for (bool wide : {false, true})
    {
        SCOPED_TRACE(wide);
        const Result r = wide ? run<unsigned>({0, 1, 2, 0, 2, 3}, verts, polygon)
                              : run<unsigned short>({0, 1, 2, 0, 2, 3}, verts, polygon);
        ASSERT_TRUE(r.cut);
        EXPECT_EQ(r.vertices.size() / 8, 7u) << "cut points (1,0), (1,1), (1,2), the middle one shared";
        ASSERT_EQ(r.indices.size(), 18u);
        double total = 0;
        for (unsigned t = 0; t < r.indices.size(); t += 3)
        {
            const double a = area(r.vertices, r.indices, t);
            EXPECT_GT(a, 0.0) << "piece keeps the winding";
            total += a;
            const V c = (vertex(r.vertices, r.indices[t]) + vertex(r.vertices, r.indices[t + 1]) +
                         vertex(r.vertices, r.indices[t + 2])) / 3.0f;
            EXPECT_EQ(r.positive.count(t) == 1, plane.distanceTo(c) > 0) << t;
            EXPECT_EQ(r.negative.count(t) == 1, plane.distanceTo(c) < 0) << t;
        }
        EXPECT_NEAR(total, 4.0, 1e-5);
        for (unsigned v = 4; v < 7; ++v)
        {
            EXPECT_NEAR(vertex(r.vertices, v).x, 1.0f, 1e-5f);
            EXPECT_NEAR(r.vertices[v * 8 + 5], 1.0f, 1e-5f); // normal interpolated
            EXPECT_NEAR(r.vertices[v * 8 + 6], 0.5f, 1e-5f); // u = x / 2
        }
    }
}

TEST(MeshCleanCut, CornerAndInnerCuts)
{
    const auto verts = buffer({V(0, 0, 0), V(2, 0, 0), V(0, 2, 0)});
    // Through corner 0 and the middle of the opposite edge: two pieces.
    const ConvexPolygon3<float> diagonal({V(-1, -1, -1), V(3, 3, -1), V(3, 3, 1), V(-1, -1, 1)});
    Result r = run<unsigned>({0, 1, 2}, verts, diagonal);
    ASSERT_TRUE(r.cut);
    EXPECT_EQ(r.indices.size(), 6u);
    EXPECT_EQ(r.vertices.size(), 32u);
    EXPECT_NEAR(vertex(r.vertices, 3).x, 1.0f, 1e-5f);
    EXPECT_NEAR(vertex(r.vertices, 3).y, 1.0f, 1e-5f);
    EXPECT_EQ(r.positive.size() + r.negative.size(), 2u);

    // A wall ending inside the triangle: a vertex inside and four pieces, in no side set.
    r = run<unsigned>({0, 1, 2}, verts, wallX(0.5f, -1, 0.5f));
    ASSERT_TRUE(r.cut);
    EXPECT_EQ(r.indices.size(), 12u);
    EXPECT_EQ(r.vertices.size() / 8, 5u);
    double total = 0;
    for (unsigned t = 0; t < 12; t += 3)
    {
        EXPECT_GT(area(r.vertices, r.indices, t), 0.0);
        total += area(r.vertices, r.indices, t);
    }
    EXPECT_NEAR(total, 2.0, 1e-5);
    EXPECT_TRUE(r.positive.empty());
    EXPECT_TRUE(r.negative.empty());
}

TEST(MeshCleanCut, MissAndBadInput)
{
    auto verts = buffer({V(0, 0, 0), V(2, 0, 0), V(0, 2, 0), V(10, 0, 0), V(12, 0, 0), V(10, 2, 0)});
    std::vector<unsigned> idx = {0, 1, 2, 3, 4, 5};
    // A wall at x = 5 meets nothing: the triangle below it (x < 5) is listed, the other not.
    std::vector<float> outV = {42};
    std::vector<unsigned> outI = {42};
    std::set<unsigned> pos, neg;
    const auto wall = wallX(5, -1, 3);
    const bool towardsX = wall.getPlane().normal().x > 0;
    EXPECT_FALSE(MeshCleanCut<unsigned>::CleanCutWithPolygon(idx.data(), 6, verts.data(), 6, 8, 3, 6, wall, outV, outI,
                                                             pos, neg));
    EXPECT_EQ(neg, std::set<unsigned>{towardsX ? 0u : 3u});
    EXPECT_EQ(outV, std::vector<float>{42});
    EXPECT_EQ(outI, std::vector<unsigned>{42});

    struct Case
    {
        const char* name;
        unsigned* indices;
        int indexCount, vertexCount, stride, normalOffset;
        ConvexPolygon3<float> polygon;
    };
    const Case cases[] = {
        {"null indices", nullptr, 6, 6, 8, 3, wallX(1, -1, 3)},
        {"no indices", idx.data(), 0, 6, 8, 3, wallX(1, -1, 3)},
        {"partial triangle", idx.data(), 5, 6, 8, 3, wallX(1, -1, 3)},
        {"no vertices", idx.data(), 6, 0, 8, 3, wallX(1, -1, 3)},
        {"two-point polygon", idx.data(), 6, 6, 8, 3, ConvexPolygon3<float>({V(1, 0, 0), V(1, 1, 0)})},
        {"normal beyond stride", idx.data(), 6, 6, 8, 6, wallX(1, -1, 3)},
    };
    for (const auto& c : cases)
    {
        std::set<unsigned> p, n;
        EXPECT_FALSE(MeshCleanCut<unsigned>::CleanCutWithPolygon(c.indices, c.indexCount, verts.data(), c.vertexCount,
                                                                 c.stride, c.normalOffset, 6, c.polygon, outV, outI, p,
                                                                 n))
            << c.name;
    }
    // A triangle naming a vertex the buffer lacks is skipped; the others are still cut.
    std::vector<unsigned> bad = {0, 1, 2, 3, 4, 99};
    std::set<unsigned> p, n;
    EXPECT_TRUE(MeshCleanCut<unsigned>::CleanCutWithPolygon(bad.data(), 6, verts.data(), 6, 8, 3, 6, wallX(1, -1, 3),
                                                            outV, outI, p, n));
}
