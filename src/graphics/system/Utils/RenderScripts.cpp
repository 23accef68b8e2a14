#include "graphics/system/Utils/RenderScripts.h"

#include "graphics/system/ZvmDrawContext.h"
#include "graphics/system/ZvmTransparencyAgent.h"
#include "platform/kvx/ClassFactory.h"
#include "platform/kvx/RenderCamera.h"
#include "platform/kvx/devices/DrawContext.h"
#include "platform/kvx/devices/VirtualDevice.h"
#include "platform/kvx/graphics/LODSchema.h"

#include <mutex>

namespace Zenthor {
namespace Graphics {

using namespace KVX::Devices;
using KVX::Objects::AutoPtr;

const char* const kRendererAgentList =
    "DrawFilterAgent,RealizeBoxAgent,FrustumAgent,LODAgent,ImposterAgent,SwapAgent,ZvmTransparencyAgent,DrawAgent";

namespace {

// Sets the view and projection of the context from a render camera.
void applyCamera(ADrawContext& context, KVX::Objects::ARefCounted* object)
{
    auto* camera = dynamic_cast<IRenderCamera*>(object);
    if (!camera)
        return;
    context.SetViewMatrix(camera->ViewMatrix()->Matrix());
    context.SetProjectionMatrix(camera->ProjectionMatrix()->Matrix());
}

void drawList(FragmentRun& run, RenderList& list)
{
    for (RenderItem& item : list.items) {
        if (item.IsHidden())
            continue;
        EffectInstance* e = run.context->OverrideEffect() ? run.context->OverrideEffect() : item.effect.get();
        run.device->Draw(run.context, item.mesh, e, item.world, item.clipPlanes.get());
    }
}

// The scene pass of the system: opaque drawables through the renderer's agents with the
// transparent ones deferred into a list, which is then sorted far to near and blended.
class TGSRenderScript : public Fragment {
public:
    TGSRenderScript() : Fragment("TGSRenderScript", "TGS Render Script")
    {
        // Standard target and pipeline parameters.
        for (const char* o : {"finalDesc", "viewport", "camera", "world", "occurrencePath", "imposterEffect",
                              "imposterMesh", "dummy", "dummy2", "depthstencil", "defaultRenderer", "renderer",
                              "overrideStyleGraph", "HDRRenderTarget"})
            mInputs.SetObject(o, nullptr);
        for (const char* b : {"multiThreaded", "DrawImposterForCell", "wireframe", "noculltransparency",
                              "backfacetransparency", "EnableOcclusionView", "outputTextDepth",
                              "solidPassBlendEnabled", "useHDR"})
            mInputs.SetBool(b, false);
        mInputs.SetInt("sceneStyleID", -1);
        mInputs.SetInt("HDRTargetFormat", 58);
        mOutputs.SetObject("depthstencil", nullptr);
        mOutputs.SetObject("rendererOut", nullptr);
        mOutputs.SetObject("TransparencyList", nullptr);
    }
    Fragment* Clone() const override { return new TGSRenderScript(*this); }

protected:
    bool Execute(FragmentRun& run) override
    {
        AVirtualDevice* dev = run.device;
        ADrawContext& ctx = *run.context;
        // 1-3: the renderer, else the default one, else a new one.
        AutoPtr<AgentChain> renderer(dynamic_cast<AgentChain*>(mInputs.GetObject("renderer")));
        if (!renderer)
            renderer = dynamic_cast<AgentChain*>(mInputs.GetObject("defaultRenderer"));
        if (!renderer)
            renderer = GetRenderer().get();
        if (!renderer)
            return false;
        // 5-6: the transparency agent fills this list.
        AutoPtr<RenderList> transparent(new RenderList);
        renderer->SetRenderParameterObject("TransparencyList", transparent);
        if (mInputs.GetBool("outputTextDepth"))
            renderer->SetRenderParameterBool("KeepTextObjects", true);
        // 8-9: the target.
        auto* final = dynamic_cast<ARenderTarget*>(mInputs.GetObject("final"));
        auto* hdr = dynamic_cast<ARenderTarget*>(mInputs.GetObject("HDRRenderTarget"));
        ARenderTarget* target = mInputs.GetBool("useHDR") && hdr ? hdr : (final && !mFinalToNull ? final : nullptr);
        const bool ownTarget = !target;
        if (!target) {
            // A target of its own, like the final one (or the device's current one).
            ARenderTarget* like = final ? final : dev->RenderTarget(0);
            target = like ? run.Acquire(like->Description()) : nullptr;
        }
        if (!target)
            return false;
        dev->SetRenderTarget(0, target);
        // 10: without a final target the colour is cleared, and depth and stencil too when
        // no depth-stencil target is given.
        if (ownTarget || !final) {
            const bool depthGiven = mInputs.GetObject("depthstencil") != nullptr;
            dev->Clear(CF_Color | (depthGiven ? 0u : unsigned(CF_Depth | CF_Stencil)), Vec4(0, 0, 0, 0), 1.0f, 0);
        }
        // 11.
        applyCamera(ctx, mInputs.GetObject("camera"));
        // 7, 12-13: the opaque pass.
        dev->SaveStates();
        dev->SetStateParameter("SetBlendEnable", mInputs.GetBool("solidPassBlendEnabled"));
        // Filled and opaque, a closed surface hides its cells that face away from the eye.
        const bool xray = dynamic_cast<ZvmDrawContext*>(&ctx) && static_cast<ZvmDrawContext&>(ctx).XRay();
        const bool culls = ctx.CullsHiddenCells();
        ctx.SetCullsHiddenCells(!mInputs.GetBool("wireframe") && !xray && !mInputs.GetBool("solidPassBlendEnabled") &&
                                !mInputs.GetBool("EnableOcclusionView"));
        AutoPtr<RenderList> world = ResolveWorld(mInputs.GetObject("world"), ctx);
        ctx.SetCullsHiddenCells(culls);
        if (world) {
            PassState pass;
            pass.transparent = new RenderList;
            if (mInputs.GetBool("wireframe")) {
                dev->SaveStates();
                dev->SetStateParameter("FillMode", EFillWireFrame);
                renderer->Render(ctx, *world, pass);
                dev->RestoreStates();
            } else {
                renderer->Render(ctx, *world, pass);
            }
        }
        dev->RestoreStates();
        // 14-18: the deferred drawables, far to near, blended.
        RenderList* deferred = transparent.get();
        if (auto* agent = dynamic_cast<KVX::Graphics::ZvmTransparencyAgent*>(renderer->Agent("ZvmTransparencyAgent")))
            deferred = agent->TransparencyList();
        SortRenderListByZ(*deferred, ctx);
        dev->SaveStates();
        dev->ApplyState("BlendMultOver");
        dev->ApplyState(mInputs.GetBool("EnableOcclusionView") ? "ZLessEqual" : "ZLessEqualNoW");
        const bool noCull = mInputs.GetBool("noculltransparency");
        if (mInputs.GetBool("backfacetransparency") && !noCull) {
            dev->SetStateParameter("CullMode", ECullFront);
            drawList(run, *deferred);
        }
        dev->SetStateParameter("CullMode", noCull ? ECullNone : ECullBack);
        drawList(run, *deferred);
        dev->RestoreStates();
        // 19.
        mOutputs.SetObject("output", target);
        mOutputs.SetObject("rendererOut", renderer);
        mOutputs.SetObject("TransparencyList", deferred);
        return true;
    }
};

// A pixel-based level-of-detail strategy handed to the progressive stage, with its
// switch and its two scale values.
struct LODStrategyObject : KVX::Objects::ARefCounted {
    LODStrategyObject(bool on = true, float first = 1.0f, float second = 1.0f) : flag(on), scales{first, second} {}
    KVX::Graphics::PixelBasedLODStrategy strategy;
    bool flag;
    float scales[2];
};

std::once_flag gScriptRegistered;

void registerScript()
{
    std::call_once(gScriptRegistered, [] {
        if (!FragmentLibrary::Contains("TGSRenderScript"))
            FragmentLibrary::Register(new TGSRenderScript);
    });
}

EffectParameter* firstInput(Fragment* fragment, const std::string& name, EParamKind kind)
{
    if (!fragment)
        return nullptr;
    for (EffectParameter* p : ScriptFragmentHelper::FindInputs(fragment, name))
        if (p->kind == kind)
            return p;
    return nullptr;
}

template <typename F>
void forInputs(Fragment* fragment, const std::string& name, EParamKind kind, F f)
{
    if (!fragment)
        return;
    for (EffectParameter* p : ScriptFragmentHelper::FindInputs(fragment, name))
        if (p->kind == kind) {
            f(*p);
            p->changed = true;
        }
}

} // namespace

AutoPtr<ScriptPipeRenderer> GetRenderer()
{
    static std::once_flag agentRegistered;
    std::call_once(agentRegistered, [] {
        if (!AgentFactory::Contains("ZvmTransparencyAgent"))
            AgentFactory::Register("ZvmTransparencyAgent", new KVX::Graphics::ZvmTransparencyAgent);
    });
    AutoPtr<KVX::Objects::ARefCounted> made(KVX::Objects::ClassFactory::Create(L"ScriptPipeRenderer"));
    AutoPtr<ScriptPipeRenderer> renderer(dynamic_cast<ScriptPipeRenderer*>(made.get()));
    if (!renderer || !renderer->SetAgentList(kRendererAgentList))
        return nullptr;
    return renderer;
}

namespace Utils {

FragmentPtr CreateTGSFragment()
{
    registerScript();
    FragmentPtr script(FragmentLibrary::Acquire("TGSRenderScript"));
    if (script) {
        AutoPtr<ScriptPipeRenderer> renderer = GetRenderer();
        script->Inputs().SetObject("renderer", renderer.get());
    }
    return script;
}

FragmentPtr CreateTGSWidgetRenderScript(bool glow, bool noCull)
{
    FragmentPtr scene = CreateTGSFragment();
    if (!scene)
        return nullptr;
    scene->Inputs().SetBool("noculltransparency", noCull);
    if (!glow)
        return scene;
    ScriptFragmentHelper::SetFinalToNULL(scene);
    FragmentPtr effect(ScriptFragmentHelper::AcquireFragment("ZV_GlowEffect"));
    if (!effect)
        return scene;
    effect->Connect("sceneBuffer", scene);
    return FragmentPtr(new FragmentGraph(effect, "TGSWidgetGlow"));
}

FragmentPtr CreateSSAOPipeline(Fragment* fragment)
{
    FragmentPtr occlusion(ScriptFragmentHelper::AcquireFragment("VE_ScreenSpaceAmbientOcclusion"));
    if (!occlusion || !fragment)
        return occlusion;
    // The scene keeps drawing into the final target, so the layers drawn after it test
    // against its depth; the occlusion stage writes its result back there.
    occlusion->Connect("sceneBuffer", fragment);
    occlusion->Publish("Enabled", "EnableSSAO");
    occlusion->Inputs().SetBool("EnableSSAO", occlusion->Inputs().GetBool("Enabled", true));
    return occlusion;
}

FragmentPtr CreateGroundShadowRenderPipeline(Fragment* previous)
{
    FragmentPtr shadow(ScriptFragmentHelper::AcquireFragment("VE_SoftShadows_Render"));
    if (!shadow)
        return FragmentPtr(previous);
    shadow->Publish("Intensity", "GroundPlaneIntensity");
    shadow->Publish("Color", "GroundShadowColor");
    shadow->Publish("world", "GroundPlane");
    shadow->Publish("ShadowMap", "GroundShadowMapTarget");
    // The outer names are what the renderer sets.
    shadow->Inputs().SetFloat("GroundPlaneIntensity", shadow->Inputs().GetFloat("Intensity", 0.5f));
    shadow->Inputs().SetFloat3("GroundShadowColor", shadow->Inputs().GetFloat3("Color"));
    shadow->Inputs().SetObject("GroundPlane", nullptr);
    shadow->Inputs().SetObject("GroundShadowMapTarget", nullptr);
    shadow->Inputs().SetObject("lightCamera", nullptr);
    shadow->Inputs().SetFloat("Threshold", 0.3f);
    shadow->Inputs().SetFloat("Border", 0.05f);
    if (previous)
        shadow->Connect("previousScript", previous);
    return shadow;
}

FragmentPtr CreateProgressiveRenderPipeline(Fragment* previous)
{
    FragmentPtr graph(ScriptFragmentHelper::AcquireFragment("ViewportRenderGraph"));
    if (!graph)
        return FragmentPtr(previous);
    if (previous)
        graph->Connect("effect", previous);
    ParameterSet& in = graph->Inputs();
    in.SetFloat("desiredFrameRate", 10.0f);
    in.SetBool("isInteractive", true);
    in.SetFloat("averageFrameRate", 10.0f);
    in.SetFloat("progressiveFrameRateDelta", 1.0f);
    in.SetFloat("interactiveFrameRateDelta", 1.0f);
    in.SetBool("useEffectsWhileInteractive", true);
    in.SetFloat("progressiveEffectsDelta", 4.0f);
    in.SetFloat("maxLODScale", 8.0f);
    AutoPtr<LODStrategyObject> standard(new LODStrategyObject);
    AutoPtr<LODStrategyObject> optimized(new LODStrategyObject(false, 1.5f, 0.6666667f));
    AutoPtr<LODStrategyObject> progressive(new LODStrategyObject(false, 2.0f, 0.5f));
    in.SetObject("standardLODStrategy", standard);
    in.SetObject("optimizedLODStrategy", optimized);
    in.SetObject("progressiveLODStrategy", progressive);
    return graph;
}

FragmentPtr CreateTGSMainRenderScript(bool groundShadow, bool progressive)
{
    FragmentPtr clear(ScriptFragmentHelper::AcquireFragment("VE_ClearFragment"));
    FragmentPtr gradient(ScriptFragmentHelper::AcquireFragment("VE_Gradient"));
    FragmentPtr scene = CreateTGSFragment();
    if (!clear || !gradient || !scene)
        return nullptr;
    // Cleared, painted with the gradient, the scene drawn over it.
    gradient->Connect("final", clear);
    scene->Connect("final", gradient);
    FragmentPtr clearAndDraw(new FragmentGraph(scene, "Tarnquist_ClearAndDraw"));
    FragmentPtr end = CreateSSAOPipeline(clearAndDraw);
    if (!end)
        end = clearAndDraw;
    if (groundShadow)
        end = CreateGroundShadowRenderPipeline(end);
    if (progressive)
        end = CreateProgressiveRenderPipeline(end);
    return FragmentPtr(new FragmentGraph(end, "TGSMainRenderScript"));
}

FragmentPtr CreateTGSXRayRenderScript()
{
    FragmentPtr clear(ScriptFragmentHelper::AcquireFragment("VE_ClearFragment"));
    FragmentPtr gradient(ScriptFragmentHelper::AcquireFragment("VE_Gradient"));
    FragmentPtr average(ScriptFragmentHelper::AcquireFragment("VE_WeightedAverageFragment"));
    if (!clear || !gradient || !average)
        return nullptr;
    average->Inputs().SetBool("backfacetransparency", true);
    gradient->Connect("final", clear);
    average->Connect("final", gradient);
    FragmentPtr graph(new FragmentGraph(average, "TGSXRayRenderScript"));
    for (const char* n : {"ColorTop", "ColorMiddle", "ColorBottom"})
        setFloat3Parameter(graph, n, KVX::vec3<float>(0.2f, 0.2f, 0.2f));
    return graph;
}

bool UpdateShadowMap(AVirtualDevice* device, ARenderTarget* target, IRenderCamera* lightCamera, RenderList* list)
{
    if (!device || !target || !lightCamera)
        return false;
    AutoPtr<ADrawContext> context(new ADrawContext(device));
    AutoPtr<KVX::Graphics::ScriptInterpreter> interpreter(new KVX::Graphics::ScriptInterpreter(context));
    FragmentPtr map(ScriptFragmentHelper::AcquireFragment("VE_SoftShadows_Map"));
    if (!map)
        return false;
    map->Publish("world", "GroundPlaneAndScene");
    map->Publish("shadowMapTarget", "GroundShadowTarget");
    ParameterSet& in = map->Inputs();
    in.SetBool("SoftenFlag", true);
    in.SetFloat("Softness", 4.0f);
    in.SetBool("Exponential", false);
    in.SetObject("renderer", GetRenderer().get());
    in.SetObject("GroundPlaneAndScene", list);
    in.SetObject("lightCamera", lightCamera);
    in.SetMatrix("lightView", lightCamera->ViewMatrix()->Matrix());
    in.SetMatrix("lightProjection", lightCamera->ProjectionMatrix()->Matrix());
    in.SetObject("GroundShadowTarget", target);
    return interpreter->Render(map);
}

void setBooleanParameter(Fragment* fragment, const std::string& name, bool value)
{
    forInputs(fragment, name, PK_Bool, [&](EffectParameter& p) { p.i = value ? 1 : 0; });
}

bool getBooleanParameter(Fragment* fragment, const std::string& name)
{
    const EffectParameter* p = firstInput(fragment, name, PK_Bool);
    return p && p->i != 0;
}

void setFloatParameter(Fragment* fragment, const std::string& name, float value)
{
    forInputs(fragment, name, PK_Float, [&](EffectParameter& p) { p.f[0] = value; });
}

float getFloatParameter(Fragment* fragment, const std::string& name)
{
    const EffectParameter* p = firstInput(fragment, name, PK_Float);
    return p ? p->f[0] : 0.0f;
}

void setFloat3Parameter(Fragment* fragment, const std::string& name, const KVX::vec3<float>& value)
{
    auto set = [&](EffectParameter& p) {
        p.f[0] = value.x;
        p.f[1] = value.y;
        p.f[2] = value.z;
    };
    forInputs(fragment, name, PK_Float3, set);
    forInputs(fragment, name, PK_Float4, [&](EffectParameter& p) {
        set(p);
        p.f[3] = 1.0f;
    });
}

KVX::vec3<float> getFloat3Parameter(Fragment* fragment, const std::string& name)
{
    const EffectParameter* p = firstInput(fragment, name, PK_Float3);
    if (!p)
        p = firstInput(fragment, name, PK_Float4);
    return p ? KVX::vec3<float>(p->f[0], p->f[1], p->f[2]) : KVX::vec3<float>(0, 0, 0);
}

bool setObjectParameter(Fragment* fragment, const std::string& name, KVX::Objects::ARefCounted* value)
{
    bool taken = false;
    forInputs(fragment, name, PK_Object, [&](EffectParameter& p) {
        p.object = value;
        taken = true;
    });
    return taken;
}

bool hasParameter(Fragment* fragment, const std::string& name)
{
    return fragment && !ScriptFragmentHelper::FindInputs(fragment, name).empty();
}

} // namespace Utils
} // namespace Graphics
} // namespace Zenthor
