// Objects standing on textured floors, in glossy paint, lit by a low sun with shadows and
// photographed by a hand-held camera: a figure with thin ears above its head on a brick floor,
// and a mug whose inner wall the views see on a tiled floor. Photos from the test's own ray
// caster, calibrated by the real structure-from-motion program, meshed at Best and at Draft and
// judged against the true surface.

#include "tests/OutsideJudge.h"
#include "tests/engines/EngineRun.h"
#include "tests/engines/RayCaster.h"
#include "tests/engines/SceneMeasures.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <functional>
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

const V3 kSun = V3(-0.45, -0.3, 0.84).normalized();

// The parts a hit tells: -1 nothing, 0 the floor, above: the scene's parts.

void HitSphere(const V3& o, const V3& d, const V3& centre, double radius, int part, Hit& hit)
{
    const V3 oc = o - centre;
    const double b = oc.dot(d), disc = b * b - (oc.squaredNorm() - radius * radius);
    if (disc > 0)
        Take(hit, -b - std::sqrt(disc), part, (oc + (-b - std::sqrt(disc)) * d) / radius);
}

void HitBox(const V3& o, const V3& d, const V3& centre, const V3& half, int part, Hit& hit)
{
    double near = -INFINITY, far = INFINITY;
    int axis = 0;
    for (int k = 0; k < 3; ++k) {
        const double lo = (centre[k] - half[k] - o[k]) / d[k], hi = (centre[k] + half[k] - o[k]) / d[k];
        if (std::min(lo, hi) > near) {
            near = std::min(lo, hi);
            axis = k;
        }
        far = std::min(far, std::max(lo, hi));
    }
    if (near <= far) {
        V3 n = V3::Zero();
        n[axis] = d[axis] > 0 ? -1 : 1;
        Take(hit, near, part, n);
    }
}

// A solid disc: centre, unit axis, radius, half thickness.
void HitDisc(const V3& o, const V3& d, const V3& centre, const V3& axis, double radius, double half, int part, Hit& hit)
{
    const V3 q = o - centre;
    const double qa = q.dot(axis), da = d.dot(axis);
    const V3 qr = q - qa * axis, dr = d - da * axis;
    const double a = dr.squaredNorm(), b = qr.dot(dr), c = qr.squaredNorm() - radius * radius;
    if (a > 1e-12 && b * b - a * c > 0) {
        const double t = (-b - std::sqrt(b * b - a * c)) / a;
        if (std::abs(qa + t * da) <= half)
            Take(hit, t, part, (qr + t * dr).normalized());
    }
    for (double side : {-1.0, 1.0})
        if (std::abs(da) > 1e-12) {
            const double t = (side * half - qa) / da;
            if ((qr + t * dr).norm() <= radius)
                Take(hit, t, part, side * axis);
        }
}

double BoxDistance(const V3& p, const V3& centre, const V3& half)
{
    const V3 c = (p - centre).cwiseAbs() - half;
    return std::abs(c.cwiseMax(0.0).norm() + std::min(c.maxCoeff(), 0.0));
}

double DiscDistance(const V3& p, const V3& centre, const V3& axis, double radius, double half)
{
    const V3 q = p - centre;
    const double along = std::abs(q.dot(axis)) - half, across = (q - q.dot(axis) * axis).norm() - radius;
    return std::abs(std::hypot(std::max(along, 0.0), std::max(across, 0.0)) + std::min(std::max(along, across), 0.0));
}

// A scene: what a ray meets, each part's colour, the true surface (the object's and the floor's)
// and points spread by area over what the views see of the object.
struct Scene
{
    const char* name;
    V3 target;
    double diagonal; // of the object's bounding box
    double area;     // of the object's surface the samples cover
    std::function<Hit(const V3&, const V3&)> cast;
    std::function<V3(int, const V3&)> albedo;
    std::function<double(const V3&)> objectDistance;
    std::function<bool(const V3&)> onCurved; // the place lies on a curved part of the object
    std::function<std::vector<V3>()> samples;
};

V3 Shade(const Scene& scene, const V3& eye, const V3& d, bool& seen)
{
    const Hit hit = scene.cast(eye, d);
    seen = hit.part > 0;
    if (hit.part < 0)
        return V3(0.62, 0.74, 0.92);
    const V3 p = eye + hit.t * d;
    const double facing = hit.normal.dot(kSun);
    const bool lit = facing > 0 && scene.cast(p + 1e-6 * hit.normal, kSun).part < 0;
    V3 colour = scene.albedo(hit.part, p) * (0.3 + (lit ? 0.7 * facing : 0.0));
    // Glossy paint on the object: a highlight that moves with the view.
    if (lit && hit.part > 0) {
        const V3 mirrored = 2 * facing * hit.normal - kSun;
        colour += V3::Constant(0.45 * std::pow(std::max(0.0, mirrored.dot(-d)), 30));
    }
    return colour;
}

