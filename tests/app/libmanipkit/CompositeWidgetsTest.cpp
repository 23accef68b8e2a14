// The composite manipulators: what each is made of (children, directions, colours, own
// nodes), the double pointer's one node whose hub keeps its colour, the relayed signals, the
// rings' snap-back under deformability, the gimbal's outer ring turning alone and its inner
// group together under a real drag, and the plane scale's grabber staying on its rim.
#include "ManipFixture.h"

#include "app/libmanipkit/AxisRotateWidget.h"
#include "app/libmanipkit/AxisTranslateWidget.h"
#include "app/libmanipkit/CompositeWidgets.h"
#include "app/libmanipkit/PlaneRotateWidget.h"
#include "app/libmanipkit/SphereRotateWidget.h"

#include <QSignalSpy>

using namespace ManipTest;

namespace {

const float kCompositePi = 3.14159265f;

vec4 compositeRgba(int r, int g, int b, float a) { return vec4(r / 255.0f, g / 255.0f, b / 255.0f, a); }

const vec4 kBlueGrey = compositeRgba(112, 173, 193, 1), kOrange = compositeRgba(255, 170, 89, 1), kGreen = compositeRgba(158, 192, 152, 1);

template <class T>
T* child(UW::IWidget3DGroup& group, int i)
{
    return dynamic_cast<T*>(group.getChildren().value(i).data());
}

// The transform that took a node from one world matrix to another (row vectors).
ADevMatrix compositeChange(const ADevMatrix& before, const ADevMatrix& after)
{
    return ADevMatrix(ADevMatrix::Multiply(ADevMatrix::Invert(before), after));
}

void expectSameMatrix(const ADevMatrix& a, const ADevMatrix& b, float tolerance, const char* what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m[i], b.m[i], tolerance) << what << " element " << i;
}

ADevMatrix worldOf(UW::IWidget3D* w, std::size_t node = 0) { return w->getGraphicsNodes()[node]->getWorldMatrix()->Matrix(); }

} // namespace

TEST_F(ManipScene, PlaneTranslateRotateComposites)
{
    for (bool directional : {true, false}) {
        SCOPED_TRACE(directional);
        std::unique_ptr<UW::IWidget3DGroup> w;
        if (directional)
            w.reset(new UW::DirectionalTranslateRotateWidget(router.get(), Zenthor::Graphics::GlowWidgets));
        else
            w.reset(new UW::PlaneTranslateRotateWidget(router.get(), Zenthor::Graphics::GlowWidgets));
        w->init();
        EXPECT_EQ(router->getWidgets(), std::vector<UW::IWidget3D*>{w.get()});
        ASSERT_EQ(w->getChildren().size(), 2);
        auto* handle = child<UW::AxisTranslateWidget>(*w, 0);
        ASSERT_NE(handle, nullptr);
        ASSERT_NE(child<UW::PlaneRotateWidget>(*w, 1), nullptr);
        ASSERT_EQ(w->getGraphicsNodes().size(), 1u);
        Zenthor::Graphics::ZvmGraphicsNode* disc = w->getGraphicsNodes()[0].get();
        EXPECT_FALSE(disc->isVisible());
        expectNear(w->getInactiveColor(), compositeRgba(230, 230, 230, 0.5f), 3e-3f); // 50 % in 8 bits

        auto fill = [&](bool on) {
            if (auto* d = dynamic_cast<UW::DirectionalTranslateRotateWidget*>(w.get()))
                d->setFillable(on);
            else
                dynamic_cast<UW::PlaneTranslateRotateWidget*>(w.get())->setFillable(on);
        };
        const ADevMatrix handleBefore = worldOf(handle);
        fill(true);
        EXPECT_TRUE(disc->isVisible());
        fill(false);
        EXPECT_FALSE(disc->isVisible());
        EXPECT_EQ(w->getChildren().size(), 2);
        expectSameMatrix(worldOf(handle), handleBefore, 0, "children untouched");

        // The handle has one node: the group of two pointers, the hub disc and the centre dot.
        ASSERT_EQ(handle->getGraphicsNodes().size(), 1u);
        auto* pointers = dynamic_cast<Zenthor::Graphics::ZvmGroupNode*>(handle->getGraphicsNodes()[0].get());
        ASSERT_NE(pointers, nullptr);
        ASSERT_EQ(pointers->numberOfChildren(), 4);
        std::vector<Zenthor::Graphics::ZvmGraphicsNode*> parts;
        pointers->enumerateChildNodes([&](Zenthor::Graphics::ZvmGraphicsNode* n, bool&) { parts.push_back(n); });
        EXPECT_NE(dynamic_cast<Zenthor::Graphics::ZvmGraphicsNodeWithProxy*>(parts[0]), nullptr);
        EXPECT_NE(dynamic_cast<Zenthor::Graphics::ZvmGraphicsNodeWithProxy*>(parts[1]), nullptr);
        expectNear(parts[0]->getColor(), kBlueGrey, 1e-6f);
        const vec4 hub = parts[2]->getColor(), dot = parts[3]->getColor();
        expectNear(hub, compositeRgba(174, 174, 174, 1), 1e-6f);
        expectNear(dot, compositeRgba(102, 174, 195, 0.6f), 3e-3f);

        // Hovering the pointer node recolours the pointers only.
        QMouseEvent q = event(QEvent::MouseMove, QPointF(200, 200), Qt::NoButton, Qt::NoButton);
        UW::Widget3DMouseEvent e(&q);
        e.graphicsNode = pointers;
        w->mouseEnter(e);
        expectNear(parts[0]->getColor(), compositeRgba(141, 189, 205, 1), 1e-6f);
        expectNear(parts[1]->getColor(), compositeRgba(141, 189, 205, 1), 1e-6f);
        expectNear(parts[2]->getColor(), hub, 1e-6f);
        expectNear(parts[3]->getColor(), dot, 1e-6f);
        w->mouseLeave(e);
        expectNear(parts[0]->getColor(), kBlueGrey, 1e-6f);
    }
}

