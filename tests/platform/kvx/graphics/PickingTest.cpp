// Picking through the selection stage: rays from pixels, area regions, agents.
#include "SceneFixtures.h"

#include "platform/kvx/graphics/GroupNode.h"
#include "platform/kvx/graphics/PrimitiveNode.h"
#include "platform/kvx/graphics/RayKernels.h"
#include "platform/kvx/graphics/SelectionStage.h"
#include "platform/kvx/graphics/SettledScene.h"
#include "platform/kvx/graphics/TriangleBVH.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iomanip>
#include <limits>
#include <memory>
#include <random>
#include <set>

using namespace KVX;
using namespace KVX::Graphics;
using namespace KvxTest;
using Devices::ARenderCamera;

namespace {

struct Picker {
    AutoPtr<SelectionStage> stage{new SelectionStage};
    Devices::SelectionContext context;
    Devices::IIntersectionList list;
    AutoPtr<ARenderList> world{new ARenderList(nullptr, 1)};
    AutoPtr<ARenderCamera> camera{new ARenderCamera};
    float width = 200, height = 100;

    Picker()
    {
        stage->Setup(true);
        stage->SetWorld(world);
        stage->SetSelectionContext(&context);
        stage->SetIntersectionList(&list);
        stage->Setup(0);
        stage->SetCamera(camera);
        camera->LookAt(vec3<float>(0, 0, 5), vec3<float>(0, 0, 0), vec3<float>(0, 1, 0));
        camera->Perspective(0.8f, width / height, 0.1f, 100.0f);
    }
    // Runs the region; true when something was hit.
    bool pick(Devices::ISelectionRegion2D* region)
    {
        AutoPtr<Devices::ISelectionRegion> hold(region);
        region->SetViewportSize(width, height, 1 / width, 1 / height);
        list.Clear();
        stage->SetSelectionRegion(region);
        EXPECT_TRUE(stage->Run());
        return list.Count() > 0;
    }
    std::set<const ARenderNode*> nodes() const
    {
        std::set<const ARenderNode*> out;
        for (int i = 0; i < list.Count(); ++i)
            out.insert(list.At(i)->Node());
        return out;
    }
    std::set<int> faces() const
    {
        std::set<int> out;
        for (int i = 0; i < list.Count(); ++i)
            out.insert(list.At(i)->Face());
        return out;
    }
};

double length(const vec3<double>& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The kernels meet a pick ray in floats: its start and direction are rounded to floats and
// their distance along it is good to a few units in the last place of the coordinates they
// meet it at, those of the world's reach (the farthest corner of its box from the origin, plus
// the box's diagonal, the longest ray inside it). Rounding across a face moves the hit along a
// ray that slants to it by that over the cosine. So a hit is within this of the exact one along
// its ray, per unit of depth (the length of dir). Hits with no normal (of curves) are not the
// kernels': none.
double depthSlack(const Picker& p, const vec3<double>& normal, const vec3<double>& dir)
{
    constexpr double kUnits = 4;
    if (!(length(normal) > 0))
        return 0;
    const Objects::SBox3 box = p.world->Box();
    const vec3<double> e = box.Extent();
    const double reach = std::sqrt(std::max(box.minX * box.minX, box.maxX * box.maxX) +
                                   std::max(box.minY * box.minY, box.maxY * box.maxY) +
                                   std::max(box.minZ * box.minZ, box.maxZ * box.maxZ)) +
                         length(e);
    const double cosine = std::fabs(normal.x * dir.x + normal.y * dir.y + normal.z * dir.z) / (length(normal) * length(dir));
    return kUnits * std::numeric_limits<float>::epsilon() * reach * (1 + 1 / cosine) / length(dir);
}
// The unit direction of the ray of a point pick through a place: from the eye, or along the
// view in a parallel one. (A view depth moves at most as far as the place along the ray.)
std::function<vec3<double>(const vec3<double>&)> viewRay(const vec3<float>& eye, const vec3<float>& at, bool parallel)
{
    const vec3<double> e(eye.x, eye.y, eye.z), axis(at.x - eye.x, at.y - eye.y, at.z - eye.z);
    return [=](const vec3<double>& place) {
        const vec3<double> d = parallel ? axis : vec3<double>(place.x - e.x, place.y - e.y, place.z - e.z);
        const double l = length(d);
        return vec3<double>(d.x / l, d.y / l, d.z / l);
    };
}
// A ray region's: its direction, whose length is one unit of its depth.
std::function<vec3<double>(const vec3<double>&)> alongRay(const vec3<double>& d)
{
    return [d](const vec3<double>&) { return d; };
}
// Normals of the kernels' hits are made in floats from a triangle's corners as they hold them,
// each good to a float unit of the largest corner: the normal turns by that times the edges'
// lengths over twice the area (some units more where a placement stretches unevenly).
double normalSlack(const float* corners)
{
    constexpr double kUnits = 8;
    const vec3<double> a(corners[0], corners[1], corners[2]), b(corners[3], corners[4], corners[5]),
        c(corners[6], corners[7], corners[8]);
    const vec3<double> e1(b.x - a.x, b.y - a.y, b.z - a.z), e2(c.x - a.x, c.y - a.y, c.z - a.z);
    const vec3<double> n(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
    const double largest = std::max({length(a), length(b), length(c)});
    return kUnits * std::numeric_limits<float>::epsilon() * largest * (length(e1) + length(e2)) / length(n);
}

// The hits of p are the walk's: as many, and hit by hit the same node and face, their depths
// within the slack along the ray the walk's hit gives (dir, as depthSlack takes it).
::testing::AssertionResult HitsOfTheWalk(const Picker& p, const Picker& walk,
                                         const std::function<vec3<double>(const vec3<double>&)>& dir)
{
    if (p.list.Count() != walk.list.Count())
        return ::testing::AssertionFailure() << p.list.Count() << " hits against the walk's " << walk.list.Count();
    for (int i = 0; i < p.list.Count(); ++i) {
        const auto ours = p.list.At(i);
        const auto theirs = walk.list.At(i);
        if (ours->Node() != theirs->Node() || ours->Face() != theirs->Face() ||
            !(std::fabs(ours->Depth() - theirs->Depth()) <= depthSlack(walk, theirs->Normal(), dir(theirs->Point()))))
            return ::testing::AssertionFailure() << std::setprecision(17) << "hit " << i << ": face " << ours->Face() << " at " << ours->Depth()
                                                 << " against the walk's face " << theirs->Face() << " at "
                                                 << theirs->Depth()
                                                 << (ours->Node() != theirs->Node() ? ", on another node" : "");
    }
    return ::testing::AssertionSuccess();
}

// Takes a run's hits as they come.
struct Taken : HitReceiver {
    struct Hit {
        const ARenderNode* node;
        int face;
        vec3<double> point, normal;
        double depth;
    };
    std::vector<Hit> hits;
    void Take(ARenderNode* node, int face, const vec3<double>& point, const vec3<double>& normal,
              double depth) override
    {
        hits.push_back({node, face, point, normal, depth});
    }
};

// The pick of a point, handed to a receiver, leaves the list as it is, and its hits in the
// list's sort are those the list holds.
::testing::AssertionResult TakenAsListed(Picker& p, float x, float y,
                                         const std::function<vec3<double>(const vec3<double>&)>& dir)
{
    AutoPtr<Devices::PointRegion> region(new Devices::PointRegion(x, y, 1.0f));
    region->SetViewportSize(p.width, p.height, 1 / p.width, 1 / p.height);
    const int listed = p.list.Count();
    Taken taken;
    if (!p.stage->RunWith(region, taken))
        return ::testing::AssertionFailure() << "refused";
    if (p.list.Count() != listed || std::size_t(listed) != taken.hits.size())
        return ::testing::AssertionFailure() << taken.hits.size() << " taken, " << p.list.Count()
                                             << " listed of " << listed;
    std::stable_sort(taken.hits.begin(), taken.hits.end(),
                     [](const Taken::Hit& a, const Taken::Hit& b) { return a.depth < b.depth; });
    for (int i = 0; i < listed; ++i) {
        const auto hit = p.list.At(i);
        const Taken::Hit& t = taken.hits[std::size_t(i)];
        if (t.node != hit->Node() || t.face != hit->Face() ||
            !(std::fabs(t.depth - hit->Depth()) <= depthSlack(p, hit->Normal(), dir(hit->Point()))))
            return ::testing::AssertionFailure() << std::setprecision(17) << "hit " << i << ": face " << t.face
                                                 << " at " << t.depth << " against the list's " << hit->Face()
                                                 << " at " << hit->Depth();
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(KvxPicking, CentrePixelHitsTheCubeFrontFace)
{
    Picker p;
    AutoPtr<GeometryNode> cube(geometryNode(makeCube()));
    p.world->Add(cube);
    p.context.SetSelectionLevel(Devices::SL_Face);
    ASSERT_TRUE(p.pick(new Devices::PointRegion(p.width / 2, p.height / 2)));
    ASSERT_EQ(p.list.Count(), 1); // the nearest hit only
    const auto hit = p.list.At(0);
    EXPECT_EQ(hit->Node(), cube.get());
    EXPECT_TRUE(hit->Face() == 10 || hit->Face() == 11) << hit->Face();
    EXPECT_NEAR(hit->Point().z, 0.5, 1e-5);
    EXPECT_NEAR(hit->Normal().z, 1.0, 1e-9);
    EXPECT_NEAR(hit->Depth(), 4.5, 1e-4);

    // Every face along the ray when asked: front, then back (off the faces' diagonals,
    // where both triangles of a side would count).
    p.context.SetSelectionOutput(Devices::SO_AllHits);
    ASSERT_TRUE(p.pick(new Devices::PointRegion(p.width / 2 + 10, p.height / 2 - 5)));
    ASSERT_EQ(p.list.Count(), 2);
    EXPECT_NEAR(p.list.At(0)->Point().z, 0.5, 1e-5);
    EXPECT_NEAR(p.list.At(1)->Point().z, -0.5, 1e-5);
    // With back faces culled only the front one is left.
    p.context.SetCullBackface(true);
    ASSERT_TRUE(p.pick(new Devices::PointRegion(p.width / 2 + 10, p.height / 2 - 5)));
    EXPECT_EQ(p.list.Count(), 1);

    // Moved by the node's matrix: the pixel now misses, the corner pixel region hits.
    cube->WorldMatrix(new Objects::SharedMatrix(Objects::ADevMatrix::Translation(vec3<float>(3, 0, 0))));
    EXPECT_FALSE(p.pick(new Devices::PointRegion(p.width / 2, p.height / 2)));
    EXPECT_FALSE(p.pick(new Devices::PointRegion(0, 0)));
    // Where the moved cube's centre now shows (the view's x runs along world -x).
    const Objects::ADevMatrix vp(Objects::ADevMatrix::Multiply(p.camera->ViewMatrix()->Matrix(),
                                                               p.camera->ProjectionMatrix()->Matrix()));
    vec3<float> ndc;
    ASSERT_TRUE(vp.TransformPointProjective(vec3<float>(3, 0, 0.5f), ndc));
    EXPECT_LT(ndc.x, 0.0f);
    ASSERT_TRUE(p.pick(new Devices::PointRegion((ndc.x * 0.5f + 0.5f) * p.width, (0.5f - ndc.y * 0.5f) * p.height)));
    EXPECT_NEAR(p.list.At(0)->Point().x, 3.0, 1e-4);
}

// Point picks through perspective projections of both depth ranges, centred and off centre:
// every hit shows at the pixel picked, in front of the eye, and the pixels over the cube's
// near face all hit it.
TEST(KvxPicking, PointPicksMeetThePixelsOwnRayInEveryPerspective)
{
    struct Case {
        const char* name;
        bool glDepth;
        float shiftX, shiftY; // of the frustum, in device units
    };
    const Case cases[] = {
        {"centred", true, 0, 0},
        {"depth from 0", false, 0, 0},
        {"off centre", true, 0.3f, -0.2f},
        {"off centre, depth from 0", false, -0.25f, 0.15f},
    };
    for (const Case& c : cases) {
        Picker p;
        AutoPtr<GeometryNode> cube(geometryNode(makeCube()));
        p.world->Add(cube);
        p.context.SetSelectionLevel(Devices::SL_Face);
        p.camera->LookAt(vec3<float>(0.4f, 0.3f, 4), vec3<float>(0, 0, 0), vec3<float>(0, 1, 0));
        Objects::ADevMatrix proj = Objects::ADevMatrix::ComputeFOVProjection(0.8f, p.width / p.height, 0.1f, 100.0f,
                                                                             c.glDepth);
        // Device x and y move by the shift at every depth: w is minus the view's depth.
        proj.m[8] -= c.shiftX;
        proj.m[9] -= c.shiftY;
        p.camera->SetGLDepth(c.glDepth);
        p.camera->SetProjectionMatrix(new Objects::SharedMatrix(proj));
        const Objects::ADevMatrix vp(Objects::ADevMatrix::Multiply(p.camera->ViewMatrix()->Matrix(), proj));
        auto screen = [&](const vec3<double>& w, double& x, double& y) {
            double o[4];
            for (int j = 0; j < 4; ++j)
                o[j] = w.x * vp.m[j] + w.y * vp.m[4 + j] + w.z * vp.m[8 + j] + vp.m[12 + j];
            x = (o[0] / o[3] * 0.5 + 0.5) * p.width;
            y = (0.5 - o[1] / o[3] * 0.5) * p.height;
            return o[3] > 0;
        };
        // The near face's corners on screen bound the pixels that must hit it.
        double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
        for (const double cx : {-0.5, 0.5})
            for (const double cy : {-0.5, 0.5}) {
                double x, y;
                ASSERT_TRUE(screen(vec3<double>(cx, cy, 0.5), x, y)) << c.name;
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
        int inside = 0;
        for (float y = 0.5f; y < p.height; y += 2)
            for (float x = 0.5f; x < p.width; x += 2) {
                const bool hit = p.pick(new Devices::PointRegion(x, y));
                const bool onFace = x > x0 + 1 && x < x1 - 1 && y > y0 + 1 && y < y1 - 1;
                if (onFace) {
                    ++inside;
                    ASSERT_TRUE(hit) << c.name << ", pixel " << x << " " << y;
                    EXPECT_NEAR(p.list.At(0)->Point().z, 0.5, 1e-5) << c.name << ", pixel " << x << " " << y;
                }
                if (!hit)
                    continue;
                double sx, sy;
                ASSERT_TRUE(screen(p.list.At(0)->Point(), sx, sy)) << c.name << ", pixel " << x << " " << y;
                EXPECT_NEAR(sx, x, 1e-3) << c.name << ", pixel " << x << " " << y;
                EXPECT_NEAR(sy, y, 1e-3) << c.name << ", pixel " << x << " " << y;
                EXPECT_GT(p.list.At(0)->Depth(), 0) << c.name;
            }
        EXPECT_GT(inside, 100) << c.name;
    }
}

TEST(KvxPicking, WindowRegionReturnsEveryPickableNodeAndNoHiddenOne)
{
    Picker p;
    p.context.SetSelectionLevel(Devices::SL_Node);
    std::vector<AutoPtr<GeometryNode>> visible, hidden;
    AutoPtr<GroupNode> hiddenGroup(new GroupNode);
    hiddenGroup->SetFlag(NF_Hidden, true);
    AutoPtr<GroupNode> group(new GroupNode);
    group->WorldMatrix(new Objects::SharedMatrix(Objects::ADevMatrix::Translation(vec3<float>(0, 1, 0))));
    p.world->Add(hiddenGroup);
    p.world->Add(group);
    for (int i = 0; i < 12; ++i) {
        AutoPtr<GeometryNode> n(geometryNode(makeCube()));
        n->WorldMatrix(new Objects::SharedMatrix(Objects::ADevMatrix::Multiply(
            Objects::ADevMatrix::Scale(vec3<float>(0.2f, 0.2f, 0.2f)),
            Objects::ADevMatrix::Translation(vec3<float>(float(i % 6) - 2.5f, float(i / 6) - 1.0f, 0)))));
        switch (i % 4) {
        case 0: visible.push_back(n); p.world->Add(n); break;
        case 1: visible.push_back(n); group->AddChild(n); break;
        case 2: hidden.push_back(n); hiddenGroup->AddChild(n); break;
        default:
            hidden.push_back(n);
            n->SetFlag(i % 8 == 3 ? NF_Hidden : (i % 8 == 7 ? NF_Locked : NF_Unpickable), true);
            p.world->Add(n);
        }
    }
    ASSERT_TRUE(p.pick(new Devices::RectangleRegion(0, 0, p.width, p.height)));
    const auto got = p.nodes();
    EXPECT_EQ(got.size(), visible.size());
    for (const auto& n : visible)
        EXPECT_EQ(got.count(n.get()), 1u);
    for (const auto& n : hidden)
        EXPECT_EQ(got.count(n.get()), 0u);
    EXPECT_EQ(p.faces(), std::set<int>{-1}); // whole nodes
    EXPECT_EQ(p.list.Count(), int(visible.size())); // one each
}

TEST(KvxPicking, AreaRegionsSelectExactlyTheFacesUnderThem)
{
    Picker p;
    // Looking straight down at a 10 x 10 grid under an orthographic camera: one unit is
    // 10 pixels and the grid fills 100 x 100 pixels.
    p.width = p.height = 100;
    p.camera->LookAt(vec3<float>(5, 5, 10), vec3<float>(5, 5, 0), vec3<float>(0, 1, 0));
    p.camera->Orthographic(10, 10, 0.1f, 100);
    AutoPtr<GeometryNode> grid(geometryNode(makeGrid(10)));
    p.world->Add(grid);
    p.context.SetSelectionLevel(Devices::SL_Face);

    // The view's x runs along up x forward, here -x of the world: screen column c shows x = 10 - c / 10.
    auto square = [](int column, int row) { return 2 * (row * 10 + column); };
    struct Case {
        const char* name;
        Devices::ISelectionRegion2D* region;
        std::set<int> squares; // square numbers j * 10 + i
    };
    std::vector<Case> cases;
    // Pixels 1..8 x 1..8 lie in the square x in [9, 10], y in [9, 10]: column 9, row 9.
    cases.push_back({"rectangle in one square", new Devices::RectangleRegion(1, 1, 8, 8), {99}});
    // Pixels 15..25 x 75..85: x in [7.5, 8.5], y in [1.5, 2.5]: columns 7, 8, rows 1, 2.
    cases.push_back({"rectangle over four squares", new Devices::RectangleRegion(15, 75, 25, 85), {17, 18, 27, 28}});
    // A circle of radius 3 pixels about pixel (50, 50), the corner of four squares.
    cases.push_back({"circle at a corner", new Devices::CircleRegion(50, 50, 3), {44, 45, 54, 55}});
    // A thin triangle inside square (column 0, row 0): pixels 92..99 x 92..99.
    cases.push_back({"lasso", new Devices::PolygonRegion({vec3<float>(92, 92, 0), vec3<float>(99, 93, 0), vec3<float>(93, 99, 0)}), {0}});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(p.pick(c.region));
        std::set<int> got;
        for (int f : p.faces())
            got.insert(f / 2);
        EXPECT_EQ(got, c.squares);
        (void)square;
    }
    // Outside the grid nothing is picked.
    EXPECT_FALSE(p.pick(new Devices::RectangleRegion(101, 101, 120, 120)));
}

// A circle meets a rectangle that holds its centre, or that comes within its radius of it, and
// no other; so does a point region, its tolerance the radius.
TEST(KvxPicking, CirclesMeetRectanglesWithinTheirRadius)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double x0, y0, x1, y1;
        bool meets;
    };
    // About a circle of radius 2 at (10, 20).
    const Case cases[] = {
        {"holding the centre", 5, 15, 15, 25, true},
        {"the centre on its corner", 10, 20, 30, 40, true},
        {"the centre on its edge", 0, 20, 30, 30, true},
        {"a point at the centre", 10, 20, 10, 20, true},
        {"within the radius to the left", 11.5, 0, 30, 40, true},
        {"beyond the radius to the left", 12.5, 0, 30, 40, false},
        {"within the radius above", 0, 21.9, 30, 40, true},
        {"beyond the radius below", 0, 0, 30, 17.5, false},
        {"within the radius past a corner", 11, 21, 30, 40, true},
        {"beyond it past a corner, within it on each axis", 11.5, 21.5, 30, 40, false},
        {"corners given the wrong way round, about the centre", 15, 25, 5, 15, false},
        {"not finite, about the centre", 5, 15, nan, 25, false},
        {"unbounded, about the centre", 5, 15, std::numeric_limits<double>::infinity(), 25, false},
    };
    AutoPtr<Devices::CircleRegion> circle(new Devices::CircleRegion(10, 20, 2));
    AutoPtr<Devices::PointRegion> point(new Devices::PointRegion(10, 20, 2));
    for (const Case& c : cases) {
        EXPECT_EQ(circle->IntersectsRect(c.x0, c.y0, c.x1, c.y1), c.meets) << c.name;
        EXPECT_EQ(point->IntersectsRect(c.x0, c.y0, c.x1, c.y1), c.meets) << c.name << ", point";
    }
}

TEST(KvxPicking, AgentsAreAskedInOrderBeforeTheEntityAgent)
{
    struct Recorder : AAgent {
        int code;
        std::vector<const ARenderNode*> seen;
        explicit Recorder(int c) : code(c) {}
        Objects::ARefCounted* Clone() const override { return new Recorder(code); }
        int Visit(Devices::ADrawContext&, TraversalState* s, Objects::IWorldIterator**) override
        {
            seen.push_back(s->CurrentNode());
            return code;
        }
    };
    Picker p;
    AutoPtr<GeometryNode> a(geometryNode(makeCube())), b(geometryNode(makeCube()));
    b->WorldMatrix(new Objects::SharedMatrix(Objects::ADevMatrix::Translation(vec3<float>(0.2f, 0, -2))));
    p.world->Add(a);
    p.world->Add(b);
    p.context.SetSelectionLevel(Devices::SL_Node);

    const Objects::UString* entity = Objects::Intern(L"EntityAgent");
    ASSERT_EQ(p.stage->AgentNames().size(), 1u);
    EXPECT_EQ(p.stage->AgentNames()[0], entity);

    Recorder* handles = new Recorder(AR_Handled);
    p.stage->InsertAgent(Objects::Intern(L"Recorder"), handles, entity);
    ASSERT_EQ(p.stage->AgentNames()[0], Objects::Intern(L"Recorder"));
    {
        AutoPtr<Devices::PointRegion> centre(new Devices::PointRegion(p.width / 2, p.height / 2));
        centre->SetViewportSize(p.width, p.height, 1 / p.width, 1 / p.height);
        Taken taken;
        EXPECT_FALSE(p.stage->RunWith(centre, taken)) << "another agent lists its own hits";
        EXPECT_TRUE(handles->seen.empty());
    }
    EXPECT_FALSE(p.pick(new Devices::PointRegion(p.width / 2, p.height / 2))); // nothing left to pick
    EXPECT_EQ(handles->seen.size(), 2u);

    handles->code = AR_Continue; // the entity agent picks after it
    EXPECT_TRUE(p.pick(new Devices::PointRegion(p.width / 2, p.height / 2)));
    EXPECT_EQ(p.nodes().size(), 2u);
    // Sorted by depth: the nearer cube first.
    EXPECT_EQ(p.list.At(0)->Node(), a.get());

    handles->code = AR_Stop;
    handles->seen.clear();
    EXPECT_FALSE(p.pick(new Devices::PointRegion(p.width / 2, p.height / 2)));
    EXPECT_EQ(handles->seen.size(), 1u);

    handles->code = AR_Continue;
    p.context.SetStopAtFirstHit(true);
    EXPECT_TRUE(p.pick(new Devices::PointRegion(p.width / 2, p.height / 2)));
    EXPECT_EQ(p.list.Count(), 1);
}

TEST(KvxPicking, RaysAndRefusals)
{
    Picker p;
    AutoPtr<GeometryNode> cube(geometryNode(makeCube()));
    p.world->Add(cube);
    p.context.SetSelectionLevel(Devices::SL_Face);
    AutoPtr<Devices::RayRegion> ray(new Devices::RayRegion(vec3<double>(-5, 0.1, 0.2), vec3<double>(2, 0, 0)));
    p.stage->SetSelectionRegion(ray);
    ASSERT_TRUE(p.stage->Run());
    ASSERT_EQ(p.list.Count(), 1);
    EXPECT_EQ(p.list.At(0)->Face() / 2, 0); // the -x side
    EXPECT_NEAR(p.list.At(0)->Depth(), 2.25, 1e-9); // the ray parameter

    // A 2-D region without a viewport size, or a missing camera, runs nothing.
    AutoPtr<Devices::PointRegion> bare(new Devices::PointRegion(1, 1));
    p.stage->SetSelectionRegion(bare);
    EXPECT_FALSE(p.stage->Run());
    p.stage->SetCamera(nullptr);
    p.stage->SetSelectionRegion(ray);
    EXPECT_FALSE(p.stage->Run());

    // A mesh rebuilt in place is picked with its new triangles.
    p.stage->SetCamera(p.camera);
    p.list.Clear();
    AutoPtr<Devices::SimpleMesh> small(makeMesh({-0.1f, -0.1f, 0, 0.1f, -0.1f, 0, 0, 0.1f, 0}, {0, 1, 2}));
    cube->RenderGeometry(small);
    EXPECT_FALSE(p.pick(new Devices::PointRegion(0, 0)));
    EXPECT_TRUE(p.pick(new Devices::PointRegion(p.width / 2, p.height / 2)));
    EXPECT_EQ(p.list.At(0)->Face(), 0);
}

TEST(KvxPickingLines, CurvesArePickedWithinTheTolerance)
{
    Picker p;
    AutoPtr<LineSegmentNode<float>> line(new LineSegmentNode<float>(
        new Objects::LineSegment<float>(vec3<float>(-1, 0, 0), vec3<float>(1, 0, 0))));
    AutoPtr<CircleNode<float>> ring(new CircleNode<float>(new Objects::Circle<float>(vec3<float>(8, 0, -20), 1.0f, vec3<float>(0, 0, 1))));
    p.world->Add(line);
    p.world->Add(ring);
    p.context.SetSelectionLevel(Devices::SL_Node);
    struct Case {
        float dx, dy;
        bool hit;
    } cases[] = {{0, 2, true}, {15, -2.5f, true}, {0, 10, false}, {0, -4, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(p.pick(new Devices::PointRegion(p.width / 2 + c.dx, p.height / 2 + c.dy)), c.hit) << c.dx << " " << c.dy;
        if (c.hit) {
            EXPECT_EQ(p.list.Count(), 1);
            EXPECT_EQ(p.list.At(0)->Node(), line.get()); // the ring's outline does not pass there
        }
    }
    // A window over the whole view meets both, face by face: segments of the ring and the line.
    p.context.SetSelectionLevel(Devices::SL_Face);
    ASSERT_TRUE(p.pick(new Devices::RectangleRegion(0, 0, p.width, p.height)));
    EXPECT_EQ(p.nodes().size(), 2u);
    EXPECT_GT(p.list.Count(), 2); // segments of the ring and the line
}

namespace {

// Random triangles around the origin, as positions and a mesh.
std::vector<float> randomTriangles(std::mt19937& rng, int count)
{
    std::uniform_real_distribution<float> pos(-3.0f, 3.0f), jitter(-0.6f, 0.6f);
    std::vector<float> xyz;
    for (int t = 0; t < count; ++t) {
        const float cx = pos(rng), cy = pos(rng), cz = pos(rng);
        for (int k = 0; k < 3; ++k)
            xyz.insert(xyz.end(), {cx + jitter(rng), cy + jitter(rng), cz + jitter(rng)});
    }
    return xyz;
}

vec3<double> toWorld(const Objects::ADevMatrix& m, const float* p)
{
    double out[3];
    for (int j = 0; j < 3; ++j)
        out[j] = p[0] * double(m.m[j]) + p[1] * double(m.m[4 + j]) + p[2] * double(m.m[8 + j]) + double(m.m[12 + j]);
    return vec3<double>(out[0], out[1], out[2]);
}

struct Expected {
    int face = -1;
    double t = 0;
    vec3<double> normal; // of the face, not unit
};

// Each node's nearest triangle along the ray, tested in world space in double precision;
// with culling only triangles facing the ray count. Equal distances keep the lower face.
Expected bruteNearest(const std::vector<float>& xyz, const Objects::ADevMatrix& m, const vec3<double>& o,
                      const vec3<double>& d, bool cull)
{
    Expected best;
    for (std::size_t f = 0; f < xyz.size() / 9; ++f) {
        const vec3<double> a = toWorld(m, &xyz[9 * f]), b = toWorld(m, &xyz[9 * f + 3]), c = toWorld(m, &xyz[9 * f + 6]);
        double t, u, v;
        if (!TriangleBVH::IntersectTriangle(o, d, a, b, c, false, t, u, v) || t < 0)
            continue;
        const vec3<double> e1(b.x - a.x, b.y - a.y, b.z - a.z), e2(c.x - a.x, c.y - a.y, c.z - a.z);
        const vec3<double> n(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
        if (cull && !(n.x * d.x + n.y * d.y + n.z * d.z < 0))
            continue;
        if (best.face < 0 || t < best.t) {
            best.face = int(f);
            best.t = t;
            best.normal = n;
        }
    }
    return best;
}

// An agent before the entity agent that hands every node on: a stage with it walks every node.
struct PassOn : AAgent {
    Objects::ARefCounted* Clone() const override { return new PassOn; }
    int Visit(Devices::ADrawContext&, TraversalState*, Objects::IWorldIterator**) override { return AR_Continue; }
};

// Makes walk pick p's world by walking every node.
void walkEveryNode(Picker& walk, const Picker& p)
{
    walk.stage->SetWorld(p.world);
    walk.stage->InsertAgent(Objects::Intern(L"PassOn"), new PassOn, Objects::Intern(L"EntityAgent"));
}

} // namespace

// Meshes in groups, nested and placed by the groups' matrices and their own, are picked along
// rays as the walk through the groups picks them; a mesh added to a group or taken out of it
// is picked, or not, from the next pick on; a group that is not picked hides its meshes.
TEST(KvxPicking, RaysReachTheMeshesOfGroups)
{
    using M = Objects::ADevMatrix;
    Picker p;
    p.context.SetSelectionLevel(Devices::SL_Face);
    std::mt19937 rng(11);
    const M turn(M::Multiply(M::Rotation(1, 0.5f), M::Translation(vec3<float>(0.3f, 0.2f, -0.4f))));
    const M shift(M::Translation(vec3<float>(0.5f, -0.25f, 0.0f)));
    AutoPtr<GroupNode> outer(new GroupNode), inner(new GroupNode);
    outer->WorldMatrix(new Objects::SharedMatrix(turn));
    outer->AddChild(inner);
    p.world->Add(outer);
    struct Placed {
        AutoPtr<GeometryNode> node;
        std::vector<float> xyz;
        M matrix;
        bool in = true;
    };
    std::vector<Placed> placed;
    auto addMesh = [&](GroupNode& group, bool shifted) {
        Placed pl;
        pl.xyz = randomTriangles(rng, 60);
        std::vector<std::uint32_t> idx(pl.xyz.size() / 3);
        for (std::uint32_t i = 0; i < idx.size(); ++i)
            idx[i] = i;
        pl.node = geometryNode(makeMesh(pl.xyz, idx));
        pl.matrix = turn;
        if (shifted) {
            pl.node->WorldMatrix(new Objects::SharedMatrix(shift));
            pl.matrix = M(M::Multiply(shift, turn));
        }
        group.AddChild(pl.node);
        placed.push_back(std::move(pl));
    };
    for (int n = 0; n < 12; ++n)
        addMesh(n % 2 ? *outer : *inner, n % 3 == 0);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    auto check = [&](const char* what) {
        int hits = 0;
        for (int ray = 0; ray < 150; ++ray) {
            const vec3<double> o(8 * u(rng), 8 * u(rng), 8 * u(rng));
            const vec3<double> d(-o.x + 3 * u(rng), -o.y + 3 * u(rng), -o.z + 3 * u(rng));
            p.list.Clear();
            p.stage->SetSelectionRegion(AutoPtr<Devices::RayRegion>(new Devices::RayRegion(o, d)));
            ASSERT_TRUE(p.stage->Run());
            int expected = 0;
            for (const Placed& pl : placed) {
                const Expected e = pl.in ? bruteNearest(pl.xyz, pl.matrix, o, d, false) : Expected();
                const Devices::IIntersection* got = nullptr;
                for (int i = 0; i < p.list.Count(); ++i)
                    if (p.list.At(i)->Node() == pl.node.get())
                        got = p.list.At(i);
                if (e.face < 0) {
                    EXPECT_EQ(got, nullptr) << what << ", ray " << ray;
                    continue;
                }
                ++expected;
                ASSERT_NE(got, nullptr) << what << ", ray " << ray;
                EXPECT_EQ(got->Face(), e.face) << what << ", ray " << ray;
                EXPECT_NEAR(got->Depth(), e.t, 1e-9 * (1 + e.t)) << what << ", ray " << ray;
            }
            EXPECT_EQ(p.list.Count(), expected) << what << ", ray " << ray;
            hits += expected;
        }
        EXPECT_GT(hits, 50) << what;
    };
    check("placed");
    addMesh(*inner, true);
    check("one added");
    inner->RemoveChild(placed.front().node);
    placed.front().in = false;
    outer->RemoveChild(placed[1].node);
    placed[1].in = false;
    check("two taken out");

    outer->SetFlag(NF_Unpickable, true);
    for (const vec3<double>& o : {vec3<double>(0, 0, 20), vec3<double>(1, 1, 20), vec3<double>(-1, 0.5, 20)}) {
        p.list.Clear();
        p.stage->SetSelectionRegion(AutoPtr<Devices::RayRegion>(new Devices::RayRegion(o, vec3<double>(0, 0, -1))));
        ASSERT_TRUE(p.stage->Run());
        EXPECT_EQ(p.list.Count(), 0);
    }
}

// Point and ray picks through groups of meshes, nested and placed, give the hits of the walk
// over every node (a stage with an agent of its own walks every node): rays through a cone's
// apex, a mesh picked while hidden, meshes moved between groups, a group moved, a group that
// holds a curve too and one that is not picked. Once the groups have been seen, picks through
// groups of meshes alone walk no node.
TEST(KvxPicking, PicksThroughGroupsAreThoseOfTheWalk)
{
    using M = Objects::ADevMatrix;
    Picker p, walk;
    walkEveryNode(walk, p);
    std::mt19937 rng(5);
    AutoPtr<GroupNode> outer(new GroupNode), inner(new GroupNode), other(new GroupNode);
    outer->WorldMatrix(new Objects::SharedMatrix(M(M::Multiply(M::Rotation(1, 0.4f), M::Translation(vec3<float>(0.2f, -0.1f, 0))))));
    inner->WorldMatrix(new Objects::SharedMatrix(M::Translation(vec3<float>(0.4f, 0.3f, 0.5f))));
    outer->AddChild(inner);
    p.world->Add(outer);
    p.world->Add(other);
    std::vector<AutoPtr<GeometryNode>> meshes;
    auto mesh = [&](const std::vector<float>& xyz) {
        std::vector<std::uint32_t> idx(xyz.size() / 3);
        for (std::uint32_t i = 0; i < idx.size(); ++i)
            idx[i] = i;
        meshes.emplace_back(geometryNode(makeMesh(xyz, idx)));
        return meshes.back().get();
    };
    for (int n = 0; n < 9; ++n) {
        GeometryNode* node = mesh(randomTriangles(rng, 30));
        if (n % 4 == 0)
            node->WorldMatrix(new Objects::SharedMatrix(M::Translation(vec3<float>(0.3f * n, 0, 0))));
        (n % 3 == 0 ? *outer : n % 3 == 1 ? *inner : *other).AddChild(node);
    }
    // A cone of twelve faces about the z axis, its apex at (0, 0, 1), in the inner group.
    std::vector<float> cone;
    for (int k = 0; k < 12; ++k) {
        const float a0 = 0.5235988f * float(k), a1 = 0.5235988f * float(k + 1);
        cone.insert(cone.end(), {0, 0, 1, 0.4f * std::cos(a0), 0.4f * std::sin(a0), 0, 0.4f * std::cos(a1), 0.4f * std::sin(a1), 0});
    }
    inner->AddChild(mesh(cone));
    const M apexPlace(M::Multiply(M::Translation(vec3<float>(0.4f, 0.3f, 0.5f)), outer->LocalMatrix()));
    const vec3<float> apex = apexPlace.TransformPoint(vec3<float>(0, 0, 1));

    // Every pick of both stages, hit by hit (dir as HitsOfTheWalk takes it).
    auto same = [&](Devices::ISelectionRegion* region, const std::string& what,
                    const std::function<vec3<double>(const vec3<double>&)>& dir) {
        AutoPtr<Devices::ISelectionRegion> hold(region);
        if (auto* screen = Objects::InterfaceCast<Devices::ISelectionRegion2D>(region))
            screen->SetViewportSize(p.width, p.height, 1 / p.width, 1 / p.height);
        for (Picker* q : {&p, &walk}) {
            q->list.Clear();
            q->stage->SetSelectionRegion(region);
            EXPECT_TRUE(q->stage->Run()) << what;
            q->stage->SetSelectionRegion(nullptr);
        }
        EXPECT_TRUE(HitsOfTheWalk(p, walk, dir)) << what;
        return p.list.Count();
    };
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    auto check = [&](const std::string& what, int least) {
        int hits = 0;
        for (const int output : {int(Devices::SO_None), int(Devices::SO_AllHits)})
            for (const bool cull : {false, true}) {
                for (Picker* q : {&p, &walk}) {
                    q->context.SetSelectionOutput(output);
                    q->context.SetCullBackface(cull);
                    q->context.SetSelectionLevel(Devices::SL_Face);
                }
                const std::string at = what + ", output " + std::to_string(output) + (cull ? ", culled" : "");
                for (float y = 2.5f; y < p.height; y += 5)
                    for (float x = 2.5f; x < p.width; x += 5)
                        hits += same(new Devices::PointRegion(x, y, 1.0f),
                                     at + ", pixel " + std::to_string(x) + " " + std::to_string(y),
                                     viewRay(vec3<float>(0, 0, 5), vec3<float>(0, 0, 0), false));
                // From every side: the cone's faces meet the ray only at its apex.
                for (int ray = 0; ray < 200; ++ray) {
                    const vec3<double> o(apex.x + 4 * u(rng), apex.y + 4 * u(rng), apex.z + 4 * u(rng));
                    const vec3<double> d(apex.x - o.x, apex.y - o.y, apex.z - o.z);
                    hits += same(new Devices::RayRegion(o, d), at + ", ray " + std::to_string(ray) + " to the apex",
                                 alongRay(d));
                }
            }
        EXPECT_GT(hits, least) << what;
    };
    check("placed", 1000);
#ifdef MW_TEST_AIDS
    const std::uint64_t walked = SelectionStage::WalkedNodes();
    for (int k = 0; k < 50; ++k)
        p.pick(new Devices::PointRegion(p.width * (k + 0.5f) / 50, p.height / 2));
    EXPECT_EQ(SelectionStage::WalkedNodes(), walked);
#endif
    meshes[1]->SetFlag(NF_Hidden | NF_PickHidden, true);
    inner->SetFlag(NF_PickHidden, true);
    check("a mesh picked while hidden", 1000);
    inner->RemoveChild(meshes[4]);
    outer->AddChild(meshes[4]);
    other->RemoveChild(meshes[2]);
    check("meshes moved between groups", 1000);
    inner->WorldMatrix(new Objects::SharedMatrix(M::Translation(vec3<float>(-0.4f, 0.2f, 0.3f))));
    check("a group moved", 1000);
    AutoPtr<LineSegmentNode<float>> line(new LineSegmentNode<float>(
        new Objects::LineSegment<float>(vec3<float>(-1, 0, 0), vec3<float>(1, 0, 0))));
    inner->AddChild(line);
    check("a curve beside the meshes", 1000);
    outer->SetFlag(NF_Unpickable, true);
    check("a group not picked", 100);
}

// Point picks over a world of many cells (groups of one mesh, bare meshes, a curve) give the
// hits of the walk over every node, from several views and viewports in turn, with culling and
// without, while the cells learn their meshes: a cell must be asked wherever the view now puts
// it, not where an earlier view did.
TEST(KvxPicking, PointPicksOverManyCellsFollowTheView)
{
    using M = Objects::ADevMatrix;
    Picker p, walk;
    walkEveryNode(walk, p);
    walk.stage->SetCamera(p.camera);
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> jitter(-0.25f, 0.25f);
    std::vector<AutoPtr<ARenderNode>> held;
    // 120 members on a 12 x 10 grid over [-2.2, 2.2] x [-1.1, 1.1]: each a small heap of
    // triangles, most in a group of its own placed by the group's matrix.
    for (int k = 0; k < 120; ++k) {
        const float cx = -2.2f + 0.4f * float(k % 12), cy = -1.1f + 0.25f * float(k / 12);
        std::vector<float> xyz;
        for (int t = 0; t < 8; ++t)
            for (int c = 0; c < 3; ++c)
                xyz.insert(xyz.end(), {jitter(rng), jitter(rng), 0.5f * jitter(rng)});
        std::vector<std::uint32_t> idx(xyz.size() / 3);
        for (std::uint32_t i = 0; i < idx.size(); ++i)
            idx[i] = i;
        AutoPtr<GeometryNode> mesh(geometryNode(makeMesh(xyz, idx)));
        if (k % 5 == 0) {
            mesh->WorldMatrix(new Objects::SharedMatrix(M::Translation(vec3<float>(cx, cy, 0))));
            p.world->Add(mesh);
        } else {
            AutoPtr<GroupNode> group(new GroupNode);
            group->WorldMatrix(new Objects::SharedMatrix(M::Translation(vec3<float>(cx, cy, 0))));
            group->AddChild(mesh);
            p.world->Add(group);
            held.emplace_back(group.get());
        }
        held.emplace_back(mesh.get());
    }
    AutoPtr<LineSegmentNode<float>> line(
        new LineSegmentNode<float>(new Objects::LineSegment<float>(vec3<float>(-2, 0, 0.3f), vec3<float>(2, 0.2f, 0.3f))));
    p.world->Add(line);

    struct View {
        vec3<float> eye, at;
        float width, height;
    };
    const View views[] = {
        {{0, 0, 5}, {0, 0, 0}, 200, 100},    {{2.5f, 1, 3}, {0.5f, 0, 0}, 200, 100},
        {{-2, -1.5f, 2.5f}, {-1, 0, 0}, 120, 160}, {{0, 0, 5}, {0, 0, 0}, 120, 160},
        {{0, 0, 5}, {0, 0, 0}, 200, 100},    {{0, 0, 5}, {0, 0, 0}, 90, 140},
    };
    int hits = 0;
    for (const bool cull : {false, true})
        for (std::size_t v = 0; v < sizeof views / sizeof views[0]; ++v) {
            const View& view = views[v];
            p.camera->LookAt(view.eye, view.at, vec3<float>(0, 1, 0));
            // The same frustum for every viewport: a viewport may change alone.
            p.camera->Perspective(0.8f, 1.5f, 0.1f, 100.0f);
            for (Picker* q : {&p, &walk}) {
                q->width = view.width;
                q->height = view.height;
                q->context.SetCullBackface(cull);
                q->context.SetSelectionLevel(Devices::SL_Face);
            }
            for (float y = 1.5f; y < view.height; y += 4)
                for (float x = 1.5f; x < view.width; x += 4) {
                    const std::string what = std::string(cull ? "culled, " : "") + "view " + std::to_string(v) +
                                             ", pixel " + std::to_string(x) + " " + std::to_string(y);
                    for (Picker* q : {&p, &walk})
                        q->pick(new Devices::PointRegion(x, y, 1.0f));
                    ASSERT_TRUE(HitsOfTheWalk(p, walk, viewRay(view.eye, view.at, false))) << what;
                    ASSERT_TRUE(TakenAsListed(p, x, y, viewRay(view.eye, view.at, false))) << what;
                    hits += p.list.Count();
                }
        }
    EXPECT_GT(hits, 3000);
}

// A world of meshes alone, picked at points on and about the edges of its meshes on screen, in
// perspective and parallel views, with the eye outside the world's box and inside it: each
// pick's hits are those of the walk, the points just outside the edges missing and those just
// inside hitting; a mesh added beside the others is hit from the next pick on.
TEST(KvxPicking, PointsAboutTheWorldsEdgesOnScreenPickAsTheWalk)
{
    Picker p, walk;
    walkEveryNode(walk, p);
    walk.stage->SetCamera(p.camera);
    for (Picker* q : {&p, &walk}) {
        q->context.SetSelectionLevel(Devices::SL_Face);
        q->width = 120;
        q->height = 80;
    }
    // A sheet of 2 x 2 quads over [-1, 1] x [-0.6, 0.6] and a few triangles above it.
    auto sheet = [](float x0, float x1, float y0, float y1, float z) {
        std::vector<float> xyz;
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i)
                xyz.insert(xyz.end(), {x0 + (x1 - x0) * float(i) / 2, y0 + (y1 - y0) * float(j) / 2, z});
        std::vector<std::uint32_t> idx;
        for (std::uint32_t j = 0; j < 2; ++j)
            for (std::uint32_t i = 0; i < 2; ++i) {
                const std::uint32_t a = 3 * j + i;
                idx.insert(idx.end(), {a, a + 1, a + 4, a, a + 4, a + 3});
            }
        return AutoPtr<GeometryNode>(geometryNode(makeMesh(xyz, idx)));
    };
    AutoPtr<GeometryNode> base(sheet(-1, 1, -0.6f, 0.6f, 0)), top(sheet(-0.3f, 0.4f, -0.2f, 0.3f, 0.4f));
    p.world->Add(base);
    p.world->Add(top);

    struct View {
        const char* name;
        vec3<float> eye, at;
        bool parallel;
    };
    const View views[] = {
        {"ahead", {0, 0, 4}, {0, 0, 0}, false},
        {"aslant", {1.5f, -1, 2.5f}, {0, 0, 0.2f}, false},
        {"parallel", {0, 0, 4}, {0, 0, 0}, true},
        {"parallel aslant", {-2, 1.5f, 3}, {0, 0, 0}, true},
        {"inside the box", {0.6f, 0.1f, 0.2f}, {-0.5f, -0.2f, 0.6f}, false},
    };
    int nearHits = 0, nearMisses = 0;
    auto check = [&](const View& view, const std::vector<vec3<float>>& corners) {
        p.camera->LookAt(view.eye, view.at, vec3<float>(0, 1, 0));
        if (view.parallel)
            p.camera->Orthographic(3.0f, 2.0f, 0.1f, 100.0f);
        else
            p.camera->Perspective(0.9f, 1.5f, 0.05f, 100.0f);
        const auto dir = viewRay(view.eye, view.at, view.parallel);
        auto compare = [&](float x, float y, const std::string& what) {
            for (Picker* q : {&p, &walk})
                q->pick(new Devices::PointRegion(x, y, 1.0f));
            ASSERT_TRUE(HitsOfTheWalk(p, walk, dir)) << what;
        };
        for (float y = 0.5f; y < p.height; y += 2)
            for (float x = 0.5f; x < p.width; x += 2)
                compare(x, y, std::string(view.name) + ", pixel " + std::to_string(x) + " " + std::to_string(y));
        // Points beside the outline of each sheet on screen, a little inside and outside it
        // (rays exactly through a mesh's border are the kernels' own to round).
        const Objects::ADevMatrix vp(
            Objects::ADevMatrix::Multiply(p.camera->ViewMatrix()->Matrix(), p.camera->ProjectionMatrix()->Matrix()));
        auto onScreen = [&](const vec3<float>& w, float& x, float& y) {
            vec3<float> ndc;
            if (!vp.TransformPointProjective(w, ndc))
                return false;
            x = (ndc.x + 1) / 2 * p.width;
            y = (1 - ndc.y) / 2 * p.height;
            return true;
        };
        for (std::size_t e = 0; e < corners.size(); ++e) {
            const vec3<float>& a = corners[e];
            const vec3<float>& b = corners[e % 4 == 3 ? e - 3 : e + 1];
            float ax, ay, bx, by;
            if (!onScreen(a, ax, ay) || !onScreen(b, bx, by))
                continue;
            const float length = std::hypot(bx - ax, by - ay);
            if (!(length > 1))
                continue;
            const float nx = (ay - by) / length, ny = (bx - ax) / length;
            for (int k = 1; k < 8; ++k) {
                const float s = float(k) / 8;
                float px, py;
                if (!onScreen(vec3<float>(a.x + s * (b.x - a.x), a.y + s * (b.y - a.y), a.z + s * (b.z - a.z)), px, py))
                    continue;
                for (const float off : {-0.3f, -0.05f, 0.05f, 0.3f}) {
                    const float x = px + off * nx, y = py + off * ny;
                    if (!(x >= 0 && x <= p.width && y >= 0 && y <= p.height))
                        continue;
                    compare(x, y, std::string(view.name) + ", edge " + std::to_string(e) + " at " + std::to_string(s) +
                                      ", off " + std::to_string(off));
                    (p.list.Count() > 0 ? nearHits : nearMisses) += 1;
                }
            }
        }
    };
    const std::vector<vec3<float>> outlines = {
        {-1, -0.6f, 0},    {1, -0.6f, 0},    {1, 0.6f, 0},      {-1, 0.6f, 0},
        {-0.3f, -0.2f, 0.4f}, {0.4f, -0.2f, 0.4f}, {0.4f, 0.3f, 0.4f}, {-0.3f, 0.3f, 0.4f},
    };
    for (const View& view : views)
        check(view, outlines);
    EXPECT_GT(nearHits, 300);
    EXPECT_GT(nearMisses, 200);

    // A mesh beside the others widens the world: points over it hit from the next pick on, in
    // the view the last picks had.
    check(views[0], outlines);
    AutoPtr<GeometryNode> beside(sheet(1.1f, 1.4f, -0.5f, 0.5f, 0.1f));
    p.world->Add(beside);
    std::vector<vec3<float>> wider = outlines;
    wider.insert(wider.end(), {{1.1f, -0.5f, 0.1f}, {1.4f, -0.5f, 0.1f}, {1.4f, 0.5f, 0.1f}, {1.1f, 0.5f, 0.1f}});
    const int before = nearHits;
    for (const View& view : {views[0], views[2]})
        check(view, wider);
    EXPECT_GT(nearHits, before + 100);
}

// The settled scene's delay, limit and counts are testing aids (MW_TEST_AIDS).
#ifdef MW_TEST_AIDS
// Picks through the instances of the meshes' own scenes, or through the settled scene of the
// whole world once it is built (and again after each change, while it is built anew).
class KvxPickingScenes : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        mDelay = SettledScene::Delay();
        mMaxTriangles = SettledScene::MaxTriangles();
    }
    void TearDown() override
    {
        SettledScene::WaitAll();
        SettledScene::SetDelay(mDelay);
        SettledScene::SetMaxTriangles(mMaxTriangles);
    }
    // Settled: built at the first pick and waited for. Else never built, the world having more
    // triangles than a settled scene may hold.
    void settle(Picker& p)
    {
        SettledScene::SetDelay(0);
        SettledScene::SetMaxTriangles(GetParam() ? mMaxTriangles : 100);
        const std::uint64_t before = SettledScene::Started();
        // Every mesh known at the first pick, so that all of them are in the settled scene.
        for (const auto& node : p.world->Nodes())
            ASSERT_NE(node->PickTriangles(), nullptr);
        AutoPtr<Devices::RayRegion> region(new Devices::RayRegion(vec3<double>(0, 0, 20), vec3<double>(0, 0, -1)));
        p.stage->SetSelectionRegion(region);
        ASSERT_TRUE(p.stage->Run());
        SettledScene::WaitAll();
        p.list.Clear();
        EXPECT_EQ(SettledScene::Started(), before + (GetParam() ? 1 : 0));
        if (GetParam())
            EXPECT_GE(SettledScene::ReadyCount(), 1);
    }

private:
    double mDelay = 0;
    std::uint64_t mMaxTriangles = 0;
};

INSTANTIATE_TEST_SUITE_P(, KvxPickingScenes, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Settled" : "Instances"; });

TEST_P(KvxPickingScenes, RayPicksMatchBruteForceOverManyPlacedMeshes)
{
    Picker p;
    p.context.SetSelectionLevel(Devices::SL_Face);
    std::mt19937 rng(7);
    struct Placed {
        AutoPtr<GeometryNode> node;
        std::vector<float> xyz;
        Objects::ADevMatrix matrix;
    };
    std::vector<Placed> placed;
    for (int n = 0; n < 40; ++n) {
        Placed pl;
        pl.xyz = randomTriangles(rng, 150);
        std::vector<std::uint32_t> idx(pl.xyz.size() / 3);
        for (std::uint32_t i = 0; i < idx.size(); ++i)
            idx[i] = i;
        AutoPtr<Devices::SimpleMesh> mesh(makeMesh(pl.xyz, idx));
        pl.node = geometryNode(mesh);
        // Every fourth node is turned, scaled and moved; the rest stay where they are.
        if (n % 4 == 1) {
            pl.matrix = Objects::ADevMatrix(Objects::ADevMatrix::Multiply(
                Objects::ADevMatrix::Multiply(Objects::ADevMatrix::Rotation(2, 0.7f),
                                              Objects::ADevMatrix::Scale(vec3<float>(1.5f, 0.5f, 1.0f))),
                Objects::ADevMatrix::Translation(vec3<float>(0.5f, -1.0f, 0.25f))));
            pl.node->WorldMatrix(new Objects::SharedMatrix(pl.matrix));
        }
        p.world->Add(pl.node);
        placed.push_back(std::move(pl));
    }
    settle(p);

    std::uniform_real_distribution<double> u(-1.0, 1.0);
    int hits = 0, multiple = 0;
    for (int ray = 0; ray < 400; ++ray) {
        const bool cull = ray % 3 == 0;
        p.context.SetCullBackface(cull);
        const vec3<double> o(8 * u(rng), 8 * u(rng), 8 * u(rng));
        const vec3<double> d(-o.x + 3 * u(rng), -o.y + 3 * u(rng), -o.z + 3 * u(rng));
        AutoPtr<Devices::RayRegion> region(new Devices::RayRegion(o, d));
        p.list.Clear();
        p.stage->SetSelectionRegion(region);
        ASSERT_TRUE(p.stage->Run());
        int expected = 0;
        for (const Placed& pl : placed) {
            const Expected e = bruteNearest(pl.xyz, pl.matrix, o, d, cull);
            const Devices::IIntersection* got = nullptr;
            for (int i = 0; i < p.list.Count(); ++i)
                if (p.list.At(i)->Node() == pl.node.get()) {
                    EXPECT_EQ(got, nullptr) << "one hit per node, ray " << ray;
                    got = p.list.At(i);
                }
            if (e.face < 0) {
                EXPECT_EQ(got, nullptr) << "ray " << ray;
                continue;
            }
            ++expected;
            ASSERT_NE(got, nullptr) << "ray " << ray;
            EXPECT_EQ(got->Face(), e.face) << "ray " << ray;
            const double slack = depthSlack(p, e.normal, d);
            EXPECT_NEAR(got->Depth(), e.t, slack) << "ray " << ray;
            const vec3<double> q = got->Point();
            EXPECT_NEAR(q.x, o.x + e.t * d.x, slack * length(d));
            EXPECT_NEAR(q.y, o.y + e.t * d.y, slack * length(d));
            EXPECT_NEAR(q.z, o.z + e.t * d.z, slack * length(d));
        }
        EXPECT_EQ(p.list.Count(), expected) << "ray " << ray;
        hits += expected > 0;
        multiple += expected > 1;
    }
    EXPECT_GT(hits, 100);
    EXPECT_GT(multiple, 30); // rays through several meshes, each giving its own nearest hit

    // Moving a mesh's vertices in place, or placing the node anew, moves what is picked.
    const vec3<double> o(0, 0, 20), d(0, 0, -1);
    auto nodesHit = [&](double dx = 0) {
        AutoPtr<Devices::RayRegion> region(new Devices::RayRegion(vec3<double>(o.x + dx, o.y, o.z), d));
        p.list.Clear();
        p.stage->SetSelectionRegion(region);
        EXPECT_TRUE(p.stage->Run());
        return p.nodes();
    };
    p.context.SetCullBackface(false);
    const std::set<const ARenderNode*> before = nodesHit();
    ASSERT_FALSE(before.empty());
    // One standing as built: its vertices move as much in the world.
    GeometryNode* moved = nullptr;
    for (const ARenderNode* n : before)
        if (!moved && !n->WorldMatrix())
            moved = static_cast<GeometryNode*>(const_cast<ARenderNode*>(n));
    ASSERT_NE(moved, nullptr);
    Devices::AVertexBuffer* vb = moved->RenderGeometry()->VertexBuffer();
    auto shift = [&](float dx) {
        float* v = vb->Map(Devices::AVertexBuffer::MapReadWrite);
        ASSERT_NE(v, nullptr);
        for (std::uint32_t i = 0; i < vb->VertexCount(); ++i)
            v[i * vb->Stride()] += dx;
        vb->Unmap();
    };
    // Each change is picked at once, then again once its settled scene is built (if asked).
    shift(100.0f);
    const std::set<const ARenderNode*> movedOnly{moved};
    EXPECT_EQ(nodesHit().count(moved), 0u);
    EXPECT_EQ(nodesHit(100), movedOnly);
    SettledScene::WaitAll();
    EXPECT_EQ(nodesHit().count(moved), 0u); // and again, with what the first pick learned
    EXPECT_EQ(nodesHit(100), movedOnly);
    shift(-100.0f);
    EXPECT_EQ(nodesHit(), before);
    SettledScene::WaitAll();
    EXPECT_EQ(nodesHit(), before);
    // Placed far off, then given back its own placement (none for most nodes).
    const AutoPtr<Objects::SharedMatrix> own(moved->WorldMatrix());
    moved->WorldMatrix(new Objects::SharedMatrix(Objects::ADevMatrix::Translation(vec3<float>(-100, 0, 0))));
    EXPECT_EQ(nodesHit().count(moved), 0u);
    SettledScene::WaitAll();
    EXPECT_EQ(nodesHit().count(moved), 0u);
    moved->WorldMatrix(own.get());
    EXPECT_EQ(nodesHit(), before);
    SettledScene::WaitAll();
    EXPECT_EQ(nodesHit(), before);
}

// Each hit's normal is that of its own face in the world, turned to the ray where back faces
// are culled: through meshes placed as built and placed by their matrices, with several
// triangles of a mesh and several meshes along most rays.
TEST_P(KvxPickingScenes, HitNormalsAreThoseOfTheirFacesInTheWorld)
{
    using M = Objects::ADevMatrix;
    Picker p;
    p.context.SetSelectionLevel(Devices::SL_Face);
    std::mt19937 rng(11);
    std::vector<std::vector<float>> xyz;
    std::vector<M> matrices;
    std::vector<const ARenderNode*> nodes;
    for (int n = 0; n < 30; ++n) {
        xyz.push_back(randomTriangles(rng, 120));
        std::vector<std::uint32_t> idx(xyz.back().size() / 3);
        for (std::uint32_t i = 0; i < idx.size(); ++i)
            idx[i] = i;
        AutoPtr<GeometryNode> node(geometryNode(makeMesh(xyz.back(), idx)));
        M m;
        if (n % 3 == 1) {
            m = M(M::Multiply(M::Multiply(M::Rotation(0, 0.9f), M::Scale(vec3<float>(0.7f, 1.6f, 1.1f))),
                              M::Translation(vec3<float>(-0.5f, 0.75f, 0.2f))));
            node->WorldMatrix(new Objects::SharedMatrix(m));
        }
        matrices.push_back(m);
        nodes.push_back(node.get());
        p.world->Add(node);
    }
    settle(p);

    // The ray from a point about the meshes through one among them; its direction.
    auto cast = [&](const vec3<double>& from, const vec3<double>& through, bool cull) {
        p.context.SetCullBackface(cull);
        const vec3<double> d(through.x - from.x, through.y - from.y, through.z - from.z);
        AutoPtr<Devices::RayRegion> region(new Devices::RayRegion(from, d));
        p.list.Clear();
        p.stage->SetSelectionRegion(region);
        EXPECT_TRUE(p.stage->Run());
        return d;
    };
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    int checked = 0, multiple = 0;
    for (int ray = 0; ray < 300; ++ray) {
        const bool cull = ray % 2 == 0;
        const vec3<double> from(8 * u(rng), 8 * u(rng), 8 * u(rng)), through(3 * u(rng), 3 * u(rng), 3 * u(rng));
        const vec3<double> d = cast(from, through, cull);
        multiple += p.list.Count() > 1;
        for (int i = 0; i < p.list.Count(); ++i) {
            const auto hit = p.list.At(i);
            const std::size_t n = std::size_t(std::find(nodes.begin(), nodes.end(), hit->Node()) - nodes.begin());
            ASSERT_LT(n, nodes.size());
            ASSERT_GE(hit->Face(), 0);
            const float* f = &xyz[n][9 * std::size_t(hit->Face())];
            const vec3<double> a = toWorld(matrices[n], f), b = toWorld(matrices[n], f + 3), c = toWorld(matrices[n], f + 6);
            const vec3<double> e1(b.x - a.x, b.y - a.y, b.z - a.z), e2(c.x - a.x, c.y - a.y, c.z - a.z);
            vec3<double> w(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
            const double l = std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z);
            w = vec3<double>(w.x / l, w.y / l, w.z / l);
            const vec3<double> got = hit->Normal();
            const std::string what = "ray " + std::to_string(ray) + ", hit " + std::to_string(i);
            const double slack = normalSlack(f);
            EXPECT_NEAR(got.x, w.x, slack) << what;
            EXPECT_NEAR(got.y, w.y, slack) << what;
            EXPECT_NEAR(got.z, w.z, slack) << what;
            if (cull)
                EXPECT_LT(got.x * d.x + got.y * d.y + got.z * d.z, 0.0) << what;
            ++checked;
        }
    }
    EXPECT_GT(checked, 200);
    EXPECT_GT(multiple, 30);
}

// A mesh node of separate triangles (nine floats each).
GeometryNode* soupNode(const std::vector<float>& xyz)
{
    std::vector<std::uint32_t> idx(xyz.size() / 3);
    for (std::uint32_t i = 0; i < idx.size(); ++i)
        idx[i] = i;
    return geometryNode(makeMesh(xyz, idx));
}

// Settled scenes asked for at the first pick, for the life of the value (then as they were,
// once the builds are done).
struct SettleAtOnce {
    double delay = SettledScene::Delay();
    SettleAtOnce() { SettledScene::SetDelay(0); }
    ~SettleAtOnce()
    {
        SettledScene::WaitAll();
        SettledScene::SetDelay(delay);
    }
};

// Meshes of a group placed as built, picked through the settled scene and through the instances
// of their own scenes (as before it is built), give the nearest hit of each mesh in double
// precision where the kernels' single precision cannot tell: faces that cross at a hair's angle,
// a model far from the origin, rays exactly through the edges and corners two meshes share,
// faces at the same depth in one mesh and in two.
TEST(KvxPicking, GroupedMeshesMatchBruteForceWhereSinglePrecisionCannotTell)
{
    // Quarter-unit squares from (x0, y0) at height 0, their diagonals alternating, in columns
    // [i0, i1) of an 8 x 8 grid.
    auto squares = [](float x0, float y0, int i0, int i1) {
        std::vector<float> xyz;
        for (int j = 0; j < 8; ++j)
            for (int i = i0; i < i1; ++i) {
                const float a = x0 + i / 4.0f, b = y0 + j / 4.0f, c = x0 + (i + 1) / 4.0f, e = y0 + (j + 1) / 4.0f;
                if ((i + j) % 2)
                    xyz.insert(xyz.end(), {a, b, 0, c, b, 0, c, e, 0, a, b, 0, c, e, 0, a, e, 0});
                else
                    xyz.insert(xyz.end(), {a, b, 0, c, b, 0, a, e, 0, c, b, 0, c, e, 0, a, e, 0});
            }
        return xyz;
    };
    // Two faces at height 1 that cross along x = 0, 5e-8 apart at x = +-0.2.
    const float tilt = std::ldexp(1.0f, -21);
    const std::vector<float> flat{-2, -2, 1, 2, -2, 1, 0, 2, 1};
    const std::vector<float> tilted{-2, -2, 1 - tilt, 2, -2, 1 + tilt, 0, 2, 1};
    std::vector<float> crossing = tilted;
    crossing.insert(crossing.end(), flat.begin(), flat.end());
    const float far = 1e5f, off = 1000.0f;

    std::mt19937 rng(17);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    // A point of the grid from (x0, y0): an inner corner, or a point of an inner edge or of a
    // diagonal.
    auto onGrid = [&](double x0, double y0, int ray) {
        const int i = 1 + int(rng() % 7), j = 1 + int(rng() % 7);
        const double step = (1 + int(rng() % 7)) / 32.0;
        vec3<double> at(x0 + i / 4.0, y0 + j / 4.0, 0);
        switch (ray % 4) {
        case 1: at.x += step; break;
        case 2: at.y += step; break;
        case 3: at.x += step; at.y += ((i + j) % 2 ? step : 0.25 - step); break;
        default: break;
        }
        return at;
    };
    struct Case {
        const char* what;
        std::vector<std::vector<float>> meshes;
        std::function<vec3<double>(int ray)> target; // the point a ray aims at
        int leastShared; // rays that meet two meshes, or two faces of one, at their nearest
    };
    const Case cases[] = {
        // In one mesh and in two, hit within 3e-7 of where they cross (every other ray within 2e-5).
        {"faces crossing at a hair's angle",
         {crossing, tilted, flat},
         [&](int ray) { return vec3<double>(std::ldexp(double(int(rng() % 41) - 20), ray % 2 ? -26 : -20), u(rng), 1); },
         0},
        {"two meshes far from the origin",
         {squares(far, far, 0, 4), squares(far, far, 4, 8)},
         [&](int ray) { return onGrid(far, far, ray); },
         30},
        {"two meshes sharing edges and corners",
         {squares(0, 0, 0, 4), squares(0, 0, 4, 8)},
         [&](int ray) { return onGrid(0, 0, ray); },
         30},
        {"two meshes sharing edges and corners 1000 from the origin",
         {squares(off, -off, 0, 4), squares(off, -off, 4, 8)},
         [&](int ray) { return onGrid(off, -off, ray); },
         30},
        {"faces at the same depth",
         {squares(0, 0, 0, 8), squares(0, 0, 2, 6), crossing},
         [&](int ray) { return onGrid(0, 0, ray); },
         100},
    };
    const SettleAtOnce settle;
    const std::uint64_t maxTriangles = SettledScene::MaxTriangles();
    struct Restore {
        std::uint64_t max;
        ~Restore() { SettledScene::SetMaxTriangles(max); }
    } restore{maxTriangles};
    const std::size_t caseCount = sizeof cases / sizeof cases[0];
    for (std::size_t run = 0; run < 2 * caseCount; ++run) {
        const bool settled = run < caseCount;
        const Case& k = cases[run % caseCount];
        // Through the instances alone: no settled scene may hold a triangle.
        SettledScene::SetMaxTriangles(settled ? maxTriangles : 0);
        const std::string path = settled ? "settled scene, " : "instances, ";
        Picker p;
        p.context.SetSelectionLevel(Devices::SL_Face);
        AutoPtr<GroupNode> group(new GroupNode);
        std::vector<AutoPtr<GeometryNode>> nodes;
        for (const std::vector<float>& xyz : k.meshes) {
            nodes.emplace_back(soupNode(xyz));
            ASSERT_NE(nodes.back()->PickTriangles(), nullptr);
            group->AddChild(nodes.back());
        }
        p.world->Add(group);
        // The first pick makes the scenes; the settled one is built at once and waited for, or
        // never started.
        const std::uint64_t started = SettledScene::Started();
        const vec3<double> first = k.target(0);
        p.stage->SetSelectionRegion(AutoPtr<Devices::RayRegion>(
            new Devices::RayRegion(vec3<double>(first.x, first.y, 5), vec3<double>(0, 0, -1))));
        ASSERT_TRUE(p.stage->Run());
        SettledScene::WaitAll();
        ASSERT_EQ(SettledScene::Started(), started + (settled ? 1 : 0)) << path << k.what;

        int hits = 0, shared = 0;
        for (int ray = 0; ray < 600; ++ray) {
            const bool cull = ray % 4 == 3;
            p.context.SetCullBackface(cull);
            const vec3<double> target = k.target(ray);
            const double side = ray % 5 == 0 ? -1 : 1; // some from below
            const vec3<double> o(target.x + 2 * u(rng), target.y + 2 * u(rng),
                                 target.z + side * (1 + 3 * std::fabs(u(rng))));
            const vec3<double> d(target.x - o.x, target.y - o.y, target.z - o.z);
            p.list.Clear();
            p.stage->SetSelectionRegion(AutoPtr<Devices::RayRegion>(new Devices::RayRegion(o, d)));
            ASSERT_TRUE(p.stage->Run());
            const std::string at = path + k.what + ", ray " + std::to_string(ray);
            int expected = 0;
            for (std::size_t m = 0; m < nodes.size(); ++m) {
                const std::vector<float>& xyz = k.meshes[m];
                const Expected e = bruteNearest(xyz, Objects::ADevMatrix(), o, d, cull);
                const Devices::IIntersection* got = nullptr;
                for (int h = 0; h < p.list.Count(); ++h)
                    if (p.list.At(h)->Node() == nodes[m].get())
                        got = p.list.At(h);
                if (e.face < 0) {
                    EXPECT_EQ(got, nullptr) << at << ", mesh " << m;
                    continue;
                }
                ++expected;
                ASSERT_NE(got, nullptr) << at << ", mesh " << m;
                EXPECT_EQ(got->Face(), e.face) << at << ", mesh " << m;
                EXPECT_EQ(got->Depth(), e.t) << at << ", mesh " << m;
                int met = 0;
                for (std::size_t f = 0; f < xyz.size() / 9; ++f) {
                    double t, uu, vv;
                    met += TriangleBVH::IntersectTriangle(o, d, toWorld(Objects::ADevMatrix(), &xyz[9 * f]),
                                                          toWorld(Objects::ADevMatrix(), &xyz[9 * f + 3]),
                                                          toWorld(Objects::ADevMatrix(), &xyz[9 * f + 6]), false, t,
                                                          uu, vv) &&
                           t == e.t;
                }
                shared += met > 1;
            }
            EXPECT_EQ(p.list.Count(), expected) << at;
            hits += expected > 0;
            shared += expected > 1;
        }
        EXPECT_GT(hits, 300) << path << k.what;
        EXPECT_GE(shared, k.leastShared) << path << k.what;
    }
}

// Meshes of groups placed as built, picked through the settled scene, give the hits of the walk
// over every node as the groups' flags change: a group not picked, a mesh picked while hidden,
// beside a mesh of its own placement (picked by the walk through the groups).
TEST(KvxPicking, GroupsPlacedAsBuiltPickAsTheWalkThroughTheSettledScene)
{
    Picker p, walk;
    walkEveryNode(walk, p);
    const SettleAtOnce settle;
    std::mt19937 rng(23);
    AutoPtr<GroupNode> outer(new GroupNode), inner(new GroupNode);
    outer->AddChild(inner);
    p.world->Add(outer);
    std::vector<AutoPtr<GeometryNode>> meshes;
    for (int n = 0; n < 8; ++n) {
        meshes.emplace_back(soupNode(randomTriangles(rng, 40)));
        if (n == 5)
            meshes.back()->WorldMatrix(new Objects::SharedMatrix(Objects::ADevMatrix::Translation(vec3<float>(0.5f, 0, 0))));
        ASSERT_NE(meshes.back()->PickTriangles(), nullptr);
        (n % 2 ? *inner : *outer).AddChild(meshes.back());
    }
    const std::uint64_t started = SettledScene::Started();
    ASSERT_TRUE(p.pick(new Devices::PointRegion(p.width / 2, p.height / 2)));
    SettledScene::WaitAll();
    ASSERT_EQ(SettledScene::Started(), started + 1);

    auto check = [&](const std::string& what) {
        int hits = 0;
        for (const bool cull : {false, true}) {
            for (Picker* q : {&p, &walk}) {
                q->context.SetCullBackface(cull);
                q->context.SetSelectionLevel(Devices::SL_Face);
            }
            for (float y = 2.5f; y < p.height; y += 5)
                for (float x = 2.5f; x < p.width; x += 5) {
                    const std::string at = what + (cull ? ", culled" : "") + ", pixel " + std::to_string(x) + " " +
                                           std::to_string(y);
                    for (Picker* q : {&p, &walk})
                        q->pick(new Devices::PointRegion(x, y, 1.0f));
                    EXPECT_TRUE(HitsOfTheWalk(p, walk, viewRay(vec3<float>(0, 0, 5), vec3<float>(0, 0, 0), false))) << at;
                    hits += p.list.Count();
                }
        }
        return hits;
    };
    const int placed = check("placed");
    EXPECT_GT(placed, 500);
    inner->SetFlag(NF_Unpickable, true);
    EXPECT_LT(check("a group not picked"), placed);
    inner->SetFlag(NF_Unpickable, false);
    meshes[1]->SetFlag(NF_Hidden | NF_PickHidden, true);
    inner->SetFlag(NF_PickHidden, true);
    EXPECT_GT(check("a mesh picked while hidden"), 500);
    outer->SetFlag(NF_Unpickable, true);
    EXPECT_EQ(check("no group picked"), 0);
}

namespace {

// A committed sheet of the kernels' triangles, 64 x 64 quads (null where they fail).
RTCGeometry kernelsSheet(RTCDevice device)
{
    const unsigned side = 64;
    RTCGeometry sheet = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    auto* xyz = static_cast<float*>(rtcSetNewGeometryBuffer(sheet, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                            3 * sizeof(float), std::size_t(side + 1) * (side + 1)));
    auto* corners = static_cast<unsigned*>(rtcSetNewGeometryBuffer(sheet, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                                                   3 * sizeof(unsigned), std::size_t(2) * side * side));
    if (!xyz || !corners) {
        rtcReleaseGeometry(sheet);
        return nullptr;
    }
    for (unsigned y = 0; y <= side; ++y)
        for (unsigned x = 0; x <= side; ++x) {
            float* v = xyz + 3 * (std::size_t(y) * (side + 1) + x);
            v[0] = float(x);
            v[1] = float(y);
            v[2] = float((x * 7 + y * 13) % 5);
        }
    for (unsigned y = 0; y < side; ++y)
        for (unsigned x = 0; x < side; ++x) {
            const unsigned a = y * (side + 1) + x;
            unsigned* t = corners + 6 * (std::size_t(y) * side + x);
            const unsigned quad[6] = {a, a + 1, a + side + 1, a + 1, a + side + 2, a + side + 1};
            std::copy(quad, quad + 6, t);
        }
    rtcCommitGeometry(sheet);
    return sheet;
}

} // namespace

// Under a run of edits one build at a time is in flight: a world asking while another builds
// is told to ask again later, and builds once that one is done.
TEST(KvxPicking, OneSettledSceneBuildsAtATime)
{
    RTCDevice device = KernelsDevice();
    ASSERT_NE(device, nullptr);
    SettledScene::WaitAll();
    // The first build is held until the second world has asked.
    RTCGeometry sheet = kernelsSheet(device);
    ASSERT_NE(sheet, nullptr);
    const std::uint64_t before = SettledScene::Started();
    SettledScene::HoldBuilds(true);
    const std::shared_ptr<SettledScene> first = SettledScene::Start(0x5e771ed01, {sheet});
    const std::shared_ptr<SettledScene> second = SettledScene::Start(0x5e771ed02, {sheet});
    const bool firstWasBuilding = first && first->Scene() == nullptr;
    SettledScene::HoldBuilds(false);
    SettledScene::WaitAll();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(firstWasBuilding);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(SettledScene::Started(), before + 1);
    EXPECT_NE(first->Scene(), nullptr);
    const std::shared_ptr<SettledScene> later = SettledScene::Start(0x5e771ed02, {sheet});
    ASSERT_NE(later, nullptr);
    SettledScene::WaitAll();
    EXPECT_NE(later->Scene(), nullptr);
    rtcReleaseGeometry(sheet);
}

// A stage picks through the settled scene it holds until the registry lets that scene go (two
// other worlds' scenes built since): its next pick lets go too and asks for a new one, whose
// picks are still those of the walk.
TEST(KvxPicking, AStageLetsGoOfTheSettledSceneTheRegistryLetsGo)
{
    RTCDevice device = KernelsDevice();
    ASSERT_NE(device, nullptr);
    SettledScene::WaitAll();
    Picker p, walk;
    walkEveryNode(walk, p);
    const SettleAtOnce settle;
    std::mt19937 rng(31);
    AutoPtr<GeometryNode> mesh(soupNode(randomTriangles(rng, 60)));
    ASSERT_NE(mesh->PickTriangles(), nullptr);
    p.world->Add(mesh);
    auto pickAll = [&](const std::string& what) {
        int hits = 0;
        for (float y = 2.5f; y < p.height; y += 5)
            for (float x = 2.5f; x < p.width; x += 5) {
                for (Picker* q : {&p, &walk})
                    q->pick(new Devices::PointRegion(x, y, 1.0f));
                EXPECT_TRUE(HitsOfTheWalk(p, walk, viewRay(vec3<float>(0, 0, 5), vec3<float>(0, 0, 0), false)))
                    << what << ", pixel " << x << " " << y;
                hits += p.list.Count();
            }
        return hits;
    };
    const std::uint64_t before = SettledScene::Started();
    p.pick(new Devices::PointRegion(p.width / 2, p.height / 2));
    SettledScene::WaitAll();
    ASSERT_EQ(SettledScene::Started(), before + 1);
    EXPECT_GT(pickAll("held"), 100);
    EXPECT_EQ(SettledScene::Started(), before + 1);

    RTCGeometry sheet = kernelsSheet(device);
    ASSERT_NE(sheet, nullptr);
    for (const std::uint64_t key : {0x1e7900001ull, 0x1e7900002ull}) {
        ASSERT_NE(SettledScene::Start(key, {sheet}), nullptr);
        SettledScene::WaitAll();
    }
    rtcReleaseGeometry(sheet);
    ASSERT_EQ(SettledScene::Started(), before + 3);
    p.pick(new Devices::PointRegion(p.width / 2, p.height / 2));
    EXPECT_EQ(SettledScene::Started(), before + 4);
    SettledScene::WaitAll();
    EXPECT_GT(pickAll("held anew"), 100);
    EXPECT_EQ(SettledScene::Started(), before + 4);
}

#endif // MW_TEST_AIDS

// Rays through the corners and edges that triangles share, inside a sheet: the kernels' rounded
// ray may meet the triangle beside the one the exact ray meets, and at a corner or an edge the
// lower face of those met at the same distance is the one picked.
TEST(KvxPicking, RaysThroughSharedCornersAndEdgesMeetTheNearestFace)
{
    const int n = 8;
    std::vector<float> xyz; // quarter-unit squares, their diagonals alternating
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const float x0 = i / 4.0f, y0 = j / 4.0f, x1 = (i + 1) / 4.0f, y1 = (j + 1) / 4.0f;
            if ((i + j) % 2)
                xyz.insert(xyz.end(), {x0, y0, 0, x1, y0, 0, x1, y1, 0, x0, y0, 0, x1, y1, 0, x0, y1, 0});
            else
                xyz.insert(xyz.end(), {x0, y0, 0, x1, y0, 0, x0, y1, 0, x1, y0, 0, x1, y1, 0, x0, y1, 0});
        }
    std::vector<std::uint32_t> idx(xyz.size() / 3);
    for (std::uint32_t i = 0; i < idx.size(); ++i)
        idx[i] = i;
    Picker p;
    p.context.SetSelectionLevel(Devices::SL_Face);
    AutoPtr<Devices::SimpleMesh> mesh(makeMesh(xyz, idx));
    AutoPtr<GeometryNode> node(geometryNode(mesh));
    p.world->Add(node);
    TriangleBVH bvh;
    ASSERT_TRUE(bvh.Build(xyz.data(), std::uint32_t(xyz.size() / 3), 3, idx.data(), std::uint32_t(idx.size())));

    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    int ties = 0, missed = 0;
    for (int ray = 0; ray < 1500; ++ray) {
        // An inner corner, a point of an inner edge, or a point of a diagonal.
        const int i = 1 + int(rng() % (n - 1)), j = 1 + int(rng() % (n - 1));
        const double step = (1 + rng() % 7) / 32.0; // inside the square's side
        vec3<double> target(i / 4.0, j / 4.0, 0);
        switch (ray % 4) {
        case 1: target.x += step; break;
        case 2: target.y += step; break;
        case 3: target.x += step; target.y += ((i + j) % 2 ? step : 0.25 - step); break;
        default: break;
        }
        const double side = ray % 5 == 0 ? -1 : 1; // some from below
        const vec3<double> o(target.x + 2 * u(rng), target.y + 2 * u(rng), side * (1 + 3 * std::fabs(u(rng))));
        const vec3<double> d(target.x - o.x, target.y - o.y, target.z - o.z);
        // (The exact test may miss both sides of an edge, rarely: then nothing is met.)
        const Expected e = bruteNearest(xyz, Objects::ADevMatrix(), o, d, false);
        int met = 0;
        for (std::size_t f = 0; f < xyz.size() / 9; ++f) {
            double t, uu, vv;
            met += TriangleBVH::IntersectTriangle(o, d, toWorld(Objects::ADevMatrix(), &xyz[9 * f]),
                                                  toWorld(Objects::ADevMatrix(), &xyz[9 * f + 3]),
                                                  toWorld(Objects::ADevMatrix(), &xyz[9 * f + 6]), false, t, uu, vv) &&
                   t == e.t;
        }
        ties += met > 1;
        missed += e.face < 0;

        TriangleBVH::Hit h;
        ASSERT_EQ(bvh.Nearest(o, d, 0, INFINITY, false, h), e.face >= 0) << "ray " << ray;
        if (e.face >= 0) {
            EXPECT_EQ(h.face, e.face) << "ray " << ray;
            EXPECT_EQ(h.t, e.t) << "ray " << ray;
        }

        // The stage's nearest hit, and the first of all its hits.
        for (const int output : {int(Devices::SO_None), int(Devices::SO_AllHits)}) {
            p.context.SetSelectionOutput(output);
            AutoPtr<Devices::RayRegion> region(new Devices::RayRegion(o, d));
            p.list.Clear();
            p.stage->SetSelectionRegion(region);
            ASSERT_TRUE(p.stage->Run());
            ASSERT_EQ(p.list.Count(), output == Devices::SO_None ? int(e.face >= 0) : met) << "ray " << ray;
            if (e.face < 0)
                continue;
            EXPECT_EQ(p.list.At(0)->Face(), e.face) << "ray " << ray << " output " << output;
            EXPECT_EQ(p.list.At(0)->Depth(), e.t) << "ray " << ray << " output " << output;
        }
    }
    EXPECT_GT(ties, 500); // most rays meet two triangles or more at their corner or edge
    EXPECT_LT(missed, 50);
}

// A receiver is told ahead of the face it then takes, once the kernels meet the mesh.
TEST(KvxPicking, AReceiverIsToldAheadOfTheFaceItTakes)
{
    struct Told : Taken {
        std::vector<std::pair<const ARenderNode*, int>> told;
        void Expect(ARenderNode* node, int face) override { told.emplace_back(node, face); }
    };
    Picker p;
    AutoPtr<GeometryNode> grid(geometryNode(makeGrid(8)));
    p.world->Add(grid);
    p.context.SetSelectionLevel(Devices::SL_Face);
    // Straight down onto (4.3, 4.6): inside face 73, of the quad at (4, 4), away from its edges.
    p.camera->LookAt(vec3<float>(4.3f, 4.6f, 12), vec3<float>(4.3f, 4.6f, 0), vec3<float>(0, 1, 0));
    std::size_t told = 0;
    // The first run learns the grid's triangles; the next meet them through the kernels.
    for (int run = 0; run < 3; ++run) {
        AutoPtr<Devices::PointRegion> centre(new Devices::PointRegion(p.width / 2, p.height / 2, 1.0f));
        centre->SetViewportSize(p.width, p.height, 1 / p.width, 1 / p.height);
        Told r;
        ASSERT_TRUE(p.stage->RunWith(centre, r));
        ASSERT_EQ(r.hits.size(), 1u) << "run " << run;
        EXPECT_EQ(r.hits[0].node, grid.get());
        EXPECT_EQ(r.hits[0].face, 73);
        ASSERT_LE(r.told.size(), 1u) << "run " << run;
        for (const auto& t : r.told) {
            EXPECT_EQ(t.first, grid.get()) << "run " << run;
            EXPECT_EQ(t.second, 73) << "run " << run;
            ++told;
        }
    }
    EXPECT_GE(told, 2u) << "the kernels did not meet the grid";
}

TEST(KvxPicking, IntersectionListSortsStablyAndReleasesOnClear)
{
    AutoPtr<GeometryNode> node(new GeometryNode);
    const int held = node->RefCount();
    Devices::IIntersectionList list;
    // Short lists are sorted in place, long ones by merge; both keep equal depths in order.
    for (const int count : {0, 1, 2, 8, 9, 16, 17, 40}) {
        for (int i = 0; i < count; ++i) {
            const double depth = double((i * 7) % 5); // ties at every depth
            list.Append(list.NewIntersection(node, i, vec3<double>(), vec3<double>(), depth));
        }
        EXPECT_EQ(node->RefCount(), held + count);
        list.SortByDepth();
        ASSERT_EQ(list.Count(), count);
        for (int i = 1; i < count; ++i) {
            const auto a = list.At(i - 1), b = list.At(i);
            ASSERT_LE(a->Depth(), b->Depth()) << count << " " << i;
            if (a->Depth() == b->Depth())
                EXPECT_LT(a->Face(), b->Face()) << count << " " << i;
        }
        list.Clear();
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(node->RefCount(), held) << count;
    }
}

// A cleared list makes again only the intersections it made and alone held: one a caller keeps
// keeps its answer, every node is released on Clear, and the list's own go with the list.
TEST(KvxPicking, IntersectionListMakesAgainOnlyWhatItAloneHeld)
{
    AutoPtr<GeometryNode> first(new GeometryNode), second(new GeometryNode);
    const int heldFirst = first->RefCount(), heldSecond = second->RefCount();
    struct Case {
        int count;
        int kept; // the hit a caller holds over the Clear, -1 for none
    };
    for (const Case c : {Case{1, -1}, Case{1, 0}, Case{3, 1}, Case{8, 7}, Case{9, 4}, Case{20, -1}}) {
        auto list = std::make_unique<Devices::IIntersectionList>();
        std::set<const Devices::IIntersection*> made;
        for (int i = 0; i < c.count; ++i)
            made.insert(list->AppendNew(first, i, vec3<double>(i, 0, 0), vec3<double>(0, 0, 1), double(i)));
        AutoPtr<Devices::IIntersection> kept = c.kept >= 0 ? list->At(c.kept) : nullptr;
        list->Clear();
        EXPECT_EQ(first->RefCount(), heldFirst + (kept ? 1 : 0)) << c.count;
        int again = 0;
        for (int i = 0; i < c.count; ++i) {
            const Devices::IIntersection* hit = list->AppendNew(second, 100 + i, vec3<double>(), vec3<double>(), -i);
            ASSERT_NE(hit, kept.get());
            EXPECT_TRUE(hit->Node() == second.get() && hit->Face() == 100 + i && hit->Depth() == -i);
            again += int(made.count(hit));
        }
        // A short list makes no new one but for the kept one (a long one's are freed first).
        if (c.count <= 8)
            EXPECT_EQ(again, c.count - (kept ? 1 : 0));
        if (kept)
            EXPECT_TRUE(kept->Node() == first.get() && kept->Face() == c.kept && kept->Depth() == c.kept);
        EXPECT_EQ(second->RefCount(), heldSecond + c.count);
        kept = nullptr;
        list.reset();
        EXPECT_EQ(first->RefCount(), heldFirst) << c.count;
        EXPECT_EQ(second->RefCount(), heldSecond) << c.count;
    }
}

// A region lent for a run picks as one set on the stage, and the stage takes no reference to
// it and holds no region after the run, unless the run set one of its own.
TEST(KvxPicking, LentRegionsPickAsSetOnesAndAreNotKept)
{
    Picker p;
    AutoPtr<GeometryNode> cube(geometryNode(makeCube()));
    p.world->Add(cube);
    AutoPtr<Devices::PointRegion> region(new Devices::PointRegion(p.width / 2 + 10, p.height / 2 - 5));
    region->SetViewportSize(p.width, p.height, 1 / p.width, 1 / p.height);
    const int held = region->RefCount();
    p.list.Clear();
    p.stage->SetSelectionRegion(region);
    ASSERT_TRUE(p.stage->Run());
    p.stage->SetSelectionRegion(nullptr);
    ASSERT_EQ(p.list.Count(), 1);
    const int face = p.list.At(0)->Face();
    const double depth = p.list.At(0)->Depth();
    const double slack =
        depthSlack(p, p.list.At(0)->Normal(), viewRay(vec3<float>(0, 0, 5), vec3<float>(0, 0, 0), false)(p.list.At(0)->Point()));

    struct Seen {
        SelectionStage* stage;
        const Devices::ISelectionRegion* region = nullptr;
        int count = -1;
        Devices::ISelectionRegion* set = nullptr; // set on the stage by the callback
    } seen{p.stage.get()};
    Devices::SelectionCallbacks callbacks;
    callbacks.userData = &seen;
    callbacks.callback = [](const Devices::SelectionCBData& data) {
        auto& s = *static_cast<Seen*>(data.userData);
        s.region = s.stage->SelectionRegion();
        s.count = s.region ? s.region->RefCount() : -1;
        if (s.set)
            s.stage->SetSelectionRegion(s.set);
        return false;
    };
    p.context.SetSelectionCallBack(callbacks);
    Taken taken;
    EXPECT_FALSE(p.stage->RunWith(region, taken)) << "a callback is handed listed hits";
    EXPECT_EQ(seen.region, nullptr);
    EXPECT_EQ(p.stage->SelectionRegion(), nullptr);
    EXPECT_EQ(region->RefCount(), held);
    p.list.Clear();
    ASSERT_TRUE(p.stage->RunWith(region));
    EXPECT_EQ(seen.region, region.get());
    EXPECT_EQ(seen.count, held);
    ASSERT_EQ(p.list.Count(), 1);
    EXPECT_EQ(p.list.At(0)->Face(), face);
    EXPECT_NEAR(p.list.At(0)->Depth(), depth, slack);
    EXPECT_EQ(p.stage->SelectionRegion(), nullptr);
    EXPECT_EQ(region->RefCount(), held);

    AutoPtr<Devices::PointRegion> other(new Devices::PointRegion(0, 0));
    seen.set = other.get();
    p.list.Clear();
    ASSERT_TRUE(p.stage->RunWith(region));
    EXPECT_EQ(p.stage->SelectionRegion(), other.get());
    EXPECT_EQ(other->RefCount(), 2);
    EXPECT_EQ(region->RefCount(), held);
    p.stage->SetSelectionRegion(nullptr);
    EXPECT_EQ(other->RefCount(), 1);
}

// Meshes whose triangles were built before the first pick give the same picks as meshes whose
// triangles the picks build, whatever their flags and placement, before and after a change.
TEST(KvxPicking, MeshesBuiltBeforeTheFirstPickArePickedAsTheOthers)
{
    struct State {
        std::uint32_t flags;
        bool placed;
    };
    const State states[] = {
        {0, false},
        {0, true},
        {NF_Unpickable, false},
        {NF_Hidden, true},
        {NF_Hidden | NF_PickHidden, false},
        {NF_Locked, true},
    };
    constexpr int kNodes = 18;
    std::mt19937 rng(11);
    std::vector<std::vector<float>> shapes;
    for (int n = 0; n < kNodes; ++n)
        shapes.push_back(randomTriangles(rng, 60));
    const Objects::ADevMatrix placement(Objects::ADevMatrix::Multiply(Objects::ADevMatrix::Rotation(1, 0.4f),
                                                                     Objects::ADevMatrix::Translation(vec3<float>(0.3f, 0.2f, -0.5f))));
    struct Scene {
        Picker p;
        std::vector<AutoPtr<GeometryNode>> nodes;
    };
    Scene built, lazy;
    for (Scene* s : {&built, &lazy})
        for (int n = 0; n < kNodes; ++n) {
            std::vector<std::uint32_t> idx(shapes[n].size() / 3);
            for (std::uint32_t i = 0; i < idx.size(); ++i)
                idx[i] = i;
            AutoPtr<Devices::SimpleMesh> mesh(makeMesh(shapes[n], idx));
            AutoPtr<GeometryNode> node(geometryNode(mesh));
            const State& st = states[n % (sizeof states / sizeof states[0])];
            node->SetFlags(st.flags);
            if (st.placed)
                node->WorldMatrix(new Objects::SharedMatrix(placement));
            s->p.world->Add(node);
            s->nodes.push_back(node);
        }
    for (const auto& node : built.nodes)
        ASSERT_NE(node->PickTriangles(), nullptr);

    struct Hit {
        int node, face;
        double depth;
        vec3<double> normal;
    };
    // The same nodes and faces in the same order, their depths within the slack along d.
    auto same = [&](const std::vector<Hit>& a, const std::vector<Hit>& b, const vec3<double>& d) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i].node != b[i].node || a[i].face != b[i].face ||
                !(std::fabs(a[i].depth - b[i].depth) <= depthSlack(built.p, a[i].normal, d)))
                return false;
        return true;
    };
    auto hits = [&](Scene& s, const vec3<double>& o, const vec3<double>& d) {
        AutoPtr<Devices::RayRegion> region(new Devices::RayRegion(o, d));
        s.p.list.Clear();
        s.p.stage->SetSelectionRegion(region);
        EXPECT_TRUE(s.p.stage->Run());
        std::vector<Hit> out;
        for (int i = 0; i < s.p.list.Count(); ++i) {
            const auto hit = s.p.list.At(i);
            int n = 0;
            while (n < kNodes && s.nodes[n].get() != hit->Node())
                ++n;
            EXPECT_LT(n, kNodes);
            if (n == kNodes)
                continue;
            EXPECT_TRUE(s.nodes[n]->IsPickable()) << n;
            out.push_back({n, hit->Face(), hit->Depth(), hit->Normal()});
        }
        return out;
    };
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    auto compare = [&](const char* when) {
        int rays = 0;
        for (int ray = 0; ray < 150; ++ray) {
            const vec3<double> o(8 * u(rng), 8 * u(rng), 8 * u(rng));
            const vec3<double> d(-o.x + 3 * u(rng), -o.y + 3 * u(rng), -o.z + 3 * u(rng));
            const std::vector<Hit> a = hits(built, o, d), b = hits(lazy, o, d);
            EXPECT_TRUE(same(a, b, d)) << when << ", ray " << ray;
            rays += !a.empty();
        }
        EXPECT_GT(rays, 50) << when;
    };
    compare("first picks");
    // Flags turned over and one mesh's vertices moved in both scenes.
    for (Scene* s : {&built, &lazy}) {
        for (int n = 0; n < kNodes; n += 2)
            s->nodes[n]->SetFlag(NF_Unpickable, !s->nodes[n]->HasFlag(NF_Unpickable));
        Devices::AVertexBuffer* vb = s->nodes[1]->RenderGeometry()->VertexBuffer();
        float* v = vb->Map(Devices::AVertexBuffer::MapReadWrite);
        ASSERT_NE(v, nullptr);
        for (std::uint32_t i = 0; i < vb->VertexCount(); ++i)
            v[i * vb->Stride() + 1] += 0.75f;
        vb->Unmap();
    }
    compare("after the changes");
}

