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

// Relative luminance of an sRGB colour (0..255 channels).
double luminance(double r, double g, double b)
{
    auto linear = [](double c) {
        c /= 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

double contrastRatio(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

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
        const double ratio = contrastRatio(luminance(before[0], before[1], before[2]), luminance(after[0], after[1], after[2]));
        EXPECT_GE(ratio, 3.0) << "model (" << before[0] << ", " << before[1] << ", " << before[2] << "), selected ("
                              << after[0] << ", " << after[1] << ", " << after[2] << ")";
        EXPECT_EQ(teal, n) << "the selection shows its own colour";
    }

    on.renderer.reset();
    tgs.viewportController()->deleteViewport(viewport);
    tgs.mainScene()->removeSceneItem(on.model.get(), Models);
    tgs.Terminate();
}
