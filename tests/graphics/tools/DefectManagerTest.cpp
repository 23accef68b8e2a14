#include "graphics/tools/DefectManager.h"

#include <gtest/gtest.h>

#include <string>

using namespace Zenthor::Graphics;
using namespace Zenthor::Objects;
using KVX::Objects::AutoPtr;

namespace {

OctreeCellAdress cellAt(int i)
{
    OctreeCellAdress a;
    for (int k = 0; k < i; ++k)
        a.push_back(static_cast<unsigned char>(k % 8));
    return a;
}

OctreeNodeAddress nodeAt(int i)
{
    const std::string bytes(16, char('A' + i));
    return OctreeNodeAddress(cellAt(i), Quarvel::Dorimund::Common::ZVUUID(bytes.data(), 16));
}

Defect defect(unsigned type, unsigned id, std::vector<OctreeNodeAddress> nodes, std::vector<std::pair<int, unsigned>> faces,
              int size = 0, unsigned state = 1)
{
    Defect d(EZvmDefectType(type), id);
    d.state = EZvmDefectState(state);
    d.size = size;
    for (const auto& n : nodes)
        d.nodes.push_back(n);
    for (const auto& f : faces) {
        OctreeCellFaceIndex face;
        face.address = nodes[f.first];
        face.index = f.second;
        d.faces.push_back(face);
    }
    return d;
}

DefectList listOf(std::vector<Defect> defects)
{
    DefectList out;
    for (const auto& d : defects)
        out.push_back(d);
    return out;
}

} // namespace

class DefectManagerData : public ::testing::Test {
protected:
    DefectManagerData() : manager(nullptr)
    {
        a = nodeAt(1);
        b = nodeAt(2);
        manager.defects(listOf({
            defect(2, 1, {a}, {{0, 0}, {0, 1}}, 9),
            defect(32, 2, {a, b}, {{0, 2}, {1, 0}}, 2),
            defect(2, 3, {b}, {{0, 4}}, 4),
            defect(4, 4, {b}, {}, 1, 4),
        }));
    }
    OctreeNodeAddress a, b;
    DefectManager manager;
};

TEST_F(DefectManagerData, CountsAndFindsByKindStateCellNodeAndFace)
{
    const struct { unsigned type, state; std::int64_t count; } counts[] = {
        {127, 15, 4}, {2, 15, 2}, {2 | 32, 1, 3}, {4, 1, 0}, {4, 4, 1}, {64, 15, 0},
    };
    for (const auto& row : counts) {
        EXPECT_EQ(manager.defectCount(row.type, row.state), row.count) << row.type << "/" << row.state;
        EXPECT_EQ(manager.tryGetDefectCount(row.type, row.state), row.count);
    }
    ASSERT_NE(manager.findDefect(3), nullptr);
    EXPECT_EQ(manager.findDefect(3)->type, EZvmDefectType(2));
    EXPECT_EQ(manager.findDefect(99), nullptr);
    EXPECT_EQ(manager.findDefects(2u).size(), 2u);
    EXPECT_EQ(manager.findDefects(b.cell).size(), 3u);
    EXPECT_EQ(manager.findDefects(a).size(), 2u);
    ASSERT_EQ(manager.findDefects(b, 0).size(), 1u);
    EXPECT_EQ(manager.findDefects(b, 0)[0]->id, 2u);
    // A defect touching both listed cells is listed twice.
    EXPECT_EQ(manager.findDefects(std::vector<OctreeCellAdress>{a.cell, b.cell}).size(), 5u);
    const auto faces = manager.findDefectFaces(b);
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_EQ(faces[0].defectId, 2u);
    EXPECT_EQ(faces[1].defectId, 3u);
    EXPECT_EQ(faces[1].faceIndex, 4u);
}

