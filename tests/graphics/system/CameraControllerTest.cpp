// The camera controller of a viewport on the null device: frustum completion and the
// orthographic shape, near and far from the scene box, comparisons, scene up and front,
// observers and host updates, and refusals of unusable cameras and sizes.
#include <gtest/gtest.h>

#include "graphics/system/CameraController.h"
#include "graphics/system/RenderSettingController.h"
#include "graphics/system/TGSController.h"
#include "platform/kvx/RenderCamera.h"

#include <cmath>

using namespace Zenthor::Graphics;
using Zenthor::Objects::Vector3;

namespace {

struct Counter : CameraStateChangedHandler {
    int calls = 0;
    void CameraStateChanged(Vector3<float>, Vector3<float>, Vector3<float>) override { ++calls; }
};

struct CameraControllerTest : ::testing::Test {
    TGSController tgs;
    IViewport* viewport = nullptr;
    CameraController* cam = nullptr;

    void open(int w, int h)
    {
        RenderSettingController::Install();
        CameraController::Install();
        tgs.configController()->VirtualDevice(L"Null");
        tgs.Initialize();
        viewport = tgs.viewportController()->newViewport(w, h, nullptr, false);
        cam = dynamic_cast<CameraController*>(viewport->cameraController());
        ASSERT_NE(cam, nullptr);
        ASSERT_NE(cam->renderCamera(), nullptr);
        cam->updateAspectRatio(w, h);
    }
    void TearDown() override { tgs.Terminate(); }

