// The system's render scripts on the OpenGL device: the canvas script's background and
// scene, its X-ray look, and the glow around widgets, judged by their pixels.
#include <gtest/gtest.h>

#include "graphics/system/Renderers.h"
#include "graphics/system/ShaderEffectController.h"
#include "graphics/system/TGSController.h"
#include "graphics/system/Utils/RenderScripts.h"
#include "graphics/system/ZvmBasicMaterialEffect.h"
#include "graphics/system/ZvmDrawContext.h"
#include "platform/kvx/RenderCamera.h"
#include "platform/kvx/graphics/GeometryNode.h"
#include "tests/platform/kvx/devices/CubeFixture.h"
#include "tests/platform/kvx/devices/GLTestSupport.h"

using namespace KVX::Devices;
using namespace KVX::Devices::TestSupport;
using namespace Zenthor::Graphics;
using KVX::Objects::ADevMatrix;
using KVX::Objects::AutoPtr;

namespace {

struct ScriptGLTest : ::testing::Test {
    TGSController controller;
    AVirtualDevice* device = nullptr;
    AutoPtr<ZvmDrawContext> ctx;
    AutoPtr<ARenderCamera> camera{new ARenderCamera};
    AutoPtr<KVX::Graphics::ARenderList> world{new KVX::Graphics::ARenderList};
    AutoPtr<ARenderTarget> final;
    std::vector<std::string> errors;

    // False (the test skipped or failed) without an OpenGL 3.3 core context.
    bool start(int w, int h)
    {
        ensureGuiApplication();
        controller.configController()->VirtualDevice(L"");
        if (controller.Initialize() != 0 || !controller.virtualDevice() ||
            std::string(controller.virtualDevice()->TypeName()) != "VirtualDeviceGLCore")
            return false;
        device = controller.virtualDevice();
        Sys::SetErrorFunction([this](int, const std::string& m) { errors.push_back(m); });
        ctx = new ZvmDrawContext(device);
        AutoPtr<GraphicScheme> scheme(new GraphicScheme);
        AutoPtr<LightInstance> light(new LightInstance(LT_Directional));
        light->direction = Vec3(0, 0, 1);
        light->ambient = Vec4(0, 0, 0, 1);
        scheme->AddLight(light);
        ctx->SetScheme(scheme);
        camera->LookAt(KVX::vec3<float>(0, 0, -4), KVX::vec3<float>(0, 0, 0), KVX::vec3<float>(0, 1, 0));
        camera->Perspective(0.8f, float(w) / float(h), 0.5f, 50.0f);
        final = boundTarget(device, w, h);
        return bool(final);
    }
    void TearDown() override
    {
        Sys::SetErrorFunction(nullptr);
        for (const auto& e : errors)
            ADD_FAILURE() << e;
        ctx = nullptr;
        final = nullptr;
        world = nullptr;
        controller.Terminate();
    }
    // The cube fixture winds its +x, +y and +z faces outward; the camera on the -z side sees
    // its +z face, turned towards it by a half turn about y, from the front.
    static ADevMatrix facingCamera() { return ADevMatrix::Rotation(1, 3.14159265f); }
    void add(EffectInstance* effect, float half, const ADevMatrix& placement = ADevMatrix())
    {
        AutoPtr<SimpleMesh> cube(makeCube());
        AutoPtr<KVX::Graphics::GeometryNode> node(new KVX::Graphics::GeometryNode);
        node->RenderGeometry(cube);
        node->EffectInst(effect);
        node->WorldMatrix(new KVX::Objects::SharedMatrix(
            ADevMatrix::Multiply(ADevMatrix::Scale(KVX::vec3<float>(2 * half, 2 * half, 2 * half)), placement)));
        world->Add(node);
    }
    AutoPtr<EffectInstance> material()
    {
        return AutoPtr<EffectInstance>(device->Effects().Find("ZvmBasicMaterialEffect")->NewInstance());
    }
    RenderParameter parameter()
    {
        RenderParameter p;
        p.camera = camera;
        p.finalTarget = final;
        p.depthStencil = final;
        p.drawContext = ctx;
        return p;
    }
};

#define START_GL(w, h)                                                                                             \
    do {                                                                                                           \
        if (!start(w, h)) {                                                                                        \
            if (inCI())                                                                                            \
                FAIL() << "no OpenGL 3.3 core context";                                                           \
            GTEST_SKIP() << "no OpenGL 3.3 core context";                                                         \
        }                                                                                                          \
    } while (0)

} // namespace

