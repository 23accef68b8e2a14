// Depth maps, their fusion and the surface made of the fused points, on views of a noise-textured
// sphere and cube that the test renders itself with exact cameras.

#include "engines/BackdropTrim.h"
#include "engines/DenseStereo.h"
#include "engines/SurfaceFromPoints.h"
#include "engines/TextureAtlas.h"
#include "engines/Vec3.h"
#include "tests/engines/BoxShape.h"
#include "tests/engines/EngineTestData.h"
#include "tests/engines/StereoCamera.h"
#include "tests/engines/TriangleRaster.h"

#include <QDataStream>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <set>
#include <tuple>

using namespace LocalEngines;
using LocalEngines::TestData::PointsOfTheData;
using LocalEngines::TestData::SurfaceOfTheData;

namespace {

Vec3 Unit(const Vec3& a)
{
    const double n = Norm(a);
    return {a[0] / n, a[1] / n, a[2] / n};
}

// Sphere of radius 1 at the origin and an axis-aligned cube beside it.
const Vec3 kCubeCentre{2.3, 0.2, -0.3};
const double kCubeHalf = 0.65;

double CubeDistance(const Vec3& p)
{
    double outside = 0, inside = -1e9;
    for (int k = 0; k < 3; ++k) {
        const double q = std::abs(p[k] - kCubeCentre[k]) - kCubeHalf;
        outside += std::max(q, 0.0) * std::max(q, 0.0);
        inside = std::max(inside, q);
    }
    return outside > 0 ? std::sqrt(outside) : -inside;
}

double SphereDistance(const Vec3& p) { return std::abs(std::sqrt(Dot(p, p)) - 1.0); }

double TruthDistance(const Vec3& p) { return std::min(SphereDistance(p), std::abs(CubeDistance(p))); }

// 1 % of the objects' size: the longest side of their bounding box.
const double kTolerance = 0.01 * (kCubeCentre[0] + kCubeHalf + 1.0);

double Lattice(std::int64_t x, std::int64_t y, std::int64_t z)
{
    std::uint64_t h = static_cast<std::uint64_t>(x) * 73856093u ^ static_cast<std::uint64_t>(y) * 19349663u ^
                      static_cast<std::uint64_t>(z) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<double>(h & 0xffff) / 65535.0;
}

double Noise(const Vec3& p, double scale)
{
    const double x = p[0] * scale + 100, y = p[1] * scale + 100, z = p[2] * scale + 100;
    const auto ix = static_cast<std::int64_t>(std::floor(x)), iy = static_cast<std::int64_t>(std::floor(y)),
               iz = static_cast<std::int64_t>(std::floor(z));
    auto smooth = [](double f) { return f * f * (3 - 2 * f); };
    const double fx = smooth(x - ix), fy = smooth(y - iy), fz = smooth(z - iz);
    double value = 0;
    for (int dx = 0; dx < 2; ++dx)
        for (int dy = 0; dy < 2; ++dy)
            for (int dz = 0; dz < 2; ++dz)
                value += (dx ? fx : 1 - fx) * (dy ? fy : 1 - fy) * (dz ? fz : 1 - fz) * Lattice(ix + dx, iy + dy, iz + dz);
    return value;
}

double Texture(const Vec3& p) { return 0.45 * Noise(p, 5) + 0.35 * Noise(p, 13) + 0.2 * Noise(p, 31); }

// The view from the eye towards the target, z up.
StereoView Camera(const Vec3& eye, const Vec3& target, int width, int height, double focal)
{
    return StereoCamera::Towards(eye, target, width, height, focal, {0, 0, 1});
}

// Distance along the ray to the axis-aligned cube of the centre and half side; infinity when it
// misses it or starts inside.
double CubeHit(const Vec3& o, const Vec3& d, const Vec3& centre, double half)
{
    double near = -INFINITY, far = INFINITY;
    for (int k = 0; k < 3; ++k) {
        const double lo = (centre[k] - half - o[k]) / d[k], hi = (centre[k] + half - o[k]) / d[k];
        near = std::max(near, std::min(lo, hi));
        far = std::min(far, std::max(lo, hi));
    }
    return near <= far && near > 0 ? near : INFINITY;
}

// Distance along the ray to the nearer object; infinity when it misses both.
double Hit(const Vec3& o, const Vec3& d)
{
    double best = INFINITY;
    const double b = Dot(o, d), c = Dot(o, o) - 1, disc = b * b - c;
    if (disc > 0 && -b - std::sqrt(disc) > 0)
        best = -b - std::sqrt(disc);
    return std::min(best, CubeHit(o, d, kCubeCentre, kCubeHalf));
}

// Distance along a ray to a scene's surface; infinity when it misses.
using HitFunction = double (*)(const Vec3& origin, const Vec3& direction);

// The unit direction in the world of the ray through the centre of pixel (x, y).
Vec3 PixelRay(const StereoView& view, int x, int y)
{
    const Vec3 c{(x + 0.5 - view.cx) / view.fx, (y + 0.5 - view.cy) / view.fy, 1};
    Vec3 d{0, 0, 0};
    for (int k = 0; k < 3; ++k)
        d[k] = view.R[k] * c[0] + view.R[3 + k] * c[1] + view.R[6 + k] * c[2];
    return Unit(d);
}

// Whether every face's corners are among the mesh's vertices.
bool CornersInRange(const SurfaceMesh& mesh)
{
    return std::all_of(mesh.faces.begin(), mesh.faces.end(), [&](const std::array<std::size_t, 3>& f) {
        return f[0] < mesh.vertices.size() && f[1] < mesh.vertices.size() && f[2] < mesh.vertices.size();
    });
}

// The view's exact depth map of what `reach(eye, ray, x, y)` meets along each pixel's ray, at the
// distance it gives (no depth where that is not finite), every depth sure.
DepthMap ExactMap(const StereoView& view, const std::function<double(const Vec3&, const Vec3&, int, int)>& reach)
{
    DepthMap map;
    map.width = view.width;
    map.height = view.height;
    map.depth.assign(static_cast<std::size_t>(map.width) * map.height, 0.f);
    map.score.assign(map.depth.size(), 1.f);
    const Vec3 eye = view.Centre();
    for (int y = 0; y < map.height; ++y)
        for (int x = 0; x < map.width; ++x) {
            const Vec3 d = PixelRay(view, x, y);
            const double t = reach(eye, d, x, y);
            if (std::isfinite(t))
                map.depth[static_cast<std::size_t>(y) * map.width + x] = static_cast<float>(t * Dot(d, view.Axis()));
        }
    return map;
}

// A ring of views about the middle of a floor, looking down on it from above its rim.
std::vector<StereoView> RingOfViews(int count)
{
    std::vector<StereoView> views;
    for (int k = 0; k < count; ++k) {
        const double a = 2 * M_PI * k / count;
        views.push_back(Camera({3 * std::cos(a), 3 * std::sin(a), 3.5}, {0, 0, 0}, 200, 150, 300));
    }
    return views;
}

// The area and the atlas's area of the faces whose first corner lies before x = `split`, and of
// the rest.
void AreasAndTexelsApart(const TexturedMesh& textured, double split, double before[2], double after[2])
{
    for (const auto& f : textured.faces) {
        const auto &a = textured.positions[f[0]], &b = textured.positions[f[1]], &c = textured.positions[f[2]];
        const Vec3 n = Cross(Vec3{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, Vec3{c[0] - a[0], c[1] - a[1], c[2] - a[2]});
        const auto &p = textured.uvs[f[0]], &q = textured.uvs[f[1]], &r = textured.uvs[f[2]];
        double* sum = a[0] < split ? before : after;
        sum[0] += 0.5 * std::sqrt(Dot(n, n));
        sum[1] += 0.5 * std::abs((q[0] - p[0]) * (r[1] - p[1]) - (r[0] - p[0]) * (q[1] - p[1]));
    }
}

// Input that tells a rule nothing (`untold`, made of `told`), and a mesh with a corner out of
// range, are left as they are: `rule(input, mesh)` leaves out nothing of either.
template <typename Input, typename Rule>
void ExpectNothingToldAndABrokenMeshChangeNothing(const Input& told, const Input& untold, const SurfaceMesh& mesh, Rule rule)
{
    SurfaceMesh same = mesh, broken = mesh;
    EXPECT_EQ(rule(untold, same), 0u);
    EXPECT_EQ(same.faces, mesh.faces);
    broken.faces.front()[1] = broken.vertices.size();
    const auto before = broken.faces;
    EXPECT_EQ(rule(told, broken), 0u);
    EXPECT_EQ(broken.faces, before);
}

// Maps that do not fit their views tell a rule nothing, and a mesh with a corner out of range is
// left as it is: `rule(maps, mesh)` leaves out nothing of either.
template <typename Rule>
void ExpectUnfitMapsAndABrokenMeshChangeNothing(const std::vector<DepthMap>& maps, const SurfaceMesh& mesh, Rule rule)
{
    std::vector<DepthMap> unfit = maps;
    for (DepthMap& map : unfit)
        map.width -= 1;
    ExpectNothingToldAndABrokenMeshChangeNothing(maps, unfit, mesh, rule);
}

// `rule(maps, mesh)` about a floor of 1800 faces, a board and a sheet of 32 faces each, that
// `on(mesh, part)` counts (0 the floor, 1 the board, 2 the sheet): it leaves out the sheet where
// `gone`, else nothing; then unfit maps and a broken mesh change nothing.
template <typename Rule, typename On>
void ExpectTheSheetAloneGoes(const std::vector<DepthMap>& maps, const SurfaceMesh& mesh, bool gone, Rule rule, On on)
{
    SurfaceMesh left = mesh;
    const std::size_t dropped = rule(maps, left);
    EXPECT_EQ(dropped, mesh.faces.size() - left.faces.size());
    EXPECT_EQ(on(left, 2), gone ? 0 : 32);
    EXPECT_EQ(on(left, 1), 32);
    EXPECT_EQ(on(left, 0), 1800);
    ASSERT_TRUE(CornersInRange(left));
    if (gone)
        ExpectUnfitMapsAndABrokenMeshChangeNothing(maps, mesh, rule);
}


void Render(StereoView& view, HitFunction hit)
{
    const Vec3 eye = view.Centre();
    view.gray.assign(static_cast<std::size_t>(view.width) * view.height, 0.8f);
    view.rgb.assign(view.gray.size() * 3, 204);
    for (int y = 0; y < view.height; ++y) {
        for (int x = 0; x < view.width; ++x) {
            const Vec3 d = PixelRay(view, x, y);
            const double t = hit(eye, d);
            if (!std::isfinite(t))
                continue;
            const Vec3 p{eye[0] + t * d[0], eye[1] + t * d[1], eye[2] + t * d[2]};
            const float value = static_cast<float>(0.1 + 0.85 * Texture(p));
            const std::size_t i = static_cast<std::size_t>(y) * view.width + x;
            view.gray[i] = value;
            for (int k = 0; k < 3; ++k)
                view.rgb[i * 3 + k] = static_cast<std::uint8_t>(value * 255);
        }
    }
}

// Views on a ring around the target, alternately above and below it, of the scene that the
// points sample.
std::vector<StereoView> RingViews(int count, int width, int height, const Vec3& target, HitFunction hit,
                                  const std::vector<std::array<double, 3>>& samples)
{
    std::vector<StereoView> views;
    for (int k = 0; k < count; ++k) {
        const double a = 2 * M_PI * k / count, elevation = (k % 2 ? 30.0 : -5.0) * M_PI / 180;
        const Vec3 eye{target[0] + 6.5 * std::cos(a) * std::cos(elevation), target[1] + 6.5 * std::sin(a) * std::cos(elevation),
                       target[2] + 6.5 * std::sin(elevation)};
        views.push_back(Camera(eye, target, width, height, 0.9 * width));
        Render(views.back(), hit);
    }
    // Depth ranges from points of the true surfaces, as the sparse points would give them.
    SetDepthRanges(views, samples);
    return views;
}

// The ring around the sphere and the cube.
std::vector<StereoView> RingViews(int count, int width, int height)
{
    std::vector<std::array<double, 3>> points;
    for (int i = 0; i < 400; ++i) {
        const double z = 1 - 2 * (i + 0.5) / 400, r = std::sqrt(1 - z * z), a = i * 2.399963;
        points.push_back({r * std::cos(a), r * std::sin(a), z});
        points.push_back({kCubeCentre[0] + kCubeHalf * std::cos(a), kCubeCentre[1] + kCubeHalf * std::sin(a),
                          kCubeCentre[2] + kCubeHalf * z});
    }
    return RingViews(count, width, height, {1.1, 0.1, -0.1}, Hit, points);
}

// A box alone, its half side kBoxHalf, centred at the origin and turned about the z axis.
const double kBoxHalf = 0.8, kBoxTurn = 25 * M_PI / 180;

// From the world into the box's frame.
Vec3 IntoBox(const Vec3& p)
{
    const double c = std::cos(kBoxTurn), s = std::sin(kBoxTurn);
    return {c * p[0] + s * p[1], -s * p[0] + c * p[1], p[2]};
}

double BoxHit(const Vec3& o, const Vec3& d)
{
    return CubeHit(IntoBox(o), IntoBox(d), Vec3{0, 0, 0}, kBoxHalf);
}

double Area(const SurfaceMesh& mesh, const std::array<std::size_t, 3>& f)
{
    const Vec3 a = Sub(mesh.vertices[f[1]], mesh.vertices[f[0]]), b = Sub(mesh.vertices[f[2]], mesh.vertices[f[0]]);
    const Vec3 c = Cross(a, b);
    return 0.5 * std::sqrt(Dot(c, c));
}

// The face's normal by its winding, as a renderer takes it: (b - a) x (c - a), not unit.
Vec3 WindingNormal(const SurfaceMesh& mesh, const std::array<std::size_t, 3>& f)
{
    return Cross(Sub(mesh.vertices[f[1]], mesh.vertices[f[0]]), Sub(mesh.vertices[f[2]], mesh.vertices[f[0]]));
}

Vec3 FaceCentre(const SurfaceMesh& mesh, const std::array<std::size_t, 3>& f)
{
    Vec3 centre{0, 0, 0};
    for (std::size_t v : f)
        for (int k = 0; k < 3; ++k)
            centre[k] += mesh.vertices[v][k] / 3;
    return centre;
}

} // namespace

class DenseStereoTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        views = new std::vector<StereoView>(RingViews(24, 320, 240));
        options.threads = 4;
        std::vector<std::vector<int>> neighbours;
        maps = new std::vector<DepthMap>(SweepAll(*views, options, neighbours));
        fused = new std::vector<OrientedPoint>(FuseDepthMaps(*views, *maps, options, 1));
    }
    static void TearDownTestSuite()
    {
        delete views;
        delete maps;
        delete fused;
    }
    static std::vector<StereoView>* views;
    static std::vector<DepthMap>* maps;
    static std::vector<OrientedPoint>* fused;
    static StereoOptions options;
};

std::vector<StereoView>* DenseStereoTest::views = nullptr;
std::vector<DepthMap>* DenseStereoTest::maps = nullptr;
std::vector<OrientedPoint>* DenseStereoTest::fused = nullptr;
StereoOptions DenseStereoTest::options;

TEST_F(DenseStereoTest, FusedPointsLieOnTheTrueSurfacesWithTheirNormals)
{
    int near = 0, onSphere = 0, onCube = 0, normalsRight = 0;
    for (const OrientedPoint& p : *fused) {
        const Vec3 x{p.position[0], p.position[1], p.position[2]};
        if (TruthDistance(x) > kTolerance)
            continue;
        ++near;
        Vec3 truth;
        if (SphereDistance(x) < std::abs(CubeDistance(x))) {
            ++onSphere;
            truth = Unit(x);
        } else {
            ++onCube;
            // The normal of the cube's face the point is nearest to.
            int axis = 0;
            double largest = -1;
            for (int k = 0; k < 3; ++k)
                if (std::abs(x[k] - kCubeCentre[k]) > largest)
                    largest = std::abs(x[k] - kCubeCentre[k]), axis = k;
            truth = {0, 0, 0};
            truth[axis] = x[axis] > kCubeCentre[axis] ? 1 : -1;
        }
        if (Dot(truth, {p.normal[0], p.normal[1], p.normal[2]}) > std::cos(25 * M_PI / 180))
            ++normalsRight;
    }
    ASSERT_GT(fused->size(), 5000u);
    std::vector<double> errors;
    for (const OrientedPoint& p : *fused)
        errors.push_back(TruthDistance({p.position[0], p.position[1], p.position[2]}));
    std::sort(errors.begin(), errors.end());
    EXPECT_GE(near, 0.95 * fused->size()) << near << " of " << fused->size() << ", median error "
                                          << errors[errors.size() / 2] << ", 90th percentile " << errors[errors.size() * 9 / 10];
    EXPECT_GT(onSphere, 5000);
    EXPECT_GT(onCube, 2000);
    EXPECT_GE(normalsRight, 0.85 * near);

    // Background and textureless pixels get no depth.
    const DepthMap& first = maps->front();
    EXPECT_EQ(first.depth.front(), 0.f);
    EXPECT_EQ(first.depth.back(), 0.f);
}

// At a stride, the pixels beside it are fused only about the points given, all of them on the
// true surface and within the reach of those points (their own depths put them there; each is
// the mean of the views that agree with it), as many as every pixel gives there less the
// stride's own; about no points or at no stride there are none.
TEST_F(DenseStereoTest, PixelsBesideTheStrideAreFusedOnlyAboutTheGivenPoints)
{
    const std::vector<OrientedPoint> strided = FuseDepthMaps(*views, *maps, options, 2);
    const double reach = 0.15;
    // The stride's points on the sphere's cap above z = 0.7 stand for those of a thin part.
    std::vector<OrientedPoint> about;
    for (const OrientedPoint& p : strided)
        if (p.position[2] > 0.7 && SphereDistance({p.position[0], p.position[1], p.position[2]}) < kTolerance)
            about.push_back(p);
    ASSERT_GT(about.size(), 100u);
    const auto within = [&](const OrientedPoint& p, double distance) {
        for (const OrientedPoint& q : about) {
            double squared = 0;
            for (int a = 0; a < 3; ++a)
                squared += (p.position[a] - q.position[a]) * (p.position[a] - q.position[a]);
            if (squared <= distance * distance)
                return true;
        }
        return false;
    };
    const std::vector<OrientedPoint> beside = FuseBesideStride(*views, *maps, options, 2, about, reach);
    std::size_t onSurface = 0, far = 0;
    for (const OrientedPoint& p : beside) {
        onSurface += TruthDistance({p.position[0], p.position[1], p.position[2]}) <= kTolerance;
        far += !within(p, reach + kTolerance);
    }
    EXPECT_EQ(far, 0u);
    EXPECT_GE(onSurface, 0.95 * beside.size());
    // Every pixel fused gives about four times the stride's points; the stride keeps one of four.
    const auto countWithin = [&](const std::vector<OrientedPoint>& points) {
        return std::count_if(points.begin(), points.end(), [&](const OrientedPoint& p) { return within(p, reach); });
    };
    const double all = static_cast<double>(countWithin(*fused)), own = static_cast<double>(countWithin(strided));
    EXPECT_GT(own, 0.15 * all);
    EXPECT_GT(static_cast<double>(beside.size()), 0.9 * (all - own)) << all << " " << own;
    EXPECT_LT(static_cast<double>(beside.size()), 1.1 * (all - own)) << all << " " << own;
    EXPECT_TRUE(FuseBesideStride(*views, *maps, options, 1, about, reach).empty());
    EXPECT_TRUE(FuseBesideStride(*views, *maps, options, 2, {}, reach).empty());
}

// Views seen aslant change their depths fast from pixel to pixel: their maps' depths at the pixel
// a point falls in may lie farther from its own than the consistency, and still agree with it.
TEST(DenseStereo, ViewsThatSeeTheSurfaceAslantAgreeWithTheirPointsButDepthsAwayFromThemDoNot)
{
    // Exact depth maps of a disc on the plane z = 0: a view at `polar` degrees from its normal
    // and two more, aslant at `otherPolar`, 20 degrees round to either side, whose depths are
    // scaled by `scale` (those of a surface other than the first view's).
    struct Case
    {
        double polar, otherPolar, scale;
        bool agree;
    };
    const Case cases[] = {{50, 78, 1.0, true}, {50, 78, 1.03, false}, {15, 30, 1.0, true}, {15, 30, 1.008, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.polar << " and " << c.otherPolar << " degrees, depths scaled by " << c.scale);
        std::vector<StereoView> views;
        std::vector<DepthMap> maps;
        for (const auto& [polar, azimuth, scale] : {std::array<double, 3>{c.polar, 0, 1.0}, {c.otherPolar, 20, c.scale},
                                                     {c.otherPolar, -20, c.scale}}) {
            const double p = polar * M_PI / 180, a = azimuth * M_PI / 180;
            const Vec3 eye{3 * std::sin(p) * std::cos(a), 3 * std::sin(p) * std::sin(a), 3 * std::cos(p)};
            StereoView view = Camera(eye, {0, 0, 0}, 120, 90, 400);
            view.gray.assign(120 * 90, 0.5f);
            DepthMap map;
            map.width = view.width;
            map.height = view.height;
            map.depth.assign(120 * 90, 0.f);
            map.score.assign(120 * 90, 1.f);
            for (int y = 0; y < map.height; ++y)
                for (int x = 0; x < map.width; ++x) {
                    const Vec3 d = PixelRay(view, x, y);
                    const double t = -eye[2] / d[2];
                    const Vec3 hit{eye[0] + t * d[0], eye[1] + t * d[1], 0};
                    if (t > 0 && std::hypot(hit[0], hit[1]) < 2)
                        map.depth[static_cast<std::size_t>(y) * map.width + x] = static_cast<float>(scale * t * Dot(d, view.Axis()));
                }
            views.push_back(view);
            maps.push_back(map);
        }
        StereoOptions options;
        const std::vector<OrientedPoint> fused = FuseDepthMaps(views, maps, options, 1);
        // The points that can be fused at all: those all three maps see about alike.
        options.consistency = 0.5;
        const std::size_t possible = FuseDepthMaps(views, maps, options, 1).size();
        ASSERT_GT(possible, 2000u);
        if (!c.agree) {
            EXPECT_TRUE(fused.empty()) << fused.size() << " of " << possible;
            continue;
        }
        EXPECT_GE(fused.size(), 0.95 * possible);
        // On the disc, within the consistency's depth at the views' distance.
        for (const OrientedPoint& q : fused)
            ASSERT_LT(std::abs(q.position[2]), 0.004 * 3) << q.position[0] << ", " << q.position[1];
    }
}