TEST_F(ManipScene, CompositesRelayTheirHandlesSignals)
{
    UW::DirectionalTranslateRotateWidget w(router.get(), Zenthor::Graphics::GlowWidgets);
    w.init();
    auto* handle = child<UW::AxisTranslateWidget>(w, 0);
    auto* ring = child<UW::PlaneRotateWidget>(w, 1);
    QSignalSpy translated(&w, SIGNAL(widgetAxisTranslate(const KVX::float3&)));
    QSignalSpy rotated(&w, SIGNAL(widgetAxisRotate(float, const KVX::Objects::XLine<float>&)));
    ASSERT_TRUE(translated.isValid() && rotated.isValid());
    emit handle->widgetTranslate(vec3(0, 0, 0.75f));
    emit ring->widgetRotate(0.25f, KVX::Objects::XLine<float>(vec3(1, 2, 3), vec3(0, 1, 0)));
    ASSERT_EQ(translated.count(), 1);
    expectNear(qvariant_cast<KVX::float3>(translated.at(0).at(0)), vec3(0, 0, 0.75f), 0);
    ASSERT_EQ(rotated.count(), 1);
    EXPECT_EQ(rotated.at(0).at(0).toFloat(), 0.25f);
    const auto line = qvariant_cast<KVX::Objects::XLine<float>>(rotated.at(0).at(1));
    expectNear(line.point(), vec3(1, 2, 3), 0);
    expectNear(line.direction(), vec3(0, 1, 0), 0);

    UW::ThreeAxisTranslatePlaneRotateWidget turntable(router.get(), Zenthor::Graphics::GlowWidgets);
    turntable.init();
    QSignalSpy centre(&turntable, SIGNAL(widgetThreeAxisTranslate(const KVX::float3&)));
    auto* translator = child<UW::ThreeAxisTranslateWidget>(turntable, 0);
    ASSERT_NE(translator, nullptr);
    emit child<UW::AxisTranslateWidget>(*translator, 1)->widgetTranslate(vec3(0, 2, 0));
    ASSERT_EQ(centre.count(), 1) << "relayed through the inner composite";
    expectNear(qvariant_cast<KVX::float3>(centre.at(0).at(0)), vec3(0, 2, 0), 0);
    EXPECT_NEAR(translator->getScale(), 0.25f, 1e-6f);
    ASSERT_NE(child<UW::PlaneRotateWidget>(turntable, 1), nullptr);
    ASSERT_EQ(turntable.getGraphicsNodes().size(), 1u);
    turntable.setFillable(true);
    EXPECT_TRUE(turntable.getGraphicsNodes()[0]->isVisible());
}

