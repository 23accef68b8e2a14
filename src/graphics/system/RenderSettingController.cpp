#include "graphics/system/RenderSettingController.h"

#include "graphics/system/CameraController.h"

#include "graphics/objects/ZvmEffectsUtil.h"
#include "graphics/system/TGSController.h"
#include "graphics/system/Utils/DeviceQueries.h"
#include "graphics/system/Utils/TextNodes.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/ZvmBasicMaterialEffect.h"
#include "graphics/system/ZvmDrawContext.h"
#include "graphics/system/ZvmMaterial.h"
#include "graphics/system/ZvmScene.h"
#include "graphics/system/ZvmSubRenderNode.h"
#include "objects/Util.h"
#include "platform/kvx/devices/Buffers.h"
#include "platform/kvx/devices/DrawManager.h"
#include "platform/kvx/graphics/Billboard.h"
#include "platform/kvx/graphics/ChangePacket.h"
#include "platform/kvx/graphics/FrameRateMonitor.h"
#include "platform/kvx/graphics/GeometryNode.h"
#include "platform/kvx/graphics/ObjectManager.h"
#include "platform/kvx/graphics/PrimitiveNode.h"
#include "platform/kvx/graphics/TextNode.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iterator>
#include <limits>
#include <list>
#include <mutex>
#include <sstream>

