#include "TestCamera.h"

#include <cmath>
#include <limits>

using namespace DravikTest;

TEST(DravikBox3, CornersInSignOrderAndAxesNormalised)
{
    Box3 b;
    b.center = {1, 2, 3};
    b.extents = {1, 2, 3};
    b.axes[0] = {2, 0, 0};
    b.axes[1] = {0, 5, 0};
    b.axes[2] = {0, 0, 1e-12};  // too short: becomes zero
    b.SetCorners();
    expectNear(b.axes[0], {1, 0, 0});
    expectNear(b.axes[2], {0, 0, 0});
    expectNear(b.corners[0], {0, 0, 3});
    expectNear(b.corners[3], {0, 4, 3});
    expectNear(b.corners[4], {2, 0, 3});
    expectNear(b.corners[7], {2, 4, 3});
}

TEST(DravikScreenRay, RaysAndProjectionAgree)
{
    struct Case { const char* name; CameraParameters cam; };
    CameraParameters skewed = perspective();
    skewed.fovLeft = 10;
    skewed.fovRight = 40;
    skewed.fovBottom = 5;
    skewed.fovTop = 25;
    const Case cases[] = {{"perspective", perspective()}, {"skewed", skewed}, {"orthographic", orthographic()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto [x, y] : {std::pair{0.0, 0.0}, {399.0, 299.0}, {199.5, 149.5}, {17.0, 250.0}}) {
            Vector3 o, d;
            ASSERT_TRUE(GetScreenRay(x, y, 400, 300, c.cam, o, d));
            EXPECT_NEAR(d.Length(), 1.0, 1e-12);
            Vector2 p;
            ASSERT_TRUE(ProjectToViewport(o + d * 7.0, 400, 300, c.cam, p));
            EXPECT_NEAR(p.x, x, 1e-9);
            EXPECT_NEAR(p.y, y, 1e-9);
        }
    }
    // The middle of the view looks along the view axis; the left edge at the half-angle.
    Vector3 o, d;
    ASSERT_TRUE(GetScreenRay(199.5, 149.5, 400, 300, perspective(), o, d));
    expectNear(d, {0, 1, 0});
    ASSERT_TRUE(GetScreenRay(-0.5, 149.5, 400, 300, perspective(), o, d));
    EXPECT_NEAR(std::atan2(-d.x, d.y) * Math::RAD_TO_DEG, 30.0, 1e-9);
}

TEST(DravikScreenRay, DegenerateInputFails)
{
    Vector3 o, d;
    CameraParameters onTarget = perspective();
    onTarget.eye = onTarget.target;
    CameraParameters upAlongView = perspective();
    upAlongView.up = {0, 1, 0};
    EXPECT_FALSE(GetScreenRay(1, 1, 0, 300, perspective(), o, d));
    EXPECT_FALSE(GetScreenRay(1, 1, 400, 300, onTarget, o, d));
    EXPECT_FALSE(GetScreenRay(1, 1, 400, 300, upAlongView, o, d));
    EXPECT_FALSE(GetScreenRay(std::nan(""), 1, 400, 300, perspective(), o, d));
    Vector2 p;
    EXPECT_FALSE(ProjectToViewport({0, -20, 0}, 400, 300, perspective(), p));  // behind the eye
}

TEST(DravikCameraCheckEqual, ToleranceAndFields)
{
    const CameraParameters a = perspective();
    CameraParameters b = a;
    EXPECT_TRUE(CameraCheckEqual(a, b));
    b.eye.x += 1e-7;  // within the library's tolerance; callers that need more check eyes themselves
    EXPECT_TRUE(CameraCheckEqual(a, b));
    b = a;
    b.eye.x += 1e-3;
    EXPECT_FALSE(CameraCheckEqual(a, b));
    b = a;
    b.projection = 1;
    EXPECT_FALSE(CameraCheckEqual(a, b));
    b = a;
    b.fovTop += 0.01;
    EXPECT_FALSE(CameraCheckEqual(a, b));
    b = a;
    b.up = {0, 0, 5};  // same direction
    EXPECT_TRUE(CameraCheckEqual(a, b));
}

TEST(DravikCameraParameters, DefaultRecord)
{
    const CameraParameters c;
    EXPECT_EQ(c.eye, Vector3());
    EXPECT_EQ(c.projection, 0);
    EXPECT_EQ(c.flags, 0);
    EXPECT_EQ(c.rangeMin, -1.0);
    EXPECT_EQ(c.rangeMax, 1.0);
}

