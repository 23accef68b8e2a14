// The basic material effect on the null device: specialisation keys from parameters and
// draw contexts, colour sets, setter ranges, transparency, values sent to variants, light
// sets, and the shader-effect controller that registers the effect.
#include <gtest/gtest.h>

#include "graphics/system/ShaderEffectController.h"
#include "graphics/system/TGSController.h"
#include "graphics/system/ZvmBasicMaterialEffect.h"
#include "graphics/system/ZvmDrawContext.h"
#include "platform/kvx/ObjModel.h"
#include "platform/kvx/devices/DrawManager.h"
#include "platform/kvx/devices/NullDevice.h"
#include "tests/platform/kvx/devices/CubeFixture.h"

#include <string>
#include <vector>

using namespace KVX::Devices;
using KVX::Objects::AutoPtr;

namespace {

struct MaterialKeyTest : ::testing::Test {
    AutoPtr<NullDevice> device{new NullDevice};
    AutoPtr<ZvmBasicMaterialEffect> effect{new ZvmBasicMaterialEffect(device, false)};
    AutoPtr<ZvmDrawContext> ctx{new ZvmDrawContext(device)};
    AutoPtr<GraphicScheme> scheme{new GraphicScheme};

    AutoPtr<ZvmBasicMaterialEffectInstance> instance()
    {
        AutoPtr<EffectInstance> e(effect->NewInstance());
        return AutoPtr<ZvmBasicMaterialEffectInstance>(dynamic_cast<ZvmBasicMaterialEffectInstance*>(e.get()));
    }
    void addLights(ELightType type, int n, bool shadowed = false)
    {
        for (int i = 0; i < n; ++i) {
            AutoPtr<LightInstance> l(new LightInstance(type));
            l->position = Vec3(float(i), 1, 1);
            l->direction = Vec3(0, 0, -1);
            l->shadowed = shadowed;
            scheme->AddLight(l);
        }
        ctx->SetScheme(scheme);
    }
    static AutoPtr<TextureInstance> texture()
    {
        const uint8_t px[4] = {255, 0, 0, 255};
        return AutoPtr<TextureInstance>(new TextureInstance(1, 1, px));
    }
};

uint64_t bit(const char* macro)
{
    const auto& names = ZvmMaterialMacroNames();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == macro)
            return uint64_t(1) << i;
    ADD_FAILURE() << "no macro " << macro;
    return 0;
}

} // namespace

TEST(MaterialTables, MacroSemanticAndParameterListsHaveTheirSizesAndOrder)
{
    ASSERT_EQ(ZvmMaterialMacroNames().size(), 37u);
    EXPECT_EQ(ZvmMaterialMacroNames().front(), "EXTRA_LIGHTS");
    EXPECT_EQ(ZvmMaterialMacroNames().back(), "CLIP_BORDER_HIGHLIGHT");
    EXPECT_EQ(bit("WIREFRAME_OVERLAY"), uint64_t(ZMK_WIREFRAME_OVERLAY));
    EXPECT_EQ(bit("LIGHT_DIRECTIONAL_SINGLE"), uint64_t(ZMK_LIGHT_DIRECTIONAL_SINGLE));
    EXPECT_EQ(ZvmMaterialSemantics().size(), 22u);
    ASSERT_EQ(ZvmMaterialParameterNames().size(), 27u);
    EXPECT_EQ(ZvmMaterialParameterNames()[9], "Base Texture");
    EXPECT_EQ(ZvmMaterialParameterNames()[26], "Occlusion View Depth");
    AutoPtr<NullDevice> device(new NullDevice);
    AutoPtr<ZvmBasicMaterialEffect> effect(new ZvmBasicMaterialEffect(device, true));
    EXPECT_STREQ(effect->ClassName(), L"KVX.Devices.ZvmBasicMaterialEffect");
    EXPECT_EQ(effect->LightLimit(), 32u);
    for (size_t i = 0; i < 27; ++i)
        EXPECT_EQ(effect->Parameters().Find(ZvmMaterialParameterNames()[i]), int(i));
}

