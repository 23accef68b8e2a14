// The widget base on real shape nodes: frame maths against the nodes' own world matrices,
// direction turns, scaling about the position, colours and transparency, node bookkeeping
// and back-links, state, signals, the mouse event copy and the router hand-over.
#include "ManipFixture.h"

#include "objects/Matrix.h"
#include "platform/kvx/Intern.h"

#include <QSignalSpy>

#include <functional>

using namespace ManipTest;

namespace {

const float kPi = 3.14159265f;

std::unique_ptr<ProbeWidget> loose(const vec3& at)
{
    std::unique_ptr<ProbeWidget> w(new ProbeWidget(nullptr, Zenthor::Graphics::GlowWidgets));
    w->init();
    w->setPosition(at);
    return w;
}

std::vector<float> matrixOf(Zenthor::Graphics::ZvmGraphicsNode* node)
{
    const float* m = node->getWorldMatrix()->Matrix().m;
    return std::vector<float>(m, m + 16);
}

bool finite(const std::vector<float>& m)
{
    for (float v : m)
        if (!std::isfinite(v))
            return false;
    return true;
}

} // namespace

TEST(WidgetFrame, IdentityAndStaticWidgetsChangeNothing)
{
    std::unique_ptr<ProbeWidget> w = loose(vec3(1, 2, 3));
    const std::vector<float> before = matrixOf(w->node());
    w->transformBy(ADevMatrix::Identity(), true);
    EXPECT_EQ(matrixOf(w->node()), before);
    expectNear(w->getPosition(), vec3(1, 2, 3), 0);

    w->setStatic(true);
    for (bool about : {false, true})
        w->transformBy(ADevMatrix::Translation(vec3(5, 0, 0)), about);
    w->translateBy(vec3(0, 5, 0));
    w->setScale(2);
    EXPECT_EQ(matrixOf(w->node()), before);
    expectNear(w->getPosition(), vec3(1, 2, 3), 0);
    EXPECT_EQ(w->getScale(), 2.0f) << "the scale is stored even on a static widget";
    // setDirection still turns a static widget's nodes.
    w->setDirection(vec3(1, 0, 0));
    expectNear(unit(w->node()->getZDirection()), vec3(1, 0, 0), 1e-5f);
}

TEST(WidgetFrame, RotationAboutThePositionOrTheOrigin)
{
    const ADevMatrix turn = ADevMatrix::Rotation(vec3(0, 1, 0), kPi / 2);
    struct Case { bool aboutPosition; vec3 position; };
    const vec3 start(1, 0, 0);
    for (const Case& c : {Case{true, start}, Case{false, turn.TransformPoint(start)}}) {
        SCOPED_TRACE(c.aboutPosition);
        std::unique_ptr<ProbeWidget> w = loose(start);
        w->transformBy(turn, c.aboutPosition);
        expectNear(w->getPosition(), c.position, 1e-5f, "frame");
        expectNear(w->node()->getPosition(), c.position, 1e-5f, "node");
        expectNear(w->getDirection(), turn.TransformVector(vec3(0, 0, 1)), 1e-5f);
        expectNear(unit(w->node()->getZDirection()), w->getDirection(), 1e-5f);
        EXPECT_NEAR(w->getScale(), 1.0f, 1e-5f);
    }
}

TEST(WidgetFrame, ScaleIsAboutThePositionAndUndone)
{
    std::unique_ptr<ProbeWidget> w = loose(vec3(1, 0, 0));
    auto* ball = dynamic_cast<Zenthor::Graphics::ZvmSphereNode*>(w->node());
    ASSERT_NE(ball, nullptr);
    w->setScale(2);
    EXPECT_EQ(w->getScale(), 2.0f);
    expectNear(w->getPosition(), vec3(1, 0, 0), 1e-6f);
    expectNear(ball->getPosition(), vec3(1, 0, 0), 1e-5f);
    EXPECT_NEAR(ball->getRadius(), 1.0f, 1e-5f);
    w->setScale(1);
    EXPECT_NEAR(ball->getRadius(), 0.5f, 1e-5f);
    w->scaleBy(3, vec3(0, 0, 0));
    expectNear(w->getPosition(), vec3(3, 0, 0), 1e-5f);
    EXPECT_NEAR(w->getScale(), 3.0f, 1e-5f);
}

