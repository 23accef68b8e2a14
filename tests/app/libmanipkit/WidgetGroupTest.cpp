// Widget groups in the scene: the child under the cursor gets the mouse, the press event is
// shared while a child is dragged, rigid and deformable moves, containment, enumeration,
// ownership, the router list and the state forwarded to every child.
#include "ManipFixture.h"

#include <QPointer>

using namespace ManipTest;

namespace {

const float kGroupPi = 3.14159265f;

struct GroupScene : ManipScene {
    std::unique_ptr<UW::IWidget3DGroup> group;
    ProbeWidget* left = nullptr;
    ProbeWidget* right = nullptr;

    void TearDown() override
    {
        group.reset();
        ManipScene::TearDown();
    }
    // A group at `at` with probes at (-1.5, 0, 0) and (1.5, 0, 0).
    void build(const vec3& at = vec3(0, 0, 0))
    {
        group.reset(new UW::IWidget3DGroup(router.get(), Zenthor::Graphics::GlowWidgets));
        group->init();
        group->setPosition(at);
        left = new ProbeWidget(router.get(), Zenthor::Graphics::GlowWidgets);
        right = new ProbeWidget(router.get(), Zenthor::Graphics::GlowWidgets);
        for (auto p : {std::make_pair(left, -1.5f), std::make_pair(right, 1.5f)}) {
            p.first->init();
            p.first->setPosition(vec3(p.second, 0, 0));
            group->addWidget(p.first);
        }
        sync();
    }
    // Press on the left probe, one move, release; returns whether the press was taken.
    bool dragLeft(const ADevMatrix& step)
    {
        left->moveMatrix = step;
        const QPointF at = pixel(left->getPosition());
        if (!press(at))
            return false;
        move(at + QPointF(10, 0), Qt::LeftButton);
        left->moveMatrix = ADevMatrix::Identity();
        release(at + QPointF(10, 0));
        return true;
    }
};

} // namespace

TEST_F(GroupScene, OnlyTheGroupIsListedAndItOwnsItsChildren)
{
    build();
    ASSERT_EQ(router->getWidgets().size(), 1u);
    EXPECT_EQ(router->getWidgets()[0], group.get());
    group->addWidget(left);
    group->addWidget(nullptr);
    EXPECT_EQ(group->getChildren().size(), 2);
    EXPECT_EQ(UW::IWidget3DGroup::getWidgetGroupFromGraphicsNode(left->node()), group.get());
    EXPECT_EQ(UW::IWidget3D::getWidgetFromGraphicsNode(left->node()), left);

    QPointer<ProbeWidget> watch(right);
    ProbeWidget outsider(nullptr, Zenthor::Graphics::GlowWidgets);
    group->removeWidget(&outsider);
    EXPECT_EQ(group->getChildren().size(), 2);
    group->removeWidget(right);
    EXPECT_TRUE(watch.isNull()) << "the group deleted its child";
    QPointer<ProbeWidget> watchLeft(left);
    group.reset();
    EXPECT_TRUE(watchLeft.isNull());
    EXPECT_TRUE(router->getWidgets().empty());
}

TEST_F(GroupScene, PressReachesTheChildUnderTheCursorAndTheEventIsShared)
{
    build();
    ASSERT_TRUE(press(pixel(left->getPosition())));
    EXPECT_EQ(left->trace(), "enter down");
    EXPECT_TRUE(right->calls.empty());
    ASSERT_NE(group->getLastMouseEvent(), nullptr);
    EXPECT_EQ(group->getLastMouseEvent()->graphicsNode, left->node());
    EXPECT_NE(left->getLastMouseEvent(), nullptr);
    EXPECT_NE(right->getLastMouseEvent(), nullptr);
    release(pixel(left->getPosition()));
    EXPECT_EQ(left->trace(), "enter down up");
    EXPECT_EQ(group->getLastMouseEvent(), nullptr);
    EXPECT_EQ(left->getLastMouseEvent(), nullptr);
    EXPECT_EQ(right->getLastMouseEvent(), nullptr);

    // A refused press leaves no copies behind.
    left->take = false;
    EXPECT_FALSE(press(pixel(left->getPosition())));
    EXPECT_EQ(group->getLastMouseEvent(), nullptr);
}

TEST_F(GroupScene, DragMovesEveryChildOrOnlyTheDraggedOne)
{
    const ADevMatrix up = ADevMatrix::Translation(vec3(0, 1, 0));
    for (bool deformable : {false, true}) {
        SCOPED_TRACE(deformable);
        build();
        group->setDeformable(deformable);
        ASSERT_TRUE(dragLeft(up));
        expectNear(left->getPosition(), vec3(-1.5f, 1, 0), 1e-5f);
        expectNear(left->node()->getPosition(), vec3(-1.5f, 1, 0), 1e-5f);
        expectNear(group->getPosition(), vec3(0, 1, 0), 1e-5f, "the group frame moves in both modes");
        expectNear(right->getPosition(), deformable ? vec3(1.5f, 0, 0) : vec3(1.5f, 1, 0), 1e-5f);
        expectNear(right->node()->getPosition(), right->getPosition(), 1e-5f);
    }
}