TEST_F(MaterialKeyTest, KeyBitsFollowParametersAndContext)
{
    struct Case {
        const char* what;
        void (*setup)(ZvmBasicMaterialEffectInstance&, ZvmDrawContext&);
        std::vector<const char*> on, off;
    };
    const Case cases[] = {
        {"defaults", [](ZvmBasicMaterialEffectInstance&, ZvmDrawContext&) {},
         {"LOCAL_VIEWER", "LIGHT_DIRECTIONAL_SINGLE"},
         {"TINT", "SPECULAR", "BASE_TEXTURE", "WIREFRAME_OVERLAY", "XRAY_MODE", "CLIPPING"}},
        {"opaque tint", [](ZvmBasicMaterialEffectInstance& m, ZvmDrawContext&) { m.TintColor(Vec4(1, 1, 1, 1)); },
         {}, {"TINT"}},
        {"tint alpha", [](ZvmBasicMaterialEffectInstance& m, ZvmDrawContext&) { m.TintColor(Vec4(1, 1, 1, 0.5f)); },
         {"TINT"}, {}},
        {"vertex colours with alpha",
         [](ZvmBasicMaterialEffectInstance& m, ZvmDrawContext&) {
             m.DiffuseColorSource(2);
             m.VertexColorAlphaFlag(true);
             m.AmbientColorSource(2);
         },
         {"DIFFUSE_VERTEX_COLORS", "DIFFUSE_VERTEX_COLORS_ALPHA", "AMBIENT_VERTEX_COLORS"}, {"DIFFUSE_EXTRA_COLOR"}},
        {"extra colour", [](ZvmBasicMaterialEffectInstance& m, ZvmDrawContext&) { m.DiffuseColorSource(1); },
         {"DIFFUSE_EXTRA_COLOR"}, {"DIFFUSE_VERTEX_COLORS"}},
        {"display flags",
         [](ZvmBasicMaterialEffectInstance&, ZvmDrawContext& c) {
             c.WireframeOverlay(true);
             c.XRay(true);
             c.OcclusionView(true);
             c.ClippingBorderHighlight(true);
         },
         {"WIREFRAME_OVERLAY", "XRAY_MODE", "OCCLUDE_VIEW_MODE", "CLIP_BORDER_HIGHLIGHT"}, {}},
        {"context switches",
         [](ZvmBasicMaterialEffectInstance&, ZvmDrawContext& c) {
             c.SetLocalViewer(false);
             c.SetFlipBackfacingNormals(true);
             c.SetDepthPriority(0.5f);
             c.SetClipPlane(0, Vec4(1, 0, 0, 0), true);
             c.SetAlphaTest(true, 5, 0.5f);
         },
         {"FLIP_BACKFACING_NORMALS", "DEPTH_PRIORITY", "CLIPPING", "ALPHA_TEST"}, {"LOCAL_VIEWER"}},
        {"instancing and clip flags",
         [](ZvmBasicMaterialEffectInstance& m, ZvmDrawContext&) {
             m.InstancedFlag(true);
             m.UseSimpleInstancedDraw(true);
             m.UVClipFlag(true);
             m.UseDrawOrderZ(true);
             m.BaseTextureBlendMode(1);
         },
         {"INSTANCED", "SIMPLE_INSTANCED_DRAW", "UV_CLIP", "DRAW_ORDER_Z", "DECAL_TEXTURE_MODE"}, {}},
    };
    for (const Case& c : cases) {
        AutoPtr<ZvmDrawContext> context(new ZvmDrawContext(device));
        AutoPtr<ZvmBasicMaterialEffectInstance> m = instance();
        c.setup(*m, *context);
        const uint64_t key = m->ComputeSpecializationKey(context, 8);
        for (const char* on : c.on)
            EXPECT_TRUE(key & bit(on)) << c.what << ": " << on;
        for (const char* off : c.off)
            EXPECT_FALSE(key & bit(off)) << c.what << ": " << off;
        EXPECT_FALSE(key & bit("COMPUTE_FOG")) << c.what;
        EXPECT_FALSE(key & bit("EXTRA_LIGHTS")) << c.what;
    }
}

