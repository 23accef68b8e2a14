#include "retopology/include/Tess/kxPolyTriangulate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Result {
    int count;
    std::vector<unsigned short> tris;
};

Result run(std::vector<float> pts, int outer, std::vector<int> holeStarts = {}, const std::vector<float>* normals = nullptr)
{
    unsigned n = unsigned(pts.size() / 2);
    for (int s : holeStarts) {
        pts.push_back(float(s));
        pts.push_back(0.0f);
    }
    Result r;
    r.tris.assign(3 * (n + 2 * holeStarts.size() + 2), 0xffff);
    r.count = kxPolyTriangulate::compute(normals != nullptr, normals ? normals->data() : nullptr, pts.data(), outer,
                                         unsigned(holeStarts.size()), n, r.tris.data());
    return r;
}

// Signed area of triangle (a, b, c); clockwise rings give negative values.
double area(const std::vector<float>& p, int a, int b, int c)
{
    return 0.5 * ((p[2 * b] - p[2 * a]) * (p[2 * c + 1] - p[2 * a + 1]) - (p[2 * b + 1] - p[2 * a + 1]) * (p[2 * c] - p[2 * a]));
}

double ringArea(const std::vector<float>& p, int from, int to)
{
    double s = 0;
    for (int i = from; i < to; ++i) {
        int j = i + 1 == to ? from : i + 1;
        s += p[2 * i] * p[2 * j + 1] - p[2 * j] * p[2 * i + 1];
    }
    return 0.5 * s;
}

// Clockwise regular polygon (x right, y up).
std::vector<float> clockwiseRing(int n, float r, float cx = 0, float cy = 0)
{
    std::vector<float> p;
    for (int i = 0; i < n; ++i) {
        double a = -2.0 * M_PI * i / n;
        p.push_back(cx + r * float(std::cos(a)));
        p.push_back(cy + r * float(std::sin(a)));
    }
    return p;
}

} // namespace

TEST(PolyTriangulate, ConvexRingsGiveNMinusTwoEarsWrittenTipNextPrevious)
{
    for (int n : {3, 4, 5, 8, 17}) {
        std::vector<float> p = clockwiseRing(n, 1.0f);
        Result r = run(p, n);
        ASSERT_EQ(r.count, n - 2) << n;
        double sum = 0;
        for (int t = 0; t < r.count; ++t) {
            double a = area(p, r.tris[3 * t], r.tris[3 * t + 1], r.tris[3 * t + 2]);
            EXPECT_LT(a, 0.0) << "triangle " << t << " keeps the ring's orientation";
            sum += a;
        }
        EXPECT_NEAR(sum, ringArea(p, 0, n), 1e-5) << n;
        // The first ear is written (tip, next, previous).
        int tip = r.tris[0];
        EXPECT_EQ(r.tris[1], (tip + 1) % n);
        EXPECT_EQ(r.tris[2], (tip + n - 1) % n);
    }
}

TEST(PolyTriangulate, SmallShapes)
{
    Result tri = run(clockwiseRing(3, 1.0f), 3);
    ASSERT_EQ(tri.count, 1);
    EXPECT_EQ(std::vector<unsigned short>(tri.tris.begin(), tri.tris.begin() + 3), (std::vector<unsigned short>{0, 1, 2}));

    // Square, clockwise: all four corners rate alike, the lowest position is clipped first.
    std::vector<float> sq = {0, 0, 0, 1, 1, 1, 1, 0};
    Result r = run(sq, 4);
    ASSERT_EQ(r.count, 2);
    EXPECT_EQ(std::vector<unsigned short>(r.tris.begin(), r.tris.begin() + 6),
              (std::vector<unsigned short>{0, 1, 3, 1, 2, 3}));

    // Too few outer points.
    EXPECT_EQ(run({0, 0, 0, 1}, 2).count, 0);
}

TEST(PolyTriangulate, ReversedRingHasNoEar)
{
    std::vector<float> ccw = {0, 0, 1, 0, 1, 1, 0, 1};
    EXPECT_EQ(run(ccw, 4).count, -1);
}

