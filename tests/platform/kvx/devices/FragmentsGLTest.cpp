// Frame passes on the OpenGL device, judged by their pixels.
#include <gtest/gtest.h>

#include "platform/kvx/devices/Fragments.h"
#include "tests/platform/kvx/devices/GLTestSupport.h"

using namespace KVX::Devices;
using namespace KVX::Devices::TestSupport;
using KVX::Objects::ADevMatrix;
using KVX::Objects::AutoPtr;

namespace {

// A square in the z = const plane, facing -z.
SimpleMesh* square(float half, bool withNormals = true)
{
    const float p[] = {-half, -half, 0, half, -half, 0, half, half, 0, -half, half, 0};
    const float n[] = {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1};
    return BuildQuads(p, 1, nullptr, withNormals ? n : nullptr);
}

struct PassGLTest : ::testing::Test {
    AutoPtr<AVirtualDevice> device;
    AutoPtr<ADrawContext> ctx;
    AutoPtr<ARenderTarget> target;
    void prepare(int w, int h)
    {
        target = boundTarget(device, w, h);
        ctx = new ADrawContext(device);
        ctx->SetViewMatrix(ADevMatrix::LookAtMatrix(KVX::vec3<float>(0, 0, -5), KVX::vec3<float>(0, 0, 0),
                                                    KVX::vec3<float>(0, 1, 0)));
        ctx->SetProjectionMatrix(ADevMatrix::ComputeFOVProjection(0.8f, float(w) / h, 0.5f, 50.0f, true));
    }
    AutoPtr<EffectInstance> solid(const KVX::vec3<float>& c, float opacity = 1.0f)
    {
        AutoPtr<EffectInstance> e(device->Effects().Acquire("Stock_Solid")->NewInstance());
        static_cast<SolidEffectInstance*>(e.get())->Color(c);
        static_cast<SolidEffectInstance*>(e.get())->Opacity(opacity);
        return e;
    }
};

} // namespace

TEST_F(PassGLTest, ClearThenGradientPaintsTopMiddleAndBottom)
{
    KVX_REQUIRE_GL(device);
    prepare(32, 64);
    AutoPtr<Fragment> clear(FragmentLibrary::Acquire("VE_ClearFragment"));
    AutoPtr<Fragment> gradient(FragmentLibrary::Acquire("VE_Gradient"));
    clear->Inputs().SetObject("final", target);
    gradient->Connect("final", clear);
    gradient->Inputs().SetFloat3("ColorTop", KVX::vec3<float>(1, 0, 0));
    gradient->Inputs().SetFloat3("ColorMiddle", KVX::vec3<float>(0, 1, 0));
    gradient->Inputs().SetFloat3("ColorBottom", KVX::vec3<float>(0, 0, 1));
    ASSERT_TRUE(RenderFragment(gradient, device, ctx));
    const Picture p = readBack(target);
    EXPECT_GT(p.at(16, 0)[0], 240);
    EXPECT_GT(p.at(16, 32)[1], 240);
    EXPECT_GT(p.at(16, 63)[2], 240);
    EXPECT_LT(p.at(16, 63)[0], 10);
}

