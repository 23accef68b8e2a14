#include "graphics/system/NavigationMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Zenthor::Graphics::Navigation;
using Dravik::Math::DEG_TO_RAD;
using Dravik::Math::RAD_TO_DEG;
using F3 = KVX::vec3<float>;

namespace {

CameraParameters camera()
{
    CameraParameters c;
    c.eye = {0, -10, 0};
    c.target = {0, 0, 0};
    c.up = {0, 0, 1};
    c.pivot = {0, 2, 0};
    c.fovBottom = c.fovTop = 22.5;
    c.fovLeft = c.fovRight = 30;
    return c;
}

void expectNear(const Vector3& a, const Vector3& b, double tol)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

double angleBetween(const Vector3& a, const Vector3& b)
{
    return std::acos(std::clamp(a.Normalized().Dot(b.Normalized()), -1.0, 1.0)) * RAD_TO_DEG;
}

} // namespace

TEST(NavigationFrustum, CompletionAndViewportShape)
{
    struct Case { int w, h; double orthoRatio; };
    for (const Case& c : {Case{400, 300, 4.0 / 3.0}, Case{300, 400, 3.0 / 4.0}}) {
        SCOPED_TRACE(c.w);
        CameraParameters cam = camera();
        double aspect = 0;
        ASSERT_TRUE(aspectRatioOf(c.w, c.h, aspect));
        completeFrustum(cam, aspect);
        EXPECT_NEAR(cam.fovLeft, std::atan(aspect * std::tan(22.5 * DEG_TO_RAD)) * RAD_TO_DEG, 1e-12);
        EXPECT_EQ(cam.fovLeft, cam.fovRight);
        const double width = cam.orthoWidth;
        EXPECT_NEAR(cam.orthoHeight, 2 * 10 * std::tan(22.5 * DEG_TO_RAD), 1e-12);
        matchOrthoToViewport(cam, c.w, c.h, aspect);
        EXPECT_NEAR(cam.orthoWidth / cam.orthoHeight, c.orthoRatio, 1e-12);
        if (c.w < c.h) {
            EXPECT_EQ(cam.orthoWidth, width);  // portrait keeps the width
        }
    }
    // Eye on target: half-angles from the aspect alone, orthographic size 0.
    CameraParameters onTarget = camera();
    onTarget.eye = onTarget.target;
    completeFrustum(onTarget, 2.0);
    EXPECT_NEAR(onTarget.fovLeft, std::atan(2.0 * std::tan(22.5 * DEG_TO_RAD)) * RAD_TO_DEG, 1e-12);
    EXPECT_EQ(onTarget.orthoWidth, 0.0);
    EXPECT_EQ(onTarget.orthoHeight, 0.0);
    // Orthographic cameras keep their window; a zero-size view keeps the last aspect.
    CameraParameters ortho = camera();
    ortho.projection = 1;
    ortho.orthoWidth = 7;
    ortho.orthoHeight = 3;
    completeFrustum(ortho, 1.5);
    EXPECT_EQ(ortho.orthoWidth, 7.0);
    double aspect = 1.25;
    EXPECT_FALSE(aspectRatioOf(0, 300, aspect));
    EXPECT_FALSE(aspectRatioOf(400, 0, aspect));
    EXPECT_EQ(aspect, 1.25);
    matchOrthoToViewport(ortho, 400, 300, std::nan(""));
    EXPECT_EQ(ortho.orthoWidth, 7.0);
}

TEST(NavigationFrustum, NearAndFarFromSceneDepths)
{
    struct Case { float zmin, zmax, zNear, zFar; };
    const Case cases[] = {
        {10, 50, 9.999f, 50},
        {-5, 50, 0.05f, 50},
        {-5, 0.5f, 0.001f, 0.5f},
        {-5, -1, 0.001f, 1.0f},  // all behind the eye: far moved beyond near
    };
    for (const Case& c : cases) {
        float n = 0, f = 0;
        ASSERT_TRUE(fitNearFar(c.zmin, c.zmax, n, f));
        EXPECT_NEAR(n, c.zNear, 1e-5) << c.zmin << ".." << c.zmax;
        EXPECT_NEAR(f, c.zFar, 1e-5);
        EXPECT_LT(n, f);
    }
    float n = 1, f = 2;
    EXPECT_FALSE(fitNearFar(std::nanf(""), 3, n, f));
    EXPECT_FALSE(fitNearFar(0, std::numeric_limits<float>::infinity(), n, f));
    EXPECT_EQ(n, 1.0f);
    EXPECT_EQ(f, 2.0f);
}

