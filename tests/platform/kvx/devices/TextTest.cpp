// Labels: measured boxes, glyph atlas, and drawing that stays inside the predicted box.
#include <gtest/gtest.h>

#include "platform/kvx/devices/Text.h"
#include "tests/platform/kvx/devices/GLTestSupport.h"

using namespace KVX::Devices;
using namespace KVX::Devices::TestSupport;
using namespace KVX::Text;
using KVX::Objects::AutoPtr;

TEST(MeasureText, BoxesGrowWithTextAndSizeAndEmptyInputGivesNone)
{
    ensureGuiApplication();
    FontDescription f;
    f.pixelSize = 20;
    const TextBox one = MeasureText(L"H", f), two = MeasureText(L"HH", f);
    ASSERT_FALSE(one.IsEmpty());
    EXPECT_GT(two.Width(), one.Width());
    EXPECT_LT(one.top, 0.0f) << "ink rises above the baseline";
    EXPECT_NEAR(two.advance, 2 * one.advance, 1e-3);
    FontDescription big = f;
    big.pixelSize = 40;
    EXPECT_GT(MeasureText(L"H", big).Height(), one.Height());
    for (float bad : {0.0f, -3.0f, std::nanf("")}) {
        FontDescription b = f;
        b.pixelSize = bad;
        EXPECT_TRUE(MeasureText(L"H", b).IsEmpty()) << bad;
    }
    EXPECT_TRUE(MeasureText(L"", f).IsEmpty());
    EXPECT_TRUE(MeasureText(L"   ", f).IsEmpty());
    EXPECT_GT(MeasureText(L"   ", f).advance, 0.0f) << "blanks still move the pen";
    FontDescription missing = f;
    missing.family = L"NoSuchFamilyAnywhere";
    EXPECT_FALSE(MeasureText(L"H", missing).IsEmpty()) << "a missing family falls back";
}

TEST(BuildTextMesh, OneQuadPerInkedGlyph)
{
    ensureGuiApplication();
    FontDescription f;
    AutoPtr<SimpleMesh> mesh(BuildTextMesh(L"a b", f, 10, 20));
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->PrimitiveCount(), 4u);
    EXPECT_EQ(BuildTextMesh(L"", f, 0, 0), nullptr);
    EXPECT_EQ(BuildTextMesh(L" ", f, 0, 0), nullptr);
    EXPECT_EQ(BuildTextMesh(L"a", f, std::nanf(""), 0), nullptr);
}

TEST(DrawText2D, LabelColoursPixelsOnlyInsideItsPredictedBox)
{
    AutoPtr<AVirtualDevice> device;
    KVX_REQUIRE_GL(device);
    const int W = 200, H = 80;
    AutoPtr<ARenderTarget> t = boundTarget(device, W, H);
    AutoPtr<ADrawContext> ctx(new ADrawContext(device));
    struct Case {
        const wchar_t* text;
        float size;
        float x, y;
    } cases[] = {{L"Label 42", 22, 12, 50}, {L"gyp|", 30, 120, 40}};
    for (const Case& c : cases) {
        device->Clear(CF_Color, KVX::vec4<float>(0, 0, 0, 0), 1.0f, 0);
        FontDescription f;
        f.pixelSize = c.size;
        ASSERT_TRUE(DrawText2D(ctx, c.text, f, c.x, c.y, KVX::vec4<float>(1, 1, 0, 1)));
        const TextBox box = MeasureText(c.text, f);
        const float left = std::round(c.x) + box.left - 1, right = std::round(c.x) + box.right + 1;
        const float top = std::round(c.y) + box.top - 1, bottom = std::round(c.y) + box.bottom + 1;
        const Picture p = readBack(t);
        int inside = 0, outside = 0, solid = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const uint8_t* px = p.at(x, y);
                if (px[3] == 0)
                    continue;
                const bool in = x + 0.5f >= left && x + 0.5f <= right && y + 0.5f >= top && y + 0.5f <= bottom;
                (in ? inside : outside)++;
                if (px[3] > 200 && px[0] > 200 && px[2] < 40)
                    ++solid;
            }
        EXPECT_EQ(outside, 0) << "box " << left << "," << top << " … " << right << "," << bottom;
        EXPECT_GT(inside, 40);
        EXPECT_GT(solid, 10) << "the label's colour shows";
    }
    const Picture before = readBack(t);
    EXPECT_FALSE(DrawText2D(ctx, L"", FontDescription(), 10, 10, KVX::vec4<float>(1, 1, 1, 1)));
    EXPECT_FALSE(DrawText2D(ctx, L"x", FontDescription(), std::nanf(""), 10, KVX::vec4<float>(1, 1, 1, 1)));
    EXPECT_EQ(readBack(t).px, before.px) << "refused labels draw nothing";
}
