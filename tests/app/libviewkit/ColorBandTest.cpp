#include "app/libviewkit/colorband_p.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit;

namespace {

class Band : public ColorBand
{
public:
    Band() { resize(420, 99); }
    ColorBandPrivate& d() { return *d_ptr; }

    QStringList Texts(const QList<SColorBandScale>& list)
    {
        QStringList texts;
        for (const SColorBandScale& s : list)
            texts << s.text;
        return texts;
    }
    QPoint NegativeEdge() { return d().tolerance.first.hitZone.center().toPoint(); }
    QPoint PositiveEdge() { return d().tolerance.second.hitZone.center().toPoint(); }
    QPoint BandMiddle(double x) { return QPoint(int(x), int(d().bandRect.center().y())); }
    void Send(QEvent::Type type, QPoint at)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, button, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(this, &event);
    }
    void Drag(QPoint from, QPoint to)
    {
        Send(QEvent::MouseButtonPress, from);
        Send(QEvent::MouseMove, to);
        Send(QEvent::MouseButtonRelease, to);
    }
};

} // namespace

TEST(ColorBand, DefaultLayoutLabelsAndTolerance)
{
    Band band;
    band.show();
    ColorBandPrivate& d = band.d();
    ASSERT_TRUE(d.laidOut);
    EXPECT_EQ(band.Texts(d.endScales), (QStringList{"0.0000", "+1.0000", "-1.0000"}));
    EXPECT_EQ(band.Texts(d.positiveScales), (QStringList{"+0.2000", "+0.4000", "+0.6000", "+0.8000"}));
    EXPECT_EQ(band.Texts(d.negativeScales), (QStringList{"-0.2000", "-0.4000", "-0.6000", "-0.8000"}));
    EXPECT_EQ(d.positiveScales.first().color, QColor(Qt::gray));
    EXPECT_EQ(d.endScales.first().color, QColor(Qt::black));
    EXPECT_EQ(d.tolerance.first.text, QStringLiteral("-0.1000"));
    EXPECT_EQ(d.tolerance.second.text, QStringLiteral("+0.1000"));
    // One section on each side of the centre.
    EXPECT_NEAR(d.toleranceRect.left(), d.sections[false][0].rect.left(), 1e-9);
    EXPECT_NEAR(d.toleranceRect.right(), d.sections[true][0].rect.right(), 1e-9);
    // Labels stay 2 pixels inside the band.
    for (const SColorBandScale& s : d.endScales)
        EXPECT_GE(s.textPos.x(), d.bandRect.left() + 2);
}

TEST(ColorBand, PicturePaintsSectionsBlocksAndToleranceZone)
{
    Band band;
    band.show();
    ColorBandPrivate& d = band.d();
    const QImage shot = band.grab().toImage();
    const auto at = [&](double x) { return shot.pixelColor(band.BandMiddle(x)); };
    // Positive section 5: yellow towards red, green channel int(255 - 5 * 25.5).
    EXPECT_EQ(at(d.sections[true][5].rect.center().x()), QColor(255, 127, 0));
    // Negative section 5: rgb(0, 204, 255) towards dark blue (0, 0, 128).
    EXPECT_EQ(at(d.sections[false][5].rect.center().x()), QColor(0, 102, 191));
    EXPECT_EQ(at(d.toleranceRect.center().x()), QColor(Qt::green));
    EXPECT_EQ(at(d.negativeBlock.left() + 4), QColor(Qt::darkBlue));
    EXPECT_EQ(at(d.positiveBlock.right() - 4), QColor(Qt::red));
    EXPECT_EQ(at(d.negativeBlock.right() - 1.5), QColor(Qt::white));

    band.setEnabled(false);
    const QImage grey = band.grab().toImage();
    const QColor red = grey.pixelColor(band.BandMiddle(d.positiveBlock.right() - 4));
    EXPECT_EQ(red, QColor((255 * 11) >> 5, (255 * 11) >> 5, (255 * 11) >> 5));
    EXPECT_EQ(d.sections[true].size(), 10); // layout kept
}

