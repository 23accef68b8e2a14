// Render scripts, the transparency agent, the layer renderers and the device queries on the
// recording null device.
#include <gtest/gtest.h>

#include "graphics/system/Renderers.h"
#include "graphics/system/Utils/DeviceQueries.h"
#include "graphics/system/Utils/RenderScripts.h"
#include "graphics/system/ZvmDrawContext.h"
#include "graphics/system/ZvmScene.h"
#include "graphics/system/ZvmTransparencyAgent.h"
#include "platform/kvx/RenderCamera.h"
#include "platform/kvx/devices/NullDevice.h"
#include "platform/kvx/devices/Text.h"
#include "platform/kvx/graphics/GeometryNode.h"
#include "platform/kvx/graphics/PrimitiveNode.h"
#include "tests/platform/kvx/devices/CubeFixture.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace KVX::Devices;
using namespace Zenthor::Graphics;
using KVX::Graphics::GeometryNode;
using KVX::Objects::AutoPtr;

namespace {

AutoPtr<EffectInstance> solid(AVirtualDevice* device, float opacity)
{
    AutoPtr<EffectInstance> e(device->Effects().Acquire("Stock_Solid")->NewInstance());
    static_cast<SolidEffectInstance*>(e.get())->Opacity(opacity);
    return e;
}

AutoPtr<GeometryNode> cubeNode(EffectInstance* effect)
{
    AutoPtr<SimpleMesh> cube(TestSupport::makeCube());
    AutoPtr<GeometryNode> node(new GeometryNode);
    node->RenderGeometry(cube);
    node->EffectInst(effect);
    return node;
}

struct PipelineTest : ::testing::Test {
    AutoPtr<NullDevice> device{new NullDevice};
    AutoPtr<ZvmDrawContext> ctx{new ZvmDrawContext(device)};
    AutoPtr<ARenderCamera> camera{new ARenderCamera};
    AutoPtr<KVX::Graphics::ARenderList> world{new KVX::Graphics::ARenderList};
    AutoPtr<ARenderTarget> final, depth;

    void SetUp() override
    {
        camera->LookAt(KVX::vec3<float>(0, 0, -4), KVX::vec3<float>(0, 0, 0), KVX::vec3<float>(0, 1, 0));
        camera->Perspective(0.8f, 1.0f, 0.5f, 50.0f);
        TargetDescription d;
        d.width = d.height = 16;
        final = device->CreateRenderTarget(d);
        depth = device->CreateRenderTarget(d);
        device->SetRenderTarget(0, final);
    }
    RenderParameter parameter()
    {
        RenderParameter p;
        p.camera = camera;
        p.finalTarget = final;
        p.depthStencil = depth;
        p.drawContext = ctx;
        return p;
    }
    std::vector<DeviceRecord> draws() const { return device->RecordsOf(DeviceRecord::Draw); }
    std::vector<DeviceRecord> clears() const { return device->RecordsOf(DeviceRecord::Clear); }
};

} // namespace

// ---------------------------------------------------------------- scripts

TEST_F(PipelineTest, SceneScriptsRegisterOnceAndEachGetsItsOwnRenderer)
{
    Utils::FragmentPtr a = Utils::CreateTGSFragment(), b = Utils::CreateTGSFragment();
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(FragmentLibrary::Contains("TGSRenderScript"));
    EXPECT_EQ(a->Name(), "TGSRenderScript");
    EXPECT_EQ(a->Description(), "TGS Render Script");
    auto* ra = dynamic_cast<ScriptPipeRenderer*>(a->Inputs().GetObject("renderer"));
    auto* rb = dynamic_cast<ScriptPipeRenderer*>(b->Inputs().GetObject("renderer"));
    ASSERT_TRUE(ra && rb);
    EXPECT_NE(ra, rb);
    const std::vector<std::string> agents = {"DrawFilterAgent", "RealizeBoxAgent", "FrustumAgent", "LODAgent",
                                             "ImposterAgent",   "SwapAgent",       "ZvmTransparencyAgent", "DrawAgent"};
    EXPECT_EQ(ra->Names(), agents);
    EXPECT_NE(dynamic_cast<KVX::Graphics::ZvmTransparencyAgent*>(ra->Agent("ZvmTransparencyAgent")), nullptr);
}

