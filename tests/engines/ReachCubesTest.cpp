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
        std::vector<Place> points;
        for (int i = 0; i < 1500; ++i) {
            // A sphere of radius 0.5 and a square sheet beside it.
            Place s{unit(random), unit(random), unit(random)};
            const double n = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
            points.push_back({offset + c.scale * 0.5 * s[0] / n, c.scale * 0.5 * s[1] / n, c.scale * 0.5 * s[2] / n});
            points.push_back({offset + c.scale * (1.5 + 0.5 * unit(random)), c.scale * unit(random), -0.5 * c.scale});
        }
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
