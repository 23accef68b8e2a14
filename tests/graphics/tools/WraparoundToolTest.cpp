// The wrap-around tool picking the holed sphere through a fixed camera, its result taken by the
// viewport's selection manager.
#include "selection/SelectionFixture.h"

#include "graphics/system/ConfigController.h"
#include "graphics/system/TGSController.h"
#include "graphics/tools/ZvmTorvelROI.h"
#include "graphics/tools/selection/ZvmPointSelectionTool.h"
#include "graphics/tools/selection/ZvmSphereSelectionTool.h"
#include "graphics/tools/selection/WraparoundRegionBrush.h"
#include "graphics/tools/selection/ZvmSmartSelectionTool.h"
#include "graphics/tools/selection/ZvmWraparoundFaceSelectionTool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using namespace Zenthor::Graphics;
using namespace Zenthor::Graphics::SelectionTest;

namespace {

struct WrapView : SphereView, ::testing::Test {
    WrapView()
    {
        config = GetTGSCtrl(nullptr)->configController();
        rings = config->BrushUseRings();
        prebuild = config->PrebuildROI();
    }
    ~WrapView() override
    {
        config->BrushUseRings(rings);
        config->PrebuildROI(prebuild);
    }
    void aim(ZvmWraparoundFaceSelectionTool& tool)
    {
        tool.PointTool().SetSelectionArea(float(kSize), float(kSize));
        tool.PointTool().Selector()->SetCamera(camera);
        tool.SphereTool().Selector()->SetCamera(camera);
    }
    // Faces of any cell sharing a corner position with the face.
    FaceSet touching(const FaceRef& face) const
    {
        FaceSet out;
        forEachFace([&](int c, int f) {
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    if ((corner(c, f, i) - corner(face.first, face.second, j)).length() < 1e-5f)
                        out.insert({c, f});
        });
        return out;
    }
    // Great-circle distance on the sphere of radius 3 about (4, 4, 4).
    static double arc(const V3& a, const V3& b)
    {
        const V3 centre(4, 4, 4);
        const V3 u = (a - centre).normalize(), w = (b - centre).normalize();
        return 3.0 * std::acos(std::max(-1.0, std::min(1.0, dotOf(u, w))));
    }
    // Faces of the region triangles (ids of region).
    FaceSet facesOfRegion(ZvmTorvelROI& region, const std::vector<std::uint32_t>& triangles) const
    {
        FaceSet out;
        for (std::uint32_t t : triangles) {
            KVX::Graphics::ARenderNode* node = nullptr;
            const std::int32_t face = region.GetNodeFaceIndex(t, node);
            if (face >= 0 && cellIndex(node) >= 0)
                out.insert({cellIndex(node), face});
        }
        return out;
    }
    IConfigController* config = nullptr;
    bool rings = true, prebuild = true;
};

// The point selection tool through the fixture's camera, as the smart tool's face picker.
class AimedPicker : public IFacePicker {
public:
    AimedPicker(IViewport* viewport, const Zenthor::Objects::CameraInfo& camera) : mTool(viewport, Models)
    {
        mTool.SetSelectionArea(float(SphereView::kSize), float(SphereView::kSize));
        mTool.Selector()->SetCamera(camera);
    }
    bool GetHitPoint(float x, float y, Zenthor::Objects::OctreeNodeAddress& address, int& face) override
    {
        return mTool.GetHitPoint(Zenthor::Objects::Vector2<float>(x, y), address, face, HitFilter());
    }

private:
    ZvmPointSelectionTool mTool;
};

} // namespace

