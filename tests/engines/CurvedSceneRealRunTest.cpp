// A sphere, an upright capped cylinder and a box, each with its own texture before a plain
// background: photos from the test's own ray caster, calibrated by the real structure-from-motion
// program and meshed at Best. The curved surfaces must come out curved and the flat faces flat.

#include "engines/SurfaceTopology.h"
#include "tests/OutsideJudge.h"
#include "tests/engines/BoxShape.h"
#include "tests/engines/EngineRun.h"
#include "tests/engines/RayCaster.h"
#include "tests/engines/SceneMeasures.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <iostream>
#include <random>
#include <vector>


namespace {

using RayCaster::Camera;
using RayCaster::Noise;
using V3 = Eigen::Vector3d;

const V3 kSphereCentre(0, 0, 0);
const double kSphereRadius = 0.45;
const V3 kCylinderBase(1.15, 0.1, -0.45); // the centre of its lower cap; its axis is z
const double kCylinderRadius = 0.35, kCylinderHeight = 0.9;
const V3 kBoxCentre(0.5, 1.05, -0.1);
const double kBoxHalf = 0.35;
const V3 kTarget(0.55, 0.45, 0);
// The longest side of the scene's bounding box.
const double kSceneSize = kCylinderBase.x() + kCylinderRadius + kSphereRadius;
const V3 kLight = V3(0.4, -0.3, 0.85).normalized();

enum Part { kNone, kSphere, kCylinderSide, kTopCap, kBottomCap, kBox };

struct Hit
{
    double t = INFINITY;
    Part part = kNone;
    V3 normal = V3::Zero();
};

Hit Cast(const V3& o, const V3& d)
{
    Hit hit;
    const V3 oc = o - kSphereCentre;
    const double b = oc.dot(d), disc = b * b - (oc.squaredNorm() - kSphereRadius * kSphereRadius);
    if (disc > 0 && -b - std::sqrt(disc) > 1e-9) {
        hit.t = -b - std::sqrt(disc);
        hit.part = kSphere;
        hit.normal = (oc + hit.t * d) / kSphereRadius;
    }
    const V3 q = o - kCylinderBase;
    const double a2 = d.x() * d.x() + d.y() * d.y(), b2 = q.x() * d.x() + q.y() * d.y();
    const double c2 = q.x() * q.x() + q.y() * q.y() - kCylinderRadius * kCylinderRadius;
    if (a2 > 1e-12 && b2 * b2 - a2 * c2 > 0) {
        const double t = (-b2 - std::sqrt(b2 * b2 - a2 * c2)) / a2, z = q.z() + t * d.z();
        if (t > 1e-9 && t < hit.t && z >= 0 && z <= kCylinderHeight) {
            hit.t = t;
            hit.part = kCylinderSide;
            hit.normal = V3(q.x() + t * d.x(), q.y() + t * d.y(), 0).normalized();
        }
    }
    for (const Part cap : {kBottomCap, kTopCap}) {
        const double t = ((cap == kTopCap ? kCylinderHeight : 0.0) - q.z()) / d.z();
        if (t > 1e-9 && t < hit.t && std::hypot(q.x() + t * d.x(), q.y() + t * d.y()) <= kCylinderRadius) {
            hit.t = t;
            hit.part = cap;
            hit.normal = cap == kTopCap ? V3::UnitZ() : V3(-V3::UnitZ());
        }
    }
    double near = -INFINITY, far = INFINITY;
    int axis = 0;
    for (int k = 0; k < 3; ++k) {
        const double lo = (kBoxCentre[k] - kBoxHalf - o[k]) / d[k], hi = (kBoxCentre[k] + kBoxHalf - o[k]) / d[k];
        if (std::min(lo, hi) > near) {
            near = std::min(lo, hi);
            axis = k;
        }
        far = std::min(far, std::max(lo, hi));
    }
    if (near <= far && near > 1e-9 && near < hit.t) {
        hit.t = near;
        hit.part = kBox;
        hit.normal = V3::Zero();
        hit.normal[axis] = d[axis] > 0 ? -1 : 1;
    }
    return hit;
}

// Each object's texture: noise of its own scales and colour, its contrast stretched.
V3 Albedo(Part part, const V3& p)
{
    double v;
    V3 colour;
    if (part == kSphere) {
        v = 0.45 * Noise(p * 9 + V3(3, 1, 4)) + 0.35 * Noise(p * 23) + 0.2 * Noise(p * 50 + V3(9, 2, 6));
        colour = V3(1.0, 0.75, 0.6);
    } else if (part == kBox) {
        v = 0.45 * Noise(p * 7 + V3(8, 8, 1)) + 0.35 * Noise(p * 19 + V3(1, 2, 3)) + 0.2 * Noise(p * 44);
        colour = V3(0.65, 0.95, 0.7);
    } else {
        v = 0.45 * Noise(p * 8 + V3(5, 5, 5)) + 0.35 * Noise(p * 21 + V3(2, 8, 1)) + 0.2 * Noise(p * 47);
        colour = V3(0.7, 0.8, 1.0);
    }
    return (0.08 + 0.9 * std::clamp(0.5 + 3 * (v - 0.5), 0.0, 1.0)) * colour;
}

QImage Photo(const Camera& camera)
{
    return RayCaster::Photograph(camera, [](const V3& eye, const V3& d, bool& seen) {
        const Hit hit = Cast(eye, d);
        seen = hit.part != kNone;
        if (!seen)
            return V3(0.82, 0.82, 0.8);
        const V3 p = eye + hit.t * d;
        const double facing = hit.normal.dot(kLight);
        const bool lit = facing > 0 && Cast(p + 1e-6 * hit.normal, kLight).part == kNone;
        return V3(Albedo(hit.part, p) * (0.35 + (lit ? 0.65 * facing : 0.0)));
    });
}

// The part of the scene nearest p, and how far it is.
Part Nearest(const V3& p, double& distance)
{
    const double sphere = std::abs((p - kSphereCentre).norm() - kSphereRadius);
    const V3 q = p - kCylinderBase;
    const double radial = std::hypot(q.x(), q.y());
    const double side = std::hypot(radial - kCylinderRadius, std::max({-q.z(), q.z() - kCylinderHeight, 0.0}));
    const double outside = std::max(radial - kCylinderRadius, 0.0);
    const double top = std::hypot(q.z() - kCylinderHeight, outside), bottom = std::hypot(q.z(), outside);
    const V3 c = (p - kBoxCentre).cwiseAbs() - V3::Constant(kBoxHalf);
    const double box = std::abs(c.cwiseMax(0.0).norm() + std::min(c.maxCoeff(), 0.0));
    const std::pair<double, Part> all[] = {{sphere, kSphere}, {side, kCylinderSide}, {top, kTopCap}, {bottom, kBottomCap}, {box, kBox}};
    const auto best = std::min_element(std::begin(all), std::end(all));
    distance = best->first;
    return best->second;
}

// The point of the scene nearest p.
V3 NearestOnScene(const V3& p)
{
    const V3 fromCentre = p - kSphereCentre;
    std::vector<V3> candidates{kSphereCentre + kSphereRadius * fromCentre.normalized()};
    const V3 q = p - kCylinderBase;
    const Eigen::Vector2d radial(q.x(), q.y());
    const Eigen::Vector2d rim = kCylinderRadius * radial.normalized();
    const double z = std::clamp(q.z(), 0.0, kCylinderHeight);
    candidates.push_back(kCylinderBase + V3(rim.x(), rim.y(), z));
    const Eigen::Vector2d inCap = radial.norm() > kCylinderRadius ? rim : radial;
    for (double cap : {0.0, kCylinderHeight})
        candidates.push_back(kCylinderBase + V3(inCap.x(), inCap.y(), cap));
    const V3 low = kBoxCentre - V3::Constant(kBoxHalf), high = kBoxCentre + V3::Constant(kBoxHalf);
    const V3 clamped = p.cwiseMax(low).cwiseMin(high);
    for (int axis = 0; axis < 3; ++axis)
        for (double side : {low[axis], high[axis]}) {
            V3 onFace = clamped;
            onFace[axis] = side;
            candidates.push_back(onFace);
        }
    return *std::min_element(candidates.begin(), candidates.end(),
                             [&](const V3& a, const V3& b) { return (a - p).squaredNorm() < (b - p).squaredNorm(); });
}

// The similarity that takes the vertices near the scene closest onto it (a few rounds of
// nearest points): the calibration's own slight error of scale and place taken out, so that
// what is left is the surface's shape.
Eigen::Matrix4d FitToScene(const std::vector<V3>& vertices)
{
    Eigen::Matrix4d total = Eigen::Matrix4d::Identity();
    for (int round = 0; round < 8; ++round) {
        std::vector<V3> from, to;
        for (const V3& v : vertices) {
            const V3 at = (total * v.homogeneous()).head<3>(), nearest = NearestOnScene(at);
            if ((nearest - at).norm() <= 0.03 * kSceneSize) {
                from.push_back(at);
                to.push_back(nearest);
            }
        }
        if (from.size() < 100)
            break;
        Eigen::Matrix3Xd a(3, from.size()), b(3, from.size());
        for (std::size_t i = 0; i < from.size(); ++i) {
            a.col(static_cast<Eigen::Index>(i)) = from[i];
            b.col(static_cast<Eigen::Index>(i)) = to[i];
        }
        total = Eigen::umeyama(a, b, true) * total;
    }
    return total;
}

// The true outward normal of the curved part at p.
V3 CurvedNormal(Part part, const V3& p)
{
    if (part == kSphere)
        return (p - kSphereCentre).normalized();
    return V3(p.x() - kCylinderBase.x(), p.y() - kCylinderBase.y(), 0).normalized();
}

// The cylinder's side away from its rims: the rims' bevels are the planar step's to make.
bool AwayFromRims(const V3& p)
{
    const double rim = 0.12 * kCylinderHeight, z = p.z() - kCylinderBase.z();
    return z > rim && z < kCylinderHeight - rim;
}

// Points spread by area over the curved surfaces as the views see them: the sphere above its
// underside, the cylinder's side away from its rims.
std::vector<V3> SampleCurved(Part part, int count)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<V3> points;
    while (int(points.size()) < count) {
        const double a = 2 * M_PI * unit(random);
        if (part == kSphere) {
            const double z = 2 * unit(random) - 1, r = std::sqrt(1 - z * z);
            if (z > -0.6)
                points.push_back(kSphereCentre + kSphereRadius * V3(r * std::cos(a), r * std::sin(a), z));
        } else {
            const V3 p = kCylinderBase + V3(kCylinderRadius * std::cos(a), kCylinderRadius * std::sin(a), kCylinderHeight * unit(random));
            if (AwayFromRims(p))
                points.push_back(p);
        }
    }
    return points;
}