TEST(WidgetFrame, ScaleAfterAnUndecomposableMatrixLeavesTheNodesFinite)
{
    std::unique_ptr<ProbeWidget> w = loose(vec3(1, 0, 0));
    ADevMatrix flat;
    flat(0, 0) = flat(1, 1) = flat(2, 2) = 0.0f;
    w->transformBy(flat, false);
    EXPECT_EQ(w->getScale(), 0.0f);
    const std::vector<float> collapsed = matrixOf(w->node());
    for (float s : {2.0f, 1e-7f}) {
        w->setScale(s);
        EXPECT_EQ(matrixOf(w->node()), collapsed);
        EXPECT_TRUE(finite(matrixOf(w->node())));
    }
    // A widget at scale 1 refuses a new scale of 0 as well.
    std::unique_ptr<ProbeWidget> fresh = loose(vec3(0, 0, 0));
    fresh->setScale(0);
    EXPECT_EQ(fresh->getScale(), 1.0f);
    EXPECT_TRUE(finite(matrixOf(fresh->node())));
}

TEST(WidgetFrame, SetDirectionTurnsTheNodesAboutThePosition)
{
    struct Case { vec3 wanted; vec3 direction; };
    const Case cases[] = {
        {vec3(0, 0, 5), vec3(0, 0, 1)},          // any length: the same direction
        {vec3(0.001f, 0, 1), vec3(0, 0, 1)},     // within 0.99999
        {vec3(0, 0, 0), vec3(0, 0, 1)},          // no direction at all
        {vec3(0, 0, -1), vec3(0, 0, -1)},        // opposite: a half turn
        {vec3(2, 0, 0), vec3(1, 0, 0)},
        {vec3(0, -3, 3), vec3(0, -0.70710678f, 0.70710678f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.wanted.x) + "," + std::to_string(c.wanted.y) + "," + std::to_string(c.wanted.z));
        std::unique_ptr<ProbeWidget> w = loose(vec3(1, 2, 3));
        w->setDirection(c.wanted);
        expectNear(w->getDirection(), c.direction, 1e-5f);
        expectNear(unit(w->node()->getZDirection()), c.direction, 1e-5f);
        expectNear(w->getPosition(), vec3(1, 2, 3), 1e-6f);
        expectNear(w->node()->getPosition(), vec3(1, 2, 3), 1e-5f);
        EXPECT_EQ(w->getScale(), 1.0f);
    }
}

TEST(WidgetAppearance, ColoursAndTransparency)
{
    std::unique_ptr<ProbeWidget> w = loose(vec3(0, 0, 0));
    w->addGraphicsNode(sphere(0.2f).get());
    w->resetColor();
    const vec4 inactive = w->getInactiveColor();
    w->setColor(vec4(1, 0, 0, 0.8f));
    expectNear(w->getColor(), vec4(1, 0, 0, 0.8f), 1e-6f);
    expectNear(w->getInactiveColor(), inactive, 0, "stored colours stay");
    w->updateTransparencyByFactor(0.6f);
    w->updateTransparencyByFactor(0.6f);
    for (const auto& node : w->getGraphicsNodes())
        EXPECT_NEAR(node->getColor().w, 0.8f * 0.36f, 1e-6f);
    w->updateTransparencyByFactor(5.0f);
    for (const auto& node : w->getGraphicsNodes())
        EXPECT_EQ(node->getColor().w, 1.0f) << "never above opaque";
    w->setTransparency(0.5f);
    for (const auto& node : w->getGraphicsNodes())
        expectNear(node->getColor(), vec4(1, 0, 0, 0.5f), 1e-6f);
    w->resetColor();
    for (const auto& node : w->getGraphicsNodes())
        expectNear(node->getColor(), inactive, 1e-6f);

    ProbeWidget empty(nullptr, Zenthor::Graphics::GlowWidgets);
    expectNear(empty.getColor(), vec4(0, 0, 0, 0), 0, "no node to ask");
    empty.setTransparency(0.3f);
    empty.updateTransparencyByFactor(0.5f);
    EXPECT_FALSE(empty.isAddedToScene());

    EXPECT_EQ(w->getHoverCursor().shape(), Qt::OpenHandCursor);
    EXPECT_EQ(w->getActiveCursor().shape(), Qt::ClosedHandCursor);
    w->setHoverCursor(QCursor(Qt::CrossCursor));
    EXPECT_EQ(w->getHoverCursor().shape(), Qt::CrossCursor);
}

