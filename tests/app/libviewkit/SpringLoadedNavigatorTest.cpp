// Spring-loaded navigation: which events the filter swallows, lets through or rewrites, and the
// synthetic events it posts to the canvas's render surface.
#include "CanvasStatesFixture.h"

#include "app/libviewkit/springloadednavigator.h"

#include <QCoreApplication>
#include <QCursor>

using namespace StatesTest;

namespace {

// Takes the filter's posted events off the render surface before the canvas sees them.
class PostedEvents : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (auto* m = dynamic_cast<VK::SpringLoadedNavMouseEvent*>(e)) {
            const char* type = e->type() == QEvent::MouseButtonPress     ? "press"
                               : e->type() == QEvent::MouseButtonRelease ? "release"
                                                                         : "move";
            events << QStringLiteral("%1(b%2,m%3)").arg(QLatin1String(type)).arg(int(m->button())).arg(int(m->modifiers()));
            positions << m->pos();
            return true;
        }
        if (auto* w = dynamic_cast<VK::SpringLoadedNavWheelEvent*>(e)) {
            events << QStringLiteral("wheel(%1,%2,%3)").arg(w->position().x()).arg(w->position().y()).arg(w->angleDelta().y());
            entering << w->IsSignalEnterNavMode();
            return true;
        }
        return false;
    }
    QStringList events;
    QList<QPoint> positions;
    QList<bool> entering;
};

struct SpringLoaded : CanvasStates {
    std::unique_ptr<VK::SpringLoadedNavEventFilter> filter;
    PostedEvents posted;
    QWidget target;

    void SetUp() override
    {
        CanvasStates::SetUp();
        filter.reset(new VK::SpringLoadedNavEventFilter(*view));
        view->viewport()->installEventFilter(&posted);
    }
    void TearDown() override
    {
        filter.reset();
        CanvasStates::TearDown();
    }
    // What the filter posted since the last call.
    QString delivered()
    {
        QCoreApplication::sendPostedEvents(view->viewport());
        const QString out = posted.events.join(QLatin1Char(' '));
        posted.events.clear();
        return out;
    }
    bool send(QEvent&& e) { return filter->eventFilter(&target, &e); }
};

const int kAlt = int(Qt::AltModifier);
const int kControl = int(Qt::ControlModifier);

} // namespace

TEST_F(SpringLoaded, InactiveEverythingPasses)
{
    EXPECT_FALSE(filter->IsSpringLoadedComboEnabled());
    EXPECT_FALSE(send(press(QPoint(5, 5), Qt::LeftButton)));
    EXPECT_FALSE(send(drag(QPoint(6, 6), Qt::LeftButton)));
    EXPECT_FALSE(send(release(QPoint(6, 6), Qt::LeftButton)));
    EXPECT_FALSE(send(wheel(QPoint(6, 6), 120)));
    EXPECT_FALSE(send(key(QEvent::KeyPress, Qt::Key_Escape)));
    EXPECT_FALSE(send(key(QEvent::KeyRelease, Qt::Key_A)));
    filter->PostSpringLoadedNavEvent(QEvent::MouseButtonPress);
    EXPECT_EQ(delivered(), QString());
}

TEST_F(SpringLoaded, ZoomTurnsToolDragsIntoWheelStepsAtThePress)
{
    filter->SpringLoadedZoom();
    EXPECT_TRUE(filter->IsSpringLoadedComboEnabled());
    EXPECT_EQ(delivered(), QString()) << "engaging zoom posts nothing";

    EXPECT_TRUE(send(press(QPoint(50, 100), Qt::LeftButton)));
    EXPECT_EQ(delivered(), QStringLiteral("wheel(50,100,0)"));
    // Ten pixels up in three steps: deltas adding up to 10, all centred at the press.
    EXPECT_TRUE(send(drag(QPoint(52, 96), Qt::LeftButton)));
    EXPECT_TRUE(send(drag(QPoint(47, 93), Qt::LeftButton)));
    EXPECT_TRUE(send(drag(QPoint(60, 90), Qt::LeftButton)));
    EXPECT_EQ(delivered(), QStringLiteral("wheel(50,100,4) wheel(50,100,3) wheel(50,100,3)"));
    // Down again zooms out.
    EXPECT_TRUE(send(drag(QPoint(60, 95), Qt::LeftButton)));
    EXPECT_EQ(delivered(), QStringLiteral("wheel(50,100,-5)"));

    // The release, the user's own wheel are swallowed; other buttons and free moves pass.
    EXPECT_TRUE(send(release(QPoint(60, 95), Qt::LeftButton)));
    EXPECT_TRUE(send(wheel(QPoint(60, 95), 120)));
    EXPECT_FALSE(send(press(QPoint(60, 95), Qt::RightButton)));
    EXPECT_FALSE(send(drag(QPoint(70, 95), Qt::NoButton)));
    EXPECT_EQ(delivered(), QString());
    EXPECT_TRUE(filter->IsSpringLoadedComboEnabled());
}

