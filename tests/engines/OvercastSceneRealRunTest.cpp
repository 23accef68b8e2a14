// Objects on a floor of wooden planks under an overcast sky, in glossy paint, photographed on one
// hand-held walk around them: a bowl whose inner wall and floor the views see from above, and a
// bottle with a round body, a narrow neck and a lip. Photos from the test's own ray caster,
// calibrated by the real structure-from-motion program, meshed at Best and at Draft and judged
// against the true surface.

#include "tests/OutsideJudge.h"
#include "tests/engines/EngineRun.h"
#include "tests/engines/RayCaster.h"
#include "tests/engines/SceneMeasures.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <random>
#include <vector>

namespace {

using RayCaster::Camera;
using RayCaster::Hit;
using RayCaster::Take;
using RayCaster::Lattice;
using RayCaster::Noise;
using SceneMeasures::HeldOut;
using V3 = Eigen::Vector3d;

// A piece of a surface of revolution about the z axis: a zone of a sphere centred on the axis
// between two heights, the side of a cylinder between two heights, or a flat ring (a disc when
// its inner radius is 0) at one height. `outward` turns the natural normal (away from the axis
// or the sphere's centre, up for a ring) to point out of the solid.
struct Patch
{
    enum Kind { kZone, kSide, kRing } kind;
    double radius;  // of the sphere, the cylinder, the ring's outer edge
    double inner;   // the ring's inner radius
    double centreZ; // the sphere's centre
    double low, high; // heights; a ring's both
    double outward;
    int part;
    bool seen; // what the views may see: not what stands on the floor
};

double Radial(const V3& p)
{
    return std::hypot(p.x(), p.y());
}

// The circle of the given radius at the given height about the z axis, and how far p is from it.
double CircleDistance(const V3& p, double radius, double height)
{
    return std::hypot(Radial(p) - radius, p.z() - height);
}

double ZoneRadiusAt(const Patch& patch, double z)
{
    return std::sqrt(std::max(0.0, patch.radius * patch.radius - (z - patch.centreZ) * (z - patch.centreZ)));
}

double PatchDistance(const Patch& patch, const V3& p)
{
    const double rho = Radial(p);
    switch (patch.kind) {
    case Patch::kZone: {
        // The nearest point is straight out from the centre when that lies in the zone, or else
        // on one of its edges.
        double d = std::min(CircleDistance(p, ZoneRadiusAt(patch, patch.low), patch.low),
                            CircleDistance(p, ZoneRadiusAt(patch, patch.high), patch.high));
        const V3 q = p - V3(0, 0, patch.centreZ);
        if (q.norm() > 0) {
            const double z = patch.centreZ + patch.radius * q.z() / q.norm();
            if (z >= patch.low && z <= patch.high)
                d = std::min(d, std::abs(q.norm() - patch.radius));
        }
        return d;
    }
    case Patch::kSide:
        return std::hypot(rho - patch.radius, std::max({patch.low - p.z(), p.z() - patch.high, 0.0}));
    case Patch::kRing:
        return std::hypot(p.z() - patch.low, std::max({patch.inner - rho, rho - patch.radius, 0.0}));
    }
    return INFINITY;
}

// The circles where the patch meets its neighbours.
std::vector<std::pair<double, double>> Edges(const Patch& patch) // radius, height
{
    if (patch.kind == Patch::kZone)
        return {{ZoneRadiusAt(patch, patch.low), patch.low}, {ZoneRadiusAt(patch, patch.high), patch.high}};
    if (patch.kind == Patch::kSide)
        return {{patch.radius, patch.low}, {patch.radius, patch.high}};
    if (patch.inner > 0)
        return {{patch.inner, patch.low}, {patch.radius, patch.low}};
    return {{patch.radius, patch.low}};
}

double PatchArea(const Patch& patch)
{
    if (patch.kind == Patch::kRing)
        return M_PI * (patch.radius * patch.radius - patch.inner * patch.inner);
    return 2 * M_PI * patch.radius * (patch.high - patch.low);
}

// The parts a hit tells: -1 nothing, 0 the floor, above: the object's parts.

void HitPatch(const Patch& patch, const V3& o, const V3& d, Hit& hit)
{
    if (patch.kind == Patch::kRing) {
        if (std::abs(d.z()) < 1e-12)
            return;
        const double t = (patch.low - o.z()) / d.z(), rho = Radial(o + t * d);
        if (rho >= patch.inner && rho <= patch.radius)
            Take(hit, t, patch.part, V3(0, 0, patch.outward));
        return;
    }
    const V3 q = patch.kind == Patch::kZone ? V3(o - V3(0, 0, patch.centreZ)) : V3(o.x(), o.y(), 0);
    const V3 e = patch.kind == Patch::kZone ? d : V3(d.x(), d.y(), 0);
    const double a = e.squaredNorm(), b = q.dot(e), disc = b * b - a * (q.squaredNorm() - patch.radius * patch.radius);
    if (a < 1e-12 || disc <= 0)
        return;
    for (const double t : {(-b - std::sqrt(disc)) / a, (-b + std::sqrt(disc)) / a}) {
        const double z = o.z() + t * d.z();
        if (z >= patch.low && z <= patch.high)
            Take(hit, t, patch.part, patch.outward * (q + t * e) / patch.radius);
    }
}

// An object standing on the floor z = 0, made of patches that close it.
struct Scene
{
    const char* name;
    std::vector<Patch> patches;
    V3 target;
    double diagonal; // of the object's bounding box
    double bound;    // radius of a sphere about the target that holds the object
    double area;     // of the patches the views may see

