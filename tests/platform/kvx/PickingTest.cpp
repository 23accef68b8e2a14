// Picking through the selection stage: rays from pixels, area regions, agents.
#include "SceneFixtures.h"

#include "platform/kvx/graphics/GroupNode.h"
#include "platform/kvx/graphics/SelectionStage.h"

#include <gtest/gtest.h>

#include <cmath>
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