TEST_F(PipelineTest, SceneScriptClearsOnlyWithoutAFinalTarget)
{
    struct Case {
        bool final, depth;
        int clears;
        unsigned flags;
    };
    const Case cases[] = {{true, true, 0, 0}, {true, false, 0, 0}, {false, false, 1, CF_Color | CF_Depth | CF_Stencil},
                          {false, true, 1, CF_Color}};
    for (const Case& c : cases) {
        Utils::FragmentPtr s = Utils::CreateTGSFragment();
        s->Inputs().SetObject("final", c.final ? final.get() : nullptr);
        s->Inputs().SetObject("depthstencil", c.depth ? depth.get() : nullptr);
        s->Inputs().SetObject("camera", camera);
        s->Inputs().SetObject("world", world);
        device->ClearRecords();
        ASSERT_TRUE(RenderFragment(s, device, ctx));
        const auto cl = clears();
        ASSERT_EQ(int(cl.size()), c.clears) << c.final << c.depth;
        if (c.clears) {
            EXPECT_EQ(cl[0].flags, c.flags) << c.final << c.depth;
            EXPECT_FLOAT_EQ(cl[0].values[0], 0.0f);
        }
        EXPECT_EQ(dynamic_cast<ARenderTarget*>(s->Outputs().GetObject("output")) == final.get(), c.final);
    }
}

TEST_F(PipelineTest, TransparentDrawablesAreDeferredSortedAndDrawnWithTheirCulling)
{
    AutoPtr<EffectInstance> opaque = solid(device, 1.0f), glass = solid(device, 0.5f);
    world->Add(cubeNode(opaque));
    world->Add(cubeNode(glass));
    struct Case {
        bool noCull, backFaces, occlusion;
        std::vector<ECullMode> passes; // culling of the transparent draws, in order
    };
    const Case cases[] = {{true, true, false, {ECullNone}},
                          {true, false, false, {ECullNone}},
                          {false, true, false, {ECullFront, ECullBack}},
                          {false, false, true, {ECullBack}}};
    for (const Case& c : cases) {
        Utils::FragmentPtr s = Utils::CreateTGSFragment();
        s->Inputs().SetObject("final", final);
        s->Inputs().SetObject("camera", camera);
        s->Inputs().SetObject("world", world);
        s->Inputs().SetBool("noculltransparency", c.noCull);
        s->Inputs().SetBool("backfacetransparency", c.backFaces);
        s->Inputs().SetBool("EnableOcclusionView", c.occlusion);
        device->ClearRecords();
        ASSERT_TRUE(RenderFragment(s, device, ctx));
        const auto d = draws();
        ASSERT_EQ(d.size(), 1 + c.passes.size());
        EXPECT_EQ(d[0].state.blend, BM_Off) << "the opaque cube first, unblended";
        for (size_t i = 0; i < c.passes.size(); ++i) {
            EXPECT_EQ(d[1 + i].state.cull, c.passes[i]) << c.noCull << c.backFaces << " pass " << i;
            EXPECT_EQ(d[1 + i].state.blend, BM_MultOver);
            EXPECT_EQ(d[1 + i].state.depthWrite, c.occlusion) << "ZLessEqual writes depth, ZLessEqualNoW not";
        }
        auto* list = dynamic_cast<RenderList*>(s->Outputs().GetObject("TransparencyList"));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->items.size(), 1u);
    }
}

TEST_F(PipelineTest, WireframeInputDrawsTheOpaquePassAsWires)
{
    world->Add(cubeNode(solid(device, 1.0f)));
    Utils::FragmentPtr s = Utils::CreateTGSFragment();
    s->Inputs().SetObject("final", final);
    s->Inputs().SetObject("world", world);
    Utils::setBooleanParameter(s, "wireframe", true);
    ASSERT_TRUE(RenderFragment(s, device, ctx));
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_EQ(draws()[0].state.fill, EFillWireFrame);
    EXPECT_EQ(device->CurrentState().fill, EFillSolid) << "the state is restored";
}

TEST_F(PipelineTest, MainScriptClearsPaintsDrawsThenOccludesIntoTheFinalTarget)
{
    Utils::FragmentPtr main = Utils::CreateTGSMainRenderScript(false, false);
    ASSERT_TRUE(main);
    const auto members = ScriptFragmentHelper::Members(main);
    auto find = [&](const std::string& name) -> Fragment* {
        for (Fragment* f : members)
            if (f->Name() == name)
                return f;
        return nullptr;
    };
    Fragment* clear = find("VE_ClearFragment");
    Fragment* scene = find("TGSRenderScript");
    Fragment* occlusion = find("VE_ScreenSpaceAmbientOcclusion");
    ASSERT_TRUE(clear && scene && occlusion && find("Tarnquist_ClearAndDraw") && find("VE_Gradient"));
    EXPECT_FALSE(clear->FinalIsNull()) << "the scene is drawn in the final target, with its depth";
    EXPECT_FALSE(occlusion->FinalIsNull());

    Utils::setObjectParameter(main, "final", final);
    Utils::setObjectParameter(main, "world", world);
    Utils::setObjectParameter(main, "camera", camera);
    EXPECT_EQ(occlusion->Inputs().GetObject("final"), final.get());
    EXPECT_EQ(clear->Inputs().GetObject("final"), final.get());
    EXPECT_EQ(scene->Inputs().GetObject("world"), world.get());
    Utils::setBooleanParameter(main, "wireframe", true);
    EXPECT_TRUE(Utils::getBooleanParameter(main, "wireframe"));
    Utils::setBooleanParameter(main, "EnableSSAO", false);
    EXPECT_FALSE(Utils::getBooleanParameter(main, "EnableSSAO"));
    Utils::setFloat3Parameter(main, "ColorTop", KVX::vec3<float>(1, 0, 0));
    EXPECT_FLOAT_EQ(Utils::getFloat3Parameter(main, "ColorTop").x, 1.0f);

    std::vector<std::string> log;
    ASSERT_TRUE(RenderFragment(main, device, ctx, &log));
    const std::vector<std::string> order = {"VE_ClearFragment", "VE_Gradient", "TGSRenderScript",
                                            "Tarnquist_ClearAndDraw", "VE_ScreenSpaceAmbientOcclusion"};
    ASSERT_GE(log.size(), order.size());
    EXPECT_TRUE(std::equal(order.begin(), order.end(), log.begin()));
    EXPECT_EQ(main->Outputs().GetObject("output"), final.get());
}

