// The circle, window and polygon tools on the holed sphere: the faces they select through
// the manager equal the faces whose projection meets the region (front faces only for the
// circle), as the test computes them; and their mouse, radius and mode rules.
#include <gtest/gtest.h>

#include "SelectionFixture.h"

#include "graphics/tools/selection/ZvmAreaSelectionTools.h"

namespace Zenthor {
namespace Graphics {
namespace SelectionTest {
namespace {

using Objects::Vector2;

// The camera and the size a canvas would give the tool.
void aim(ISelectionTool& tool, const SphereView& v)
{
    dynamic_cast<ZvmSelector*>(tool.EditSelector())->SetCamera(v.camera);
    tool.SetSelectionArea(float(SphereView::kSize), float(SphereView::kSize));
}

std::vector<P2> rectangle(const Vector2<float>& a, const Vector2<float>& b)
{
    const double x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x), y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

TEST(WindowTool, SelectsEveryFaceMeetingTheRectangle)
{
    SphereView v;
    ZvmWindowSelectionTool tool(v.viewport(), Models);
    aim(tool, v);
    ZvmSelectionManager manager(v.scene());
    const std::pair<Vector2<float>, Vector2<float>> rects[] = {
        {{40.3f, 50.7f}, {130.9f, 110.2f}},
        {{160.8f, 180.6f}, {95.1f, 20.4f}}, // right to left, bottom to top
        {{0, 0}, {200, 200}},               // every cell whole
        {{99.1f, 99.2f}, {101.3f, 101.7f}},
    };
    for (const auto& r : rects) {
        const Expected expected = facesInPolygon(v, rectangle(r.first, r.second), false);
        ASSERT_EQ(expected.borderline, 0);
        ASSERT_FALSE(expected.faces.empty());
        for (int order = 0; order < 2; ++order) {
            manager.Clear();
            EXPECT_TRUE(order ? tool.DoSelection(r.second, r.first) : tool.DoSelection(r.first, r.second));
            EXPECT_TRUE(manager.ProcessResult(tool, false));
            EXPECT_EQ(v.selected(manager), expected.faces) << r.first.x << "," << r.first.y << " order " << order;
        }
    }
    // Removing a smaller window from a larger one.
    manager.Clear();
    tool.DoSelection(rects[0].first, rects[0].second);
    manager.ProcessResult(tool, false);
    const Vector2<float> a(60.2f, 60.1f), b(90.4f, 95.3f);
    tool.DoSelection(a, b);
    manager.ProcessResult(tool, true);
    const FaceSet expected =
        minus(facesInPolygon(v, rectangle(rects[0].first, rects[0].second), false).faces,
              facesInPolygon(v, rectangle(a, b), false).faces);
    EXPECT_EQ(v.selected(manager), expected);
}

TEST(WindowTool, MouseRulesAndEmptyRectangles)
{
    SphereView v;
    ZvmWindowSelectionTool tool(v.viewport(), Models);
    aim(tool, v);
    tool.OnMouseRelease(150, 150); // without a press: nothing
    EXPECT_FALSE(tool.HasIntersection());
    tool.OnMousePress(40, 40);
    tool.OnMouseMove(160, 160);
    EXPECT_FALSE(tool.HasIntersection()) << "moves never pick";
    tool.OnMouseRelease(160, 160);
    EXPECT_TRUE(tool.HasIntersection());
    EXPECT_FALSE(tool.Pressed());
    EXPECT_EQ(tool.StartPoint().x, 40.0f);
    EXPECT_EQ(tool.EndPoint().y, 160.0f);
    tool.Select(0, 0); // re-picks the last rectangle
    EXPECT_TRUE(tool.HasIntersection());

    // A rectangle without area picks nothing, on the sphere or anywhere.
    const std::pair<Vector2<float>, Vector2<float>> empty[] = {
        {{100, 100}, {100, 100}}, {{80, 100}, {120, 100}}, {{100, 80}, {100, 120}}};
    for (const auto& r : empty) {
        EXPECT_TRUE(tool.DoSelection(r.first, r.second));
        EXPECT_FALSE(tool.HasIntersection()) << r.first.x << "," << r.first.y << " " << r.second.x << "," << r.second.y;
    }
}

TEST(WindowTool, SelectionModeSwitchesFrontAndThrough)
{
    SphereView v;
    ZvmWindowSelectionTool tool(v.viewport(), Models);
    aim(tool, v);
    const KVX::Devices::SelectionContext& ctx = *tool.Selector()->Context();
    EXPECT_FALSE(ctx.IsCullBackface());
    EXPECT_EQ(int(ctx.SelectionType()), 1);
    EXPECT_EQ(ctx.SelectionOutput(), 0);
    EXPECT_EQ(ctx.SelectionHint(), KVX::Devices::SH_None);
    tool.SetSelectionMode(SelectionModeVisible);
    EXPECT_TRUE(ctx.IsCullBackface());
    EXPECT_TRUE(ctx.HWSelection());
    EXPECT_EQ(int(ctx.SelectionType()), 3);

    // Front faces only now.
    ZvmSelectionManager manager(v.scene());
    const Vector2<float> a(40.3f, 50.7f), b(130.9f, 110.2f);
    tool.DoSelection(a, b);
    manager.ProcessResult(tool, false);
    const Expected expected = facesInPolygon(v, rectangle(a, b), true);
    ASSERT_EQ(expected.borderline, 0);
    EXPECT_EQ(v.selected(manager), expected.faces);

    tool.SetSelectionMode(SelectionModeThrough);
    EXPECT_FALSE(ctx.IsCullBackface());
    EXPECT_EQ(int(ctx.SelectionType()), 1);
}

TEST(CircleTool, SelectsFrontFacesWithinTheRadius)
{
    SphereView v;
    ZvmCircleSelectionTool tool(v.viewport(), Models);
    aim(tool, v);
    EXPECT_EQ(tool.GetSelectionRadius(), 0.0f);
    ZvmSelectionManager manager(v.scene());
    const struct {
        P2 centre;
        float radius;
    } discs[] = {{{90.7, 110.3}, 25.2f}, {{130.1, 70.6}, 8.3f}, {{100.2, 100.3}, 60.4f}};
    for (const auto& d : discs) {
        tool.SetSelectionRadius(d.radius);
        const Expected expected = facesInDisc(v, d.centre, d.radius);
        ASSERT_EQ(expected.borderline, 0);
        manager.Clear();
        EXPECT_TRUE(tool.Select(float(d.centre.x), float(d.centre.y)));
        EXPECT_TRUE(manager.ProcessResult(tool, false));
        EXPECT_EQ(v.selected(manager), expected.faces) << d.radius;
    }
    EXPECT_NEAR(tool.Region().NormalizedX(), 0.002f, 1e-6);
    EXPECT_NEAR(tool.Region().NormalizedY(), -0.003f, 1e-6);
}

TEST(CircleTool, RadiusRulesAndDrag)
{
    SphereView v;
    ZvmCircleSelectionTool tool(v.viewport(), Models);
    aim(tool, v);
    const std::pair<float, float> radii[] = {{12, 12}, {-1, 12}, {0, 0}, {5.5f, 5.5f}};
    for (const auto& r : radii) {
        tool.SetSelectionRadius(r.first);
        EXPECT_EQ(tool.GetSelectionRadius(), r.second);
    }
    tool.OnMouseMove(100, 100);
    EXPECT_FALSE(tool.HasIntersection());
    tool.OnMousePress(0, 0);
    tool.OnMouseMove(100, 100);
    EXPECT_TRUE(tool.HasIntersection());
    tool.SetSelectionRadius(0);
    tool.OnMouseMove(100, 100);
    EXPECT_FALSE(tool.HasIntersection()) << "a disc without radius covers nothing";
    tool.OnMouseRelease(0, 0);
    EXPECT_TRUE(tool.Selector()->IsCullBackface());
    tool.SetSelectionArea(320, 240);
    EXPECT_EQ(tool.Region().ViewportWidth(), 320.0f);
}

TEST(PolygonTool, SelectsEveryFaceInsideThePolygon)
{
    SphereView v;
    ZvmPolygonSelectionTool tool(v.viewport(), Models);
    aim(tool, v);
    ZvmSelectionManager manager(v.scene());
    const std::vector<P2> pentagon = {{70.2, 60.1}, {130.3, 55.4}, {150.6, 110.7}, {100.9, 150.2}, {55.8, 120.3}};
    Objects::Point2fList points;
    for (const P2& p : pentagon)
        points.push_back(Vector2<float>(float(p.x), float(p.y)));
    const Expected expected = facesInPolygon(v, pentagon, false);
    ASSERT_EQ(expected.borderline, 0);
    EXPECT_TRUE(tool.DoSelection(points));
    EXPECT_EQ(tool.Region().PointCount(), 5);
    EXPECT_TRUE(manager.ProcessResult(tool, false));
    EXPECT_EQ(v.selected(manager), expected.faces);
    EXPECT_FLOAT_EQ(float(tool.Region().NormalizedPoints()[0].x), float(2 * 70.2f / 200 - 1));

    // A second polygon forgets the first.
    Objects::Point2fList triangle;
    triangle.push_back(Vector2<float>(90.1f, 90.2f));
    triangle.push_back(Vector2<float>(110.3f, 90.4f));
    triangle.push_back(Vector2<float>(100.5f, 108.6f));
    tool.DoSelection(triangle);
    EXPECT_EQ(tool.Region().PointCount(), 3);
    const Expected small = facesInPolygon(v, {{90.1, 90.2}, {110.3, 90.4}, {100.5, 108.6}}, false);
    ASSERT_EQ(small.borderline, 0);
    manager.Clear();
    manager.ProcessResult(tool, false);
    EXPECT_EQ(v.selected(manager), small.faces);
}

TEST(PolygonTool, TooFewOrCollinearPointsPickNothing)
{
    SphereView v;
    ZvmPolygonSelectionTool tool(v.viewport(), Models);
    aim(tool, v);
    const std::vector<std::vector<Vector2<float>>> lists = {
        {}, {{100, 100}}, {{90, 100}, {110, 100}}, {{90, 90}, {100, 100}, {110, 110}}};
    for (const auto& list : lists) {
        Objects::Point2fList points;
        for (const auto& p : list)
            points.push_back(p);
        EXPECT_TRUE(tool.DoSelection(points));
        EXPECT_FALSE(tool.HasIntersection()) << list.size() << " points";
    }
    for (bool lasso : {false, true}) {
        tool.SetSelectionType(SelectionTypeVisible);
        tool.LassoSelection(lasso);
        EXPECT_EQ(int(tool.Selector()->Context()->SelectionType()), 1);
    }
}

} // namespace
} // namespace SelectionTest
} // namespace Graphics
} // namespace Zenthor