// A ball on a floor with a thin upright plate beside it, seen by a ring of views looking down with
// exact depth maps, the sky past them backdrop; three neighbouring views agree on a surface that
// is not there, and fusion keeps it unless what the other views see counts: a sheet in the air
// above the ball, which the other views see past to the floor, or a shell inside the ball's sunlit
// side (as a glossy highlight gives it), which lies behind the ball the other views see. The
// wrong surface goes, the true one stays, the plate's two sides both.
TEST(DenseStereo, FusionLeavesOutPointsThatWhatOtherViewsSeeContradicts)
{
    const Vec3 ball{0, 0, 0.5}, plateCentre{0.95, 0, 0.3}, plateHalf{0.015, 0.35, 0.3};
    const double radius = 0.5;
    auto ballHit = [&](const Vec3& o, const Vec3& d, double r) {
        const Vec3 c = Sub(o, ball);
        const double b = Dot(c, d), disc = b * b - (Dot(c, c) - r * r);
        return disc > 0 && -b - std::sqrt(disc) > 0 ? -b - std::sqrt(disc) : INFINITY;
    };
    auto hit = [&](const Vec3& o, const Vec3& d) {
        double t = ballHit(o, d, radius);
        const double floor = d[2] < 0 ? -o[2] / d[2] : INFINITY;
        if (std::hypot(o[0] + floor * d[0], o[1] + floor * d[1]) < 3)
            t = std::min(t, floor);
        double near = -INFINITY, far = INFINITY;
        for (int k = 0; k < 3; ++k) {
            const double lo = (plateCentre[k] - plateHalf[k] - o[k]) / d[k], hi = (plateCentre[k] + plateHalf[k] - o[k]) / d[k];
            near = std::max(near, std::min(lo, hi));
            far = std::min(far, std::max(lo, hi));
        }
        return near <= far && near > 0 ? std::min(t, near) : t;
    };
    const double sheetHeight = 1.5, sheetHalf = 0.35, shellRadius = 0.38;
    const Vec3 sun = Unit({1, 0, 0.6});
    // Where a ray of a corrupted view says the surface lies, at `t` when it says the truth.
    struct Case
    {
        const char* name;
        std::function<double(const Vec3& eye, const Vec3& d, double t)> says;
        std::function<bool(const Vec3& p)> wrong; // the point lies on the surface that is not there
    };
    const Case cases[] = {
        {"sheet in the air",
         [&](const Vec3& eye, const Vec3& d, double t) {
             // A square facing the views, its middle above the ball.
             const Vec3 middle{0, 0, sheetHeight}, normal = Unit({1, 0, 0.7}), across{0, 1, 0}, up = Cross(normal, across);
             const double s = Dot(Sub(middle, eye), normal) / Dot(d, normal);
             const Vec3 off = Sub({eye[0] + s * d[0], eye[1] + s * d[1], eye[2] + s * d[2]}, middle);
             const bool through = s > 0 && std::abs(Dot(off, across)) < sheetHalf && std::abs(Dot(off, up)) < sheetHalf;
             return through && s < t ? s : t;
         },
         [&](const Vec3& p) { return p[2] > 1.1; }},
        {"shell inside",
         [&](const Vec3& eye, const Vec3& d, double t) {
             // The view's highlight: where the ball's normal lies within 25 degrees of halfway
             // between the sun and the eye.
             const Vec3 p{eye[0] + t * d[0], eye[1] + t * d[1], eye[2] + t * d[2]};
             const Vec3 n = Unit(Sub(p, ball)), halfway = Unit({sun[0] - d[0], sun[1] - d[1], sun[2] - d[2]});
             if (std::abs(Norm(Sub(p, ball)) - radius) > 1e-6 || Dot(n, halfway) < std::cos(25 * M_PI / 180))
                 return t;
             // On through the ball to the shell, as a mirror's image lies behind it.
             const double s = ballHit(eye, d, shellRadius);
             return std::isfinite(s) ? s : t;
         },
         [&](const Vec3& p) { return Norm(Sub(p, ball)) < radius - 0.05; }},
    };
    const int count = 24, corrupted[] = {0, 1, 23};
    std::vector<StereoView> views;
    std::vector<DepthMap> truth;
    for (int k = 0; k < count; ++k) {
        const double a = 2 * M_PI * k / count, elevation = (k % 2 ? 50.0 : 25.0) * M_PI / 180;
        const Vec3 eye{4.5 * std::cos(a) * std::cos(elevation), 4.5 * std::sin(a) * std::cos(elevation), 0.4 + 4.5 * std::sin(elevation)};
        StereoView view = Camera(eye, {0.2, 0, 0.5}, 200, 150, 180);
        DepthMap map;
        map.width = view.width;
        map.height = view.height;
        map.depth.assign(static_cast<std::size_t>(map.width) * map.height, 0.f);
        map.score.assign(map.depth.size(), 1.f);
        map.backdrop.assign(map.depth.size(), 0);
        view.gray.assign(map.depth.size(), 0.5f);
        for (int y = 0; y < map.height; ++y)
            for (int x = 0; x < map.width; ++x) {
                const Vec3 d = PixelRay(view, x, y);
                const double t = hit(eye, d);
                const std::size_t i = static_cast<std::size_t>(y) * map.width + x;
                if (std::isfinite(t))
                    map.depth[i] = static_cast<float>(t * Dot(d, view.Axis()));
                else
                    map.backdrop[i] = 1;
            }
        views.push_back(view);
        truth.push_back(map);
    }
    StereoOptions options;
    auto onTruth = [&](const OrientedPoint& q) {
        const Vec3 p{q.position[0], q.position[1], q.position[2]};
        double d = std::min(std::abs(Norm(Sub(p, ball)) - radius), std::abs(p[2]));
        Vec3 out{0, 0, 0};
        for (int k = 0; k < 3; ++k)
            out[k] = std::max(std::abs(p[k] - plateCentre[k]) - plateHalf[k], 0.0);
        return std::min(d, Norm(out)) < 0.01;
    };
    auto count_if = [](const std::vector<OrientedPoint>& points, const std::function<bool(const OrientedPoint&)>& f) {
        return static_cast<std::size_t>(std::count_if(points.begin(), points.end(), f));
    };
    // Nothing contradicted: next to every point stays, also on the plate's two sides.
    const std::vector<OrientedPoint> clean = FuseDepthMaps(views, truth, options, 1);
    StereoOptions unchecked = options;
    unchecked.contradicting = 0;
    const std::vector<OrientedPoint> allClean = FuseDepthMaps(views, truth, unchecked, 1);
    EXPECT_GE(clean.size(), 0.995 * allClean.size());
    for (double side : {-1.0, 1.0}) {
        auto onSide = [&](const OrientedPoint& q) {
            return std::abs(q.position[0] - (plateCentre[0] + side * plateHalf[0])) < 0.004 && q.position[2] > 0.05;
        };
        ASSERT_GT(count_if(allClean, onSide), 150u) << side;
        EXPECT_GE(count_if(clean, onSide), 0.97 * count_if(allClean, onSide)) << side;
    }
    const std::size_t trueClean = count_if(clean, onTruth);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<DepthMap> maps = truth;
        for (int k : corrupted) {
            const Vec3 eye = views[k].Centre();
            for (int y = 0; y < maps[k].height; ++y)
                for (int x = 0; x < maps[k].width; ++x) {
                    const Vec3 d = PixelRay(views[k], x, y);
                    const double t = c.says(eye, d, hit(eye, d));
                    const std::size_t i = static_cast<std::size_t>(y) * maps[k].width + x;
                    if (std::isfinite(t)) {
                        maps[k].depth[i] = static_cast<float>(t * Dot(d, views[k].Axis()));
                        maps[k].backdrop[i] = 0;
                    }
                }
        }
        auto isWrong = [&](const OrientedPoint& q) { return c.wrong({q.position[0], q.position[1], q.position[2]}); };
        const std::vector<OrientedPoint> kept = FuseDepthMaps(views, maps, unchecked, 1);
        ASSERT_GT(count_if(kept, isWrong), 300u);
        std::size_t contradicted = 0;
        const std::vector<OrientedPoint> fused = FuseDepthMaps(views, maps, options, 1, &contradicted);
        EXPECT_EQ(fused.size() + contradicted, kept.size());
        EXPECT_EQ(count_if(fused, isWrong), 0u) << "of " << count_if(kept, isWrong);
        EXPECT_GE(count_if(fused, onTruth), 0.97 * trueClean);
    }
}

// A square floating over a floor that three neighbouring views of a ring agree on (as a highlight
// or a reflection gives it), the floor seen by the rest. Some views see the floor through the
// square; the others hold no depth where they would see it (they neither agree with it nor see
// past it). The square goes once two views see through it by more than both depths' spread,
// stays when one does or when it lies within that spread, and stays where the depths of the
// views that see through it are rough about there (every fourth row off by 6 %). The floor stays.
TEST(DenseStereo, PointsTwoViewsSeeThroughGoAndPointsOneViewSeesThroughStay)
{
    struct Case
    {
        const char* name;
        double height; // of the square over the floor
        int seeing;    // views that see the floor through it
        bool rough;
        bool gone;
    };
    const Case cases[] = {
        {"one view sees through", 0.3, 1, false, false},
        {"two views see through", 0.3, 2, false, true},
        {"four views see through", 0.3, 4, false, true},
        {"within the depths' spread", 0.04, 4, false, false},
        {"four views see through, smooth", 0.085, 4, false, true},
        {"as far, the seeing views' depths rough", 0.085, 4, true, false},
    };
    const int count = 12, finding[] = {0, 1, 2}, through[] = {6, 4, 8, 10};
    const double half = 0.12;
    const std::vector<StereoView> views = RingOfViews(count);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto squareHit = [&](const Vec3& o, const Vec3& d) {
            const double t = (c.height - o[2]) / d[2];
            return t > 0 && std::abs(o[0] + t * d[0]) < half && std::abs(o[1] + t * d[1]) < half ? t : INFINITY;
        };
        std::vector<DepthMap> maps;
        for (int k = 0; k < count; ++k) {
            const StereoView& view = views[k];
            const bool finds = std::find(std::begin(finding), std::end(finding), k) != std::end(finding);
            const bool sees = std::find(through, through + c.seeing, k) != through + c.seeing;
            maps.push_back(ExactMap(view, [&](const Vec3& eye, const Vec3& d, int, int y) {
                const double floor = d[2] < 0 ? -eye[2] / d[2] : INFINITY, square = squareHit(eye, d);
                double t = floor;
                if (std::isfinite(square) && !sees)
                    t = finds ? square : 0;
                if (sees && c.rough && y % 4 == 0)
                    t *= 1.018;
                return t;
            }));
        }
        StereoOptions options, unchecked;
        options.contradictionSpreads = 2;
        unchecked.contradicting = 0;
        const std::vector<OrientedPoint> all = FuseDepthMaps(views, maps, unchecked, 1);
        const std::vector<OrientedPoint> fused = FuseDepthMaps(views, maps, options, 1);
        auto count_if = [](const std::vector<OrientedPoint>& points, const std::function<bool(const OrientedPoint&)>& f) {
            return static_cast<std::size_t>(std::count_if(points.begin(), points.end(), f));
        };
        auto onSquare = [&](const OrientedPoint& q) { return q.position[2] > 0.5 * c.height; };
        auto onFloor = [&](const OrientedPoint& q) { return std::abs(q.position[2]) < 0.005; };
        ASSERT_GT(count_if(all, onSquare), 150u);
        if (c.gone)
            EXPECT_EQ(count_if(fused, onSquare), 0u) << "of " << count_if(all, onSquare);
        else
            EXPECT_GE(count_if(fused, onSquare), 0.95 * count_if(all, onSquare));
        ASSERT_GT(count_if(all, onFloor), 10000u);
        EXPECT_GE(count_if(fused, onFloor), 0.99 * count_if(all, onFloor));
    }
}

TEST_F(DenseStereoTest, TheSurfaceFollowsTheObjectsKeepsTheSphereWholeAndTheCubeFlatAndSharp)
{
    const std::vector<OrientedPoint> thinned = ThinPoints(*fused, 0.02);
    ASSERT_LT(thinned.size(), fused->size());
    ASSERT_GT(thinned.size(), 2000u);
    SurfaceMesh mesh;
    ASSERT_TRUE(PoissonSurface(thinned, 0.02, 0.06, mesh));
    auto follows = [](const SurfaceMesh& mesh) {
        double total = 0, within = 0;
        // Area of each object's faces, and of those turned away from its centre.
        double onSphere = 0, sphereOut = 0, onCube = 0, cubeOut = 0;
        for (const auto& f : mesh.faces) {
            const Vec3 centre = FaceCentre(mesh, f);
            const double area = Area(mesh, f);
            total += area;
            if (TruthDistance(centre) <= kTolerance)
                within += area;
            const Vec3 n = WindingNormal(mesh, f);
            if (SphereDistance(centre) <= kTolerance && std::abs(CubeDistance(centre)) > kTolerance) {
                onSphere += area;
                sphereOut += Dot(n, centre) > 0 ? area : 0;
            } else if (std::abs(CubeDistance(centre)) <= kTolerance && SphereDistance(centre) > kTolerance) {
                onCube += area;
                cubeOut += Dot(n, Sub(centre, kCubeCentre)) > 0 ? area : 0;
            }
        }
        EXPECT_GE(within, 0.95 * total) << within / total;
        // Both objects show their outside, as the views saw them.
        EXPECT_GT(sphereOut, 0.97 * onSphere) << sphereOut / onSphere;
        EXPECT_GT(onCube, 0.5 * 6 * 4 * kCubeHalf * kCubeHalf);
        EXPECT_GT(cubeOut, 0.97 * onCube) << cubeOut / onCube;
        // Most of the sphere's area is there, in one piece.
        double sphereArea = 0;
        std::vector<std::size_t> parent(mesh.vertices.size());
        std::iota(parent.begin(), parent.end(), 0);
        std::function<std::size_t(std::size_t)> root = [&](std::size_t i) {
            return parent[i] == i ? i : parent[i] = root(parent[i]);
        };
        for (const auto& f : mesh.faces) {
            parent[root(f[1])] = root(f[0]);
            parent[root(f[2])] = root(f[0]);
        }
        std::set<std::size_t> sphereParts;
        for (const auto& f : mesh.faces) {
            const Vec3& a = mesh.vertices[f[0]];
            if (SphereDistance(a) < 0.02 && std::abs(CubeDistance(a)) > 0.1) {
                sphereArea += Area(mesh, f);
                sphereParts.insert(root(f[0]));
            }
        }
        EXPECT_GT(sphereArea, 0.8 * 4 * M_PI) << sphereParts.size() << " part(s), " << mesh.faces.size() << " faces";
        EXPECT_EQ(sphereParts.size(), 1u);
    };
    auto box = [](const SurfaceMesh& mesh) {
        std::vector<Eigen::Vector3d> vertices;
        for (const auto& v : mesh.vertices)
            vertices.emplace_back(v[0], v[1], v[2]);
        return BoxShape::Measure(vertices, mesh.faces, Eigen::Vector3d(kCubeCentre.data()), kCubeHalf, kTolerance);
    };
    {
        SCOPED_TRACE("Poisson surface");
        follows(mesh);
    }
    // The Poisson surface alone rounds the cube.
    const BoxShape::Fit rounded = box(mesh);
    EXPECT_GT(rounded.flatness, 0.005 * 2 * kCubeHalf);
    EXPECT_GT(rounded.rounding, 0.02 * 2 * kCubeHalf);
    std::vector<double> sphereBefore;
    for (const auto& v : mesh.vertices)
        if (std::abs(CubeDistance(v)) > 0.2)
            sphereBefore.push_back(SphereDistance(v));

    // The planes found are the cube's faces, none on the sphere; its vertices stay.
    const std::vector<Plane> planes = SnapToPlanes(thinned, 0.02, mesh);
    SCOPED_TRACE("snapped to planes");
    follows(mesh);
    EXPECT_GE(planes.size(), 4u);
    for (const Plane& plane : planes) {
        int axis = 0;
        for (int k = 1; k < 3; ++k)
            if (std::abs(plane.normal[k]) > std::abs(plane.normal[axis]))
                axis = k;
        const double side = plane.normal[axis] > 0 ? 1 : -1;
        EXPECT_GT(std::abs(plane.normal[axis]), std::cos(2 * M_PI / 180));
        // At the middle of the cube's face, the plane is on it.
        Vec3 middle = kCubeCentre;
        middle[axis] += side * kCubeHalf;
        EXPECT_LE(std::abs(Dot(plane.normal, middle) - plane.offset), 0.01) << axis << " " << side;
    }
    std::vector<double> sphereAfter;
    for (const auto& v : mesh.vertices)
        if (std::abs(CubeDistance(v)) > 0.2)
            sphereAfter.push_back(SphereDistance(v));
    std::sort(sphereBefore.begin(), sphereBefore.end());
    std::sort(sphereAfter.begin(), sphereAfter.end());
    EXPECT_TRUE(sphereAfter == sphereBefore) << sphereBefore.size() << " vertices before, " << sphereAfter.size() << " after";
    const BoxShape::Fit sharp = box(mesh);
    EXPECT_GE(sharp.faces, 4);
    EXPECT_GE(sharp.edges, 4);
    EXPECT_LE(sharp.flatness, 0.005 * 2 * kCubeHalf) << "Poisson surface alone: " << rounded.flatness;
    EXPECT_LE(sharp.rounding, 0.02 * 2 * kCubeHalf) << "Poisson surface alone: " << rounded.rounding;
}

// A flap hanging below the sphere, where every view sees the backdrop, is left out of a mesh of
// the sphere and the flap; the sphere, seen or not, stays whole. Maps that do not fit their
// views, maps without a backdrop and a mesh with a corner out of range leave it as it is.
TEST_F(DenseStereoTest, FacesTheViewsSeePastToTheBackdropAreLeftOut)
{
    SurfaceMesh mesh;
    const int rings = 24, segments = 48;
    for (int i = 0; i <= rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const double polar = M_PI * i / rings, around = 2 * M_PI * j / segments;
            mesh.vertices.push_back({std::sin(polar) * std::cos(around), std::sin(polar) * std::sin(around), std::cos(polar)});
        }
    auto at = [&](int i, int j) { return static_cast<std::size_t>(i * segments + (j % segments)); };
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            mesh.faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            mesh.faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    const std::size_t sphereFaces = mesh.faces.size();
    // The flap: a square of 12 x 6 cells in the plane y = 0.1 below the sphere.
    const std::size_t first = mesh.vertices.size();
    for (int i = 0; i <= 6; ++i)
        for (int j = 0; j <= 12; ++j)
            mesh.vertices.push_back({-0.6 + 0.1 * j, 0.1, -1.2 - 0.1 * i});
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 12; ++j) {
            const std::size_t a = first + i * 13 + j;
            mesh.faces.push_back({a, a + 13, a + 14});
            mesh.faces.push_back({a, a + 14, a + 1});
        }
    auto flapFaces = [](const SurfaceMesh& m) {
        return std::count_if(m.faces.begin(), m.faces.end(), [&](const std::array<std::size_t, 3>& f) {
            return m.vertices[f[0]][2] + m.vertices[f[1]][2] + m.vertices[f[2]][2] < 3 * -1.1;
        });
    };

    SurfaceMesh trimmed = mesh;
    const std::size_t left = TrimSeenPast(*views, *maps, trimmed);
    EXPECT_EQ(left, mesh.faces.size() - trimmed.faces.size());
    EXPECT_LE(flapFaces(trimmed), 0.05 * 144);
    EXPECT_GE(trimmed.faces.size() - flapFaces(trimmed), 0.99 * sphereFaces);
    ASSERT_TRUE(CornersInRange(trimmed));

    std::vector<DepthMap> unfit = *maps, plain = *maps;
    for (DepthMap& map : unfit)
        map.width -= 1;
    for (DepthMap& map : plain)
        map.backdrop.clear();
    SurfaceMesh broken = mesh;
    broken.faces.back()[2] = broken.vertices.size();
    for (const auto* given : {&unfit, &plain}) {
        SurfaceMesh same = mesh;
        EXPECT_EQ(TrimSeenPast(*views, *given, same), 0u);
        EXPECT_EQ(same.faces, mesh.faces);
    }
    const auto faces = broken.faces;
    EXPECT_EQ(TrimSeenPast(*views, *maps, broken), 0u);
    EXPECT_EQ(broken.faces, faces);
}

// A ring of views over a floor, with a mesh of the floor, of a square sheet in the air over it
// and of a square board at another place: three neighbouring views found the sheet (as a
// repeating texture can match alike in views close together), the board all views see. The sheet
// goes where more views see the floor past it than see it, and at least two; the board and the
// floor stay.
TEST(DenseStereo, PiecesTheViewsSeeThroughAreLeftOut)
{
    struct Case
    {
        const char* name;
        int seeing; // views that see the floor through the sheet; the others but its finders hold no depth there
        bool gone;
    };
    const Case cases[] = {
        {"four views see the floor through it", 4, true},
        {"two views see through it, three find it", 2, false},
        {"one view sees through it", 1, false},
        {"no view sees through it", 0, false},
    };
    const int count = 12, finding[] = {0, 1, 2}, through[] = {6, 4, 8, 10};
    const double half = 0.15, sheetHeight = 0.4, boardHeight = 0.2;
    const Vec3 board{0.8, -0.8, boardHeight};
    const std::vector<StereoView> views = RingOfViews(count);
    // The mesh: a floor of 30 x 30 cells, the sheet and the board of 4 x 4 each.
    SurfaceMesh mesh;
    auto grid = [&](double x0, double y0, double z, double side, int cells) {
        const std::size_t first = mesh.vertices.size();
        for (int i = 0; i <= cells; ++i)
            for (int j = 0; j <= cells; ++j)
                mesh.vertices.push_back({x0 + side * j / cells, y0 + side * i / cells, z});
        for (int i = 0; i < cells; ++i)
            for (int j = 0; j < cells; ++j) {
                const std::size_t a = first + i * (cells + 1) + j;
                mesh.faces.push_back({a, a + 1, a + cells + 2});
                mesh.faces.push_back({a, a + cells + 2, a + cells + 1});
            }
    };
    grid(-1.5, -1.5, 0, 3, 30);
    grid(-half, -half, sheetHeight, 2 * half, 4);
    grid(board[0] - half, board[1] - half, boardHeight, 2 * half, 4);
    auto faces = [](const SurfaceMesh& m, double height) {
        return std::count_if(m.faces.begin(), m.faces.end(), [&](const std::array<std::size_t, 3>& f) {
            return std::abs(m.vertices[f[0]][2] - height) < 1e-9;
        });
    };
    auto squareHit = [&](const Vec3& o, const Vec3& d, const Vec3& centre) {
        const double t = (centre[2] - o[2]) / d[2];
        return t > 0 && std::abs(o[0] + t * d[0] - centre[0]) < half && std::abs(o[1] + t * d[1] - centre[1]) < half ? t : INFINITY;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<DepthMap> maps;
        for (int k = 0; k < count; ++k) {
            const StereoView& view = views[k];
            const bool finds = std::find(std::begin(finding), std::end(finding), k) != std::end(finding);
            const bool sees = std::find(through, through + c.seeing, k) != through + c.seeing;
            maps.push_back(ExactMap(view, [&](const Vec3& eye, const Vec3& d, int, int) {
                double t = std::min(d[2] < 0 ? -eye[2] / d[2] : INFINITY, squareHit(eye, d, board));
                const double sheet = squareHit(eye, d, {0, 0, sheetHeight});
                if (sheet < t && !sees)
                    t = finds ? sheet : 0;
                return t;
            }));
        }
        ExpectTheSheetAloneGoes(
            maps, mesh, c.gone,
            [&](const std::vector<DepthMap>& m, SurfaceMesh& into) { return DropPiecesSeenThrough(views, m, into); },
            [&](const SurfaceMesh& m, int part) { return faces(m, part == 2 ? sheetHeight : part == 1 ? boardHeight : 0); });
    }
}

// A ring of views over a floor with a thin board held above it, and points of the floor, of the
// board (its middle, and along its edge a fifth of a pixel off it, where the floor shows beyond) and of a small sheet in
// the air off the board's edge that three neighbouring views found (as views seeing a rim aslant
// match off it). The sheet's points go where at least two views see past them (to the floor, or
// to a plain backdrop) and more so than find them; the others stay, as do all when the maps do
// not fit their views or no margin is given, and the sheet's when they face away from the views
// that see past them (as on a box's side along its top edge, seen past from behind).
TEST(DenseStereo, PointsTheViewsSeeThroughAreLeftOut)
{
    struct Case
    {
        const char* name;
        int finders;   // of the views that found the sheet
        int seeing;    // views that see past the sheet; the others hold no depth there
        bool backdrop; // those see a plain backdrop there
        bool side;     // the sheet's points face away from those, as on a box's side
        bool gone;
    };
    const Case cases[] = {
        {"four views see the floor through it", 3, 4, false, false, true},
        {"four views see the backdrop through it", 3, 4, true, false, true},
        {"two views see through it, three find it", 3, 2, false, false, false},
        {"two views see through it, one finds it", 1, 2, false, false, true},
        {"one view sees through it, none finds it", 0, 1, false, false, false},
        {"four views see past it from behind a box's side", 1, 4, false, true, false},
    };
    const int count = 12, finding[] = {0, 1, 11}, through[] = {6, 4, 8, 5};
    const double board = 0.3, boardHeight = 0.3, sheetHeight = 0.6;
    const std::vector<StereoView> views = RingOfViews(count);
    auto boardHit = [&](const Vec3& o, const Vec3& d) {
        const double t = (boardHeight - o[2]) / d[2];
        return t > 0 && std::abs(o[0] + t * d[0]) < board && std::abs(o[1] + t * d[1]) < board ? t : INFINITY;
    };
    auto sheetHit = [&](const Vec3& o, const Vec3& d) {
        const double t = (sheetHeight - o[2]) / d[2];
        const double x = o[0] + t * d[0], y = o[1] + t * d[1];
        return t > 0 && x > board && x < board + 0.15 && std::abs(y) < 0.15 ? t : INFINITY;
    };
    std::vector<OrientedPoint> points;
    auto row = [&](float x0, float y0, float z, float dx, float dy, int n) {
        for (int k = 0; k < n; ++k)
            points.push_back({{x0 + dx * k, y0 + dy * k, z}, {0, 0, 1}, {0, 0, 0}});
    };
    const std::array<float, 3> up{0, 0, 1}, side{1, 0, 0};
    row(-1.f, -1.f, 0.f, 0.1f, 0.f, 6);                                      // the floor
    row(-0.2f, -0.2f, static_cast<float>(boardHeight), 0.05f, 0.05f, 8);      // the board's middle
    row(0.303f, -0.25f, static_cast<float>(boardHeight), 0.f, 0.05f, 11);    // along its edge, a fifth of a pixel off
    const std::size_t sheetFrom = points.size();
    for (int i = 0; i < 4; ++i)
        row(0.32f + 0.03f * i, -0.12f, static_cast<float>(sheetHeight), 0.f, 0.06f, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t i = sheetFrom; i < points.size(); ++i)
            points[i].normal = c.side ? side : up;
        std::vector<DepthMap> maps;
        for (int k = 0; k < count; ++k) {
            const bool finds = std::find(finding, finding + c.finders, k) != finding + c.finders;
            const bool sees = std::find(through, through + c.seeing, k) != through + c.seeing;
            std::vector<std::size_t> past;
            maps.push_back(ExactMap(views[k], [&](const Vec3& eye, const Vec3& d, int x, int y) {
                const double t = std::min(-eye[2] / d[2], boardHit(eye, d)), sheet = sheetHit(eye, d);
                if (!(sheet < t))
                    return t;
                if (sees)
                    past.push_back(static_cast<std::size_t>(y) * views[k].width + x);
                return finds ? sheet : sees ? t : 0;
            }));
            maps.back().backdrop.assign(maps.back().depth.size(), 0);
            for (std::size_t i : past)
                if (c.backdrop) {
                    maps.back().depth[i] = 0;
                    maps.back().backdrop[i] = 1;
                }
        }
        std::vector<bool> expected(points.size(), false);
        std::fill(expected.begin() + static_cast<std::ptrdiff_t>(sheetFrom), expected.end(), c.gone);
        EXPECT_EQ(PointsSeenThrough(views, maps, points, 0.02, 1), expected);
        if (!c.gone)
            continue;
        const std::vector<bool> none(points.size(), false);
        EXPECT_EQ(PointsSeenThrough(views, maps, points, 0, 1), none) << "no margin";
        std::vector<DepthMap> unfit = maps;
        for (DepthMap& map : unfit)
            map.width -= 1;
        EXPECT_EQ(PointsSeenThrough(views, unfit, points, 0.02, 1), none) << "unfit maps";
    }
}