    Hit CastObject(const V3& o, const V3& d) const
    {
        Hit hit;
        const V3 c = o - target;
        const double b = c.dot(d);
        if (b * b - (c.squaredNorm() - bound * bound) <= 0)
            return hit;
        for (const Patch& patch : patches)
            if (patch.seen)
                HitPatch(patch, o, d, hit);
        return hit;
    }

    Hit Cast(const V3& o, const V3& d) const
    {
        Hit hit = CastObject(o, d);
        if (d.z() < 0 && o.z() > 0)
            Take(hit, -o.z() / d.z(), 0, V3::UnitZ());
        return hit;
    }

    double Distance(const V3& p) const
    {
        double d = INFINITY;
        for (const Patch& patch : patches)
            d = std::min(d, PatchDistance(patch, p));
        return d;
    }

    // Within 0.02 of a sphere or a cylinder, nearer to it than to any other patch, and more than
    // 0.04 from every edge where patches meet.
    bool OnCurved(const V3& p) const
    {
        const Patch* nearest = nullptr;
        double best = INFINITY, edge = INFINITY;
        for (const Patch& patch : patches) {
            const double d = PatchDistance(patch, p);
            if (d < best) {
                best = d;
                nearest = &patch;
            }
            for (const auto& circle : Edges(patch))
                edge = std::min(edge, CircleDistance(p, circle.first, circle.second));
        }
        return nearest && nearest->kind != Patch::kRing && best < 0.02 && edge > 0.04;
    }

