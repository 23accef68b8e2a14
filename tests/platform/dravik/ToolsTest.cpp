#include "TestCamera.h"

#include "platform/dravik/PivotBall.h"
#include "platform/dravik/Tools.h"

#include <cmath>
#include <vector>

using namespace DravikTest;

namespace {

// Renderer that records the brackets and 3D icons it is asked to draw.
class RecordingRenderer : public Renderer {
public:
    bool Create() override { return true; }
    bool Destroy() override { return true; }
    bool LoadTexture(TextureID) override { return false; }
    void ReleaseTexture(TextureID) override {}
    bool BeginRender(const Box2& v, const CameraParameters&, int mode) override
    {
        if (inRender)
            return false;
        inRender = true;
        viewport = v;
        modes.push_back(mode);
        return true;
    }
    bool EndRender() override
    {
        const bool was = inRender;
        inRender = false;
        return was;
    }
    bool RenderGeometry(unsigned, const float*, const float*, const MaterialParams*) override { return false; }
    bool Render(const ResourceIcon2D*) override { return false; }
    bool Render(const DynamicIcon2D*) override { return false; }
    bool Render(const ResourceIcon3D* icon) override
    {
        if (!inRender || !icon)
            return false;
        icons.push_back(*icon);
        return true;
    }
    bool LoadStringResource(StringID, std::string&) override { return false; }
    bool CreateImageData(int, int, const std::uint8_t*, DynamicIcon2D*&) override { return false; }
    bool CreateSceneScreenshot(int, int, DynamicIcon2D*&) override { return false; }
    bool CreateTextLabel(const std::string&, DynamicIcon2D*&) override { return false; }
    bool CreateTooltip(const std::string&, DynamicIcon2D*&) override { return false; }
    bool CreateTooltipHUD(const std::string&, DynamicIcon2D*&) override { return false; }
    bool CreateMessageHUD(const std::string&, DynamicIcon2D*&) override { return false; }
    bool CreatePivotLabel(const std::string&, DynamicIcon2D*&) override { return false; }
    bool CreateMiniWheelLabel(const std::string&, DynamicIcon2D*&) override { return false; }
    bool CreateUCSMenuLabel(const std::string&, DynamicIcon2D*&) override { return false; }
    bool DestroyIcon(DynamicIcon2D*&) override { return false; }
    bool QueryRaySceneIntersection(const Vector3& o, const Vector3& d, Vector3& hit) override
    {
        // The plane y = 2.
        if (std::fabs(d.y) < 1e-12)
            return false;
        const double t = (2.0 - o.y) / d.y;
        if (t <= 0)
            return false;
        hit = o + d * t;
        return true;
    }
    bool SetCursorPosition(int, int) override { return false; }
    bool OpenMenu(MenuID, int, int) override { return false; }
    bool OpenUCSMenu(int, int) override { return false; }
    bool ProjectToScreen(const Vector3&, Vector2&) override { return false; }
    bool SetCursorIcon(CursorID) override { return false; }

    bool inRender = false;
    Box2 viewport;
    std::vector<int> modes;
    std::vector<ResourceIcon3D> icons;
};

} // namespace

TEST(DravikTools, OrbitToolDragTurnsAndRestoresSettings)
{
    Ops ops(400, 300);
    ops.camera = perspective();
    RecordingRenderer renderer;
    PivotBall ball;
    OrbitTool tool;
    tool.SetDravik(&ops);
    tool.SetRenderer(&renderer);
    tool.pivotBall = &ball;
    tool.orbitModeDefault = true;
    ApplicationParameters& app = ops.GetApplicationParameters();
    app.constrainedOrbit = false;

    // Bottom-up positions; the tool hands the library top-down ones.
    ASSERT_TRUE(tool.OnMouseDown(100, 150));
    EXPECT_TRUE(tool.operationActive);
    EXPECT_TRUE(app.constrainedOrbit);  // the tool's default mode for the drag
    EXPECT_TRUE(ball.IsVisible());
    expectNear(ball.Position(), ops.camera.pivot);
    ASSERT_TRUE(tool.OnMouseMove(300, 150));
    expectNear(ops.camera.eye, {0, 10, 0}, 1e-9);  // half the width: half a turn about z
    EXPECT_TRUE(tool.OnMouseUp(300, 150));
    EXPECT_FALSE(tool.operationActive);
    EXPECT_FALSE(app.constrainedOrbit);
    EXPECT_FALSE(ball.IsVisible());
    EXPECT_FALSE(ops.IsOperationActive(OPERATION_ALL));
    EXPECT_FALSE(tool.OnMouseMove(320, 150));  // no press: not handled

    OrbitTool unbound;
    EXPECT_FALSE(unbound.OnMouseDown(1, 1));
}

TEST(DravikTools, PanToolFollowsTheCursorAndRecordsHistory)
{
    Ops ops(400, 300);
    ops.camera = perspective();
    RewindHistory history;
    PanTool tool;
    tool.SetDravik(&ops);
    tool.SetRewindHistory(&history);
    ASSERT_TRUE(tool.OnMouseDown(200, 150));
    ASSERT_TRUE(tool.OnMouseMove(250, 170));  // y up: the cursor rose by 20
    Vector2 p;
    ASSERT_TRUE(ProjectToViewport({0, 0, 0}, 400, 300, ops.camera, p));
    EXPECT_NEAR(p.x, 199.5 + 50, 1e-9);
    EXPECT_NEAR(p.y, 149.5 + 20, 1e-9);
    EXPECT_TRUE(tool.OnMouseUp(250, 170));
    ASSERT_EQ(history.Elements().size(), 1u);
    EXPECT_EQ(history.Elements()[0].size(), 3u);  // press, move, release
}