// A ring of views about a floor, a board lying on it that all views find, and a small upright
// sheet in the air: the sheet goes when views that see it aslant (more than 60 degrees off its
// normal) find it and those facing it find less than a third of it, as where a repeating floor
// beyond the depths swept is matched at the wrong depth, and stays when views facing it find
// half of it or more; the floor and the board stay.
TEST(DenseStereo, PiecesTheViewsFindOnlyAslantAreLeftOut)
{
    struct Case
    {
        const char* name;
        std::vector<int> finding; // views whose maps hold the sheet; the others hold no depth there
        std::vector<int> findingLow; // views whose maps hold only the sheet's lowest part,
        double low;                  // this share of its height
        bool gone;
    };
    // Views 0, 1, 11 and 5, 6, 7 face the sheet's sides within 60 degrees; 2, 4, 8 and 10 see it
    // 70 degrees off, 3 and 9 edge on.
    const Case cases[] = {
        {"found by views that see it aslant", {2, 4, 8}, {}, 0, true},
        {"found by views facing it over a quarter of it", {2, 4, 8}, {0, 6}, 0.25, true},
        {"found by views facing it over half of it", {2, 4, 8}, {0, 6}, 0.5, false},
        {"found also by a view facing it", {2, 4, 8, 0}, {}, 0, false},
        {"found by views facing it", {0, 6}, {}, 0, false},
    };
    const int count = 12;
    const double half = 0.15, low = 0.3, high = 0.6, boardHeight = 0.2;
    const Vec3 board{0.8, -0.8, boardHeight};
    const std::vector<StereoView> views = RingOfViews(count);
    // The mesh: a floor of 30 x 30 cells, the board and the sheet (across x = 0) of 4 x 4 each.
    SurfaceMesh mesh;
    auto grid = [&](const Vec3& corner, const Vec3& along, const Vec3& up, int cells) {
        const std::size_t first = mesh.vertices.size();
        for (int i = 0; i <= cells; ++i)
            for (int j = 0; j <= cells; ++j)
                mesh.vertices.push_back({corner[0] + (along[0] * j + up[0] * i) / cells, corner[1] + (along[1] * j + up[1] * i) / cells,
                                         corner[2] + (along[2] * j + up[2] * i) / cells});
        for (int i = 0; i < cells; ++i)
            for (int j = 0; j < cells; ++j) {
                const std::size_t a = first + i * (cells + 1) + j;
                mesh.faces.push_back({a, a + 1, a + cells + 2});
                mesh.faces.push_back({a, a + cells + 2, a + cells + 1});
            }
    };
    grid({-1.5, -1.5, 0}, {3, 0, 0}, {0, 3, 0}, 30);
    grid({board[0] - half, board[1] - half, boardHeight}, {2 * half, 0, 0}, {0, 2 * half, 0}, 4);
    grid({0, -half, low}, {0, 2 * half, 0}, {0, 0, high - low}, 4);
    auto faces = [](const SurfaceMesh& m, const std::function<bool(const std::array<double, 3>&)>& at) {
        return std::count_if(m.faces.begin(), m.faces.end(), [&](const std::array<std::size_t, 3>& f) {
            return at(m.vertices[f[0]]) && at(m.vertices[f[1]]) && at(m.vertices[f[2]]);
        });
    };
    auto onSheet = [](const std::array<double, 3>& p) { return p[0] == 0 && p[2] > 0.29; };
    auto onBoard = [&](const std::array<double, 3>& p) { return std::abs(p[2] - boardHeight) < 1e-9; };
    auto onFloor = [](const std::array<double, 3>& p) { return p[2] == 0; };
    auto sheetHit = [&](const Vec3& o, const Vec3& d, double top) {
        const double t = -o[0] / d[0];
        const double y = o[1] + t * d[1], z = o[2] + t * d[2];
        return t > 0 && std::abs(y) < half && z > low && z < top ? t : INFINITY;
    };
    auto boardHit = [&](const Vec3& o, const Vec3& d) {
        const double t = (boardHeight - o[2]) / d[2];
        return t > 0 && std::abs(o[0] + t * d[0] - board[0]) < half && std::abs(o[1] + t * d[1] - board[1]) < half ? t : INFINITY;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<DepthMap> maps;
        for (int k = 0; k < count; ++k) {
            const bool finds = std::find(c.finding.begin(), c.finding.end(), k) != c.finding.end();
            const bool findsLow = std::find(c.findingLow.begin(), c.findingLow.end(), k) != c.findingLow.end();
            maps.push_back(ExactMap(views[k], [&](const Vec3& eye, const Vec3& d, int, int) {
                const double t = std::min(d[2] < 0 ? -eye[2] / d[2] : INFINITY, boardHit(eye, d)), sheet = sheetHit(eye, d, high);
                if (!(sheet < t))
                    return t;
                return finds || (findsLow && sheetHit(eye, d, low + c.low * (high - low)) < INFINITY) ? sheet : 0;
            }));
        }
        ExpectTheSheetAloneGoes(
            maps, mesh, c.gone,
            [&](const std::vector<DepthMap>& m, SurfaceMesh& into) { return DropPiecesSeenOnlyAslant(views, m, into); },
            [&](const SurfaceMesh& m, int part) { return part == 2 ? faces(m, onSheet) : part == 1 ? faces(m, onBoard) : faces(m, onFloor); });
    }
}

// A ring of low views about a floor, a closed box standing on it, a small cube inside the box and
// another beside it: the cube inside goes, as no view sees it, unless the box has a window that
// views see it through; the floor, the box and the cube beside it stay.
TEST(DenseStereo, PiecesNoViewSeesAreLeftOut)
{
    struct Case
    {
        const char* name;
        bool window; // a hole in the box's side that faces the first views
        bool gone;
    };
    const Case cases[] = {
        {"the cube within the closed box", false, true},
        {"the cube seen through a window", true, false},
    };
    std::vector<StereoView> views;
    for (int k = 0; k < 12; ++k) {
        const double a = 2 * M_PI * k / 12;
        views.push_back(Camera({3 * std::cos(a), 3 * std::sin(a), 1.0}, {0, 0, 0.5}, 200, 150, 200));
    }
    // Axis-aligned cubes, each side of n x n cells (corners repeated side by side: pieces join
    // vertices by their places), but the cells of the box's +x side about its middle for a window.
    auto cube = [](SurfaceMesh& mesh, const Vec3& centre, double half, int n, bool window) {
        for (int axis = 0; axis < 3; ++axis)
            for (int sign : {-1, 1}) {
                const int u = (axis + 1) % 3, v = (axis + 2) % 3;
                const std::size_t first = mesh.vertices.size();
                for (int i = 0; i <= n; ++i)
                    for (int j = 0; j <= n; ++j) {
                        std::array<double, 3> p{};
                        p[axis] = centre[axis] + sign * half;
                        p[u] = centre[u] - half + 2 * half * j / n;
                        p[v] = centre[v] - half + 2 * half * i / n;
                        mesh.vertices.push_back(p);
                    }
                for (int i = 0; i < n; ++i)
                    for (int j = 0; j < n; ++j) {
                        if (window && axis == 0 && sign == 1 && i >= 2 && i < n - 2 && j >= 2 && j < n - 2)
                            continue;
                        const std::size_t a = first + i * (n + 1) + j;
                        mesh.faces.push_back({a, a + 1, a + n + 2});
                        mesh.faces.push_back({a, a + n + 2, a + n + 1});
                    }
            }
    };
    const Vec3 inside{0, 0, 0.52}, beside{0.2, -1.0, 0.17};
    auto near = [](const SurfaceMesh& m, const Vec3& centre, double half) {
        return std::count_if(m.faces.begin(), m.faces.end(), [&](const std::array<std::size_t, 3>& f) {
            for (std::size_t v : f)
                for (int k = 0; k < 3; ++k)
                    if (std::abs(m.vertices[v][k] - centre[k]) > half + 1e-9)
                        return false;
            return true;
        });
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfaceMesh mesh;
        // The floor: 30 x 30 cells, the largest piece.
        for (int i = 0; i <= 30; ++i)
            for (int j = 0; j <= 30; ++j)
                mesh.vertices.push_back({-1.5 + 0.1 * j, -1.5 + 0.1 * i, 0});
        for (int i = 0; i < 30; ++i)
            for (int j = 0; j < 30; ++j) {
                const std::size_t a = i * 31 + j;
                mesh.faces.push_back({a, a + 1, a + 32});
                mesh.faces.push_back({a, a + 32, a + 31});
            }
        cube(mesh, {0, 0, 0.52}, 0.5, 10, c.window);
        const std::size_t box = mesh.faces.size() - 1800;
        cube(mesh, inside, 0.15, 4, false);
        cube(mesh, beside, 0.15, 4, false);
        SurfaceMesh left = mesh;
        const std::size_t dropped = DropPiecesNoViewSees(views, left, 2);
        EXPECT_EQ(dropped, mesh.faces.size() - left.faces.size());
        EXPECT_EQ(near(left, inside, 0.15), c.gone ? 0 : 192);
        EXPECT_EQ(near(left, beside, 0.15), 192);
        EXPECT_EQ(near(left, {0, 0, 0.52}, 0.5), static_cast<long>(box + (c.gone ? 0 : 192)));
        EXPECT_EQ(std::count_if(left.faces.begin(), left.faces.end(),
                                [&](const std::array<std::size_t, 3>& f) {
                                    return left.vertices[f[0]][2] == 0 && left.vertices[f[1]][2] == 0 && left.vertices[f[2]][2] == 0;
                                }),
                  1800);
        ASSERT_TRUE(CornersInRange(left));
        if (c.gone) {
            // Views of no size tell nothing, nor does a mesh with a corner out of range; one
            // thread drops what two do.
            std::vector<StereoView> sizeless = views;
            for (StereoView& view : sizeless)
                view.width = 0;
            ExpectNothingToldAndABrokenMeshChangeNothing(
                views, sizeless, mesh, [](const std::vector<StereoView>& v, SurfaceMesh& m) { return DropPiecesNoViewSees(v, m); });
            SurfaceMesh alone = mesh;
            EXPECT_EQ(DropPiecesNoViewSees(views, alone, 1), dropped);
            EXPECT_EQ(alone.faces, left.faces);
        }
    }
}

// A ball's wall joined by a short channel to a cavity inside it (as the surface of what a few views
// found behind a glossy wall comes out), the same cavity open through a narrow window, a ball
// inside a clear shell that the views see, and a cup open to the sky that no view sees into. The
// cavities go and the channel, open to the air, is closed where it met them; the ball in the
// shell, the shell and the cup stay. Maps that do not fit their views, no reach and a mesh with a corner out of
// range leave the mesh as it is.
TEST(DenseStereo, ACavityTheViewsSeeNothingOfInsideTheWallGoesAndTheWallIsClosed)
{
    const int rings = 16, segments = 24;
    const Vec3 inner{0.6, 0, 0};
    const double innerRadius = 0.3;
    // A sphere's rings about the x axis (ring i at pi i / rings from +x), its -x pole and, when
    // capped, its +x pole; faces turned out of it, or into it for a cavity. The first vertex of
    // ring 1.
    auto sphere = [&](SurfaceMesh& mesh, const Vec3& c, double r, bool capped, bool inward) {
        const std::size_t first = mesh.vertices.size();
        for (int i = 1; i < rings; ++i)
            for (int j = 0; j < segments; ++j) {
                const double polar = M_PI * i / rings, around = 2 * M_PI * j / segments;
                mesh.vertices.push_back({c[0] + r * std::cos(polar), c[1] + r * std::sin(polar) * std::cos(around),
                                         c[2] + r * std::sin(polar) * std::sin(around)});
            }
        const std::size_t south = mesh.vertices.size(), north = south + 1;
        mesh.vertices.push_back({c[0] - r, c[1], c[2]});
        mesh.vertices.push_back({c[0] + r, c[1], c[2]});
        auto at = [&](int i, int j) { return first + static_cast<std::size_t>((i - 1) * segments + j % segments); };
        std::vector<std::array<std::size_t, 3>> faces;
        for (int j = 0; j < segments; ++j) {
            for (int i = 1; i + 1 < rings; ++i) {
                faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
                faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
            }
            faces.push_back({at(rings - 1, j), south, at(rings - 1, j + 1)});
            if (capped)
                faces.push_back({north, at(1, j), at(1, j + 1)});
        }
        for (auto f : faces) {
            mesh.faces.push_back(f);
            if ((Dot(WindingNormal(mesh, f), Sub(FaceCentre(mesh, f), c)) < 0) != inward)
                std::swap(mesh.faces.back()[1], mesh.faces.back()[2]);
        }
        return first;
    };
    // Whether every edge lies on two faces that run it opposite ways.
    auto closed = [](const SurfaceMesh& mesh) {
        std::map<std::pair<std::size_t, std::size_t>, int> runs;
        for (const auto& f : mesh.faces)
            for (int k = 0; k < 3; ++k)
                ++runs[{f[k], f[(k + 1) % 3]}];
        for (const auto& [edge, count] : runs)
            if (count != 1 || runs.count({edge.second, edge.first}) == 0)
                return false;
        return true;
    };
    auto ballHit = [](const Vec3& o, const Vec3& d, const Vec3& c, double r) {
        const Vec3 oc = Sub(o, c);
        const double b = Dot(oc, d), disc = b * b - (Dot(oc, oc) - r * r);
        return disc > 0 && -b - std::sqrt(disc) > 0 ? -b - std::sqrt(disc) : INFINITY;
    };
    std::vector<StereoView> views;
    for (int k = 0; k < 16; ++k) {
        const double a = 2 * M_PI * k / 16;
        views.push_back(Camera({3.5 * std::cos(a), 3.5 * std::sin(a), k % 2 ? 1.2 : -1.2}, {0, 0, 0}, 160, 120, 200));
    }

    // The wall with its mouth at +x, the channel, the cavity with its mouth towards the wall.
    SurfaceMesh walled;
    const std::size_t wallRim = sphere(walled, {0, 0, 0}, 1, false, false);
    const std::size_t wallFaces = walled.faces.size();
    const std::size_t cavityRim = sphere(walled, inner, innerRadius, false, true);
    for (int j = 0; j < segments; ++j) {
        const std::size_t a = wallRim + j, b = wallRim + (j + 1) % segments, c = cavityRim + (j + 1) % segments, d = cavityRim + j;
        for (std::array<std::size_t, 3> f : {std::array<std::size_t, 3>{a, b, c}, std::array<std::size_t, 3>{a, c, d}}) {
            // Turned into the channel, towards the x axis.
            const Vec3 n = WindingNormal(walled, f), middle = FaceCentre(walled, f);
            if (n[1] * middle[1] + n[2] * middle[2] > 0)
                std::swap(f[1], f[2]);
            walled.faces.push_back(f);
        }
    }
    ASSERT_TRUE(closed(walled));
    // The cavity open through a narrow window in its side, as two sheets of a mirrored image leave
    // gaps between them: one ray of the faces about its mouth leaves through it.
    SurfaceMesh windowed = walled;
    // Within 12 degrees of a direction 120 degrees off the mouth, seen from the cavity's middle.
    const Vec3 window{std::cos(2 * M_PI / 3), std::sin(2 * M_PI / 3), 0};
    windowed.faces.erase(std::remove_if(windowed.faces.begin() + wallFaces, windowed.faces.end(),
                                        [&](const std::array<std::size_t, 3>& f) {
                                            const Vec3 m = Sub(FaceCentre(windowed, f), inner);
                                            return Dot(m, window) > std::cos(M_PI / 15) * std::sqrt(Dot(m, m));
                                        }),
                         windowed.faces.end());
    // A cup open to the sky, its wall of two sides: from its inside one ray over the rim, or more,
    // leaves every face.
    SurfaceMesh cup;
    {
        const double radius = 0.2, depth = 0.3, thick = 0.02, rim = 0.15;
        const int levels = 8;
        auto ring = [&](double r, double z) {
            const std::size_t first = cup.vertices.size();
            for (int j = 0; j < segments; ++j)
                cup.vertices.push_back({r * std::cos(2 * M_PI * j / segments), r * std::sin(2 * M_PI * j / segments), z});
            return first;
        };
        // Faces between two rings, turned along `out` of their centres; a fan from a ring to its
        // middle, turned up or down.
        auto band = [&](std::size_t a, std::size_t b, const std::function<Vec3(const Vec3&)>& out) {
            for (int j = 0; j < segments; ++j) {
                const std::size_t k = (j + 1) % segments;
                for (std::array<std::size_t, 3> f : {std::array<std::size_t, 3>{a + j, b + j, b + k}, std::array<std::size_t, 3>{a + j, b + k, a + k}}) {
                    if (Dot(WindingNormal(cup, f), out(FaceCentre(cup, f))) < 0)
                        std::swap(f[1], f[2]);
                    cup.faces.push_back(f);
                }
            }
        };
        auto fan = [&](std::size_t a, double z, double up) {
            const std::size_t middle = cup.vertices.size();
            cup.vertices.push_back({0, 0, z});
            for (int j = 0; j < segments; ++j) {
                std::array<std::size_t, 3> f{a + j, a + (j + 1) % segments, middle};
                if (WindingNormal(cup, f)[2] * up < 0)
                    std::swap(f[1], f[2]);
                cup.faces.push_back(f);
            }
        };
        const auto inward = [](const Vec3& p) { return Vec3{-p[0], -p[1], 0}; };
        const auto outward = [](const Vec3& p) { return Vec3{p[0], p[1], 0}; };
        const auto up = [](const Vec3&) { return Vec3{0, 0, 1}; };
        std::size_t level = ring(radius, rim);
        const std::size_t outer = ring(radius + thick, rim);
        band(level, outer, up);
        for (int i = 1; i <= levels; ++i) {
            const std::size_t next = ring(radius, rim - depth * i / levels);
            band(level, next, inward);
            level = next;
        }
        fan(level, rim - depth, 1);
        const std::size_t below = ring(radius + thick, rim - depth - thick);
        band(outer, below, outward);
        fan(below, rim - depth - thick, -1);
    }
    ASSERT_TRUE(closed(cup));
    // A clear shell with a ball inside it.
    SurfaceMesh shelled;
    sphere(shelled, {0, 0, 0}, 1, true, false);
    const std::size_t shellFaces = shelled.faces.size();
    sphere(shelled, inner, innerRadius, true, false);

    struct Case
    {
        const char* name;
        const SurfaceMesh* mesh;
        bool seeInside; // the views see the inner ball through the wall
        std::size_t inner; // faces of the inner ball or cavity
        bool gone;
        double around; // how far the surface is sought both ways, or 0
    };
    const Case cases[] = {
        {"a cavity three views find behind the wall", &walled, false, walled.faces.size() - wallFaces - 2 * segments, true, 0},
        {"a ball all views see inside a clear shell", &shelled, true, shelled.faces.size() - shellFaces, false, 0},
        {"a cavity open through a narrow window", &windowed, false, windowed.faces.size() - wallFaces - 2 * segments, true, 1},
        {"a cup open to the sky that no view sees into", &cup, false, cup.faces.size(), false, 1},
    };
    const double reach = 1.5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<DepthMap> maps;
        for (std::size_t k = 0; k < views.size(); ++k) {
            const bool finds = k == 0 || k == 1 || k == 15;
            maps.push_back(ExactMap(views[k], [&](const Vec3& eye, const Vec3& d, int, int) {
                const double wall = ballHit(eye, d, {0, 0, 0}, 1), ball = ballHit(eye, d, inner, innerRadius);
                return (c.seeInside || finds) && ball < INFINITY ? ball : wall;
            }));
        }
        SurfaceMesh mesh = *c.mesh;
        std::vector<std::array<Vec3, 3>> cut{{Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}}};
        const std::size_t left = DropEnclosedRegions(views, maps, mesh, reach, c.around, &cut);
        EXPECT_TRUE(closed(mesh));
        for (const auto& f : mesh.faces)
            for (std::size_t v : f)
                ASSERT_LT(v, mesh.vertices.size());
        if (!c.gone) {
            EXPECT_EQ(left, 0u);
            EXPECT_EQ(mesh.faces, c.mesh->faces);
            EXPECT_TRUE(cut.empty());
            continue;
        }
        // What was cut is the cavity's own faces: points on its side away from the mouth (and
        // its window) lie on them, points on the wall and a little off the cavity do not.
        EXPECT_GE(cut.size(), 0.95 * c.inner);
        EXPECT_LE(cut.size(), left);
        std::vector<OrientedPoint> points;
        std::vector<bool> expected;
        for (int i = 0; i < 200; ++i) {
            const double polar = std::acos(1 - 2 * (i + 0.5) / 200), turn = 2.4 * i;
            const Vec3 d{std::cos(polar), std::sin(polar) * std::cos(turn), std::sin(polar) * std::sin(turn)};
            for (const double r : {innerRadius, innerRadius + 0.05})
                if (d[0] < -0.3 && Dot(d, window) < std::cos(M_PI / 15 + 0.2)) {
                    points.push_back({{float(inner[0] + r * d[0]), float(r * d[1]), float(r * d[2])}, {1, 0, 0}, {0, 0, 0}});
                    expected.push_back(r == innerRadius);
                }
            points.push_back({{float(d[0]), float(d[1]), float(d[2])}, {1, 0, 0}, {0, 0, 0}});
            expected.push_back(false);
        }
        EXPECT_EQ(PointsOfCut(points, cut, mesh, 0.02), expected);
        // The wall whole, and the channel closed near its inner end: of the cavity only faces
        // beside its mouth, which see out through the channel, stay.
        EXPECT_GE(left, 0.95 * c.inner);
        EXPECT_LE(left, c.inner);
        const auto onWall = std::count_if(mesh.faces.begin(), mesh.faces.end(), [&](const std::array<std::size_t, 3>& f) {
            return std::all_of(f.begin(), f.end(), [&](std::size_t v) { return std::abs(Dot(mesh.vertices[v], mesh.vertices[v]) - 1) < 1e-9; });
        });
        EXPECT_EQ(onWall, static_cast<long>(wallFaces));
        for (const auto& v : mesh.vertices)
            EXPECT_GE(std::sqrt(Dot(v, v)), inner[0] + 0.9 * innerRadius);

        std::vector<DepthMap> unfit = maps;
        for (DepthMap& map : unfit)
            map.width -= 1;
        SurfaceMesh same = *c.mesh, unreached = *c.mesh, broken = *c.mesh;
        EXPECT_EQ(DropEnclosedRegions(views, unfit, same, reach), 0u);
        EXPECT_EQ(same.faces, c.mesh->faces);
        EXPECT_EQ(DropEnclosedRegions(views, maps, unreached, 0), 0u);
        EXPECT_EQ(unreached.faces, c.mesh->faces);
        broken.faces.back()[0] = broken.vertices.size();
        EXPECT_EQ(DropEnclosedRegions(views, maps, broken, reach), 0u);
        EXPECT_EQ(broken.faces.size(), c.mesh->faces.size());
    }
}

// The points within reach of a triangle: about its face, its sides and its corners, and about a
// triangle far larger than the reach as well; none for no reach or a corner that is not finite.
// Of those about a face cut from a mesh, the ones within half the reach of a face left beside it
// are the left face's.
TEST(DenseStereo, PointsOnTrianglesAreThoseWithinReachOfOne)
{
    const std::vector<std::array<Vec3, 3>> small{{Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}}},
        large{{Vec3{-50, -50, 0}, Vec3{50, -50, 0}, Vec3{0, 50, 0}}},
        broken{{Vec3{0, 0, 0}, Vec3{NAN, 0, 0}, Vec3{0, 1, 0}}};
    const auto at = [](float x, float y, float z) { return OrientedPoint{{x, y, z}, {0, 0, 1}, {0, 0, 0}}; };
    const std::vector<OrientedPoint> points{at(0.3f, 0.3f, 0.09f), at(0.3f, 0.3f, -0.11f), at(0.5f, -0.08f, 0),
                                            at(0.8f, 0.8f, 0),       at(-0.06f, -0.06f, 0), at(1.05f, 0, 0.05f),
                                            at(5, 5, 0.05f),         at(5, 5, 0.2f)};
    struct Case
    {
        const char* name;
        const std::vector<std::array<Vec3, 3>>* triangles;
        double within;
        std::vector<bool> on;
    };
    const Case cases[] = {
        {"above and below the face, beside a side, past the long side, beside a corner", &small, 0.1,
         {true, false, true, false, true, true, false, false}},
        {"a triangle far larger than the reach", &large, 0.1, {true, false, true, true, true, true, true, false}},
        {"no reach", &small, 0, std::vector<bool>(points.size(), false)},
        {"a corner not finite", &broken, 0.1, std::vector<bool>(points.size(), false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PointsOnTriangles(points, *c.triangles, c.within), c.on);
    }

    // The face left shares the cut face's side along y = 0, on its far side.
    SurfaceMesh left;
    left.vertices = {{0, 0, 0}, {1, 0, 0}, {0.5, -1, 0}};
    left.faces = {{0, 2, 1}};
    const std::vector<OrientedPoint> beside{at(0.3f, 0.3f, 0.05f), at(0.5f, 0.03f, 0), at(0.5f, 0.07f, 0), at(0.5f, -0.03f, 0),
                                            at(0.5f, -0.5f, 0)};
    EXPECT_EQ(PointsOfCut(beside, small, left, 0.1), (std::vector<bool>{true, false, true, false, false}));
    EXPECT_EQ(PointsOfCut(beside, small, left, 0), std::vector<bool>(beside.size(), false));
    left.vertices[2][0] = NAN;
    EXPECT_EQ(PointsOfCut(beside, small, left, 0.1), std::vector<bool>(beside.size(), false));
}

