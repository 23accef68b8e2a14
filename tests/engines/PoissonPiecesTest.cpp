// Which pieces of the Poisson surface stay once the faces far from the points are trimmed: a
// slab on posts above a wide floor, seen from above only, so that no point lies on the slab's
// underside nor on the floor under it; where its points end; and which gaps in them it closes.

#include "engines/SurfaceFromPoints.h"
#include "engines/SurfaceTopology.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <random>
#include <vector>

using namespace LocalEngines;
using V3 = Eigen::Vector3d;

namespace {

const double kSpacing = 0.02, kFloorHalf = 1.5, kPostRadius = 0.05, kSlabRadius = 0.35, kSlabLow = 0.5, kSlabHigh = 0.56;
const double kPostAt = 0.12; // the posts stand at (±, ±) this

// Points made with one random sequence, each moved along its normal by a tenth of a spacing's noise.
struct Noisy
{
    explicit Noisy(unsigned seed) : random(seed) {}
    void Add(const V3& p, const V3& n)
    {
        OrientedPoint point{};
        for (int k = 0; k < 3; ++k) {
            point.position[k] = static_cast<float>(p[k] + noise(random) * n[k]);
            point.normal[k] = static_cast<float>(n[k]);
        }
        points.push_back(point);
    }
    std::mt19937 random;
    std::normal_distribution<double> noise{0, 0.1 * kSpacing};
    std::vector<OrientedPoint> points;
};

std::vector<OrientedPoint> SlabOnPosts()
{
    Noisy made(13);
    std::mt19937& random = made.random;
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<OrientedPoint>& points = made.points;
    auto add = [&](const V3& p, const V3& n) { made.Add(p, n); };
    auto count = [](double area) { return static_cast<int>(1.5 * area / (kSpacing * kSpacing)); };
    for (int i = 0; i < count(4 * kFloorHalf * kFloorHalf); ++i) {
        const V3 p(kFloorHalf * (2 * unit(random) - 1), kFloorHalf * (2 * unit(random) - 1), 0);
        if (std::hypot(p.x(), p.y()) > kSlabRadius)
            add(p, V3::UnitZ());
    }
    for (const double x : {-kPostAt, kPostAt})
        for (const double y : {-kPostAt, kPostAt})
            for (int i = 0; i < count(2 * M_PI * kPostRadius * kSlabLow); ++i) {
                const double a = 2 * M_PI * unit(random);
                const V3 n(std::cos(a), std::sin(a), 0);
                add(V3(x, y, kSlabLow * unit(random)) + kPostRadius * n, n);
            }
    for (int i = 0; i < count(2 * M_PI * kSlabRadius * (kSlabHigh - kSlabLow)); ++i) {
        const double a = 2 * M_PI * unit(random);
        const V3 n(std::cos(a), std::sin(a), 0);
        add(V3(0, 0, kSlabLow + (kSlabHigh - kSlabLow) * unit(random)) + kSlabRadius * n, n);
    }
    for (int i = 0; i < count(M_PI * kSlabRadius * kSlabRadius); ++i) {
        const double a = 2 * M_PI * unit(random), r = kSlabRadius * std::sqrt(unit(random));
        add(V3(r * std::cos(a), r * std::sin(a), kSlabHigh), V3::UnitZ());
    }
    return points;
}

} // namespace

// The trimming parts the slab's top and rim from the posts where they meet unseen under it, and
// the slab is far smaller than the floor of the same closed surface: it stays all the same, as
// near the posts as the slab is thick, and so do the posts and the floor.
TEST(PoissonPieces, APartThatTheTrimmingPartsWhereItMeetsTheRestUnseenStays)
{
    const std::vector<OrientedPoint> points = SlabOnPosts();
    SurfaceMesh mesh;
    std::string reason;
    ASSERT_TRUE(PoissonSurface(points, kSpacing, 2.5 * kSpacing, mesh, &reason)) << reason;
    double top = 0, posts = 0, floor = 0;
    for (const auto& f : mesh.faces) {
        const V3 a(mesh.vertices[f[0]].data()), b(mesh.vertices[f[1]].data()), c(mesh.vertices[f[2]].data());
        const V3 centre = (a + b + c) / 3;
        const double area = 0.5 * (b - a).cross(c - a).norm(), r = std::hypot(centre.x(), centre.y());
        if (std::abs(centre.z() - kSlabHigh) < kSpacing && r < kSlabRadius - 2 * kSpacing)
            top += area;
        else if (centre.z() > 0.1 && centre.z() < kSlabLow - 0.1)
            posts += area;
        else if (std::abs(centre.z()) < kSpacing && r > kSlabRadius + 0.1)
            floor += area;
    }
    const double topArea = M_PI * std::pow(kSlabRadius - 2 * kSpacing, 2);
    EXPECT_GE(top, 0.9 * topArea);
    EXPECT_GE(posts, 0.8 * 4 * 2 * M_PI * kPostRadius * (kSlabLow - 0.2));
    EXPECT_GE(floor, 0.9 * (4 * kFloorHalf * kFloorHalf - M_PI * std::pow(kSlabRadius + 0.1, 2)));
}

