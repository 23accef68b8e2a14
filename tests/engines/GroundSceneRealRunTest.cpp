// Local reconstruction of an object standing on a textured ground that fills every view, lit
// by a low sun with shadows: photos from the test's own ray caster, calibrated by the real
// structure-from-motion program, meshed and textured by the engines at Best.

#include "enginelink/ReconstructTransaction.h"
#include "app/libcreatespace/localreconstruct.h"
#include "tests/OutsideJudge.h"
#include "tests/engines/EngineRun.h"
#include "tests/engines/TriangleRaster.h"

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
#include <cstdint>
#include <iostream>
#include <map>
#include <random>
#include <thread>
#include <unordered_map>
#include <vector>

namespace LR = Quarvel::Veskaro::Create::LocalReconstruct;

namespace {

using EngineRun::ReadAll;
using EngineRun::RunProgram;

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

// Smooth value noise on an integer lattice, in [0, 1].
double Lattice(long long x, long long y, long long z)
{
    std::uint64_t h = static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(y) * 0xC2B2AE3D27D4EB4Full
                      ^ static_cast<std::uint64_t>(z) * 0x165667B19E3779F9ull;
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    return static_cast<double>(h >> 11) / 9007199254740992.0;
}

double Noise(const V3& p)
{
    const V3 f0 = p.array().floor();
    V3 f = p - f0;
    f = f.array() * f.array() * (3 - 2 * f.array());
    const long long ix = static_cast<long long>(f0.x()), iy = static_cast<long long>(f0.y()), iz = static_cast<long long>(f0.z());
    double out = 0;
    for (int dx = 0; dx < 2; ++dx)
        for (int dy = 0; dy < 2; ++dy)
            for (int dz = 0; dz < 2; ++dz)
                out += (dx ? f.x() : 1 - f.x()) * (dy ? f.y() : 1 - f.y()) * (dz ? f.z() : 1 - f.z())
                       * Lattice(ix + dx, iy + dy, iz + dz);
    return out;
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

struct Camera
{
    V3 eye;
    Eigen::Matrix3d R; // rows: right, down, forward
    double focal;
    int width, height;
};

Camera LookAtTarget(double azimuth, double elevation, double distance, int width, int height)
{
    Camera camera;
    camera.eye = kTarget + distance * V3(std::cos(azimuth) * std::cos(elevation), std::sin(azimuth) * std::cos(elevation),
                                         std::sin(elevation));
    const V3 forward = (kTarget - camera.eye).normalized();
    const V3 right = forward.cross(V3::UnitZ()).normalized();
    camera.R.row(0) = right;
    camera.R.row(1) = forward.cross(right);
    camera.R.row(2) = forward;
    camera.focal = 0.9 * std::max(width, height);
    camera.width = width;
    camera.height = height;
    return camera;
}

// The photo the camera takes (3 x 3 samples a pixel, sky above the horizon) and, per pixel,
// whether its centre sees the object.
QImage RenderPhoto(const Camera& camera, std::vector<char>* object)
{
    QImage image(camera.width, camera.height, QImage::Format_RGB888);
    if (object)
        object->assign(static_cast<std::size_t>(camera.width) * camera.height, 0);
    auto rows = [&](int first, int step) {
        for (int y = first; y < camera.height; y += step)
            for (int x = 0; x < camera.width; ++x) {
                V3 sum = V3::Zero();
                for (int sy = 0; sy < 3; ++sy)
                    for (int sx = 0; sx < 3; ++sx) {
                        const V3 ray(x + (sx + 0.5) / 3 - camera.width / 2.0, y + (sy + 0.5) / 3 - camera.height / 2.0,
                                     camera.focal);
                        const V3 d = (camera.R.transpose() * ray).normalized();
                        const Hit hit = Cast(camera.eye, d);
                        if (object && sx == 1 && sy == 1)
                            (*object)[static_cast<std::size_t>(y) * camera.width + x] = hit.surface > kGround;
                        if (hit.surface == kNone) {
                            sum += V3(0.6, 0.75, 0.95);
                            continue;
                        }
                        const V3 p = camera.eye + hit.t * d;
                        const double facing = hit.normal.dot(kSun);
                        const bool lit = facing > 0 && Cast(p + 1e-6 * hit.normal, kSun).surface == kNone;
                        sum += Albedo(hit.surface, p) * (0.3 + (lit ? 0.75 * facing : 0.0));
                    }
                sum /= 9;
                for (int k = 0; k < 3; ++k)
                    image.scanLine(y)[x * 3 + k] = static_cast<uchar>(std::clamp(std::lround(255 * sum[k]), 0L, 255L));
            }
    };
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k)
        threads.emplace_back(rows, k, 4);
    for (std::thread& thread : threads)
        thread.join();
    return image;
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

// The point of triangle abc nearest p.
V3 NearestOnTriangle(const V3& p, const V3& a, const V3& b, const V3& c)
{
    const V3 ab = b - a, ac = c - a, ap = p - a;
    const double d1 = ab.dot(ap), d2 = ac.dot(ap);
    if (d1 <= 0 && d2 <= 0)
        return a;
    const V3 bp = p - b;
    const double d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0 && d4 <= d3)
        return b;
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return a + d1 / (d1 - d3) * ab;
    const V3 cp = p - c;
    const double d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0 && d5 <= d6)
        return c;
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return a + d2 / (d2 - d6) * ac;
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0)
        return b + (d4 - d3) / ((d4 - d3) + (d5 - d6)) * (c - b);
    const double denom = 1 / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