// A ball resting on an open floor: under it the floor's faces are hidden from every view. Of
// them only those whose twelve rays all meet the ball may go: one whose rays out from under the
// ball leave is floor, open below, and stays, however far the surface is sought.
TEST(DenseStereo, AFloorUnderABodyGoesOnlyWhereTheBodyClosesRoundIt)
{
    const Vec3 centre{0, 0, 0.52};
    const double radius = 0.5, reach = 0.6, around = 2.4;
    SurfaceMesh mesh;
    const int cells = 60;
    const double side = 3.0, step = side / cells;
    for (int i = 0; i <= cells; ++i)
        for (int j = 0; j <= cells; ++j)
            mesh.vertices.push_back({-side / 2 + i * step, -side / 2 + j * step, 0});
    for (int i = 0; i < cells; ++i)
        for (int j = 0; j < cells; ++j) {
            const std::size_t a = static_cast<std::size_t>(i * (cells + 1) + j);
            mesh.faces.push_back({a, a + cells + 1, a + cells + 2});
            mesh.faces.push_back({a, a + cells + 2, a + 1});
        }
    const std::size_t floorFaces = mesh.faces.size();
    const int rings = 24, segments = 36;
    const std::size_t first = mesh.vertices.size();
    for (int i = 1; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const double polar = M_PI * i / rings, turn = 2 * M_PI * j / segments;
            mesh.vertices.push_back({centre[0] + radius * std::sin(polar) * std::cos(turn),
                                     centre[1] + radius * std::sin(polar) * std::sin(turn), centre[2] + radius * std::cos(polar)});
        }
    const std::size_t top = mesh.vertices.size(), bottom = top + 1;
    mesh.vertices.push_back({centre[0], centre[1], centre[2] + radius});
    mesh.vertices.push_back({centre[0], centre[1], centre[2] - radius});
    auto at = [&](int i, int j) { return first + static_cast<std::size_t>((i - 1) * segments + j % segments); };
    for (int j = 0; j < segments; ++j) {
        mesh.faces.push_back({top, at(1, j), at(1, j + 1)});
        for (int i = 1; i + 1 < rings; ++i) {
            mesh.faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            mesh.faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
        mesh.faces.push_back({at(rings - 1, j), bottom, at(rings - 1, j + 1)});
    }
    for (std::size_t f = floorFaces; f < mesh.faces.size(); ++f)
        if (Dot(WindingNormal(mesh, mesh.faces[f]), Sub(FaceCentre(mesh, mesh.faces[f]), centre)) < 0)
            std::swap(mesh.faces[f][1], mesh.faces[f][2]);

    auto ballHit = [&](const Vec3& o, const Vec3& d, double r) {
        const Vec3 oc = Sub(o, centre);
        const double b = Dot(oc, d), disc = b * b - (Dot(oc, oc) - r * r);
        return disc > 0 && -b - std::sqrt(disc) > 0 ? -b - std::sqrt(disc) : INFINITY;
    };
    std::vector<StereoView> views;
    std::vector<DepthMap> maps;
    for (int k = 0; k < 16; ++k) {
        const double a = 2 * M_PI * k / 16;
        views.push_back(Camera({3 * std::cos(a), 3 * std::sin(a), k % 2 ? 1.0 : 2.0}, {0, 0, 0.3}, 160, 120, 150));
        maps.push_back(ExactMap(views.back(), [&](const Vec3& eye, const Vec3& d, int, int) {
            const double floor = d[2] < 0 ? -eye[2] / d[2] : INFINITY;
            return std::min(ballHit(eye, d, radius), floor);
        }));
    }
    // Whether all twelve rays from a floor face's centre, 30 and 60 degrees off the vertical,
    // meet the ball (a little larger than its faces) within the reach.
    auto closedByBall = [&](const Vec3& p) {
        for (int r = 0; r < 12; ++r) {
            const double up = r < 6 ? 0.5 : 0.87, across = std::sqrt(1 - up * up);
            const double turn = (r + 0.5 * (r >= 6)) * 2 * M_PI / 6;
            if (!(ballHit(p, {across * std::cos(turn), across * std::sin(turn), up}, radius + 0.01) <= reach))
                return false;
        }
        return true;
    };
    std::size_t closedFloor = 0;
    for (std::size_t f = 0; f < floorFaces; ++f)
        closedFloor += closedByBall(FaceCentre(mesh, mesh.faces[f]));
    ASSERT_GE(closedFloor, 10u);

    SurfaceMesh left = mesh;
    ASSERT_GT(DropEnclosedRegions(views, maps, left, reach, around), 0u);
    // Faces by their corners' places: the mesh left may number its corners anew.
    auto corners = [](const SurfaceMesh& m, const std::array<std::size_t, 3>& f) {
        std::array<Vec3, 3> c{m.vertices[f[0]], m.vertices[f[1]], m.vertices[f[2]]};
        std::sort(c.begin(), c.end());
        return c;
    };
    std::set<std::array<Vec3, 3>> kept;
    for (const auto& f : left.faces)
        kept.insert(corners(left, f));
    std::size_t takenFloor = 0;
    for (std::size_t f = 0; f < floorFaces; ++f)
        if (!kept.count(corners(mesh, mesh.faces[f]))) {
            ++takenFloor;
            EXPECT_TRUE(closedByBall(FaceCentre(mesh, mesh.faces[f]))) << "floor face " << f << " at "
                << FaceCentre(mesh, mesh.faces[f])[0] << ", " << FaceCentre(mesh, mesh.faces[f])[1];
        }
    EXPECT_GT(takenFloor, 0u);
    ASSERT_TRUE(CornersInRange(left));
}

TEST_F(DenseStereoTest, TheWorkingVolumeIsWhereTheCamerasLookAsLargeAsTheirPictures)
{
    const WorkingVolume volume = VolumeOfViews(*views);
    // The ring's views all look at its target from 6.5 away, with a focal length of 0.9 widths.
    EXPECT_NEAR(volume.centre[0], 1.1, 1e-6);
    EXPECT_NEAR(volume.centre[1], 0.1, 1e-6);
    EXPECT_NEAR(volume.centre[2], -0.1, 1e-6);
    EXPECT_NEAR(volume.radius, 6.5 * std::hypot(160.0 / 288, 120.0 / 288), 1e-6);
    // Its core, the ball each picture's frame leaves clear, reaches the pictures' nearer edges.
    EXPECT_NEAR(volume.core, 6.5 * 120 / std::hypot(288.0, 120.0), 1e-6);
    EXPECT_TRUE(volume.Contains(kCubeCentre));
    EXPECT_TRUE(volume.Contains({0, 0, -1}));
    // A ground far beyond the objects is not in it.
    EXPECT_FALSE(volume.Contains({8, 0, -1}));
    EXPECT_FALSE(volume.Contains({1.1, -6, -1}));

    // Axes that do not meet, and too few views, give no volume.
    std::vector<StereoView> parallel(3, views->front());
    for (std::size_t k = 0; k < parallel.size(); ++k)
        parallel[k].t[0] += static_cast<double>(k);
    EXPECT_EQ(VolumeOfViews(parallel).radius, 0.0);
    EXPECT_EQ(VolumeOfViews({views->front()}).radius, 0.0);
    EXPECT_EQ(VolumeOfViews({}).radius, 0.0);
    EXPECT_FALSE(WorkingVolume().Contains({0, 0, 0}));
}


// The same maps bit for bit whatever the processor's vector instructions and the threads: on
// pictures whose sizes are no multiple of the vector widths, with every depth kept so that all
// costs show. (Without AVX2 both runs take the baseline instructions.)
TEST(DenseStereo, TheDepthMapsAreTheSameWithWideVectorsOrWithoutAndOnAnyThreads)
{
    auto same = [](const std::vector<float>& a, const std::vector<float>& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
    };
    struct Size
    {
        int width, height;
    };
    for (const Size size : {Size{64, 48}, Size{45, 31}, Size{13, 7}, Size{5, 9}}) {
        const std::vector<StereoView> views = RingViews(12, size.width, size.height);
        StereoOptions wide, plain;
        wide.minScore = plain.minScore = -2;
        wide.depths = plain.depths = 24;
        plain.wideVectors = false;
        wide.threads = 3;
        std::vector<std::vector<int>> neighbours;
        const std::vector<DepthMap> maps = SweepAll(views, wide, neighbours);
        const std::vector<DepthMap> plainMaps = SweepAll(views, plain, neighbours);
        int found = 0;
        for (std::size_t v = 0; v < views.size(); ++v) {
            EXPECT_TRUE(same(maps[v].depth, plainMaps[v].depth)) << size.width << " x " << size.height << ", view " << v;
            EXPECT_TRUE(same(maps[v].score, plainMaps[v].score)) << size.width << " x " << size.height << ", view " << v;
            found += static_cast<int>(std::count_if(maps[v].depth.begin(), maps[v].depth.end(), [](float d) { return d > 0; }));
        }
        // Windows of 7 pixels fit in all but the smallest pictures.
        if (size.width > 7 && size.height > 7) {
            EXPECT_GT(found, size.width * size.height) << size.width << " x " << size.height;
        }
        // Fused alike on one thread or several.
        const std::vector<OrientedPoint> fused = FuseDepthMaps(views, maps, plain, 1);
        const std::vector<OrientedPoint> fusedOnThreads = FuseDepthMaps(views, maps, wide, 1);
        ASSERT_EQ(fused.size(), fusedOnThreads.size());
        for (std::size_t i = 0; i < fused.size(); ++i)
            ASSERT_TRUE(fused[i].position == fusedOnThreads[i].position && fused[i].normal == fusedOnThreads[i].normal
                        && fused[i].rgb == fusedOnThreads[i].rgb)
                << i;
    }
}
// Before a plain backdrop a window beside the objects holds their texture alone and would find
// their depth for pixels past their outline (5,206 of them over the ring's views, a pixel or more
// past it): those keep no depth and show the backdrop, while the objects' own pixels keep theirs.
TEST(DenseStereo, PixelsPastTheOutlineBeforeAPlainBackdropKeepNoDepth)
{
    const std::vector<StereoView> views = RingViews(12, 160, 120);
    StereoOptions options;
    std::vector<std::vector<int>> neighbours;
    const std::vector<DepthMap> maps = SweepAll(views, options, neighbours);
    int past = 0, inside = 0, kept = 0, insideMarked = 0, backdrop = 0, backdropMarked = 0;
    for (std::size_t v = 0; v < views.size(); ++v) {
        const StereoView& view = views[v];
        const DepthMap& map = maps[v];
        ASSERT_EQ(map.backdrop.size(), map.depth.size());
        const Vec3 eye = view.Centre();
        std::vector<char> object(map.depth.size());
        for (int y = 0; y < view.height; ++y)
            for (int x = 0; x < view.width; ++x)
                object[static_cast<std::size_t>(y) * view.width + x] = std::isfinite(Hit(eye, PixelRay(view, x, y)));
        // Whether a pixel on the given side of the outline lies within the reach (a square).
        auto near = [&](int x, int y, int reach, bool side) {
            for (int v = std::max(0, y - reach); v <= std::min(view.height - 1, y + reach); ++v)
                for (int u = std::max(0, x - reach); u <= std::min(view.width - 1, x + reach); ++u)
                    if (object[static_cast<std::size_t>(v) * view.width + u] == side)
                        return true;
            return false;
        };
        for (int y = options.radius; y < view.height - options.radius; ++y)
            for (int x = options.radius; x < view.width - options.radius; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * view.width + x;
                if (!object[i]) {
                    past += map.depth[i] > 0 && !near(x, y, 1, true);
                    if (!near(x, y, options.radius + 1, true)) {
                        ++backdrop;
                        backdropMarked += map.backdrop[i];
                    }
                } else if (!near(x, y, 3, false)) {
                    ++inside;
                    kept += map.depth[i] > 0;
                    insideMarked += map.backdrop[i];
                }
            }
    }
    EXPECT_LE(past, 100);
    EXPECT_GT(inside, 10000);
    EXPECT_GT(kept, 0.4 * inside);
    EXPECT_EQ(insideMarked, 0);
    EXPECT_EQ(backdropMarked, backdrop);
}

TEST(DenseStereo, ATurnedBoxComesOutWithFlatFacesAndSharpEdges)
{
    std::vector<std::array<double, 3>> samples;
    const double c = std::cos(kBoxTurn), s = std::sin(kBoxTurn);
    for (int i = 0; i < 600; ++i) {
        Vec3 q{kBoxHalf * (2 * std::fmod(i * 0.618034, 1.0) - 1), kBoxHalf * (2 * std::fmod(i * 0.414214, 1.0) - 1), 0};
        q[2] = i % 2 ? kBoxHalf : -kBoxHalf;
        std::rotate(q.begin(), q.begin() + i % 3, q.end());
        samples.push_back({c * q[0] - s * q[1], s * q[0] + c * q[1], q[2]});
    }
    const std::vector<StereoView> views = RingViews(24, 320, 240, {0, 0, 0}, BoxHit, samples);
    StereoOptions options;
    options.threads = 4;
    std::vector<std::vector<int>> neighbours;
    const std::vector<DepthMap> maps = SweepAll(views, options, neighbours);
    const std::vector<OrientedPoint> thinned = ThinPoints(FuseDepthMaps(views, maps, options, 1), 0.02);
    ASSERT_GT(thinned.size(), 2000u);
    SurfaceMesh mesh;
    ASSERT_TRUE(PoissonSurface(thinned, 0.02, 0.06, mesh));

    // 1 % of the box's size, its side.
    const double tolerance = 0.01 * 2 * kBoxHalf;
    double share = 0; // of the area within the tolerance
    auto measure = [&](const SurfaceMesh& mesh) {
        std::vector<Eigen::Vector3d> vertices;
        for (const auto& v : mesh.vertices) {
            const Vec3 q = IntoBox(v);
            vertices.emplace_back(q[0], q[1], q[2]);
        }
        double total = 0, within = 0;
        for (const auto& f : mesh.faces) {
            const Eigen::Vector3d centre = (vertices[f[0]] + vertices[f[1]] + vertices[f[2]]) / 3;
            const Eigen::Vector3d q = centre.cwiseAbs() - Eigen::Vector3d::Constant(kBoxHalf);
            const double distance = std::abs(q.cwiseMax(0.0).norm() + std::min(q.maxCoeff(), 0.0));
            total += Area(mesh, f);
            within += distance <= tolerance ? Area(mesh, f) : 0;
        }
        share = within / total;
        return BoxShape::Measure(vertices, mesh.faces, Eigen::Vector3d::Zero(), kBoxHalf, tolerance);
    };
    const BoxShape::Fit rounded = measure(mesh);
    const double roundedShare = share;
    const SurfaceMesh poisson = mesh;
    const std::vector<Plane> planes = SnapToPlanes(thinned, 0.02, mesh);
    EXPECT_GE(planes.size(), 5u);
    const BoxShape::Fit sharp = measure(mesh);
    EXPECT_GE(share, 0.95) << "Poisson surface alone: " << roundedShare;
    EXPECT_GE(sharp.faces, 5);
    EXPECT_GE(sharp.edges, 8);
    EXPECT_LE(sharp.flatness, 0.005 * 2 * kBoxHalf) << "Poisson surface alone: " << rounded.flatness;
    EXPECT_LE(sharp.rounding, 0.02 * 2 * kBoxHalf) << "Poisson surface alone: " << rounded.rounding;

    // Points of a strip of a side, a little off it, whose normals face into the box (as stereo
    // gives them where views graze a face) are points of the side's one plane; also when the
    // strip tilts a little, so that its own plane passes farther from the side's centre.
    struct Strip
    {
        const char* name;
        float offset; // at the strip's middle, z = -0.5
        float tilt;   // more offset per unit of z
    };
    for (const Strip& kind : {Strip{"along the side", 0.012f, 0.0f}, Strip{"tilted", 0.008f, 0.04f}}) {
        SCOPED_TRACE(kind.name);
        std::vector<OrientedPoint> turned = thinned;
        int strip = 0;
        for (OrientedPoint& p : turned) {
            const Vec3 q = IntoBox({p.position[0], p.position[1], p.position[2]});
            if (std::abs(q[0] - kBoxHalf) < 0.03 && q[2] < -0.2 && std::abs(q[1]) < kBoxHalf - 0.1) {
                ++strip;
                const float shift = kind.offset + kind.tilt * static_cast<float>(q[2] + 0.5);
                for (int k = 0; k < 3; ++k) {
                    p.position[k] += shift * p.normal[k];
                    p.normal[k] = -p.normal[k];
                }
            }
        }
        ASSERT_GT(strip, 400);
        mesh = poisson;
        const std::vector<Plane> strips = SnapToPlanes(turned, 0.02, mesh);
        for (std::size_t a = 0; a < strips.size(); ++a)
            for (std::size_t b = a + 1; b < strips.size(); ++b) {
                const double along = Dot(strips[a].normal, strips[b].normal);
                EXPECT_FALSE(std::abs(along) > std::cos(5 * M_PI / 180)
                             && std::abs(strips[a].offset - (along > 0 ? 1 : -1) * strips[b].offset) < 0.1)
                    << "planes " << a << " and " << b << " of " << strips.size() << " lie on one face";
            }
        const BoxShape::Fit stripped = measure(mesh);
        EXPECT_GE(stripped.faces, 5);
        EXPECT_LE(stripped.flatness, 0.005 * 2 * kBoxHalf);
        EXPECT_LE(stripped.rounding, 0.02 * 2 * kBoxHalf);
    }
}

// Seen from a pose between the views and drawn as the editor draws it (a face turned away from
// the eye in one flat colour), the textured surface shows the photos' noise on both objects.
TEST_F(DenseStereoTest, TheTexturedSurfaceShowsThePhotosOnTheOutsideOfBothObjects)
{
    SurfaceMesh mesh;
    ASSERT_TRUE(PoissonSurface(ThinPoints(*fused, 0.02), 0.02, 0.06, mesh));
    TexturedMesh textured;
    ASSERT_TRUE(UnwrapMesh(mesh, 1024, textured));
    BakeTexture(*views, textured, options.threads);

    const Vec3 target{1.1, 0.1, -0.1};
    const double a = 2 * M_PI * 2.5 / 24, elevation = 12 * M_PI / 180;
    const Vec3 eye{target[0] + 6.5 * std::cos(a) * std::cos(elevation), target[1] + 6.5 * std::sin(a) * std::cos(elevation),
                   target[2] + 6.5 * std::sin(elevation)};
    StereoView held = Camera(eye, target, 320, 240, 0.9 * 320);
    Render(held, Hit);
    const int w = held.width, h = held.height, size = textured.atlasSize;
    const int turnedAway = -1;
    std::vector<double> depth(static_cast<std::size_t>(w) * h, INFINITY);
    std::vector<int> drawn(depth.size(), -2); // grey level, turnedAway, or -2 where nothing is
    for (const auto& f : textured.faces) {
        Vec3 p[3], c[3];
        for (int k = 0; k < 3; ++k) {
            p[k] = {textured.positions[f[k]][0], textured.positions[f[k]][1], textured.positions[f[k]][2]};
            for (int r = 0; r < 3; ++r)
                c[k][r] = held.R[3 * r] * p[k][0] + held.R[3 * r + 1] * p[k][1] + held.R[3 * r + 2] * p[k][2] + held.t[r];
        }
        if (c[0][2] <= 0 || c[1][2] <= 0 || c[2][2] <= 0)
            continue;
        const bool front = Dot(Cross(Sub(p[1], p[0]), Sub(p[2], p[0])), Sub(eye, p[0])) > 0;
        double px[3], py[3], z[3];
        for (int k = 0; k < 3; ++k) {
            px[k] = held.fx * c[k][0] / c[k][2] + held.cx;
            py[k] = held.fy * c[k][1] / c[k][2] + held.cy;
            z[k] = c[k][2];
        }
        TriangleRaster::Draw(px, py, z, w, h, [&](int x, int y, double at, const double (&wk)[3]) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            if (at >= depth[i])
                return;
            depth[i] = at;
            if (!front) {
                drawn[i] = turnedAway;
                return;
            }
            double u = 0, v = 0;
            for (int k = 0; k < 3; ++k) {
                u += wk[k] * textured.uvs[f[k]][0];
                v += wk[k] * textured.uvs[f[k]][1];
            }
            const int tx = std::clamp(int(u * size), 0, size - 1), ty = std::clamp(int((1 - v) * size), 0, size - 1);
            drawn[i] = textured.atlas[(static_cast<std::size_t>(ty) * size + tx) * 3];
        });
    }

    // Per object, by the true surface each pixel shows: how much of it is drawn from outside,
    // how many grey levels it shows and how close they come to the photo.
    struct Seen {
        int pixels = 0, outside = 0;
        double squared = 0;
        std::set<int> levels;
    } seen[2];
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Vec3 d = PixelRay(held, x, y);
            const double t = Hit(eye, d);
            if (!std::isfinite(t))
                continue;
            const Vec3 p{eye[0] + t * d[0], eye[1] + t * d[1], eye[2] + t * d[2]};
            Seen& object = seen[SphereDistance(p) < 1e-6 ? 0 : 1];
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            ++object.pixels;
            if (drawn[i] < 0)
                continue;
            ++object.outside;
            object.levels.insert(drawn[i]);
            object.squared += std::pow(drawn[i] - held.rgb[i * 3], 2);
        }
    for (int o = 0; o < 2; ++o) {
        SCOPED_TRACE(o == 0 ? "sphere" : "cube");
        const Seen& object = seen[o];
        ASSERT_GT(object.pixels, 3000);
        EXPECT_GT(object.outside, 0.9 * object.pixels) << object.outside << " of " << object.pixels;
        EXPECT_GT(object.levels.size(), 60u);
        const double psnr = 10 * std::log10(255.0 * 255.0 / (object.squared / std::max(1, object.outside)));
        EXPECT_GE(psnr, 22.0);
    }
}

TEST_F(DenseStereoTest, SharperPhotosGiveAFinerSurfaceAndALargerTexture)
{
    // The same ring of views at half the size: a pixel spans twice as much, the thinning cell
    // of two pixels gives a quarter of the faces, and the photos give a quarter of the texels.
    const std::vector<StereoView> small = RingViews(24, 160, 120);
    std::vector<std::vector<int>> neighbours;
    const std::vector<DepthMap> smallMaps = SweepAll(small, options, neighbours);
    const std::vector<OrientedPoint> smallFused = FuseDepthMaps(small, smallMaps, options, 1);
    struct Detail
    {
        double footprint;
        std::size_t faces;
        double texels;
    };
    auto detailOf = [](const std::vector<StereoView>& v, const std::vector<DepthMap>& m, const std::vector<OrientedPoint>& f) {
        Detail detail{PixelFootprint(v, m, 1), 0, 0};
        SurfaceMesh mesh;
        EXPECT_TRUE(PoissonSurface(ThinPoints(f, 2 * detail.footprint), 2 * detail.footprint, 5 * detail.footprint, mesh));
        detail.faces = mesh.faces.size();
        detail.texels = VisibleTexels(v, mesh);
        return detail;
    };
    const Detail sharp = detailOf(*views, *maps, *fused), coarse = detailOf(small, smallMaps, smallFused);
    // The sphere's near side lies about 5.5 from the cameras, whose focal length is 0.9 widths.
    EXPECT_NEAR(sharp.footprint, 5.5 / (0.9 * 320), 0.3 * 5.5 / (0.9 * 320));
    EXPECT_NEAR(coarse.footprint / sharp.footprint, 2.0, 0.2);
    EXPECT_NEAR(double(sharp.faces) / coarse.faces, 4.0, 1.2) << sharp.faces << " against " << coarse.faces;
    EXPECT_NEAR(sharp.texels / coarse.texels, 4.0, 0.6) << sharp.texels << " against " << coarse.texels;
    EXPECT_EQ(AtlasSizeFor(sharp.texels, 8192), 2 * AtlasSizeFor(coarse.texels, 8192));
    EXPECT_EQ(PixelFootprint(*views, {}, 1), 0.0);
    EXPECT_EQ(PixelFootprint(*views, *maps, 2), 2 * PixelFootprint(*views, *maps, 1));
}

TEST(TextureAtlas, TheAtlasIsFourTimesTheTexelsAsAPowerOfTwoWithinItsBounds)
{
    const struct
    {
        double texels;
        int largest;
        int side;
    } cases[] = {{0, 8192, 256},           {-5, 8192, 256},          {double(NAN), 8192, 256},
                 {16384, 8192, 256},       {16385, 8192, 512},       {65537, 8192, 1024},     {2e6, 8192, 4096},
                 {16777216, 8192, 8192},   {1e12, 8192, 8192},       {double(INFINITY), 8192, 8192},
                 {1e12, 4096, 4096},       {1e6, 300, 300}};
    for (const auto& c : cases)
        EXPECT_EQ(AtlasSizeFor(c.texels, c.largest), c.side) << c.texels << " texels, at most " << c.largest;
}

// A sphere, an upright capped cylinder and a box side by side, seen by the ring of views.
const Vec3 kRoundCentre{0, 0, 0};
const double kRoundRadius = 0.8;
const Vec3 kPostBase{2.0, 0.2, -0.7}; // the centre of its lower cap: its side touches the plane of the box's side
const double kPostRadius = 0.55, kPostHeight = 1.4;
const Vec3 kCrateCentre{0.9, 1.9, 0};
const double kCrateHalf = 0.55;

double RoundPostCrateHit(const Vec3& o, const Vec3& d)
{
    double best = INFINITY;
    const Vec3 oc = Sub(o, kRoundCentre);
    const double b = Dot(oc, d), disc = b * b - (Dot(oc, oc) - kRoundRadius * kRoundRadius);
    if (disc > 0 && -b - std::sqrt(disc) > 0)
        best = -b - std::sqrt(disc);
    const double x = o[0] - kPostBase[0], y = o[1] - kPostBase[1];
    const double a2 = d[0] * d[0] + d[1] * d[1], b2 = x * d[0] + y * d[1], c2 = x * x + y * y - kPostRadius * kPostRadius;
    if (a2 > 1e-12 && b2 * b2 - a2 * c2 > 0) {
        const double t = (-b2 - std::sqrt(b2 * b2 - a2 * c2)) / a2, z = o[2] + t * d[2] - kPostBase[2];
        if (t > 0 && z >= 0 && z <= kPostHeight)
            best = std::min(best, t);
    }
    for (double cap : {0.0, kPostHeight}) {
        const double t = (kPostBase[2] + cap - o[2]) / d[2];
        if (t > 0 && std::hypot(x + t * d[0], y + t * d[1]) <= kPostRadius)
            best = std::min(best, t);
    }
    return std::min(best, CubeHit(o, d, kCrateCentre, kCrateHalf));
}

