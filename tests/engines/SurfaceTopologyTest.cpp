// The topology of mesh pieces, and handles cut where no point bears them.

#include "engines/SurfaceTopology.h"
#include "engines/BackdropTrim.h"
#include "engines/ViewDepth.h"
#include "tests/engines/EngineTestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <numeric>
#include <string>
#include <tuple>
#include <vector>

namespace {

using LocalEngines::CutUnsupportedHandles;
using LocalEngines::DepthMap;
using LocalEngines::KeepSurfaceMadeAgain;
using LocalEngines::MeshTopology;
using LocalEngines::OrientedPoint;
using LocalEngines::PieceTopology;
using LocalEngines::StereoView;
using LocalEngines::SurfaceMesh;
using Point3 = std::array<double, 3>;

// A grid of rows x columns places over (u, v) in [0, 1]^2, its faces over each cell; a wrapped
// direction joins its last row or column to the first, an unwrapped one ends in a border. With
// `split`, a wrapped direction's seam has vertices of its own at the places of the first row or
// column, as an unwrapped texture has.
SurfaceMesh Grid(int rows, int columns, bool wrapRows, bool wrapColumns, bool split,
                 const std::function<Point3(double, double)>& place)
{
    SurfaceMesh mesh;
    const int rowVertices = rows + (wrapRows && !split ? 0 : 1), columnVertices = columns + (wrapColumns && !split ? 0 : 1);
    for (int i = 0; i < rowVertices; ++i)
        for (int j = 0; j < columnVertices; ++j)
            mesh.vertices.push_back(place(double(wrapRows ? i % rows : i) / rows, double(wrapColumns ? j % columns : j) / columns));
    auto at = [&](int i, int j) { return std::size_t((i % rowVertices) * columnVertices + j % columnVertices); };
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j) {
            mesh.faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            mesh.faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    return mesh;
}

// A ring about the z axis of radius 1, its cross-section a circle of radius `thickness(u)` at the
// turn u.
Point3 Ring(double u, double v, const std::function<double(double)>& thickness)
{
    const double a = 2 * M_PI * u, b = 2 * M_PI * v, r = thickness(u);
    return {(1 + r * std::cos(b)) * std::cos(a), (1 + r * std::cos(b)) * std::sin(a), r * std::sin(b)};
}

// Its outward normal there.
Point3 RingNormal(double u, double v, const std::function<double(double)>& thickness)
{
    const double h = 1e-6;
    Point3 du, dv;
    for (int k = 0; k < 3; ++k) {
        du[k] = Ring(u + h, v, thickness)[k] - Ring(u - h, v, thickness)[k];
        dv[k] = Ring(u, v + h, thickness)[k] - Ring(u, v - h, thickness)[k];
    }
    const Point3 n{du[1] * dv[2] - du[2] * dv[1], du[2] * dv[0] - du[0] * dv[2], du[0] * dv[1] - du[1] * dv[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    return {n[0] / length, n[1] / length, n[2] / length};
}

// Poles at their exact places, so that each pole's row of vertices is joined into one.
Point3 Sphere(double u, double v)
{
    if (u == 0 || u == 1)
        return {0, 0, u == 0 ? 1.0 : -1.0};
    const double a = M_PI * u, b = 2 * M_PI * v;
    return {std::sin(a) * std::cos(b), std::sin(a) * std::sin(b), std::cos(a)};
}

// A body with a thin handle: a ring of thickness 0.6 narrowing smoothly to 0.08 over the fifth of
// its turn about u = 0.5.
double Body(double u)
{
    const double d = std::clamp((std::abs(u - 0.5) - 0.05) / 0.05, 0.0, 1.0);
    return 0.08 + 0.52 * d * d * (3 - 2 * d);
}
bool OnHandle(double u) { return std::abs(u - 0.5) < 0.12; }

// Points at a fine grid of (u, v) over the ring, where `keep` says so.
std::vector<OrientedPoint> RingPoints(const std::function<double(double)>& thickness, const std::function<bool(double, double)>& keep)
{
    std::vector<OrientedPoint> points;
    for (int i = 0; i < 400; ++i)
        for (int j = 0; j < 60; ++j) {
            const double u = (i + 0.5) / 400, v = (j + 0.5) / 60;
            if (!keep(u, v))
                continue;
            const Point3 p = Ring(u, v, thickness), n = RingNormal(u, v, thickness);
            points.push_back({{float(p[0]), float(p[1]), float(p[2])}, {float(n[0]), float(n[1]), float(n[2])}, {128, 128, 128}});
        }
    return points;
}

// A point at the middle of each face of a Grid(rows, 12, ...) mesh whose cell (row i, column j)
// is not `bare`, facing the face's way.
std::vector<OrientedPoint> FacePoints(const SurfaceMesh& mesh, const std::function<bool(int, int)>& bare)
{
    std::vector<OrientedPoint> points;
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        const int cell = static_cast<int>(f / 2);
        if (bare(cell / 12, cell % 12))
            continue;
        const Point3 &a = mesh.vertices[mesh.faces[f][0]], &b = mesh.vertices[mesh.faces[f][1]], &c = mesh.vertices[mesh.faces[f][2]];
        const Point3 ab{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, ac{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        Point3 n{ab[1] * ac[2] - ab[2] * ac[1], ab[2] * ac[0] - ab[0] * ac[2], ab[0] * ac[1] - ab[1] * ac[0]};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        points.push_back({{float((a[0] + b[0] + c[0]) / 3), float((a[1] + b[1] + c[1]) / 3), float((a[2] + b[2] + c[2]) / 3)},
                          {float(n[0] / length), float(n[1] / length), float(n[2] / length)},
                          {128, 128, 128}});
    }
    return points;
}

// Whether each edge of the faces is run once each way, as on a closed surface whose faces all
// turn the same way.
bool TurnedAlike(const std::vector<std::array<std::size_t, 3>>& faces)
{
    std::map<std::pair<std::size_t, std::size_t>, int> runs;
    for (const auto& f : faces)
        for (int k = 0; k < 3; ++k)
            ++runs[{f[k], f[(k + 1) % 3]}];
    for (const auto& run : runs)
        if (run.second != 1 || runs.count({run.first.second, run.first.first}) == 0)
            return false;
    return true;
}

} // namespace

TEST(SurfaceTopology, EachPieceHasTheGenusAndBoundaryLoopsOfItsShape)
{
    const auto torus = [](double u, double v) { return Ring(u, v, [](double) { return 0.3; }); };
    const auto tube = [](double u, double v) {
        return Point3{std::cos(2 * M_PI * v), std::sin(2 * M_PI * v), 2 * u};
    };
    struct Case
    {
        std::string name;
        SurfaceMesh mesh;
        std::vector<PieceTopology> expected; // faces, vertices, edges, loops, branching, pinched, euler, genus
    };
    // The sphere's poles are rows of vertices at one place: welded, their faces without area go.
    SurfaceMesh two = Grid(20, 10, true, true, false, torus);
    const SurfaceMesh other = Grid(12, 12, false, true, true, Sphere);
    for (auto f : other.faces) {
        for (auto& v : f)
            v += two.vertices.size();
        two.faces.push_back(f);
    }
    two.vertices.insert(two.vertices.end(), other.vertices.begin(), other.vertices.end());
    SurfaceMesh branched = Grid(20, 10, true, true, false, torus);
    branched.vertices.push_back({5, 5, 5});
    branched.faces.push_back({0, 1, branched.vertices.size() - 1});
    const std::vector<Case> cases = {
        {"torus", Grid(20, 10, true, true, false, torus), {{400, 200, 600, 0, 0, 0, 0, 1}}},
        {"torus split at its seams", Grid(20, 10, true, true, true, torus), {{400, 200, 600, 0, 0, 0, 0, 1}}},
        {"sphere with welded poles", Grid(12, 12, false, true, true, Sphere), {{264, 134, 396, 0, 0, 0, 2, 0}}},
        {"open tube", Grid(4, 16, false, true, false, tube), {{128, 80, 208, 2, 0, 0, 0, 0}}},
        {"torus beside a sphere", two, {{400, 200, 600, 0, 0, 0, 0, 1}, {264, 134, 396, 0, 0, 0, 2, 0}}},
        // The fin's corners on the edge are vertices apart from the torus's.
        {"torus with a fin on an edge", branched, {{401, 203, 602, 1, 1, 2, 2, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<PieceTopology> found = MeshTopology(c.mesh.vertices, c.mesh.faces);
        ASSERT_EQ(found.size(), c.expected.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].faces, c.expected[i].faces);
            EXPECT_EQ(found[i].vertices, c.expected[i].vertices);
            EXPECT_EQ(found[i].edges, c.expected[i].edges);
            EXPECT_EQ(found[i].boundaryLoops, c.expected[i].boundaryLoops);
            EXPECT_EQ(found[i].branching, c.expected[i].branching);
            EXPECT_EQ(found[i].pinched, c.expected[i].pinched);
            EXPECT_EQ(found[i].euler, c.expected[i].euler);
            EXPECT_EQ(found[i].genus, c.expected[i].genus);
        }
    }
    // Corners out of range leave their face out.
    SurfaceMesh bad = Grid(20, 10, true, true, false, torus);
    bad.faces.push_back({0, 1, 9999});
    EXPECT_EQ(MeshTopology(bad.vertices, bad.faces)[0].faces, 400u);
}

TEST(SurfaceTopology, HandlesThePointsDoNotBearAreCutAndClosedWhileThoseTheyCoverStay)
{
    const auto torus = [](double) { return 0.3; };
    const auto fat = [](double) { return 0.6; };
    const auto everywhere = [](double, double) { return true; };
    struct Case
    {
        const char* name;
        std::function<double(double)> thickness;
        std::function<bool(double, double)> points;
        double spacing;
        std::size_t cuts;
        std::size_t fans;   // closing the cuts
        bool holed = false; // a hole where the handle meets the body: the cut runs into its border
    };
    const std::vector<Case> cases = {
        // The thin handle runs through empty space: the points lie on the body only.
        {"handle without points", Body, [](double u, double) { return !OnHandle(u); }, 0.033, 1, 2},
        {"handle without points, a hole at its foot", Body, [](double u, double) { return !OnHandle(u); }, 0.033, 1, 1, true},
        {"handle covered by points", Body, everywhere, 0.033, 0, 0},
        {"handle covered by points, a hole at its foot", Body, everywhere, 0.033, 0, 0, true},
        {"torus covered by points", torus, everywhere, 0.033, 0, 0},
        // A patch of the body without points is no handle.
        {"body with a bare patch, handle covered", Body, [](double u, double v) { return !(u > 0.1 && u < 0.2 && v > 0.2 && v < 0.4); },
         0.033, 0, 0},
        // The hole through a fat torus, 0.8 across, is within a few spacings of points 0.25 apart:
        // it is closed across, a fan on either side.
        {"fat torus, its hole below what the points resolve", fat, everywhere, 0.25, 1, 2},
        {"fat torus, its hole resolved", fat, everywhere, 0.05, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfaceMesh mesh = Grid(200, 30, true, true, false, [&](double u, double v) { return Ring(u, v, c.thickness); });
        if (c.holed) {
            // The faces about the turn u = 0.385, where the points without the handle end.
            std::vector<std::array<std::size_t, 3>> kept;
            for (const auto& f : mesh.faces) {
                Point3 centre{0, 0, 0};
                for (std::size_t v : f)
                    for (int k = 0; k < 3; ++k)
                        centre[k] += mesh.vertices[v][k] / 3;
                const double u = std::atan2(centre[1], centre[0]) / (2 * M_PI);
                const double v = std::atan2(centre[2], std::hypot(centre[0], centre[1]) - 1) / (2 * M_PI);
                if (!(u > 0.37 && u < 0.4 && v > 0.05 && v < 0.15))
                    kept.push_back(f);
            }
            mesh.faces = kept;
        }
        const SurfaceMesh before = mesh;
        const std::vector<OrientedPoint> points = RingPoints(c.thickness, c.points);
        EXPECT_EQ(CutUnsupportedHandles(points, c.spacing, mesh), c.cuts);
        const std::vector<PieceTopology> pieces = MeshTopology(mesh.vertices, mesh.faces);
        ASSERT_EQ(pieces.size(), 1u);
        EXPECT_EQ(pieces[0].boundaryLoops, c.holed ? 1u : 0u);
        EXPECT_EQ(pieces[0].branching + pieces[0].pinched, 0u);
        if (!c.holed)
            EXPECT_TRUE(TurnedAlike(mesh.faces));
        EXPECT_EQ(pieces[0].genus, c.cuts > 0 ? 0 : 1);
        EXPECT_GE(2 * mesh.faces.size(), before.faces.size());
        if (c.cuts == 0) {
            EXPECT_EQ(mesh.faces, before.faces);
            continue;
        }
        // What is left lies on the shape: every vertex but the closing fans' centres on it, and
        // with the handle without points, none on its thin part. Where the cut runs into the
        // hole's border, that side is left open.
        std::size_t on = 0;
        for (const Point3& v : mesh.vertices) {
            const double angle = std::atan2(v[1], v[0]) / (2 * M_PI);
            const double u = angle < 0 ? angle + 1 : angle;
            if (c.spacing < 0.1)
                EXPECT_GT(std::abs(u - 0.5), 0.06) << v[0] << " " << v[1] << " " << v[2];
            on += std::abs(std::hypot(std::hypot(v[0], v[1]) - 1, v[2]) - c.thickness(u)) < 1e-9;
        }
        EXPECT_EQ(on + c.fans, mesh.vertices.size());
    }
    // Bad input changes nothing.
    SurfaceMesh mesh = Grid(200, 30, true, true, false, [](double u, double v) { return Ring(u, v, Body); });
    const SurfaceMesh before = mesh;
    EXPECT_EQ(CutUnsupportedHandles({}, NAN, mesh), 0u);
    mesh.faces.push_back({0, 1, 99999999});
    EXPECT_EQ(CutUnsupportedHandles({}, 0.033, mesh), 0u);
    mesh.faces.pop_back();
    EXPECT_EQ(mesh.faces, before.faces);
}

TEST(SurfaceTopology, LoneStraysAlongAHandleBearNoneOfIt)
{
    // The body's faces have two points each at their centres; on the thin handle, only a strip of
    // faces along it has points, so that every stretch round it meets one.
    const int rows = 200, columns = 30;
    const double spacing = 0.003; // faces' centres farther than 1.5 spacings apart
    const SurfaceMesh ring = Grid(rows, columns, true, true, false, [](double u, double v) { return Ring(u, v, Body); });
    const auto pointsOn = [&](int onStrip) {
        std::vector<OrientedPoint> points;
        for (std::size_t f = 0; f < ring.faces.size(); ++f) {
            const int cell = int(f / 2), i = cell / columns, j = cell % columns;
            const int count = OnHandle((i + 0.5) / rows) ? (j == 0 ? onStrip : 0) : 2;
            const Point3& a = ring.vertices[ring.faces[f][0]];
            const Point3& b = ring.vertices[ring.faces[f][1]];
            const Point3& c = ring.vertices[ring.faces[f][2]];
            const Point3 u{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            const Point3 n{u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
            const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            for (int k = 0; k < count; ++k) {
                OrientedPoint point{};
                for (int d = 0; d < 3; ++d) {
                    point.position[d] = static_cast<float>((a[d] + b[d] + c[d]) / 3 + 1e-4 * k);
                    point.normal[d] = static_cast<float>(n[d] / length);
                }
                points.push_back(point);
            }
        }
        return points;
    };
    const struct
    {
        const char* name;
        int onStrip;
        std::size_t cuts;
    } cases[] = {{"a lone point on each face of the strip", 1, 1}, {"two", 2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SurfaceMesh mesh = ring;
        EXPECT_EQ(CutUnsupportedHandles(pointsOn(c.onStrip), spacing, mesh), c.cuts);
        const std::vector<PieceTopology> pieces = MeshTopology(mesh.vertices, mesh.faces);
        ASSERT_EQ(pieces.size(), 1u);
        EXPECT_TRUE(pieces[0].closed());
        EXPECT_EQ(pieces[0].genus, c.cuts > 0 ? 0 : 1);
        if (c.cuts == 0) {
            EXPECT_EQ(mesh.faces, ring.faces);
            continue;
        }
        // The handle goes whole, the body stays.
        for (const Point3& v : mesh.vertices) {
            const double angle = std::atan2(v[1], v[0]) / (2 * M_PI);
            EXPECT_GT(std::abs((angle < 0 ? angle + 1 : angle) - 0.5), 0.06) << v[0] << " " << v[1] << " " << v[2];
        }
        EXPECT_GE(mesh.faces.size(), ring.faces.size() * 3 / 4);
    }
}

namespace {

// Four views of 200 x 200 pixels looking straight down from 5 above (+-0.3, +-0.3).
std::vector<StereoView> ViewsFromAbove()
{
    std::vector<StereoView> views;
    for (const auto& at : {Point3{0.3, 0.3, 5}, Point3{-0.3, 0.3, 5}, Point3{0.3, -0.3, 5}, Point3{-0.3, -0.3, 5}}) {
        StereoView view;
        view.width = view.height = 200;
        view.fx = view.fy = 200;
        view.cx = view.cy = 100;
        view.R = {1, 0, 0, 0, -1, 0, 0, 0, -1};
        view.t = {-at[0], at[1], at[2]};
        views.push_back(view);
    }
    return views;
}

// The depth maps of the views over the scene with a square floor 40 across at the height
// `floor`, `width` pixels a row (0 where nothing is seen).
std::vector<DepthMap> MapsOver(const std::vector<StereoView>& views, SurfaceMesh scene, double floor, int width)
{
    const std::size_t first = scene.vertices.size();
    for (const Point3& corner : {Point3{-20, -20, floor}, Point3{20, -20, floor}, Point3{20, 20, floor}, Point3{-20, 20, floor}})
        scene.vertices.push_back(corner);
    scene.faces.push_back({first, first + 1, first + 2});
    scene.faces.push_back({first, first + 2, first + 3});
    std::vector<DepthMap> maps;
    for (const StereoView& view : views) {
        DepthMap map;
        map.width = width;
        map.height = view.height;
        map.depth = LocalEngines::MeshDepthInView(view, scene.vertices, scene.faces);
        for (float& d : map.depth)
            d = std::isfinite(d) ? d : 0;
        map.depth.resize(static_cast<std::size_t>(width) * view.height);
        maps.push_back(map);
    }
    return maps;
}

} // namespace

TEST(SurfaceTopology, AHandleWhoseHoleTheViewsSeeThroughStays)
{
    // Four views from above look down through the ring's hole, onto a floor far below or onto a
    // plate across the hole just behind the ring's middle.
    const std::vector<StereoView> views = ViewsFromAbove();
    // The views see the ring as it is, or without its handle (where they would see past it).
    const auto mapsOf = [&](const SurfaceMesh& ring, double behind, int width, bool handleSeen) {
        SurfaceMesh scene = ring;
        if (!handleSeen) {
            scene.faces.clear();
            for (const auto& f : ring.faces) {
                const Point3& a = ring.vertices[f[0]];
                const double angle = std::atan2(a[1], a[0]) / (2 * M_PI);
                if (!OnHandle(angle < 0 ? angle + 1 : angle))
                    scene.faces.push_back(f);
            }
        }
        return MapsOver(views, scene, behind, width);
    };
    const auto fat = [](double) { return 0.6; };
    const auto onBody = [](double u, double) { return !OnHandle(u); };
    const auto everywhere = [](double, double) { return true; };
    const auto gapBeside = [](int i, int j) { return i == 0 && j == 4; }; // a cell at (0, 1/3)
    const auto roundHoleAndBody = [](double u, double v) { return !(std::abs(v - 0.5) < 0.1 || u < 0.05); };
    // Cells (i along u, j along v) of the ring's 60 x 12 grid: those left bare take in all but
    // a disc that touches itself at the corner (15, 0), so the two loops they leave meet there.
    const auto cornerBare = [](int i, int j) { return !(i < 40 && (j == 11 ? i < 15 : j == 0 ? i >= 15 : true)); };
    const struct
    {
        const char* name;
        std::function<double(double)> thickness;
        std::function<bool(double, double)> points;
        double spacing, behind;
        int width;
        bool handleSeen, kept;
        std::function<bool(int, int)> bareCells = {}; // when given, a point at each face of the other cells
        std::function<bool(int, int)> openCells = {}; // cells left without faces
    } cases[] = {
        // The bare handle is cut across its ends: its hole is spanned by the way round the body.
        {"bare handle, the floor beyond", Body, onBody, 0.033, -3, 200, true, true},
        {"bare handle, a plate behind its hole", Body, onBody, 0.033, -0.3, 200, true, false},
        {"bare handle, maps of another size", Body, onBody, 0.033, -3, 199, true, false},
        // A sheet the views see past spans a gap they see through: no handle.
        {"bare handle the views see past, the floor beyond", Body, onBody, 0.033, -3, 200, false, false},
        // The fat ring's hole is closed across, by the fans themselves.
        {"small hole, the floor beyond", fat, everywhere, 0.25, -3, 200, true, true},
        {"small hole, a plate behind it", fat, everywhere, 0.25, -0.3, 200, true, false},
        // The bare faces run round the fat ring's hole and once round its body. The one loop they
        // leave spans the whole ring, too wide for the floor to lie beyond it; the hole is spanned
        // by a loop within them.
        {"round the hole and the body, the floor beyond", fat, roundHoleAndBody, 0.033, -2, 200, true, true},
        {"round the hole and the body, a plate behind", fat, roundHoleAndBody, 0.033, -0.3, 200, true, false},
        // A gap in the surface at the middle of the smallest ball that holds the hole: no band
        // about that middle is a ring, so the ball is taken whole, one loop about it. Its hole is
        // spanned by a loop within it; the rim of the gap is no hole of a handle.
        {"small hole, a gap in the surface beside it, the floor beyond", fat, everywhere, 0.25, -3, 200, true, true, {}, gapBeside},
        {"small hole, a gap in the surface beside it, a plate behind", fat, everywhere, 0.25, -0.3, 200, true, false, {}, gapBeside},
        // No way over the faces kept runs between loops that meet at a corner.
        {"loops meeting at a corner, a plate behind", fat, everywhere, 0.002, -0.3, 200, true, false, cornerBare},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SurfaceMesh ring = Grid(60, 12, true, true, false, [&](double u, double v) { return Ring(u, v, c.thickness); });
        if (c.openCells) {
            std::vector<std::array<std::size_t, 3>> faces;
            for (std::size_t f = 0; f < ring.faces.size(); ++f)
                if (!c.openCells(static_cast<int>(f / 2) / 12, static_cast<int>(f / 2) % 12))
                    faces.push_back(ring.faces[f]);
            ring.faces = faces;
        }
        const std::vector<OrientedPoint> points = c.bareCells ? FacePoints(ring, c.bareCells) : RingPoints(c.thickness, c.points);
        SurfaceMesh blind = ring, seeing = ring;
        ASSERT_EQ(CutUnsupportedHandles(points, c.spacing, blind), 1u);
        EXPECT_EQ(CutUnsupportedHandles(points, c.spacing, seeing, views, mapsOf(ring, c.behind, c.width, c.handleSeen)), c.kept ? 0u : 1u);
        const std::vector<PieceTopology> pieces = MeshTopology(seeing.vertices, seeing.faces);
        ASSERT_EQ(pieces.size(), 1u);
        EXPECT_EQ(pieces[0].genus, c.kept ? 1 : 0);
        // A handle the views do not see through is cut as without them.
        EXPECT_EQ(seeing.faces, c.kept ? ring.faces : blind.faces);
        EXPECT_EQ(seeing.vertices, c.kept ? ring.vertices : blind.vertices);
    }
}

namespace {

// The mesh's faces as the places of their corners, sorted: what a piece looks like wherever its
// vertices went.
std::vector<std::array<Point3, 3>> FacePlaces(const SurfaceMesh& mesh)
{
    std::vector<std::array<Point3, 3>> places;
    for (const auto& f : mesh.faces)
        places.push_back({mesh.vertices[f[0]], mesh.vertices[f[1]], mesh.vertices[f[2]]});
    std::sort(places.begin(), places.end());
    return places;
}

// Adds the mesh's faces and vertices to `into`.
void Append(SurfaceMesh& into, const SurfaceMesh& mesh)
{
    const std::size_t base = into.vertices.size();
    into.vertices.insert(into.vertices.end(), mesh.vertices.begin(), mesh.vertices.end());
    for (const auto& f : mesh.faces)
        into.faces.push_back({base + f[0], base + f[1], base + f[2]});
}

} // namespace

// A sphere and a small ball its points cover, a ragged sheet hanging above the sphere with
// points only along a strip of its border, and a sheet the points face edge-on: of these, the
// pieces the points do not bear over most of their area go, whole, and the others stay as they
// were.
TEST(SurfaceTopology, PiecesThePointsDoNotBearGo)
{
    const double spacing = 0.05;
    SurfaceMesh sphere = Grid(40, 80, false, true, false, Sphere);
    SurfaceMesh ball = Grid(12, 24, false, true, false, [](double u, double v) {
        const Point3 p = Sphere(u, v);
        return Point3{2.5 + 0.2 * p[0], 0.2 * p[1], 0.2 * p[2]};
    });
    // A sheet 0.3 above the sphere's top, a tenth of the sphere's area.
    SurfaceMesh sheet = Grid(10, 10, false, false, false, [](double u, double v) { return Point3{u - 0.5, v - 0.5, 1.3}; });
    // A vertical sheet beside the sphere, where the points run across it rather than along it.
    SurfaceMesh edgeOn = Grid(10, 10, false, false, false, [](double u, double v) { return Point3{-2.5, u - 0.5, v - 0.5}; });
    std::vector<OrientedPoint> points;
    auto add = [&](const Point3& p, const Point3& n) {
        OrientedPoint point{};
        for (int k = 0; k < 3; ++k) {
            point.position[k] = static_cast<float>(p[k]);
            point.normal[k] = static_cast<float>(n[k]);
        }
        points.push_back(point);
    };
    for (int i = 0; i <= 60; ++i)
        for (int j = 0; j < 120; ++j) {
            const Point3 p = Sphere(i / 60.0, j / 120.0);
            add(p, p);
            add({2.5 + 0.2 * p[0], 0.2 * p[1], 0.2 * p[2]}, p);
        }
    // Points under the sheet's border, along a fifth of it: the rest of the sheet has none.
    for (int i = 0; i <= 20; ++i)
        for (int j = 0; j <= 4; ++j)
            add({i / 20.0 - 0.5, j / 20.0 - 0.5, 1.3}, {0, 0, 1});
    // Points on the vertical sheet's plane facing along it.
    for (int i = 0; i <= 20; ++i)
        for (int j = 0; j <= 20; ++j)
            add({-2.5, i / 20.0 - 0.5, j / 20.0 - 0.5}, {0, 1, 0});

    SurfaceMesh mesh;
    for (const SurfaceMesh* piece : {&sphere, &sheet, &ball, &edgeOn})
        Append(mesh, *piece);
    SurfaceMesh kept;
    Append(kept, sphere);
    Append(kept, ball);
    EXPECT_EQ(LocalEngines::DropUnbornePieces(points, spacing, mesh), sheet.faces.size() + edgeOn.faces.size());
    EXPECT_TRUE(FacePlaces(mesh) == FacePlaces(kept)) << mesh.faces.size() << " faces left";
    for (const auto& f : mesh.faces)
        for (std::size_t v : f)
            ASSERT_LT(v, mesh.vertices.size());

    // Nothing to drop: the mesh stays as it is.
    const SurfaceMesh before = mesh;
    EXPECT_EQ(LocalEngines::DropUnbornePieces(points, spacing, mesh), 0u);
    EXPECT_TRUE(mesh.vertices == before.vertices && mesh.faces == before.faces);
}

// A square sheet 0.02 a cell with a small handle arching over its middle, from one hole of 2 x 2
// cells to another 0.04 beside it, and points on every vertex: the handle lies within a ball of
// four spacings about the sheet's middle. The cut takes that ball, not one about the first vertex
// in the mesh's order whose ball holds the handle, which reaches far into the sheet.
TEST(SurfaceTopology, AHandleBelowWhatThePointsResolveTakesOnlyTheSurfaceAboutIt)
{
    const int cells = 50;
    const double side = 0.02, spacing = 0.02;
    SurfaceMesh mesh;
    for (int i = 0; i <= cells; ++i)
        for (int j = 0; j <= cells; ++j)
            mesh.vertices.push_back({side * j, side * i, 0});
    auto at = [&](int i, int j) { return std::size_t(i * (cells + 1) + j); };
    const auto inHole = [](int i, int j) { return (i == 24 || i == 25) && (j == 22 || j == 23 || j == 26 || j == 27); };
    for (int i = 0; i < cells; ++i)
        for (int j = 0; j < cells; ++j)
            if (!inHole(i, j)) {
                mesh.faces.push_back({at(i, j), at(i, j + 1), at(i + 1, j + 1)});
                mesh.faces.push_back({at(i, j), at(i + 1, j + 1), at(i + 1, j)});
            }
    // The rings of the handle: each hole's border turned about the y axis from the one hole (0.46,
    // 0.5) to the other (0.54, 0.5), the first and last rings the holes' borders themselves.
    const int offsets[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};
    const int rings = 8;
    std::vector<std::vector<std::size_t>> ring(rings + 1);
    for (int k = 0; k < 8; ++k) {
        ring[0].push_back(at(25 + offsets[k][1], 23 + offsets[k][0]));
        ring[rings].push_back(at(25 + offsets[k][1], 27 - offsets[k][0]));
    }
    for (int r = 1; r < rings; ++r) {
        const double t = double(r) / rings, turn = M_PI * t;
        const Point3 centre{0.46 + 0.08 * t, 0.5, 0.04 * std::sin(turn)};
        for (int k = 0; k < 8; ++k) {
            ring[r].push_back(mesh.vertices.size());
            const double dx = side * offsets[k][0], dy = side * offsets[k][1];
            mesh.vertices.push_back({centre[0] + dx * std::cos(turn), centre[1] + dy, centre[2] + dx * std::sin(turn)});
        }
    }
    // Turned as the sheet: its face over the hole's lower border runs that edge the other way.
    std::vector<std::array<std::size_t, 3>> handle;
    for (int r = 0; r < rings; ++r)
        for (int k = 0; k < 8; ++k) {
            const std::size_t a = ring[r][k], b = ring[r][(k + 1) % 8], c = ring[r + 1][(k + 1) % 8], d = ring[r + 1][k];
            handle.push_back({a, b, c});
            handle.push_back({a, c, d});
        }
    mesh.faces.insert(mesh.faces.end(), handle.begin(), handle.end());
    ASSERT_TRUE([&] {
        const std::vector<PieceTopology> pieces = MeshTopology(mesh.vertices, mesh.faces);
        return pieces.size() == 1 && pieces[0].genus == 1 && pieces[0].boundaryLoops == 1 && pieces[0].branching == 0;
    }());
    // Points on every vertex, facing as the faces about it.
    std::vector<Point3> normals(mesh.vertices.size(), Point3{0, 0, 0});
    for (const auto& f : mesh.faces) {
        const Point3& p = mesh.vertices[f[0]];
        const Point3& q = mesh.vertices[f[1]];
        const Point3& s = mesh.vertices[f[2]];
        const Point3 u{q[0] - p[0], q[1] - p[1], q[2] - p[2]}, w{s[0] - p[0], s[1] - p[1], s[2] - p[2]};
        const Point3 n{u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        for (std::size_t v : f)
            for (int k = 0; k < 3; ++k)
                normals[v][k] += n[k];
    }
    std::vector<OrientedPoint> points;
    for (std::size_t v = 0; v < mesh.vertices.size(); ++v) {
        const Point3& n = normals[v];
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        OrientedPoint point{};
        for (int k = 0; k < 3; ++k) {
            point.position[k] = static_cast<float>(mesh.vertices[v][k]);
            point.normal[k] = static_cast<float>(n[k] / length);
        }
        points.push_back(point);
    }
    const SurfaceMesh before = mesh;
    EXPECT_EQ(CutUnsupportedHandles(points, spacing, mesh), 1u);
    const std::vector<PieceTopology> pieces = MeshTopology(mesh.vertices, mesh.faces);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].genus, 0);
    EXPECT_EQ(pieces[0].boundaryLoops, 1u);
    EXPECT_EQ(pieces[0].branching + pieces[0].pinched, 0u);
    // The faces that went lie about the handle; the sheet beyond stays as it was.
    const std::vector<std::array<Point3, 3>> left = FacePlaces(mesh);
    double farthest = 0;
    std::size_t gone = 0;
    for (const auto& f : FacePlaces(before))
        if (!std::binary_search(left.begin(), left.end(), f)) {
            ++gone;
            for (const Point3& p : f)
                farthest = std::max(farthest, std::hypot(p[0] - 0.5, p[1] - 0.5));
        }
    EXPECT_GT(gone, 0u);
    EXPECT_LE(farthest, 5.5 * spacing);
}

namespace {

// The surface of the cubes of side `side` at the cells (x, y, z) in [from, to) that are `solid`, and
// a point at the middle of each of its squares facing out of it.
void CubeSurface(const std::function<bool(int, int, int)>& solid, const std::array<int, 3>& from, const std::array<int, 3>& to,
                 double side, SurfaceMesh& mesh, std::vector<OrientedPoint>& points)
{
    std::map<Point3, std::size_t> index;
    const auto corner = [&](int x, int y, int z) {
        const Point3 p{side * x, side * y, side * z};
        const auto found = index.emplace(p, mesh.vertices.size());
        if (found.second)
            mesh.vertices.push_back(p);
        return found.first->second;
    };
    for (int x = from[0]; x < to[0]; ++x)
        for (int y = from[1]; y < to[1]; ++y)
            for (int z = from[2]; z < to[2]; ++z)
                for (int axis = 0; axis < 3; ++axis)
                    for (int way : {-1, 1}) {
                        int n[3] = {0, 0, 0};
                        n[axis] = way;
                        if (!solid(x, y, z) || solid(x + n[0], y + n[1], z + n[2]))
                            continue;
                        // The square of the cube's side facing n, turned outwards.
                        const int a = (axis + 1) % 3, b = (axis + 2) % 3;
                        int q[4][3];
                        for (int k = 0; k < 4; ++k) {
                            q[k][0] = x, q[k][1] = y, q[k][2] = z;
                            q[k][axis] += way > 0 ? 1 : 0;
                        }
                        q[1][a] += 1;
                        q[2][a] += 1, q[2][b] += 1;
                        q[3][b] += 1;
                        std::size_t c[4];
                        for (int k = 0; k < 4; ++k)
                            c[k] = corner(q[k][0], q[k][1], q[k][2]);
                        if (way > 0) {
                            mesh.faces.push_back({c[0], c[1], c[2]});
                            mesh.faces.push_back({c[0], c[2], c[3]});
                        } else {
                            mesh.faces.push_back({c[0], c[2], c[1]});
                            mesh.faces.push_back({c[0], c[3], c[2]});
                        }
                        OrientedPoint point{};
                        for (int k = 0; k < 3; ++k) {
                            point.position[k] = static_cast<float>(side * (q[0][k] + q[2][k]) / 2.0);
                            point.normal[k] = static_cast<float>(n[k]);
                        }
                        points.push_back(point);
                    }
}

} // namespace

TEST(SurfaceTopology, ATunnelThroughAThinWallIsClosedAndTheWallBesideItStays)
{
    // A wall of cubes of side 0.02, 40 long, 13 high and 2 thick, with a tunnel 2 by 2 through it
    // below a bar 3 high along its top: the surface of the cubes, points on every face.
    const double side = 0.02, spacing = 0.02;
    const auto solid = [](int x, int y, int z) {
        const bool tunnel = x >= 19 && x < 21 && y >= 8 && y < 10;
        return x >= 0 && x < 40 && y >= 0 && y < 13 && z >= 0 && z < 2 && !tunnel;
    };
    SurfaceMesh mesh;
    std::vector<OrientedPoint> points;
    CubeSurface(solid, {-1, -1, -1}, {41, 14, 3}, side, mesh, points);
    ASSERT_TRUE([&] {
        const std::vector<PieceTopology> pieces = MeshTopology(mesh.vertices, mesh.faces);
        return pieces.size() == 1 && pieces[0].genus == 1 && pieces[0].closed();
    }());
    const SurfaceMesh before = mesh;
    EXPECT_EQ(CutUnsupportedHandles(points, spacing, mesh), 1u);
    const std::vector<PieceTopology> pieces = MeshTopology(mesh.vertices, mesh.faces);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].genus, 0);
    EXPECT_TRUE(pieces[0].closed());
    EXPECT_TRUE(TurnedAlike(mesh.faces));
    // What went lies beside the tunnel; the bar above it stays.
    const std::vector<std::array<Point3, 3>> left = FacePlaces(mesh);
    std::size_t gone = 0;
    for (const auto& f : FacePlaces(before))
        if (!std::binary_search(left.begin(), left.end(), f)) {
            ++gone;
            for (const Point3& p : f) {
                EXPECT_NEAR(p[0], 0.4, 4 * side) << p[0] << " " << p[1] << " " << p[2];
                EXPECT_LE(p[1], 0.2 + 1.5 * side) << p[0] << " " << p[1] << " " << p[2];
            }
        }
    EXPECT_GT(gone, 0u);
}

// Two sheets of cubes of side 0.02, two cells apart (or one), joined by bridges of one cell 20
// cells apart (no ball of six spacings holds two), and a square frame 30 cells across of a bar of
// one cell: points on every face. Each loop of the sheets' handles runs through two bridges; each
// bridge is a neck below what the points resolve, flaring into the sheets, and is cut across. So
// is a slit of one cell by five through the sheets laid on each other (a plate two cells thick),
// its other loop round the plate's end, 20 cells off, while a window three cells across stays. The
// frame's bar is as thin but a tube, no neck; nor is it cut where the views see through its hole.
// A frame of a bar three cells thick pinched to one for three cells has a neck flaring into the
// bar on both sides, but the hole of its handle is the frame's: it stays.
TEST(SurfaceTopology, BridgesBetweenSheetsAreCutWhileAThinHandleTheViewsSeeThroughStays)
{
    const double side = 0.02, spacing = 0.02;
    int gap = 2, slit = 0, half = 10; // cells between the sheets, across the slit, half the sheets' breadth
    bool bridges = true;
    const auto sheets = [&](int x, int y, int z) {
        const bool bridge = bridges && z >= 1 && z <= gap && y == 0 && (x == 60 || x == 80 || x == 100);
        const bool hole = x >= 78 && x < 83 && y >= 0 && y < slit;
        return x >= 50 && x < 110 && y >= -half && y < half && (z == 0 || z == gap + 1 || bridge) && !hole;
    };
    const auto frame = [](int x, int y, int z) {
        return z == 0 && x >= -15 && x < 15 && y >= -15 && y < 15 && (x == -15 || x == 14 || y == -15 || y == 14);
    };
    const auto pinchedFrame = [](int x, int y, int z) {
        const bool bar = x >= -15 && x < 15 && y >= -15 && y < 15 && z >= 0 && z < 3 && (x < -12 || x >= 12 || y < -12 || y >= 12);
        const bool neck = y < -12 && x >= -1 && x < 2;
        return bar && (!neck || (y == -14 && z == 1));
    };
    const std::vector<StereoView> views = ViewsFromAbove();
    const struct
    {
        const char* name;
        bool withFrame, seen;
        int gap, slit;
        bool bridges, pinched;
        std::size_t cuts;
        long sheetsGenus, sheetsAfter, frameAfter; // -1: no such piece
    } cases[] = {
        {"bridges between sheets", false, false, 2, 0, true, false, 2, 2, 0, -1},
        // A bridge one cell tall has no vertex between the sheets: a fan closing a loop about its
        // foot can hold a face without area, which leaves the surface open there.
        {"bridges between sheets one cell apart", false, false, 1, 0, true, false, 2, 2, 0, -1},
        {"a slit through a plate", false, false, 0, 1, false, false, 1, 1, 0, -1},
        {"a window through a plate", false, false, 0, 3, false, false, 0, 1, 1, -1},
        {"a thin frame", true, false, 2, 0, true, false, 0, -1, -1, 1},
        {"both, the views through the frame's hole", true, true, 2, 0, true, false, 2, 2, 0, 1},
        {"a frame pinched at a neck", true, false, 2, 0, true, true, 0, -1, -1, 1},
        {"both, the frame pinched", true, false, 2, 0, true, true, 2, 2, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gap = c.gap;
        slit = c.slit;
        half = c.bridges ? 10 : 20;
        bridges = c.bridges;
        SurfaceMesh mesh, frameOnly, sheetsOnly;
        std::vector<OrientedPoint> points;
        if (c.withFrame) {
            if (c.pinched)
                CubeSurface(pinchedFrame, {-16, -16, -1}, {16, 16, 4}, side, mesh, points);
            else
                CubeSurface(frame, {-16, -16, -1}, {16, 16, 2}, side, mesh, points);
            frameOnly = mesh;
        }
        if (c.sheetsGenus >= 0) {
            CubeSurface(sheets, {49, -half - 1, -1}, {111, half + 1, 5}, side, sheetsOnly, points);
            Append(mesh, sheetsOnly);
        }
        const std::vector<PieceTopology> before = MeshTopology(mesh.vertices, mesh.faces);
        ASSERT_EQ(before.size(), std::size_t((c.sheetsGenus >= 0) + c.withFrame));
        for (const PieceTopology& piece : before)
            ASSERT_TRUE(piece.closed() && piece.genus == (piece.faces == frameOnly.faces.size() ? 1 : c.sheetsGenus));
        const std::vector<DepthMap> maps = c.seen ? MapsOver(views, mesh, -3, 200) : std::vector<DepthMap>{};
        EXPECT_EQ(CutUnsupportedHandles(points, spacing, mesh, c.seen ? views : std::vector<StereoView>{}, maps), c.cuts);
        const std::vector<PieceTopology> after = MeshTopology(mesh.vertices, mesh.faces);
        ASSERT_EQ(after.size(), before.size());
        for (const PieceTopology& piece : after) {
            EXPECT_TRUE(piece.closed()) << piece.boundaryLoops << " " << piece.branching << " " << piece.pinched;
            EXPECT_EQ(piece.genus, c.withFrame && piece.faces == frameOnly.faces.size() ? c.frameAfter : c.sheetsAfter);
        }
        EXPECT_TRUE(TurnedAlike(mesh.faces));
        // What went lies about the bridges or the slit, or the frame's bar when nothing sees
        // through it; what is left between the sheets, about the bridges.
        const std::vector<std::array<Point3, 3>> left = FacePlaces(mesh);
        for (const auto& f : FacePlaces(frameOnly))
            if (c.frameAfter == 1)
                EXPECT_TRUE(std::binary_search(left.begin(), left.end(), f));
        for (const auto& f : FacePlaces(sheetsOnly))
            if (!std::binary_search(left.begin(), left.end(), f))
                for (const Point3& p : f)
                    EXPECT_LT(std::abs(std::remainder(p[0], 0.4)), 0.15) << p[0] << " " << p[1] << " " << p[2];
        for (const auto& f : left)
            if (f[0][0] > 0.5)
                for (const Point3& p : f)
                    EXPECT_TRUE(p[2] <= 0.02 + 1e-9 || p[2] >= side * (gap + 1) - 1e-9 || std::abs(std::remainder(p[0], 0.4)) < 0.15)
                        << p[0] << " " << p[1] << " " << p[2];
    }
}

// A patch of a photographed bowl's rim as the surface step meshed it at a spacing of 0.0495 (in the
// frame of its points, about a place of the rim), with handles below what the points resolve
// where the function closes across the thin wall, and every twelfth of the points within two
// spacings of it. The handles are cut alike whatever the order of the vertices, the faces and the
// points, and with a few points fewer: as many cuts, to the same genus, each across its handle.
// Taking whole the first ball in the vertices' order whose handle no loop about its middle cut
// took a sixth of the patch about the rim, closed by flat fans, and some orders cut fewer handles.
TEST(SurfaceTopology, HandlesOfAMeshedRimAreCutAlikeWhateverTheOrderOfTheMeshAndThePoints)
{
    const double spacing = 0.0495;
    const SurfaceMesh made = LocalEngines::TestData::SurfaceOfTheData("bowl-rim-handles-surface.bin");
    const std::vector<OrientedPoint> points = LocalEngines::TestData::PointsOfTheData("bowl-rim-handles-points.bin");
    ASSERT_GT(made.faces.size(), 2000u);
    ASSERT_GT(points.size(), 1800u);
    const std::vector<PieceTopology> before = MeshTopology(made.vertices, made.faces);
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(before[0].genus, 6);
    const auto area = [](const std::array<Point3, 3>& f) {
        const Point3 u{f[1][0] - f[0][0], f[1][1] - f[0][1], f[1][2] - f[0][2]}, w{f[2][0] - f[0][0], f[2][1] - f[0][1], f[2][2] - f[0][2]};
        return 0.5 * std::hypot(u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]);
    };
    const std::vector<std::array<Point3, 3>> whole = FacePlaces(made);
    double patch = 0;
    for (const auto& f : whole)
        patch += area(f);
    enum class Order { AsMeshed, VerticesReversed, VerticesShuffled, OtherShuffle, PointsReversed, FewPointsLess };
    const Order orders[] = {Order::AsMeshed,       Order::VerticesReversed, Order::VerticesShuffled,
                            Order::OtherShuffle,   Order::PointsReversed,   Order::FewPointsLess};
    double least = patch, most = 0;
    for (const Order order : orders) {
        const int which = static_cast<int>(order);
        std::vector<std::size_t> comes(made.vertices.size()); // the vertex that comes k-th
        std::iota(comes.begin(), comes.end(), std::size_t(0));
        std::mt19937 random(order == Order::VerticesShuffled ? 1 : 2);
        if (order == Order::VerticesReversed)
            std::reverse(comes.begin(), comes.end());
        if (order == Order::VerticesShuffled || order == Order::OtherShuffle)
            std::shuffle(comes.begin(), comes.end(), random);
        SurfaceMesh mesh = made;
        std::vector<std::size_t> index(comes.size());
        for (std::size_t k = 0; k < comes.size(); ++k) {
            index[comes[k]] = k;
            mesh.vertices[k] = made.vertices[comes[k]];
        }
        for (auto& f : mesh.faces)
            for (std::size_t& v : f)
                v = index[v];
        if (order != Order::AsMeshed && order != Order::PointsReversed && order != Order::FewPointsLess)
            std::reverse(mesh.faces.begin(), mesh.faces.end());
        std::vector<OrientedPoint> given = points;
        if (order == Order::PointsReversed)
            std::reverse(given.begin(), given.end());
        if (order == Order::FewPointsLess)
            for (std::size_t i = 0; i < given.size(); i += 96)
                given.erase(given.begin() + static_cast<std::ptrdiff_t>(i));
        EXPECT_EQ(CutUnsupportedHandles(given, spacing, mesh), 5u) << which;
        const std::vector<PieceTopology> after = MeshTopology(mesh.vertices, mesh.faces);
        ASSERT_EQ(after.size(), 1u) << which;
        EXPECT_EQ(after[0].genus, 1) << which;
        EXPECT_EQ(after[0].branching + after[0].pinched, 0u) << which;
        const std::vector<std::array<Point3, 3>> left = FacePlaces(mesh);
        double taken = 0;
        for (const auto& f : whole)
            if (!std::binary_search(left.begin(), left.end(), f))
                taken += area(f);
        least = std::min(least, taken);
        most = std::max(most, taken);
        // Bands across the handles, not balls about them.
        EXPECT_LT(taken, 0.15 * patch) << which;
    }
    EXPECT_LT(most, 1.5 * least);
}

// Faces farther than the trim from every point go where a point of a thin part lies within
// reach, and stay beside the other points (along their surface within half the reach) and beyond
// reach.
TEST(SurfaceTopology, FacesAwayFromThePointsOfThinPartsGo)
{
    // A thin part's points along the x axis, others' along y = 1.
    std::vector<OrientedPoint> points;
    std::vector<bool> thin;
    for (int i = 0; i <= 40; ++i) {
        points.push_back({{float(0.05 * i), 0.f, 0.f}, {0.f, -1.f, 0.f}, {128, 128, 128}});
        thin.push_back(true);
        points.push_back({{float(0.05 * i), 1.f, 0.f}, {0.f, 1.f, 0.f}, {128, 128, 128}});
        thin.push_back(false);
    }
    const double trim = 0.2, reach = 0.5;
    struct Case
    {
        double y; // of the face's centre, at x = 1
        bool stays;
    };
    SurfaceMesh mesh;
    std::vector<Case> cases{{0.0, true}, {0.15, true}, {0.3, false}, {-0.45, false}, {0.6, true}, {0.85, true}, {0.7, true}, {-0.7, true}};
    for (const Case& c : cases) {
        const std::size_t first = mesh.vertices.size();
        mesh.vertices.push_back({0.98, c.y - 0.01, 0.02});
        mesh.vertices.push_back({1.02, c.y - 0.01, 0.02});
        mesh.vertices.push_back({1.0, c.y + 0.02, -0.04});
        mesh.faces.push_back({first, first + 1, first + 2});
    }
    SurfaceMesh trimmed = mesh;
    EXPECT_EQ(LocalEngines::TrimAboutThinParts(points, thin, trim, reach, trimmed), 2u);
    std::vector<double> left;
    for (const auto& f : trimmed.faces)
        left.push_back((trimmed.vertices[f[0]][1] + trimmed.vertices[f[1]][1] + trimmed.vertices[f[2]][1]) / 3);
    std::vector<double> staying;
    for (const Case& c : cases)
        if (c.stays)
            staying.push_back(c.y);
    ASSERT_EQ(left.size(), staying.size());
    for (std::size_t i = 0; i < left.size(); ++i)
        EXPECT_NEAR(left[i], staying[i], 1e-9);
    // Past the trim from a sheet's points spaced wider than it, but within half the reach: a face
    // along the sheet stays, one standing across it goes.
    std::vector<OrientedPoint> sheet{{{0.22f, 0.f, 0.3f}, {0.f, 0.f, 1.f}, {128, 128, 128}}};
    std::vector<bool> sheetThin{true};
    for (int i = -2; i <= 2; ++i)
        for (int j = -2; j <= 2; ++j) {
            sheet.push_back({{0.44f * i, 0.44f * j, 0.f}, {0.f, 0.f, 1.f}, {128, 128, 128}});
            sheetThin.push_back(false);
        }
    SurfaceMesh across;
    across.vertices = {{0.2, -0.01, 0}, {0.24, -0.01, 0}, {0.22, 0.02, 0}, {0.22, -0.02, -0.01}, {0.22, 0.02, -0.01}, {0.22, 0, 0.02}};
    across.faces = {{0, 1, 2}, {3, 4, 5}};
    EXPECT_EQ(LocalEngines::TrimAboutThinParts(sheet, sheetThin, trim, reach, across), 1u);
    ASSERT_EQ(across.faces.size(), 1u);
    EXPECT_EQ(across.vertices[across.faces[0][0]][2], 0.0);
    // No point of a thin part, flags that are not the points', a corner out of range or no
    // length: nothing goes.
    SurfaceMesh broken = mesh;
    broken.faces.push_back({0, 1, 99});
    const std::vector<bool> none(points.size(), false), shorter(points.size() - 1, true);
    for (const auto& [flags, m, t] : {std::tuple<std::vector<bool>, SurfaceMesh, double>{none, mesh, trim}, {shorter, mesh, trim},
                                      {thin, broken, trim}, {thin, mesh, 0.0}, {thin, mesh, double(NAN)}}) {
        SurfaceMesh kept = m;
        EXPECT_EQ(LocalEngines::TrimAboutThinParts(points, flags, t, reach, kept), 0u);
        EXPECT_EQ(kept.faces.size(), m.faces.size());
    }
}

// Where the faces the trim takes leave a few faces meeting the rest at a single corner, those
// go too; where faces met so before, with nothing trimmed about them, they stay.
TEST(SurfaceTopology, TheTrimAboutThinPartsLeavesNoFansMeetingAtACorner)
{
    // Two grids of 8 x 8 unit squares, each square cut along its rising diagonal, without squares
    // (3, 3) and (4, 4): the first has their faces and none of its points, the second never had
    // them. At the corner (4, 4) of each, two faces that share no edge are left.
    SurfaceMesh mesh;
    std::vector<OrientedPoint> points;
    std::size_t kept[2] = {0, 0};
    for (int grid = 0; grid < 2; ++grid) {
        const std::size_t first = mesh.vertices.size();
        const auto at = [first](int x, int y) { return first + static_cast<std::size_t>(y * 9 + x); };
        for (int y = 0; y <= 8; ++y)
            for (int x = 0; x <= 8; ++x)
                mesh.vertices.push_back({20.0 * grid + x, double(y), 0});
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const bool gap = (x == 3 && y == 3) || (x == 4 && y == 4);
                if (gap && grid == 1)
                    continue;
                for (const std::array<std::size_t, 3>& f : {std::array<std::size_t, 3>{at(x, y), at(x + 1, y), at(x + 1, y + 1)},
                                                            std::array<std::size_t, 3>{at(x, y), at(x + 1, y + 1), at(x, y + 1)}}) {
                    mesh.faces.push_back(f);
                    if (gap)
                        continue;
                    ++kept[grid];
                    float c[3] = {0, 0, 0};
                    for (const std::size_t v : f)
                        for (int k = 0; k < 3; ++k)
                            c[k] += static_cast<float>(mesh.vertices[v][k] / 3);
                    points.push_back({{c[0], c[1], c[2]}, {0.f, 0.f, 1.f}, {128, 128, 128}});
                }
            }
    }
    ASSERT_EQ(kept[0], 124u);
    ASSERT_EQ(kept[1], 124u);
    const std::vector<bool> thin(points.size(), true);
    SurfaceMesh trimmed = mesh;
    // The four faces without points, and one of the two left meeting at the first grid's corner.
    EXPECT_EQ(LocalEngines::TrimAboutThinParts(points, thin, 0.2, 20, trimmed), 5u);
    std::size_t first = 0;
    for (const auto& f : trimmed.faces)
        first += trimmed.vertices[f[0]][0] < 10;
    EXPECT_EQ(first, 123u);
    EXPECT_EQ(trimmed.faces.size() - first, 124u);
    // Only the second grid's corner, where nothing was trimmed, still has faces meeting there.
    std::size_t pinched = 0;
    for (const PieceTopology& piece : MeshTopology(trimmed.vertices, trimmed.faces))
        pinched += piece.pinched;
    EXPECT_EQ(pinched, 1u);
}

// A body with a small handle (Body) made again without the points of a cavity cut from it: the
// surface before lost the handle to a cut, the one made again kept it. Only a handle about the
// hole the points leave (a bridge over it) throws the surface made again away.
TEST(SurfaceTopology, ASurfaceMadeAgainIsKeptUnlessItHasMoreHandlesAboutTheHole)
{
    const auto body = [](double u) { return Body(std::fmod(u, 1.0)); };
    const SurfaceMesh handled = Grid(80, 12, true, true, false, [&](double u, double v) { return Ring(u, v, body); });
    // The handle cut: the body from the turn 0.55 on to 1.45, its ends left open.
    const SurfaceMesh cut = Grid(72, 12, false, true, false, [&](double u, double v) { return Ring(0.55 + 0.9 * u, v, body); });
    using Triangles = std::vector<std::array<Point3, 3>>;
    // Inside the thick wall across the ring from the handle, and about the handle.
    const Triangles inWall{{Point3{1.5, -0.1, -0.1}, Point3{1.5, 0.1, -0.1}, Point3{1.5, 0, 0.1}}};
    const Triangles aboutHandle{{Point3{-1.2, 0, -0.2}, Point3{-0.8, 0, -0.2}, Point3{-1, 0, 0.2}}};
    SurfaceMesh outOfRange = handled, notFinite = handled;
    outOfRange.faces.push_back({0, 1, outOfRange.vertices.size()});
    notFinite.vertices[5][1] = NAN;
    struct Case
    {
        const char* name;
        const SurfaceMesh* before;
        const SurfaceMesh* again;
        const Triangles* hole;
        std::size_t enclosedAgain; // of 100 before
        bool kept;
    };
    const Case cases[] = {
        {"a handle away from the hole kept only again", &cut, &handled, &inWall, 10, true},
        {"a handle away from the hole kept only before", &handled, &cut, &inWall, 10, true},
        {"a handle about the hole only again", &cut, &handled, &aboutHandle, 10, false},
        {"a handle about the hole only before", &handled, &cut, &aboutHandle, 10, true},
        {"as much closed round again", &cut, &cut, &inWall, 50, false},
        {"a corner out of range", &cut, &outOfRange, &inWall, 10, false},
        {"a place not finite", &cut, &notFinite, &inWall, 10, false},
        {"a place not finite before", &notFinite, &cut, &inWall, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KeepSurfaceMadeAgain(*c.before, 100, *c.again, c.enclosedAgain, *c.hole, 0.2), c.kept);
    }
    ASSERT_EQ(MeshTopology(handled.vertices, handled.faces)[0].genus, 1);
    ASSERT_EQ(MeshTopology(cut.vertices, cut.faces)[0].genus, 0);
}