TEST_F(ManipScene, ThreeAxisCompositesAreOrderedAndColouredByAxis)
{
    UW::ThreeAxisTranslateWidget arrows(router.get(), Zenthor::Graphics::GlowWidgets);
    arrows.init();
    UW::ThreeAxisRotateWidget rings(router.get(), Zenthor::Graphics::GlowWidgets);
    rings.init();
    const vec3 translations[3] = {vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1)};
    const vec3 rotations[3] = {vec3(1, 0, 0), vec3(0, -1, 0), vec3(0, 0, 1)};
    const vec4 colours[3] = {kBlueGrey, kOrange, kGreen};
    ASSERT_EQ(arrows.getChildren().size(), 3);
    ASSERT_EQ(rings.getChildren().size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        auto* arrow = child<UW::AxisTranslateWidget>(arrows, i);
        auto* ring = child<UW::AxisRotateWidget>(rings, i);
        ASSERT_TRUE(arrow && ring);
        expectNear(arrow->getDirection(), translations[i], 1e-5f);
        expectNear(ring->getDirection(), rotations[i], 1e-5f);
        expectNear(arrow->getInactiveColor(), colours[i], 1e-6f);
        expectNear(ring->getInactiveColor(), colours[i], 1e-6f);
        expectNear(arrow->getColor(), colours[i], 1e-6f);
    }
    expectNear(child<UW::AxisTranslateWidget>(arrows, 1)->getHighlightColor(), compositeRgba(255, 187, 122, 1), 1e-6f);

    for (bool deformable : {true, false, true}) {
        rings.setDeformable(deformable);
        EXPECT_EQ(rings.isDeformable(), deformable);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(child<UW::AxisRotateWidget>(rings, i)->getRatchetSnapback(), !deformable);
    }
}

namespace {

// The gimbal at three times its size, seen from above (eye on +y): the rings about -Y lie
// face-on in the picture, the others edge-on.
struct GimbalScene : ManipScene {
    std::unique_ptr<UW::GimbalWidget> gimbal;
    UW::IWidget3DGroup* inner = nullptr;
    UW::AxisRotateWidget* outer = nullptr;
    UW::IWidget3DGroup* cross = nullptr;
    UW::ThreeAxisRotateWidget* rings = nullptr;

    void SetUp() override
    {
        ManipScene::SetUp();
        look(vec3(0, 12, 0), vec3(0, 0, 0), vec3(0, 0, -1));
        gimbal.reset(new UW::GimbalWidget(router.get(), Zenthor::Graphics::GlowWidgets));
        gimbal->init();
        gimbal->setScale(3);
        sync();
        inner = child<UW::IWidget3DGroup>(*gimbal, 0);
        outer = child<UW::AxisRotateWidget>(*gimbal, 1);
        cross = child<UW::IWidget3DGroup>(*gimbal, 2);
        rings = inner ? child<UW::ThreeAxisRotateWidget>(*inner, 0) : nullptr;
    }
    void TearDown() override
    {
        gimbal.reset();
        ManipScene::TearDown();
    }
    // A drag along the circle of the radius in the xz-plane from 0 to `degrees`, in steps.
    void dragAlong(float radius, float degrees, int steps)
    {
        auto at = [&](float a) { return pixel(vec3(radius * std::cos(a), 0, radius * std::sin(a))); };
        ASSERT_TRUE(press(at(0)));
        for (int k = 1; k <= steps; ++k) {
            move(at(degrees * kCompositePi / 180 * k / steps), Qt::LeftButton);
            sync();
        }
        release(at(degrees * kCompositePi / 180));
        sync();
    }
};

} // namespace

