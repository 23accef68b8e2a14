// Viewports with recording camera, render-setting and selection fakes: the scene each one
// shows, the order of set-up and tear-down, resizes and their handlers, the pixel ratio, scene
// switches keeping the camera registered once, and the controller's list.
#include <gtest/gtest.h>

#include "graphics/system/TGSController.h"
#include "tests/graphics/system/QuietCamera.h"

#include <cmath>
#include <string>
#include <vector>

using namespace Zenthor::Graphics;

namespace {

std::vector<std::string> gLog;

struct FakeCamera : tgs_test::QuietCamera {
    struct Reactor : ZvmSceneReactor {
        int synced = 0;
        void DataChangesSynced() override { ++synced; }
    } reactor;
    CameraStateChangedHandler* handler = nullptr;
    ZvmSceneReactor* sceneReactor() override { return &reactor; }
    void addCameraStateChangedHander(CameraStateChangedHandler* h) override { handler = h; gLog.push_back("camera+"); }
    void removeCameraStateChangedHander(CameraStateChangedHandler*) override { handler = nullptr; gLog.push_back("camera-"); }
    void updateAspectRatio(int w, int h) override { gLog.push_back("aspect " + std::to_string(w) + "x" + std::to_string(h)); }
    void PerformOperations() override { gLog.push_back("navigate"); }
};

// The display settings a viewport never calls.
struct QuietSettings : IRenderSettingController {
    void cullMode(CullMode) override {}
    int MaxMultiSampleCount() const override { return 1; }
    int MaxMultiSampleQuality(int) const override { return 0; }
    void backgroundColor(const Zenthor::Objects::Color3&, const Zenthor::Objects::Color3&,
                         const Zenthor::Objects::Color3&) override {}
    void backgroundColor(const Zenthor::Objects::Color3&) override {}
    void setBackgroundColor(const Zenthor::Objects::Color3&, const Zenthor::Objects::Color3&,
                            const Zenthor::Objects::Color3&) override {}
    void setBackgroundColor(const Zenthor::Objects::Color3&) override {}
    void lightColor(const Zenthor::Objects::Color3&) override {}
    void enableOccludedView(bool) override {}
    void increaseOcclusionViewDepth(float) override {}
    void resetOcclusionViewDepth() override {}
    void enableMultiThreadRendering(bool) override {}
    void enableAmbientOcclusion(bool) override {}
    void enableClippingBorderHighlight(bool) override {}
    bool enableClippingBorderHighlight() const override { return false; }
    void enableGroundShadow(bool) override {}
    void updateGroundShadow() override {}
    void groundShadowColor(const Zenthor::Objects::Color4&) override {}
    void groundPlaneColor(const Zenthor::Objects::Color4&) override {}
    void setDefaultSolidMaterial(const Zenthor::Objects::RawMaterial&) override {}
    void displayHUD(bool, bool) override {}
    bool displayHUD() const override { return false; }
    void displaySpatialTreeStructure(bool) override {}
    bool displaySpatialTreeStructure() const override { return false; }
    void screenToWorld(const Zenthor::Objects::Vector2<float>&, Zenthor::Objects::Ray3<float>&) override {}
    void worldToScreen(const Zenthor::Objects::Vector3<float>&, Zenthor::Objects::Vector2<float>&) override {}
    void showPivotBall(bool) override {}
    void setPivotBallColors(const Zenthor::Objects::Color4&, const Zenthor::Objects::Color4&) override {}
    void injectStringInHUD(const std::wstring&) override {}
    void enableTempOptimization(bool) override {}
    void Register(ZvmReactor*) override {}
    void Unregister(ZvmReactor*) override {}
};

struct FakeRender : QuietSettings {
    KVX::Objects::Threads::SpinMutex flag;
    bool init() override { gLog.push_back("init"); return true; }
    void terminate() override { gLog.push_back("terminate"); }
    void render() override { gLog.push_back(flag.IsLocked() ? "render while drawing" : "render"); }
    void updateTargets() override { gLog.push_back(flag.IsLocked() ? "targets" : "targets unguarded"); }
    void resetRenderer() override { gLog.push_back("reset"); }
    void onCameraChanged() override { gLog.push_back("camera changed"); }
    KVX::Objects::Threads::SpinMutex& drawingFlag() override { return flag; }
};

struct FakeSelection : ISelectionManager {
    void Clear() override { gLog.push_back("clear selection"); }
};

struct Sizes : ViewportChangedHandler {
    std::vector<std::pair<int, int>> seen;
    void ViewportChanged(int w, int h) override { seen.emplace_back(w, h); }
};

struct ViewportFixture : ::testing::Test {
    TGSController tgs;
    void SetUp() override
    {
        gLog.clear();
        Viewport::SetCameraControllerFactory([](IViewport*) { return new FakeCamera; });
        Viewport::SetRenderSettingControllerFactory([](IViewport*, TGSController*) { return new FakeRender; });
        Viewport::SetSelectionManagerFactory([](IRenderSettingController*, TGSController*) { return new FakeSelection; });
        tgs.configController()->VirtualDevice(L"Null");
        tgs.Initialize();
    }
    void TearDown() override
    {
        tgs.Terminate();
        Viewport::SetCameraControllerFactory(nullptr);
        Viewport::SetRenderSettingControllerFactory(nullptr);
        Viewport::SetSelectionManagerFactory(nullptr);
    }
};

} // namespace

