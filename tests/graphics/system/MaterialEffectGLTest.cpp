// The material effect's variants on the OpenGL device: every variant the display modes
// reach compiles and links, and drawn pixels follow the modes.
#include <gtest/gtest.h>

#include "graphics/system/ZvmBasicMaterialEffect.h"
#include "graphics/system/ZvmDrawContext.h"
#include "platform/kvx/devices/Fragments.h"
#include "tests/platform/kvx/devices/CubeFixture.h"
#include "tests/platform/kvx/devices/GLTestSupport.h"

using namespace KVX::Devices;
using namespace KVX::Devices::TestSupport;
using KVX::Objects::ADevMatrix;
using KVX::Objects::AutoPtr;

namespace {

struct MaterialGLTest : ::testing::Test {
    AutoPtr<AVirtualDevice> device;
    AutoPtr<ZvmDrawContext> ctx;
    AutoPtr<ARenderTarget> target;
    AutoPtr<ZvmBasicMaterialEffect> effect;
    AutoPtr<GraphicScheme> scheme;
    std::vector<std::string> errors;

    void prepare(int w, int h)
    {
        Sys::SetErrorFunction([this](int, const std::string& m) { errors.push_back(m); });
        target = boundTarget(device, w, h);
        ctx = new ZvmDrawContext(device);
        ctx->SetViewMatrix(ADevMatrix::LookAtMatrix(KVX::vec3<float>(0, 0, -3), KVX::vec3<float>(0, 0, 0),
                                                    KVX::vec3<float>(0, 1, 0)));
        ctx->SetProjectionMatrix(ADevMatrix::ComputeFOVProjection(0.8f, float(w) / h, 0.5f, 50.0f, true));
        scheme = new GraphicScheme;
        AutoPtr<LightInstance> light(new LightInstance(LT_Directional));
        light->direction = Vec3(0, 0, 1);
        light->ambient = Vec4(0, 0, 0, 1);
        scheme->AddLight(light);
        ctx->SetScheme(scheme);
        effect = new ZvmBasicMaterialEffect(device, false);
    }
    void TearDown() override { Sys::SetErrorFunction(nullptr); }

    // A square of half size h in the z = 0 plane whose front faces the camera (or, reversed,
    // whose back does); its normals point at the camera either way.
    static AutoPtr<SimpleMesh> square(float h, bool reversed = false)
    {
        const float p[] = {-h, -h, 0, -h, h, 0, h, h, 0, h, -h, 0};
        const float q[] = {-h, -h, 0, h, -h, 0, h, h, 0, -h, h, 0};
        const float n[] = {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1};
        const float uv[] = {0, 0, 1, 0, 1, 1, 0, 1};
        return AutoPtr<SimpleMesh>(BuildQuads(reversed ? q : p, 1, uv, n));
    }
    AutoPtr<ZvmBasicMaterialEffectInstance> material()
    {
        AutoPtr<EffectInstance> e(effect->NewInstance());
        return AutoPtr<ZvmBasicMaterialEffectInstance>(static_cast<ZvmBasicMaterialEffectInstance*>(e.get()));
    }
    static AutoPtr<TextureInstance> red()
    {
        const uint8_t px[16] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
        return AutoPtr<TextureInstance>(new TextureInstance(2, 2, px));
    }
    Picture drawn(SimpleMesh* mesh, EffectInstance* e, const ADevMatrix& world = ADevMatrix())
    {
        device->SetRenderTarget(0, target);
        device->Clear(CF_Color | CF_Depth, Vec4(0, 0, 0, 0), 1.0f, 0);
        device->BeginFrame();
        EXPECT_TRUE(device->Draw(ctx, mesh, e, world));
        device->EndFrame();
        return readBack(target);
    }
};

} // namespace

TEST_F(MaterialGLTest, EveryModeVariantLinksAndDraws)
{
    KVX_REQUIRE_GL(device);
    prepare(32, 32);
    AutoPtr<SimpleMesh> cube(makeCube());
    AutoPtr<EffectInstance> inst(effect->NewInstance());
    auto* m = static_cast<ZvmBasicMaterialEffectInstance*>(inst.get());
    struct Mode {
        bool wire, textures, xray, occlusion;
    };
    const Mode modes[] = {{false, true, false, false}, {true, true, false, false}, {false, false, false, false},
                          {false, true, true, false}, {false, true, false, true}, {true, true, true, true}};
    for (const Mode& mode : modes) {
        ctx->WireframeOverlay(mode.wire);
        ctx->TexturesShown(mode.textures);
        ctx->XRay(mode.xray);
        ctx->OcclusionView(mode.occlusion);
        m->SpecularColor(Vec3(0.5f, 0.5f, 0.5f));
        device->BeginFrame();
        EXPECT_TRUE(device->Draw(ctx, cube, inst, ADevMatrix())) << "mode wire " << mode.wire << " xray " << mode.xray;
        device->EndFrame();
    }
    for (const auto& e : errors)
        ADD_FAILURE() << e;
}

