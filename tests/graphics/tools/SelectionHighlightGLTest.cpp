// Selected faces through a viewport's own frame on Mesa's software renderer: the highlight in
// the canvas's selection colour stands out from the unselected model in the solid and the
// textured display, by the contrast ratio of their rendered colours.
#include "CubeOnScreen.h"

#include "graphics/system/CameraController.h"
#include "graphics/system/RenderSettingController.h"
#include "graphics/system/Viewport.h"
#include "graphics/tools/ZvmHighlighter.h"
#include "tests/platform/kvx/devices/GLTestSupport.h"

#include <cmath>

using namespace Zenthor::Graphics;
using namespace Zenthor::Graphics::EditTest;
using KVX::Devices::TestSupport::Picture;
namespace O = Zenthor::Objects;

namespace {

const int kSize = 96;

// The difference of two colours as the eye sees it (CIE 1976 in L*a*b*, D65 white): above 10
// two colours read as different ones, a lit grey and the selection's teal differ by about 30.
double colourDifference(const double (&p)[3], const double (&q)[3])
{
    auto lab = [](const double (&c)[3], double (&out)[3]) {
        auto linear = [](double v) {
            v /= 255.0;
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        const double r = linear(c[0]), g = linear(c[1]), b = linear(c[2]);
        const double xyz[3] = {(0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047, 0.2126 * r + 0.7152 * g + 0.0722 * b,
                               (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883};
        double f[3];
        for (int i = 0; i < 3; ++i)
            f[i] = xyz[i] > 216.0 / 24389.0 ? std::cbrt(xyz[i]) : (24389.0 / 27.0 * xyz[i] + 16.0) / 116.0;
        out[0] = 116.0 * f[1] - 16.0;
        out[1] = 500.0 * (f[0] - f[1]);
        out[2] = 200.0 * (f[1] - f[2]);
    };
    double a[3], b[3];
    lab(p, a);
    lab(q, b);
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

} // namespace

TEST(SelectionHighlightGL, SelectedFacesContrastWithTheModelInSolidAndTexturedDisplay)
{
    RenderSettingController::Install();
    CameraController::Install();
    TGSController tgs;
    MW_REQUIRE_GL_CORE(tgs);
    IViewport* viewport = tgs.viewportController()->newViewport(kSize, kSize, nullptr, true);
    ASSERT_NE(viewport, nullptr);
    auto* render = dynamic_cast<RenderSettingController*>(viewport->renderSettingController());
    auto* camera = dynamic_cast<CameraController*>(viewport->cameraController());
    ASSERT_NE(render, nullptr);
    ASSERT_NE(camera, nullptr);
    CubeOnScreen on(tgs, kSize);
    ASSERT_TRUE(on.ready());
    // The cube [1, 7]^3 seen from +z (the fixture's normals), its front side filling the middle
    // of the frame.
    O::Vector3<float> eye(4, 4, 20), target(4, 4, 4), up(0, 1, 0);
    camera->updateAspectRatio(kSize, kSize);
    camera->changeCamera(eye, target, up);
    camera->translateCameraParams(false);
    render->onCameraChanged(); // the head light follows the view, as the viewport has it
    const O::Color3 background(0.85f, 0.85f, 0.9f);
    render->setBackgroundColor(background, background, background);

    // Every face of the cells on the front side (z above 4) is selected.
    std::vector<KVX::Graphics::ZvmSubRenderNode*> top;
    for (const auto& cell : on.cellOf) {
        ZvmSimpleMesh* mesh = cell.second->LodMesh(15);
        ASSERT_NE(mesh, nullptr);
        if (cell.second->ModelBox().maxZ > 6.5)
            top.push_back(cell.second.get());
    }
    ASSERT_FALSE(top.empty());
    ZvmHighlighter highlighter(tgs.mainScene());
    // The canvas's selection colour: 52, 224, 194 at alpha 178.
    highlighter.SetColor(O::Color4(52 / 255.0f, 224 / 255.0f, 194 / 255.0f, 178 / 255.0f));

    auto frame = [&]() {
        tgs.mainScene()->syncChanges();
        render->render();
        return KVX::Devices::TestSupport::readBack(render->finalTarget());
    };
    for (IRenderSettingController::DisplayMode mode : {IRenderSettingController::Solid, IRenderSettingController::Textured}) {
        SCOPED_TRACE(mode == IRenderSettingController::Solid ? "solid" : "textured");
        render->displayMode(mode);
        const Picture plain = frame();
        for (auto* cell : top) {
            cell->LodMesh(15)->Select(static_cast<const ZvmFaceIndexList*>(nullptr));
            highlighter.Highlight(cell);
        }
        const Picture selected = frame();
        highlighter.UnHighlight();
        for (auto* cell : top)
            cell->LodMesh(15)->DeSelect(static_cast<const ZvmFaceIndexList*>(nullptr));
        ASSERT_EQ(plain.w, kSize);

        // The middle of the frame shows the front side: the same pixels without and with the
        // selection, averaged.
        double before[3] = {0, 0, 0}, after[3] = {0, 0, 0};
        int n = 0, teal = 0;
        for (int y = kSize / 2 - 8; y < kSize / 2 + 8; ++y)
            for (int x = kSize / 2 - 8; x < kSize / 2 + 8; ++x) {
                const uint8_t *a = plain.at(x, y), *b = selected.at(x, y);
                for (int c = 0; c < 3; ++c) {
                    before[c] += a[c];
                    after[c] += b[c];
                }
                teal += b[1] > b[0] + 60 && b[2] > b[0] + 40;
                ++n;
            }
        for (int c = 0; c < 3; ++c) {
            before[c] /= n;
            after[c] /= n;
        }
        // The lit model is a light grey and the selection a teal of about its brightness: they
        // differ in colour, not in brightness.
        EXPECT_GE(colourDifference(before, after), 20.0) << "model (" << before[0] << ", " << before[1] << ", " << before[2] << "), selected ("
                              << after[0] << ", " << after[1] << ", " << after[2] << ")";
        EXPECT_EQ(teal, n) << "the selection shows its own colour";
    }

    on.renderer.reset();
    tgs.viewportController()->deleteViewport(viewport);
    tgs.mainScene()->removeSceneItem(on.model.get(), Models);
    tgs.Terminate();
}
