// Drawing worlds on the recording null device: culling, levels of detail, order,
// billboards, primitive nodes and the box hook; the transform spaces of a context.
#include "SceneFixtures.h"

#include "platform/kvx/devices/DrawManager.h"
#include "platform/kvx/devices/Fragments.h"
#include "platform/kvx/devices/NullDevice.h"
#include "platform/kvx/graphics/Billboard.h"
#include "platform/kvx/graphics/GroupNode.h"
#include "platform/kvx/graphics/ObjectManager.h"
#include "platform/kvx/graphics/PrimitiveNode.h"
#include "platform/kvx/graphics/SceneRenderer.h"
#include "platform/kvx/graphics/SeamStitch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <chrono>
#include <cmath>
#include <thread>

using namespace KVX;
using namespace KVX::Graphics;
using namespace KvxTest;
using Devices::DeviceRecord;
using Objects::ADevMatrix;

namespace {

struct Scene : ::testing::Test {
    AutoPtr<Devices::AVirtualDevice> device{Devices::Sys::DefaultVirtualDevice("Null")};
    AutoPtr<Devices::ADrawContext> context{new Devices::ADrawContext(device)};
    AutoPtr<ARenderList> world{new ARenderList(nullptr, 1)};
    SceneRenderer renderer;

    void SetUp() override
    {
        ASSERT_TRUE(device);
        context->SetViewportSize(400, 300);
        context->SetViewMatrix(ADevMatrix::LookAtMatrix(vec3<float>(0, 0, 10), vec3<float>(0, 0, 0), vec3<float>(0, 1, 0)));
        context->SetProjectionMatrix(ADevMatrix::ComputeFOVProjection(0.8f, 4.0f / 3.0f, 0.1f, 1000.0f, true));
    }
    Devices::NullDevice* null() const { return static_cast<Devices::NullDevice*>(device.get()); }
    Devices::EffectInstance* solid(float opacity = 1.0f)
    {
        auto* e = static_cast<Devices::SolidEffectInstance*>(device->Effects().Acquire("Stock_Solid")->NewInstance());
        e->Opacity(opacity);
        return e;
    }
    GeometryNode* cube(const vec3<float>& at, float opacity = 1.0f)
    {
        GeometryNode* n = geometryNode(makeCube());
        n->WorldMatrix(new Objects::SharedMatrix(ADevMatrix::Translation(at)));
        AutoPtr<Devices::EffectInstance> e(solid(opacity));
        n->EffectInst(e);
        return n;
    }
    std::vector<DeviceRecord> draw()
    {
        null()->ClearRecords();
        renderer.Draw(device, *context, world);
        return null()->RecordsOf(DeviceRecord::Draw);
    }
};

} // namespace

TEST_F(Scene, VisibleNodesAreDrawnOnceAndTheRestCulled)
{
    AutoPtr<GeometryNode> front(cube(vec3<float>(0, 0, 0)));
    AutoPtr<GeometryNode> behind(cube(vec3<float>(0, 0, 20)));  // behind the eye
    AutoPtr<GeometryNode> aside(cube(vec3<float>(100, 0, 0)));  // out of the frustum
    AutoPtr<GeometryNode> hidden(cube(vec3<float>(1, 0, 0)));
    hidden->SetFlag(NF_Hidden, true);
    AutoPtr<GeometryNode> noEffect(geometryNode(makeCube()));
    AutoPtr<GroupNode> group(new GroupNode);
    group->WorldMatrix(new Objects::SharedMatrix(ADevMatrix::Translation(vec3<float>(0, 2, 0))));
    AutoPtr<GeometryNode> child(cube(vec3<float>(1, 0, 0)));
    group->AddChild(child);
    for (ARenderNode* n : {static_cast<ARenderNode*>(front.get()), static_cast<ARenderNode*>(behind.get()),
                           static_cast<ARenderNode*>(aside.get()), static_cast<ARenderNode*>(hidden.get()),
                           static_cast<ARenderNode*>(noEffect.get()), static_cast<ARenderNode*>(group.get())})
        world->Add(n);

    const auto draws = draw();
    ASSERT_EQ(draws.size(), 2u) << null()->Dump();
    EXPECT_EQ(draws[0].name, "Stock_Solid");
    EXPECT_EQ(draws[0].primitives, 12u);
    EXPECT_TRUE(draws[0].indexed);
    // The child carries its own matrix, then its group's.
    EXPECT_FLOAT_EQ(draws[1].world.m[12], 1.0f);
    EXPECT_FLOAT_EQ(draws[1].world.m[13], 2.0f);
}

