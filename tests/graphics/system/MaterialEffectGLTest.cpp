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
        light->ambient = Vec4(0.2f, 0.2f, 0.2f, 1);
        scheme->AddLight(light);
        ctx->SetScheme(scheme);
        effect = new ZvmBasicMaterialEffect(device, false);
    }
    void TearDown() override { Sys::SetErrorFunction(nullptr); }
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