TEST_F(WrapView, RingBrushUnderTheCursorIsWhatTheManagerSelects)
{
    config->PrebuildROI(false);
    config->BrushUseRings(true);
    ZvmWraparoundFaceSelectionTool tool(viewport(), Models);
    aim(tool);
    tool.StartOperation();
    tool.SetBrushType(BrushGeodesic);
    tool.SetSelectionRadius(1); // one ring
    V3 hitPoint;
    const FaceRef hit = rayCast(60, 60, &hitPoint);
    ASSERT_GE(hit.first, 0);
    const FaceSet expected = touching(hit);
    for (const FaceRef& f : expected)
        ASSERT_EQ(f.first, hit.first) << "the ring stays in the hit cell";

    ASSERT_TRUE(tool.Hover(60, 60));
    ASSERT_TRUE(tool.Select(60, 60));
    EXPECT_EQ(facesOf(*static_cast<const ZvmSelectionSet*>(tool.GetSelectionSet())), expected);
    ZvmSelectionManager manager(scene());
    EXPECT_TRUE(manager.ProcessResult(tool, false));
    EXPECT_EQ(selected(manager), expected);

    // Probe: the hit face's centre, the ring's mean normal pointing out of the sphere.
    V3 position(0, 0, 0), normal(0, 0, 0);
    tool.GetPositionAndNormal(position, normal);
    const V3 centre = (corner(hit.first, hit.second, 0) + corner(hit.first, hit.second, 1) +
                       corner(hit.first, hit.second, 2)) * (1.0f / 3);
    EXPECT_LT((position - centre).length(), 1e-4f);
    EXPECT_GT(dotOf(normal.normalize(), (centre - V3(4, 4, 4)).normalize()), 0.95);

    // Nothing under the cursor: empty brush, empty selection.
    ASSERT_TRUE(tool.Hover(2, 2));
    ASSERT_TRUE(tool.Select(2, 2));
    EXPECT_TRUE(facesOf(*static_cast<const ZvmSelectionSet*>(tool.GetSelectionSet())).empty());
    tool.EndOperation();
    EXPECT_TRUE(tool.IsSuspended());
    EXPECT_THROW(tool.EditSelector(), std::runtime_error);
    EXPECT_EQ(tool.GetSelector(), nullptr);
}

TEST_F(WrapView, GeodesicBrushOverCellsInTheSphere)
{
    config->PrebuildROI(false);
    config->BrushUseRings(false);
    ZvmWraparoundFaceSelectionTool tool(viewport(), Models);
    aim(tool);
    tool.StartOperation();
    tool.SetBrushType(BrushGeodesic);
    tool.SetSelectionRadius(1.0f);
    V3 hitPoint;
    const FaceRef hit = rayCast(60, 60, &hitPoint);
    ASSERT_GE(hit.first, 0);
    ASSERT_TRUE(tool.Hover(60, 60));
    ASSERT_TRUE(tool.Select(60, 60));
    const FaceSet got = facesOf(*static_cast<const ZvmSelectionSet*>(tool.GetSelectionSet()));
    EXPECT_TRUE(got.count(hit));
    // Every face well inside the geodesic disc is taken, none well outside it.
    forEachFace([&](int c, int f) {
        double far = 0;
        for (int k = 0; k < 3; ++k)
            far = std::max(far, arc(corner(c, f, k), hitPoint));
        if (far < 0.93) {
            EXPECT_TRUE(got.count({c, f})) << c << "/" << f << " at " << far;
        }
        if (far > 1.07 && FaceRef(c, f) != hit) {
            EXPECT_FALSE(got.count({c, f})) << c << "/" << f << " at " << far;
        }
    });
    EXPECT_GT(tool.SphereTool().Region().Radius(), 1.0f);
}

TEST_F(WrapView, PrebuiltModelRegionHoldsEveryCell)
{
    config->PrebuildROI(true);
    config->BrushUseRings(true);
    ZvmWraparoundFaceSelectionTool tool(viewport(), Models);
    aim(tool);
    tool.StartOperation();
    ASSERT_TRUE(tool.Brush().RegionPrebuilt());
    EXPECT_EQ(tool.Brush().Region()->RefNodes().size(), s.cells.size());
    tool.SetBrushType(BrushGeodesic);
    tool.SetSelectionRadius(1);
    const FaceRef hit = rayCast(60, 60);
    ASSERT_TRUE(tool.Hover(60, 60));
    ASSERT_TRUE(tool.Select(60, 60));
    EXPECT_EQ(facesOf(*static_cast<const ZvmSelectionSet*>(tool.GetSelectionSet())), touching(hit));
}

TEST_F(WrapView, LoopBrushSelectsTheFacesAroundTheTouchedHole)
{
    config->PrebuildROI(true);
    config->BrushUseRings(true);
    // The corners of the hole at quad (ring 4, sector 4), which faces the camera.
    std::vector<V3> loop;
    for (const auto& t : sphere.quadFaces(4 * RegionTest::Sphere::kSectors + 4))
        for (const auto& p : t) {
            const V3 q(p[0], p[1], p[2]);
            if (std::none_of(loop.begin(), loop.end(), [&](const V3& o) { return (o - q).length() < 1e-5f; }))
                loop.push_back(q);
        }
    ASSERT_EQ(loop.size(), 4u);
    auto onLoop = [&](const V3& p) {
        return std::any_of(loop.begin(), loop.end(), [&](const V3& o) { return (o - p).length() < 1e-5f; });
    };
    FaceSet expected;
    forEachFace([&](int c, int f) {
        for (int k = 0; k < 3; ++k)
            if (onLoop(corner(c, f, k)))
                expected.insert({c, f});
    });
    // Aim at the centroid of a face beside the hole that the camera sees.
    P2 pixel;
    FaceRef aimed(-1, -1);
    for (const FaceRef& f : expected) {
        const V3 centre = (corner(f.first, f.second, 0) + corner(f.first, f.second, 1) + corner(f.first, f.second, 2)) *
                          (1.0f / 3);
        const P2 p = project(centre);
        if (rayCast(p.x, p.y) == f) {
            pixel = p;
            aimed = f;
            break;
        }
    }
    ASSERT_GE(aimed.first, 0);

    ZvmWraparoundFaceSelectionTool tool(viewport(), Models);
    aim(tool);
    tool.StartOperation();
    ASSERT_TRUE(tool.Brush().RegionPrebuilt());
    tool.SetBrushType(BrushBoundaryLoop);
    tool.SetSelectionRadius(0);
    ASSERT_TRUE(tool.Hover(float(pixel.x), float(pixel.y)));
    ASSERT_TRUE(tool.Select(float(pixel.x), float(pixel.y)));
    ZvmSelectionManager manager(scene());
    EXPECT_TRUE(manager.ProcessResult(tool, false));
    EXPECT_EQ(selected(manager), expected);
}

