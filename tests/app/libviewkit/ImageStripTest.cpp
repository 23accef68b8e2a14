#include "app/libviewkit/imagestrip.h"
#include "app/libviewkit/imagestrip_p.h"
#include "app/libviewkit/imagewidget.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPauseAnimation>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit;

namespace {

QImage Photo(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    return image;
}

struct Strip : ::testing::Test
{
    void Fill(const QList<QSize>& sizes)
    {
        int i = 0;
        for (const QSize& size : sizes)
            ASSERT_TRUE(strip.AddImage(Photo(size.width(), size.height()), QString::number(i++)));
        strip.resize(600, 240);
        strip.OnResize();
    }
    void ThreePhotos() { Fill({{640, 480}, {640, 480}, {640, 480}}); }
    void Send(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent event(type, QPointF(pos), button, held, {});
        QCoreApplication::sendEvent(&strip, &event);
    }
    ImageStripPrivate* d() { return strip.Private(); }
    ImageStrip strip;
};

} // namespace

TEST_F(Strip, LaysPhotosOutAtTheStripHeight)
{
    const struct { QList<QSize> photos; QList<int> widths; QList<int> xs; int holder; int offset; } cases[] = {
        {{{640, 480}, {640, 480}, {640, 480}}, {320, 320, 320}, {0, 340, 680}, 1000, 0},
        {{{1600, 400}}, {960}, {0}, 960, 0},
        {{{640, 480}}, {320}, {0}, 320, 140},
        {{}, {}, {}, 1, 299},
        {{{640, 480}, {0, 0}}, {320, 0}, {0, 340}, 340, 130},
    };
    for (const auto& c : cases) {
        strip.ClearAllImages();
        Fill(c.photos);
        ASSERT_EQ(d()->images.size(), c.widths.size());
        for (int i = 0; i < c.widths.size(); ++i) {
            EXPECT_EQ(d()->images[i]->width(), c.widths[i]) << i;
            EXPECT_EQ(d()->images[i]->height(), c.widths[i] ? 240 : 0) << i;
            EXPECT_EQ(d()->images[i]->x(), c.xs[i]) << i;
        }
        EXPECT_EQ(d()->holder->width(), c.holder);
        EXPECT_EQ(strip.ImageXOffset(), c.offset);
        EXPECT_EQ(d()->holder->x(), c.offset);
    }
}

TEST_F(Strip, RefusesADuplicateIdentifier)
{
    EXPECT_TRUE(strip.AddImage(Photo(40, 30), "a"));
    EXPECT_FALSE(strip.AddImage(Photo(80, 60), "a"));
    EXPECT_EQ(d()->images.size(), 1);
    EXPECT_EQ(d()->images[0]->ImageSize(), QSize(40, 30));
}