struct CurvedFit
{
    double area = 0;      // of the faces on the part
    double farthest = 0;  // largest distance of their centres from the true surface
    double turned = 0;    // share of their area whose normal turns more than 15 degrees off the true one
    double coplanar = 0;  // the largest area of connected faces on one plane, as a share of the part's area
    double within = 0;    // share of the part's area within 1 % of the scene's size of the mesh
};

using SceneMeasures::LargestCoplanar;

CurvedFit MeasureCurved(Part part, const std::vector<V3>& vertices, const std::vector<std::array<int, 3>>& triangles)
{
    CurvedFit fit;
    const double trueArea = part == kSphere ? 4 * M_PI * kSphereRadius * kSphereRadius * 0.8
                                            : 2 * M_PI * kCylinderRadius * kCylinderHeight * 0.76;
    std::vector<char> member(triangles.size(), 0);
    double turned = 0;
    for (std::size_t f = 0; f < triangles.size(); ++f) {
        const V3 &a = vertices[triangles[f][0]], &b = vertices[triangles[f][1]], &c = vertices[triangles[f][2]];
        const V3 centre = (a + b + c) / 3, n = (b - a).cross(c - a);
        double distance = 0;
        // Faces off every part by more than 5 % of the scene's size are strays of no part.
        if (Nearest(centre, distance) != part || distance > 0.05 * kSceneSize || (part == kCylinderSide && !AwayFromRims(centre))
            || (part == kSphere && centre.z() - kSphereCentre.z() < -0.6 * kSphereRadius) || n.norm() < 1e-12)
            continue;
        member[f] = 1;
        fit.area += 0.5 * n.norm();
        fit.farthest = std::max(fit.farthest, distance);
        if (std::abs(n.normalized().dot(CurvedNormal(part, centre))) < std::cos(15 * M_PI / 180))
            turned += 0.5 * n.norm();
    }
    fit.turned = fit.area > 0 ? turned / fit.area : 1;
    fit.coplanar = LargestCoplanar(vertices, triangles, member, 1e-4 * kSceneSize) / trueArea;
    fit.within = RayCaster::ShareWithin(SampleCurved(part, 20000), vertices, triangles, 0.01 * kSceneSize);
    return fit;
}

