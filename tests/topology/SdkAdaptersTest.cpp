#include "TvFixtures.h"

#include "platform/torvel/Image.h"
#include "topology/ClrRGB.h"
#include "topology/ImageUtils.h"
#include "topology/MeshRegion.h"

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>

using Zenthor::Topology::ClrRGB;
using Zenthor::Topology::ImageUtils;
using Zenthor::Topology::MeshRegion;
using Zenthor::Topology::ZvmTvSurface;
using Zenthor::Topology::ZvmTvTriangleMesh;

namespace {

ClrRGB raw(short r, short g, short b)
{
    ClrRGB c;
    c.r = r;
    c.g = g;
    c.b = b;
    return c;
}

void expectColour(const ClrRGB& c, short r, short g, short b)
{
    EXPECT_EQ(c.r, r);
    EXPECT_EQ(c.g, g);
    EXPECT_EQ(c.b, b);
}

} // namespace

TEST(ZvmTvTriangleMesh, LoopOrientationFollowsTheFirstEdge)
{
    ZvmTvTriangleMesh mesh;
    const unsigned int a = mesh.AppendVertex({0, 0, 0}), b = mesh.AppendVertex({1, 0, 0}), c = mesh.AppendVertex({0, 1, 0});
    mesh.AppendTriangle(a, b, c);

    struct Case {
        std::vector<unsigned int> loop;
        std::vector<unsigned int> counterClockwise;
        std::vector<unsigned int> clockwise;
    } cases[] = {
        {{a, b, c}, {c, b, a}, {a, b, c}}, // with the winding: reversed
        {{c, b, a}, {c, b, a}, {a, b, c}}, // against it: left alone
        {{a, b}, {a, b}, {b, a}},          // too short
    };
    for (const Case& test : cases) {
        std::vector<unsigned int> loop = test.loop;
        mesh.makeLoopCounterClockwise(loop);
        EXPECT_EQ(loop, test.counterClockwise);
        loop = test.loop;
        mesh.makeLoopClockwise(loop);
        EXPECT_EQ(loop, test.clockwise);
    }

    // A first edge with two triangles decides nothing.
    ZvmTvTriangleMesh grid;
    buildGrid(grid, 1);
    std::vector<unsigned int> loop{0, 3, 1};
    grid.makeLoopCounterClockwise(loop);
    EXPECT_EQ(loop, (std::vector<unsigned int>{0, 3, 1}));
    grid.makeLoopClockwise(loop);
    EXPECT_EQ(loop, (std::vector<unsigned int>{1, 3, 0}));
}

TEST(ZvmTvTriangleMesh, SharingCoordinatesAndEdgeStatistics)
{
    ZvmTvTriangleMesh grid;
    buildGrid(grid, 1); // 0 1 / 2 3, triangles (0, 1, 3) and (0, 3, 2)
    EXPECT_EQ(grid.getTrianglesSharingVertices({0}).size(), 2u);
    EXPECT_EQ(grid.getTrianglesSharingVertices({0, 3}).size(), 2u);
    EXPECT_EQ(grid.getTrianglesSharingVertices({0, 1}), std::vector<unsigned int>{0});
    EXPECT_EQ(grid.getTrianglesSharingVertices({1, 2}).size(), 0u);
    EXPECT_TRUE(grid.getTrianglesSharingVertices({}).empty());
    EXPECT_TRUE(grid.getTrianglesSharingVertices({0, 1, 3, 2}).empty());

    const auto points = grid.getCoordinates({3, 0});
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0], Zenthor::Objects::Vector3<float>(1, 1, 0));
    EXPECT_TRUE(grid.getCoordinates({}).empty());

    const std::vector<unsigned int> square{0, 1, 3, 2};
    EXPECT_FLOAT_EQ(grid.computeAverageEdgeLength(square), 1.0f);
    EXPECT_FLOAT_EQ(grid.computeStandardDeviationEdgeLength(square), 0.0f);
    EXPECT_FLOAT_EQ(grid.computeAverageEdgeLength({0, 1}), 1.0f);
    EXPECT_FLOAT_EQ(grid.computeAverageEdgeLength({0}), 0.0f);
    // Edges 1, 1, sqrt 2: mean (2 + sqrt 2) / 3.
    const float mean = (2.0f + std::sqrt(2.0f)) / 3.0f;
    EXPECT_NEAR(grid.computeAverageEdgeLength({0, 1, 3}), mean, 1e-6);
    const float deviation = std::sqrt((2 * (1 - mean) * (1 - mean) + (std::sqrt(2.0f) - mean) * (std::sqrt(2.0f) - mean)) / 3);
    EXPECT_NEAR(grid.computeStandardDeviationEdgeLength({0, 1, 3}), deviation, 1e-6);
}

