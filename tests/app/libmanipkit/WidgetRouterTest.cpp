// The widget router over a real scene and the real point selection tools: hover, press, drag
// and release with their signals and the canvas cursor, fading during a drag, layer 4 over
// layer 1, refusing and non-interactive widgets, removal mid-drag and registration rules.
#include "ManipFixture.h"


using namespace ManipTest;

namespace {

// Counts of the five signals, in the order transform, select, deselect, entered, exited.
struct Spies {
    int n[5] = {0, 0, 0, 0, 0};
    explicit Spies(UW::IWidget3D* w)
    {
        QObject::connect(w, &UW::IWidget3D::widgetTransform, [this](const ADevMatrix&) { ++n[0]; });
        QObject::connect(w, &UW::IWidget3D::widgetSelect, [this](const QMouseEvent&) { ++n[1]; });
        QObject::connect(w, &UW::IWidget3D::widgetDeselect, [this](const QMouseEvent&) { ++n[2]; });
        QObject::connect(w, &UW::IWidget3D::widgetEntered, [this](const QMouseEvent&) { ++n[3]; });
        QObject::connect(w, &UW::IWidget3D::widgetExited, [this](const QMouseEvent&) { ++n[4]; });
    }
    std::string counts() const
    {
        std::string out;
        for (int k : n)
            out += std::to_string(k);
        return out;
    }
};

const QPointF kEmpty(5, 5); // a corner of the view with nothing in it

} // namespace

TEST_F(ManipScene, WithoutWidgetsNothingIsTakenAndTheEventIsKept)
{
    EXPECT_FALSE(press(QPointF(200, 200)));
    EXPECT_FALSE(move(QPointF(201, 200)));
    EXPECT_FALSE(release(QPointF(202, 200)));
    EXPECT_FALSE(doubleClick(QPointF(203, 200)));
    ASSERT_NE(router->getLastMouseEvent(), nullptr);
    EXPECT_EQ(router->getLastMouseEvent()->localPos(), QPointF(203, 200));
    EXPECT_EQ(router->getLastMouseEvent()->graphicsNode, nullptr);
    EXPECT_FALSE(router->mouseDown(nullptr));
    EXPECT_EQ(router->widgetUnderMouse(nullptr), nullptr);
}

TEST_F(ManipScene, PickFillsTheEventWithTheNodeAndTheHit)
{
    std::unique_ptr<ProbeWidget> w = probe(vec3(1, 0, 0));
    QMouseEvent q = event(QEvent::MouseMove, pixel(vec3(1, 0, 0)), Qt::NoButton, Qt::NoButton);
    UW::Widget3DMouseEvent e(&q);
    EXPECT_EQ(router->widgetUnderMouse(&e), w.get());
    EXPECT_EQ(e.graphicsNode, w->node());
    // The sphere of radius 0.5 about (1, 0, 0) is met on its near side.
    EXPECT_NEAR(e.hitPoint.z, 0.5f, 0.05f);
    EXPECT_NEAR(e.hitPoint.x, 1.0f, 0.05f);

    QMouseEvent off = event(QEvent::MouseMove, kEmpty, Qt::NoButton, Qt::NoButton);
    UW::Widget3DMouseEvent missed(&off);
    EXPECT_EQ(router->widgetUnderMouse(&missed), nullptr);
    EXPECT_EQ(missed.graphicsNode, nullptr);

    w->setInteractive(false);
    w->setVisible(false);
    w->setVisible(true); // shown again: pickable, but the router skips it
    sync();
    UW::Widget3DMouseEvent skipped(&q);
    EXPECT_EQ(router->widgetUnderMouse(&skipped), nullptr);
    EXPECT_EQ(skipped.graphicsNode, w->node()) << "the node and hit are still filled in";
}