namespace {

bool allInView(const CameraParameters& cam, const Box3& box, int w, int h)
{
    for (const Vector3& corner : box.corners) {
        Vector2 p;
        if (!ProjectToViewport(corner, w, h, cam, p))
            return false;
        if (p.x < -0.5 || p.y < -0.5 || p.x > w - 0.5 || p.y > h - 0.5)
            return false;
    }
    return true;
}

} // namespace

TEST(DravikFit, BoxAndSphereFitsShowTheWholeBox)
{
    Box3 box;
    box.center = {3, -1, 2};
    box.extents = {4, 0.5, 2};
    box.SetCorners();
    const Vector3 dirs[] = {{0, 1, 0}, {1, 1, -1}, {0, 0.01, -1}, {-1, 0, 0}};
    CameraParameters wide = perspective(40, 20);
    CameraParameters tall = perspective(20, 40);
    for (const CameraParameters& start : {wide, tall, orthographic(8, 6), orthographic(3, 9)}) {
        for (const Vector3& d : dirs) {
            Ops ops;
            CameraParameters c = start;
            ASSERT_TRUE(ops.FitBoundingBoxToView(box.center, box, d, {0, 0, 1}, c));
            EXPECT_TRUE(allInView(c, box, 400, 300)) << d.x << " " << d.y << " " << d.z;
            expectNear(c.target, box.center);
            expectNear(c.pivot, box.center);
            EXPECT_NEAR(c.up.Dot(c.ViewDirection()), 0.0, 1e-12);
            EXPECT_EQ(c.projection, start.projection);
            CameraParameters s = start;
            ASSERT_TRUE(ops.FitBoundingSphereToView(box.center, box.Radius(), d, {0, 0, 1}, s));
            EXPECT_TRUE(allInView(s, box, 400, 300));
        }
    }
    // Nothing to frame, no direction, or no field of view: the camera stays as it was.
    Ops ops;
    CameraParameters c = perspective();
    Box3 flat;
    flat.SetCorners();
    EXPECT_FALSE(ops.FitBoundingBoxToView({}, flat, {0, 1, 0}, {0, 0, 1}, c));
    EXPECT_FALSE(ops.FitBoundingSphereToView({}, 1.0, {0, 0, 0}, {0, 0, 1}, c));
    EXPECT_FALSE(ops.FitBoundingSphereToView({}, std::numeric_limits<double>::infinity(), {0, 1, 0}, {0, 0, 1}, c));
    CameraParameters noFov = perspective(0, 0);
    EXPECT_FALSE(ops.FitBoundingSphereToView({}, 1.0, {0, 1, 0}, {0, 0, 1}, noFov));
    EXPECT_TRUE(CameraCheckEqual(c, perspective()));
}

TEST(DravikShots, TransitionSteppedToItsEnd)
{
    Ops ops;
    ops.camera = perspective();
    CameraParameters goal = perspective();
    goal.eye = {10, 0, 0};
    goal.pivot = {1, 1, 1};
    ASSERT_TRUE(ops.BeginShot(TransitionShotParameters{goal, 1.0, 1.0}));
    EXPECT_TRUE(ops.IsShotActive());
    ops.AdvanceActiveShot(0.5);
    expectNear(ops.camera.eye, {5, -5, 0});  // eased half-way
    EXPECT_EQ(ops.endedShots, 0);
    ops.AdvanceActiveShot(0.75);
    EXPECT_FALSE(ops.IsShotActive());
    EXPECT_EQ(ops.endedShots, 1);
    EXPECT_TRUE(CameraCheckEqual(ops.camera, goal));
    EXPECT_FALSE(ops.AdvanceActiveShot(0.1));
}

