// The cubes that tell whether a place lies within reach of points agree with the distances to
// every point wherever they answer, and answer most places.

#include "engines/ReachCubes.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using LocalEngines::Reach;
using LocalEngines::ReachCubes;
using LocalEngines::ReachPoints;

namespace {

using Place = std::array<double, 3>;

bool WithinOfAny(const std::vector<Place>& points, const Place& q, double reach)
{
    for (const Place& p : points) {
        double d = 0;
        for (int k = 0; k < 3; ++k)
            d += (q[k] - p[k]) * (q[k] - p[k]);
        if (d <= reach * reach)
            return true;
    }
    return false;
}

struct Case
{
    const char* name;
    double scale;  // of the scene
    double reach;
    bool decisive; // whether most places get an answer
};

// Points on a sphere of radius half the scale and on a square sheet beside it.
std::vector<Place> SphereAndSheet(std::mt19937& random, double scale, double offset)
{
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<Place> points;
    for (int i = 0; i < 1500; ++i) {
        Place s{unit(random), unit(random), unit(random)};
        const double n = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
        points.push_back({offset + scale * 0.5 * s[0] / n, scale * 0.5 * s[1] / n, scale * 0.5 * s[2] / n});
        points.push_back({offset + scale * (1.5 + 0.5 * unit(random)), scale * unit(random), -0.5 * scale});
    }
    return points;
}

} // namespace