TEST_F(Scene, LevelOfDetailFollowsTheSizeOnScreen)
{
    AutoPtr<Devices::LODMesh> lod(new Devices::LODMesh);
    AutoPtr<Devices::SimpleMesh> coarse(makeGrid(1)), fine(makeGrid(8));
    lod->AddLevel(coarse, 5);
    lod->AddLevel(fine, 15);
    EXPECT_FALSE(lod->AddLevel(fine, 16));
    EXPECT_FALSE(lod->AddLevel(nullptr, 7));
    AutoPtr<GeometryNode> node(new GeometryNode);
    node->LODGeometry(lod);
    AutoPtr<Devices::EffectInstance> e(solid());
    node->EffectInst(e);
    world->Add(node);
    renderer.LODStrategy().SetFullResolutionPixels(20000);

    struct Case {
        float distance;
        std::uint32_t triangles;
    } cases[] = {{2.0f, 128u}, {400.0f, 2u}};
    for (const Case& c : cases) {
        context->SetViewMatrix(
            ADevMatrix::LookAtMatrix(vec3<float>(0.5f, 0.5f, c.distance), vec3<float>(0.5f, 0.5f, 0), vec3<float>(0, 1, 0)));
        const auto draws = draw();
        ASSERT_EQ(draws.size(), 1u) << c.distance;
        EXPECT_EQ(draws[0].primitives, c.triangles) << c.distance;
    }
    // Forced to the best level, the far view draws the fine mesh.
    static_cast<ALODMapSchema*>(lod->Schema())->ForceBestLOD(true);
    const auto draws = draw();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].primitives, 128u);
    EXPECT_EQ(node->Geometry(3), fine.get());
}

TEST_F(Scene, OpaqueByPriorityThenTransparentBackToFront)
{
    AutoPtr<GeometryNode> nearGlass(cube(vec3<float>(-1, 0, 2), 0.5f));
    AutoPtr<GeometryNode> farGlass(cube(vec3<float>(1, 0, -5), 0.5f));
    AutoPtr<GeometryNode> late(cube(vec3<float>(0, 1, 0)));
    AutoPtr<GeometryNode> early(cube(vec3<float>(0, -1, 0)));
    late->SetPriority(5);
    early->SetPriority(-1);
    for (GeometryNode* n : {nearGlass.get(), late.get(), farGlass.get(), early.get()})
        world->Add(n);
    const auto draws = draw();
    ASSERT_EQ(draws.size(), 4u);
    const float order[4] = {-1, 1, -5, 2}; // y of the opaque ones, then z of the transparent ones
    EXPECT_FLOAT_EQ(draws[0].world.m[13], order[0]);
    EXPECT_FLOAT_EQ(draws[1].world.m[13], order[1]);
    EXPECT_FLOAT_EQ(draws[2].world.m[14], order[2]);
    EXPECT_FLOAT_EQ(draws[3].world.m[14], order[3]);
}

TEST_F(Scene, BillboardsFaceTheViewerAndKeepTheirPixelSize)
{
    AutoPtr<GeometryNode> label(cube(vec3<float>(0, 0, 0)));
    AutoPtr<Billboard> b(new Billboard);
    b->mode = 1;
    b->screenAligned = 1;
    b->factorX = b->factorY = -20.0f; // one unit is 20 pixels
    b->secondPosition = vec3<float>(2, 1, 0);
    label->AddVoidAttachment(Billboard::AttachmentKey(), b.get());
    label->SetFlag(NF_Billboard, true);
    world->Add(label);

    auto sizeOnScreen = [&](const mat4<float>& m) {
        const ADevMatrix vp(ADevMatrix::Multiply(context->ViewMatrix(), context->ProjectionMatrix()));
        const ADevMatrix full(ADevMatrix::Multiply(m, vp));
        vec3<float> a, c;
        EXPECT_TRUE(full.TransformPointProjective(vec3<float>(0, 0, 0), a));
        EXPECT_TRUE(full.TransformPointProjective(vec3<float>(0, 1, 0), c));
        return (c.y - a.y) * 0.5f * 300.0f; // NDC to pixels
    };
    for (float distance : {10.0f, 40.0f}) {
        context->SetViewMatrix(
            ADevMatrix::LookAtMatrix(vec3<float>(3, 4, distance), vec3<float>(2, 1, 0), vec3<float>(0, 1, 0)));
        const auto draws = draw();
        ASSERT_EQ(draws.size(), 1u);
        // Anchored at the second position, 20 pixels per unit at any distance.
        EXPECT_NEAR(draws[0].world.m[12], 2.0f, 1e-4);
        EXPECT_NEAR(draws[0].world.m[13], 1.0f, 1e-4);
        EXPECT_NEAR(sizeOnScreen(draws[0].world), 20.0f, 0.05f) << distance;
        // The node's z axis points back at the eye.
        const ADevMatrix w(draws[0].world);
        const vec3<float> z = w.TransformVector(vec3<float>(0, 0, 1));
        const vec3<float> toEye(1, 3, distance);
        const float cosine = (z.x * toEye.x + z.y * toEye.y + z.z * toEye.z) /
                             std::sqrt((z.x * z.x + z.y * z.y + z.z * z.z) * (toEye.x * toEye.x + toEye.y * toEye.y + toEye.z * toEye.z));
        EXPECT_NEAR(std::fabs(cosine), 1.0f, 1e-4);
    }
}