TEST_F(GroupScene, RigidTurnIsAboutTheGroupPosition)
{
    build(vec3(0, 0, 0));
    group->translateBy(vec3(1, 0, 0));
    expectNear(left->getPosition(), vec3(-0.5f, 0, 0), 1e-5f);
    const ADevMatrix turn = ADevMatrix::Rotation(vec3(0, 0, 1), kGroupPi / 2);
    group->transformBy(turn, true);
    expectNear(group->getPosition(), vec3(1, 0, 0), 1e-5f);
    for (ProbeWidget* child : {left, right}) {
        const float side = child == left ? -1.5f : 1.5f;
        const vec3 expected = turn.TransformVector(vec3(side, 0, 0));
        expectNear(child->getPosition(), vec3(1 + expected.x, expected.y, expected.z), 1e-5f);
        expectNear(child->node()->getPosition(), child->getPosition(), 1e-5f);
    }
    // Through the slot as well, about the group position.
    group->OnWidgetTransform(turn);
    expectNear(group->getPosition(), vec3(1, 0, 0), 1e-5f);
    expectNear(left->getPosition(), vec3(2.5f, 0, 0), 1e-5f);

    // Direction and scale turn and scale the children with the frame.
    group->setDirection(vec3(1, 0, 0));
    expectNear(group->getDirection(), vec3(1, 0, 0), 1e-5f);
    expectNear(left->getDirection(), vec3(1, 0, 0), 1e-5f);
    group->setScale(2);
    EXPECT_NEAR(group->getScale(), 2.0f, 1e-5f);
    EXPECT_NEAR(dynamic_cast<Zenthor::Graphics::ZvmSphereNode*>(right->node())->getRadius(), 1.0f, 1e-5f);
    expectNear(group->getPosition(), vec3(1, 0, 0), 1e-5f);
}

TEST_F(GroupScene, ContainmentAndEnumeration)
{
    build();
    UW::IWidget3DGroup* inner = new UW::IWidget3DGroup(router.get(), Zenthor::Graphics::GlowWidgets);
    ProbeWidget* grandchild = new ProbeWidget(router.get(), Zenthor::Graphics::GlowWidgets);
    grandchild->init();
    inner->addWidget(grandchild);
    group->addWidget(inner);
    EXPECT_EQ(UW::IWidget3DGroup::getWidgetGroupFromGraphicsNode(grandchild->node()), group.get())
        << "nested children point to the outer group";
    EXPECT_EQ(router->getWidgets().size(), 1u);

    ProbeWidget outsider(nullptr, Zenthor::Graphics::GlowWidgets);
    for (UW::IWidget3D* w : std::vector<UW::IWidget3D*>{group.get(), left, inner, grandchild})
        EXPECT_TRUE(group->containsWidget(w));
    EXPECT_FALSE(group->containsWidget(nullptr));
    EXPECT_FALSE(group->containsWidget(&outsider));
    EXPECT_FALSE(inner->containsWidget(left));

    std::vector<UW::IWidget3D*> seen;
    group->enumerateAllExcept([&](UW::IWidget3D* w) { seen.push_back(w); }, left);
    EXPECT_EQ(seen, (std::vector<UW::IWidget3D*>{group.get(), right, inner, grandchild}));
    seen.clear();
    group->enumerateAllExcept([&](UW::IWidget3D* w) { seen.push_back(w); }, inner);
    EXPECT_EQ(seen, (std::vector<UW::IWidget3D*>{group.get(), left, right}));
    seen.clear();
    group->enumerateAllExcept([&](UW::IWidget3D* w) { seen.push_back(w); }, group.get());
    EXPECT_TRUE(seen.empty());
}

