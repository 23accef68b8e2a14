// Frame passes on the null device: what the scene pass draws in which order and with
// which states, graphs run in order, agent chains, progressive level-of-detail steering.
#include <gtest/gtest.h>

#include "platform/kvx/devices/DrawManager.h"
#include "platform/kvx/devices/Fragments.h"
#include "platform/kvx/devices/NullDevice.h"
#include "tests/platform/kvx/devices/CubeFixture.h"

using namespace KVX::Devices;
using KVX::Objects::ADevMatrix;
using KVX::Objects::AutoPtr;

namespace {

struct ScenePassTest : ::testing::Test {
    AutoPtr<AVirtualDevice> device{Sys::DefaultVirtualDevice("Null")};
    AutoPtr<ADrawContext> ctx{new ADrawContext(device)};
    AutoPtr<SimpleMesh> cube{TestSupport::makeCube()};
    AutoPtr<RenderList> world{new RenderList};
    AutoPtr<ARenderTarget> target;

    void SetUp() override
    {
        TargetDescription d;
        d.width = 64;
        d.height = 64;
        target = device->CreateRenderTarget(d);
        device->SetRenderTarget(0, target);
        ctx->SetViewMatrix(ADevMatrix::LookAtMatrix(KVX::vec3<float>(0, 0, 0), KVX::vec3<float>(0, 0, 1),
                                                    KVX::vec3<float>(0, 1, 0)));
        ctx->SetProjectionMatrix(ADevMatrix::ComputeFOVProjection(1.2f, 1.0f, 0.1f, 100.0f, true));
        add(1.0f, 4.0f);   // 0: opaque
        add(0.5f, 2.0f);   // 1: transparent, near
        add(0.5f, 8.0f);   // 2: transparent, far
        add(1.0f, 3.0f);   // 3: hidden
        world->items[3].flags = 1;
        add(1.0f, -6.0f);  // 4: behind the eye
    }
    void add(float opacity, float z)
    {
        AutoPtr<EffectInstance> e(device->Effects().Acquire("Stock_Solid")->NewInstance());
        static_cast<SolidEffectInstance*>(e.get())->Opacity(opacity);
        world->Add(cube, e, ADevMatrix::Translation(KVX::vec3<float>(0, 0, z)));
    }
    NullDevice* null() const { return static_cast<NullDevice*>(device.get()); }
    // The z of each drawn item's world matrix, in drawing order.
    std::vector<float> drawnZ() const
    {
        std::vector<float> z;
        for (const auto& r : null()->RecordsOf(DeviceRecord::Draw))
            z.push_back(r.world.m[14]);
        return z;
    }
    AutoPtr<Fragment> scene(bool withFinal)
    {
        AutoPtr<Fragment> f(FragmentLibrary::Acquire("VE_Draw3DFragment"));
        f->Inputs().SetObject("world", world);
        if (withFinal)
            f->Inputs().SetObject("final", target);
        return f;
    }
};

} // namespace

TEST_F(ScenePassTest, TransparentItemsAreDeferredSortedFarToNearAndDrawnPerCulling)
{
    struct Case {
        const char* what;
        bool noCull, backFaces;
        std::vector<float> order;
        std::vector<int> culls;
    } cases[] = {
        {"back faces then front faces", false, true, {4, 8, 2, 8, 2}, {ECullFront, ECullBack}},
        {"front faces only", false, false, {4, 8, 2}, {ECullBack}},
        {"no culling wins over back faces", true, true, {4, 8, 2}, {ECullNone}},
    };
    for (const Case& c : cases) {
        AutoPtr<Fragment> f = scene(true);
        f->Inputs().SetBool("noculltransparency", c.noCull);
        f->Inputs().SetBool("backfacetransparency", c.backFaces);
        null()->ClearRecords();
        ASSERT_TRUE(RenderFragment(f, device, ctx)) << c.what;
        EXPECT_EQ(drawnZ(), c.order) << c.what;
        std::vector<int> culls;
        for (const auto& r : null()->RecordsOf(DeviceRecord::State))
            if (r.name.rfind("parameter CullMode=", 0) == 0)
                culls.push_back(std::stoi(r.name.substr(19)));
        EXPECT_EQ(culls, c.culls) << c.what;
        EXPECT_TRUE(null()->RecordsOf(DeviceRecord::Clear).empty()) << "a final target is not cleared";
        EXPECT_EQ(device->SavedStateDepth(), 0u);
        auto* list = dynamic_cast<RenderList*>(f->Outputs().GetObject("TransparencyList"));
        ASSERT_TRUE(list);
        EXPECT_EQ(list->items.size(), 2u);
    }
}