TEST_F(MaterialKeyTest, TransparencyTechniqueOfTheSchemeSetsItsBit)
{
    const std::pair<int, const char*> techniques[] = {
        {1, "WEIGHTED_AVERAGE"}, {2, "DEPTH_PEELING_INIT"}, {4, "DEPTH_PEELING_PEEL"}};
    for (const auto& t : techniques) {
        scheme->TransparencyTechnique(t.first);
        ctx->SetScheme(scheme);
        EXPECT_TRUE(instance()->ComputeSpecializationKey(ctx, 8) & bit(t.second)) << t.second;
    }
}

TEST_F(MaterialKeyTest, UntexturedMaterialDrawsWithTheUntexturedColourSet)
{
    AutoPtr<ZvmBasicMaterialEffectInstance> m = instance();
    m->AmbientColor(Vec3(0.9f, 0.1f, 0.1f));
    m->DiffuseColor(Vec3(0.1f, 0.9f, 0.1f));
    m->SpecularColor(Vec3(0.5f, 0.5f, 0.5f));
    m->Opacity(0.4f);
    m->Glossiness(64);
    uint64_t key = m->ComputeSpecializationKey(ctx, 8);
    EXPECT_FLOAT_EQ(m->AmbientColor().x, 0.2f);
    EXPECT_FLOAT_EQ(m->DiffuseColor().y, 0.8f);
    EXPECT_FLOAT_EQ(m->SpecularColor().x, 0.0f);
    EXPECT_FLOAT_EQ(m->Opacity(), 1.0f);
    EXPECT_FLOAT_EQ(m->Glossiness(), 32.0f);
    EXPECT_FALSE(key & ZMK_SPECULAR);
    EXPECT_FALSE(key & ZMK_BASE_TEXTURE);

    // Once the texture shows, the colours last given to the setters come back.
    m->BaseTexture(texture());
    key = m->ComputeSpecializationKey(ctx, 8);
    EXPECT_TRUE(key & ZMK_BASE_TEXTURE);
    EXPECT_FLOAT_EQ(m->AmbientColor().x, 0.9f);
    EXPECT_FLOAT_EQ(m->DiffuseColor().y, 0.9f);
    EXPECT_FLOAT_EQ(m->Opacity(), 0.4f);
    EXPECT_FLOAT_EQ(m->Glossiness(), 64.0f);
    EXPECT_TRUE(key & ZMK_SPECULAR);

    // Textures hidden by the display mode: the untextured set again.
    ctx->TexturesShown(false);
    key = m->ComputeSpecializationKey(ctx, 8);
    EXPECT_FALSE(key & ZMK_BASE_TEXTURE);
    EXPECT_FLOAT_EQ(m->DiffuseColor().x, 0.8f);
    EXPECT_EQ(m->GetColorSet(ZvmBasicMaterialEffectInstance::CS_Material).diffuse.y, 0.9f);
}

