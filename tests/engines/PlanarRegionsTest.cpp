// The planar step on points of known noise: a sphere, a capped cylinder and a cube, sampled with
// noise along their normals, meshed by the Poisson surface and snapped to the planes found; a
// ball on a post on a cube, its sides touching the planes of the cube's sides; and thin parts side
// by side, whose sides touch one plane, beside the faces of thin parts and a mug's curved walls.

#include "engines/SurfaceFromPoints.h"
#include "tests/engines/BoxShape.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <random>
#include <vector>

using namespace LocalEngines;
using V3 = Eigen::Vector3d;

namespace {

const double kSpacing = 0.02;
const V3 kSphereCentre(0, 0, 0);
const double kSphereRadius = 0.4;
const V3 kCylinderBase(1.1, 0, -0.3); // the centre of its lower cap; its axis is z
const double kCylinderRadius = 0.3, kCylinderHeight = 0.6;
const V3 kCubeCentre(0.5, 1.0, 0);
const double kCubeHalf = 0.3;

enum Shape { kSphere, kCylinderSide, kFlat };

// The distance of p from the scene's surfaces, and the kind of the nearest.
double Distance(const V3& p, Shape& nearest)
{
    const double sphere = std::abs((p - kSphereCentre).norm() - kSphereRadius);
    const V3 q = p - kCylinderBase;
    const double radial = std::hypot(q.x(), q.y()) - kCylinderRadius;
    const double axial = std::max(-q.z(), q.z() - kCylinderHeight);
    const double side = std::hypot(radial, std::max(axial, 0.0));
    const double caps = std::hypot(std::max(radial, 0.0), axial);
    const double cylinder = radial > axial ? side : caps;
    const V3 c = (p - kCubeCentre).cwiseAbs() - V3::Constant(kCubeHalf);
    const double cube = std::abs(c.cwiseMax(0.0).norm() + std::min(c.maxCoeff(), 0.0));
    nearest = sphere <= std::min(std::abs(cylinder), cube) ? kSphere : radial > axial && std::abs(cylinder) < cube ? kCylinderSide : kFlat;
    return std::min({sphere, std::abs(cylinder), cube});
}

// The point at p moved along its normal n by normal noise of the given spread, its normal tilted
// by a few degrees.
OrientedPoint NoisyPoint(const V3& p, const V3& n, double noise, std::mt19937& random, std::normal_distribution<double>& normal)
{
    const V3 at = p + noise * normal(random) * n;
    const V3 facing = (n + 0.05 * V3(normal(random), normal(random), normal(random))).normalized();
    OrientedPoint point{};
    for (int k = 0; k < 3; ++k) {
        point.position[k] = static_cast<float>(at[k]);
        point.normal[k] = static_cast<float>(facing[k]);
    }
    return point;
}

// `perFace` points spread evenly over each face of a cube, handed to add(place, normal).
template <typename Add>
void CubeFaces(const V3& centre, double half, int perFace, std::mt19937& random, std::uniform_real_distribution<double>& unit, Add&& add)
{
    for (int axis = 0; axis < 3; ++axis)
        for (int side : {-1, 1})
            for (int i = 0; i < perFace; ++i) {
                V3 n = V3::Zero();
                n[axis] = side;
                V3 p = centre + half * n;
                p[(axis + 1) % 3] += half * (2 * unit(random) - 1);
                p[(axis + 2) % 3] += half * (2 * unit(random) - 1);
                add(p, n);
            }
}

// `count` points spread evenly over a sphere, handed to add(place, normal).
template <typename Add>
void Sphere(const V3& centre, double radius, int count, std::mt19937& random, std::uniform_real_distribution<double>& unit, Add&& add)
{
    for (int i = 0; i < count; ++i) {
        const double z = 2 * unit(random) - 1, a = 2 * M_PI * unit(random), r = std::sqrt(1 - z * z);
        const V3 n(r * std::cos(a), r * std::sin(a), z);
        add(centre + radius * n, n);
    }
}

// Points spread by area over the three objects, `density` a square spacing, each moved along
// its normal by normal noise of the given spread; the normals tilted by a few degrees.
std::vector<OrientedPoint> SamplePoints(double noise, double density)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(0, 1);
    std::normal_distribution<double> normal(0, 1);
    std::vector<OrientedPoint> points;
    auto add = [&](const V3& p, const V3& n) {
        points.push_back(NoisyPoint(p, n, noise, random, normal));
    };
    auto count = [&](double area) { return static_cast<int>(area * density / (kSpacing * kSpacing)); };
    Sphere(kSphereCentre, kSphereRadius, count(4 * M_PI * kSphereRadius * kSphereRadius), random, unit, add);
    for (int i = 0; i < count(2 * M_PI * kCylinderRadius * kCylinderHeight); ++i) {
        const double a = 2 * M_PI * unit(random);
        const V3 n(std::cos(a), std::sin(a), 0);
        add(kCylinderBase + kCylinderRadius * n + kCylinderHeight * unit(random) * V3::UnitZ(), n);
    }
    for (int top = 0; top < 2; ++top)
        for (int i = 0; i < count(M_PI * kCylinderRadius * kCylinderRadius); ++i) {
            const double a = 2 * M_PI * unit(random), r = kCylinderRadius * std::sqrt(unit(random));
            add(kCylinderBase + V3(r * std::cos(a), r * std::sin(a), top * kCylinderHeight), top ? V3::UnitZ() : V3(-V3::UnitZ()));
        }
    CubeFaces(kCubeCentre, kCubeHalf, count(4 * kCubeHalf * kCubeHalf), random, unit, add);
    return points;
}

struct NoiseCase
{
    const char* name;
    double noise; // of the points along their normals, in spacings
};

class PlanarRegionsNoise : public ::testing::TestWithParam<NoiseCase>
{
};

// Of the vertices of `before` that `which` takes, how many `after` no longer holds at their
// places; `count` gets how many it takes.
std::size_t MovedVertices(const SurfaceMesh& before, const SurfaceMesh& after,
                          const std::function<bool(const std::array<double, 3>&)>& which, std::size_t& count)
{
    std::vector<std::array<double, 3>> held = after.vertices;
    std::sort(held.begin(), held.end());
    std::size_t moved = 0;
    count = 0;
    for (const auto& v : before.vertices)
        if (which(v)) {
            ++count;
            moved += !std::binary_search(held.begin(), held.end(), v);
        }
    return moved;
}

// The mesh holds the cube's six faces, flat to the noise, and its twelve edges, sharp.
void ExpectSharpCube(const SurfaceMesh& mesh, const V3& centre, double half, double noise,
                     const std::function<bool(const V3&)>& leaveOut = {})
{
    std::vector<V3> vertices;
    for (const auto& v : mesh.vertices)
        vertices.emplace_back(v[0], v[1], v[2]);
    const BoxShape::Fit cube = BoxShape::Measure(vertices, mesh.faces, centre, half, 0.02 * half, leaveOut);
    EXPECT_EQ(cube.faces, 6);
    EXPECT_EQ(cube.edges, 12);
    EXPECT_LE(cube.flatness, noise + 0.05 * kSpacing);
    EXPECT_LE(cube.rounding, 3 * noise + 0.5 * kSpacing);
}

// Whatever the points' noise, the planes found are the cube's faces and the cylinder's caps:
// none lies on the sphere or the cylinder's side, whose vertices keep their places away from the
// caps' rims and by the rims come no farther off the true surface than they were or than the
// noise; the cube's faces come out flat and its edges sharp.
TEST_P(PlanarRegionsNoise, CurvedSurfacesStayCurvedAndFlatFacesComeOutFlat)
{
    const double noise = GetParam().noise * kSpacing;
    const std::vector<OrientedPoint> points = SamplePoints(noise, 1.5);
    SurfaceMesh mesh;
    ASSERT_TRUE(PoissonSurface(points, kSpacing, 2.5 * kSpacing, mesh));
    const SurfaceMesh poisson = mesh;
    const std::vector<Plane> planes = SnapToPlanes(points, kSpacing, mesh);

    // The flat faces of the truth: the cube's six and the cylinder's two caps, as planes.
    std::vector<std::pair<V3, double>> faces;
    for (int axis = 0; axis < 3; ++axis)
        for (int side : {-1, 1}) {
            V3 n = V3::Zero();
            n[axis] = side;
            faces.emplace_back(n, n.dot(kCubeCentre) + kCubeHalf);
        }
    faces.emplace_back(V3::UnitZ(), kCylinderBase.z() + kCylinderHeight);
    faces.emplace_back(-V3::UnitZ(), -kCylinderBase.z());
    std::vector<int> found(faces.size(), 0);
    for (const Plane& plane : planes) {
        const V3 n(plane.normal.data());
        bool onFace = false;
        for (std::size_t f = 0; f < faces.size(); ++f) {
            const double way = n.dot(faces[f].first) > 0 ? 1 : -1;
            if (std::abs(n.dot(faces[f].first)) > std::cos(2 * M_PI / 180)
                && std::abs(way * plane.offset - faces[f].second) <= 3 * noise + 0.1 * kSpacing) {
                onFace = true;
                ++found[f];
            }
        }
        EXPECT_TRUE(onFace) << "a plane (" << n.transpose() << ") . x = " << plane.offset << " on no flat face";
    }
    for (std::size_t f = 0; f < faces.size(); ++f)
        EXPECT_EQ(found[f], 1) << "flat face " << f;

    // The curved surfaces' vertices away from the caps' rims, and how far off the truth the
    // farthest of those by the rims stands.
    struct Curved
    {
        std::vector<std::array<double, 3>> away;
        double byRims = 0;
    };
    auto curved = [](const SurfaceMesh& mesh) {
        Curved found;
        for (const auto& v : mesh.vertices) {
            Shape shape;
            const double distance = Distance(V3(v.data()), shape);
            const double rim = std::min(std::abs(v[2] - kCylinderBase.z()), std::abs(v[2] - kCylinderBase.z() - kCylinderHeight));
            if (shape == kSphere || (shape == kCylinderSide && rim > 5 * kSpacing))
                found.away.push_back(v);
            else if (shape == kCylinderSide)
                found.byRims = std::max(found.byRims, distance);
        }
        std::sort(found.away.begin(), found.away.end());
        return found;
    };
    const Curved before = curved(poisson), after = curved(mesh);
    EXPECT_GT(before.away.size(), 1000u);
    EXPECT_TRUE(after.away == before.away) << before.away.size() << " vertices before, " << after.away.size() << " after";
    EXPECT_LE(after.byRims, std::max(before.byRims, 3 * noise));

    ExpectSharpCube(mesh, kCubeCentre, kCubeHalf, noise);
}

