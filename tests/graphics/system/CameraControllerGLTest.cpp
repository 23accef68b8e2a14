// Pictures through the camera controller's matrices on Mesa's software renderer: a mirrored
// projection draws the mirror image (front faces stay front faces), and after a zoom to fit
// the whole model shows clear of the border with the view's right on the picture's right; a
// viewport of pixel ratio 2 draws its frame over a target of twice its size.
#include <gtest/gtest.h>

#include "graphics/system/CameraController.h"
#include "graphics/system/OffscreenRenderer.h"
#include "graphics/system/RenderSettingController.h"
#include "graphics/system/TGSController.h"
#include "graphics/system/ZvmMaterial.h"
#include "platform/kvx/graphics/GeometryNode.h"
#include "tests/graphics/system/GLFixtures.h"

#include <algorithm>

using namespace Zenthor::Graphics;
using KVX::Objects::ADevMatrix;
using KVX::Objects::AutoPtr;
using Quarvel::Dorimund::Common::ZVImageT;
using Quarvel::Dorimund::Common::ZVRGBA;
using Zenthor::Objects::Color3;
using Zenthor::Objects::Vector3;

namespace {

const int kViewW = 64, kViewH = 48;

bool sameColour(const ZVRGBA& a, const ZVRGBA& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

struct CameraGLTest : ::testing::Test {
    TGSController tgs;
    AutoPtr<KVX::Graphics::GeometryNode> cube;

    void SetUp() override
    {
        MW_REQUIRE_GL_CORE(tgs);
        // a unit cube, turned so that three faces show, on the +x side of the origin
        const ADevMatrix turn = ADevMatrix::Multiply(ADevMatrix::Rotation(2, 0.5f), ADevMatrix::Rotation(0, 0.3f));
        cube = tgs_test::AddCube(tgs, Zenthor::Objects::Color4(1.0f, 0.2f, 0.2f, 1.0f),
                                 ADevMatrix::Multiply(turn, ADevMatrix::Translation(KVX::vec3<float>(1.5f, 0.0f, 0.5f))));
    }
    void TearDown() override { tgs.Terminate(); }

    std::unique_ptr<OffscreenRenderer> renderer(int mode)
    {
        std::unique_ptr<OffscreenRenderer> r(dynamic_cast<OffscreenRenderer*>(tgs.getOffscreenRenderer(tgs.mainScene())));
        r->SetWorld(Models);
        r->SetViewportSize(float(kViewW), float(kViewH));
        r->SetBackgroundColor(Color3(0.5f, 0.5f, 0.5f), Color3(0.5f, 0.5f, 0.5f), Color3(0.5f, 0.5f, 0.5f));
        r->SetDisplayMode(IRenderSettingController::DisplayMode(mode));
        return r;
    }
    ZVImageT<ZVRGBA> screen(OffscreenRenderer& r)
    {
        ZVImageT<ZVRGBA> image(kViewW, kViewH, true);
        EXPECT_TRUE(r.SaveScreen(image));
        return image;
    }
};

} // namespace

TEST_F(CameraGLTest, MirroredProjectionDrawsTheMirrorImage)
{
    // Lit solid faces with the wire overlay, whose back faces take their own colour.
    auto r = renderer(IRenderSettingController::Solid | IRenderSettingController::WireframeOverlay);
    const ADevMatrix view = ADevMatrix::LookAtMatrix(KVX::vec3<float>(1.5f, -8, 2), KVX::vec3<float>(1.5f, 0, 0.5f),
                                                     KVX::vec3<float>(0, 0, 1));
    const ADevMatrix projection = ADevMatrix::ComputeFOVProjection(0.6f, float(kViewW) / kViewH, 1.0f, 20.0f, true);
    const ADevMatrix mirror = ADevMatrix::Multiply(projection, ADevMatrix::Scale(KVX::vec3<float>(-1, 1, 1)));
    r->SetCamera(Zenthor::Objects::Matrix4<float>(view), Zenthor::Objects::Matrix4<float>(projection));
    const ZVImageT<ZVRGBA> plain = screen(*r);
    r->SetCamera(Zenthor::Objects::Matrix4<float>(view), Zenthor::Objects::Matrix4<float>(mirror));
    const ZVImageT<ZVRGBA> mirrored = screen(*r);

    int cubePixels = 0, mismatches = 0;
    for (int y = 0; y < kViewH; ++y)
        for (int x = 0; x < kViewW; ++x) {
            const ZVRGBA& a = plain(x, y);
            cubePixels += !(a.r == a.g && a.g == a.b);
            // allow for rasterisation on the silhouette: within one channel step of 24
            const ZVRGBA& b = mirrored(kViewW - 1 - x, y);
            mismatches += std::abs(int(a.r) - int(b.r)) > 24 || std::abs(int(a.g) - int(b.g)) > 24 ||
                          std::abs(int(a.b) - int(b.b)) > 24;
        }
    ASSERT_GT(cubePixels, 100);
    EXPECT_LT(mismatches, cubePixels / 10);
}

TEST_F(CameraGLTest, ZoomToFitShowsTheWholeModelWithTheViewsRightOnTheRight)
{
    IViewport* viewport = tgs.viewportController()->newViewport(kViewW, kViewH, nullptr, true);
    auto* cam = dynamic_cast<CameraController*>(viewport->cameraController());
    ASSERT_NE(cam, nullptr);
    cam->updateAspectRatio(kViewW, kViewH);
    cam->resetCamera();
    cam->zoomToFit(1.0f, Vector3<double>(0, 0, 0), false); // along (0, 1, 0): +x is the view's right
    ASSERT_FALSE(cam->IsShotActive());

    auto r = renderer(IRenderSettingController::Solid);
    r->SetCamera(cam->viewMatrix(), cam->projectionMatrix());
    const ZVImageT<ZVRGBA> with = screen(*r);
    tgs.mainScene()->hideNode(cube.get(), Models);
    tgs.mainScene()->syncChanges();
    const ZVImageT<ZVRGBA> without = screen(*r);
    int x0 = kViewW, y0 = kViewH, x1 = -1, y1 = -1;
    for (int y = 0; y < kViewH; ++y)
        for (int x = 0; x < kViewW; ++x)
            if (!sameColour(with(x, y), without(x, y))) {
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    ASSERT_GE(x1, 0) << "the cube left no pixels";
    EXPECT_GT(x0, 0);
    EXPECT_GT(y0, 0);
    EXPECT_LT(x1, kViewW - 1);
    EXPECT_LT(y1, kViewH - 1);

    // The picture agrees with the controller's screen points, and the corner of largest x (the
    // view's right) lands right of the corner of smallest x.
    const ADevMatrix wm = cube->WorldMatrix()->Matrix();
    double sx0 = 1e9, sy0 = 1e9, sx1 = -1e9, sy1 = -1e9, xs[2] = {1e9, -1e9}, px[2] = {0, 0};
    for (int i = 0; i < 8; ++i) {
        const KVX::vec3<float> p =
            wm.TransformPoint(KVX::vec3<float>(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f));
        Vector3<double> world(p.x, p.y, p.z);
        Zenthor::Objects::Vector2<double> s;
        EXPECT_TRUE(cam->worldToScreenPoint(world, s));
        sx0 = std::min(sx0, s.x), sx1 = std::max(sx1, s.x);
        sy0 = std::min(sy0, s.y), sy1 = std::max(sy1, s.y);
        if (p.x < xs[0])
            xs[0] = p.x, px[0] = s.x;
        if (p.x > xs[1])
            xs[1] = p.x, px[1] = s.x;
    }
    EXPECT_GT(px[1], px[0]);
    EXPECT_NEAR(x0, sx0, 2.0);
    EXPECT_NEAR(x1 + 1, sx1, 2.0);
    EXPECT_NEAR(y0, sy0, 2.0);
    EXPECT_NEAR(y1 + 1, sy1, 2.0);
}

// The view's pixels (mouse positions, screen points) stay as they were; the frame is drawn in
// target pixels, over the whole target: the cube lands where the screen points say, doubled.
TEST_F(CameraGLTest, ViewportAtPixelRatioTwoDrawsOverTheWholeTargetOfTwiceItsSize)
{
    IViewport* viewport = tgs.viewportController()->newViewport(kViewW, kViewH, nullptr, true);
    viewport->setPixelRatio(2.0);
    auto* cam = dynamic_cast<CameraController*>(viewport->cameraController());
    auto* rsc = dynamic_cast<RenderSettingController*>(viewport->renderSettingController());
    ASSERT_TRUE(cam && rsc);
    EXPECT_EQ(viewport->width(), kViewW);
    EXPECT_EQ(viewport->pixelWidth(), 2 * kViewW);
    EXPECT_EQ(viewport->pixelHeight(), 2 * kViewH);
    cam->updateAspectRatio(kViewW, kViewH);
    cam->resetCamera();
    cam->zoomToFit(1.0f, Vector3<double>(0, 0, 0), false);
    rsc->enableGroundShadow(false);
    rsc->setBackgroundColor(Color3(0.5f, 0.5f, 0.5f));

    const auto frame = [&] {
        viewport->render();
        std::vector<uint8_t> pixels;
        KVX::Devices::ARenderTarget* target = rsc->finalTarget();
        EXPECT_TRUE(target && target->Map(pixels));
        return pixels;
    };
    ASSERT_NE(rsc->finalTarget(), nullptr);
    ASSERT_EQ(rsc->finalTarget()->Width(), 2 * kViewW);
    ASSERT_EQ(rsc->finalTarget()->Height(), 2 * kViewH);
    const std::vector<uint8_t> with = frame();
    tgs.mainScene()->hideNode(cube.get(), Models);
    tgs.mainScene()->syncChanges();
    const std::vector<uint8_t> without = frame();
    const int w = 2 * kViewW, h = 2 * kViewH;
    ASSERT_EQ(with.size(), size_t(w) * size_t(h) * 4);
    ASSERT_EQ(without.size(), with.size());
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 4;
            if (std::abs(int(with[i]) - int(without[i])) + std::abs(int(with[i + 1]) - int(without[i + 1])) +
                    std::abs(int(with[i + 2]) - int(without[i + 2])) > 6) {
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
        }
    ASSERT_GE(x1, 0) << "the cube left no pixels";
    double sx0 = 1e9, sy0 = 1e9, sx1 = -1e9, sy1 = -1e9;
    const ADevMatrix wm = cube->WorldMatrix()->Matrix();
    for (int i = 0; i < 8; ++i) {
        const KVX::vec3<float> p =
            wm.TransformPoint(KVX::vec3<float>(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f));
        Vector3<double> world(p.x, p.y, p.z);
        Zenthor::Objects::Vector2<double> s;
        ASSERT_TRUE(cam->worldToScreenPoint(world, s));
        sx0 = std::min(sx0, s.x), sx1 = std::max(sx1, s.x);
        sy0 = std::min(sy0, s.y), sy1 = std::max(sy1, s.y);
    }
    // Screen points are within the view's 64 x 48 pixels.
    EXPECT_LE(sx1, kViewW);
    EXPECT_LE(sy1, kViewH);
    EXPECT_NEAR(x0, 2 * sx0, 3.0);
    EXPECT_NEAR(x1 + 1, 2 * sx1, 3.0);
    EXPECT_NEAR(y0, 2 * sy0, 3.0);
    EXPECT_NEAR(y1 + 1, 2 * sy1, 3.0);
}
