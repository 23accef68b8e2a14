#include "algorithm/uv/ZvmTriangleRasterizator.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

using Zenthor::Algorithm::ZvmRasterVertex;
using Zenthor::Algorithm::ZvmTriangleRasterizator;

namespace {

ZvmRasterVertex corner(float u, float v, float x, float y, float z)
{
    ZvmRasterVertex r;
    r.texturePosition[0] = u;
    r.texturePosition[1] = v;
    r.position[0] = x;
    r.position[1] = y;
    r.position[2] = z;
    r.normal[2] = 2.0f;
    r.flag = 7;
    return r;
}

std::set<std::pair<int, int>> texels(const Zenthor::Algorithm::ZvmRasterSamples& samples)
{
    std::set<std::pair<int, int>> out;
    for (const auto& s : samples) out.insert({int(s.texturePosition[0]), int(s.texturePosition[1])});
    return out;
}

} // namespace

TEST(TriangleRasterizer, SampleCountsOnSmallAndGridAlignedTriangles)
{
    ZvmTriangleRasterizator raster(16, 16);
    struct Case {
        float u[3], v[3];
        size_t samples;
    } cases[] = {
        // Corners on grid points (0,0) (4,0) (0,4) in texels: every point with x + y <= 4.
        {{0.0f, 0.25f, 0.0f}, {0.0f, 0.0f, 0.25f}, 15},
        // The same triangle clockwise gives the same texels.
        {{0.0f, 0.0f, 0.25f}, {0.0f, 0.25f, 0.0f}, 15},
        // A tiny triangle between grid points still gives one sample.
        {{0.10f, 0.11f, 0.10f}, {0.10f, 0.10f, 0.11f}, 1},
        // A triangle of zero area in texture space gives one sample.
        {{0.1f, 0.2f, 0.3f}, {0.1f, 0.2f, 0.3f}, 1},
        // One texel-sized right triangle on the grid: its three corners.
        {{0.0f, 1.0f / 16, 0.0f}, {0.0f, 0.0f, 1.0f / 16}, 3},
    };
    for (const Case& c : cases) {
        const auto samples = raster.RasterizeTriangle(corner(c.u[0], c.v[0], 0, 0, 0), corner(c.u[1], c.v[1], 1, 0, 0),
                                                      corner(c.u[2], c.v[2], 0, 1, 0));
        EXPECT_EQ(samples.size(), c.samples) << c.u[1] << "," << c.v[1];
        for (const auto& s : samples) EXPECT_EQ(s.flag, 7);
    }
}

TEST(TriangleRasterizer, SingleSampleSitsAtBoxCentreWithMeanAttributes)
{
    ZvmTriangleRasterizator raster(10, 10);
    const auto samples = raster.RasterizeTriangle(corner(0.52f, 0.52f, 0, 0, 0), corner(0.58f, 0.52f, 3, 0, 0),
                                                  corner(0.52f, 0.58f, 0, 3, 0));
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_NEAR(samples[0].texturePosition[0], 5.5f, 1e-4);
    EXPECT_NEAR(samples[0].texturePosition[1], 5.5f, 1e-4);
    EXPECT_NEAR(samples[0].position[0], 1.0f, 1e-6);
    EXPECT_NEAR(samples[0].position[1], 1.0f, 1e-6);
    EXPECT_NEAR(samples[0].normal[2], 1.0f, 1e-6); // normalised
}

TEST(TriangleRasterizer, SharedEdgeTexelsComeFromBothTrianglesAndNothingIsClipped)
{
    ZvmTriangleRasterizator raster(8, 8);
    const auto a = texels(raster.RasterizeTriangle(corner(0, 0, 0, 0, 0), corner(0.5f, 0, 0, 0, 0), corner(0.5f, 0.5f, 0, 0, 0)));
    const auto b = texels(raster.RasterizeTriangle(corner(0, 0, 0, 0, 0), corner(0.5f, 0.5f, 0, 0, 0), corner(0, 0.5f, 0, 0, 0)));
    for (int i = 0; i <= 4; ++i) {
        EXPECT_TRUE(a.count({i, i}));
        EXPECT_TRUE(b.count({i, i}));
    }
    const auto outside = raster.RasterizeTriangle(corner(-0.5f, -0.5f, 0, 0, 0), corner(-0.25f, -0.5f, 0, 0, 0),
                                                  corner(-0.5f, -0.25f, 0, 0, 0));
    EXPECT_GT(outside.size(), 1u);
    for (const auto& s : outside) EXPECT_LT(s.texturePosition[0], 0.0f);
}

TEST(TriangleRasterizer, FarOutOfRangeCornersDoNotOverflowTheScan)
{
    ZvmTriangleRasterizator raster(4096, 4096);
    const auto samples = raster.RasterizeTriangle(corner(1e30f, 0, 0, 0, 0), corner(-1e30f, 0, 0, 0, 0), corner(0, 1e30f, 0, 0, 0));
    EXPECT_EQ(samples.size(), 1u);
}

TEST(TriangleRasterizer, BarycentricInterpolationClampsTexturePosition)
{
    ZvmTriangleRasterizator raster(8, 8);
    const ZvmRasterVertex v0 = corner(0.2f, 0.3f, 0, 0, 0), v1 = corner(1.0f, 0.3f, 1, 0, 0), v2 = corner(0.2f, 1.0f, 0, 1, 0);
    ZvmRasterVertex out;
    raster.GetBarycentricInterpolated(v0, v1, v2, OpenMesh::VectorT<float, 3>(0, 0, 0), out);
    EXPECT_FLOAT_EQ(out.texturePosition[0], 0.2f);
    EXPECT_FLOAT_EQ(out.texturePosition[1], 0.3f);
    EXPECT_FLOAT_EQ(out.normal[2], 2.0f);
    raster.GetBarycentricInterpolated(v0, v1, v2, OpenMesh::VectorT<float, 3>(-1, 2, 0), out);
    EXPECT_FLOAT_EQ(out.texturePosition[0], 0.0f); // 0.2 - 0.8 = -0.6
    EXPECT_FLOAT_EQ(out.texturePosition[1], 1.0f); // 0.3 + 1.4 = 1.7
    // A triangle of zero area gives the first corner's values, not NaN.
    raster.GetBarycentricInterpolated(v0, v0, v0, OpenMesh::VectorT<float, 3>(0.5f, 0.5f, 0), out);
    EXPECT_FLOAT_EQ(out.texturePosition[0], 0.2f);
}
