// Scene nodes, worlds, change packets and the object manager's queue.
#include "platform/kvx/graphics/GroupNode.h"
#include "platform/kvx/graphics/ObjectManager.h"

#include <gtest/gtest.h>

using namespace KVX;
using namespace KVX::Graphics;
using Objects::AutoPtr;

namespace {

// A node with a fixed model box.
class BoxNode : public ARenderNode {
public:
    explicit BoxNode(const Objects::SBox3& b) : mBox(b) {}
    Objects::SBox3 ModelBox() const override { return mBox; }

private:
    Objects::SBox3 mBox;
};

Objects::SharedMatrix* translation(float x, float y, float z)
{
    return new Objects::SharedMatrix(Objects::ADevMatrix::Translation(vec3<float>(x, y, z)));
}

} // namespace

TEST(KvxScene, GroupsCarryChildrenBoxesAndMatrices)
{
    AutoPtr<GroupNode> root(new GroupNode);
    AutoPtr<GroupNode> inner(new GroupNode);
    AutoPtr<BoxNode> leaf(new BoxNode(Objects::SBox3(0, 0, 0, 1, 1, 1)));
    EXPECT_TRUE(root->AddChild(inner));
    EXPECT_TRUE(inner->AddChild(leaf));
    EXPECT_FALSE(inner->AddChild(leaf));   // twice
    EXPECT_FALSE(leaf->Parent() == nullptr);
    EXPECT_FALSE(inner->AddChild(root));   // a cycle
    EXPECT_FALSE(root->AddChild(nullptr));

    inner->WorldMatrix(translation(10, 0, 0));
    root->WorldMatrix(new Objects::SharedMatrix(Objects::ADevMatrix::Scale(vec3<float>(2, 2, 2))));
    // Own matrix first, then the parents': (p + 10) * 2.
    EXPECT_TRUE(leaf->WorldBox().Equals(Objects::SBox3(20, 0, 0, 22, 2, 2)));
    EXPECT_TRUE(root->WorldBox().Equals(Objects::SBox3(20, 0, 0, 22, 2, 2)));

    // Hidden children do not count in a group's box.
    leaf->SetFlag(NF_Hidden, true);
    EXPECT_TRUE(inner->ModelBox().IsEmpty());
    leaf->SetFlag(NF_Hidden, false);

    // Moving a child to another group takes it out of the first.
    AutoPtr<GroupNode> other(new GroupNode);
    EXPECT_TRUE(other->AddChild(leaf));
    EXPECT_FALSE(inner->HasChild(leaf));
    EXPECT_EQ(leaf->Parent(), other.get());
    EXPECT_TRUE(other->RemoveChild(leaf));
    EXPECT_FALSE(other->RemoveChild(leaf));
    EXPECT_EQ(leaf->Parent(), nullptr);
}

TEST(KvxScene, RenderListCellsCoverEveryNode)
{
    AutoPtr<ARenderList> list(new ARenderList(nullptr, 1));
    std::vector<AutoPtr<BoxNode>> nodes;
    for (int i = 0; i < 100; ++i) {
        nodes.emplace_back(new BoxNode(Objects::SBox3(i, 0, 0, i + 0.5, 1, 1)));
        nodes.back()->SetPriority(100 - i);
        ASSERT_TRUE(list->Add(nodes.back()));
    }
    std::vector<const ISpatialCell*> cells;
    list->Cells(cells);
    int members = 0;
    for (const ISpatialCell* c : cells) {
        EXPECT_LE(c->MemberCount(), ARenderList::mCellCapacity);
        for (int i = 0; i < c->MemberCount(); ++i) {
            ++members;
            const Objects::SBox3 b = c->Member(i)->WorldBox();
            Objects::SBox3 grown = c->CellBox();
            grown.Rebox(b);
            EXPECT_EQ(grown, c->CellBox()); // the cell box holds its members
        }
    }
    EXPECT_EQ(members, 100);
    // Drawing order follows the priority.
    const auto ordered = list->Nodes();
    EXPECT_EQ(ordered.front().get(), nodes.back().get());
    EXPECT_TRUE(list->Box().Equals(Objects::SBox3(0, 0, 0, 99.5, 1, 1)));
}