TEST_F(GimbalScene, IsMadeOfAnInnerGroupAnOuterRingAndACross)
{
    ASSERT_TRUE(inner && outer && cross && rings);
    EXPECT_EQ(gimbal->getChildren().size(), 3);
    EXPECT_TRUE(gimbal->isDeformable());
    EXPECT_FALSE(inner->isDeformable());
    EXPECT_EQ(inner->getChildren().size(), 2);
    EXPECT_EQ(child<UW::SphereRotateWidget>(*inner, 1), gimbal->getSphereHandle());
    expectNear(gimbal->getSphereHandle()->getColor(), vec4(0, 0, 0, 0), 0, "grabbed but never seen");
    expectNear(outer->getDirection(), vec3(0, -1, 0), 1e-5f);
    expectNear(outer->getInactiveColor(), compositeRgba(180, 180, 180, 1), 1e-6f);
    EXPECT_NEAR(outer->getScale(), 1.2f * 3, 1e-4f);
    EXPECT_EQ(cross->getGraphicsNodes().size(), 2u);
    for (const auto& line : cross->getGraphicsNodes())
        EXPECT_EQ(UW::IWidget3D::getWidgetFromGraphicsNode(line.get()), nullptr) << "the cross cannot be grabbed";
    EXPECT_EQ(router->getWidgets(), std::vector<UW::IWidget3D*>{gimbal.get()});
}

TEST_F(GimbalScene, OuterRingTurnsAloneAndReportsAQuarterTurn)
{
    ASSERT_TRUE(inner && outer && cross && rings);
    std::vector<float> steps;
    QObject::connect(gimbal.get(), &UW::GimbalWidget::widgetAxisRotate,
                     [&](float radians, const KVX::Objects::XLine<float>&) { steps.push_back(radians); });
    const ADevMatrix innerRing = worldOf(child<UW::AxisRotateWidget>(*rings, 0));
    const ADevMatrix ball = worldOf(gimbal->getSphereHandle());
    const ADevMatrix crossLine = worldOf(cross);
    const ADevMatrix outerBefore = worldOf(outer);

    dragAlong(3.6f, 90, 9);
    float sum = 0;
    for (float s : steps)
        sum += s;
    ASSERT_FALSE(steps.empty());
    EXPECT_NEAR(std::fabs(sum), kCompositePi / 2, 0.02f);
    // Only the outer ring moved: a quarter turn about the vertical through the centre.
    const ADevMatrix turned = compositeChange(outerBefore, worldOf(outer));
    const vec3 x = unit(turned.TransformVector(vec3(1, 0, 0)));
    EXPECT_NEAR(x.x, 0.0f, 0.03f);
    EXPECT_NEAR(std::fabs(x.z), 1.0f, 0.03f);
    expectSameMatrix(worldOf(child<UW::AxisRotateWidget>(*rings, 0)), innerRing, 1e-6f, "inner ring");
    expectSameMatrix(worldOf(gimbal->getSphereHandle()), ball, 1e-6f, "sphere");
    expectSameMatrix(worldOf(cross), crossLine, 1e-6f, "cross");
}

TEST_F(GimbalScene, InnerRingTurnsTheInnerGroupTogether)
{
    ASSERT_TRUE(inner && outer && cross && rings);
    std::vector<UW::IWidget3D*> moving = {child<UW::AxisRotateWidget>(*rings, 0), child<UW::AxisRotateWidget>(*rings, 1),
                                          child<UW::AxisRotateWidget>(*rings, 2), gimbal->getSphereHandle()};
    std::vector<ADevMatrix> before;
    for (UW::IWidget3D* w : moving)
        before.push_back(worldOf(w));
    const ADevMatrix outerBefore = worldOf(outer);
    const ADevMatrix crossBefore = worldOf(cross);

    dragAlong(3.0f, 30, 3); // on the rings of radius 3
    const ADevMatrix turn = compositeChange(before[0], worldOf(moving[0]));
    EXPECT_FALSE(UW::IWidget3D::isIdentity(turn));
    expectNear(turn.TransformPoint(vec3(0, 0, 0)), vec3(0, 0, 0), 1e-4f, "about the centre");
    for (std::size_t i = 1; i < moving.size(); ++i)
        expectSameMatrix(compositeChange(before[i], worldOf(moving[i])), turn, 1e-4f, "the same turn");
    expectSameMatrix(worldOf(outer), outerBefore, 1e-6f, "outer ring");
    expectSameMatrix(worldOf(cross), crossBefore, 1e-6f, "cross");
}