TEST_F(ViewportFixture, ScenesAndTheOrderOfSetUpAndTearDown)
{
    IViewportController* vc = tgs.viewportController();
    ASSERT_NE(vc, nullptr);
    IViewport* main = vc->newViewport(800, 600, &gLog, true);
    EXPECT_EQ(main->getScene(), tgs.mainScene());
    EXPECT_EQ(gLog, (std::vector<std::string>{"init", "camera+"}));
    IViewport* own = vc->newViewport(800, 600, nullptr, false);
    ASSERT_NE(own->getScene(), nullptr);
    EXPECT_NE(own->getScene(), tgs.mainScene());

    gLog.clear();
    main->render();
    EXPECT_EQ(gLog, (std::vector<std::string>{"navigate", "render"}));
    static_cast<Viewport*>(main)->CameraStateChanged({}, {}, {});
    EXPECT_EQ(gLog.back(), "camera changed");

    gLog.clear();
    vc->deleteViewport(main);
    EXPECT_EQ(gLog, (std::vector<std::string>{"camera-", "clear selection", "terminate"}));
    EXPECT_TRUE(vc->deleteViewport(main)); // no longer held: nothing, still true
}

TEST_F(ViewportFixture, ResizesRunUnderTheDrawingFlagAndTellEveryHandler)
{
    auto* v = static_cast<Viewport*>(tgs.viewportController()->newViewport(800, 600, nullptr, true));
    Sizes sizes;
    v->addViewportChangedHandler(&sizes);
    v->addViewportChangedHandler(&sizes);
    gLog.clear();
    v->resize(0, 600);
    v->resize(640, -1);
    EXPECT_TRUE(gLog.empty());
    EXPECT_TRUE(sizes.seen.empty());
    v->resize(1024, 768);
    EXPECT_EQ(gLog, (std::vector<std::string>{"targets", "aspect 1024x768"}));
    EXPECT_EQ(sizes.seen.size(), 2u); // registered twice, told twice
    EXPECT_EQ(v->width(), 1024);
    v->removeViewportChangedHandler(&sizes);
    v->resize(10, 10);
    EXPECT_EQ(sizes.seen.size(), 2u);
    gLog.clear();
    v->setWinID(&sizes);
    EXPECT_TRUE(gLog.empty());
    v->setWinID(nullptr);
    EXPECT_EQ(gLog, (std::vector<std::string>{"reset"}));
}