TEST_F(GroupScene, StateReachesEveryChildColoursOnlyTheOwnNodes)
{
    build(vec3(0, 0, 0));
    AutoPtr<Zenthor::Graphics::ZvmSphereNode> decoration = sphere(0.1f);
    group->addGraphicsNode(decoration.get());
    EXPECT_TRUE(decoration->isAddedToScene());
    EXPECT_FALSE(decoration->HasAttachment(UW::IWidget3D::widgetKey()));
    EXPECT_EQ(UW::IWidget3D::getWidgetFromGraphicsNode(decoration.get()), nullptr);

    const vec4 childColour = left->node()->getColor();
    group->setColor(vec4(1, 0, 0, 1));
    group->updateTransparencyByFactor(0.5f);
    expectNear(decoration->getColor(), vec4(1, 0, 0, 0.5f), 1e-6f);
    expectNear(left->node()->getColor(), childColour, 1e-6f, "children keep their colours");

    group->setTransparency(0.25f);
    EXPECT_NEAR(left->node()->getColor().w, 0.25f, 1e-6f);
    EXPECT_NEAR(decoration->getColor().w, 0.25f, 1e-6f);
    group->resetColor();
    expectNear(left->node()->getColor(), left->getInactiveColor(), 1e-6f);

    group->show(false);
    for (Zenthor::Graphics::ZvmGraphicsNode* n : {left->node(), right->node(), static_cast<Zenthor::Graphics::ZvmGraphicsNode*>(decoration.get())}) {
        EXPECT_FALSE(n->isVisible());
        EXPECT_FALSE(n->isPickable());
    }
    EXPECT_FALSE(left->isInteractive());
    group->show(true);
    group->setStatic(true);
    group->setSilenced(true);
    EXPECT_TRUE(left->isStatic());
    EXPECT_TRUE(right->isSilenced());
    group->setStatic(false);

    group->translateBy(vec3(0, 0, 1));
    group->setScreenSize(20, 1.0f);
    for (Zenthor::Graphics::ZvmGraphicsNode* n : {left->node(), right->node(), static_cast<Zenthor::Graphics::ZvmGraphicsNode*>(decoration.get())}) {
        int pixels = 0;
        float reference = 0;
        vec3* anchor = nullptr;
        ASSERT_TRUE(n->getConstantScreenSizeProps(pixels, reference, anchor));
        EXPECT_EQ(pixels, 20);
        ASSERT_NE(anchor, nullptr);
        expectNear(*anchor, vec3(0, 0, 1), 1e-6f, "anchored at the group position");
    }

    group->removeGraphicsNode(KVX::Objects::AutoPtr<Zenthor::Graphics::ZvmGraphicsNode>(decoration.get()));
    EXPECT_FALSE(decoration->isAddedToScene());
    EXPECT_TRUE(group->getGraphicsNodes().empty());
}

TEST_F(ManipScene, GroupPassesItsRouterToEveryChild)
{
    UW::IWidget3DGroup group(router.get(), Zenthor::Graphics::GlowWidgets);
    ProbeWidget* child = new ProbeWidget(nullptr, Zenthor::Graphics::GlowWidgets);
    child->init();
    group.addWidget(child);
    EXPECT_FALSE(group.isAddedToScene());
    group.setWidgetEventHandler(router.get());
    EXPECT_EQ(child->getWidgetEventHandler(), router.get());
    EXPECT_EQ(router->getWidgets(), std::vector<UW::IWidget3D*>{&group});
    EXPECT_TRUE(group.isAddedToScene());
    EXPECT_EQ(child->node()->getSceneType(), Zenthor::Graphics::Widgets);

    child->node()->removeFromScene();
    EXPECT_FALSE(group.isAddedToScene());
    group.addToScene();
    EXPECT_TRUE(child->node()->isAddedToScene());
}

TEST_F(GroupScene, EventsWithoutANodeOrBackLinkAreIgnored)
{
    build();
    AutoPtr<Zenthor::Graphics::ZvmSphereNode> stranger = sphere(1);
    QMouseEvent q = event(QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton);
    for (Zenthor::Graphics::ZvmGraphicsNode* node : {static_cast<Zenthor::Graphics::ZvmGraphicsNode*>(nullptr),
                                                      static_cast<Zenthor::Graphics::ZvmGraphicsNode*>(stranger.get())}) {
        UW::Widget3DMouseEvent e(&q);
        e.graphicsNode = node;
        EXPECT_FALSE(group->mouseEnter(e));
        EXPECT_FALSE(group->mouseLeave(e));
        EXPECT_FALSE(group->mouseDown(e));
        EXPECT_TRUE(UW::IWidget3D::isIdentity(group->mouseMove(e)));
        EXPECT_TRUE(UW::IWidget3D::isIdentity(group->mouseUp(e)));
        EXPECT_TRUE(UW::IWidget3D::isIdentity(group->mouseDoubleClick(e)));
    }
    EXPECT_EQ(group->getLastMouseEvent(), nullptr);
    EXPECT_TRUE(left->calls.empty());
    EXPECT_EQ(UW::IWidget3DGroup::getWidgetGroupFromGraphicsNode(nullptr), nullptr);
    EXPECT_EQ(UW::IWidget3DGroup::getWidgetGroupFromGraphicsNode(stranger.get()), nullptr);
}