TEST_F(Scene, PrimitiveNodesDrawTheirStyledGeometry)
{
    AutoPtr<SphereNode<float>> sphere(new SphereNode<float>);
    AutoPtr<SurfaceStyle> style(new SurfaceStyle);
    AutoPtr<Devices::EffectInstance> e(solid());
    style->EffectInst(e);
    sphere->Style(style);
    AutoPtr<LineSegmentNode<float>> line(new LineSegmentNode<float>);
    AutoPtr<ScriptFragment> fragment(ScriptFragmentHelper::AcquireFragment(StyleGraphs::Symbolize()));
    AutoPtr<LineStroke> stroke(new LineStroke(2.0, PackColor(vec4<float>(1, 0, 0, 1))));
    AutoPtr<Devices::EffectInstance> lineEffect(device->Effects().Acquire("Stock_Line")->NewInstance());
    stroke->EffectInst(lineEffect);
    fragment->Stroke(stroke);
    fragment->EffectFromStroke(true);
    line->Style(fragment);
    world->Add(sphere);
    world->Add(line);

    auto draws = draw();
    ASSERT_EQ(draws.size(), 2u) << null()->Dump();
    EXPECT_EQ(draws[0].primitive, Devices::PT_TriangleList);
    EXPECT_GT(draws[0].primitives, 100u);
    EXPECT_EQ(draws[1].primitive, Devices::PT_LineList);
    EXPECT_EQ(draws[1].primitives, 1u);
    EXPECT_EQ(draws[1].name, "Stock_Line");

    // A changed model rebuilds the geometry; the same model keeps it.
    AutoPtr<Devices::SimpleMesh> before(sphere->StylizedGeometry());
    EXPECT_EQ(sphere->StylizedGeometry(), before.get());
    sphere->Model()->Radius(2.0f);
    EXPECT_NE(sphere->StylizedGeometry(), before.get());
    EXPECT_TRUE(sphere->ModelBox().Equals(Objects::SBox3(-2, -2, -2, 2, 2, 2)));

    // The pre-realisation hook sees every primitive node drawn.
    static int calls;
    calls = 0;
    APrimitiveNode::mPreRealizationCB = [](Devices::ADrawContext&, TraversalState&, Objects::IWorldIterator**,
                                           APrimitiveNode* n, Objects::APrimitiveContext*) {
        ++calls;
        n->AttributeLODs().InvalidateAllStylizedData(nullptr);
        return 0;
    };
    draws = draw();
    APrimitiveNode::mPreRealizationCB = nullptr;
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(draws.size(), 2u);
}

TEST_F(Scene, TheBoxHookPlacesNodesAndCanBeRestored)
{
    AutoPtr<GeometryNode> node(cube(vec3<float>(0, 0, 0)));
    world->Add(node);
    // A hook that doubles every node about the origin.
    ARenderNode::mRealizeBoxCB = [](Devices::ADrawContext& c, TraversalState& s, ARenderNode* n) -> std::uint8_t {
        const std::uint8_t code = ARenderNode::RealizeWorldBoxImp(c, s, n);
        s.SetWorldMatrix(new Objects::SharedMatrix(ADevMatrix::Multiply(s.Matrix(), ADevMatrix::Scale(vec3<float>(2, 2, 2)))));
        return code;
    };
    auto draws = draw();
    ARenderNode::mRealizeBoxCB = &ARenderNode::RealizeWorldBoxImp;
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_FLOAT_EQ(draws[0].world.m[0], 2.0f);
    draws = draw();
    EXPECT_FLOAT_EQ(draws[0].world.m[0], 1.0f);
}

