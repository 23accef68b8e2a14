// The cluster hierarchy: statistics of one cluster, when a cluster is split, and the shape of
// the whole hierarchy on a cube and a cylinder.
#include <gtest/gtest.h>

#include "SelectionFixtures.h"

#include "graphics/tools/selection/HierarchicalCluster.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <set>

using Zenthor::Algorithm::Cluster;
using Zenthor::Algorithm::HierarchicalCluster;
using Vec = HierarchicalCluster::Vec;
namespace fx = Zenthor::Graphics::SurfaceSelectionTest;

namespace {

struct Cloud {
    std::vector<Vec> points, normals;
    void add(double x, double y, double z, Vec n = Vec(0, 0, 1))
    {
        points.emplace_back(x, y, z);
        normals.push_back(n);
    }
};

Cloud fromSurface(const fx::Surface& s)
{
    Cloud c;
    for (std::size_t f = 0; f < s.faces.size(); ++f) {
        const auto m = s.centroid(f);
        const auto& p0 = s.points[s.faces[f][0]];
        const auto& p1 = s.points[s.faces[f][1]];
        const auto& p2 = s.points[s.faces[f][2]];
        Vec e0(p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]), e1(p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]);
        c.add(m[0], m[1], m[2], e0.cross(e1).normalized());
    }
    return c;
}

Cluster fresh(int start, int end)
{
    Cluster c;
    c.start = start;
    c.end = end;
    return c;
}

// Two tight blobs of `each` points with volume, far apart along x.
Cloud twoBlobs(int each)
{
    Cloud c;
    for (int b = 0; b < 2; ++b)
        for (int i = 0; i < each; ++i)
            c.add(2.0 * b + 0.3 * (i % 2), 0.3 * ((i / 2) % 2), 0.3 * ((i / 4) % 2) + 0.1 * i);
    return c;
}

int depthOf(const std::vector<Cluster>& out, int id)
{
    int depth = 0;
    while (out[std::size_t(id)].parent != -1)
        id = out[std::size_t(id)].parent, ++depth;
    return depth;
}

} // namespace

TEST(ClusterAnalysis, StatisticsOfKnownPoints)
{
    // Corners of a 2 x 4 x 6 box: covariance diag(1, 4, 9), principal axis z.
    Cloud c;
    for (int i = 0; i < 8; ++i)
        c.add(1 + ((i & 1) ? 1 : -1), 2 + ((i & 2) ? 2 : -2), 3 + ((i & 4) ? 3 : -3), Vec(0, 0, 2));
    HierarchicalCluster h(c.points, c.normals);
    std::iota(h.mOrder.begin(), h.mOrder.end(), 0);
    Cluster k = fresh(0, 7);
    const double flatness = h.ClusterAnalysis(k, 1);
    EXPECT_NEAR(k.mean[0], 1, 1e-12);
    EXPECT_NEAR(k.mean[1], 2, 1e-12);
    EXPECT_NEAR(k.mean[2], 3, 1e-12);
    EXPECT_NEAR(k.eigenvalues[0], 1, 1e-9);
    EXPECT_NEAR(k.eigenvalues[1], 4, 1e-9);
    EXPECT_NEAR(k.eigenvalues[2], 9, 1e-9);
    EXPECT_NEAR(flatness, 1.0 / 14.0, 1e-12);
    EXPECT_EQ(flatness, k.flatness);
    EXPECT_NEAR(std::fabs(k.plane[2]), 1, 1e-9);
    EXPECT_NEAR(k.plane[3], -(k.plane[2] * 3), 1e-9);
    EXPECT_NEAR(std::fabs(k.eigenvectors[0]), 1, 1e-9); // first column: x
    EXPECT_DOUBLE_EQ(k.meanNormal[2], 1.0);
    // Box [0, 2] x [0, 4] x [0, 6] enlarged by 1.2 about its centre.
    EXPECT_NEAR(k.box.minX, -0.2, 1e-12);
    EXPECT_NEAR(k.box.maxZ, 6.6, 1e-12);
    EXPECT_NEAR(Zenthor::Algorithm::BoxVolume(k.box), 2.4 * 4.8 * 7.2, 1e-9);
}