// A batch of rays answers each ray with the first hit of a run for that ray alone: the nearest
// over the nodes of the walk (members, a group's children placed by both matrices, never the
// unpickable node), with or without culling, and on equal distances the node walked first (a
// member's copy at the same place). Refused where a run would do more than pick triangles.
TEST(KvxPicking, BatchedRaysGiveTheFirstHitOfTheirOwnRuns)
{
    Picker p;
    p.context.SetSelectionLevel(Devices::SL_Face);
    p.context.SetSelectionHint(Devices::SH_SortByDepth);
    std::mt19937 rng(11);
    std::vector<float> first;
    auto node = [&](const std::vector<float>& xyz) {
        std::vector<std::uint32_t> idx(xyz.size() / 3);
        for (std::uint32_t i = 0; i < idx.size(); ++i)
            idx[i] = i;
        AutoPtr<Devices::SimpleMesh> mesh(makeMesh(xyz, idx));
        return AutoPtr<GeometryNode>(geometryNode(mesh));
    };
    auto placed = [](ARenderNode* n, const Objects::ADevMatrix& m) { n->WorldMatrix(new Objects::SharedMatrix(m)); };
    std::vector<AutoPtr<ARenderNode>> keep;
    for (int n = 0; n < 4; ++n) {
        const std::vector<float> xyz = randomTriangles(rng, 120);
        if (n == 0)
            first = xyz;
        AutoPtr<GeometryNode> g = node(xyz);
        if (n == 2)
            placed(g, Objects::ADevMatrix(Objects::ADevMatrix::Multiply(
                          Objects::ADevMatrix::Rotation(1, 0.6f), Objects::ADevMatrix::Translation(vec3<float>(0.5f, 0, -1)))));
        p.world->Add(g);
        keep.emplace_back(g.get());
    }
    AutoPtr<GroupNode> group(new GroupNode);
    placed(group, Objects::ADevMatrix::Translation(vec3<float>(-0.5f, 0.25f, 0.5f)));
    for (int n = 0; n < 2; ++n) {
        AutoPtr<GeometryNode> g = node(randomTriangles(rng, 120));
        if (n == 1)
            placed(g, Objects::ADevMatrix::Scale(vec3<float>(1.2f, 0.8f, 1.0f)));
        group->AddChild(g);
        keep.emplace_back(g.get());
    }
    p.world->Add(group);
    AutoPtr<GeometryNode> hidden = node(randomTriangles(rng, 120)), copy = node(first);
    hidden->SetFlag(NF_Unpickable, true);
    p.world->Add(hidden);
    p.world->Add(copy);

    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<SelectionStage::PickRay> rays;
    for (int r = 0; r < 600; ++r) {
        const vec3<double> o(8 * u(rng), 8 * u(rng), 8 * u(rng));
        rays.push_back({o, vec3<double>(-o.x + 3 * u(rng), -o.y + 3 * u(rng), -o.z + 3 * u(rng))});
    }
    for (const bool cull : {false, true}) {
        p.context.SetCullBackface(cull);
        std::vector<SelectionStage::RayHit> batch(rays.size());
        std::vector<int> told(rays.size(), 0);
        ASSERT_TRUE(p.stage->NearestAlongRays(
            rays.size(), [&](std::size_t i) { return rays[i]; },
            [&](std::size_t i, const SelectionStage::RayHit& h) {
                batch[i] = h;
                ++told[i];
            }));
        int hits = 0, ofFirst = 0, nested = 0;
        for (std::size_t i = 0; i < rays.size(); ++i) {
            ASSERT_EQ(told[i], 1);
            ASSERT_TRUE(batch[i].answered);
            AutoPtr<Devices::RayRegion> region(new Devices::RayRegion(rays[i].origin, rays[i].direction));
            p.list.Clear();
            p.stage->SetSelectionRegion(region);
            ASSERT_TRUE(p.stage->Run());
            const AutoPtr<Devices::IIntersection> run = p.list.At(0);
            if (!run) {
                EXPECT_EQ(batch[i].node, nullptr) << "ray " << i;
                continue;
            }
            ++hits;
            EXPECT_EQ(batch[i].node, run->Node()) << "ray " << i << (cull ? " culled" : "");
            EXPECT_EQ(batch[i].face, run->Face()) << "ray " << i;
            EXPECT_NEAR(batch[i].t, run->Depth(), depthSlack(p, run->Normal(), rays[i].direction)) << "ray " << i;
            EXPECT_NE(batch[i].node, hidden.get());
            EXPECT_NE(batch[i].node, copy.get()) << "the member walked first keeps an equal hit";
            ofFirst += batch[i].node == keep[0].get();
            nested += batch[i].node == keep[4].get() || batch[i].node == keep[5].get();
        }
        EXPECT_GT(hits, 200);
        EXPECT_GT(ofFirst, 10);
        EXPECT_GT(nested, 10);
    }

    // Every hit, whole nodes, the first hit only, another agent: a run does more than the batch.
    const std::function<void(Devices::SelectionContext&)> refusals[] = {
        [](Devices::SelectionContext& c) { c.SetSelectionOutput(Devices::SO_AllHits); },
        [](Devices::SelectionContext& c) { c.SetSelectionLevel(Devices::SL_Node); },
        [](Devices::SelectionContext& c) { c.SetStopAtFirstHit(true); },
    };
    for (const auto& refuse : refusals) {
        Devices::SelectionContext saved = p.context;
        refuse(p.context);
        int told = 0;
        EXPECT_FALSE(p.stage->NearestAlongRays(
            rays.size(), [&](std::size_t i) { return rays[i]; },
            [&](std::size_t, const SelectionStage::RayHit&) { ++told; }));
        EXPECT_EQ(told, 0);
        p.context = saved;
    }
    struct Other : AAgent {
        Objects::ARefCounted* Clone() const override { return new Other; }
        int Visit(Devices::ADrawContext&, TraversalState*, Objects::IWorldIterator**) override { return AR_Continue; }
    };
    p.stage->InsertAgent(Objects::Intern(L"Other"), new Other, Objects::Intern(L"EntityAgent"));
    EXPECT_FALSE(p.stage->NearestAlongRays(
        rays.size(), [&](std::size_t i) { return rays[i]; }, [](std::size_t, const SelectionStage::RayHit&) {}));
}