// The share of the points within reach of the mesh.
double ShareWithin(const std::vector<V3>& points, const std::vector<V3>& vertices, const std::vector<std::array<int, 3>>& triangles,
                   double reach)
{
    // Triangles near the object, in cells of the reach's size.
    const V3 low = V3(-kBlockHalf.x(), -kBlockHalf.y(), 0).cwiseMin(kHeadCentre - V3::Constant(kHeadRadius)) - V3::Constant(2 * reach);
    const V3 high = kBlockHalf.cwiseMax(kHeadCentre + V3::Constant(kHeadRadius)) + V3::Constant(2 * reach);
    auto cell = [&](const V3& p) {
        const Eigen::Vector3i c = ((p - low) / reach).array().floor().cast<int>();
        return c;
    };
    auto key = [](const Eigen::Vector3i& c) {
        return (static_cast<long long>(c.x()) * 4096 + c.y()) * 4096 + c.z();
    };
    std::unordered_map<long long, std::vector<int>> cells;
    for (int f = 0; f < int(triangles.size()); ++f) {
        const V3 a = vertices[triangles[f][0]], b = vertices[triangles[f][1]], c = vertices[triangles[f][2]];
        const V3 lo = a.cwiseMin(b).cwiseMin(c).cwiseMax(low), hi = a.cwiseMax(b).cwiseMax(c).cwiseMin(high);
        if ((lo.array() > hi.array()).any())
            continue;
        const Eigen::Vector3i from = cell(lo), to = cell(hi);
        for (int x = from.x(); x <= to.x(); ++x)
            for (int y = from.y(); y <= to.y(); ++y)
                for (int z = from.z(); z <= to.z(); ++z)
                    cells[key({x, y, z})].push_back(f);
    }
    int within = 0;
    for (const V3& p : points) {
        const Eigen::Vector3i c = cell(p);
        bool near = false;
        for (int x = c.x() - 1; x <= c.x() + 1 && !near; ++x)
            for (int y = c.y() - 1; y <= c.y() + 1 && !near; ++y)
                for (int z = c.z() - 1; z <= c.z() + 1 && !near; ++z) {
                    const auto found = cells.find(key({x, y, z}));
                    if (found == cells.end())
                        continue;
                    for (int f : found->second) {
                        const auto& t = triangles[f];
                        if ((NearestOnTriangle(p, vertices[t[0]], vertices[t[1]], vertices[t[2]]) - p).norm() <= reach) {
                            near = true;
                            break;
                        }
                    }
                }
        within += near;
    }
    return points.empty() ? 0 : double(within) / points.size();
}

// The textured mesh as the camera sees it; black where there is none.
QImage RenderTextured(const std::vector<V3>& vertices, const std::vector<Eigen::Vector2d>& uvs,
                      const std::vector<std::array<int, 3>>& triangles, const QImage& texture, const Camera& camera)
{
    QImage image(camera.width, camera.height, QImage::Format_RGB888);
    image.fill(Qt::black);
    std::vector<double> depth(static_cast<std::size_t>(camera.width) * camera.height, INFINITY);
    for (const auto& f : triangles) {
        double px[3], py[3], z[3];
        bool front = true;
        for (int k = 0; k < 3; ++k) {
            const V3 c = camera.R * (vertices[f[k]] - camera.eye);
            front = front && c.z() > 1e-6;
            px[k] = camera.focal * c.x() / c.z() + camera.width / 2.0;
            py[k] = camera.focal * c.y() / c.z() + camera.height / 2.0;
            z[k] = c.z();
        }
        if (!front)
            continue;
        TriangleRaster::Draw(px, py, z, camera.width, camera.height, [&](int x, int y, double at, const double (&w)[3]) {
            double& d = depth[static_cast<std::size_t>(y) * camera.width + x];
            if (at >= d)
                return;
            d = at;
            Eigen::Vector2d uv = Eigen::Vector2d::Zero();
            for (int k = 0; k < 3; ++k)
                uv += w[k] * uvs[f[k]];
            const int tx = std::clamp(int(uv.x() * texture.width()), 0, texture.width() - 1);
            const int ty = std::clamp(int((1 - uv.y()) * texture.height()), 0, texture.height() - 1);
            image.setPixelColor(x, y, texture.pixelColor(tx, ty));
        });
    }
    return image;
}

} // namespace

