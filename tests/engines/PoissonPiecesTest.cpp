// Which pieces of the Poisson surface stay once the faces far from the points are trimmed: a
// slab on posts above a wide floor, seen from above only, so that no point lies on the slab's
// underside nor on the floor under it.

#include "engines/SurfaceFromPoints.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <random>
#include <vector>

using namespace LocalEngines;
using V3 = Eigen::Vector3d;

namespace {

const double kSpacing = 0.02, kFloorHalf = 1.5, kPostRadius = 0.05, kSlabRadius = 0.35, kSlabLow = 0.5, kSlabHigh = 0.56;
const double kPostAt = 0.12; // the posts stand at (±, ±) this

std::vector<OrientedPoint> SlabOnPosts()
{
    std::mt19937 random(13);
    std::uniform_real_distribution<double> unit(0, 1);
    std::normal_distribution<double> noise(0, 0.1 * kSpacing);
    std::vector<OrientedPoint> points;
    auto add = [&](const V3& p, const V3& n) {
        OrientedPoint point{};
        for (int k = 0; k < 3; ++k) {
            point.position[k] = static_cast<float>(p[k] + noise(random) * n[k]);
            point.normal[k] = static_cast<float>(n[k]);
        }
        points.push_back(point);
    };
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

const double kCell = 0.02, kRodRadius = 0.02, kRodLow = 0.05, kRodHigh = 0.35, kRodAt = 0.1;

// A rod of a cell's radius standing beside a slab four cells thick, its points on a grid 0.4 of
// the cell (as the thin parts' are kept) and the slab's on the cell's; the rod's points come last.
struct RodBesideSlab
{
    std::vector<OrientedPoint> points;
    std::size_t rodFrom = 0;
};

RodBesideSlab MakeRodBesideSlab()
{
    std::mt19937 random(29);
    std::uniform_real_distribution<double> unit(0, 1);
    RodBesideSlab made;
    auto add = [&](const V3& p, const V3& n) {
        OrientedPoint point{};
        for (int k = 0; k < 3; ++k) {
            point.position[k] = static_cast<float>(p[k]);
            point.normal[k] = static_cast<float>(n[k]);
        }
        made.points.push_back(point);
    };
    auto count = [](double area, double spacing) { return static_cast<int>(area / (spacing * spacing)); };
    // The slab: x in [-0.2, 0.2], y in [-0.04, 0.04], z in [0, 0.4].
    const V3 low(-0.2, -0.04, 0), high(0.2, 0.04, 0.4);
    for (int axis = 0; axis < 3; ++axis)
        for (const bool top : {false, true}) {
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            const double area = (high[u] - low[u]) * (high[v] - low[v]);
            for (int i = 0; i < count(area, kCell); ++i) {
                V3 p;
                p[axis] = top ? high[axis] : low[axis];
                p[u] = low[u] + (high[u] - low[u]) * unit(random);
                p[v] = low[v] + (high[v] - low[v]) * unit(random);
                add(p, (top ? 1.0 : -1.0) * V3::Unit(axis));
            }
        }
    made.rodFrom = made.points.size();
    const double fine = 0.4 * kCell;
    for (int i = 0; i < count(2 * M_PI * kRodRadius * (kRodHigh - kRodLow), fine); ++i) {
        const double a = 2 * M_PI * unit(random);
        const V3 n(std::cos(a), std::sin(a), 0);
        add(V3(0, kRodAt, kRodLow + (kRodHigh - kRodLow) * unit(random)) + kRodRadius * n, n);
    }
    for (const double z : {kRodLow, kRodHigh})
        for (int i = 0; i < count(M_PI * kRodRadius * kRodRadius, fine); ++i) {
            const double a = 2 * M_PI * unit(random), r = kRodRadius * std::sqrt(unit(random));
            add(V3(r * std::cos(a), kRodAt + r * std::sin(a), z), V3(0, 0, z == kRodLow ? -1 : 1));
        }
    return made;
}

struct RodMeasures
{
    double offRound = 0;         // of the rod's faces away from its ends, the 90th percentile off its side
    std::size_t farVertices = 0; // vertices farther than three cells from the rod
};

RodMeasures MeasureRod(const SurfaceMesh& mesh)
{
    RodMeasures measures;
    std::vector<double> off;
    for (const auto& f : mesh.faces) {
        const V3 a(mesh.vertices[f[0]].data()), b(mesh.vertices[f[1]].data()), c(mesh.vertices[f[2]].data());
        const V3 centre = (a + b + c) / 3;
        const double across = std::hypot(centre.x(), centre.y() - kRodAt);
        if (centre.z() > kRodLow + 2 * kCell && centre.z() < kRodHigh - 2 * kCell && across < 2 * kRodRadius)
            off.push_back(std::abs(across - kRodRadius));
    }
    if (!off.empty()) {
        std::nth_element(off.begin(), off.begin() + off.size() * 9 / 10, off.end());
        measures.offRound = off[off.size() * 9 / 10];
    }
    for (const auto& v : mesh.vertices)
        measures.farVertices += std::hypot(v[0], v[1] - kRodAt) > kRodRadius + 3 * kCell;
    return measures;
}

} // namespace

// A rod as thick as the surface's cell meshed at that cell comes out a prism of few sides, its
// faces' middles far inside its round side; meshed at its own finer cell about its points it
// stays round, and the slab beside it, beyond that reach, is meshed as before.
TEST(PoissonPieces, AThinRodMeshedAtItsOwnCellAboutItsPointsStaysRound)
{
    const RodBesideSlab scene = MakeRodBesideSlab();
    SurfaceMesh coarse, fine;
    std::string reason;
    ASSERT_TRUE(PoissonSurfaceOfFittedPoints(scene.points, kCell, 2.5 * kCell, coarse, &reason)) << reason;
    FinerAbout finer;
    for (std::size_t i = scene.rodFrom; i < scene.points.size(); ++i)
        finer.places.push_back({scene.points[i].position[0], scene.points[i].position[1], scene.points[i].position[2]});
    finer.spacing = 0.4 * kCell;
    finer.reach = 2.5 * finer.spacing;
    ASSERT_TRUE(PoissonSurfaceOfFittedPoints(scene.points, kCell, 2.5 * kCell, fine, &reason, 1, &finer)) << reason;
    const RodMeasures before = MeasureRod(coarse), after = MeasureRod(fine);
    std::cout << "[ measured ] rod off round " << before.offRound / kRodRadius << " of its radius at the cell, "
              << after.offRound / kRodRadius << " at its own; vertices away from it " << before.farVertices << ", "
              << after.farVertices << "\n";
    // Measured: 0.21 and 0.11 of the radius (the finer mesher's own distance bound is 0.12).
    EXPECT_GT(before.offRound, 0.17 * kRodRadius);
    EXPECT_LT(after.offRound, 0.14 * kRodRadius);
    EXPECT_LT(after.offRound, 0.6 * before.offRound);
    EXPECT_NEAR(double(after.farVertices), double(before.farVertices), 0.1 * before.farVertices);
}