TEST_F(Scene, TransformSpacesOfTheContext)
{
    using Utilities::TransformHelper;
    context->SetWorldMatrix(ADevMatrix::Translation(vec3<float>(1, 0, 0)));
    // The node point (-1, 0, 0) is the world origin, which the camera sees at the centre.
    const ADevMatrix toNdc = TransformHelper::GetTransform(*context, 1, 3);
    vec3<float> ndc;
    ASSERT_TRUE(toNdc.TransformPointProjective(vec3<float>(-1, 0, 0), ndc));
    EXPECT_NEAR(ndc.x, 0.0f, 1e-6);
    EXPECT_NEAR(ndc.y, 0.0f, 1e-6);
    const ADevMatrix toWindow = TransformHelper::GetTransform(*context, 3, 5);
    const vec3<float> corner = toWindow.TransformPoint(vec3<float>(-1, 1, -1));
    EXPECT_FLOAT_EQ(corner.x, 0.0f); // top left pixel corner
    EXPECT_FLOAT_EQ(corner.y, 0.0f);
    EXPECT_FLOAT_EQ(corner.z, 0.0f);
    const vec3<float> centre = toWindow.TransformPoint(vec3<float>(0, 0, 1));
    EXPECT_FLOAT_EQ(centre.x, 200.0f);
    EXPECT_FLOAT_EQ(centre.y, 150.0f);
    // Space 1 to 5 is 1 to 3 followed by 3 to 5 (division by w aside).
    const ADevMatrix direct = TransformHelper::GetTransform(*context, 1, 5);
    const ADevMatrix chained(ADevMatrix::Multiply(toNdc, toWindow));
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(direct.m[i], chained.m[i], 1e-5);
    // And back again.
    const ADevMatrix back = TransformHelper::GetTransform(*context, 5, 3);
    const vec3<float> again = back.TransformPoint(centre);
    EXPECT_NEAR(again.x, 0.0f, 1e-6);
    EXPECT_NEAR(again.z, 1.0f, 1e-6);
    EXPECT_TRUE(TransformHelper::GetTransform(*context, 1, 9).IsIdentity());

    float buffer[] = {1, 2, 3, 9, 4, 5, 6, 9};
    ASSERT_TRUE(TransformHelper::TransformBuffer(buffer, 2, 4, ADevMatrix::Translation(vec3<float>(1, 1, 1))));
    EXPECT_EQ(buffer[0], 2.0f);
    EXPECT_EQ(buffer[3], 9.0f); // the fourth float is not a position
    EXPECT_EQ(buffer[6], 7.0f);
    EXPECT_FALSE(TransformHelper::TransformBuffer(nullptr, 2, 4, ADevMatrix()));
}

TEST_F(Scene, RenderListsForThePassesAndTheSceneAgents)
{
    AutoPtr<Devices::LODMesh> lod(new Devices::LODMesh);
    AutoPtr<Devices::SimpleMesh> coarse(makeGrid(1)), fine(makeGrid(8));
    // The node's box is the fine grid's (8 x 8): 900 units away it covers about 4.5
    // pixels, for which the default strategy requests level 8.
    lod->AddLevel(coarse, 9);
    lod->AddLevel(fine, 15);
    AutoPtr<GeometryNode> node(new GeometryNode);
    node->LODGeometry(lod);
    AutoPtr<Devices::EffectInstance> e(solid());
    node->EffectInst(e);
    AutoPtr<GeometryNode> glass(cube(vec3<float>(0, 0, -3), 0.5f));
    world->Add(glass);
    world->Add(node);
    context->SetViewMatrix(ADevMatrix::LookAtMatrix(vec3<float>(0.5f, 0.5f, 2), vec3<float>(0.5f, 0.5f, 0), vec3<float>(0, 1, 0)));

    AutoPtr<Devices::RenderList> list(new Devices::RenderList);
    renderer.Fill(*context, world, *list);
    ASSERT_EQ(list->items.size(), 2u);
    EXPECT_EQ(list->items[0].node.get(), node.get()); // opaque first
    EXPECT_EQ(list->items[0].mesh.get(), fine.get());
    EXPECT_EQ(list->items[1].node.get(), glass.get());

    // Seen from far away, the scene's level agent picks the coarse mesh for the same item.
    AutoPtr<Devices::ARenderAgent> agent(Devices::AgentFactory::Create("LODAgent"));
    ASSERT_TRUE(agent);
    context->SetViewMatrix(ADevMatrix::LookAtMatrix(vec3<float>(0.5f, 0.5f, 900), vec3<float>(0.5f, 0.5f, 0), vec3<float>(0, 1, 0)));
    Devices::PassState pass;
    EXPECT_EQ(agent->Visit(*context, pass, list->items[0]), Devices::AR_Continue);
    EXPECT_EQ(list->items[0].mesh.get(), coarse.get());
    // Items of other objects pass unchanged.
    Devices::RenderItem foreign = list->items[1];
    EXPECT_EQ(agent->Visit(*context, pass, foreign), Devices::AR_Continue);
    EXPECT_EQ(foreign.mesh.get(), list->items[1].mesh.get());
    AutoPtr<Devices::ARenderAgent> box(Devices::AgentFactory::Create("RealizeBoxAgent"));
    EXPECT_TRUE(box);
}

namespace {

// A cube node that counts its destruction.
struct CountedNode : GeometryNode {
    explicit CountedNode(int& gone) : mGone(gone) {}
    ~CountedNode() override { ++mGone; }
    int& mGone;
};

} // namespace