// A gradient of one colour in bytes paints what the screen quad of that colour paints (drawn
// when the bottom colour is a hair off), over whatever the target held, multisampled or not.
TEST_F(PassGLTest, OneColourGradientPaintsTheBytesOfItsDrawnQuad)
{
    KVX_REQUIRE_GL(device);
    prepare(24, 16);
    struct Case {
        KVX::vec3<float> colour;
        int samples;
        uint8_t expected[3];
    } cases[] = {{{1, 1, 1}, 0, {255, 255, 255}},
                 {{0.2f, 0.4f, 0.6f}, 0, {51, 102, 153}},
                 {{0, 0, 0}, 4, {0, 0, 0}},
                 {{51 / 255.0f, 1, 128 / 255.0f}, 4, {51, 255, 128}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.colour.x << " " << c.colour.y << " " << c.colour.z << " x" << c.samples);
        std::vector<uint8_t> pictures[2];
        for (int drawn = 0; drawn < 2; ++drawn) {
            AutoPtr<ARenderTarget> t = boundTarget(device, 24, 16, TF_RGBA8, c.samples);
            ASSERT_TRUE(t);
            AutoPtr<Fragment> clear(FragmentLibrary::Acquire("VE_ClearFragment"));
            AutoPtr<Fragment> gradient(FragmentLibrary::Acquire("VE_Gradient"));
            clear->Inputs().SetObject("final", t);
            clear->Inputs().SetFloat4("ClearColor", Vec4(0.9f, 0.1f, 0.3f, 0.5f));
            gradient->Connect("final", clear);
            KVX::vec3<float> bottom = c.colour;
            if (drawn)
                bottom.x += 1e-6f;
            gradient->Inputs().SetFloat3("ColorTop", c.colour);
            gradient->Inputs().SetFloat3("ColorMiddle", c.colour);
            gradient->Inputs().SetFloat3("ColorBottom", bottom);
            ASSERT_TRUE(RenderFragment(gradient, device, ctx));
            pictures[drawn] = readBack(t).px;
        }
        EXPECT_EQ(pictures[0], pictures[1]);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(pictures[0][i], c.expected[i]) << "byte " << i;
        EXPECT_EQ(pictures[0][3], 255);
    }
}

TEST_F(PassGLTest, WeightedAverageDoesNotDependOnDrawingOrder)
{
    KVX_REQUIRE_GL(device);
    prepare(16, 16);
    AutoPtr<SimpleMesh> quad(square(4.0f));
    auto material = [&](const KVX::vec3<float>& c) {
        AutoPtr<EffectInstance> e(device->Effects().Acquire("Stock_BasicMaterial")->NewInstance());
        auto* b = static_cast<BasicMaterialEffectInstance*>(e.get());
        b->EmissiveColor(c);
        b->DiffuseColor(KVX::vec3<float>(0, 0, 0));
        b->AmbientColor(KVX::vec3<float>(0, 0, 0));
        b->Opacity(0.5f);
        return e;
    };
    std::vector<uint8_t> pictures[2];
    for (int order = 0; order < 2; ++order) {
        device->SetRenderTarget(0, target);
        device->Clear(CF_Color | CF_Depth, KVX::vec4<float>(1, 1, 1, 1), 1.0f, 0);
        AutoPtr<RenderList> list(new RenderList);
        const KVX::vec3<float> red(1, 0, 0), blue(0, 0, 1);
        list->Add(quad, material(order ? blue : red), ADevMatrix::Translation(KVX::vec3<float>(0, 0, 1)));
        list->Add(quad, material(order ? red : blue), ADevMatrix::Translation(KVX::vec3<float>(0, 0, 2)));
        AutoPtr<Fragment> wa(FragmentLibrary::Acquire("VE_WeightedAverageFragment"));
        wa->Inputs().SetObject("final", target);
        wa->Inputs().SetObject("world", list);
        wa->Inputs().SetBool("backfacetransparency", true);
        ASSERT_TRUE(RenderFragment(wa, device, ctx));
        pictures[order] = readBack(target).px;
    }
    EXPECT_EQ(pictures[0], pictures[1]);
    const uint8_t* c = &pictures[0][(8 * 16 + 8) * 4];
    EXPECT_NEAR(c[0], 128, 3);
    EXPECT_NEAR(c[1], 0, 3);
    EXPECT_NEAR(c[2], 128, 3);
}