TEST_F(ScenePassTest, DiscardingDropsTransparentItemsAndOcclusionViewKeepsDepthWrites)
{
    AutoPtr<Fragment> f = scene(true);
    f->Inputs().SetBool("DiscardTransparentObjects", true);
    ASSERT_TRUE(RenderFragment(f, device, ctx));
    EXPECT_EQ(drawnZ(), std::vector<float>{4});
    EXPECT_TRUE(static_cast<RenderList*>(f->Outputs().GetObject("TransparencyList"))->items.empty());

    for (bool occlusion : {false, true}) {
        AutoPtr<Fragment> g = scene(true);
        g->Inputs().SetBool("EnableOcclusionView", occlusion);
        null()->ClearRecords();
        ASSERT_TRUE(RenderFragment(g, device, ctx));
        bool sawMult = false, sawDepth = false;
        for (const auto& r : null()->RecordsOf(DeviceRecord::State)) {
            sawMult |= r.name == "apply BlendMultOver";
            sawDepth |= r.name == std::string("apply ") + (occlusion ? "ZLessEqual" : "ZLessEqualNoW");
        }
        EXPECT_TRUE(sawMult && sawDepth) << occlusion;
    }
}

TEST_F(ScenePassTest, WithoutFinalTargetTheSceneClearsWhatItOwns)
{
    for (bool depthGiven : {false, true}) {
        AutoPtr<Fragment> f = scene(false);
        if (depthGiven)
            f->Inputs().SetObject("depthstencil", target);
        null()->ClearRecords();
        ASSERT_TRUE(RenderFragment(f, device, ctx));
        const auto clears = null()->RecordsOf(DeviceRecord::Clear);
        ASSERT_FALSE(clears.empty());
        EXPECT_EQ(clears.back().flags, depthGiven ? unsigned(CF_Color) : unsigned(CF_Color | CF_Depth | CF_Stencil));
        EXPECT_EQ(clears.back().values[3], depthGiven ? 0.0f : 1.0f) << "colour alpha, or the depth cleared to 1";
        auto* out = dynamic_cast<ARenderTarget*>(f->Outputs().GetObject("output"));
        ASSERT_TRUE(out);
        EXPECT_NE(out, target.get());
        EXPECT_EQ(out->Width(), 64);
    }
}

TEST_F(ScenePassTest, GraphsRunEveryFragmentOnceAfterItsSources)
{
    AutoPtr<Fragment> clear(FragmentLibrary::Acquire("VE_ClearFragment"));
    AutoPtr<Fragment> gradient(FragmentLibrary::Acquire("VE_Gradient"));
    AutoPtr<Fragment> s = scene(false);
    clear->Inputs().SetObject("final", target);
    ASSERT_TRUE(gradient->Connect("final", clear));
    ASSERT_TRUE(s->Connect("final", gradient));
    AutoPtr<Fragment> occlusion(FragmentLibrary::Acquire("VE_ScreenSpaceAmbientOcclusion"));
    AutoPtr<FragmentGraph> a(new FragmentGraph(s, "Tarnquist_ClearAndDraw"));
    a->SetFinalToNULL();
    ASSERT_TRUE(occlusion->Connect("sceneBuffer", a));
    occlusion->Connect("world", s, "TransparencyList"); // a second path to the same source
    AutoPtr<FragmentGraph> graph(new FragmentGraph(occlusion));
    std::vector<std::string> log;
    ASSERT_TRUE(RenderFragment(graph, device, ctx, &log));
    EXPECT_EQ(log, (std::vector<std::string>{"VE_ClearFragment", "VE_Gradient", "VE_Draw3DFragment",
                                             "Tarnquist_ClearAndDraw", "VE_ScreenSpaceAmbientOcclusion", "Graph"}));
    EXPECT_EQ(dynamic_cast<ARenderTarget*>(s->Outputs().GetObject("output")), target.get()) << "the chain draws into final";
    auto* out = dynamic_cast<ARenderTarget*>(graph->Outputs().GetObject("output"));
    ASSERT_TRUE(out);
    EXPECT_NE(out, target.get()) << "occlusion writes a target of its own";
    EXPECT_FALSE(FragmentLibrary::Acquire("VE_NoSuchFragment"));
    EXPECT_FALSE(RenderFragment(nullptr, device, ctx));
    AutoPtr<Fragment> orphan(FragmentLibrary::Acquire("VE_ScreenSpaceAmbientOcclusion"));
    EXPECT_FALSE(RenderFragment(orphan, device, ctx)) << "no scene buffer";
}

