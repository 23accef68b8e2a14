// The render-setting controller of a viewport on the recording null device: what init builds,
// display modes and what they restore, frames and their guard, the HUD text, the ground
// shadow, the temporary optimisation and the pivot-ball nodes.
#include <gtest/gtest.h>

#include "graphics/system/RenderSettingController.h"
#include "graphics/system/TGSController.h"
#include "graphics/system/Utils/DeviceQueries.h"
#include "graphics/system/Utils/RenderScripts.h"
#include "graphics/system/ZvmDrawContext.h"
#include "graphics/system/ZvmMaterial.h"
#include "platform/kvx/devices/NullDevice.h"
#include "platform/kvx/graphics/ChangePacket.h"
#include "platform/kvx/graphics/GeometryNode.h"
#include "platform/kvx/graphics/TextNode.h"
#include "tests/platform/kvx/devices/CubeFixture.h"

#include <cstdint>
#include <functional>
#include <sstream>
#include <thread>

using namespace Zenthor::Graphics;
using namespace KVX::Devices;
using KVX::Objects::AutoPtr;
using Zenthor::Objects::Color3;
using Zenthor::Objects::Color4;

namespace {

struct ModeLog : RenderSettingControllerReactor {
    std::vector<std::pair<int, int>> changes;
    void DisplayModeChanged(IRenderSettingController::DisplayMode from, IRenderSettingController::DisplayMode to) override
    {
        changes.emplace_back(int(from), int(to));
    }
};

struct RenderSettingsTest : ::testing::Test {
    TGSController tgs;
    IViewport* viewport = nullptr;
    RenderSettingController* rsc = nullptr;

    void SetUp() override
    {
        RenderSettingController::Install();
        tgs.configController()->VirtualDevice(L"Null");
        tgs.Initialize();
        viewport = tgs.viewportController()->newViewport(200, 100, nullptr, true);
        rsc = dynamic_cast<RenderSettingController*>(viewport->renderSettingController());
        ASSERT_NE(rsc, nullptr);
    }
    void TearDown() override
    {
        RenderSettingController::SetSceneRayQuery(nullptr);
        tgs.Terminate();
    }

    NullDevice* device() const { return static_cast<NullDevice*>(tgs.virtualDevice()); }
    ZvmScene* scene() const { return viewport->getScene(); }
    ZvmRetainedRenderer* main() const { return static_cast<ZvmRetainedRenderer*>(rsc->renderers()[0].get()); }
    bool wireframeParameter() const { return Utils::getBooleanParameter(main()->mainScript(), "wireframe"); }
    Vec4 lightDiffuse() const { return rsc->lightScheme()->Lights().front()->color; }