// How a flat face came out: of the vertices on it (inset from its border), how many there are,
// the largest distance from the plane fitted to them and the RMS distance from the true plane.
struct FlatFit
{
    int count = 0;
    double flatness = INFINITY;
    double rms = INFINITY;
};

template <typename OnFace>
FlatFit MeasureFlat(const std::vector<V3>& vertices, const V3& normal, double offset, const OnFace& onFace)
{
    FlatFit fit;
    std::vector<V3> on;
    double sum = 0;
    for (const V3& v : vertices) {
        const double distance = normal.dot(v) - offset;
        if (std::abs(distance) <= 0.02 * kSceneSize && onFace(v)) {
            on.push_back(v);
            sum += distance * distance;
        }
    }
    fit.count = static_cast<int>(on.size());
    if (on.size() < 3)
        return fit;
    fit.rms = std::sqrt(sum / fit.count);
    V3 mean = V3::Zero();
    for (const V3& v : on)
        mean += v;
    mean /= fit.count;
    Eigen::Matrix3d scatter = Eigen::Matrix3d::Zero();
    for (const V3& v : on)
        scatter += (v - mean) * (v - mean).transpose();
    const V3 own = Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d>(scatter).eigenvectors().col(0);
    fit.flatness = 0;
    for (const V3& v : on)
        fit.flatness = std::max(fit.flatness, std::abs((v - mean).dot(own)));
    return fit;
}

} // namespace

