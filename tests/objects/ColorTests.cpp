#include "objects/Color.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Zenthor::Objects;

TEST(Color4, PackedFormRoundTrips)
{
    const Color4 c(0xFF336699u);
    EXPECT_FLOAT_EQ(c.r, 0.2f);
    EXPECT_FLOAT_EQ(c.g, 0.4f);
    EXPECT_FLOAT_EQ(c.b, 0.6f);
    EXPECT_FLOAT_EQ(c.a, 1.0f);
    for (unsigned v : {0u, 0xFFFFFFFFu, 0x80402010u, 0x01020304u, 0xFEFDFCFBu, 0x7F7F7F7Fu})
        EXPECT_EQ(Color4(v).toUInt(), v);
    for (unsigned byte = 0; byte < 256; ++byte) {
        const unsigned v = byte | (byte << 8) | ((255 - byte) << 16) | (byte << 24);
        EXPECT_EQ(Color4(v).toUInt(), v);
    }
}

TEST(Color4, PackingTruncatesAndClampsEachComponent)
{
    EXPECT_EQ(Color4(0.5f, 0.5f, 0.5f, 1.0f).toUInt(), 0xFF7F7F7Fu);
    EXPECT_EQ(Color4(0.999f, 0.0f, 0.0f, 1.0f).toUInt(), 0xFFFE0000u);
    // Out-of-range components stay inside their own byte.
    EXPECT_EQ(Color4(1.2f, 0.0f, 0.0f, 1.0f).toUInt(), 0xFFFF0000u);
    EXPECT_EQ(Color4(0.0f, 0.0f, -0.01f, 1.0f).toUInt(), 0xFF000000u);
    EXPECT_EQ(Color4(NAN, 0.0f, 0.0f, 1.0f).toUInt(), 0xFF000000u);
}

TEST(Color, ExactComparisonAndGraphicsConversion)
{
    EXPECT_TRUE(Color3(0, 0, 0) == Color3(-0.0f, 0, 0));
    const Color3 withNan(NAN, 0, 0);
    EXPECT_FALSE(withNan == withNan);
    const KVX::vec4<float> v = Color4();
    EXPECT_EQ(v.w, 1.0f);
    Color3 c;
    const KVX::vec3<float> g = c;
    EXPECT_EQ(g.x, 0.0f);
    EXPECT_TRUE(Color4(KVX::vec4<float>(0.1f, 0.2f, 0.3f, 0.4f)) == Color4(0.1f, 0.2f, 0.3f, 0.4f));
}
