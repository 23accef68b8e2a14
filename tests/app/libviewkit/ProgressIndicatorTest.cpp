#include "app/libviewkit/progressindicator.h"
#include "tests/app/libviewkit/WaitPoints.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QtMath>

#include <gtest/gtest.h>

using namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit;

namespace {

struct Indicator
{
    ProgressIndicator item;
    Indicator()
    {
        item.resize(240, 240);
        item.show();
        item.SetTimings(20, 1, 20);
    }
    double Mid() const { return (item.OuterRect().width() + item.InnerRect().width()) / 4; }
    QPoint At(double degrees) const
    {
        const QPointF c = item.OuterRect().center();
        const double r = qDegreesToRadians(degrees);
        return (c + QPointF(Mid() * std::cos(r), -Mid() * std::sin(r))).toPoint();
    }
    QImage Picture() { return item.grab().toImage(); }
};

bool Blue(const QColor& c)
{
    return c.blue() > c.red() + 40;
}

bool Grey(const QColor& c)
{
    return std::abs(c.red() - c.blue()) < 12 && std::abs(c.red() - c.green()) < 12;
}

void Click(QWidget* w, QEvent::Type type, QPoint at)
{
    QMouseEvent event(type, at, Qt::LeftButton, type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

} // namespace

TEST(ProgressIndicator, FillRunsClockwiseFromThreeOClock)
{
    struct Case
    {
        int progress;
        QList<double> filled;
        QList<double> grey;
    };
    const Case cases[] = {
        {0, {}, {-45, -135, 135, 45}},
        {25, {-10, -45, -80}, {-100, -135, 135, 80}},
        {50, {-45, -90, -135, -170}, {170, 100, 80, 10}},
        {100, {-45, -135, 135, 45}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress);
        Indicator i;
        i.item.SetCurrentProgress(c.progress);
        const QImage image = i.Picture();
        for (double a : c.filled)
            EXPECT_TRUE(Blue(image.pixelColor(i.At(a)))) << a;
        for (double a : c.grey)
            EXPECT_TRUE(Grey(image.pixelColor(i.At(a)))) << a;
    }
}

TEST(ProgressIndicator, CentreShowsPercentageOrButton)
{
    Indicator i;
    const QPoint centre = i.item.InnerRect().center().toPoint();
    const int rb = int(0.6 * i.item.InnerRect().width() / 2);
    const QPoint insideTriangle = centre + QPoint(rb / 3, 0);
    i.item.SetCurrentProgress(100);
    EXPECT_EQ(i.Picture().pixelColor(insideTriangle), QColor(135, 135, 135));
    i.item.SetShowButtonWhenComplete(false);
    EXPECT_NE(i.Picture().pixelColor(insideTriangle), QColor(135, 135, 135));

    // Below 100 without text the centre stays the inner back colour.
    i.item.SetCurrentProgress(40);
    i.item.SetShowText(false);
    const QImage image = i.Picture();
    for (int dx = -20; dx <= 20; dx += 5)
        EXPECT_EQ(image.pixelColor(centre + QPoint(dx, 0)), QColor(240, 240, 240));
    i.item.SetShowText(true);
    int shadowed = 0;
    const QImage text = i.Picture();
    for (int dx = -30; dx <= 30; ++dx)
        shadowed += text.pixelColor(centre + QPoint(dx, 0)) != QColor(240, 240, 240);
    EXPECT_GT(shadowed, 0);
}

TEST(ProgressIndicator, RunningSegmentAboveTwentyPercent)
{
    for (int progress : {20, 21}) {
        SCOPED_TRACE(progress);
        Indicator i;
        i.item.SetCurrentProgress(progress);
        const QColor plain = i.Picture().pixelColor(i.At(-9));
        i.item.SetLoopingProgress(5);
        const QColor running = i.Picture().pixelColor(i.At(-9));
        EXPECT_EQ(plain != running, progress == 21);
    }
    // Looping at 30: the band from 72 to 108 degrees clockwise of the start.
    Indicator i;
    i.item.SetCurrentProgress(60);
    const QImage before = i.Picture();
    i.item.SetLoopingProgress(30);
    const QImage after = i.Picture();
    EXPECT_NE(before.pixelColor(i.At(-90)), after.pixelColor(i.At(-90)));
    EXPECT_EQ(before.pixelColor(i.At(-60)), after.pixelColor(i.At(-60)));
    EXPECT_EQ(before.pixelColor(i.At(-120)), after.pixelColor(i.At(-120)));
}

TEST(ProgressIndicator, DisagreeingColourTablesDrawNoRing)
{
    Indicator reference;
    const QColor background = reference.Picture().pixelColor(reference.At(-45));
    for (int variant = 0; variant < 3; ++variant) {
        Indicator i;
        i.item.SetCurrentProgress(100);
        if (variant == 0)
            i.item.SetRingColorStops({0.5});
        else if (variant == 1)
            i.item.SetRingBackColors({Qt::red});
        else
            i.item.SetRingColors({});
        const QColor c = i.Picture().pixelColor(i.At(-45));
        EXPECT_FALSE(Blue(c)) << variant;
        EXPECT_TRUE(Grey(c)) << variant;
        EXPECT_NE(c, background) << variant;
    }
}

TEST(ProgressIndicator, AnimatesCompletesAndForwardsTheButton)
{
    Indicator i;
    QSignalSpy completed(&i.item, &ProgressIndicator::Completed);
    QSignalSpy forward(&i.item, &ProgressIndicator::ProgressCompleteForward);
    i.item.OnProgress(60);
    ASSERT_TRUE(QTest::qWaitFor([&] { return i.item.CurrentProgress() == 60; }, 1000));
    // A lower value stops the running segment and keeps the fill.
    i.item.OnProgress(40);
    EXPECT_EQ(i.item.CurrentProgress(), 60);
    const int looping = i.item.LoopingProgress();
    // A running segment (1 ms a percent) would have moved on by ten.
    ASSERT_TRUE(viewkit_test::AnimationsAdvance(10));
    EXPECT_EQ(i.item.LoopingProgress(), looping);

    i.item.OnProgress(100);
    ASSERT_TRUE(completed.wait(2000));
    EXPECT_EQ(i.item.CurrentProgress(), 100);
    EXPECT_EQ(completed.count(), 1);

    const QPoint centre = i.item.InnerRect().center().toPoint();
    const QPoint outside(2, 2);
    Click(&i.item, QEvent::MouseButtonPress, centre);
    EXPECT_TRUE(i.item.ButtonPressed());
    Click(&i.item, QEvent::MouseButtonRelease, outside);
    EXPECT_EQ(forward.count(), 0);
    EXPECT_TRUE(i.item.ButtonPressed());
    Click(&i.item, QEvent::MouseButtonRelease, centre);
    EXPECT_EQ(forward.count(), 1);
    EXPECT_FALSE(i.item.ButtonPressed());

    i.item.OnProgress(0);
    EXPECT_EQ(i.item.CurrentProgress(), 0);
    EXPECT_EQ(i.item.LoopingProgress(), 0);
    // No button below 100: presses do nothing.
    Click(&i.item, QEvent::MouseButtonPress, centre);
    EXPECT_FALSE(i.item.ButtonPressed());
}
