// The defect selection tool on the holed sphere: defects' faces into its set, rings of
// neighbouring faces grown from the current set only, and the set through the manager.
#include <gtest/gtest.h>

#include "SelectionFixture.h"

#include "graphics/tools/selection/ZvmDefectSelectionTool.h"

#include <map>

namespace Zenthor {
namespace Graphics {
namespace SelectionTest {
namespace {

struct DefectView : SphereView {
    Objects::OctreeNodeAddress address(int c) const
    {
        return Objects::OctreeNodeAddress(cell(c)->CellAddress(), cell(c)->Identifier());
    }
    int cellOfQuad(int quad) const
    {
        const int code = sphere.octantOfQuad(quad);
        for (std::size_t i = 0; i < codes.size(); ++i)
            if (codes[i] == code)
                return int(i);
        return -1;
    }
    // Faces of the listed cells touching any of the points.
    FaceSet touching(const std::vector<V3>& points, const std::set<int>& cells) const
    {
        FaceSet out;
        for (int c : cells)
            for (int f = 0; f < faceCount(c); ++f)
                for (int k = 0; k < 3; ++k)
                    for (const V3& p : points)
                        if (corner(c, f, k).distanceTo(p) == 0.0f)
                            out.insert({c, f});
        return out;
    }
    std::vector<V3> cornersOf(const FaceSet& faces) const
    {
        std::vector<V3> out;
        for (const FaceRef& f : faces)
            for (int k = 0; k < 3; ++k)
                out.push_back(corner(f.first, f.second, k));
        return out;
    }
    // The faces around a hole: those touching the hole's corners.
    FaceSet ringOfHole(int quad) const
    {
        std::vector<V3> points;
        for (const auto& t : sphere.quadFaces(quad))
            for (const auto& p : t)
                points.push_back(V3(p[0], p[1], p[2]));
        return touching(points, {cellOfQuad(quad)});
    }
    // n rings grown inside the cells of the faces.
    FaceSet grown(FaceSet faces, int n) const
    {
        std::set<int> cells;
        for (const FaceRef& f : faces)
            cells.insert(f.first);
        for (int i = 0; i < n; ++i) {
            const FaceSet more = touching(cornersOf(faces), cells);
            faces.insert(more.begin(), more.end());
        }
        return faces;
    }
    Objects::Defect defectOf(const FaceSet& faces, unsigned id = 1) const
    {
        Objects::Defect d(Objects::ZvmDefectHole, id);
        for (const FaceRef& f : faces)
            d.faces.push_back(Objects::OctreeCellFaceIndex(address(f.first), unsigned(f.second)));
        return d;
    }
};

const int kQuadA = 4 * RegionTest::Sphere::kSectors + 4;
const int kQuadB = 12 * RegionTest::Sphere::kSectors + 20;

TEST(DefectTool, SelectsTheDefectsFaces)
{
    DefectView v;
    ZvmDefectSelectionTool tool(v.viewport(), Models);
    const FaceSet ringA = v.ringOfHole(kQuadA), ringB = v.ringOfHole(kQuadB);
    ASSERT_EQ(ringA.size(), 14u); // eight quads around, two of them by one face only
    EXPECT_TRUE(tool.DoSelection(v.defectOf(ringA)));
    EXPECT_EQ(v.facesOf(tool.SelectionSet()), ringA);
    EXPECT_TRUE(tool.DoSelection(v.defectOf(ringB)));
    EXPECT_EQ(v.facesOf(tool.SelectionSet()), ringB) << "the second defect replaces the first";

    // Through the manager: the tool's own set, not its selector.
    ZvmSelectionManager manager(v.scene());
    EXPECT_TRUE(manager.ProcessResult(tool, false));
    EXPECT_EQ(v.selected(manager), ringB);

    Objects::Defect unloaded(Objects::ZvmDefectHole, 9);
    unloaded.faces.push_back(Objects::OctreeCellFaceIndex(
        Objects::OctreeNodeAddress(v.cell(0)->CellAddress(), Quarvel::Dorimund::Common::ZVUUID::nil()), 0));
    unloaded.faces.push_back(Objects::OctreeCellFaceIndex(v.address(0), unsigned(v.faceCount(0))));
    EXPECT_FALSE(tool.DoSelection(unloaded));
    EXPECT_EQ(tool.SelectionSet().TriangleCount(), 0u);
    EXPECT_FALSE(tool.DoSelection(Objects::Defect(Objects::ZvmDefectIsland, 3)));
}

TEST(DefectTool, ListsOfDefectsGiveTheUnion)
{
    DefectView v;
    ZvmDefectSelectionTool tool(v.viewport(), Models);
    const FaceSet ringA = v.ringOfHole(kQuadA);
    FaceSet half, otherHalf;
    int i = 0;
    for (const FaceRef& f : ringA)
        (i++ < 6 ? half : otherHalf).insert(f);
    otherHalf.insert(*half.begin()); // shared
    const Objects::Defect a = v.defectOf(half, 1), b = v.defectOf(otherHalf, 2), empty(Objects::ZvmDefectSpike, 3);
    Objects::DefectPtrList list;
    list.push_back(&a);
    list.push_back(nullptr);
    list.push_back(&empty);
    list.push_back(&b);
    EXPECT_TRUE(tool.DoSelection(list));
    EXPECT_EQ(v.facesOf(tool.SelectionSet()), ringA);
    Objects::DefectPtrList nothing;
    nothing.push_back(nullptr);
    EXPECT_FALSE(tool.DoSelection(nothing));
}

TEST(DefectTool, RingsGrowFromTheCurrentSetOnly)
{
    DefectView v;
    ZvmDefectSelectionTool tool(v.viewport(), Models);
    const FaceSet ringA = v.ringOfHole(kQuadA), ringB = v.ringOfHole(kQuadB);
    ASSERT_TRUE(tool.DoSelection(v.defectOf(ringA)));
    for (int n : {0, -1}) {
        EXPECT_FALSE(tool.ExpandSelection(n));
        EXPECT_EQ(v.facesOf(tool.SelectionSet()), ringA);
    }
    EXPECT_TRUE(tool.ExpandSelection(1));
    EXPECT_EQ(v.facesOf(tool.SelectionSet()), v.grown(ringA, 1));

    // A later defect grows without the earlier one's faces.
    ASSERT_TRUE(tool.DoSelection(v.defectOf(ringB)));
    EXPECT_TRUE(tool.ExpandSelection(1));
    EXPECT_EQ(v.facesOf(tool.SelectionSet()), v.grown(ringB, 1));

    // One face, two rings: around its corners, then around the new faces' corners.
    const FaceRef single = *ringB.begin();
    ASSERT_TRUE(tool.DoSelection(v.defectOf({single})));
    EXPECT_TRUE(tool.ExpandSelection(2));
    const FaceSet expected = v.grown({single}, 2);
    EXPECT_GT(expected.size(), v.grown({single}, 1).size());
    EXPECT_EQ(v.facesOf(tool.SelectionSet()), expected);
}

TEST(DefectTool, AClosedPartHasNoRingToAdd)
{
    RegionTest::MaterialFactoryScope materials;
    RegionTest::RegionScene s(10);
    const MeshSpec tetra({1, 1, 1, 3, 1, 1, 1, 3, 1, 1, 1, 3}, {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3});
    AutoPtr<KVX::Graphics::ZvmSubRenderNode> cell = s.addCell(tetra, 1);
    s.publish();
    ZvmDefectSelectionTool tool(&s.viewport, Models);
    Objects::Defect island(Objects::ZvmDefectIsland, 1);
    for (unsigned f = 0; f < 4; ++f)
        island.faces.push_back(
            Objects::OctreeCellFaceIndex(Objects::OctreeNodeAddress(cell->CellAddress(), cell->Identifier()), f));
    ASSERT_TRUE(tool.DoSelection(island));
    EXPECT_EQ(tool.SelectionSet().TriangleCount(), 4u);
    EXPECT_FALSE(tool.ExpandSelection(1));
    EXPECT_EQ(tool.SelectionSet().TriangleCount(), 4u);
}

TEST(DefectTool, ScreenPicksLeaveTheSetAlone)
{
    DefectView v;
    ZvmDefectSelectionTool tool(v.viewport(), Models);
    ASSERT_TRUE(tool.DoSelection(v.defectOf(v.ringOfHole(kQuadA))));
    EXPECT_TRUE(tool.Select(100.0f, 100.0f));
    EXPECT_FALSE(tool.HasIntersection());
    EXPECT_EQ(v.facesOf(tool.SelectionSet()), v.ringOfHole(kQuadA));
    EXPECT_EQ(tool.GetSelectionSet(), &tool.SelectionSet());
}

} // namespace
} // namespace SelectionTest
} // namespace Graphics
} // namespace Zenthor