// A cube with a post on its top and a ball on the post whose sides touch the planes of the
// cube's four side faces far above them.
const V3 kBaseCentre(0, 0, 0.3);
const double kBaseHalf = 0.3, kPostRadius = 0.1;
const V3 kBallCentre(0, 0, 1.1);
const double kBallRadius = 0.3;

// Points spread by area over the cube, the post and the ball (none inside another), moved along
// their normals by the noise, the normals tilted by a few degrees.
std::vector<OrientedPoint> SampleBallOnCube(double noise, double density)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0, 1);
    std::normal_distribution<double> normal(0, 1);
    std::vector<OrientedPoint> points;
    auto add = [&](const V3& p, const V3& n) {
        const bool inBall = (p - kBallCentre).norm() < kBallRadius - 1e-9;
        const bool inPost = p.z() > kBaseCentre.z() + kBaseHalf - 1e-9 && p.z() < kBallCentre.z()
                            && std::hypot(p.x(), p.y()) < kPostRadius - 1e-9;
        if (inBall || inPost)
            return;
        points.push_back(NoisyPoint(p, n, noise, random, normal));
    };
    auto count = [&](double area) { return static_cast<int>(area * density / (kSpacing * kSpacing)); };
    CubeFaces(kBaseCentre, kBaseHalf, count(4 * kBaseHalf * kBaseHalf), random, unit, add);
    const double postLow = kBaseCentre.z() + kBaseHalf, postHigh = kBallCentre.z() - kBallRadius + 0.05;
    for (int i = 0; i < count(2 * M_PI * kPostRadius * (postHigh - postLow)); ++i) {
        const double a = 2 * M_PI * unit(random);
        const V3 n(std::cos(a), std::sin(a), 0);
        add(V3(0, 0, postLow + (postHigh - postLow) * unit(random)) + kPostRadius * n, n);
    }
    Sphere(kBallCentre, kBallRadius, count(4 * M_PI * kBallRadius * kBallRadius), random, unit, add);
    return points;
}

// A curved surface that only touches a plane's region's plane far from the region is not
// flattened onto it: the ball's vertices above the post keep their places, while the cube's
// faces come out flat and its edges sharp.
TEST_P(PlanarRegionsNoise, ABallTouchingThePlanesOfACubesSidesAboveThemStaysRound)
{
    const double noise = GetParam().noise * kSpacing;
    const std::vector<OrientedPoint> points = SampleBallOnCube(noise, 1.5);
    SurfaceMesh mesh;
    ASSERT_TRUE(PoissonSurface(points, kSpacing, 2.5 * kSpacing, mesh));
    const SurfaceMesh poisson = mesh;
    SnapToPlanes(points, kSpacing, mesh);

    std::size_t count = 0;
    const std::size_t moved = MovedVertices(
        poisson, mesh, [](const std::array<double, 3>& v) { return v[2] > kBallCentre.z() - 0.5 * kBallRadius; }, count);
    EXPECT_GT(count, 300u);
    EXPECT_EQ(moved, 0u) << "of the ball's " << count << " vertices";

    // The vertices by the post's foot lie on the post as well as by the top: the top's flatness
    // is judged away from them.
    ExpectSharpCube(mesh, kBaseCentre, kBaseHalf, noise,
                    [](const V3& v) { return std::hypot(v.x(), v.y()) < kPostRadius + kSpacing; });
}

// A patch of points as the planar step takes a region: a strip of a cylinder's inside (concave,
// bending across the strip and not along it) or outside, a cap of a sphere, or a square of a
// plane, spread by area, moved along their normals by the noise and their normals tilted by a few
// degrees. The strip and the cap bend across them by less than the noise, so that only the
// turn of their normals tells them from a plane. A narrow patch (a thin plate's face, or a strip
// of a tighter wall a few spacings wide) is too narrow to spread over its plane in both ways.
struct PatchCase
{
    const char* name;
    enum Kind { kInsideCylinder, kOutsideCylinder, kSphereCap, kPlane } kind;
    double noise; // in spacings
    bool planar;
    double radius = 40; // of the bend, in spacings
    double half = 0;    // half the width across, in spacings; as wide as a bend of 1.2 allows when 0
    double length = 0;  // in spacings; three times the width when 0
};

class PlanarRegionsPatch : public ::testing::TestWithParam<PatchCase>
{
};

TEST_P(PlanarRegionsPatch, OnlyAPlaneInEveryDirectionPassesForAPlane)
{
    const PatchCase& patch = GetParam();
    std::mt19937 random(17);
    std::uniform_real_distribution<double> unit(0, 1);
    std::normal_distribution<double> normal(0, 1);
    const double radius = patch.radius * kSpacing, sag = 1.2 * kSpacing;
    const double half = patch.half > 0 ? patch.half * kSpacing : std::sqrt(2 * radius * sag);
    const double length = patch.length > 0 ? patch.length * kSpacing : 6 * half;
    std::vector<OrientedPoint> points;
    const int count = static_cast<int>(2 * half * length * 1.5 / (kSpacing * kSpacing));
    for (int i = 0; i < count; ++i) {
        const double across = half * (2 * unit(random) - 1), along = length * (unit(random) - 0.5);
        V3 p, n;
        switch (patch.kind) {
        case PatchCase::kInsideCylinder:
        case PatchCase::kOutsideCylinder: {
            // The axis along y, above the strip (inside) or below it (outside).
            const double a = across / radius, way = patch.kind == PatchCase::kInsideCylinder ? 1 : -1;
            p = V3(radius * std::sin(a), along, way * radius * (1 - std::cos(a)));
            n = V3(-way * std::sin(a), 0, std::cos(a));
            break;
        }
        case PatchCase::kSphereCap: {
            const double r = half * std::sqrt(unit(random)), a = 2 * M_PI * unit(random);
            const V3 flat(r * std::cos(a), r * std::sin(a), 0);
            p = V3(flat.x(), flat.y(), std::sqrt(radius * radius - r * r) - radius);
            n = (p + V3(0, 0, radius)).normalized();
            break;
        }
        case PatchCase::kPlane:
            p = V3(across, along, 0);
            n = V3::UnitZ();
            break;
        }
        points.push_back(NoisyPoint(p, n, patch.noise * kSpacing, random, normal));
    }
    EXPECT_EQ(IsPlanarRegion(points, kSpacing), patch.planar) << points.size() << " points";
}

// A curved surface rising from a floor at a concave crease: the inside of a bowl (a spherical
// wall meeting a flat round floor at 37 degrees) or a bottle standing on a square floor (a capped
// cylinder whose rounded heel curves in to meet the floor). The points cover what views from
// above would see, spread by area, moved along their normals by the noise and their normals
// tilted by a few degrees: not the heel's underside nor the floor under it.
struct CreaseCase
{
    const char* name;
    enum Kind { kBowl, kBottle } kind;
    double noise; // in spacings
};

class PlanarRegionsCrease : public ::testing::TestWithParam<CreaseCase>
{
};

const double kFloorRadius = 0.4; // the bowl's floor, where its wall meets it
const double kCreaseAngle = 37 * M_PI / 180;
const double kBowlRadius = kFloorRadius / std::sin(kCreaseAngle);
const V3 kBowlCentre(0, 0, kFloorRadius / std::tan(kCreaseAngle)); // the wall rises to its level
// The bottle: its axis is z, it stands on the floor at its heel's foot.
const double kFloorHalf = 0.5, kBottleRadius = 0.2, kBottleHeight = 0.4, kHeel = 0.1;
const double kFoot = kBottleRadius - kHeel;
// The views see the heel down to this angle from its foot, and the floor out from there.
const double kSeenHeel = 20 * M_PI / 180;
const double kRimRadius = kFoot + kHeel * std::sin(kSeenHeel), kRimHeight = kHeel * (1 - std::cos(kSeenHeel));

