// Objects on floors in a low, hard sun with long cast shadows, photographed on hand-held walks:
// a statue with the open sky above its head, a pebble small on a wide floor of gravel and a
// glossy kettle that mirrors the sun and the floor, its handle a loop. Photos from the test's own
// ray caster (the objects' surfaces traced by their distance functions), calibrated by the real
// structure-from-motion program, meshed at Best and at Draft and judged
// against the true surface, and the model as it comes out standing as the scene stood.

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
using RayCaster::Lattice;
using RayCaster::Noise;
using RayCaster::Take;
using SceneMeasures::HeldOut;
using V3 = Eigen::Vector3d;

double Sphere(const V3& p, const V3& centre, double radius)
{
    return (p - centre).norm() - radius;
}

// A rod of the radius about the segment ab, rounded at its ends.
double Capsule(const V3& p, const V3& a, const V3& b, double radius)
{
    const V3 ab = b - a;
    const double along = std::clamp((p - a).dot(ab) / ab.squaredNorm(), 0.0, 1.0);
    return (p - a - along * ab).norm() - radius;
}

// A ring about the centre in the plane normal to the axis: its circle's radius and the tube's.
double Torus(const V3& p, const V3& centre, const V3& axis, double ring, double tube)
{
    const V3 q = p - centre;
    const double up = q.dot(axis);
    return std::hypot((q - up * axis).norm() - ring, up) - tube;
}

// A scene: an object given by its signed distance (negative inside) on the floor z = 0, its
// paint, how glossy it is, the floor's texture and how the photos were taken.
struct Scene
{
    const char* name;
    V3 target;       // where the cameras look
    V3 centre;       // of a ball that holds the object
    double bound;    // that ball's radius
    double diagonal; // of the object's bounding box
    int genus;
    std::function<double(const V3&)> distance; // signed, the object alone
    std::function<int(const V3&)> part;         // 1 and up: which part of the object a place is on
    std::function<V3(int, const V3&)> paint;
    std::function<V3(const V3&)> floor;
    double shininess, highlight, mirror; // the sun's highlight's exponent and strength, the share of the mirrored world
    double walkDistance, walkLow, walkHigh; // the walk: distance, lowest and highest elevation (radians)
    double area = 0; // of the object's surface above the floor
};

const V3 kSun = V3(0.9, -0.35, 0.3).normalized(); // about 17 degrees above the horizon

// Sphere tracing of the object between t0 and t1 along the ray.
bool TraceObject(const Scene& scene, const V3& o, const V3& d, double t0, double t1, double& t)
{
    t = std::max(t0, 0.0);
    for (int step = 0; step < 400 && t < t1; ++step) {
        const double s = scene.distance(o + t * d);
        if (s < 1e-6)
            return true;
        t += std::max(s * 0.9, 1e-6);
    }
    return false;
}

V3 NormalAt(const Scene& scene, const V3& p)
{
    const double h = 1e-6;
    V3 n;
    for (int k = 0; k < 3; ++k) {
        V3 e = V3::Zero();
        e[k] = h;
        n[k] = scene.distance(p + e) - scene.distance(p - e);
    }
    return n.normalized();
}

Hit Cast(const Scene& scene, const V3& o, const V3& d)
{
    Hit hit;
    if (d.z() < 0 && o.z() > 0)
        Take(hit, -o.z() / d.z(), 0, V3::UnitZ());
    const V3 c = o - scene.centre;
    const double b = c.dot(d), disc = b * b - (c.squaredNorm() - scene.bound * scene.bound);
    double t = 0;
    if (disc > 0 && TraceObject(scene, o, d, -b - std::sqrt(disc), std::min(-b + std::sqrt(disc), hit.t), t)) {
        const V3 p = o + t * d;
        if (p.z() > 0)
            Take(hit, t, scene.part(p), NormalAt(scene, p));
    }
    return hit;
}