TEST(ReachCubes, AnswersAgreeWithTheDistancesToEveryPoint)
{
    const Case cases[] = {
        {"a sphere and a sheet", 1.0, 0.05, true},
        {"the same far from the origin", 1.0, 0.05, true},
        {"a reach a third of the scene", 1.0, 0.3, true},
        {"points spread too far for the cubes", 1e7, 1e-3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(7);
        std::uniform_real_distribution<double> unit(-1.0, 1.0);
        const double offset = std::string(c.name).find("far from") != std::string::npos ? 1e4 : 0.0;
        const std::vector<Place> points = SphereAndSheet(random, c.scale, offset);
        const ReachCubes cubes(points, [](const Place& p, int k) { return p[k]; }, c.reach);
        std::vector<Place> places;
        for (int i = 0; i < 4000; ++i)
            places.push_back({offset + c.scale * 1.5 * unit(random), c.scale * 1.5 * unit(random), c.scale * 1.5 * unit(random)});
        // Places just inside and just outside the reach of a point, along the axes and aslant.
        for (int i = 0; i < 1000; ++i) {
            const Place& p = points[static_cast<std::size_t>(i) * 3 % points.size()];
            const double along = c.reach * (i % 2 ? 1.0 - 1e-9 : 1.0 + 1e-9);
            Place d{unit(random), unit(random), unit(random)};
            if (i % 4 < 2)
                d = {i % 3 == 0 ? 1.0 : 0.0, i % 3 == 1 ? 1.0 : 0.0, i % 3 == 2 ? 1.0 : 0.0};
            const double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            places.push_back({p[0] + along * d[0] / n, p[1] + along * d[1] / n, p[2] + along * d[2] / n});
        }
        // Of the places spread over the scene, most get an answer.
        int answered = 0, spreadAnswered = 0, wrong = 0;
        for (std::size_t i = 0; i < places.size(); ++i) {
            const Place& q = places[i];
            const Reach r = cubes.At(q[0], q[1], q[2]);
            if (r == Reach::Unsure)
                continue;
            ++answered;
            spreadAnswered += i < 4000;
            if ((r == Reach::Within) != WithinOfAny(points, q, c.reach))
                ++wrong;
        }
        EXPECT_EQ(wrong, 0) << "of " << answered << " answers";
        if (c.decisive)
            EXPECT_GT(spreadAnswered, 4000 / 2);
        else
            EXPECT_EQ(answered, 0);
    }
}

TEST(ReachCubes, NoPointsOrNoReachLeaveEveryPlaceUnsure)
{
    const std::vector<Place> none, one{{0, 0, 0}};
    auto xyz = [](const Place& p, int k) { return p[k]; };
    for (const auto& [points, reach] : {std::pair{none, 1.0}, std::pair{one, 0.0}, std::pair{one, -1.0}, std::pair{one, double(NAN)},
                                        std::pair{one, double(INFINITY)}}) {
        const ReachCubes cubes(points, xyz, reach);
        EXPECT_EQ(cubes.At(0, 0, 0), Reach::Unsure);
        EXPECT_EQ(cubes.At(5, 5, 5), Reach::Unsure);
    }
}

// The boxed points answer every place as the distances to every point do, also at the reach
// itself and a rounding off it, far from the origin and spread too far for the cubes.
TEST(ReachPoints, AnswerEveryPlaceAsTheDistancesToEveryPoint)
{
    auto xyz = [](const Place& p, int k) { return p[k]; };
    const Case cases[] = {
        {"a sphere and a sheet", 1.0, 0.05, true},
        {"the same far from the origin", 1.0, 0.05, true},
        {"a reach a third of the scene", 1.0, 0.3, true},
        {"points spread far for their reach", 1e7, 1e-3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(11);
        std::uniform_real_distribution<double> unit(-1.0, 1.0);
        const double offset = std::string(c.name).find("far from") != std::string::npos ? 1e4 : 0.0;
        const std::vector<Place> points = SphereAndSheet(random, c.scale, offset);
        const ReachPoints near(points, xyz, c.reach);
        ASSERT_TRUE(near.Built());
        std::vector<Place> places;
        for (int i = 0; i < 4000; ++i)
            places.push_back({offset + c.scale * 1.5 * unit(random), c.scale * 1.5 * unit(random), c.scale * 1.5 * unit(random)});
        // At the reach of a point along an axis (exactly, for a reach of a power of two), and a
        // step of rounding to either side of it, along the axes and aslant.
        for (int i = 0; i < 3000; ++i) {
            const Place& p = points[static_cast<std::size_t>(i) * 7 % points.size()];
            Place d{unit(random), unit(random), unit(random)};
            if (i % 2)
                d = {i % 3 == 0 ? 1.0 : 0.0, i % 3 == 1 ? 1.0 : 0.0, i % 3 == 2 ? 1.0 : 0.0};
            const double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            Place q{p[0] + c.reach * d[0] / n, p[1] + c.reach * d[1] / n, p[2] + c.reach * d[2] / n};
            const int k = i % 3;
            if (i % 5 == 1)
                q[k] = std::nextafter(q[k], INFINITY);
            else if (i % 5 == 2)
                q[k] = std::nextafter(q[k], -INFINITY);
            places.push_back(q);
        }
        int wrong = 0, within = 0;
        for (const Place& q : places) {
            const bool expected = WithinOfAny(points, q, c.reach);
            within += expected;
            wrong += near.Any(q[0], q[1], q[2]) != expected;
        }
        EXPECT_EQ(wrong, 0) << "of " << places.size() << " places, " << within << " within";
        EXPECT_GT(within, 1000);
        EXPECT_LT(within, static_cast<int>(places.size()) - 1000);
    }
    // Exactly at the reach: a point a power of two away along an axis is within it.
    const std::vector<Place> one{{1.0, 2.0, 3.0}};
    const ReachPoints single(one, xyz, 0.25);
    EXPECT_TRUE(single.Any(1.25, 2.0, 3.0));
    EXPECT_FALSE(single.Any(std::nextafter(1.25, 2.0), 2.0, 3.0));
    EXPECT_FALSE(single.Any(NAN, 2.0, 3.0));
    EXPECT_FALSE(single.Any(INFINITY, 2.0, 3.0));
}

TEST(ReachPoints, NoPointsAreWithinReachAndNoReachLeavesThemUnbuilt)
{
    auto xyz = [](const Place& p, int k) { return p[k]; };
    const std::vector<Place> none, one{{0, 0, 0}}, apart{{-1e308, 0, 0}, {1e308, 0, 0}};
    const ReachPoints empty(none, xyz, 1.0);
    EXPECT_TRUE(empty.Built());
    EXPECT_FALSE(empty.Any(0, 0, 0));
    for (double reach : {0.0, -1.0, double(NAN), double(INFINITY)})
        EXPECT_FALSE(ReachPoints(one, xyz, reach).Built()) << reach;
    EXPECT_FALSE(ReachPoints(apart, xyz, 1.0).Built());
}