TEST_F(WrapView, InstalledRegionBrushIsTheRingBrushOverTheGivenRegion)
{
    config->PrebuildROI(false);
    config->BrushUseRings(true);
    std::unique_ptr<IRegionBrush> brush = FacePicker::CreateRegionBrush(viewport(), Models);
    auto* wrap = dynamic_cast<WraparoundRegionBrush*>(brush.get());
    ASSERT_NE(wrap, nullptr) << "the library installs the wrap-around brush";
    aim(wrap->Tool());
    brush->SetSelectionRadius(1);
    EXPECT_EQ(wrap->Tool().GetSelectionRadius(), 1.0f);

    AutoPtr<ZvmTorvelROI> region(new ZvmTorvelROI(scene(), true));
    const FaceRef hit = rayCast(60, 60);
    ASSERT_GE(hit.first, 0);
    ASSERT_TRUE(region->AddNode(IZvmROI::NodePtr(cell(hit.first)), false, false));
    const std::vector<std::uint32_t> triangles = brush->GetTrianglesInRegion(60, 60, region);
    EXPECT_EQ(facesOfRegion(*region, triangles), touching(hit));
    EXPECT_EQ(wrap->Tool().Brush().Region(), region.get()) << "the brush works in the region it is handed";
    // Off the model: nothing.
    EXPECT_TRUE(brush->GetTrianglesInRegion(2, 2, region).empty());
}

#ifdef MW_TEST_AIDS
TEST_F(WrapView, SmartToolPreviewsTheWrapAroundBrushInColourMode)
{
    config->PrebuildROI(false);
    config->BrushUseRings(true);
    const Zenthor::Objects::CameraInfo view = camera;
    FacePicker::SetPickerFactory([view](IViewport* vp, SceneItemType) {
        return std::unique_ptr<IFacePicker>(new AimedPicker(vp, view));
    });
    {
        ZvmSmartSelectionTool tool(viewport(), Models);
        auto* wrap = dynamic_cast<WraparoundRegionBrush*>(tool.RegionBrush());
        ASSERT_NE(wrap, nullptr);
        aim(wrap->Tool());
        tool.SetSelectionRadius(1);
        EXPECT_EQ(wrap->Tool().GetSelectionRadius(), 1.0f);
        for (int c = 0; c < int(s.cells.size()); ++c)
            ASSERT_TRUE(tool.TorvelROI()->AddNode(IZvmROI::NodePtr(cell(c)), false, false));
        tool.StartOperation();
        const FaceRef hit = rayCast(60, 60);
        ASSERT_GE(hit.first, 0);

        // Shape only: no brush preview.
        ASSERT_GE(rayCast(62, 62).first, 0);
        EXPECT_FALSE(tool.Hover(62, 62));
        EXPECT_TRUE(tool.HoverTriangles().empty());
        EXPECT_EQ(tool.PreviewNode(), nullptr);

        tool.SetMode(SmartSelectShapeAndColour);
        EXPECT_FALSE(tool.Hover(60, 60));
        EXPECT_EQ(facesOfRegion(*tool.TorvelROI(), tool.HoverTriangles()), touching(hit));
        ASSERT_NE(tool.PreviewNode(), nullptr);
        EXPECT_NE(tool.PreviewNode()->RenderGeometry(), nullptr);
        // Off the model the pick fails before the brush is asked.
        EXPECT_FALSE(tool.Hover(2, 2));
        EXPECT_TRUE(tool.HoverTriangles().empty());
        tool.EndOperation();
    }
    FacePicker::SetPickerFactory(nullptr);
}
#endif