TEST_F(ScenePassTest, AgentChainsComeFromNamesAndCustomAgentsJoinThem)
{
    AutoPtr<AgentChain> chain(new AgentChain);
    EXPECT_TRUE(chain->SetAgentList(
        "DrawFilterAgent,RealizeBoxAgent,FrustumAgent,LODAgent,ImposterAgent,SwapAgent,TransparencyAgent,DrawAgent"));
    EXPECT_FALSE(chain->SetAgentList("DrawFilterAgent,NoSuchAgent"));
    EXPECT_EQ(chain->Names().size(), 8u) << "a refused list leaves the chain as it was";
    struct Counting : ARenderAgent {
        int* seen;
        explicit Counting(int* s) : seen(s) {}
        ARenderAgent* Clone() const override { return new Counting(seen); }
        int Visit(ADrawContext&, PassState&, RenderItem&) override
        {
            ++*seen;
            return AR_Continue;
        }
    };
    int seen = 0;
    AgentFactory::Register("CountingAgent", new Counting(&seen));
    ASSERT_TRUE(chain->SetAgentList("DrawFilterAgent,FrustumAgent,CountingAgent,TransparencyAgent,DrawAgent"));
    PassState pass;
    EXPECT_EQ(chain->Render(*ctx, *world, pass), 1) << "only the visible opaque item is drawn";
    EXPECT_EQ(seen, 3) << "hidden and off-view items never reach later agents";
    EXPECT_EQ(pass.transparent->items.size(), 2u);
    AgentFactory::Register("CountingAgent", nullptr);
    EXPECT_FALSE(AgentFactory::Contains("CountingAgent"));
}

TEST(ProgressiveFragment, LevelOfDetailScaleFollowsTheFrameRate)
{
    AutoPtr<AVirtualDevice> device(Sys::DefaultVirtualDevice("Null"));
    AutoPtr<ADrawContext> ctx(new ADrawContext(device));
    AutoPtr<Fragment> f(FragmentLibrary::Acquire("ViewportRenderGraph"));
    AutoPtr<Fragment> clear(FragmentLibrary::Acquire("VE_ClearFragment"));
    TargetDescription d;
    d.width = d.height = 8;
    AutoPtr<ARenderTarget> t(device->CreateRenderTarget(d));
    clear->Inputs().SetObject("final", t);
    f->Connect("effect", clear);
    f->Inputs().SetFloat("measuredFrameRate", 2.0f);
    float last = 1.0f;
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(RenderFragment(f, device, ctx));
        const float s = f->Outputs().GetFloat("lodScale");
        EXPECT_GE(s, last);
        last = s;
    }
    EXPECT_EQ(last, 8.0f) << "slow frames coarsen up to maxLODScale";
    EXPECT_EQ(f->Outputs().GetObject("effectOutput"), t.get());
    f->Inputs().SetFloat("measuredFrameRate", 60.0f);
    for (int i = 0; i < 30; ++i)
        RenderFragment(f, device, ctx);
    EXPECT_EQ(f->Outputs().GetFloat("lodScale"), 1.0f);
    f->Inputs().SetBool("isInteractive", false);
    f->Inputs().SetFloat("measuredFrameRate", 1.0f);
    RenderFragment(f, device, ctx);
    EXPECT_EQ(f->Outputs().GetFloat("lodScale"), 1.0f) << "progressive frames refine whatever the rate";
}