struct CreaseScene
{
    explicit CreaseScene(CreaseCase::Kind kind) : kind(kind) {}
    CreaseCase::Kind kind;

    std::vector<OrientedPoint> Sample(double noise, double density) const
    {
        std::mt19937 random(23);
        std::uniform_real_distribution<double> unit(0, 1);
        std::normal_distribution<double> normal(0, 1);
        std::vector<OrientedPoint> points;
        auto add = [&](const V3& p, const V3& n) { points.push_back(NoisyPoint(p, n, noise, random, normal)); };
        auto count = [&](double area) { return static_cast<int>(area * density / (kSpacing * kSpacing)); };
        if (kind == CreaseCase::kBowl) {
            for (int i = 0; i < count(M_PI * kFloorRadius * kFloorRadius); ++i) {
                const double a = 2 * M_PI * unit(random), r = kFloorRadius * std::sqrt(unit(random));
                add(V3(r * std::cos(a), r * std::sin(a), 0), V3::UnitZ());
            }
            // A sphere's zone is spread evenly by area over its height.
            const double height = kBowlCentre.z();
            for (int i = 0; i < count(2 * M_PI * kBowlRadius * height); ++i) {
                const double z = height * unit(random), a = 2 * M_PI * unit(random);
                const double r = std::sqrt(kBowlRadius * kBowlRadius - (z - height) * (z - height));
                const V3 p(r * std::cos(a), r * std::sin(a), z);
                add(p, (kBowlCentre - p) / kBowlRadius);
            }
            return points;
        }
        for (int i = 0; i < count(4 * kFloorHalf * kFloorHalf); ++i) {
            const V3 p(kFloorHalf * (2 * unit(random) - 1), kFloorHalf * (2 * unit(random) - 1), 0);
            if (std::hypot(p.x(), p.y()) > kRimRadius)
                add(p, V3::UnitZ());
        }
        for (int i = 0; i < count(2 * M_PI * kBottleRadius * (kBottleHeight - kHeel)); ++i) {
            const double a = 2 * M_PI * unit(random);
            const V3 n(std::cos(a), std::sin(a), 0);
            add(kBottleRadius * n + (kHeel + (kBottleHeight - kHeel) * unit(random)) * V3::UnitZ(), n);
        }
        // The heel seen, by area (roughly: it varies little in radius).
        for (int i = 0; i < count(2 * M_PI * kBottleRadius * kHeel * (M_PI / 2 - kSeenHeel)); ++i) {
            const double a = 2 * M_PI * unit(random), up = kSeenHeel + (M_PI / 2 - kSeenHeel) * unit(random);
            const V3 out(std::cos(a), std::sin(a), 0), n = std::sin(up) * out - std::cos(up) * V3::UnitZ();
            add(kFoot * out + kHeel * V3::UnitZ() + kHeel * n, n);
        }
        for (int i = 0; i < count(M_PI * kBottleRadius * kBottleRadius); ++i) {
            const double a = 2 * M_PI * unit(random), r = kBottleRadius * std::sqrt(unit(random));
            add(V3(r * std::cos(a), r * std::sin(a), kBottleHeight), V3::UnitZ());
        }
        return points;
    }
    // Whether the curved surface (the bowl's wall; the bottle's heel and side away from its
    // cap) is the nearest to p, and p's distance from the crease.
    bool OnCurved(const V3& p, double& crease) const
    {
        const double radial = std::hypot(p.x(), p.y());
        if (kind == CreaseCase::kBowl) {
            crease = std::hypot(radial - kFloorRadius, p.z());
            const double floor = std::hypot(std::max(radial - kFloorRadius, 0.0), p.z());
            return std::abs((p - kBowlCentre).norm() - kBowlRadius) < floor;
        }
        // The crease the views see: the seen heel's lower rim, at the floor's border.
        crease = std::hypot(radial - kRimRadius, p.z() - kRimHeight);
        const double side = p.z() < kHeel ? std::abs(std::hypot(std::max(radial - kFoot, 0.0), p.z() - kHeel) - kHeel)
                                          : std::abs(radial - kBottleRadius);
        return side < std::abs(p.z()) && kBottleHeight - p.z() > 5 * kSpacing;
    }
    // Whether p lies over the floor away from the crease and the floor's border.
    bool OnFloorInside(const V3& p) const
    {
        const double radial = std::hypot(p.x(), p.y()), margin = 4 * kSpacing;
        if (std::abs(p.z()) > margin)
            return false;
        if (kind == CreaseCase::kBowl)
            return radial < kFloorRadius - margin;
        return radial > kBottleRadius + margin && std::max(std::abs(p.x()), std::abs(p.y())) < kFloorHalf - margin;
    }
};

// The Poisson surface of the points as it was made and as it was flattened over their planes,
// with the plane found on the floor (z = 0), if any.
struct Snapped
{
    SurfaceMesh poisson, mesh;
    std::vector<Plane> planes;
    std::optional<Plane> floor;
};

Snapped PoissonSnapped(const std::vector<OrientedPoint>& points)
{
    Snapped snapped;
    if (!PoissonSurface(points, kSpacing, 2.5 * kSpacing, snapped.poisson))
        return snapped;
    snapped.mesh = snapped.poisson;
    snapped.planes = SnapToPlanes(points, kSpacing, snapped.mesh);
    for (const Plane& p : snapped.planes)
        if (!snapped.floor && std::abs(p.normal[2]) > std::cos(2 * M_PI / 180) && std::abs(p.offset) < kSpacing)
            snapped.floor = p;
    return snapped;
}

// Where a curved surface rises from a floor at a concave crease, only the floor goes onto the
// floor's plane: the curved surface's vertices more than three spacings from the crease keep
// their places, while the floor's vertices away from the crease all lie on its plane.
TEST_P(PlanarRegionsCrease, TheCurvedSurfaceBesideACreaseStaysOffTheFloor)
{
    const CreaseCase& crease = GetParam();
    const CreaseScene scene(crease.kind);
    const std::vector<OrientedPoint> points = scene.Sample(crease.noise * kSpacing, 1.5);
    const Snapped snapped = PoissonSnapped(points);
    ASSERT_TRUE(snapped.floor) << snapped.planes.size() << " planes, none the floor";
    const SurfaceMesh &poisson = snapped.poisson, &mesh = snapped.mesh;
    const Plane& floor = *snapped.floor;
    const V3 floorNormal(floor.normal.data());

    std::vector<std::array<double, 3>> after = mesh.vertices;
    std::sort(after.begin(), after.end());
    std::size_t wall = 0, moved = 0, nearest = 0;
    double movedFarthest = 0;
    for (const auto& v : poisson.vertices) {
        double fromCrease = 0;
        if (!scene.OnCurved(V3(v.data()), fromCrease) || fromCrease <= 3 * kSpacing)
            continue;
        ++wall;
        if (!std::binary_search(after.begin(), after.end(), v)) {
            ++moved;
            movedFarthest = std::max(movedFarthest, fromCrease);
        }
        nearest += fromCrease <= 6 * kSpacing;
    }
    EXPECT_GT(nearest, 20u);
    EXPECT_EQ(moved, 0u) << "of " << wall << " vertices of the curved surface, the farthest from the crease "
                         << movedFarthest / kSpacing << " spacings";

    std::size_t inside = 0, flat = 0;
    for (const auto& v : mesh.vertices)
        if (scene.OnFloorInside(V3(v.data()))) {
            ++inside;
            flat += std::abs(floorNormal.dot(V3(v.data())) - floor.offset) <= 1e-9;
        }
    EXPECT_GT(inside, 100u);
    EXPECT_EQ(flat, inside);
}

// The distances of the places from the surface, each to the nearest triangle with a corner
// within `near` of it, sorted.
std::vector<double> DistancesToSurface(const SurfaceMesh& mesh, const std::vector<V3>& places, double near)
{
    std::vector<double> distances;
    for (const V3& p : places) {
        double best = INFINITY;
        for (const auto& t : mesh.faces) {
            const V3 a(mesh.vertices[t[0]].data()), b(mesh.vertices[t[1]].data()), c(mesh.vertices[t[2]].data());
            if ((a - p).norm() < near)
                best = std::min(best, BoxShape::PointTriangle(p, a, b, c));
        }
        distances.push_back(best);
    }
    std::sort(distances.begin(), distances.end());
    return distances;
}

// Points spread by area at `density` points a spacing squared, each moved along its normal by
// the noise and its normal tilted a little.
struct AreaSampler
{
    AreaSampler(double noise, double density) : noise(noise), density(density) {}
    double noise, density;
    std::mt19937 random{29};
    std::uniform_real_distribution<double> unit{0, 1};
    std::normal_distribution<double> normal{0, 1};
    std::vector<OrientedPoint> points;