TEST_F(PipelineTest, XRayScriptHasAUniformGreyBackgroundAndBlendsOrderIndependently)
{
    Utils::FragmentPtr xray = Utils::CreateTGSXRayRenderScript();
    ASSERT_TRUE(xray);
    for (const char* n : {"ColorTop", "ColorMiddle", "ColorBottom"}) {
        const KVX::vec3<float> c = Utils::getFloat3Parameter(xray, n);
        EXPECT_FLOAT_EQ(c.x, 0.2f) << n;
        EXPECT_FLOAT_EQ(c.z, 0.2f) << n;
    }
    EXPECT_TRUE(Utils::getBooleanParameter(xray, "backfacetransparency"));
    std::vector<std::string> log;
    Utils::setObjectParameter(xray, "final", final);
    ASSERT_TRUE(RenderFragment(xray, device, ctx, &log));
    EXPECT_NE(std::find(log.begin(), log.end(), "VE_WeightedAverageFragment"), log.end());
}

TEST_F(PipelineTest, WidgetScriptWithGlowFeedsTheSceneIntoTheGlowEffect)
{
    Utils::FragmentPtr plain = Utils::CreateTGSWidgetRenderScript(false, true);
    EXPECT_EQ(plain->Name(), "TGSRenderScript");
    EXPECT_TRUE(plain->Inputs().GetBool("noculltransparency"));
    Utils::FragmentPtr glow = Utils::CreateTGSWidgetRenderScript(true, false);
    ASSERT_TRUE(glow);
    bool sawGlow = false, sceneDrawsElsewhere = false;
    for (Fragment* f : ScriptFragmentHelper::Members(glow)) {
        sawGlow = sawGlow || f->Name() == "ZV_GlowEffect";
        if (f->Name() == "TGSRenderScript")
            sceneDrawsElsewhere = f->FinalIsNull() && !f->Inputs().GetBool("noculltransparency");
    }
    EXPECT_TRUE(sawGlow);
    EXPECT_TRUE(sceneDrawsElsewhere);
}

TEST_F(PipelineTest, GroundShadowAndProgressiveStagesCarryTheirSettings)
{
    Utils::FragmentPtr start = Utils::CreateTGSFragment();
    Utils::FragmentPtr shadow = Utils::CreateGroundShadowRenderPipeline(start);
    ASSERT_EQ(shadow->Name(), "VE_SoftShadows_Render");
    EXPECT_FLOAT_EQ(shadow->Inputs().GetFloat("Threshold"), 0.3f);
    EXPECT_FLOAT_EQ(shadow->Inputs().GetFloat("Border"), 0.05f);
    for (const char* outer : {"GroundPlaneIntensity", "GroundShadowColor", "GroundPlane", "GroundShadowMapTarget"})
        EXPECT_TRUE(Utils::hasParameter(shadow, outer)) << outer;
    EXPECT_TRUE(shadow->IsConnected("previousScript"));
    Utils::FragmentPtr progressive = Utils::CreateProgressiveRenderPipeline(shadow);
    ASSERT_EQ(progressive->Name(), "ViewportRenderGraph");
    EXPECT_FLOAT_EQ(progressive->Inputs().GetFloat("desiredFrameRate"), 10.0f);
    EXPECT_FLOAT_EQ(progressive->Inputs().GetFloat("progressiveEffectsDelta"), 4.0f);
    EXPECT_FLOAT_EQ(progressive->Inputs().GetFloat("maxLODScale"), 8.0f);
    EXPECT_TRUE(progressive->Inputs().GetBool("useEffectsWhileInteractive"));
    EXPECT_NE(progressive->Inputs().GetObject("optimizedLODStrategy"), nullptr);
    Utils::FragmentPtr full = Utils::CreateTGSMainRenderScript(true, true);
    ASSERT_TRUE(full);
    EXPECT_TRUE(Utils::hasParameter(full, "GroundShadowMapTarget"));
}