// Photographed with exact cameras, swept, fused and meshed, the scene's flat faces are found as
// planes and its curved surfaces keep their shape: no plane lies on the sphere or the cylinder's
// side, and their vertices away from the caps' rims stay where the surface put them, also where
// the cylinder's side touches the plane of one of the box's sides or the sphere crosses that of
// the cylinder's top.
TEST(DenseStereo, PhotographedCurvedSurfacesStayCurvedAndTheBoxComesOutFlat)
{
    std::vector<std::array<double, 3>> samples;
    for (int i = 0; i < 400; ++i) {
        const double z = 1 - 2 * (i + 0.5) / 400, r = std::sqrt(1 - z * z), a = i * 2.399963;
        samples.push_back({kRoundRadius * r * std::cos(a), kRoundRadius * r * std::sin(a), kRoundRadius * z});
        samples.push_back({kPostBase[0] + kPostRadius * std::cos(a), kPostBase[1] + kPostRadius * std::sin(a),
                           kPostBase[2] + kPostHeight * (z + 1) / 2});
        samples.push_back({kCrateCentre[0] + kCrateHalf * std::cos(a), kCrateCentre[1] + kCrateHalf * std::sin(a),
                           kCrateCentre[2] + kCrateHalf * z});
    }
    const std::vector<StereoView> views = RingViews(24, 320, 240, {1.0, 0.7, 0}, RoundPostCrateHit, samples);
    StereoOptions options;
    options.threads = 1;
    std::vector<std::vector<int>> neighbours;
    const std::vector<DepthMap> maps = SweepAll(views, options, neighbours);
    const std::vector<OrientedPoint> thinned = ThinPoints(FuseDepthMaps(views, maps, options, 1), 0.02);
    ASSERT_GT(thinned.size(), 5000u);
    SurfaceMesh mesh;
    ASSERT_TRUE(PoissonSurface(thinned, 0.02, 0.06, mesh));
    const SurfaceMesh poisson = mesh;
    const std::vector<Plane> planes = SnapToPlanes(thinned, 0.02, mesh);

    // The flat faces: the box's six and the cylinder's caps.
    std::vector<std::pair<Vec3, double>> faces;
    for (int axis = 0; axis < 3; ++axis)
        for (int side : {-1, 1}) {
            Vec3 n{0, 0, 0};
            n[axis] = side;
            faces.emplace_back(n, Dot(n, kCrateCentre) + kCrateHalf);
        }
    faces.emplace_back(Vec3{0, 0, 1}, kPostBase[2] + kPostHeight);
    faces.emplace_back(Vec3{0, 0, -1}, -kPostBase[2]);
    EXPECT_GE(planes.size(), 4u);
    // The tops, seen at a slant, come out up to two spacings low.
    const double near = 0.05;
    for (const Plane& plane : planes) {
        bool onFace = false;
        for (const auto& face : faces) {
            const double along = Dot(plane.normal, face.first);
            onFace = onFace || (along > std::cos(3 * M_PI / 180) && std::abs(plane.offset - face.second) <= near)
                     || (along < -std::cos(3 * M_PI / 180) && std::abs(plane.offset + face.second) <= near);
        }
        EXPECT_TRUE(onFace) << "a plane (" << plane.normal[0] << ", " << plane.normal[1] << ", " << plane.normal[2]
                            << ") . x = " << plane.offset << " on no flat face";
    }
    // The vertices of the sphere and of the cylinder's side away from its caps (farther than a
    // snap reaches from their planes), in place.
    auto curved = [](const SurfaceMesh& mesh) {
        std::vector<std::array<double, 3>> found;
        for (const auto& v : mesh.vertices) {
            const double sphere = std::abs(Norm(Sub(v, kRoundCentre)) - kRoundRadius);
            const double side = std::abs(std::hypot(v[0] - kPostBase[0], v[1] - kPostBase[1]) - kPostRadius);
            const double rim = std::min(std::abs(v[2] - kPostBase[2]), std::abs(v[2] - kPostBase[2] - kPostHeight));
            if (sphere < 0.05 || (side < 0.05 && rim > 0.15 && v[2] > kPostBase[2] && v[2] < kPostBase[2] + kPostHeight))
                found.push_back(v);
        }
        std::sort(found.begin(), found.end());
        return found;
    };
    const auto before = curved(poisson), after = curved(mesh);
    EXPECT_GT(before.size(), 1000u);
    EXPECT_TRUE(after == before) << before.size() << " curved vertices before, " << after.size() << " after";

    std::vector<Eigen::Vector3d> vertices;
    for (const auto& v : mesh.vertices)
        vertices.emplace_back(v[0], v[1], v[2]);
    const BoxShape::Fit box = BoxShape::Measure(vertices, mesh.faces, Eigen::Vector3d(kCrateCentre.data()), kCrateHalf, 0.02);
    EXPECT_GE(box.faces, 4);
    EXPECT_GE(box.edges, 4);
    EXPECT_LE(box.flatness, 0.005 * 2 * kCrateHalf);
    EXPECT_LE(box.rounding, 0.02 * 2 * kCrateHalf);
}

namespace {
// A cube's faces sampled on a lattice 1/64 apart: many of the solver's cells come out alike,
// and which of them it refines first is up to the order of its work.
std::vector<OrientedPoint> CubeLattice()
{
    std::vector<OrientedPoint> points;
    const double half = 0.375, step = 1.0 / 64;
    const int steps = static_cast<int>(std::lround(2 * half / step));
    for (int axis = 0; axis < 3; ++axis)
        for (int side : {-1, 1})
            for (int i = 0; i <= steps; ++i)
                for (int j = 0; j <= steps; ++j) {
                    OrientedPoint p{};
                    p.position[axis] = static_cast<float>(side * half);
                    p.position[(axis + 1) % 3] = static_cast<float>(-half + i * step);
                    p.position[(axis + 2) % 3] = static_cast<float>(-half + j * step);
                    p.position[0] += 0.75f;
                    p.normal[axis] = static_cast<float>(side);
                    p.rgb = {128, 128, 128};
                    points.push_back(p);
                }
    return points;
}

// The meshes the engine's surface process writes for the cube's lattice, one for each of the
// environments (added to this one without its MALLOC_ settings), the processes run together.
void SurfaceProcessMeshes(const std::vector<std::vector<std::pair<QString, QString>>>& settings,
                          std::vector<QByteArray>& meshes)
{
    const std::vector<OrientedPoint> points = CubeLattice();
    const double step = 1.0 / 64;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString pointsPath = folder.filePath("points.bin"), fittedPath = folder.filePath("fitted.bin");
    ASSERT_TRUE(WriteSurfacePoints(pointsPath, points, step, true));
    ASSERT_TRUE(WriteSurfacePoints(fittedPath, FittedNormals(points, step), step, true));
    std::vector<std::unique_ptr<QProcess>> processes;
    for (std::size_t i = 0; i < settings.size(); ++i) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString& name : environment.keys())
            if (name.startsWith("MALLOC_"))
                environment.remove(name);
        for (const auto& setting : settings[i])
            environment.insert(setting.first, setting.second);
        processes.push_back(std::make_unique<QProcess>());
        processes.back()->setProcessEnvironment(environment);
        processes.back()->setProcessChannelMode(QProcess::MergedChannels);
        processes.back()->start(QStringLiteral(MW_BINARY_DIR "/bin/plintra/Mesh-bin/zvEngine.exe"),
                                {"--surface", pointsPath, fittedPath, folder.filePath(QString("mesh%1.bin").arg(i))});
    }
    for (std::size_t i = 0; i < settings.size(); ++i) {
        ASSERT_TRUE(processes[i]->waitForFinished(-1)) << processes[i]->errorString().toStdString();
        EXPECT_EQ(processes[i]->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(processes[i]->exitCode(), 0) << processes[i]->readAll().toStdString();
        QFile file(folder.filePath(QString("mesh%1.bin").arg(i)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        meshes.push_back(file.readAll());
    }
    // The cube's mesh, thousands of vertices and faces, with its six planes found.
    ASSERT_GT(meshes[0].size(), 100000);
    qint32 planes = 0;
    std::memcpy(&planes, meshes[0].constData() + 4, sizeof planes);
    EXPECT_EQ(qFromBigEndian(planes), 6);
}
} // namespace

// The engine's surface process (the solver, the mesher and the flattening of the planes) writes
// the same mesh, byte for byte, whatever the heap gives it: as it comes, with every block past a
// page or past 128 KiB mapped apart (mapped blocks come at falling addresses, heap blocks at
// rising ones), and with the heap grown in large steps in one arena.
TEST(DenseStereo, TheSurfaceProcessWritesTheSameMeshWhateverTheHeap)
{
    std::vector<QByteArray> meshes;
    ASSERT_NO_FATAL_FAILURE(SurfaceProcessMeshes({{},
                                                  {{"MALLOC_MMAP_THRESHOLD_", "4096"}},
                                                  {{"MALLOC_MMAP_THRESHOLD_", "131072"}},
                                                  {{"MALLOC_TOP_PAD_", "67108864"}, {"MALLOC_ARENA_MAX", "1"}}},
                                                 meshes));
    for (std::size_t i = 1; i < meshes.size(); ++i)
        EXPECT_TRUE(meshes[i] == meshes[0]) << "heap " << i << ": " << meshes[i].size() << " bytes against "
                                            << meshes[0].size();
}

// The same mesh, byte for byte, on one thread and on several (the solver's products with its
// matrix and the planes' fits are split over them).
TEST(DenseStereo, TheSurfaceProcessWritesTheSameMeshOnAnyNumberOfThreads)
{
    const std::vector<QString> threads = {"1", "2", "5"};
    std::vector<std::vector<std::pair<QString, QString>>> settings;
    for (const QString& count : threads)
        settings.push_back({{"OMP_NUM_THREADS", count}});
    std::vector<QByteArray> meshes;
    ASSERT_NO_FATAL_FAILURE(SurfaceProcessMeshes(settings, meshes));
    for (std::size_t i = 1; i < meshes.size(); ++i)
        EXPECT_TRUE(meshes[i] == meshes[0]) << threads[i].toStdString() << " threads: " << meshes[i].size()
                                            << " bytes against " << meshes[0].size() << " on one";
}

namespace {
// The point of a ball the unit vector n points to, facing out.
OrientedPoint BallPoint(const Vec3& centre, double radius, const Vec3& n)
{
    OrientedPoint p;
    for (int k = 0; k < 3; ++k) {
        p.position[k] = static_cast<float>(centre[k] + radius * n[k]);
        p.normal[k] = static_cast<float>(n[k]);
    }
    p.rgb = {128, 128, 128};
    return p;
}

// Points on a ball, on `rings` rings of latitude of twice as many points each, facing out.
void AddBall(const Vec3& centre, double radius, int rings, std::vector<OrientedPoint>& points)
{
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < 2 * rings; ++j) {
            const double theta = M_PI * (i + 0.5) / rings, phi = M_PI * j / rings;
            const Vec3 n{std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
            points.push_back(BallPoint(centre, radius, n));
        }
}
} // namespace

TEST(DenseStereo, ThePoissonSurfaceMeshesEveryObjectOfTheScene)
{
    // Balls of radius 0.3 on a ring of radius 2, the first one larger: each must be meshed
    // wherever the mesher happens to begin.
    const double radius = 0.3;
    std::vector<Vec3> centres;
    for (int b = 0; b < 6; ++b)
        centres.push_back({2 * std::cos(b * M_PI / 3), 2 * std::sin(b * M_PI / 3), 0.3 * (b % 2)});
    auto radiusOf = [&](std::size_t b) { return b == 0 ? 2 * radius : radius; };
    std::vector<OrientedPoint> points;
    for (std::size_t b = 0; b < centres.size(); ++b)
        AddBall(centres[b], radiusOf(b), b == 0 ? 60 : 30, points);
    SurfaceMesh mesh;
    ASSERT_TRUE(PoissonSurface(points, 0.03, 0.09, mesh));
    std::vector<double> areas(centres.size(), 0.0), outward(centres.size(), 0.0);
    double elsewhere = 0;
    for (const auto& f : mesh.faces) {
        const Vec3 centre = FaceCentre(mesh, f);
        bool placed = false;
        for (std::size_t b = 0; b < centres.size() && !placed; ++b) {
            const Vec3 d = Sub(centre, centres[b]);
            if (std::abs(std::sqrt(Dot(d, d)) - radiusOf(b)) < 0.02) {
                areas[b] += Area(mesh, f);
                if (Dot(WindingNormal(mesh, f), d) > 0)
                    outward[b] += Area(mesh, f);
                placed = true;
            }
        }
        if (!placed)
            elsewhere += Area(mesh, f);
    }
    // Every ball turns its outside out, not only the one the mesher oriented.
    for (std::size_t b = 0; b < centres.size(); ++b) {
        EXPECT_GT(areas[b], 0.9 * 4 * M_PI * radiusOf(b) * radiusOf(b)) << "ball " << b;
        EXPECT_GT(outward[b], 0.99 * areas[b]) << "ball " << b;
    }
    EXPECT_LT(elsewhere, 0.01 * 4 * M_PI * radius * radius);
}

// The mesher stops where a point it would insert falls on a vertex it has (rare, on sound
// points); it meshes again, the surface still made, and gives the reason once every attempt
// has stopped so. The stops are made certain by the testing aid.
TEST(DenseStereo, AMesherStoppedOnAVertexItHasMeshesAgain)
{
#ifndef MW_TEST_AIDS
    GTEST_SKIP() << "built without the testing aids";
#else
    std::vector<OrientedPoint> points;
    AddBall({0, 0, 0}, 0.5, 40, points);
    struct Case
    {
        const char* stops;
        bool made;
    };
    for (const Case& c : {Case{"0", true}, Case{"2", true}, Case{"3", false}}) {
        SCOPED_TRACE(c.stops);
        ASSERT_EQ(setenv("ZV_MESHER_STOPS", c.stops, 1), 0);
        SurfaceMesh mesh;
        std::string reason;
        const bool made = PoissonSurface(points, 0.03, 0.09, mesh, &reason);
        unsetenv("ZV_MESHER_STOPS");
        ASSERT_EQ(made, c.made) << reason;
        if (!made) {
            EXPECT_NE(reason.find("the solver or the mesher stopped"), std::string::npos) << reason;
            EXPECT_TRUE(mesh.faces.empty());
            continue;
        }
        double area = 0, farthest = 0;
        for (const auto& f : mesh.faces) {
            area += Area(mesh, f);
            const Vec3 centre = FaceCentre(mesh, f);
            farthest = std::max(farthest, std::abs(std::sqrt(Dot(centre, centre)) - 0.5));
        }
        EXPECT_NEAR(area, 4 * M_PI * 0.25, 0.03 * 4 * M_PI * 0.25);
        EXPECT_LT(farthest, 0.01);
    }
#endif
}

TEST(DenseStereo, ThePoissonSurfaceEndsAtTheBorderOfThePointsAndClosesSmallGapsInThem)
{
    // A ball seen from above only, with small gaps of the points at its top and on its side: below
    // the lowest points the surface turns away from the ball and is cut back to them; over the
    // gaps it stays, also over the side gap, which is wider than the trimming distance (a highlight
    // no two photos saw alike).
    const double radius = 0.5, trim = 0.06, sideGap = 0.1;
    const Vec3 side{radius, 0, 0};
    std::vector<OrientedPoint> points;
    for (int i = 0; i < 8000; ++i) {
        const double z = 1 - 2 * (i + 0.5) / 8000, r = std::sqrt(1 - z * z), a = i * 2.399963;
        const Vec3 n{r * std::cos(a), r * std::sin(a), z};
        const Vec3 p{radius * n[0], radius * n[1], radius * n[2]};
        if (z < -0.5 || std::hypot(n[0], n[1]) * radius < 0.03 || std::sqrt(Dot(Sub(p, side), Sub(p, side))) < sideGap)
            continue;
        points.push_back({{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])},
                          {static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2])},
                          {128, 128, 128}});
    }
    SurfaceMesh mesh;
    ASSERT_TRUE(PoissonSurface(points, 0.02, trim, mesh));
    double farthest = 0, top = INFINITY, overGap = INFINITY, area = 0;
    for (const auto& f : mesh.faces) {
        const Vec3 centre = FaceCentre(mesh, f);
        const Vec3 fromSide = Sub(centre, side);
        if (std::sqrt(Dot(fromSide, fromSide)) < 2 * sideGap) {
            overGap = std::min(overGap, std::sqrt(Dot(fromSide, fromSide)));
        } else {
            double nearest = INFINITY;
            for (const OrientedPoint& p : points)
                nearest = std::min(nearest, std::hypot(centre[0] - p.position[0], centre[1] - p.position[1],
                                                       centre[2] - p.position[2]));
            farthest = std::max(farthest, nearest);
        }
        top = std::min(top, std::hypot(centre[0], centre[1]) + std::abs(centre[2] - radius));
        area += Area(mesh, f);
    }
    EXPECT_LE(farthest, 0.8 * trim);
    EXPECT_LE(top, 0.02);
    EXPECT_LE(overGap, 0.02) << "a hole over the side gap";
    // The ball above z = -radius / 2, the side gap included.
    EXPECT_GT(area, 0.95 * 2 * M_PI * radius * 1.5 * radius);
}

TEST(DenseStereo, ThePoissonSurfaceDropsScrapsCutOffAnObjectButKeepsSmallObjects)
{
    // A unit ball seen down to z = -0.3, with a patch of points further down beyond a wide gap,
    // and a whole small ball beside it: the patch, a twentieth of the ball's surface, is cut off
    // by the trimming and goes; the small ball, as small against the large one, stays.
    const Vec3 small{2.2, 0, 0};
    const double smallRadius = 0.22;
    std::vector<OrientedPoint> points;
    auto add = [&points](const Vec3& centre, double radius, int count, const std::function<bool(const Vec3&)>& seen) {
        for (int i = 0; i < count; ++i) {
            const double z = 1 - 2 * (i + 0.5) / count, r = std::sqrt(1 - z * z), a = i * 2.399963;
            const Vec3 n{r * std::cos(a), r * std::sin(a), z};
            if (seen(n))
                points.push_back(BallPoint(centre, radius, n));
        }
    };
    auto inPatch = [](const Vec3& n) {
        const double latitude = std::asin(n[2]) * 180 / M_PI, longitude = std::atan2(n[1], n[0]) * 180 / M_PI;
        return latitude > -70 && latitude < -45 && longitude > 0 && longitude < 100;
    };
    add({0, 0, 0}, 1.0, 14000, [&](const Vec3& n) { return n[2] > -0.3 || inPatch(n); });
    add(small, smallRadius, 700, [](const Vec3&) { return true; });
    SurfaceMesh mesh;
    ASSERT_TRUE(PoissonSurface(points, 0.03, 0.09, mesh));
    std::vector<std::size_t> parent(mesh.vertices.size());
    std::iota(parent.begin(), parent.end(), 0);
    std::function<std::size_t(std::size_t)> root = [&](std::size_t i) { return parent[i] == i ? i : parent[i] = root(parent[i]); };
    for (const auto& f : mesh.faces) {
        parent[root(f[1])] = root(f[0]);
        parent[root(f[2])] = root(f[0]);
    }
    std::set<std::size_t> ballParts;
    double ballArea = 0, patchArea = 0, smallArea = 0;
    for (const auto& f : mesh.faces) {
        const Vec3 centre = FaceCentre(mesh, f);
        const Vec3 d = Sub(centre, small);
        if (SphereDistance(centre) < 0.02) {
            ballParts.insert(root(f[0]));
            ballArea += Area(mesh, f);
            patchArea += inPatch(Unit(centre)) ? Area(mesh, f) : 0;
        } else if (std::abs(std::sqrt(Dot(d, d)) - smallRadius) < 0.02) {
            smallArea += Area(mesh, f);
        }
    }
    EXPECT_EQ(ballParts.size(), 1u) << patchArea << " of the patch's area left";
    EXPECT_EQ(patchArea, 0.0);
    EXPECT_GT(ballArea, 0.9 * 2 * M_PI * 1.3);
    EXPECT_GT(smallArea, 0.9 * 4 * M_PI * smallRadius * smallRadius);
}

namespace {
// A direction spread evenly over the sphere.
Vec3 RandomDirection(std::mt19937& random)
{
    std::uniform_real_distribution<double> unit(0, 1);
    const double z = 2 * unit(random) - 1, a = 2 * M_PI * unit(random), r = std::sqrt(1 - z * z);
    return {r * std::cos(a), r * std::sin(a), z};
}

// Points of a ball about `spacing` apart, but for its part below 0.02 above the ground.
void AddBallAboveTheGround(std::vector<OrientedPoint>& points, const Vec3& ball, double radius, double spacing,
                           std::mt19937& random)
{
    for (int i = 0; i < int(4 * M_PI * radius * radius / (spacing * spacing)); ++i) {
        const Vec3 normal = RandomDirection(random);
        if (ball[2] + radius * normal[2] >= 0.02)
            points.push_back({{float(radius * normal[0]), float(radius * normal[1]), float(ball[2] + radius * normal[2])},
                              {float(normal[0]), float(normal[1]), float(normal[2])},
                              {128, 128, 128}});
    }
}
} // namespace

TEST(DenseStereo, AnObjectOnAGroundThatRunsFarPastItGivesTheSurfaceOfBoth)
{
    // A ball of radius 0.3 standing on a rough disc of ground of radius 4, spaced 0.04 apart: the
    // function's surface closes far around such an open sheet, and meshing all of it ran for
    // minutes and then gave nothing.
    const double spacing = 0.04, ground = 4.0, radius = 0.3;
    const Vec3 ball{0, 0, 0.35};
    std::mt19937 random(3);
    std::uniform_real_distribution<double> jitter(-0.3 * spacing, 0.3 * spacing);
    std::normal_distribution<double> rough(0, 0.3 * spacing);
    std::vector<OrientedPoint> points;
    const int n = static_cast<int>(ground / spacing);
    for (int i = -n; i <= n; ++i)
        for (int j = -n; j <= n; ++j) {
            const double x = i * spacing + jitter(random), y = j * spacing + jitter(random);
            if (std::hypot(x, y) <= ground && std::hypot(x, y) >= radius)
                points.push_back({{float(x), float(y), float(rough(random))}, {0.f, 0.f, 1.f}, {128, 128, 128}});
        }
    AddBallAboveTheGround(points, ball, radius, spacing, random);
    SurfaceMesh mesh;
    std::string reason;
    ASSERT_TRUE(PoissonSurface(points, spacing, 2.5 * spacing, mesh, &reason)) << reason;
    double ballArea = 0, groundArea = 0, elsewhere = 0;
    for (const auto& f : mesh.faces) {
        const Vec3 centre = FaceCentre(mesh, f);
        const Vec3 d = Sub(centre, ball);
        if (std::abs(std::sqrt(Dot(d, d)) - radius) < 0.02)
            ballArea += Area(mesh, f);
        else if (std::abs(centre[2]) < 0.05 && std::hypot(centre[0], centre[1]) < ground + 2.5 * spacing)
            groundArea += Area(mesh, f);
        else
            elsewhere += Area(mesh, f);
    }
    EXPECT_GT(ballArea, 0.9 * 4 * M_PI * radius * radius);
    EXPECT_GT(groundArea, 0.95 * M_PI * ground * ground);
    EXPECT_LT(elsewhere, 0.01 * groundArea);
}

TEST(DenseStereo, StrayPointsInTheAirLeaveTheSurfaceOfTheObjectsBelowThem)
{
    // A ball standing on a square of ground, spaced 0.02 apart, and above them a haze of single
    // points strayed into the air a few spacings from each other, facing any way: around each the
    // function has a surface of its own, and meshing those used up the mesher's vertices before
    // the objects' surface was done. Part of the ground is sampled sparsely, in rows three
    // spacings apart: it bears its surface as the rest does.
    const double spacing = 0.02, half = 1.0, radius = 0.3;
    const Vec3 ball{0, 0, 0.35};
    std::mt19937 random(11);
    std::uniform_real_distribution<double> jitter(-0.3 * spacing, 0.3 * spacing);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<OrientedPoint> points;
    const int n = static_cast<int>(half / spacing);
    for (int i = -n; i <= n; ++i)
        for (int j = -n; j <= n; ++j) {
            const double x = i * spacing + jitter(random), y = j * spacing + jitter(random);
            const bool sparse = x > 0.4 && y > 0.4 && (i % 3 != 0 || j % 3 != 0);
            if (std::hypot(x, y) >= radius && !sparse)
                points.push_back({{float(x), float(y), 0.f}, {0.f, 0.f, 1.f}, {128, 128, 128}});
        }
    AddBallAboveTheGround(points, ball, radius, spacing, random);
    const std::size_t objects = points.size();
    for (int i = 0; i < 2500; ++i) {
        const Vec3 normal = RandomDirection(random);
        points.push_back({{float(half * (2 * unit(random) - 1)), float(half * (2 * unit(random) - 1)), float(0.8 + 0.6 * unit(random))},
                          {float(normal[0]), float(normal[1]), float(normal[2])},
                          {128, 128, 128}});
    }
    for (const bool haze : {false, true}) {
        SCOPED_TRACE(haze ? "with the haze" : "without the haze");
        const std::vector<OrientedPoint> input(points.begin(), haze ? points.end() : points.begin() + objects);
        SurfaceMesh mesh;
        std::string reason;
        ASSERT_TRUE(PoissonSurfaceOfFittedPoints(input, spacing, 2.5 * spacing, mesh, &reason)) << reason;
        double ballArea = 0, groundArea = 0, sparseArea = 0, elsewhere = 0;
        for (const auto& f : mesh.faces) {
            const Vec3 centre = FaceCentre(mesh, f);
            const Vec3 d = Sub(centre, ball);
            if (std::abs(std::sqrt(Dot(d, d)) - radius) < 0.02)
                ballArea += Area(mesh, f);
            else if (std::abs(centre[2]) < 0.02 && std::max(std::abs(centre[0]), std::abs(centre[1])) < half + 2.5 * spacing) {
                groundArea += Area(mesh, f);
                sparseArea += centre[0] > 0.45 && centre[1] > 0.45 && centre[0] < 0.95 && centre[1] < 0.95 ? Area(mesh, f) : 0;
            } else
                elsewhere += Area(mesh, f);
        }
        EXPECT_GT(ballArea, 0.9 * 4 * M_PI * radius * radius);
        EXPECT_GT(groundArea, 0.95 * (4 * half * half - M_PI * radius * radius));
        EXPECT_GT(sparseArea, 0.95 * 0.5 * 0.5);
        EXPECT_LT(elsewhere, 0.01 * groundArea);
    }
}