    double Unit() { return unit(random); }
    void Add(const V3& p, const V3& n) { points.push_back(NoisyPoint(p, n, noise, random, normal)); }
    int Count(double area) const { return static_cast<int>(area * density / (kSpacing * kSpacing)); }
};

// A block standing in the middle of the square floor, its sides meeting the floor at concave
// creases; and a drum whose flat top curves down into its side over a rim rounded by a quarter
// circle. Their points spread by area over what views from around and above would see, moved
// along their normals by the noise and their normals tilted by a few degrees.
const double kBlockHalf = 0.2, kBlockHeight = 0.3;
const double kDrumRadius = 0.25, kDrumHeight = 0.3, kRounding = 2 * kSpacing;

std::vector<OrientedPoint> SampleBlockOnFloor(double noise, double density)
{
    AreaSampler s{noise, density};
    for (int i = 0; i < s.Count(4 * kFloorHalf * kFloorHalf); ++i) {
        const V3 p(kFloorHalf * (2 * s.Unit() - 1), kFloorHalf * (2 * s.Unit() - 1), 0);
        if (std::max(std::abs(p.x()), std::abs(p.y())) > kBlockHalf)
            s.Add(p, V3::UnitZ());
    }
    for (int axis = 0; axis < 2; ++axis)
        for (int side : {-1, 1})
            for (int i = 0; i < s.Count(2 * kBlockHalf * kBlockHeight); ++i) {
                V3 n = V3::Zero();
                n[axis] = side;
                V3 p = kBlockHalf * n;
                p[1 - axis] = kBlockHalf * (2 * s.Unit() - 1);
                p.z() = kBlockHeight * s.Unit();
                s.Add(p, n);
            }
    for (int i = 0; i < s.Count(4 * kBlockHalf * kBlockHalf); ++i)
        s.Add(V3(kBlockHalf * (2 * s.Unit() - 1), kBlockHalf * (2 * s.Unit() - 1), kBlockHeight), V3::UnitZ());
    return s.points;
}

std::vector<OrientedPoint> SampleRoundedDrum(double noise, double density)
{
    AreaSampler s{noise, density};
    for (int i = 0; i < s.Count(2 * M_PI * kDrumRadius * (kDrumHeight - kRounding)); ++i) {
        const double a = 2 * M_PI * s.Unit();
        const V3 n(std::cos(a), std::sin(a), 0);
        s.Add(kDrumRadius * n + (kDrumHeight - kRounding) * s.Unit() * V3::UnitZ(), n);
    }
    for (int top = 0; top < 2; ++top)
        for (int i = 0; i < s.Count(M_PI * kDrumRadius * kDrumRadius); ++i) {
            const double a = 2 * M_PI * s.Unit(), r = kDrumRadius * std::sqrt(s.Unit());
            if (top && r > kDrumRadius - kRounding)
                continue;
            s.Add(V3(r * std::cos(a), r * std::sin(a), top * kDrumHeight), top ? V3::UnitZ() : V3(-V3::UnitZ()));
        }
    // The rounding, by area (roughly: it varies little in radius).
    for (int i = 0; i < s.Count(2 * M_PI * kDrumRadius * kRounding * M_PI / 2); ++i) {
        const double a = 2 * M_PI * s.Unit(), up = M_PI / 2 * s.Unit();
        const V3 out(std::cos(a), std::sin(a), 0), n = std::cos(up) * out + std::sin(up) * V3::UnitZ();
        s.Add((kDrumRadius - kRounding) * out + (kDrumHeight - kRounding) * V3::UnitZ() + kRounding * n, n);
    }
    return s.points;
}

class PlanarRegionsBlock : public ::testing::TestWithParam<NoiseCase>
{
};

class PlanarRegionsRim : public ::testing::TestWithParam<NoiseCase>
{
};

// Where two planes meet at a concave crease, the vertices there go onto both: the floor and the
// block's sides are found, and the creases at the block's foot come out sharp, the surface
// passing within a tenth of a spacing of three quarters of the places along their middles (the
// mesh may have no vertex by a short stretch of them).
TEST_P(PlanarRegionsBlock, TheFloorAndTheSidesOfABlockOnItMeetAtSharpCreases)
{
    const double noise = GetParam().noise * kSpacing;
    const std::vector<OrientedPoint> points = SampleBlockOnFloor(noise, 1.5);
    SurfaceMesh mesh;
    ASSERT_TRUE(PoissonSurface(points, kSpacing, 2.5 * kSpacing, mesh));
    const std::vector<Plane> planes = SnapToPlanes(points, kSpacing, mesh);
    std::vector<std::pair<V3, double>> faces{{V3::UnitZ(), 0.0}};
    for (int axis = 0; axis < 2; ++axis)
        for (int side : {-1, 1}) {
            V3 n = V3::Zero();
            n[axis] = side;
            faces.emplace_back(n, kBlockHalf);
        }
    for (const auto& face : faces)
        EXPECT_TRUE(std::any_of(planes.begin(), planes.end(), [&](const Plane& p) {
            return V3(p.normal.data()).dot(face.first) > std::cos(2 * M_PI / 180) && std::abs(p.offset - face.second) < kSpacing;
        })) << "no plane on the face " << face.first.transpose() << " . x = " << face.second;

    std::vector<V3> creases;
    for (int edge = 0; edge < 4; ++edge)
        for (int s = 0; s <= 40; ++s) {
            const double along = 0.9 * kBlockHalf * (s / 20.0 - 1), side = edge % 2 ? kBlockHalf : -kBlockHalf;
            creases.push_back(edge < 2 ? V3(side, along, 0) : V3(along, side, 0));
        }
    const std::vector<double> distances = DistancesToSurface(mesh, creases, 6 * kSpacing);
    const auto sharp = std::count_if(distances.begin(), distances.end(), [](double d) { return d <= 0.1 * kSpacing; });
    EXPECT_GE(4 * static_cast<std::size_t>(sharp), 3 * distances.size())
        << sharp << " of " << distances.size() << " places on the surface, the farthest " << distances.back() / kSpacing
        << " spacings off";
}

// A fin the surface stands up over the floor's points goes back onto the floor: one two spacings
// high within the plane's band, and one five spacings high over points strewn up to two spacings
// off the floor beside it (a textured floor's edges) down to those points; the block's sides, which
// rise from the floor borne by their own points, stay where they are up to six spacings over it.
TEST_P(PlanarRegionsBlock, AFinOverTheFloorGoesBackOntoItAndTheBlocksSidesStay)
{
    struct Fin
    {
        const char* name;
        double height, strewn; // in spacings; points strewn beside it up to `strewn` off the floor
    };
    const double noise = GetParam().noise * kSpacing;
    const double ridge = 0.4, width = 3 * kSpacing; // ten spacings from the block
    for (const Fin& fin : {Fin{"low", 2, 0}, Fin{"tall over strewn points", 5, 2}}) {
        SCOPED_TRACE(fin.name);
        std::vector<OrientedPoint> points = SampleBlockOnFloor(noise, 1.5);
        std::mt19937 random(5);
        std::uniform_real_distribution<double> unit(0, 1);
        for (int i = 0; fin.strewn > 0 && i < 40; ++i) {
            const double x = ridge + kSpacing * (2 * unit(random) - 1), y = 0.4 * unit(random) - 0.2;
            const double z = kSpacing * (0.5 + (fin.strewn - 0.5) * unit(random));
            points.push_back(OrientedPoint{{float(x), float(y), float(z)}, {0, 0, 1}});
        }
        SurfaceMesh mesh;
        ASSERT_TRUE(PoissonSurface(points, kSpacing, 2.5 * kSpacing, mesh));
        const std::shared_ptr<const PointPlanes> found = FindPlanes(points, kSpacing);
        ASSERT_TRUE(found);
        SnapToPlanes(*found, mesh);
        const auto onFin = [&](const std::array<double, 3>& v) { return std::abs(v[0] - ridge) < width && std::abs(v[1]) < 0.2; };
        std::size_t lifted = 0;
        for (auto& v : mesh.vertices)
            if (onFin(v) && std::abs(v[2]) < 0.1 * kSpacing) {
                v[2] = fin.height * kSpacing * (1 - std::abs(v[0] - ridge) / width);
                lifted += v[2] > std::max(0.5, fin.strewn) * kSpacing;
            }
        ASSERT_GT(lifted, 5u);
        std::vector<V3> sides;
        for (int s = 0; s <= 20; ++s)
            for (const double up : {1.0, 2.0, 3.5, 6.0})
                sides.emplace_back(kBlockHalf, 0.8 * kBlockHalf * (s / 10.0 - 1), up * kSpacing);
        const std::vector<double> before = DistancesToSurface(mesh, sides, 6 * kSpacing);

        EXPECT_GE(FlattenFinsOverFloor(*found, mesh), lifted);
        double highest = 0;
        for (const auto& v : mesh.vertices)
            if (onFin(v))
                highest = std::max(highest, v[2]);
        EXPECT_LT(highest, std::max(0.5, fin.strewn) * kSpacing) << "the fin still stands " << highest / kSpacing << " spacings up";
        const std::vector<double> after = DistancesToSurface(mesh, sides, 6 * kSpacing);
        EXPECT_LE(after[after.size() * 3 / 4], std::max(before[before.size() * 3 / 4], 0.1 * kSpacing))
            << "the block's sides moved off: " << after[after.size() * 3 / 4] / kSpacing << " spacings, "
            << before[before.size() * 3 / 4] / kSpacing << " before";
    }
}

