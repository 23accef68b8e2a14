// Surface zoom, window zoom and directional navigation on a viewport with real render
// settings; picks are answered by a CPU ray cast over the model.
#include "NavToolsFixture.h"

#include "graphics/tools/ZvmDirectionalNavTool.h"
#include "graphics/tools/ZvmPanTool.h"
#include "graphics/tools/ZvmSurfaceNavZoomTool.h"
#include "graphics/tools/ZvmWindowZoomTool.h"

using namespace Zenthor::Graphics;
using namespace Zenthor::Graphics::NavTest;
using Dravik::Math::DEG_TO_RAD;

namespace {

// A 10 x 10 grid at z = 0 with edges of 0.25 (safety distance 5 x 0.25 = 1.25), seen from
// (0, 0, distance) looking down; scene size 10.
struct SurfaceZoom : NavScene {
    std::unique_ptr<ZvmSurfaceNavZoomTool> tool;
    void SetUp() override
    {
        NavScene::SetUp();
        publishGrid(5, 0.25);
        tool.reset(new ZvmSurfaceNavZoomTool(viewport));
        attach(*tool);
    }
    void from(double distance)
    {
        CameraParameters c = cam->current;
        c.eye = Vector3(0, 0, distance);
        c.target = Vector3(0, 0, distance - 40);
        cam->set(c);
        tool->Activate();
    }
    // Cursor at the view centre (y from the bottom: 199 becomes the picker's 200).
    bool wheel(int delta) { return tool->OnMouseWheel(200, 199, delta); }
};

struct WindowZoom : NavScene {
    std::unique_ptr<ZvmWindowZoomTool> tool;
    void SetUp() override
    {
        NavScene::SetUp();
        publishGrid(5, 0.25);
        tool.reset(new ZvmWindowZoomTool(viewport));
        attach(*tool);
    }
    void drag(int x0, int y0, int x1, int y1)
    {
        ASSERT_TRUE(tool->OnMouseDown(x0, y0));
        EXPECT_TRUE(tool->OnMouseMove((x0 + x1) / 2, (y0 + y1) / 2));
        ASSERT_TRUE(tool->OnMouseUp(x1, y1));
        cam->finishShot();
    }
};

struct Directional : NavScene {
    std::unique_ptr<ZvmDirectionalNavTool> tool;
    void SetUp() override
    {
        NavScene::SetUp();
        tool.reset(new ZvmDirectionalNavTool(viewport));
        attach(*tool);
    }
};

double tanDeg(double degrees) { return std::tan(degrees * DEG_TO_RAD); }

} // namespace

TEST_F(SurfaceZoom, FarStepsCoverAQuarterOfTheWayToTheSurfaceUnderTheCursor)
{
    EXPECT_EQ(tool->sceneSize, 100.0);  // until activated
    struct Case { double distance, step; };
    for (const Case& c : {Case{40, 10}, Case{10, 2.5}, Case{80, 20}}) {
        SCOPED_TRACE(c.distance);
        from(c.distance);
        EXPECT_EQ(tool->sceneSize, 10.0);
        picks.clear();
        ASSERT_TRUE(wheel(120));
        Vector3 o, d, hit;
        ASSERT_TRUE(rayOf(picks.at(0), o, d));
        ASSERT_TRUE(castRay(triangles, o, d, hit, nullptr));
        expectNear(tool->zoomPoint, hit, 1e-6);
        EXPECT_NEAR(tool->stepDistance, 1.25, 1e-6);
        const Vector3 move = (hit - Vector3(0, 0, c.distance)) * (c.step / c.distance);
        expectNear(cam->current.eye, Vector3(0, 0, c.distance) + move, 1e-5);
        expectNear(cam->current.target, Vector3(0, 0, c.distance - 40) + move, 1e-5);
        EXPECT_FALSE(tool->retarget);
        EXPECT_DOUBLE_EQ(cam->current.fovTop, 22.5);
    }
    // Only the sign of the delta counts; no delta is no step.
    from(40);
    ASSERT_TRUE(wheel(1));
    EXPECT_NEAR(cam->current.eye.z, 30, 1e-5);
    const std::size_t applied = cam->applied.size();
    EXPECT_FALSE(wheel(0));
    EXPECT_EQ(cam->applied.size(), applied);
}

