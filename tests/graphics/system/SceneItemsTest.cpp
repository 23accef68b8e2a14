// Scene groups: the dirty flag, show/hide and child changes collected as one packet, the
// colour, containment through nested groups, hit tests through a recording tool, and the
// scene applying a group's changes.
#include <gtest/gtest.h>

#include "graphics/system/ZvmScene.h"
#include "graphics/tools/selection/ZvmPointSelectionTool.h"

using namespace Zenthor::Graphics;
using KVX::Objects::AutoPtr;

namespace {

AutoPtr<KVX::Graphics::IChangePacket> take(SimpleGroup* g)
{
    KVX::Graphics::IChangePacket* p = g->GetChanges();
    AutoPtr<KVX::Graphics::IChangePacket> held(p);
    if (p)
        p->ReleaseRef();
    return held;
}

struct FixedHit : ZvmPointSelectionTool {
    FixedHit() : ZvmPointSelectionTool(nullptr, Models) {}
    using ZvmPointSelectionTool::GetHitWidget;
    ISceneItem* hit = nullptr;
    ISceneItem* GetHitWidget(const Zenthor::Objects::Vector2<float>&, HitFilter filter) override
    {
        EXPECT_FALSE(filter); // every intersection counts
        return hit;
    }
};

} // namespace

TEST(SimpleGroup, ChangesCollectInOnePacketUntilTaken)
{
    AutoPtr<SimpleGroup> group(new SimpleGroup);
    EXPECT_TRUE(group->IsDirty());
    EXPECT_FALSE(take(group));
    EXPECT_FALSE(group->IsDirty());

    group->Show(false);
    auto hidden = take(group);
    ASSERT_TRUE(hidden);
    EXPECT_EQ(hidden->Flags() & 0x30u, 0x10u);
    EXPECT_FALSE(group->Show());
    group->Show(false);
    group->Show(true);
    EXPECT_EQ(take(group)->Flags() & 0x30u, 0x20u);

    group->SetColor(Zenthor::Objects::Color4(0, 0, 0, 0));
    EXPECT_FALSE(group->IsDirty());
    group->SetColor(Zenthor::Objects::Color4(1, 0, 0, 1));
    EXPECT_TRUE(group->IsDirty());
    EXPECT_FLOAT_EQ(group->GetColor().r, 1.0f);

    AutoPtr<SimpleGroup> stranger(new SimpleGroup);
    EXPECT_TRUE(group->Remove(stranger)); // not a child: still recorded
    auto removal = take(group);
    ASSERT_TRUE(removal);
    EXPECT_TRUE(removal->Flags() & KVX::Graphics::CF_ChildrenToRemove);
    EXPECT_FALSE(group->Add(nullptr));
}

TEST(SimpleGroup, ContainmentAndHitsLookThroughNestedGroups)
{
    AutoPtr<SimpleGroup> top(new SimpleGroup), middle(new SimpleGroup), leaf(new SimpleGroup), outside(new SimpleGroup);
    ASSERT_TRUE(top->Add(middle));
    ASSERT_TRUE(middle->Add(leaf));
    EXPECT_TRUE(top->ContainsSceneitem(leaf));
    EXPECT_FALSE(top->ContainsSceneitem(outside));
    EXPECT_FALSE(top->ContainsSceneitem(top));
    FixedHit tool;
    EXPECT_FALSE(top->TestHit(nullptr, {}));
    EXPECT_FALSE(outside->TestHit(&tool, {})); // nothing under the point
    tool.hit = leaf;
    EXPECT_TRUE(top->TestHit(&tool, {}));
    EXPECT_FALSE(outside->TestHit(&tool, {}));
    top->Show(false); // reaches the children
    EXPECT_FALSE(leaf->Show());
    top->Clear();
    EXPECT_TRUE(top->Children().empty());
}

TEST(SimpleGroup, TheSceneAppliesAGroupsChangesWithItsChildren)
{
    AutoPtr<ZvmScene> scene(new ZvmScene);
    AutoPtr<SimpleGroup> group(new SimpleGroup), child(new SimpleGroup), grandchild(new SimpleGroup);
    ASSERT_TRUE(scene->addSceneItem(static_cast<ISceneItem*>(group.get()), Widgets));
    group->Add(child);
    child->Add(grandchild);
    scene->updateSceneItem(group.get(), Widgets);
    EXPECT_FALSE(group->IsDirty());
    EXPECT_FALSE(child->IsDirty());
    scene->syncChanges();
    EXPECT_TRUE(group->HasChild(child));
    EXPECT_TRUE(child->HasChild(grandchild));
    scene->removeSceneItem(static_cast<ISceneItem*>(group.get()), Widgets);
    EXPECT_FALSE(scene->objectManager(Widgets)->World()->Contains(group));
}