// Where a flat top falls away behind its plane over a convex rim, its part takes the rim's
// vertices and makes the rim sharp: the surface comes nearer the corner where the top's plane
// meets the side, along most of the rim, than three quarters of the rounding's distance from it.
TEST_P(PlanarRegionsRim, ATopTakesItsRoundedRimAndMakesItSharp)
{
    const double noise = GetParam().noise * kSpacing;
    const std::vector<OrientedPoint> points = SampleRoundedDrum(noise, 1.5);
    SurfaceMesh mesh;
    ASSERT_TRUE(PoissonSurface(points, kSpacing, 2.5 * kSpacing, mesh));
    const SurfaceMesh poisson = mesh;
    const std::vector<Plane> planes = SnapToPlanes(points, kSpacing, mesh);
    ASSERT_TRUE(std::any_of(planes.begin(), planes.end(), [](const Plane& p) {
        return p.normal[2] > std::cos(2 * M_PI / 180) && std::abs(p.offset - kDrumHeight) < kSpacing;
    })) << planes.size() << " planes, none the top";

    std::vector<V3> corner;
    for (int s = 0; s < 160; ++s)
        corner.emplace_back(kDrumRadius * std::cos(2 * M_PI * s / 160), kDrumRadius * std::sin(2 * M_PI * s / 160), kDrumHeight);
    const double rounding = (std::sqrt(2.0) - 1) * kRounding;
    const std::vector<double> before = DistancesToSurface(poisson, corner, 6 * kSpacing);
    const std::vector<double> after = DistancesToSurface(mesh, corner, 6 * kSpacing);
    EXPECT_GT(before[before.size() / 2], 0.75 * rounding);
    EXPECT_LE(after[after.size() / 2], 0.75 * rounding)
        << "the median " << after[after.size() / 2] / kSpacing << " spacings off, " << before[before.size() / 2] / kSpacing
        << " before; the rounding " << rounding / kSpacing;
}

// A floor, and along its edge x = 0 over part of it a surface curving up from it (an arc of a
// circle of twelve spacings' radius, as a flank curves down into the floor): the floor's points
// strewn by a third of a spacing, the flank's, seen aslant, by more. The floor's region takes the
// flank's points within its tolerance, and its part the Poisson surface's vertices there within
// its reach, which lie on those points; going onto the floor would take them off the points by
// more than the floor's band. They stay within half a spacing of where the surface had them,
// and the floor's own vertices all go onto its plane.
TEST(PlanarRegions, ASurfaceRisingGentlyFromAPlaneKeepsToItsPoints)
{
    const double radius = 12 * kSpacing, half = 0.5, wide = 0.15;
    AreaSampler floorPoints{0.3 * kSpacing, 1.5}, flankPoints{0.6 * kSpacing, 1.5};
    for (int i = 0; i < floorPoints.Count(2 * half * 2 * half); ++i)
        floorPoints.Add(V3(-2 * half * floorPoints.Unit(), half * (2 * floorPoints.Unit() - 1), 0), V3::UnitZ());
    for (int i = 0; i < flankPoints.Count(2 * wide * radius * M_PI / 3); ++i) {
        const double a = M_PI / 3 * flankPoints.Unit();
        const V3 n(-std::sin(a), 0, std::cos(a));
        flankPoints.Add(V3(0, wide * (2 * flankPoints.Unit() - 1), radius) - radius * n, n);
    }
    std::vector<OrientedPoint> points = floorPoints.points;
    points.insert(points.end(), flankPoints.points.begin(), flankPoints.points.end());
    SurfaceMesh mesh;
    ASSERT_TRUE(PoissonSurface(points, kSpacing, 2.5 * kSpacing, mesh));
    // How far the vertices over the flank's middle, within the floor's reach, lie off it.
    auto offFlank = [&](const SurfaceMesh& m) {
        double farthest = 0;
        for (const auto& place : m.vertices) {
            const V3 v(place.data());
            if (v.x() > 0 && v.z() < 4 * kSpacing && std::abs(v.y()) < wide - 2 * kSpacing)
                farthest = std::max(farthest, std::abs((v - V3(0, v.y(), radius)).norm() - radius));
        }
        return farthest;
    };
    const double before = offFlank(mesh);
    const std::vector<Plane> planes = SnapToPlanes(points, kSpacing, mesh);
    ASSERT_FALSE(planes.empty());
    const V3 floorNormal(planes.front().normal.data());
    ASSERT_GT(std::abs(floorNormal.z()), std::cos(2 * M_PI / 180));
    EXPECT_LE(offFlank(mesh), before + 0.5 * kSpacing)
        << "the flank's vertices " << offFlank(mesh) / kSpacing << " spacings off it, " << before / kSpacing << " before";
    std::size_t floor = 0, flat = 0;
    for (const auto& place : mesh.vertices) {
        const V3 v(place.data());
        if (v.x() < -3 * kSpacing && v.x() > -2 * half + 3 * kSpacing && std::abs(v.y()) < half - 3 * kSpacing) {
            ++floor;
            flat += std::abs(floorNormal.dot(v) - planes.front().offset) <= 1e-9;
        }
    }
    EXPECT_GT(floor, 100u);
    EXPECT_EQ(flat, floor);
}

// A round body lying along the floor, sunk a spacing into it so that they meet at concave
// creases, its points from 20 degrees off straight below upwards: its flank that faces down, seen
// aslant, is noisier than the rest. On some seeds its noise lets a stretch of the flank by the
// crease pass for flat on its own, though the normals fitted to its points follow the curve. The
// same body with a flat facet of the same noise cut along that flank has a plane there.
TEST(PlanarRegions, TheRoundUndersideOfABodyOnTheFloorIsNoPlaneButAFacetThereIs)
{
    const double radius = 15 * kSpacing, half = 15 * kSpacing, floorHalf = 30 * kSpacing, sunk = kSpacing;
    const double axis = radius - sunk, facetHalf = 7 * kSpacing, facetAngle = M_PI / 4;
    const V3 facetNormal(std::sin(facetAngle), 0, -std::cos(facetAngle));
    const double facetOffset = std::sqrt(radius * radius - facetHalf * facetHalf);
    // The planes found other than the floor, with or without the facet.
    auto others = [&](bool facet, unsigned seed) {
        AreaSampler floorPoints{0.3 * kSpacing, 1.5}, aslant{0.9 * kSpacing, 1.5}, seen{0.3 * kSpacing, 1.5};
        floorPoints.random.seed(3 * seed);
        aslant.random.seed(3 * seed + 1);
        seen.random.seed(3 * seed + 2);
        const double footprint = std::sqrt(radius * radius - axis * axis);
        for (int i = 0; i < floorPoints.Count(4 * floorHalf * floorHalf); ++i) {
            const V3 p(floorHalf * (2 * floorPoints.Unit() - 1), floorHalf * (2 * floorPoints.Unit() - 1), 0);
            if (std::abs(p.y()) > half || std::abs(p.x()) > footprint)
                floorPoints.Add(p, V3::UnitZ());
        }
        for (int i = 0; i < seen.Count(2 * M_PI * radius * 2 * half); ++i) {
            const double a = 2 * M_PI * seen.Unit(), y = half * (2 * seen.Unit() - 1), down = std::min(a, 2 * M_PI - a);
            const V3 n(std::sin(a), 0, -std::cos(a)), p = V3(0, y, axis) + radius * n;
            if (p.z() < 0 || down < M_PI / 9 || (facet && radius * n.dot(facetNormal) > facetOffset))
                continue;
            (down < M_PI / 2 ? aslant : seen).Add(p, n);
        }
        if (facet) {
            const V3 across = V3::UnitY().cross(facetNormal).normalized();
            for (int i = 0; i < aslant.Count(2 * facetHalf * 2 * half); ++i)
                aslant.Add(V3(0, half * (2 * aslant.Unit() - 1), axis) + facetOffset * facetNormal + facetHalf * (2 * aslant.Unit() - 1) * across,
                           facetNormal);
        }
        std::vector<OrientedPoint> points = floorPoints.points;
        for (const AreaSampler* part : {&aslant, &seen})
            points.insert(points.end(), part->points.begin(), part->points.end());
        SurfaceMesh mesh;
        EXPECT_TRUE(PoissonSurface(points, kSpacing, 2.5 * kSpacing, mesh));
        std::vector<Plane> found;
        for (const Plane& plane : SnapToPlanes(points, kSpacing, mesh))
            if (std::abs(plane.normal[2]) < std::cos(2 * M_PI / 180))
                found.push_back(plane);
        return found;
    };
    const unsigned seeds = 12;
    int facets = 0;
    for (unsigned seed = 1; seed <= seeds; ++seed) {
        for (const Plane& plane : others(false, seed))
            ADD_FAILURE() << "seed " << seed << ": a plane of " << plane.support << " points on the round body, facing "
                          << plane.normal[0] << " " << plane.normal[1] << " " << plane.normal[2];
        for (const Plane& plane : others(true, seed))
            facets += std::abs(V3(plane.normal.data()).dot(facetNormal)) > std::cos(5 * M_PI / 180);
    }
    // A face this noisy is not always found whole; it is at most seeds.
    EXPECT_GE(2 * facets, static_cast<int>(seeds)) << facets << " facets found over " << seeds << " seeds";
}

