#include "platform/kvx/devices/Fragments.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

#include "platform/kvx/ClassFactory.h"
#include "platform/kvx/devices/DrawManager.h"

namespace KVX {
namespace Devices {

// ---------------------------------------------------------------- render lists

float RenderItem::Depth(const ADrawContext& context) const
{
    Vec3 lo(0, 0, 0), hi(0, 0, 0);
    if (mesh)
        mesh->Bounds(lo, hi);
    const Vec3 c((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f);
    const Vec3 w = Math::TransformPoint(c, world);
    const Vec4 v = Math::Transform(Vec4(w.x, w.y, w.z, 1.0f), context.ViewMatrix());
    return v.z;
}

void RenderList::Add(SimpleMesh* mesh, EffectInstance* effect, const Mat4& world)
{
    RenderItem item;
    item.mesh = mesh;
    item.effect = effect;
    item.world = world;
    items.push_back(item);
}

void SortRenderListByZ(RenderList& list, const ADrawContext& context)
{
    std::vector<std::pair<float, size_t>> order;
    for (size_t i = 0; i < list.items.size(); ++i) {
        float z = list.items[i].Depth(context);
        if (!std::isfinite(z))
            z = 0.0f;
        order.emplace_back(z, i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const std::pair<float, size_t>& a, const std::pair<float, size_t>& b) { return a.first > b.first; });
    std::vector<RenderItem> sorted;
    sorted.reserve(order.size());
    for (const auto& o : order)
        sorted.push_back(list.items[o.second]);
    list.items.swap(sorted);
}

// ---------------------------------------------------------------- agents

namespace {

class PassAgent : public ARenderAgent {
public:
    ARenderAgent* Clone() const override { return new PassAgent; }
    int Visit(ADrawContext&, PassState&, RenderItem&) override { return AR_Continue; }
};

class DrawFilterAgent : public ARenderAgent {
public:
    ARenderAgent* Clone() const override { return new DrawFilterAgent; }
    int Visit(ADrawContext&, PassState&, RenderItem& item) override
    {
        return item.IsHidden() || !item.mesh || !item.effect ? AR_Skip : AR_Continue;
    }
};

// Items whose box lies wholly outside one side of the clip volume are skipped.
class FrustumAgent : public ARenderAgent {
public:
    ARenderAgent* Clone() const override { return new FrustumAgent; }
    int Visit(ADrawContext& context, PassState&, RenderItem& item) override
    {
        Vec3 lo, hi;
        if (!item.mesh || !item.mesh->Bounds(lo, hi))
            return AR_Skip;
        const Mat4 m = Math::Multiply(Math::Multiply(item.world, context.ViewMatrix()), context.ProjectionMatrix());
        int outside[6] = {0, 0, 0, 0, 0, 0};
        for (int i = 0; i < 8; ++i) {
            const Vec4 c = Math::Transform(Vec4(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z, 1.0f), m);
            outside[0] += c.x < -c.w;
            outside[1] += c.x > c.w;
            outside[2] += c.y < -c.w;
            outside[3] += c.y > c.w;
            outside[4] += c.z < -c.w;
            outside[5] += c.z > c.w;
        }
        for (int k : outside)
            if (k == 8)
                return AR_Skip;
        return AR_Continue;
    }
};

class TransparencyAgent : public ARenderAgent {
public:
    ARenderAgent* Clone() const override { return new TransparencyAgent; }
    void BeginPass(ADrawContext&, PassState& pass) override
    {
        if (!pass.transparent)
            pass.transparent = new RenderList;
        pass.transparent->items.clear();
    }
    int Visit(ADrawContext& context, PassState& pass, RenderItem& item) override
    {
        EffectInstance* test = !pass.testOriginalObject && context.OverrideEffect() ? context.OverrideEffect()
                                                                                    : item.effect.get();
        if (!test || !test->IsTransparent(&context, &item.color))
            return AR_Continue;
        if (!pass.discardTransparent && pass.transparent)
            pass.transparent->items.push_back(item);
        return AR_Skip;
    }
};

class DrawAgent : public ARenderAgent {
public:
    ARenderAgent* Clone() const override { return new DrawAgent; }
    int Visit(ADrawContext& context, PassState&, RenderItem& item) override
    {
        EffectInstance* effect = context.OverrideEffect() ? context.OverrideEffect() : item.effect.get();
        if (context.Device() && context.Device()->Draw(&context, item.mesh, effect, item.world, item.clipPlanes.get()))
            ++drawn;
        return AR_Continue;
    }
    int drawn = 0;
};

struct AgentTable {
    std::mutex mutex;
    std::map<std::string, AutoPtr<ARenderAgent>> prototypes;
    AgentTable()
    {
        prototypes["DrawFilterAgent"] = new DrawFilterAgent;
        prototypes["FrustumAgent"] = new FrustumAgent;
        prototypes["TransparencyAgent"] = new TransparencyAgent;
        prototypes["DrawAgent"] = new DrawAgent;
        for (const char* n : {"RealizeBoxAgent", "LODAgent", "ImposterAgent", "SwapAgent"})
            prototypes[n] = new PassAgent;
    }
};

AgentTable& agents()
{
    static AgentTable* t = new AgentTable;
    return *t;
}

} // namespace

void AgentFactory::Register(const std::string& name, ARenderAgent* prototype)
{
    AutoPtr<ARenderAgent> hold(prototype);
    std::lock_guard<std::mutex> lock(agents().mutex);
    if (prototype)
        agents().prototypes[name] = prototype;
    else
        agents().prototypes.erase(name);
}

bool AgentFactory::Contains(const std::string& name)
{
    std::lock_guard<std::mutex> lock(agents().mutex);
    return agents().prototypes.count(name) != 0;
}

ARenderAgent* AgentFactory::Create(const std::string& name)
{
    std::lock_guard<std::mutex> lock(agents().mutex);
    auto it = agents().prototypes.find(name);
    return it == agents().prototypes.end() ? nullptr : it->second->Clone();
}

bool AgentChain::SetAgentList(const std::string& names)
{
    std::vector<std::string> list;
    std::vector<AutoPtr<ARenderAgent>> made;
    size_t start = 0;
    while (start <= names.size()) {
        size_t end = names.find(',', start);
        if (end == std::string::npos)
            end = names.size();
        std::string n = names.substr(start, end - start);
        n.erase(0, n.find_first_not_of(' '));
        n.erase(n.find_last_not_of(' ') + 1);
        if (!n.empty()) {
            AutoPtr<ARenderAgent> a(AgentFactory::Create(n));
            if (!a)
                return false;
            list.push_back(n);
            made.push_back(a);
        }
        start = end + 1;
    }
    mNames.swap(list);
    mAgents.swap(made);
    return true;
}

ARenderAgent* AgentChain::Agent(const std::string& name) const
{
    for (size_t i = 0; i < mNames.size(); ++i)
        if (mNames[i] == name)
            return mAgents[i].get();
    return nullptr;
}

int AgentChain::Render(ADrawContext& context, RenderList& list, PassState& pass)
{
    for (auto& a : mAgents)
        a->BeginPass(context, pass);
    int drawnBefore = 0;
    for (auto& a : mAgents)
        if (auto* d = dynamic_cast<DrawAgent*>(a.get()))
            drawnBefore += d->drawn;
    for (RenderItem& item : list.items)
        for (auto& a : mAgents)
            if (a->Visit(context, pass, item) == AR_Skip)
                break;
    for (auto& a : mAgents)
        a->EndPass(context, pass);
    int drawn = 0;
    for (auto& a : mAgents)
        if (auto* d = dynamic_cast<DrawAgent*>(a.get()))
            drawn += d->drawn;
    return drawn - drawnBefore;
}

int AgentChain::SetRenderParameter(const std::string& name, const EffectParameter& value)
{
    int taken = 0;
    for (auto& a : mAgents)
        for (ParameterSet* set : {&a->AgentInputs(), &a->AgentOutputs()}) {
            EffectParameter* p = set->Get(name);
            if (!p || p->kind != value.kind)
                continue;
            *p = value;
            p->name = name;
            p->changed = true;
            ++taken;
        }
    return taken;
}

int AgentChain::SetRenderParameterBool(const std::string& name, bool value)
{
    EffectParameter p;
    p.kind = PK_Bool;
    p.i = value ? 1 : 0;
    return SetRenderParameter(name, p);
}

int AgentChain::SetRenderParameterObject(const std::string& name, ARefCounted* value)
{
    EffectParameter p;
    p.kind = PK_Object;
    p.object = value;
    return SetRenderParameter(name, p);
}

namespace {
WorldFiller& worldFiller()
{
    static WorldFiller filler = nullptr;
    return filler;
}

const bool gScriptRendererRegistered = Objects::ClassFactory::Register(
    Objects::Intern(L"ScriptPipeRenderer"), []() -> Objects::ARefCounted* { return new ScriptPipeRenderer; });
} // namespace

void SetWorldFiller(WorldFiller filler) { worldFiller() = filler; }

AutoPtr<RenderList> ResolveWorld(ARefCounted* world, ADrawContext& context)
{
    if (!world)
        return nullptr;
    if (auto* list = dynamic_cast<RenderList*>(world))
        return list;
    AutoPtr<RenderList> filled(new RenderList);
    if (!worldFiller() || !worldFiller()(world, context, *filled))
        return nullptr;
    return filled;
}

// ---------------------------------------------------------------- fragments

std::vector<Fragment*> Fragment::Sources() const
{
    std::vector<Fragment*> out;
    for (const auto& l : mLinks)
        out.push_back(l.second.source.get());
    return out;
}

Fragment::Fragment(const std::string& name, const std::string& description) : mName(name), mDescription(description)
{
    mInputs.SetObject("final", nullptr);
    mOutputs.SetObject("output", nullptr);
}

std::string Fragment::InputName(const std::string& name) const
{
    auto it = mAliases.find(name);
    return it == mAliases.end() ? name : it->second;
}

bool Fragment::Connect(const std::string& input, Fragment* source, const std::string& output)
{
    if (!source || source == this)
        return false;
    mLinks[InputName(input)] = Link{AutoPtr<Fragment>(source), output};
    return true;
}

bool Fragment::Run(FragmentRun& run)
{
    if (run.done.count(this))
        return true;
    run.done.insert(this); // also stops cycles
    for (auto& l : mLinks) {
        if (!l.second.source->Run(run))
            return false;
        const EffectParameter* out = l.second.source->Outputs().Get(l.second.output);
        if (!out)
            return false;
        EffectParameter* in = mInputs.At(mInputs.Add(l.first, out->kind));
        if (in->kind != out->kind)
            return false;
        const std::string inName = in->name;
        *in = *out;
        in->name = inName;
    }
    // Values set under a published outer name reach the inner input.
    for (const auto& a : mAliases) {
        const EffectParameter* outer = mInputs.Get(a.first);
        if (!outer)
            continue;
        EffectParameter* inner = mInputs.At(mInputs.Add(a.second, outer->kind));
        if (inner->kind == outer->kind) {
            const std::string innerName = inner->name;
            *inner = *outer;
            inner->name = innerName;
        }
    }
    run.log.push_back(mName);
    return Execute(run);
}

ARenderTarget* FragmentRun::Acquire(const TargetDescription& description)
{
    ARenderTarget* t = device ? device->AcquireTarget(description) : nullptr;
    if (t)
        acquired.push_back(t);
    return t;
}

void FragmentRun::ReleaseAll()
{
    for (ARenderTarget* t : acquired)
        device->ReleaseTarget(t);
    acquired.clear();
}

ARenderTarget* Fragment::DrawTarget(FragmentRun& run)
{
    auto* final = dynamic_cast<ARenderTarget*>(mInputs.GetObject("final"));
    if (final && !mFinalToNull)
        return final;
    ARenderTarget* like = final ? final : run.device->RenderTarget(0);
    if (!like)
        return nullptr;
    TargetDescription d = like->Description();
    ARenderTarget* own = run.Acquire(d);
    if (own) {
        run.device->SetRenderTarget(0, own);
        run.device->Clear(CF_Color | CF_Depth | CF_Stencil, Vec4(0, 0, 0, 0), 1.0f, 0);
    }
    return own;
}

FragmentGraph::FragmentGraph(Fragment* end, const std::string& name) : Fragment(name, "Fragment graph"), mEnd(end)
{
    if (end)
        Connect("end", end, "output");
}

bool FragmentGraph::Execute(FragmentRun&)
{
    if (!mEnd)
        return false;
    // Every output of the end fragment shows through the graph.
    for (size_t i = 0; i < mEnd->Outputs().Size(); ++i) {
        const EffectParameter* p = mEnd->Outputs().At(int(i));
        *mOutputs.At(mOutputs.Add(p->name, p->kind)) = *p;
    }
    return true;
}

namespace {

// Full-screen passes draw this quad with identity matrices.
SimpleMesh* screenQuad()
{
    static AutoPtr<SimpleMesh>* quad = nullptr;
    if (!quad) {
        const float pos[] = {-1, 1, 0, 1, 1, 0, 1, -1, 0, -1, -1, 0};
        const float uv[] = {0, 0, 1, 0, 1, 1, 0, 1}; // (0, 0) at the top left
        quad = new AutoPtr<SimpleMesh>(BuildQuads(pos, 1, uv));
    }
    return quad->get();
}

const char* const kQuadVertex = R"GLSL(
[vertex]
layout(location = 0) in vec3 inPosition;
layout(location = 3) in vec2 inTexCoord;
out vec2 vUV;
void main()
{
    gl_Position = vec4(inPosition.xy, 0.0, 1.0);
    vUV = inTexCoord;
}
)GLSL";

const char* const kGradientFragment = R"GLSL(
[fragment]
uniform vec4 ColorTop;
uniform vec4 ColorMiddle;
uniform vec4 ColorBottom;
in vec2 vUV;
out vec4 color;
void main()
{
    float t = clamp(vUV.y, 0.0, 1.0);
    color = t < 0.5 ? mix(ColorTop, ColorMiddle, t * 2.0) : mix(ColorMiddle, ColorBottom, t * 2.0 - 1.0);
}
)GLSL";

// Targets are sampled by window position, so their row order never matters.
const char* const kResolveAverageFragment = R"GLSL(
[fragment]
uniform sampler2D Accumulated;
out vec4 color;
void main()
{
    vec4 a = texelFetch(Accumulated, ivec2(gl_FragCoord.xy), 0);
    color = a.a > 0.0 ? vec4(a.rgb / a.a, clamp(a.a, 0.0, 1.0)) : vec4(0.0);
}
)GLSL";

const char* const kCopyFragment = R"GLSL(
[fragment]
uniform sampler2D Source;
out vec4 color;
void main()
{
    color = texelFetch(Source, ivec2(gl_FragCoord.xy), 0);
}
)GLSL";

