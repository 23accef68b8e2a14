// The wrap-around brush on a real SDK region of scene cells, with a scripted picker.
#include "RegionFixtures.h"

#include "graphics/system/ConfigController.h"
#include "graphics/system/TGSController.h"
#include "graphics/tools/ZvmSelectionSet.h"
#include "graphics/tools/ZvmTorvelROI.h"
#include "graphics/tools/selection/ZvmWraparoundBrush.h"
#include "platform/kvx/graphics/GeometryNode.h"

#include <gtest/gtest.h>

#include <set>

using namespace Zenthor::Graphics;
using namespace Zenthor::Graphics::RegionTest;
using Zenthor::Objects::Vector3;
using KVX::Graphics::ZvmSubRenderNode;

namespace {

// n x n unit quads at height z from (x0, y0): quad (x, y) holds faces 2 (y n + x) (lower)
// and 2 (y n + x) + 1 (upper), counter-clockwise seen from +z.
MeshSpec gridCell(unsigned n, float x0, float y0, float z)
{
    MeshSpec s;
    for (unsigned y = 0; y <= n; ++y)
        for (unsigned x = 0; x <= n; ++x)
            s.xyz.insert(s.xyz.end(), {x0 + float(x), y0 + float(y), z});
    for (unsigned y = 0; y < n; ++y)
        for (unsigned x = 0; x < n; ++x) {
            const unsigned a = y * (n + 1) + x, b = a + 1, c = a + n + 2, d = a + n + 1;
            s.tris.insert(s.tris.end(), {a, b, c, a, c, d});
        }
    return s;
}
int lowerFace(unsigned n, unsigned x, unsigned y) { return int(2 * (y * n + x)); }
int upperFace(unsigned n, unsigned x, unsigned y) { return int(2 * (y * n + x) + 1); }

class ScriptedPicker : public ZvmWraparoundBrush::Picker {
public:
    bool PickHit(float, float, ZvmWraparoundBrush::Hit& out) override
    {
        ++picks;
        if (!hasHit)
            return false;
        out = hit;
        return true;
    }
    std::vector<ZvmWraparoundBrush::NodePtr> CellsInSphere(float, float, const Vector3<float>& c, float r) override
    {
        sphereCentre = c;
        sphereRadius = r;
        return sphereCells;
    }
    bool CameraPosition(Vector3<float>& p) override
    {
        p = camera;
        return true;
    }
    bool hasHit = false;
    ZvmWraparoundBrush::Hit hit;
    std::vector<ZvmWraparoundBrush::NodePtr> sphereCells;
    Vector3<float> camera{3, 3, 20};
    Vector3<float> sphereCentre;
    float sphereRadius = 0;
    int picks = 0;
};

// Cell faces in the brush's selection set.
std::set<int> selectedFaces(ZvmWraparoundBrush& brush, ZvmSubRenderNode* cell)
{
    std::set<int> out;
    for (const auto& entry : brush.GetSelectionSet()->Result())
        if (entry.first.get() == cell)
            out.insert(entry.second.begin(), entry.second.end());
    return out;
}

// Cell faces of the brush triangles.
std::set<int> brushFaces(ZvmWraparoundBrush& brush)
{
    std::set<int> out;
    for (unsigned t : brush.BrushTriangles()) {
        KVX::Graphics::ARenderNode* cell = nullptr;
        out.insert(brush.Region()->GetNodeFaceIndex(t, cell));
    }
    return out;
}

struct BrushFixture : ::testing::Test {
    BrushFixture()
    {
        config = GetTGSCtrl(nullptr)->configController();
        rings = config->BrushUseRings();
        prebuild = config->PrebuildROI();
        config->PrebuildROI(false);
        config->BrushUseRings(true);
        cell = s.addCell(gridCell(6, 1, 1, 1), 0);
        s.publish();
    }
    ~BrushFixture() override
    {
        config->BrushUseRings(rings);
        config->PrebuildROI(prebuild);
    }
    void aimAt(int face, Vector3<float> point, Vector3<float> normal = {0, 0, 1})
    {
        picker.hasHit = true;
        picker.hit.node = ZvmWraparoundBrush::NodePtr(cell.get());
        picker.hit.face = face;
        picker.hit.point = point;
        picker.hit.normal = normal;
    }

