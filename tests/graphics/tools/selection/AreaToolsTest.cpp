// The circle, window and polygon tools on the holed sphere: the faces they select through
// the manager equal the faces whose projection meets the region (front faces only for the
// circle), as the test computes them; and their mouse, radius and mode rules.
#include <gtest/gtest.h>

#include "SelectionFixture.h"

#include "graphics/tools/IToolProgress.h"
#include "graphics/tools/ToolsController.h"
#include "graphics/tools/selection/ZvmAreaSelectionTools.h"
#include "graphics/tools/selection/ZvmDefectSelectionTool.h"
#include "graphics/tools/selection/ZvmPointSelectionTool.h"

#include <thread>

namespace Zenthor {
namespace Graphics {
namespace SelectionTest {
namespace {

using Objects::Vector2;

// The camera and the size a canvas would give the tool.
void aim(ISelectionTool& tool, const SphereView& v)
{
    dynamic_cast<ZvmSelector*>(tool.EditSelector())->SetCamera(v.camera);
    tool.SetSelectionArea(float(SphereView::kSize), float(SphereView::kSize));
}

std::vector<P2> rectangle(const Vector2<float>& a, const Vector2<float>& b)
{
    const double x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x), y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

TEST(WindowTool, SelectsEveryFaceMeetingTheRectangle)
{
    SphereView v;
    ZvmWindowSelectionTool tool(v.viewport(), Models);
    aim(tool, v);
    ZvmSelectionManager manager(v.scene());
    const std::pair<Vector2<float>, Vector2<float>> rects[] = {
        {{40.3f, 50.7f}, {130.9f, 110.2f}},
        {{160.8f, 180.6f}, {95.1f, 20.4f}}, // right to left, bottom to top
        {{0, 0}, {200, 200}},               // every cell whole
        {{99.1f, 99.2f}, {101.3f, 101.7f}},
    };
    for (const auto& r : rects) {
        const Expected expected = facesInPolygon(v, rectangle(r.first, r.second), false);
        ASSERT_EQ(expected.borderline, 0);
        ASSERT_FALSE(expected.faces.empty());
        for (int order = 0; order < 2; ++order) {
            manager.Clear();
            EXPECT_TRUE(order ? tool.DoSelection(r.second, r.first) : tool.DoSelection(r.first, r.second));
            EXPECT_TRUE(manager.ProcessResult(tool, false));
            EXPECT_EQ(v.selected(manager), expected.faces) << r.first.x << "," << r.first.y << " order " << order;
        }
    }
    // Removing a smaller window from a larger one.
    manager.Clear();
    tool.DoSelection(rects[0].first, rects[0].second);
    manager.ProcessResult(tool, false);
    const Vector2<float> a(60.2f, 60.1f), b(90.4f, 95.3f);
    tool.DoSelection(a, b);
    manager.ProcessResult(tool, true);
    const FaceSet expected =
        minus(facesInPolygon(v, rectangle(rects[0].first, rects[0].second), false).faces,
              facesInPolygon(v, rectangle(a, b), false).faces);
    EXPECT_EQ(v.selected(manager), expected);
}

TEST(WindowTool, MouseRulesAndEmptyRectangles)
{
    SphereView v;
    ZvmWindowSelectionTool tool(v.viewport(), Models);
    aim(tool, v);
    tool.OnMouseRelease(150, 150); // without a press: nothing
    EXPECT_FALSE(tool.HasIntersection());
    tool.OnMousePress(40, 40);
    tool.OnMouseMove(160, 160);
    EXPECT_FALSE(tool.HasIntersection()) << "moves never pick";
    tool.OnMouseRelease(160, 160);
    EXPECT_TRUE(tool.HasIntersection());
    EXPECT_FALSE(tool.Pressed());
    EXPECT_EQ(tool.StartPoint().x, 40.0f);
    EXPECT_EQ(tool.EndPoint().y, 160.0f);
    tool.Select(0, 0); // re-picks the last rectangle
    EXPECT_TRUE(tool.HasIntersection());

    // A rectangle without area picks nothing, on the sphere or anywhere.
    const std::pair<Vector2<float>, Vector2<float>> empty[] = {
        {{100, 100}, {100, 100}}, {{80, 100}, {120, 100}}, {{100, 80}, {100, 120}}};
    for (const auto& r : empty) {
        EXPECT_TRUE(tool.DoSelection(r.first, r.second));
        EXPECT_FALSE(tool.HasIntersection()) << r.first.x << "," << r.first.y << " " << r.second.x << "," << r.second.y;
    }
}

// Whether a point is seen from the eye: the first face met on the way to it (either side)
// is the face itself, or lies no nearer than the point.
template <class Faces>
bool seenFrom(const V3& eye, const V3& point, FaceRef face, const Faces& faces)
{
    const V3 d = point - eye;
    double best = 1e300;
    FaceRef first(-1, -1);
    faces([&](FaceRef f, const V3& a, const V3& b, const V3& c) {
        const V3 e1 = b - a, e2 = c - a, p = crossOf(d, e2);
        const double det = dotOf(e1, p);
        if (std::fabs(det) < 1e-12)
            return;
        const V3 s0 = eye - a;
        const double u = dotOf(s0, p) / det;
        const V3 q = crossOf(s0, e1);
        const double v = dotOf(d, q) / det, t = dotOf(e2, q) / det;
        if (u < 0 || v < 0 || u + v > 1 || t <= 0 || t >= best)
            return;
        best = t;
        first = f;
    });
    return first == face || best >= 1 - 1e-6;
}

// The faces of the list seen at their centroid or near a corner.
template <class Faces>
FaceSet seenFaces(const V3& eye, const FaceSet& candidates, const Faces& faces)
{
    FaceSet out;
    faces([&](FaceRef f, const V3& a, const V3& b, const V3& c) {
        if (!candidates.count(f))
            return;
        const V3 centroid = (a + b + c) * (1.0f / 3);
        bool seen = seenFrom(eye, centroid, f, faces);
        for (const V3* corner : {&a, &b, &c})
            seen = seen || seenFrom(eye, centroid + (*corner - centroid) * 0.9f, f, faces);
        if (seen)
            out.insert(f);
    });
    return out;
}

// A window pick holds the caller's thread: it tells how far it has come as it goes, on that
// thread and before it returns, from nothing to the whole through the cells it walks, in
// either mode; it offers no cancel, and its faces are those of a pick that tells nobody.
TEST(WindowTool, TellsHowFarThePickHasComeAsItGoes)
{
    const Vector2<float> a(30.2f, 40.6f), b(170.4f, 150.9f);
    for (const ESelectionMode mode : {SelectionModeThrough, SelectionModeVisible}) {
        SCOPED_TRACE(mode == SelectionModeThrough ? "through" : "visible");
        FaceSet quietly;
        {
            SphereView v;
            ZvmWindowSelectionTool quiet(v.viewport(), Models);
            aim(quiet, v);
            quiet.SetSelectionMode(mode);
            quiet.DoSelection(a, b);
            ZvmSelectionManager manager(v.scene());
            manager.ProcessResult(quiet, false);
            quietly = v.selected(manager);
        }
        SphereView v;
        ZvmWindowSelectionTool tool(v.viewport(), Models);
        aim(tool, v);
        tool.SetSelectionMode(mode);
        const IToolProgress& told = tool;
        EXPECT_LT(told.ProgressFraction(), 0.0f);
        EXPECT_FALSE(told.Cancellable());
        std::vector<float> heard;
        bool picking = false;
        const std::thread::id caller = std::this_thread::get_id();
        tool.TellProgress([&](float done) {
            EXPECT_TRUE(picking) << "told outside the pick";
            EXPECT_EQ(std::this_thread::get_id(), caller);
            EXPECT_FLOAT_EQ(told.ProgressFraction(), done);
            heard.push_back(done);
        });
        picking = true;
        EXPECT_TRUE(tool.DoSelection(a, b));
        picking = false;
        ASSERT_FALSE(heard.empty());
        EXPECT_EQ(heard.front(), 0.0f);
        EXPECT_EQ(heard.back(), 1.0f);
        std::size_t between = 0;
        for (std::size_t i = 0; i < heard.size(); ++i) {
            between += heard[i] > 0.0f && heard[i] < 1.0f;
            if (i > 0)
                EXPECT_GT(heard[i], heard[i - 1]) << "at " << i;
        }
        EXPECT_GE(between, 4u) << "the bar would jump from nothing to the whole";
        EXPECT_EQ(told.ProgressFraction(), 1.0f);
        ZvmSelectionManager manager(v.scene());
        manager.ProcessResult(tool, false);
        EXPECT_FALSE(quietly.empty());
        EXPECT_EQ(v.selected(manager), quietly);
    }
}

TEST(WindowTool, SelectionModeSwitchesVisibleAndThrough)
{
    SphereView v;
    ZvmWindowSelectionTool tool(v.viewport(), Models);
    aim(tool, v);
    const KVX::Devices::SelectionContext& ctx = *tool.Selector()->Context();
    EXPECT_FALSE(ctx.IsCullBackface());
    EXPECT_FALSE(tool.Selector()->IsVisibleOnly());
    EXPECT_EQ(int(ctx.SelectionType()), 1);
    EXPECT_EQ(ctx.SelectionOutput(), 0);
    EXPECT_EQ(ctx.SelectionHint(), KVX::Devices::SH_None);
    tool.SetSelectionMode(SelectionModeVisible);
    EXPECT_FALSE(ctx.IsCullBackface()) << "seen faces are told by rays, not by their facing";
    EXPECT_TRUE(tool.Selector()->IsVisibleOnly());
    EXPECT_EQ(int(ctx.SelectionType()), 3);

    // The faces seen: on the sphere's near side, and inside it through its holes.
    ZvmSelectionManager manager(v.scene());
    const auto faces = [&v](const auto& visit) {
        v.forEachFace([&](int c, int f) { visit(FaceRef(c, f), v.corner(c, f, 0), v.corner(c, f, 1), v.corner(c, f, 2)); });
    };
    for (const auto& r : {std::make_pair(Vector2<float>(40.3f, 50.7f), Vector2<float>(130.9f, 110.2f)),
                          std::make_pair(Vector2<float>(0, 0), Vector2<float>(200, 200))}) {
        manager.Clear();
        tool.DoSelection(r.first, r.second);
        manager.ProcessResult(tool, false);
        const Expected inWindow = facesInPolygon(v, rectangle(r.first, r.second), false);
        ASSERT_EQ(inWindow.borderline, 0);
        const FaceSet expected = seenFaces(v.eye, inWindow.faces, faces);
        EXPECT_EQ(v.selected(manager), expected);
        int back = 0;
        for (const FaceRef& f : expected)
            back += !v.frontFacing(f.first, f.second);
        EXPECT_GT(back, 0) << "inner faces are seen through the holes";
        EXPECT_LT(expected.size(), inWindow.faces.size()) << "the far side is hidden";
    }

    tool.SetSelectionMode(SelectionModeThrough);
    EXPECT_FALSE(ctx.IsCullBackface());
    EXPECT_FALSE(tool.Selector()->IsVisibleOnly());
    EXPECT_EQ(int(ctx.SelectionType()), 1);
    manager.Clear();
    tool.DoSelection(Vector2<float>(0, 0), Vector2<float>(200, 200));
    manager.ProcessResult(tool, false);
    EXPECT_EQ(v.selected(manager), v.allFaces());
}

// A square view from eye down the -z axis, y up.
Objects::CameraInfo lookingDown(const V3& eye)
{
    Objects::CameraInfo camera;
    camera.position = eye;
    camera.direction = V3(0, 0, -1);
    camera.up = V3(0, 1, 0);
    camera.fovy = 0.8f;
    camera.aspectRatio = 1.0f;
    camera.nearClip = 1.0f;
    camera.farClip = 100.0f;
    return camera;
}

// A box of n x n squares a side, turned outwards; open leaves out its side facing +z.
void addBox(MeshSpec& spec, const V3& lo, const V3& hi, int n, bool open)
{
    const float l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            if (open && axis == 2 && side == 1)
                continue;
            const int a = (axis + 1) % 3, b = (axis + 2) % 3; // a x b along +axis
            auto vertex = [&](int i, int j) {
                float p[3];
                p[axis] = side ? h[axis] : l[axis];
                p[a] = l[a] + (h[a] - l[a]) * float(i) / float(n);
                p[b] = l[b] + (h[b] - l[b]) * float(j) / float(n);
                spec.xyz.insert(spec.xyz.end(), p, p + 3);
                return unsigned(spec.xyz.size() / 3 - 1);
            };
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    const unsigned p00 = vertex(i, j), p10 = vertex(i + 1, j), p11 = vertex(i + 1, j + 1),
                                   p01 = vertex(i, j + 1);
                    const std::vector<unsigned> quad = side ? std::vector<unsigned>{p00, p10, p11, p00, p11, p01}
                                                            : std::vector<unsigned>{p00, p11, p10, p00, p01, p11};
                    spec.tris.insert(spec.tris.end(), quad.begin(), quad.end());
                }
        }
}

// Closed boxes one in front of the other and an open box looking at the camera, in one cell.
struct BoxesView {
    static constexpr int kSize = 200;
    RegionTest::MaterialFactoryScope materials;
    RegionTest::RegionScene s{kSize};
    MeshSpec spec;
    // The first face of each box: the far box, the near box, the open box, the end.
    int first[4] = {0, 0, 0, 0};
    Objects::CameraInfo camera;
    V3 eye{4, 4, 14};