TEST_F(MaterialKeyTest, SettersIgnoreValuesOutsideTheirRanges)
{
    AutoPtr<ZvmBasicMaterialEffectInstance> m = instance();
    std::vector<std::string> warnings;
    struct Capture : KVX::Objects::IErrorHandler {
        std::vector<std::string>* out;
        void LogError(KVX::Objects::KString* severity, KVX::Objects::KString* message, KVX::Objects::KString*,
                      KVX::Objects::KString*, const wchar_t*, int) override
        {
            out->push_back(KVX::Objects::ToUtf8(severity ? severity->Text() : std::wstring()) + ": " +
                           KVX::Objects::ToUtf8(message ? message->Text() : std::wstring()));
        }
    } capture;
    capture.out = &warnings;
    KVX::Objects::IErrorHandler* before = KVX::Objects::ObjModel::SetErrorHandler(&capture);

    m->DiffuseColor(Vec3(1.2f, 0, 0));
    m->AmbientColor(Vec3(-0.1f, 0, 0));
    m->SpecularColor(Vec3(0, 2, 0));
    m->Opacity(1.5f);
    m->Opacity(std::nanf(""));
    m->Glossiness(-1);
    m->ReflectionBlend(1.5f);
    m->XRayColor(Vec3(-1, 0, 0));
    m->EmissiveColor(Vec3(-1, 0, 0));
    EXPECT_FLOAT_EQ(m->DiffuseColor().x, 1.0f);
    EXPECT_FLOAT_EQ(m->AmbientColor().x, 1.0f);
    EXPECT_FLOAT_EQ(m->SpecularColor().y, 1.0f);
    EXPECT_FLOAT_EQ(m->Opacity(), 1.0f);
    EXPECT_FLOAT_EQ(m->Glossiness(), 32.0f);
    EXPECT_FLOAT_EQ(m->ReflectionBlend(), 0.0f);
    EXPECT_FLOAT_EQ(m->XRayColor().x, 1.0f);
    EXPECT_FLOAT_EQ(m->EmissiveColor().x, 0.0f);
    EXPECT_TRUE(warnings.empty());

    m->EmissiveColor(Vec3(2, 2, 2));
    EXPECT_FLOAT_EQ(m->EmissiveColor().x, 2.0f);
    m->AmbientColorSource(1);
    EXPECT_EQ(m->AmbientColorSource(), 0);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("The ambient color does not support the extra color as a source."), std::string::npos);
    EXPECT_TRUE(m->InstancedFlag(true));
    KVX::Objects::ObjModel::SetErrorHandler(before);
}

TEST_F(MaterialKeyTest, SpecularAndReflectionNeedEachOther)
{
    AutoPtr<ZvmBasicMaterialEffectInstance> m = instance();
    m->BaseTexture(texture());
    m->EnvironmentTexture(texture());
    m->ReflectionBlend(0.5f);
    m->SpecularColor(Vec3(0, 0, 0));
    uint64_t key = m->ComputeSpecializationKey(ctx, 8);
    EXPECT_FALSE(key & ZMK_SPECULAR);
    EXPECT_FALSE(key & ZMK_REFLECTION);
    m->SpecularColor(Vec3(0.5f, 0.5f, 0.5f));
    key = m->ComputeSpecializationKey(ctx, 8);
    EXPECT_TRUE(key & ZMK_SPECULAR);
    EXPECT_TRUE(key & ZMK_REFLECTION);
    m->ReflectionBlend(0.0f);
    EXPECT_FALSE(m->ComputeSpecializationKey(ctx, 8) & ZMK_REFLECTION);
    // Image-based lighting without the scheme's maps leaves both off.
    m->ReflectionBlend(0.5f);
    m->UseIBLFlag(true);
    key = m->ComputeSpecializationKey(ctx, 8);
    EXPECT_FALSE(key & ZMK_REFLECTION);
    EXPECT_FALSE(key & ZMK_USE_IBL);
    AutoPtr<IBLInstance> ibl(new IBLInstance);
    ibl->IrradianceParameters().SetTexture("tex", texture());
    ibl->RadianceParameters().SetTexture("glossy_tex", texture());
    ibl->RadianceParameters().SetTexture("radiance_tex", texture());
    scheme->AddInstance(ibl);
    ctx->SetScheme(scheme);
    key = m->ComputeSpecializationKey(ctx, 8);
    EXPECT_TRUE(key & ZMK_USE_IBL);
    EXPECT_TRUE(key & ZMK_REFLECTION);
    EXPECT_EQ(FindIBLMap(scheme, "GlossyEnv"), ibl->RadianceParameters().GetTexture("glossy_tex"));
    EXPECT_EQ(FindIBLMap(nullptr, "GlossyEnv"), nullptr);
}

