// Clip planes of single render nodes on the recording null device: a group's planes reach
// the draws of everything under it and no other draw, on top of the context's own planes,
// through the direct draw, the render list of the passes and the change packets.
#include "SceneFixtures.h"

#include "platform/kvx/devices/ClipPlaneSet.h"
#include "platform/kvx/devices/DrawManager.h"
#include "platform/kvx/devices/Fragments.h"
#include "platform/kvx/devices/NullDevice.h"
#include "platform/kvx/graphics/ClipPlanePacket.h"
#include "platform/kvx/graphics/GroupNode.h"
#include "platform/kvx/graphics/ObjectManager.h"
#include "platform/kvx/graphics/SceneRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

using namespace KVX;
using namespace KVX::Graphics;
using namespace KvxTest;
using Devices::ClipPlaneSet;
using Devices::DeviceRecord;
using Devices::Vec4;
using Objects::ADevMatrix;

namespace {

struct NodeClip : ::testing::Test {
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
    AutoPtr<GeometryNode> cube(float x)
    {
        AutoPtr<GeometryNode> n(geometryNode(makeCube()));
        n->WorldMatrix(new Objects::SharedMatrix(ADevMatrix::Translation(vec3<float>(x, 0, 0))));
        AutoPtr<Devices::EffectInstance> e(device->Effects().Acquire("Stock_Solid")->NewInstance());
        n->EffectInst(e);
        return n;
    }
    // The recorded planes of each draw, by the x of its world matrix.
    std::map<float, std::vector<Vec4>> planesByX(const std::vector<DeviceRecord>& draws) const
    {
        std::map<float, std::vector<Vec4>> out;
        for (const DeviceRecord& r : draws)
            out[r.world.m[12]] = r.clipPlanes;
        return out;
    }
    std::map<float, std::vector<Vec4>> drawn()
    {
        null()->ClearRecords();
        renderer.Draw(device, *context, world);
        return planesByX(null()->RecordsOf(DeviceRecord::Draw));
    }
};

void expectPlanes(const std::vector<Vec4>& seen, const std::vector<Vec4>& expected)
{
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(seen[i].x, expected[i].x);
        EXPECT_FLOAT_EQ(seen[i].y, expected[i].y);
        EXPECT_FLOAT_EQ(seen[i].z, expected[i].z);
        EXPECT_FLOAT_EQ(seen[i].w, expected[i].w);
    }
}

const Vec4 kHalf(1, 0, 0, -0.5f), kTop(0, -1, 0, 0.25f);

} // namespace

TEST_F(NodeClip, APlaneSetReachesTheDrawsUnderItsNodeOnly)
{
    AutoPtr<GroupNode> group(new GroupNode);
    AutoPtr<GeometryNode> inside(cube(-1)), insideToo(cube(1)), outside(cube(3));
    group->AddChild(inside);
    group->AddChild(insideToo);
    world->Add(group);
    world->Add(outside);

    auto planes = drawn();
    ASSERT_EQ(planes.size(), 3u);
    for (const auto& p : planes)
        EXPECT_TRUE(p.second.empty()) << "no set yet, x = " << p.first;

    AutoPtr<ClipPlaneSet> set(new ClipPlaneSet({kHalf, kTop}));
    group->SetClipPlanes(set);
    planes = drawn();
    expectPlanes(planes[-1], {kHalf, kTop});
    expectPlanes(planes[1], {kHalf, kTop});
    expectPlanes(planes[3], {});
    EXPECT_EQ(context->EnabledClipPlaneCount(), 0) << "the context is as it was after the draws";

    // A child's own set wins over its group's.
    AutoPtr<ClipPlaneSet> own(new ClipPlaneSet({kTop}));
    insideToo->SetClipPlanes(own);
    planes = drawn();
    expectPlanes(planes[-1], {kHalf, kTop});
    expectPlanes(planes[1], {kTop});

    group->SetClipPlanes(nullptr);
    insideToo->SetClipPlanes(nullptr);
    for (const auto& p : drawn())
        EXPECT_TRUE(p.second.empty()) << "removed again, x = " << p.first;
}