TEST(DravikShots, IdentityImmediateAndRefused)
{
    Ops ops;
    ops.camera = perspective();
    // A shot to the camera it starts from keeps it and still ends once.
    ASSERT_TRUE(ops.BeginShot(TransitionShotParameters{ops.camera, 1.0, 0.5}));
    for (int i = 0; i < 10 && ops.IsShotActive(); ++i) {
        ops.AdvanceActiveShot(0.1);
        EXPECT_TRUE(CameraCheckEqual(ops.camera, perspective()));
    }
    EXPECT_EQ(ops.endedShots, 1);

    // Duration 0 lands at once.
    CameraParameters goal = orthographic();
    ASSERT_TRUE(ops.BeginShot(TransitionShotParameters{goal, 1.0, 0.0}));
    EXPECT_FALSE(ops.IsShotActive());
    EXPECT_EQ(ops.camera.projection, 1);
    EXPECT_EQ(ops.endedShots, 2);

    // A non-finite destination is refused.
    goal.eye.x = std::nan("");
    EXPECT_FALSE(ops.BeginShot(TransitionShotParameters{goal, 1.0, 0.5}));
    EXPECT_TRUE(ops.camera.IsFinite());

    // A new shot ends the running one.
    ASSERT_TRUE(ops.BeginShot(TransitionShotParameters{perspective(), 1.0, 1.0}));
    ASSERT_TRUE(ops.BeginShot(TransitionShotParameters{perspective(), 1.0, 1.0}));
    EXPECT_EQ(ops.endedShots, 3);
    EXPECT_EQ(ops.replacedShots, 1) << "only the shot cut short by the next was replaced";
    EXPECT_FALSE(ops.IsReplacingShot());
    ops.PerformOperations();  // first frame only starts the clock
    EXPECT_TRUE(ops.IsShotActive());
}

TEST(DravikOperations, OrbitHalfWidthTurnsHalfAboutUpThroughPivot)
{
    Ops ops(400, 300);
    ops.camera = perspective();
    ops.camera.pivot = {1, 0, 0};
    const CameraParameters start = ops.camera;
    ASSERT_TRUE(ops.BeginOperation(OPERATION_ORBIT, 100, 100));
    ASSERT_TRUE(ops.UpdateOperationParams(300, 100, OPERATION_ORBIT));
    // Half a turn about the camera's up (z) through the pivot.
    expectNear(ops.camera.eye, {2, 10, 0}, 1e-9);
    EXPECT_NEAR((ops.camera.eye - ops.camera.pivot).Length(), (start.eye - start.pivot).Length(), 1e-9);
    EXPECT_NEAR((ops.camera.target - ops.camera.eye).Length(), (start.target - start.eye).Length(), 1e-9);
    // Moves are measured from the press, so returning gives the start back.
    ops.UpdateOperationParams(100, 100, OPERATION_ORBIT);
    EXPECT_TRUE(CameraCheckEqual(ops.camera, start));
    EXPECT_FALSE(ops.UpdateOperationParams(100, 100, OPERATION_PAN));  // not the running operation
    EXPECT_TRUE(ops.EndOperation(OPERATION_ALL));
    EXPECT_FALSE(ops.UpdateOperationParams(120, 100, OPERATION_ORBIT));
    EXPECT_FALSE(ops.BeginOperation(7, 0, 0));
}