// A broad, gently curved surface (a sphere of 200 spacings) with low bumps on it (a spacing high,
// some 50 apart), its points spread by area over a disc 40 spacings across, moved along their
// normals by the noise and their normals tilted by a few degrees; or a plane of that noise. The
// band of a plane fitted to a bump's top cuts it out of the curved surface about it: the bumped
// surface has no plane at any of six seeds, the plane is one at each.
struct BumpedCase
{
    const char* name;
    double noise; // in spacings
    bool bumped;
};

class PlanarRegionsBumped : public ::testing::TestWithParam<BumpedCase>
{
};

TEST_P(PlanarRegionsBumped, OnlyAPlaneIsAPlaneNotTheTopOfABump)
{
    const BumpedCase& c = GetParam();
    const double radius = 200 * kSpacing, disc = 40 * kSpacing;
    const double height = c.bumped ? kSpacing : 0, wave = 8 * kSpacing;
    for (unsigned seed = 1; seed <= 6; ++seed) {
        AreaSampler s{c.noise * kSpacing, 1.5};
        s.random.seed(seed);
        for (int i = 0; i < s.Count(M_PI * disc * disc); ++i) {
            const double r = disc * std::sqrt(s.Unit()), a = 2 * M_PI * s.Unit();
            const double x = r * std::cos(a), y = r * std::sin(a);
            if (!c.bumped) {
                s.Add(V3(x, y, 0), V3::UnitZ());
                continue;
            }
            const double z = std::sqrt(radius * radius - r * r);
            const double cx = std::cos(x / wave), cy = std::cos(y / wave), sx = std::sin(x / wave), sy = std::sin(y / wave);
            const V3 slope(-x / z - height / wave * sx * cy, -y / z - height / wave * cx * sy, 1);
            s.Add(V3(x, y, z - radius + height * cx * cy), slope.normalized());
        }
        SurfaceMesh mesh;
        const std::vector<Plane> planes = SnapToPlanes(s.points, kSpacing, mesh);
        if (c.bumped) {
            for (const Plane& plane : planes)
                ADD_FAILURE() << "seed " << seed << ": a plane of " << plane.support << " points facing " << plane.normal[0] << " "
                              << plane.normal[1] << " " << plane.normal[2];
        } else {
            ASSERT_EQ(planes.size(), 1u) << "seed " << seed;
            EXPECT_GT(std::abs(planes[0].normal[2]), std::cos(M_PI / 180)) << "seed " << seed;
            EXPECT_GT(planes[0].support, s.points.size() * 9 / 10) << "seed " << seed;
        }
    }
}

// A flat face meshed on a grid of one spacing, one vertex of which stands out of it a spacing
// and a quarter on stray points measured there (a few views' depths short), its neighbours
// tilted round it as a mesh crumples there: the vertex goes onto the face's plane with all
// the others, the face has no spike.
TEST(PlanarRegions, AVertexWhoseNeighboursAllGoOntoAPlaneGoesOntoItTooOverStrayPoints)
{
    const double half = 0.3;
    AreaSampler s{0.15 * kSpacing, 1.5};
    for (int i = 0; i < s.Count(4 * half * half); ++i)
        s.Add(V3(half * (2 * s.Unit() - 1), half * (2 * s.Unit() - 1), 0), V3::UnitZ());
    const V3 spike(0, 0, 1.25 * kSpacing);
    for (int i = 0; i < 6; ++i)
        s.Add(spike + 0.2 * kSpacing * V3(2 * s.Unit() - 1, 2 * s.Unit() - 1, 0), V3::UnitZ());

    const int n = 28, centre = n / 2;
    SurfaceMesh mesh;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const double x = (i - centre) * kSpacing, y = (j - centre) * kSpacing;
            const bool ring = std::abs(i - centre) <= 1 && std::abs(j - centre) <= 1;
            mesh.vertices.push_back({x, y, i == centre && j == centre ? spike.z() : ring ? 0.7 * x : 0.0});
        }
    auto at = [&](int i, int j) { return static_cast<std::size_t>(j * (n + 1) + i); };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            mesh.faces.push_back({at(i, j), at(i + 1, j), at(i, j + 1)});
            mesh.faces.push_back({at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    const std::vector<Plane> planes = SnapToPlanes(s.points, kSpacing, mesh);
    ASSERT_EQ(planes.size(), 1u);
    const V3 normal(planes[0].normal.data());
    ASSERT_GT(std::abs(normal.z()), std::cos(2 * M_PI / 180));
    double farthest = 0;
    for (const auto& v : mesh.vertices)
        if (std::max(std::abs(v[0]), std::abs(v[1])) < 0.8 * half)
            farthest = std::max(farthest, std::abs(normal.dot(V3(v.data())) - planes[0].offset));
    EXPECT_LE(farthest, 1e-9) << farthest / kSpacing << " spacings off the plane; the spike now "
                              << mesh.vertices[at(centre, centre)][2] / kSpacing << " spacings up";
}

// A round floor, and beside its edge the far side of a thin wall: a bowl's outer wall under the
// rim of its inner floor, a sphere's zone facing down and out that crosses the floor's height two
// and a half spacings past the floor's points. The floor goes onto its plane; the wall, facing
// away from the floor's points, keeps its places where it stands past the plane's band, up to
// the farthest a vertex goes onto a plane (within the band it may go). So it does where the
// plane's normal is taken the other way: from the flattest of the points, a patch of the floor
// laid exactly flat whose normals face down (as a few of a depth map's may), under a tenth of the
// floor's points.
TEST(PlanarRegions, TheFarSideOfAThinWallBesideAPlaneStaysOffIt)
{
    const double floorRadius = 0.3, sphere = 0.5, cross = floorRadius + 2.5 * kSpacing;
    const V3 centre(0, 0, std::sqrt(sphere * sphere - cross * cross));
    const double from = 30 * M_PI / 180, to = 60 * M_PI / 180; // of the wall, from straight down
    const auto out = [](double polar, double around) {
        return V3(std::sin(polar) * std::cos(around), std::sin(polar) * std::sin(around), -std::cos(polar));
    };
    const struct
    {
        const char* what;
        double flatDown; // radius of the patch facing down
    } cases[] = {{"the floor's points facing up", 0}, {"the plane's normal taken from a patch facing down", 4.5 * kSpacing}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AreaSampler s{0.15 * kSpacing, 1.5};
        for (int i = 0; i < s.Count(M_PI * floorRadius * floorRadius); ++i) {
            const double a = 2 * M_PI * s.Unit(), r = floorRadius * std::sqrt(s.Unit());
            if (r >= c.flatDown) {
                s.Add(V3(r * std::cos(a), r * std::sin(a), 0), V3::UnitZ());
                continue;
            }
            OrientedPoint down{};
            down.position = {static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a)), 0.0f};
            down.normal = {0.0f, 0.0f, -1.0f};
            s.points.push_back(down);
        }
        for (int i = 0; i < s.Count(2 * M_PI * sphere * sphere * (std::cos(from) - std::cos(to))); ++i) {
            const V3 n = out(std::acos(std::cos(from) - (std::cos(from) - std::cos(to)) * s.Unit()), 2 * M_PI * s.Unit());
            s.Add(centre + sphere * n, n);
        }

        // Rings about the middle, the same number of steps round each, wound to face the way their
        // points face: the floor up, the wall out.
        SurfaceMesh mesh;
        const int round = 96, rings = 15, rows = 12;
        const auto at = [&](std::size_t first, int ring, int step) {
            return first + static_cast<std::size_t>(ring * round + (step + round) % round);
        };
        const auto band = [&](std::size_t first, int count) {
            for (int k = 0; k + 1 < count; ++k)
                for (int j = 0; j < round; ++j) {
                    mesh.faces.push_back({at(first, k, j), at(first, k + 1, j), at(first, k + 1, j + 1)});
                    mesh.faces.push_back({at(first, k, j), at(first, k + 1, j + 1), at(first, k, j + 1)});
                }
        };
        mesh.vertices.push_back({0, 0, 0});
        for (int k = 1; k <= rings; ++k)
            for (int j = 0; j < round; ++j) {
                const double a = 2 * M_PI * j / round, r = floorRadius * k / rings;
                mesh.vertices.push_back({r * std::cos(a), r * std::sin(a), 0});
            }
        for (int j = 0; j < round; ++j)
            mesh.faces.push_back({0, at(1, 0, j), at(1, 0, j + 1)});
        band(1, rings);
        const std::size_t wallFirst = mesh.vertices.size();
        for (int k = 0; k <= rows; ++k)
            for (int j = 0; j < round; ++j) {
                const V3 p = centre + sphere * out(to - (to - from) * k / rows, 2 * M_PI * j / round);
                mesh.vertices.push_back({p.x(), p.y(), p.z()});
            }
        band(wallFirst, rows + 1);

        const SurfaceMesh before = mesh;
        const std::vector<Plane> planes = SnapToPlanes(s.points, kSpacing, mesh);
        ASSERT_EQ(planes.size(), 1u);
        const V3 normal(planes[0].normal.data());
        ASSERT_GT(std::abs(normal.z()), std::cos(2 * M_PI / 180));
        // The band of points this little noisy lies well within a spacing of the plane.
        std::size_t inside = 0, flat = 0, past = 0, moved = 0;
        for (std::size_t v = 0; v < mesh.vertices.size(); ++v) {
            const V3 p(mesh.vertices[v].data());
            if (v >= wallFirst) {
                const double off = std::abs(normal.dot(V3(before.vertices[v].data())) - planes[0].offset);
                if (off > kSpacing && off < 4 * kSpacing) {
                    ++past;
                    moved += mesh.vertices[v] != before.vertices[v];
                }
            } else if (std::hypot(p.x(), p.y()) < floorRadius - 3 * kSpacing) {
                ++inside;
                flat += std::abs(normal.dot(p) - planes[0].offset) <= 1e-9;
            }
        }
        EXPECT_EQ(flat, inside);
        ASSERT_GT(past, 2u * round);
        EXPECT_EQ(moved, 0u) << "of " << past << " vertices of the wall past the band, the plane's normal "
                             << (normal.z() > 0 ? "up" : "down");
    }
}