namespace {

// A floor disc of points with normals up, its edge where the points end, and where asked a dome
// standing on its middle.
std::vector<OrientedPoint> FloorDisc(double radius, double dome)
{
    Noisy made(17);
    std::mt19937& random = made.random;
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<OrientedPoint>& points = made.points;
    auto add = [&](const V3& p, const V3& n) { made.Add(p, n); };
    const int floorCount = static_cast<int>(1.5 * M_PI * radius * radius / (kSpacing * kSpacing));
    for (int i = 0; i < floorCount; ++i) {
        const double a = 2 * M_PI * unit(random), r = radius * std::sqrt(unit(random));
        if (r > dome)
            add(V3(r * std::cos(a), r * std::sin(a), 0), V3::UnitZ());
    }
    const int domeCount = static_cast<int>(1.5 * 2 * M_PI * dome * dome / (kSpacing * kSpacing));
    for (int i = 0; i < domeCount; ++i) {
        const double a = 2 * M_PI * unit(random), z = unit(random), s = std::sqrt(1 - z * z);
        const V3 n(s * std::cos(a), s * std::sin(a), z);
        add(dome * n, n);
    }
    return points;
}

struct BorderCase
{
    const char* name;
    double dome; // radius of the dome on the floor (0: none)
};

class PoissonBorder : public ::testing::TestWithParam<BorderCase>
{
};

} // namespace

// Where the floor's points end, the surface ends with them: its faces stay in the floor's plane
// to its border (within a quarter of a spacing, the points' noise a tenth), run no farther past
// the last points than a spacing, and keep the floor within them.
TEST_P(PoissonBorder, AnOpenBorderIsCutWhereThePointsEndAndStaysInThePlane)
{
    const double radius = 1.0, dome = GetParam().dome;
    SurfaceMesh mesh;
    std::string reason;
    ASSERT_TRUE(PoissonSurface(FloorDisc(radius, dome), kSpacing, 2.5 * kSpacing, mesh, &reason)) << reason;
    double farthest = 0, highest = 0, floor = 0;
    for (const auto& f : mesh.faces) {
        const V3 a(mesh.vertices[f[0]].data()), b(mesh.vertices[f[1]].data()), c(mesh.vertices[f[2]].data());
        const V3 centre = (a + b + c) / 3;
        const double r = std::hypot(centre.x(), centre.y());
        farthest = std::max(farthest, r);
        if (r < dome + 3 * kSpacing)
            continue;
        highest = std::max(highest, std::abs(centre.z()));
        floor += 0.5 * (b - a).cross(c - a).norm();
    }
    std::cout << "[ measured ] " << GetParam().name << ": faces to " << farthest << ", the floor off its plane by at most "
              << highest << ", its area " << floor << "\n";
    EXPECT_LE(farthest, radius + kSpacing);
    EXPECT_LE(highest, 0.25 * kSpacing);
    const double within = M_PI * (std::pow(radius - 2 * kSpacing, 2) - std::pow(dome + 3 * kSpacing, 2));
    EXPECT_GE(floor, within);
}

INSTANTIATE_TEST_SUITE_P(Floors, PoissonBorder,
                         ::testing::Values(BorderCase{"FlatPatch", 0}, BorderCase{"PatchWithADome", 0.25}),
                         [](const ::testing::TestParamInfo<BorderCase>& info) { return std::string(info.param.name); });

