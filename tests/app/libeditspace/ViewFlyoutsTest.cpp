#include "app/libeditspace/viewflyouts.h"

#include "tests/app/libuiframe/UiTestApp.h"

#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <vector>

using namespace Quarvel::Veskaro::EditWorkspace;

namespace {

QSlider* Slider(QWidget& panel)
{
    return panel.findChild<QSlider*>(QStringLiteral("size_slider"));
}

QToolButton* Button(QWidget& panel, const char* name)
{
    return panel.findChild<QToolButton*>(QLatin1String(name));
}

} // namespace

TEST(SetBrushSizeFlyout, FormHasItsNamedControls)
{
    SetBrushSizeFlyout panel;
    EXPECT_EQ(panel.objectName(), QStringLiteral("SetBrushSizeFlyout"));
    ASSERT_NE(Slider(panel), nullptr);
    EXPECT_EQ(Slider(panel)->minimum(), 1);
    EXPECT_EQ(Slider(panel)->maximum(), 25);
    EXPECT_EQ(Slider(panel)->pageStep(), 4);
    EXPECT_EQ(Button(panel, "reduce_button")->toolTip(), QStringLiteral("Decrease the brush size"));
    EXPECT_EQ(Button(panel, "increase_button")->toolTip(), QStringLiteral("Increase the brush size"));
    EXPECT_FALSE(panel.isVisible());
}