// The colour a ray brings back: the floor's or the paint's, lit by the sun where nothing stands
// before it and by the sky; on the paint the sun's highlight and the world mirrored.
V3 Shade(const Scene& scene, const V3& eye, const V3& d, bool& seen, int bounces = 1)
{
    const Hit hit = Cast(scene, eye, d);
    seen = hit.part > 0;
    if (hit.part < 0)
        return V3(0.65, 0.78, 0.95) * (0.85 + 0.15 * std::max(d.z(), 0.0));
    const V3 p = eye + hit.t * d;
    const V3 n = hit.normal;
    const double facing = n.dot(kSun);
    const bool lit = facing > 0 && Cast(scene, p + 1e-5 * n, kSun).part < 0;
    const V3 albedo = hit.part == 0 ? scene.floor(p) : scene.paint(hit.part, p);
    V3 colour = albedo * (0.3 + (lit ? 1.2 * facing : 0.0));
    if (hit.part > 0) {
        const V3 mirrored = d - 2 * d.dot(n) * n;
        if (lit)
            colour += V3::Constant(scene.highlight * std::pow(std::max(0.0, mirrored.dot(kSun)), scene.shininess));
        if (scene.mirror > 0 && bounces > 0) {
            bool ignored = false;
            colour = (1 - scene.mirror) * colour + scene.mirror * Shade(scene, p + 1e-5 * n, mirrored, ignored, bounces - 1);
        }
    }
    return colour;
}

// Flagstones: cells about a jittered lattice point each, of their own shade with a grain, in
// dark joints.
V3 Flagstones(const V3& p)
{
    const double size = 0.16, x = p.x() / size, y = p.y() / size;
    const long long ix = static_cast<long long>(std::floor(x)), iy = static_cast<long long>(std::floor(y));
    double nearest = INFINITY, second = INFINITY;
    long long cx = 0, cy = 0;
    for (long long j = iy - 1; j <= iy + 1; ++j)
        for (long long i = ix - 1; i <= ix + 1; ++i) {
            const double d = std::hypot(x - (i + Lattice(i, j, 21)), y - (j + Lattice(i, j, 22)));
            if (d < nearest) {
                second = nearest;
                nearest = d;
                cx = i;
                cy = j;
            } else {
                second = std::min(second, d);
            }
        }
    if (second - nearest < 0.06)
        return (0.2 + 0.15 * Noise(V3(p.x(), p.y(), 4.5) * 80)) * V3(0.6, 0.58, 0.55);
    const double grain = 0.6 + 0.4 * Noise(V3(p.x(), p.y(), 0.5) * 35) * (0.7 + 0.3 * Noise(V3(p.x(), p.y(), 1.5) * 110));
    return (0.35 + 0.55 * Lattice(cx, cy, 23)) * grain * V3(0.75, 0.72, 0.66);
}

// Gravel: pebbles of a few sizes and shades over coarse sand.
V3 Gravel(const V3& p)
{
    const double coarse = Noise(V3(p.x(), p.y(), 7.5) * 45), fine = Noise(V3(p.x(), p.y(), 9.5) * 140);
    const double stones = std::clamp(2.2 * (Noise(V3(p.x(), p.y(), 3.5) * 22) - 0.35), 0.0, 1.0);
    const V3 sand = (0.45 + 0.3 * fine) * V3(0.8, 0.7, 0.55);
    const V3 pebble = (0.25 + 0.6 * coarse) * V3(0.62, 0.6, 0.58);
    return stones * pebble + (1 - stones) * sand;
}

V3 Speckled(const V3& p, const V3& colour, double scale)
{
    const double v = 0.45 * Noise(p * scale + V3(3, 1, 4)) + 0.35 * Noise(p * 2.4 * scale + V3(1, 5, 9)) + 0.2 * Noise(p * 5 * scale);
    return (0.1 + 0.85 * std::clamp(0.5 + 2.5 * (v - 0.5), 0.0, 1.0)) * colour;
}