    // Points spread by area over the patches the views may see, 40000 a unit of area.
    std::vector<V3> Samples() const
    {
        std::mt19937 random(5);
        std::uniform_real_distribution<double> unit(0, 1);
        std::vector<V3> all;
        for (const Patch& patch : patches) {
            if (!patch.seen)
                continue;
            for (int i = 0; i < PatchArea(patch) * 40000; ++i) {
                const double a = 2 * M_PI * unit(random);
                double z = patch.low, r = patch.radius;
                if (patch.kind == Patch::kZone) {
                    z = patch.low + (patch.high - patch.low) * unit(random);
                    r = ZoneRadiusAt(patch, z);
                } else if (patch.kind == Patch::kSide) {
                    z = patch.low + (patch.high - patch.low) * unit(random);
                } else {
                    r = std::sqrt(patch.inner * patch.inner + (patch.radius * patch.radius - patch.inner * patch.inner) * unit(random));
                }
                all.push_back(V3(r * std::cos(a), r * std::sin(a), z));
            }
        }
        return all;
    }
};

// Half a spherical shell opening up, its outer sphere cut flat where it stands, a flat floor
// inside.
Scene BowlScene()
{
    const double outer = 0.42, inner = 0.39, centre = 0.36, floor = 0.06;
    Scene scene{"bowl", {}, V3(0, 0, 0.18), std::sqrt(2 * 0.84 * 0.84 + centre * centre), 0.48, 0};
    const double footRadius = std::sqrt(outer * outer - centre * centre);
    const double floorRadius = std::sqrt(inner * inner - (centre - floor) * (centre - floor));
    scene.patches = {
        {Patch::kZone, outer, 0, centre, 0, centre, 1, 1, true},           // outer wall
        {Patch::kZone, inner, 0, centre, floor, centre, -1, 2, true},      // inner wall
        {Patch::kRing, outer, inner, 0, centre, centre, 1, 3, true},       // rim
        {Patch::kRing, floorRadius, 0, 0, floor, floor, 1, 3, true},       // floor inside
        {Patch::kRing, footRadius, 0, 0, 0, 0, -1, 1, false},              // foot
    };
    for (const Patch& patch : scene.patches)
        scene.area += patch.seen ? PatchArea(patch) : 0;
    return scene;
}

// A round body cut flat where it stands, a narrower neck out of its top and a lip about the
// neck's end.
Scene BottleScene()
{
    const double body = 0.3, centre = 0.26, neck = 0.085, lipLow = 0.86, lip = 0.11, top = 0.92;
    Scene scene{"bottle", {}, V3(0, 0, 0.42), std::sqrt(2 * 0.6 * 0.6 + top * top), 0.6, 0};
    const double shoulder = centre + std::sqrt(body * body - neck * neck);
    scene.patches = {
        {Patch::kZone, body, 0, centre, 0, shoulder, 1, 1, true},          // body
        {Patch::kSide, neck, 0, 0, shoulder, lipLow, 1, 2, true},          // neck
        {Patch::kRing, lip, neck, 0, lipLow, lipLow, -1, 3, true},         // under the lip
        {Patch::kSide, lip, 0, 0, lipLow, top, 1, 3, true},                // the lip's side
        {Patch::kRing, lip, 0, 0, top, top, 1, 3, true},                   // top
        {Patch::kRing, std::sqrt(body * body - centre * centre), 0, 0, 0, 0, -1, 1, false}, // base
    };
    for (const Patch& patch : scene.patches)
        scene.area += patch.seen ? PatchArea(patch) : 0;
    return scene;
}

// The sky: 64 fixed directions spread evenly over the upper half, each as bright as an overcast
// sky is at its height (three times brighter at the zenith than at the horizon).
struct Sky
{
    V3 direction[64];
    double radiance[64];
    double floorIrradiance = 0; // of an open floor