TEST_F(NodeClip, NodePlanesTakeTheContextsFreeSlotsAndGiveThemBack)
{
    AutoPtr<GeometryNode> node(cube(0)), plain(cube(2));
    world->Add(node);
    world->Add(plain);
    const Vec4 contextPlane(0, 0, 1, 4);
    ASSERT_TRUE(context->SetClipPlane(0, contextPlane, true));
    ASSERT_TRUE(context->SetClipPlane(2, Vec4(0, 1, 0, 9), false)); // disabled: a free slot

    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<Vec4> given;
        std::vector<Vec4> drawnWith; // after the context's own plane
    };
    std::vector<Vec4> many;
    for (int i = 0; i < 9; ++i)
        many.push_back(Vec4(1, 0, 0, float(i)));
    const Case cases[] = {
        {"one", {kHalf}, {kHalf}},
        {"two", {kHalf, kTop}, {kHalf, kTop}},
        {"bad planes left out", {Vec4(0, 0, 0, 1), Vec4(nan, 0, 1, 0), kTop}, {kTop}},
        {"more than the free slots", many, {many.begin(), many.begin() + 7}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AutoPtr<ClipPlaneSet> set(new ClipPlaneSet(c.given));
        node->SetClipPlanes(set);
        auto planes = drawn();
        std::vector<Vec4> expected{contextPlane};
        expected.insert(expected.end(), c.drawnWith.begin(), c.drawnWith.end());
        expectPlanes(planes[0], expected);
        expectPlanes(planes[2], {contextPlane});
        // Slots as they were: 0 on, 2 off with its old plane, the rest off.
        EXPECT_EQ(context->EnabledClipPlaneCount(), 1);
        EXPECT_TRUE(context->GetClipPlane(0).enabled);
        EXPECT_FALSE(context->GetClipPlane(2).enabled);
        EXPECT_FLOAT_EQ(context->GetClipPlane(2).plane.w, 9.0f);
    }
}

TEST_F(NodeClip, RenderListItemsCarryTheirNodesPlanesToTheDrawAgent)
{
    AutoPtr<GroupNode> group(new GroupNode);
    AutoPtr<GeometryNode> inside(cube(-1)), outside(cube(1));
    group->AddChild(inside);
    world->Add(group);
    world->Add(outside);
    AutoPtr<ClipPlaneSet> set(new ClipPlaneSet({kHalf}));
    group->SetClipPlanes(set);

    AutoPtr<Devices::RenderList> list(new Devices::RenderList);
    renderer.Fill(*context, world, *list);
    ASSERT_EQ(list->items.size(), 2u);
    AutoPtr<Devices::AgentChain> chain(new Devices::AgentChain);
    ASSERT_TRUE(chain->SetAgentList("DrawAgent"));
    Devices::PassState pass;
    null()->ClearRecords();
    EXPECT_EQ(chain->Render(*context, *list, pass), 2);
    auto planes = planesByX(null()->RecordsOf(DeviceRecord::Draw));
    expectPlanes(planes[-1], {kHalf});
    expectPlanes(planes[1], {});
}

TEST_F(NodeClip, PacketsSetAndClearThePlanesWhenTheChangesAreApplied)
{
    AutoPtr<GeometryNode> node(cube(0));
    StandardObjectManager manager;
    AutoPtr<ClipPlaneSet> first(new ClipPlaneSet({kHalf})), second(new ClipPlaneSet({kTop}));

    AutoPtr<ClipPlaneChangePacket> on(new ClipPlaneChangePacket(node));
    on->NewClipPlanes(first);
    manager.AddChange(on);
    EXPECT_EQ(node->ClipPlanes(), nullptr) << "nothing before the update";
    AutoPtr<ClipPlaneChangePacket> later(new ClipPlaneChangePacket(node));
    later->NewClipPlanes(second);
    manager.AddChange(later); // merged: the later planes win
    manager.Update();
    EXPECT_EQ(node->ClipPlanes(), second.get());

    AutoPtr<ClipPlaneChangePacket> off(new ClipPlaneChangePacket(node));
    off->NewClipPlanes(nullptr);
    manager.AddChange(off);
    manager.Update();
    EXPECT_EQ(node->ClipPlanes(), nullptr);

    // An empty set is no set.
    AutoPtr<ClipPlaneChangePacket> empty(new ClipPlaneChangePacket(node));
    AutoPtr<ClipPlaneSet> none(new ClipPlaneSet(std::vector<Vec4>{}));
    empty->NewClipPlanes(none);
    EXPECT_EQ(empty->NewClipPlanes(), nullptr);
}