// View-space depth of the drawn surfaces.
const char* const kDepthSource = R"GLSL(
[vertex]
layout(location = 0) in vec3 inPosition;
uniform mat4 WorldViewProjection;
out float vDepth;
void main()
{
    gl_Position = WorldViewProjection * vec4(inPosition, 1.0);
    vDepth = gl_Position.z / gl_Position.w * 0.5 + 0.5;
}
[fragment]
in float vDepth;
out vec4 color;
void main()
{
    color = vec4(vDepth, 0.0, 0.0, 1.0);
}
)GLSL";

const char* const kOcclusionFragment = R"GLSL(
[fragment]
uniform sampler2D SceneTex;
uniform sampler2D DepthTex;
uniform float Radius;
uniform float Strength;
uniform float Bias;
out vec4 color;
void main()
{
    ivec2 p = ivec2(gl_FragCoord.xy);
    ivec2 size = textureSize(DepthTex, 0);
    vec4 scene = texelFetch(SceneTex, p, 0);
    float d = texelFetch(DepthTex, p, 0).r;
    float occluded = 0.0;
    float count = 0.0;
    for (int k = 0; k < 16; ++k) {
        float a = 6.2831853 * float(k) / 16.0;
        float r = Radius * (0.5 + 0.5 * float(k % 2));
        ivec2 q = clamp(p + ivec2(cos(a) * r, sin(a) * r), ivec2(0), size - 1);
        float dq = texelFetch(DepthTex, q, 0).r;
        occluded += (d < 1.0 && dq < d - Bias) ? 1.0 : 0.0;
        count += 1.0;
    }
    color = vec4(scene.rgb * (1.0 - Strength * occluded / count), scene.a);
}
)GLSL";

