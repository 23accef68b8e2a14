// Trimming a surface to what the views show: a meshed sphere with a skirt hanging from its
// equator or a handle out from its side, against depth maps computed from the true sphere (and
// the ground behind it) with exact cameras. The skirt or handle goes, the sphere stays.

#include "engines/SilhouetteTrim.h"
#include "engines/Vec3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

using namespace LocalEngines;

namespace {

const int kStacks = 32, kSlices = 64;
const double kSkirtLow = -1.35, kGround = -1.6, kTolerance = 0.03;

Vec3 Unit(const Vec3& a)
{
    const double n = Norm(a);
    return {a[0] / n, a[1] / n, a[2] / n};
}

// The unit sphere, and a skirt of radius 1 from its equator down to kSkirtLow: the sphere's
// faces come first.
SurfaceMesh SphereWithSkirt(std::size_t& sphereFaces)
{
    SurfaceMesh mesh;
    mesh.vertices.push_back({0, 0, 1});
    for (int i = 1; i < kStacks; ++i)
        for (int j = 0; j < kSlices; ++j) {
            const double theta = M_PI * i / kStacks, phi = 2 * M_PI * j / kSlices;
            mesh.vertices.push_back({std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)});
        }
    mesh.vertices.push_back({0, 0, -1});
    const std::size_t bottom = mesh.vertices.size() - 1;
    auto ring = [](int i, int j) { return std::size_t(1 + (i - 1) * kSlices + (j % kSlices)); };
    for (int j = 0; j < kSlices; ++j) {
        mesh.faces.push_back({0, ring(1, j), ring(1, j + 1)});
        for (int i = 1; i + 1 < kStacks; ++i) {
            mesh.faces.push_back({ring(i, j), ring(i + 1, j), ring(i + 1, j + 1)});
            mesh.faces.push_back({ring(i, j), ring(i + 1, j + 1), ring(i, j + 1)});
        }
        mesh.faces.push_back({ring(kStacks - 1, j), bottom, ring(kStacks - 1, j + 1)});
    }
    sphereFaces = mesh.faces.size();
    const int bands = 9;
    std::size_t above = ring(kStacks / 2, 0);
    for (int b = 1; b <= bands; ++b) {
        const std::size_t start = mesh.vertices.size();
        for (int j = 0; j < kSlices; ++j) {
            const double phi = 2 * M_PI * j / kSlices;
            mesh.vertices.push_back({std::cos(phi), std::sin(phi), kSkirtLow * b / bands});
        }
        for (int j = 0; j < kSlices; ++j) {
            const std::size_t a0 = above + j, a1 = above + (j + 1) % kSlices, b0 = start + j, b1 = start + (j + 1) % kSlices;
            mesh.faces.push_back({a0, b0, b1});
            mesh.faces.push_back({a0, b1, a1});
        }
        above = start;
    }
    return mesh;
}

// The unit sphere and a handle the points would not hold: a tube of radius 0.05 out from the
// sphere at 35 degrees either side of azimuth 0, round an arc of radius 1.3 between.
SurfaceMesh SphereWithHandle(std::size_t& sphereFaces)
{
    SurfaceMesh mesh = SphereWithSkirt(sphereFaces);
    mesh.faces.resize(sphereFaces);
    const double z = 0.2, end = 35 * M_PI / 180;
    std::vector<Vec3> line;
    for (int k = 0; k <= 4; ++k)
        line.push_back({(0.95 + 0.35 * k / 4) * std::cos(-end), (0.95 + 0.35 * k / 4) * std::sin(-end), z});
    for (int k = 1; k < 16; ++k)
        line.push_back({1.3 * std::cos(-end + 2 * end * k / 16), 1.3 * std::sin(-end + 2 * end * k / 16), z});
    for (int k = 4; k >= 0; --k)
        line.push_back({(0.95 + 0.35 * k / 4) * std::cos(end), (0.95 + 0.35 * k / 4) * std::sin(end), z});
    const int sides = 8;
    const std::size_t first = mesh.vertices.size();
    for (std::size_t i = 0; i < line.size(); ++i) {
        const Vec3 along = Unit(Sub(line[std::min(i + 1, line.size() - 1)], line[i > 0 ? i - 1 : 0]));
        const Vec3 up{0, 0, 1}, side = Unit(Cross(along, up));
        for (int j = 0; j < sides; ++j) {
            const double a = 2 * M_PI * j / sides;
            Vec3 p = line[i];
            for (int k = 0; k < 3; ++k)
                p[k] += 0.05 * (std::cos(a) * up[k] + std::sin(a) * side[k]);
            mesh.vertices.push_back(p);
        }
    }
    for (std::size_t i = 0; i + 1 < line.size(); ++i)
        for (int j = 0; j < sides; ++j) {
            const std::size_t a0 = first + i * sides + j, a1 = first + i * sides + (j + 1) % sides;
            mesh.faces.push_back({a0, a0 + sides, a1 + sides});
            mesh.faces.push_back({a0, a1 + sides, a1});
        }
    return mesh;
}

