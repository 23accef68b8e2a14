#include "app/libuiframe/flyoutbase.h"
#include "app/libuiframe/flyoutbase_form_p.h"
#include "app/libuiframe/infodialog.h"
#include "app/libuiframe/infopanel.h"
#include "app/libuiframe/qtviewkit.h"
#include "app/libuiframe/util.h"

#include "UiTestApp.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace Quarvel::Halvestra::UI;

namespace {

QWidget* Panel(QSize size = QSize(120, 60))
{
    auto* panel = new QWidget;
    panel->setFixedSize(size);
    return panel;
}

} // namespace

TEST(FlyoutBase, NullMainPanelThrows)
{
    EXPECT_THROW(FlyoutBase("t", nullptr), std::runtime_error);
    try {
        FlyoutBase(nullptr, "t", nullptr, QString());
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "main panel cannot be null.");
    }
}

TEST(FlyoutBase, ButtonsSignalsAndProperty)
{
    FlyoutBase flyout("Smooth", Panel(), nullptr, true, true, true, true);
    EXPECT_TRUE(flyout.property("isFlyout").toBool());
    EXPECT_EQ(flyout.Title(), "Smooth");
    QSignalSpy closed(&flyout, &FlyoutBase::CloseFlyout);
    QSignalSpy cancelled(&flyout, &FlyoutBase::CancelChanges);
    QSignalSpy applied(&flyout, &FlyoutBase::ApplyChanges);
    QSignalSpy reset(&flyout, &FlyoutBase::ResetValues);

    flyout.CloseMe(); // hidden: nothing
    EXPECT_EQ(closed.count(), 0);
    flyout.show();
    QTest::mouseClick(flyout.GetCloseButton(), Qt::LeftButton);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(flyout.isVisible());
    QTest::mouseClick(flyout.GetCancelButton(), Qt::LeftButton);
    EXPECT_EQ(cancelled.count(), 1); // even when hidden
    flyout.show();
    QTest::mouseClick(flyout.GetApplyButton(), Qt::LeftButton);
    EXPECT_EQ(applied.count(), 1);
    EXPECT_TRUE(flyout.isVisible()); // Apply never hides
    QTest::mouseClick(flyout.GetResetButton(), Qt::LeftButton);
    EXPECT_EQ(reset.count(), 1);
}

TEST(FlyoutBase, LinesGapsAndMarginsFollowTheButtons)
{
    FlyoutBase flyout("t", Panel(), nullptr, true, false, false, false);
    Ui_FlyoutBase& f = *flyout.Form();
    flyout.show();
    EXPECT_FALSE(f.advancedLine->isVisible());
    EXPECT_EQ(f.aboveButtonGap->sizeHint(), QSize(0, 0));
    EXPECT_EQ(f.bottomGap->sizeHint(), QSize(0, 0));
    EXPECT_EQ(f.gridLayout->contentsMargins().bottom(), 0 - f.gridLayout->verticalSpacing());
    EXPECT_FALSE(f.advanced_button->isVisible()); // no advanced panel
    EXPECT_EQ(f.advancedGap->sizeHint(), QSize(0, 0));
    const int without = flyout.height();

    QSignalSpy resized(&flyout, &FlyoutBase::FlyoutResized);
    flyout.SetApplyButtonVisible(true);
    EXPECT_TRUE(f.advancedLine->isVisible());
    EXPECT_EQ(f.aboveButtonGap->sizeHint(), QSize(20, 8));
    EXPECT_EQ(f.bottomGap->sizeHint(), QSize(20, 5));
    EXPECT_EQ(f.gridLayout->contentsMargins().bottom(), 0);
    EXPECT_GT(flyout.height(), without);
    EXPECT_GT(resized.count(), 0);
    EXPECT_FALSE(f.aboveButtonLine->isVisible()); // collapsed
}

TEST(FlyoutBase, AdvancedSectionToggles)
{
    auto* advanced = Panel(QSize(100, 30));
    FlyoutBase flyout("t", Panel(), advanced);
    Ui_FlyoutBase& f = *flyout.Form();
    flyout.show();
    EXPECT_FALSE(advanced->isVisible());
    const int collapsed = flyout.height();
    QTest::mouseClick(f.advanced_button, Qt::LeftButton);
    EXPECT_TRUE(advanced->isVisible());
    EXPECT_TRUE(f.aboveButtonLine->isVisible());
    EXPECT_GT(flyout.height(), collapsed + 29);
    QTest::mouseClick(f.advanced_button, Qt::LeftButton);
    EXPECT_FALSE(advanced->isVisible());
    EXPECT_EQ(flyout.height(), collapsed);
}