namespace {

// Points on a shape but for a gap in them, and the shape's distance, where the gap lies.
struct Gapped
{
    std::vector<OrientedPoint> points;
    std::function<double(const V3&)> distance; // to the shape's surface
    std::function<bool(const V3&)> overGap;    // a place on the surface over the gap
    double gapArea;
    CarryRegion carry = CarryRegion(); // where the surface may be carried on past the points
};

// A rod lying above a floor, seen from above: no point on its ends nor on the lower third of its
// round.
Gapped RodSeenFromAbove()
{
    const double radius = 2 * kSpacing, height = 0.3, half = 0.3, floorHalf = 0.8;
    Noisy made(19);
    std::uniform_real_distribution<double> unit(0, 1);
    auto count = [](double area) { return static_cast<int>(1.5 * area / (kSpacing * kSpacing)); };
    auto under = [](double a) { return std::sin(a) < -0.5; };
    for (int i = 0; i < count(4 * floorHalf * floorHalf); ++i)
        made.Add(V3(floorHalf * (2 * unit(made.random) - 1), floorHalf * (2 * unit(made.random) - 1), 0), V3::UnitZ());
    for (int i = 0; i < count(2 * M_PI * radius * 2 * half); ++i) {
        const double a = 2 * M_PI * unit(made.random);
        const V3 n(0, std::cos(a), std::sin(a));
        if (!under(a))
            made.Add(V3(half * (2 * unit(made.random) - 1), 0, height) + radius * n, n);
    }
    auto distance = [=](const V3& p) {
        const double across = std::hypot(p.y(), p.z() - height) - radius, past = std::abs(p.x()) - half;
        const double rod =
            std::hypot(std::max(across, 0.0), std::max(past, 0.0)) + std::min(std::max(across, past), 0.0);
        return std::min(std::abs(rod), std::abs(p.z()));
    };
    auto overGap = [=](const V3& p) {
        return p.z() > height - 4 * radius &&
               (std::abs(p.x()) > half - 2 * kSpacing || under(std::atan2(p.z() - height, p.y())));
    };
    return {made.points, distance, overGap, 2 * M_PI * radius / 3 * 2 * half + 2 * M_PI * radius * radius};
}

// A dome on a floor with a patch of its side that no photo matched: the gap of one surface.
Gapped DomeWithAPatchMissing()
{
    const double dome = 0.25, patch = 0.1;
    const V3 centre = dome * V3(1, 0, 1).normalized();
    auto inPatch = [=](const V3& p) { return (p - centre).norm() < patch; };
    Gapped made{FloorDisc(0.8, dome), nullptr, nullptr, M_PI * std::pow(0.8 * patch, 2)};
    made.points.erase(std::remove_if(made.points.begin(), made.points.end(),
                                     [&](const OrientedPoint& q) {
                                         return inPatch(V3(q.position[0], q.position[1], q.position[2]));
                                     }),
                      made.points.end());
    made.distance = [=](const V3& p) {
        return std::hypot(p.x(), p.y()) < dome && p.z() > 0 ? std::abs(p.norm() - dome) : std::abs(p.z());
    };
    made.overGap = [=](const V3& p) { return (p - centre).norm() < 0.8 * patch; };
    return made;
}

// A dome on a wide floor with a round hole of radius `hole` in its side's points, about the place
// `elevation` up its side.
Gapped DomeWithAHole(double dome, double elevation, double hole)
{
    const V3 centre = dome * V3(std::cos(elevation), 0, std::sin(elevation));
    Gapped made{FloorDisc(2.0, dome), nullptr, nullptr, M_PI * std::pow(0.8 * hole, 2)};
    made.points.erase(std::remove_if(made.points.begin(), made.points.end(),
                                     [&](const OrientedPoint& q) {
                                         return (V3(q.position[0], q.position[1], q.position[2]) - centre).norm() <= hole;
                                     }),
                      made.points.end());
    made.distance = [=](const V3& p) {
        return std::hypot(p.x(), p.y()) < dome && p.z() > 0 ? std::abs(p.norm() - dome) : std::abs(p.z());
    };
    made.overGap = [=](const V3& p) { return (p - centre).norm() < 0.8 * hole; };
    return made;
}

// A hole wider than the trim reaches from its rim (2.6 trims): the surface across it still runs
// along the dome.
Gapped DomeWithAWideHole()
{
    return DomeWithAHole(0.5, 0.6, 2.6 * 2.5 * kSpacing);
}

// A deeper hole (3 trims) on a dome so small that its points about the hole turn by some 40
// degrees from its middle: most faces across it turn from their points' way by more than 30.
Gapped SmallDomeWithADeepHole()
{
    return DomeWithAHole(0.2, 0.6, 3.0 * 2.5 * kSpacing);
}

// A dome on a wide floor whose foot no photo matched: no points on its side below `band` nor on
// the floor within `band` of it. The surface across the gap joins the one closing under the floor;
// it is carried on about the dome, down to the floor.
Gapped DomeWithItsFootUnseen()
{
    const double dome = 0.4, band = 0.12;
    Gapped made{FloorDisc(2.0, dome), nullptr, nullptr, 0};
    made.carry.radius = 2.5 * dome;
    made.carry.floor = [](Plane& floor) {
        floor = Plane{{0, 0, 1}, 0, 0};
        return true;
    };
    made.points.erase(std::remove_if(made.points.begin(), made.points.end(),
                                     [&](const OrientedPoint& q) {
                                         const V3 p(q.position[0], q.position[1], q.position[2]);
                                         return p.z() < band && std::hypot(p.x(), p.y()) < dome + band;
                                     }),
                      made.points.end());
    made.distance = [=](const V3& p) {
        return std::hypot(p.x(), p.y()) < dome && p.z() > 0 ? std::abs(p.norm() - dome) : std::abs(p.z());
    };
    made.overGap = [=](const V3& p) {
        const double r = std::hypot(p.x(), p.y());
        return p.z() > 0.25 * band && p.z() < 0.75 * band && r > dome - band && r < dome + band;
    };
    const double low = std::asin(0.25 * band / dome), high = std::asin(0.75 * band / dome);
    made.gapArea = 2 * M_PI * dome * dome * (std::sin(high) - std::sin(low));
    return made;
}

// The same points, past the floor's open border: where no point lies within the trim the surface
// has nothing to stand on, however it runs on from the floor's last points, and no face is kept,
// were the surface carried on anywhere.
Gapped FloorPastItsOpenBorder()
{
    const double radius = 2.0, trim = 2.5 * kSpacing;
    Gapped made = DomeWithItsFootUnseen();
    made.carry.radius = -1;
    made.distance = [=](const V3& p) { return std::hypot(std::max(std::hypot(p.x(), p.y()) - radius, 0.0), p.z()); };
    made.overGap = [=](const V3& p) { return std::hypot(p.x(), p.y()) > radius + 1.5 * trim; };
    made.gapArea = M_PI * (std::pow(radius + 3.5 * trim, 2) - std::pow(radius + 1.5 * trim, 2));
    return made;
}

// The same points with the floor the surface is carried down to half a metre below them (a dome
// on a shelf): the surface carried on across the dome's unseen foot stands off that floor, as
// under a seat, and goes; little of the gap is covered.
Gapped FootOfADomeAboveTheFloor()
{
    Gapped made = DomeWithItsFootUnseen();
    made.carry.floor = [](Plane& floor) {
        floor = Plane{{0, 0, 1}, -0.5, 0};
        return true;
    };
    return made;
}

// The same points with the floor half a metre above them (the dome under a shelf) or with none:
// there is no foot to carry the surface down to, and little of the gap is covered.
Gapped FootOfADomeUnderTheFloor()
{
    Gapped made = DomeWithItsFootUnseen();
    made.carry.floor = [](Plane& floor) {
        floor = Plane{{0, 0, 1}, 0.5, 0};
        return true;
    };
    return made;
}

Gapped FootOfADomeWithNoFloor()
{
    Gapped made = DomeWithItsFootUnseen();
    made.carry.floor = [](Plane&) { return false; };
    return made;
}

// The same points, carried on about the dome alone: the floor's far border ends where the trim
// ends it without the carry, no more than half a trim past its points (carried on there too, the
// surface covered 0.65 of the ring from half a trim to one past them).
Gapped FloorsFarBorderAwayFromTheDome()
{
    const double radius = 2.0, trim = 2.5 * kSpacing;
    Gapped made = DomeWithItsFootUnseen();
    made.distance = [=](const V3& p) { return std::hypot(std::max(std::hypot(p.x(), p.y()) - radius, 0.0), p.z()); };
    made.overGap = [=](const V3& p) { return std::hypot(p.x(), p.y()) > radius + 0.5 * trim; };
    made.gapArea = M_PI * (std::pow(radius + trim, 2) - std::pow(radius + 0.5 * trim, 2));
    return made;
}

struct GapCase
{
    const char* name;
    Gapped (*make)();
    bool closed; // whether the surface closes over the gap
    double off;  // how far off the true surface, in spacings, a face over it lies off it
    double most = 0.3; // how much of the gap's area at most lies off it
};

class PoissonGap : public ::testing::TestWithParam<GapCase>
{
};

} // namespace