    BoxesView()
    {
        addBox(spec, V3(2, 2, 1), V3(6, 6, 2), 8, false);
        first[1] = faceCount();
        addBox(spec, V3(3.5f, 3.5f, 4), V3(4.5f, 4.5f, 5), 2, false);
        first[2] = faceCount();
        addBox(spec, V3(0.5f, 3.5f, 1), V3(1.5f, 4.5f, 2), 4, true);
        first[3] = faceCount();
        s.addCell(spec, 0);
        s.publish();
        camera = lookingDown(eye);
    }
    int faceCount() const { return int(spec.tris.size() / 3); }
    V3 corner(int f, int k) const
    {
        const unsigned v = spec.tris[std::size_t(3 * f + k)];
        return V3(spec.xyz[3 * v], spec.xyz[3 * v + 1], spec.xyz[3 * v + 2]);
    }
    V3 centroid(int f) const { return (corner(f, 0) + corner(f, 1) + corner(f, 2)) * (1.0f / 3); }
    V3 normal(int f) const { return crossOf(corner(f, 1) - corner(f, 0), corner(f, 2) - corner(f, 0)).normalize(); }
    FaceSet selected(ZvmSelectionManager& manager) const
    {
        FaceSet out;
        std::unique_ptr<ZvmSelectionSet> set(manager.GetSelectedResult());
        if (!set)
            return out;
        for (const auto& pair : set->Result()) {
            if (pair.second.empty())
                for (int f = 0; f < faceCount(); ++f)
                    out.insert({0, f});
            for (int f : pair.second)
                out.insert({0, f});
        }
        return out;
    }
};

TEST(WindowTool, VisibleSelectsTheSeenFacesOfEitherSide)
{
    BoxesView v;
    ZvmWindowSelectionTool tool(&v.s.viewport, Models);
    dynamic_cast<ZvmSelector*>(tool.EditSelector())->SetCamera(v.camera);
    tool.SetSelectionArea(float(BoxesView::kSize), float(BoxesView::kSize));
    tool.SetSelectionMode(SelectionModeVisible);
    ZvmSelectionManager manager(v.s.scene());
    tool.DoSelection(Vector2<float>(0, 0), Vector2<float>(200, 200));
    manager.ProcessResult(tool, false);
    const FaceSet selected = v.selected(manager);

    FaceSet all;
    for (int f = 0; f < v.faceCount(); ++f)
        all.insert({0, f});
    const auto faces = [&v](const auto& visit) {
        for (int f = 0; f < v.faceCount(); ++f)
            visit(FaceRef(0, f), v.corner(f, 0), v.corner(f, 1), v.corner(f, 2));
    };
    EXPECT_EQ(selected, seenFaces(v.eye, all, faces));

    int hiddenFront = 0, seenInner = 0;
    for (int f = 0; f < v.faceCount(); ++f) {
        const V3 c = v.centroid(f), n = v.normal(f);
        const bool picked = selected.count({0, f}) > 0;
        if (n.z < -0.5f && f < v.first[2])
            EXPECT_FALSE(picked) << "the far cap of a closed box, face " << f;
        // The far box's near cap: hidden where the near box stands in front of it.
        if (f < v.first[1] && n.z > 0.5f) {
            const bool behind = std::fabs(c.x - 4) < 0.5f && std::fabs(c.y - 4) < 0.5f;
            const bool clear = std::fabs(c.x - 4) > 0.8f || std::fabs(c.y - 4) > 0.8f;
            if (behind) {
                ++hiddenFront;
                EXPECT_FALSE(picked) << "a front face behind the near box, face " << f;
            } else if (clear) {
                EXPECT_TRUE(picked) << "a front face in the open, face " << f;
            }
        }
        // The open box's floor, seen from inside through the opening, away from its near wall.
        if (f >= v.first[2] && n.z < -0.5f && c.x < 1.0f) {
            ++seenInner;
            EXPECT_TRUE(picked) << "an inner face seen through the opening, face " << f;
            EXPECT_LT(dotOf(n, v.eye - c), 0) << "it faces away from the camera";
        }
    }
    EXPECT_EQ(hiddenFront, 8);
    EXPECT_EQ(seenInner, 16);

    // Through the model: every face.
    tool.SetSelectionMode(SelectionModeThrough);
    manager.Clear();
    tool.DoSelection(Vector2<float>(0, 0), Vector2<float>(200, 200));
    manager.ProcessResult(tool, false);
    EXPECT_EQ(v.selected(manager), all);
}

// The sphere's cells (holes cut where asked) and a cell of closed boxes between it and the camera.
struct PartsView {
    static constexpr int kSize = 200;
    RegionTest::MaterialFactoryScope materials;
    RegionTest::RegionScene s{kSize};
    std::vector<MeshSpec> specs; // per cell, in the scene's cell order
    Objects::CameraInfo camera;
    V3 eye{4, 4, 16};