TEST_F(Scene, CollectedItemsKeepTheirNodesWhenTheSceneDropsThem)
{
    // A billboard at the top and a cell of a group, both taken out of the scene (their last
    // references gone) after the list is filled and before its passes run, as a scene change
    // on another thread does while the canvas paints.
    int gone = 0;
    AutoPtr<Devices::EffectInstance> e(solid());
    AutoPtr<GeometryNode> label(new CountedNode(gone));
    label->RenderGeometry(AutoPtr<Devices::SimpleMesh>(makeCube()));
    label->EffectInst(e);
    AutoPtr<Billboard> b(new Billboard);
    b->mode = 1;
    b->screenAligned = 1;
    b->factorX = b->factorY = -20.0f;
    label->AddVoidAttachment(Billboard::AttachmentKey(), b.get());
    label->SetFlag(NF_Billboard, true);
    AutoPtr<Devices::LODMesh> lod(new Devices::LODMesh);
    lod->AddLevel(AutoPtr<Devices::SimpleMesh>(makeGrid(1)), 9);
    lod->AddLevel(AutoPtr<Devices::SimpleMesh>(makeGrid(8)), 15);
    AutoPtr<GeometryNode> cell(new CountedNode(gone));
    cell->LODGeometry(lod);
    cell->EffectInst(e);
    AutoPtr<GroupNode> group(new GroupNode);
    group->AddChild(cell);
    world->Add(label);
    world->Add(group);

    AutoPtr<Devices::RenderList> list(new Devices::RenderList);
    renderer.Fill(*context, world, *list);
    ASSERT_EQ(list->items.size(), 2u);
    std::vector<DrawItem> opaque, transparent;
    renderer.Collect(*context, world, opaque, transparent);
    ASSERT_EQ(opaque.size(), 2u);

    world->Remove(label);
    group->RemoveChild(cell);
    label = nullptr;
    cell = nullptr;
    lod = nullptr; // the billboard stays with its owner: the node holds it by address alone
    ASSERT_EQ(gone, 0) << "a collected item outlived its node";

    // The scene's agents still reach both nodes, and both items are drawn.
    AutoPtr<Devices::AgentChain> chain(new Devices::AgentChain);
    ASSERT_TRUE(chain->SetAgentList("DrawFilterAgent,RealizeBoxAgent,FrustumAgent,LODAgent,DrawAgent"));
    Devices::PassState pass;
    null()->ClearRecords();
    EXPECT_EQ(chain->Render(*context, *list, pass), 2);
    for (const DrawItem& item : opaque)
        EXPECT_TRUE(device->Draw(context.get(), item.mesh, item.effect, item.world, item.clipPlanes));
    EXPECT_EQ(null()->RecordsOf(DeviceRecord::Draw).size(), 4u);

    // The nodes go with the last item that stands for them.
    list = nullptr;
    EXPECT_EQ(gone, 0);
    opaque.clear();
    EXPECT_EQ(gone, 2);
}

TEST_F(Scene, PassesRunWhileAnotherThreadReplacesTheCellsOfAGroup)
{
    AutoPtr<Devices::EffectInstance> e(solid());
    AutoPtr<GroupNode> group(new GroupNode);
    world->Add(group);
    auto newCell = [&](int i) {
        AutoPtr<GeometryNode> n(geometryNode(makeCube()));
        n->WorldMatrix(new Objects::SharedMatrix(ADevMatrix::Translation(vec3<float>(float(i % 3) - 1.0f, 0, 0))));
        n->EffectInst(e);
        return n;
    };
    for (int i = 0; i < 8; ++i)
        group->AddChild(newCell(i));
    std::atomic<bool> stop{false};
    std::atomic<int> replaced{0};
    std::thread editor([&] {
        for (int i = 0; !stop.load(); ++i) {
            const std::vector<RenderNodePtr> cells = group->Children();
            if (!cells.empty())
                group->RemoveChild(cells.front().get());
            group->AddChild(newCell(i));
            ++replaced;
        }
    });
    AutoPtr<Devices::AgentChain> chain(new Devices::AgentChain);
    ASSERT_TRUE(chain->SetAgentList("DrawFilterAgent,RealizeBoxAgent,FrustumAgent,LODAgent,DrawAgent"));
    int passes = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    while (std::chrono::steady_clock::now() < until || replaced.load() < 100) {
        AutoPtr<Devices::RenderList> list(new Devices::RenderList);
        renderer.Fill(*context, world, *list);
        Devices::PassState pass;
        null()->ClearRecords();
        const int drawn = chain->Render(*context, *list, pass);
        EXPECT_EQ(drawn, int(list->items.size()));
        ++passes;
    }
    stop = true;
    editor.join();
    EXPECT_GT(passes, 0);
    EXPECT_EQ(group->Children().size(), 8u);
}