const char* const kShadowGroundSource = R"GLSL(
[vertex]
layout(location = 0) in vec3 inPosition;
uniform mat4 World;
uniform mat4 WorldViewProjection;
uniform mat4 LightViewProjection;
out vec4 vLight;
void main()
{
    vec4 p = vec4(inPosition, 1.0);
    gl_Position = WorldViewProjection * p;
    vLight = LightViewProjection * (World * p);
}
[fragment]
uniform sampler2D ShadowMapTex;
uniform vec4 Color;
uniform float Intensity;
uniform float Threshold;
uniform float Border;
uniform int Softness;
in vec4 vLight;
out vec4 color;
void main()
{
    vec3 n = vLight.xyz / vLight.w;
    if (any(lessThan(n, vec3(-1.0))) || any(greaterThan(n, vec3(1.0)))) {
        color = vec4(0.0);
        return;
    }
    vec2 size = vec2(textureSize(ShadowMapTex, 0));
    vec2 st = n.xy * 0.5 + 0.5;
    float depth = n.z * 0.5 + 0.5;
    float shadow = 0.0, count = 0.0;
    for (int y = -Softness; y <= Softness; ++y)
        for (int x = -Softness; x <= Softness; ++x) {
            float stored = texture(ShadowMapTex, st + vec2(x, y) / size).r;
            shadow += stored < depth - Border * 0.1 ? 1.0 : 0.0;
            count += 1.0;
        }
    shadow /= count;
    if (shadow < Threshold * 0.1) {
        color = vec4(0.0);
        return;
    }
    color = vec4(Color.rgb, Intensity * shadow);
}
)GLSL";