TEST(ColorBand, MaximumDeviationAndSectionUnit)
{
    Band band;
    band.show();
    band.SetMaxDeviation(2.0);
    EXPECT_DOUBLE_EQ(band.SectionUnit(), 0.2);
    EXPECT_DOUBLE_EQ(band.d().posBand.endValue, 2.0);
    EXPECT_DOUBLE_EQ(band.d().negBand.endValue, -2.0);
    EXPECT_NEAR(band.NegativeMaxTolerance(), -0.1, 1e-9);
    EXPECT_NEAR(band.PositiveMaxTolerance(), 0.1, 1e-9);
    EXPECT_DOUBLE_EQ(band.MaxDeviation(), 2.0);
    band.SetMaxDeviation(0.05);
    EXPECT_NEAR(band.NegativeMaxTolerance(), -0.05, 1e-9);
    EXPECT_NEAR(band.PositiveMaxTolerance(), 0.05, 1e-9);
    band.SetMaxDeviation(1e-6);
    band.SetSectionUnit(1e-7);
    band.SetSectionUnit(0);
    EXPECT_DOUBLE_EQ(band.SectionUnit(), 0.005);
}

TEST(ColorBand, DraggingToleranceEdges)
{
    Band band;
    band.show();
    ColorBandPrivate& d = band.d();
    QSignalSpy spy(&band, &ColorBand::SettingsChanged);

    band.Drag(band.NegativeEdge(), band.NegativeEdge());
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(spy.last().at(0).toBool());
    EXPECT_TRUE(spy.last().at(1).toBool());
    EXPECT_NEAR(spy.last().at(2).toDouble(), -0.1, 1e-9);

    band.Drag(band.NegativeEdge(), band.NegativeEdge() + QPoint(300, 0));
    ASSERT_EQ(spy.count(), 2);
    EXPECT_DOUBLE_EQ(spy.last().at(2).toDouble(), 0.0);
    EXPECT_EQ(d.tolerance.first.text, QStringLiteral("0.0000"));

    band.Drag(band.PositiveEdge(), band.PositiveEdge() + QPoint(-400, 0));
    EXPECT_DOUBLE_EQ(spy.last().at(2).toDouble(), 0.0);
    EXPECT_FALSE(spy.last().at(1).toBool());

    // Both markers now sit on the centre: the first move decides which edge follows.
    const QPoint centre = band.NegativeEdge();
    band.Send(QEvent::MouseButtonPress, centre);
    band.Send(QEvent::MouseButtonRelease, centre);
    EXPECT_EQ(spy.count(), 3);
    band.Drag(centre, centre + QPoint(-500, 0));
    ASSERT_EQ(spy.count(), 4);
    EXPECT_TRUE(spy.last().at(1).toBool());
    EXPECT_NEAR(spy.last().at(2).toDouble(), -1.0, 1e-9); // stopped at the outer end
    band.Drag(band.PositiveEdge(), band.PositiveEdge() + QPoint(40, 0));
    EXPECT_FALSE(spy.last().at(1).toBool());
    EXPECT_GT(spy.last().at(2).toDouble(), 0.0);
}

TEST(ColorBand, SmallAndEmptySidesStayFinite)
{
    Band band;
    band.show();
    band.SetPositiveSectionCount(3); // fewer than the five label steps
    EXPECT_EQ(band.d().sections[true].size(), 3);
    EXPECT_EQ(band.Texts(band.d().positiveScales).size(), 2);
    band.SetNegativeSectionCount(0);
    EXPECT_TRUE(band.d().sections[false].isEmpty());
    band.SetMaxDeviation(1.5);
    QSignalSpy spy(&band, &ColorBand::SettingsChanged);
    band.Drag(band.NegativeEdge(), band.NegativeEdge() + QPoint(-30, 0));
    band.Drag(band.PositiveEdge(), band.PositiveEdge() + QPoint(30, 0));
    for (const QList<QVariant>& args : spy)
        EXPECT_TRUE(std::isfinite(args.at(2).toDouble()));
    EXPECT_TRUE(std::isfinite(band.NegativeMaxTolerance()));
    EXPECT_FALSE(band.grab().isNull());

    band.SetHorizontal(false);
    band.resize(300, 80);
    EXPECT_EQ(band.d().sections[true].size(), 3); // a vertical band lays nothing out
}