// A display scale: new targets of the frame's pixels under the drawing flag, the view's pixels
// and the camera as they were; a ratio that is no number above zero counts as 1.
TEST_F(ViewportFixture, PixelRatioRebuildsTheTargetsOnlyAndScalesTheFrameSize)
{
    IViewport* v = tgs.viewportController()->newViewport(801, 601, nullptr, true);
    gLog.clear();
    v->setPixelRatio(1.5);
    EXPECT_EQ(gLog, (std::vector<std::string>{"targets"}));
    EXPECT_EQ(v->width(), 801);
    EXPECT_EQ(v->pixelWidth(), 1202);
    EXPECT_EQ(v->pixelHeight(), 902);
    gLog.clear();
    v->setPixelRatio(1.5);
    EXPECT_TRUE(gLog.empty()) << "the same ratio again rebuilds the targets";
    struct Case {
        double ratio;
        double kept;
    } const cases[] = {{0.0, 1.0}, {-2.0, 1.0}, {std::nan(""), 1.0}, {HUGE_VAL, 1.0}, {2.0, 2.0}};
    for (const Case& c : cases) {
        v->setPixelRatio(c.ratio);
        EXPECT_EQ(v->pixelRatio(), c.kept) << c.ratio;
        EXPECT_EQ(v->pixelWidth(), int(801 * c.kept)) << c.ratio;
    }
    EXPECT_EQ(IViewport::ScaledSize(0, 2.0), 0);
    EXPECT_EQ(IViewport::ScaledSize(1, 0.25), 1) << "a view of some pixels draws at least one";
}

TEST_F(ViewportFixture, SwitchingScenesKeepsTheCameraInExactlyOne)
{
    IViewport* v = tgs.viewportController()->newViewport(800, 600, nullptr, true);
    auto* camera = static_cast<FakeCamera*>(v->cameraController());
    v->useMainScene(true); // unchanged
    v->useMainScene(false);
    ZvmScene* own = v->getScene();
    EXPECT_NE(own, tgs.mainScene());
    v->useMainScene(true);
    EXPECT_EQ(v->getScene(), tgs.mainScene());
    camera->reactor.synced = 0;
    tgs.mainScene()->syncChanges();
    EXPECT_EQ(camera->reactor.synced, 1);
    EXPECT_NO_THROW(static_cast<Viewport*>(v)->getBoundingBox());
}

TEST_F(ViewportFixture, DeletingTheMiddleViewportKeepsTheOthersInOrder)
{
    auto* vc = static_cast<ViewportController*>(tgs.viewportController());
    IViewport* a = vc->newViewport(1, 1, nullptr, true);
    IViewport* b = vc->newViewport(1, 1, nullptr, true);
    IViewport* c = vc->newViewport(1, 1, nullptr, true);
    vc->deleteViewport(b);
    ASSERT_EQ(vc->viewports().size(), 2u);
    EXPECT_EQ(vc->viewports()[0], a);
    EXPECT_EQ(vc->viewports()[1], c);
}

TEST(Viewport, WithoutFactoriesTheMembersStayNull)
{
    Viewport::SetCameraControllerFactory(nullptr);
    Viewport::SetRenderSettingControllerFactory(nullptr); // the rendering side installs one at load
    Viewport::SetSelectionManagerFactory(nullptr);
    TGSController tgs;
    tgs.configController()->VirtualDevice(L"Null");
    tgs.Initialize();
    IViewport* v = tgs.viewportController()->newViewport(100, 100, nullptr, false);
    EXPECT_EQ(v->cameraController(), nullptr);
    EXPECT_EQ(v->renderSettingController(), nullptr);
    EXPECT_EQ(v->selectionManager(), nullptr);
    v->render();
    v->resize(50, 50);
    v->useMainScene(true);
    EXPECT_EQ(v->height(), 50);
    tgs.Terminate();
}