AEffect* sourceEffect(AVirtualDevice* device, const std::string& a, const std::string& b = std::string())
{
    return device->Effects().AcquireFromSource(a + b, "Main");
}

// Saves the device's states and sets those of a full-screen or helper pass.
void beginPass(AVirtualDevice* dev, const char* raster, const char* depth, const char* blend)
{
    dev->SaveStates();
    dev->ApplyState(raster);
    dev->ApplyState(depth);
    dev->ApplyState(blend);
}

// Draws the screen quad with an effect instance into target 0.
bool drawScreen(FragmentRun& run, EffectInstance* effect)
{
    ADrawContext& ctx = *run.context;
    const Mat4 view = ctx.ViewMatrix(), proj = ctx.ProjectionMatrix();
    ctx.SetViewMatrix(Mat4());
    ctx.SetProjectionMatrix(Mat4());
    const bool ok = run.device->Draw(&ctx, screenQuad(), effect, Mat4());
    ctx.SetViewMatrix(view);
    ctx.SetProjectionMatrix(proj);
    return ok;
}

Vec4 input4(const ParameterSet& p, const std::string& name, const Vec4& fallback)
{
    const EffectParameter* e = p.Get(name);
    if (!e)
        return fallback;
    if (e->kind == PK_Float3)
        return Vec4(e->f[0], e->f[1], e->f[2], 1.0f);
    if (e->kind == PK_Float4)
        return Vec4(e->f[0], e->f[1], e->f[2], e->f[3]);
    return fallback;
}

class ClearFragment : public Fragment {
public:
    ClearFragment() : Fragment("VE_ClearFragment", "Clears the target")
    {
        mInputs.SetFloat4("ClearColor", Vec4(0, 0, 0, 0));
        mInputs.SetFloat("ClearDepth", 1.0f);
        mInputs.SetInt("ClearStencil", 0);
    }
    Fragment* Clone() const override { return new ClearFragment(*this); }

protected:
    bool Execute(FragmentRun& run) override
    {
        ARenderTarget* t = DrawTarget(run);
        if (!t)
            return false;
        run.device->SetRenderTarget(0, t);
        run.device->Clear(CF_Color | CF_Depth | CF_Stencil, input4(mInputs, "ClearColor", Vec4()),
                          mInputs.GetFloat("ClearDepth", 1.0f), mInputs.GetInt("ClearStencil"));
        mOutputs.SetObject("output", t);
        return true;
    }
};

class GradientFragment : public Fragment {
public:
    GradientFragment() : Fragment("VE_Gradient", "Background gradient")
    {
        mInputs.SetFloat3("ColorTop", Vec3(0.55f, 0.6f, 0.7f));
        mInputs.SetFloat3("ColorMiddle", Vec3(0.75f, 0.78f, 0.82f));
        mInputs.SetFloat3("ColorBottom", Vec3(0.92f, 0.92f, 0.92f));
    }
    Fragment* Clone() const override { return new GradientFragment(*this); }

private:
    // A gradient of one colour in bytes is that colour's clear, byte for byte: every sample
    // of the screen quad takes it, and each channel lies far from a rounding boundary.
    bool paintsAsClear(const ARenderTarget* t, const Vec4& top) const
    {
        if (t->Format() != TF_RGBA8 && t->Format() != TF_BGRA8)
            return false;
        for (const char* n : {"ColorMiddle", "ColorBottom"}) {
            const Vec4 c = input4(mInputs, n, Vec4(0, 0, 0, 1));
            if (c.x != top.x || c.y != top.y || c.z != top.z || c.w != top.w)
                return false;
        }
        for (float c : {top.x, top.y, top.z, top.w}) {
            const float scaled = c * 255.0f;
            if (!(c >= 0.0f && c <= 1.0f) || std::fabs(scaled - std::round(scaled)) > 1e-3f)
                return false;
        }
        return true;
    }

protected:
    bool Execute(FragmentRun& run) override
    {
        ARenderTarget* t = DrawTarget(run);
        AEffect* e = sourceEffect(run.device, kQuadVertex, kGradientFragment);
        if (!t || !e)
            return false;
        run.device->SetRenderTarget(0, t);
        const Vec4 top = input4(mInputs, "ColorTop", Vec4(0, 0, 0, 1));
        if (paintsAsClear(t, top)) {
            run.device->Clear(CF_Color, top, 1.0f, 0);
            mOutputs.SetObject("output", t);
            return true;
        }
        AutoPtr<EffectInstance> inst(e->NewInstance());
        for (const char* n : {"ColorTop", "ColorMiddle", "ColorBottom"})
            inst->Parameters().SetFloat4(n, input4(mInputs, n, Vec4(0, 0, 0, 1)));
        beginPass(run.device, "FillNoCull", "ZOff", "BlendOff");
        const bool ok = drawScreen(run, inst);
        run.device->RestoreStates();
        mOutputs.SetObject("output", t);
        return ok;
    }
};