StereoView LookAt(const Vec3& eye, int width, int height, double focal)
{
    StereoView view;
    view.width = width;
    view.height = height;
    view.fx = view.fy = focal;
    view.cx = width / 2.0;
    view.cy = height / 2.0;
    const Vec3 forward = Unit(Sub({0, 0, 0}, eye));
    const Vec3 right = Unit(Cross(forward, {0, 0, 1}));
    const Vec3 down = Cross(forward, right);
    for (int k = 0; k < 3; ++k) {
        view.R[k] = right[k];
        view.R[3 + k] = down[k];
        view.R[6 + k] = forward[k];
    }
    for (int r = 0; r < 3; ++r)
        view.t[r] = -(view.R[r * 3] * eye[0] + view.R[r * 3 + 1] * eye[1] + view.R[r * 3 + 2] * eye[2]);
    return view;
}

double Hash(std::uint64_t a, std::uint64_t b)
{
    std::uint64_t h = a * 0x9e3779b97f4a7c15ull ^ (b + 0x632be59bd9b4e019ull);
    h ^= h >> 31;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 29;
    return static_cast<double>(h & 0xffffff) / 0xffffff;
}

struct Scene
{
    bool ground = false; // a textured ground behind the sphere, whose depths the views find
    double holes = 0;    // share of the pixels without a depth
    double noise = 0;    // relative error of the depths
    bool blind = false;  // no view found any depth
};

// Depth along the axis of the true surface at each pixel, none within 3 pixels of the border
// (as the sweep leaves it).
DepthMap TrueDepths(const StereoView& view, int index, const Scene& scene)
{
    DepthMap map;
    map.width = view.width;
    map.height = view.height;
    map.depth.assign(static_cast<std::size_t>(view.width) * view.height, 0.f);
    map.score.assign(map.depth.size(), -1.f);
    const Vec3 eye = view.Centre(), axis = view.Axis();
    for (int y = 3; y + 3 < view.height; ++y)
        for (int x = 3; x + 3 < view.width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * view.width + x;
            if (scene.blind || Hash(index, i) < scene.holes)
                continue;
            const Vec3 c{(x + 0.5 - view.cx) / view.fx, (y + 0.5 - view.cy) / view.fy, 1};
            Vec3 d{0, 0, 0};
            for (int k = 0; k < 3; ++k)
                d[k] = view.R[k] * c[0] + view.R[3 + k] * c[1] + view.R[6 + k] * c[2];
            d = Unit(d);
            double t = INFINITY;
            const double b = Dot(eye, d), disc = b * b - (Dot(eye, eye) - 1);
            if (disc > 0 && -b - std::sqrt(disc) > 0)
                t = -b - std::sqrt(disc);
            if (!std::isfinite(t) && scene.ground && d[2] < 0)
                t = (kGround - eye[2]) / d[2];
            if (!std::isfinite(t))
                continue;
            const double error = 1 + scene.noise * (2 * Hash(i, index + 7) - 1);
            map.depth[i] = static_cast<float>(t * Dot(d, axis) * error);
            map.score[i] = 0.9f;
        }
    return map;
}