// Hexagonal tiles 0.15 across, each of a shade of its own with a faint grain and wear, in light
// joints: a floor that nearly repeats.
V3 Tiles(const V3& p)
{
    // Axial coordinates of the hexagon the place lies in, rounded through cube coordinates.
    const double size = 0.085, q = (std::sqrt(3.0) / 3 * p.x() - p.y() / 3) / size, r = (2.0 / 3 * p.y()) / size;
    double x = q, z = r, y = -x - z;
    double rx = std::round(x), ry = std::round(y), rz = std::round(z);
    const double dx = std::abs(rx - x), dy = std::abs(ry - y), dz = std::abs(rz - z);
    if (dx > dy && dx > dz)
        rx = -ry - rz;
    else if (dy > dz)
        ry = -rx - rz;
    else
        rz = -rx - ry;
    // How far from the hexagon's rim, as a share of its size.
    const double edge = std::max({std::abs(x - rx), std::abs(y - ry), std::abs(z - rz)});
    if (edge > 0.46)
        return V3(0.8, 0.78, 0.74);
    const long long i = static_cast<long long>(rx), j = static_cast<long long>(rz);
    const double grain = 0.85 + 0.15 * Noise(V3(p.x(), p.y(), 6.5) * 70), worn = 0.8 + 0.2 * Noise(V3(p.x(), p.y(), 2.5) * 3);
    return (0.2 + 0.5 * Lattice(i, j, 31) + 0.1 * (1 - edge)) * grain * worn * V3(0.55, 0.62, 0.72);
}

// A round body cut where it stands, a knob on its lid, a spout up and out of one side and a
// handle, a loop, on the other: genus 1.
namespace Kettle {
const V3 kBody(0, 0, 0.3), kKnob(0, 0, 0.66), kSpoutFrom(0.2, 0, 0.28), kSpoutTo(0.52, 0, 0.52), kHandle(-0.36, 0, 0.32);
const double kBodyRadius = 0.34, kKnobRadius = 0.06, kSpoutRadius = 0.045, kRing = 0.14, kTube = 0.035;

double Body(const V3& p)
{
    return std::min(Sphere(p, kBody, kBodyRadius), Sphere(p, kKnob, kKnobRadius));
}

double Distance(const V3& p)
{
    return std::min({Body(p), Capsule(p, kSpoutFrom, kSpoutTo, kSpoutRadius), Torus(p, kHandle, V3::UnitY(), kRing, kTube)});
}

int Part(const V3& p)
{
    const double body = Body(p), spout = Capsule(p, kSpoutFrom, kSpoutTo, kSpoutRadius);
    const double handle = Torus(p, kHandle, V3::UnitY(), kRing, kTube);
    return body <= spout && body <= handle ? 1 : spout <= handle ? 2 : 3;
}

V3 Paint(int part, const V3& p)
{
    return Speckled(p, part == 1 ? V3(0.35, 0.55, 0.85) : part == 2 ? V3(0.85, 0.5, 0.3) : V3(0.55, 0.8, 0.45), 9);
}
} // namespace Kettle

// A pebble: a lumpy flattened ball sunk a little into the floor.
namespace Pebble {
const V3 kCentre(0, 0, 0.06), kRadii(0.17, 0.12, 0.09);

double Distance(const V3& p)
{
    const V3 q = (p - kCentre).cwiseQuotient(kRadii);
    // The ellipsoid's distance, good near its surface, with lumps.
    const double k0 = q.norm(), k1 = (q.cwiseQuotient(kRadii)).norm();
    return k0 * (k0 - 1) / std::max(k1, 1e-9) + 0.012 * (Noise(p * 14 + V3(2, 7, 1)) - 0.5);
}

V3 Paint(int, const V3& p)
{
    return Speckled(p, V3(0.8, 0.72, 0.62), 30);
}
} // namespace Pebble

// A statue: a rounded body standing on the floor and a head above it, the sky open above.
namespace Statue {
const V3 kFoot(0, 0, 0), kShoulders(0, 0, 0.52), kHead(0, 0, 0.8);
const double kBodyRadius = 0.2, kHeadRadius = 0.14;

double Distance(const V3& p)
{
    return std::min(Capsule(p, kFoot, kShoulders, kBodyRadius), Sphere(p, kHead, kHeadRadius));
}

int Part(const V3& p)
{
    return Capsule(p, kFoot, kShoulders, kBodyRadius) <= Sphere(p, kHead, kHeadRadius) ? 1 : 2;
}

V3 Paint(int part, const V3& p)
{
    return Speckled(p, part == 1 ? V3(0.85, 0.55, 0.4) : V3(0.9, 0.85, 0.6), 11);
}
} // namespace Statue