    PartsView(const std::set<int>& holes, const std::vector<std::pair<V3, V3>>& boxes)
    {
        for (const auto& cell : RegionTest::Sphere().cells(holes)) {
            s.addCell(cell.second, cell.first);
            specs.push_back(cell.second);
        }
        MeshSpec front;
        for (const auto& box : boxes)
            addBox(front, box.first, box.second, 4, false);
        s.addCell(front, 0);
        specs.push_back(front);
        s.publish();
        camera = lookingDown(eye);
    }
    V3 corner(int c, int f, int k) const
    {
        const MeshSpec& m = specs[std::size_t(c)];
        const unsigned v = m.tris[std::size_t(3 * f + k)];
        return V3(m.xyz[3 * v], m.xyz[3 * v + 1], m.xyz[3 * v + 2]);
    }
    template <class Visit>
    void faces(const Visit& visit) const
    {
        for (int c = 0; c < int(specs.size()); ++c)
            for (int f = 0; f < int(specs[std::size_t(c)].tris.size() / 3); ++f)
                visit(FaceRef(c, f), corner(c, f, 0), corner(c, f, 1), corner(c, f, 2));
    }
    FaceSet selected(ZvmSelectionManager& manager) const
    {
        FaceSet out;
        std::unique_ptr<ZvmSelectionSet> set(manager.GetSelectedResult());
        if (!set)
            return out;
        for (const auto& pair : set->Result())
            for (int c = 0; c < int(s.cells.size()); ++c) {
                if (s.cells[std::size_t(c)].get() != pair.first.get())
                    continue;
                if (pair.second.empty())
                    for (int f = 0; f < int(specs[std::size_t(c)].tris.size() / 3); ++f)
                        out.insert({c, f});
                for (int f : pair.second)
                    out.insert({c, f});
            }
        return out;
    }
};

// The visible window keeps, of the faces the window meets, those the test's own rays see, over
// parts hiding one another.
TEST(WindowTool, VisibleKeepsTheFacesSeenOverSeveralParts)
{
    const struct {
        const char* name;
        std::set<int> holes;
        std::vector<std::pair<V3, V3>> boxes;
        Vector2<float> a, b;
        bool partial; // the window leaves faces out
    } cases[] = {
        {"a closed sphere behind a box", {}, {{V3(3, 3, 8), V3(5, 5, 9)}}, {0, 0}, {200, 200}, false},
        {"a window partly off the model", {}, {{V3(3, 3, 8), V3(5, 5, 9)}}, {120.3f, 60.2f}, {260.7f, 150.4f}, true},
        {"a holed sphere and two boxes, one before the other",
         RegionTest::Sphere::fiveHoles(),
         {{V3(2.4f, 3.1f, 8), V3(3.9f, 4.6f, 9)}, {V3(3.6f, 3.6f, 10), V3(5.1f, 5.1f, 11)}},
         {55.1f, 45.6f},
         {150.2f, 140.8f},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PartsView v(c.holes, c.boxes);
        ZvmWindowSelectionTool tool(&v.s.viewport, Models);
        dynamic_cast<ZvmSelector*>(tool.EditSelector())->SetCamera(v.camera);
        tool.SetSelectionArea(float(PartsView::kSize), float(PartsView::kSize));
        ZvmSelectionManager manager(v.s.scene());
        auto pick = [&](ESelectionMode mode) {
            tool.SetSelectionMode(mode);
            manager.Clear();
            tool.DoSelection(c.a, c.b);
            manager.ProcessResult(tool, false);
            return v.selected(manager);
        };
        const FaceSet inWindow = pick(SelectionModeThrough);
        const FaceSet visible = pick(SelectionModeVisible);
        const auto faces = [&v](const auto& visit) { v.faces(visit); };
        const FaceSet expected = seenFaces(v.eye, inWindow, faces);
        EXPECT_EQ(visible, expected);
        // Faces turned to the camera are hidden by another part.
        int hiddenFront = 0;
        for (const FaceRef& f : minus(inWindow, expected)) {
            const V3 a = v.corner(f.first, f.second, 0);
            hiddenFront += dotOf(crossOf(v.corner(f.first, f.second, 1) - a, v.corner(f.first, f.second, 2) - a),
                                 v.eye - a) > 0;
        }
        EXPECT_GT(hiddenFront, 0);
        EXPECT_FALSE(expected.empty());
        std::size_t all = 0;
        v.faces([&all](FaceRef, const V3&, const V3&, const V3&) { ++all; });
        EXPECT_EQ(inWindow.size() < all, c.partial);
    }
}

TEST(CircleTool, SelectsFrontFacesWithinTheRadius)
{
    SphereView v;
    ZvmCircleSelectionTool tool(v.viewport(), Models);
    aim(tool, v);
    EXPECT_EQ(tool.GetSelectionRadius(), 0.0f);
    ZvmSelectionManager manager(v.scene());
    const struct {
        P2 centre;
        float radius;
    } discs[] = {{{90.7, 110.3}, 25.2f}, {{130.1, 70.6}, 8.3f}, {{100.2, 100.3}, 60.4f}};
    for (const auto& d : discs) {
        tool.SetSelectionRadius(d.radius);
        const Expected expected = facesInDisc(v, d.centre, d.radius);
        ASSERT_EQ(expected.borderline, 0);
        manager.Clear();
        EXPECT_TRUE(tool.Select(float(d.centre.x), float(d.centre.y)));
        EXPECT_TRUE(manager.ProcessResult(tool, false));
        EXPECT_EQ(v.selected(manager), expected.faces) << d.radius;
    }
    EXPECT_NEAR(tool.Region().NormalizedX(), 0.002f, 1e-6);
    EXPECT_NEAR(tool.Region().NormalizedY(), -0.003f, 1e-6);
}

TEST(CircleTool, RadiusRulesAndDrag)
{
    SphereView v;
    ZvmCircleSelectionTool tool(v.viewport(), Models);
    aim(tool, v);
    const std::pair<float, float> radii[] = {{12, 12}, {-1, 12}, {0, 0}, {5.5f, 5.5f}};
    for (const auto& r : radii) {
        tool.SetSelectionRadius(r.first);
        EXPECT_EQ(tool.GetSelectionRadius(), r.second);
    }
    tool.OnMouseMove(100, 100);
    EXPECT_FALSE(tool.HasIntersection());
    tool.OnMousePress(0, 0);
    tool.OnMouseMove(100, 100);
    EXPECT_TRUE(tool.HasIntersection());
    tool.SetSelectionRadius(0);
    tool.OnMouseMove(100, 100);
    EXPECT_FALSE(tool.HasIntersection()) << "a disc without radius covers nothing";
    tool.OnMouseRelease(0, 0);
    EXPECT_TRUE(tool.Selector()->IsCullBackface());
    tool.SetSelectionArea(320, 240);
    EXPECT_EQ(tool.Region().ViewportWidth(), 320.0f);
}

TEST(PolygonTool, SelectsEveryFaceInsideThePolygon)
{
    SphereView v;
    ZvmPolygonSelectionTool tool(v.viewport(), Models);
    aim(tool, v);
    ZvmSelectionManager manager(v.scene());
    const std::vector<P2> pentagon = {{70.2, 60.1}, {130.3, 55.4}, {150.6, 110.7}, {100.9, 150.2}, {55.8, 120.3}};
    Objects::Point2fList points;
    for (const P2& p : pentagon)
        points.push_back(Vector2<float>(float(p.x), float(p.y)));
    const Expected expected = facesInPolygon(v, pentagon, false);
    ASSERT_EQ(expected.borderline, 0);
    EXPECT_TRUE(tool.DoSelection(points));
    EXPECT_EQ(tool.Region().PointCount(), 5);
    EXPECT_TRUE(manager.ProcessResult(tool, false));
    EXPECT_EQ(v.selected(manager), expected.faces);
    EXPECT_FLOAT_EQ(float(tool.Region().NormalizedPoints()[0].x), float(2 * 70.2f / 200 - 1));

    // A second polygon forgets the first.
    Objects::Point2fList triangle;
    triangle.push_back(Vector2<float>(90.1f, 90.2f));
    triangle.push_back(Vector2<float>(110.3f, 90.4f));
    triangle.push_back(Vector2<float>(100.5f, 108.6f));
    tool.DoSelection(triangle);
    EXPECT_EQ(tool.Region().PointCount(), 3);
    const Expected small = facesInPolygon(v, {{90.1, 90.2}, {110.3, 90.4}, {100.5, 108.6}}, false);
    ASSERT_EQ(small.borderline, 0);
    manager.Clear();
    manager.ProcessResult(tool, false);
    EXPECT_EQ(v.selected(manager), small.faces);
}

TEST(PolygonTool, TooFewOrCollinearPointsPickNothing)
{
    SphereView v;
    ZvmPolygonSelectionTool tool(v.viewport(), Models);
    aim(tool, v);
    const std::vector<std::vector<Vector2<float>>> lists = {
        {}, {{100, 100}}, {{90, 100}, {110, 100}}, {{90, 90}, {100, 100}, {110, 110}}};
    for (const auto& list : lists) {
        Objects::Point2fList points;
        for (const auto& p : list)
            points.push_back(p);
        EXPECT_TRUE(tool.DoSelection(points));
        EXPECT_FALSE(tool.HasIntersection()) << list.size() << " points";
    }
    for (bool lasso : {false, true}) {
        tool.SetSelectionType(SelectionTypeVisible);
        tool.LassoSelection(lasso);
        EXPECT_EQ(int(tool.Selector()->Context()->SelectionType()), 1);
    }
}

} // namespace
} // namespace SelectionTest
} // namespace Graphics
} // namespace Zenthor