TEST(ZvmTvSurface, UvLookupsPickTheSideOfTheNextEdge)
{
    ZvmTvSurface surface;
    buildGrid(*surface.getMesh(), 1);
    EXPECT_EQ(surface.getUVLayer(), nullptr);
    EXPECT_TRUE(surface.getUVBoundaryLoop({0, 1, 3}).empty());
    EXPECT_EQ(surface.getUVVertexID(0, 0), qlx::IMesh::InvalidID);

    // UV layer with a seam along the diagonal (0, 3): each triangle has its own UV vertices.
    qlx::VFTriangleMesh* uv = surface.UVLayer(0, true);
    for (int i = 0; i < 6; ++i) {
        uv->AppendVertex(Wm4::Vector3f(float(i), 0, 0));
    }
    uv->InsertTriangle(0, 0, 1, 2); // mesh (0, 1, 3)
    uv->InsertTriangle(1, 3, 4, 5); // mesh (0, 3, 2)
    EXPECT_EQ(surface.getUVLayer(), uv);
    EXPECT_EQ(surface.getUVVertexID(0, 3), 2u);
    EXPECT_EQ(surface.getUVVertexID(1, 3), 4u);
    EXPECT_EQ(surface.getUVVertexID(1, 1), qlx::IMesh::InvalidID); // not a corner
    EXPECT_EQ(surface.getUVVertexID(qlx::IMesh::InvalidID, 3), qlx::IMesh::InvalidID);

    // Loop 0 -> 1 -> 3 -> 2: vertex 0 on the side of edge (0, 1), i.e. triangle 0; vertex 3 on (3, 2).
    EXPECT_EQ(surface.getUVBoundaryLoop({0, 1, 3, 2}), (std::vector<unsigned int>{0, 1, 4, 5}));

    auto shared = boost::shared_ptr<qlx::GSurface>(new ZvmTvSurface);
    auto down = ZvmTvSurface::castDown(shared);
    EXPECT_EQ(static_cast<qlx::GSurface*>(down.get()), shared.get());
    EXPECT_EQ(ZvmTvSurface::castUp(down).get(), shared.get());
    EXPECT_EQ(shared.use_count(), 2);
}

TEST(ZvmTvSurface, FusingAlongALoop)
{
    // Fan border: make rim vertex 2 coincide with rim vertex 1, and keep a UV layer in step.
    ZvmTvSurface surface;
    ZvmTvTriangleMesh& mesh = *surface.getMesh();
    buildFan(mesh, 6);
    mesh.SetVertex(3, mesh.GetVertex(2) + Wm4::Vector3f(1e-6f, 0, 0));
    qlx::VFTriangleMesh* uv = surface.UVLayer(0, true);
    for (unsigned int t : mesh.Triangles()) {
        const unsigned int a = uv->AppendVertex({0, 0, 0}), b = uv->AppendVertex({1, 0, 0}), c = uv->AppendVertex({0, 1, 0});
        uv->InsertTriangle(t, a, b, c);
    }

    std::vector<unsigned int> loop{1, 2, 3, 4, 5, 6};
    EXPECT_TRUE(surface.fuseCoincidentVertices(loop, 1e-4f));
    EXPECT_EQ(loop.size(), 5u);
    EXPECT_EQ(std::count(loop.begin(), loop.end(), 2u) + std::count(loop.begin(), loop.end(), 3u), 1);
    EXPECT_EQ(mesh.GetTriangleCount(), 5u);
    EXPECT_EQ(uv->GetTriangleCount(), 5u);
    EXPECT_FALSE(uv->IsTriangle(1)); // the collapsed triangle left the UV layer too
    EXPECT_FALSE(surface.fuseCoincidentVertices(loop, 1e-4f));

    std::vector<unsigned int> two{1, 2};
    EXPECT_FALSE(surface.fuseCoincidentVertices(two, 1.0f));
    EXPECT_FALSE(surface.fuseVertices(1, 4, nullptr)); // no edge

    // A rim vertex on the straight way between its neighbours is fused away.
    ZvmTvSurface strip;
    ZvmTvTriangleMesh& s = *strip.getMesh();
    buildGrid(s, 2); // bottom border 0 - 1 - 2 is straight
    std::vector<unsigned int> border{0, 1, 2, 5, 8, 7, 6, 3};
    EXPECT_TRUE(strip.fuseCollinearVertices(border, 1e-4f));
    EXPECT_LT(border.size(), 8u);
    for (unsigned int v : border) {
        EXPECT_TRUE(s.IsVertex(v));
    }
}