TEST_F(DefectManagerData, DisplayableIdsByKind)
{
    // All kinds keep list order; a kind orders by size; state 4 and empty defects are left out.
    EXPECT_EQ(manager.findDefectIds(127), (DefectManager::DefectIdList{1, 2, 3}));
    EXPECT_EQ(manager.findDefectIds(2), (DefectManager::DefectIdList{3, 1}));
    EXPECT_TRUE(manager.findDefectIds(4).empty());
}

TEST_F(DefectManagerData, FaceUpdatesAndCleanup)
{
    manager.state(1);
    DefectFaceIndexList none;
    manager.updateDefectFaces(b, none); // the island loses its faces in b, hole 3 all of its faces
    EXPECT_EQ(manager.state(), 4);
    const Defect* island = manager.findDefect(2);
    ASSERT_NE(island, nullptr);
    EXPECT_EQ(island->faces.size(), 1u);
    EXPECT_EQ(island->size, 1);
    EXPECT_EQ(island->nodes.size(), 1u);
    EXPECT_EQ(island->state, EZvmDefectState(1));
    EXPECT_EQ(manager.findDefect(3)->state, EZvmDefectState(12));
    EXPECT_EQ(manager.findDefect(4)->state, EZvmDefectState(12)); // no face at all

    DefectFaceIndexList back;
    back.push_back({2, 7});
    back.push_back({2, 8});
    back.push_back({9, 1});
    manager.updateDefectFaces(b, back);
    island = manager.findDefect(2);
    EXPECT_EQ(island->faces.size(), 3u);
    EXPECT_EQ(island->size, 3);
    EXPECT_EQ(island->nodes.size(), 2u);

    manager.cleanup(8);
    EXPECT_EQ(manager.defectCount(127, 15), 2);
    EXPECT_TRUE(manager.removeDefect(1));
    EXPECT_FALSE(manager.removeDefect(1));
    EXPECT_EQ(manager.defectCount(127, 15), 1);
}

TEST_F(DefectManagerData, CellAddressChangesMoveOrRemoveDefects)
{
    const OctreeCellAdress newA = cellAt(5);
    manager.updateCellAddresses({{a.cell, newA}}); // b's cell is missing: its defects vanish
    ASSERT_EQ(manager.defectCount(127, 15), 1);
    const Defect* hole = manager.findDefect(1);
    ASSERT_NE(hole, nullptr);
    EXPECT_EQ(hole->nodes[0].cell, newA);
    EXPECT_EQ(hole->faces[0].address.cell, newA);
}

TEST(DefectManagerIds, NumberingWrapsAndCaps)
{
    DefectManager manager(nullptr);
    std::vector<Defect> fresh(3);
    manager.numberNewDefects(fresh);
    EXPECT_EQ(fresh[2].id, 3u);
    EXPECT_EQ(manager.lastId(), 3u);

    DefectList high;
    high.push_back(defect(2, 65530, {}, {}));
    manager.defects(high);
    std::vector<Defect> more(10);
    manager.numberNewDefects(more); // would pass 65534: renumbered from 1
    EXPECT_EQ(more.front().id, 1u);
    EXPECT_EQ(more.back().id, 10u);
    EXPECT_EQ(manager.lastId(), 10u);

    std::vector<Defect> flood(70000);
    manager.numberNewDefects(flood);
    EXPECT_EQ(flood.size(), 65534u);
    EXPECT_EQ(flood.back().id, 65534u);
}

TEST(DefectManagerRefresh, WithoutMainModelTheListEmpties)
{
    AutoPtr<ZvmScene> scene(new ZvmScene);
    auto* manager = dynamic_cast<DefectManager*>(scene->defectManager());
    ASSERT_NE(manager, nullptr); // every scene makes its manager
    manager->defects(listOf({defect(2, 1, {}, {})}));
    EXPECT_TRUE(manager->refreshDefects(true, DefectManager::DetectionSettings()));
    EXPECT_EQ(manager->defectCount(127, 15), 0);
    EXPECT_EQ(manager->state(), 1);
}