    // A unit cube in the model layer, so that the ground plane has something under it.
    AutoPtr<KVX::Graphics::GeometryNode> addCube()
    {
        AutoPtr<KVX::Graphics::GeometryNode> node(new KVX::Graphics::GeometryNode);
        AutoPtr<SimpleMesh> cube(TestSupport::makeCube());
        node->RenderGeometry(cube.get());
        ZvmMaterial grey;
        node->EffectInst(grey.effectInstance());
        scene()->addSceneItem(node.get(), Models);
        scene()->syncChanges();
        return node;
    }
    size_t framesBegun() const
    {
        size_t n = 0;
        for (const DeviceRecord& r : device()->RecordsOf(DeviceRecord::Frame))
            n += r.name == "begin";
        return n;
    }
};

std::vector<std::wstring> lines(const std::wstring& text)
{
    std::vector<std::wstring> out;
    std::wistringstream in(text);
    std::wstring line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

} // namespace

TEST_F(RenderSettingsTest, InitBuildsCameraLightTargetsAndOneRendererPerLayer)
{
    const auto& renderers = rsc->renderers();
    ASSERT_EQ(renderers.size(), 5u);
    const RendererType types[5] = {RT_Main, RT_Widgets, RT_Ground, RT_Widgets, RT_Glow};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(renderers[i]->Type(), types[i]) << i;
        EXPECT_TRUE(static_cast<ZvmRetainedRenderer*>(renderers[i].get())->initialized()) << i;
    }
    const KVX::vec3<float> eye = rsc->camera()->EyePosition();
    EXPECT_NEAR(eye.z, 500.0f, 1e-3);
    EXPECT_TRUE(rsc->camera()->IsPerspective());
    ASSERT_EQ(rsc->lightScheme()->Lights().size(), 1u);
    const LightInstance* light = rsc->lightScheme()->Lights().front().get();
    EXPECT_EQ(light->Type(), LT_Directional);
    EXPECT_FLOAT_EQ(light->ambient.x, 1.0f);
    EXPECT_FLOAT_EQ(light->color.x, SceneBuilder::kHeadLightDiffuse) << "untextured surfaces are shaded";
    EXPECT_NEAR(light->direction.z, -1.0f, 1e-5) << "a head light along the view";
    ASSERT_NE(rsc->finalTarget(), nullptr);
    EXPECT_EQ(rsc->finalTarget()->Width(), 200);
    EXPECT_EQ(rsc->finalTarget()->Height(), 100);
    EXPECT_TRUE(rsc->DrawContext()->FlipBackfacingNormals());
    EXPECT_NE(rsc->defaultSolidMaterial(), nullptr);
    EXPECT_EQ(int(rsc->displayMode()), 4);
    // the pivot-ball meshes of the back-end are built on the device
    EXPECT_TRUE(rsc->CreatePivotBall());

    viewport->resize(64, 32);
    ASSERT_NE(rsc->finalTarget(), nullptr);
    EXPECT_EQ(rsc->finalTarget()->Width(), 64);
    EXPECT_TRUE(main()->initialized());
}

TEST_F(RenderSettingsTest, MultisamplesAreClampedToTheDeviceAndRebuildTheTargets)
{
    // Null device: one sample, quality 0.
    EXPECT_EQ(rsc->multisampleCount(), 1);
    EXPECT_EQ(rsc->multisampleQuality(), 0);
    Capabilities caps = device()->Caps();
    caps.maxSamples = 4;
    caps.sampleQualities = {{2, 2}, {4, 3}}; // quality at most 1 at 2 samples, 2 at 4
    device()->SetCaps(caps);
    auto created = [this] {
        size_t n = 0;
        for (const DeviceRecord& r : device()->RecordsOf(DeviceRecord::Target))
            n += r.name == "create";
        return n;
    };
    // 8 samples at quality 8 become 4 at 2, on new targets of the same size.
    const size_t before = created();
    ARenderTarget* single = rsc->finalTarget();
    rsc->multisamples(8, 8);
    EXPECT_EQ(rsc->multisampleCount(), 4);
    EXPECT_EQ(rsc->multisampleQuality(), 2);
    ASSERT_NE(rsc->finalTarget(), nullptr);
    EXPECT_NE(rsc->finalTarget(), single);
    EXPECT_EQ(rsc->finalTarget()->Width(), 200);
    EXPECT_EQ(rsc->finalTarget()->Height(), 100);
    EXPECT_EQ(created(), before + 2) << "colour and depth with 4 samples";
    EXPECT_TRUE(main()->initialized());

    const struct {
        int count, quality, wantCount, wantQuality;
    } cases[] = {{2, 9, 2, 1}, {4, 1, 4, 1}, {3, 3, 3, 0}, {1, 5, 1, 0}, {-2, -1, 1, 0}, {16, 0, 4, 0}};
    for (const auto& c : cases) {
        rsc->multisamples(c.count, c.quality);
        EXPECT_EQ(rsc->multisampleCount(), c.wantCount) << c.count << "/" << c.quality;
        EXPECT_EQ(rsc->multisampleQuality(), c.wantQuality) << c.count << "/" << c.quality;
        ASSERT_NE(rsc->finalTarget(), nullptr);
    }
}

