// Levels of detail: the map schema and the pixel-size choice.
#include "platform/kvx/devices/Buffers.h"
#include "platform/kvx/graphics/GeometryNode.h"
#include "platform/kvx/graphics/LODSchema.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace KVX::Graphics;
using KVX::Objects::AutoPtr;

TEST(KvxLOD, SchemaServesTheSmallestHeldLevelAtOrAboveTheRequest)
{
    AutoPtr<ALODMapSchema> s(new ALODMapSchema);
    struct Case {
        int requested, expected;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{7, 1}})
        EXPECT_EQ((*s)(c.requested), c.expected) << c.requested;
    s->AddLOD(5);
    s->AddLOD(15);
    s->AddLOD(5);
    for (int r = 2; r <= 5; ++r)
        EXPECT_EQ((*s)(r), 5) << r;
    for (int r = 6; r <= 16; ++r)
        EXPECT_EQ((*s)(r), 15) << r;
    EXPECT_EQ(s->BestLOD(), 15);
    s->ForceBestLOD(true);
    EXPECT_TRUE(s->ForceBestLOD());
    for (int r : {0, 2, 5, 9})
        EXPECT_EQ((*s)(r), 15);
}

TEST(KvxLOD, PixelSizeChoosesTheLevel)
{
    const PixelBasedLODStrategy strategy(512.0);
    struct Case {
        double pixels;
        int level;
    } cases[] = {
        {2048.0, 15}, {512.0, 15}, {511.0, 14}, {256.0, 14}, {255.9, 13}, {128.0, 13},
        {1.0, 6},     {0.01, 2},   {0.0, 2},    {-3.0, 2},   {NAN, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(strategy.LevelForPixels(c.pixels), c.level) << c.pixels;

    // A unit sphere 10 units away under a 90 degree field of view over 1000 pixels spans
    // 1 / (10 * tan 45) * 1000 = 100 pixels.
    EXPECT_NEAR(PixelBasedLODStrategy::ProjectedDiameter(1.0, 10.0, M_PI / 2, 1000.0), 100.0, 1e-9);
    EXPECT_EQ(strategy.LevelForSphere(1.0, 10.0, M_PI / 2, 1000.0), 12);
    // Twice the distance, half the size: one level down.
    EXPECT_EQ(strategy.LevelForSphere(1.0, 20.0, M_PI / 2, 1000.0), 11);
    // Orthographic: 2 units of a 4-unit-high view over 1000 pixels.
    EXPECT_NEAR(PixelBasedLODStrategy::ProjectedDiameter(1.0, 10.0, 1.0, 1000.0, 4.0), 500.0, 1e-9);
    // The eye inside the sphere: full resolution.
    EXPECT_EQ(strategy.LevelForSphere(5.0, 1.0, 1.0, 800.0), 15);
}

// By default a cell asks for the coarsest level whose triangles (at least 12 * 4^L) are no fewer
// than the pixels of the square round its sphere on screen; level 15 is asked only past that.
TEST(KvxLOD, DefaultChoiceGivesAtLeastATriangleToAPixel)
{
    const PixelBasedLODStrategy strategy;
    for (double pixels : {3.0, 7.0, 20.0, 60.0, 110.0, 111.0, 250.0, 500.0, 1000.0, 4000.0, 30000.0}) {
        const int level = strategy.LevelForPixels(pixels);
        ASSERT_GE(level, 2) << pixels;
        ASSERT_LE(level, 15) << pixels;
        const double square = pixels * pixels;
        EXPECT_GE(12.0 * std::pow(4.0, level), square) << pixels;
        if (level > 2)
            EXPECT_LT(12.0 * std::pow(4.0, level - 1), square) << pixels;
    }
    // A cell 60 pixels across asks for level 5 (12,288 triangles or more), not its finest.
    EXPECT_EQ(strategy.LevelForPixels(60.0), 5);
    EXPECT_EQ(strategy.LevelForPixels(1.0e6), 15);
}

namespace {

using KVX::Devices::SimpleMesh;

// A band of a cylinder of radius r round the z axis, `segments` quads round and `height` high,
// its normals pointing out: the chord of each segment lies r (1 - cos(pi / segments)) inside.
SimpleMesh* band(double r, int segments, double height, bool normals = true)
{
    KVX::Devices::VertexBufferBuilder vertices(KVX::Devices::VF_Position | (normals ? KVX::Devices::VF_Normal : 0u));
    std::vector<float> p, n;
    std::vector<std::uint32_t> idx;
    for (int i = 0; i < segments; ++i) {
        const double a = 2 * M_PI * i / segments;
        for (double z : {0.0, height}) {
            p.insert(p.end(), {float(r * std::cos(a)), float(r * std::sin(a)), float(z)});
            n.insert(n.end(), {float(std::cos(a)), float(std::sin(a)), 0.0f});
        }
        const std::uint32_t s = std::uint32_t(2 * i), t = std::uint32_t(2 * ((i + 1) % segments));
        idx.insert(idx.end(), {s, t, t + 1, s, t + 1, s + 1});
    }
    vertices.SetPositions(p.data(), std::uint32_t(p.size() / 3));
    if (normals)
        vertices.SetNormals(n.data(), std::uint32_t(n.size() / 3));
    KVX::Devices::IndexBufferBuilder indices;
    indices.SetIndices(idx.data(), std::uint32_t(idx.size()));
    AutoPtr<KVX::Devices::AVertexBuffer> vb(vertices.Build());
    AutoPtr<KVX::Devices::AIndexBuffer> ib(indices.Build());
    return SimpleMesh::Create(vb, ib, KVX::Devices::PT_TriangleList);
}

} // namespace

// A level's error is how far its surface strays from the one it stands for: a band of a
// cylinder strays by the sagitta of its segments, a flat one not at all.
TEST(KvxLOD, LevelErrorIsTheBulgeOfTheSurfaceBetweenItsVertices)
{
    for (int segments : {8, 32, 128}) {
        AutoPtr<SimpleMesh> mesh(band(10.0, segments, 0.01));
        ASSERT_TRUE(mesh);
        const double sagitta = 10.0 * (1 - std::cos(M_PI / segments));
        EXPECT_NEAR(KVX::Devices::MeasureLevel(*mesh), sagitta, 0.05 * sagitta) << segments;
    }
    // Flat: no error however large its triangles.
    const float flat[] = {0, 0, 0, 0, 0, 1, 100, 0, 0, 0, 0, 1, 0, 100, 0, 0, 0, 1};
    KVX::Devices::VertexBufferBuilder b(KVX::Devices::VF_Position | KVX::Devices::VF_Normal);
    b.SetVertices(flat, 3);
    AutoPtr<KVX::Devices::AVertexBuffer> vb(b.Build());
    AutoPtr<SimpleMesh> plane(SimpleMesh::Create(vb, nullptr, KVX::Devices::PT_TriangleList));
    ASSERT_TRUE(plane);
    EXPECT_EQ(KVX::Devices::MeasureLevel(*plane), 0.0);
    // Without normals an edge counts half its length; a mesh of no triangles has no measure.
    AutoPtr<SimpleMesh> bare(band(10.0, 8, 0.01, false));
    ASSERT_TRUE(bare);
    EXPECT_NEAR(KVX::Devices::MeasureLevel(*bare), 10.0 * 2 * std::sin(M_PI / 8) / 2, 1e-3);
    AutoPtr<SimpleMesh> points(SimpleMesh::Create(vb, nullptr, KVX::Devices::PT_PointList));
    ASSERT_TRUE(points);
    EXPECT_TRUE(std::isinf(KVX::Devices::MeasureLevel(*points)));
}

// A cell whose error spans at most a pixel is not refined, one whose error is larger is; the eye
// inside the cell gets the finest level.
TEST(KvxLOD, LevelsAreRefinedOnlyWhileTheirErrorExceedsAPixel)
{
    const PixelBasedLODStrategy strategy;
    EXPECT_EQ(strategy.PixelError(), 1.0);
    const PixelBasedLODStrategy::LevelError levels[] = {{3, 0.4}, {6, 0.05}, {9, 0.004}, {15, 0.0}};
    struct Case {
        double pixelsPerUnit;
        int level;
    } cases[] = {
        {1.0, 3}, {2.5, 3}, {2.6, 6}, {20.0, 6}, {21.0, 9}, {250.0, 9}, {251.0, 15}, {0.0, 3}, {INFINITY, 15},
    };
    for (const Case& c : cases)
        EXPECT_EQ(strategy.LevelForError(levels, 4, c.pixelsPerUnit), c.level) << c.pixelsPerUnit;
    // A flat level serves at any distance; a single level is the finest.
    const PixelBasedLODStrategy::LevelError flat[] = {{2, 0.0}, {15, 0.0}};
    EXPECT_EQ(strategy.LevelForError(flat, 2, INFINITY), 2);
    EXPECT_EQ(strategy.LevelForError(levels + 3, 1, 1.0), 15);
    EXPECT_EQ(strategy.LevelForError(nullptr, 0, 1.0), 15);

    // A unit 10 units away under a 90 degree view over 1000 pixels spans 50 pixels.
    EXPECT_NEAR(PixelBasedLODStrategy::PixelsPerUnit(10.0, M_PI / 2, 1000.0), 50.0, 1e-9);
    EXPECT_NEAR(PixelBasedLODStrategy::PixelsPerUnit(10.0, 1.0, 1000.0, 4.0), 250.0, 1e-9);
    EXPECT_TRUE(std::isinf(PixelBasedLODStrategy::PixelsPerUnit(-1.0, 1.0, 1000.0)));
}