// Points spread by area over the object's surface above the floor: places drawn at random in
// the ball that holds it, kept within a thin shell about the surface and moved onto it; `area`
// gets the area they cover.
std::vector<V3> SampleSurface(const Scene& scene, int wanted, double* area)
{
    std::mt19937 random(8);
    std::uniform_real_distribution<double> unit(-1, 1);
    const double shell = 0.002 * scene.diagonal;
    std::vector<V3> samples;
    long long drawn = 0;
    while (int(samples.size()) < wanted && drawn < 400000000LL) {
        V3 p = scene.centre + scene.bound * V3(unit(random), unit(random), unit(random));
        ++drawn;
        const double s = scene.distance(p);
        if (std::abs(s) >= shell)
            continue;
        for (int k = 0; k < 3; ++k)
            p -= scene.distance(p) * NormalAt(scene, p);
        if (p.z() > 0 && std::abs(scene.distance(p)) < 1e-7)
            samples.push_back(p);
    }
    *area = std::pow(2 * scene.bound, 3) * double(samples.size()) / drawn / (2 * shell);
    return samples;
}

Scene KettleScene()
{
    Scene scene{"kettle",
                V3(0, 0, 0.3),
                V3(0, 0, 0.33),
                0.62,
                std::sqrt(1.1 * 1.1 + 0.68 * 0.68 + 0.72 * 0.72),
                1,
                Kettle::Distance,
                Kettle::Part,
                Kettle::Paint,
                Flagstones,
                400,
                2.5,
                0.2,
                2.6,
                20 * M_PI / 180,
                55 * M_PI / 180};
    return scene;
}

Scene PebbleScene()
{
    Scene scene{"pebble",
                V3(0, 0, 0.06),
                Pebble::kCentre,
                0.2,
                std::sqrt(0.34 * 0.34 + 0.24 * 0.24 + 0.15 * 0.15),
                0,
                Pebble::Distance,
                [](const V3&) { return 1; },
                Pebble::Paint,
                Gravel,
                60,
                0.35,
                0,
                1.5,
                25 * M_PI / 180,
                60 * M_PI / 180};
    return scene;
}

Scene StatueScene()
{
    Scene scene{"statue",
                V3(0, 0, 0.45),
                V3(0, 0, 0.47),
                0.53,
                std::sqrt(0.4 * 0.4 + 0.4 * 0.4 + 0.94 * 0.94),
                0,
                Statue::Distance,
                Statue::Part,
                Statue::Paint,
                Tiles,
                30,
                0.25,
                0,
                2.4,
                30 * M_PI / 180,
                70 * M_PI / 180};
    return scene;
}

Scene SceneNamed(const QByteArray& name)
{
    return name == "kettle" ? KettleScene() : name == "statue" ? StatueScene() : PebbleScene();
}

// The walk's place n of `count` (fractional between places): once around, the elevation going
// between its lowest and highest twice, the distance between 0.85 and 1.15 of the walk's.
struct Place
{
    double azimuth, elevation, distance;
};

Place WalkAt(const Scene& scene, double n, int count)
{
    const double turn = 2 * M_PI * n / count, middle = 0.5 * (scene.walkLow + scene.walkHigh);
    return {turn + 0.4, middle + 0.5 * (scene.walkHigh - scene.walkLow) * std::sin(2 * turn + 0.7),
            scene.walkDistance * (1 + 0.15 * std::sin(3 * turn))};
}

// A hand-held camera at the walk's place: its aim, azimuth, elevation and distance off by a
// little, rolled by up to 6 degrees.
Camera HandHeld(const Scene& scene, const Place& place, int width, int height, std::mt19937& random)
{
    std::normal_distribution<double> jitter(0, 1);
    std::uniform_real_distribution<double> roll(-6 * M_PI / 180, 6 * M_PI / 180);
    const V3 aim = scene.target + 0.02 * scene.diagonal * V3(jitter(random), jitter(random), jitter(random));
    Camera camera = RayCaster::LookAt(aim, place.azimuth + 0.02 * jitter(random), place.elevation + 0.02 * jitter(random),
                                      place.distance * (1 + 0.03 * jitter(random)), width, height);
    camera.R = Eigen::AngleAxisd(roll(random), V3::UnitZ()).toRotationMatrix() * camera.R;
    return camera;
}