// The figure: a block for a body, a round head on it and two thin ears standing above the head.
namespace Figure {
const V3 kBody(0, 0, 0.26), kBodyHalf(0.27, 0.25, 0.26);
const V3 kHead(0, 0, 0.72);
const double kHeadRadius = 0.2;
const V3 kEars[2] = {V3(0.0, -0.16, 0.92), V3(0.0, 0.16, 0.92)};
const V3 kEarAxis(1, 0, 0);
const double kEarRadius = 0.1, kEarHalf = 0.018;

Hit Cast(const V3& o, const V3& d)
{
    Hit hit;
    if (d.z() < 0 && o.z() > 0)
        Take(hit, -o.z() / d.z(), 0, V3::UnitZ());
    HitBox(o, d, kBody, kBodyHalf, 1, hit);
    HitSphere(o, d, kHead, kHeadRadius, 2, hit);
    for (const V3& ear : kEars)
        HitDisc(o, d, ear, kEarAxis, kEarRadius, kEarHalf, 3, hit);
    return hit;
}

// Bricks 0.2 x 0.1 in rows set off by half a brick, each of its own shade, in grey mortar.
V3 Albedo(int part, const V3& p)
{
    if (part == 0) {
        const double row = std::floor(p.y() / 0.1), x = p.x() / 0.2 + 0.5 * row, column = std::floor(x);
        const double u = x - column, v = p.y() / 0.1 - row;
        const double grain = 0.6 + 0.4 * Noise(V3(p.x(), p.y(), 0.5) * 40);
        if (u < 0.06 || v < 0.12)
            return (0.45 + 0.25 * Noise(V3(p.x(), p.y(), 1.5) * 60)) * V3(0.8, 0.8, 0.75);
        return (0.35 + 0.5 * Lattice(static_cast<long long>(column), static_cast<long long>(row), 3)) * grain * V3(0.85, 0.45, 0.3);
    }
    const double v = 0.45 * Noise(p * 8 + V3(5, 5, 5)) + 0.35 * Noise(p * 19 + V3(2, 8, 1)) + 0.2 * Noise(p * 41);
    const V3 paint = part == 1 ? V3(0.55, 0.65, 0.95) : part == 2 ? V3(1.0, 0.8, 0.62) : V3(0.95, 0.6, 0.7);
    return (0.12 + 0.85 * std::clamp(0.5 + 2.5 * (v - 0.5), 0.0, 1.0)) * paint;
}

double Distance(const V3& p)
{
    double d = std::min(BoxDistance(p, kBody, kBodyHalf), std::abs((p - kHead).norm() - kHeadRadius));
    for (const V3& ear : kEars)
        d = std::min(d, DiscDistance(p, ear, kEarAxis, kEarRadius, kEarHalf));
    return d;
}

// On the head, nearer to it than to the body and the ears, and away from the body.
bool OnHead(const V3& p)
{
    const double head = std::abs((p - kHead).norm() - kHeadRadius);
    double others = BoxDistance(p, kBody, kBodyHalf);
    for (const V3& ear : kEars)
        others = std::min(others, DiscDistance(p, ear, kEarAxis, kEarRadius, kEarHalf));
    return head < 0.02 && head < others && p.z() > kBody.z() + kBodyHalf.z() + 0.04;
}

// Points spread by area over the body's sides and top, the head and the ears, none inside
// another part; `area` gets the area they cover.
std::vector<V3> Samples(double* area)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<double> unit(0, 1);
    const int perArea = 40000;
    std::vector<V3> all;
    int drawn = 0;
    auto keep = [&](const V3& p, int ownPart) {
        ++drawn;
        // On the outside: inside none of the other parts.
        bool inOther = false;
        if (ownPart != 1)
            inOther = inOther || ((p - kBody).cwiseAbs() - kBodyHalf).maxCoeff() < -1e-9;
        if (ownPart != 2)
            inOther = inOther || (p - kHead).norm() < kHeadRadius - 1e-9;
        if (ownPart != 3)
            for (const V3& ear : kEars)
                inOther = inOther || (std::abs((p - ear).dot(kEarAxis)) < kEarHalf - 1e-9
                                      && ((p - ear) - (p - ear).dot(kEarAxis) * kEarAxis).norm() < kEarRadius - 1e-9);
        if (!inOther)
            all.push_back(p);
    };
    double total = 0;
    for (int axis = 0; axis < 3; ++axis)
        for (int side : {-1, 1}) {
            if (axis == 2 && side < 0)
                continue;
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            const double faceArea = 4 * kBodyHalf[u] * kBodyHalf[v];
            for (int i = 0; i < faceArea * perArea; ++i) {
                V3 p = kBody;
                p[axis] += side * kBodyHalf[axis];
                p[u] += (2 * unit(random) - 1) * kBodyHalf[u];
                p[v] += (2 * unit(random) - 1) * kBodyHalf[v];
                keep(p, 1);
            }
            total += faceArea;
        }
    const double headArea = 4 * M_PI * kHeadRadius * kHeadRadius;
    for (int i = 0; i < headArea * perArea; ++i) {
        const double z = 2 * unit(random) - 1, a = 2 * M_PI * unit(random), r = std::sqrt(1 - z * z);
        keep(kHead + kHeadRadius * V3(r * std::cos(a), r * std::sin(a), z), 2);
    }
    total += headArea;
    const V3 u = V3::UnitY(), w = V3::UnitZ();
    for (const V3& ear : kEars) {
        const double faceArea = M_PI * kEarRadius * kEarRadius, rimArea = 2 * M_PI * kEarRadius * 2 * kEarHalf;
        for (int i = 0; i < 2 * faceArea * perArea; ++i) {
            const double a = 2 * M_PI * unit(random), r = kEarRadius * std::sqrt(unit(random));
            keep(ear + (i % 2 ? kEarHalf : -kEarHalf) * kEarAxis + r * (std::cos(a) * u + std::sin(a) * w), 3);
        }
        for (int i = 0; i < rimArea * perArea; ++i) {
            const double a = 2 * M_PI * unit(random);
            keep(ear + (2 * unit(random) - 1) * kEarHalf * kEarAxis + kEarRadius * (std::cos(a) * u + std::sin(a) * w), 3);
        }
        total += 2 * faceArea + rimArea;
    }
    *area = total * double(all.size()) / drawn;
    return all;
}
} // namespace Figure