// The scene: opaque items at once, transparent ones deferred, sorted and blended.
class SceneFragment : public Fragment {
public:
    explicit SceneFragment(const std::string& name = "VE_Draw3DFragment")
        : Fragment(name, "Draws a render list")
    {
        for (const char* b : {"wireframe", "noculltransparency", "backfacetransparency", "EnableOcclusionView",
                              "DiscardTransparentObjects", "TestTransparencyOfOriginalObject", "solidPassBlendEnabled"})
            mInputs.SetBool(b, false);
        mInputs.SetObject("world", nullptr);
        mInputs.SetObject("renderer", nullptr);
        mInputs.SetObject("depthstencil", nullptr);
        mOutputs.SetObject("rendererOut", nullptr);
        mOutputs.SetObject("TransparencyList", nullptr);
    }
    Fragment* Clone() const override { return new SceneFragment(*this); }

protected:
    bool Execute(FragmentRun& run) override
    {
        AVirtualDevice* dev = run.device;
        auto* final = dynamic_cast<ARenderTarget*>(mInputs.GetObject("final"));
        ARenderTarget* t = final && !mFinalToNull ? final : nullptr;
        if (!t) {
            t = DrawTarget(run);
            if (!t)
                return false;
            dev->SetRenderTarget(0, t);
            // Without a final target: colour to transparent black, and depth and stencil
            // too unless a depth-stencil target is given.
            const bool ownDepth = mInputs.GetObject("depthstencil") == nullptr;
            dev->Clear(CF_Color | (ownDepth ? CF_Depth | CF_Stencil : 0u), Vec4(0, 0, 0, 0), 1.0f, 0);
        }
        dev->SetRenderTarget(0, t);
        AutoPtr<AgentChain> chain(dynamic_cast<AgentChain*>(mInputs.GetObject("renderer")));
        if (!chain) {
            chain = new AgentChain;
            chain->SetAgentList("DrawFilterAgent,FrustumAgent,TransparencyAgent,DrawAgent");
        }
        AutoPtr<RenderList> world = ResolveWorld(mInputs.GetObject("world"), *run.context);
        PassState pass;
        pass.transparent = new RenderList;
        pass.discardTransparent = mInputs.GetBool("DiscardTransparentObjects");
        pass.testOriginalObject = mInputs.GetBool("TestTransparencyOfOriginalObject");
        dev->SaveStates();
        dev->SetStateParameter("SetBlendEnable", mInputs.GetBool("solidPassBlendEnabled"));
        if (world) {
            if (mInputs.GetBool("wireframe")) {
                dev->SaveStates();
                dev->SetStateParameter("FillMode", EFillWireFrame);
                chain->Render(*run.context, *world, pass);
                dev->RestoreStates();
            } else {
                chain->Render(*run.context, *world, pass);
            }
        }
        dev->RestoreStates();
        SortRenderListByZ(*pass.transparent, *run.context);
        dev->SaveStates();
        dev->ApplyState("BlendMultOver");
        dev->ApplyState(mInputs.GetBool("EnableOcclusionView") ? "ZLessEqual" : "ZLessEqualNoW");
        const bool noCull = mInputs.GetBool("noculltransparency");
        auto drawAll = [&](ECullMode cull) {
            dev->SetStateParameter("CullMode", cull);
            for (RenderItem& item : pass.transparent->items) {
                EffectInstance* e = run.context->OverrideEffect() ? run.context->OverrideEffect() : item.effect.get();
                dev->Draw(run.context, item.mesh, e, item.world, item.clipPlanes.get());
            }
        };
        if (noCull) {
            drawAll(ECullNone);
        } else {
            if (mInputs.GetBool("backfacetransparency"))
                drawAll(ECullFront);
            drawAll(ECullBack);
        }
        dev->RestoreStates();
        mOutputs.SetObject("output", t);
        mOutputs.SetObject("rendererOut", chain);
        mOutputs.SetObject("TransparencyList", pass.transparent);
        return true;
    }
};

// Order-independent blending: transparent items add (rgb·a, a) into a float target, whose
// average colour is then blended over the target.
class WeightedAverageFragment : public Fragment {
public:
    WeightedAverageFragment() : Fragment("VE_WeightedAverageFragment", "Weighted-average transparency")
    {
        mInputs.SetObject("world", nullptr);
        mInputs.SetBool("backfacetransparency", false);
        mInputs.SetFloat3("ColorTop", Vec3(0.2f, 0.2f, 0.2f));
        mInputs.SetFloat3("ColorMiddle", Vec3(0.2f, 0.2f, 0.2f));
        mInputs.SetFloat3("ColorBottom", Vec3(0.2f, 0.2f, 0.2f));
    }
    Fragment* Clone() const override { return new WeightedAverageFragment(*this); }

protected:
    bool Execute(FragmentRun& run) override
    {
        AVirtualDevice* dev = run.device;
        ARenderTarget* t = DrawTarget(run);
        if (!t)
            return false;
        AutoPtr<RenderList> world = ResolveWorld(mInputs.GetObject("world"), *run.context);
        TargetDescription d = t->Description();
        d.format = TF_RGBA16F;
        d.samples = 0;
        ARenderTarget* accum = run.Acquire(d);
        AEffect* resolve = sourceEffect(dev, kQuadVertex, kResolveAverageFragment);
        if (!accum || !resolve) {
            return false;
        }
        dev->SetRenderTarget(0, accum);
        dev->Clear(CF_Color | CF_Depth, Vec4(0, 0, 0, 0), 1.0f, 0);
        AutoPtr<GraphicScheme> saved(run.context->Scheme());
        AutoPtr<GraphicScheme> scheme(new GraphicScheme);
        if (saved)
            for (const auto& l : saved->Lights())
                scheme->AddLight(l);
        scheme->TransparencyTechnique(1);
        run.context->SetScheme(scheme);
        dev->SaveStates();
        dev->ApplyState("BlendAdd");
        dev->ApplyState("ZOff");
        dev->SetStateParameter("CullMode", mInputs.GetBool("backfacetransparency") ? ECullNone : ECullBack);
        if (world)
            for (RenderItem& item : world->items)
                if (!item.IsHidden())
                    dev->Draw(run.context, item.mesh, item.effect, item.world, item.clipPlanes.get());
        run.context->SetScheme(saved);
        dev->SetRenderTarget(0, t);
        AutoPtr<EffectInstance> inst(resolve->NewInstance());
        inst->Parameters().SetObject("Accumulated", accum);
        dev->ApplyState("BlendMultOver");
        dev->SetStateParameter("CullMode", ECullNone);
        const bool ok = drawScreen(run, inst);
        dev->RestoreStates();
        mOutputs.SetObject("output", t);
        return ok;
    }
};

