#include "PrintFixtures.h"

#include "graphics/tools/XCindoraPrintTool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

using namespace Zenthor::Graphics;
using namespace Zenthor::Graphics::PrintTest;
using KVX::Objects::AutoPtr;

// The slicer's application folder (settings file, infill pattern) is set through a seam of the
// testing-aids build.
#ifdef MW_TEST_AIDS
namespace {

// A slicer over a hand-made model volume: a W x H image, part 0 of a job at 25 µm.
struct Supports {
    Supports(int width, int height, int depth)
    {
        XCindoraPrintTool::SetApplicationFolder(dir.path());
        AutoPtr<KVX::Graphics::ZVMRenderNode> none;
        tool.reset(new XCindoraPrintTool(none, nullptr, Models));
        tool->printDimension(width, height, 13400);
        tool->layerThickness(0.025f);
        model = std::make_shared<ZvmVolume<bool>>(width, height, depth);
        tool->setModelVolume(model);
        tool->setPartWindow(0, 0, 0, 0, 0, depth);
    }
    void block(int x0, int y0, int z0, int x1, int y1, int z1) // inclusive
    {
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y)
                for (int z = z0; z <= z1; ++z)
                    model->set(x, y, z);
    }
    QTemporaryDir dir;
    std::unique_ptr<XCindoraPrintTool> tool;
    std::shared_ptr<ZvmVolume<bool>> model;
};

// Radius of the support diamond in the cell's row, -1 when the cell is empty.
int radiusAt(const ZvmVolume<char>& p, int x, int y, int layer)
{
    int width = 0;
    for (int i = 0; i < p.dimX; ++i)
        width += p.at(i, y, layer) != 0;
    return p.at(x, y, layer) != 0 ? (width - 1) / 2 : -1;
}

} // namespace

TEST(SupportGeneration, ColumnRadiusGrowsWithLength)
{
    Supports s(8, 8, 8);
    const std::pair<int, int> cases[] = {{1, 10},   {62, 10},  {63, 10},  {124, 10}, {125, 11},
                                         {248, 11}, {249, 13}, {496, 13}, {497, 16}, {992, 16}};
    for (const auto& c : cases)
        EXPECT_EQ(s.tool->computeSupportThickness(c.first), c.second) << c.first;
    s.tool->supportSettings().GenerateDynamicSupport = false;
    EXPECT_EQ(s.tool->computeSupportThickness(5000), 10);
    // A minimum length that rounds to nothing still ends.
    s.tool->supportSettings().GenerateDynamicSupport = true;
    s.tool->supportSettings().MinimumLengthInMicron = 0;
    EXPECT_EQ(s.tool->computeSupportThickness(1 << 30), 10 + 29 * 30 / 2); // base 1 doubled 30 times
}

TEST(SupportGeneration, ColumnsTaperAtBothEnds)
{
    Supports s(60, 60, 60);
    auto part = std::make_shared<ZvmVolume<char>>(60, 60, 60);
    s.tool->setPartVolume(part);
    s.tool->constructSupport(30, 30, 45, 40, 60); // r = 10, e = 2: tapers of 11 layers
    std::map<int, int> radius;
    for (int layer = 0; layer < 60; ++layer)
        radius[layer] = radiusAt(*part, 30, 30, layer);
    for (int layer = 0; layer < 60; ++layer) {
        int expected = -1;
        if (layer <= 44 && layer >= 40) expected = 8;
        else if (layer <= 39 && layer >= 35) expected = 9;
        else if (layer <= 34 && layer >= 11) expected = 10;
        else if (layer <= 10 && layer >= 6) expected = 9;
        else if (layer == 5) expected = 8;
        EXPECT_EQ(radius[layer], expected) << "layer " << layer;
    }
    EXPECT_EQ(part->at(30, 30, 44), 2); // taper
    EXPECT_EQ(part->at(30, 30, 20), 3); // straight middle
    EXPECT_EQ(part->at(30, 30, 5), 2);

    auto straight = std::make_shared<ZvmVolume<char>>(60, 60, 60);
    s.tool->setPartVolume(straight);
    straight->setAt(30, 30, 30, 1);
    s.tool->constructSupport(30, 30, 45, 20, 60); // 10 x e >= 20: straight at radius 10
    for (int layer = 0; layer < 60; ++layer)
        EXPECT_EQ(radiusAt(*straight, 30, 30, layer), layer >= 25 && layer <= 44 ? 10 : -1) << layer;
    EXPECT_EQ(straight->at(30, 30, 30), 5); // drawn over material
    EXPECT_EQ(straight->at(30, 30, 31), 3);
    // The diamond stops short of the last row and column.
    s.tool->constructSupport(58, 58, 45, 20, 60);
    EXPECT_EQ(straight->at(58, 58, 40), 3);
    EXPECT_EQ(straight->at(59, 58, 40), 0);
    EXPECT_EQ(straight->at(58, 59, 40), 0);
}