    Sky()
    {
        for (int i = 0; i < 64; ++i) {
            const double z = (i + 0.5) / 64, a = i * M_PI * (3 - std::sqrt(5.0)), r = std::sqrt(1 - z * z);
            direction[i] = V3(r * std::cos(a), r * std::sin(a), z);
            radiance[i] = (1 + 2 * z) / 3;
            floorIrradiance += radiance[i] * z;
        }
    }
};

const Sky kSky;

// Planks 0.16 wide along x, 1.1 long and set off row by row, each of its own shade, with grain
// along them, rings about a point of their own and dark joints.
V3 Wood(const V3& p)
{
    const double width = 0.16, length = 1.1;
    const double row = std::floor(p.y() / width), v = p.y() / width - row;
    const double u = (p.x() + length * Lattice(0, static_cast<long long>(row), 11)) / length, column = std::floor(u);
    const long long c = static_cast<long long>(column), r = static_cast<long long>(row);
    if (v < 0.04 || u - column < 0.012)
        return (0.25 + 0.2 * Noise(V3(p.x(), p.y(), 3.5) * 70)) * V3(0.25, 0.16, 0.1);
    const double shade = 0.55 + 0.45 * Lattice(c, r, 7);
    const double grain = Noise(V3(p.x() * 4, p.y() * 90, row * 3.1));
    const double ringX = (column + Lattice(c, r, 8)) * length, ringY = (row + Lattice(c, r, 9)) * width;
    const double rings = 0.5 + 0.5 * std::sin(2 * M_PI * (std::hypot(p.y() - ringY, 0.08 * (p.x() - ringX)) * 60
                                                           + 3 * Noise(V3(p.x() * 3, p.y() * 3, row))));
    return shade * (0.65 + 0.2 * grain + 0.15 * rings) * V3(0.75, 0.52, 0.32);
}

// Each part's paint: noise of its own colour, its contrast stretched.
V3 Paint(int part, const V3& p)
{
    const double v = 0.45 * Noise(p * 9 + V3(4, 1, 7)) + 0.35 * Noise(p * 22 + V3(3, 9, 2)) + 0.2 * Noise(p * 46);
    const V3 colour = part == 1 ? V3(0.55, 0.7, 0.95) : part == 2 ? V3(0.95, 0.82, 0.55) : V3(0.9, 0.6, 0.65);
    return (0.1 + 0.85 * std::clamp(0.5 + 2.5 * (v - 0.5), 0.0, 1.0)) * colour;
}

// The light a place gets from the sky directions the object does not block, and on the paint
// the sky seen in its mirror direction: soft shadows where the object meets the floor and a
// sheen that moves with the view.
V3 Shade(const Scene& scene, const V3& eye, const V3& d, bool& seen)
{
    const Hit hit = scene.Cast(eye, d);
    seen = hit.part > 0;
    if (hit.part < 0)
        return V3(0.8, 0.82, 0.85) * (0.8 + 0.2 * std::max(d.z(), 0.0));
    const V3 p = eye + hit.t * d;
    const V3 n = hit.normal.dot(d) > 0 ? V3(-hit.normal) : hit.normal;
    const V3 mirrored = d - 2 * d.dot(n) * n;
    const int sheen = 12;
    double irradiance = 0, reflected = 0;
    for (int i = 0; i < 64; ++i) {
        const double facing = n.dot(kSky.direction[i]);
        if (facing <= 0 || scene.CastObject(p + 1e-6 * n, kSky.direction[i]).part > 0)
            continue;
        irradiance += kSky.radiance[i] * facing;
        // Only the paint has a sheen.
        if (hit.part > 0)
            reflected += kSky.radiance[i] * std::pow(std::max(0.0, mirrored.dot(kSky.direction[i])), sheen);
    }
    const V3 albedo = hit.part == 0 ? Wood(p) : Paint(hit.part, p);
    V3 colour = albedo * (0.06 + 0.94 * irradiance / kSky.floorIrradiance);
    if (hit.part > 0)
        colour += V3::Constant(0.25 * (sheen + 1) / 64.0 * reflected);
    return colour;
}

// The walk's n-th place of 36 (fractional between places): once around, the elevation going
// between 20 and 55 degrees three times and the distance between 0.9 and 1.5 of 2.6 twice.
struct Place
{
    double azimuth, elevation, distance;
};

Place WalkAt(double n)
{
    const double turn = 2 * M_PI * n / 36;
    return {turn, (37.5 + 17.5 * std::sin(3 * turn + 0.4)) * M_PI / 180, 2.6 * (1.2 + 0.3 * std::sin(2 * turn + 1.3))};
}

// A hand-held camera at the walk's place: its aim, azimuth, elevation and distance off by a
// little, rolled by up to 5 degrees.
Camera HandHeld(const Scene& scene, const Place& place, std::mt19937& random)
{
    std::normal_distribution<double> jitter(0, 1);
    std::uniform_real_distribution<double> roll(-5 * M_PI / 180, 5 * M_PI / 180);
    const V3 aim = scene.target + 0.03 * V3(jitter(random), jitter(random), jitter(random));
    const double elevation = std::clamp(place.elevation + 0.02 * jitter(random), 20 * M_PI / 180, 55 * M_PI / 180);
    Camera camera = RayCaster::LookAt(aim, place.azimuth + 0.02 * jitter(random), elevation,
                                      place.distance * (1 + 0.03 * jitter(random)), 640, 480);
    camera.R = Eigen::AngleAxisd(roll(random), V3::UnitZ()).toRotationMatrix() * camera.R;
    return camera;
}

SceneMeasures::Object ObjectOf(const Scene& scene)
{
    return {[&scene](const V3& p) { return scene.Distance(p); }, [&scene](const V3& p) { return scene.OnCurved(p); },
            scene.diagonal, scene.area};
}

class LocalEnginesOvercastScene : public ::testing::TestWithParam<const char*>
{
};

} // namespace