    MaterialFactoryScope materials;
    RegionScene s;
    AutoPtr<ZvmSubRenderNode> cell;
    ScriptedPicker picker;
    IConfigController* config = nullptr;
    bool rings = true, prebuild = true;
};

} // namespace

TEST_F(BrushFixture, ParametersClampRoundAndCountRings)
{
    ZvmWraparoundBrush brush(s.scene(), &picker);
    EXPECT_FLOAT_EQ(brush.GetSelectionRadius(), 0.4f);
    EXPECT_EQ(brush.RingCount(), 13);
    EXPECT_EQ(brush.GetBrushType(), 2);
    EXPECT_EQ(brush.HitTriangle(), unsigned(ZvmWraparoundBrush::InvalidTriangle));
    const struct {
        float radius;
        float expected;
        int rings;
    } radii[] = {{-2, 0, 0}, {2.6f, 2.6f, 3}, {2.4f, 2.4f, 2}, {0.5f, 0.5f, 1}};
    for (const auto& r : radii) {
        brush.SetSelectionRadius(r.radius);
        EXPECT_FLOAT_EQ(brush.GetSelectionRadius(), r.expected);
        EXPECT_EQ(brush.RingCount(), r.rings);
    }
    config->BrushUseRings(false);
    brush.SetSelectionRadius(7);
    EXPECT_EQ(brush.RingCount(), 1) << "rings kept outside ring mode";

    const struct {
        float delta;
        float expected;
    } creases[] = {{0.5f, 0.2f}, {-0.05f, 0.15f}, {-1, 0}, {0.1f, 0.1f}};
    for (const auto& c : creases) {
        brush.SetCreaseThreshold(c.delta);
        EXPECT_NEAR(brush.GetCreaseThreshold(), c.expected, 1e-6);
    }
}

TEST_F(BrushFixture, RingHoverPreviewsAndSelectTakesTheFaces)
{
    ZvmWraparoundBrush brush(s.scene(), &picker);
    brush.SetBrushType(0);
    brush.SetSelectionRadius(1);
    aimAt(lowerFace(6, 2, 2), {3.6f, 3.3f, 1});
    ASSERT_TRUE(brush.Hover(10, 10));
    ASSERT_NE(brush.Region(), nullptr);
    EXPECT_EQ(brush.Region()->RefNodes().size(), 1u);
    const std::set<int> expected{lowerFace(6, 2, 2), upperFace(6, 2, 2), lowerFace(6, 1, 2), lowerFace(6, 1, 1), upperFace(6, 1, 1),
                                 upperFace(6, 2, 1), lowerFace(6, 3, 2), upperFace(6, 3, 2), lowerFace(6, 2, 1), upperFace(6, 3, 1),
                                 lowerFace(6, 2, 3), lowerFace(6, 3, 3), upperFace(6, 3, 3)};
    EXPECT_EQ(brushFaces(brush), expected);
    ASSERT_NE(brush.PreviewNode(), nullptr);
    EXPECT_TRUE(selectedFaces(brush, cell.get()).empty()) << "hover selects nothing";

    // Unmoved: answered at once, without picking again.
    const int picks = picker.picks;
    EXPECT_TRUE(brush.Hover(10, 10));
    EXPECT_EQ(picker.picks, picks);

    ASSERT_TRUE(brush.Select(0, 0));
    EXPECT_EQ(selectedFaces(brush, cell.get()), expected);

    // Probe: the hit face's centre and the mean normal.
    Vector3<float> position(9, 9, 9), normal(9, 9, 9);
    ASSERT_TRUE(brush.GetPositionAndNormal(position, normal));
    EXPECT_NEAR(position.x, 3 + 2.0f / 3, 1e-5);
    EXPECT_NEAR(position.y, 3 + 1.0f / 3, 1e-5);
    EXPECT_NEAR(position.z, 1, 1e-5);
    EXPECT_NEAR(normal.z, 1, 1e-5);

    // Suspended: refused and the preview is gone; resumed: works again.
    brush.Suspend();
    EXPECT_EQ(brush.PreviewNode(), nullptr);
    EXPECT_FALSE(brush.Hover(11, 10));
    EXPECT_FALSE(brush.Select(11, 10));
    brush.Resume();
    EXPECT_TRUE(brush.Hover(11, 10));
    EXPECT_EQ(brushFaces(brush), expected);
}