TEST(ScriptParameters, MissingFragmentsAndNamesSetNothingAndReadZero)
{
    Utils::setBooleanParameter(nullptr, "wireframe", true);
    EXPECT_FALSE(Utils::getBooleanParameter(nullptr, "wireframe"));
    EXPECT_EQ(Utils::getFloatParameter(nullptr, "x"), 0.0f);
    Utils::FragmentPtr s = Utils::CreateTGSFragment();
    Utils::setFloatParameter(s, "no such parameter", 3.0f);
    EXPECT_EQ(Utils::getFloatParameter(s, "no such parameter"), 0.0f);
    EXPECT_FALSE(Utils::hasParameter(s, "no such parameter"));
    EXPECT_EQ(Utils::getFloat3Parameter(s, "nothing").x, 0.0f);
}

// ---------------------------------------------------------------- transparency agent

TEST_F(PipelineTest, TransparencyAgentDefersKeepsOrDropsEachItem)
{
    AutoPtr<EffectInstance> opaque = solid(device, 1.0f), glass = solid(device, 0.5f);
    AutoPtr<GeometryNode> node = cubeNode(opaque);
    AutoPtr<TextureInstance> glyphs(new TextureInstance(1, 1, std::vector<uint8_t>{255, 255, 255, 255}.data()));
    AutoPtr<KVX::Text::TextEffectInstance> text(new KVX::Text::TextEffectInstance(device->Effects().Acquire("Stock_SolidT")));
    text->Texture(glyphs); // alpha-textured: transparent, its colour is opaque
    auto item = [&](EffectInstance* e, bool withNode) {
        RenderItem r;
        r.mesh = TestSupport::makeCube();
        r.effect = e;
        r.node = withNode ? node.get() : nullptr;
        return r;
    };
    struct Case {
        const char* what;
        bool discard, keepText;
        EffectInstance* effect;
        bool withNode;
        int answer;
        size_t listed;
    };
    const Case cases[] = {
        {"opaque", false, false, opaque, true, AR_Continue, 0},
        {"transparent", false, false, glass, true, AR_Skip, 1},
        {"transparent, discarded", true, false, glass, true, AR_Skip, 0},
        {"no node", false, false, glass, false, AR_Continue, 0},
        {"text, not kept", false, false, text, true, AR_Skip, 1},
        {"text, kept", false, true, text, true, AR_Continue, 1},
    };
    for (const Case& c : cases) {
        KVX::Graphics::ZvmTransparencyAgent agent;
        agent.AgentInputs().SetBool("DiscardTransparentObjects", c.discard);
        agent.AgentInputs().SetBool("KeepTextObjects", c.keepText);
        PassState pass;
        agent.BeginPass(*ctx, pass);
        RenderItem r = item(c.effect, c.withNode);
        EXPECT_EQ(agent.Visit(*ctx, pass, r), c.answer) << c.what;
        EXPECT_EQ(agent.TransparencyList()->items.size(), c.listed) << c.what;
    }
}

TEST_F(PipelineTest, TransparencyAgentJudgesThePassOverrideUnlessToldToTestTheObject)
{
    AutoPtr<EffectInstance> opaque = solid(device, 1.0f), glass = solid(device, 0.5f);
    AutoPtr<GeometryNode> node = cubeNode(opaque);
    ctx->SetOverrideEffect(glass);
    for (bool original : {false, true}) {
        KVX::Graphics::ZvmTransparencyAgent agent;
        agent.AgentInputs().SetBool("TestTransparencyOfOriginalObject", original);
        PassState pass;
        agent.BeginPass(*ctx, pass);
        RenderItem r;
        r.mesh = TestSupport::makeCube();
        r.effect = opaque;
        r.node = node.get();
        EXPECT_EQ(agent.Visit(*ctx, pass, r), original ? AR_Continue : AR_Skip);
    }
    ctx->SetOverrideEffect(nullptr);
    // A list handed over by the renderer replaces the agent's; each pass empties it.
    KVX::Graphics::ZvmTransparencyAgent agent;
    AutoPtr<RenderList> mine(new RenderList);
    mine->items.resize(3);
    agent.AgentOutputs().SetObject("TransparencyList", mine);
    PassState pass;
    agent.BeginPass(*ctx, pass);
    EXPECT_EQ(agent.TransparencyList(), mine.get());
    EXPECT_TRUE(mine->items.empty());
}

// ---------------------------------------------------------------- renderers

