#include "app/libviewkit/stackedwidget.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit;

namespace {

struct Pages : ::testing::Test
{
    Pages()
    {
        stack.resize(600, 400);
        stack.addWidget(first);
        stack.addWidget(second);
        stack.addWidget(third);
        stack.show();
    }
    StackedWidget stack;
    QWidget* first = new QWidget;
    QWidget* second = new QWidget;
    QWidget* third = new QWidget;
};

} // namespace

TEST_F(Pages, SlidesInEachDirection)
{
    const struct { int direction; QPoint oldEnd; QPoint newStart; } cases[] = {
        {0, {600, 0}, {-600, 0}}, {1, {-600, 0}, {600, 0}}, {2, {0, 400}, {0, -400}}, {3, {0, -400}, {0, 400}},
    };
    QSignalSpy done(&stack, &StackedWidget::TransitionCompleted);
    for (const auto& c : cases) {
        QWidget* from = stack.currentWidget();
        const int before = done.count();
        const int target = (stack.currentIndex() + 1) % 3;
        QWidget* to = stack.widget(target);
        const QPoint home = from->pos();
        stack.TransitionTo(target, c.direction, QEasingCurve::Linear, 40, c.direction);
        EXPECT_EQ(to->pos(), c.newStart) << c.direction;
        EXPECT_TRUE(stack.IsTransitioning());
        stack.TransitionTo(0, c.direction, QEasingCurve::Linear, 40, 99); // dropped while sliding
        // The old page heads towards its end position.
        ASSERT_TRUE(QTest::qWaitFor([&] { return from->pos() != home || !stack.IsTransitioning(); }, 2000));
        if (stack.IsTransitioning()) {
            const QPoint moved = from->pos() - home;
            EXPECT_GE(moved.x() * c.oldEnd.x() + moved.y() * c.oldEnd.y(), 0) << c.direction;
        }
        // Under load the slide may already have ended while the position was polled.
        ASSERT_TRUE(done.count() > before || done.wait(2000)) << c.direction;
        EXPECT_EQ(done.last().at(0).toInt(), c.direction);
        EXPECT_EQ(stack.currentIndex(), target);
        EXPECT_EQ(to->pos(), home);
        EXPECT_EQ(from->pos(), home); // back at home, hidden
        EXPECT_FALSE(from->isVisible());
    }
    EXPECT_EQ(done.count(), 4);
}

TEST_F(Pages, ImmediateChangeAndIgnoredRequests)
{
    QSignalSpy done(&stack, &StackedWidget::TransitionCompleted);
    stack.TransitionTo(0, 0, QEasingCurve::Linear, 0, QStringLiteral("same"));
    stack.TransitionTo(7, 0, QEasingCurve::Linear, 0, QStringLiteral("none"));
    stack.TransitionTo(2, 0, QEasingCurve::Linear, 0, QStringLiteral("now"));
    EXPECT_EQ(stack.currentIndex(), 0); // only once the event loop runs
    ASSERT_TRUE(done.wait(2000));
    ASSERT_EQ(done.count(), 1);
    EXPECT_EQ(done.at(0).at(0).toString(), QStringLiteral("now"));
    EXPECT_EQ(stack.currentWidget(), third);
    EXPECT_FALSE(first->isVisible());
}