TEST_F(PassGLTest, GlowSurroundsOpaquePixelsAndNeverReplacesThem)
{
    KVX_REQUIRE_GL(device);
    prepare(64, 64);
    // Effects as the system registers them: the kernel glow of the alpha and the composite.
    const std::string quadVertex =
        "[vertex]\nlayout(location = 0) in vec3 inPosition;\nvoid main() { gl_Position = vec4(inPosition.xy, 0.0, 1.0); }\n";
    const std::string kernel = quadVertex +
        "[fragment]\nuniform sampler2D gSourceTex;\nuniform vec2 ViewportPixelSize;\nout vec4 c;\n"
        "void main() { vec2 st = gl_FragCoord.xy / ViewportPixelSize; vec2 px = 1.0 / vec2(textureSize(gSourceTex, 0));\n"
        "  float g = 0.0; const int r = 5;\n"
        "  for (int j = -r; j <= r; ++j) for (int i = -r; i <= r; ++i) {\n"
        "    float x = float(i) / float(r), y = float(j) / float(r);\n"
        "    g += texture(gSourceTex, st + vec2(i, j) * px * 2.0).a * 0.6 * ((1.0 - abs(x)) + (1.0 - abs(y))) / 121.0; }\n"
        "  c = vec4(g); }\n";
    const std::string composite = quadVertex +
        "[fragment]\nuniform sampler2D tex;\nuniform sampler2D texBlur;\nuniform vec2 ViewportPixelSize;\nout vec4 c;\n"
        "void main() { vec2 st = gl_FragCoord.xy / ViewportPixelSize; vec4 s = texture(tex, st);\n"
        "  c = s.a > 0.0 ? s : texture(texBlur, st); }\n";
    device->Effects().Add("Glow_Gaussian", "BlurKernel", device->Effects().AcquireFromSource(kernel, "Main"));
    device->Effects().Add("Glow_Composite", "", device->Effects().AcquireFromSource(composite, "Main"));

    TargetDescription d = target->Description();
    AutoPtr<ARenderTarget> scene(device->CreateRenderTarget(d));
    device->SetRenderTarget(0, scene);
    device->Clear(CF_Color | CF_Depth, KVX::vec4<float>(0, 0, 0, 0), 1.0f, 0);
    AutoPtr<SimpleMesh> quad(square(0.5f, false)); // the middle of the picture
    ASSERT_TRUE(device->Draw(ctx, quad, solid(KVX::vec3<float>(1, 0, 0)), KVX::mat4<float>()));
    const Picture before = readBack(scene);
    int left = 64;
    for (int x = 0; x < 64; ++x)
        if (before.at(x, 32)[3] > 0) { left = x; break; }
    ASSERT_GT(left, 12);

    AutoPtr<Fragment> glow(FragmentLibrary::Acquire("ZV_GlowEffect"));
    glow->Inputs().SetObject("sceneBuffer", scene);
    glow->Inputs().SetObject("final", target);
    ASSERT_TRUE(RenderFragment(glow, device, ctx));
    auto* blur = dynamic_cast<ARenderTarget*>(glow->Outputs().GetObject("blurTarget"));
    ASSERT_TRUE(blur);
    EXPECT_EQ(blur->Width(), 32);
    EXPECT_EQ(blur->Height(), 32);
    const Picture p = readBack(target);
    for (int x = left; x < left + 4; ++x)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(p.at(x, 32)[c], before.at(x, 32)[c]) << "opaque pixel " << x;
    EXPECT_GT(p.at(left - 2, 32)[3], 20) << "glow next to the edge";
    EXPECT_GT(p.at(left - 2, 32)[3], p.at(left - 8, 32)[3]) << "it fades with distance";
    EXPECT_EQ(p.at(1, 1)[3], 0) << "no glow far away";
    EXPECT_EQ(p.at(left - 2, 32)[0], p.at(left - 2, 32)[2]) << "the glow is white";

    device->Effects().Add("Glow_Composite", "", nullptr);
    AutoPtr<Fragment> without(FragmentLibrary::Acquire("ZV_GlowEffect"));
    without->Inputs().SetObject("sceneBuffer", scene);
    EXPECT_FALSE(RenderFragment(without, device, ctx)) << "no glow effects registered";
}