TEST_F(SurfaceZoom, NearTheSurfaceStepsNarrowTheViewDownToAFloor)
{
    from(2);
    picks.clear();
    const Vector3 eye = cam->current.eye;
    ASSERT_TRUE(wheel(120));
    EXPECT_NEAR(tanDeg(cam->current.fovTop), 0.95 * tanDeg(22.5), 1e-12);
    EXPECT_NEAR(tanDeg(cam->current.fovLeft), 0.95 * tanDeg(22.5), 1e-12);
    expectNear(cam->current.eye, eye, 1e-5);  // the zoom point is straight ahead: no slide
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(wheel(120));
        EXPECT_GT(cam->current.fovTop, 0.04 * 22.5);
    }
    EXPECT_NEAR(cam->current.fovTop, 0.05 * 22.5, 1e-12);
    ASSERT_TRUE(wheel(120));
    EXPECT_NEAR(cam->current.fovTop, 0.05 * 22.5, 1e-12);
    EXPECT_NEAR(tool->fovRatio, 0.05, 1e-12);
    expectNear(cam->current.eye, eye, 1e-4);
    EXPECT_EQ(picks.size(), 1u);  // steps after the first keep the zoom point

    // Back out: each step widens by 1.05 until the home view is reached, then the camera moves.
    double before = tanDeg(cam->current.fovTop);
    ASSERT_TRUE(wheel(-120));
    EXPECT_NEAR(tanDeg(cam->current.fovTop), 1.05 * before, 1e-12);
    int steps = 0;
    while (cam->current.eye.z <= eye.z + 1e-9 && steps++ < 500)
        ASSERT_TRUE(wheel(-120));
    ASSERT_LT(steps, 500);
    EXPECT_DOUBLE_EQ(cam->current.fovTop, 22.5);
    EXPECT_DOUBLE_EQ(tool->fovRatio, 1.0);
}

TEST_F(SurfaceZoom, AStepOffTheSurfaceFollowsTheCursorRayUnlessItLeavesTheModel)
{
    from(40);
    tool->setShiftModifier(true);
    picks.clear();
    for (int i = 0; i < 2; ++i) {
        const CameraParameters before = cam->current;
        Vector3 o, d;
        ASSERT_TRUE(Dravik::GetScreenRay(250, 230, 400, 400, before, o, d));
        ASSERT_TRUE(tool->OnMouseWheel(250, 230, 120));
        expectNear(cam->current.eye, before.eye + d * 1.25, 1e-5);  // zoom rate x scene size
        expectNear(cam->current.target, before.target + d * 1.25, 1e-5);
        EXPECT_TRUE(tool->retarget);
        tool->setShiftModifier(true);
    }
    EXPECT_TRUE(picks.empty());  // shift never picks

    // Looking away from the model a forward step is refused.
    CameraParameters away = cam->current;
    away.eye = Vector3(0, 0, 40);
    away.target = Vector3(0, 40, 40);
    away.up = Vector3(0, 0, 1);
    cam->set(away);
    cam->applied.clear();
    EXPECT_FALSE(tool->OnMouseWheel(200, 199, 120));
    EXPECT_TRUE(cam->applied.empty());

    // Control without a hit changes nothing.
    tool->setShiftModifier(false);
    tool->setControlModifier(true);
    EXPECT_TRUE(tool->OnMouseWheel(200, 199, 120));
    EXPECT_TRUE(cam->applied.empty());
}

TEST_F(SurfaceZoom, ControlHoldsTheCentreDistanceToEachNewPoint)
{
    from(40);
    tool->setControlModifier(true);
    struct Case { int x, y, delta; };
    // Forward steps keep the 40 picked at the centre; a step back adds the far step, a quarter
    // of the way to the new point.
    for (const Case& c : {Case{260, 230, 120}, Case{150, 120, 120}, Case{230, 260, -120}}) {
        SCOPED_TRACE(c.x);
        picks.clear();
        const Vector3 eyeBefore = cam->current.eye;
        ASSERT_TRUE(tool->OnMouseWheel(c.x, c.y, c.delta));
        cam->finishShot();
        ASSERT_TRUE(tool->holdDistance);
        Vector3 o, d, cursorHit;
        ASSERT_TRUE(rayOf(picks.at(0), o, d));
        ASSERT_TRUE(castRay(triangles, o, d, cursorHit, nullptr));
        expectNear(cam->current.target, cursorHit, 1e-5);
        const double distance = c.delta > 0 ? 40.0 : 40.0 + 0.25 * (cursorHit - eyeBefore).Length();
        expectNear(cam->current.eye, cursorHit + Vector3(0, 0, distance), 1e-4);
        EXPECT_TRUE(tool->retarget);
    }
}

