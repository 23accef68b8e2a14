// Levels of detail: the map schema and the pixel-size choice.
#include "platform/kvx/graphics/LODSchema.h"

#include <gtest/gtest.h>

#include <cmath>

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