TEST(DenseStereo, ThePoissonSurfaceKeepsRoundPartsRoundWhenThePointsNormalsAreOff)
{
    // A ball and an upright post, their points a little noisy and their normals tilted the way
    // depth maps give them where the views graze a round part: far off the surface's and leaning
    // towards the views above. The surface follows the points' places.
    const double radius = 0.3, postRadius = 0.12;
    const Vec3 ball{0, 0, 0}, post{0.8, 0, 0};
    auto distance = [&](const Vec3& p) {
        const Vec3 d = Sub(p, ball);
        const double toBall = std::abs(std::sqrt(Dot(d, d)) - radius);
        const double across = std::hypot(p[0] - post[0], p[1] - post[1]) - postRadius;
        const double along = std::abs(p[2]) - 0.4;
        const double toPost = across <= 0 && along <= 0 ? std::min(-across, -along)
                                                        : std::hypot(std::max(across, 0.0), std::max(along, 0.0));
        return std::min(toBall, toPost);
    };
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0, 0.002);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<OrientedPoint> points;
    auto add = [&](const Vec3& p, const Vec3& n) {
        // Tilted by up to 60 degrees, and further up.
        const Vec3 side = Unit(Cross(n, Unit({unit(random) - 0.5, unit(random) - 0.5, unit(random) - 0.5})));
        const double tilt = std::tan(M_PI / 3 * unit(random));
        const Vec3 off = Unit({n[0] + tilt * side[0], n[1] + tilt * side[1], n[2] + tilt * side[2] + 0.5});
        OrientedPoint q;
        for (int k = 0; k < 3; ++k) {
            q.position[k] = static_cast<float>(p[k] + noise(random));
            q.normal[k] = static_cast<float>(off[k]);
        }
        q.rgb = {128, 128, 128};
        points.push_back(q);
    };
    for (int i = 0; i < 4000; ++i) {
        const double z = 1 - 2 * (i + 0.5) / 4000, r = std::sqrt(1 - z * z), a = i * 2.399963;
        const Vec3 n{r * std::cos(a), r * std::sin(a), z};
        add({ball[0] + radius * n[0], ball[1] + radius * n[1], ball[2] + radius * n[2]}, n);
    }
    for (int i = 0; i < 80; ++i)
        for (int j = 0; j < 40; ++j) {
            const double a = 2 * M_PI * (j + 0.5 * (i % 2)) / 40;
            const Vec3 n{std::cos(a), std::sin(a), 0};
            add({post[0] + postRadius * n[0], post[1] + postRadius * n[1], -0.4 + 0.8 * (i + 0.5) / 80}, n);
        }
    for (double z : {-0.4, 0.4})
        for (int i = 0; i < 200; ++i) {
            const double r = postRadius * std::sqrt((i + 0.5) / 200), a = i * 2.399963;
            add({post[0] + r * std::cos(a), post[1] + r * std::sin(a), z}, {0, 0, z > 0 ? 1.0 : -1.0});
        }
    // A point no depth was found for is left out.
    OrientedPoint lost = points.front();
    lost.position[1] = NAN;
    points.insert(points.begin() + 10, lost);
    // In one call, and as the engine makes it: the normals fitted first, then the surface of them.
    for (bool fittedFirst : {false, true}) {
        SCOPED_TRACE(fittedFirst);
        SurfaceMesh mesh;
        ASSERT_TRUE(fittedFirst ? PoissonSurfaceOfFittedPoints(FittedNormals(points, 0.015, 2), 0.015, 0.045, mesh)
                                : PoissonSurface(points, 0.015, 0.045, mesh));
        std::vector<double> away;
        for (const auto& v : mesh.vertices)
            away.push_back(distance({v[0], v[1], v[2]}));
        std::sort(away.begin(), away.end());
        const double squares = std::inner_product(away.begin(), away.end(), away.begin(), 0.0);
        std::cout << "[ measured ] vertices off the shapes: rms " << std::sqrt(squares / away.size()) << ", 95 % within "
                  << away[away.size() * 95 / 100] << "\n";
        // Solved with the tilted normals, the surface lay 0.0017 off (rms), 95 % within 0.0032.
        EXPECT_LE(std::sqrt(squares / away.size()), 0.0013);
        EXPECT_LE(away[away.size() * 95 / 100], 0.0025);
    }
}

TEST(DenseStereo, InputThatGivesNothingGivesEmptyResults)
{
    std::vector<StereoView> views = RingViews(3, 40, 30);
    // No neighbours, no depth range, a picture of the wrong size: empty maps.
    const DepthMap alone = SweepDepth(views, 0, {}, StereoOptions());
    EXPECT_TRUE(std::all_of(alone.depth.begin(), alone.depth.end(), [](float d) { return d == 0; }));
    StereoView rangeless = views[1];
    rangeless.nearDepth = rangeless.farDepth = 0;
    std::vector<StereoView> broken{views[0], rangeless};
    broken[0].gray.resize(10);
    for (int v = 0; v < 2; ++v) {
        const DepthMap map = SweepDepth(broken, v, {1 - v}, StereoOptions());
        EXPECT_EQ(map.depth.size(), static_cast<std::size_t>(broken[v].width * broken[v].height));
        EXPECT_TRUE(std::all_of(map.depth.begin(), map.depth.end(), [](float d) { return d == 0; }));
    }
    // Neighbours that are no views or have no picture of their size are not matched; a picture
    // of one row sees nothing.
    std::vector<StereoView> blind = views;
    blind[1].gray.clear();
    blind[2].height = 1;
    blind[2].gray.resize(blind[2].width);
    for (const std::vector<int>& others : {std::vector<int>{1}, {2}, {7, -1, 0}}) {
        const DepthMap map = SweepDepth(blind, 0, others, StereoOptions());
        EXPECT_EQ(map.depth.size(), static_cast<std::size_t>(blind[0].width * blind[0].height));
        EXPECT_TRUE(std::all_of(map.depth.begin(), map.depth.end(), [](float d) { return d == 0; }));
    }
    EXPECT_TRUE(FuseDepthMaps(views, {}, StereoOptions(), 1).empty());
    EXPECT_TRUE(ThinPoints({}, 0.1).empty());
    // Points that do not spread out give a grid of no size: nothing, at once, instead of growing
    // it without end.
    const std::vector<OrientedPoint> together(30000, OrientedPoint{{0.5f, 0.5f, 0.5f}, {0.f, 0.f, 1.f}, {9, 9, 9}});
    for (double start : {0.0, -1.0, double(NAN), double(INFINITY)}) {
        double cell = start;
        EXPECT_TRUE(ThinToBudget(together, cell, 20000).empty()) << start;
    }
    // Spread points: the grid grows until the budget holds.
    std::vector<OrientedPoint> spread;
    for (int i = 0; i < 10000; ++i)
        spread.push_back({{0.001f * (i % 100), 0.001f * (i / 100), 0.f}, {0.f, 0.f, 1.f}, {9, 9, 9}});
    double cell = 0.0005;
    const std::vector<OrientedPoint> fitted = ThinToBudget(spread, cell, 1000);
    EXPECT_FALSE(fitted.empty());
    EXPECT_LE(fitted.size(), 1000u);
    EXPECT_GT(cell, 0.0005);
    // The grid used is the first that fits, and gives the points ThinPoints gives on it, on any
    // number of threads; cells whose normals cancel out leave no point and do not count against
    // the budget. Half the points of the right-hand columns face down, so that a cell that holds
    // two of their rows and one column cancels out.
    std::vector<OrientedPoint> cancelling = spread;
    for (int i = 0; i < 10000; ++i)
        if (i % 100 >= 50 && (i / 100) % 2)
            cancelling[i].normal = {0.f, 0.f, -1.f};
    for (const auto& points : {spread, cancelling}) {
        for (int threads : {1, 3}) {
            for (std::size_t budget : {std::size_t(600), std::size_t(1000), std::size_t(2600), std::size_t(10000)}) {
                SCOPED_TRACE(threads);
                double used = 0.0005;
                const std::vector<OrientedPoint> thinned = ThinToBudget(points, used, budget, threads);
                ASSERT_FALSE(thinned.empty()) << budget;
                const std::vector<OrientedPoint> direct = ThinPoints(points, used);
                EXPECT_EQ(thinned.size(), direct.size()) << budget;
                EXPECT_LE(thinned.size(), budget);
                if (used > 0.0005) {
                    EXPECT_GT(ThinPoints(points, used / 1.25).size(), budget) << budget;
                }
                for (std::size_t i = 0; i < std::min(thinned.size(), direct.size()); ++i)
                    EXPECT_EQ(thinned[i].position, direct[i].position) << budget << ", point " << i;
            }
        }
    }
    double cancelled = 0.0015;
    EXPECT_LT(ThinPoints(cancelling, cancelled).size(), ThinPoints(spread, cancelled).size());
    // No surface, each with its reason.
    OrientedPoint nan{{NAN, 0, 0}, {0, 0, 1}, {0, 0, 0}};
    std::vector<OrientedPoint> flat;
    for (int i = 0; i < 400; ++i)
        flat.push_back({{0.02f * (i % 20), 0.02f * (i / 20), 0.5f}, {0.f, 0.f, 1.f}, {128, 128, 128}});
    struct Refused
    {
        std::vector<OrientedPoint> points;
        double spacing, trim;
        std::string reason;
    };
    std::vector<Refused> refused{{{}, 0, 0.1, "only 0 usable point(s)"},
                                 {std::vector<OrientedPoint>(100, nan), 0, 0.1, "only 0 usable point(s)"},
                                 {flat, 0.02, 0.06, "the points lie in one plane or along one line"}};
    // A ball's points, 0.065 apart, meshed at a thirtieth of that: more vertices than the area
    // they cover gives room for, and the mesher stops there.
    std::vector<OrientedPoint> sparse;
    for (int i = 0; i < 3000; ++i) {
        const double z = 1 - 2 * (i + 0.5) / 3000, r = std::sqrt(1 - z * z), a = i * 2.399963;
        sparse.push_back({{float(r * std::cos(a)), float(r * std::sin(a)), float(z)},
                          {float(r * std::cos(a)), float(r * std::sin(a)), float(z)},
                          {128, 128, 128}});
    }
    refused.push_back({sparse, 0.002, 0.1, "the surface grew past 23000 vertices around 3000 points without closing"});
    for (const auto& input : refused) {
        SurfaceMesh mesh;
        std::string reason;
        EXPECT_FALSE(PoissonSurface(input.points, input.spacing, input.trim, mesh, &reason));
        EXPECT_EQ(reason, input.reason);
        EXPECT_TRUE(mesh.faces.empty());
    }
}

namespace {

// A floor of points 5 mm apart facing up, and on it a part: a rod standing on it (its points
// facing out from its axis) or a slab lying on it (its two faces facing apart), `across` thick.
struct PartOnFloor
{
    std::vector<OrientedPoint> points;
    std::vector<bool> onPart;
};

PartOnFloor FloorWithPart(bool rod, double across)
{
    PartOnFloor made;
    auto add = [&made](double x, double y, double z, double nx, double ny, double nz, bool part) {
        made.points.push_back({{float(x), float(y), float(z)}, {float(nx), float(ny), float(nz)}, {128, 128, 128}});
        made.onPart.push_back(part);
    };
    for (int i = 0; i < 200; ++i)
        for (int j = 0; j < 200; ++j) {
            const double x = -0.5 + 0.005 * i, y = -0.5 + 0.005 * j;
            if (rod ? std::hypot(x, y) > across / 2 : std::abs(x) > 0.3 || std::abs(y) > 0.3)
                add(x, y, 0, 0, 0, 1, false);
        }
    const double r = across / 2;
    if (rod) {
        const int around = std::max(8, int(2 * M_PI * r / 0.005));
        for (int k = 0; k < 70; ++k)
            for (int a = 0; a < around; ++a) {
                const double t = 2 * M_PI * (a + 0.5 * (k % 2)) / around;
                add(r * std::cos(t), r * std::sin(t), 0.05 + 0.005 * k, std::cos(t), std::sin(t), 0, true);
            }
    } else {
        // Its faces upright, across x, over 0.3 of y and 0.3 high.
        for (int j = 0; j < 60; ++j)
            for (int k = 0; k < 60; ++k)
                for (const double side : {-1.0, 1.0})
                    add(side * r, -0.15 + 0.005 * j, 0.005 + 0.005 * k, side, 0, 0, true);
    }
    return made;
}

// The same floor with a rail 0.03 across lying 0.2 above it, seen from above (its upper half
// holds points, their normals turned towards the view by `turned` of their angle from it, as the
// depths of a part a few pixels across give them), or with a box 0.15 a side standing on it
// (faces at right angles).
PartOnFloor FloorWithRailOrBox(bool rail, double turned)
{
    PartOnFloor made;
    auto add = [&made](double x, double y, double z, double nx, double ny, double nz, bool part) {
        made.points.push_back({{float(x), float(y), float(z)}, {float(nx), float(ny), float(nz)}, {128, 128, 128}});
        made.onPart.push_back(part);
    };
    const double half = 0.075;
    for (int i = 0; i < 200; ++i)
        for (int j = 0; j < 200; ++j) {
            const double x = -0.5 + 0.005 * i, y = -0.5 + 0.005 * j;
            if (rail || std::max(std::abs(x), std::abs(y)) > half)
                add(x, y, 0, 0, 0, 1, false);
        }
    if (rail) {
        const double r = 0.015;
        for (int i = 0; i < 100; ++i)
            for (int a = 0; a <= 10; ++a) {
                const double t = M_PI * (a / 10.0 - 0.5), n = (1 - turned) * t;
                add(-0.25 + 0.005 * i, r * std::sin(t), 0.2 + r * std::cos(t), 0, std::sin(n), std::cos(n), true);
            }
        return made;
    }
    for (int i = 1; i < 30; ++i)
        for (int j = 1; j < 30; ++j) {
            const double u = -half + 0.005 * i, v = 0.005 * j;
            add(-half + 0.005 * i, -half + 0.005 * j, 2 * half, 0, 0, 1, true);
            add(u, -half, v, 0, -1, 0, true);
            add(u, half, v, 0, 1, 0, true);
            add(-half, u, v, -1, 0, 0, true);
            add(half, u, v, 1, 0, 0, true);
        }
    return made;
}

} // namespace

// Points on parts thinner than a few cells (a rod, a slab) are told from those on the floor
// beside them and on thicker parts, and keep the finer grid's points while the rest keep the
// coarser grid's, within the budget; the same on any number of threads.
TEST(DenseStereo, PartsThinnerThanAFewCellsKeepTheFinerGridsPoints)
{
    const double cell = 0.02, fine = 0.4 * cell;
    // The part's points, those of them told thin, and the floor's told thin.
    const auto countThin = [](const PartOnFloor& scene, const std::vector<bool>& thin) {
        std::size_t part = 0, partThin = 0, floorThin = 0;
        for (std::size_t i = 0; i < thin.size(); ++i) {
            part += scene.onPart[i];
            partThin += scene.onPart[i] && thin[i];
            floorThin += !scene.onPart[i] && thin[i];
        }
        return std::make_tuple(part, partThin, floorThin);
    };
    struct Case
    {
        bool rod;
        double across;
        bool thin;
    };
    // kThinPartCells cells of 0.02: parts under 0.06 across are thin.
    for (const Case& c : {Case{true, 0.03, true}, Case{true, 0.045, true}, Case{true, 0.12, false}, Case{false, 0.03, true},
                          Case{false, 0.1, false}}) {
        SCOPED_TRACE(testing::Message() << (c.rod ? "rod " : "slab ") << c.across);
        const PartOnFloor scene = FloorWithPart(c.rod, c.across);
        const std::vector<bool> thin = OnThinParts(scene.points, kThinPartCells * cell, 1);
        ASSERT_EQ(thin.size(), scene.points.size());
        const auto [part, partThin, floorThin] = countThin(scene, thin);
        EXPECT_EQ(floorThin, 0u);
        if (c.thin)
            EXPECT_GE(partThin, part * 9 / 10);
        else
            EXPECT_EQ(partThin, 0u);
        EXPECT_EQ(OnThinParts(scene.points, kThinPartCells * cell, 3), thin);

        // The floor's points are those the coarser grid gives it alone; a thin part's come last,
        // several times as many as the coarser grid gives it.
        double used = cell;
        std::size_t onThin = 0;
        const std::vector<OrientedPoint> kept = ThinKeepingThinParts(scene.points, used, fine, 1000000, 1, &onThin);
        EXPECT_EQ(used, cell);
        std::vector<OrientedPoint> floor, partOnly;
        for (std::size_t i = 0; i < scene.points.size(); ++i)
            (scene.onPart[i] ? partOnly : floor).push_back(scene.points[i]);
        const std::size_t floorCount = ThinPoints(floor, cell).size(), partCount = ThinPoints(partOnly, cell).size();
        if (c.thin) {
            ASSERT_GT(onThin, 3 * partCount);
            ASSERT_LE(onThin, kept.size());
            for (std::size_t i = kept.size() - onThin; i < kept.size(); ++i)
                ASSERT_LT(std::hypot(kept[i].position[0], kept[i].position[1]), 0.3) << i;
            EXPECT_NEAR(double(kept.size() - onThin), double(floorCount), 0.02 * floorCount);
        } else {
            EXPECT_EQ(onThin, 0u);
            EXPECT_EQ(kept.size(), ThinPoints(scene.points, cell).size());
        }
        double threaded = cell;
        std::size_t onThinThreaded = 0;
        const std::vector<OrientedPoint> again = ThinKeepingThinParts(scene.points, threaded, fine, 1000000, 3, &onThinThreaded);
        ASSERT_EQ(again.size(), kept.size());
        EXPECT_EQ(onThinThreaded, onThin);
        for (std::size_t i = 0; i < kept.size(); ++i)
            ASSERT_EQ(again[i].position, kept[i].position) << i;
    }
    // A rail seen from one side, its normals turned towards the view by a third of their angle
    // from it (its rims face apart by less than 120 degrees), is told at its rims, where they face
    // apart by well over a right angle; a box's faces meet at one, and its edges are none.
    for (const auto& [rail, turned, least] : {std::tuple<bool, double, double>{true, 0.35, 0.3}, {false, 0.0, 0.0}}) {
        SCOPED_TRACE(testing::Message() << (rail ? "rail, normals turned by " : "box ") << turned);
        const PartOnFloor scene = FloorWithRailOrBox(rail, turned);
        const std::vector<bool> thin = OnThinParts(scene.points, kThinPartCells * cell, 1);
        ASSERT_EQ(thin.size(), scene.points.size());
        const auto [part, partThin, floorThin] = countThin(scene, thin);
        EXPECT_EQ(floorThin, 0u);
        if (least > 0)
            EXPECT_GE(partThin, least * part);
        else
            EXPECT_EQ(partThin, 0u);
    }
    // A budget the thin part's points alone would fill, or a finer cell that is none, leaves
    // ThinNearFirst's points (ThinToBudget's without a near ball).
    const PartOnFloor rod = FloorWithPart(true, 0.03);
    const std::array<double, 3> centre{0, 0, 0};
    for (const auto& [thinCell, budget, near] :
         {std::tuple<double, std::size_t, double>{fine, 300, 0.0}, {fine, 300, 0.25}, {cell, 1000000, 0.0}, {cell, 1500, 0.25},
          {0.0, 1000000, 0.0}}) {
        SCOPED_TRACE(testing::Message() << thinCell << ", " << budget << ", " << near);
        double used = cell, plain = cell, nearCell = 0;
        std::size_t onThin = 7, nearKept = 0;
        const std::vector<OrientedPoint> kept = ThinKeepingThinParts(rod.points, used, thinCell, budget, 1, &onThin, centre, near);
        const std::vector<OrientedPoint> direct = ThinNearFirst(rod.points, centre, near, plain, budget, 1, nearCell, nearKept);
        EXPECT_EQ(onThin, 0u);
        EXPECT_EQ(used, plain);
        ASSERT_EQ(kept.size(), direct.size());
        EXPECT_LE(kept.size(), budget);
        for (std::size_t i = 0; i < kept.size(); ++i)
            ASSERT_EQ(kept[i].position, direct[i].position) << i;
    }
    // Where the budget binds, the thin part keeps its finer grid and the rest spends what is left
    // on the points near where the cameras look first.
    std::vector<OrientedPoint> rodOnly;
    for (std::size_t i = 0; i < rod.points.size(); ++i)
        if (rod.onPart[i])
            rodOnly.push_back(rod.points[i]);
    auto nearFloor = [&](double near) {
        double used = cell;
        std::size_t onThin = 0;
        const std::vector<OrientedPoint> kept = ThinKeepingThinParts(rod.points, used, fine, 1800, 1, &onThin, centre, near);
        EXPECT_LE(kept.size(), 1800u);
        EXPECT_GT(used, cell);
        EXPECT_GT(onThin, 3 * ThinPoints(rodOnly, cell).size());
        std::size_t within = 0;
        for (std::size_t i = 0; i + onThin < kept.size(); ++i)
            within += std::hypot(kept[i].position[0], kept[i].position[1]) <= 0.25;
        return within;
    };
    EXPECT_GT(nearFloor(0.25), nearFloor(0.0) * 3 / 2);
}

namespace {
// `normal` leant from where it points by up to `most` radians, towards any side.
std::array<float, 3> Leant(const Vec3& normal, double most, std::mt19937& random)
{
    std::uniform_real_distribution<double> unit(0, 1);
    const Vec3 side = std::abs(normal[2]) < 0.9 ? Vec3{0, 0, 1} : Vec3{1, 0, 0};
    Vec3 u = {normal[1] * side[2] - normal[2] * side[1], normal[2] * side[0] - normal[0] * side[2],
              normal[0] * side[1] - normal[1] * side[0]};
    const double length = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    for (double& c : u)
        c /= length;
    const Vec3 v = {normal[1] * u[2] - normal[2] * u[1], normal[2] * u[0] - normal[0] * u[2], normal[0] * u[1] - normal[1] * u[0]};
    const double lean = most * unit(random), towards = 2 * M_PI * unit(random);
    std::array<float, 3> leant;
    for (int a = 0; a < 3; ++a)
        leant[a] = float(std::cos(lean) * normal[a] + std::sin(lean) * (std::cos(towards) * u[a] + std::sin(towards) * v[a]));
    return leant;
}
} // namespace

// Normals as noisy as a floor's in the smaller photos lean far enough that two of a plane's
// points a few cells apart face apart with one behind the other. Where the sides must agree with
// their neighbours, no such point is taken for a thin part's, while a slab 1.5 cells thick is one
// on both its faces, its normals noisy or not.
TEST(DenseStereo, WhereTheSidesMustAgreeAPlaneOfNoisyNormalsIsNoThinPartButANoisySlabIs)
{
    const double cell = 0.02, spacing = 0.4 * cell;
    struct Case
    {
        double slab; // thickness, 0 for none
        double lean; // most a normal leans, degrees
        double most; // share of the floor's points that may be taken as thin
    };
    for (const Case& c : {Case{0, 55, 0}, Case{0, 70, 0.02}, Case{1.5 * cell, 0, 0}, Case{1.5 * cell, 30, 0}}) {
        SCOPED_TRACE(testing::Message() << "slab " << c.slab << ", normals leant by up to " << c.lean);
        std::mt19937 random(7);
        const double most = c.lean * M_PI / 180;
        std::vector<OrientedPoint> points;
        std::vector<int> side; // 0 on the floor, -1 and 1 on the slab's faces
        for (int i = 0; i < 75; ++i)
            for (int j = 0; j < 75; ++j) {
                const double x = -0.3 + spacing * i, y = -0.3 + spacing * j;
                if (c.slab > 0 && std::abs(x) < 0.1 && std::abs(y) < 0.1)
                    continue;
                points.push_back({{float(x), float(y), 0}, Leant({0, 0, 1}, most, random), {128, 128, 128}});
                side.push_back(0);
            }
        if (c.slab > 0)
            for (int j = 0; j < 25; ++j)
                for (int k = 0; k < 25; ++k)
                    for (const int face : {-1, 1}) {
                        points.push_back({{float(face * c.slab / 2), float(-0.1 + spacing * j), float(spacing * (k + 1))},
                                          Leant({double(face), 0, 0}, most, random),
                                          {128, 128, 128}});
                        side.push_back(face);
                    }
        const std::vector<bool> thin = OnThinParts(points, kThinPartCells * cell, 2, kThinSidesAgreeing);
        const std::vector<bool> ungated = OnThinParts(points, kThinPartCells * cell, 2);
        ASSERT_EQ(thin.size(), points.size());
        std::map<int, std::size_t> all, flagged, flaggedUngated;
        for (std::size_t i = 0; i < points.size(); ++i) {
            ++all[side[i]];
            flagged[side[i]] += thin[i];
            flaggedUngated[side[i]] += ungated[i];
        }
        EXPECT_LE(flagged[0], c.most * all[0]);
        // The noisy plane alone is what the agreement is for: without it, some of it is taken.
        if (c.slab == 0)
            EXPECT_GT(flaggedUngated[0], c.most * all[0]);
        if (c.slab > 0)
            for (const int face : {-1, 1})
                EXPECT_GE(flagged[face], all[face] * 9 / 10) << face;
    }
}

TEST(TextureAtlas, BadMeshesGiveNoAtlasAndAnAtlasIsWrittenWithItsMaterial)
{
    TexturedMesh textured;
    EXPECT_FALSE(UnwrapMesh(SurfaceMesh(), 256, textured));
    SurfaceMesh broken;
    broken.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    broken.faces = {{0, 1, 7}};
    EXPECT_FALSE(UnwrapMesh(broken, 256, textured));
    EXPECT_TRUE(textured.faces.empty());
    // Baking without an atlas or views changes nothing and does not fail.
    BakeTexture({}, textured, 2);

    // A square of two triangles seen straight from above takes the photo's colours.
    SurfaceMesh square;
    square.vertices = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    square.faces = {{0, 1, 2}, {0, 2, 3}};
    ASSERT_TRUE(UnwrapMesh(square, 64, textured));
    ASSERT_EQ(textured.uvs.size(), textured.positions.size());
    StereoView top = Camera({0, 0.001, 5}, {0, 0, 0}, 80, 80, 100);
    top.rgb.assign(80 * 80 * 3, 0);
    for (std::size_t i = 0; i < top.rgb.size(); i += 3)
        top.rgb[i] = 250;
    BakeTexture({top}, textured, 1);
    int red = 0;
    for (std::size_t i = 0; i < textured.atlas.size(); i += 3)
        red += textured.atlas[i] == 250 && textured.atlas[i + 1] == 0;
    EXPECT_GT(red, 64 * 64 / 4);

    QTemporaryDir folder;
    ASSERT_TRUE(WriteTexturedObj(folder.filePath("tex.obj"), textured));
    QFile mtl(folder.filePath("tex.mtl"));
    ASSERT_TRUE(mtl.open(QIODevice::ReadOnly));
    EXPECT_TRUE(mtl.readAll().contains("map_Kd tex_0.jpg"));
    EXPECT_EQ(QImage(folder.filePath("tex_0.jpg")).size(), QSize(64, 64));
    EXPECT_FALSE(WriteTexturedObj(folder.filePath("none/tex.obj"), textured));
}