// The mug: a thick-walled open cylinder with a floor inside it.
namespace Mug {
const double kOuter = 0.36, kInner = 0.31, kHeight = 0.55, kBottom = 0.07;

Hit Cast(const V3& o, const V3& d)
{
    Hit hit;
    if (d.z() < 0 && o.z() > 0)
        Take(hit, -o.z() / d.z(), 0, V3::UnitZ());
    const double a = d.x() * d.x() + d.y() * d.y(), b = o.x() * d.x() + o.y() * d.y();
    for (const double radius : {kOuter, kInner}) {
        const double c = o.x() * o.x() + o.y() * o.y() - radius * radius, disc = b * b - a * c;
        if (a < 1e-12 || disc <= 0)
            continue;
        for (double t : {(-b - std::sqrt(disc)) / a, (-b + std::sqrt(disc)) / a}) {
            const double z = o.z() + t * d.z();
            const V3 radial = V3(o.x() + t * d.x(), o.y() + t * d.y(), 0) / radius;
            // The outer wall from outside, the inner wall from the hollow.
            if (radius == kOuter && t == (-b - std::sqrt(disc)) / a && z >= 0 && z <= kHeight)
                Take(hit, t, 1, radial);
            if (radius == kInner && z >= kBottom && z <= kHeight)
                Take(hit, t, 2, -radial);
        }
    }
    if (std::abs(d.z()) > 1e-12) {
        const double rim = (kHeight - o.z()) / d.z(), floor = (kBottom - o.z()) / d.z();
        const double rr = std::hypot(o.x() + rim * d.x(), o.y() + rim * d.y());
        if (rr >= kInner && rr <= kOuter)
            Take(hit, rim, 3, V3::UnitZ());
        if (std::hypot(o.x() + floor * d.x(), o.y() + floor * d.y()) <= kInner)
            Take(hit, floor, 3, V3::UnitZ());
    }
    return hit;
}

// Square tiles of 0.15 in two shades, grainy, with thin dark joints.
V3 Albedo(int part, const V3& p)
{
    if (part == 0) {
        const double x = p.x() / 0.15, y = p.y() / 0.15;
        const double u = x - std::floor(x), v = y - std::floor(y);
        if (u < 0.05 || v < 0.05)
            return V3(0.2, 0.2, 0.22);
        const bool dark = (static_cast<long long>(std::floor(x)) + static_cast<long long>(std::floor(y))) % 2 != 0;
        const double grain = 0.45 * Noise(V3(p.x(), p.y(), 0.5) * 30) + 0.55 * Noise(V3(p.x(), p.y(), 2.5) * 90);
        return (dark ? 0.3 : 0.55) * (0.5 + grain) * V3(0.9, 0.85, 0.75);
    }
    const double v = 0.45 * Noise(p * 9 + V3(1, 7, 3)) + 0.35 * Noise(p * 21 + V3(6, 2, 9)) + 0.2 * Noise(p * 45);
    return (0.1 + 0.85 * std::clamp(0.5 + 2.5 * (v - 0.5), 0.0, 1.0)) * (part == 2 ? V3(0.95, 0.85, 0.55) : V3(0.5, 0.75, 0.9));
}

double Distance(const V3& p)
{
    const double r = std::hypot(p.x(), p.y());
    const double outer = std::hypot(r - kOuter, std::max({p.z() - kHeight, -p.z(), 0.0}));
    const double inner = std::hypot(r - kInner, std::max({p.z() - kHeight, kBottom - p.z(), 0.0}));
    const double rim = std::hypot(p.z() - kHeight, std::max({r - kOuter, kInner - r, 0.0}));
    const double floor = std::hypot(p.z() - kBottom, std::max(r - kInner, 0.0));
    return std::min({outer, inner, rim, floor});
}

// On a wall, nearer to it than to the rim and the floor inside, and away from them: what is
// curved.
bool OnWall(const V3& p)
{
    const double r = std::hypot(p.x(), p.y());
    const double wall = std::min(std::abs(r - kOuter), std::abs(r - kInner));
    return wall < 0.02 && wall < std::abs(p.z() - kHeight) && wall < std::abs(p.z() - kBottom) && p.z() > kBottom + 0.05
           && p.z() < kHeight - 0.05;
}

// Points spread by area over the outer wall, the rim, the inner wall and the floor inside;
// `area` gets the area they cover.
std::vector<V3> Samples(double* area)
{
    std::mt19937 random(4);
    std::uniform_real_distribution<double> unit(0, 1);
    const int perArea = 40000;
    std::vector<V3> all;
    const double innerLow = kBottom, floorArea = M_PI * kInner * kInner;
    const double outerArea = 2 * M_PI * kOuter * kHeight, innerArea = 2 * M_PI * kInner * (kHeight - innerLow);
    const double rimArea = M_PI * (kOuter * kOuter - kInner * kInner);
    for (int i = 0; i < outerArea * perArea; ++i) {
        const double a = 2 * M_PI * unit(random);
        all.push_back(V3(kOuter * std::cos(a), kOuter * std::sin(a), kHeight * unit(random)));
    }
    for (int i = 0; i < innerArea * perArea; ++i) {
        const double a = 2 * M_PI * unit(random);
        all.push_back(V3(kInner * std::cos(a), kInner * std::sin(a), innerLow + (kHeight - innerLow) * unit(random)));
    }
    for (int i = 0; i < rimArea * perArea; ++i) {
        const double a = 2 * M_PI * unit(random), r = std::sqrt(kInner * kInner + (kOuter * kOuter - kInner * kInner) * unit(random));
        all.push_back(V3(r * std::cos(a), r * std::sin(a), kHeight));
    }
    for (int i = 0; i < floorArea * perArea; ++i) {
        const double a = 2 * M_PI * unit(random), r = kInner * std::sqrt(unit(random));
        all.push_back(V3(r * std::cos(a), r * std::sin(a), kBottom));
    }
    *area = outerArea + innerArea + rimArea + floorArea;
    return all;
}
} // namespace Mug