// Renders the view-space depth of a list into a float target of the given size.
ARenderTarget* renderDepth(FragmentRun& run, RenderList* world, const TargetDescription& like, const Mat4& view,
                           const Mat4& proj)
{
    AVirtualDevice* dev = run.device;
    TargetDescription d = like;
    d.format = TF_R32F;
    d.samples = 0;
    d.depth = true;
    ARenderTarget* depth = run.Acquire(d);
    AEffect* e = sourceEffect(dev, kDepthSource);
    if (!depth || !e) {
        return nullptr;
    }
    dev->SetRenderTarget(0, depth);
    dev->Clear(CF_Color | CF_Depth, Vec4(1, 1, 1, 1), 1.0f, 0);
    AutoPtr<EffectInstance> inst(e->NewInstance());
    const Mat4 v0 = run.context->ViewMatrix(), p0 = run.context->ProjectionMatrix();
    run.context->SetViewMatrix(view);
    run.context->SetProjectionMatrix(proj);
    beginPass(dev, "FillNoCull", "ZLessEqual", "BlendOff");
    if (world)
        for (RenderItem& item : world->items)
            if (!item.IsHidden())
                dev->Draw(run.context, item.mesh, inst, item.world, item.clipPlanes.get());
    dev->RestoreStates();
    run.context->SetViewMatrix(v0);
    run.context->SetProjectionMatrix(p0);
    return depth;
}

class AmbientOcclusionFragment : public Fragment {
public:
    AmbientOcclusionFragment() : Fragment("VE_ScreenSpaceAmbientOcclusion", "Screen-space ambient occlusion")
    {
        mInputs.SetObject("sceneBuffer", nullptr);
        mInputs.SetObject("world", nullptr);
        mInputs.SetFloat("Radius", 6.0f);
        mInputs.SetFloat("Strength", 0.8f);
        mInputs.SetFloat("Bias", 0.0005f);
        mInputs.SetBool("Enabled", true);
    }
    Fragment* Clone() const override { return new AmbientOcclusionFragment(*this); }

protected:
    bool Execute(FragmentRun& run) override
    {
        AVirtualDevice* dev = run.device;
        auto* scene = dynamic_cast<ARenderTarget*>(mInputs.GetObject("sceneBuffer"));
        if (!scene)
            return false;
        auto* final = dynamic_cast<ARenderTarget*>(mInputs.GetObject("final"));
        const bool intoScene = !final || mFinalToNull || final == scene;
        // Switched off, the scene passes through; a scene drawn in the final target stays
        // there with its depth.
        if (!mInputs.GetBool("Enabled", true)) {
            if (intoScene) {
                mOutputs.SetObject("output", scene);
                return true;
            }
            AEffect* copy = sourceEffect(dev, kQuadVertex, kCopyFragment);
            if (!copy)
                return false;
            dev->SetRenderTarget(0, final);
            AutoPtr<EffectInstance> c(copy->NewInstance());
            c->Parameters().SetObject("Source", scene);
            beginPass(dev, "FillNoCull", "ZOff", "BlendOff");
            const bool ok = drawScreen(run, c);
            dev->RestoreStates();
            mOutputs.SetObject("output", final);
            return ok;
        }
        AutoPtr<RenderList> world = ResolveWorld(mInputs.GetObject("world"), *run.context);
        ARenderTarget* depth = renderDepth(run, world, scene->Description(), run.context->ViewMatrix(),
                                           run.context->ProjectionMatrix());
        AEffect* e = sourceEffect(dev, kQuadVertex, kOcclusionFragment);
        AEffect* copy = sourceEffect(dev, kQuadVertex, kCopyFragment);
        ARenderTarget* t = intoScene ? run.Acquire(scene->Description()) : final;
        if (!depth || !e || !copy || !t)
            return false;
        dev->SetRenderTarget(0, t);
        AutoPtr<EffectInstance> inst(e->NewInstance());
        inst->Parameters().SetObject("SceneTex", scene);
        inst->Parameters().SetObject("DepthTex", depth);
        inst->Parameters().SetFloat("Radius", mInputs.GetFloat("Radius", 6.0f));
        inst->Parameters().SetFloat("Strength", mInputs.GetFloat("Strength", 0.8f));
        inst->Parameters().SetFloat("Bias", mInputs.GetFloat("Bias", 0.0005f));
        beginPass(dev, "FillNoCull", "ZOff", "BlendOff");
        bool ok = drawScreen(run, inst);
        if (ok && final == scene && !mFinalToNull) {
            // Back into the final target, whose depth the later passes test against.
            dev->SetRenderTarget(0, final);
            AutoPtr<EffectInstance> c(copy->NewInstance());
            c->Parameters().SetObject("Source", t);
            ok = drawScreen(run, c);
            t = final;
        }
        dev->RestoreStates();
        mOutputs.SetObject("output", t);
        return ok;
    }
};

class ShadowMapFragment : public Fragment {
public:
    ShadowMapFragment() : Fragment("VE_SoftShadows_Map", "Soft-shadow map")
    {
        mInputs.SetObject("world", nullptr);
        mInputs.SetObject("shadowMapTarget", nullptr);
        mInputs.SetMatrix("lightView", Mat4());
        mInputs.SetMatrix("lightProjection", Mat4());
        mInputs.SetBool("SoftenFlag", true);
        mInputs.SetFloat("Softness", 4.0f);
        mInputs.SetBool("Exponential", false);
        mInputs.SetObject("renderer", nullptr);
    }
    Fragment* Clone() const override { return new ShadowMapFragment(*this); }

protected:
    bool Execute(FragmentRun& run) override
    {
        auto* target = dynamic_cast<ARenderTarget*>(mInputs.GetObject("shadowMapTarget"));
        if (!target)
            return false;
        AutoPtr<RenderList> world = ResolveWorld(mInputs.GetObject("world"), *run.context);
        ARenderTarget* depth = renderDepth(run, world, target->Description(), mInputs.GetMatrix("lightView"),
                                           mInputs.GetMatrix("lightProjection"));
        if (!depth)
            return false;
        // The map keeps the depth; the target given receives it.
        mOutputs.SetObject("output", depth);
        mOutputs.SetObject("ShadowMap", depth);
        mOutputs.SetMatrix("LightViewProjection",
                           Math::Multiply(mInputs.GetMatrix("lightView"), mInputs.GetMatrix("lightProjection")));
        mOutputs.SetInt("Softness", mInputs.GetBool("SoftenFlag", true) ? int(mInputs.GetFloat("Softness", 4.0f) / 2) : 0);
        return true;
    }
};