TEST_F(SurfaceZoom, OrthographicZoomAboutTheCursorNeverGoesBelowHeightOne)
{
    struct Case { double height, width, step; int x, y; double newHeight, newWidth, shiftX, shiftY; };
    const Case cases[] = {
        {1.5, 3.0, 0.6, 200, 200, 1.5, 3.0, 0, 0},   // 0.9 would be below 1
        {10, 20, 2, 200, 200, 8, 16, 0, 0},
        {10, 20, 2, 300, 100, 8, 16, 1, -1},        // dx = 100 x 4 / 400, dy = -100 x 4 / 400
    };
    for (const Case& c : cases) {
        CameraParameters w = cam->current;
        w.projection = 1;
        w.orthoHeight = c.height;
        w.orthoWidth = c.width;
        const Vector3 eye = w.eye;
        tool->ApplyOrthographicZoom(w, c.x, c.y, c.step);
        EXPECT_DOUBLE_EQ(w.orthoHeight, c.newHeight);
        EXPECT_DOUBLE_EQ(w.orthoWidth, c.newWidth);
        expectNear(w.eye, eye + Vector3(c.shiftX, c.shiftY, 0), 1e-12);
    }
    // Through the wheel: the step comes from the height (scene size = view height).
    CameraParameters o = cam->current;
    o.projection = 1;
    o.orthoHeight = o.orthoWidth = 200;
    cam->set(o);
    tool->Activate();
    EXPECT_EQ(tool->sceneSize, 400.0);
    ASSERT_TRUE(wheel(120));
    const double t = 0.5;
    EXPECT_NEAR(cam->current.orthoHeight, 200 - 2 * 0.125 * std::pow(t, 1.3) * 400, 1e-9);
}

TEST_F(SurfaceZoom, DoubleClickPassesTheSurfaceByTheSafetyDistance)
{
    from(40);
    EXPECT_FALSE(tool->OnMouseDoubleClick(200, 199));
    cam->finishShot();
    expectNear(tool->zoomDirection, {0, 0, 1}, 1e-9);  // the grid's normal, facing the camera
    expectNear(cam->current.eye, {0, 0, -1.25}, 1e-5);
    expectNear(cam->current.target, {0, 0, -2.5}, 1e-5);

    // Nothing under the cursor: nothing happens.
    cam->applied.clear();
    EXPECT_FALSE(tool->OnMouseDoubleClick(0, 0));
    EXPECT_FALSE(cam->IsShotActive());
    EXPECT_TRUE(cam->applied.empty());
}

TEST_F(SurfaceZoom, ResetRestoresTheHomeFieldOfView)
{
    from(2);
    for (int i = 0; i < 5; ++i)
        wheel(120);
    ASSERT_LT(cam->current.fovTop, 22.5);
    tool->setAltModifier(true);
    tool->Reset();
    EXPECT_DOUBLE_EQ(cam->current.fovTop, 22.5);
    EXPECT_DOUBLE_EQ(cam->current.fovBottom, 22.5);
    EXPECT_DOUBLE_EQ(tool->fovRatio, 1.0);
    EXPECT_TRUE(tool->retarget);
    EXPECT_FALSE(tool->altModifier);
}

TEST_F(WindowZoom, OrthographicRectangleScalesAndCentresTheWindow)
{
    CameraParameters o = cam->current;
    o.projection = 1;
    o.orthoWidth = o.orthoHeight = 20;
    struct Case { int x0, y0, x1, y1; double size; Vector3 shift; };
    const Case cases[] = {
        {150, 175, 250, 225, 5, {0, 0, 0}},      // 100 x 50, centred: x 0.25, no move
        {250, 225, 150, 175, 5, {0, 0, 0}},      // the other way round
        {300, 200, 400, 300, 5, {7.5, 2.5, 0}},  // centre (350, 250): right 7.5, up 2.5
        {200, 200, 200, 200, 20, {0, 0, 0}},     // no extent: ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x0);
        cam->set(o);
        drag(c.x0, c.y0, c.x1, c.y1);
        EXPECT_NEAR(cam->current.orthoWidth, c.size, 1e-9);
        EXPECT_NEAR(cam->current.orthoHeight, c.size, 1e-9);
        expectNear(cam->current.eye, o.eye + c.shift, 1e-9);
        expectNear(cam->current.target, o.target + c.shift, 1e-9);
    }
    EXPECT_FALSE(tool->OnMouseUp(10, 10));  // no press
}