TEST(NavigationFrustum, CamerasEqualOnSquaredDistance)
{
    const CameraParameters a = camera();
    struct Case { double eyeShift, targetShift; bool equal; };
    for (const Case& c : {Case{1e-7, 0, false}, Case{1e-9, 0, true}, Case{0, 1e-7, false}, Case{0, 1e-9, true},
                          Case{0, 0, true}}) {
        CameraParameters b = a;
        b.eye.x += c.eyeShift;
        b.target.z += c.targetShift;
        EXPECT_EQ(camerasEqual(a, b), c.equal) << c.eyeShift << " " << c.targetShift;
    }
    CameraParameters other = a;
    other.fovTop = 40;
    EXPECT_FALSE(camerasEqual(a, other));
}

TEST(NavigationOrbit, MapToSphere)
{
    struct Case { double x, y; Vector3 point; };
    const Vector2 press(100, 100);
    const Case cases[] = {
        {100, 100, {0, 0, 0.5}},
        {300, 100, {0.5, 0, 0}},   // half the width: the equator
        {500, 100, {0, 0, -0.5}},  // the whole width: the back
        {900, 100, {0, 0, 0.5}},   // twice: the top again
        {100, 250, {0, 0.5, 0}},
        {0, 100, {-0.25, 0, std::sqrt(0.25 - 0.0625)}},
    };
    for (const Case& c : cases) {
        const Vector3 p = mapToSphere(c.x, c.y, press, 400, 300);
        expectNear(p, c.point, 1e-12);
        EXPECT_TRUE(p.IsFinite());
    }
    expectNear(mapToSphere(250, 20, press, 0, 300), {0, 0, 0.5}, 0);
    expectNear(mapToSphere(std::nan(""), 20, press, 400, 300), {0, 0, 0.5}, 0);
    // Diagonal drags stay on the sphere.
    for (double x = 100; x < 1000; x += 37.3) {
        const Vector3 p = mapToSphere(x, x * 0.7, press, 400, 300);
        EXPECT_NEAR(p.Length(), 0.5, 1e-9);
    }
}

TEST(NavigationOrbit, HalfWidthDragTurnsHalfAboutViewUpThroughPivot)
{
    const CameraParameters S = camera();
    const Vector3 s = mapToSphere(100, 100, {100, 100}, 400, 300);
    const Vector3 p = mapToSphere(300, 100, {100, 100}, 400, 300);
    const double theta = std::acos(s.Dot(p) / (s.Length() * p.Length()));
    CameraParameters D = S;
    doOrbitTransformations(S, D, s.Cross(p), 2 * theta);
    // Half a turn about z through the pivot (0, 2, 0): the eye goes to (0, 14, 0).
    expectNear(D.eye, {0, 14, 0}, 1e-5);
    EXPECT_NEAR((D.eye - D.pivot).Length(), (S.eye - S.pivot).Length(), 1e-5);
    EXPECT_NEAR((D.target - D.eye).Length(), (S.target - S.eye).Length(), 1e-5);
    expectNear(D.up, {0, 0, 1}, 1e-6);
    expectNear(D.pivot, S.pivot, 0);

    // The whole width: the axis s x p is zero and the camera stays.
    const Vector3 back = mapToSphere(500, 100, {100, 100}, 400, 300);
    CameraParameters same = S;
    doOrbitTransformations(S, same, s.Cross(back), 2 * Dravik::Math::PI);
    EXPECT_TRUE(camerasEqual(same, S));
    doOrbitTransformations(S, same, {0, 1, 0}, 0.0);
    EXPECT_TRUE(camerasEqual(same, S));
    doOrbitTransformations(S, same, {0, 1, 0}, std::nan(""));
    EXPECT_TRUE(same.IsFinite());

    // A quarter turn about the view's x axis keeps the distances as well.
    CameraParameters q = S;
    doOrbitTransformations(S, q, {1, 0, 0}, Dravik::Math::PI / 2);
    EXPECT_NEAR((q.eye - q.pivot).Length(), 12.0, 1e-5);
    EXPECT_NEAR(angleBetween(q.eye - q.pivot, S.eye - S.pivot), 90.0, 1e-4);
    EXPECT_NEAR(q.up.Dot(q.target - q.eye), 0.0, 1e-5);
}