class ShadowRenderFragment : public Fragment {
public:
    ShadowRenderFragment() : Fragment("VE_SoftShadows_Render", "Ground shadows")
    {
        mInputs.SetObject("previousScript", nullptr);
        mInputs.SetObject("world", nullptr);
        mInputs.SetObject("ShadowMap", nullptr);
        mInputs.SetMatrix("LightViewProjection", Mat4());
        mInputs.SetInt("Softness", 1);
        mInputs.SetFloat("Intensity", 0.5f);
        mInputs.SetFloat3("Color", Vec3(0, 0, 0));
        mInputs.SetFloat("Threshold", 0.3f);
        mInputs.SetFloat("Border", 0.05f);
        Publish("Intensity", "GroundPlaneIntensity");
        Publish("Color", "GroundShadowColor");
        Publish("world", "GroundPlane");
        Publish("ShadowMap", "GroundShadowMapTarget");
    }
    Fragment* Clone() const override { return new ShadowRenderFragment(*this); }

protected:
    bool Execute(FragmentRun& run) override
    {
        AVirtualDevice* dev = run.device;
        auto* previous = dynamic_cast<ARenderTarget*>(mInputs.GetObject("previousScript"));
        auto* map = dynamic_cast<ARenderTarget*>(mInputs.GetObject("ShadowMap"));
        AutoPtr<RenderList> ground = ResolveWorld(mInputs.GetObject("world"), *run.context);
        ARenderTarget* t = previous ? previous : DrawTarget(run);
        AEffect* e = sourceEffect(dev, kShadowGroundSource);
        if (!t || !e)
            return false;
        dev->SetRenderTarget(0, t);
        mOutputs.SetObject("output", t);
        if (!map || !ground)
            return true; // nothing casts or receives: the picture stays as it was
        AutoPtr<EffectInstance> inst(e->NewInstance());
        ParameterSet& p = inst->Parameters();
        p.SetObject("ShadowMapTex", map);
        p.SetMatrix("LightViewProjection", mInputs.GetMatrix("LightViewProjection"));
        p.SetInt("Softness", std::max(0, std::min(8, mInputs.GetInt("Softness", 1))));
        p.SetFloat4("Color", input4(mInputs, "Color", Vec4(0, 0, 0, 1)));
        p.SetFloat("Intensity", mInputs.GetFloat("Intensity", 0.5f));
        p.SetFloat("Threshold", mInputs.GetFloat("Threshold", 0.3f));
        p.SetFloat("Border", mInputs.GetFloat("Border", 0.05f));
        beginPass(dev, "FillNoCull", "ZLessEqualNoW", "BlendMultOver");
        for (RenderItem& item : ground->items)
            dev->Draw(run.context, item.mesh, inst, item.world);
        dev->RestoreStates();
        return true;
    }
};

// Progressive rendering: runs its effect and steers the level-of-detail scale by the frame
// rate measured between runs (coarser while interactive frames are slow, finer when fast).
class ProgressiveFragment : public Fragment {
public:
    ProgressiveFragment() : Fragment("ViewportRenderGraph", "Progressive viewport rendering")
    {
        mInputs.SetObject("effect", nullptr);
        mInputs.SetFloat("desiredFrameRate", 10.0f);
        mInputs.SetBool("isInteractive", true);
        mInputs.SetFloat("averageFrameRate", 10.0f);
        mInputs.SetFloat("progressiveFrameRateDelta", 1.0f);
        mInputs.SetFloat("interactiveFrameRateDelta", 1.0f);
        mInputs.SetBool("useEffectsWhileInteractive", true);
        mInputs.SetFloat("progressiveEffectsDelta", 4.0f);
        mInputs.SetFloat("maxLODScale", 8.0f);
        mInputs.SetFloat("measuredFrameRate", -1.0f); // > 0 replaces the clock
        for (const char* s : {"standardLODStrategy", "optimizedLODStrategy", "progressiveLODStrategy"})
            mInputs.SetObject(s, nullptr);
        mOutputs.SetObject("effectOutput", nullptr);
        mOutputs.SetFloat("lodScale", 1.0f);
        mOutputs.SetFloat("averageFrameRate", 10.0f);
    }
    Fragment* Clone() const override { return new ProgressiveFragment(*this); }

protected:
    bool Execute(FragmentRun&) override
    {
        const auto now = std::chrono::steady_clock::now();
        float rate = mInputs.GetFloat("measuredFrameRate", -1.0f);
        if (!(rate > 0.0f) && mHaveLast) {
            const double s = std::chrono::duration<double>(now - mLast).count();
            rate = s > 0 ? float(1.0 / s) : 0.0f;
        }
        mLast = now;
        mHaveLast = true;
        float average = mOutputs.GetFloat("averageFrameRate", mInputs.GetFloat("averageFrameRate", 10.0f));
        if (rate > 0.0f && std::isfinite(rate))
            average = 0.7f * average + 0.3f * rate;
        const float desired = std::max(0.1f, mInputs.GetFloat("desiredFrameRate", 10.0f));
        const bool interactive = mInputs.GetBool("isInteractive", true);
        const float delta = interactive ? mInputs.GetFloat("interactiveFrameRateDelta", 1.0f)
                                        : mInputs.GetFloat("progressiveFrameRateDelta", 1.0f);
        float scale = mOutputs.GetFloat("lodScale", 1.0f);
        if (interactive && average < desired - delta)
            scale *= 1.5f;
        else if (!interactive || average > desired + delta)
            scale /= 1.5f;
        scale = std::max(1.0f, std::min(scale, std::max(1.0f, mInputs.GetFloat("maxLODScale", 8.0f))));
        mOutputs.SetFloat("lodScale", scale);
        mOutputs.SetFloat("averageFrameRate", average);
        mOutputs.SetObject("effectOutput", mInputs.GetObject("effect"));
        mOutputs.SetObject("output", mInputs.GetObject("effect"));
        return true;
    }

private:
    std::chrono::steady_clock::time_point mLast;
    bool mHaveLast = false;
};