TEST_F(WindowZoom, PerspectiveRectangleMovesTowardsTheSurfaceAtTheCentre)
{
    const CameraParameters start = cam->current;  // (0, 0, 40) looking down at the grid
    struct Case { bool grid; double depth; };
    // Half the view: 0.9 x (1 - 0.5) x F; nothing hit: F is the middle of the clip range.
    for (const Case& c : {Case{true, 40}, Case{false, (1.0 + 1000.0) * 0.5}}) {
        SCOPED_TRACE(c.depth);
        const std::vector<Triangle> saved = triangles;
        if (!c.grid)
            triangles.clear();
        cam->set(start);
        drag(100, 100, 300, 300);
        const double move = 0.45 * c.depth * double(0.9f) / 0.9;
        expectNear(cam->current.eye, start.eye + Vector3(0, 0, -move), 1e-3);
        expectNear(cam->current.target, start.target + Vector3(0, 0, -move), 1e-3);
        triangles = saved;
    }
    // A tiny rectangle would go 90 % of the way; the surface stops it short by the margin.
    cam->set(start);
    drag(200, 200, 201, 201);
    EXPECT_GT(cam->current.eye.z, 0.0);
    EXPECT_LT(cam->current.eye.z, 40 - 0.9 * 40 * (1 - 1.0 / 400) + 1e-3);
}

TEST_F(Directional, KeysWalkInStepsSizedToTheModel)
{
    publishBox({-100, -50, -60}, {100, 50, -10});  // 200 x 100 x 50
    ASSERT_TRUE(tool->Activate());
    EXPECT_DOUBLE_EQ(tool->stepSize, 2.0);
    const CameraParameters start = cam->current;  // looking down -z, right is +x
    struct Case { Dravik::KeyID key; Vector3 move; };
    for (const Case& c : {Case{ZvmDirectionalNavTool::KeyUp, {0, 0, -2}}, Case{ZvmDirectionalNavTool::KeyDown, {0, 0, 2}},
                          Case{ZvmDirectionalNavTool::KeyLeft, {-2, 0, 0}}, Case{ZvmDirectionalNavTool::KeyRight, {2, 0, 0}}}) {
        cam->set(start);
        ASSERT_TRUE(tool->OnKeyDown(c.key));
        expectNear(cam->current.eye, start.eye + c.move, 1e-12);
        expectNear(cam->current.target, start.target + c.move, 1e-12);
    }
    cam->set(start);
    tool->OnKeyDown(ZvmDirectionalNavTool::KeyLeft);
    tool->OnKeyDown(ZvmDirectionalNavTool::KeyRight);
    expectNear(cam->current.eye, start.eye, 1e-12);
    cam->applied.clear();
    EXPECT_FALSE(tool->OnKeyDown(0x41));
    EXPECT_TRUE(cam->applied.empty());
    // The wheel: forward is Up, anything below 1 is Down.
    tool->OnMouseWheel(0, 0, 0);
    expectNear(cam->current.eye, start.eye + Vector3(0, 0, 2), 1e-12);
    tool->OnMouseWheel(0, 0, 120);
    expectNear(cam->current.eye, start.eye, 1e-12);
}

TEST_F(Directional, OrthographicKeysZoomWithoutGoingBelowHeightOne)
{
    struct Case { double height, width, step; Dravik::KeyID key; double newHeight, newWidth; };
    const Case cases[] = {
        {10, 20, 0.5, ZvmDirectionalNavTool::KeyUp, 9.5, 19},
        {1.2, 2.4, 0.5, ZvmDirectionalNavTool::KeyDown, 1.7, 3.4},
        {1.2, 2.4, 0.5, ZvmDirectionalNavTool::KeyUp, 1.2, 2.4},
    };
    for (const Case& c : cases) {
        CameraParameters o = cam->current;
        o.projection = 1;
        o.orthoHeight = c.height;
        o.orthoWidth = c.width;
        cam->set(o);
        tool->stepSize = c.step;
        ASSERT_TRUE(tool->OnKeyDown(c.key));
        EXPECT_NEAR(cam->current.orthoHeight, c.newHeight, 1e-12);
        EXPECT_NEAR(cam->current.orthoWidth, c.newWidth, 1e-12);
        expectNear(cam->current.eye, o.eye, 0);
    }
    // An orthographic view sizes the step from the view height.
    publishGrid(5, 1);
    ASSERT_TRUE(tool->Activate());
    EXPECT_DOUBLE_EQ(tool->stepSize, 400 * 0.0005);
}