TEST_F(MaterialGLTest, UntexturedColoursGiveWayToTheTextureWhenItShows)
{
    KVX_REQUIRE_GL(device);
    prepare(64, 64);
    AutoPtr<SimpleMesh> quad = square(1.0f);
    AutoPtr<ZvmBasicMaterialEffectInstance> m = material();
    m->DiffuseColor(Vec3(1, 1, 1));
    m->AmbientColor(Vec3(1, 1, 1));
    // Untextured: the untextured colour set, lit head-on (diffuse 0.8), whatever was set.
    Picture p = drawn(quad, m);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(p.at(32, 32)[c], 204, 3) << c;
    EXPECT_EQ(p.at(1, 1)[3], 0) << "outside the square";
    m->BaseTexture(red());
    p = drawn(quad, m);
    EXPECT_GT(p.at(32, 32)[0], 250);
    EXPECT_LT(p.at(32, 32)[1], 5);
    ctx->TexturesShown(false);
    p = drawn(quad, m);
    EXPECT_NEAR(p.at(32, 32)[1], 204, 3) << "textures hidden: untextured grey again";
    for (const auto& e : errors)
        ADD_FAILURE() << e;
}

TEST_F(MaterialGLTest, WireOverlayPaintsEdgesAndBackFaces)
{
    KVX_REQUIRE_GL(device);
    prepare(64, 64);
    AutoPtr<ZvmBasicMaterialEffectInstance> m = material();
    m->BaseTexture(red());
    m->WireColor(Vec4(0, 0, 1, 1));
    m->WireLineWidth(2.0f);
    ctx->WireframeOverlay(true);
    Picture front = drawn(square(1.0f), m), back = drawn(square(1.0f, true), m);
    // One of the two windings faces the camera.
    const bool frontFirst = front.at(44, 35)[0] > 200;
    const Picture& facing = frontFirst ? front : back;
    const Picture& away = frontFirst ? back : front;
    EXPECT_GT(facing.at(44, 35)[0], 200) << "inside, far from every edge: the surface";
    EXPECT_LT(facing.at(44, 35)[2], 30);
    EXPECT_GT(facing.at(32, 32)[2], 200) << "on the diagonal: wire colour";
    EXPECT_LT(facing.at(32, 32)[0], 30);
    // Back faces: (0.38, 0.30, 0.22).
    EXPECT_NEAR(away.at(44, 35)[0], 97, 3);
    EXPECT_NEAR(away.at(44, 35)[1], 77, 3);
    EXPECT_NEAR(away.at(44, 35)[2], 56, 3);
    for (const auto& e : errors)
        ADD_FAILURE() << e;
}

// The inside of an open surface, seen through a hole, shows the back-face colour in the plain
// shaded displays too, textured or not; the front keeps its shading.
TEST_F(MaterialGLTest, BackFacesShowTheirOwnColourInEveryShadedDisplay)
{
    KVX_REQUIRE_GL(device);
    prepare(64, 64);
    AutoPtr<ZvmBasicMaterialEffectInstance> m = material();
    m->BaseTexture(red());
    ctx->SetFlipBackfacingNormals(true); // two-sided lighting, as the canvas draws
    for (bool textures : {true, false}) {
        SCOPED_TRACE(textures ? "textured" : "untextured");
        ctx->TexturesShown(textures);
        const Picture front = drawn(square(1.0f), m), back = drawn(square(1.0f, true), m);
        if (textures) {
            EXPECT_GT(front.at(44, 35)[0], 250);
            EXPECT_LT(front.at(44, 35)[1], 5);
        } else {
            EXPECT_NEAR(front.at(44, 35)[1], 204, 3);
        }
        EXPECT_NEAR(back.at(44, 35)[0], 97, 3);
        EXPECT_NEAR(back.at(44, 35)[1], 77, 3);
        EXPECT_NEAR(back.at(44, 35)[2], 56, 3);
    }
    for (const auto& e : errors)
        ADD_FAILURE() << e;
}