// Photographed from a ring around it and calibrated by the real program, the scene meshed at
// Best keeps its curves: the faces on the sphere and on the cylinder's side away from its rims
// lie close to them, face their true way and form no plane of any size; the box's faces and the
// cylinder's top lie flat on their true planes; no more flat regions are found than the views
// see flat faces; no piece of the mesh has a handle. Measured in six runs (the ring as it is and turned by a third, a half and two
// thirds of its step; about 25 s each): within 1 % of the size 96.2-97.1 % of the sphere and
// 91.6-94.5 % of the cylinder's side, farthest face 1.7-3.1 % of the size, 6-12 % of the area
// turned past 15 degrees, largest coplanar group 0.14-0.22 % of the area (4.2-9.8 % where a
// plane lay on the sphere's top or along the cylinder); the box's faces and the cap flat to
// 1e-7 of their sides and 0.09-0.66 % of the size off their true planes (the calibration's own
// error); 6 flat regions for the 6 flat faces seen. The ring as it is gives 97.7 % of the sphere
// and 97.0 % of the cylinder's side within 1 %, 3.7 and 5.5 % of their area turned past 15
// degrees. The mesh has no handle: four pieces (the
// three objects, open where the views do not reach, and a stray face), each of genus 0. From six
// poses between the photos the mesh reaches past the objects' outlines on 1.8 % as many pixels as
// they cover (most under the box's and the cylinder's bases, whose rims the views barely see; 4.3 %
// while depths past the outlines before the plain backdrop and faces the views see past to it were
// kept) and leaves 1.4 % of them uncovered.
TEST(LocalEnginesCurvedScene, CurvedSurfacesStayCurvedAndFlatFacesFlatThroughTheRealCalibration)
{
    EngineRun::PrepareRealRun("2");
    if (!QFileInfo(QStringLiteral("/usr/bin/colmap")).isExecutable())
        MW_SKIP_WITHOUT_JUDGE("/usr/bin/colmap");

    // 24 views on a ring that rises and falls twice between 10 degrees below the objects and 35
    // above them.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDir run(folder.path());
    QStringList views;
    QMap<QString, V3> truthOf;
    for (int k = 0; k < 24; ++k) {
        const double azimuth = 2 * M_PI * k / 24, elevation = (12.5 + 22.5 * std::sin(2 * azimuth)) * M_PI / 180;
        const Camera camera = RayCaster::LookAt(kTarget, azimuth, elevation, 2.9, 320, 240);
        views << run.filePath(QStringLiteral("view_%1.jpg").arg(k, 2, 10, QLatin1Char('0')));
        ASSERT_TRUE(Photo(camera).save(views.last(), "JPG", 92));
        truthOf[QFileInfo(views.last()).fileName()] = camera.eye;
    }
    const QString bin = QStringLiteral(MW_BINARY_DIR "/bin");
    QByteArray output;
    ASSERT_EQ(EngineRun::Calibrate(run, views, bin, &output), 0) << output.toStdString();
    int placed = 0;
    const Eigen::Matrix4d align = EngineRun::AlignToTruth(run, truthOf, &placed);
    ASSERT_EQ(placed, 24);

    ASSERT_EQ(EngineRun::Reconstruct(run, 8, bin, &output), 0) << output.toStdString();
    const QRegularExpressionMatch found = QRegularExpression(QStringLiteral("(\\d+) flat region\\(s\\)")).match(QString::fromUtf8(output));
    ASSERT_TRUE(found.hasMatch()) << output.toStdString();

    EngineRun::TexturedMesh mesh = EngineRun::ReadTexturedMesh(run.filePath("temp/tex.obj"), align);
    ASSERT_GT(mesh.triangles.size(), 1000u);

    // Sphere, cylinder and box have no handles: neither has any piece of the mesh, its vertices
    // joined where the unwrap split them at its seams and its open borders filled, nor an edge of
    // more than two faces or a vertex where separate fans of faces meet.
    {
        const std::vector<LocalEngines::PieceTopology> pieces = SceneMeasures::Topology(mesh);
        std::cout << "[ measured ] " << pieces.size() << " piece(s):";
        for (const LocalEngines::PieceTopology& piece : pieces)
            std::cout << " " << piece.faces << " faces, " << piece.boundaryLoops << " border(s), genus " << piece.genus << ";";
        std::cout << "\n";
        ASSERT_FALSE(pieces.empty());
        for (const LocalEngines::PieceTopology& piece : pieces) {
            SCOPED_TRACE(piece.faces);
            EXPECT_EQ(piece.branching, 0u);
            EXPECT_EQ(piece.pinched, 0u);
            EXPECT_EQ(piece.genus, 0);
        }
    }
    const Eigen::Matrix4d fit = FitToScene(mesh.vertices);
    for (V3& v : mesh.vertices)
        v = (fit * v.homogeneous()).head<3>();
    const double scale = std::cbrt(fit.topLeftCorner<3, 3>().determinant());
    std::cout << "[ measured ] fitted onto the scene: scale " << scale << ", moved by " << fit.topRightCorner<3, 1>().norm() << "\n";
    EXPECT_NEAR(scale, 1, 0.1);
    for (const auto& f : mesh.triangles)
        for (int v : f)
            ASSERT_TRUE(v >= 0 && v < int(mesh.vertices.size()));

    // Seen from poses between the photos' (fitted as above, so that the calibration's own error
    // is left out), the mesh covers the objects' outlines and reaches past them only at the open
    // rims the views barely see.
    {
        const QImage texture(run.filePath("temp/tex_0.jpg"));
        ASSERT_FALSE(texture.isNull());
        int objectPixels = 0, past = 0, missed = 0;
        for (int h = 0; h < 6; ++h) {
            const double azimuth = 2 * M_PI * (4 * h + 1.5) / 24, elevation = (12.5 + 22.5 * std::sin(2 * azimuth)) * M_PI / 180;
            const Camera camera = RayCaster::LookAt(kTarget, azimuth, elevation, 2.9, 320, 240);
            std::vector<double> depth;
            RayCaster::RenderTextured(mesh.vertices, mesh.uvs, mesh.triangles, texture, camera, &depth);
            int viewPast = 0, viewMissed = 0, viewObject = 0;
            for (int y = 0; y < camera.height; ++y)
                for (int x = 0; x < camera.width; ++x) {
                    const V3 d = (camera.R.transpose() * V3(x + 0.5 - camera.width / 2.0, y + 0.5 - camera.height / 2.0, camera.focal))
                                     .normalized();
                    const bool object = Cast(camera.eye, d).part != kNone;
                    const bool made = std::isfinite(depth[static_cast<std::size_t>(y) * camera.width + x]);
                    viewObject += object;
                    viewPast += made && !object;
                    viewMissed += object && !made;
                }
            std::cout << "[ measured ] between the photos at " << elevation * 180 / M_PI << " degrees: " << viewObject
                      << " object pixels, " << viewPast << " past the outline, " << viewMissed << " not covered\n";
            objectPixels += viewObject;
            past += viewPast;
            missed += viewMissed;
        }
        EXPECT_LE(past, 0.03 * objectPixels);
        EXPECT_LE(missed, 0.03 * objectPixels);
    }
    for (const Part part : {kSphere, kCylinderSide}) {
        SCOPED_TRACE(part == kSphere ? "sphere" : "cylinder side");
        const CurvedFit fit = MeasureCurved(part, mesh.vertices, mesh.triangles);
        std::cout << "[ measured ] " << (part == kSphere ? "sphere" : "cylinder side") << ": " << 100 * fit.within
                  << " % within 1 %, farthest face " << 100 * fit.farthest / kSceneSize << " % of the size, " << 100 * fit.turned
                  << " % of the area turned past 15 degrees, largest coplanar group " << 100 * fit.coplanar << " % of the area\n";
        EXPECT_GE(fit.within, part == kSphere ? 0.93 : 0.87);
        EXPECT_LE(fit.farthest, 0.045 * kSceneSize);
        EXPECT_LE(fit.turned, 0.2);
        EXPECT_LE(fit.coplanar, 0.015);
    }

    // The box's faces and the cylinder's caps that the views see: each flat, on its true plane,
    // and no more flat regions than there are of them.
    const BoxShape::Fit box = BoxShape::Measure(mesh.vertices, mesh.triangles, kBoxCentre, kBoxHalf, 0.01 * kSceneSize);
    std::cout << "[ measured ] box: " << box.faces << " faces covered, " << box.edges << " edges between them\n";
    EXPECT_GE(box.faces, 5);
    struct Flat
    {
        const char* name;
        V3 normal;
        double offset, side;
        std::function<bool(const V3&)> on;
    };
    std::vector<Flat> flats;
    // Inset from the borders, farther from the lower ones: the views never see the box's underside.
    const double inset = 0.1 * kBoxHalf, low = 0.3 * kBoxHalf;
    for (int axis = 0; axis < 3; ++axis)
        for (int way : {-1, 1}) {
            V3 n = V3::Zero();
            n[axis] = way;
            flats.push_back({"box face", n, n.dot(kBoxCentre) + kBoxHalf, 2 * kBoxHalf, [=](const V3& v) {
                                 for (int a = 0; a < 3; ++a)
                                     if (a != axis && std::abs(v[a] - kBoxCentre[a]) > kBoxHalf - inset)
                                         return false;
                                 return axis == 2 || v.z() > kBoxCentre.z() - kBoxHalf + low;
                             }});
        }
    auto onCap = [](const V3& v) { return std::hypot(v.x() - kCylinderBase.x(), v.y() - kCylinderBase.y()) < 0.85 * kCylinderRadius; };
    flats.push_back({"top cap", V3::UnitZ(), kCylinderBase.z() + kCylinderHeight, 2 * kCylinderRadius, onCap});
    flats.push_back({"bottom cap", -V3::UnitZ(), -kCylinderBase.z(), 2 * kCylinderRadius, onCap});
    int seen = 0;
    for (const Flat& flat : flats) {
        SCOPED_TRACE(flat.name);
        SCOPED_TRACE(flat.normal.transpose());
        const FlatFit fit = MeasureFlat(mesh.vertices, flat.normal, flat.offset, flat.on);
        std::cout << "[ measured ] " << flat.name << " (" << flat.normal.transpose() << "): " << fit.count << " vertices, flatness "
                  << 100 * fit.flatness / flat.side << " % of its side, RMS off the true plane " << 100 * fit.rms / kSceneSize
                  << " % of the size\n";
        if (fit.count < 50)
            continue;
        ++seen;
        EXPECT_LE(fit.flatness, 0.005 * flat.side);
        EXPECT_LE(fit.rms, 0.01 * kSceneSize);
    }
    EXPECT_GE(seen, 5);
    const int regions = found.captured(1).toInt();
    std::cout << "[ measured ] " << regions << " flat region(s) found, " << seen << " flat face(s) seen\n";
    EXPECT_GE(regions, 4);
    EXPECT_LE(regions, seen);
}