// 16 views on two rings above the equator, looking at the sphere.
std::vector<StereoView> Views()
{
    std::vector<StereoView> views;
    for (int k = 0; k < 16; ++k) {
        const double azimuth = 2 * M_PI * (k / 2 + (k % 2 ? 0.5 : 0.0)) / 8, elevation = (k % 2 ? 40 : 15) * M_PI / 180;
        const double distance = 4.5;
        views.push_back(LookAt({distance * std::cos(elevation) * std::cos(azimuth),
                                distance * std::cos(elevation) * std::sin(azimuth), distance * std::sin(elevation)},
                               200, 150, 180));
    }
    return views;
}

double FaceArea(const SurfaceMesh& mesh, const std::array<std::size_t, 3>& f)
{
    return 0.5 * Norm(Cross(Sub(mesh.vertices[f[1]], mesh.vertices[f[0]]), Sub(mesh.vertices[f[2]], mesh.vertices[f[0]])));
}

bool OnSphere(const SurfaceMesh& mesh, const std::array<std::size_t, 3>& f)
{
    for (std::size_t v : f)
        if (std::abs(Norm(mesh.vertices[v]) - 1) > 1e-9)
            return false;
    return true;
}

// Faces whose centre lies farther than twice the tolerance from the sphere.
bool Spilt(const SurfaceMesh& mesh, const std::array<std::size_t, 3>& f)
{
    Vec3 c{0, 0, 0};
    for (std::size_t v : f)
        for (int k = 0; k < 3; ++k)
            c[k] += mesh.vertices[v][k] / 3;
    return std::abs(Norm(c) - 1) > 2 * kTolerance;
}

struct Areas
{
    double sphere = 0, spill = 0;
};

Areas Measure(const SurfaceMesh& mesh)
{
    Areas areas;
    for (const auto& f : mesh.faces) {
        if (OnSphere(mesh, f))
            areas.sphere += FaceArea(mesh, f);
        else if (Spilt(mesh, f))
            areas.spill += FaceArea(mesh, f);
    }
    return areas;
}

} // namespace

TEST(SilhouetteTrim, TheSkirtOrHandleTheViewsSeePastGoesAndTheSphereStays)
{
    struct Case
    {
        const char* name;
        Scene scene;
        bool handle; // a handle rather than a skirt
    };
    const Case cases[] = {
        {"plain background", {}, false},
        {"textured ground behind", {true, 0, 0, false}, false},
        {"depths with holes and noise", {false, 0.25, 0.004, false}, false},
        {"ground, holes and noise", {true, 0.25, 0.004, false}, false},
        {"a handle, plain background", {}, true},
        {"a handle, ground, holes and noise", {true, 0.25, 0.004, false}, true},
    };
    const std::vector<StereoView> views = Views();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t sphereFaces = 0;
        const SurfaceMesh made = c.handle ? SphereWithHandle(sphereFaces) : SphereWithSkirt(sphereFaces);
        const Areas before = Measure(made);
        ASSERT_GT(before.spill, c.handle ? 0.3 : 4.0);
        std::vector<DepthMap> maps;
        for (std::size_t v = 0; v < views.size(); ++v)
            maps.push_back(TrueDepths(views[v], static_cast<int>(v), c.scene));
        TrimOptions options;
        options.tolerance = kTolerance;
        options.far = 5 * kTolerance;
        std::string first;
        for (int threads : {1, 4}) {
            SCOPED_TRACE(threads);
            options.threads = threads;
            SurfaceMesh mesh = made;
            const TrimResult result = TrimToViews(views, maps, options, mesh);
            EXPECT_FALSE(result.refused);
            EXPECT_GT(result.seenThrough, 0u);
            const Areas after = Measure(mesh);
            EXPECT_GE(after.sphere, 0.995 * before.sphere);
            EXPECT_LE(after.spill, 0.01 * before.spill) << after.spill << " of " << before.spill;
            EXPECT_EQ(result.seenThrough + result.pieces, made.faces.size() - mesh.faces.size());
            // Cut through, the handle leaves no stubs inside the sphere.
            if (c.handle) {
                EXPECT_GT(result.pieces, 0u);
                EXPECT_EQ(std::count_if(mesh.faces.begin(), mesh.faces.end(), [&](const auto& f) { return !OnSphere(mesh, f); }), 0);
            }
            for (const auto& f : mesh.faces)
                for (std::size_t v : f)
                    ASSERT_LT(v, mesh.vertices.size());
            // Every vertex left is used by a face.
            std::vector<char> used(mesh.vertices.size(), 0);
            for (const auto& f : mesh.faces)
                for (std::size_t v : f)
                    used[v] = 1;
            EXPECT_EQ(std::count(used.begin(), used.end(), 1), static_cast<long>(mesh.vertices.size()));
            // The same on any number of threads.
            std::string bytes(reinterpret_cast<const char*>(mesh.vertices.data()), mesh.vertices.size() * sizeof(Vec3));
            bytes.append(reinterpret_cast<const char*>(mesh.faces.data()), mesh.faces.size() * sizeof(mesh.faces[0]));
            if (first.empty())
                first = bytes;
            else
                EXPECT_TRUE(bytes == first);
        }
    }
}

