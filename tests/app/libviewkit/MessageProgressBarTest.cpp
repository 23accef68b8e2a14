#include "app/libviewkit/messageprogressbar.h"
#include "tests/app/libviewkit/WaitPoints.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimeLine>

#include <gtest/gtest.h>

using namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit;
using namespace Quarvel::Halvestra::UI;

namespace {

void SendToProgressBar(QWidget* w, QEvent::Type type)
{
    QEvent event(type);
    QApplication::sendEvent(w, &event);
}

// A bar whose progress rectangle is exactly width x height: no shadow, no margins, a control
// of the size that the 1.1 growth turns into it.
struct SizedBar
{
    MessageProgressBar bar;
    SizedBar(int controlWidth, int controlHeight)
    {
        bar.SetShowShadow(false);
        bar.SetContentMargins(QMargins());
        auto* control = new QWidget;
        control->resize(controlWidth, controlHeight);
        bar.SetControl(control);
    }
};

// Keeps the pointer away from the bars, which stay clear of the screen's origin.
void ParkCursor()
{
    QCursor::setPos(0, 0);
}

} // namespace

TEST(MessageProgressBar, SlantAndClampedAngles)
{
    SizedBar sized(183, 19);
    ASSERT_EQ(sized.bar.ProgressRect(), QRect(0, 0, 201, 20));
    sized.bar.SetProgressAngle(30);
    EXPECT_EQ(sized.bar.SlantPoint1(), QPoint(-11, 0));
    EXPECT_EQ(sized.bar.SlantPoint2(), QPoint(200 + 11, 19));
    sized.bar.SetProgressAngle(-30);
    EXPECT_EQ(sized.bar.SlantPoint1(), QPoint(-11, 19));
    EXPECT_EQ(sized.bar.SlantPoint2(), QPoint(211, 0));
    for (auto pair : {std::make_pair(60, 45), std::make_pair(-90, -45), std::make_pair(10, 10)}) {
        sized.bar.SetProgressAngle(pair.first);
        EXPECT_EQ(sized.bar.ProgressAngle(), pair.second);
    }
    sized.bar.SetProgressMargin(3);
    EXPECT_EQ(sized.bar.ProgressRect(), QRect(3, 3, 195, 14));
}

TEST(MessageProgressBar, FillsTheCardByProgress)
{
    SizedBar sized(183, 19);
    sized.bar.SetCurrentProgress(50);
    QImage card = sized.bar.Card()->pixmap(Qt::ReturnByValue).toImage();
    EXPECT_EQ(card.pixelColor(99, 10), QColor(138, 196, 255));
    EXPECT_EQ(card.pixelColor(100, 10), QColor(Qt::white));

    // Slanted edge: the bottom leads for a positive angle, the top for a negative one.
    for (int angle : {30, -30}) {
        SCOPED_TRACE(angle);
        sized.bar.SetProgressAngle(angle);
        sized.bar.SetCurrentProgress(50);
        card = sized.bar.Card()->pixmap(Qt::ReturnByValue).toImage();
        const bool topFilled = card.pixelColor(100, 2) != QColor(Qt::white);
        const bool bottomFilled = card.pixelColor(100, 17) != QColor(Qt::white);
        EXPECT_EQ(bottomFilled, angle > 0);
        EXPECT_EQ(topFilled, angle < 0);
        EXPECT_NE(card.pixelColor(50, 10), QColor(Qt::white));
    }
    sized.bar.ResetProgress();
    card = sized.bar.Card()->pixmap(Qt::ReturnByValue).toImage();
    EXPECT_EQ(card.pixelColor(50, 10), QColor(Qt::white));
}

