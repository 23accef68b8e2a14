#include "platform/spacemouse/ZvmSMTransformTool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace SPACEMOUSE;
using Dravik::CameraParameters;
using Dravik::Vector3;

namespace {

CameraParameters camera()
{
    CameraParameters c;
    c.eye = {1, -10, 2};
    c.target = {1, 0, 2};
    c.up = {0, 0, 1};
    c.pivot = {1, 0, 2};
    return c;
}

void expectNear(const Vector3& a, const Vector3& b, double tol)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

} // namespace

TEST(ZvmSMTransformTool, TranslationAlongTheCameraAxes)
{
    struct Case { const char* name; std::int64_t axes[6]; Vector3 move; };
    // Back = (0, -1, 0), side = unit((eye - target) x up) = (-1, 0, 0), down = (0, 0, -1).
    const Case cases[] = {
        {"a0 side", {100, 0, 0, 0, 0, 0}, {-1, 0, 0}},
        {"a2 back", {0, 0, 100, 0, 0, 0}, {0, -1, 0}},
        {"a1 down", {0, 100, 0, 0, 0, 0}, {0, 0, -1}},
        {"mixed", {-200, 50, 300, 0, 0, 0}, {2, -3, -0.5}},
    };
    ZvmSMTransformTool tool(0.01f, 0.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraParameters cam = camera();
        tool.TransformCam(cam, c.axes);
        expectNear(cam.eye - camera().eye, c.move, 1e-6);
        expectNear(cam.target - camera().target, c.move, 1e-6);
        expectNear(cam.pivot, camera().pivot, 0.0);
        EXPECT_NEAR((cam.target - cam.eye).Length(), 10.0, 1e-6);
    }
}

TEST(ZvmSMTransformTool, RotationTurnsTwiceTheHalfAngleAboutThePivot)
{
    ZvmSMTransformTool tool(0.0f, 0.001f);
    CameraParameters cam = camera();
    cam.pivot = {1, 5, 2};
    const std::int64_t axes[6] = {0, 0, 0, 1000, 0, 0};
    tool.TransformCam(cam, axes);
    const Vector3 before = camera().eye - cam.pivot, after = cam.eye - cam.pivot;
    EXPECT_NEAR(before.Length(), after.Length(), 1e-4);
    EXPECT_NEAR((cam.target - cam.eye).Length(), 10.0, 1e-4);
    // About the view x axis (world x here): x stays, the angle is 2 radians.
    EXPECT_NEAR(after.x, 0.0, 1e-5);
    EXPECT_NEAR(std::acos(before.Dot(after) / (before.Length() * after.Length())), 2.0, 1e-4);
    EXPECT_NEAR(cam.up.Length(), 1.0, 1e-9);
    EXPECT_NEAR(cam.up.Dot(cam.target - cam.eye), 0.0, 1e-6);

    // a4 turns about the view's y axis; a5 rolls about the view axis, on which the pivot lies.
    CameraParameters yaw = camera(), roll = camera();
    yaw.pivot = roll.pivot = {1, 5, 2};
    const std::int64_t yawIn[6] = {0, 0, 0, 0, 300, 0}, rollIn[6] = {0, 0, 0, 0, 0, 300};
    tool.TransformCam(yaw, yawIn);
    tool.TransformCam(roll, rollIn);
    EXPECT_NEAR((yaw.eye - yaw.pivot).Length(), 15.0, 1e-4);
    EXPECT_NEAR(yaw.eye.z, 2.0, 1e-4);
    EXPECT_GT((yaw.eye - camera().eye).Length(), 1.0);
    expectNear(roll.eye, camera().eye, 1e-4);
    EXPECT_NEAR(std::acos(roll.up.Dot({0, 0, 1})), 0.6, 1e-4);
}

TEST(ZvmSMTransformTool, DegenerateAndZeroInput)
{
    // Zero multipliers: only up is made perpendicular to the view.
    ZvmSMTransformTool none(0.0f, 0.0f);
    CameraParameters cam = camera();
    cam.up = {0, 1, 1};
    const std::int64_t axes[6] = {5, 6, 7, 8, 9, 10};
    none.TransformCam(cam, axes);
    expectNear(cam.eye, camera().eye, 1e-5);
    expectNear(cam.target, camera().target, 1e-5);
    expectNear(cam.up, {0, 0, 1}, 1e-6);

    // Up of length zero: no side and no vertical motion, only along the view.
    ZvmSMTransformTool tool(0.01f, 0.0f);
    CameraParameters flat = camera();
    flat.up = {0, 0, 0};
    const std::int64_t move[6] = {100, 100, 100, 0, 0, 0};
    tool.TranslateCam(flat, move[0], move[2], move[1]);
    expectNear(flat.eye - camera().eye, {0, -1, 0}, 1e-6);

    // A report that would give an infinite camera leaves it alone.
    ZvmSMTransformTool huge(std::numeric_limits<float>::max(), 0.0f);
    CameraParameters big = camera();
    big.eye = {1, -1e300, 2};
    const std::int64_t far[6] = {0, 0, std::numeric_limits<std::int64_t>::max(), 0, 0, 0};
    huge.TransformCam(big, far);
    EXPECT_TRUE(big.IsFinite());
    EXPECT_EQ(big.eye.y, -1e300);
}

TEST(ZvmSMTransformTool, PointAroundAxisAndMultipliers)
{
    const Vector3 p = ZvmSMTransformTool::smRotatePointAroundAxis(1, 0, 0, 0, 0, 0, 0, 0, 1, float(M_PI / 2));
    expectNear(p, {0, 1, 0}, 1e-6);
    // About a line through (1, 1, 0) along x: (1, 1, 1) goes to (1, 0, 1) after a quarter turn.
    const Vector3 q = ZvmSMTransformTool::smRotatePointAroundAxis(1, 1, 1, 1, 1, 0, 1, 0, 0, float(M_PI / 2));
    expectNear(q, {1, 0, 0}, 1e-6);

    ZvmSMTransformTool tool(2.0f, 3.0f);
    EXPECT_EQ(tool.getTranslateMult().y, 2.0);
    EXPECT_EQ(tool.getRotateMult().z, 3.0);
    tool.setTranslateMult(Vector3(1, 2, 3));
    EXPECT_EQ(tool.getTranslateMult().z, 3.0);
    tool.setRotateMult(0.5f);
    EXPECT_EQ(tool.getRotateMult().x, 0.5);
}