TEST_F(ManipScene, PlaneScaleKeepsTheGrabberOnItsRim)
{
    UW::PlaneScaleWidget w(router.get(), Zenthor::Graphics::GlowWidgets);
    EXPECT_EQ(w.getGrabber(), nullptr);
    w.setGrabberPosition(vec3(3, 0, 0)); // before init: nothing to move
    w.init();
    ASSERT_NE(w.getGrabber(), nullptr);
    ASSERT_NE(w.getRim(), nullptr);
    expectNear(w.getGrabberPosition(), vec3(1, 0, 0), 1e-6f);
    EXPECT_NEAR(w.getRim()->getRadius(), 1.0f, 1e-5f);
    EXPECT_NEAR(w.getGrabber()->getScale(), 0.15f, 1e-6f);
    expectNear(w.getInactiveColor(), compositeRgba(220, 220, 220, 0.6f), 3e-3f);
    std::vector<float> radii;
    QObject::connect(&w, &UW::PlaneScaleWidget::widgetScale, [&](float r) { radii.push_back(r); });

    w.setGrabberPosition(vec3(3, 0, 0));
    EXPECT_NEAR(w.getRim()->getRadius(), 3.0f, 1e-5f);
    expectNear(w.getGrabberPosition(), vec3(3, 0, 0), 1e-6f);
    expectNear(w.getPosition(), vec3(0, 0, 0), 1e-6f);
    EXPECT_TRUE(radii.empty());

    // As during a grabber drag: the slot runs, then the router moves the composite by t.
    auto drag = [&](const vec3& t) {
        w.OnWidgetAxisScale(t);
        w.transformBy(ADevMatrix::Translation(t), true);
    };
    struct Case { vec3 t; vec3 centre; };
    const Case cases[] = {
        {vec3(0, 0, 0.5f), vec3(0, 0, 0.5f)}, // along the normal: all move together
        {vec3(1, 0, 0), vec3(0, 0, 0.5f)},    // outward in the plane
        {vec3(0, 2, 1), vec3(0, 0, 1.5f)},    // both at once
    };
    for (const Case& c : cases) {
        drag(c.t);
        const vec3 g = w.getGrabberPosition(), p = w.getPosition();
        const float onRim = std::sqrt((g.x - p.x) * (g.x - p.x) + (g.y - p.y) * (g.y - p.y) + (g.z - p.z) * (g.z - p.z));
        expectNear(p, c.centre, 1e-5f, "the frame moves along the normal only");
        expectNear(w.getRim()->getPosition(), p, 1e-5f);
        EXPECT_NEAR(w.getRim()->getRadius(), onRim, 1e-4f) << "the grabber stays on the rim";
        ASSERT_FALSE(radii.empty());
        EXPECT_NEAR(radii.back(), onRim, 1e-4f);
    }
    EXPECT_NEAR(radii[0], 3.0f, 1e-5f);
    EXPECT_NEAR(radii[1], 4.0f, 1e-5f);
    EXPECT_NEAR(radii[2], std::sqrt(16.0f + 4.0f), 1e-4f);

    w.setSilenced(true);
    drag(vec3(-1, 0, 0));
    EXPECT_EQ(radii.size(), 3u);
    const vec3 g = w.getGrabberPosition(), p = w.getPosition();
    EXPECT_NEAR(w.getRim()->getRadius(), std::sqrt((g.x - p.x) * (g.x - p.x) + (g.y - p.y) * (g.y - p.y)), 1e-4f);

    // The turntable's slots move grabber, rim and frame together.
    const vec3 before = w.getGrabberPosition();
    const float radius = w.getRim()->getRadius();
    w.OnWidgetPlaneTranslate(vec3(0, 0, 2));
    expectNear(w.getGrabberPosition(), vec3(before.x, before.y, before.z + 2), 1e-5f);
    expectNear(w.getRim()->getPosition(), w.getPosition(), 1e-5f);
    w.OnWidgetAxisRotate(kCompositePi / 2, KVX::Objects::XLine<float>(w.getPosition(), vec3(0, 0, 1)));
    const vec3 g2 = w.getGrabberPosition(), p2 = w.getPosition();
    EXPECT_NEAR(std::sqrt((g2.x - p2.x) * (g2.x - p2.x) + (g2.y - p2.y) * (g2.y - p2.y)), radius, 1e-4f);
    EXPECT_NEAR(w.getRim()->getRadius(), radius, 1e-4f);
}