Scene FigureScene()
{
    Scene scene{"figure", V3(0, 0, 0.55), std::sqrt(0.54 * 0.54 + 0.52 * 0.52 + 1.02 * 1.02), 0, Figure::Cast, Figure::Albedo,
                Figure::Distance, Figure::OnHead, {}};
    scene.samples = [] {
        double area = 0;
        return Figure::Samples(&area);
    };
    Figure::Samples(&scene.area);
    return scene;
}

Scene MugScene()
{
    Scene scene{"mug", V3(0, 0, 0.3), std::sqrt(2 * 0.72 * 0.72 + 0.55 * 0.55), 0, Mug::Cast, Mug::Albedo, Mug::Distance, Mug::OnWall, {}};
    scene.samples = [] {
        double area = 0;
        return Mug::Samples(&area);
    };
    Mug::Samples(&scene.area);
    return scene;
}

// A hand-held camera: from about the azimuth and elevation, its aim, distance and roll off by a
// little.
Camera HandHeld(const Scene& scene, double azimuth, double elevation, double distance, std::mt19937& random)
{
    std::normal_distribution<double> jitter(0, 1);
    const V3 aim = scene.target + 0.03 * V3(jitter(random), jitter(random), jitter(random));
    Camera camera = RayCaster::LookAt(aim, azimuth + 0.02 * jitter(random), elevation + 0.03 * jitter(random),
                                      distance * (1 + 0.04 * jitter(random)), 640, 480);
    const double roll = 0.05 * jitter(random);
    camera.R = Eigen::AngleAxisd(roll, V3::UnitZ()).toRotationMatrix() * camera.R;
    return camera;
}