TEST_F(ScriptGLTest, CanvasScriptPaintsTheGradientAndDrawsTheSceneOverIt)
{
    START_GL(64, 64);
    add(material(), 0.5f, facingCamera());
    ZvmRetainedRenderer renderer(world, RT_Main, false);
    ASSERT_TRUE(renderer.init(parameter()));
    renderer.setBackgroundColor(Zenthor::Objects::Color3(1, 0, 0), Zenthor::Objects::Color3(0, 1, 0),
                                Zenthor::Objects::Color3(0, 0, 1));
    renderer.Render();
    const Picture p = readBack(final);
    EXPECT_GT(p.at(32, 0)[0], 235) << "first row: the top colour";
    EXPECT_LT(p.at(32, 0)[2], 20);
    EXPECT_GT(p.at(32, 63)[2], 235) << "last row: the bottom colour";
    // The untextured cube face seen head-on: diffuse 0.8.
    EXPECT_NEAR(p.at(32, 32)[0], 204, 4);
    EXPECT_NEAR(p.at(32, 32)[1], 204, 4);
    EXPECT_EQ(p.at(32, 32)[3], 255);
}

TEST_F(ScriptGLTest, XRayLooksThroughTheSceneOverAGreyBackground)
{
    START_GL(64, 64);
    add(material(), 0.6f, ADevMatrix::Multiply(ADevMatrix::Rotation(1, 0.7f), ADevMatrix::Rotation(0, 0.5f)));
    ZvmRetainedRenderer renderer(world, RT_Main, false);
    ASSERT_TRUE(renderer.init(parameter()));
    ctx->XRay(true);
    renderer.Render();
    const Picture p = readBack(final);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(p.at(2, 2)[c], 51, 2) << "uniform grey 0.2, channel " << c;
    // Inside: between the grey and the X-ray colour (0.03, 0.572, 0.715).
    const uint8_t* in = p.at(32, 32);
    EXPECT_LT(in[0], 51);
    EXPECT_GT(in[1], 55);
    EXPECT_LT(in[1], 146);
    EXPECT_GT(in[2], 55);
    EXPECT_LT(in[2], 182);
}

TEST_F(ScriptGLTest, GlowSurroundsOpaqueWidgetsWithoutTouchingThem)
{
    START_GL(64, 64);
    ASSERT_NE(device->Effects().Find("Glow_Gaussian", "BlurKernel"), nullptr);
    ASSERT_NE(device->Effects().Find("Glow_Composite"), nullptr);
    AutoPtr<EffectInstance> green(device->Effects().Acquire("Stock_Solid")->NewInstance());
    static_cast<SolidEffectInstance*>(green.get())->Color(Vec3(0, 1, 0));
    add(green, 0.5f);
    Utils::FragmentPtr script = Utils::CreateTGSWidgetRenderScript(true, true);
    Utils::setObjectParameter(script, "final", final);
    Utils::setObjectParameter(script, "camera", camera);
    Utils::setObjectParameter(script, "world", world);
    ASSERT_TRUE(RenderFragment(script, device, ctx));
    const Picture p = readBack(final);
    // The widget itself is untouched.
    EXPECT_EQ(p.at(32, 32)[0], 0);
    EXPECT_EQ(p.at(32, 32)[1], 255);
    EXPECT_EQ(p.at(32, 32)[3], 255);
    // Find the widget's right edge along the middle row, then look just outside it.
    int edge = 32;
    while (edge < 63 && p.at(edge + 1, 32)[1] == 255 && p.at(edge + 1, 32)[0] == 0)
        ++edge;
    ASSERT_LT(edge, 55);
    const uint8_t* near = p.at(edge + 2, 32);
    const uint8_t* farther = p.at(edge + 5, 32);
    EXPECT_GT(near[3], 20) << "a white glow next to the widget";
    EXPECT_NEAR(near[0], near[1], 2);
    EXPECT_NEAR(near[1], near[2], 2);
    EXPECT_GT(near[3], farther[3]) << "the glow falls off";
    EXPECT_EQ(p.at(edge + 14, 32)[3], 0) << "nothing far from the widget";
}