// Goals: 95 % of the object's area within 1 % of its size of the mesh, 22 dB over the object
// in the held-out views, and no failure because the ground runs past the views' edges.
// FAULT (known, issue 75): Best does not reach the goals here. Measured in three runs (about
// 30 s each, each gave a surface): 93.0-94.7 % of the object's area within 1 % of its size
// (block 97.6-97.7 %, neck 92.1-94.7 %, head 86.6-90.7 %; 98.4-98.7 % within 2 %), held-out
// views 25.3-31.1 dB. What the head misses lies under it, where few points were fused (the
// views graze it from above) and the Poisson surface bridges to the neck inside the ball, and
// at its sides, which touch the planes of the block's faces and are snapped onto them by the
// planar step (it costs the head 4-7 points: 89-95 % without it).
TEST(LocalEnginesGroundScene, DISABLED_AnObjectStandingOnItsGroundIsReconstructedCloseAndTexturedAtBest)
{
    static int argc = 1;
    static char name[] = "localengines_groundscene";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    qunsetenv("VESKARO_COLMAP");
    if (qEnvironmentVariableIsEmpty("OMP_NUM_THREADS"))
        qputenv("OMP_NUM_THREADS", "4");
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
    QMap<QString, QString> photoOf;
    for (const QByteArray& line : ReadAll(run.filePath("Set.sparse/photos.txt")).split('\n'))
        if (line.contains('\t'))
            photoOf[QString::fromUtf8(line.split('\t')[0])] = QFileInfo(QString::fromUtf8(line.split('\t')[1])).fileName();
    std::vector<V3> found, truth;
    for (const QByteArray& line : ReadAll(run.filePath("Set.sparse/images.txt")).split('\n')) {
        const QList<QByteArray> w = line.split(' ');
        if (line.startsWith('#') || w.size() != 10 || !truthOf.contains(photoOf.value(QString::fromUtf8(w[9]))))
            continue;
        const Eigen::Quaterniond q(w[1].toDouble(), w[2].toDouble(), w[3].toDouble(), w[4].toDouble());
        const V3 t(w[5].toDouble(), w[6].toDouble(), w[7].toDouble());
        found.push_back(-(q.normalized().toRotationMatrix().transpose() * t));
        truth.push_back(truthOf.value(photoOf.value(QString::fromUtf8(w[9]))));
    }
    ASSERT_EQ(found.size(), 24u);
    Eigen::Matrix3Xd from(3, found.size()), to(3, found.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        from.col(static_cast<Eigen::Index>(i)) = found[i];
        to.col(static_cast<Eigen::Index>(i)) = truth[i];
    }
    const Eigen::Matrix4d align = Eigen::umeyama(from, to, true);

    // Best.
    QDir(run.filePath("temp")).removeRecursively();
    run.mkdir("temp");
    QFile transaction(run.filePath("Set.zvt"));
    ASSERT_TRUE(transaction.open(QIODevice::WriteOnly | QIODevice::Truncate));
    transaction.write(LocalEngines::TransactionDocument(QStringLiteral("Set"), 8, LR::OUTPUT_OBJ_FILE_NAME).toUtf8());
    transaction.close();
    ASSERT_EQ(RunProgram(bin + "/plintra/Mesh-bin/zvEngine.exe",
                         {"--temp", run.filePath("temp"), "--bin", bin + "/plintra/Mesh-bin", run.filePath("Set.zvt")}, &output),
              0)
        << output.toStdString();

    std::vector<V3> vertices;
    std::vector<Eigen::Vector2d> uvs;
    std::vector<std::array<int, 3>> triangles;
    for (const QByteArray& line : ReadAll(run.filePath("temp/tex.obj")).split('\n')) {
        const QList<QByteArray> w = line.simplified().split(' ');
        if (w.size() >= 3 && w[0] == "vt")
            uvs.emplace_back(w[1].toDouble(), w[2].toDouble());
        if (w.size() >= 4 && w[0] == "v")
            vertices.push_back((align * Eigen::Vector4d(w[1].toDouble(), w[2].toDouble(), w[3].toDouble(), 1)).head<3>());
        if (w.size() >= 4 && w[0] == "f")
            triangles.push_back({w[1].split('/')[0].toInt() - 1, w[2].split('/')[0].toInt() - 1, w[3].split('/')[0].toInt() - 1});
    }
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
        const QImage seen = RenderTextured(vertices, uvs, triangles, texture, held[h].camera);
        double squared = 0;
        int pixels = 0;
        for (int y = 0; y < seen.height(); ++y)
            for (int x = 0; x < seen.width(); ++x) {
                if (!held[h].object[static_cast<std::size_t>(y) * seen.width() + x])
                    continue;
                ++pixels;
                for (int k = 0; k < 3; ++k)
                    squared += std::pow(double(held[h].photo.scanLine(y)[x * 3 + k]) - seen.constScanLine(y)[x * 3 + k], 2);
            }
        ASSERT_GT(pixels, 3000);
        const double psnr = 10 * std::log10(255.0 * 255.0 / (squared / (3.0 * pixels)));
        EXPECT_GE(psnr, 22.0) << "over the object's " << pixels << " pixels";
        std::cout << "[ measured ] held-out view " << h << ": " << psnr << " dB over " << pixels << " object pixels\n";
    }
}