TEST(FlyoutBase, BusyModeAndToggleApply)
{
    FlyoutBase flyout("t", Panel());
    flyout.show();
    QSignalSpy busy(&flyout, &FlyoutBase::EnterBusyMode);
    flyout.OnEnterBusyMode();
    EXPECT_EQ(busy.count(), 1);
    EXPECT_FALSE(flyout.GetCloseButton()->isEnabled());
    EXPECT_FALSE(flyout.GetCancelButton()->isEnabled());
    EXPECT_FALSE(flyout.GetApplyButton()->isEnabled());
    flyout.OnExitBusyMode();
    EXPECT_TRUE(flyout.GetCloseButton()->isEnabled());
    EXPECT_TRUE(flyout.GetApplyButton()->isEnabled());

    FlyoutBase toggling("t", Panel(), nullptr, false);
    toggling.show();
    toggling.SetToggleApplyButtonEnabled(true);
    EXPECT_FALSE(toggling.GetCancelButton()->isVisible());
    QSignalSpy cancelled(&toggling, &FlyoutBase::CancelChanges);
    QSignalSpy applied(&toggling, &FlyoutBase::ApplyChanges);
    toggling.OnEnterBusyMode();
    EXPECT_EQ(toggling.GetApplyButton()->text(), "Cancel");
    EXPECT_TRUE(toggling.GetApplyButton()->isEnabled());
    QTest::mouseClick(toggling.GetApplyButton(), Qt::LeftButton);
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_EQ(applied.count(), 0);
    EXPECT_FALSE(toggling.GetApplyButton()->isEnabled());
    toggling.OnExitBusyMode();
    EXPECT_EQ(toggling.GetApplyButton()->text(), "Apply");
    EXPECT_TRUE(toggling.GetApplyButton()->isEnabled());
    // Hidden close and Cancel are left alone on entry but enabled on exit.
    EXPECT_TRUE(toggling.GetCloseButton()->isEnabled());
}

TEST(FlyoutBase, SubWidgetsReferencePointAndInfoButton)
{
    QWidget reference;
    reference.resize(400, 300);
    auto* flyout = new FlyoutBase("t", Panel(), nullptr, true, true, true, false, &reference);
    QWidget a, b;
    flyout->AddSubWidget(&a, DIRECTION_BOTTOM);
    flyout->AddSubWidget(&a, DIRECTION_BOTTOM);
    flyout->AddSubWidget(&b, DIRECTION_LEFT);
    flyout->AddSubWidget(nullptr, DIRECTION_LEFT);
    EXPECT_EQ(Util::GetSubWidgetsProperty(flyout), (QList<QWidget*>{&a, &b}));
    EXPECT_EQ(Util::GetDirectionProperty(&a), DIRECTION_BOTTOM);
    QWidget c;
    flyout->RemoveSubWidget(&c);
    flyout->RemoveSubWidget(&a);
    EXPECT_EQ(Util::GetSubWidgetsProperty(flyout), (QList<QWidget*>{&b}));

    flyout->adjustSize();
    const QSize s = flyout->size();
    QPoint p;
    EXPECT_TRUE(flyout->GetPositionOnReferencePoint(p) == false);
    flyout->SetReferencePoint(reference.mapToGlobal(QPoint(50, 40)), nullptr, QPoint(5, 5));
    ASSERT_TRUE(flyout->GetPositionOnReferencePoint(p));
    EXPECT_EQ(p, QPoint(55, 45));
    flyout->SetReferencePoint(reference.mapToGlobal(QPoint(400 - s.width() - 5, 300 - s.height() - 5)), nullptr,
                              QPoint(5, 5));
    ASSERT_TRUE(flyout->GetPositionOnReferencePoint(p));
    EXPECT_EQ(p, QPoint(400 - s.width() - 5 - s.width() - 5, 300 - s.height() - 5 - s.height() - 5)); // flipped

    auto* info = new InfoDialog(&reference);
    QSignalSpy subVisibility(flyout, &FlyoutBase::SubWidgetVisibilityChanged);
    flyout->EnableInfoButton(false, info);
    EXPECT_EQ(flyout->InfoDialog(), info);
    EXPECT_TRUE(Util::GetSubWidgetsProperty(flyout).contains(info));
    flyout->EnableInfoButton(true, info);
    reference.show();
    flyout->show();
    QTest::mouseClick(flyout->Form()->info_button, Qt::LeftButton);
    EXPECT_TRUE(info->isVisible());
    EXPECT_EQ(subVisibility.count(), 1);
    flyout->hide(); // takes the dialog with it
    EXPECT_FALSE(info->isVisible());
}