TEST(ClusterAnalysis, FlatnessZeroBelowTheEigenvalueFloorAndNoNaN)
{
    struct Case {
        const char* name;
        std::function<Cloud()> make;
        double flatness;
    };
    const std::vector<Case> cases = {
        // Tiny in every direction: λ0 below 1e-6 gives 0 although λ0 / Σλ would be 1/3.
        {"tiny cube", [] {
             Cloud c;
             for (int i = 0; i < 8; ++i)
                 c.add((i & 1) * 1e-4, ((i >> 1) & 1) * 1e-4, ((i >> 2) & 1) * 1e-4);
             return c;
         },
         0.0},
        {"plane", [] {
             Cloud c;
             for (int i = 0; i < 9; ++i)
                 c.add(i % 3, i / 3, 0);
             return c;
         },
         0.0},
        {"cancelling normals", [] {
             Cloud c;
             for (int i = 0; i < 8; ++i)
                 c.add(i & 1, (i >> 1) & 1, (i >> 2) & 1, Vec(0, 0, (i & 1) ? 1 : -1));
             return c;
         },
         1.0 / 3.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Cloud c = k.make();
        HierarchicalCluster h(c.points, c.normals);
        std::iota(h.mOrder.begin(), h.mOrder.end(), 0);
        Cluster r = fresh(0, int(c.points.size()) - 1);
        EXPECT_NEAR(h.ClusterAnalysis(r, 1), k.flatness, 1e-9);
        for (double v : r.meanNormal)
            EXPECT_FALSE(std::isnan(v));
    }
    // Normals summing to zero: the zero vector.
    Cloud c = cases[2].make();
    HierarchicalCluster h(c.points, c.normals);
    std::iota(h.mOrder.begin(), h.mOrder.end(), 0);
    Cluster r = fresh(0, 7);
    h.ClusterAnalysis(r, 1);
    EXPECT_EQ(r.meanNormal[0], 0.0);
    EXPECT_EQ(r.meanNormal[2], 0.0);
}

TEST(HierarchicalClusterSplit, WhenTheRootIsSplit)
{
    struct Case {
        const char* name;
        std::function<Cloud()> make;
        int minSize;
        bool split;
    };
    auto grid = [](int count) {
        return [count] {
            Cloud c;
            for (int i = 0; i < count; ++i) {
                const auto p = fx::rotate({{1 + 0.1 * (i % 11), 1 + 0.1 * (i / 11), 4}}, {{1, 2, 0}}, 0.5);
                c.add(p[0], p[1], p[2]);
            }
            return c;
        };
    };
    const std::vector<Case> cases = {
        {"no points", [] { return Cloud(); }, 4, false},
        {"at most the minimum size", [] { return twoBlobs(2); }, 4, false},
        {"flat, 100 points", grid(100), 4, false},
        {"flat, 101 points in a tilted plane", grid(101), 4, true},
        {"halves of exactly the minimum size", [] { return twoBlobs(4); }, 4, true},
        {"halves one below the minimum size", [] { return twoBlobs(4); }, 5, false},
        {"points on a line have no volume", [] {
             Cloud c;
             for (int i = 0; i < 120; ++i)
                 c.add(i * 0.5, 0, 0);
             return c;
         },
         4, false},
        {"halves flat in planes parallel to two axes", [] {
             Cloud c;
             for (int i = 0; i < 16; ++i)
                 c.add((i % 4) * 0.5, (i / 4) * 0.5, 0);
             for (int i = 0; i < 16; ++i)
                 c.add((i % 4) * 0.5, 0, 3 + (i / 4) * 0.5);
             return c;
         },
         4, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Cloud c = k.make();
        HierarchicalCluster h(c.points, c.normals);
        h.mMinSize = k.minSize;
        std::vector<Cluster> out;
        ASSERT_TRUE(h.Simplify(out));
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out[0].id, 0);
        EXPECT_EQ(out[0].parent, -1);
        EXPECT_EQ(out[0].left != -1, k.split);
        if (!k.split) {
            EXPECT_EQ(out.size(), 1u);
            EXPECT_EQ(out[0].right, -1);
        } else {
            EXPECT_EQ(out[0].left, 1);
            EXPECT_EQ(out[0].right, 2);
            EXPECT_EQ(out[1].start, 0);
            EXPECT_EQ(out[1].end + 1, out[2].start);
            EXPECT_EQ(out[2].end, int(c.points.size()) - 1);
        }
        for (double v : out[0].mean)
            EXPECT_FALSE(std::isnan(v));
    }
}

TEST(HierarchicalClusterSplit, TheLeftChildHoldsThePositiveSideOfThePlane)
{
    Cloud c = twoBlobs(6);
    HierarchicalCluster h(c.points, c.normals);
    h.mMinSize = 4;
    std::vector<Cluster> out;
    h.Simplify(out);
    ASSERT_GE(out.size(), 3u);
    const double* plane = out[0].plane;
    for (int child : {1, 2})
        for (int p = out[std::size_t(child)].start; p <= out[std::size_t(child)].end; ++p) {
            const Vec& q = c.points[std::size_t(h.mOrder[std::size_t(p)])];
            const double v = plane[0] * q.x() + plane[1] * q.y() + plane[2] * q.z() + plane[3];
            EXPECT_EQ(v > 0, child == 1) << "position " << p;
        }
}

TEST(HierarchicalClusterSplit, StopsOnceTheOutputHoldsTheMaximumCount)
{
    Cloud c = fromSurface(fx::cylinder(8, 16));
    HierarchicalCluster h(c.points, c.normals);
    h.mMinSize = 4;
    h.mMaxClusters = 3;
    std::vector<Cluster> out;
    h.Simplify(out);
    // The root's level writes one record, the next level two more: then it stops.
    EXPECT_EQ(out.size(), 3u);
}

TEST(HierarchicalClusterShape, InvariantsOnACubeAndACylinder)
{
    for (const auto& named : {std::make_pair("cube", fx::rotatedCube(6)), std::make_pair("cylinder", fx::cylinder(10, 24))}) {
        SCOPED_TRACE(named.first);
        Cloud c = fromSurface(named.second);
        HierarchicalCluster h(c.points, c.normals);
        h.mMinSize = 4;
        std::vector<Cluster> out;
        h.Simplify(out);
        ASSERT_GT(out.size(), 10u);

        std::vector<std::int32_t> sorted = h.mOrder;
        std::sort(sorted.begin(), sorted.end());
        std::vector<std::int32_t> identity(c.points.size());
        std::iota(identity.begin(), identity.end(), 0);
        EXPECT_EQ(sorted, identity);

        std::vector<int> leafOf(c.points.size(), -1);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const Cluster& k = out[i];
            EXPECT_EQ(k.id, int(i));
            EXPECT_EQ(k.hue, -1);
            if (k.isLeaf()) {
                for (int p = k.start; p <= k.end; ++p) {
                    EXPECT_EQ(leafOf[std::size_t(p)], -1) << "position " << p << " in two leaves";
                    leafOf[std::size_t(p)] = int(i);
                }
                continue;
            }
            const Cluster& a = out[std::size_t(k.left)];
            const Cluster& b = out[std::size_t(k.right)];
            EXPECT_EQ(b.id, a.id + 1);
            EXPECT_GT(a.id, k.id);
            EXPECT_EQ(a.parent, k.id);
            EXPECT_EQ(b.parent, k.id);
            EXPECT_EQ(a.start, k.start);
            EXPECT_EQ(a.end + 1, b.start);
            EXPECT_EQ(b.end, k.end);
            EXPECT_GE(a.size(), 4);
            EXPECT_GE(b.size(), 4);
        }
        EXPECT_EQ(std::count(leafOf.begin(), leafOf.end(), -1), 0);

        // Within a level, the less flat records are split first and so number their children lower.
        for (std::size_t i = 0; i < out.size(); ++i)
            for (std::size_t j = 0; j < out.size(); ++j) {
                const Cluster &x = out[i], &y = out[j];
                if (x.isLeaf() || y.isLeaf() || depthOf(out, int(i)) != depthOf(out, int(j)) || !(x.flatness > y.flatness))
                    continue;
                EXPECT_LT(x.left, y.left) << "records " << i << " and " << j;
            }
    }
}

TEST(HierarchicalClusterShape, CubeLeavesDoNotStraddleSidesOnceFlat)
{
    const fx::Surface cube = fx::rotatedCube(6);
    Cloud c = fromSurface(cube);
    HierarchicalCluster h(c.points, c.normals);
    h.mMinSize = 4;
    std::vector<Cluster> out;
    h.Simplify(out);
    std::set<int> sidesFound;
    for (const Cluster& k : out) {
        // Four or eight centroids across an edge can lie in one plane; larger flat leaves cannot.
        if (!k.isLeaf() || k.flatness > h.mFlatnessTolerance || k.size() <= 8)
            continue;
        std::set<int> sides;
        for (int p = k.start; p <= k.end; ++p)
            sides.insert(cube.label[std::size_t(h.mOrder[std::size_t(p)])]);
        EXPECT_EQ(sides.size(), 1u) << "leaf " << k.id;
        sidesFound.insert(sides.begin(), sides.end());
    }
    // Every side is found as a flat piece of its own.
    EXPECT_EQ(sidesFound.size(), 6u);
}
