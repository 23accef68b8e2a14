#include "graphics/system/Renderers.h"

#include "graphics/system/Utils/DeviceQueries.h"
#include "graphics/system/Utils/RenderScripts.h"
#include "graphics/system/ZvmDrawContext.h"
#include "platform/kvx/RenderCamera.h"
#include "platform/kvx/devices/DrawContext.h"
#include "platform/kvx/devices/VirtualDevice.h"
#include "platform/kvx/graphics/World.h"

namespace Zenthor {
namespace Graphics {

using namespace KVX::Devices;
using KVX::Objects::AutoPtr;

namespace {

KVX::vec3<float> float3(const Objects::Color3& c) { return KVX::vec3<float>(c.r, c.g, c.b); }

} // namespace

ZvmRetainedRenderer::ZvmRetainedRenderer(KVX::Graphics::AWorld* world, RendererType type, bool widgetEffects)
    : mType(type), mWorld(world), mWidgetEffects(widgetEffects)
{
}

ZvmRetainedRenderer::~ZvmRetainedRenderer()
{
    mInterpreter = nullptr;
    mXRayScript = nullptr;
    mMain = nullptr;
}

void ZvmRetainedRenderer::AssignScriptCommonParams(Fragment* script, const RenderParameter& p) const
{
    if (!script)
        return;
    Utils::setObjectParameter(script, "final", p.finalTarget);
    Utils::setObjectParameter(script, "finalDesc", p.finalTarget);
    Utils::setObjectParameter(script, "depthstencil", p.depthStencil);
    Utils::setObjectParameter(script, "camera", p.camera);
    Utils::setObjectParameter(script, "world", mWorld);
}

bool ZvmRetainedRenderer::init(const RenderParameter& p)
{
    if (!mWorld)
        return false;
    mInterpreter = nullptr;
    mInitialized = false;
    mContext = nullptr;
    if (!p.camera || !p.finalTarget || !p.depthStencil || !p.drawContext)
        return false;
    mParameter = p;
    mContext = p.drawContext;
    AVirtualDevice* device = mContext->Device();
    const bool glow = mWidgetEffects && mType == RT_Glow && !KVXUtils::IsIntegratedGraphics(device) &&
                      KVXUtils::ShadingLanguageLevel(device) >= 4.0;
    if (!mMain) {
        if (mType == RT_Main) {
            mMain = Utils::CreateTGSMainRenderScript(false, false);
            Utils::setBooleanParameter(mMain, "DrawImposterForCell", false);
        } else if (mType == RT_Ground) {
            mMain = Utils::CreateTGSWidgetRenderScript(false, false);
        } else {
            mMain = Utils::CreateTGSWidgetRenderScript(glow, true);
        }
    }
    AssignScriptCommonParams(mMain, p);
    if (glow)
        Utils::setObjectParameter(mMain, "depthstencil", nullptr);
    if (mType == RT_Main && !mXRayScript)
        mXRayScript = Utils::CreateTGSXRayRenderScript();
    mInterpreter = new KVX::Graphics::ScriptInterpreter(mContext, 1);
    setEnableSSAO(false);
    mInitialized = true;
    return true;
}

void ZvmRetainedRenderer::Render()
{
    if (!mInitialized || !mInterpreter)
        return;
    AVirtualDevice* device = mContext ? mContext->Device() : nullptr;
    if (mContext) {
        mContext->Invalidate();
        mContext->SetOverrideEffect(mOverride);
        // Passes that do not set the camera themselves draw with the renderer's.
        if (mParameter.camera) {
            mContext->SetViewMatrix(mParameter.camera->ViewMatrix()->Matrix());
            mContext->SetProjectionMatrix(mParameter.camera->ProjectionMatrix()->Matrix());
        }
    }
    switch (mType) {
    case RT_Widgets:
    case RT_Ground:
    case RT_Glow: {
        // A layer without nodes leaves the frame as it is: its script is not run, so that an
        // empty glow layer makes no passes of its own (scene target, blur, composite).
        if (!device || !mWorld || mWorld->NodeCount() == 0)
            return;
        device->SaveStates();
        DeviceState state = device->CurrentState();
        if (mType == RT_Glow) {
            state.depthTest = false;
        } else {
            state.depthBias = -0.00001f;
            state.slopeScaledDepthBias = -1.0f;
        }
        device->SetState(state);
        mInterpreter->Render(mMain);
        device->RestoreStates();
        break;
    }
    case RT_Main:
    case RT_ROI: {
        auto* system = dynamic_cast<ZvmDrawContext*>(mContext);
        if (system && system->XRay() && mXRayScript) {
            AssignScriptCommonParams(mXRayScript, mParameter);
            mInterpreter->Render(mXRayScript);
        } else {
            mInterpreter->Render(mMain);
        }
        break;
    }
    }
}

void ZvmRetainedRenderer::setDisplayMode(IRenderSettingController::DisplayMode mode)
{
    switch (int(mode)) {
    case 1: Utils::setBooleanParameter(mMain, "wireframe", true); break;
    case 2:
    case 4:
    case 16: Utils::setBooleanParameter(mMain, "wireframe", false); break;
    default: break;
    }
}

void ZvmRetainedRenderer::setMutithreaded(bool on) { Utils::setBooleanParameter(mMain, "multiThreaded", on); }

void ZvmRetainedRenderer::setBackgroundColor(const Objects::Color3& top, const Objects::Color3& middle,
                                             const Objects::Color3& bottom)
{
    if (mType != RT_Main)
        return;
    Utils::setFloat3Parameter(mMain, "ColorTop", float3(top));
    Utils::setFloat3Parameter(mMain, "ColorMiddle", float3(middle));
    Utils::setFloat3Parameter(mMain, "ColorBottom", float3(bottom));
}

void ZvmRetainedRenderer::setEnableSSAO(bool on)
{
    if (mType == RT_Main)
        Utils::setBooleanParameter(mMain, "EnableSSAO", on);
}

bool ZvmRetainedRenderer::isSSAOEnabled() const
{
    return mType == RT_Main && Utils::getBooleanParameter(mMain, "EnableSSAO");
}

void ZvmRetainedRenderer::setEnableOccludeView(bool on)
{
    if (mType != RT_Main)
        return;
    Utils::setBooleanParameter(mMain, "EnableOcclusionView", on);
    Utils::setBooleanParameter(mMain, "backfacetransparency", on);
}

bool ZvmRetainedRenderer::isEnableOccludeView() const
{
    return mType == RT_Main && Utils::getBooleanParameter(mMain, "EnableOcclusionView");
}

void ZvmRetainedRenderer::setEnableXRayView(bool on)
{
    if (mType == RT_Main)
        mXRayView = on;
}

bool ZvmRetainedRenderer::isEnableXRayView() const { return mType == RT_Main && mXRayView; }

void ZvmRetainedRenderer::setWorld(KVX::Graphics::AWorld* world)
{
    if (!Utils::hasParameter(mMain, "GroundShadowMapTarget"))
        return;
    mWorld = world;
    Utils::setObjectParameter(mMain, "world", world);
}

void ZvmRetainedRenderer::AssignGroundEffectParameters(ARenderTarget* shadowMap, IRenderCamera* lightCamera,
                                                       KVX::Objects::ARefCounted* groundPlane, KVX::Objects::ARefCounted*,
                                                       const Objects::Color4& shadowColour)
{
    if (!Utils::setObjectParameter(mMain, "GroundShadowMapTarget", shadowMap))
        return;
    if (!Utils::setObjectParameter(mMain, "GroundPlane", groundPlane))
        return;
    if (!Utils::setObjectParameter(mMain, "lightCamera", lightCamera))
        return;
    if (lightCamera)
        for (Fragment* f : ScriptFragmentHelper::Members(mMain))
            if (f->Inputs().Get("LightViewProjection"))
                f->Inputs().SetMatrix("LightViewProjection",
                                      KVX::Objects::ADevMatrix::Multiply(lightCamera->ViewMatrix()->Matrix(),
                                                                         lightCamera->ProjectionMatrix()->Matrix()));
    if (!Utils::hasParameter(mMain, "GroundShadowColor"))
        return;
    Utils::setFloat3Parameter(mMain, "GroundShadowColor", KVX::vec3<float>(shadowColour.r, shadowColour.g, shadowColour.b));
    Utils::setFloatParameter(mMain, "GroundPlaneIntensity", shadowColour.a);
}

// ---------------------------------------------------------------- region previews

ZvmROIRenderer::ZvmROIRenderer(KVX::Objects::ARefCounted* region) : mRegion(region) {}

bool ZvmROIRenderer::init(const RenderParameter& parameter)
{
    mContext = parameter.drawContext;
    mInitialized = true;
    return true;
}

} // namespace Graphics
} // namespace Zenthor
