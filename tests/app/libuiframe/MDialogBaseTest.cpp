#include "app/libuiframe/flyoutbase.h"
#include "app/libuiframe/mdialogbase.h"
#include "app/libuiframe/qtviewkit.h"

#include "UiTestApp.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace Quarvel::Halvestra::UI;

namespace {

QWidget* FixedPanel()
{
    auto* p = new QWidget;
    p->setFixedSize(160, 60);
    return p;
}

} // namespace

TEST(MDialogBase, DragsByTheTitleRowOnly)
{
    QWidget parent;
    parent.resize(800, 600);
    MDialogBase* dialog = QtViewKit::Instance()->CreateFlyoutDialog(&parent, "Scale", FixedPanel(), nullptr, true, true,
                                                                    true, false);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->objectName(), "mdialog");
    EXPECT_EQ(dialog->Flyout()->objectName(), "mdialogflyout");
    EXPECT_TRUE(dialog->styleSheet().contains("QWidget#mdialog"));
    dialog->move(100, 100);
    dialog->show();
    FlyoutBase* flyout = dialog->Flyout();
    EXPECT_EQ(dialog->size(), flyout->size());

    const QRect title = flyout->GetTitleRegionForMoving();
    const QPoint grip = title.center();
    QTest::mousePress(flyout, Qt::LeftButton, Qt::NoModifier, grip);
    EXPECT_TRUE(dialog->IsDragging());
    const QPoint start = dialog->pos();
    QMouseEvent move(QEvent::MouseMove, grip + QPoint(30, 20), flyout->mapToGlobal(grip + QPoint(30, 20)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(flyout, &move);
    EXPECT_EQ(dialog->pos(), start + QPoint(30, 20));
    QMouseEvent other(QEvent::MouseMove, grip, flyout->mapToGlobal(grip), Qt::NoButton,
                      Qt::LeftButton | Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(flyout, &other);
    EXPECT_FALSE(dialog->IsDragging());
    EXPECT_EQ(dialog->cursor().shape(), Qt::ArrowCursor);
    QTest::mouseRelease(flyout, Qt::LeftButton, Qt::NoModifier, grip);

    // Below the title or over the close button: no drag.
    QTest::mousePress(flyout, Qt::LeftButton, Qt::NoModifier, QPoint(grip.x(), title.bottom() + 2));
    EXPECT_FALSE(dialog->IsDragging());
    QTest::mouseRelease(flyout, Qt::LeftButton, Qt::NoModifier, QPoint(grip.x(), title.bottom() + 2));
    EXPECT_EQ(dialog->cursor().shape(), Qt::SizeAllCursor);
    QTest::mousePress(flyout, Qt::LeftButton, Qt::NoModifier, flyout->GetCloseButton()->geometry().center());
    EXPECT_FALSE(dialog->IsDragging());

    // The dialog follows the flyout's size.
    flyout->SetApplyButtonVisible(false);
    flyout->SetCancelButtonVisible(false);
    EXPECT_EQ(dialog->size(), flyout->size());
}

TEST(MDialogBase, CloseRejectsAndReferencePointFlips)
{
    QWidget parent;
    parent.resize(400, 300);
    parent.show();
    MDialogBase dialog("Units", FixedPanel(), nullptr, true, true, true, false, &parent);
    QTimer::singleShot(50, [&] { QTest::mouseClick(dialog.Flyout()->GetCloseButton(), Qt::LeftButton); });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);

    dialog.Flyout()->adjustSize();
    const QSize size = dialog.Flyout()->size();
    dialog.SetReferencePoint(parent.mapToGlobal(QPoint(380, 40)), QPoint(10, 10));
    dialog.show();
    EXPECT_EQ(dialog.pos(), parent.mapToGlobal(QPoint(380 - size.width() - 10, 50)));

    auto* okButton = new QPushButton(&parent);
    dialog.SetOKButton(okButton);
    QTimer::singleShot(50, [&] { okButton->click(); });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);

    EXPECT_THROW(MDialogBase("x", nullptr, nullptr, true, true, true, false, &parent), std::runtime_error);
}

TEST(MDialogBase, DialogFlyoutsKeepSmallComboBoxHeights)
{
    auto* panel = new QWidget;
    auto* combo = new QComboBox(panel);
    combo->addItems({"a", "b"});
    const int natural = combo->view()->minimumHeight();
    MDialogBase* dialog =
        QtViewKit::Instance()->CreateFlyoutDialog(nullptr, "t", panel, nullptr, true, true, true, false);
    EXPECT_EQ(combo->view()->minimumHeight(), natural);
    delete dialog;
}