class LocalEnginesSunlitScene : public ::testing::TestWithParam<const char*>
{
};

} // namespace

// The kettle's distance function, its tracer and its samples agree: samples lie on the surface,
// rays meet the surface the samples cover with the normal towards the ray, the handle is a loop
// with a hole through it and the sun casts the kettle's shadow far over the floor.
TEST(LocalEnginesSunlitShapes, RaysMeetTheSurfaceTheSamplesCover)
{
    for (const Scene& scene : {KettleScene(), StatueScene(), PebbleScene()}) {
        SCOPED_TRACE(scene.name);
        double area = 0;
        const std::vector<V3> samples = SampleSurface(scene, 20000, &area);
        ASSERT_EQ(samples.size(), 20000u);
        EXPECT_GT(area, 0.1 * scene.diagonal * scene.diagonal);
        for (const V3& p : samples)
            ASSERT_LT((p - scene.centre).norm(), scene.bound);
        std::mt19937 random(2);
        std::uniform_real_distribution<double> unit(-1, 1);
        int met = 0;
        for (int k = 0; k < 2000; ++k) {
            const V3 eye = scene.centre + 3 * scene.bound * V3(unit(random), unit(random), 0.2 + std::abs(unit(random))).normalized();
            const V3 d = (scene.centre + 0.6 * scene.bound * V3(unit(random), unit(random), unit(random)) - eye).normalized();
            const Hit hit = Cast(scene, eye, d);
            if (hit.part <= 0)
                continue;
            ++met;
            ASSERT_LT(std::abs(scene.distance(eye + hit.t * d)), 1e-5) << k;
            ASSERT_LT(hit.normal.dot(d), 0) << k;
        }
        EXPECT_GT(met, 300);
    }
    const Scene kettle = KettleScene();
    // Through the handle's hole to the floor beyond, and onto the handle beside it.
    const V3 hole = Kettle::kHandle + V3(-0.06, 0, 0);
    EXPECT_EQ(Cast(kettle, hole + V3(0, 2, 0), V3(0, -1, 0)).part, -1);
    EXPECT_EQ(Cast(kettle, hole + V3(0, 2, 0.12), V3(0, -1, 0)).part, 3);
    // The body's shadow lies a body's height and more away from it, away from the sun.
    const V3 away = V3(-kSun.x(), -kSun.y(), 0).normalized();
    const V3 shadowed = V3(0, 0, 0) + 0.9 * away;
    EXPECT_GE(Cast(kettle, shadowed + 1e-6 * V3::UnitZ(), kSun).part, 1);
}