// The judge's renderer: a textured square seen by a camera is the photo the camera takes of the
// surface, rays, texel centres and filtering alike. Three surfaces: a smooth one the texture was
// sampled from (a texture looked up half a texel off gives 31 dB), one whose colour is its coarse
// texture filtered (looked up at the nearest texel, 18 dB), and one with a texture finer than the
// pixels (one ray a pixel, 15 dB).
TEST(LocalEnginesOvercastShapes, TheTexturedMeshLooksAsThePhotoOfItsSurface)
{
    auto smooth = [](double u, double v) {
        return V3(0.5 + 0.4 * std::sin(4 * M_PI * u), 0.5 + 0.4 * std::cos(6 * M_PI * v), 0.5 + 0.3 * std::sin(2 * M_PI * (u + v)));
    };
    const std::vector<V3> corners = {V3(-0.5, -0.5, 0), V3(0.5, -0.5, 0), V3(0.5, 0.5, 0), V3(-0.5, 0.5, 0)};
    const std::vector<Eigen::Vector2d> uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const std::vector<std::array<int, 3>> triangles = {{0, 1, 2}, {0, 2, 3}};
    struct Surface
    {
        int texels;
        bool sampled; // the texture sampled from the smooth colour; else random, the surface its filtered look
    };
    for (const Surface& surface : {Surface{64, true}, Surface{16, false}, Surface{512, false}}) {
        SCOPED_TRACE(surface.texels);
        std::mt19937 random(3);
        std::uniform_int_distribution<int> level(0, 255);
        QImage texture(surface.texels, surface.texels, QImage::Format_RGB888);
        for (int y = 0; y < texture.height(); ++y)
            for (int x = 0; x < texture.width(); ++x) {
                const V3 c = 255 * smooth((x + 0.5) / texture.width(), 1 - (y + 0.5) / texture.height());
                texture.setPixelColor(x, y, surface.sampled ? QColor(int(std::lround(c.x())), int(std::lround(c.y())), int(std::lround(c.z())))
                                                            : QColor(level(random), level(random), level(random)));
            }
        const Camera camera = RayCaster::LookAt(V3(0.1, 0, 0), 0.7, 0.9, 2.0, 160, 120);
        auto shade = [&](const V3& eye, const V3& d, bool& seen) {
            const double t = -eye.z() / d.z();
            const V3 p = eye + t * d;
            seen = t > 0 && std::abs(p.x()) <= 0.5 && std::abs(p.y()) <= 0.5;
            if (!seen)
                return V3(0, 0, 0);
            const Eigen::Vector2d uv(p.x() + 0.5, p.y() + 0.5);
            return surface.sampled ? smooth(uv.x(), uv.y()) : V3(RayCaster::TexelBetween(texture, uv) / 255);
        };
        std::vector<char> seen;
        const QImage photo = RayCaster::Photograph(camera, shade, &seen);
        std::vector<double> depth;
        const QImage made = RayCaster::RenderTextured(corners, uvs, triangles, texture, camera, &depth);
        double squared = 0;
        int pixels = 0;
        for (int y = 1; y + 1 < camera.height; ++y)
            for (int x = 1; x + 1 < camera.width; ++x) {
                // Inside the square's outline, where the photo's rays all meet it.
                bool inside = true;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        inside = inside && seen[std::size_t(y + dy) * camera.width + x + dx];
                if (!inside)
                    continue;
                ++pixels;
                EXPECT_TRUE(std::isfinite(depth[std::size_t(y) * camera.width + x]));
                for (int k = 0; k < 3; ++k)
                    squared += std::pow(double(photo.constScanLine(y)[x * 3 + k]) - made.constScanLine(y)[x * 3 + k], 2);
            }
        ASSERT_GT(pixels, 2000);
        const double psnr = 10 * std::log10(255.0 * 255.0 / (squared / (3.0 * pixels)));
        std::cout << "[ measured ] textured square of " << surface.texels << " texels against its photo: " << psnr << " dB over "
                  << pixels << " pixels\n";
        EXPECT_GE(psnr, 40.0);
        // Where the mesh is not, nothing.
        EXPECT_TRUE(std::isinf(depth[0]));
        EXPECT_EQ(made.pixelColor(0, 0), QColor(Qt::black));
    }
}

