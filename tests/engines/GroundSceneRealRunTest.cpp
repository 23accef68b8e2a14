// Local reconstruction of an object standing on a textured ground that fills every view, lit
// by a low sun with shadows: photos from the test's own ray caster, calibrated by the real
// structure-from-motion program, meshed and textured by the engines at Best.

#include "tests/OutsideJudge.h"
#include "tests/engines/EngineRun.h"
#include "tests/engines/RayCaster.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <array>
#include <cmath>
#include <iostream>
#include <random>
#include <vector>


namespace {

using EngineRun::ReadAll;
using EngineRun::RunProgram;

using RayCaster::Camera;
using RayCaster::Noise;
using RayCaster::ShareWithin;
using V3 = Eigen::Vector3d;

// The object: a block on the ground, a narrow neck on it and a round head on the neck.
const V3 kBlockCentre(0, 0, 0.2);
const V3 kBlockHalf(0.35, 0.3, 0.2);
const double kNeckRadius = 0.12, kNeckLow = 0.4, kNeckHigh = 0.78;
const V3 kHeadCentre(0.04, 0, 1.0);
const double kHeadRadius = 0.3;
// The longest side of the object's bounding box.
const double kObjectSize = kHeadCentre.z() + kHeadRadius;
const V3 kTarget(0, 0, 0.55);
const V3 kSun = V3(-0.5, -0.35, 0.8).normalized();

enum Surface { kNone, kGround, kBlock, kNeck, kHead };

struct Hit
{
    double t = INFINITY;
    Surface surface = kNone;
    V3 normal = V3::Zero();
};

void HitBlock(const V3& o, const V3& d, Hit& hit)
{
    double near = -INFINITY, far = INFINITY;
    int axis = 0;
    for (int k = 0; k < 3; ++k) {
        const double lo = (kBlockCentre[k] - kBlockHalf[k] - o[k]) / d[k];
        const double hi = (kBlockCentre[k] + kBlockHalf[k] - o[k]) / d[k];
        if (std::min(lo, hi) > near) {
            near = std::min(lo, hi);
            axis = k;
        }
        far = std::min(far, std::max(lo, hi));
    }
    if (near <= far && near > 1e-9 && near < hit.t) {
        hit.t = near;
        hit.surface = kBlock;
        hit.normal = V3::Zero();
        hit.normal[axis] = d[axis] > 0 ? -1 : 1;
    }
}

void HitNeck(const V3& o, const V3& d, Hit& hit)
{
    const double a = d.x() * d.x() + d.y() * d.y();
    const double b = o.x() * d.x() + o.y() * d.y();
    const double c = o.x() * o.x() + o.y() * o.y() - kNeckRadius * kNeckRadius;
    const double disc = b * b - a * c;
    if (a < 1e-12 || disc <= 0)
        return;
    for (double t : {(-b - std::sqrt(disc)) / a, (-b + std::sqrt(disc)) / a}) {
        const double z = o.z() + t * d.z();
        if (t > 1e-9 && t < hit.t && z >= kNeckLow && z <= kNeckHigh) {
            hit.t = t;
            hit.surface = kNeck;
            hit.normal = V3(o.x() + t * d.x(), o.y() + t * d.y(), 0).normalized();
            return;
        }
    }
}

void HitHead(const V3& o, const V3& d, Hit& hit)
{
    const V3 oc = o - kHeadCentre;
    const double b = oc.dot(d), disc = b * b - (oc.squaredNorm() - kHeadRadius * kHeadRadius);
    if (disc <= 0)
        return;
    const double t = -b - std::sqrt(disc);
    if (t > 1e-9 && t < hit.t) {
        hit.t = t;
        hit.surface = kHead;
        hit.normal = (oc + t * d) / kHeadRadius;
    }
}

Hit Cast(const V3& o, const V3& d)
{
    Hit hit;
    if (d.z() < 0 && o.z() > 0) {
        hit.t = -o.z() / d.z();
        hit.surface = kGround;
        hit.normal = V3::UnitZ();
    }
    HitBlock(o, d, hit);
    HitNeck(o, d, hit);
    HitHead(o, d, hit);
    return hit;
}

// The colour of the surface at p before light, in [0, 1].
V3 Albedo(Surface surface, const V3& p)
{
    if (surface == kGround) {
        const V3 q(p.x(), p.y(), 0.5);
        const double v = 0.45 * Noise(q * 3) + 0.35 * Noise(q * 9 + V3(7, 3, 0)) + 0.2 * Noise(q * 24 + V3(1, 9, 0));
        return (0.15 + 0.8 * v) * V3(0.75, 0.9, 0.7);
    }
    const double v = 0.45 * Noise(p * 7 + V3(5, 5, 5)) + 0.35 * Noise(p * 17 + V3(2, 8, 1)) + 0.2 * Noise(p * 38);
    return (0.15 + 0.8 * v) * (surface == kHead ? V3(1.0, 0.8, 0.65) : V3(0.7, 0.8, 1.0));
}

Camera LookAtTarget(double azimuth, double elevation, double distance, int width, int height)
{
    return RayCaster::LookAt(kTarget, azimuth, elevation, distance, width, height);
}

// The photo the camera takes (sky above the horizon) and, per pixel, whether its centre sees
// the object.
QImage RenderPhoto(const Camera& camera, std::vector<char>* object)
{
    return RayCaster::Photograph(
        camera,
        [](const V3& eye, const V3& d, bool& seen) {
            const Hit hit = Cast(eye, d);
            seen = hit.surface > kGround;
            if (hit.surface == kNone)
                return V3(0.6, 0.75, 0.95);
            const V3 p = eye + hit.t * d;
            const double facing = hit.normal.dot(kSun);
            const bool lit = facing > 0 && Cast(p + 1e-6 * hit.normal, kSun).surface == kNone;
            return V3(Albedo(hit.surface, p) * (0.3 + (lit ? 0.75 * facing : 0.0)));
        },
        object);
}

// Points spread evenly by area over the object's visible surface (not on the ground, not
// inside another part).
std::vector<V3> SampleObjectSurface(int perUnitArea)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<V3> points;
    auto keep = [&](const V3& p, Surface on) {
        if (p.z() < 1e-6)
            return;
        const bool inBlock = ((p - kBlockCentre).cwiseAbs() - kBlockHalf).maxCoeff() < -1e-9;
        const bool inNeck = std::hypot(p.x(), p.y()) < kNeckRadius - 1e-9 && p.z() > kNeckLow && p.z() < kNeckHigh;
        const bool inHead = (p - kHeadCentre).norm() < kHeadRadius - 1e-9;
        if ((on != kBlock && inBlock) || (on != kNeck && inNeck) || (on != kHead && inHead))
            return;
        points.push_back(p);
    };
    for (int axis = 0; axis < 3; ++axis)
        for (int side : {-1, 1}) {
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            const double area = 4 * kBlockHalf[u] * kBlockHalf[v];
            for (int i = 0; i < area * perUnitArea; ++i) {
                V3 p = kBlockCentre;
                p[axis] += side * kBlockHalf[axis];
                p[u] += (2 * unit(random) - 1) * kBlockHalf[u];
                p[v] += (2 * unit(random) - 1) * kBlockHalf[v];
                keep(p, kBlock);
            }
        }
    const double neckArea = 2 * M_PI * kNeckRadius * (kNeckHigh - kNeckLow);
    for (int i = 0; i < neckArea * perUnitArea; ++i) {
        const double a = 2 * M_PI * unit(random);
        keep(V3(kNeckRadius * std::cos(a), kNeckRadius * std::sin(a), kNeckLow + (kNeckHigh - kNeckLow) * unit(random)), kNeck);
    }
    const double headArea = 4 * M_PI * kHeadRadius * kHeadRadius;
    for (int i = 0; i < headArea * perUnitArea; ++i) {
        const double z = 2 * unit(random) - 1, a = 2 * M_PI * unit(random), r = std::sqrt(1 - z * z);
        keep(kHeadCentre + kHeadRadius * V3(r * std::cos(a), r * std::sin(a), z), kHead);
    }
    return points;
}

} // namespace