TEST_F(PipelineTest, RendererInitNeedsAWorldAndEveryParameter)
{
    ZvmRetainedRenderer noWorld(nullptr, RT_Main, false);
    EXPECT_FALSE(noWorld.init(parameter()));
    for (int missing = 0; missing < 4; ++missing) {
        RenderParameter p = parameter();
        if (missing == 0) p.camera = nullptr;
        if (missing == 1) p.finalTarget = nullptr;
        if (missing == 2) p.depthStencil = nullptr;
        if (missing == 3) p.drawContext = nullptr;
        ZvmRetainedRenderer r(world, RT_Widgets, false);
        EXPECT_FALSE(r.init(p)) << missing;
        EXPECT_FALSE(r.initialized());
        device->ClearRecords();
        r.Render();
        EXPECT_TRUE(device->Records().empty()) << "an uninitialised renderer draws nothing";
    }
    ZvmRetainedRenderer ok(world, RT_Widgets, false);
    EXPECT_TRUE(ok.init(parameter()));
    EXPECT_EQ(ok.Type(), RT_Widgets);
}

TEST_F(PipelineTest, DisplayModeSetsTheWireframeInputForItsKnownModesOnly)
{
    ZvmRetainedRenderer r(world, RT_Main, false);
    ASSERT_TRUE(r.init(parameter()));
    const std::pair<int, bool> steps[] = {{1, true}, {8, true}, {0, true}, {2, false}, {1, true}, {16, false}, {4, false}};
    for (const auto& s : steps) {
        r.setDisplayMode(IRenderSettingController::DisplayMode(s.first));
        EXPECT_EQ(Utils::getBooleanParameter(r.mainScript(), "wireframe"), s.second) << "mode " << s.first;
    }
}

TEST_F(PipelineTest, OnlyTheModelRendererHasOcclusionXRayAndBackground)
{
    ZvmRetainedRenderer main(world, RT_Main, false), widgets(world, RT_Widgets, false);
    ASSERT_TRUE(main.init(parameter()));
    ASSERT_TRUE(widgets.init(parameter()));
    EXPECT_FALSE(main.isSSAOEnabled()) << "init switches ambient occlusion off";
    main.setEnableSSAO(true);
    EXPECT_TRUE(main.isSSAOEnabled());
    widgets.setEnableSSAO(true);
    EXPECT_FALSE(widgets.isSSAOEnabled());
    main.setEnableOccludeView(true);
    EXPECT_TRUE(main.isEnableOccludeView());
    EXPECT_TRUE(Utils::getBooleanParameter(main.mainScript(), "backfacetransparency"));
    widgets.setEnableOccludeView(true);
    EXPECT_FALSE(widgets.isEnableOccludeView());
    main.setEnableXRayView(true);
    widgets.setEnableXRayView(true);
    EXPECT_TRUE(main.isEnableXRayView());
    EXPECT_FALSE(widgets.isEnableXRayView());
    main.setBackgroundColor(Zenthor::Objects::Color3(1, 0, 0), Zenthor::Objects::Color3(0, 1, 0),
                            Zenthor::Objects::Color3(0, 0, 1));
    EXPECT_FLOAT_EQ(Utils::getFloat3Parameter(main.mainScript(), "ColorMiddle").y, 1.0f);
    widgets.setEnableGroundShadow(true);
    EXPECT_TRUE(widgets.isGroundShadowEnabled());
}

TEST_F(PipelineTest, SecondInitKeepsTheScriptsButReassignsTargetsAndTheInterpreter)
{
    ZvmRetainedRenderer r(world, RT_Main, false);
    ASSERT_TRUE(r.init(parameter()));
    Fragment* main = r.mainScript();
    Fragment* xray = r.xrayScript();
    KVX::Graphics::ScriptInterpreter* interpreter = r.interpreter();
    ASSERT_TRUE(main && xray && interpreter);
    TargetDescription d;
    d.width = d.height = 32;
    AutoPtr<ARenderTarget> bigger(device->CreateRenderTarget(d));
    AutoPtr<ARenderCamera> other(new ARenderCamera);
    RenderParameter p = parameter();
    p.finalTarget = bigger;
    p.camera = other;
    ASSERT_TRUE(r.init(p));
    EXPECT_EQ(r.mainScript(), main);
    EXPECT_EQ(r.xrayScript(), xray);
    EXPECT_NE(r.interpreter(), nullptr);
    bool finalSet = false;
    for (EffectParameter* e : ScriptFragmentHelper::FindInputs(main, "final"))
        finalSet = finalSet || e->object.get() == bigger.get();
    EXPECT_TRUE(finalSet);
    EXPECT_EQ(ScriptFragmentHelper::FindInputs(main, "camera").front()->object.get(), other.get());
    EXPECT_EQ(ScriptFragmentHelper::FindInputs(main, "world").front()->object.get(), world.get());
}