TEST(KvxPackets, MergedPacketsKeepNewerFieldsAndTheNewerOfEachPair)
{
    struct Case {
        const char* name;
        void (*first)(ChangePacket&);
        void (*second)(ChangePacket&);
        std::uint32_t startFlags;
        std::uint32_t expectedPacketFlags;
        std::uint32_t expectedNodeFlags;
    } cases[] = {
        {"hide then show", [](ChangePacket& p) { p.Hide(); }, [](ChangePacket& p) { p.Show(); }, 0, CF_Show, 0},
        {"show then hide", [](ChangePacket& p) { p.Show(); }, [](ChangePacket& p) { p.Hide(); }, 0, CF_Hide, NF_Hidden},
        {"lock then unlock", [](ChangePacket& p) { p.Lock(); }, [](ChangePacket& p) { p.Unlock(); }, NF_Locked,
         CF_Unlock, 0},
        {"unlock then lock", [](ChangePacket& p) { p.Unlock(); }, [](ChangePacket& p) { p.Lock(); }, 0, CF_Lock,
         NF_Locked},
        {"hide and lock or'ed", [](ChangePacket& p) { p.Hide(); }, [](ChangePacket& p) { p.Lock(); }, 0,
         CF_Hide | CF_Lock, NF_Hidden | NF_Locked},
        {"newer node flags win", [](ChangePacket& p) { p.NewNodeFlags(0x300, 0x300); },
         [](ChangePacket& p) { p.NewNodeFlags(0x100, 0); }, 0, CF_NewFlags, 0x200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AutoPtr<BoxNode> node(new BoxNode(Objects::SBox3()));
        node->SetFlags(c.startFlags);
        StandardObjectManager manager;
        AutoPtr<ChangePacket> a(new ChangePacket(node)), b(new ChangePacket(node));
        c.first(*a);
        c.second(*b);
        ASSERT_TRUE(manager.AddChange(a));
        ASSERT_TRUE(manager.AddChange(b));
        EXPECT_EQ(manager.PendingCount(), 1);
        EXPECT_EQ(a->Flags(), c.expectedPacketFlags);
        EXPECT_EQ(manager.Update(), 1);
        EXPECT_EQ(node->Flags(), c.expectedNodeFlags);
        EXPECT_EQ(manager.PendingCount(), 0);
    }
}

TEST(KvxPackets, MatrixMergeAndQueueOrder)
{
    AutoPtr<BoxNode> n1(new BoxNode(Objects::SBox3(0, 0, 0, 1, 1, 1)));
    AutoPtr<BoxNode> n2(new BoxNode(Objects::SBox3(0, 0, 0, 1, 1, 1)));
    AutoPtr<GroupNode> group(new GroupNode);
    StandardObjectManager manager;
    ASSERT_TRUE(manager.AddNode(group));
    EXPECT_FALSE(manager.AddNode(group));

    AutoPtr<ChangePacket> p1(new ChangePacket(n1));
    p1->NewMatrix(translation(1, 0, 0));
    p1->NewPriority(4);
    AutoPtr<GroupChangePacket> g1(new GroupChangePacket(group));
    g1->ChildToAdd(n1);
    AutoPtr<ChangePacket> p2(new ChangePacket(n1));
    p2->NewMatrix(translation(5, 0, 0)); // newer matrix wins, the older priority stays
    AutoPtr<GroupChangePacket> g2(new GroupChangePacket(group));
    g2->ChildToAdd(n2);
    g2->ChildToRemove(n1); // undoes the pending add of n1
    manager.AddChange(p1);
    manager.AddChange(g1);
    manager.AddChange(p2);
    manager.AddChange(g2);
    EXPECT_EQ(manager.PendingCount(), 2);
    EXPECT_FALSE(manager.AddChange(nullptr));
    EXPECT_EQ(g1->NodesToAdd().size(), 1u);
    EXPECT_EQ(g1->NodesToAdd()[0].get(), n2.get());
    EXPECT_EQ(g1->Flags() & (CF_ChildrenToAdd | CF_ChildrenToRemove), std::uint32_t(CF_ChildrenToAdd | CF_ChildrenToRemove));

    EXPECT_EQ(manager.Update(), 2);
    EXPECT_FLOAT_EQ(n1->LocalMatrix().m[12], 5.0f);
    EXPECT_EQ(n1->Priority(), 4);
    EXPECT_FALSE(group->HasChild(n1));
    EXPECT_TRUE(group->HasChild(n2));

    // A remove then a re-add of a present child leaves it present.
    AutoPtr<GroupChangePacket> r(new GroupChangePacket(group)), a(new GroupChangePacket(group));
    r->ChildToRemove(n2);
    a->ChildToAdd(n2);
    manager.AddChange(r);
    manager.AddChange(a);
    manager.Update();
    EXPECT_TRUE(group->HasChild(n2));

    // Packets of different kinds for one node are not merged and apply in queue order:
    // the item packet removes the node from its group after the group packet added it.
    AutoPtr<GroupChangePacket> add(new GroupChangePacket(group));
    add->ChildToAdd(n1);
    AutoPtr<ChangePacket> removeN1(new ChangePacket(n1));
    removeN1->RemoveNode();
    manager.AddChange(add);
    manager.AddChange(removeN1);
    EXPECT_EQ(manager.PendingCount(), 2);
    manager.Update();
    EXPECT_FALSE(group->HasChild(n1));
}

TEST(KvxPackets, PacketsQueuedDuringUpdateWaitForTheNextOne)
{
    // A packet whose application queues another packet.
    struct Requeue : ChangePacket {
        Requeue(ARenderNode* n, StandardObjectManager* m) : ChangePacket(n), manager(m) {}
        bool UpdateNode() override
        {
            AutoPtr<ChangePacket> next(new ChangePacket(Node()));
            next->Hide();
            manager->AddChange(next);
            return true;
        }
        StandardObjectManager* manager;
    };
    AutoPtr<BoxNode> node(new BoxNode(Objects::SBox3()));
    StandardObjectManager manager;
    manager.AddChange(AutoPtr<Requeue>(new Requeue(node, &manager)));
    EXPECT_EQ(manager.Update(), 1);
    EXPECT_FALSE(node->IsHidden());
    EXPECT_EQ(manager.PendingCount(), 1);
    EXPECT_EQ(manager.Update(), 1);
    EXPECT_TRUE(node->IsHidden());
    manager.AddChange(AutoPtr<ChangePacket>(new ChangePacket(node)));
    manager.DiscardChanges();
    EXPECT_EQ(manager.PendingCount(), 0);
}