namespace Zenthor {
namespace Graphics {

using namespace KVX::Devices;
using KVX::Objects::ADevMatrix;
using KVX::Objects::AutoPtr;
using KVX::Objects::SharedMatrix;

namespace {

SceneRayQuery& rayQuery()
{
    static SceneRayQuery* q = new SceneRayQuery;
    return *q;
}

// Every viewport gets its render-setting controller from the start.
const bool gInstalled = (RenderSettingController::Install(), true);

bool has(int mode, int bit) { return (mode & bit) != 0; }

// The viewing direction of a camera in world space (+z of view space).
Vec3 viewDirection(const ARenderCamera* camera)
{
    const ADevMatrix inverse = camera->ViewMatrix()->Inverse();
    return Vec3(inverse.m[8], inverse.m[9], inverse.m[10]);
}

KVX::vec4<float> toVec4(const Objects::Color4& c) { return KVX::vec4<float>(c.r, c.g, c.b, c.a); }

} // namespace

// ---- temporary optimisation ---------------------------------------------------------

RenderSettingController::TempOptimization::TempOptimization(RenderSettingController* owner) : mOwner(owner)
{
    init();
}

RenderSettingController::TempOptimization::~TempOptimization() { restore(); }

void RenderSettingController::TempOptimization::init()
{
    mSavedAmbientOcclusion = mOwner->isAmbientOcclusionEnabled();
    mOwner->enableAmbientOcclusion(false);
}

void RenderSettingController::TempOptimization::restore() { mOwner->enableAmbientOcclusion(mSavedAmbientOcclusion); }

// ---- construction -------------------------------------------------------------------

void RenderSettingController::SetSceneRayQuery(SceneRayQuery query) { rayQuery() = std::move(query); }

void RenderSettingController::Install()
{
    Viewport::SetRenderSettingControllerFactory([](IViewport* viewport, TGSController* controller) {
        return new RenderSettingController(static_cast<Viewport*>(viewport), controller);
    });
}

RendererType RenderSettingController::ToRendererType(SceneItemType type)
{
    switch (type) {
    case Models:
        return RT_Main;
    case Ground:
        return RT_Ground;
    case GlowWidgets:
        return RT_Glow;
    default:
        return RT_Widgets;
    }
}

RenderSettingController::RenderSettingController(Viewport* viewport, TGSController* controller)
    : Dravik::KVXRenderer(controller ? controller->virtualDevice() : nullptr, true), mController(controller),
      mWidth(viewport ? viewport->width() : 0), mHeight(viewport ? viewport->height() : 0), mViewport(viewport)
{
    mFrameRate = new KVX::Graphics::FrameRateMonitor;
    mDisplayMode = Textured;
    Create();
}

RenderSettingController::~RenderSettingController()
{
    removeGroundNodes();
    Destroy();
    terminate();
}

ZvmScene* RenderSettingController::zvmScene() const { return mViewport ? mViewport->getScene() : nullptr; }

IRenderer* RenderSettingController::mainRenderer() const
{
    return !mRenderers.empty() && mRenderers[0] && mRenderers[0]->Type() == RT_Main ? mRenderers[0].get() : nullptr;
}

// ---- set-up -------------------------------------------------------------------------

bool RenderSettingController::init()
{
    if (!device)
        return false;
    mMultisampleCount = std::min(MaxMultiSampleCount(), 4);
    mMultisampleQuality = std::min(MaxMultiSampleQuality(mMultisampleCount), 2);
    newCamera();
    newLights();
    if (!newRenderer())
        return false;
    mDefaultMaterial.reset(new ZvmMaterial(Objects::Color4(0.8f, 0.8f, 0.8f, 1.0f)));
    return true;
}

void RenderSettingController::newCamera()
{
    const float ratio = mWidth > 0 ? float(mHeight) / float(mWidth) : 1.0f;
    AutoPtr<ARenderCamera> camera(new ARenderCamera);
    camera->LookAt(KVX::vec3<float>(0, 0, 500), KVX::vec3<float>(0, 0, -500), KVX::vec3<float>(0, 1, 0));
    camera->Perspective(0.7853982f, ratio, 0.01f, 1000.0f);
    camera->SetClipRange(0.01f, 1000.0f);
    camera->SetTargetDistance(500.0f);
    mCamera = camera;
    SetSceneCamera(mCamera.get());
}

void RenderSettingController::newLights()
{
    mScheme = new GraphicScheme;
    AutoPtr<LightInstance> light(new LightInstance(LT_Directional));
    // Every display mode is lit alike (see SceneBuilder::CreateDefaultDirectionalLight).
    const float d = SceneBuilder::kHeadLightDiffuse;
    light->ambient = Vec4(1, 1, 1, 1);
    light->color = Vec4(d, d, d, 1);
    light->direction = mCamera ? viewDirection(mCamera.get()) : Vec3(1, 0, 0);
    mScheme->AddLight(light);
}

bool RenderSettingController::newTargets()
{
    // The view's pixels, mouse positions and the camera stay in the viewport's units; the
    // targets hold the pixels the window shows.
    const double ratio = pixelRatio();
    const int width = IViewport::ScaledSize(mWidth, ratio), height = IViewport::ScaledSize(mHeight, ratio);
    if (width <= 0 || height <= 0 || !device)
        return false;
    TargetDescription colour;
    colour.width = width;
    colour.height = height;
    colour.format = TF_RGBA8;
    colour.depth = true;
    colour.samples = mMultisampleCount > 1 ? mMultisampleCount : 0;
    // The frame is drawn off screen; the canvas shows the final target.
    mFinal = device->AcquireTarget(colour);
    TargetDescription depth = colour;
    depth.format = TF_R32F;
    mDepthStencil = device->AcquireTarget(depth);
    return mFinal && mDepthStencil;
}

// The finished frame goes into the viewport's native window when it has one and the device
// draws into windows; the window target follows the window and the frame's size.
void RenderSettingController::presentInWindow()
{
    void* window = mViewport ? mViewport->windID() : nullptr;
    if (!window || !mFinal || !device) {
        releaseWindowTarget();
        return;
    }
    if (!mWindowTarget || mWindowOf != window || mWindowTarget->Width() != mFinal->Width() ||
        mWindowTarget->Height() != mFinal->Height()) {
        releaseWindowTarget();
        mWindowTarget = KVX::Objects::AutoPtr<KVX::Devices::ARenderTarget>(
            device->CreateWindowTarget(uintptr_t(window), mFinal->Width(), mFinal->Height()));
        mWindowOf = window;
    }
    if (mWindowTarget)
        device->CopyToWindow(mFinal, mWindowTarget.get());
}

void RenderSettingController::releaseWindowTarget()
{
    if (mWindowTarget && device && device->RenderTarget(0) == mWindowTarget.get())
        device->SetRenderTarget(0, nullptr);
    mWindowTarget = nullptr;
    mWindowOf = nullptr;
}

void RenderSettingController::deleteTargets()
{
    mHasFrame = false;
    releaseWindowTarget();
    if (device) {
        if (mFinal)
            device->ReleaseTarget(mFinal);
        if (mDepthStencil)
            device->ReleaseTarget(mDepthStencil);
    }
    mFinal = mDepthStencil = nullptr;
}

void RenderSettingController::deleteRenderers() { mRenderers.clear(); }

bool RenderSettingController::newRenderer()
{
    newTargets();
    mContext = new ZvmDrawContext(device);
    applyViewportSize();
    mContext->SetScheme(mScheme);
    mContext->SetFlipBackfacingNormals(true);
    drawContext = mContext.get();
    ZvmScene* scene = zvmScene();
    const bool widgetEffects = mController && mController->configController()
                                   ? mController->configController()->WidgetEffects()
                                   : false;
    RenderParameter parameter;
    parameter.camera = mCamera.get();
    parameter.finalTarget = mFinal;
    parameter.depthStencil = mDepthStencil;
    parameter.drawContext = mContext.get();
    for (SceneItemType layer : {Models, Widgets, Ground, ToolFeedback, GlowWidgets}) {
        KVX::Graphics::StandardObjectManager* manager = scene ? scene->objectManager(layer) : nullptr;
        if (!manager)
            return false;
        std::unique_ptr<ZvmRetainedRenderer> r(new ZvmRetainedRenderer(manager->World(), ToRendererType(layer), widgetEffects));
        r->init(parameter);
        mRenderers.push_back(std::move(r));
    }
    return true;
}

void RenderSettingController::updateTargets() { updateTargets(mViewport ? mViewport->width() : mWidth, mViewport ? mViewport->height() : mHeight); }

void RenderSettingController::updateTargets(int width, int height)
{
    mWidth = width;
    mHeight = height;
    deleteTargets();
    newTargets();
    applyViewportSize();
    RenderParameter parameter;
    parameter.camera = mCamera.get();
    parameter.finalTarget = mFinal;
    parameter.depthStencil = mDepthStencil;
    parameter.drawContext = mContext.get();
    for (auto& r : mRenderers)
        r->init(parameter);
}

double RenderSettingController::pixelRatio() const { return mViewport ? mViewport->pixelRatio() : 1.0; }

void RenderSettingController::applyViewportSize()
{
    if (!mContext)
        return;
    mContext->SetPixelRatio(float(pixelRatio()));
    mContext->SetViewportSize(mWidth, mHeight);
}

void RenderSettingController::multisamples(int count, int quality)
{
    if (count == mMultisampleCount && quality == mMultisampleQuality)
        return;
    // At least one sample and quality 0, at most what the device offers.
    mMultisampleCount = std::max(1, std::min(count, MaxMultiSampleCount()));
    mMultisampleQuality = std::max(0, std::min(quality, MaxMultiSampleQuality(mMultisampleCount)));
    updateTargets(mWidth, mHeight);
}

int RenderSettingController::MaxMultiSampleCount() const { return KVXUtils::MaxMultiSampleCount(device); }

int RenderSettingController::MaxMultiSampleQuality(int samples) const
{
    return KVXUtils::MaxMultiSampleQuality(device, samples);
}

void RenderSettingController::resetRenderer()
{
    deleteTargets();
    deleteRenderers();
    newRenderer();
}

void RenderSettingController::terminate()
{
    mDefaultMaterial.reset();
    mCamera = nullptr;
    SetSceneCamera(nullptr);
    mScheme = nullptr;
    deleteRenderers();
    deleteTargets();
    drawContext = nullptr;
    mContext = nullptr;
}

// ---- frames -------------------------------------------------------------------------

#ifdef MW_TEST_AIDS
namespace {
std::mutex gFrameHookLock;
std::function<void()>& frameHook()
{
    static auto* hook = new std::function<void()>;
    return *hook;
}

void frameDrawn()
{
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(gFrameHookLock);
        hook = frameHook();
    }
    if (hook)
        hook();
}
} // namespace

void RenderSettingController::SetFrameDrawnHook(std::function<void()> hook)
{
    std::lock_guard<std::mutex> lock(gFrameHookLock);
    frameHook() = std::move(hook);
}
#endif

void RenderSettingController::render()
{
    if (!mRendering.TryLock())
        return; // a frame is being drawn
    struct Release {
        KVX::Objects::Threads::SpinMutex& m;
        ~Release() { m.Unlock(); }
    } release{mRendering};

    ZvmScene* scene = zvmScene();
    if (scene)
        scene->syncChanges();
    ICameraController* cameraController = mViewport ? mViewport->cameraController() : nullptr;
    if (!device)
        return;
    // What this frame shows, taken before it is drawn: a change another thread makes while it
    // is drawn (a loader's or a tool's scene sync, a level of detail arriving) is one the frame
    // may lack, and the next refresh draws it.
    const FrameState shown = frameState();
    device->BeginFrame();
    if (scene)
        scene->DisableBoundsUpdate(true);
    struct Bounds {
        ZvmScene* s;
        ~Bounds()
        {
            if (s)
                s->DisableBoundsUpdate(false);
        }
    } bounds{scene};
    for (auto& r : mRenderers)
        r->Render();
#ifdef MW_TEST_AIDS
    frameDrawn();
#endif
    if (scene)
        scene->DisableBoundsUpdate(false);
    bounds.s = nullptr;
    if (mHUDShown && mHUDText) {
        const std::wstring text = mDebugHUD ? buildDebugHUDString() : buildHUDString();
        mHUDText->TextData(text.c_str());
    }
    if (mSpatialTree)
        drawSpatialTree();
    if (cameraController)
        cameraController->OnDraw();
    presentInWindow();
    device->EndFrame();
    device->Present();
    mLastFrame = shown;
    mHasFrame = mFinal != nullptr;
    mDrawnFrames.fetch_add(1, std::memory_order_acq_rel);
}

bool RenderSettingController::FrameState::operator==(const FrameState& o) const
{
    return std::equal(std::begin(view), std::end(view), std::begin(o.view)) &&
           std::equal(std::begin(projection), std::end(projection), std::begin(o.projection)) && target == o.target &&
           width == o.width && height == o.height && nodes == o.nodes && buffers == o.buffers && synced == o.synced &&
           settings == o.settings && std::equal(std::begin(membership), std::end(membership), std::begin(o.membership));
}

RenderSettingController::FrameState RenderSettingController::frameState() const
{
    FrameState f;
    if (mCamera && mCamera->ViewMatrix())
        std::copy(std::begin(mCamera->ViewMatrix()->Matrix().m), std::end(mCamera->ViewMatrix()->Matrix().m), f.view);
    if (mCamera && mCamera->ProjectionMatrix())
        std::copy(std::begin(mCamera->ProjectionMatrix()->Matrix().m), std::end(mCamera->ProjectionMatrix()->Matrix().m),
                  f.projection);
    f.target = mFinal;
    f.width = mFinal ? mFinal->Width() : 0;
    f.height = mFinal ? mFinal->Height() : 0;
    f.nodes = KVX::Graphics::ARenderNode::SceneRevision();
    f.buffers = KVX::Devices::MapGuard::Writes();
    f.settings = mSettingsRevision.load(std::memory_order_acquire);
    if (ZvmScene* scene = zvmScene()) {
        f.synced = scene->syncRevision();
        for (unsigned layer = 0; layer < kSceneLayerCount; ++layer)
            if (KVX::Graphics::StandardObjectManager* manager = scene->objectManager(SceneItemType(layer)))
                if (manager->World())
                    f.membership[layer] = manager->World()->MembershipRevision();
    }
    return f;
}

// Whether the last frame may be out of date: none yet, a HUD whose frame rate changes with
// every frame, a camera being moved, scene changes waiting, or anything of the frame's state.
bool RenderSettingController::frameWanted() const
{
    if (!mHasFrame || !mFinal || mHUDShown)
        return true;
    ICameraController* cameraController = mViewport ? mViewport->cameraController() : nullptr;
    if (cameraController && cameraController->inOperation())
        return true;
    if (ZvmScene* scene = zvmScene())
        for (unsigned layer = 0; layer < kSceneLayerCount; ++layer)
            if (scene->hasPendingUpdates(SceneItemType(layer)))
                return true;
    return !(frameState() == mLastFrame);
}

bool RenderSettingController::refresh(bool reshow)
{
    mRefreshes.fetch_add(1, std::memory_order_acq_rel);
    if (ZvmScene* scene = zvmScene())
        scene->syncChanges();
    if (frameWanted()) {
        render();
        return true;
    }
    // The window keeps the last frame unless it lost it.
    if (!reshow || !device || !mRendering.TryLock())
        return false;
    struct Release {
        KVX::Objects::Threads::SpinMutex& m;
        ~Release() { m.Unlock(); }
    } release{mRendering};
    // The last frame is still in the final target: only copied to the window again (no new
    // frame of the device begins).
    presentInWindow();
    device->Present();
    mPresentedFrames.fetch_add(1, std::memory_order_acq_rel);
    return false;
}

// ---- display settings ---------------------------------------------------------------

void RenderSettingController::displayMode(DisplayMode mode)
{
    invalidate();
    if (mRenderers.empty() || mode == mDisplayMode)
        return;
    const DisplayMode old = mDisplayMode;
    mDisplayMode = mode;
    Emit([old, mode](RenderSettingControllerReactor* r) { r->DisplayModeChanged(old, mode); });
    IRenderer* main = mainRenderer();
    // Only the X-ray view put the shadow and the occlusion away: only leaving it gives them back.
    auto restore = [this, old]() {
        if (has(old, XRay)) {
            enableGroundShadow(mSavedGroundShadow);
            enableAmbientOcclusion(mSavedAmbientOcclusion);
        }
        backgroundColor(mTop, mMiddle, mBottom);
    };
    if (has(mode, Wireframe)) {
        if (main)
            main->setDisplayMode(Wireframe);
        mContext->WireframeOverlay(false);
        mContext->XRay(false);
        restore();
    } else if (has(mode, XRay)) {
        if (main)
            main->setDisplayMode(XRay);
        mContext->XRay(true);
        mContext->WireframeOverlay(false);
        mSavedGroundShadow = isGroundShadowEnabled();
        mSavedAmbientOcclusion = isAmbientOcclusionEnabled();
        enableGroundShadow(false);
        enableAmbientOcclusion(false);
    } else {
        if (main)
            main->setDisplayMode(Solid);
        mContext->TexturesShown(!has(mode, Solid));
        mContext->WireframeOverlay(has(mode, WireframeOverlay));
        mContext->XRay(false);
        restore();
    }
    if (mScheme && !mScheme->Lights().empty()) {
        const float d = SceneBuilder::kHeadLightDiffuse;
        mScheme->Lights().front()->color = Vec4(d, d, d, 1.0f);
    }
}

void RenderSettingController::cullMode(CullMode mode)
{
    invalidate();
    if (mode == CullNone && device)
        device->ApplyState("FillNoCull");
}

void RenderSettingController::backgroundColor(const Objects::Color3& top, const Objects::Color3& middle,
                                              const Objects::Color3& bottom)
{
    invalidate();
    if (IRenderer* main = mainRenderer())
        main->setBackgroundColor(top, middle, bottom);
}

void RenderSettingController::backgroundColor(const Objects::Color3& c) { backgroundColor(c, c, c); }

void RenderSettingController::setBackgroundColor(const Objects::Color3& top, const Objects::Color3& middle,
                                                 const Objects::Color3& bottom)
{
    mTop = top;
    mMiddle = middle;
    mBottom = bottom;
    backgroundColor(top, middle, bottom);
}

void RenderSettingController::setBackgroundColor(const Objects::Color3& c)
{
    setBackgroundColor(c, c, c);
    backgroundColor(c);
}

void RenderSettingController::lightColor(const Objects::Color3& c)
{
    invalidate();
    if (mScheme && !mScheme->Lights().empty())
        mScheme->Lights().front()->color = Vec4(c.r, c.g, c.b, 1.0f);
}

void RenderSettingController::onCameraChanged()
{
    if (!mScheme || mScheme->Lights().empty() || !mCamera)
        return;
    LightInstance* light = mScheme->Lights().front().get();
    if (light->Type() == LT_Directional)
        light->direction = viewDirection(mCamera.get());
}

void RenderSettingController::enableAmbientOcclusion(bool)
{
    invalidate();
    // screen-space ambient occlusion stays off in every mode
    if (IRenderer* main = mainRenderer())
        main->setEnableSSAO(false);
}

bool RenderSettingController::isAmbientOcclusionEnabled() const
{
    IRenderer* main = mainRenderer();
    return main && main->isSSAOEnabled();
}

bool RenderSettingController::isGroundShadowEnabled() const
{
    IRenderer* main = mainRenderer();
    return main && main->isGroundShadowEnabled();
}

void RenderSettingController::enableOccludedView(bool on)
{
    invalidate();
    const bool was = mContext && mContext->OcclusionView();
    if (mContext)
        mContext->OcclusionView(on);
    IRenderer* main = mainRenderer();
    if (main)
        main->setEnableOccludeView(on);
    if (on && !was) {
        mSavedGroundShadow = isGroundShadowEnabled();
        enableGroundShadow(false);
    } else if (!on && was) {
        enableGroundShadow(mSavedGroundShadow);
    }
}

namespace {
template <typename F>
void forEachMaterialInstance(ZvmScene* scene, F f)
{
    if (!scene)
        return;
    ZVMRenderNode* model = scene->getMainModel();
    if (!model)
        return;
    for (const auto& cell : model->GetSubRenderNodes()) {
        auto* effect = KVX::Objects::InterfaceCast<KVX::Devices::ZvmBasicMaterialEffectInstance>(cell->EffectInst());
        if (effect)
            f(effect);
    }
}
} // namespace

void RenderSettingController::increaseOcclusionViewDepth(float delta)
{
    invalidate();
    forEachMaterialInstance(zvmScene(), [delta](KVX::Devices::ZvmBasicMaterialEffectInstance* e) {
        e->OcclusionViewDepth(std::max(e->OcclusionViewDepth() + delta, 0.0f));
    });
}

void RenderSettingController::resetOcclusionViewDepth()
{
    invalidate();
    forEachMaterialInstance(zvmScene(), [](KVX::Devices::ZvmBasicMaterialEffectInstance* e) { e->OcclusionViewDepth(0.0f); });
}

void RenderSettingController::enableMultiThreadRendering(bool on)
{
    if (IRenderer* main = mainRenderer())
        main->setMutithreaded(on);
}

void RenderSettingController::enableClippingBorderHighlight(bool on)
{
    invalidate();
    if (mContext)
        mContext->ClippingBorderHighlight(on && !KVXUtils::IsVirtualMachine(device));
}

bool RenderSettingController::enableClippingBorderHighlight() const
{
    return mContext && mContext->ClippingBorderHighlight();
}

void RenderSettingController::setDefaultSolidMaterial(const Objects::RawMaterial& material)
{
    invalidate();
    if (mDefaultMaterial)
        mDefaultMaterial->SetMaterial(material);
}

// ---- ground shadow ------------------------------------------------------------------

KVX::Graphics::ARenderNode* RenderSettingController::groundPlaneNode() const { return mGroundPlane.get(); }
KVX::Graphics::ARenderNode* RenderSettingController::groundShadowNode() const { return mGroundShadow.get(); }

void RenderSettingController::removeGroundNodes()
{
    ZvmScene* scene = zvmScene();
    if (scene) {
        if (mGroundPlane)
            scene->removeSceneItem(mGroundPlane.get(), Ground);
        if (mGroundShadow)
            scene->removeSceneItem(mGroundShadow.get(), Ground);
    }
    mGroundPlane = nullptr;
    mGroundShadow = nullptr;
}

void RenderSettingController::enableGroundShadow(bool on)
{
    invalidate();
    IRenderer* main = mainRenderer();
    if (!main || !dynamic_cast<ZvmRetainedRenderer*>(main))
        return;
    main->setEnableGroundShadow(on);
    if (on)
        updateGroundShadow();
    else if (mGroundPlane)
        removeGroundNodes();
}

void RenderSettingController::updateGroundShadow()
{
    invalidate();
    IRenderer* main = mainRenderer();
    ZvmScene* scene = zvmScene();
    if (!main || !main->isGroundShadowEnabled() || !mContext || mContext->OcclusionView() || mContext->XRay() || !scene)
        return;
    // The system's camera controller switches the shadow with the projection (perspective only).
    if (!mViewport || !dynamic_cast<CameraController*>(mViewport->cameraController()))
        return;
    removeGroundNodes();
    mGroundPlane = Utils::getGroundPlane(scene, KVX::vec3<float>(0, 0, 1), KVX::vec3<float>(0, -1, 0),
                                         toVec4(mGroundPlaneColor));
    if (!mGroundPlane)
        return;
    scene->addSceneItem(mGroundPlane.get(), Ground);
    mGroundShadow = Utils::getGroundShadowPlane(mGroundPlane.get(), toVec4(mGroundShadowColor));
    if (mGroundShadow)
        scene->addSceneItem(mGroundShadow.get(), Ground);
}

namespace {
void recolour(ZvmScene* scene, KVX::Graphics::ARenderNode* node, const Objects::Color4& colour)
{
    if (!scene || !node || !KVX::Objects::InterfaceCast<KVX::Graphics::CircleNode<float>>(node))
        return;
    AutoPtr<KVX::Graphics::ItemChangePacket> packet(new KVX::Graphics::ItemChangePacket(node));
    AutoPtr<EffectInstance> effect(ZvmEffectsUtil::createSolidEffect(toVec4(colour)));
    packet->NewEffectInstance(effect.get());
    scene->changeNode(packet.get(), Ground);
}
} // namespace

void RenderSettingController::groundShadowColor(const Objects::Color4& c)
{
    invalidate();
    mGroundShadowColor = c;
    if (isGroundShadowEnabled())
        recolour(zvmScene(), mGroundShadow.get(), c);
}

void RenderSettingController::groundPlaneColor(const Objects::Color4& c)
{
    invalidate();
    mGroundPlaneColor = c;
    if (isGroundShadowEnabled())
        recolour(zvmScene(), mGroundPlane.get(), c);
}

void RenderSettingController::enableTempOptimization(bool on)
{
    invalidate();
    if (mContext && mContext->XRay())
        return;
    if (on) {
        if (!mTempOptimization)
            mTempOptimization = new TempOptimization(this);
    } else {
        mTempOptimization = nullptr;
    }
}

// ---- HUD ----------------------------------------------------------------------------

KVX::Text::ATextNode* RenderSettingController::hudTextNode() const { return mHUDText.get(); }

bool RenderSettingController::newHUD()
{
    ZvmScene* scene = zvmScene();
    if (!scene)
        return false;
    AutoPtr<KVX::Text::GenericTextNode> node(Utils::createTextNode(L"", L"Arial", 12.0f, KVX::vec3<float>(0, 0, 0),
                                                                   KVX::vec4<float>(0.25f, 0.25f, 0.25f, 1.0f)));
    if (!node)
        return false;
    node->SetPriority(1);
    node->SetTextFlag(KVX::Text::TF_Screen, true);
    mHUDBillboard = new KVX::Graphics::Billboard;
    mHUDBillboard->mode = 1;
    mHUDBillboard->factorX = 1.0f;
    mHUDBillboard->factorY = 1.0f;
    mHUDBillboard->screenAligned = 1;
    mHUDBillboard->secondPosition = KVX::vec3<float>(4.0f, 32.0f, 0.5f);
    node->SetVoidAttachment(KVX::Graphics::Billboard::AttachmentKey(), mHUDBillboard.get());
    mHUDText = node.get();
    return scene->addSceneItem(mHUDText.get(), Widgets);
}

void RenderSettingController::displayHUD(bool show, bool debug)
{
    invalidate();
    mDebugHUD = debug;
    if (show == mHUDShown)
        return;
    ZvmScene* scene = zvmScene();
    if (!scene)
        return;
    if (show) {
        const bool shown = mHUDText ? scene->addSceneItem(mHUDText.get(), Widgets) : newHUD();
        if (!shown)
            return;
    } else if (mHUDText) {
        scene->removeSceneItem(mHUDText.get(), Widgets);
    }
    mHUDShown = show;
}

std::wstring RenderSettingController::buildHUDString()
{
    std::wostringstream out;
    const std::uint64_t now = KVX::Graphics::Clock::Ticks();
    if (mLastHUDTicks == 0 || mLastHUDTicks > now)
        mLastHUDTicks = now;
    const double ms = KVX::Graphics::Clock::TicksToMSec(now - mLastHUDTicks);
    mLastHUDTicks = now;
    if (ms != 0.0)
        mFrameRate->AddFrameTime(ms);
    if (device) {
        const Capabilities& caps = device->Caps();
        const std::wstring name = KVX::Objects::FromUtf8(caps.renderer);
        const std::wstring first = KVX::Objects::FromUtf8(caps.vendor);
        const std::wstring second = KVX::Objects::FromUtf8(caps.version);
        out << name << KVX::Objects::FromUtf8(device->TypeName()) << L" (" << (first.empty() ? second : first) << L")"
            << std::endl;
    }
    out << L"Frame rate: " << std::fixed << std::setprecision(1) << mFrameRate->AverageFrameRate() << L" FPS"
        << L" (over " << mFrameRate->AverageCount() << L" frames)" << std::endl;
    out.unsetf(std::ios::fixed);
    ZvmScene* scene = zvmScene();
    if (ZVMRenderNode* model = scene ? scene->getMainModel() : nullptr) {
        wchar_t buffer[1024];
        Objects::Util::FormatCount(buffer, 1024, (long long)model->FacetCount(), false);
        out << L"Triangles" << L": " << buffer << std::endl;
    }
    if (!mInjected.empty())
        out << mInjected << std::endl;
    return out.str();
}

std::wstring RenderSettingController::buildDebugHUDString()
{
    std::wostringstream out;
    out << buildHUDString() << std::endl;
    ZvmScene* scene = zvmScene();
    IDefectManager* defects = scene ? scene->defectManager() : nullptr;
    const int state = defects ? defects->state() : -1;
    out << L"Defect list is "
        << (state == 0 ? L"uninitialized" : state == 1 ? L"valid" : state == 4 ? L"invalid" : L"in an unknown state");
    const long long degeneracies = defects ? defects->tryGetDefectCount(64, 15) : 0;
    if (degeneracies > 0)
        out << std::endl << L"Mesh degeneracies: " << degeneracies;
    return out.str();
}

// ---- spatial tree -------------------------------------------------------------------

void RenderSettingController::drawSpatialTree()
{
    ZvmScene* scene = zvmScene();
    if (!scene || !mContext || !device)
        return;
    std::vector<AutoPtr<ZVMRenderNode>> models;
    scene->getAllModels(models);
    std::list<KVX::Objects::SBox3> boxes;
    for (const auto& m : models)
        if (m)
            m->DumpSpatialTree(boxes);
    AutoPtr<AEffect> effect(device->Effects().Acquire("Stock_Line"));
    if (!effect)
        return;
    AutoPtr<EffectInstance> instance(effect->NewInstance());
    if (auto* line = KVX::Objects::InterfaceCast<LineEffectInstance>(instance.get()))
        line->Color(Vec4(1, 0, 0, 1));
    static const std::uint32_t edges[24] = {0, 1, 1, 3, 3, 2, 2, 0, 4, 5, 5, 7, 7, 6, 6, 4, 0, 4, 1, 5, 2, 6, 3, 7};
    const Mat4 savedView = mContext->ViewMatrix(), savedProjection = mContext->ProjectionMatrix();
    mContext->SetViewMatrix(mCamera->ViewMatrix()->Matrix());
    mContext->SetProjectionMatrix(mCamera->ProjectionMatrix()->Matrix());
    for (const KVX::Objects::SBox3& b : boxes) {
        if (b.IsEmpty())
            continue;
        float corners[24];
        for (int i = 0; i < 8; ++i) {
            corners[3 * i] = float(i & 1 ? b.maxX : b.minX);
            corners[3 * i + 1] = float(i & 2 ? b.maxY : b.minY);
            corners[3 * i + 2] = float(i & 4 ? b.maxZ : b.minZ);
        }
        Sys::mDrawManager.DrawIndexedPrimitive(mContext.get(), PT_LineList, 8, corners, instance.get(), edges, 24);
    }
    mContext->SetViewMatrix(savedView);
    mContext->SetProjectionMatrix(savedProjection);
}

// ---- screen and world ---------------------------------------------------------------

void RenderSettingController::screenToWorld(const Objects::Vector2<float>& pixel, Objects::Ray3<float>& ray)
{
    ICameraController* camera = mViewport ? mViewport->cameraController() : nullptr;
    Objects::Vector3<float> origin, direction;
    if (camera && camera->getScreenRay(int(pixel.x), int(pixel.y), origin, direction))
        ray = Objects::Ray3<float>(origin, direction);
}

void RenderSettingController::worldToScreen(const Objects::Vector3<float>& point, Objects::Vector2<float>& pixel)
{
    if (!mContext || !mCamera)
        return;
    mContext->SetViewMatrix(mCamera->ViewMatrix()->Matrix());
    mContext->SetProjectionMatrix(mCamera->ProjectionMatrix()->Matrix());
    mContext->SetViewportSize(mWidth, mHeight);
    Vec3 screen;
    if (mContext->WorldPointToScreenPoint(Vec3(point.x, point.y, point.z), screen))
        pixel = Objects::Vector2<float>(screen.x, screen.y);
}

// ---- pivot ball ---------------------------------------------------------------------

KVX::Graphics::GeometryNode* RenderSettingController::pivotBallNode(int which) const
{
    return which == 0 ? mPivotVisible.get() : mPivotHidden.get();
}

void RenderSettingController::showPivotBall(bool on)
{
    invalidate();
    mShowPivotBall = on;
    if (on)
        CreatePivotBall();
}

namespace {
AutoPtr<EffectInstance> pivotMaterial(const Objects::Color4& c)
{
    Objects::RawMaterial m;
    m.diffuse = Objects::Color3(c.r, c.g, c.b);
    m.opacity = c.a;
    return Utils::CreateKVXBasicMaterialInstance(m);
}
} // namespace

bool RenderSettingController::CreatePivotBall()
{
    if (!pivotBallMesh || !pivotBallHiddenMesh)
        return false;
    ZvmScene* scene = zvmScene();
    DestroyPivotBall();
    mPivotVisible = new KVX::Graphics::GeometryNode;
    mPivotVisible->RenderGeometry(pivotBallMesh);
    mPivotVisible->EffectInst(pivotMaterial(Objects::Color4(0, 1, 0, 1)).get());
    mPivotHidden = new KVX::Graphics::GeometryNode;
    mPivotHidden->RenderGeometry(pivotBallHiddenMesh);
    mPivotHidden->EffectInst(pivotMaterial(Objects::Color4(0, 0.25f, 0, 0.5f)).get());
    if (!mShowPivotBall || !scene)
        return false;
    // invisible until the navigation library places them
    static const KVX::mat4<float> zero = [] {
        KVX::mat4<float> m;
        for (float& v : m.m)
            v = 0.0f;
        return m;
    }();
    AutoPtr<SharedMatrix> nothing(new SharedMatrix(zero));
    mPivotVisible->WorldMatrix(nothing.get());
    mPivotHidden->WorldMatrix(nothing.get());
    scene->addSceneItem(mPivotVisible.get(), Widgets);
    scene->addSceneItem(mPivotHidden.get(), GlowWidgets);
    return true;
}

void RenderSettingController::setPivotBallColors(const Objects::Color4& visible, const Objects::Color4& hidden)
{
    invalidate();
    if (mPivotVisible)
        mPivotVisible->EffectInst(pivotMaterial(visible).get());
    if (mPivotHidden)
        mPivotHidden->EffectInst(pivotMaterial(hidden).get());
}

bool RenderSettingController::Render(const Dravik::ResourceIcon3D* icon)
{
    ZvmScene* scene = zvmScene();
    if (!icon || !drawContext || !scene)
        return false;
    KVX::Graphics::GeometryNode* node =
        icon->modelResource == 0 ? mPivotVisible.get() : icon->modelResource == 1 ? mPivotHidden.get() : nullptr;
    if (!node)
        return false;
    const float s = float(icon->size);
    const Mat4 world = ADevMatrix::Multiply(
        ADevMatrix::Scale(KVX::vec3<float>(s, s, s)),
        ADevMatrix::Translation(KVX::vec3<float>(float(icon->position.x), float(icon->position.y), float(icon->position.z))));
    AutoPtr<KVX::Graphics::ItemChangePacket> packet(new KVX::Graphics::ItemChangePacket(node));
    AutoPtr<SharedMatrix> matrix(new SharedMatrix(world));
    packet->NewMatrix(matrix.get());
    packet->AddFlags(KVX::Graphics::CF_Show);
    scene->changeNode(packet.get(), icon->modelResource == 0 ? Widgets : GlowWidgets);
    return true;
}

bool RenderSettingController::HidePivotBall()
{
    ZvmScene* scene = zvmScene();
    if (!scene)
        return false;
    if (mShowPivotBall) {
        if (mPivotVisible)
            scene->hideNode(mPivotVisible.get(), Widgets);
        if (mPivotHidden)
            scene->hideNode(mPivotHidden.get(), GlowWidgets);
    }
    return true;
}

bool RenderSettingController::DestroyPivotBall()
{
    ZvmScene* scene = zvmScene();
    if (!scene)
        return false;
    if (mShowPivotBall) {
        if (mPivotVisible)
            scene->removeSceneItem(mPivotVisible.get(), Widgets);
        if (mPivotHidden)
            scene->removeSceneItem(mPivotHidden.get(), GlowWidgets);
    }
    return true;
}

KVX::Objects::SBox3 RenderSettingController::GetPivotBallBoundingBox() const
{
    if (!mPivotVisible) {
        KVX::Objects::SBox3 b = KVX::Objects::SBox3::Infinite();
        b.minX = b.minY = b.minZ = KVX::Objects::SBox3::mInfinity;
        b.maxX = b.maxY = b.maxZ = -KVX::Objects::SBox3::mInfinity;
        b.radius = -1.0;
        return b;
    }
    return mPivotVisible->WorldBox();
}

bool RenderSettingController::QueryRaySceneIntersection(const Dravik::Vector3& origin, const Dravik::Vector3& direction,
                                                        Dravik::Vector3& hit)
{
    if (!rayQuery() || !mViewport)
        return false;
    const Objects::Vector3<float> o(float(origin.x), float(origin.y), float(origin.z));
    const Objects::Vector3<float> d(float(direction.x), float(direction.y), float(direction.z));
    Objects::Vector3<float> h;
    if (!rayQuery()(mViewport, o, d, h))
        return false;
    hit = Dravik::Vector3(h.x, h.y, h.z);
    return true;
}

} // namespace Graphics
} // namespace Zenthor