TEST_F(MaterialKeyTest, LightsCountByKindUpToTheLimit)
{
    struct Case {
        int directional, point, spot;
        size_t limit;
        std::vector<const char*> on, off;
    };
    const Case cases[] = {
        {0, 0, 0, 8, {"LIGHT_DIRECTIONAL_SINGLE"}, {"LIGHT_DIRECTIONAL_MULTIPLE", "LIGHT_POINT_SINGLE"}},
        {10, 0, 0, 8, {"LIGHT_DIRECTIONAL_MULTIPLE"}, {"LIGHT_DIRECTIONAL_SINGLE"}},
        {1, 1, 2, 8, {"LIGHT_DIRECTIONAL_SINGLE", "LIGHT_POINT_SINGLE", "LIGHT_SPOT_MULTIPLE"},
         {"LIGHT_POINT_MULTIPLE", "LIGHT_SPOT_SINGLE"}},
        // The limit is reached before the point light.
        {1, 1, 0, 1, {"LIGHT_DIRECTIONAL_SINGLE"}, {"LIGHT_POINT_SINGLE"}},
    };
    for (const Case& c : cases) {
        scheme = new GraphicScheme;
        ctx->SetScheme(scheme);
        addLights(LT_Directional, c.directional);
        addLights(LT_Point, c.point);
        addLights(LT_Spot, c.spot);
        const uint64_t key = instance()->ComputeSpecializationKey(ctx, c.limit);
        for (const char* on : c.on)
            EXPECT_TRUE(key & bit(on)) << c.directional << "/" << c.point << "/" << c.spot << " " << on;
        for (const char* off : c.off)
            EXPECT_FALSE(key & bit(off)) << c.directional << "/" << c.point << "/" << c.spot << " " << off;
    }
    // Without a context: one directional light.
    EXPECT_TRUE(instance()->ComputeSpecializationKey(nullptr, 8) & ZMK_LIGHT_DIRECTIONAL_SINGLE);
}

TEST_F(MaterialKeyTest, ShadowNeedsTheSwitchAndAShadowedLight)
{
    addLights(LT_Directional, 1);
    EXPECT_FALSE(instance()->ComputeSpecializationKey(ctx, 8) & ZMK_SHADOW);
    scheme->ShadowSwitch(true);
    EXPECT_FALSE(instance()->ComputeSpecializationKey(ctx, 8) & ZMK_SHADOW);
    addLights(LT_Point, 1, true);
    EXPECT_TRUE(instance()->ComputeSpecializationKey(ctx, 8) & ZMK_SHADOW);
}

TEST_F(MaterialKeyTest, LightSetsSplitTenLightsIntoPassesOfTheLimit)
{
    addLights(LT_Directional, 10);
    AutoPtr<LightSetList> sets(effect->CreateLightSets(scheme));
    ASSERT_TRUE(sets);
    ASSERT_EQ(sets->sets.size(), 2u);
    EXPECT_EQ(sets->sets[0].lights.size(), 8u);
    EXPECT_EQ(sets->sets[1].lights.size(), 2u);
    // The same lights are looked up, not split again.
    EXPECT_EQ(effect->CreateLightSets(scheme), sets.get());
    EXPECT_EQ(effect->CreateLightSets(nullptr), nullptr);
    AutoPtr<GraphicScheme> empty(new GraphicScheme);
    EXPECT_EQ(effect->CreateLightSets(empty), nullptr);
}

TEST_F(MaterialKeyTest, ShadowedLightsGetTheirOwnSetsWhichTakeCompatibleLights)
{
    // Shadowed spot, then native directional, point and spot lights.
    AutoPtr<GraphicScheme> s(new GraphicScheme);
    const ELightType types[] = {LT_Spot, LT_Directional, LT_Point, LT_Spot};
    for (int i = 0; i < 4; ++i) {
        AutoPtr<LightInstance> l(new LightInstance(types[i]));
        l->position = Vec3(float(i) + 7.0f, 3, 3);
        l->shadowed = i == 0;
        s->AddLight(l);
    }
    AutoPtr<LightSetList> sets(effect->CreateLightSets(s));
    ASSERT_TRUE(sets);
    ASSERT_EQ(sets->sets.size(), 2u);
    EXPECT_TRUE(sets->sets[0].shadowSet);
    // The spot set takes only the native spot light; the others start a set of their own.
    ASSERT_EQ(sets->sets[0].lights.size(), 2u);
    EXPECT_EQ(sets->sets[0].lights[1]->Type(), LT_Spot);
    EXPECT_FALSE(sets->sets[1].shadowSet);
    EXPECT_EQ(sets->sets[1].lights.size(), 2u);
}