namespace {

// A wide floor with a mug standing on it as a reconstruction leaves it, one surface: the
// floor rounds up into the outer wall, over the rim and down the inner wall to the mug's
// floor. The mug is a small part of the surface.
SurfaceMesh MugOnFloor()
{
    // Corners rounded as a surface of points leaves them, fine enough around that the
    // unwrapper's segmentation keeps the mug with the floor.
    const int around = 160, steps = 8;
    const double round = 0.03;
    std::vector<std::array<double, 2>> profile; // (radius, height) from the floor's edge inwards
    // A quarter circle from the angle a0 to a1 about (r, z).
    auto arc = [&](double r, double z, double a0, double a1) {
        for (int k = 0; k <= steps; ++k) {
            const double a = a0 + (a1 - a0) * k / steps;
            profile.push_back({r + round * std::cos(a), z + round * std::sin(a)});
        }
    };
    for (int k = 0; k < 40; ++k)
        profile.push_back({3.0 * std::pow((0.36 + round) / 3.0, k / 40.0), 0});
    arc(0.36 + round, round, -M_PI / 2, -M_PI);
    for (int k = 1; k < 12; ++k)
        profile.push_back({0.36, round + (0.55 - 2 * round) * k / 12});
    arc(0.36 - round, 0.55 - round, 0, M_PI / 2);
    arc(0.31 + round, 0.55 - round, M_PI / 2, M_PI);
    for (int k = 1; k < 12; ++k)
        profile.push_back({0.31, 0.55 - round - (0.48 - 2 * round) * k / 12});
    arc(0.31 - round, 0.07 + round, M_PI, 1.5 * M_PI);
    for (int k = 1; k < 10; ++k)
        profile.push_back({(0.31 - round) * (1 - k / 10.0), 0.07});
    SurfaceMesh mesh;
    for (std::size_t ring = 0; ring < profile.size(); ++ring)
        for (int j = 0; j < around; ++j) {
            const double a = 2 * M_PI * (j + 0.5 * (ring % 2)) / around;
            mesh.vertices.push_back({profile[ring][0] * std::cos(a), profile[ring][0] * std::sin(a), profile[ring][1]});
        }
    for (std::size_t ring = 0; ring + 1 < profile.size(); ++ring)
        for (int j = 0; j < around; ++j) {
            const std::size_t a = ring * around + j, b = ring * around + (j + 1) % around;
            const std::size_t c = (ring + 1) * around + j, d = (ring + 1) * around + (j + 1) % around;
            mesh.faces.push_back({a, c, b});
            mesh.faces.push_back({b, c, d});
        }
    const std::size_t centre = mesh.vertices.size(), last = (profile.size() - 1) * around;
    mesh.vertices.push_back({0, 0, 0.07});
    for (int j = 0; j < around; ++j)
        mesh.faces.push_back({last + j, centre, last + (j + 1) % around});
    return mesh;
}

} // namespace

// The atlas gives every part of the surface its share of texels for its area: no small object
// is squeezed into a speck of the floor's chart, nor is any other face. The mug stands on a wide
// floor; the rock's foot is a patch of a reconstructed floor (z = 0 up) with a patch of the rock's
// underside joined to it by a narrow neck, rising off it and facing down towards it, which the
// unwrapper flattens with the floor at a tenth of its texels: unwrapped again with the floor's
// squeezed faces at the neck in one surface, it comes out squeezed the same way every time.
TEST(TextureAtlas, EveryFaceGetsTexelsForItsAreaAlsoASmallObjectOnAWideFloor)
{
    const struct
    {
        const char* name;
        SurfaceMesh mesh;
        int atlasSize;
        double above; // the object's faces have a corner above this height
    } cases[] = {{"mug", MugOnFloor(), 1024, 0.06}, {"rock's foot", SurfaceOfTheData("rock-foot-surface.bin"), 512, 0.04}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.mesh.faces.size(), 500u);
        TexturedMesh textured;
        ASSERT_TRUE(UnwrapMesh(c.mesh, c.atlasSize, textured));
        ASSERT_EQ(textured.faces.size(), c.mesh.faces.size());
        ASSERT_EQ(textured.uvs.size(), textured.positions.size());
        std::vector<double> area, texels;
        std::vector<char> onObject;
        double allArea = 0, allTexels = 0;
        for (const auto& f : textured.faces) {
            const auto &a = textured.positions[f[0]], &b = textured.positions[f[1]], &d = textured.positions[f[2]];
            const Vec3 n = Cross(Vec3{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, Vec3{d[0] - a[0], d[1] - a[1], d[2] - a[2]});
            area.push_back(0.5 * std::sqrt(Dot(n, n)));
            onObject.push_back(std::max({a[2], b[2], d[2]}) > c.above);
            const auto &p = textured.uvs[f[0]], &q = textured.uvs[f[1]], &r = textured.uvs[f[2]];
            texels.push_back(0.5 * std::abs((q[0] - p[0]) * (r[1] - p[1]) - (r[0] - p[0]) * (q[1] - p[1])));
            allArea += area.back();
            allTexels += texels.back();
        }
        // The object's faces and all faces whose texels fall below a quarter of their share.
        double object = 0, objectShort = 0, anyShort = 0;
        for (std::size_t i = 0; i < area.size(); ++i) {
            const bool isShort = texels[i] < 0.25 * allTexels * area[i] / allArea;
            object += onObject[i] ? area[i] : 0;
            objectShort += onObject[i] && isShort ? area[i] : 0;
            anyShort += isShort ? area[i] : 0;
        }
        ASSERT_GT(object, 0);
        std::cout << "[ measured ] " << c.name << ": " << 100 * objectShort / object << " % of the object, "
                  << 100 * anyShort / allArea << " % of the surface below a quarter of their texels\n";
        EXPECT_LE(objectShort, 0.01 * object);
        EXPECT_LE(anyShort, 0.005 * allArea);
        const std::vector<char> squeezed = SqueezedFaces(textured);
        EXPECT_LE(std::count(squeezed.begin(), squeezed.end(), 1), static_cast<long>(textured.faces.size() / 100));
    }
}

namespace {

// Per face of the atlas, whether its texels fall below a quarter of its share of the atlas's.
std::vector<char> ShortOfTexels(const TexturedMesh& textured, double& shortArea, double& allArea)
{
    std::vector<double> area, texels;
    double allTexels = 0;
    allArea = 0;
    for (const auto& f : textured.faces) {
        const auto &a = textured.positions[f[0]], &b = textured.positions[f[1]], &c = textured.positions[f[2]];
        const Vec3 n = Cross(Vec3{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, Vec3{c[0] - a[0], c[1] - a[1], c[2] - a[2]});
        area.push_back(0.5 * std::sqrt(Dot(n, n)));
        const auto &p = textured.uvs[f[0]], &q = textured.uvs[f[1]], &r = textured.uvs[f[2]];
        texels.push_back(0.5 * std::abs((q[0] - p[0]) * (r[1] - p[1]) - (r[0] - p[0]) * (q[1] - p[1])));
        allArea += area.back();
        allTexels += texels.back();
    }
    std::vector<char> isShort(area.size(), 0);
    shortArea = 0;
    for (std::size_t i = 0; i < area.size(); ++i) {
        isShort[i] = texels[i] < 0.25 * allTexels * area[i] / allArea;
        shortArea += isShort[i] ? area[i] : 0;
    }
    return isShort;
}

} // namespace

// A chart the atlas gives far fewer texels than the rest, though evenly over its faces, is
// squeezed as a whole; charts near the atlas's share are not; nor are faces near their chart's
// share, unless that leaves them short of a quarter of the atlas's.
TEST(TextureAtlas, AChartScaledDownAsAWholeIsSqueezed)
{
    // Two unit squares of two faces each, apart; the second's side in the atlas is `side`, its
    // fourth corner `top` above its first.
    const struct
    {
        float side, top;
        std::vector<char> squeezed;
    } cases[] = {{0.4f, 0.4f, {0, 0, 0, 0}},
                 {0.3f, 0.3f, {0, 0, 0, 0}},
                 {0.1f, 0.1f, {0, 0, 1, 1}},
                 {0.02f, 0.02f, {0, 0, 1, 1}},
                 {0.3f, 0.06f, {0, 0, 0, 1}}};
    for (const auto& c : cases) {
        TexturedMesh textured;
        textured.atlasSize = 256;
        textured.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {3, 0, 0}, {4, 0, 0}, {4, 1, 0}, {3, 1, 0}};
        const float s = c.side;
        textured.uvs = {{0.05f, 0.05f}, {0.45f, 0.05f}, {0.45f, 0.45f}, {0.05f, 0.45f},
                        {0.5f, 0.5f},   {0.5f + s, 0.5f}, {0.5f + s, 0.5f + s}, {0.5f, 0.5f + c.top}};
        textured.faces = {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {4, 6, 7}};
        const std::vector<char> squeezed = SqueezedFaces(textured);
        ASSERT_EQ(squeezed.size(), 4u);
        double shortArea = 0, allArea = 0;
        const std::vector<char> isShort = ShortOfTexels(textured, shortArea, allArea);
        for (int f = 0; f < 4; ++f) {
            EXPECT_EQ(squeezed[f], c.squeezed[f]) << "side " << s << ", top " << c.top << ", face " << f;
            EXPECT_EQ(squeezed[f], isShort[f]) << "side " << s << ", top " << c.top << ", face " << f;
        }
    }
}

// A finely made sheet beside many lone triangles: the unwrapper sizes each chart by the UV area
// of all of it for its area, so the sheet of many faces gets about the lone triangles' texels
// for its area, whatever the number or order of its faces.
TEST(TextureAtlas, AChartOfManyFacesGetsItsShareBesideManyChartsOfOne)
{
    SurfaceMesh mesh;
    const int cells = 32;
    for (int y = 0; y <= cells; ++y)
        for (int x = 0; x <= cells; ++x)
            mesh.vertices.push_back({double(x) / cells, double(y) / cells, 0});
    for (int y = 0; y < cells; ++y)
        for (int x = 0; x < cells; ++x) {
            const std::size_t a = y * (cells + 1) + x, b = a + 1, c = a + cells + 1, d = c + 1;
            mesh.faces.push_back({a, b, d});
            mesh.faces.push_back({a, d, c});
        }
    // Lone triangles of twice the sheet's area in all, in rows beside it.
    for (int i = 0; i < 200; ++i) {
        const double x = 2 + 0.3 * (i % 20), y = 0.3 * (i / 20);
        const std::size_t v = mesh.vertices.size();
        mesh.vertices.push_back({x, y, 0});
        mesh.vertices.push_back({x + 0.2, y, 0});
        mesh.vertices.push_back({x, y + 0.2, 0});
        mesh.faces.push_back({v, v + 1, v + 2});
    }
    TexturedMesh textured;
    ASSERT_TRUE(UnwrapMesh(mesh, 1024, textured));
    ASSERT_EQ(textured.faces.size(), mesh.faces.size());
    double shortArea = 0, allArea = 0;
    ShortOfTexels(textured, shortArea, allArea);
    // The sheet's texels for its area against the lone triangles'.
    double sheet[2] = {0, 0}, lone[2] = {0, 0};
    AreasAndTexelsApart(textured, 1.5, sheet, lone);
    ASSERT_GT(sheet[0], 0);
    ASSERT_GT(lone[0] * lone[1], 0);
    const double ratio = (sheet[1] / sheet[0]) / (lone[1] / lone[0]);
    std::cout << "[ measured ] " << 100 * shortArea / allArea << " % of the surface below a quarter of its texels, the sheet at "
              << ratio << " of the lone triangles' texels for its area\n";
    EXPECT_LE(shortArea, 0.01 * allArea);
    EXPECT_GT(ratio, 0.7);
    const std::vector<char> squeezed = SqueezedFaces(textured);
    EXPECT_EQ(std::count(squeezed.begin(), squeezed.end(), 1), 0);
}

// Flat charts that fill little of their boxes in the atlas, each beside a square sheet of
// about its area, get about the sheet's texels for their area.
TEST(TextureAtlas, AChartThatFillsLittleOfItsBoxGetsItsShare)
{
    // The cells of a 40 x 40 grid over the unit square that the shape keeps, 3 to the right of
    // the sheet; the sheet's side is scaled to the shape's area.
    const struct
    {
        const char* name;
        std::function<bool(double, double)> keeps;
    } shapes[] = {
        {"square frame", [](double x, double y) { return std::min({x, y, 1 - x, 1 - y}) < 0.12; }},
        {"ring", [](double x, double y) { const double r = std::hypot(x - 0.5, y - 0.5); return r > 0.38 && r < 0.5; }},
        {"thin L", [](double x, double y) { return x < 0.12 || y < 0.12; }},
        {"cross", [](double x, double y) { return std::abs(x - 0.5) < 0.07 || std::abs(y - 0.5) < 0.07; }},
        {"C", [](double x, double y) { const double r = std::hypot(x - 0.5, y - 0.5); return r > 0.36 && r < 0.5 && x < 0.75; }},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const int cells = 40;
        std::vector<std::pair<int, int>> kept;
        for (int y = 0; y < cells; ++y)
            for (int x = 0; x < cells; ++x)
                if (shape.keeps((x + 0.5) / cells, (y + 0.5) / cells))
                    kept.push_back({x, y});
        const double side = std::sqrt(double(kept.size())) / cells;
        SurfaceMesh mesh;
        auto grid = [&](double x0, double size, const std::vector<std::pair<int, int>>& which) {
            std::map<std::pair<int, int>, std::size_t> vertex;
            auto at = [&](int x, int y) {
                const auto found = vertex.emplace(std::make_pair(x, y), mesh.vertices.size());
                if (found.second)
                    mesh.vertices.push_back({x0 + size * x / cells, size * y / cells, 0});
                return found.first->second;
            };
            for (const auto& [x, y] : which) {
                const std::size_t a = at(x, y), b = at(x + 1, y), c = at(x, y + 1), d = at(x + 1, y + 1);
                mesh.faces.push_back({a, b, d});
                mesh.faces.push_back({a, d, c});
            }
        };
        std::vector<std::pair<int, int>> all;
        for (int y = 0; y < cells; ++y)
            for (int x = 0; x < cells; ++x)
                all.push_back({x, y});
        grid(0, side, all);
        grid(3, 1, kept);
        TexturedMesh textured;
        ASSERT_TRUE(UnwrapMesh(mesh, 1024, textured));
        ASSERT_EQ(textured.faces.size(), mesh.faces.size());
        double sheet[2] = {0, 0}, other[2] = {0, 0};
        AreasAndTexelsApart(textured, 2, sheet, other);
        ASSERT_GT(sheet[0] * sheet[1], 0);
        ASSERT_GT(other[0], 0);
        const double ratio = (other[1] / other[0]) / (sheet[1] / sheet[0]);
        std::cout << "[ measured ] the " << shape.name << " at " << ratio << " of the sheet's texels for its area\n";
        EXPECT_GT(ratio, 0.8);
        EXPECT_LT(ratio, 1.25);
    }
}

// A block of half sides hx, hy and height h standing on a wide floor, made of points as a run
// makes it (the surface of the points flattened over their planes), points `step` apart.
static SurfaceMesh BlockOnAWideFloor(double step, double hx, double hy, double h)
{
    const double floorHalf = 1.5;
    std::vector<OrientedPoint> points;
    std::mt19937 random(1);
    std::normal_distribution<double> noise(0, 0.05 * step);
    auto add = [&](double x, double y, double z, float nx, float ny, float nz) {
        points.push_back({{float(x + noise(random)), float(y + noise(random)), float(z + noise(random))}, {nx, ny, nz}, {128, 128, 128}});
    };
    for (double x = -floorHalf; x <= floorHalf; x += step)
        for (double y = -floorHalf; y <= floorHalf; y += step)
            if (std::abs(x) > hx || std::abs(y) > hy)
                add(x, y, 0, 0, 0, 1);
    for (double x = -hx; x <= hx; x += step)
        for (double y = -hy; y <= hy; y += step)
            add(x, y, h, 0, 0, 1);
    for (double z = step / 2; z < h; z += step) {
        for (double x = -hx; x <= hx; x += step) {
            add(x, -hy, z, 0, -1, 0);
            add(x, hy, z, 0, 1, 0);
        }
        for (double y = -hy; y <= hy; y += step) {
            add(-hx, y, z, -1, 0, 0);
            add(hx, y, z, 1, 0, 0);
        }
    }
    SurfaceMesh mesh;
    if (!PoissonSurface(points, step, 2.5 * step, mesh) || SnapToPlanes(points, step, mesh).empty())
        return SurfaceMesh();
    return mesh;
}