TEST_F(Directional, DeactivateRestoresTheSettingsOfTheLastActivation)
{
    Dravik::ApplicationParameters& app = cam->GetApplicationParameters();
    app.lookFlag = true;
    app.constrainedOrbitOption = false;
    tool->Activate();
    // A look drag changes the look settings; the eye stays where it is.
    const Vector3 eye = cam->current.eye;
    ASSERT_TRUE(tool->OnMouseDown(200, 200));
    EXPECT_FALSE(app.lookFlag);
    EXPECT_TRUE(app.constrainedOrbitOption);
    EXPECT_TRUE(cam->IsOperationActive(Dravik::OPERATION_LOOK));
    ASSERT_TRUE(tool->OnMouseMove(230, 210));
    expectNear(cam->current.eye, eye, 1e-9);
    EXPECT_GT((cam->current.target - Vector3(0, 0, 0)).Length(), 1e-3);
    EXPECT_FALSE(tool->OnMouseUp(230, 210));
    EXPECT_FALSE(cam->IsOperationActive(Dravik::OPERATION_ALL));

    // A resize meanwhile is kept.
    cam->updateAspectRatio(300, 200);
    tool->Deactivate();
    EXPECT_TRUE(app.lookFlag);
    EXPECT_FALSE(app.constrainedOrbitOption);
    EXPECT_EQ(app.viewportWidth, 300);
    EXPECT_EQ(app.viewportHeight, 200);
}

TEST_F(Directional, ControlDragPansInsteadOfLooking)
{
    tool->Activate();
    tool->setControlModifier(true);
    const CameraParameters start = cam->current;
    ASSERT_TRUE(tool->OnMouseDown(200, 200));
    EXPECT_TRUE(cam->IsOperationActive(Dravik::OPERATION_PAN));
    tool->OnMouseMove(240, 200);
    expectNear(cam->current.ViewDirection(), start.ViewDirection(), 1e-12);
    EXPECT_GT((cam->current.eye - start.eye).Length(), 1e-3);
    tool->OnMouseUp(240, 200);
    EXPECT_FALSE(cam->IsOperationActive(Dravik::OPERATION_ALL));
    EXPECT_FALSE(tool->controlModifier);
}

TEST_F(SurfaceZoom, UnusableSizesLeaveTheCameraAsItWas)
{
    from(40);
    const CameraParameters start = cam->current;
    // A model of no extent gives a zero scene size: the step is not a number and is refused.
    tool->sceneSize = 0.0;
    wheel(120);
    wheel(-120);
    EXPECT_TRUE(cam->current.IsFinite());
    EXPECT_TRUE(Dravik::CameraCheckEqual(cam->current, start));

    // No view size: the orthographic zoom about the cursor has nothing to go by.
    tool->sceneSize = 10.0;
    cam->updateAspectRatio(0, 0);
    CameraParameters o = start;
    o.projection = 1;
    o.orthoHeight = o.orthoWidth = 20;
    tool->ApplyOrthographicZoom(o, 10, 10, 2.0);
    EXPECT_EQ(o.orthoHeight, 20.0);
    expectNear(o.eye, start.eye, 0);
}

TEST_F(WindowZoom, NoViewSizeNoZoom)
{
    const CameraParameters start = cam->current;
    cam->updateAspectRatio(0, 0);
    cam->applied.clear();
    drag(10, 10, 50, 50);
    EXPECT_TRUE(cam->applied.empty());
    EXPECT_TRUE(Dravik::CameraCheckEqual(cam->current, start));
}