// Where the surface carries on past its points, a gap in the points of one surface is closed
// over along it; the surface closing a rod's unseen ends and underside (the rod four spacings
// thick) turns across the points about it, stands off them, wraps round the rod and swells off
// it: it goes, and no more than a little of the faces over a gap lies off the true surface by
// half a spacing (across a deep hole in a small dome, whose curve it cuts short, by one and a
// half; across a dome's unseen foot, the crease it spans, by three and a half). Where the surface
// is carried on only about the object and down to a floor, none is carried on elsewhere, nor
// where there is no floor or it lies far above.
TEST_P(PoissonGap, AGapIsClosedOverOnlyAlongTheSurfaceAboutIt)
{
    const Gapped gapped = GetParam().make();
    SurfaceMesh mesh;
    std::string reason;
    if (gapped.carry.radius < 0 && !gapped.carry.floor) {
        ASSERT_TRUE(PoissonSurface(gapped.points, kSpacing, 2.5 * kSpacing, mesh, &reason, 1, false)) << reason;
    } else {
        ASSERT_TRUE(PoissonSurfaceOfFittedPoints(FittedNormals(gapped.points, kSpacing), kSpacing, 2.5 * kSpacing, mesh,
                                                 &reason, 1, false, gapped.carry))
            << reason;
    }
    double over = 0, off = 0;
    for (const auto& f : mesh.faces) {
        const V3 a(mesh.vertices[f[0]].data()), b(mesh.vertices[f[1]].data()), c(mesh.vertices[f[2]].data());
        const V3 centre = (a + b + c) / 3;
        if (!gapped.overGap(centre))
            continue;
        const double area = 0.5 * (b - a).cross(c - a).norm();
        over += area;
        if (gapped.distance(centre) > GetParam().off * kSpacing)
            off += area;
    }
    std::cout << "[ measured ] " << GetParam().name << ": faces over the gap of " << over / gapped.gapArea
              << " of its area, " << off / gapped.gapArea << " off by " << GetParam().off << " spacing(s)\n";
    EXPECT_LE(off, GetParam().most * gapped.gapArea);
    if (GetParam().closed) {
        EXPECT_GE(over, 0.8 * gapped.gapArea);
    }
}