TEST(DravikOperations, OrbitAxesFollowTheSettings)
{
    struct Case {
        const char* name;
        bool constrained, aroundAxis, aroundSecond;
        Vector3 axis, secondAxis;
        int dx, dy;
        Vector3 turnAxis;  // the axis the eye turned about (through the pivot)
    };
    CameraParameters tilted = perspective();
    tilted.up = Vector3(1, 0, 1).Normalized();  // looking along +y, camera up tilted
    const Case cases[] = {
        {"free orbit: camera up", false, false, false, {}, {}, 50, 0, Vector3(1, 0, 1).Normalized()},
        {"turntable: world up", true, false, false, {}, {}, 50, 0, {0, 0, 1}},
        {"locked axis", true, true, false, {1, 0, 0}, {}, 50, 0, {1, 0, 0}},
        {"locked axis ignores vertical", true, true, false, {1, 0, 0}, {}, 0, 50, {1, 0, 0}},
        {"second axis", true, false, true, {}, {0, 0, 1}, 0, 50, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ops ops(400, 300);
        ops.camera = tilted;
        ops.camera.pivot = {0, 2, 0};
        ApplicationParameters& app = ops.GetApplicationParameters();
        app.constrainedOrbit = c.constrained;
        app.orbitAroundAxis = c.aroundAxis;
        app.orbitAroundSecondAxis = c.aroundSecond;
        app.orbitAxis = c.axis;
        app.orbitSecondAxis = c.secondAxis;
        const CameraParameters s = ops.camera;
        ASSERT_TRUE(ops.BeginOperation(OPERATION_ORBIT, 10, 10));
        ops.UpdateOperationParams(10 + c.dx, 10 + c.dy, OPERATION_ORBIT);
        const Vector3 before = s.eye - s.pivot, after = ops.camera.eye - ops.camera.pivot;
        // A turn about an axis keeps the component along it and the distance.
        EXPECT_NEAR(before.Dot(c.turnAxis), after.Dot(c.turnAxis), 1e-9);
        EXPECT_NEAR(before.Length(), after.Length(), 1e-9);
        if (c.dx == 0 && c.dy != 0 && c.aroundAxis)
            expectNear(ops.camera.eye, s.eye);
        else
            EXPECT_GT((ops.camera.eye - s.eye).Length(), 0.1);
    }
}

TEST(DravikOperations, PanKeepsThePivotUnderTheCursor)
{
    for (const CameraParameters& start : {perspective(), orthographic()}) {
        Ops ops(400, 300);
        ops.camera = start;
        ops.camera.pivot = {1, 3, -0.5};
        Vector2 before;
        ASSERT_TRUE(ProjectToViewport(ops.camera.pivot, 400, 300, ops.camera, before));
        const Vector3 pivot = ops.camera.pivot;
        // Top-down positions: moving 40 right and 25 down.
        ASSERT_TRUE(ops.BeginOperation(OPERATION_PAN, 200, 100));
        ASSERT_TRUE(ops.UpdateOperationParams(240, 125, OPERATION_PAN));
        Vector2 after;
        ASSERT_TRUE(ProjectToViewport(pivot, 400, 300, ops.camera, after));
        EXPECT_NEAR(after.x - before.x, 40.0, 1e-9);
        EXPECT_NEAR(after.y - before.y, -25.0, 1e-9);  // y up on screen
        expectNear(ops.camera.pivot, pivot);
        expectNear(ops.camera.target - ops.camera.eye, start.target - start.eye);
    }
}

TEST(DravikOperations, LookTurnsTheViewAboutTheEye)
{
    Ops ops(400, 300);
    ops.camera = perspective();
    ASSERT_TRUE(ops.BeginOperation(OPERATION_LOOK, 200, 150));
    ASSERT_TRUE(ops.UpdateOperationParams(300, 150, OPERATION_LOOK));
    expectNear(ops.camera.eye, {0, -10, 0});
    EXPECT_NEAR((ops.camera.target - ops.camera.eye).Length(), 10.0, 1e-9);
    EXPECT_NEAR(ops.camera.target.z, 0.0, 1e-9);  // about the world up
    // A quarter of the width turns by a quarter of the horizontal view angle.
    const Vector3 d = ops.camera.ViewDirection();
    EXPECT_NEAR(std::acos(d.Dot({0, 1, 0})) * Math::RAD_TO_DEG, 15.0, 1e-9);
}

TEST(DravikOperations, NonFiniteResultsLeaveTheCamera)
{
    Ops ops(400, 300);
    ops.camera = perspective();
    ops.camera.fovTop = ops.camera.fovBottom = 90.0;  // tan overflows to a useless pan scale
    ops.camera.pivot = {0, 1e308, 0};
    const CameraParameters start = ops.camera;
    ASSERT_TRUE(ops.BeginOperation(OPERATION_PAN, 0, 0));
    ops.UpdateOperationParams(std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), OPERATION_PAN);
    EXPECT_TRUE(ops.camera.IsFinite());
    CameraParameters bad = start;
    bad.target.y = std::numeric_limits<double>::infinity();
    const int applied = ops.applied;
    EXPECT_FALSE(ops.ApplyChecked(bad));
    EXPECT_EQ(ops.applied, applied);

    // Without a viewport size no operation moves the camera.
    Ops empty(0, 0);
    empty.camera = perspective();
    ASSERT_TRUE(empty.BeginOperation(OPERATION_ORBIT, 0, 0));
    empty.UpdateOperationParams(50, 50, OPERATION_ORBIT);
    EXPECT_EQ(empty.applied, 0);
}

TEST(DravikOperations, PivotConstrainedToTheView)
{
    Ops ops(400, 300);
    ops.camera = perspective();
    ops.camera.pivot = {100, 0, 0};  // far off to the side, depth 10
    ASSERT_TRUE(ops.ConstrainPivotToViewport());
    expectNear(ops.camera.pivot, {0, 0, 0});
    ops.camera.pivot = {0, -20, 0};  // behind the eye
    ASSERT_TRUE(ops.ConstrainPivotToViewport());
    expectNear(ops.camera.pivot, ops.camera.target);
    ops.camera.pivot = {1, 5, 0.5};  // in view: kept
    ASSERT_TRUE(ops.ConstrainPivotToViewport());
    expectNear(ops.camera.pivot, {1, 5, 0.5});
}