// A ball sunk into the floor, its underside curving down to meet it at a shallow crevice that
// views from around and above see little of: the floor is seen out from under the ball's widest
// part, the ball down to a sixth of its height above the floor, and below that only a few
// scattered depths, off the ball by a spacing or so. The surface closed over the crevice rises
// from the floor; it is no part of the floor's plane. Of its vertices more than two spacings
// above the floor and inside the ball's widest part, at most a fifth move (beside the floor's
// points some go onto it), while the floor away from the ball all lies on its plane.
class PlanarRegionsCrevice : public ::testing::TestWithParam<NoiseCase>
{
};

const double kCreviceBall = 0.4, kCreviceCentre = 0.3, kCreviceSeen = 0.12;

std::vector<OrientedPoint> SampleBallInACrevice(double noise)
{
    AreaSampler s{noise, 1.5};
    const double widest = kCreviceBall, floorSeen = 0.75 * widest, half = 2.2 * widest;
    for (int i = 0; i < s.Count(4 * half * half); ++i) {
        const V3 p(half * (2 * s.Unit() - 1), half * (2 * s.Unit() - 1), 0);
        if (std::hypot(p.x(), p.y()) > floorSeen)
            s.Add(p, V3::UnitZ());
    }
    const V3 centre(0, 0, kCreviceCentre);
    const double top = kCreviceCentre + kCreviceBall;
    for (int i = 0; i < s.Count(2 * M_PI * kCreviceBall * top); ++i) {
        const double z = top * s.Unit(), a = 2 * M_PI * s.Unit();
        const double r = std::sqrt(kCreviceBall * kCreviceBall - (z - kCreviceCentre) * (z - kCreviceCentre));
        const V3 p(r * std::cos(a), r * std::sin(a), z), n = (p - centre) / kCreviceBall;
        if (z >= kCreviceSeen)
            s.Add(p, n);
        else if (s.Unit() < 0.2)
            s.Add(p + kSpacing * s.normal(s.random) * n, n);
    }
    return s.points;
}

TEST_P(PlanarRegionsCrevice, TheSurfaceClosedOverACreviceStaysOffTheFloor)
{
    const std::vector<OrientedPoint> points = SampleBallInACrevice(GetParam().noise * kSpacing);
    const Snapped snapped = PoissonSnapped(points);
    ASSERT_TRUE(snapped.floor) << snapped.planes.size() << " planes, none the floor";
    const SurfaceMesh &poisson = snapped.poisson, &mesh = snapped.mesh;
    const Plane& floor = *snapped.floor;
    const V3 floorNormal(floor.normal.data());
    auto onFloor = [&](const std::array<double, 3>& v) { return std::abs(floorNormal.dot(V3(v.data())) - floor.offset) <= 1e-9; };

    std::vector<std::array<double, 3>> after = mesh.vertices;
    std::sort(after.begin(), after.end());
    std::size_t crevice = 0, flattened = 0;
    for (const auto& v : poisson.vertices)
        if (v[2] > 2 * kSpacing && v[2] < kCreviceSeen && std::hypot(v[0], v[1]) < kCreviceBall) {
            ++crevice;
            flattened += !std::binary_search(after.begin(), after.end(), v);
        }
    EXPECT_GT(crevice, 100u);
    EXPECT_LE(5 * flattened, crevice) << flattened << " of the " << crevice << " vertices over the crevice moved";
    std::size_t away = 0, flat = 0;
    for (const auto& v : mesh.vertices)
        if (std::abs(v[2]) < 4 * kSpacing && std::hypot(v[0], v[1]) > 1.3 * kCreviceBall
            && std::max(std::abs(v[0]), std::abs(v[1])) < 2 * kCreviceBall) {
            ++away;
            flat += onFloor(v);
        }
    EXPECT_GT(away, 100u);
    EXPECT_EQ(flat, away);
}

// Thin parts side by side, faces of thin parts and a curved wall: three upright rods in a row
// joined half-way up by a crossbar, their axes in one plane, so that the sides of all four touch
// the two planes parallel to it (a stool's legs and stretcher seen from the side); three slats
// of square section in a row, whose faces are planes (those facing across the row on one plane);
// or a mug, a thick-walled cylinder with a floor inside, whose inner wall curves round its
// hollow. Points spread by area, none inside another part, moved along their normals by the
// noise, their normals tilted by a few degrees.
struct ThinCase
{
    const char* name;
    enum Kind { kRods, kSlats, kMug } kind;
    double size;  // the rods' radius or the slats' half side, in spacings; the mug's inner radius
    double noise; // in spacings
};

class PlanarRegionsThinParts : public ::testing::TestWithParam<ThinCase>
{
};

const double kThinHeight = 0.8;

std::vector<OrientedPoint> SampleThinParts(const ThinCase& thin, double half)
{
    AreaSampler s{thin.noise * kSpacing, 1.5};
    const double gap = std::max(0.25, 5 * half);
    const double xs[3] = {-gap, 0, gap};
    if (thin.kind == ThinCase::kRods) {
        // Whether p lies inside a part other than `own` (0-2 the rods, 3 the bar).
        auto inside = [&](const V3& p, int own) {
            for (int r = 0; r < 3; ++r)
                if (r != own && std::hypot(p.x() - xs[r], p.y()) < half - 1e-9 && p.z() >= 0 && p.z() <= kThinHeight)
                    return true;
            return own != 3 && std::hypot(p.y(), p.z() - kThinHeight / 2) < half - 1e-9 && std::abs(p.x()) <= gap;
        };
        for (int r = 0; r < 3; ++r) {
            for (int i = 0; i < s.Count(2 * M_PI * half * kThinHeight); ++i) {
                const double a = 2 * M_PI * s.Unit();
                const V3 n(std::cos(a), std::sin(a), 0), p = V3(xs[r], 0, kThinHeight * s.Unit()) + half * n;
                if (!inside(p, r))
                    s.Add(p, n);
            }
            for (int top = 0; top < 2; ++top)
                for (int i = 0; i < s.Count(M_PI * half * half); ++i) {
                    const double a = 2 * M_PI * s.Unit(), r2 = half * std::sqrt(s.Unit());
                    s.Add(V3(xs[r] + r2 * std::cos(a), r2 * std::sin(a), top * kThinHeight), top ? V3::UnitZ() : V3(-V3::UnitZ()));
                }
        }
        for (int i = 0; i < s.Count(2 * M_PI * half * 2 * gap); ++i) {
            const double a = 2 * M_PI * s.Unit();
            const V3 n(0, std::cos(a), std::sin(a)), p = V3(gap * (2 * s.Unit() - 1), 0, kThinHeight / 2) + half * n;
            if (!inside(p, 3))
                s.Add(p, n);
        }
    } else if (thin.kind == ThinCase::kSlats) {
        for (double x : xs) {
            for (int axis = 0; axis < 2; ++axis)
                for (int side : {-1, 1})
                    for (int i = 0; i < s.Count(2 * half * kThinHeight); ++i) {
                        V3 n = V3::Zero();
                        n[axis] = side;
                        V3 p(x, 0, kThinHeight * s.Unit());
                        p[axis] += side * half;
                        p[1 - axis] += half * (2 * s.Unit() - 1);
                        s.Add(p, n);
                    }
            for (int top = 0; top < 2; ++top)
                for (int i = 0; i < s.Count(4 * half * half); ++i)
                    s.Add(V3(x + half * (2 * s.Unit() - 1), half * (2 * s.Unit() - 1), top * kThinHeight),
                          top ? V3::UnitZ() : V3(-V3::UnitZ()));
        }
    } else {
        const double inner = half, outer = 1.2 * half, height = 1.5 * half, bottom = 0.15 * half;
        for (const double radius : {outer, inner}) {
            const double low = radius == outer ? 0.0 : bottom;
            for (int i = 0; i < s.Count(2 * M_PI * radius * (height - low)); ++i) {
                const double a = 2 * M_PI * s.Unit();
                const V3 out(std::cos(a), std::sin(a), 0);
                s.Add(radius * out + (low + (height - low) * s.Unit()) * V3::UnitZ(), radius == outer ? out : V3(-out));
            }
        }
        for (int i = 0; i < s.Count(M_PI * (outer * outer - inner * inner)); ++i) {
            const double a = 2 * M_PI * s.Unit(), r = std::sqrt(inner * inner + (outer * outer - inner * inner) * s.Unit());
            s.Add(V3(r * std::cos(a), r * std::sin(a), height), V3::UnitZ());
        }
        for (const double z : {0.0, bottom})
            for (int i = 0; i < s.Count(M_PI * inner * inner); ++i) {
                const double a = 2 * M_PI * s.Unit(), r = inner * std::sqrt(s.Unit());
                s.Add(V3(r * std::cos(a), r * std::sin(a), z), z > 0 ? V3::UnitZ() : V3(-V3::UnitZ()));
            }
    }
    return s.points;
}