TEST(NavigationOrbit, ViewTransformAndLockedSecondAxis)
{
    using KVX::Objects::ADevMatrix;
    const ADevMatrix m = computeOrbitViewTransform(F3(0, -10, 0), F3(1, 2, 3), F3(0, 0, 1));
    const F3 t = m.TransformPoint(F3(1, 2, 3));
    EXPECT_NEAR(t.x, 0, 1e-6);  // the target maps to the origin
    EXPECT_NEAR(t.y, 0, 1e-6);
    EXPECT_NEAR(t.z, 0, 1e-6);
    EXPECT_TRUE(computeOrbitViewTransform(F3(0, 0, 0), F3(0, 0, -5), F3(0, 0, 1)).IsIdentity());

    struct Case { Vector3 axis, second; };
    for (const Case& c : {Case{{0, 1, 0}, {0, 0, -1}}, Case{{0, 0, 1}, {1, 0, 0}}, Case{{0, 0, -1}, {0, 0, 0}},
                          Case{{1, 0, 0}, {0, 0, -1}}}) {
        expectNear(lockedSecondAxis(c.axis), c.second, 1e-12);
    }
}

TEST(NavigationPan, WindowSlidesAndPivotDepths)
{
    CameraParameters cam = camera();
    cam.fovLeft = cam.fovRight = cam.fovBottom = cam.fovTop = 30;
    pan2D(cam, 1.0, 0.5, 1.0);
    EXPECT_NEAR(cam.fovLeft, 60.0, 1e-9);
    EXPECT_NEAR(cam.fovRight, -30.0, 1e-9);
    EXPECT_EQ(cam.fovBottom, 30.0);  // 0.5 truncates to 0
    EXPECT_EQ(cam.fovTop, 30.0);
    CameraParameters ortho = camera();
    ortho.projection = 1;
    pan2D(ortho, 3, 3, 1);
    EXPECT_EQ(ortho.fovLeft, 30.0);

    // Box in front: the middle of its depth; eye inside: near end at the eye.
    const Vector3 eye(0, -10, 0), dir(0, 1, 0);
    EXPECT_NEAR(panPivotDepth(eye, dir, {-1, 0, -1}, {1, 4, 1}), (10 + 14) * 0.5, 1e-12);
    EXPECT_NEAR(panPivotDepth(eye, dir, {-1, -12, -1}, {1, 4, 1}), 14 * 0.5, 1e-12);
    // No model: the box is the origin, behind the eye it gives half its (negative) depth.
    EXPECT_NEAR(panPivotDepth(eye, {0, -1, 0}, {0, 0, 0}, {0, 0, 0}), -5.0, 1e-12);

    // Off the model: near clip plus 0.333 of the depth range in front of the eye.
    const Vector3 origin(0, 0, 0), view(0, 0, 1);
    EXPECT_NEAR(offModelPivotDistance(origin, view, {-5, -5, 100}, {5, 5, 130}, 1.0), 10.99, 1e-12);
    // Centre behind the near plane: half the smallest side.
    EXPECT_NEAR(offModelPivotDistance(origin, view, {-2, -3, -4}, {2, 3, 1.5}, 1.0), 1 + 2.0, 1e-12);
}