TEST_F(PipelineTest, XRayFlagOfTheContextSwitchesOnlyTheModelRendererToItsXRayScript)
{
    world->Add(cubeNode(solid(device, 1.0f)));
    ZvmRetainedRenderer main(world, RT_Main, false), widgets(world, RT_Widgets, false);
    ASSERT_TRUE(main.init(parameter()));
    ASSERT_TRUE(widgets.init(parameter()));
    auto ran = [](ZvmRetainedRenderer& r, const char* name) {
        const auto& log = r.interpreter()->LastLog();
        return std::find(log.begin(), log.end(), name) != log.end();
    };
    main.Render();
    EXPECT_TRUE(ran(main, "TGSRenderScript"));
    ctx->XRay(true);
    main.Render();
    EXPECT_TRUE(ran(main, "VE_WeightedAverageFragment"));
    EXPECT_FALSE(ran(main, "TGSRenderScript"));
    widgets.Render();
    EXPECT_TRUE(ran(widgets, "TGSRenderScript"));
}

TEST_F(PipelineTest, WidgetLayersDrawWithDepthBiasAndGlowWithoutDepthTest)
{
    world->Add(cubeNode(solid(device, 1.0f)));
    for (RendererType type : {RT_Widgets, RT_Ground, RT_Glow}) {
        ZvmRetainedRenderer r(world, type, true);
        ASSERT_TRUE(r.init(parameter()));
        device->ClearRecords();
        r.Render();
        const auto d = draws();
        ASSERT_EQ(d.size(), 1u) << type;
        if (type == RT_Glow) {
            EXPECT_FALSE(d[0].state.depthTest);
        } else {
            EXPECT_FLOAT_EQ(d[0].state.depthBias, -0.00001f) << type;
            EXPECT_FLOAT_EQ(d[0].state.slopeScaledDepthBias, -1.0f) << type;
        }
        EXPECT_EQ(device->CurrentState().depthBias, 0.0f) << "restored after the layer";
        EXPECT_TRUE(device->CurrentState().depthTest);
    }
}

// An empty layer leaves the frame alone: no clear, no draw, not even the glow's own passes.
TEST_F(PipelineTest, EmptyWidgetLayersMakeNoPasses)
{
    Capabilities caps = device->Caps();
    caps.vendor = "Discrete Graphics Inc.";
    caps.renderer = "Discrete 9000";
    caps.shadingLanguage = "4.50";
    device->SetCaps(caps);
    for (RendererType type : {RT_Widgets, RT_Ground, RT_Glow}) {
        ZvmRetainedRenderer r(world, type, true);
        ASSERT_TRUE(r.init(parameter()));
        device->ClearRecords();
        r.Render();
        EXPECT_TRUE(device->Records().empty()) << type << ": " << device->Records().size() << " records";
        EXPECT_EQ(device->RenderTarget(0), final.get()) << type;
    }
    // With a node the glow layer draws it into a target of its own.
    world->Add(cubeNode(solid(device, 1.0f)));
    ZvmRetainedRenderer glow(world, RT_Glow, true);
    ASSERT_TRUE(glow.init(parameter()));
    device->ClearRecords();
    glow.Render();
    const auto d = draws();
    ASSERT_FALSE(d.empty());
    EXPECT_FALSE(clears().empty()) << "its own scene target is cleared";
}

TEST_F(PipelineTest, SetWorldOnlyWhereTheScriptHasAGroundShadowTarget)
{
    AutoPtr<KVX::Graphics::ARenderList> other(new KVX::Graphics::ARenderList);
    ZvmRetainedRenderer r(world, RT_Main, false);
    ASSERT_TRUE(r.init(parameter()));
    r.setWorld(other);
    EXPECT_EQ(r.world(), world.get());
    EXPECT_EQ(ScriptFragmentHelper::FindInputs(r.mainScript(), "world").front()->object.get(), world.get());
}

TEST_F(PipelineTest, OverrideEffectReachesTheContextWhenDrawing)
{
    AutoPtr<EffectInstance> glass = solid(device, 0.5f);
    ZvmRetainedRenderer r(world, RT_Widgets, false);
    ASSERT_TRUE(r.init(parameter()));
    r.setOverrideEffect(glass);
    r.Render();
    EXPECT_EQ(ctx->OverrideEffect(), glass.get());
    r.setOverrideEffect(nullptr);
    r.Render();
    EXPECT_EQ(ctx->OverrideEffect(), nullptr);
}

TEST(ZvmDrawContext, CloneCarriesAllFiveFlags)
{
    AutoPtr<NullDevice> device(new NullDevice);
    AutoPtr<ZvmDrawContext> c(new ZvmDrawContext(device));
    EXPECT_TRUE(c->TexturesShown());
    c->WireframeOverlay(true);
    c->TexturesShown(false);
    c->XRay(true);
    c->OcclusionView(true);
    c->ClippingBorderHighlight(true);
    c->SetDepthPriority(0.25f);
    const int before = ZvmDrawContext::CurObjectCount();
    AutoPtr<ADrawContext> copy(c->Clone());
    EXPECT_EQ(ZvmDrawContext::CurObjectCount(), before + 1);
    auto* z = dynamic_cast<ZvmDrawContext*>(copy.get());
    ASSERT_NE(z, nullptr);
    EXPECT_TRUE(z->WireframeOverlay());
    EXPECT_FALSE(z->TexturesShown());
    EXPECT_TRUE(z->XRay());
    EXPECT_TRUE(z->OcclusionView());
    EXPECT_TRUE(z->ClippingBorderHighlight());
    EXPECT_FLOAT_EQ(z->DepthPriority(), 0.25f);
}