TEST(FlyoutBase, ComboBoxesOfToolkitFlyoutsGrow)
{
    auto* panel = new QWidget;
    auto* small = new QComboBox(panel);
    small->addItems({"a", "b"});
    auto* large = new QComboBox(panel);
    large->addItems({"a", "b", "c"});
    const int natural = large->view()->minimumHeight();
    FlyoutBase* flyout = QtViewKit::Instance()->CreateFlyout("combo", panel, nullptr, true, true, true, false, nullptr);
    EXPECT_EQ(small->view()->minimumHeight(), 52);
    EXPECT_EQ(large->view()->minimumHeight(), natural);
    delete flyout;
}

TEST(FlyoutBase, EmbeddedInfoPanelTogglesWithItsBand)
{
    FlyoutBase flyout(nullptr, "Help", Panel(), "<p>Some help</p>");
    EXPECT_TRUE(flyout.property("isFlyout").toBool());
    EXPECT_TRUE(flyout.MainPanel()->property("isFlyout").toBool()); // the whole tree is marked
    flyout.show();
    ASSERT_NE(flyout.GetInfoPanel(), nullptr);
    EXPECT_TRUE(flyout.Form()->ipanel->isVisible());
    EXPECT_FALSE(flyout.GetInfoPanel()->isVisible());

    QSignalSpy band(&flyout, &FlyoutBase::SetPartialBackgroundColor);
    QTest::mouseClick(flyout.Form()->ibutton, Qt::LeftButton);
    EXPECT_TRUE(flyout.GetInfoPanel()->isVisible());
    ASSERT_EQ(band.count(), 1);
    EXPECT_TRUE(band.at(0).at(0).toBool());
    const QRect rect = band.at(0).at(1).toRect();
    EXPECT_EQ(rect.left(), 0);
    EXPECT_EQ(rect.right(), flyout.width());
    QTest::mouseClick(flyout.Form()->ibutton, Qt::LeftButton);
    EXPECT_FALSE(flyout.GetInfoPanel()->isVisible());
    EXPECT_FALSE(band.at(1).at(0).toBool());
}

// Escape pressed in a flyout (here in a field of its panel, whence it reaches the flyout) leaves
// it as its close button does, else as its Cancel button does; a busy flyout and one without
// either button stay, and pass the key on.
TEST(FlyoutBase, EscapeLeavesThroughCloseElseCancel)
{
    const struct {
        bool close, cancel, busy;
        int closed, cancelled;
    } cases[] = {
        {true, true, false, 1, 0},
        {false, true, false, 0, 1},
        {true, true, true, 0, 0},
        {false, false, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.close << c.cancel << c.busy);
        QWidget* panel = Panel();
        auto* field = new QLineEdit(panel);
        FlyoutBase flyout("Smooth", panel, nullptr, c.close, c.cancel, true, false);
        QSignalSpy closed(&flyout, &FlyoutBase::CloseFlyout);
        QSignalSpy cancelled(&flyout, &FlyoutBase::CancelChanges);
        flyout.show();
        if (c.busy)
            flyout.OnEnterBusyMode();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(field, &escape);
        EXPECT_EQ(closed.count(), c.closed);
        EXPECT_EQ(cancelled.count(), c.cancelled);
        EXPECT_EQ(flyout.isVisible(), c.closed + c.cancelled == 0);
        EXPECT_EQ(escape.isAccepted(), c.closed + c.cancelled > 0);
    }
}