// Goals: 95 % of the object's area within 1 % of its size of the mesh, 22 dB over the object
// in the held-out views, and no failure because the ground runs past the views' edges. The
// calibration is the same on every run; with it 97.2 % of the object's area lies within 1 % of
// its size (block 97.4 %, neck 94.6 %, head 97.6 %), held-out views 34.2 and 34.5 dB (about 25 s).
TEST(LocalEnginesGroundScene, AnObjectStandingOnItsGroundIsReconstructedCloseAndTexturedAtBest)
{
    EngineRun::PrepareRealRun("4");
    if (!QFileInfo(QStringLiteral("/usr/bin/colmap")).isExecutable())
        MW_SKIP_WITHOUT_JUDGE("/usr/bin/colmap");

    // 24 views on two rings looking down at the object, 2 held out between them.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDir run(folder.path());
    std::vector<Camera> cameras;
    QStringList views;
    for (int k = 0; k < 24; ++k) {
        const bool upper = k % 2;
        cameras.push_back(LookAtTarget(2 * M_PI * (k / 2 + (upper ? 0.5 : 0.0)) / 12, upper ? 0.85 : 0.5, upper ? 3.0 : 3.2, 320, 240));
        views << run.filePath(QStringLiteral("view_%1.jpg").arg(k, 2, 10, QLatin1Char('0')));
        ASSERT_TRUE(RenderPhoto(cameras.back(), nullptr).save(views.last(), "JPG", 92));
    }
    struct Held
    {
        Camera camera;
        QImage photo;
        std::vector<char> object;
    };
    std::vector<Held> held;
    for (double azimuth : {0.3, 3.5}) {
        held.push_back({LookAtTarget(azimuth, 0.68, 3.1, 320, 240), QImage(), {}});
        held.back().photo = RenderPhoto(held.back().camera, &held.back().object);
    }

    const QString bin = QStringLiteral(MW_BINARY_DIR "/bin");
    QByteArray output;
    ASSERT_EQ(EngineRun::Calibrate(run, views, bin, &output), 0) << output.toStdString();

    // The similarity that takes the calibrated camera centres to the true ones.
    QMap<QString, V3> truthOf;
    for (int k = 0; k < views.size(); ++k)
        truthOf[QFileInfo(views[k]).fileName()] = cameras[k].eye;
    int placed = 0;
    const Eigen::Matrix4d align = EngineRun::AlignToTruth(run, truthOf, &placed);
    ASSERT_EQ(placed, 24);

    // Best.
    ASSERT_EQ(EngineRun::Reconstruct(run, 8, bin, &output), 0) << output.toStdString();

    const EngineRun::TexturedMesh mesh = EngineRun::ReadTexturedMesh(run.filePath("temp/tex.obj"), align);
    const std::vector<V3>& vertices = mesh.vertices;
    const std::vector<Eigen::Vector2d>& uvs = mesh.uvs;
    const std::vector<std::array<int, 3>>& triangles = mesh.triangles;
    const QImage texture(run.filePath("temp/tex_0.jpg"));
    ASSERT_FALSE(texture.isNull());
    ASSERT_GT(triangles.size(), 1000u);
    ASSERT_EQ(uvs.size(), vertices.size());
    for (const auto& f : triangles)
        for (int v : f)
            ASSERT_TRUE(v >= 0 && v < int(vertices.size()));

    const std::vector<V3> samples = SampleObjectSurface(20000);
    ASSERT_GT(samples.size(), 20000u);
    const double share = ShareWithin(samples, vertices, triangles, 0.01 * kObjectSize);
    EXPECT_GE(share, 0.95) << "of the object's area within 1 % of its size";
    std::cout << "[ measured ] object area within 1 %: " << 100 * share << " %, within 2 %: "
              << 100 * ShareWithin(samples, vertices, triangles, 0.02 * kObjectSize) << " %\n";
    {
        std::vector<V3> part[3];
        for (const V3& p : samples)
            part[p.z() <= kNeckLow + 1e-9 ? 0 : (p - kHeadCentre).norm() <= kHeadRadius + 1e-9 ? 2 : 1].push_back(p);
        std::cout << "[ measured ] within 1 %: block " << 100 * ShareWithin(part[0], vertices, triangles, 0.01 * kObjectSize)
                  << " %, neck " << 100 * ShareWithin(part[1], vertices, triangles, 0.01 * kObjectSize) << " %, head "
                  << 100 * ShareWithin(part[2], vertices, triangles, 0.01 * kObjectSize) << " %\n";
    }

    // Seen from the held-out poses, the textured surface matches the photos over the object.
    for (std::size_t h = 0; h < held.size(); ++h) {
        SCOPED_TRACE(h);
        const Camera& camera = held[h].camera;
        std::vector<double> depth;
        const QImage seen = RayCaster::RenderTextured(vertices, uvs, triangles, texture, camera, &depth);
        double squared = 0, spillSquared = 0;
        int pixels = 0, spill = 0;
        for (int y = 0; y < seen.height(); ++y)
            for (int x = 0; x < seen.width(); ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * seen.width() + x;
                if (!held[h].object[i]) {
                    // The mesh reaching past the object's outline: standing above the ground in
                    // front of what the photo shows there.
                    const V3 d = (camera.R.transpose() * V3(x + 0.5 - camera.width / 2.0, y + 0.5 - camera.height / 2.0,
                                                            camera.focal))
                                     .normalized();
                    const double along = camera.R.row(2).dot(d), t = depth[i] / along;
                    if (std::isfinite(t) && t < Cast(camera.eye, d).t - 0.01 * kObjectSize
                        && (camera.eye + t * d).z() > 0.01 * kObjectSize) {
                        ++spill;
                        for (int k = 0; k < 3; ++k)
                            spillSquared += std::pow(double(held[h].photo.scanLine(y)[x * 3 + k]) - seen.constScanLine(y)[x * 3 + k], 2);
                    }
                    continue;
                }
                ++pixels;
                for (int k = 0; k < 3; ++k)
                    squared += std::pow(double(held[h].photo.scanLine(y)[x * 3 + k]) - seen.constScanLine(y)[x * 3 + k], 2);
            }
        ASSERT_GT(pixels, 3000);
        const double psnr = 10 * std::log10(255.0 * 255.0 / (squared / (3.0 * pixels)));
        EXPECT_GE(psnr, 22.0) << "over the object's " << pixels << " pixels";
        std::cout << "[ measured ] held-out view " << h << ": " << psnr << " dB over " << pixels << " object pixels, "
                  << spill << " pixel(s) past its outline holding " << 100 * spillSquared / (squared + spillSquared)
                  << " % of the squared error, "
                  << 10 * std::log10(255.0 * 255.0 / ((squared + spillSquared) / (3.0 * (pixels + spill)))) << " dB with them\n";
    }
}