SceneMeasures::Object ObjectOf(const Scene& scene)
{
    return {scene.objectDistance, scene.onCurved, scene.diagonal, scene.area};
}

class LocalEnginesFloorScene : public ::testing::TestWithParam<const char*>
{
};

} // namespace

// Goals: at Best 95 % of the object's area that three photos see within 1 % of its diagonal
// of the mesh, no worse than Draft, and no planar patch of more than 0.5 % of the object's area
// on a curved part, and 24 dB over the object in two held-out views; at both, no separate piece
// of more than 0.5 % of it off the true surface, and no more than 1 % of its area short of
// texels in the atlas. The cameras' jitter follows the seed MW_FLOOR_SEED names (21 unless
// given). Held-out views at Best: figure 32.2 and 30.8 dB, mug 34.8 and 32.5 dB
// (Draft 23.9 and 25.0, 27.4 and 27.7); short of texels at Best 0.03 % and 0 % of the
// object (Draft 0 % and 0 %).
TEST_P(LocalEnginesFloorScene, BestIsCloseAndAddsNothingThatIsNotThere)
{
    EngineRun::PrepareRealRun("4");
    if (!QFileInfo(QStringLiteral("/usr/bin/colmap")).isExecutable())
        MW_SKIP_WITHOUT_JUDGE("/usr/bin/colmap");
    const Scene scene = QByteArray(GetParam()) == "figure" ? FigureScene() : MugScene();
    const std::vector<V3> samples = scene.samples();

    // 24 views by hand on three rings looking down at the object.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDir run(folder.path());
    bool given = false;
    const int seed = qEnvironmentVariableIntValue("MW_FLOOR_SEED", &given);
    std::mt19937 random(given ? seed : 21);
    std::cout << "[ measured ] " << scene.name << ", seed " << (given ? seed : 21) << "\n";
    RayCaster::Walk walk(run);
    for (int k = 0; k < 24; ++k) {
        const int ring = k % 3;
        const double elevation = scene.name == QByteArray("mug") ? 0.45 + 0.28 * ring : 0.3 + 0.28 * ring;
        const Camera camera = HandHeld(scene, 2 * M_PI * (k + 0.37 * ring) / 24, elevation, 3.0, random);
        ASSERT_TRUE(walk.Take(camera, [&](const V3& eye, const V3& d, bool& seen) { return Shade(scene, eye, d, seen); }));
    }
    const QStringList& views = walk.views;
    const QMap<QString, V3>& truthOf = walk.truthOf;
    const std::vector<Camera>& cameras = walk.cameras;
    // Two views between the rings and between the photos' azimuths, held out.
    std::vector<HeldOut> held;
    for (int h = 0; h < 2; ++h) {
        const double low = scene.name == QByteArray("mug") ? 0.45 : 0.3;
        held.push_back({RayCaster::LookAt(scene.target, 2 * M_PI * (6 * h + 2.7) / 24, low + 0.14 + 0.28 * h, 3.0, 640, 480), QImage(), {}});
        held.back().photo = RayCaster::Photograph(
            held.back().camera, [&](const V3& eye, const V3& d, bool& seen) { return Shade(scene, eye, d, seen); }, &held.back().object);
    }

    SceneMeasures::CalibrateAndJudge(
        run, views, truthOf, 22, samples, cameras, [&](const V3& eye, const V3& d) { return scene.cast(eye, d).t; },
        scene.name, ObjectOf(scene), held, scene.target);
}

INSTANTIATE_TEST_SUITE_P(Scenes, LocalEnginesFloorScene, ::testing::Values("figure", "mug"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
