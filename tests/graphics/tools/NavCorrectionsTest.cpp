// The corrections of the navigation tools (tilt, turn, collision) and the orbit and pan tools,
// driven by mouse events on a viewport with real render settings.
#include "NavToolsFixture.h"

#include "graphics/tools/ZvmOrbitTool.h"
#include "graphics/tools/ZvmPanTool.h"

using namespace Zenthor::Graphics;
using namespace Zenthor::Graphics::NavTest;
using Dravik::Math::DEG_TO_RAD;
using Dravik::Math::PI;
using Dravik::Math::RAD_TO_DEG;

namespace {

double angleBetween(const Vector3& a, const Vector3& b)
{
    return std::acos(std::clamp(a.Normalized().Dot(b.Normalized()), -1.0, 1.0)) * RAD_TO_DEG;
}

// Looking along +y from (0, -10, 0), z up, pivot beyond the target.
CameraParameters orbitCamera()
{
    CameraParameters c;
    c.eye = Vector3(0, -10, 0);
    c.up = Vector3(0, 0, 1);
    c.pivot = Vector3(0, 2, 0);
    c.fovBottom = c.fovTop = c.fovLeft = c.fovRight = 22.5;
    return c;
}

struct NavCorrections : NavScene {};
struct OrbitToolTest : NavScene {
    ZvmOrbitTool tool;
    Dravik::PivotBall ball;
    void SetUp() override
    {
        NavScene::SetUp();
        attach(tool);
        tool.pivotBall = &ball;
        cam->set(orbitCamera());
    }
};
struct PanToolTest : NavScene {};

} // namespace

TEST_F(NavCorrections, TiltIsRemovedOnlyWithAModelAndAwayFromVertical)
{
    NavTool nav(viewport);
    struct Case { double z; bool withModel, changed; };
    const Case cases[] = {{0.99, true, false}, {0.995, true, false}, {0.98, true, true}, {0.0, true, true}, {0.98, false, false}};
    for (const Case& c : cases) {
        if (c.withModel && !model)
            publishGrid(5, 1);
        if (!c.withModel) {
            viewport->getScene()->removeSceneItem(model.get(), Models);
            viewport->getScene()->syncChanges();
            ASSERT_EQ(viewport->getScene()->getMainModel(), nullptr);
        }
        CameraParameters p;
        p.target = Vector3(std::sqrt(1 - c.z * c.z), 0, c.z) * 10.0;
        p.up = Vector3(0.3, 0.4, 1).Normalized();
        const CameraParameters before = p;
        nav.constrainTilt(p);
        const Vector3 n = Vector3(0, 0, 1).Cross(p.target.Normalized()).Normalized();
        if (c.changed) {
            EXPECT_NEAR(p.up.Dot(n), 0.0, 1e-12) << c.z;
            EXPECT_NEAR(p.up.Length(), 1.0, 1e-12) << c.z;
        } else {
            EXPECT_EQ(p.up, before.up) << c.z << " model " << c.withModel;
        }
        expectNear(p.eye, before.eye, 0);
        expectNear(p.target, before.target, 0);
    }
}

TEST_F(NavCorrections, TurnIsMeasuredAgainstTheAppliedCamera)
{
    NavTool nav(viewport);
    // The applied camera looks along -z; a proposal along +x is a 90 degree turn.
    CameraParameters p = cam->current;
    p.target = Vector3(5, 0, 0);
    p.eye = Vector3(-2, 0, 0);
    nav.constrainAngle(cam, p);
    EXPECT_NEAR(angleBetween(p.target - p.eye, {0, 0, -1}), 8.8, 0.1);
    EXPECT_NEAR((p.target - p.eye).Length(), 7.0, 1e-9);
    nav.constrainAngle(nullptr, p);  // nothing to compare with: unchanged
    EXPECT_NEAR(angleBetween(p.target - p.eye, {0, 0, -1}), 8.8, 0.1);
}