TEST_F(BrushFixture, BoundaryLoopShownOnHoverAndSelectedAlone)
{
    ZvmWraparoundBrush brush(s.scene(), &picker);
    brush.SetSelectionRadius(0); // the hit face alone
    // A corner face touches the outer loop: the loop step adds every face with a border vertex.
    aimAt(lowerFace(6, 0, 0), {1.6f, 1.3f, 1});
    ASSERT_TRUE(brush.Hover(1, 1));
    std::set<int> border;
    for (unsigned y = 0; y < 6; ++y)
        for (unsigned x = 0; x < 6; ++x)
            if (x == 0 || y == 0 || x == 5 || y == 5) {
                border.insert(lowerFace(6, x, y));
                border.insert(upperFace(6, x, y));
            }
    EXPECT_EQ(brushFaces(brush), border);
    ASSERT_TRUE(brush.Select(1, 1));
    EXPECT_EQ(selectedFaces(brush, cell.get()), border);

    // A brush in the middle: the plain patch on hover, nothing selected.
    aimAt(lowerFace(6, 2, 2), {3.6f, 3.3f, 1});
    ASSERT_TRUE(brush.Hover(5, 5));
    EXPECT_EQ(brushFaces(brush), std::set<int>{lowerFace(6, 2, 2)});
    ASSERT_TRUE(brush.Select(5, 5));
    EXPECT_TRUE(selectedFaces(brush, cell.get()).empty());
    EXPECT_TRUE(brush.GetSelectionSet()->Result().empty());
}

TEST_F(BrushFixture, GeodesicDiscOverCellsInTheSphere)
{
    config->BrushUseRings(false);
    ZvmWraparoundBrush brush(s.scene(), &picker);
    brush.SetBrushType(0);
    brush.SetSelectionRadius(1.5f);
    aimAt(lowerFace(6, 2, 2), {3, 3, 1});
    // No cell in the sphere: no region, no brush.
    ASSERT_TRUE(brush.Hover(1, 1));
    EXPECT_EQ(brush.Region(), nullptr);
    EXPECT_TRUE(brush.BrushTriangles().empty());

    picker.sphereCells = {ZvmWraparoundBrush::NodePtr(cell.get())};
    ASSERT_TRUE(brush.Hover(2, 1));
    EXPECT_NEAR(picker.sphereRadius, 1.5f, 1e-5);
    EXPECT_EQ(picker.sphereCentre.x, 3);
    // Faces whose corners lie within 1.5 of (3, 3), plus the seed.
    std::set<int> expected{lowerFace(6, 2, 2)};
    const MeshSpec grid = gridCell(6, 1, 1, 1);
    for (unsigned f = 0; f < grid.tris.size() / 3; ++f) {
        bool inside = true;
        for (int k = 0; k < 3; ++k) {
            const unsigned v = grid.tris[3 * f + k];
            inside = inside && std::hypot(grid.xyz[3 * v] - 3, grid.xyz[3 * v + 1] - 3) <= 1.5f + 1e-4f;
        }
        if (inside)
            expected.insert(int(f));
    }
    EXPECT_EQ(brushFaces(brush), expected);
    ASSERT_TRUE(brush.Select(2, 1));
    EXPECT_EQ(selectedFaces(brush, cell.get()), expected);

    // The camera behind the surface: empty brush, preview hidden.
    picker.camera = Vector3<float>(3, 3, -20);
    ASSERT_TRUE(brush.Hover(3, 1));
    EXPECT_TRUE(brush.BrushTriangles().empty());
}