TEST_F(RenderSettingsTest, DisplayModesSetTheContextTheMainRendererAndTheLight)
{
    ModeLog log;
    rsc->Register(&log);
    struct NotMine : ZvmReactor {
    } other;
    rsc->Register(&other); // ignored: not a display-mode reactor

    rsc->displayMode(IRenderSettingController::DisplayMode(10));
    EXPECT_FALSE(rsc->DrawContext()->TexturesShown());
    EXPECT_TRUE(rsc->DrawContext()->WireframeOverlay());
    EXPECT_FALSE(rsc->DrawContext()->XRay());
    EXPECT_FALSE(wireframeParameter());
    EXPECT_FLOAT_EQ(lightDiffuse().x, SceneBuilder::kHeadLightDiffuse) << "lit as the textured view";
    rsc->displayMode(IRenderSettingController::DisplayMode(10));
    EXPECT_EQ(log.changes, (std::vector<std::pair<int, int>>{{4, 10}}));

    rsc->displayMode(IRenderSettingController::DisplayMode(17)); // the wireframe bit wins
    EXPECT_TRUE(wireframeParameter());
    EXPECT_FALSE(rsc->DrawContext()->XRay());
    EXPECT_FALSE(rsc->DrawContext()->WireframeOverlay());

    rsc->displayMode(IRenderSettingController::DisplayMode(12));
    EXPECT_TRUE(rsc->DrawContext()->TexturesShown());
    EXPECT_TRUE(rsc->DrawContext()->WireframeOverlay());
    EXPECT_FLOAT_EQ(lightDiffuse().x, SceneBuilder::kHeadLightDiffuse);
    rsc->Unregister(&log);
    rsc->displayMode(IRenderSettingController::DisplayMode(4));
    EXPECT_EQ(log.changes.size(), 3u);
}

TEST_F(RenderSettingsTest, XRayPutsGroundShadowAsideAndTheNextModeRestoresItWithTheGradient)
{
    AutoPtr<KVX::Graphics::GeometryNode> cube = addCube();
    rsc->setBackgroundColor(Color3(0.1f, 0.2f, 0.3f), Color3(0.4f, 0.5f, 0.6f), Color3(0.7f, 0.8f, 0.9f));
    rsc->enableGroundShadow(true);
    ASSERT_TRUE(rsc->isGroundShadowEnabled());
    ASSERT_NE(rsc->groundPlaneNode(), nullptr);
    ASSERT_NE(rsc->groundShadowNode(), nullptr);

    rsc->displayMode(IRenderSettingController::XRay);
    EXPECT_TRUE(rsc->DrawContext()->XRay());
    EXPECT_FALSE(rsc->isGroundShadowEnabled());
    EXPECT_EQ(rsc->groundPlaneNode(), nullptr);
    // the gradient of the X-ray look is the script's own; overwrite the main one meanwhile
    rsc->backgroundColor(Color3(1, 0, 0));
    rsc->updateGroundShadow(); // nothing while X-ray is on
    EXPECT_EQ(rsc->groundPlaneNode(), nullptr);

    rsc->displayMode(IRenderSettingController::Solid);
    EXPECT_TRUE(rsc->isGroundShadowEnabled());
    EXPECT_NE(rsc->groundPlaneNode(), nullptr);
    const KVX::vec3<float> top = Utils::getFloat3Parameter(main()->mainScript(), "ColorTop");
    EXPECT_FLOAT_EQ(top.x, 0.1f);
    EXPECT_FLOAT_EQ(top.z, 0.3f);

    // occlusion view saves and restores the shadow too
    rsc->enableOccludedView(true);
    EXPECT_TRUE(rsc->DrawContext()->OcclusionView());
    EXPECT_FALSE(rsc->isGroundShadowEnabled());
    rsc->enableOccludedView(false);
    EXPECT_TRUE(rsc->isGroundShadowEnabled());
    rsc->enableGroundShadow(false);
    EXPECT_EQ(rsc->groundPlaneNode(), nullptr);
    EXPECT_EQ(rsc->groundShadowNode(), nullptr);
}