// The patches' distance, sampling and casting agree: samples lie on the true surface, a ray
// meets the object on it with the normal towards the ray, and the curved share is neither none
// nor all; a few places by hand.
TEST(LocalEnginesOvercastShapes, RaysMeetTheSurfaceTheSamplesCover)
{
    for (const Scene& scene : {BowlScene(), BottleScene()}) {
        SCOPED_TRACE(scene.name);
        const std::vector<V3> samples = scene.Samples();
        ASSERT_GT(samples.size(), 10000u);
        int curved = 0;
        for (const V3& p : samples) {
            ASSERT_LT(scene.Distance(p), 1e-9) << p.transpose();
            curved += scene.OnCurved(p);
        }
        EXPECT_GT(curved, int(samples.size()) / 4);
        EXPECT_LT(curved, int(samples.size()) * 19 / 20);
        std::mt19937 random(1);
        std::uniform_real_distribution<double> unit(-1, 1);
        int met = 0;
        for (int k = 0; k < 2000; ++k) {
            // From all around and above, outside the object's bounding sphere.
            const double azimuth = M_PI * unit(random), elevation = 0.75 * (1 + unit(random));
            const V3 eye = scene.target + 2 * V3(std::cos(azimuth) * std::cos(elevation), std::sin(azimuth) * std::cos(elevation), std::sin(elevation));
            const V3 d = (scene.target + 0.4 * V3(unit(random), unit(random), unit(random)) - eye).normalized();
            const Hit hit = scene.CastObject(eye, d);
            if (hit.part <= 0)
                continue;
            ++met;
            ASSERT_LT(scene.Distance(eye + hit.t * d), 1e-9) << k;
            ASSERT_LT(hit.normal.dot(d), 0) << k;
            // On through the solid: out again through its surface, the normal along the ray.
            const V3 in = eye + (hit.t + 1e-7) * d;
            const Hit out = scene.CastObject(in, d);
            if (out.part > 0) {
                ASSERT_LT(scene.Distance(in + out.t * d), 1e-9) << k;
                ASSERT_GT(out.normal.dot(d), 0) << k;
            }
        }
        EXPECT_GT(met, 500);
    }
    const Scene bowl = BowlScene(), bottle = BottleScene();
    struct Case
    {
        const Scene& scene;
        V3 p;
        double distance;
        bool curved;
    };
    const Case cases[] = {
        {bowl, V3(0.42, 0, 0.36), 0, false},                                  // the rim's outer edge
        {bowl, V3(0, 0, 0.36), 0.30, false},                                  // above the floor inside
        {bowl, V3(0.405, 0, 0.30), 0.42 - std::hypot(0.405, 0.06), true},     // in the wall, nearer out
        {bowl, V3(0.39 * std::cos(-0.5), 0, 0.36 - 0.39 * std::sin(0.5)), 0, true}, // the inner wall
        {bowl, V3(0.1, 0, 0.06), 0, false},                                   // the floor inside
        {bowl, V3(0.1, 0, -0.1), 0.1, false},                                 // under the foot
        {bottle, V3(0.2, 0, 0.7), 0.115, false},                              // beside the neck
        {bottle, V3(0.085, 0, 0.7), 0, true},                                 // on the neck
        {bottle, V3(0.3, 0, 0.26), 0, true},                                  // round the body
        {bottle, V3(0.05, 0, 0.92), 0, false},                                // the top
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p.transpose());
        EXPECT_NEAR(c.scene.Distance(c.p), c.distance, 1e-12);
        EXPECT_EQ(c.scene.OnCurved(c.p), c.curved);
    }
    const Hit neck = bottle.Cast(V3(2, 0, 0.7), V3(-1, 0, 0));
    EXPECT_NEAR(neck.t, 2 - 0.085, 1e-9);
    EXPECT_EQ(neck.part, 2);
    // Into the bowl over its rim: the far inner wall, its normal towards the axis.
    const Hit wall = bowl.Cast(V3(-1, 0, 0.36 + 1.0 / 3), V3(3, 0, -1).normalized());
    EXPECT_EQ(wall.part, 2);
    EXPECT_LT(wall.normal.x(), 0);
}

