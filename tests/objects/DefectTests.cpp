#include "objects/Defect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

using namespace Zenthor::Objects;

TEST(Defect, EqualityIgnoresStateIdAndPoints)
{
    const Defect base;
    Defect other;
    other.state = ZvmDefectIgnored;
    other.id = 42;
    other.points.push_back(Vector3f(1, 2, 3));
    EXPECT_TRUE(base == other);

    const OctreeNodeAddress node(OctreeCellAdress(12), ZVUUID());
    const std::function<void(Defect&)> changes[] = {
        [](Defect& d) { d.type = ZvmDefectHole; },
        [](Defect& d) { d.size = 3; },
        [](Defect& d) { d.angle = 0.5; },
        [](Defect& d) { d.planar = true; },
        [](Defect& d) { d.vertex.index = 1; },
        [&](Defect& d) { d.nodes.push_back(node); },
        [&](Defect& d) { d.faces.push_back(OctreeCellFaceIndex(node, 4)); },
        [&](Defect& d) { d.vertices.push_back(OctreeCellVertexIndex(node, 4)); },
    };
    for (const auto& change : changes) {
        Defect changed;
        change(changed);
        EXPECT_TRUE(base != changed);
    }

    Defect notANumber;
    notANumber.angle = NAN;
    EXPECT_FALSE(notANumber == notANumber);

    Defect copy(ZvmDefectSpike, 7);
    copy.nodes.push_back(node);
    Defect assigned;
    assigned = copy;
    EXPECT_TRUE(assigned == copy);
    EXPECT_EQ(assigned.id, 7u);
}

TEST(OctreeCellVertexIndex, OrderAndStream)
{
    const OctreeNodeAddress node(OctreeCellAdress(5), ZVUUID());
    const OctreeCellVertexIndex low(node, 3), high(node, 0xFFFFFFFFu);
    EXPECT_TRUE(low < high);
    EXPECT_FALSE(high < low);
    const OctreeCellVertexIndex shallower(OctreeNodeAddress(OctreeCellAdress(), ZVUUID()), 0xFFFFFFFFu);
    EXPECT_TRUE(shallower < low);

    std::stringstream stream;
    stream << high;
    OctreeCellVertexIndex back;
    stream >> back;
    EXPECT_TRUE(back == high);
}