TEST_F(PassGLTest, AmbientOcclusionDarkensTheWallNextToACloserSquare)
{
    KVX_REQUIRE_GL(device);
    prepare(96, 96);
    AutoPtr<SimpleMesh> wall(square(20.0f, false)), box(square(0.8f, false));
    AutoPtr<RenderList> world(new RenderList);
    world->Add(wall, solid(KVX::vec3<float>(1, 1, 1)), ADevMatrix::Translation(KVX::vec3<float>(0, 0, 5)));
    world->Add(box, solid(KVX::vec3<float>(1, 1, 1)), ADevMatrix::Translation(KVX::vec3<float>(0, 0, 1)));
    AutoPtr<Fragment> scene(FragmentLibrary::Acquire("VE_Draw3DFragment"));
    scene->Inputs().SetObject("world", world);
    scene->Inputs().SetObject("final", target);
    AutoPtr<Fragment> ao(FragmentLibrary::Acquire("VE_ScreenSpaceAmbientOcclusion"));
    ao->Connect("sceneBuffer", scene);
    ao->Inputs().SetObject("world", world);
    ASSERT_TRUE(RenderFragment(ao, device, ctx));
    auto* out = dynamic_cast<ARenderTarget*>(ao->Outputs().GetObject("output"));
    ASSERT_TRUE(out);
    const Picture p = readBack(out);
    const Picture s = readBack(target);
    int edge = -1;
    // The box covers the middle; the first darkened pixel from the left lies beside it.
    for (int x = 0; x < 96; ++x)
        if (p.at(x, 48)[0] < 200) { edge = x; break; }
    ASSERT_GT(edge, 5) << "the wall beside the box is darkened";
    EXPECT_LT(edge, 48);
    EXPECT_EQ(p.at(2, 2)[0], 255) << "open wall keeps its light";
    EXPECT_EQ(p.at(48, 48)[0], 255) << "the closer square is not occluded";
    EXPECT_EQ(s.at(edge, 48)[0], 255) << "the scene buffer itself is untouched";
}

TEST_F(PassGLTest, SoftShadowsDarkenTheGroundUnderAnOccluder)
{
    KVX_REQUIRE_GL(device);
    prepare(64, 64);
    // Camera and light both look down the y axis onto the ground at y = 0.
    ctx->SetViewMatrix(ADevMatrix::LookAtMatrix(KVX::vec3<float>(0, 10, 0), KVX::vec3<float>(0, 0, 0),
                                                KVX::vec3<float>(0, 0, 1)));
    auto flat = [](float half) {
        const float p[] = {-half, 0, -half, half, 0, -half, half, 0, half, -half, 0, half};
        return AutoPtr<SimpleMesh>(BuildQuads(p, 1));
    };
    AutoPtr<SimpleMesh> groundMesh = flat(10.0f), occluderMesh = flat(1.0f);
    AutoPtr<RenderList> casters(new RenderList), ground(new RenderList);
    AutoPtr<EffectInstance> white = solid(KVX::vec3<float>(1, 1, 1));
    casters->Add(occluderMesh, white, ADevMatrix::Translation(KVX::vec3<float>(0, 2, 0)));
    casters->Add(groundMesh, white);
    ground->Add(groundMesh, white);
    device->Clear(CF_Color | CF_Depth, KVX::vec4<float>(1, 1, 1, 1), 1.0f, 0);

    TargetDescription md;
    md.width = md.height = 128;
    AutoPtr<ARenderTarget> mapTarget(device->CreateRenderTarget(md));
    AutoPtr<Fragment> map(FragmentLibrary::Acquire("VE_SoftShadows_Map"));
    map->Inputs().SetObject("world", casters);
    map->Inputs().SetObject("shadowMapTarget", mapTarget);
    map->Inputs().SetMatrix("lightView", ADevMatrix::LookAtMatrix(KVX::vec3<float>(0, 10, 0), KVX::vec3<float>(0, 0, 0),
                                                                  KVX::vec3<float>(0, 0, 1)));
    map->Inputs().SetMatrix("lightProjection", ADevMatrix::ComputeOrthoProjection(24.0f, 24.0f, 1.0f, 20.0f, true));
    AutoPtr<Fragment> render(FragmentLibrary::Acquire("VE_SoftShadows_Render"));
    render->Inputs().SetObject("previousScript", target);
    render->Inputs().SetObject("GroundPlane", ground);
    render->Inputs().SetFloat("GroundPlaneIntensity", 0.5f);
    render->Connect("GroundShadowMapTarget", map, "ShadowMap");
    render->Connect("LightViewProjection", map, "LightViewProjection");
    render->Connect("Softness", map, "Softness");
    ASSERT_TRUE(RenderFragment(render, device, ctx));
    const Picture p = readBack(target);
    EXPECT_NEAR(p.at(32, 32)[0], 128, 6) << "under the occluder: half-strength black";
    EXPECT_EQ(p.at(3, 3)[0], 255) << "open ground stays lit";
}
