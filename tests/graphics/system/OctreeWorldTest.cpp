// Octree world: placement by address and by bounds, upward growth with address maps for
// listeners, bad boxes, counts; and the level-of-detail schema.
#include <gtest/gtest.h>

#include "graphics/system/OctreeWorld.h"
#include "tests/graphics/system/Fixtures.h"

#include <cmath>
#include <functional>
#include <limits>

using namespace KVX::Graphics;
using KVX::Objects::AutoPtr;
using KVX::Objects::SBox3;
using namespace tgs_test;

namespace {

void expectBox(const SBox3& b, double x0, double y0, double z0, double x1, double y1, double z1)
{
    EXPECT_DOUBLE_EQ(b.minX, x0);
    EXPECT_DOUBLE_EQ(b.minY, y0);
    EXPECT_DOUBLE_EQ(b.minZ, z0);
    EXPECT_DOUBLE_EQ(b.maxX, x1);
    EXPECT_DOUBLE_EQ(b.maxY, y1);
    EXPECT_DOUBLE_EQ(b.maxZ, z1);
}

} // namespace

TEST(OctreeWorld, CellAtAnAddressCreatesThePathAndLandsInItsOctant)
{
    AutoPtr<OctreeWorld> world(new OctreeWorld(SBox3(0, 0, 0, 8, 8, 8)));
    const auto at = address({5, 2});
    auto node = cell(0.5f, 1.5f, &at);
    ASSERT_TRUE(world->AddNode(node));
    OctreeCell* root = world->Root();
    ASSERT_FALSE(root->IsLeaf());
    OctreeCell* five = root->Child(4);
    expectBox(five->CellBox(), 0, 0, 0, 4, 4, 4);
    ASSERT_FALSE(five->IsLeaf());
    OctreeCell* target = five->Child(1);
    expectBox(target->CellBox(), 0, 2, 2, 2, 4, 4);
    EXPECT_EQ(target->Member(0), node.get());
    EXPECT_EQ(world->FindCell(at), target);
    EXPECT_EQ(world->FindSubRenderNode(Zenthor::Objects::OctreeNodeAddress(at, node->Identifier())).get(), node.get());
    EXPECT_EQ(world->Count(), 1);
    EXPECT_EQ(root->TotalInteriorCellCount(), 2);
    EXPECT_EQ(root->TotalLeafCellCount(), 1);
}

TEST(OctreeWorld, CellWithoutAddressIsPlacedByItsBounds)
{
    // A leaf root keeps the node itself.
    AutoPtr<OctreeWorld> leaf(new OctreeWorld(SBox3(0, 0, 0, 8, 8, 8)));
    auto a = cell(5, 7);
    leaf->AddNode(a);
    EXPECT_EQ(leaf->Root()->Member(0), a.get());
    EXPECT_EQ(a->CellAddress().size(), 0u);
    EXPECT_TRUE(a->StateFlags() & SRN_HasAddress);

    // With children the first child that holds it (grown by 20 %) takes it: child 3 is
    // x high, y high, z low, i.e. [4, 8] x [4, 8] x [0, 4]; 4.2 lies within its grown box.
    AutoPtr<OctreeWorld> split(new OctreeWorld(SBox3(0, 0, 0, 8, 8, 8)));
    split->Root()->CreateChildCells();
    AutoPtr<ZvmSubRenderNode> c(new ZvmSubRenderNode);
    {
        const float p[9] = {4.5f, 4.5f, 0.5f, 7.5f, 4.5f, 0.5f, 4.5f, 7.5f, 4.2f};
        const float n[9] = {};
        const unsigned idx[3] = {0, 1, 2};
        c->AddLodMesh(Zenthor::Graphics::ZvmSimpleMesh::fromBuffers<unsigned>(3, p, n, nullptr, nullptr, 3, idx), 15);
    }
    split->AddNode(c);
    EXPECT_EQ(codes(c->CellAddress()), std::vector<int>({3}));
    EXPECT_EQ(split->Root()->Child(2)->Member(0), c.get());
    // A box over the whole root fits no child and stays in the root.
    auto big = cell(0, 8);
    split->AddNode(big);
    EXPECT_EQ(split->Root()->Member(0), big.get());
    EXPECT_TRUE(split->RemoveNode(big));
    EXPECT_FALSE(split->RemoveNode(big));
}