TEST_F(MaterialGLTest, XRayFadesHeadOnSurfacesAndKeepsItsColour)
{
    KVX_REQUIRE_GL(device);
    prepare(64, 64);
    AutoPtr<ZvmBasicMaterialEffectInstance> m = material();
    m->XRayColor(Vec3(1, 0, 0)); // does not change the drawn colour
    ctx->XRay(true);
    Picture p = drawn(square(1.0f), m);
    EXPECT_NEAR(p.at(32, 32)[0], 8, 2);
    EXPECT_NEAR(p.at(32, 32)[1], 146, 2);
    EXPECT_NEAR(p.at(32, 32)[2], 182, 2);
    EXPECT_LT(p.at(32, 32)[3], 10) << "seen head-on: transparent";
    // Turned by 60 degrees: alpha (1 - 0.5)^1.5.
    p = drawn(square(1.0f), m, ADevMatrix::Rotation(1, 1.0471976f));
    EXPECT_NEAR(p.at(32, 32)[3], 90, 12);
    for (const auto& e : errors)
        ADD_FAILURE() << e;
}

TEST_F(MaterialGLTest, OcclusionViewFadesWhatLiesCloserThanItsDepth)
{
    KVX_REQUIRE_GL(device);
    prepare(64, 64);
    AutoPtr<ZvmBasicMaterialEffectInstance> m = material();
    ctx->OcclusionView(true);
    // The square lies 3 in front of the eye.
    const std::pair<float, int> cases[] = {{6.0f, 51}, {3.0f, 255}, {2.0f, 255}};
    for (const auto& c : cases) {
        m->OcclusionViewDepth(c.first);
        Picture p = drawn(square(1.0f), m);
        EXPECT_NEAR(p.at(32, 32)[3], c.second, 2) << "depth " << c.first;
    }
    for (const auto& e : errors)
        ADD_FAILURE() << e;
}