TEST(DravikTools, ZoomToolsScaleDistanceOrWindow)
{
    Ops ops(400, 300);
    ops.camera = perspective();
    MouseWheelZoomTool wheel;
    wheel.SetDravik(&ops);
    ASSERT_TRUE(wheel.OnMouseWheel(0, 0, 120));
    EXPECT_NEAR((ops.camera.eye - ops.camera.target).Length(), 9.0, 1e-9);
    ASSERT_TRUE(wheel.OnMouseWheel(0, 0, -240));
    EXPECT_NEAR((ops.camera.eye - ops.camera.target).Length(), 9.0 / 0.81, 1e-9);
    EXPECT_FALSE(wheel.OnMouseWheel(0, 0, 0));

    ops.camera = orthographic(8, 6);
    ASSERT_TRUE(wheel.OnMouseWheel(0, 0, 120));
    EXPECT_NEAR(ops.camera.orthoWidth, 7.2, 1e-9);
    EXPECT_NEAR(ops.camera.orthoHeight, 5.4, 1e-9);

    ZoomTool drag;
    drag.SetDravik(&ops);
    ops.camera = perspective();
    ASSERT_TRUE(drag.BeginZoom(10, 0));
    ASSERT_TRUE(drag.UpdateZoom(10, 150));  // half the height up: e^1 closer
    EXPECT_NEAR((ops.camera.eye - ops.camera.target).Length(), 10.0 / std::exp(1.0), 1e-9);
    ASSERT_TRUE(drag.UpdateZoom(10, 0));
    EXPECT_NEAR((ops.camera.eye - ops.camera.target).Length(), 10.0, 1e-9);
    EXPECT_TRUE(drag.EndZoom());
    EXPECT_FALSE(drag.EndZoom());
    EXPECT_FALSE(drag.UpdateZoom(10, 20));

    // Eye on the target cannot zoom; the camera stays.
    CameraParameters c = perspective();
    c.eye = c.target;
    EXPECT_FALSE(ZoomTool::ZoomCamera(c, 2.0));
    c = orthographic();
    EXPECT_FALSE(ZoomTool::ZoomCamera(c, 0.0));
    EXPECT_FALSE(ZoomTool::ZoomCamera(c, std::nan("")));
    EXPECT_EQ(c.orthoWidth, 8.0);
}

TEST(DravikTools, LookToolKeepsTheEye)
{
    Ops ops(400, 300);
    ops.camera = perspective();
    LookTool tool;
    tool.SetDravik(&ops);
    ASSERT_TRUE(tool.OnMouseDown(200, 150));
    ASSERT_TRUE(tool.OnMouseMove(200, 200));
    expectNear(ops.camera.eye, {0, -10, 0});
    EXPECT_GT(std::fabs(ops.camera.target.z), 0.1);
    EXPECT_TRUE(tool.OnMouseUp(200, 200));
    EXPECT_TRUE(tool.Deactivate());
}

TEST(DravikPivotBall, SizedToTheViewAndDrawnAsTwoIcons)
{
    Ops ops(400, 300);
    ops.camera = perspective(30, 45);
    RecordingRenderer renderer;
    PivotBall ball;
    ball.SetCameraOperations(&ops);
    ball.SetRenderer(&renderer);
    ball.SetLabel(102);
    ASSERT_TRUE(ball.Setup());
    ball.SetPosition({0, 0, 0});
    ASSERT_TRUE(ball.FitToCamera(ops.camera));
    EXPECT_NEAR(ball.Size(), PivotBall::kScreenFraction * 10.0 * 2.0, 1e-9);  // depth 10, tan 45 twice
    EXPECT_FALSE(ball.Draw());  // hidden
    ball.Show(true);
    ASSERT_TRUE(ball.Draw());
    ASSERT_EQ(renderer.icons.size(), 2u);
    std::vector<int> resources{renderer.icons[0].modelResource, renderer.icons[1].modelResource};
    EXPECT_EQ(resources, (std::vector<int>{1, 0}));
    EXPECT_EQ(renderer.modes, std::vector<int>{Renderer::RENDER_3D_SCENE});
    EXPECT_EQ(renderer.viewport.halfExtent.x, 200.0);
    EXPECT_FALSE(renderer.inRender);

    ball.SetPosition({0, -20, 0});  // behind the eye: the old size stays
    EXPECT_FALSE(ball.FitToCamera(ops.camera));
    EXPECT_NEAR(ball.Size(), 0.8, 1e-9);
    ball.Teardown();
    EXPECT_FALSE(ball.IsVisible());
}

TEST(DravikRenderer, DefaultRayQueriesUseTheSceneQuery)
{
    RecordingRenderer renderer;
    Vector3 hit;
    ASSERT_TRUE(renderer.QueryMouseRaySceneIntersection(5, 5, {0, -10, 0}, {0, 1, 0}, hit));
    expectNear(hit, {0, 2, 0});
    Box2 rect({199.5, 149.5}, {10, 10});
    ASSERT_TRUE(renderer.QueryScreenRectRaySceneIntersection(rect, perspective(), 400, 300, hit));
    expectNear(hit, {0, 2, 0});
    EXPECT_FALSE(renderer.QueryScreenRectRaySceneIntersection(rect, perspective(), 0, 300, hit));
    EXPECT_FALSE(renderer.BeginSelection(rect, perspective()));
}