TEST(OctreeWorld, GrowthPutsTheOldRootOppositeAndTellsListenersHowAddressesMoved)
{
    AutoPtr<OctreeWorld> world(new OctreeWorld(SBox3(0, 0, 0, 8, 8, 8)));
    const auto at = address({5, 2});
    auto placed = cell(0.5f, 1.5f, &at);
    world->AddNode(placed);
    std::vector<OctreeWorld::AddressMap> maps;
    const int id = world->addAddressChangeListener([&](const OctreeWorld::AddressMap& m) { maps.push_back(m); });
    EXPECT_EQ(world->addAddressChangeListener(OctreeWorld::AddressListener()), 0);

    auto far = cell(11, 13); // beyond the root towards +x, +y, +z
    ASSERT_TRUE(world->AddNode(far));
    expectBox(world->Root()->CellBox(), 0, 0, 0, 16, 16, 16);
    OctreeCell* formerRoot = world->Root()->Child(4);
    expectBox(formerRoot->CellBox(), 0, 0, 0, 8, 8, 8);
    EXPECT_EQ(codes(formerRoot->Address()), std::vector<int>({5}));
    EXPECT_EQ(codes(placed->CellAddress()), std::vector<int>({5, 5, 2}));
    EXPECT_EQ(world->FindCell(address({5, 5, 2}))->Member(0), placed.get());
    ASSERT_EQ(maps.size(), 1u);
    const auto& moved = maps[0];
    ASSERT_TRUE(moved.count(address({})));
    EXPECT_EQ(codes(moved.at(address({}))), std::vector<int>({5}));
    EXPECT_EQ(codes(moved.at(address({5, 2}))), std::vector<int>({5, 5, 2}));
    EXPECT_EQ(moved.size(), 17u); // the former root, its eight children and the eight below 5
    for (const auto& entry : moved)
        EXPECT_EQ(codes(entry.second).front(), 5);
    EXPECT_EQ(world->Count(), 2);

    world->removeAddressChangeListener(id);
    world->AddNode(cell(-40, -30));
    EXPECT_EQ(maps.size(), 1u);
}

TEST(OctreeWorld, BadBoxesNeverGrowTheTreeWithoutEnd)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    AutoPtr<OctreeWorld> world(new OctreeWorld(SBox3(0, 0, 0, 8, 8, 8)));
    EXPECT_FALSE(world->ExpandOctree(SBox3(nan, 0, 0, 1, 1, 1)));
    EXPECT_FALSE(world->ExpandOctree(SBox3::Empty()));
    AutoPtr<ZvmSubRenderNode> empty(new ZvmSubRenderNode); // no mesh: empty box
    EXPECT_TRUE(world->AddNode(empty));
    EXPECT_EQ(world->Root()->Member(0), empty.get());
    EXPECT_EQ(world->Root()->TotalInteriorCellCount(), 0);

    // A box that no 255 doublings reach: growth stops at 255 levels.
    EXPECT_TRUE(world->ExpandOctree(SBox3(1e300, 1e300, 1e300, 2e300, 2e300, 2e300)));
    EXPECT_EQ(world->Root()->TotalInteriorCellCount(), OctreeWorld::mMaxGrowth);

    // A first node without box gives the point root at -10, which cannot double.
    AutoPtr<OctreeWorld> point(new OctreeWorld);
    point->AddNode(AutoPtr<ZvmSubRenderNode>(new ZvmSubRenderNode));
    expectBox(point->Root()->CellBox(), -10, -10, -10, -10, -10, -10);
    point->AddNode(cell(0, 1));
    EXPECT_EQ(point->Root()->TotalInteriorCellCount(), 0);
    EXPECT_EQ(point->Count(), 2);
}

TEST(OctreeWorld, UnplacedNodesCountAndStructureClonesKeepTheirParents)
{
    AutoPtr<OctreeWorld> world(new OctreeWorld);
    std::vector<AutoPtr<ZvmSubRenderNode>> nodes;
    for (int i = 0; i < 3; ++i) {
        nodes.emplace_back(new ZvmSubRenderNode);
        nodes.back()->SetFlags(0x200);
        world->AddNode(nodes.back());
    }
    EXPECT_EQ(world->Root(), nullptr);
    EXPECT_EQ(world->Count(), 3);
    EXPECT_TRUE(world->Contains(nodes[1]));
    EXPECT_TRUE(world->RemoveNode(nodes[1]));
    EXPECT_EQ(world->Count(), 2);

    AutoPtr<OctreeWorld> tree(new OctreeWorld(SBox3(0, 0, 0, 8, 8, 8)));
    const auto at = address({8, 1});
    tree->AddNode(cell(6, 7, &at));
    AutoPtr<OctreeWorld> copy(tree->cloneStructure());
    EXPECT_EQ(copy->Count(), 0);
    OctreeCell* deep = copy->FindCell(at);
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(codes(deep->Address()), std::vector<int>({8, 1}));
    EXPECT_EQ(deep->Parent()->Parent(), copy->Root());
    std::list<SBox3> boxes;
    copy->DumpOctree(boxes);
    EXPECT_EQ(boxes.size(), 17u);
    tree->Root()->RemoveFromTree(tree->FindCell(at)->Member(0));
    tree->ConsolidateOctree();
    EXPECT_TRUE(tree->Root()->IsLeaf());
}