TEST_F(ManipScene, HoverHighlightsAndSwapsTheCursor)
{
    canvas.setCursor(Qt::CrossCursor);
    std::unique_ptr<ProbeWidget> w = probe(vec3(0, 0, 0));
    Spies spies(w.get());
    const QPointF on = pixel(vec3(0, 0, 0));

    EXPECT_TRUE(move(on));
    EXPECT_EQ(router->getHoverWidget(), w.get());
    expectNear(w->getColor(), w->getHighlightColor(), 1e-6f);
    EXPECT_EQ(canvas.cursor().shape(), Qt::OpenHandCursor);
    EXPECT_TRUE(move(on + QPointF(3, 0))) << "a hovered widget is offered every move";
    EXPECT_EQ(spies.counts(), "00010");

    EXPECT_TRUE(move(kEmpty)) << "leaving counts as taken";
    EXPECT_EQ(router->getHoverWidget(), nullptr);
    expectNear(w->getColor(), w->getInactiveColor(), 1e-6f);
    EXPECT_EQ(canvas.cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(spies.counts(), "00011");
    EXPECT_FALSE(move(kEmpty + QPointF(1, 1)));
    EXPECT_EQ(w->trace(), "enter move move leave");
}

TEST_F(ManipScene, PressDragReleaseTable)
{
    // Release where, whether the release returns a transform, and what follows.
    struct Case {
        const char* name;
        bool releaseOverWidget;
        bool upTransform;
        std::string counts; // transform select deselect entered exited
        Qt::CursorShape cursorAfter;
        bool hoveredAfter;
    };
    const ADevMatrix step = ADevMatrix::Translation(vec3(0.1f, 0, 0));
    const Case cases[] = {
        {"over the widget, identity", true, false, "21110", Qt::ClosedHandCursor, false},
        {"over the widget, transform", true, true, "31110", Qt::OpenHandCursor, false},
        {"over empty space, identity", false, false, "21111", Qt::CrossCursor, false},
        {"over empty space, transform", false, true, "31111", Qt::CrossCursor, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        canvas.setCursor(Qt::CrossCursor);
        std::unique_ptr<ProbeWidget> w = probe(vec3(0, 0, 0));
        Spies spies(w.get());
        w->moveMatrix = step;
        w->upMatrix = c.upTransform ? step : ADevMatrix::Identity();
        const QPointF on = pixel(vec3(0, 0, 0));

        ASSERT_TRUE(press(on));
        EXPECT_EQ(router->getActiveWidget(), w.get());
        EXPECT_EQ(canvas.cursor().shape(), Qt::ClosedHandCursor);
        // Two moves with the widget far from the cursor: the pressed node is still passed.
        EXPECT_TRUE(move(kEmpty, Qt::LeftButton));
        EXPECT_TRUE(move(kEmpty + QPointF(2, 0), Qt::LeftButton));
        EXPECT_EQ(w->nodes.back(), w->node());
        expectNear(w->getPosition(), vec3(0.2f, 0, 0), 1e-5f);
        expectNear(w->node()->getPosition(), vec3(0.2f, 0, 0), 1e-5f);

        sync();
        EXPECT_TRUE(release(c.releaseOverWidget ? pixel(w->getPosition()) : kEmpty));
        EXPECT_EQ(router->getActiveWidget(), nullptr);
        EXPECT_EQ(spies.counts(), c.counts);
        EXPECT_EQ(canvas.cursor().shape(), c.cursorAfter);
        EXPECT_EQ(router->getHoverWidget() != nullptr, c.hoveredAfter);
        EXPECT_EQ(w->nodes.back(), w->node()) << "the release carries the pressed node";
        expectNear(w->getPosition(), vec3(c.upTransform ? 0.3f : 0.2f, 0, 0), 1e-5f);
        // After a release over the widget the next move enters it again.
        if (c.releaseOverWidget) {
            move(pixel(w->getPosition()));
            EXPECT_EQ(router->getHoverWidget(), w.get());
            EXPECT_EQ(spies.n[3], 2);
        }
    }
}

TEST_F(ManipScene, RefusedAndNonInteractivePresses)
{
    std::unique_ptr<ProbeWidget> w = probe(vec3(0, 0, 0));
    Spies spies(w.get());
    const QPointF on = pixel(vec3(0, 0, 0));

    w->setInteractive(false);
    sync();
    EXPECT_FALSE(press(on));
    EXPECT_EQ(router->getHoverWidget(), nullptr);
    EXPECT_EQ(router->getActiveWidget(), nullptr);
    EXPECT_TRUE(w->calls.empty());

    w->setInteractive(true);
    w->take = false;
    sync();
    EXPECT_FALSE(press(on));
    EXPECT_EQ(router->getHoverWidget(), w.get()) << "a refusing widget becomes the hovered one";
    EXPECT_EQ(router->getActiveWidget(), nullptr);
    expectNear(w->getColor(), w->getHighlightColor(), 1e-6f);
    EXPECT_EQ(spies.counts(), "00010");
    EXPECT_FALSE(release(on));
    EXPECT_EQ(w->trace(), "enter down");
}

TEST_F(ManipScene, DragFadesEveryOtherWidgetAndTheReleaseRestoresThem)
{
    UW::IWidget3DGroup* group = new UW::IWidget3DGroup(router.get(), Zenthor::Graphics::GlowWidgets);
    std::unique_ptr<UW::IWidget3DGroup> owner(group);
    AutoPtr<Zenthor::Graphics::ZvmSphereNode> decoration = sphere(0.1f);
    decoration->setPosition(vec3(0, 3, 0));
    group->addGraphicsNode(decoration.get());
    group->setInactiveColor(vec4(0.5f, 0.5f, 0.5f, 0.8f));
    group->resetColor();
    std::vector<ProbeWidget*> handles;
    for (float x : {-1.5f, 1.5f}) {
        ProbeWidget* h = new ProbeWidget(router.get(), Zenthor::Graphics::GlowWidgets);
        h->init();
        h->setPosition(vec3(x, 0, 0));
        group->addWidget(h);
        handles.push_back(h);
    }
    std::unique_ptr<ProbeWidget> other = probe(vec3(0, -2, 0));
    sync();

    ASSERT_TRUE(press(pixel(vec3(-1.5f, 0, 0))));
    EXPECT_NEAR(handles[0]->node()->getColor().w, 1.0f, 1e-6f) << "the pressed handle keeps its alpha";
    EXPECT_NEAR(handles[1]->node()->getColor().w, 0.6f, 1e-6f);
    EXPECT_NEAR(other->node()->getColor().w, 0.6f, 1e-6f);
    EXPECT_NEAR(decoration->getColor().w, 0.8f * 0.6f, 1e-6f);
    release(pixel(vec3(-1.5f, 0, 0)));
    for (ProbeWidget* h : {handles[0], handles[1], other.get()})
        expectNear(h->node()->getColor(), h->getInactiveColor(), 1e-6f);
    expectNear(decoration->getColor(), vec4(0.5f, 0.5f, 0.5f, 0.8f), 1e-6f);
}

TEST_F(ManipScene, ManipulatorLayerWinsOverTheMarkerLayer)
{
    // The manipulator behind the marker, then in front of it.
    for (float z : {-2.0f, 2.0f}) {
        SCOPED_TRACE(z);
        std::unique_ptr<ProbeWidget> marker = probe(vec3(0, 0, 0), Zenthor::Graphics::Widgets);
        std::unique_ptr<ProbeWidget> manipulator = probe(vec3(0, 0, z), Zenthor::Graphics::GlowWidgets, 0.3f);
        QMouseEvent q = event(QEvent::MouseMove, pixel(vec3(0, 0, 0)), Qt::NoButton, Qt::NoButton);
        UW::Widget3DMouseEvent e(&q);
        EXPECT_EQ(router->widgetUnderMouse(&e), manipulator.get());
        // Beside the manipulator only the marker is hit.
        QMouseEvent side = event(QEvent::MouseMove, pixel(vec3(0.45f, 0, 0)), Qt::NoButton, Qt::NoButton);
        UW::Widget3DMouseEvent beside(&side);
        EXPECT_EQ(router->widgetUnderMouse(&beside), marker.get());
    }
}

TEST_F(ManipScene, RemovingTheHoveredOrTheDraggedWidget)
{
    canvas.setCursor(Qt::CrossCursor);
    {
        std::unique_ptr<ProbeWidget> w = probe(vec3(0, 0, 0));
        Spies spies(w.get());
        move(pixel(vec3(0, 0, 0)));
        ASSERT_EQ(router->getHoverWidget(), w.get());
        router->removeWidget3D(w.get());
        EXPECT_EQ(router->getHoverWidget(), nullptr);
        EXPECT_EQ(spies.counts(), "00010") << "no exit signal";
        EXPECT_EQ(canvas.cursor().shape(), Qt::OpenHandCursor) << "the cursor stays";
        router->removeWidget3D(w.get());
        router->removeWidget3D(nullptr);
    }
    canvas.setCursor(Qt::CrossCursor);
    std::unique_ptr<ProbeWidget> w = probe(vec3(0, 0, 0));
    Spies spies(w.get());
    ASSERT_TRUE(press(pixel(vec3(0, 0, 0))));
    EXPECT_EQ(canvas.cursor().shape(), Qt::ClosedHandCursor);
    w.reset(); // deleted mid-drag
    EXPECT_EQ(spies.counts(), "01111");
    EXPECT_EQ(router->getActiveWidget(), nullptr);
    EXPECT_EQ(router->getHoverWidget(), nullptr);
    EXPECT_EQ(canvas.cursor().shape(), Qt::CrossCursor);
    EXPECT_FALSE(move(pixel(vec3(0, 0, 0)), Qt::LeftButton));
    EXPECT_FALSE(release(pixel(vec3(0, 0, 0))));
}

TEST_F(ManipScene, SilencedWidgetIsDraggedWithoutSignals)
{
    std::unique_ptr<ProbeWidget> w = probe(vec3(0, 0, 0));
    Spies spies(w.get());
    w->setSilenced(true);
    w->moveMatrix = ADevMatrix::Translation(vec3(0, 0.5f, 0));
    const QPointF on = pixel(vec3(0, 0, 0));
    ASSERT_TRUE(press(on));
    move(on + QPointF(0, -5), Qt::LeftButton);
    release(on + QPointF(0, -5));
    expectNear(w->getPosition(), vec3(0, 0.5f, 0), 1e-5f);
    EXPECT_EQ(spies.counts(), "00000");
}

TEST_F(ManipScene, ScreenPlaneDragPutsTheOriginUnderTheCursor)
{
    std::unique_ptr<ProbeWidget> w = probe(vec3(0, 0, 1));
    w->followCursor = true;
    const QPointF on = pixel(vec3(0, 0, 1));
    ASSERT_TRUE(press(on));
    // The point (1, 1, 1) lies in the plane through the widget facing the camera.
    move(pixel(vec3(1, 1, 1)), Qt::LeftButton);
    expectNear(w->getPosition(), vec3(1, 1, 1), 0.02f); // rays go through whole pixels (0.019 here)
    move(pixel(vec3(-0.5f, 0.25f, 1)), Qt::LeftButton);
    expectNear(w->getPosition(), vec3(-0.5f, 0.25f, 1), 0.02f);
    release(pixel(vec3(-0.5f, 0.25f, 1)));

    // Without a router the base drag does nothing.
    ProbeWidget loose(nullptr, Zenthor::Graphics::GlowWidgets);
    QMouseEvent q = event(QEvent::MouseMove, on, Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(UW::IWidget3D::isIdentity(loose.IWidget3D::mouseMove(UW::Widget3DMouseEvent(&q))));
}

TEST_F(ManipScene, DoubleClickAppliesTheTransformAndKeepsTheState)
{
    std::unique_ptr<ProbeWidget> w = probe(vec3(0, 0, 0));
    Spies spies(w.get());
    w->moveMatrix = ADevMatrix::Translation(vec3(0, 0, 1));
    EXPECT_TRUE(doubleClick(pixel(vec3(0, 0, 0))));
    expectNear(w->getPosition(), vec3(0, 0, 1), 1e-6f);
    EXPECT_EQ(spies.counts(), "10000");
    EXPECT_EQ(router->getHoverWidget(), nullptr);
    EXPECT_FALSE(doubleClick(kEmpty));
}

TEST_F(ManipScene, RegistrationKeepsOnlyTopLevelWidgets)
{
    std::unique_ptr<ProbeWidget> a = probe(vec3(-1, 0, 0));
    ProbeWidget* b = new ProbeWidget(router.get(), Zenthor::Graphics::GlowWidgets);
    ASSERT_EQ(router->getWidgets().size(), 2u);
    UW::IWidget3DGroup group(nullptr, Zenthor::Graphics::GlowWidgets);
    group.addWidget(b);
    router->addWidget3D(&group);
    EXPECT_EQ(router->getWidgets(), (std::vector<UW::IWidget3D*>{a.get(), &group})) << "the child left the list";
    router->addWidget3D(b);
    router->addWidget3D(&group);
    router->addWidget3D(nullptr);
    EXPECT_EQ(router->getWidgets().size(), 2u);
    router->removeWidget3D(&group);
}

TEST_F(ManipScene, DestroyingTheRouterForgetsItInEveryWidget)
{
    std::unique_ptr<ProbeWidget> w = probe(vec3(0, 0, 0));
    Spies spies(w.get());
    ASSERT_TRUE(press(pixel(vec3(0, 0, 0))));
    router.reset();
    EXPECT_EQ(w->getWidgetEventHandler(), nullptr);
    EXPECT_EQ(spies.counts(), "01010") << "no signal on the way out";
    // The widget no longer reaches a router on its own destruction.
    w.reset();
}