TEST(SilhouetteTrim, APatchSeenJustInFrontOfTheTrueSurfaceStaysWithoutAHole)
{
    // The sphere's front pushed out by up to 0.08 around the view at azimuth 0 and 15 degrees up:
    // the views in front see the true sphere just behind it, those beside it see it reach past
    // the outline; cut, it would leave a hole in the sphere.
    const std::vector<StereoView> views = Views();
    std::size_t sphereFaces = 0;
    SurfaceMesh mesh = SphereWithSkirt(sphereFaces);
    mesh.faces.resize(sphereFaces);
    const Vec3 towards = Unit({std::cos(15 * M_PI / 180), 0, std::sin(15 * M_PI / 180)});
    for (Vec3& v : mesh.vertices) {
        const double cosine = Dot(v, towards);
        if (cosine > std::cos(25 * M_PI / 180) && Norm(v) < 1 + 1e-9) {
            const double lift = 1 + 0.08 * (cosine - std::cos(25 * M_PI / 180)) / (1 - std::cos(25 * M_PI / 180));
            for (double& x : v)
                x *= lift;
        }
    }
    std::vector<DepthMap> maps;
    for (std::size_t v = 0; v < views.size(); ++v)
        maps.push_back(TrueDepths(views[v], static_cast<int>(v), {true, 0, 0, false}));
    TrimOptions options;
    options.tolerance = kTolerance;
    options.far = 5 * kTolerance;
    const SurfaceMesh made = mesh;
    const TrimResult result = TrimToViews(views, maps, options, mesh);
    EXPECT_EQ(mesh.faces, made.faces) << result.seenThrough << " face(s) cut";
}

TEST(SilhouetteTrim, WithoutEvidenceOrAgainstMostOfTheMeshNothingGoes)
{
    const std::vector<StereoView> views = Views();
    std::size_t sphereFaces = 0;
    const SurfaceMesh made = SphereWithSkirt(sphereFaces);
    TrimOptions options;
    options.tolerance = kTolerance;

    // Views that found no depth at all would see past every face: the mesh is kept whole.
    std::vector<DepthMap> blind;
    for (std::size_t v = 0; v < views.size(); ++v)
        blind.push_back(TrueDepths(views[v], static_cast<int>(v), {false, 0, 0, true}));
    SurfaceMesh mesh = made;
    EXPECT_TRUE(TrimToViews(views, blind, options, mesh).refused);
    EXPECT_EQ(mesh.faces, made.faces);
    EXPECT_EQ(mesh.vertices, made.vertices);

    // Maps that do not fit their views, no views, and faces naming vertices that do not exist
    // change nothing.
    std::vector<DepthMap> wrong(views.size());
    mesh = made;
    EXPECT_EQ(TrimToViews(views, wrong, options, mesh).seenThrough, 0u);
    EXPECT_EQ(mesh.faces, made.faces);
    EXPECT_EQ(TrimToViews({}, {}, options, mesh).seenThrough, 0u);
    mesh.faces.push_back({0, 1, mesh.vertices.size()});
    const SurfaceMesh bad = mesh;
    EXPECT_EQ(TrimToViews(views, blind, options, mesh).seenThrough, 0u);
    EXPECT_EQ(mesh.faces, bad.faces);
}