TEST(SupportGeneration, ColumnsAreClippedToTheBatch)
{
    Supports s(40, 40, 60);
    s.tool->setPartWindow(0, 0, 0, 0, 30, 10);
    auto part = std::make_shared<ZvmVolume<char>>(40, 40, 10);
    s.tool->setPartVolume(part);
    s.tool->constructSupport(20, 20, 45, 20, 40); // from above the batch: drawn from its top down
    for (int layer = 0; layer < 9; ++layer)
        EXPECT_EQ(part->at(20, 20, layer), 3) << layer;
    EXPECT_EQ(part->at(20, 20, 9), 5); // layers 39 and 40 both land on the top layer
    auto other = std::make_shared<ZvmVolume<char>>(40, 40, 10);
    s.tool->setPartVolume(other);
    s.tool->constructSupport(20, 20, 25, 10, 40); // wholly below: nothing
    s.tool->constructSupport(20, 20, 60, 10, 40); // wholly above: nothing
    int set = 0;
    for (std::uint64_t i = 0; i < other->cellCount(); ++i)
        set += other->get(std::int64_t(i)) != 0;
    EXPECT_EQ(set, 0);
}

TEST(SupportGeneration, SpecksGoAndOverhangsBecomeCandidates)
{
    Supports s(60, 60, 20);
    s.block(5, 5, 10, 7, 7, 10);     // 9 voxels in mid-air: too small for a tip
    s.block(30, 30, 10, 39, 39, 11); // a slab in mid-air
    s.block(55, 55, 0, 55, 55, 3);   // a pin on the plate
    int layerEnd = 20;
    s.tool->setPartWindow(0, 0, 0, 0, 0, 20);
    const int skip = s.tool->optimizeLocalPrint(20, 60, 60, layerEnd);
    EXPECT_EQ(skip, 0);
    EXPECT_EQ(layerEnd, 12);
    ASSERT_EQ(s.tool->detectUnsupported(layerEnd, skip), 0);
    const ZvmVolume<char>& p = *s.tool->partVolume();
    EXPECT_EQ(p.dimZ, 12);
    EXPECT_EQ(p.at(6, 6, 10), 0);
    EXPECT_FALSE(s.model->test(6, 6, 10)); // removed from the model for good
    EXPECT_EQ(p.at(30, 30, 10), 2);
    EXPECT_EQ(p.at(35, 35, 10), 2);
    EXPECT_EQ(p.at(35, 35, 11), 1); // held from below
    EXPECT_EQ(p.at(55, 55, 0), 2);  // the bottom layer always needs support
    EXPECT_EQ(p.at(55, 55, 3), 1);
    EXPECT_EQ(p.at(20, 20, 5), 0);

    // A batch that starts at its end holds nothing.
    s.tool->setPartWindow(0, 0, 0, 0, 12, 8);
    EXPECT_EQ(s.tool->detectUnsupported(12, 0), 1);
    EXPECT_FALSE(s.tool->partVolume());
}

TEST(SupportGeneration, CandidatesAreSpacedBySettling)
{
    Supports s(120, 120, 20);
    s.block(10, 10, 10, 109, 109, 11); // a downward-facing 100 x 100 face at layer 10
    s.block(115, 115, 0, 115, 115, 11);
    ASSERT_EQ(s.tool->generateSupport(8, 20), 0);
    std::vector<std::pair<int, int>> tops;
    int others = 0;
    for (const auto& c : s.tool->supportColumnList()) {
        if (c[2] == 10) {
            tops.emplace_back(c[0], c[1]);
            EXPECT_EQ(c[3], 10); // down to the plate
        } else {
            ++others;
            EXPECT_EQ(c, Eigen::Vector4i(115, 115, 0, 0));
        }
    }
    EXPECT_EQ(others, 1);
    std::sort(tops.begin(), tops.end());
    std::vector<std::pair<int, int>> expected;
    for (int x : {10, 41, 72, 103})
        for (int y : {10, 41, 72, 103})
            expected.emplace_back(x, y);
    EXPECT_EQ(tops, expected);
    // Columns are drawn under the face; the face itself stays material.
    const ZvmVolume<char>& p = *s.tool->partVolume();
    EXPECT_EQ(p.at(10, 10, 5), 3);
    EXPECT_EQ(p.at(10, 25, 5), 0);
    EXPECT_NE(p.at(50, 50, 10), 0);
    EXPECT_EQ(p.at(50, 50, 10), 1);
}