TEST_F(ManipScene, NodesCarryOneBackLinkAndFollowTheWidgetIntoTheScene)
{
    std::unique_ptr<ProbeWidget> w = probe(vec3(0, 0, 0));
    AutoPtr<Zenthor::Graphics::ZvmGraphicsNode> first(w->node());
    EXPECT_TRUE(first->isAddedToScene());
    EXPECT_EQ(first->getSceneType(), Zenthor::Graphics::GlowWidgets);
    EXPECT_EQ(UW::IWidget3D::getWidgetFromGraphicsNode(first.get()), w.get());

    w->addGraphicsNode(first.get());
    EXPECT_EQ(w->getGraphicsNodes().size(), 1u) << "added twice, listed once";
    AutoPtr<Zenthor::Graphics::ZvmSphereNode> stranger = sphere(1);
    w->removeGraphicsNode(stranger.get());
    w->addGraphicsNode(nullptr);
    EXPECT_EQ(w->getGraphicsNodes().size(), 1u);

    // A node inside a group node is found through the topmost group.
    AutoPtr<Zenthor::Graphics::ZvmGroupNode> group(new Zenthor::Graphics::ZvmGroupNode);
    group->init();
    AutoPtr<Zenthor::Graphics::ZvmSphereNode> inner = sphere(0.1f);
    ASSERT_TRUE(group->addChildNode(inner.get(), false));
    w->addGraphicsNode(group.get());
    EXPECT_EQ(UW::IWidget3D::getWidgetFromGraphicsNode(inner.get()), w.get());
    EXPECT_EQ(UW::IWidget3D::getRootGraphicsNode(inner.get()), group.get());
    EXPECT_EQ(UW::IWidget3D::getRootGraphicsNode(first.get()), first.get());
    EXPECT_EQ(UW::IWidget3D::getRootGraphicsNode(nullptr), nullptr);
    EXPECT_EQ(UW::IWidget3D::getWidgetFromGraphicsNode(nullptr), nullptr);

    w->attachToWidgetGroup(reinterpret_cast<UW::IWidget3DGroup*>(&canvas));
    w->attachToWidgetGroup(nullptr);
    EXPECT_TRUE(first->HasAttachment(UW::IWidget3D::groupKey()));
    EXPECT_EQ(first->GetAttachmentVoidData(UW::IWidget3D::groupKey()), nullptr) << "replaced, not added twice";

    w->removeGraphicsNode(group.get());
    EXPECT_FALSE(group->isAddedToScene());
    EXPECT_EQ(UW::IWidget3D::getWidgetFromGraphicsNode(inner.get()), nullptr);

    w->setGraphicsNodes({stranger.get()});
    EXPECT_FALSE(first->isAddedToScene());
    EXPECT_FALSE(first->HasAttachment(UW::IWidget3D::widgetKey()));
    EXPECT_TRUE(stranger->isAddedToScene());
    UW::IWidget3D::invalidateGraphicsNode(stranger.get());
    UW::IWidget3D::invalidateGraphicsNode(nullptr);
    EXPECT_FALSE(stranger->isAddedToScene());
    EXPECT_EQ(UW::IWidget3D::getWidgetFromGraphicsNode(stranger.get()), nullptr);
    EXPECT_EQ(w->getGraphicsNodes().size(), 1u) << "invalidation leaves the list alone";
}

TEST_F(ManipScene, DestructionTakesTheNodesOutOfTheSceneAndTheWidgetOffTheRouter)
{
    std::unique_ptr<ProbeWidget> w = probe(vec3(0, 0, 0));
    AutoPtr<Zenthor::Graphics::ZvmGraphicsNode> kept(w->node());
    ASSERT_EQ(router->getWidgets().size(), 1u);
    w.reset();
    EXPECT_TRUE(router->getWidgets().empty());
    EXPECT_FALSE(kept->isAddedToScene());
}