TEST_F(SpringLoaded, TheFirstWheelWithoutAPressSignalsEnteringNavigation)
{
    filter->SpringLoadedZoom();
    filter->PostSpringLoadedNavEvent(QEvent::Wheel);
    EXPECT_EQ(delivered(), QStringLiteral("wheel(0,0,100)"));
    ASSERT_EQ(posted.entering.size(), 1);
    EXPECT_TRUE(posted.entering.first());

    send(press(QPoint(10, 10), Qt::LeftButton));
    delivered();
    ASSERT_EQ(posted.entering.size(), 2);
    EXPECT_FALSE(posted.entering.last());
}

TEST_F(SpringLoaded, PanTurnsTheToolButtonIntoThePanButton)
{
    const int middle = int(Qt::MiddleButton);
    QCursor::setPos(view->mapToGlobal(QPoint(33, 44)));
    filter->SpringLoadedPan();
    EXPECT_EQ(delivered(), QStringLiteral("press(b%1,m0)").arg(middle));
    ASSERT_FALSE(posted.positions.isEmpty());
    EXPECT_EQ(posted.positions.last(), view->mapFromGlobal(QCursor::pos()));

    EXPECT_TRUE(send(press(QPoint(5, 5), Qt::LeftButton)));
    EXPECT_TRUE(send(drag(QPoint(9, 9), Qt::LeftButton)));
    EXPECT_TRUE(send(release(QPoint(9, 9), Qt::LeftButton)));
    EXPECT_EQ(delivered(), QStringLiteral("press(b%1,m0) move(b%1,m0) release(b%1,m0)").arg(middle));

    // Ending posts the final release, then the filter lets the tool button through again.
    filter->EndSpringLoadedNavEvent();
    EXPECT_FALSE(filter->IsSpringLoadedComboEnabled());
    EXPECT_EQ(delivered(), QStringLiteral("release(b%1,m0)").arg(middle));
    EXPECT_FALSE(send(press(QPoint(5, 5), Qt::LeftButton)));
    EXPECT_EQ(delivered(), QString());
}

TEST_F(SpringLoaded, OrbitStartsCarryTheirModifiers)
{
    struct Case {
        void (VK::SpringLoadedNavEventFilter::*start)();
        int modifiers;
    };
    const Case cases[] = {
        {&VK::SpringLoadedNavEventFilter::SpringLoadedAutoOrbit, 0},
        {&VK::SpringLoadedNavEventFilter::SpringLoadedFreeOrbit, kAlt},
        {&VK::SpringLoadedNavEventFilter::SpringLoadedConstrainedOrbit, kControl},
    };
    const int right = int(Qt::RightButton);
    for (const Case& c : cases) {
        ((*filter).*(c.start))();
        send(drag(QPoint(9, 9), Qt::LeftButton));
        EXPECT_EQ(delivered(), QStringLiteral("press(b%1,m%2) move(b%1,m%2)").arg(right).arg(c.modifiers));
        filter->EndSpringLoadedNavEvent();
        delivered();
    }
}

TEST_F(SpringLoaded, HeldBLooksAndHeldNOrbitsConstrainedUntilTheKeyIsReleased)
{
    struct Case {
        int key;
        int modifiers;
    };
    const Case cases[] = {{Qt::Key_B, kAlt}, {Qt::Key_N, kControl}};
    const int right = int(Qt::RightButton);
    for (const Case& c : cases) {
        EXPECT_TRUE(send(key(QEvent::KeyPress, c.key)));
        EXPECT_TRUE(filter->IsSpringLoadedComboEnabled());
        // The key's auto-repeat is taken and starts nothing again.
        EXPECT_TRUE(send(key(QEvent::KeyPress, c.key, Qt::NoModifier, true)));
        EXPECT_TRUE(send(press(QPoint(5, 5), Qt::LeftButton)));
        EXPECT_TRUE(send(drag(QPoint(15, 5), Qt::LeftButton)));
        EXPECT_EQ(delivered(), QStringLiteral("press(b%1,m%2) press(b%1,m%2) move(b%1,m%2)").arg(right).arg(c.modifiers));
        // An auto-repeated release changes nothing; the real one ends the navigation.
        EXPECT_FALSE(send(key(QEvent::KeyRelease, c.key, Qt::NoModifier, true)));
        EXPECT_TRUE(filter->IsSpringLoadedComboEnabled());
        EXPECT_FALSE(send(key(QEvent::KeyRelease, c.key)));
        EXPECT_FALSE(filter->IsSpringLoadedComboEnabled());
        EXPECT_EQ(delivered(), QStringLiteral("release(b%1,m%2)").arg(right).arg(c.modifiers));
    }
    // With a modifier held the keys are the canvas's.
    EXPECT_FALSE(send(key(QEvent::KeyPress, Qt::Key_B, Qt::ShiftModifier)));
    EXPECT_FALSE(filter->IsSpringLoadedComboEnabled());
}