INSTANTIATE_TEST_SUITE_P(Gaps, PoissonGap,
                         ::testing::Values(GapCase{"UnderARodSeenFromAbove", RodSeenFromAbove, false, 0.5},
                                           GapCase{"PatchMissingFromADome", DomeWithAPatchMissing, true, 0.5},
                                           GapCase{"WideHoleInADomesSide", DomeWithAWideHole, true, 0.5},
                                           GapCase{"DeepHoleInASmallDomesSide", SmallDomeWithADeepHole, true, 1.5},
                                           GapCase{"FootOfADomeUnseen", DomeWithItsFootUnseen, true, 3.5},
                                           GapCase{"PastAFloorsOpenBorder", FloorPastItsOpenBorder, false, 0},
                                           GapCase{"FootOfADomeAboveTheFloor", FootOfADomeAboveTheFloor, false, 0, 0.5},
                                           GapCase{"FootOfADomeUnderTheFloor", FootOfADomeUnderTheFloor, false, 0, 0.5},
                                           GapCase{"FootOfADomeWithNoFloor", FootOfADomeWithNoFloor, false, 0, 0.5},
                                           GapCase{"FloorsFarBorderAwayFromTheDome", FloorsFarBorderAwayFromTheDome, false,
                                                   0, 0.45}),
                         [](const ::testing::TestParamInfo<GapCase>& info) { return std::string(info.param.name); });
namespace {

// A floor disc of points, but for pairs of round holes in them that overlap in a waist of a
// width about what the trim keeps about its points: the faces left out through one hole of a
// pair come near those through the other at its waist, closer at one pair than at the next.
std::vector<OrientedPoint> FloorWithWaistedHoles()
{
    const double hole = 0.15, trim = 2.5 * kSpacing; // 24 holes on a disc of radius 1.3
    std::vector<V3> centres;
    for (int pair = 0; pair < 12; ++pair) {
        const double waist = (0.5 + 0.03 * pair) * trim, half = std::sqrt(hole * hole - waist * waist);
        const V3 middle(-0.75 + 0.5 * (pair % 4), -0.6 + 0.6 * (pair / 4), 0);
        centres.push_back(middle - V3(half, 0, 0));
        centres.push_back(middle + V3(half, 0, 0));
    }
    std::vector<OrientedPoint> points = FloorDisc(1.3, 0);
    points.erase(std::remove_if(points.begin(), points.end(),
                                [&](const OrientedPoint& q) {
                                    const V3 p(q.position[0], q.position[1], 0);
                                    return std::any_of(centres.begin(), centres.end(),
                                                       [&](const V3& c) { return (p - c).norm() < hole; });
                                }),
                 points.end());
    return points;
}

} // namespace