TEST_F(ManipScene, ShowScreenSizeAndSceneLayers)
{
    std::unique_ptr<ProbeWidget> w = probe(vec3(1, 0, 0));
    w->show(false);
    EXPECT_FALSE(w->isInteractive());
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->node()->isVisible());
    EXPECT_FALSE(w->node()->isPickable());
    w->show(true);
    EXPECT_TRUE(w->node()->isVisible());
    EXPECT_TRUE(w->node()->isPickable());
    w->setInteractive(false);
    EXPECT_FALSE(w->node()->isPickable());
    EXPECT_TRUE(w->node()->isVisible());

    int pixels = 0;
    float reference = 0;
    vec3* anchor = nullptr;
    for (auto bad : {std::make_pair(0, 1.0f), std::make_pair(20, 0.0f), std::make_pair(-3, 2.0f)}) {
        w->setScreenSize(bad.first, bad.second);
        EXPECT_FALSE(w->node()->getConstantScreenSizeProps(pixels, reference, anchor));
    }
    w->setScreenSize(20, 1.0f);
    ASSERT_TRUE(w->node()->getConstantScreenSizeProps(pixels, reference, anchor));
    EXPECT_EQ(pixels, 20);
    EXPECT_EQ(reference, 1.0f);
    ASSERT_NE(anchor, nullptr);
    expectNear(*anchor, vec3(1, 0, 0), 1e-6f);

    // addToScene uses layer 1 whatever the widget's own layer is.
    w->node()->removeFromScene();
    EXPECT_FALSE(w->isAddedToScene());
    w->addToScene();
    EXPECT_TRUE(w->isAddedToScene());
    EXPECT_EQ(w->node()->getSceneType(), Zenthor::Graphics::Widgets);
}

TEST_F(ManipScene, HandingTheWidgetToAnotherRouter)
{
    std::unique_ptr<ProbeWidget> w = probe(vec3(0, 0, 0));
    QWidget other;
    UW::Widget3DEventHandler second(other, viewport);
    w->setWidgetEventHandler(router.get());
    EXPECT_EQ(router->getWidgets().size(), 1u);
    EXPECT_EQ(w->node()->getSceneType(), Zenthor::Graphics::GlowWidgets) << "same router: nothing happens";

    w->setWidgetEventHandler(&second);
    EXPECT_TRUE(router->getWidgets().empty());
    ASSERT_EQ(second.getWidgets().size(), 1u);
    EXPECT_EQ(w->node()->getSceneType(), Zenthor::Graphics::Widgets);

    // Null only forgets the router.
    w->setWidgetEventHandler(nullptr);
    EXPECT_EQ(second.getWidgets().size(), 1u);
    EXPECT_EQ(w->getWidgetEventHandler(), nullptr);
    w->setWidgetEventHandler(router.get());
    EXPECT_EQ(router->getWidgets().size(), 1u);
    EXPECT_EQ(second.getWidgets().size(), 1u) << "still listed by the router it forgot";
    second.removeWidget3D(w.get());
    w.reset();
    EXPECT_TRUE(router->getWidgets().empty());
}