TEST_F(Scene, PacketsCarryGeometryEffectsModelsAndStyles)
{
    AutoPtr<GeometryNode> node(new GeometryNode);
    node->SetFlag(NF_GeometryPending, true);
    AutoPtr<Devices::SimpleMesh> first(makeCube()), second(makeGrid(2));
    AutoPtr<Devices::EffectInstance> e(solid());
    StandardObjectManager manager;
    auto packet = [&](void (*fill)(ItemChangePacket&, Devices::SimpleMesh*, Devices::EffectInstance*),
                      Devices::SimpleMesh* m) {
        AutoPtr<ItemChangePacket> p(static_cast<ItemChangePacket*>(node->NewChangePacket()));
        fill(*p, m, e);
        manager.AddChange(p);
    };
    packet([](ItemChangePacket& p, Devices::SimpleMesh* m, Devices::EffectInstance*) { p.NewGeometry(m); }, first);
    packet([](ItemChangePacket& p, Devices::SimpleMesh*, Devices::EffectInstance* fx) { p.NewEffectInstance(fx); }, nullptr);
    packet([](ItemChangePacket& p, Devices::SimpleMesh* m, Devices::EffectInstance*) { p.NewGeometry(m); }, second);
    EXPECT_EQ(manager.PendingCount(), 1);
    EXPECT_EQ(node->RenderGeometry(), nullptr); // nothing before the update
    manager.Update();
    EXPECT_EQ(node->RenderGeometry(), second.get()); // the newer geometry
    EXPECT_EQ(node->EffectInst(), e.get());
    EXPECT_FALSE(node->HasFlag(NF_GeometryPending));
    EXPECT_TRUE(node->ModelBox().Equals(Objects::SBox3(0, 0, 0, 2, 2, 0)));

    // A level-of-detail mesh through a packet replaces the plain mesh.
    AutoPtr<Devices::LODMesh> lod(new Devices::LODMesh);
    lod->AddLevel(first, 15);
    AutoPtr<ItemChangePacket> toLod(static_cast<ItemChangePacket*>(node->NewChangePacket()));
    toLod->NewGeometry(lod.get());
    EXPECT_TRUE(toLod->UpdateNode());
    EXPECT_EQ(node->RenderGeometry(), nullptr);
    EXPECT_EQ(node->Geometry(), first.get());

    // An item packet for a node that is no geometry node changes only the node-level fields.
    AutoPtr<GroupNode> group(new GroupNode);
    AutoPtr<ItemChangePacket> odd(new ItemChangePacket(group));
    odd->NewGeometry(first.get());
    EXPECT_FALSE(odd->UpdateNode());
    odd->Hide();
    EXPECT_TRUE(odd->UpdateNode());
    EXPECT_TRUE(group->IsHidden());

    // Primitive packets: model and style, merged.
    AutoPtr<SphereNode<float>> sphere(new SphereNode<float>);
    AutoPtr<Objects::Sphere<float>> big(new Objects::Sphere<float>(vec3<float>(), 5.0f));
    AutoPtr<SurfaceStyle> style(new SurfaceStyle);
    AutoPtr<PrimitiveChangePacket> m(static_cast<PrimitiveChangePacket*>(sphere->NewChangePacket()));
    AutoPtr<PrimitiveChangePacket> s(static_cast<PrimitiveChangePacket*>(sphere->NewChangePacket()));
    m->NewModel(big);
    s->NewStyle(style.get());
    s->NewEffectInstance(e);
    manager.AddChange(m);
    manager.AddChange(s);
    EXPECT_EQ(manager.PendingCount(), 1);
    EXPECT_EQ(m->Flags() & (CF_NewModel | CF_NewSurfaceStyle | CF_NewEffect),
              std::uint32_t(CF_NewModel | CF_NewSurfaceStyle | CF_NewEffect));
    manager.Update();
    EXPECT_EQ(sphere->Model(), big.get());
    EXPECT_EQ(sphere->Style(), style.get());
    EXPECT_EQ(sphere->DrawEffect(), e.get());
    EXPECT_TRUE(sphere->ModelBox().Equals(Objects::SBox3(-5, -5, -5, 5, 5, 5)));
}

namespace {

// The faces of the unit cube as cells of one closed surface, counter-clockwise seen from outside
// (clockwise when reversed); the -z face (the fourth cell) is a fan of four triangles about its
// centre, the others two triangles each.
std::vector<AutoPtr<Devices::SimpleMesh>> cubeFaces(bool reversed)
{
    std::vector<AutoPtr<Devices::SimpleMesh>> faces;
    for (int axis = 0; axis < 3; ++axis)
        for (int sign = -1; sign <= 1; sign += 2) {
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            std::vector<float> p;
            const float corners[5][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}, {0.0f, 0.0f}};
            for (const auto& c : corners) {
                float q[3];
                q[axis] = 0.5f * float(sign);
                q[u] = c[0];
                q[v] = c[1];
                p.insert(p.end(), {q[0], q[1], q[2]});
            }
            std::vector<std::array<std::uint32_t, 3>> triangles;
            if (axis == 2 && sign < 0)
                triangles = {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}};
            else
                triangles = {{0, 1, 2}, {0, 2, 3}};
            std::vector<std::uint32_t> idx;
            for (auto t : triangles) {
                if ((sign < 0) != reversed)
                    std::swap(t[1], t[2]);
                idx.insert(idx.end(), t.begin(), t.end());
            }
            faces.emplace_back(makeMesh(p, idx));
        }
    return faces;
}

} // namespace