// Where the faces left out through holes in the points come within a corner of each other, no
// fans of faces are left meeting at that corner, and the floor between the holes stays, in one
// piece.
TEST(PoissonPieces, TheTrimLeavesNoFansMeetingAtACorner)
{
    SurfaceMesh mesh;
    std::string reason;
    ASSERT_TRUE(PoissonSurface(FloorWithWaistedHoles(), kSpacing, 2.5 * kSpacing, mesh, &reason)) << reason;
    const std::vector<PieceTopology> pieces = MeshTopology(mesh.vertices, mesh.faces);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].genus, 0);
    const std::size_t pinched = pieces[0].pinched;
    double area = 0;
    for (const auto& f : mesh.faces) {
        const V3 a(mesh.vertices[f[0]].data()), b(mesh.vertices[f[1]].data()), c(mesh.vertices[f[2]].data());
        area += 0.5 * (b - a).cross(c - a).norm();
    }
    std::cout << "[ measured ] " << pinched << " place(s) where fans meet, " << area << " of the floor's area\n";
    EXPECT_EQ(pinched, 0u);
    EXPECT_GE(area, 0.95 * M_PI * (1.3 * 1.3 - 24 * 0.15 * 0.15));
}

namespace {

const double kThinAt = 0.6, kThinHalf = 0.2;

// A ball, and beside it a part thinner than three spacings standing free: a plate seen from both
// sides or a rod seen all round, with no points on its rim or its ends.
std::vector<OrientedPoint> BallBesideAThinPart(bool plate, double thickness)
{
    Noisy made(29);
    std::uniform_real_distribution<double> unit(0, 1);
    auto count = [](double area) { return static_cast<int>(1.5 * area / (kSpacing * kSpacing)); };
    const double ball = 0.3;
    for (int i = 0; i < count(4 * M_PI * ball * ball); ++i) {
        const double z = 2 * unit(made.random) - 1, a = 2 * M_PI * unit(made.random), r = std::sqrt(1 - z * z);
        const V3 n(r * std::cos(a), r * std::sin(a), z);
        made.Add(ball * n, n);
    }
    const double half = thickness / 2;
    if (plate)
        for (int i = 0; i < count(8 * kThinHalf * kThinHalf); ++i) {
            const double side = i % 2 ? 1 : -1;
            const V3 p(kThinAt + side * half, kThinHalf * (2 * unit(made.random) - 1), kThinHalf * (2 * unit(made.random) - 1));
            made.Add(p, side * V3::UnitX());
        }
    else
        for (int i = 0; i < count(2 * M_PI * half * 2 * kThinHalf); ++i) {
            const double a = 2 * M_PI * unit(made.random);
            const V3 n(std::cos(a), std::sin(a), 0);
            made.Add(V3(kThinAt, 0, kThinHalf * (2 * unit(made.random) - 1)) + half * n, n);
        }
    return made.points;
}

struct ThinCase
{
    const char* name;
    bool plate;
    double thickness; // in spacings
};

class PoissonThinPart : public ::testing::TestWithParam<ThinCase>
{};

} // namespace

// A part thinner than the reach along the normals the mesher starts from gets its surface, both
// its sides, as the ball beside it does.
TEST_P(PoissonThinPart, APartThinnerThanAFewSpacingsHasItsSurface)
{
    const ThinCase& thin = GetParam();
    const std::vector<OrientedPoint> points = BallBesideAThinPart(thin.plate, thin.thickness * kSpacing);
    for (const bool endAtBorders : {true, false}) {
        SCOPED_TRACE(endAtBorders);
        SurfaceMesh mesh;
        std::string reason;
        ASSERT_TRUE(PoissonSurfaceOfFittedPoints(points, kSpacing, 2.5 * kSpacing, mesh, &reason, 1, endAtBorders)) << reason;
        double ball = 0, near = 0, far = 0;
        for (const auto& f : mesh.faces) {
            const V3 a(mesh.vertices[f[0]].data()), b(mesh.vertices[f[1]].data()), c(mesh.vertices[f[2]].data());
            const V3 centre = (a + b + c) / 3;
            const double area = 0.5 * (b - a).cross(c - a).norm();
            if (centre.norm() < 0.4)
                ball += area;
            else if (std::abs(centre.z()) < kThinHalf - 2 * kSpacing && std::abs(centre.x() - kThinAt) < 2 * kSpacing
                     && (thin.plate ? std::abs(centre.y()) < kThinHalf - 2 * kSpacing : std::abs(centre.y()) < 2 * kSpacing))
                (centre.x() < kThinAt ? near : far) += area;
        }
        std::cout << "[ measured ] " << thin.name << (endAtBorders ? " ending at borders" : "") << ": the ball " << ball
                  << ", the thin part's sides " << near << " and " << far << "\n";
        EXPECT_GE(ball, 0.9 * 4 * M_PI * 0.09);
        // Each side of the part over its middle: a plate's face, half a rod's round.
        const double side = thin.plate ? std::pow(2 * (kThinHalf - 2 * kSpacing), 2)
                                       : M_PI * thin.thickness * kSpacing / 2 * 2 * (kThinHalf - 2 * kSpacing);
        EXPECT_GE(near, 0.8 * side);
        EXPECT_GE(far, 0.8 * side);
    }
}