TEST_F(MaterialKeyTest, TransparencyFollowsOpacityColourTextureAndDisplayMode)
{
    AutoPtr<ZvmBasicMaterialEffectInstance> m = instance();
    const Vec4 opaque(1, 1, 1, 1), halfAlpha(1, 1, 1, 0.5f);
    EXPECT_FALSE(m->IsTransparent(ctx, &opaque));
    EXPECT_TRUE(m->IsTransparent(ctx, &halfAlpha));
    ctx->SetExtraColor(halfAlpha);
    EXPECT_TRUE(m->IsTransparent(ctx, nullptr));
    ctx->SetExtraColor(opaque);
    m->BaseTexture(texture());
    EXPECT_FALSE(m->IsTransparent(ctx, &opaque));
    m->BaseTextureAlphaFlag(true);
    EXPECT_TRUE(m->IsTransparent(ctx, &opaque));
    m->BaseTextureAlphaFlag(false);
    m->DiffuseColorSource(2);
    m->VertexColorAlphaFlag(true);
    EXPECT_TRUE(m->IsTransparent(ctx, &opaque));
    AutoPtr<ZvmBasicMaterialEffectInstance> plain = instance();
    ctx->XRay(true);
    EXPECT_TRUE(plain->IsTransparent(ctx, &opaque));
    ctx->XRay(false);
    ctx->OcclusionView(true);
    EXPECT_TRUE(plain->IsTransparent(ctx, &opaque));
    // Another context kind knows no display mode.
    AutoPtr<ADrawContext> other(new ADrawContext(device));
    EXPECT_FALSE(plain->IsTransparent(other, &opaque));
    plain->Opacity(0.5f);
    EXPECT_TRUE(plain->IsTransparent(other, &opaque));
}

TEST_F(MaterialKeyTest, KeyIsKeptUntilSomethingItDependsOnChanges)
{
    AutoPtr<ZvmBasicMaterialEffectInstance> m = instance();
    const uint64_t first = m->ComputeSpecializationKey(ctx, 8);
    m->Parameters().ClearChanges();
    EXPECT_EQ(m->ComputeSpecializationKey(ctx, 8), first);
    ctx->WireframeOverlay(true);
    const uint64_t wire = m->ComputeSpecializationKey(ctx, 8);
    EXPECT_TRUE(wire & ZMK_WIREFRAME_OVERLAY);
    EXPECT_TRUE(m->EnableWireframeOverlay());
    ctx->WireframeOverlay(false);
    EXPECT_FALSE(m->ComputeSpecializationKey(ctx, 8) & ZMK_WIREFRAME_OVERLAY);
    EXPECT_FALSE(m->EnableWireframeOverlay());
}

TEST_F(MaterialKeyTest, VariantsReceiveTheValuesTheirKeyUses)
{
    AutoPtr<ZvmBasicMaterialEffectInstance> m = instance();
    m->BaseTexture(texture());
    m->DiffuseColor(Vec3(0.25f, 0.5f, 0.75f));
    m->TintColor(Vec4(1, 1, 1, 0.5f));
    AutoPtr<SimpleMesh> cube(KVX::Devices::TestSupport::makeCube());
    TargetDescription d;
    d.width = d.height = 8;
    AutoPtr<ARenderTarget> target(device->CreateRenderTarget(d));
    device->SetRenderTarget(0, target);
    ASSERT_TRUE(device->Draw(ctx, cube, m, Mat4()));
    const ParameterSet* uniforms = effect->DrawUniforms();
    ASSERT_NE(uniforms, nullptr);
    EXPECT_FLOAT_EQ(uniforms->GetFloat3("Diffuse").z, 0.75f);
    EXPECT_FLOAT_EQ(uniforms->GetFloat4("Tint").w, 0.5f);
    EXPECT_NE(uniforms->GetTexture("BaseTexture"), nullptr);
    EXPECT_EQ(uniforms->Find("WireColor"), -1) << "no wire overlay in this key";
    EXPECT_EQ(effect->CurrentKey() & ZMK_BASE_TEXTURE, uint64_t(ZMK_BASE_TEXTURE));

    // A change made while another variant draws still reaches the first one.
    ctx->WireframeOverlay(true);
    ASSERT_TRUE(device->Draw(ctx, cube, m, Mat4()));
    EXPECT_NE(effect->DrawUniforms()->Find("WireColor"), -1);
    m->DiffuseColor(Vec3(0.1f, 0.1f, 0.1f));
    ASSERT_TRUE(device->Draw(ctx, cube, m, Mat4()));
    ctx->WireframeOverlay(false);
    ASSERT_TRUE(device->Draw(ctx, cube, m, Mat4()));
    EXPECT_FLOAT_EQ(effect->DrawUniforms()->GetFloat3("Diffuse").z, 0.1f);
}