TEST_F(NavCorrections, CollisionStopsTheEyeShortOfTheSurfaceAndRestoresTheCamera)
{
    publishGrid(5, 0.25);  // shortest edge 0.25
    NavTool nav(viewport);
    const Zenthor::Objects::Matrix4<float> view(static_cast<const KVX::mat4<float>&>(cam->renderCamera->ViewMatrix()->Matrix()));
    const Zenthor::Objects::Matrix4<float> projection(
        static_cast<const KVX::mat4<float>&>(cam->renderCamera->ProjectionMatrix()->Matrix()));
    const CameraParameters current = cam->current;  // eye (0, 0, 40) looking down

    struct Case { double proposedZ; bool gridShown, stops; };
    // margin = 0.25 x 4 + 1 = 2
    for (const Case& c : {Case{-3, true, true}, Case{1.5, true, true}, Case{10, true, false}, Case{-3, false, false}}) {
        SCOPED_TRACE(c.proposedZ);
        std::vector<Triangle> saved = triangles;
        if (!c.gridShown)
            triangles.clear();
        cam->applied.clear();
        picks.clear();
        CameraParameters p = current;
        p.eye = Vector3(0.001, 0, c.proposedZ);
        p.target = Vector3(0.001, 0, c.proposedZ - 5);
        nav.avoidCollision(cam, p, view, projection, 4.0, 1.0);
        if (c.stops) {
            // The centre ray hits the origin.
            expectNear(p.eye, Vector3() - (Vector3(0.001, 0, c.proposedZ) - current.eye).Normalized() * 2.0, 1e-5);
        } else {
            expectNear(p.eye, {0.001, 0, c.proposedZ}, 0);
        }
        expectNear(p.target, {0.001, 0, c.proposedZ - 5}, 0);
        // The probe looks from the current eye at the proposed one; then the camera is back.
        ASSERT_EQ(cam->applied.size(), 2u);
        expectNear(cam->applied[0].eye, current.eye, 0);
        expectNear(cam->applied[0].target, {0.001, 0, c.proposedZ}, 0);
        EXPECT_TRUE(Dravik::CameraCheckEqual(cam->current, current));
        ASSERT_EQ(picks.size(), 1u);
        EXPECT_EQ(picks[0].screen.x, 200.0f);
        EXPECT_EQ(picks[0].screen.y, 200.0f);
        EXPECT_EQ(picks[0].areaWidth, 400.0f);
        EXPECT_EQ(picks[0].areaHeight, 400.0f);
        triangles = saved;
    }

    // Without a pick the proposal stands.
    NavTool::SetHitTriangleQuery(nullptr);
    CameraParameters p = current;
    p.eye = Vector3(0, 0, -3);
    nav.avoidCollision(cam, p, view, projection, 4.0, 1.0);
    expectNear(p.eye, {0, 0, -3}, 0);
}

TEST_F(OrbitToolTest, FreeOrbitHalfWidthDragTurnsHalfAboutTheViewUpThroughThePivot)
{
    tool.FreeOrbit(true);
    ASSERT_TRUE(tool.isFreeOrbitMode());
    EXPECT_FALSE(tool.OnMouseMove(250, 200));  // no press: only the base sees it
    EXPECT_TRUE(cam->applied.empty());

    ASSERT_TRUE(tool.OnMouseDown(100, 200));
    expectNear(tool.startPoint, {0, 0, 0.5}, 0);
    EXPECT_TRUE(ball.IsVisible());
    expectNear(ball.Position(), {0, 2, 0}, 0);

    // Two moves end where one would: each turns the press camera by the whole rotation.
    ASSERT_TRUE(tool.OnMouseMove(200, 200));
    ASSERT_TRUE(tool.OnMouseMove(300, 200));
    const CameraParameters& c = cam->current;
    const CameraParameters s = orbitCamera();
    expectNear(tool.currentPoint, {0.5, 0, 0}, 1e-12);
    expectNear(c.eye, {0, 14, 0}, 1e-5);
    EXPECT_NEAR((c.eye - c.pivot).Length(), (s.eye - s.pivot).Length(), 1e-5);
    EXPECT_NEAR((c.target - c.eye).Length(), (s.target - s.eye).Length(), 1e-5);
    expectNear(c.up, {0, 0, 1}, 1e-5);
    expectNear(c.pivot, s.pivot, 0);
    expectNear(ball.Position(), c.pivot, 0);

    ASSERT_TRUE(tool.OnMouseUp(300, 200));
    EXPECT_FALSE(ball.IsVisible());
    EXPECT_FALSE(tool.operationActive);

    // Hidden pivot ball on request; no renderer, no orbit.
    tool.ShowPivotBall(false);
    ASSERT_TRUE(tool.OnMouseDown(0, 0));
    EXPECT_FALSE(ball.IsVisible());
    tool.OnMouseUp(0, 0);
    tool.SetRenderer(nullptr);
    EXPECT_FALSE(tool.OnMouseDown(0, 0));
}