TEST_F(SpringLoaded, EscapeOtherKeysAndTab)
{
    // Escape while engaged ends the navigation and is taken; while not engaged it passes.
    filter->SpringLoadedPan();
    delivered();
    EXPECT_TRUE(send(key(QEvent::KeyPress, Qt::Key_Escape)));
    EXPECT_FALSE(filter->IsSpringLoadedComboEnabled());
    EXPECT_EQ(delivered(), QStringLiteral("release(b%1,m0)").arg(int(Qt::MiddleButton)));
    EXPECT_FALSE(send(key(QEvent::KeyPress, Qt::Key_Escape)));

    // Tab always passes and leaves the navigation engaged.
    filter->SpringLoadedPan();
    delivered();
    EXPECT_FALSE(send(key(QEvent::KeyPress, Qt::Key_Tab)));
    EXPECT_TRUE(filter->IsSpringLoadedComboEnabled());
    // An auto-repeated Escape passes too.
    EXPECT_FALSE(send(key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, true)));
    EXPECT_TRUE(filter->IsSpringLoadedComboEnabled());

    // Another letter disengages silently and reaches the canvas.
    EXPECT_FALSE(send(key(QEvent::KeyPress, Qt::Key_Q)));
    EXPECT_FALSE(filter->IsSpringLoadedComboEnabled());
    EXPECT_EQ(delivered(), QString());
}

TEST_F(SpringLoaded, ItsOwnEventsAlwaysPass)
{
    filter->SpringLoadedPan();
    delivered();
    VK::SpringLoadedNavMouseEvent own(QEvent::MouseButtonPress, QPoint(1, 1), Qt::LeftButton, Qt::LeftButton,
                                      Qt::NoModifier);
    EXPECT_FALSE(filter->eventFilter(&target, &own));
    VK::SpringLoadedNavWheelEvent ownWheel(QPoint(1, 1), 30, Qt::NoButton, Qt::NoModifier);
    EXPECT_FALSE(filter->eventFilter(&target, &ownWheel));
    EXPECT_EQ(ownWheel.angleDelta(), QPoint(0, 30));
    EXPECT_EQ(delivered(), QString());
}

TEST_F(SpringLoaded, TheStatesEngageTheirFilter)
{
    VK::Viewing state(*view);
    VK::SpringLoadedNavEventFilter& own = state.GetSpringLoadedFilter();
    state.OnSpringLoadedZoom();
    EXPECT_TRUE(own.IsSpringLoadedComboEnabled());
    EXPECT_EQ(state.GetNavigationMode(), VK::Viewing::ZoomNavigation);
    state.OnSpringLoadedPan();
    EXPECT_EQ(state.GetNavigationMode(), VK::Viewing::PanNavigation);
    // Leaving the zoom posts its release (zoom has no button), then the pan press.
    EXPECT_EQ(delivered(), QStringLiteral("release(b0,m0) press(b%1,m0)").arg(int(Qt::MiddleButton)));
    // Orbit starts leave the navigation mode alone; ending posts the release.
    state.OnSpringLoadedConstrainedOrbit();
    EXPECT_EQ(state.GetNavigationMode(), VK::Viewing::PanNavigation);
    EXPECT_EQ(delivered(), QStringLiteral("release(b%1,m0) press(b%2,m%3)")
                               .arg(int(Qt::MiddleButton))
                               .arg(int(Qt::RightButton))
                               .arg(kControl));
    state.OnEndSpringLoadedNavEvent();
    EXPECT_FALSE(own.IsSpringLoadedComboEnabled());
    EXPECT_EQ(delivered(), QStringLiteral("release(b%1,m%2)").arg(int(Qt::RightButton)).arg(kControl));
}
