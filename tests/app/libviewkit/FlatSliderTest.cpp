#include "app/libviewkit/flatslider.h"

#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit;

TEST(FlatSlider, TreeAndIcons)
{
    FlatSlider bare;
    EXPECT_EQ(bare.size(), QSize(200, 60));
    EXPECT_EQ(bare.findChildren<QLabel*>().size(), 1); // the strip only
    EXPECT_EQ(bare.SliderMinValue(), 0);
    EXPECT_EQ(bare.SliderMaxValue(), 1000);

    QTemporaryDir dir;
    QImage icon(12, 12, QImage::Format_ARGB32);
    icon.fill(Qt::blue);
    const QString path = dir.filePath("icon.png");
    ASSERT_TRUE(icon.save(path));
    FlatSlider both(path, path);
    const QList<QLabel*> labels = both.findChildren<QLabel*>();
    EXPECT_EQ(labels.size(), 3);
    int withPixmap = 0;
    for (QLabel* l : labels)
        withPixmap += (l->pixmap() && !l->pixmap()->isNull()) ? 1 : 0;
    EXPECT_EQ(withPixmap, 2);
    both.SetWidth(260);
    EXPECT_EQ(both.width(), 260);
    EXPECT_EQ(both.Width(), 260);
}

TEST(FlatSlider, MovingTheHandleToAFraction)
{
    FlatSlider slider;
    QSignalSpy steps(&slider, &FlatSlider::ValueStepChanged);
    QSignalSpy fractions(&slider, &FlatSlider::ValueChanged);
    const struct { double fraction; int value; } cases[] = {{0.5, 500}, {1.2, 1000}, {-0.3, 0}, {0.0004, 0}};
    for (const auto& c : cases) {
        slider.OnSliderPercentageValueMoveSliderHandle(c.fraction);
        EXPECT_EQ(slider.SliderValue(), c.value) << c.fraction;
    }
    EXPECT_EQ(steps.count(), 3); // 500, 1000, 0; the last move changes nothing
    EXPECT_EQ(fractions.count(), 0);
}

TEST(FlatSlider, DragReportsFractionStepAndRelease)
{
    FlatSlider slider;
    auto* inner = slider.findChild<QSlider*>();
    ASSERT_NE(inner, nullptr);
    QSignalSpy steps(&slider, &FlatSlider::ValueStepChanged);
    QSignalSpy fractions(&slider, &FlatSlider::ValueChanged);
    QSignalSpy pressed(&slider, &FlatSlider::SliderPressed);
    QSignalSpy released(&slider, &FlatSlider::SliderReleased);
    inner->setSliderDown(true);
    inner->setSliderPosition(250);
    inner->setSliderDown(false);
    EXPECT_EQ(pressed.count(), 1);
    ASSERT_EQ(fractions.count(), 1);
    EXPECT_DOUBLE_EQ(fractions.at(0).at(0).toDouble(), 0.25);
    ASSERT_EQ(steps.count(), 1);
    EXPECT_EQ(steps.at(0).at(0).toInt(), 250);
    ASSERT_EQ(released.count(), 1);
    EXPECT_EQ(released.at(0).at(0).toInt(), 250);
}

TEST(FlatSlider, EveryShowAnnouncesItself)
{
    FlatSlider slider;
    QSignalSpy spy(&slider, &FlatSlider::AboutToShow);
    slider.show();
    slider.hide();
    slider.show();
    EXPECT_EQ(spy.count(), 2);
}