// The floor's tilt is judged on the floor wherever the alignment puts its height: a level floor
// written 0.8 % of the diagonal above the scene's (its rim dipping through z = 0), or turned by 5
// degrees, or with the cameras below it.
TEST(LocalEnginesSunlitShapes, TheFloorIsJudgedAtItsOwnHeight)
{
    // A ball on a floor four diagonals wide.
    const SceneMeasures::Object object{[](const V3& p) { return std::abs((p - V3(0, 0, 0.3)).norm() - 0.3); },
                                       [](const V3&) { return true; }, 1.0, 1.0};
    struct Case
    {
        const char* what;
        double height, turn; // of the floor as written: above z = 0, degrees about x
        double cameras;      // their height above the floor
        double tilt;
        bool above;
    } cases[] = {{"level, 0.8 % up", 0.008, 0, 2, 0, true},
                 {"turned by 5 degrees", 0.008, 5, 2, 5, true},
                 {"level at z = 0, the cameras under it", 0, 0, -1, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EngineRun::TexturedMesh floor;
        const int n = 41;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                floor.vertices.emplace_back(-2 + 4.0 * i / (n - 1), -2 + 4.0 * j / (n - 1), c.height);
        for (int i = 0; i + 1 < n; ++i)
            for (int j = 0; j + 1 < n; ++j) {
                const int a = i * n + j;
                floor.triangles.push_back({a, a + n, a + 1});
                floor.triangles.push_back({a + 1, a + n, a + n + 1});
            }
        // The rim along x = 2 curls down through z = 0.
        for (int j = 0; j < n; ++j)
            floor.vertices.emplace_back(2.01, -2 + 4.0 * j / (n - 1), c.height - 0.02);
        for (int j = 0; j + 1 < n; ++j) {
            const int a = (n - 1) * n + j, b = n * n + j;
            floor.triangles.push_back({a, b, a + 1});
            floor.triangles.push_back({a + 1, b, b + 1});
        }
        const Eigen::Matrix3d turn = Eigen::AngleAxisd(c.turn * M_PI / 180, V3::UnitX()).toRotationMatrix();
        for (V3& v : floor.vertices)
            v = turn * v;
        Eigen::Matrix4d align = Eigen::Matrix4d::Identity();
        align.block<3, 3>(0, 0) = turn.transpose();
        const QMap<QString, V3> centres{{"a", turn * V3(1, 0, c.height + c.cameras)}, {"b", turn * V3(-1, 1, c.height + c.cameras)}};
        const SceneMeasures::FloorLevel level = SceneMeasures::FloorOf(object, floor, align, centres);
        EXPECT_NEAR(level.tilt, c.tilt, 0.05);
        EXPECT_EQ(level.camerasAbove, c.above);
    }
}

// Goals: at Best 95 % of the object's area that three photos see within 1 % of its diagonal of
// the mesh, no worse than Draft, and 24 dB over the object in two held-out views; at both, no
// place of the mesh more than 5 % of the diagonal from the true surface over more than 0.5 % of
// the object's area, the object's genus, and the floor as it comes out level with the cameras
// above it.
TEST_P(LocalEnginesSunlitScene, BestIsCloseAndAddsNothingThatIsNotThere)
{
    EngineRun::PrepareRealRun("4");
    if (!QFileInfo(QStringLiteral("/usr/bin/colmap")).isExecutable())
        MW_SKIP_WITHOUT_JUDGE("/usr/bin/colmap");
    Scene scene = SceneNamed(GetParam());
    const std::vector<V3> samples = SampleSurface(scene, 60000, &scene.area);
    bool given = false;
    const int seed = qEnvironmentVariableIntValue("MW_SCENE_SEED", &given);
    std::mt19937 random(given ? seed : 31);
    std::cout << "[ measured ] " << scene.name << ", seed " << (given ? seed : 31) << "\n";
    auto shade = [&](const V3& eye, const V3& d, bool& seen) { return Shade(scene, eye, d, seen); };
    const int width = 640, height = 480, count = 30;

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDir run(folder.path());
    RayCaster::Walk walk(run);
    for (int k = 0; k < count; ++k)
        ASSERT_TRUE(walk.Take(HandHeld(scene, WalkAt(scene, k, count), width, height, random), shade));
    const QStringList& views = walk.views;
    const QMap<QString, V3>& truthOf = walk.truthOf;
    const std::vector<Camera>& cameras = walk.cameras;
    std::vector<HeldOut> held;
    for (const double between : {4.5, 19.5}) {
        const Place place = WalkAt(scene, between, count);
        held.push_back({RayCaster::LookAt(scene.target, place.azimuth, place.elevation, place.distance, width, height), QImage(), {}});
        held.back().photo = RayCaster::Photograph(held.back().camera, shade, &held.back().object);
    }

    const SceneMeasures::Object object{[&scene](const V3& p) { return std::abs(scene.distance(p)); },
                                       [&scene](const V3& p) { return p.z() > 0.03 * scene.diagonal; },
                                       scene.diagonal,
                                       scene.area,
                                       [&scene](const V3& p) { return p.z() > 0 && scene.distance(p) < 0; },
                                       scene.genus};
    auto reach = [&](const V3& eye, const V3& d) { return Cast(scene, eye, d).t; };
    SceneMeasures::CalibrateAndJudge(
        run, views, truthOf, count - 2, samples, cameras, reach, scene.name, object, held, scene.target);
}

INSTANTIATE_TEST_SUITE_P(Scenes, LocalEnginesSunlitScene, ::testing::Values("statue", "pebble", "kettle"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