TEST_F(Strip, DragIsClampedAtBothEnds)
{
    ThreePhotos();
    Send(QEvent::MouseButtonPress, {300, 100}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(d()->dragging);
    Send(QEvent::MouseMove, {100, 100}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(strip.ImageXOffset(), -200);
    Send(QEvent::MouseMove, {-500, 100}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(strip.ImageXOffset(), -400);
    Send(QEvent::MouseMove, {900, 100}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(strip.ImageXOffset(), 0);
    EXPECT_EQ(d()->holder->x(), 0);
    Send(QEvent::MouseButtonRelease, {900, 100}, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(d()->dragging);
}

TEST_F(Strip, NarrowStripContentIsNotDragged)
{
    Fill({{640, 480}});
    Send(QEvent::MouseButtonPress, {300, 100}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_FALSE(d()->dragging);
    Send(QEvent::MouseMove, {100, 100}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(strip.ImageXOffset(), 140);
    Send(QEvent::MouseButtonRelease, {100, 100}, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(d()->glideTimer->isActive());
}

TEST(StripSamples, KeepTheLastTwoDistinctMovements)
{
    ImageStripPrivate d;
    const QDateTime t0 = QDateTime::currentDateTime();
    d.AddTimedPos({10, 0}, t0);
    d.AddTimedPos({10, 0}, t0) ; // fewer than two: appended even when equal
    ASSERT_EQ(d.samples.size(), 2);
    d.AddTimedPos({20, 0}, t0.addMSecs(5));
    EXPECT_EQ(d.samples.last().pos, QPoint(20, 0));
    d.AddTimedPos({20, 0}, t0.addMSecs(50)); // same position: dropped
    d.AddTimedPos({90, 0}, t0.addMSecs(5));  // same time: dropped
    ASSERT_EQ(d.samples.size(), 2);
    EXPECT_EQ(d.samples.first().pos, QPoint(10, 0));
    EXPECT_EQ(d.samples.last().time, t0.addMSecs(5));
}

TEST_F(Strip, GlideKeepsTheLastSpeedUntilAnEnd)
{
    ThreePhotos();
    strip.SetImageXOffset(-200);
    const QDateTime t0 = QDateTime::currentDateTime();
    d()->AddTimedPos({300, 0}, t0);
    d()->AddTimedPos({370, 0}, t0.addMSecs(35));
    d()->glideTimer->start();
    // 70 px in 35 ms: a tick of 10 and 7 px per step towards the start.
    QMetaObject::invokeMethod(&strip, "OnImageSlidingTimerTimeOut");
    EXPECT_EQ(strip.ImageXOffset(), -193);
    EXPECT_TRUE(d()->glideTimer->isActive());
    for (int i = 0; i < 40; ++i)
        QMetaObject::invokeMethod(&strip, "OnImageSlidingTimerTimeOut");
    EXPECT_EQ(strip.ImageXOffset(), 0);
    EXPECT_FALSE(d()->glideTimer->isActive());

    d()->samples.clear();
    d()->AddTimedPos({370, 0}, t0);
    d()->AddTimedPos({300, 0}, t0.addMSecs(35));
    d()->glideTimer->start();
    for (int i = 0; i < 80; ++i)
        QMetaObject::invokeMethod(&strip, "OnImageSlidingTimerTimeOut");
    EXPECT_EQ(strip.ImageXOffset(), -400);
    EXPECT_FALSE(d()->glideTimer->isActive());
}

TEST_F(Strip, ReleaseWithoutMovementStopsTheGlideAtOnce)
{
    ThreePhotos();
    Send(QEvent::MouseButtonPress, {300, 100}, Qt::LeftButton, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, {300, 100}, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(d()->glideTimer->isActive());
    QMetaObject::invokeMethod(&strip, "OnImageSlidingTimerTimeOut");
    EXPECT_FALSE(d()->glideTimer->isActive());
    EXPECT_EQ(strip.ImageXOffset(), 0);
}

TEST(StripSlide, DurationGrowsWithDistanceWithinBounds)
{
    const struct { int distance; int ms; } cases[] = {{0, 300}, {1, 300}, {100, 390}, {400, 660}, {1000, 1200}, {5000, 1200}};
    for (const auto& c : cases)
        EXPECT_EQ(ImageStripPrivate::GetSlideDuration(c.distance), c.ms) << c.distance;
}

TEST_F(Strip, ProgressSlidesToTheProcessedPhoto)
{
    ThreePhotos();
    strip.SetImageProgress("2", 10);
    EXPECT_EQ(d()->processedImage, d()->images[2]);
    EXPECT_EQ(d()->lastProgress, 10);
    ASSERT_EQ(d()->slideAnimation->state(), QAbstractAnimation::Running);
    EXPECT_EQ(d()->slideAnimation->endValue().toInt(), -400);
    EXPECT_EQ(d()->slideAnimation->duration(), 660);
    d()->slideAnimation->setCurrentTime(d()->slideAnimation->duration());
    EXPECT_EQ(strip.ImageXOffset(), -400);

    // The middle photo centred: (599 - 2 * -400) / 2 - 400 - (680 + 319) / 2 = -200.
    strip.SetImageProgress("1", 20);
    EXPECT_EQ(d()->slideAnimation->endValue().toInt(), -200);
    d()->slideAnimation->setCurrentTime(d()->slideAnimation->duration());

    strip.SetImageProgress("1", 30);
    EXPECT_EQ(d()->lastProgress, 30);
    EXPECT_EQ(d()->slideAnimation->state(), QAbstractAnimation::Stopped) << "the same photo does not slide";

    strip.SetImageProgress("nobody", 40);
    EXPECT_EQ(d()->processedImage, nullptr);
    EXPECT_EQ(d()->lastProgress, 30);
    EXPECT_EQ(strip.ImageXOffset(), -200);
}

TEST_F(Strip, NoSlideWhileDragging)
{
    ThreePhotos();
    Send(QEvent::MouseButtonPress, {300, 100}, Qt::LeftButton, Qt::LeftButton);
    strip.SetImageProgress("2", 10);
    EXPECT_EQ(d()->slideAnimation->state(), QAbstractAnimation::Stopped);
}

TEST_F(Strip, ShowUpRevealsPhotosOneByOne)
{
    ThreePhotos();
    const struct { bool slide; QList<int> scrollEnds; } cases[] = {{false, {}}, {true, {-60, -400}}};
    for (const auto& c : cases) {
        strip.SetImageXOffset(0);
        strip.ShowImages(true, c.slide);
        QSequentialAnimationGroup* group = d()->showUpAnimation;
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->state(), QAbstractAnimation::Running);
        for (ImageWidget* widget : d()->images)
            EXPECT_DOUBLE_EQ(widget->Opacity(), 0.0);
        QList<int> fades, scrolls;
        int pauses = 0;
        for (int i = 0; i < group->animationCount(); ++i) {
            QAbstractAnimation* step = group->animationAt(i);
            if (qobject_cast<QPauseAnimation*>(step)) {
                ++pauses;
                EXPECT_EQ(step->duration(), 400);
            } else if (auto* property = qobject_cast<QPropertyAnimation*>(step)) {
                if (property->propertyName() == "Opacity") {
                    fades << d()->images.indexOf(static_cast<ImageWidget*>(property->targetObject()));
                    EXPECT_EQ(property->duration(), 400);
                } else {
                    EXPECT_EQ(property->propertyName(), QByteArray("ImageXOffset"));
                    scrolls << property->endValue().toInt();
                }
            }
        }
        EXPECT_EQ(pauses, 1) << c.slide;
        EXPECT_EQ(fades, (QList<int>{0, 1, 2})) << c.slide;
        EXPECT_EQ(scrolls, c.scrollEnds) << c.slide;

        // A press stops the reveal and makes every photo opaque.
        Send(QEvent::MouseButtonPress, {300, 100}, Qt::LeftButton, Qt::LeftButton);
        Send(QEvent::MouseButtonRelease, {300, 100}, Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(group->state(), QAbstractAnimation::Stopped);
        for (ImageWidget* widget : d()->images)
            EXPECT_DOUBLE_EQ(widget->Opacity(), 1.0);
    }
}

TEST_F(Strip, FastScrollAndClearing)
{
    ThreePhotos();
    strip.FastScrollStrip(false);
    EXPECT_EQ(strip.ImageXOffset(), -400);
    strip.FastScrollStrip(true);
    EXPECT_EQ(strip.ImageXOffset(), 0);
    strip.SetImageProgress("0", 5);
    strip.ClearAllImages();
    EXPECT_TRUE(d()->images.isEmpty());
    EXPECT_EQ(d()->processedImage, nullptr);
    EXPECT_EQ(d()->holder->width(), 1000) << "holder size stays until the next layout";
    strip.SetImageProgress("0", 6);
    EXPECT_EQ(d()->processedImage, nullptr);
}