TEST(SupportGeneration, CandidateNearTheModelBelowIsDeferred)
{
    Supports s(80, 80, 40);
    s.block(40, 40, 30, 49, 49, 31); // overhang at layer 30
    s.block(52, 40, 0, 53, 41, 15);  // a pillar beside it, 15 layers lower
    ASSERT_EQ(s.tool->generateSupport(8, 40), 0);
    std::vector<Eigen::Vector4i> columns(s.tool->supportColumnList().begin(), s.tool->supportColumnList().end());
    std::sort(columns.begin(), columns.end(), [](const Eigen::Vector4i& a, const Eigen::Vector4i& b) {
        return std::lexicographical_compare(a.data(), a.data() + 4, b.data(), b.data() + 4);
    });
    // Deferred with distance 15: the foot is trunc(500 t) + 30 - 15 = 27.
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0], Eigen::Vector4i(40, 40, 30, 3));
    EXPECT_EQ(columns[1], Eigen::Vector4i(52, 40, 0, 0));
}

TEST(SupportGeneration, SwitchOffLeavesOnlyTheModel)
{
    Supports s(60, 60, 20);
    s.tool->supportSettings().GenerateSupport = false;
    s.block(5, 5, 10, 7, 7, 10);
    s.block(30, 30, 10, 39, 39, 11);
    ASSERT_EQ(s.tool->generateSupport(8, 20), 0);
    EXPECT_TRUE(s.tool->supportColumnList().empty());
    const ZvmVolume<char>& p = *s.tool->partVolume();
    int ones = 0;
    for (std::uint64_t i = 0; i < p.cellCount(); ++i) {
        const char code = p.get(std::int64_t(i));
        EXPECT_TRUE(code == 0 || code == 1);
        ones += code == 1;
    }
    EXPECT_EQ(ones, 9 + 200);
    EXPECT_TRUE(s.model->test(6, 6, 10)); // no speck removal either
}

TEST(SupportGeneration, SettlingReachesTheLayerAbove)
{
    Supports s(60, 10, 4);
    auto part = std::make_shared<ZvmVolume<char>>(60, 10, 4);
    s.tool->setPartVolume(part);
    for (int x = 5; x <= 7; ++x) {
        part->setAt(x, 5, 0, 2);
        part->setAt(x, 5, 1, 2); // resting on the candidate's component
    }
    part->setAt(8, 6, 1, 3);  // joined to it within the layer above
    part->setAt(20, 5, 1, 2); // its own component
    part->setAt(0, 0, 1, 2);  // the first cell of the layer
    std::unique_ptr<ZvmVolume<int>> labels(s.tool->ConnectedComponentLabelingChar(60, 10, 0));
    s.tool->clearNeighbouringSupport(5, 5, 0, *labels);
    for (int x = 5; x <= 7; ++x) {
        EXPECT_EQ(part->at(x, 5, 0), 1);
        EXPECT_EQ(part->at(x, 5, 1), 1);
    }
    EXPECT_EQ(part->at(8, 6, 1), 1);
    EXPECT_EQ(part->at(20, 5, 1), 2);
    EXPECT_EQ(part->at(0, 0, 1), 2);
}

TEST(SupportGeneration, EmptyBottomLayersAreCounted)
{
    Supports s(10, 10, 20);
    int empty = -1;
    EXPECT_EQ(s.tool->optimizeGlobalPrint(empty, 18), 18);
    EXPECT_EQ(empty, 19); // all layers up to 18 inclusive are empty
    s.block(3, 3, 7, 3, 3, 9);
    EXPECT_EQ(s.tool->optimizeGlobalPrint(empty, 18), 18);
    EXPECT_EQ(empty, 7);
}