TEST_F(ScriptGLTest, WidgetLayerDrawnAfterTheModelsTestsAgainstTheirDepth)
{
    START_GL(64, 64);
    add(material(), 0.5f, facingCamera());
    AutoPtr<KVX::Graphics::ARenderList> widgets(new KVX::Graphics::ARenderList);
    AutoPtr<EffectInstance> blue(device->Effects().Acquire("Stock_Solid")->NewInstance());
    static_cast<SolidEffectInstance*>(blue.get())->Color(Vec3(0, 0, 1));
    // A large flat widget behind the model, one in front of it.
    for (float z : {3.0f, -1.5f}) {
        AutoPtr<SimpleMesh> cube(makeCube());
        AutoPtr<KVX::Graphics::GeometryNode> node(new KVX::Graphics::GeometryNode);
        node->RenderGeometry(cube);
        node->EffectInst(blue);
        const float size = z > 0 ? 4.0f : 0.2f;
        node->WorldMatrix(new KVX::Objects::SharedMatrix(ADevMatrix::Multiply(
            ADevMatrix::Scale(KVX::vec3<float>(size, size, 0.01f)), ADevMatrix::Translation(KVX::vec3<float>(0, 0, z)))));
        widgets->Add(node);
    }
    ZvmRetainedRenderer models(world, RT_Main, false), overlay(widgets, RT_Widgets, false);
    ASSERT_TRUE(models.init(parameter()));
    ASSERT_TRUE(overlay.init(parameter()));
    models.Render();
    overlay.Render();
    const Picture p = readBack(final);
    EXPECT_NEAR(p.at(40, 32)[0], 204, 4) << "the model hides the widget behind it";
    EXPECT_LT(p.at(40, 32)[2], 215);
    EXPECT_GT(p.at(32, 32)[2], 250) << "the small widget in front shows";
    EXPECT_LT(p.at(32, 32)[0], 5);
    EXPECT_GT(p.at(14, 32)[2], 250) << "beside the model the widget behind shows";
}

TEST_F(ScriptGLTest, EveryGlowTechniqueCompilesAndBlursAlongItsAxis)
{
    START_GL(32, 32);
    // A source with one opaque white column in the middle.
    AutoPtr<ARenderTarget> source = boundTarget(device, 32, 32);
    AutoPtr<EffectInstance> white(device->Effects().Acquire("Stock_Solid")->NewInstance());
    const float column[] = {-0.1f, -1, 0, 0.1f, -1, 0, 0.1f, 1, 0, -0.1f, 1, 0}; // pixels 14 to 17
    const float uv[] = {0, 0, 1, 0, 1, 1, 0, 1};
    AutoPtr<SimpleMesh> strip(BuildQuads(column, 1, uv));
    AutoPtr<ADrawContext> plain(new ADrawContext(device));
    ASSERT_TRUE(device->Draw(plain, strip, white, ADevMatrix()));
    const float full[] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    AutoPtr<SimpleMesh> quad(BuildQuads(full, 1, uv));
    struct Case {
        const char* technique;
        bool spreadsSideways;
    };
    for (const Case& c : {Case{"BlurHoriz", true}, Case{"BlurVert", false}, Case{"BlurKernel", true}}) {
        AEffect* effect = device->Effects().Find("Glow_Gaussian", c.technique);
        ASSERT_NE(effect, nullptr) << c.technique;
        AutoPtr<ARenderTarget> out = boundTarget(device, 32, 32);
        AutoPtr<EffectInstance> blur(effect->NewInstance());
        blur->Parameters().SetObject("gSourceTex", source);
        device->SaveStates();
        device->ApplyState("ZOff");
        ASSERT_TRUE(device->Draw(plain, quad, blur, ADevMatrix())) << c.technique;
        device->RestoreStates();
        const Picture p = readBack(out);
        EXPECT_GT(p.at(16, 16)[3], 0) << c.technique;
        // Four pixels beside the column.
        EXPECT_EQ(p.at(21, 16)[3] > 0, c.spreadsSideways) << c.technique;
    }
}