TEST(WidgetSignals, EmitOperationsUnlessSilenced)
{
    std::unique_ptr<ProbeWidget> w = loose(vec3(0, 0, 0));
    QSignalSpy transform(w.get(), SIGNAL(widgetTransform(const KVX::Objects::ADevMatrix&)));
    ASSERT_TRUE(transform.isValid());
    std::vector<std::string> seen;
    QObject::connect(w.get(), &UW::IWidget3D::widgetSelect, [&](const QMouseEvent& e) { seen.push_back("select " + std::to_string(e.x())); });
    QObject::connect(w.get(), &UW::IWidget3D::widgetDeselect, [&](const QMouseEvent&) { seen.push_back("deselect"); });
    QObject::connect(w.get(), &UW::IWidget3D::widgetEntered, [&](const QMouseEvent&) { seen.push_back("entered"); });
    QObject::connect(w.get(), &UW::IWidget3D::widgetExited, [&](const QMouseEvent&) { seen.push_back("exited"); });
    const QMouseEvent e = ManipScene::event(QEvent::MouseButtonPress, QPointF(3, 4), Qt::LeftButton, Qt::LeftButton);
    for (bool silenced : {false, true}) {
        w->setSilenced(silenced);
        w->emitWidgetTransform(ADevMatrix::Translation(vec3(1, 0, 0)));
        w->emitWidgetSelect(e);
        w->emitWidgetDeselect(e);
        w->emitWidgetEntered(e);
        w->emitWidgetExited(e);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"select 3", "deselect", "entered", "exited"}));
    ASSERT_EQ(transform.count(), 1);
    EXPECT_EQ(qvariant_cast<ADevMatrix>(transform.at(0).at(0))(3, 0), 1.0f);
}

TEST(WidgetSignals, FollowingAnotherWidgetTurnsAboutTheOwnPosition)
{
    std::unique_ptr<ProbeWidget> leader = loose(vec3(0, 0, 0));
    std::unique_ptr<ProbeWidget> follower = loose(vec3(2, 0, 0));
    QObject::connect(leader.get(), SIGNAL(widgetTransform(const KVX::Objects::ADevMatrix&)), follower.get(),
                     SLOT(OnWidgetTransform(const KVX::Objects::ADevMatrix&)));
    const ADevMatrix turn = ADevMatrix::Rotation(vec3(1, 0, 0), kPi / 2);
    leader->emitWidgetTransform(turn);
    expectNear(follower->getPosition(), vec3(2, 0, 0), 1e-6f);
    expectNear(follower->getDirection(), turn.TransformVector(vec3(0, 0, 1)), 1e-5f);
    expectNear(unit(follower->node()->getZDirection()), follower->getDirection(), 1e-5f);
}

TEST(WidgetSignals, EnumerationSkipsTheExceptedWidget)
{
    std::unique_ptr<ProbeWidget> w = loose(vec3(0, 0, 0));
    int calls = 0;
    w->enumerateAllExcept([&](UW::IWidget3D*) { ++calls; }, w.get());
    EXPECT_EQ(calls, 0);
    w->enumerateAllExcept([&](UW::IWidget3D* seen) { calls += seen == w.get(); }, nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_THROW(w->enumerateAllExcept(std::function<void(UW::IWidget3D*)>(), nullptr), std::bad_function_call);
}

TEST(WidgetMouseEvent, CopiesTheQtEventWithoutNodeOrHit)
{
    QMouseEvent q(QEvent::MouseButtonPress, QPointF(12.5, 7), QPointF(13, 8), QPointF(112.5, 207), Qt::RightButton,
                  Qt::RightButton | Qt::LeftButton, Qt::ShiftModifier);
    UW::Widget3DMouseEvent e(&q);
    EXPECT_EQ(e.type(), QEvent::MouseButtonPress);
    EXPECT_EQ(e.localPos(), QPointF(12.5, 7));
    EXPECT_EQ(e.screenPos(), QPointF(112.5, 207));
    EXPECT_EQ(e.button(), Qt::RightButton);
    EXPECT_EQ(e.buttons(), Qt::RightButton | Qt::LeftButton);
    EXPECT_EQ(e.modifiers(), Qt::ShiftModifier);
    EXPECT_EQ(e.graphicsNode, nullptr);
    expectNear(e.hitPoint, vec3(0, 0, 0), 0);

    UW::Widget3DMouseEvent none(nullptr);
    EXPECT_EQ(none.graphicsNode, nullptr);
    AutoPtr<Zenthor::Graphics::ZvmSphereNode> node = sphere(1);
    e.graphicsNode = node.get();
    e.hitPoint = vec3(1, 2, 3);
    const UW::Widget3DMouseEvent copy(e);
    EXPECT_EQ(copy.graphicsNode, node.get());
    expectNear(copy.hitPoint, vec3(1, 2, 3), 0);
    EXPECT_EQ(copy.localPos(), QPointF(12.5, 7));
}