TEST(ClrRGB, ZeroRuleAndArithmetic)
{
    expectColour(ClrRGB(255, 0, 0), 255, 255, 255);
    expectColour(ClrRGB(0, 255, 0), 0, 255, 0);
    expectColour(ClrRGB(128, 0, 0), 128, 128, 128);
    expectColour(ClrRGB(0, 0, 200), 0, 0, 200);
    expectColour(ClrRGB(10, 20, 30) - ClrRGB(10, 20, 30), 0, 0, 0);
    expectColour(ClrRGB(10, 20, 30) - ClrRGB(5, 20, 30), 5, 5, 5);
    expectColour(ClrRGB(10, 20, 30) + ClrRGB(1, 2, 3), 11, 22, 33);
    expectColour(ClrRGB(10, 20, 30) * 0.5f, 5, 10, 15);
    expectColour(raw(10, 0, 30) * 0.5f, 5, 0, 15);
    expectColour(raw(-7, 0, 9) / 2.0f, -3, 0, 4); // truncation towards zero, no zero rule

    ClrRGB a(10, 20, 30), b(30, 40, 50);
    expectColour(ClrRGB::avg(a, b), 20, 30, 40);
    expectColour(a, 5, 10, 15);
    expectColour(b, 15, 20, 25);

    ClrRGB shifted = raw(-8, 1, 2);
    shifted >> 33; // shift by 1, sign kept
    expectColour(shifted, -4, 0, 1);
    shifted << 2;
    expectColour(shifted, -16, 0, 4);

    ClrRGB wraps(30000, 30000, 30000);
    wraps += ClrRGB(30000, 30000, 30000);
    EXPECT_EQ(wraps.r, short(60000 - 65536));
    ClrRGB divided(100, 50, 20);
    divided /= ClrRGB(0, 5, 2); // division by zero stays defined
    EXPECT_EQ(divided.g, 10);
    EXPECT_TRUE(ClrRGB(1, 2, 3) == ClrRGB(1, 2, 3));
}

TEST(ImageUtils, BinsHueAndPixels)
{
    ClrRGB c = raw(255, 128, 7);
    ImageUtils::reduceBinSize(c);
    expectColour(c, 255, 127, 0);
    ClrRGB d = raw(240, 254, 16);
    ImageUtils::reduceBinSize(d);
    expectColour(d, 239, 239, 15);

    struct { ClrRGB colour; short hue; } hues[] = {
        {raw(255, 0, 0), 0}, {raw(0, 255, 0), 300}, {raw(0, 0, 255), 59},
        {raw(255, 255, 0), 59}, {raw(90, 90, 90), 0}, {raw(0, 0, 0), 0},
    };
    for (const auto& h : hues) {
        EXPECT_EQ(ImageUtils::getHuefromRGB(h.colour), h.hue) << h.colour.r << "," << h.colour.g << "," << h.colour.b;
    }

    qlx::Image image(2, 2, 3);
    const unsigned char px[3] = {200, 0, 7};
    image.SetPixel(1, 1, px);
    expectColour(ImageUtils::getPixel(&image, 1, 1), 200, 200, 7);
    expectColour(ImageUtils::getPixel(&image, 5, 1), 0, 0, 0);
    expectColour(ImageUtils::getPixel(nullptr, 0, 0), 0, 0, 0);
}

TEST(MeshRegion, CollectsFromManyThreads)
{
    MeshRegion region;
    region.addF(5);
    region.addF(7);
    region.addF(5);
    EXPECT_EQ(region.Size(), 2u);
    std::vector<unsigned int> out{1};
    region.Faces(out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], 1u);
    std::sort(out.begin() + 1, out.end());
    EXPECT_EQ(out, (std::vector<unsigned int>{1, 5, 7}));

    region.clear();
    EXPECT_TRUE(region.empty());
    tbb::parallel_for(0u, 10000u, [&](unsigned int i) { region.addF(i % 5000); });
    EXPECT_EQ(region.Size(), 5000u);
    EXPECT_EQ(region.Faces().size(), 5000u);
}