// Every optional part of the program compiles, alone and with the wire-overlay geometry stage.
TEST_F(MaterialGLTest, EveryFeatureVariantLinksWithAndWithoutTheWireStage)
{
    KVX_REQUIRE_GL(device);
    prepare(16, 16);
    AutoPtr<SimpleMesh> quad = square(1.0f);
    struct Feature {
        const char* name;
        void (*on)(ZvmBasicMaterialEffectInstance&, ZvmDrawContext&, GraphicScheme&);
        uint64_t expect;
    };
    static AutoPtr<TextureInstance> tex = red();
    const Feature features[] = {
        {"texture", [](ZvmBasicMaterialEffectInstance& m, ZvmDrawContext&, GraphicScheme&) { m.BaseTexture(tex); },
         ZMK_BASE_TEXTURE},
        {"inverted decal texture",
         [](ZvmBasicMaterialEffectInstance& m, ZvmDrawContext&, GraphicScheme&) {
             tex->SetInvert(true);
             m.BaseTexture(tex);
             m.BaseTextureBlendMode(1);
             m.BaseTextureAlphaFlag(true);
         },
         ZMK_BASE_TEXTURE_INVERT | ZMK_DECAL_TEXTURE_MODE},
        {"reflection",
         [](ZvmBasicMaterialEffectInstance& m, ZvmDrawContext&, GraphicScheme&) {
             tex->SetInvert(false);
             m.BaseTexture(tex);
             m.SpecularColor(Vec3(1, 1, 1));
             m.EnvironmentTexture(tex);
             m.ReflectionBlend(0.5f);
         },
         ZMK_REFLECTION | ZMK_SPECULAR},
        {"tint", [](ZvmBasicMaterialEffectInstance& m, ZvmDrawContext&, GraphicScheme&) { m.TintColor(Vec4(1, 0, 0, 1)); },
         ZMK_TINT},
        {"vertex colours",
         [](ZvmBasicMaterialEffectInstance& m, ZvmDrawContext&, GraphicScheme&) {
             m.DiffuseColorSource(2);
             m.AmbientColorSource(2);
             m.VertexColorAlphaFlag(true);
         },
         ZMK_DIFFUSE_VERTEX_COLORS | ZMK_AMBIENT_VERTEX_COLORS | ZMK_DIFFUSE_VERTEX_COLORS_ALPHA},
        {"extra colour", [](ZvmBasicMaterialEffectInstance& m, ZvmDrawContext&, GraphicScheme&) { m.DiffuseColorSource(1); },
         ZMK_DIFFUSE_EXTRA_COLOR},
        {"clipping and alpha test",
         [](ZvmBasicMaterialEffectInstance&, ZvmDrawContext& c, GraphicScheme&) {
             c.SetClipPlane(0, Vec4(1, 0, 0, 0.5f), true);
             c.SetAlphaTest(true, 5, 0.5f);
             c.ClippingBorderHighlight(true);
         },
         ZMK_CLIPPING | ZMK_ALPHA_TEST | ZMK_CLIP_BORDER_HIGHLIGHT},
        {"depth priority, flipped normals, distant viewer",
         [](ZvmBasicMaterialEffectInstance&, ZvmDrawContext& c, GraphicScheme&) {
             c.SetDepthPriority(0.001f);
             c.SetFlipBackfacingNormals(true);
             c.SetLocalViewer(false);
         },
         ZMK_DEPTH_PRIORITY | ZMK_FLIP_BACKFACING_NORMALS},
        {"draw order and uv clip",
         [](ZvmBasicMaterialEffectInstance& m, ZvmDrawContext&, GraphicScheme&) {
             m.UseDrawOrderZ(true);
             m.UVClipFlag(true);
         },
         ZMK_DRAW_ORDER_Z | ZMK_UV_CLIP},
        {"instancing", [](ZvmBasicMaterialEffectInstance& m, ZvmDrawContext&, GraphicScheme&) { m.InstancedFlag(true); },
         ZMK_INSTANCED},
        {"simple instancing",
         [](ZvmBasicMaterialEffectInstance& m, ZvmDrawContext&, GraphicScheme&) {
             m.InstancedFlag(true);
             m.UseSimpleInstancedDraw(true);
         },
         ZMK_SIMPLE_INSTANCED_DRAW},
        {"many lights of every kind",
         [](ZvmBasicMaterialEffectInstance&, ZvmDrawContext&, GraphicScheme& s) {
             for (ELightType t : {LT_Directional, LT_Point, LT_Point, LT_Spot, LT_Spot}) {
                 AutoPtr<LightInstance> l(new LightInstance(t));
                 l->position = Vec3(0, 0, -2);
                 l->direction = Vec3(0, 0, 1);
                 s.AddLight(l);
             }
         },
         ZMK_LIGHT_DIRECTIONAL_MULTIPLE | ZMK_LIGHT_POINT_MULTIPLE | ZMK_LIGHT_SPOT_MULTIPLE},
        {"single point and spot",
         [](ZvmBasicMaterialEffectInstance&, ZvmDrawContext&, GraphicScheme& s) {
             for (ELightType t : {LT_Point, LT_Spot}) {
                 AutoPtr<LightInstance> l(new LightInstance(t));
                 l->position = Vec3(0, 0, -2);
                 s.AddLight(l);
             }
         },
         ZMK_LIGHT_POINT_SINGLE | ZMK_LIGHT_SPOT_SINGLE},
        {"shadow",
         [](ZvmBasicMaterialEffectInstance&, ZvmDrawContext&, GraphicScheme& s) {
             s.ShadowSwitch(true);
             s.Lights().front()->shadowed = true;
         },
         ZMK_SHADOW},
        {"weighted average", [](ZvmBasicMaterialEffectInstance&, ZvmDrawContext&, GraphicScheme& s) { s.TransparencyTechnique(1); },
         ZMK_WEIGHTED_AVERAGE},
        {"depth peeling first layer",
         [](ZvmBasicMaterialEffectInstance&, ZvmDrawContext&, GraphicScheme& s) { s.TransparencyTechnique(2); },
         ZMK_DEPTH_PEELING_INIT},
        {"depth peeling", [](ZvmBasicMaterialEffectInstance&, ZvmDrawContext&, GraphicScheme& s) { s.TransparencyTechnique(4); },
         ZMK_DEPTH_PEELING_PEEL},
        {"x-ray and occlusion view",
         [](ZvmBasicMaterialEffectInstance&, ZvmDrawContext& c, GraphicScheme&) {
             c.XRay(true);
             c.OcclusionView(true);
         },
         ZMK_XRAY_MODE | ZMK_OCCLUDE_VIEW_MODE},
    };
    for (bool wire : {false, true}) {
        for (const Feature& f : features) {
            AutoPtr<ZvmDrawContext> c(new ZvmDrawContext(device));
            c->SetViewMatrix(ctx->ViewMatrix());
            c->SetProjectionMatrix(ctx->ProjectionMatrix());
            AutoPtr<GraphicScheme> s(new GraphicScheme);
            AutoPtr<LightInstance> light(new LightInstance(LT_Directional));
            light->direction = Vec3(0, 0, 1);
            s->AddLight(light);
            c->SetScheme(s);
            c->WireframeOverlay(wire);
            AutoPtr<ZvmBasicMaterialEffectInstance> m = material();
            f.on(*m, *c, *s);
            device->BeginFrame();
            EXPECT_TRUE(device->Draw(c, quad, m, ADevMatrix())) << f.name << (wire ? " with wires" : "");
            device->EndFrame();
            EXPECT_EQ(effect->CurrentKey() & f.expect, f.expect) << f.name;
        }
    }
    EXPECT_GE(effect->CompileCount(), 30);
    for (const auto& e : errors)
        ADD_FAILURE() << e;
}
