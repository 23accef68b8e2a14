// Picks through the triangle hierarchy against brute force on random meshes.
#include "platform/kvx/graphics/TriangleBVH.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace KVX;
using KVX::Graphics::TriangleBVH;

namespace {

struct Soup {
    std::vector<float> vertices; // stride 5: position and two spare floats
    std::vector<std::uint32_t> indices;
};

Soup randomSoup(std::mt19937& rng, int triangles)
{
    std::uniform_real_distribution<float> pos(-10.0f, 10.0f), jitter(-1.5f, 1.5f);
    Soup s;
    for (int t = 0; t < triangles; ++t) {
        const float cx = pos(rng), cy = pos(rng), cz = pos(rng);
        for (int k = 0; k < 3; ++k) {
            s.vertices.insert(s.vertices.end(), {cx + jitter(rng), cy + jitter(rng), cz + jitter(rng), 7.0f, 7.0f});
            s.indices.push_back(std::uint32_t(3 * t + k));
        }
    }
    return s;
}

vec3<double> corner(const Soup& s, std::uint32_t i)
{
    return vec3<double>(s.vertices[5 * i], s.vertices[5 * i + 1], s.vertices[5 * i + 2]);
}

bool bruteNearest(const Soup& s, const vec3<double>& o, const vec3<double>& d, bool cull, TriangleBVH::Hit& hit)
{
    bool found = false;
    for (std::size_t f = 0; f < s.indices.size() / 3; ++f) {
        double t, u, v;
        if (TriangleBVH::IntersectTriangle(o, d, corner(s, s.indices[3 * f]), corner(s, s.indices[3 * f + 1]),
                                           corner(s, s.indices[3 * f + 2]), cull, t, u, v) &&
            t >= 0.0 && (!found || t < hit.t)) {
            hit.face = int(f);
            hit.t = t;
            found = true;
        }
    }
    return found;
}

} // namespace

TEST(KvxTriangleBVH, NearestAndAllHitsMatchBruteForce)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int triangles : {1, 5, 300, 2000}) {
        const Soup soup = randomSoup(rng, triangles);
        TriangleBVH bvh;
        ASSERT_TRUE(bvh.Build(soup.vertices.data(), std::uint32_t(soup.vertices.size() / 5), 5, soup.indices.data(),
                              std::uint32_t(soup.indices.size())));
        int hitsSeen = 0;
        for (int ray = 0; ray < 300; ++ray) {
            const vec3<double> o(15 * u(rng), 15 * u(rng), 15 * u(rng));
            // Rays aimed near the soup; some along an axis to exercise parallel slabs.
            vec3<double> d(-o.x + 8 * u(rng), -o.y + 8 * u(rng), -o.z + 8 * u(rng));
            if (ray % 10 == 0)
                d = vec3<double>(0, 0, o.z > 0 ? -1 : 1);
            for (bool cull : {false, true}) {
                TriangleBVH::Hit a, b;
                const bool fa = bvh.Nearest(o, d, 0.0, INFINITY, cull, a);
                const bool fb = bruteNearest(soup, o, d, cull, b);
                ASSERT_EQ(fa, fb) << triangles << " ray " << ray;
                if (fa) {
                    ++hitsSeen;
                    EXPECT_NEAR(a.t, b.t, 1e-12);
                }
            }
            std::vector<TriangleBVH::Hit> all;
            bvh.AllHits(o, d, 0.0, INFINITY, false, all);
            int brute = 0;
            for (std::size_t f = 0; f < soup.indices.size() / 3; ++f) {
                double t, uu, vv;
                if (TriangleBVH::IntersectTriangle(o, d, corner(soup, soup.indices[3 * f]),
                                                   corner(soup, soup.indices[3 * f + 1]),
                                                   corner(soup, soup.indices[3 * f + 2]), false, t, uu, vv) &&
                    t >= 0.0)
                    ++brute;
            }
            EXPECT_EQ(int(all.size()), brute);
        }
        if (triangles >= 300) {
            EXPECT_GT(hitsSeen, 20); // the rays are not all misses
        }
    }
}

TEST(KvxTriangleBVH, BoxQueryVisitsExactlyTheTrianglesItCouldTouch)
{
    std::mt19937 rng(5);
    const Soup soup = randomSoup(rng, 1000);
    TriangleBVH bvh;
    ASSERT_TRUE(bvh.Build(soup.vertices.data(), 3000, 5, soup.indices.data(), 3000));
    const Objects::SBox3 region(-2, -2, -2, 3, 1, 2);
    std::vector<bool> seen(1000, false);
    bvh.Query([&](const Objects::SBox3& b) { return b.Intersects(region); },
              [&](int face, const vec3<double>&, const vec3<double>&, const vec3<double>&) {
                  seen[face] = true;
                  return true;
              });
    for (int f = 0; f < 1000; ++f) {
        Objects::SBox3 tb = Objects::SBox3::Empty();
        for (int k = 0; k < 3; ++k)
            tb.Rebox(corner(soup, soup.indices[3 * f + k]));
        if (tb.Intersects(region)) {
            EXPECT_TRUE(seen[f]) << f; // never culled when its own box meets the region
        }
    }
}

TEST(KvxTriangleBVH, BadInputIsLeftOut)
{
    const float v[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, NAN, 0, 0};
    const std::uint32_t idx[] = {0, 1, 2, 0, 1, 9, 0, 1, 3, 2, 1, 0};
    TriangleBVH bvh;
    ASSERT_TRUE(bvh.Build(v, 4, 3, idx, 12));
    EXPECT_EQ(bvh.TriangleCount(), 2); // index 9 and the NaN corner are dropped
    TriangleBVH::Hit h;
    ASSERT_TRUE(bvh.Nearest(vec3<double>(0.2, 0.2, 5), vec3<double>(0, 0, -1), 0, INFINITY, false, h));
    EXPECT_TRUE(h.face == 0 || h.face == 3); // the same triangle twice, as faces 0 and 3
    EXPECT_EQ(h.face, 0);                    // equal distances keep the lower face
    // Seen from +z, face 0 is counter-clockwise: kept with culling; face 3 is not.
    ASSERT_TRUE(bvh.Nearest(vec3<double>(0.2, 0.2, 5), vec3<double>(0, 0, -1), 0, INFINITY, true, h));
    EXPECT_EQ(h.face, 0);
    ASSERT_TRUE(bvh.Nearest(vec3<double>(0.2, 0.2, -5), vec3<double>(0, 0, 1), 0, INFINITY, true, h));
    EXPECT_EQ(h.face, 3);

    EXPECT_FALSE(bvh.Build(nullptr, 3, 3, idx, 3));
    EXPECT_FALSE(bvh.Build(v, 3, 3, idx + 3, 3)); // only an out-of-range triangle
    EXPECT_TRUE(bvh.Empty());
    EXPECT_FALSE(bvh.Nearest(vec3<double>(0, 0, 1), vec3<double>(0, 0, -1), 0, INFINITY, false, h));
}