    static Dravik::CameraParameters looking(double distance, double halfAngle)
    {
        Dravik::CameraParameters c;
        c.eye = Dravik::Vector3(0, 0, distance);
        c.up = Dravik::Vector3(0, 1, 0);
        c.fovBottom = c.fovTop = halfAngle;
        return c;
    }
};

const double kDeg = Dravik::Math::DEG_TO_RAD;

TEST_F(CameraControllerTest, OrthographicSizeFollowsTheViewportShape)
{
    struct Case { int w, h; };
    for (const Case& c : {Case{400, 300}, Case{300, 400}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        open(c.w, c.h);
        Dravik::CameraParameters p = looking(10.0, 20.0);
        ASSERT_TRUE(cam->ApplyCameraParameters(p));
        const auto& r = cam->GetCameraParameters();
        const double aspect = double(c.w) / c.h;
        const double h = std::atan(aspect * std::tan(20.0 * kDeg)) / kDeg;
        EXPECT_NEAR(r.fovLeft, h, 1e-4);
        EXPECT_NEAR(r.fovRight, h, 1e-4);
        EXPECT_NEAR(r.orthoWidth / r.orthoHeight, aspect, 1e-5);
        if (c.w > c.h)
            EXPECT_NEAR(r.orthoHeight, 20.0 * std::tan(20.0 * kDeg), 1e-5);
        else
            EXPECT_NEAR(r.orthoWidth, 20.0 * std::tan(h * kDeg), 1e-4);
        tgs.Terminate();
    }
}

TEST_F(CameraControllerTest, EyeOnTargetKeepsVerticalAngleAndZeroOrthoSize)
{
    open(400, 300);
    Dravik::CameraParameters q = looking(0.0, 15.0);
    cam->correctCamera(q);
    EXPECT_DOUBLE_EQ(q.fovTop, 15.0);
    EXPECT_NEAR(q.fovLeft, std::atan(4.0 / 3.0 * std::tan(15.0 * kDeg)) / kDeg, 1e-5);
    EXPECT_DOUBLE_EQ(q.orthoWidth, 0.0);
    EXPECT_DOUBLE_EQ(q.orthoHeight, 0.0);
}

TEST_F(CameraControllerTest, EmptySceneBecomesTheUnitCubeAndFixesNearFar)
{
    open(400, 300);
    Dravik::CameraParameters p = looking(10.0, 20.0);
    ASSERT_TRUE(cam->ApplyCameraParameters(p));
    cam->RecalculateGlobalBounds();
    const auto& b = cam->lastSceneBounds();
    EXPECT_EQ(b.minX, -1.0);
    EXPECT_EQ(b.maxZ, 1.0);
    const auto& app = cam->GetApplicationParameters();
    EXPECT_DOUBLE_EQ(app.sceneBox.extents.x, 2.0);
    EXPECT_NEAR(app.sceneRadius, std::sqrt(3.0), 1e-9);
    // The cube spans depths 9..11 in front of the eye.
    EXPECT_NEAR(cam->farClip(), 11.0f, 1e-4);
    EXPECT_NEAR(cam->nearClip(), 8.999f, 1e-4);

    // Unchanged bounds push nothing again.
    int updates = 0;
    CameraController::Callbacks cb;
    cb.requestApplicationUpdate = [](void* u) { ++*static_cast<int*>(u); };
    cb.userData = &updates;
    cam->registerCallbacks(cb);
    cam->RequestApplicationUpdate();
    EXPECT_EQ(updates, 1);
    EXPECT_FALSE(cam->updatePending());
    cam->RecalculateGlobalBounds();
    EXPECT_FALSE(cam->updatePending());
}

TEST_F(CameraControllerTest, CamerasEqualByTheSquaredEyeDistance)
{
    open(400, 300);
    struct Case { double shift; bool equal; };
    for (const Case& c : {Case{1e-7, false}, Case{1e-9, true}}) {
        Dravik::CameraParameters a = looking(10.0, 20.0), b = a;
        b.eye.x += c.shift;
        EXPECT_EQ(cam->CheckCamerasEqual(a, b), c.equal) << c.shift;
    }
}

TEST_F(CameraControllerTest, SceneFrontIsMadePerpendicularToUp)
{
    open(400, 300);
    Vector3<float> up(0.0f, 0.0f, 0.1f), alongUp(0.0f, 0.0f, 2.0f), diagonal(1.0f, 1.0f, 0.0f);
    cam->setSceneUp(up);
    const auto before = cam->sceneFront();
    cam->setSceneFront(alongUp);
    EXPECT_EQ(cam->sceneFront().x, before.x);
    EXPECT_EQ(cam->sceneFront().y, before.y);
    EXPECT_EQ(cam->sceneFront().z, before.z);
    cam->setSceneFront(diagonal);
    EXPECT_NEAR(cam->sceneFront().x, 0.70711, 1e-4);
    EXPECT_NEAR(cam->sceneFront().y, 0.70711, 1e-4);
    EXPECT_NEAR(cam->sceneFront().z, 0.0, 1e-6);
}

TEST_F(CameraControllerTest, ObserversAndHostUpdates)
{
    open(400, 300);
    Counter h;
    cam->addCameraStateChangedHander(&h);
    cam->addCameraStateChangedHander(&h);
    cam->addCameraStateChangedHander(nullptr);
    Dravik::CameraParameters p = looking(10.0, 20.0);
    cam->ApplyCameraParameters(p);
    EXPECT_EQ(h.calls, 2);

    // No host callback: nothing notified, the update stays pending.
    cam->RequestApplicationUpdate();
    EXPECT_EQ(h.calls, 2);
    EXPECT_TRUE(cam->updatePending());

    cam->removeCameraStateChangedHander(&h);
    cam->ApplyCameraParameters(p);
    EXPECT_EQ(h.calls, 2);
}

TEST_F(CameraControllerTest, UnusableInputLeavesTheCamera)
{
    open(400, 300);
    Dravik::CameraParameters p = looking(10.0, 20.0);
    ASSERT_TRUE(cam->ApplyCameraParameters(p));
    Dravik::CameraParameters bad = p;
    bad.eye.x = std::nan("");
    EXPECT_FALSE(cam->ApplyCameraParameters(bad));
    EXPECT_EQ(cam->GetCameraParameters().eye.x, 0.0);

    cam->updateAspectRatio(0, 300);
    EXPECT_FLOAT_EQ(cam->aspectRatio(), 4.0f / 3.0f);
    cam->updateAspectRatio(200, 0);
    EXPECT_FLOAT_EQ(cam->aspectRatio(), 4.0f / 3.0f);
    EXPECT_TRUE(cam->GetCameraParameters().IsFinite());
}

TEST_F(CameraControllerTest, OrthographicSwitchKeepsTheFraming)
{
    open(400, 300);
    Dravik::CameraParameters p = looking(10.0, 20.0);
    cam->ApplyCameraParameters(p);
    const double w = cam->orthoWidth(), h = cam->orthoHeight();
    cam->setPerspectiveProjection(false);
    EXPECT_FALSE(cam->isPerspectiveProjection());
    EXPECT_FALSE(cam->renderCamera()->IsPerspective());
    EXPECT_DOUBLE_EQ(cam->orthoWidth(), w);
    EXPECT_DOUBLE_EQ(cam->orthoHeight(), h);
    cam->setPerspectiveProjection(true);
    EXPECT_TRUE(cam->renderCamera()->IsPerspective());
}

} // namespace