// Over a mesh large enough for its faces to be tested in parallel, an area pick gives the hits
// of the face-by-face walk (which a callback keeps to), in the same order: rectangles, a disc, a
// lasso, a ball, a region partly off the mesh, with and without culling.
TEST(KvxPicking, LargeMeshesAreaPicksKeepTheWalksHitsAndOrder)
{
    Picker p;
    p.width = p.height = 100;
    p.camera->LookAt(vec3<float>(60, 50, 80), vec3<float>(50, 50, 0), vec3<float>(0, 1, 0));
    p.camera->Perspective(1.0f, 1.0f, 0.1f, 500);
    AutoPtr<GeometryNode> grid(geometryNode(makeGrid(100))); // 20,000 faces
    grid->WorldMatrix(new Objects::SharedMatrix(Objects::ADevMatrix::Rotation(0, 0.3f)));
    p.world->Add(grid);
    p.context.SetSelectionLevel(Devices::SL_Face);
    p.context.SetSelectionHint(Devices::SH_None);
    struct Counted {
        static bool count(const Devices::SelectionCBData& data)
        {
            ++*static_cast<int*>(data.userData);
            return false; // never satisfied: the walk goes on
        }
    };
    struct Hit {
        const ARenderNode* node;
        int face;
        double depth, x, y, z;
        bool operator==(const Hit& o) const
        {
            return node == o.node && face == o.face && depth == o.depth && x == o.x && y == o.y && z == o.z;
        }
    };
    auto run = [&](Devices::ISelectionRegion* region, bool walk) {
        int told = 0;
        Devices::SelectionCallbacks callbacks;
        if (walk) {
            callbacks.callback = &Counted::count;
            callbacks.userData = &told;
        }
        p.context.SetSelectionCallBack(callbacks);
        if (auto* r2 = Objects::InterfaceCast<Devices::ISelectionRegion2D>(region))
            r2->SetViewportSize(p.width, p.height, 1 / p.width, 1 / p.height);
        p.list.Clear();
        p.stage->SetSelectionRegion(region);
        EXPECT_TRUE(p.stage->Run());
        std::vector<Hit> hits;
        for (int i = 0; i < p.list.Count(); ++i) {
            const AutoPtr<Devices::IIntersection> h = p.list.At(i);
            hits.push_back({h->Node(), h->Face(), h->Depth(), h->Point().x, h->Point().y, h->Point().z});
        }
        if (walk)
            EXPECT_EQ(told, int(hits.size()));
        p.context.SetSelectionCallBack(Devices::SelectionCallbacks());
        return hits;
    };
    const struct {
        const char* name;
        AutoPtr<Devices::ISelectionRegion> region;
    } cases[] = {
        {"rectangle", new Devices::RectangleRegion(20.5f, 30.5f, 70.5f, 60.5f)},
        {"rectangle partly off the mesh", new Devices::RectangleRegion(-40, -40, 30.5f, 25.5f)},
        {"disc", new Devices::CircleRegion(50, 50, 20)},
        {"lasso", new Devices::PolygonRegion({vec3<float>(10, 10, 0), vec3<float>(90, 20, 0), vec3<float>(40, 85, 0)})},
        {"ball", new Devices::SphereRegion(vec3<float>(40, 45, 5), 12)},
    };
    for (const auto& c : cases)
        for (const bool cull : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (cull ? ", culled" : ""));
            p.context.SetCullBackface(cull);
            const std::vector<Hit> parallel = run(c.region, false), walked = run(c.region, true);
            EXPECT_GT(parallel.size(), 50u);
            EXPECT_LT(parallel.size(), 20000u);
            EXPECT_TRUE(parallel == walked) << parallel.size() << " hits against " << walked.size();
        }
}