TEST_F(Scene, CellsOfAClosedSurfaceFacingAwayAreLeftOutWhileAnythingCouldShowThem)
{
    for (const bool reversed : {false, true}) {
        std::vector<AutoPtr<Devices::SimpleMesh>> faces = cubeFaces(reversed);
        std::vector<AutoPtr<GeometryNode>> cells;
        std::vector<CellSeams> seams;
        for (const auto& face : faces)
            seams.push_back(MeasureSeams(*face));
        std::vector<SurfaceClosure::Member> members;
        std::vector<AutoPtr<Devices::LODMesh>> fullLevels;
        for (std::size_t i = 0; i < faces.size(); ++i) {
            AutoPtr<Devices::LODMesh> lod(new Devices::LODMesh);
            lod->AddLevel(faces[i], 15);
            fullLevels.push_back(lod);
            cells.emplace_back(new GeometryNode);
            cells.back()->LODGeometry(lod);
            AutoPtr<Devices::EffectInstance> e(solid());
            cells.back()->EffectInst(e);
            world->Add(cells.back());
            members.push_back({cells.back().get(), faces[i].get(), &seams[i]});
        }
        // Five faces leave a hole; a face twice is no surface either.
        std::vector<SurfaceClosure::Member> open(members.begin(), members.end() - 1);
        EXPECT_EQ(AutoPtr<SurfaceClosure>(SurfaceClosure::Close(open)).get(), nullptr);
        std::vector<SurfaceClosure::Member> twice = members;
        twice.push_back(members[0]);
        EXPECT_EQ(AutoPtr<SurfaceClosure>(SurfaceClosure::Close(twice)).get(), nullptr);
        AutoPtr<SurfaceClosure> closure(SurfaceClosure::Close(members));
        ASSERT_TRUE(closure) << reversed;
        EXPECT_EQ(closure->Orientation(), reversed ? -1 : 1);
        for (auto& cell : cells)
            cell->Closure(closure);

        // From +z only the -z face (the fan) faces wholly away: left out only where nothing
        // else could show it.
        const auto fans = [&] {
            int n = 0, drawn = 0;
            for (const DeviceRecord& r : draw()) {
                n += r.primitives == 4;
                ++drawn;
            }
            return std::make_pair(drawn, n);
        };
        const ADevMatrix outside = ADevMatrix::LookAtMatrix(vec3<float>(0, 0, 10), vec3<float>(0, 0, 0), vec3<float>(0, 1, 0));
        const ADevMatrix inside = ADevMatrix::LookAtMatrix(vec3<float>(0, 0, 0.3f), vec3<float>(0, 0, -1), vec3<float>(0, 1, 0));
        struct Case {
            const char* what;
            bool culls;
            std::function<void()> set, reset;
            int drawn, fans;
        } cases[] = {
            {"the pass does not allow it", false, [] {}, [] {}, 6, 1},
            {"seen from outside", true, [] {}, [] {}, 5, 0},
            {"a clip plane of the draw", true, [&] { context->SetClipPlane(0, Devices::Vec4(0, 1, 0, 0), true); },
             [&] { context->ClearClipPlanes(); }, 6, 1},
            {"an alpha test", true, [&] { context->SetAlphaTest(true); }, [&] { context->SetAlphaTest(false); }, 6, 1},
            {"the eye inside", true, [&] { context->SetViewMatrix(inside); }, [&] { context->SetViewMatrix(outside); }, 1, 1},
            {"a member hidden", true, [&] { cells[0]->SetFlag(NF_Hidden, true); },
             [&] { cells[0]->SetFlag(NF_Hidden, false); }, 5, 1},
            {"a member still streaming in", true,
             [&] {
                 AutoPtr<Devices::LODMesh> coarse(new Devices::LODMesh);
                 coarse->AddLevel(AutoPtr<Devices::SimpleMesh>(cubeFaces(reversed)[2]), 5);
                 cells[2]->LODGeometry(coarse);
             },
             [&] { cells[2]->LODGeometry(fullLevels[2]); }, 6, 1},
            {"a member's mesh replaced", true,
             [&] { cells[1]->LODGeometry()->AddLevel(AutoPtr<Devices::SimpleMesh>(cubeFaces(reversed)[1]), 15); },
             [] {}, 6, 1},
        };
        context->SetViewMatrix(outside);
        for (const Case& c : cases) {
            context->SetCullsHiddenCells(c.culls);
            c.set();
            EXPECT_EQ(fans(), std::make_pair(c.drawn, c.fans)) << c.what << (reversed ? ", reversed" : "");
            c.reset();
        }
        // A member edited, the closure holds no more even with the eye outside again.
        EXPECT_TRUE(closure->Broken());
        context->SetCullsHiddenCells(true);
        EXPECT_EQ(fans(), std::make_pair(6, 1));
        context->SetCullsHiddenCells(false);
        for (auto& cell : cells)
            world->Remove(cell);
    }
}