TEST_F(OrbitToolTest, LockedAxisSetsTheSecondAxisAndTheDragTurnsAboutIt)
{
    Dravik::ApplicationParameters& app = cam->GetApplicationParameters();
    struct Case { Vector3 axis, second; };
    for (const Case& c : {Case{{0, 1, 0}, {0, 0, -1}}, Case{{0, 0, 1}, {1, 0, 0}}, Case{{0, 0, -1}, {0, 0, 0}}}) {
        tool.LockOrbitAxis(c.axis * 3.0);
        EXPECT_TRUE(tool.LockOrbitAxis());
        expectNear(app.orbitAxis, c.axis, 1e-12);
        expectNear(app.orbitSecondAxis, c.second, 1e-12);
        EXPECT_TRUE(app.orbitAroundAxis);
        EXPECT_FALSE(app.orbitAxisOption);
        tool.LockOrbitAxis({1, 0, 0});  // already locked: nothing
        expectNear(app.orbitAxis, c.axis, 1e-12);
        tool.UnlockOrbitAxis();
        EXPECT_FALSE(tool.LockOrbitAxis());
        expectNear(app.orbitAxis, app.defaultOrbitAxis, 0);
        EXPECT_FALSE(app.orbitAroundAxis);
    }
    tool.toolBusy = true;
    tool.LockOrbitAxis({0, 0, 1});
    EXPECT_FALSE(tool.LockOrbitAxis());
    tool.toolBusy = false;

    // A quarter width sideways under a lock on z turns the eye by 90 degrees about z through the pivot.
    tool.FreeOrbit(true);  // a lock overrides free orbit
    tool.LockOrbitAxis({0, 0, 1});
    ASSERT_FALSE(tool.isFreeOrbitMode());
    ASSERT_TRUE(tool.OnMouseDown(200, 200));
    EXPECT_TRUE(app.constrainedOrbit);
    EXPECT_TRUE(app.useWorldDirections);
    tool.OnMouseMove(300, 200);
    const CameraParameters& c = cam->current;
    EXPECT_NEAR(c.eye.z, 0.0, 1e-9);
    EXPECT_NEAR((c.eye - c.pivot).Length(), 12.0, 1e-9);
    EXPECT_NEAR(angleBetween(c.eye - c.pivot, {0, -12, 0}), 90.0, 1e-6);
    tool.OnMouseUp(300, 200);
    EXPECT_FALSE(app.constrainedOrbit);  // the saved value again
}