// ---------------------------------------------------------------- device queries

TEST(DeviceQueries, IdentificationTextsNameVirtualMachinesAndIntegratedGraphics)
{
    struct Case {
        const char* renderer;
        const char* vendor;
        bool virtualMachine, integrated;
    };
    const Case cases[] = {{"Parallels Display Adapter", "x", true, false},
                          {"parallels and more", "x", true, false},
                          {"The Parallels", "x", false, false},
                          {"Intel(R) Iris", "x", false, true},
                          {"Mesa DRI intel HD", "x", false, true},
                          {"", "INTEL Inc.", false, true},
                          {"llvmpipe", "Mesa", false, false}};
    for (const Case& c : cases) {
        AutoPtr<NullDevice> device(new NullDevice);
        Capabilities caps;
        caps.renderer = c.renderer;
        caps.vendor = c.vendor;
        device->SetCaps(caps);
        EXPECT_EQ(KVXUtils::IsVirtualMachine(device), c.virtualMachine) << c.renderer;
        EXPECT_EQ(KVXUtils::IsIntegratedGraphics(device), c.integrated) << c.renderer;
    }
    EXPECT_FALSE(KVXUtils::IsVirtualMachine(nullptr));
    EXPECT_FALSE(KVXUtils::IsIntegratedGraphics(nullptr));
}

TEST(DeviceQueries, MultisamplingFromTheOfferedPairs)
{
    AutoPtr<NullDevice> device(new NullDevice);
    Capabilities caps;
    caps.sampleQualities = {{1, 1}, {4, 8}, {8, 2}};
    device->SetCaps(caps);
    EXPECT_EQ(KVXUtils::MaxMultiSampleCount(device), 8);
    EXPECT_EQ(KVXUtils::MaxMultiSampleQuality(device, 4), 7);
    EXPECT_EQ(KVXUtils::MaxMultiSampleQuality(device, 2), 0);
    EXPECT_EQ(KVXUtils::MaxMultiSampleCount(nullptr), 1);
    AutoPtr<NullDevice> single(new NullDevice);
    EXPECT_EQ(KVXUtils::MaxMultiSampleCount(single), 1) << "no multisampling offered: one sample";
    EXPECT_EQ(KVXUtils::MaxMultiSampleQuality(nullptr, 4), 0);
}

// Every display mode has the same head light: a full ambient and a diffuse part that shades
// untextured surfaces.
TEST(DeviceQueries, DefaultLightOfADisplayMode)
{
    for (const int mode : {4, 12, 2, 1, 16}) {
        AutoPtr<LightInstance> l = SceneBuilder().CreateDefaultDirectionalLight(mode);
        ASSERT_TRUE(l);
        EXPECT_EQ(l->Type(), LT_Directional);
        EXPECT_FLOAT_EQ(l->ambient.x, 1.0f) << mode;
        EXPECT_FLOAT_EQ(l->color.x, SceneBuilder::kHeadLightDiffuse) << mode;
        EXPECT_GT(l->color.x, 0.5f) << mode;
    }
}

TEST(DeviceQueries, FaceTextureSideIsThePowerOfTwoAboveTheRoot)
{
    const std::pair<unsigned, int> cases[] = {{0, 0}, {1, 1}, {2, 2}, {4, 2}, {5, 4}, {16, 4}, {17, 8}, {65, 16}};
    for (const auto& c : cases)
        EXPECT_EQ(Utils::FaceAttrTextureSide(c.first), c.second) << c.first;
}

TEST(DeviceQueries, FaceStatesAreWrittenIntoTheTextureInFaceOrder)
{
    AutoPtr<NullDevice> device(new NullDevice);
    std::vector<float> p, n;
    std::vector<unsigned> idx;
    for (int f = 0; f < 5; ++f) {
        p.insert(p.end(), {float(f), 0, 0, float(f) + 1, 0, 0, float(f), 1, 0});
        n.insert(n.end(), {0, 0, 1, 0, 0, 1, 0, 0, 1});
        idx.insert(idx.end(), {unsigned(3 * f), unsigned(3 * f + 1), unsigned(3 * f + 2)});
    }
    AutoPtr<ZvmSimpleMesh> mesh = ZvmSimpleMesh::fromBuffers<unsigned>(15, p.data(), n.data(), nullptr, nullptr,
                                                                      int(idx.size()), idx.data());
    ASSERT_TRUE(mesh);
    AutoPtr<TextureInstance> t = Utils::CreateFaceAttrTextureMap(device, mesh);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Width(), 4);
    EXPECT_EQ(t->Height(), 4);
    EXPECT_EQ(Utils::CreateFaceAttrTextureMap(nullptr, mesh), nullptr);
    EXPECT_EQ(Utils::CreateFaceAttrTextureMap(device, nullptr), nullptr);
    ZvmFaceStateList states;
    for (unsigned char s : {1, 2, 3, 0, 2, 9, 9})
        states.push_back(s); // two more than there are faces
    Utils::UpdateFaceAttrTextureMap(mesh, &states, t);
    const uint8_t* px = t->Pixels();
    const uint8_t expected[] = {1, 2, 3, 0, 2, 0, 0};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(px[i], expected[i]) << i;
    Utils::UpdateFaceAttrTextureMap(mesh, nullptr, t);
}

