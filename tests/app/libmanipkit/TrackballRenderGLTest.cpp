// The gimbal's trackball turning a model, seen in off-screen pictures on Mesa's software
// renderer: the model's silhouette lies where its corners, carried by the model's world
// matrix, project on the CPU, before the drag and after it.
#include "graphics/system/CameraController.h"
#include "graphics/system/OffscreenRenderer.h"
#include "graphics/system/TGSController.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/ZvmMaterial.h"
#include "platform/kvx/devices/DrawContext.h"
#include "platform/kvx/graphics/GeometryNode.h"
#include "tests/graphics/system/GLFixtures.h"

#include "app/libmanipkit/CompositeWidgets.h"
#include "app/libmanipkit/Widget3DEventHandler.h"

#include <QMouseEvent>
#include <QWidget>

#include <algorithm>
#include <array>

namespace UW = Quarvel::Halvestra::Tarnquist::UiWidget;
using KVX::Objects::ADevMatrix;
using KVX::Objects::AutoPtr;
using Quarvel::Dorimund::Common::ZVImageT;
using Quarvel::Dorimund::Common::ZVRGBA;
using namespace Zenthor::Graphics;
typedef KVX::vec3<float> vec3;

namespace {

const int kView = 400, kPicture = 96;

struct Box2 {
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    void add(double x, double y)
    {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
};

// The pixels that differ from the empty picture.
Box2 silhouette(const ZVImageT<ZVRGBA>& with, const ZVImageT<ZVRGBA>& without)
{
    Box2 b;
    for (int y = 0; y < kPicture; ++y)
        for (int x = 0; x < kPicture; ++x)
            if (with(x, y).r != without(x, y).r || with(x, y).g != without(x, y).g || with(x, y).b != without(x, y).b) {
                b.add(x, y);
                b.x1 = std::max(b.x1, double(x + 1));
                b.y1 = std::max(b.y1, double(y + 1));
            }
    return b;
}

} // namespace

TEST(TrackballRender, TheTurnedModelIsDrawnWhereItsMatrixPutsIt)
{
    TGSController& tgs = *GetTGSCtrl(nullptr);
    MW_REQUIRE_GL_CORE(tgs);
    IViewport* viewport = tgs.viewportController()->newViewport(kView, kView, nullptr, true);
    auto* camera = dynamic_cast<CameraController*>(viewport->cameraController());
    ASSERT_NE(camera, nullptr);
    camera->updateAspectRatio(kView, kView);
    Dravik::CameraParameters c;
    c.eye = Dravik::Vector3(0, 12, 0);
    c.target = Dravik::Vector3(0, 0, 0);
    c.up = Dravik::Vector3(0, 0, -1);
    c.fovBottom = c.fovTop = c.fovLeft = c.fovRight = 22.5;
    ASSERT_TRUE(camera->ApplyCameraParameters(c));

    // A red bar 2.4 x 0.6 x 0.6 about the origin as the model.
    AutoPtr<KVX::Graphics::ZVMRenderNode> model(
        new KVX::Graphics::ZVMRenderNode(KVX::Objects::SBox3(-1.2, -0.3, -0.3, 1.2, 0.3, 0.3), L""));
    AutoPtr<KVX::Graphics::GeometryNode> bar(new KVX::Graphics::GeometryNode);
    AutoPtr<KVX::Devices::SimpleMesh> cube(KVX::Devices::TestSupport::makeCube());
    bar->RenderGeometry(cube.get());
    ZvmMaterial red(Zenthor::Objects::Color4(1.0f, 0.0f, 0.0f, 1.0f));
    bar->EffectInst(red.effectInstance());
    AutoPtr<KVX::Objects::SharedMatrix> stretch(new KVX::Objects::SharedMatrix(ADevMatrix::Scale(vec3(2.4f, 0.6f, 0.6f))));
    bar->WorldMatrix(stretch.get());
    ASSERT_TRUE(model->AddChild(bar.get()));
    ASSERT_TRUE(tgs.mainScene()->addSceneItem(model.get(), Models));
    tgs.mainScene()->syncChanges();

    std::unique_ptr<OffscreenRenderer> renderer(dynamic_cast<OffscreenRenderer*>(tgs.getOffscreenRenderer(tgs.mainScene())));
    ASSERT_NE(renderer, nullptr);
    tgs_test::AimSquareShot(*renderer, kPicture,
                            Zenthor::Objects::Vector3<float>(0, 12, 0),
                            Zenthor::Objects::Vector3<float>(0, -12, 0),
                            Zenthor::Objects::Vector3<float>(0, 0, -1));
    auto picture = [&]() {
        ZVImageT<ZVRGBA> image(kPicture, kPicture, true);
        EXPECT_TRUE(renderer->SaveScreen(image));
        return image;
    };
    // The bar's corners through the model's world matrix and the renderer's camera.
    auto projected = [&]() {
        KVX::Devices::ADrawContext cpu(tgs.virtualDevice());
        cpu.SetViewMatrix(renderer->camera()->ViewMatrix()->Matrix());
        cpu.SetProjectionMatrix(renderer->camera()->ProjectionMatrix()->Matrix());
        cpu.SetViewportSize(kPicture, kPicture);
        const ADevMatrix world = model->WorldMatrix()->Matrix();
        Box2 b;
        for (int i = 0; i < 8; ++i) {
            const vec3 corner(i & 1 ? 1.2f : -1.2f, i & 2 ? 0.3f : -0.3f, i & 4 ? 0.3f : -0.3f);
            KVX::vec3<float> s;
            EXPECT_TRUE(cpu.WorldPointToScreenPoint(world.TransformPoint(corner), s));
            b.add(s.x, s.y);
        }
        return b;
    };
    auto expectAt = [](const Box2& seen, const Box2& expected, const char* when) {
        EXPECT_NEAR(seen.x0, expected.x0, 2.0) << when;
        EXPECT_NEAR(seen.x1, expected.x1, 2.0) << when;
        EXPECT_NEAR(seen.y0, expected.y0, 2.0) << when;
        EXPECT_NEAR(seen.y1, expected.y1, 2.0) << when;
    };

    const ZVImageT<ZVRGBA> before = picture();
    tgs.mainScene()->hideNode(model.get(), Models);
    tgs.mainScene()->syncChanges();
    const ZVImageT<ZVRGBA> empty = picture();
    tgs.mainScene()->showNode(model.get(), Models);
    tgs.mainScene()->syncChanges();
    const Box2 first = silhouette(before, empty);
    ASSERT_LT(first.x0, first.x1) << "the bar left no pixels";
    expectAt(first, projected(), "before the drag");

    // The orient-model gimbal over the bar; a drag along the bar across its sphere, off the
    // rings, turns it about the picture's vertical.
    QWidget canvas;
    {
        UW::Widget3DEventHandler router(canvas, viewport);
        UW::GimbalWidget gimbal(&router, GlowWidgets);
        gimbal.init();
        gimbal.setScale(3);
        gimbal.setTargetObject(model.get(), Models);
        tgs.mainScene()->syncChanges();
        Zenthor::Objects::Vector3<double> onSphere(1, 1.5, 1);
        Zenthor::Objects::Vector2<double> at;
        ASSERT_TRUE(camera->worldToScreenPoint(onSphere, at));
        const QPointF start(at.x, at.y);
        auto send = [&](QEvent::Type type, const QPointF& p, Qt::MouseButtons buttons) {
            QMouseEvent e(type, p, p, p, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
            if (type == QEvent::MouseButtonPress)
                return router.mouseDown(&e);
            if (type == QEvent::MouseMove)
                return router.mouseMove(&e);
            return router.mouseUp(&e);
        };
        ASSERT_TRUE(send(QEvent::MouseButtonPress, start, Qt::LeftButton));
        for (int k = 1; k <= 20; ++k)
            send(QEvent::MouseMove, start + QPointF(10 * k, 0), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, start + QPointF(200, 0), Qt::NoButton);
        tgs.mainScene()->syncChanges();
    }
    ASSERT_FALSE(model->WorldMatrix()->Matrix().IsIdentity()) << "the drag turned the model";
    const Box2 second = silhouette(picture(), empty);
    expectAt(second, projected(), "after the drag");
    EXPECT_GT(std::fabs((second.x1 - second.x0) - (first.x1 - first.x0)), 3.0) << "the picture shows the bar turned";

    renderer.reset();
    tgs.viewportController()->deleteViewport(viewport);
}
