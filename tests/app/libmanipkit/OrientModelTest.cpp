// A gimbal placed on a model as the orient-model command places it (at the model's centre,
// sized by its box, the model handed to the sphere), driven by scripted mouse drags through
// the router, with a survey pin beside it: the outer ring's quarter turn, the trackball turn
// of the model about its centre, and the pin's click reaching a queued receiver.
#include "ManipFixture.h"
#include "ModelFixture.h"

#include "app/libmanipkit/AxisRotateWidget.h"
#include "app/libmanipkit/CompositeWidgets.h"
#include "app/libmanipkit/SphereRotateWidget.h"
#include "app/libmanipkit/SurveyPointWidget.h"
#include "graphics/system/ZVMRenderNode.h"

#include <QCoreApplication>

using namespace ManipTest;

namespace {

const float kOrientPi = 3.14159265f;

ADevMatrix orientChange(const ADevMatrix& before, const ADevMatrix& after)
{
    return ADevMatrix(ADevMatrix::Multiply(ADevMatrix::Invert(before), after));
}

// The model's box is [2, 4]^3 (centre (3, 3, 3), width 2); the camera looks down from +y.
struct OrientScene : ManipScene {
    AutoPtr<KVX::Graphics::ZVMRenderNode> model;
    std::unique_ptr<UW::GimbalWidget> gimbal;
    const vec3 centre{3, 3, 3};

    void SetUp() override
    {
        ManipScene::SetUp();
        look(vec3(3, 15, 3), centre, vec3(0, 0, -1));
        model = boxModel(2, 4);
        ASSERT_TRUE(viewport->getScene()->addSceneItem(model.get(), Zenthor::Graphics::Models));
        gimbal.reset(new UW::GimbalWidget(router.get(), Zenthor::Graphics::GlowWidgets));
        gimbal->init();
        gimbal->setPosition(centre);
        gimbal->setScale(3); // larger than the command's box width / 5, for whole-pixel picks
        gimbal->setTargetObject(model.get(), Zenthor::Graphics::Models);
        sync();
    }
    void TearDown() override
    {
        gimbal.reset();
        ManipScene::TearDown();
    }
    ADevMatrix modelMatrix() { return model->WorldMatrix()->Matrix(); }
    vec3 around(float radius, float radians) const
    {
        return vec3(centre.x + radius * std::cos(radians), centre.y, centre.z + radius * std::sin(radians));
    }
};

} // namespace

TEST_F(OrientScene, OuterRingQuarterTurnLeavesTheModelAndTheInnerRings)
{
    auto* outer = dynamic_cast<UW::AxisRotateWidget*>(gimbal->getChildren().value(1).data());
    ASSERT_NE(outer, nullptr);
    float sum = 0;
    int steps = 0;
    QObject::connect(gimbal.get(), &UW::GimbalWidget::widgetAxisRotate, [&](float radians, const KVX::Objects::XLine<float>& line) {
        sum += radians;
        ++steps;
        expectNear(unit(line.direction()), vec3(0, -1, 0), 1e-4f, "about the outer ring's axis");
    });
    const ADevMatrix model0 = modelMatrix();
    const ADevMatrix sphere0 = gimbal->getSphereHandle()->getGraphicsNodes()[0]->getWorldMatrix()->Matrix();

    ASSERT_TRUE(press(pixel(around(3.6f, 0))));
    for (int k = 1; k <= 18; ++k)
        move(pixel(around(3.6f, kOrientPi / 2 * k / 18)), Qt::LeftButton);
    release(pixel(around(3.6f, kOrientPi / 2)));
    EXPECT_GE(steps, 18);
    EXPECT_NEAR(std::fabs(sum), kOrientPi / 2, 0.02f);
    EXPECT_TRUE(UW::IWidget3D::isIdentity(orientChange(model0, modelMatrix())));
    const ADevMatrix sphere1 = gimbal->getSphereHandle()->getGraphicsNodes()[0]->getWorldMatrix()->Matrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(sphere1.m[i], sphere0.m[i]);
}

TEST_F(OrientScene, TrackballDragTurnsTheModelAboutItsCentreWithTheInnerGroup)
{
    UW::IWidget3D* innerRing = nullptr;
    if (auto* inner = dynamic_cast<UW::IWidget3DGroup*>(gimbal->getChildren().value(0).data()))
        if (auto* rings = dynamic_cast<UW::IWidget3DGroup*>(inner->getChildren().value(0).data()))
            innerRing = rings->getChildren().value(0).data();
    ASSERT_NE(innerRing, nullptr);
    const ADevMatrix ring0 = innerRing->getGraphicsNodes()[0]->getWorldMatrix()->Matrix();
    const ADevMatrix model0 = modelMatrix();
    expectNear(model->GetCenter(), centre, 1e-5f, "the model's own centre");

    // On the sphere away from the rings' edge-on lines.
    const vec3 onSphere(centre.x + 1, centre.y + 1.5f, centre.z + 1);
    const QPointF start = pixel(onSphere);
    ASSERT_TRUE(press(start));
    EXPECT_EQ(router->getActiveWidget(), gimbal.get());
    for (int k = 1; k <= 5; ++k)
        move(start + QPointF(8 * k, 0), Qt::LeftButton);
    release(start + QPointF(40, 0));
    expectNear(model->GetCenter(), centre, 1e-3f, "the model's centre after the drag");

    const ADevMatrix turned = orientChange(model0, modelMatrix());
    ASSERT_FALSE(UW::IWidget3D::isIdentity(turned)) << "the model turned";
    expectNear(modelMatrix().TransformPoint(centre), centre, 1e-3f, "about its centre");
    // A turn: the columns stay of unit length.
    for (const vec3& axis : {vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1)}) {
        const vec3 a = turned.TransformVector(axis);
        EXPECT_NEAR(a.x * a.x + a.y * a.y + a.z * a.z, 1.0f, 1e-3f);
    }
    // The inner rings turned by the same rotation, about the same centre.
    const ADevMatrix ringTurn = orientChange(ring0, innerRing->getGraphicsNodes()[0]->getWorldMatrix()->Matrix());
    for (const vec3& axis : {vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1)})
        expectNear(ringTurn.TransformVector(axis), turned.TransformVector(axis), 1e-3f, "same turn");
    expectNear(ringTurn.TransformPoint(centre), centre, 1e-3f);
}

TEST_F(OrientScene, PinClickReachesItsQueuedReceiverWithTheLabel)
{
    UW::SurveyPointWidget pin(router.get(), Zenthor::Graphics::Widgets);
    pin.init();
    pin.setLabel(L"Control point 12");
    pin.setPosition(vec3(7.5f, 4, 3)); // beside the gimbal
    pin.setDirection(vec3(0, 1, 0));   // standing towards the camera, its head over the point
    sync();
    std::vector<std::wstring> received;
    QObject receiver;
    QObject::connect(&pin, &UW::SurveyPointWidget::surveyPointChanged, &receiver,
                     [&](std::wstring label, QPoint) { received.push_back(label); }, Qt::QueuedConnection);
    const QPointF at = pixel(pin.getPosition());
    ASSERT_TRUE(press(at));
    move(at + QPointF(2, 2), Qt::LeftButton);
    release(at + QPointF(2, 2));
    QCoreApplication::processEvents();
    EXPECT_EQ(received, std::vector<std::wstring>{L"Control point 12"});
    EXPECT_TRUE(UW::IWidget3D::isIdentity(orientChange(ADevMatrix::Identity(), modelMatrix())));
}