TEST_F(SurfaceZoom, ZoomTransitionLooksAtThePointAlongItsNormal)
{
    struct Case { float a, b; double eyeZ, tangentScale; };
    // b > a: the far distance, with the view narrowed by 0.05 per multiple of a (four here).
    for (const Case& c : {Case{5, 5, 5, 1.0}, Case{2, 8, 8, 0.8}}) {
        SCOPED_TRACE(c.b);
        from(40);
        tool->ZoomTransition({0, 0, 0}, {0, 0, -1}, c.a, c.b);
        cam->finishShot();
        expectNear(tool->zoomDirection, {0, 0, 1}, 0);
        expectNear(cam->current.eye, {0, 0, c.eyeZ}, 1e-5);
        expectNear(cam->current.target, {0, 0, 0}, 1e-5);
        EXPECT_NEAR(tanDeg(cam->current.fovTop), c.tangentScale * tanDeg(22.5), 1e-9);
    }
}

namespace {

// The library's own pick (the point selection tool) instead of the CPU cast.
struct RealPicking : NavScene {
    void SetUp() override
    {
        NavScene::SetUp();
        ASSERT_TRUE(installedPick);
        NavTool::SetHitTriangleQuery(installedPick);
        RenderSettingController::SetSceneRayQuery(PickSceneRay);
        publishGrid(5, 0.25);
    }
};

} // namespace

TEST_F(RealPicking, ZoomToolsPickWhatARayCastFinds)
{
    // Surface zoom: the zoom point under an off-centre cursor is the cast's hit.
    ZvmSurfaceNavZoomTool zoom(viewport);
    attach(zoom);
    zoom.Activate();
    const CameraParameters start = cam->current;
    ASSERT_TRUE(zoom.OnMouseWheel(260, 230, 120));
    // The same pick, cast on the CPU from the camera of the step.
    cam->set(start);
    Vector3 o, d, hit;
    TrianglePickRequest request;
    request.view = zoom.viewMatrix();
    request.projection = zoom.projectionMatrix();
    request.screen = Zenthor::Objects::Vector2<float>(260, 400 - 1 - 230);
    request.areaWidth = request.areaHeight = 400;
    ASSERT_TRUE(rayOf(request, o, d));
    ASSERT_TRUE(castRay(triangles, o, d, hit, nullptr));
    expectNear(zoom.zoomPoint, hit, 1e-4);
    EXPECT_NEAR(zoom.stepDistance, 1.25, 1e-5);  // 5 x the picked face's shortest edge
    expectNear(zoom.zoomDirection, {0, 0, 1}, 1e-6);

    // Window zoom: half the view moves 0.45 x the distance to the surface at the centre.
    ZvmWindowZoomTool window(viewport);
    attach(window);
    cam->set(start);
    window.OnMouseDown(100, 100);
    window.OnMouseUp(300, 300);
    cam->finishShot();
    expectNear(cam->current.eye, {0, 0, 40 - 0.45 * 40 * double(0.9f) / 0.9}, 1e-3);

    // Collision: a move through the surface stops 5 x 0.25 + 1 in front of it.
    NavTool nav(viewport);
    cam->set(start);
    CameraParameters p = start;
    p.eye = Vector3(0, 0, -10);
    nav.avoidCollision(cam, p, zoom.viewMatrix(), zoom.projectionMatrix(), 5.0, 1.0);
    expectNear(p.eye, {0, 0, 2.25}, 1e-4);
    EXPECT_TRUE(Dravik::CameraCheckEqual(cam->current, start));
}

TEST_F(RealPicking, PanPressPutsThePivotWhereTheCursorRayMeetsTheSurface)
{
    ZvmPanTool pan(viewport);
    attach(pan);
    const CameraParameters start = cam->current;
    Vector3 o, d, hit;
    ASSERT_TRUE(Dravik::GetScreenRay(230, 180, 400, 400, start, o, d));
    ASSERT_TRUE(castRay(triangles, o, d, hit, nullptr));
    ASSERT_TRUE(pan.OnMouseDown(230, 180));
    expectNear(cam->current.pivot, hit, 1e-3);
    pan.OnMouseUp(230, 180);

    // Off the model the ray query finds nothing.
    Dravik::Vector3 none;
    EXPECT_FALSE(render->QueryRaySceneIntersection(Vector3(0, 0, 40), Vector3(0, 1, 0), none));
    EXPECT_FALSE(render->QueryRaySceneIntersection(Vector3(0, 0, 40), Vector3(), none));
}