namespace Zenthor {
namespace Graphics {
namespace SelectionTest {
namespace {

// The controller's getters make each selection tool for the viewport; DeleteTool frees them.
TEST(SelectionToolGetters, MakeToolsOfEachKind)
{
    SphereView v;
    ToolsController controller(v.scene());
    IPointSelectionTool* point = controller.GetPointSelectionTool(v.viewport(), Models);
    ICircleSelectionTool* circle = controller.GetCircleSelectionTool(v.viewport(), Models);
    IWindowSelectionTool* window = controller.GetWindowSelectionTool(v.viewport(), Models);
    IPolygonSelectionTool* polygon = controller.GetPolygonSelectionTool(v.viewport(), Models);
    IDefectSelectionTool* defect = controller.GetDefectSelectionTool(v.viewport());
    EXPECT_TRUE(dynamic_cast<ZvmPointSelectionTool*>(point));
    EXPECT_TRUE(dynamic_cast<ZvmCircleSelectionTool*>(circle));
    EXPECT_TRUE(dynamic_cast<ZvmWindowSelectionTool*>(window));
    EXPECT_TRUE(dynamic_cast<ZvmPolygonSelectionTool*>(polygon));
    EXPECT_TRUE(dynamic_cast<ZvmDefectSelectionTool*>(defect));
    for (ISelectionTool* tool : std::initializer_list<ISelectionTool*>{point, circle, window, polygon, defect}) {
        ASSERT_NE(tool, nullptr);
        EXPECT_EQ(dynamic_cast<const ZvmSelector*>(tool->GetSelector())->Scene(), v.scene());
        controller.DeleteTool(tool);
    }
}

} // namespace
} // namespace SelectionTest
} // namespace Graphics
} // namespace Zenthor