TEST_F(RenderSettingsTest, AmbientOcclusionStaysOffAndTheDragOptimisationComesOnce)
{
    rsc->enableAmbientOcclusion(true);
    EXPECT_FALSE(rsc->isAmbientOcclusionEnabled());
    const int before = RenderSettingController::TempOptimization::CurObjectCount();
    rsc->enableTempOptimization(true);
    rsc->enableTempOptimization(true);
    EXPECT_EQ(RenderSettingController::TempOptimization::CurObjectCount(), before + 1);
    rsc->enableTempOptimization(false);
    EXPECT_EQ(RenderSettingController::TempOptimization::CurObjectCount(), before);
    rsc->displayMode(IRenderSettingController::XRay);
    rsc->enableTempOptimization(true); // nothing while X-ray is on
    EXPECT_EQ(RenderSettingController::TempOptimization::CurObjectCount(), before);

    rsc->enableClippingBorderHighlight(true);
    EXPECT_TRUE(rsc->enableClippingBorderHighlight());
    rsc->enableClippingBorderHighlight(false);
    EXPECT_FALSE(rsc->enableClippingBorderHighlight());
}

TEST_F(RenderSettingsTest, FramesApplySceneChangesFirstAndDoNotNest)
{
    AutoPtr<KVX::Graphics::GeometryNode> cube = addCube();
    scene()->hideNode(cube.get(), Models);
    ASSERT_GT(scene()->getChangePacketCount(Models), 0);
    device()->ClearRecords();

    ASSERT_TRUE(rsc->drawingFlag().TryLock()); // a frame in progress
    viewport->render();
    EXPECT_EQ(framesBegun(), 0u);
    EXPECT_GT(scene()->getChangePacketCount(Models), 0);
    rsc->drawingFlag().Unlock();

    viewport->render();
    EXPECT_EQ(framesBegun(), 1u);
    EXPECT_EQ(scene()->getChangePacketCount(Models), 0);
    EXPECT_FALSE(rsc->drawingFlag().IsLocked());
}