TEST_F(BrushFixture, ChangedCellResetsTheRegionAtTheNextHover)
{
    ZvmWraparoundBrush brush(s.scene(), &picker);
    brush.SetBrushType(0);
    aimAt(lowerFace(6, 2, 2), {3.6f, 3.3f, 1});
    ASSERT_TRUE(brush.Hover(1, 1));
    ZvmTorvelROI* first = brush.Region();
    ASSERT_NE(first, nullptr);
    brush.NodeStateChanged(cell.get(), 0x10, ToolFeedback);
    EXPECT_FALSE(brush.ResetPending()) << "other layers do not count";
    brush.NodeStateChanged(cell.get(), 0x04, Models);
    EXPECT_FALSE(brush.ResetPending());
    brush.NodeStateChanged(cell.get(), 0x10, Models);
    EXPECT_TRUE(brush.ResetPending());
    AutoPtr<ZvmTorvelROI> keep(first);
    ASSERT_TRUE(brush.Hover(2, 1));
    EXPECT_FALSE(brush.ResetPending());
    EXPECT_NE(brush.Region(), first);
    EXPECT_FALSE(brush.BrushTriangles().empty());
}

TEST_F(BrushFixture, PrebuiltWholeModelAndTrianglesInAnOutsideRegion)
{
    config->PrebuildROI(true);
    ZvmWraparoundBrush brush(s.scene(), &picker);
    brush.Start();
    ASSERT_TRUE(brush.RegionPrebuilt());
    ASSERT_NE(brush.Region(), nullptr);
    brush.SetBrushType(0);
    brush.SetSelectionRadius(0);
    aimAt(lowerFace(6, 4, 4), {5.6f, 5.3f, 1});
    ASSERT_TRUE(brush.Hover(1, 1));
    EXPECT_EQ(brushFaces(brush), std::set<int>{lowerFace(6, 4, 4)});
    brush.End();
    EXPECT_EQ(brush.Region(), nullptr);
    EXPECT_FALSE(brush.RegionPrebuilt());
    EXPECT_TRUE(brush.IsSuspended());

    // An outside region holding the cell: the brush's faces within it, the brush's own left empty.
    ZvmWraparoundBrush other(s.scene(), &picker);
    AutoPtr<ZvmTorvelROI> region(new ZvmTorvelROI(s.scene(), false));
    ASSERT_TRUE(region->AddNode(ZvmWraparoundBrush::NodePtr(cell.get()), false, false));
    other.SetSelectionRadius(1);
    const std::vector<unsigned> tris = other.GetTrianglesInRegion(1, 1, region.get());
    EXPECT_EQ(tris.size(), 13u);
    EXPECT_TRUE(other.BrushTriangles().empty());
    EXPECT_EQ(other.Region(), region.get());
}

TEST(WraparoundBrushLimit, LargerRadiusRefusedWhileTheBrushHoldsMoreThanTheLimit)
{
    IConfigController* config = GetTGSCtrl(nullptr)->configController();
    const bool rings = config->BrushUseRings(), prebuild = config->PrebuildROI();
    config->BrushUseRings(true);
    config->PrebuildROI(false);
    {
        MaterialFactoryScope materials;
        RegionScene s;
        // 75 x 75 quads of 0.1: 11250 faces.
        MeshSpec big = gridCell(75, 0, 0, 0);
        for (std::size_t i = 0; i < big.xyz.size(); ++i)
            big.xyz[i] = i % 3 == 2 ? 1.0f : 0.2f + 0.1f * big.xyz[i];
        auto cell = s.addCell(big, 0);
        s.publish();
        ScriptedPicker picker;
        picker.hasHit = true;
        picker.hit.node = ZvmWraparoundBrush::NodePtr(cell.get());
        picker.hit.face = lowerFace(75, 37, 37);
        picker.hit.point = Vector3<float>(3.95f, 3.92f, 1);
        picker.hit.normal = Vector3<float>(0, 0, 1);
        ZvmWraparoundBrush brush(s.scene(), &picker);
        brush.SetBrushType(0);
        brush.SetSelectionRadius(80);
        ASSERT_TRUE(brush.Hover(1, 1));
        ASSERT_EQ(brush.BrushTriangles().size(), 11250u);
        brush.SetSelectionRadius(120);
        EXPECT_FLOAT_EQ(brush.GetSelectionRadius(), 80);
        EXPECT_EQ(brush.RingCount(), 80);
        brush.SetSelectionRadius(5);
        EXPECT_FLOAT_EQ(brush.GetSelectionRadius(), 5);
        EXPECT_EQ(brush.RingCount(), 5);
    }
    config->BrushUseRings(rings);
    config->PrebuildROI(prebuild);
}