TEST_F(OrbitToolTest, DualTurntableChoosesItsAxisOnceAndRestoresIt)
{
    Dravik::ApplicationParameters& app = cam->GetApplicationParameters();
    tool.LockOrbitAxis({0, 0, 1});
    tool.DualTurnTableOrbit(true);  // ends the lock
    EXPECT_FALSE(tool.LockOrbitAxis());
    expectNear(app.orbitAxis, app.defaultOrbitAxis, 0);
    struct Case { int dx, dy; bool second; };
    for (const Case& c : {Case{3, 3, false}, Case{2, 3, true}, Case{-5, 1, false}, Case{0, -1, true}}) {
        app.orbitAroundAxis = true;
        app.orbitAroundSecondAxis = true;
        ASSERT_TRUE(tool.OnMouseDown(100, 100));
        tool.OnMouseMove(100 + c.dx, 100 + c.dy);
        EXPECT_EQ(app.orbitAroundSecondAxis, c.second) << c.dx << "," << c.dy;
        EXPECT_EQ(app.orbitAroundAxis, !c.second);
        tool.OnMouseMove(100 + 40 * c.dy, 100 + 40 * c.dx);  // later moves keep the choice
        EXPECT_EQ(app.orbitAroundSecondAxis, c.second);
        tool.OnMouseUp(100, 100);
        EXPECT_TRUE(app.orbitAroundAxis);
        EXPECT_TRUE(app.orbitAroundSecondAxis);
    }
    tool.DualTurnTableOrbit(false);  // both set: the second goes
    EXPECT_TRUE(app.orbitAroundAxis);
    EXPECT_FALSE(app.orbitAroundSecondAxis);
}

TEST_F(OrbitToolTest, RotateTurnsAboutAWorldAxisThroughThePivot)
{
    Vector3 none(0, 0, 1);
    tool.Rotate(none, 0.0);
    ASSERT_EQ(cam->applied.size(), 1u);
    EXPECT_TRUE(Dravik::CameraCheckEqual(cam->current, orbitCamera()));
    EXPECT_FALSE(cam->IsOperationActive(Dravik::OPERATION_ALL));

    Vector3 axis(0, 0, 1);
    tool.Rotate(axis, PI);
    expectNear(axis, {0, 1, 0}, 1e-6);  // world z is the view's up
    expectNear(cam->current.eye, {0, 14, 0}, 1e-5);
    expectNear(cam->current.pivot, {0, 2, 0}, 0);
}

TEST_F(PanToolTest, PressPutsThePivotOnTheSurfaceOrAtTheBoxDepthAndTheDragFollowsIt)
{
    publishGrid(5, 0.25);
    ZvmPanTool tool(viewport);
    attach(tool);
    const CameraParameters start = cam->current;  // eye (0, 0, 40), looking down
    struct Case { int x, y; bool onModel; };
    for (const Case& c : {Case{213, 190, true}, Case{5, 5, false}}) {
        SCOPED_TRACE(c.x);
        cam->set(start);
        Vector3 o, d, hit;
        ASSERT_TRUE(Dravik::GetScreenRay(c.x, c.y, 400, 400, start, o, d));
        ASSERT_EQ(castRay(triangles, o, d, hit, nullptr), c.onModel);
        ASSERT_TRUE(tool.OnMouseDown(c.x, c.y));
        // Off the model: the middle of the box's depth range (40 for the flat grid) along the ray.
        const Vector3 pivot = c.onModel ? hit : o + d * 40.0;
        expectNear(cam->current.pivot, pivot, 1e-5);
        EXPECT_TRUE(cam->IsOperationActive(Dravik::OPERATION_PAN));

        ASSERT_TRUE(tool.OnMouseMove(c.x + 60, c.y + 30));
        Dravik::Vector2 screen;
        ASSERT_TRUE(Dravik::ProjectToViewport(pivot, 400, 400, cam->current, screen));
        EXPECT_NEAR(screen.x, c.x + 60, 1e-3);
        EXPECT_NEAR(screen.y, c.y + 30, 1e-3);
        EXPECT_TRUE(tool.OnMouseUp(c.x + 60, c.y + 30));
        EXPECT_FALSE(cam->IsOperationActive(Dravik::OPERATION_PAN));
    }
    // Without a renderer the press is taken but starts nothing.
    tool.SetRenderer(nullptr);
    cam->applied.clear();
    EXPECT_TRUE(tool.OnMouseDown(200, 200));
    EXPECT_TRUE(cam->applied.empty());
    EXPECT_FALSE(cam->IsOperationActive(Dravik::OPERATION_PAN));
}