namespace {

// The unit square at z = 0, counter-clockwise from +z: its right edge runs from (1, 0) to (1, 1).
Devices::SimpleMesh* coarseCell() { return makeMesh({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 0, 2, 3}); }

// A cell right of it whose left border runs down the points given, from (1, 1) to (1, 0): each
// of its edges with a point at (2, 0.5).
Devices::SimpleMesh* cellAlong(const std::vector<std::array<float, 2>>& border)
{
    std::vector<float> xyz{2, 0.5f, 0};
    std::vector<std::uint32_t> indices;
    for (std::size_t i = 0; i < border.size(); ++i) {
        xyz.insert(xyz.end(), {border[i][0], border[i][1], 0});
        if (i > 0)
            indices.insert(indices.end(), {std::uint32_t(i), std::uint32_t(i + 1), 0});
    }
    return makeMesh(xyz, indices);
}

} // namespace

// A finer cell beside a coarser one is stitched over its own border vertices, facing as the
// surface does; cells that meet edge for edge, a hole reaching into the finer cell and a lone
// cell's open border are left alone.
TEST_F(Scene, SeamsBetweenLevelsAreFilledOverTheFinerCell)
{
    const std::vector<std::array<float, 2>> deep{{1, 1},          {1.12f, 0.9f}, {1.24f, 0.8f}, {1.36f, 0.7f},
                                                 {1.48f, 0.6f},   {1.6f, 0.5f},  {1.48f, 0.4f}, {1.36f, 0.3f},
                                                 {1.24f, 0.2f},   {1.12f, 0.1f}, {1, 0}};
    struct Case {
        const char* what;
        std::vector<std::array<float, 2>> border;
        std::size_t triangles;
    } cases[] = {
        {"a finer neighbour", {{1, 1}, {1.1f, 0.5f}, {1, 0}}, 1},
        {"two vertices finer", {{1, 1}, {1.05f, 0.75f}, {1.1f, 0.5f}, {1.05f, 0.25f}, {1, 0}}, 3},
        {"the same level", {{1, 1}, {1, 0}}, 0},
        {"a hole reaching into the finer cell", deep, 0},
    };
    AutoPtr<Devices::SimpleMesh> coarse(coarseCell());
    for (const Case& c : cases) {
        AutoPtr<Devices::SimpleMesh> fine(cellAlong(c.border));
        const auto fans = StitchSeams({coarse.get(), fine.get()});
        ASSERT_EQ(fans.size(), 2u);
        EXPECT_TRUE(fans[0].empty()) << c.what;
        ASSERT_EQ(fans[1].size(), 3 * c.triangles) << c.what;
        double area = 0.0;
        for (std::size_t t = 0; t < fans[1].size(); t += 3) {
            const float* v = fine->VertexBuffer()->Data();
            const float *a = v + 3 * fans[1][t], *b = v + 3 * fans[1][t + 1], *d = v + 3 * fans[1][t + 2];
            area += 0.5 * ((b[0] - a[0]) * (d[1] - a[1]) - (b[1] - a[1]) * (d[0] - a[0]));
        }
        // The slit between the coarse edge x = 1 and the finer border, counter-clockwise.
        double slit = 0.0;
        for (std::size_t i = 0; i + 1 < c.border.size(); ++i)
            slit += 0.5 * (c.border[i + 1][1] - c.border[i][1]) * (c.border[i + 1][0] + c.border[i][0] - 2.0);
        if (c.triangles)
            EXPECT_NEAR(area, -slit, 1e-6) << c.what;
    }
    AutoPtr<Devices::SimpleMesh> fine(cellAlong(cases[0].border));
    EXPECT_TRUE(StitchSeams({coarse.get()})[0].empty()) << "a lone cell";

    // Drawn as cells, the stitch is one more draw over the finer cell's vertices, made once.
    std::vector<AutoPtr<GeometryNode>> cells;
    for (Devices::SimpleMesh* mesh : {coarse.get(), fine.get()}) {
        AutoPtr<Devices::LODMesh> lod(new Devices::LODMesh);
        lod->AddLevel(mesh, 15);
        cells.emplace_back(new GeometryNode);
        cells.back()->LODGeometry(lod);
        AutoPtr<Devices::EffectInstance> e(solid());
        cells.back()->EffectInst(e);
        world->Add(cells.back());
    }
    std::vector<std::uint32_t> primitives;
    for (const DeviceRecord& r : draw())
        primitives.push_back(r.primitives);
    std::sort(primitives.begin(), primitives.end());
    EXPECT_EQ(primitives, (std::vector<std::uint32_t>{1, 2, 2}));
    const auto first = SeamStitches({coarse.get(), fine.get()});
    const auto again = SeamStitches({coarse.get(), fine.get()});
    ASSERT_TRUE(first[1]);
    EXPECT_FALSE(first[0]);
    EXPECT_EQ(first[1].get(), again[1].get());
    EXPECT_EQ(first[1]->VertexBuffer(), fine->VertexBuffer());
    for (auto& cell : cells)
        world->Remove(cell);
}