// Glow: the kernel blur of the scene's alpha into a half-size target, then the scene
// where it is opaque and the glow elsewhere. Uses the effects registered under
// ("Glow_Gaussian", "BlurKernel") and ("Glow_Composite", "").
class GlowFragment : public Fragment {
public:
    GlowFragment() : Fragment("ZV_GlowEffect", "Post processing to add glow effect")
    {
        mInputs.SetObject("sceneBuffer", nullptr);
        mOutputs.SetObject("blurTarget", nullptr);
    }
    Fragment* Clone() const override { return new GlowFragment(*this); }

protected:
    bool Execute(FragmentRun& run) override
    {
        AVirtualDevice* dev = run.device;
        auto* scene = dynamic_cast<ARenderTarget*>(mInputs.GetObject("sceneBuffer"));
        AEffect* blur = dev->Effects().Find("Glow_Gaussian", "BlurKernel");
        AEffect* composite = dev->Effects().Find("Glow_Composite", "");
        if (!scene || !blur || !composite)
            return false;
        auto* final = dynamic_cast<ARenderTarget*>(mInputs.GetObject("final"));
        TargetDescription half = (final ? final : scene)->Description();
        half.width = std::max(1, half.width / 2);
        half.height = std::max(1, half.height / 2);
        half.samples = 0;
        ARenderTarget* small = run.Acquire(half);
        if (!small)
            return false;
        dev->SetRenderTarget(0, small);
        dev->Clear(CF_Color, Vec4(0, 0, 0, 0), 1.0f, 0);
        AutoPtr<EffectInstance> b(blur->NewInstance());
        b->Parameters().SetObject("gSourceTex", scene);
        beginPass(dev, "FillNoCull", "ZOff", "BlendOff");
        bool ok = drawScreen(run, b);
        ARenderTarget* t = final && !mFinalToNull && final != scene ? final : nullptr;
        if (!t) {
            t = run.Acquire(scene->Description());
        }
        if (ok && t) {
            dev->SetRenderTarget(0, t);
            dev->ApplyState("BlendOver");
            AutoPtr<EffectInstance> c(composite->NewInstance());
            c->Parameters().SetObject("tex", scene);
            c->Parameters().SetObject("texBlur", small);
            ok = drawScreen(run, c);
        }
        dev->RestoreStates();
        mOutputs.SetObject("output", t);
        mOutputs.SetObject("blurTarget", small);
        return ok && t;
    }
};

struct FragmentTable {
    std::mutex mutex;
    std::map<std::string, AutoPtr<Fragment>> prototypes;
    FragmentTable()
    {
        for (Fragment* f : std::initializer_list<Fragment*>{
                 new ClearFragment, new GradientFragment, new SceneFragment, new WeightedAverageFragment,
                 new AmbientOcclusionFragment, new ShadowMapFragment, new ShadowRenderFragment,
                 new ProgressiveFragment, new GlowFragment})
            prototypes[f->Name()] = f;
    }
};

FragmentTable& fragments()
{
    static FragmentTable* t = new FragmentTable;
    return *t;
}

} // namespace

void FragmentLibrary::Register(Fragment* prototype)
{
    AutoPtr<Fragment> hold(prototype);
    if (!prototype)
        return;
    std::lock_guard<std::mutex> lock(fragments().mutex);
    fragments().prototypes[prototype->Name()] = prototype;
}

bool FragmentLibrary::Contains(const std::string& name)
{
    std::lock_guard<std::mutex> lock(fragments().mutex);
    return fragments().prototypes.count(name) != 0;
}

Fragment* FragmentLibrary::Acquire(const std::string& name)
{
    std::lock_guard<std::mutex> lock(fragments().mutex);
    auto it = fragments().prototypes.find(name);
    return it == fragments().prototypes.end() ? nullptr : it->second->Clone();
}

bool RenderFragment(Fragment* fragment, AVirtualDevice* device, ADrawContext* context, std::vector<std::string>* log)
{
    if (!fragment || !device || !context)
        return false;
    FragmentRun run;
    run.device = device;
    run.context = context;
    const bool ok = fragment->Run(run);
    run.ReleaseAll();
    if (log)
        *log = run.log;
    return ok;
}

Fragment* ScriptFragmentHelper::AcquireFragment(const std::string& name) { return FragmentLibrary::Acquire(name); }

std::vector<Fragment*> ScriptFragmentHelper::Members(Fragment* fragment)
{
    std::vector<Fragment*> out;
    std::vector<Fragment*> todo;
    if (fragment)
        todo.push_back(fragment);
    while (!todo.empty()) {
        Fragment* f = todo.front();
        todo.erase(todo.begin());
        if (std::find(out.begin(), out.end(), f) != out.end())
            continue;
        out.push_back(f);
        for (Fragment* s : f->Sources())
            todo.push_back(s);
    }
    return out;
}

void ScriptFragmentHelper::SetFinalToNULL(Fragment* fragment)
{
    if (!fragment)
        return;
    fragment->SetFinalToNULL();
    if (!dynamic_cast<FragmentGraph*>(fragment))
        return;
    for (Fragment* f : Members(fragment))
        if (f != fragment && !dynamic_cast<FragmentGraph*>(f) && !f->IsConnected("final"))
            f->SetFinalToNULL();
}

std::vector<EffectParameter*> ScriptFragmentHelper::FindInputs(Fragment* fragment, const std::string& name)
{
    std::vector<EffectParameter*> out;
    for (Fragment* f : Members(fragment)) {
        if (f->IsConnected(name))
            continue;
        if (EffectParameter* p = f->Inputs().Get(name))
            out.push_back(p);
    }
    return out;
}

} // namespace Devices

namespace Graphics {

bool ScriptInterpreter::Render(Devices::Fragment* fragment, std::vector<std::string>* log)
{
    mLastLog.clear();
    if (!mContext || !mContext->Device())
        return false;
    const bool ok = Devices::RenderFragment(fragment, mContext->Device(), mContext.get(), &mLastLog);
    if (log)
        *log = mLastLog;
    return ok;
}

} // namespace Graphics
} // namespace KVX