// Only faces planar over their whole extent go onto planes: the rods' and the crossbar's sides
// and the mug's walls keep every vertex away from the caps, the rim and the floors where the
// surface made it (no plane lies along them), while each slat's faces (those across the row on one
// plane) and the mug's floor inside are found as planes and the slats' long faces come out flat.
TEST_P(PlanarRegionsThinParts, OnlyFacesPlanarOverTheirWholeExtentGoOntoPlanes)
{
    const ThinCase& thin = GetParam();
    const double half = thin.size * kSpacing;
    const std::vector<OrientedPoint> points = SampleThinParts(thin, half);
    SurfaceMesh mesh;
    ASSERT_TRUE(PoissonSurface(points, kSpacing, 2.5 * kSpacing, mesh));
    const SurfaceMesh poisson = mesh;
    const std::vector<Plane> planes = SnapToPlanes(points, kSpacing, mesh);
    auto found = [&](const V3& normal, double offset) {
        return std::any_of(planes.begin(), planes.end(), [&](const Plane& p) {
            return V3(p.normal.data()).dot(normal) > std::cos(2 * M_PI / 180) && std::abs(p.offset - offset) < kSpacing;
        });
    };
    if (thin.kind == ThinCase::kSlats) {
        const double gap = std::max(0.25, 5 * half);
        for (int side : {-1, 1}) {
            EXPECT_TRUE(found(side * V3::UnitY(), half)) << "the slats' faces across the row, side " << side;
            for (double x : {-gap, 0.0, gap})
                EXPECT_TRUE(found(side * V3::UnitX(), side * x + half)) << "the face of the slat at " << x << ", side " << side;
        }
        std::size_t faces = 0, flat = 0;
        for (const auto& v : mesh.vertices)
            if (std::abs(std::abs(v[1]) - half) < 0.5 * kSpacing && v[2] > 3 * kSpacing && v[2] < kThinHeight - 3 * kSpacing
                && std::abs(std::fmod(std::abs(v[0]) + half, gap) - half) < half - 2 * kSpacing) {
                ++faces;
                flat += std::any_of(planes.begin(), planes.end(), [&](const Plane& p) {
                    return std::abs(V3(p.normal.data()).dot(V3(v.data())) - p.offset) <= 1e-9;
                });
            }
        EXPECT_GT(faces, 100u);
        EXPECT_EQ(flat, faces);
        return;
    }
    if (thin.kind == ThinCase::kMug) {
        EXPECT_TRUE(found(V3::UnitZ(), 0.15 * half)) << "no plane on the floor inside, of " << planes.size();
    }
    // The curved parts' vertices away from the flat ends: at the same places as the surface made
    // them.
    auto along = [&](const std::array<double, 3>& v) {
        return thin.kind == ThinCase::kRods ? v[2] > 4 * kSpacing && v[2] < kThinHeight - 4 * kSpacing
                                            : v[2] > 0.15 * half + 4 * kSpacing && v[2] < 1.5 * half - 4 * kSpacing;
    };
    std::size_t count = 0;
    const std::size_t moved = MovedVertices(poisson, mesh, along, count);
    ASSERT_GT(count, 300u);
    EXPECT_EQ(moved, 0u) << "of " << count << " vertices on curved parts; " << planes.size() << " plane(s)";
}

INSTANTIATE_TEST_SUITE_P(Creases, PlanarRegionsCrease,
                         ::testing::Values(CreaseCase{"BowlModerateNoise", CreaseCase::kBowl, 0.15},
                                           CreaseCase{"BowlStrongNoise", CreaseCase::kBowl, 0.3},
                                           CreaseCase{"BottleSlightNoise", CreaseCase::kBottle, 0.05},
                                           CreaseCase{"BottleModerateNoise", CreaseCase::kBottle, 0.15},
                                           CreaseCase{"BottleStrongNoise", CreaseCase::kBottle, 0.3}),
                         [](const ::testing::TestParamInfo<CreaseCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Patches, PlanarRegionsPatch,
    ::testing::Values(PatchCase{"InsideOfACylinder", PatchCase::kInsideCylinder, 1.5, false},
                      PatchCase{"InsideOfACylinderSlightNoise", PatchCase::kInsideCylinder, 0.3, false},
                      PatchCase{"OutsideOfACylinder", PatchCase::kOutsideCylinder, 1.5, false},
                      PatchCase{"CapOfASphere", PatchCase::kSphereCap, 1.0, false},
                      PatchCase{"PlaneSlightNoise", PatchCase::kPlane, 0.05, true},
                      PatchCase{"PlaneModerateNoise", PatchCase::kPlane, 0.3, true},
                      PatchCase{"PlaneStrongNoise", PatchCase::kPlane, 1.5, true},
                      PatchCase{"NarrowStripInsideACylinder", PatchCase::kInsideCylinder, 0.7, false, 12, 3.6, 20},
                      PatchCase{"NarrowStripOutsideACylinder", PatchCase::kOutsideCylinder, 0.5, false, 12, 3.6, 20},
                      PatchCase{"ThinPlatesFace", PatchCase::kPlane, 1.0, true, 40, 3.6, 20}),
    [](const ::testing::TestParamInfo<PatchCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Thin, PlanarRegionsThinParts,
    ::testing::Values(ThinCase{"RodsTwoSpacingsSlightNoise", ThinCase::kRods, 2, 0.05},
                      ThinCase{"RodsThreeSpacingsModerateNoise", ThinCase::kRods, 3, 0.3},
                      ThinCase{"RodsEightSpacingsSlightNoise", ThinCase::kRods, 8, 0.05},
                      ThinCase{"RodsEightSpacingsModerateNoise", ThinCase::kRods, 8, 0.3},
                      ThinCase{"SlatsSevenSpacingsSlightNoise", ThinCase::kSlats, 7, 0.05},
                      ThinCase{"SlatsSevenSpacingsModerateNoise", ThinCase::kSlats, 7, 0.3},
                      ThinCase{"RodsFiveSpacingsModerateNoise", ThinCase::kRods, 5, 0.3},
                      ThinCase{"RodsSixSpacingsStrongNoise", ThinCase::kRods, 6, 0.5},
                      ThinCase{"MugSlightNoise", ThinCase::kMug, 20, 0.05},
                      ThinCase{"MugModerateNoise", ThinCase::kMug, 20, 0.3}),
    [](const ::testing::TestParamInfo<ThinCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Creases, PlanarRegionsBlock,
                         ::testing::Values(NoiseCase{"Slight", 0.05}, NoiseCase{"Moderate", 0.15}),
                         [](const ::testing::TestParamInfo<NoiseCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Creases, PlanarRegionsCrevice,
                         ::testing::Values(NoiseCase{"Slight", 0.05}, NoiseCase{"Moderate", 0.15}),
                         [](const ::testing::TestParamInfo<NoiseCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Creases, PlanarRegionsRim,
                         ::testing::Values(NoiseCase{"Slight", 0.05}, NoiseCase{"Moderate", 0.15}, NoiseCase{"Strong", 0.3}),
                         [](const ::testing::TestParamInfo<NoiseCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Noise, PlanarRegionsNoise,
                         ::testing::Values(NoiseCase{"Slight", 0.05}, NoiseCase{"Moderate", 0.15}, NoiseCase{"Strong", 0.3}),
                         [](const ::testing::TestParamInfo<NoiseCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Noise, PlanarRegionsBumped,
                         ::testing::Values(BumpedCase{"BumpsModerateNoise", 0.3, true}, BumpedCase{"BumpsStrongNoise", 0.5, true},
                                           BumpedCase{"PlaneModerateNoise", 0.3, false}, BumpedCase{"PlaneStrongNoise", 0.5, false}),
                         [](const ::testing::TestParamInfo<BumpedCase>& info) { return std::string(info.param.name); });

} // namespace