TEST(PolyTriangulate, RepeatedPointClipsDegenerateCornerFirst)
{
    // Square with corner 1 repeated as point 2.
    std::vector<float> p = {0, 0, 0, 1, 0, 1, 1, 1, 1, 0};
    Result r = run(p, 5);
    ASSERT_EQ(r.count, 3);
    int tip = r.tris[0];
    EXPECT_TRUE(tip == 1 || tip == 2) << tip;
    double sum = 0;
    for (int t = 0; t < r.count; ++t)
        sum += area(p, r.tris[3 * t], r.tris[3 * t + 1], r.tris[3 * t + 2]);
    EXPECT_NEAR(sum, -1.0, 1e-6);
}

TEST(PolyTriangulate, ConcaveRingAvoidsReflexCorners)
{
    // An L shape, clockwise; corner 3 is reflex.
    std::vector<float> p = {0, 0, 0, 2, 1, 2, 1, 1, 2, 1, 2, 0};
    Result r = run(p, 6);
    ASSERT_EQ(r.count, 4);
    double sum = 0;
    for (int t = 0; t < r.count; ++t) {
        double a = area(p, r.tris[3 * t], r.tris[3 * t + 1], r.tris[3 * t + 2]);
        EXPECT_LE(a, 1e-9);
        sum += a;
    }
    EXPECT_NEAR(sum, -3.0, 1e-6);
}

TEST(PolyTriangulate, HoleIsSplicedThroughTheEarTip)
{
    // Outer square (clockwise), hole (counter-clockwise) near corner 0 so that it lies in the first ear.
    std::vector<float> p = {0, 0, 0, 10, 10, 10, 10, 0, 1, 1, 2, 1, 2, 2, 1, 2};
    Result r = run(p, 4, {4});
    ASSERT_EQ(r.count, 8 + 2 - 2);
    double sum = 0;
    bool bridge = false;
    for (int t = 0; t < r.count; ++t) {
        int a = r.tris[3 * t], b = r.tris[3 * t + 1], c = r.tris[3 * t + 2];
        for (int k : {a, b, c})
            EXPECT_LT(k, 8);
        double s = area(p, a, b, c);
        EXPECT_LE(s, 1e-9);
        sum += s;
        bool hasTip = a == 0 || b == 0 || c == 0;
        bool hasHole = a >= 4 || b >= 4 || c >= 4;
        bridge = bridge || (hasTip && hasHole);
    }
    EXPECT_NEAR(sum, -(100.0 - 1.0), 1e-4);
    EXPECT_TRUE(bridge) << "the hole joins the ring at the ear tip 0";
}

TEST(PolyTriangulate, NormalsModeStillCoversThePolygon)
{
    std::vector<float> p = clockwiseRing(6, 1.0f);
    std::vector<float> normals;
    for (int i = 0; i < 6; ++i) {
        normals.insert(normals.end(), {0.3f * float(i % 2), 0.0f, 1.0f});
    }
    Result r = run(p, 6, {}, &normals);
    ASSERT_EQ(r.count, 4);
    double sum = 0;
    for (int t = 0; t < r.count; ++t)
        sum += area(p, r.tris[3 * t], r.tris[3 * t + 1], r.tris[3 * t + 2]);
    EXPECT_NEAR(sum, ringArea(p, 0, 6), 1e-5);
}

TEST(PolyTriangulate, UnindexableInputIsRefused)
{
    std::vector<float> base = {0, 0, 0, 10, 10, 10, 10, 0, 1, 1, 2, 1, 2, 2, 1, 2, 3, 3, 4, 3, 4, 4};
    struct Case {
        const char* name;
        std::vector<int> holes;
    } cases[] = {
        {"hole starts inside the outer ring", {2}},
        {"hole starts past the last point", {11}},
        {"holes out of order", {8, 4}},
        {"two holes at the same start", {4, 4}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(base, 4, c.holes).count, -1) << c.name;

    std::vector<float> pts = base;
    pts.push_back(std::nanf(""));
    pts.push_back(0);
    std::vector<unsigned short> out(64);
    EXPECT_EQ(kxPolyTriangulate::compute(false, nullptr, pts.data(), 4, 1, 11, out.data()), -1) << "NaN hole index";

    // More points than 16-bit indices can name.
    std::vector<float> many(2 * 65537 + 2, 0.0f);
    std::vector<unsigned short> big(3 * 65540);
    EXPECT_EQ(kxPolyTriangulate::compute(false, nullptr, many.data(), 65537, 0, 65537, big.data()), -1);
    EXPECT_EQ(kxPolyTriangulate::compute(true, nullptr, base.data(), 4, 0, 4, out.data()), -1) << "normals missing";
}