TEST(NavigationCorrections, TiltAndAngle)
{
    struct Tilt { double z; bool changed; };
    for (const Tilt& t : {Tilt{0.995, false}, Tilt{0.99, false}, Tilt{0.98, true}, Tilt{0.0, true}}) {
        CameraParameters c;
        c.eye = {0, 0, 0};
        c.target = Vector3(std::sqrt(1 - t.z * t.z), 0, t.z) * 10.0;
        c.up = Vector3(0.3, 0.4, 1).Normalized();
        const Vector3 before = c.up;
        constrainTiltCamera(c);
        const Vector3 n = Vector3(0, 0, 1).Cross(c.target.Normalized()).Normalized();
        if (t.changed) {
            EXPECT_NEAR(c.up.Dot(n), 0.0, 1e-12) << t.z;
            EXPECT_NEAR(c.up.Length(), 1.0, 1e-12);
        } else {
            EXPECT_EQ(c.up, before) << t.z;
        }
    }

    const CameraParameters current = camera();  // looking along +y
    struct Angle { double degrees, expected; };
    for (const Angle& a : {Angle{20, 20}, Angle{29, 29}, Angle{90, 8.8}, Angle{180, 0}}) {
        CameraParameters p = current;
        const double r = a.degrees * DEG_TO_RAD;
        p.target = {3, 4, 5};
        p.eye = p.target - Vector3(std::sin(r), std::cos(r), 0) * 7.0;
        const CameraParameters before = p;
        constrainAngleCamera(current, p);
        EXPECT_NEAR(angleBetween(p.target - p.eye, {0, 1, 0}), a.expected, 0.1) << a.degrees;
        EXPECT_NEAR((p.target - p.eye).Length(), 7.0, 1e-9);
        expectNear(p.target, before.target, 0);
        if (a.degrees < 30)
            expectNear(p.eye, before.eye, 0);
    }
    CameraParameters zero = current;
    zero.eye = zero.target;
    constrainAngleCamera(current, zero);
    expectNear(zero.eye, zero.target, 0);
}

TEST(NavigationCorrections, StopBeforeTheSurface)
{
    const F3 a(0, 0, 0), b(2, 0, 0), c(0, 3, 0);
    EXPECT_NEAR(shortestEdge(a, b, c), 2.0, 1e-6);
    EXPECT_EQ(shortestEdge(a, a, c), 0.0);
    EXPECT_NEAR(triangleRadius(F3(1, 0, 0), F3(-1, 0, 0), F3(0, 0, 0)), 1.0, 1e-6);

    const Vector3 eye(0, 0, 10), hit(0, 0, 0);
    Vector3 shortMove(0, 0, 5);  // stays 5 away; margin 2 x 0.5 + 1 = 2
    EXPECT_FALSE(stopBeforeSurface(eye, shortMove, hit, a, b, c, 0.5, 1.0));
    expectNear(shortMove, {0, 0, 5}, 0);
    Vector3 through(0, 0, -3);
    EXPECT_TRUE(stopBeforeSurface(eye, through, hit, a, b, c, 0.5, 1.0));
    expectNear(through, {0, 0, 2}, 1e-12);
    Vector3 still = eye;  // no move but already inside the margin: stays put on the line
    EXPECT_TRUE(stopBeforeSurface(eye, still, {0, 0, 9}, a, b, c, 0.5, 1.0));
    EXPECT_TRUE(still.IsFinite());
}

TEST(NavigationGrid, CornerSpacingAndKeys)
{
    struct Case { double side, spacing0; bool flag0; double spacing; bool flag; int lines; };
    const Case cases[] = {
        {37, 1, false, 5, true, 8},
        {0.9, 1, false, 0.1, false, 10},
        {5, 1, false, 1, false, 6},
        {1234, 1, false, 500, true, 3},
        {1234, 5, true, 500, true, 3},
    };
    for (const Case& c : cases) {
        double spacing = c.spacing0;
        bool flag = c.flag0;
        EXPECT_EQ(updateCornerGridSpacing(c.side, spacing, flag), c.lines) << c.side;
        EXPECT_NEAR(spacing, c.spacing, 1e-12 * c.spacing);
        EXPECT_EQ(flag, c.flag);
    }
    for (double bad : {0.0, -3.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        double spacing = 1;
        bool flag = false;
        EXPECT_EQ(updateCornerGridSpacing(bad, spacing, flag), 1);
        EXPECT_EQ(spacing, 1.0);
    }
    double spacing = 1;
    bool flag = false;
    EXPECT_GT(updateCornerGridSpacing(1e300, spacing, flag), 1);  // ends
    spacing = 1;
    EXPECT_GE(updateCornerGridSpacing(1e-300, spacing, flag), 1);

    struct Key { int count, key, height, result; };
    for (const Key& k : {Key{5, '+', 400, 7}, Key{101, '+', 400, 101}, Key{5, '-', 400, 3}, Key{3, '-', 400, 3},
                         Key{4, '+', 400, 7}, Key{5, '=', 400, 7}, Key{7, '_', 400, 5}, Key{5, 'x', 400, 5}}) {
        EXPECT_EQ(centredGridLineCount(k.count, k.key, k.height), k.result) << k.count << " " << char(k.key);
    }
}
