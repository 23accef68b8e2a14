// Renderers of a viewport's scene layers: each owns a render script, fills its common
// parameters (targets, camera, world) and runs it through a script interpreter.
#pragma once

#include "graphics/system/Viewport.h"
#include "objects/Color.h"
#include "platform/kvx/RefCounted.h"
#include "platform/kvx/devices/Fragments.h"

namespace KVX {
namespace Devices {
class ADrawContext;
class ARenderTarget;
class EffectInstance;
class IRenderCamera;
} // namespace Devices
namespace Graphics {
class AWorld;
class ScriptInterpreter;
} // namespace Graphics
} // namespace KVX

namespace Zenthor {
namespace Graphics {

class ZvmMaterial;

// 0 models, 1 widgets and tool feedback (and any other layer), 2 glow widgets,
// 3 region previews, 4 ground.
enum RendererType { RT_Main = 0, RT_Widgets = 1, RT_Glow = 2, RT_ROI = 3, RT_Ground = 4 };

struct RenderParameter {
    KVX::Devices::IRenderCamera* camera = nullptr;
    KVX::Devices::ARenderTarget* finalTarget = nullptr;
    KVX::Devices::ARenderTarget* depthStencil = nullptr;
    KVX::Devices::ADrawContext* drawContext = nullptr;
};

class IRenderer {
public:
    virtual ~IRenderer() = default;
    virtual void Render() = 0;
    virtual RendererType Type() const = 0;
    virtual bool init(const RenderParameter& parameter) = 0;
    virtual void setDisplayMode(IRenderSettingController::DisplayMode mode) = 0;
    virtual void setOverrideEffect(KVX::Devices::EffectInstance* effect) = 0;
    virtual void setMutithreaded(bool on) = 0;
    virtual void setBackgroundColor(const Objects::Color3& top, const Objects::Color3& middle,
                                    const Objects::Color3& bottom) = 0;
    virtual void setEnableSSAO(bool on) = 0;
    virtual bool isSSAOEnabled() const = 0;
    virtual void setEnableGroundShadow(bool on) = 0;
    virtual bool isGroundShadowEnabled() const = 0;
    virtual void setEnableOccludeView(bool on) = 0;
    virtual bool isEnableOccludeView() const = 0;
    virtual void setEnableXRayView(bool on) = 0;
    virtual bool isEnableXRayView() const = 0;
};

class ZvmRetainedRenderer : public IRenderer {
public:
    ZvmRetainedRenderer(KVX::Graphics::AWorld* world, RendererType type, bool widgetEffects);
    ~ZvmRetainedRenderer() override;

    void Render() override;
    RendererType Type() const override { return mType; }
    bool init(const RenderParameter& parameter) override;
    void setDisplayMode(IRenderSettingController::DisplayMode mode) override;
    void setOverrideEffect(KVX::Devices::EffectInstance* effect) override { mOverride = effect; }
    void setMutithreaded(bool on) override;
    void setBackgroundColor(const Objects::Color3& top, const Objects::Color3& middle,
                            const Objects::Color3& bottom) override;
    void setEnableSSAO(bool on) override;
    bool isSSAOEnabled() const override;
    void setEnableGroundShadow(bool on) override { mGroundShadow = on; }
    bool isGroundShadowEnabled() const override { return mGroundShadow; }
    void setEnableOccludeView(bool on) override;
    bool isEnableOccludeView() const override;
    void setEnableXRayView(bool on) override;
    bool isEnableXRayView() const override;
    virtual void setWorld(KVX::Graphics::AWorld* world);

    void AssignScriptCommonParams(KVX::Devices::Fragment* script, const RenderParameter& parameter) const;
    void AssignGroundEffectParameters(KVX::Devices::ARenderTarget* shadowMap, KVX::Devices::IRenderCamera* lightCamera,
                                      KVX::Objects::ARefCounted* groundPlane, KVX::Objects::ARefCounted* unused,
                                      const Objects::Color4& shadowColour);

    bool initialized() const { return mInitialized; }
    KVX::Devices::Fragment* mainScript() const { return mMain.get(); }
    KVX::Devices::Fragment* xrayScript() const { return mXRayScript.get(); }
    KVX::Graphics::ScriptInterpreter* interpreter() const { return mInterpreter.get(); }
    KVX::Graphics::AWorld* world() const { return mWorld; }

private:
    bool mInitialized = false;
    KVX::Devices::ADrawContext* mContext = nullptr;
    RendererType mType;
    RenderParameter mParameter;
    KVX::Graphics::AWorld* mWorld;
    KVX::Objects::AutoPtr<KVX::Devices::Fragment> mMain;
    KVX::Objects::AutoPtr<KVX::Devices::Fragment> mXRayScript;
    KVX::Objects::AutoPtr<KVX::Graphics::ScriptInterpreter> mInterpreter;
    KVX::Devices::EffectInstance* mOverride = nullptr;
    bool mGroundShadow = false;
    bool mXRayView = false;
    bool mWidgetEffects;
};

// Renderer of region previews: keeps its settings and draws nothing. It holds a reference
// to its region (an editable region of the tool framework, seen here as a counted object).
class ZvmROIRenderer : public IRenderer {
public:
    explicit ZvmROIRenderer(KVX::Objects::ARefCounted* region);
    void Render() override {}
    RendererType Type() const override { return RT_ROI; }
    bool init(const RenderParameter& parameter) override;
    void setDisplayMode(IRenderSettingController::DisplayMode mode) override { mDisplayMode = int(mode); }
    virtual void setOverrideEffect(ZvmMaterial*) {}
    using IRenderer::setOverrideEffect;
    void setMutithreaded(bool) override {}
    void setBackgroundColor(const Objects::Color3&, const Objects::Color3&, const Objects::Color3&) override {}
    void setEnableSSAO(bool) override {}
    bool isSSAOEnabled() const override { return false; }
    void setEnableGroundShadow(bool) override {}
    bool isGroundShadowEnabled() const override { return false; }
    void setEnableOccludeView(bool) override {}
    bool isEnableOccludeView() const override { return false; }

    int displayMode() const { return mDisplayMode; }
    bool initialized() const { return mInitialized; }

private:
    KVX::Objects::AutoPtr<KVX::Objects::ARefCounted> mRegion;
    KVX::Devices::ADrawContext* mContext = nullptr;
    bool mInitialized = false;
    int mDisplayMode = 4;
};

} // namespace Graphics
} // namespace Zenthor