// The unwrapper keeps a strip of a wall with the floor's chart and squeezes it; the wall is
// unwrapped again as a whole, so that no strip of it is left squeezed in the floor's chart after
// the strip before it is taken out.
TEST(TextureAtlas, TheWallsOfABlockStandingOnAWideFloorGetTheirTexels)
{
    const double step = 0.02;
    const SurfaceMesh mesh = BlockOnAWideFloor(step, 0.27, 0.25, 0.52);
    ASSERT_FALSE(mesh.faces.empty());
    TexturedMesh textured;
    ASSERT_TRUE(UnwrapMesh(mesh, 1024, textured));
    ASSERT_EQ(textured.faces.size(), mesh.faces.size());
    double shortArea = 0, allArea = 0;
    const std::vector<char> isShort = ShortOfTexels(textured, shortArea, allArea);
    double block = 0, blockShort = 0;
    for (std::size_t i = 0; i < textured.faces.size(); ++i) {
        const auto& f = textured.faces[i];
        const auto &a = textured.positions[f[0]], &b = textured.positions[f[1]], &c = textured.positions[f[2]];
        const Vec3 n = Cross(Vec3{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, Vec3{c[0] - a[0], c[1] - a[1], c[2] - a[2]});
        if ((a[2] + b[2] + c[2]) / 3 > 0.5 * step) {
            block += 0.5 * std::sqrt(Dot(n, n));
            blockShort += isShort[i] ? 0.5 * std::sqrt(Dot(n, n)) : 0;
        }
    }
    ASSERT_GT(block, 1.0);
    std::cout << "[ measured ] " << 100 * blockShort / block << " % of the block below a quarter of its texels\n";
    EXPECT_LE(blockShort, 0.005 * block);
}

// Two squares of two faces each, the second placed in the atlas apart, beside the first along an
// edge, over a corner of it, or folded back over it (a chart that overlaps itself); bad faces
// and places overlap nothing. Where two faces overlap, the later one loses the texels they
// share and the earlier keeps all of its own: over the corner a strip of a ninth of the face.
TEST(TextureAtlas, FacesOverlapWhereTheyShareTexelsNotAlongAnEdge)
{
    const struct
    {
        const char* name;
        std::array<std::array<float, 2>, 4> second;
        std::vector<char> overlapping;
        std::vector<double> taken;
    } cases[] = {
        {"apart", {{{0.5f, 0.5f}, {0.8f, 0.5f}, {0.8f, 0.8f}, {0.5f, 0.8f}}}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
        {"beside", {{{0.4f, 0.1f}, {0.7f, 0.1f}, {0.7f, 0.4f}, {0.4f, 0.4f}}}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
        {"over a corner", {{{0.3f, 0.0f}, {0.6f, 0.0f}, {0.6f, 0.12f}, {0.3f, 0.12f}}}, {1, 0, 0, 1, 0, 0}, {0, 0, 0, 1.0 / 9, 0, 0}},
        {"folded back", {{{0.4f, 0.1f}, {0.25f, 0.1f}, {0.25f, 0.4f}, {0.4f, 0.4f}}}, {1, 1, 1, 1, 0, 0}, {0, 0, 1, 1, 0, 0}},
    };
    for (const auto& c : cases) {
        TexturedMesh textured;
        textured.atlasSize = 256;
        textured.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {5, 5, 5}};
        textured.uvs = {{0.1f, 0.1f}, {0.4f, 0.1f}, {0.4f, 0.4f}, {0.1f, 0.4f}};
        for (const auto& uv : c.second)
            textured.uvs.push_back(uv);
        textured.uvs.push_back({std::nanf(""), 0.2f});
        // The last two: a corner past the places, a corner at no place.
        textured.faces = {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {4, 6, 7}, {0, 1, 99}, {8, 1, 2}};
        EXPECT_EQ(OverlappingFaces(textured), c.overlapping) << c.name;
        std::vector<double> taken;
        EXPECT_EQ(OverlappingFaces(textured, &taken), c.overlapping) << c.name;
        ASSERT_EQ(taken.size(), c.taken.size()) << c.name;
        for (std::size_t f = 0; f < taken.size(); ++f)
            EXPECT_NEAR(taken[f], c.taken[f], 0.02) << c.name << ", face " << f;
    }
}

// Blocks whose walls are about as tall as the block is wide: the unwrapper may flatten the floor
// with the walls folded into the hole where the block stands, opposite walls over each other in
// the atlas, so that each takes its colour from the other's place in turns of faces. They are
// unwrapped again, each on its own: no face of the atlas overlaps another, and the walls keep
// their texels.
TEST(TextureAtlas, TheWallsOfABlockAreNotFoldedOverEachOtherInTheFloorsChart)
{
    const double step = 0.02;
    const double shapes[][3] = {{0.25, 0.25, 0.5}, {0.3, 0.2, 0.6}};
    for (const auto& shape : shapes) {
        const SurfaceMesh mesh = BlockOnAWideFloor(step, shape[0], shape[1], shape[2]);
        ASSERT_FALSE(mesh.faces.empty());
        TexturedMesh textured;
        ASSERT_TRUE(UnwrapMesh(mesh, 1024, textured));
        ASSERT_EQ(textured.faces.size(), mesh.faces.size());
        const std::vector<char> overlapping = OverlappingFaces(textured);
        double shortArea = 0, allArea = 0;
        const std::vector<char> isShort = ShortOfTexels(textured, shortArea, allArea);
        double block = 0, blockShort = 0, over = 0;
        for (std::size_t i = 0; i < textured.faces.size(); ++i) {
            const auto& f = textured.faces[i];
            const auto &a = textured.positions[f[0]], &b = textured.positions[f[1]], &c = textured.positions[f[2]];
            const Vec3 n = Cross(Vec3{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, Vec3{c[0] - a[0], c[1] - a[1], c[2] - a[2]});
            over += overlapping[i] ? 0.5 * std::sqrt(Dot(n, n)) : 0;
            if ((a[2] + b[2] + c[2]) / 3 > 0.5 * step) {
                block += 0.5 * std::sqrt(Dot(n, n));
                blockShort += isShort[i] ? 0.5 * std::sqrt(Dot(n, n)) : 0;
            }
        }
        ASSERT_GT(block, 1.0);
        std::cout << "[ measured ] block " << shape[0] << " x " << shape[1] << " x " << shape[2] << ": "
                  << std::count(overlapping.begin(), overlapping.end(), 1) << " face(s) overlapping, "
                  << 100 * over / block << " % of the block's area, " << 100 * blockShort / block
                  << " % of the block below a quarter of its texels\n";
        EXPECT_LE(over, 0.005 * block) << shape[2];
        EXPECT_LE(blockShort, 0.005 * block) << shape[2];
    }
}

// Photos of a plain grey floor, one of them taken darker: the bake evens the views' exposures
// out, so the floor comes out one grey where faces chose different views, the other photos' grey.
TEST(TextureAtlas, ViewsTakenAtOtherExposuresGiveOneEvenColour)
{
    SurfaceMesh floor;
    const int cells = 16;
    for (int y = 0; y <= cells; ++y)
        for (int x = 0; x <= cells; ++x)
            floor.vertices.push_back({-2 + 4.0 * x / cells, -2 + 4.0 * y / cells, 0});
    for (int y = 0; y < cells; ++y)
        for (int x = 0; x < cells; ++x) {
            const std::size_t a = y * (cells + 1) + x, b = a + 1, c = a + cells + 1, d = c + 1;
            floor.faces.push_back({a, b, d});
            floor.faces.push_back({a, d, c});
        }
    const struct
    {
        Vec3 eye;
        std::uint8_t grey;
    } shots[] = {{{1.6, 0.2, 2.4}, 160}, {{-1.2, 1.1, 2.6}, 160}, {{-0.3, -1.3, 2.0}, 104}, {{0.2, 0.1, 2.4}, 160}};
    std::vector<StereoView> views;
    for (const auto& shot : shots) {
        views.push_back(Camera(shot.eye, {0, 0, 0}, 120, 120, 100));
        views.back().rgb.assign(120 * 120 * 3, shot.grey);
    }
    TexturedMesh textured;
    ASSERT_TRUE(UnwrapMesh(floor, 256, textured));
    BakeTexture(views, textured, 2);
    // The texels at the centres of the faces every view sees.
    int lowest = 255, highest = 0, seen = 0;
    for (const auto& f : textured.faces) {
        const auto &a = textured.positions[f[0]], &b = textured.positions[f[1]], &c = textured.positions[f[2]];
        if (std::max({std::abs(a[0]), std::abs(a[1]), std::abs(b[0]), std::abs(b[1]), std::abs(c[0]), std::abs(c[1])}) > 0.5)
            continue;
        const double u = (textured.uvs[f[0]][0] + textured.uvs[f[1]][0] + textured.uvs[f[2]][0]) / 3;
        const double v = (textured.uvs[f[0]][1] + textured.uvs[f[1]][1] + textured.uvs[f[2]][1]) / 3;
        const int x = std::clamp(int(u * 256), 0, 255), y = std::clamp(int((1 - v) * 256), 0, 255);
        const int grey = textured.atlas[(static_cast<std::size_t>(y) * 256 + x) * 3];
        lowest = std::min(lowest, grey);
        highest = std::max(highest, grey);
        ++seen;
    }
    std::cout << "[ measured ] " << seen << " faces from " << lowest << " to " << highest << "\n";
    ASSERT_GE(seen, 8);
    EXPECT_LE(highest - lowest, 3);
    EXPECT_NEAR(lowest, 160, 3);
}

TEST(DenseStereo, FittedNormalsOfAThinWallFaceOutOnBothSides)
{
    // The two sides of a wall, points 0.01 apart meshed at 0.01, the outer side seen by fewer
    // views and so holding fewer points, a few of either side's normals turned the wrong way.
    // Thicker than one and a half spacings, each side's fitted normals face out of the wall, none
    // voted round by the other side; thinner, the mesher could not hold both sides (their normals
    // would cancel), and the wall faces one way: the denser side's.
    struct Wall
    {
        double thickness;
        int outerStep; // the outer side holds every step-th row of points
        bool twoSided;
    };
    const double spacing = 0.01;
    for (const Wall& wall : {Wall{0.03, 1, true}, Wall{0.03, 3, true}, Wall{0.05, 3, true}, Wall{0.03, 4, true},
                             Wall{0.02, 2, true}, Wall{0.02, 3, true}, Wall{0.01, 3, false}}) {
        SCOPED_TRACE(wall.outerStep);
        SCOPED_TRACE(wall.thickness);
        std::mt19937 random(7);
        std::normal_distribution<double> noise(0, 0.002);
        std::vector<OrientedPoint> points;
        for (int side = 0; side < 2; ++side)
            for (int i = 0; i < 60; i += side ? wall.outerStep : 1)
                for (int j = 0; j < 60; ++j) {
                    const float way = (side ? 1.f : -1.f) * ((i * 60 + j) % 17 == 0 ? -1.f : 1.f);
                    points.push_back({{float(side * wall.thickness + noise(random)), float(spacing * i), float(spacing * j)},
                                      {way, 0.f, 0.f},
                                      {128, 128, 128}});
                }
        const std::vector<OrientedPoint> fitted = FittedNormals(points, spacing, 2);
        ASSERT_EQ(fitted.size(), points.size());
        // The same on one thread and on several.
        const std::vector<OrientedPoint> alone = FittedNormals(points, spacing, 1);
        ASSERT_EQ(alone.size(), fitted.size());
        for (std::size_t k = 0; k < fitted.size(); ++k)
            ASSERT_EQ(alone[k].normal, fitted[k].normal) << k;
        int wrong[2] = {0, 0}, count[2] = {0, 0};
        for (std::size_t k = 0; k < fitted.size(); ++k) {
            // The rim of the sheets leans on fewer neighbours: judged inside it.
            const float y = fitted[k].position[1], z = fitted[k].position[2];
            if (y < 0.1f || y > 0.49f || z < 0.1f || z > 0.49f)
                continue;
            const int side = points[k].position[0] > wall.thickness / 2;
            const float out = side && wall.twoSided ? 1.f : -1.f;
            ++count[side];
            wrong[side] += out * fitted[k].normal[0] < 0.9f;
        }
        ASSERT_GT(count[0], 0);
        ASSERT_GT(count[1], 0);
        // A wall not far above one and a half spacings still turns a few of its sparser side's
        // points, as a wall below it a few of them out.
        const double allowed = !wall.twoSided ? 0.01 : wall.thickness < 2.5 * spacing ? 0.03 : 0.0;
        EXPECT_LE(wrong[0], allowed * count[0]) << "of " << count[0] << " inside";
        EXPECT_LE(wrong[1], allowed * count[1]) << "of " << count[1] << " outside";
    }
}

// A rod lying along x, its radius one and a half to two spacings, sampled all round with noise
// in place, and its underside's measured normals (within 60 degrees of straight down) turned
// about its axis, away from straight down, towards the views at either side that saw it aslant.
// The plane of the neighbours facing about a point's way followed them (under half of those
// normals within 25 degrees of the truth); taken across the rod's section, nine in ten are. A
// rough floor below it, whose measured normals scatter, keeps its own. A rod sampled a spacing
// apart that runs into the middle of a thicker upright (a stretcher into a leg), fitted with the
// round neighbourhood of a thin part's points, half the whole one: its underside follows its
// section out to three of its radii from the upright, and its normals nearer stay its own, not
// out from the upright's axis.
TEST(DenseStereo, FittedNormalsOfAThinRodSeenAslantFollowItsSection)
{
    struct Rod
    {
        double radius, turn, noise; // the turn of the underside's normals in degrees; the noise in spacings
        double upright = 0; // the radius of the upright its far end runs into; none when 0
        std::size_t neighbours = kRoundNeighbourhood;
        double step = 0.6; // between its points, in spacings
    };
    const double spacing = 0.01, length = 0.3;
    for (const Rod& rod : {Rod{0.018, 60, 0.5}, Rod{0.018, 90, 0.5}, Rod{0.014, 75, 0.3}, Rod{0.018, 60, 0.1},
                           Rod{0.018, 60, 0.3, 0.024, kRoundNeighbourhood / 2, 1.0}}) {
        SCOPED_TRACE(rod.upright);
        SCOPED_TRACE(rod.noise);
        SCOPED_TRACE(rod.turn);
        SCOPED_TRACE(rod.radius);
        std::mt19937 random(11);
        std::normal_distribution<double> noise(0, rod.noise * spacing);
        std::uniform_real_distribution<double> jitter(-0.3, 0.3), scatter(-0.5, 0.5);
        std::vector<OrientedPoint> points;
        const auto add = [&points](const Eigen::Vector3d& p, const Eigen::Vector3d& n) {
            points.push_back({{float(p.x()), float(p.y()), float(p.z())}, {float(n.x()), float(n.y()), float(n.z())}, {128, 128, 128}});
        };
        const auto inUpright = [&rod, length](const Eigen::Vector3d& p) { return std::hypot(p.x() - length, p.y()) < rod.upright; };
        const double step = rod.step * spacing;
        const int around = static_cast<int>(std::ceil(2 * M_PI * rod.radius / step));
        for (int i = 0; i * step <= length; ++i)
            for (int j = 0; j < around; ++j) {
                // Angle 0 straight down, growing towards +y.
                const double a = 2 * M_PI * (j + jitter(random)) / around, x = (i + jitter(random)) * step;
                const Eigen::Vector3d radial(0, std::sin(a), -std::cos(a));
                const Eigen::Vector3d truth(x, 0, 0.2);
                const Eigen::Vector3d p = truth + (rod.radius + noise(random)) * radial;
                const double down = std::remainder(a, 2 * M_PI);
                const double b = std::abs(down) < M_PI / 3 ? a + std::copysign(rod.turn * M_PI / 180, down) : a;
                if (!inUpright(p))
                    add(p, Eigen::Vector3d(0, std::sin(b), -std::cos(b)));
            }
        for (const double end : {0.0, length})
            for (double y = -rod.radius + step / 2; y < rod.radius; y += step)
                for (double z = -rod.radius + step / 2; z < rod.radius; z += step)
                    if (std::hypot(y, z) < rod.radius && !inUpright(Eigen::Vector3d(end, y, 0.2 + z)))
                        add(Eigen::Vector3d(end, y, 0.2 + z), Eigen::Vector3d(end > 0 ? 1 : -1, 0, 0));
        const std::size_t onRod = points.size();
        // The upright: about x = length, from 0.05 to 0.35 high, denser, its normals measured true.
        const double uprightStep = 0.6 * spacing;
        const int uprightAround = static_cast<int>(std::ceil(2 * M_PI * rod.upright / uprightStep));
        for (int i = 0; rod.upright > 0 && 0.05 + i * uprightStep <= 0.35; ++i)
            for (int j = 0; j < uprightAround; ++j) {
                const double a = 2 * M_PI * (j + jitter(random)) / uprightAround;
                const Eigen::Vector3d radial(std::cos(a), std::sin(a), 0);
                const Eigen::Vector3d p = Eigen::Vector3d(length, 0, 0.05 + (i + jitter(random)) * uprightStep) + (rod.upright + noise(random)) * radial;
                if (std::hypot(p.y(), p.z() - 0.2) > rod.radius)
                    add(p, radial);
            }
        const std::size_t onParts = points.size();
        // The floor: a sheet at z 0 below the rod, its heights and normals rough.
        for (double x = -0.2; x < length + 0.2; x += step)
            for (double y = -0.3; y < 0.3; y += step) {
                const Eigen::Vector3d n = Eigen::Vector3d(2 * scatter(random), 2 * scatter(random), 1).normalized();
                add(Eigen::Vector3d(x + jitter(random) * step, y + jitter(random) * step, spacing * scatter(random)), n);
            }

        const std::vector<OrientedPoint> fitted = FittedNormals(points, spacing, 2, true, rod.neighbours);
        ASSERT_EQ(fitted.size(), points.size());
        int following = 0, count = 0, floorFollowing = 0, floorCount = 0, nearUpright = 0, outOfUpright = 0;
        const double within = std::cos(25 * M_PI / 180);
        for (std::size_t k = 0; k < points.size(); ++k) {
            const Eigen::Vector3d p(points[k].position[0], points[k].position[1], points[k].position[2]);
            const Eigen::Vector3d n(fitted[k].normal[0], fitted[k].normal[1], fitted[k].normal[2]);
            if (k >= onParts) {
                // Away from the floor's rim.
                if (p.x() > -0.15 && p.x() < length + 0.15 && std::abs(p.y()) < 0.25) {
                    ++floorCount;
                    floorFollowing += n.z() > within;
                }
                continue;
            }
            if (k >= onRod)
                continue;
            const Eigen::Vector3d radial = Eigen::Vector3d(0, p.y(), p.z() - 0.2).normalized();
            // All round the rod, from the upright's side out to three of the rod's radii.
            if (rod.upright > 0 && p.x() > length - rod.upright - 3 * rod.radius && p.x() < length - rod.upright) {
                ++nearUpright;
                outOfUpright += -n.x() > std::cos(45 * M_PI / 180);
            }
            const double end = rod.upright > 0 ? length - rod.upright - 3 * rod.radius : length - 0.05;
            if (p.x() < 0.05 || p.x() > end || -radial.z() < 0.5)
                continue;
            ++count;
            following += n.dot(radial) > within;
        }
        ASSERT_GT(count, 50);
        EXPECT_GE(following, 0.9 * count) << "of " << count << " under the rod";
        EXPECT_GE(floorFollowing, 0.97 * floorCount) << "of " << floorCount << " on the floor";
        EXPECT_LE(outOfUpright, 0.05 * nearUpright) << "of " << nearUpright << " near the upright";
    }
}

// Points of a photographed floor beside a stone, as fused from the photos at Draft (each a place
// and a measured normal, six little-endian floats, the floor at z 0, within 0.3 of the middle):
// they scatter about two thin parts' cells (0.014) in height, and many of their normals lie tens
// of degrees off, some facing down. Among a point's nearest 72 a round is fitted by chance here
// and there; as far as its whole round neighbourhood reaches the floor is flat: the normals
// fitted with a thin part's round sections are nearly all those fitted without.
TEST(DenseStereo, FittedNormalsOfAPhotographedRoughFloorTakeNoRoundSections)
{
    const std::vector<OrientedPoint> points = PointsOfTheData("rough-floor-points.bin");
    ASSERT_GT(points.size(), 500u);
    const double spacing = 0.014;
    const std::vector<OrientedPoint> plain = FittedNormals(points, spacing, 2);
    const std::vector<OrientedPoint> fitted = FittedNormals(points, spacing, 2, true, kRoundNeighbourhood / 2);
    ASSERT_EQ(fitted.size(), points.size());
    ASSERT_EQ(plain.size(), points.size());
    int turned = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Eigen::Vector3f a(plain[i].normal[0], plain[i].normal[1], plain[i].normal[2]);
        const Eigen::Vector3f b(fitted[i].normal[0], fitted[i].normal[1], fitted[i].normal[2]);
        turned += a.dot(b) < std::cos(2 * M_PI / 180);
    }
    // Taken across the rounds of their nearest 72 alone, one in seven was turned.
    EXPECT_LE(turned, 0.04 * points.size()) << "of " << points.size();
}

// Points of a photographed bowl about its foot, as fused from the photos and thinned at cells of
// 0.0167, in the scene's frame (the half with y above 0; each a place and a measured normal, six
// little-endian floats): a hemispherical shell (outer radius 0.42, inner 0.39, centred 0.36 above
// the ground) cut flat where it stands on the ground, its floor inside 0.06 up. The outer wall
// there faces the ground and was seen by few views aslant: it holds fewer points than the inner
// wall 0.03 behind it, and most of their measured normals are tens of degrees off. The fitted
// normals follow each true surface: the inner wall's and the floors' nearly all, the outer
// wall's most.
TEST(DenseStereo, FittedNormalsOfAPhotographedBowlsFootFollowItsSurfaces)
{
    const std::vector<OrientedPoint> points = PointsOfTheData("bowl-foot-points.bin");
    ASSERT_GT(points.size(), 4000u);
    const std::vector<OrientedPoint> fitted = FittedNormals(points, 0.0167, 2);
    ASSERT_EQ(fitted.size(), points.size());

    struct Surface
    {
        const char* name;
        double least; // share of its points whose fitted normals lie within 25 degrees of its own
        int count = 0, following = 0;
    };
    Surface surfaces[] = {{"ground", 0.95}, {"outer wall", 0.83}, {"inner wall", 0.995}, {"floor inside", 0.97}};
    const Eigen::Vector3d centre(0, 0, 0.36);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Eigen::Vector3d p(points[i].position[0], points[i].position[1], points[i].position[2]);
        const Eigen::Vector3d fromCentre = p - centre;
        const double radius = fromCentre.norm(), out = std::hypot(p.x(), p.y()), azimuth = std::atan2(p.y(), p.x());
        // Away from the cut's ends, whose points lean on fewer neighbours.
        if (azimuth < 0.3 || azimuth > M_PI - 0.3)
            continue;
        int which = -1;
        Eigen::Vector3d truth = Eigen::Vector3d::UnitZ();
        if (std::abs(p.z()) < 0.006 && out > 0.23)
            which = 0;
        else if (std::abs(radius - 0.42) < 0.008 && p.z() > 0.01)
            which = 1, truth = fromCentre / radius;
        else if (std::abs(radius - 0.39) < 0.008 && p.z() > 0.07)
            which = 2, truth = -fromCentre / radius;
        else if (std::abs(p.z() - 0.06) < 0.006 && out < 0.24)
            which = 3;
        if (which < 0)
            continue;
        const Eigen::Vector3d n(fitted[i].normal[0], fitted[i].normal[1], fitted[i].normal[2]);
        ++surfaces[which].count;
        surfaces[which].following += n.dot(truth) >= std::cos(25 * M_PI / 180) * n.norm();
    }
    for (const Surface& surface : surfaces) {
        std::cout << "[ measured ] " << surface.name << ": " << surface.following << " of " << surface.count
                  << " fitted normals within 25 degrees\n";
        EXPECT_GT(surface.count, 200) << surface.name;
        EXPECT_GE(surface.following, surface.least * surface.count) << surface.name;
    }
}

// Points fused from photos of the same bowl at the far side of its inner crease (a quarter of
// it, 3,412 points in the scene's frame): over 30 degrees there the views gave no points on the
// outer wall from the ground up to 0.145 (it faces the ground, and they saw it aslant), while the
// floor's edge and the inner wall's foot above the undercut hold theirs. The surface closes the
// crease: looked at from above over the rim, its floor and wall are met where they are, not
// passed through to the air under the wall.
TEST(DenseStereo, APhotographedBowlsInnerCreaseAboveAnUnseenUndercutIsClosed)
{
    const std::vector<OrientedPoint> points = PointsOfTheData("bowl-crease-points.bin");
    ASSERT_GT(points.size(), 3000u);
    const double cell = 0.0167;
    SurfaceMesh mesh;
    std::string reason;
    ASSERT_TRUE(PoissonSurface(points, cell, 2.5 * cell, mesh, &reason, 2)) << reason;

    // Places on the floor's edge and the wall's foot over the gap's 35 degrees, looked at along
    // rays from over the rim on the other side, 35 to 55 degrees down.
    const double inner = 0.39, centre = 0.36, floor = 0.06, floorRadius = std::sqrt(inner * inner - (centre - floor) * (centre - floor));
    std::mt19937 random(3);
    std::uniform_real_distribution<double> unit(0, 1);
    int rays = 0, passed = 0;
    for (int k = 0; k < 600; ++k) {
        const double azimuth = (-160 + 35 * unit(random)) * M_PI / 180;
        Eigen::Vector3d target;
        if (k % 2 == 0) {
            const double r = 0.2 + (floorRadius - 0.2) * unit(random);
            target = {r * std::cos(azimuth), r * std::sin(azimuth), floor};
        } else {
            const double z = floor + 0.06 * unit(random), r = std::sqrt(inner * inner - (z - centre) * (z - centre));
            target = {r * std::cos(azimuth), r * std::sin(azimuth), z};
        }
        for (const double elevation : {35.0, 45.0, 55.0}) {
            const double e = elevation * M_PI / 180;
            const Eigen::Vector3d down(std::cos(azimuth) * std::cos(e), std::sin(azimuth) * std::cos(e), -std::sin(e));
            const Eigen::Vector3d eye = target - 3 * down;
            double nearest = INFINITY;
            for (const auto& f : mesh.faces) {
                const Eigen::Vector3d a(mesh.vertices[f[0]].data()), b(mesh.vertices[f[1]].data()), c(mesh.vertices[f[2]].data());
                const Eigen::Vector3d e1 = b - a, e2 = c - a, q = down.cross(e2);
                const double det = e1.dot(q);
                if (std::abs(det) < 1e-14)
                    continue;
                const Eigen::Vector3d s = eye - a;
                const double u = s.dot(q) / det, v = down.dot(s.cross(e1)) / det;
                if (u < 0 || v < 0 || u + v > 1)
                    continue;
                const double t = e2.dot(s.cross(e1)) / det;
                if (t > 0)
                    nearest = std::min(nearest, t);
            }
            ++rays;
            passed += nearest > 3 + 0.03;
        }
    }
    std::cout << "[ measured ] " << passed << " of " << rays << " rays into the crease pass it by more than 0.03\n";
    EXPECT_LE(passed, 0.18 * rays);
}

// Faces of 100 by 100 points 0.002 apart, in cells of 0.02: each cell holds 10 by 10 of a face's
// points. A wall 0.012 thick whose two faces fall in one cell keeps a point on each face, facing
// its own way, whether the faces' normals cancel out (as many points a side) or not (one face
// seen from fewer photos): averaged, they would leave no point, or one in the wall's middle with
// the other face's normal. A wall as thin as its points' noise is not dropped either. One face
// with its points spread across it by noise, a third of them facing the other way, such a wall
// seen more from one side, a face with five stray points a cell behind it facing the other
// way, and two faces of a solid meeting at an edge keep one point a cell.
TEST(DenseStereo, ThinningKeepsBothSidesOfAWallThinnerThanACell)
{
    const double cell = 0.02;
    // A face along y and z at x (or along x and z at y when `across`), every `step`-th row.
    auto face = [](double at, float normal, double noise, int step = 1, bool across = false) {
        std::vector<OrientedPoint> points;
        for (int i = 0; i < 100; i += step)
            for (int j = 0; j < 100; ++j) {
                const double jitter = noise * (((i * 7 + j * 13) % 11) / 5.0 - 1.0);
                const float off = float(at + jitter), along = float(0.002 * i + 0.001), up = float(0.002 * j + 0.001);
                points.push_back(across ? OrientedPoint{{along, off, up}, {0.f, normal, 0.f}, {200, 100, 50}}
                                        : OrientedPoint{{off, along, up}, {normal, 0.f, 0.f}, {200, 100, 50}});
            }
        return points;
    };
    auto joined = [](std::vector<OrientedPoint> a, const std::vector<OrientedPoint>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Wall
    {
        double inner, outer, noise;
        int step;
    };
    for (const Wall& w : {Wall{0.004, 0.016, 0.0005, 1}, Wall{0.004, 0.016, 0.0005, 3}, Wall{0.008, 0.012, 0.004, 1}}) {
        SCOPED_TRACE(w.step);
        SCOPED_TRACE(w.noise);
        const std::vector<OrientedPoint> wall = joined(face(w.inner, -1.f, w.noise), face(w.outer, 1.f, w.noise, w.step));
        const std::vector<OrientedPoint> thinned = ThinPoints(wall, cell);
        ASSERT_EQ(thinned.size(), 2u * 100u);
        for (const OrientedPoint& q : thinned) {
            const bool outer = q.normal[0] > 0;
            EXPECT_NEAR(q.position[0], outer ? w.outer : w.inner, 0.001);
            EXPECT_FLOAT_EQ(std::abs(q.normal[0]), 1.f);
            EXPECT_EQ(q.rgb[0], 200);
        }
        // The grid that fits a budget counts both sides, on one thread or several.
        for (int threads : {1, 4}) {
            double used = cell;
            EXPECT_EQ(ThinToBudget(wall, used, 200, threads).size(), 200u);
            EXPECT_EQ(used, cell);
            used = cell;
            EXPECT_LE(ThinToBudget(wall, used, 150, threads).size(), 150u);
            EXPECT_GT(used, cell);
        }
    }

    std::vector<OrientedPoint> noisy = face(0.01, 1.f, 0.004);
    for (std::size_t i = 0; i < noisy.size(); i += 3)
        noisy[i].normal = {-1.f, 0.f, 0.f};
    const std::vector<OrientedPoint> blurred = joined(face(0.008, -1.f, 0.004), face(0.012, 1.f, 0.004, 3));
    std::vector<OrientedPoint> strays = face(0.002, -1.f, 0.0005);
    for (const OrientedPoint& q : face(0.018, 1.f, 0.0005))
        if (int(q.position[1] / 0.002) % 10 == 0 && int(q.position[2] / 0.002) % 10 < 5)
            strays.push_back(q);
    // Faces at x = 0.199 and y = 0.199 of a solid below both: 10 cells along their edge hold both.
    const std::vector<OrientedPoint> edge = joined(face(0.199, 1.f, 0.0005), face(0.199, 1.f, 0.0005, 1, true));
    for (const auto& [points, cells] : {std::pair{noisy, 100u}, {blurred, 100u}, {strays, 100u}, {edge, 190u}}) {
        SCOPED_TRACE(cells);
        const std::vector<OrientedPoint> thinned = ThinPoints(points, cell);
        EXPECT_EQ(thinned.size(), cells);
        double used = cell;
        EXPECT_EQ(ThinToBudget(points, used, cells).size(), cells);
    }
}

// A ball on a floor eight times as wide as the near region, both sampled about as finely as the
// finest grid: where the budget makes the grid grow, the ball keeps a finer grid than the whole would
// get and the far floor pays for it, still sampled at least every kFartherCell grids; where the
// budget leaves room, or no near region is given, the points are thinned as ThinToBudget does.
TEST(DenseStereo, ThinningSpendsTheBudgetOnWhatTheCamerasLookAtFirst)
{
    const std::array<double, 3> centre{{0, 0, 0.3}};
    const double near = 0.5, finest = 0.01;
    std::vector<OrientedPoint> points;
    for (int i = -250; i < 250; ++i)
        for (int j = -250; j < 250; ++j)
            if (std::hypot(i, j) <= 250)
                points.push_back({{0.008f * i + 0.004f, 0.008f * j + 0.004f, 0.f}, {0.f, 0.f, 1.f}, {90, 90, 90}});
    const std::size_t onFloor = points.size();
    for (int i = 0; i < 100; ++i)
        for (int j = 0; j < 200; ++j) {
            // Rings of the ball of radius 0.25 about the centre, evenly over its area.
            const double z = 1 - (i + 0.5) / 50, a = 2 * M_PI * (j + 0.5 * (i % 2)) / 200, r = std::sqrt(1 - z * z);
            const std::array<float, 3> n{{float(r * std::cos(a)), float(r * std::sin(a)), float(z)}};
            points.push_back({{float(centre[0] + 0.25 * n[0]), float(centre[1] + 0.25 * n[1]), float(centre[2] + 0.25 * n[2])},
                              n,
                              {200, 50, 50}});
        }
    auto onBall = [&](const OrientedPoint& q) { return q.position[2] > 0.01f; };
    auto farOff = [](const OrientedPoint& q) { return std::hypot(q.position[0], q.position[1]) > 0.6; };

    for (int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        // Room for all at the finest grid: what ThinToBudget gives, at that grid.
        double cell = finest, nearCell = 0;
        std::size_t nearKept = 0;
        double alike = finest;
        const std::vector<OrientedPoint> roomy = ThinNearFirst(points, centre, near, cell, 1000000, threads, nearCell, nearKept);
        EXPECT_EQ(roomy.size(), ThinToBudget(points, alike, 1000000).size());
        EXPECT_EQ(cell, finest);
        EXPECT_EQ(nearCell, finest);

        const std::size_t budget = 10000;
        alike = finest;
        const std::vector<OrientedPoint> uniform = ThinToBudget(points, alike, budget, threads);
        ASSERT_GT(alike, finest);
        cell = finest;
        const std::vector<OrientedPoint> thinned = ThinNearFirst(points, centre, near, cell, budget, threads, nearCell, nearKept);
        ASSERT_FALSE(thinned.empty());
        EXPECT_LE(thinned.size(), budget);
        EXPECT_EQ(cell, alike) << "the surface's spacing is the grid that fits all points alike";
        EXPECT_LT(nearCell, cell);
        const auto count = [](const std::vector<OrientedPoint>& some, auto which) {
            return std::count_if(some.begin(), some.end(), which);
        };
        // The ball has more than twice the points it has when all are thinned alike, the floor
        // far off fewer, yet some in every square of twice the farther grid's side.
        EXPECT_GT(count(thinned, onBall), 2 * count(uniform, onBall));
        EXPECT_LT(count(thinned, farOff), count(uniform, farOff));
        const double side = 2 * kFartherCell * cell;
        std::set<std::pair<int, int>> held;
        for (const OrientedPoint& q : thinned)
            if (farOff(q))
                held.emplace(int(std::floor(q.position[0] / side)), int(std::floor(q.position[1] / side)));
        for (double x = -1.9; x < 1.9; x += side)
            for (double y = -1.9; y < 1.9; y += side)
                if (std::hypot(x, y) > 0.7 && std::hypot(x, y) < 1.8) {
                    EXPECT_TRUE(held.count({int(std::floor(x / side)), int(std::floor(y / side))})) << x << ", " << y;
                }
        EXPECT_EQ(nearKept, std::size_t(std::count_if(thinned.begin(), thinned.end(), [&](const OrientedPoint& q) {
                      return std::hypot(q.position[0] - centre[0], q.position[1] - centre[1], q.position[2] - centre[2]) <= near;
                  })));
        // The same points on any number of threads.
        double again = finest, againNear = 0;
        std::size_t againKept = 0;
        const std::vector<OrientedPoint> repeated = ThinNearFirst(points, centre, near, again, budget, 1, againNear, againKept);
        ASSERT_EQ(repeated.size(), thinned.size());
        for (std::size_t i = 0; i < thinned.size(); ++i)
            ASSERT_EQ(repeated[i].position, thinned[i].position) << i;

        // No near region: thinned alike.
        cell = finest;
        EXPECT_EQ(ThinNearFirst(points, centre, 0, cell, budget, threads, nearCell, nearKept).size(), uniform.size());
        EXPECT_EQ(nearCell, cell);
    }
    EXPECT_GT(onFloor, std::size_t(190000));
}