// The count is kept between calls: every change below a cell, made through the world or
// on a cell itself, is counted again after it.
TEST(OctreeWorld, CountFollowsEveryChangeOfTheTree)
{
    struct Case {
        const char* change;
        int expected;
        std::function<void(OctreeWorld&, const std::vector<AutoPtr<ZvmSubRenderNode>>&)> apply;
    };
    const std::vector<Case> cases = {
        {"a node added at a deep address", 5,
         [](OctreeWorld& w, const auto&) {
             const auto at = address({5, 2, 3, 4});
             w.AddNode(cell(0.5f, 0.6f, &at));
         }},
        {"a node added by its box", 5, [](OctreeWorld& w, const auto&) { w.AddNode(cell(1.0f, 1.5f)); }},
        {"a node placed by a cell below the root", 5,
         [](OctreeWorld& w, const auto&) { w.Root()->AddMember(cell(0.5f, 0.6f, nullptr), address({1, 1})); }},
        {"a node removed from the world", 3, [](OctreeWorld& w, const auto& n) { w.RemoveNode(n[0]); }},
        {"a node removed through the tree", 3, [](OctreeWorld& w, const auto& n) { w.Root()->RemoveFromTree(n[1]); }},
        {"a member removed from its cell by its place", 3,
         [](OctreeWorld& w, const auto&) { w.FindCell(address({5, 2, 3}))->RemoveMember(0); }},
        {"a member removed from its cell", 3,
         [](OctreeWorld& w, const auto& n) { w.FindCell(address({8, 1}))->RemoveMember(n[2].get()); }},
        {"a cell's members all removed", 3,
         [](OctreeWorld& w, const auto&) { w.FindCell(address({5, 2}))->RemoveAllMembers(); }},
        {"the cells below a cell dropped", 2, [](OctreeWorld& w, const auto&) { w.FindCell(address({5}))->DeleteChild(); }},
        {"a cell replaced by an empty one", 2,
         [](OctreeWorld& w, const auto&) { w.Root()->ReplaceChild(new OctreeCell(nullptr, SBox3(0, 0, 0, 4, 4, 4), 0), 4); }},
        {"the tree grown above its root", 4,
         [](OctreeWorld& w, const auto&) { w.ExpandOctree(SBox3(20, 20, 20, 21, 21, 21)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        AutoPtr<OctreeWorld> world(new OctreeWorld(SBox3(0, 0, 0, 8, 8, 8)));
        const auto a = address({5, 2, 3}), b = address({5, 2}), d = address({8, 1});
        const std::vector<AutoPtr<ZvmSubRenderNode>> nodes = {cell(0.5f, 0.6f, &a), cell(0.5f, 0.6f, &b),
                                                              cell(0.5f, 0.6f, &d), cell(6.0f, 7.0f)};
        for (const auto& n : nodes)
            ASSERT_TRUE(world->AddNode(n));
        // Counted once before the change, at every cell.
        ASSERT_EQ(world->Count(), 4);
        c.apply(*world, nodes);
        EXPECT_EQ(world->Count(), c.expected);
        EXPECT_EQ(world->Count(), int(world->Nodes().size()));
    }
}

TEST(ZVMLODMapSchema, RequestsGetTheSmallestHeldLevelAtOrAbove)
{
    AutoPtr<ZVMLODMapSchema> fresh(new ZVMLODMapSchema);
    EXPECT_EQ((*fresh)(0), 0);
    EXPECT_EQ((*fresh)(1), 1);
    EXPECT_EQ((*fresh)(7), 1);
    AutoPtr<ZVMLODMapSchema> s(new ZVMLODMapSchema);
    s->AddLOD(5);
    s->AddLOD(15);
    for (int r = 2; r <= 16; ++r)
        EXPECT_EQ((*s)(r), r <= 5 ? 5 : 15) << r;
    s->ForceBestLOD(true);
    for (int r : {0, 2, 5, 15})
        EXPECT_EQ((*s)(r), 15);
    EXPECT_EQ(s->BestLOD(), 15);
}