TEST_F(MaterialKeyTest, VertexFormatFollowsTheKey)
{
    AutoPtr<ZvmBasicMaterialEffectInstance> m = instance();
    EXPECT_EQ(effect->RequiredVertexFormat(m), unsigned(VF_Position | VF_Normal));
    m->BaseTexture(texture());
    m->DiffuseColorSource(2);
    EXPECT_EQ(effect->RequiredVertexFormat(m), unsigned(VF_Position | VF_Normal | VF_TexCoord0 | VF_Color));
    EXPECT_EQ(effect->RequiredVertexFormat(nullptr), unsigned(VF_Position | VF_Normal));
}

TEST_F(MaterialKeyTest, CloneKeepsValuesKeyAndColourSets)
{
    AutoPtr<ZvmBasicMaterialEffectInstance> m = instance();
    m->DiffuseColor(Vec3(0.3f, 0.3f, 0.3f));
    m->BaseTexture(texture());
    const uint64_t key = m->ComputeSpecializationKey(ctx, 8);
    AutoPtr<EffectInstance> copy(m->Clone());
    auto* c = dynamic_cast<ZvmBasicMaterialEffectInstance*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->StoredKey(), key);
    EXPECT_FLOAT_EQ(c->DiffuseColor().x, 0.3f);
    EXPECT_FLOAT_EQ(c->GetColorSet(ZvmBasicMaterialEffectInstance::CS_Material).diffuse.x, 0.3f);
    EXPECT_EQ(c->BaseTexture(), m->BaseTexture());
}

TEST(ShaderEffectController, NullDeviceGetsOnlyTheMaterialEffect)
{
    Zenthor::Graphics::ZvmShaderEffectController none(nullptr);
    EXPECT_EQ(none.Initialize(), 1);
    EXPECT_EQ(none.device(), nullptr);
}

TEST(ShaderEffectController, RegistersTheMaterialEffectOnEveryDeviceAndGlowWhereItHasSources)
{
    Zenthor::Graphics::TGSController c;
    c.configController()->VirtualDevice(L"Null");
    ASSERT_EQ(c.Initialize(), 0);
    ASSERT_NE(c.virtualDevice(), nullptr);
    auto* controller = dynamic_cast<Zenthor::Graphics::ZvmShaderEffectController*>(c.shaderEffectController());
    ASSERT_NE(controller, nullptr);
    EffectCache& cache = c.virtualDevice()->Effects();
    EXPECT_NE(dynamic_cast<ZvmBasicMaterialEffect*>(cache.Find("ZvmBasicMaterialEffect")), nullptr);
    EXPECT_EQ(cache.Find("Glow_Gaussian", "BlurKernel"), nullptr);
    EXPECT_EQ(cache.Find("Glow_Composite"), nullptr);
    EXPECT_EQ(controller->Initialize(), 1) << "a null device has no glow sources";
    controller->Terminate();
    EXPECT_EQ(controller->device(), nullptr);
    EXPECT_FALSE(Zenthor::Graphics::Utils::EnabledXRayEffect());
    EXPECT_FALSE(Zenthor::Graphics::Utils::EnableShaderRender());
    c.Terminate();
}