TEST_F(PanToolTest, FrustumPanSlidesTheWindowByWholeViewSteps)
{
    Pan2DTool tool;
    attach(tool);
    tool.SetCameraController(cam);
    CameraParameters c = cam->current;
    c.fovLeft = c.fovRight = c.fovBottom = c.fovTop = 30;
    cam->set(c);
    ASSERT_TRUE(tool.OnMouseDown(10, 10));
    ASSERT_TRUE(tool.OnMouseMove(410, 210));  // one width across, half a height up
    EXPECT_NEAR(cam->current.fovLeft, 60.0, 1e-9);
    EXPECT_NEAR(cam->current.fovRight, -30.0, 1e-9);
    EXPECT_EQ(cam->current.fovBottom, 30.0);
    EXPECT_EQ(cam->current.fovTop, 30.0);
    expectNear(cam->current.eye, c.eye, 0);
    EXPECT_TRUE(tool.OnMouseUp(410, 210));
    EXPECT_FALSE(tool.OnMouseMove(900, 900));

    c.projection = 1;
    cam->set(c);
    tool.OnMouseDown(0, 0);
    tool.OnMouseMove(800, 800);
    EXPECT_EQ(cam->current.fovLeft, 30.0);
    tool.OnMouseUp(0, 0);

    tool.SetRenderer(nullptr);
    EXPECT_FALSE(tool.OnMouseDown(0, 0));
}

TEST_F(NavCorrections, APickWithoutFiniteCornersCountsAsNoHit)
{
    NavTool::SetHitTriangleQuery([](IViewport*, const TrianglePickRequest&, TrianglePick& out) {
        out.hit = Zenthor::Objects::Vector3<float>(0, 0, 0);
        out.corners[1].x = std::numeric_limits<float>::quiet_NaN();
        return true;
    });
    TrianglePick pick;
    EXPECT_FALSE(NavTool::PickTriangle(viewport, TrianglePickRequest(), pick));
    NavTool nav(viewport);
    CameraParameters p = cam->current;
    p.eye = Vector3(0, 0, -3);
    nav.avoidCollision(cam, p, {}, {}, 4.0, 1.0);
    expectNear(p.eye, {0, 0, -3}, 0);
    EXPECT_FALSE(NavTool::PickTriangle(nullptr, TrianglePickRequest(), pick));
}

TEST_F(OrbitToolTest, NoViewSizeKeepsTheCameraOnFreeOrbit)
{
    tool.FreeOrbit(true);
    cam->updateAspectRatio(0, 0);
    ASSERT_TRUE(tool.OnMouseDown(10, 10));
    EXPECT_TRUE(tool.OnMouseMove(300, 40));
    EXPECT_TRUE(cam->current.IsFinite());
    EXPECT_TRUE(Dravik::CameraCheckEqual(cam->current, orbitCamera()));
}

TEST_F(PanToolTest, DragsAreRecordedInTheRewindHistory)
{
    publishGrid(5, 0.25);
    Dravik::RewindHistory history;
    ZvmPanTool pan(viewport);
    attach(pan);
    pan.SetRewindHistory(&history);
    pan.OnMouseDown(200, 200);
    pan.OnMouseMove(220, 200);
    pan.OnMouseMove(240, 200);
    pan.OnMouseUp(240, 200);
    ASSERT_EQ(history.Elements().size(), 1u);
    ASSERT_EQ(history.Elements()[0].size(), 4u);  // press, two moves, release
    expectNear(history.Elements()[0].back().eye, cam->current.eye, 0);

    // The frustum pan adds a record per drawn frame while it runs.
    Pan2DTool flat;
    attach(flat);
    flat.SetCameraController(cam);
    flat.SetRewindHistory(&history);
    flat.OnMouseDown(0, 0);
    flat.OnDraw();
    flat.OnDraw();
    flat.OnMouseUp(0, 0);
    flat.OnDraw();
    ASSERT_EQ(history.Elements().size(), 2u);
    EXPECT_EQ(history.Elements()[1].size(), 4u);  // press, two frames, release
}