TEST(SetBrushSizeFlyout, OpeningMapsTheSizeToAPositionAndReportsItsSize)
{
    struct Case {
        const char* name;
        double current, minimum, maximum;
        int maxPosition, position;
        std::vector<double> reported;
    };
    const std::vector<Case> cases = {
        // Position 26 is clamped to the maximum 25, which reports 26 back.
        {"1 to 26 at 26", 26, 1, 26, 25, 25, {26}},
        // 12.5 maps to 13 and 13 comes back: the known drift.
        {"0 to 25 at 12.5", 12.5, 0, 25, 25, 13, {13}},
        // Equal ends: a slider fixed at 0 (moving from 1 reports the minimum).
        {"equal ends", 5, 5, 5, 0, 0, {5}},
        // Under half a unit: no range to divide by, the minimum is reported, never NaN.
        {"range 0.3", 2.1, 2.0, 2.3, 0, 0, {2.0}},
        // A position that does not move reports nothing.
        {"unchanged position", 1, 0, 25, 25, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetBrushSizeFlyout panel;
        QSignalSpy reports(&panel, &SetBrushSizeFlyout::BrushSizeChanged);
        panel.onSetBrushSize(c.current, c.minimum, c.maximum);
        EXPECT_EQ(Slider(panel)->minimum(), 0);
        EXPECT_EQ(Slider(panel)->maximum(), c.maxPosition);
        EXPECT_EQ(Slider(panel)->value(), c.position);
        ASSERT_EQ(reports.size(), int(c.reported.size()));
        for (size_t i = 0; i < c.reported.size(); ++i) {
            const double value = reports[int(i)][0].toDouble();
            EXPECT_TRUE(qIsFinite(value));
            EXPECT_DOUBLE_EQ(value, c.reported[i]);
        }
    }
}

TEST(SetBrushSizeFlyout, ButtonsStepWithinTheRangeAndCanvasChangesDoNotEcho)
{
    SetBrushSizeFlyout panel;
    panel.onSetBrushSize(0, 0, 20);
    ASSERT_EQ(Slider(panel)->value(), 0);
    QSignalSpy reports(&panel, &SetBrushSizeFlyout::BrushSizeChanged);
    for (int i = 0; i < 3; ++i)
        Button(panel, "increase_button")->click();
    Button(panel, "reduce_button")->click();
    ASSERT_EQ(reports.size(), 4);
    const double expected[] = {1, 2, 3, 2};
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(reports[i][0].toDouble(), expected[i]);
    reports.clear();

    // A size set in the canvas moves the slider silently.
    panel.onBrushSizeChanged(17);
    EXPECT_EQ(Slider(panel)->value(), 18);
    EXPECT_TRUE(reports.isEmpty());
    // The connection is back afterwards.
    Slider(panel)->setValue(4);
    EXPECT_EQ(reports.size(), 1);

    // At the ends the buttons do nothing; a fixed slider cannot move at all.
    reports.clear();
    Slider(panel)->setValue(20);
    reports.clear();
    Button(panel, "increase_button")->click();
    EXPECT_TRUE(reports.isEmpty());
    panel.onSetBrushSize(3, 3, 3);
    reports.clear();
    Button(panel, "increase_button")->click();
    Button(panel, "reduce_button")->click();
    EXPECT_EQ(Slider(panel)->value(), 0);
    EXPECT_TRUE(reports.isEmpty());
}

TEST(SetThemeFlyout, ButtonsAnnounceTheThemeAndFollowOutsideChanges)
{
    SetThemeFlyout panel;
    QToolButton* light = Button(panel, "lighttheme_button");
    QToolButton* dark = Button(panel, "darktheme_button");
    ASSERT_TRUE(light && dark);
    EXPECT_TRUE(light->isChecked());
    QSignalSpy themes(&panel, &SetThemeFlyout::SetThemeIndex);
    dark->click();
    light->click();
    ASSERT_EQ(themes.size(), 2);
    EXPECT_EQ(themes[0][0].toInt(), 1);
    EXPECT_EQ(themes[1][0].toInt(), 0);
    themes.clear();
    panel.onSetThemeIndex(1);
    EXPECT_TRUE(dark->isChecked());
    EXPECT_FALSE(light->isChecked());
    panel.onSetThemeIndex(2);
    panel.onSetThemeIndex(-1);
    EXPECT_TRUE(dark->isChecked());
    EXPECT_TRUE(themes.isEmpty());
}

TEST(ViewFlyouts, OrientationButtonsNameTheirAxesAndHidingClosesThePanels)
{
    SetOrientationFlyout orientation;
    QSignalSpy axes(&orientation, &SetOrientationFlyout::RotateAlongAxis);
    Button(orientation, "rotateAlongUp_button")->click();
    Button(orientation, "rotateAlongRight_button")->click();
    Button(orientation, "rotateAlongFront_button")->click();
    ASSERT_EQ(axes.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(axes[i][0].toInt(), i);

    SeeThroughFlyout seeThrough;
    SetThemeFlyout theme;
    SetBrushSizeFlyout brush;
    QSignalSpy closedOrientation(&orientation, &SetOrientationFlyout::CloseFlyout);
    QSignalSpy closedSeeThrough(&seeThrough, &SeeThroughFlyout::CloseFlyout);
    QSignalSpy closedTheme(&theme, &SetThemeFlyout::CloseFlyout);
    for (QWidget* panel : std::vector<QWidget*>{&orientation, &seeThrough, &theme, &brush}) {
        panel->show();
        panel->hide();
    }
    EXPECT_EQ(closedOrientation.size(), 1);
    EXPECT_EQ(closedSeeThrough.size(), 1);
    EXPECT_EQ(closedTheme.size(), 1);

    TurntableFlyout turntable;
    EXPECT_EQ(turntable.objectName(), QStringLiteral("TurntableFlyout"));
    EXPECT_EQ(turntable.minimumSize(), QSize(200, 30));
    EXPECT_TRUE(turntable.findChildren<QToolButton*>().isEmpty());
}

TEST(SeeThroughFlyout, ClicksStepOnceAndHoldingRepeats)
{
    SeeThroughFlyout panel;
    panel.setRepeatDelays(30, 5);
    panel.resize(200, 40);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QSignalSpy steps(&panel, &SeeThroughFlyout::StepOccludedViewDepth);
    QSignalSpy resets(&panel, &SeeThroughFlyout::ResetOccludedViewDepth);
    QToolButton* increase = Button(panel, "increase_button");
    QToolButton* reduce = Button(panel, "reduce_button");

    QTest::mouseClick(reduce, Qt::LeftButton);
    ASSERT_EQ(steps.size(), 1);
    EXPECT_FALSE(steps.takeFirst()[0].toBool());
    Button(panel, "reset_button")->click();
    EXPECT_EQ(resets.size(), 1);

    // Held: one step after the first delay, then one per repeat interval, then the click's.
    QTest::mousePress(increase, Qt::LeftButton);
    EXPECT_TRUE(panel.repeatTimer()->isActive());
    EXPECT_EQ(panel.repeatTimer()->interval(), 30);
    EXPECT_TRUE(uiframe_test::WaitFor([&] { return steps.size() >= 3; }, 5000));
    EXPECT_EQ(panel.repeatTimer()->interval(), 5);
    QTest::mouseRelease(increase, Qt::LeftButton);
    EXPECT_FALSE(panel.repeatTimer()->isActive());
    const int held = steps.size();
    for (const QList<QVariant>& step : steps)
        EXPECT_TRUE(step[0].toBool());
    // The timer stopped: once what is queued has run, no step comes after the release.
    QCoreApplication::processEvents();
    EXPECT_EQ(steps.size(), held);
}