TEST(SupportGeneration, ArmsOfATGetColumnsBeyondTheStemsReach)
{
    Supports s(80, 40, 30);
    s.block(38, 18, 0, 42, 22, 15); // the stem
    s.block(0, 18, 16, 79, 22, 17); // the bar across it
    ASSERT_EQ(s.tool->generateSupport(8, 30), 0);
    std::vector<std::pair<int, int>> tips;
    for (const auto& c : s.tool->supportColumnList()) {
        if (c[2] == 0)
            continue; // the stem's foot on the plate
        EXPECT_EQ(c[2], 16);
        EXPECT_EQ(c[3], 16); // down to the plate
        tips.emplace_back(c[0], c[1]);
    }
    std::sort(tips.begin(), tips.end());
    // Within 20 voxels of the stem the bar is held by it; one column settles each arm's tip.
    EXPECT_EQ(tips, (std::vector<std::pair<int, int>>{{0, 18}, {63, 18}}));
    const ZvmVolume<char>& p = *s.tool->partVolume();
    EXPECT_EQ(p.at(40, 20, 16), 1);
    EXPECT_EQ(p.at(40, 20, 5), 1); // the stem
    EXPECT_EQ(p.at(0, 18, 5), 3);  // the columns under the tips
    EXPECT_EQ(p.at(63, 18, 5), 3);
    EXPECT_EQ(p.at(25, 20, 5), 0);
}

namespace {

// Labels of layer z and z - 1 by a flood fill from seeds in memory order, cells touching
// within one step in x and y in either layer.
std::vector<int> floodLabels(const ZvmVolume<bool>& m, int nx, int ny, int z)
{
    std::vector<int> out(std::size_t(nx) * ny * 2, 0);
    auto cell = [&](int x, int y, int layer) { return (std::size_t(y) * nx + x) * 2 + layer; };
    auto set = [&](int x, int y, int layer) { return z - layer >= 0 && m.test(x, y, z - layer); };
    int count = 0;
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x) {
            if (!set(x, y, 0) || out[cell(x, y, 0)] != 0)
                continue;
            out[cell(x, y, 0)] = ++count;
            std::vector<std::array<int, 2>> todo{{x, y}};
            while (!todo.empty()) {
                const auto p = todo.back();
                todo.pop_back();
                for (int j = std::max(p[1] - 1, 0); j <= std::min(p[1] + 1, ny - 1); ++j)
                    for (int i = std::max(p[0] - 1, 0); i <= std::min(p[0] + 1, nx - 1); ++i)
                        for (int layer = 0; layer < 2; ++layer)
                            if (set(i, j, layer) && out[cell(i, j, layer)] == 0) {
                                out[cell(i, j, layer)] = count;
                                todo.push_back({i, j});
                            }
            }
        }
    return out;
}

} // namespace

TEST(SupportGeneration, ModelLabelsNumberComponentsOfBothLayersInSeedOrder)
{
    Supports s(41, 29, 4);
    // Speckled layers: many components that join late in the scan (U shapes, diagonals
    // across the layers) and some only in the lower layer.
    std::uint32_t seed = 12345;
    for (int z = 0; z < 4; ++z)
        for (int y = 0; y < 29; ++y)
            for (int x = 0; x < 41; ++x) {
                seed = seed * 1664525u + 1013904223u;
                if ((seed >> 24) < (z == 2 ? 30u : 45u))
                    s.model->set(x, y, z);
            }
    s.block(0, 0, 1, 40, 0, 1); // an edge row in the lower layer only
    for (const auto& c : {std::array<int, 3>{41, 29, 0}, {41, 29, 1}, {41, 29, 3}, {30, 20, 3}, {41, 29, 4}}) {
        const int nx = c[0], ny = c[1], z = c[2];
        std::unique_ptr<ZvmVolume<int>> labels(s.tool->ConnectedComponentLabeling(nx, ny, z));
        ASSERT_EQ(labels->dimX, nx);
        ASSERT_EQ(labels->dimY, ny);
        ASSERT_EQ(labels->dimZ, 2);
        const std::vector<int> expected = z < 4 ? floodLabels(*s.model, nx, ny, z) : std::vector<int>(labels->cellCount(), 0);
        int mismatches = 0, highest = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            mismatches += labels->get(std::int64_t(i)) != expected[i];
            highest = std::max(highest, expected[i]);
        }
        EXPECT_EQ(mismatches, 0) << nx << "x" << ny << " layer " << z;
        if (z >= 1 && z < 4) {
            EXPECT_GT(highest, 10) << z; // the fixture has many components
        }
    }
}

#endif // MW_TEST_AIDS