// Goals: at Best 95 % of the object's area that three photos see within 1 % of its diagonal of
// the mesh, no worse than Draft, no planar patch of more than 0.5 % of the object's area on a
// curved part, and 24 dB over the object in two held-out views; at both, no separate piece of
// more than 0.5 % of it off the true surface, and no more than 1 % of its area short of texels
// in the atlas. The walk's jitter follows the seed MW_OVERCAST_SEED names (57 unless given).
// Measured at seed 57: bowl Best 96.4 % within (Draft 76.7 %), held-out views 25.0 and 25.8 dB;
// bottle Best 98.1 % (Draft 97.5 %), 26.8 and 27.0 dB. The bowl at seeds 58, 62, 63, 64 and 65:
// Best 96.0 to 97.1 % within, its first held-out view 24.0 (at 63) to 25.3 dB.
TEST_P(LocalEnginesOvercastScene, BestIsCloseAndAddsNothingThatIsNotThere)
{
    EngineRun::PrepareRealRun("4");
    if (!QFileInfo(QStringLiteral("/usr/bin/colmap")).isExecutable())
        MW_SKIP_WITHOUT_JUDGE("/usr/bin/colmap");
    const Scene scene = QByteArray(GetParam()) == "bowl" ? BowlScene() : BottleScene();
    const std::vector<V3> samples = scene.Samples();
    bool given = false;
    const int seed = qEnvironmentVariableIntValue("MW_OVERCAST_SEED", &given);
    std::mt19937 random(given ? seed : 57);
    std::cout << "[ measured ] " << scene.name << ", seed " << (given ? seed : 57) << "\n";
    auto shade = [&](const V3& eye, const V3& d, bool& seen) { return Shade(scene, eye, d, seen); };

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDir run(folder.path());
    RayCaster::Walk walk(run);
    for (int k = 0; k < 36; ++k)
        ASSERT_TRUE(walk.Take(HandHeld(scene, WalkAt(k), random), shade));
    const QStringList& views = walk.views;
    const QMap<QString, V3>& truthOf = walk.truthOf;
    const std::vector<Camera>& cameras = walk.cameras;
    // Two views halfway between places of the walk, on opposite sides, held out.
    std::vector<HeldOut> held;
    for (const double between : {5.5, 23.5}) {
        const Place place = WalkAt(between);
        held.push_back({RayCaster::LookAt(scene.target, place.azimuth, place.elevation, place.distance, 640, 480), QImage(), {}});
        held.back().photo = RayCaster::Photograph(held.back().camera, shade, &held.back().object);
    }

    SceneMeasures::CalibrateAndJudge(
        run, views, truthOf, 33, samples, cameras, [&](const V3& eye, const V3& d) { return scene.Cast(eye, d).t; },
        scene.name, ObjectOf(scene), held, scene.target);
}

INSTANTIATE_TEST_SUITE_P(Scenes, LocalEnginesOvercastScene, ::testing::Values("bowl", "bottle"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