INSTANTIATE_TEST_SUITE_P(Parts, PoissonThinPart,
                         ::testing::Values(ThinCase{"plate", true, 1.3}, ThinCase{"rod", false, 2.4}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// A floor disc of points, dense to half its radius and sparse past it (one point in four square
// spacings, as the far floor comes at Draft), their normals as fitted (a few degrees off), and
// `strays` lone points, turned anyhow, between `height` and 1.5 `height` above its last eight
// spacings: specks of the depth maps in the air over the floor's border.
std::vector<OrientedPoint> SparseFloorWithStrays(double radius, int strays, double height, unsigned seed)
{
    Noisy made(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    std::normal_distribution<double> lean(0, 3 * M_PI / 180);
    auto turned = [&](double by) {
        const double a = 2 * M_PI * unit(made.random);
        return V3(std::sin(by) * std::cos(a), std::sin(by) * std::sin(a), std::cos(by));
    };
    auto at = [&](double from, double z) {
        const double a = 2 * M_PI * unit(made.random);
        const double r = std::sqrt(from * from + (radius * radius - from * from) * unit(made.random));
        return V3(r * std::cos(a), r * std::sin(a), z);
    };
    const double inner = 0.5 * radius;
    for (int i = 0; i < static_cast<int>(1.5 * M_PI * inner * inner / (kSpacing * kSpacing)); ++i)
        made.Add(at(0, 0), turned(lean(made.random)));
    for (int i = 0; i < static_cast<int>(M_PI * (radius * radius - inner * inner) / (4 * kSpacing * kSpacing)); ++i)
        made.Add(at(inner, 0), turned(lean(made.random)));
    for (int i = 0; i < strays; ++i)
        made.Add(at(radius - 8 * kSpacing, height * (1 + 0.5 * unit(made.random))), turned(M_PI * unit(made.random)));
    return made.points;
}

} // namespace

// Strays in the air over a sparse floor's border bend the function about them, so that the
// surface between the floor's few points there bulges off them: where the surface ends with its
// points, the floor's last eight spacings stay within 0.9 spacings of its plane (its points' noise
// a tenth of one) and nearly whole.
TEST(PoissonBorder, StraysOverASparseBorderLiftNoneOfIt)
{
    const double radius = 0.9, band = radius - 8 * kSpacing;
    for (const unsigned seed : {5u, 6u, 7u})
        for (const double height : {4 * kSpacing, 8 * kSpacing}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", strays " << height / kSpacing << " spacings up");
            SurfaceMesh mesh;
            std::string reason;
            ASSERT_TRUE(PoissonSurfaceOfFittedPoints(SparseFloorWithStrays(radius, 40, height, seed), kSpacing,
                                                     2.5 * kSpacing, mesh, &reason, 1, true))
                << reason;
            double highest = 0, border = 0;
            for (const auto& f : mesh.faces) {
                const V3 a(mesh.vertices[f[0]].data()), b(mesh.vertices[f[1]].data()), c(mesh.vertices[f[2]].data());
                const V3 centre = (a + b + c) / 3;
                // The strays' own scraps stand higher and are no part of the floor.
                if (std::hypot(centre.x(), centre.y()) < band || std::abs(centre.z()) > 3 * kSpacing)
                    continue;
                highest = std::max(highest, std::abs(centre.z()));
                border += 0.5 * (b - a).cross(c - a).norm();
            }
            std::cout << "[ measured ] seed " << seed << ", strays " << height / kSpacing
                      << " spacings up: the floor's border off its plane by at most " << highest / kSpacing
                      << " spacings, its area " << border << "\n";
            EXPECT_LE(highest, 0.9 * kSpacing);
            EXPECT_GE(border, 0.9 * M_PI * (radius * radius - band * band));
        }
}

namespace {

// Boxes standing on a floor square, their points `gap` short of the floor all round, and the
// floor's points `gap` short of their sides.
struct Box
{
    V3 low, high;
};

std::vector<OrientedPoint> BoxesOnAFloor(const std::vector<Box>& boxes, double gap, double floorHalf)
{
    Noisy made(23);
    std::uniform_real_distribution<double> unit(0, 1);
    auto count = [](double area) { return static_cast<int>(1.5 * area / (kSpacing * kSpacing)); };
    auto nearABox = [&](const V3& p) {
        for (const Box& box : boxes)
            if (p.x() > box.low.x() - gap && p.x() < box.high.x() + gap && p.y() > box.low.y() - gap &&
                p.y() < box.high.y() + gap)
                return true;
        return false;
    };
    for (int i = 0; i < count(4 * floorHalf * floorHalf); ++i) {
        const V3 p(floorHalf * (2 * unit(made.random) - 1), floorHalf * (2 * unit(made.random) - 1), 0);
        if (!nearABox(p))
            made.Add(p, V3::UnitZ());
    }
    for (const Box& box : boxes) {
        const V3 size = box.high - box.low;
        for (int i = 0; i < count(size.x() * size.y()); ++i)
            made.Add(V3(box.low.x() + size.x() * unit(made.random), box.low.y() + size.y() * unit(made.random),
                        box.high.z()),
                     V3::UnitZ());
        for (int axis = 0; axis < 2; ++axis) {
            const int along = 1 - axis;
            for (const double side : {-1.0, 1.0})
                for (int i = 0; i < count(size[along] * (size.z() - gap)); ++i) {
                    V3 p, n = V3::Zero();
                    p[axis] = side < 0 ? box.low[axis] : box.high[axis];
                    p[along] = box.low[along] + size[along] * unit(made.random);
                    p.z() = gap + (size.z() - gap) * unit(made.random);
                    n[axis] = side;
                    made.Add(p, n);
                }
        }
    }
    return made.points;
}

// The area of the mesh's faces whose centres `where` holds.
double AreaWhere(const SurfaceMesh& mesh, const std::function<bool(const V3&)>& where)
{
    double area = 0;
    for (const auto& f : mesh.faces) {
        const V3 a(mesh.vertices[f[0]].data()), b(mesh.vertices[f[1]].data()), c(mesh.vertices[f[2]].data());
        if (where((a + b + c) / 3))
            area += 0.5 * (b - a).cross(c - a).norm();
    }
    return area;
}

} // namespace

// Where the surface carries on past its points, the crease at a box's foot, whose points stop
// short of it on the floor and on the box's sides (its faces up to some 1.3 trims from them), is
// spanned all round; between two boxes a slot as wide as that span, with the same points stopping
// short of its floor, gets no membrane across it.
TEST(PoissonPieces, ACreaseThePointsStopShortOfIsSpannedAndASlotIsNot)
{
    const double gap = 4.5 * kSpacing, span = std::sqrt(2.0) * gap, trim = 2.5 * kSpacing;
    {
        const Box box{V3(-0.2, -0.2, 0), V3(0.2, 0.2, 0.3)};
        SurfaceMesh mesh;
        std::string reason;
        ASSERT_TRUE(PoissonSurface(BoxesOnAFloor({box}, gap, 0.8), kSpacing, trim, mesh, &reason, 1, false)) << reason;
        // About the foot: outside the box, within the gap of it and below the gap's top.
        const double spanned = AreaWhere(mesh, [&](const V3& p) {
            const double out = std::max(std::abs(p.x()), std::abs(p.y())) - 0.2;
            return out > 0 && out < gap && p.z() < gap && p.z() > 0.2 * kSpacing;
        });
        const double chamfer = 4 * 0.4 * span;
        std::cout << "[ measured ] the crease spanned over " << spanned / chamfer << " of its chamfer's area\n";
        EXPECT_GE(spanned, 0.8 * chamfer);
    }
    {
        const double half = 0.5 * span;
        const std::vector<Box> boxes = {{V3(-half - 0.3, -0.3, 0), V3(-half, 0.3, 0.3)},
                                        {V3(half, -0.3, 0), V3(half + 0.3, 0.3, 0.3)}};
        SurfaceMesh mesh;
        std::string reason;
        ASSERT_TRUE(PoissonSurface(BoxesOnAFloor(boxes, gap, 1.0), kSpacing, trim, mesh, &reason, 1, false)) << reason;
        // Across the slot, away from its ends where the floor's points come near.
        const double across = AreaWhere(mesh, [&](const V3& p) {
            return std::abs(p.x()) < half - kSpacing && std::abs(p.y()) < 0.3 - 3 * gap && p.z() < 0.3;
        });
        const double bridge = span * (0.6 - 6 * gap);
        std::cout << "[ measured ] across the slot " << across / bridge << " of its width's area\n";
        EXPECT_LE(across, 0.1 * bridge);
    }
}