TEST(MessageProgressBar, ProgressUpdates)
{
    ParkCursor();
    MessageProgressBar bar;
    bar.move(300, 300);
    bar.SetProgressAnimationDuration(30);
    bar.SetSimpleText(QStringLiteral("Uploading"), MessageBarEventNormal, false);
    // The current value does nothing, not even show the bar; its message stays pending.
    bar.UpdateProgress(0, QStringLiteral("pending"));
    EXPECT_FALSE(bar.isVisible());
    EXPECT_EQ(bar.PendingMessages().value(0), QStringLiteral("pending"));

    bar.UpdateProgress(60);
    EXPECT_TRUE(bar.isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.CurrentProgress() == 60; }, 1000));
    EXPECT_EQ(bar.TextLabels()[0]->text(), QStringLiteral("pending"));
    EXPECT_TRUE(bar.PendingMessages().isEmpty());

    // Back to 0 at once, not gradually.
    bar.UpdateProgress(0);
    EXPECT_EQ(bar.CurrentProgress(), 0);

    QSignalSpy finished(&bar, &MessageProgressBar::ProgressAnimationFinished);
    bar.UpdateProgress(100, QStringLiteral("Done"));
    ASSERT_TRUE(finished.wait(1000));
    EXPECT_EQ(bar.TextLabels()[0]->text(), QStringLiteral("Done"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.CardOpacity() < 1.0; }, 1000));
    EXPECT_TRUE(bar.isVisible());
}

TEST(MessageProgressBar, MessagesWaitWhileThePointerShowsHoveredTexts)
{
    MessageProgressBar bar;
    bar.move(300, 300);
    bar.SetProgressAnimationDuration(20);
    bar.SetSimpleText(QStringLiteral("normal"), MessageBarEventNormal, false);
    bar.SetSimpleText(QStringLiteral("hovered"), MessageBarEventHovered, false);
    bar.show();
    QCursor::setPos(bar.mapToGlobal(bar.rect().center()));
    ASSERT_TRUE(bar.IsHovered());
    SendToProgressBar(&bar, QEvent::Enter);
    bar.UpdateProgress(40, QStringLiteral("arrived"));
    // The progress animation has ended, where a waiting message would be shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.CurrentProgress() == 40 && viewkit_test::NoAnimationRuns(bar); }, 1000));
    QCoreApplication::processEvents();
    EXPECT_EQ(bar.TextLabels()[0]->text(), QStringLiteral("hovered"));
    SendToProgressBar(&bar, QEvent::Leave);
    EXPECT_EQ(bar.TextLabels()[0]->text(), QStringLiteral("arrived"));
    EXPECT_EQ(bar.PendingMessages().value(0), QStringLiteral("arrived"));
    ParkCursor();
}

TEST(MessageProgressBar, CollapsesWhenLeftAloneAndExpandsUnderThePointer)
{
    ParkCursor();
    MessageProgressBar bar;
    bar.move(300, 300);
    bar.SetFirstCollapseDelay(20);
    bar.SetCollapseAnimationDuration(40);
    bar.SetSimpleText(QStringLiteral("title"), QStringLiteral("message"), MessageBarEventNormal, false);
    const QSize full = bar.size();
    bar.ShowMe(NotificationNoFade, false, 0, 0, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.IsCollapsed(); }, 2000));
    EXPECT_EQ(bar.size(), QSize(100, 20));
    for (QLabel* label : bar.TextLabels())
        EXPECT_FALSE(label->isVisible());
    // Recalculations keep a collapsed bar small.
    bar.RecalculateSize();
    EXPECT_EQ(bar.size(), QSize(100, 20));

    SendToProgressBar(&bar, QEvent::Enter);
    // The recalculation above widened the labels, so the bar expands to its new full size.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar.IsCollapsed() && bar.width() >= full.width(); }, 2000));
    const QTimeLine* sizing = bar.findChild<QTimeLine*>();
    ASSERT_NE(sizing, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sizing->state() == QTimeLine::NotRunning; }, 5000));
    const QSize expanded = bar.size();
    QCoreApplication::processEvents();
    for (QLabel* label : bar.TextLabels())
        EXPECT_TRUE(label->isVisible());

    // Not collapsible: the timer fires and nothing happens.
    bar.SetCollapsible(false);
    bar.OnCollapseTimerTimeOut();
    EXPECT_EQ(sizing->state(), QTimeLine::NotRunning) << "no collapse under way";
    for (QLabel* label : bar.TextLabels())
        EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(bar.size(), expanded);
}

TEST(MessageProgressBar, ClicksStopAtTheBar)
{
    struct Parent : QWidget
    {
        int presses = 0;
        void mousePressEvent(QMouseEvent*) override { ++presses; }
    } parent;
    auto* bar = new MessageProgressBar(&parent);
    bar->SetSimpleText(QStringLiteral("click"), MessageBarEventNormal, false);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(parent.presses, 0);
}