TEST(DeviceQueries, GroundDiscLiesUnderTheModelsWithItsShadowAboveIt)
{
    AutoPtr<ZvmScene> scene(new ZvmScene);
    // A 10 x 4 x 2 box around the origin.
    std::vector<float> p = {-5, -2, -1, 5, -2, -1, 5, 2, 1, -5, 2, 1};
    std::vector<float> n = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    std::vector<unsigned> idx = {0, 1, 2, 0, 2, 3};
    AutoPtr<ZvmSimpleMesh> mesh =
        ZvmSimpleMesh::fromBuffers<unsigned>(4, p.data(), n.data(), nullptr, nullptr, 6, idx.data());
    AutoPtr<GeometryNode> node(new GeometryNode);
    node->RenderGeometry(mesh);
    scene->objectManager(SceneItemType(0))->World()->Add(node);
    const KVX::vec4<float> colour(0.5f, 0.5f, 0.5f, 1);
    AutoPtr<KVX::Graphics::ARenderNode> ground =
        Utils::getGroundPlane(scene, KVX::vec3<float>(0, 0, 1), KVX::vec3<float>(0, -1, 0), colour);
    ASSERT_TRUE(ground);
    auto* circle = KVX::Objects::InterfaceCast<KVX::Graphics::CircleNode<float>>(ground.get())->Model();
    EXPECT_NEAR(circle->Radius(), 10.0f, 1e-5);
    EXPECT_NEAR(circle->Center().z, -1.2f, 1e-5);
    EXPECT_NEAR(circle->Center().x, 0.0f, 1e-5);
    EXPECT_TRUE(circle->Fillable());
    AutoPtr<KVX::Graphics::ARenderNode> shadow = Utils::getGroundShadowPlane(ground, colour);
    ASSERT_TRUE(shadow);
    auto* disc = KVX::Objects::InterfaceCast<KVX::Graphics::CircleNode<float>>(shadow.get())->Model();
    EXPECT_NEAR(disc->Radius(), 5.0f, 1e-5);
    EXPECT_NEAR(disc->Center().z, -1.15f, 1e-5);
    EXPECT_EQ(Utils::getGroundPlane(nullptr, KVX::vec3<float>(0, 0, 1), KVX::vec3<float>(0, -1, 0), colour), nullptr);
    EXPECT_EQ(Utils::getGroundShadowPlane(node, colour), nullptr);
}

TEST_F(PipelineTest, AmbientOcclusionSwitchedOffDrawsNoDepthPass)
{
    world->Add(cubeNode(solid(device, 1.0f)));
    Utils::FragmentPtr main = Utils::CreateTGSMainRenderScript(false, false);
    Utils::setObjectParameter(main, "final", final);
    Utils::setObjectParameter(main, "world", world);
    Utils::setObjectParameter(main, "camera", camera);
    auto cubeDraws = [&] {
        int n = 0;
        for (const DeviceRecord& r : draws())
            n += r.primitives == 12;
        return n;
    };
    Utils::setBooleanParameter(main, "EnableSSAO", true);
    device->ClearRecords();
    ASSERT_TRUE(RenderFragment(main, device, ctx));
    EXPECT_EQ(cubeDraws(), 2) << "the scene and its depth";
    Utils::setBooleanParameter(main, "EnableSSAO", false);
    device->ClearRecords();
    ASSERT_TRUE(RenderFragment(main, device, ctx));
    EXPECT_EQ(cubeDraws(), 1);
}

TEST_F(PipelineTest, ShadowMapIsRenderedOnceFromTheLightsCamera)
{
    AutoPtr<RenderList> list(new RenderList);
    AutoPtr<SimpleMesh> cube(TestSupport::makeCube());
    list->Add(cube, solid(device, 1.0f));
    EXPECT_FALSE(Utils::UpdateShadowMap(nullptr, final, camera, list));
    EXPECT_FALSE(Utils::UpdateShadowMap(device, nullptr, camera, list));
    device->ClearRecords();
    EXPECT_TRUE(Utils::UpdateShadowMap(device, final, camera, list));
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_EQ(draws()[0].primitives, 12u);
}