#ifdef MW_TEST_AIDS
// A change made while a frame is drawn (a loader or a tool syncing the scene on its own thread,
// a node moved) may be missing from that frame: the next refresh draws again instead of
// showing it as the scene's picture.
TEST_F(RenderSettingsTest, AChangeMadeWhileAFrameIsDrawnIsDrawnByTheNextRefresh)
{
    AutoPtr<KVX::Graphics::GeometryNode> cube = addCube();
    AutoPtr<KVX::Graphics::GeometryNode> overlay(new KVX::Graphics::GeometryNode);
    overlay->RenderGeometry(AutoPtr<SimpleMesh>(TestSupport::makeCube()).get());
    viewport->refresh(false);
    const struct {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"hidden node, synced", [&] {
             scene()->hideNode(cube.get(), Models);
             scene()->syncChanges();
         }},
        {"node added, synced", [&] {
             scene()->addSceneItem(overlay.get(), ToolFeedback);
             scene()->syncChanges();
         }},
        {"node moved", [&] {
             KVX::mat4<float> m;
             m.m[13] = 2.0f;
             cube->WorldMatrix(AutoPtr<KVX::Objects::SharedMatrix>(new KVX::Objects::SharedMatrix(m)).get());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool changed = false;
        // Made on a thread of its own while the frame is drawn, as a loader's sync is.
        RenderSettingController::SetFrameDrawnHook([&] {
            if (!changed)
                std::thread(c.change).join();
            changed = true;
        });
        viewport->render();
        RenderSettingController::SetFrameDrawnHook(nullptr);
        ASSERT_TRUE(changed);
        const std::uint64_t drawn = rsc->drawnFrames();
        viewport->refresh(true);
        EXPECT_EQ(rsc->drawnFrames(), drawn + 1) << "the frame drawn during the change was shown again";
        viewport->refresh(true);
        EXPECT_EQ(rsc->drawnFrames(), drawn + 1) << "and the change is drawn once";
    }
}
#endif

TEST_F(RenderSettingsTest, HUDLinesFollowTheSettings)
{
    rsc->displayHUD(true, false);
    ASSERT_TRUE(rsc->displayHUD());
    ASSERT_NE(rsc->hudTextNode(), nullptr);
    // the first frame reports no frame time
    std::vector<std::wstring> hud = lines(rsc->buildHUDString());
    ASSERT_GE(hud.size(), 2u);
    EXPECT_EQ(hud[1], L"Frame rate: 0.0 FPS (over 0 frames)");
    rsc->injectStringInHUD(L"hello");
    hud = lines(rsc->buildHUDString());
    EXPECT_EQ(hud.back(), L"hello");
    EXPECT_NE(hud[1].find(L"(over 1 frames)"), std::wstring::npos) << hud[1];
    rsc->injectStringInHUD(L"");
    const size_t plain = lines(rsc->buildHUDString()).size();

    // a second show only changes the debug flag; the debug text adds the defect state
    rsc->displayHUD(true, true);
    EXPECT_TRUE(rsc->displayHUD());
    const std::vector<std::wstring> debug = lines(rsc->buildDebugHUDString());
    ASSERT_EQ(debug.size(), plain + 2);
    EXPECT_EQ(debug.back().rfind(L"Defect list is ", 0), 0u) << debug.back();

    viewport->render();
    const std::wstring shown = rsc->hudTextNode()->TextData();
    EXPECT_NE(shown.find(L"Defect list is "), std::wstring::npos);
    rsc->displayHUD(false, false);
    EXPECT_FALSE(rsc->displayHUD());
    EXPECT_NE(rsc->hudTextNode(), nullptr) << "kept while hidden";
}

TEST_F(RenderSettingsTest, PivotBallNodesArePlacedThroughTheScene)
{
    EXPECT_TRUE(rsc->GetPivotBallBoundingBox().IsEmpty());
    rsc->showPivotBall(true);
    KVX::Graphics::GeometryNode* ball = rsc->pivotBallNode(0);
    KVX::Graphics::GeometryNode* rings = rsc->pivotBallNode(1);
    ASSERT_NE(ball, nullptr);
    ASSERT_NE(rings, nullptr);
    EXPECT_EQ(ball->LocalMatrix()[0], 0.0f) << "invisible until placed";

    Dravik::ResourceIcon3D icon;
    icon.modelResource = 2;
    EXPECT_FALSE(rsc->Render(&icon));
    icon.modelResource = 0;
    icon.size = 3.0;
    icon.position = Dravik::Vector3(1, 2, 3);
    EXPECT_TRUE(rsc->Render(&icon));
    EXPECT_GT(scene()->getChangePacketCount(Widgets), 0);
    scene()->syncChanges();
    const KVX::Objects::ADevMatrix m = ball->LocalMatrix();
    EXPECT_FLOAT_EQ(m[0], 3.0f);
    EXPECT_FLOAT_EQ(m[12], 1.0f);
    EXPECT_FLOAT_EQ(m[14], 3.0f) << "z kept as it is";
    EXPECT_FALSE(rsc->GetPivotBallBoundingBox().IsEmpty());
    EXPECT_TRUE(rsc->HidePivotBall());

    // ray queries go to the selection side when it is there
    Dravik::Vector3 hit;
    EXPECT_FALSE(rsc->QueryRaySceneIntersection(Dravik::Vector3(0, 0, 5), Dravik::Vector3(0, 0, -1), hit));
    RenderSettingController::SetSceneRayQuery(
        [](IViewport*, const Zenthor::Objects::Vector3<float>& o, const Zenthor::Objects::Vector3<float>& d,
           Zenthor::Objects::Vector3<float>& h) {
            h = Zenthor::Objects::Vector3<float>(o.x + 5 * d.x, o.y + 5 * d.y, o.z + 5 * d.z);
            return true;
        });
    EXPECT_TRUE(rsc->QueryRaySceneIntersection(Dravik::Vector3(0, 0, 5), Dravik::Vector3(0, 0, -1), hit));
    EXPECT_DOUBLE_EQ(hit.z, 0.0);
    EXPECT_EQ(rsc->AcquireTexture(7), nullptr);
}

// A refresh draws a frame only after something the frame shows has changed: each change below
// is drawn by the next refresh and by that one only; with nothing changed, a refresh copies
// the last frame again when asked to and draws nothing.
TEST_F(RenderSettingsTest, ARefreshDrawsOnlyAfterAChange)
{
    AutoPtr<KVX::Graphics::GeometryNode> cube = addCube();
    AutoPtr<KVX::Graphics::GeometryNode> overlay(new KVX::Graphics::GeometryNode);
    overlay->RenderGeometry(AutoPtr<SimpleMesh>(TestSupport::makeCube()).get());
    viewport->refresh(false);
    const struct {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"camera", [&] {
             KVX::Objects::ADevMatrix view = rsc->camera()->ViewMatrix()->Matrix();
             view.m[12] += 1.0f;
             rsc->camera()->SetViewMatrix(AutoPtr<KVX::Objects::SharedMatrix>(new KVX::Objects::SharedMatrix(view)).get());
         }},
        {"size", [&] { viewport->resize(300, 120); }},
        {"display mode", [&] { rsc->displayMode(IRenderSettingController::Wireframe); }},
        {"background", [&] { rsc->setBackgroundColor(Color3(0.1f, 0.2f, 0.3f)); }},
        {"light", [&] { rsc->lightColor(Color3(0.5f, 0.5f, 0.5f)); }},
        {"occluded view", [&] { rsc->enableOccludedView(true); }},
        {"spatial tree", [&] { rsc->displaySpatialTreeStructure(true); }},
        {"pivot colours", [&] { rsc->setPivotBallColors(Color4(1, 0, 0, 1), Color4(0, 1, 0, 1)); }},
        {"hidden node (change packet)", [&] { scene()->hideNode(cube.get(), Models); }},
        {"node added", [&] { scene()->addSceneItem(overlay.get(), ToolFeedback); }},
        {"node moved", [&] {
             KVX::mat4<float> m;
             m.m[13] = 2.0f;
             cube->WorldMatrix(AutoPtr<KVX::Objects::SharedMatrix>(new KVX::Objects::SharedMatrix(m)).get());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t drawn = rsc->drawnFrames(), presented = rsc->presentedFrames();
        viewport->refresh(false);
        EXPECT_EQ(rsc->drawnFrames(), drawn) << "nothing changed since the last frame";
        viewport->refresh(true);
        EXPECT_EQ(rsc->drawnFrames(), drawn);
        EXPECT_EQ(rsc->presentedFrames(), presented + 1) << "the last frame shown again";
        c.change();
        viewport->refresh(false);
        EXPECT_EQ(rsc->drawnFrames(), drawn + 1) << "the change is drawn";
        viewport->refresh(false);
        EXPECT_EQ(rsc->drawnFrames(), drawn + 1) << "and drawn once";
    }
    // The HUD's frame rate changes with every frame: each refresh draws.
    rsc->displayHUD(true, false);
    const std::uint64_t drawn = rsc->drawnFrames();
    viewport->refresh(false);
    viewport->refresh(false);
    EXPECT_EQ(rsc->drawnFrames(), drawn + 2);
    // render() always draws.
    rsc->displayHUD(false, false);
    viewport->refresh(false);
    const std::uint64_t before = rsc->drawnFrames();
    viewport->render();
    EXPECT_EQ(rsc->drawnFrames(), before + 1);
}
