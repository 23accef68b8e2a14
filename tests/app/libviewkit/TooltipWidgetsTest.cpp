#include "app/libviewkit/popupwidget.h"
#include "app/libviewkit/tlabel_p.h"
#include "app/libviewkit/twidget_p.h"

#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit;

namespace {

constexpr int FAST_MS = 20;

// Counts the tooltip events that reach it past any filter.
class Probe : public QWidget
{
public:
    Probe() { resize(80, 30); }
    int tooltips = 0;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::ToolTip)
            ++tooltips;
        return QWidget::event(e);
    }
};

class Widget : public TWidget
{
public:
    Widget()
    {
        resize(120, 40);
        for (QTimer* t : {tw_ptr->showTimer, tw_ptr->collapseTimer, tw_ptr->checkTimer})
            t->setInterval(FAST_MS);
    }
    TWidgetPrivate& d() { return *tw_ptr; }
};

class Label : public TLabel
{
public:
    Label()
    {
        resize(120, 40);
        for (QTimer* t : {tl_ptr->showTimer, tl_ptr->collapseTimer, tl_ptr->checkTimer})
            t->setInterval(FAST_MS);
    }
    TLabelPrivate& d() { return *tl_ptr; }
};

void Move(QWidget* w, QPoint at)
{
    QMouseEvent e(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void Press(QWidget* w, QEvent::Type type, QPoint at)
{
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton,
                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void Send(QObject* o, QEvent::Type type)
{
    QEvent e(type);
    QApplication::sendEvent(o, &e);
}

bool SendTooltip(QWidget* w)
{
    QHelpEvent e(QEvent::ToolTip, QPoint(5, 5), w->mapToGlobal(QPoint(5, 5)));
    return QApplication::sendEvent(w, &e);
}

} // namespace

TEST(TWidget, NothingShowsWithoutAControlAndQtTooltipsAreSwallowed)
{
    Widget w;
    w.move(100, 100);
    w.show();
    EXPECT_EQ(w.objectName(), QStringLiteral("widgetwithtooltip"));
    QSignalSpy hidden(w.TooltipHolder(), &PopUpWidget::PopupHidden);
    Move(&w, QPoint(10, 10));
    EXPECT_TRUE(w.d().showTimer->isActive());
    QSignalSpy fired(w.d().showTimer, &QTimer::timeout);
    ASSERT_TRUE(fired.wait(2000));
    EXPECT_FALSE(w.TooltipHolder()->isVisible());
    EXPECT_GE(hidden.count(), 1); // the request only hid

    auto* control = new Probe;
    control->setToolTip(QStringLiteral("plain"));
    w.setToolTip(QStringLiteral("plain"));
    w.SetTooltipControl(control);
    w.EnableTooltip(false);
    SendTooltip(control);
    EXPECT_EQ(control->tooltips, 0);
    SendTooltip(&w);
    EXPECT_FALSE(w.TooltipHolder()->isVisible());
    delete control;
}

TEST(TWidget, RestShowsAtTheShapeCentreAndLeavingCollapses)
{
    Widget w;
    w.move(100, 100);
    w.show();
    auto* control = new Probe;
    w.SetTooltipControl(control);
    PopUpWidget* balloon = w.TooltipHolder();
    QSignalSpy shown(balloon, &PopUpWidget::PopupShown);
    QCursor::setPos(w.mapToGlobal(QPoint(10, 10)));
    Move(&w, QPoint(10, 10));
    ASSERT_TRUE(shown.wait(2000));
    EXPECT_TRUE(balloon->isVisible());
    EXPECT_EQ(control->parentWidget(), balloon);
    EXPECT_TRUE(w.d().checkTimer->isActive());
    const QPoint first = balloon->pos();
    QCursor::setPos(w.mapToGlobal(QPoint(100, 30)));
    Move(&w, QPoint(100, 30));
    ASSERT_TRUE(shown.wait(2000));
    EXPECT_EQ(balloon->pos(), first); // placed from the shape, not the cursor
    // The stored shape now holds the widget's rectangle.
    EXPECT_EQ(w.ShapePath().boundingRect(), QRectF(0, 0, 120, 40));

    // Out of the widget: the collapse timer runs; entering the control stops it.
    QCursor::setPos(QPoint(700, 580));
    Send(&w, QEvent::Leave);
    EXPECT_TRUE(w.d().collapseTimer->isActive());
    Send(control, QEvent::Enter);
    EXPECT_FALSE(w.d().collapseTimer->isActive());
    EXPECT_TRUE(balloon->isVisible());
    QSignalSpy hidden(balloon, &PopUpWidget::PopupHidden);
    Send(control, QEvent::Leave);
    EXPECT_TRUE(w.d().collapseTimer->isActive());
    ASSERT_TRUE(hidden.wait(2000));
    EXPECT_FALSE(balloon->isVisible());
}

TEST(TWidget, ClicksHidingAndReplacingTheControl)
{
    Widget w;
    w.show();
    QPointer<Probe> first = new Probe;
    w.SetTooltipControl(first);
    w.ShowTooltip(&w, QPoint(), QPainterPath());
    ASSERT_TRUE(w.TooltipHolder()->isVisible());
    Press(first, QEvent::MouseButtonPress, QPoint(2, 2));
    EXPECT_FALSE(w.TooltipHolder()->isVisible());

    w.ShowTooltip(&w, QPoint(), QPainterPath());
    w.hide();
    EXPECT_FALSE(w.TooltipHolder()->isVisible());

    auto* second = new Probe;
    w.SetTooltipControl(second);
    EXPECT_EQ(first->pos(), QPoint(-1000000, -1000000));
    EXPECT_EQ(second->pos(), QPoint(0, 0));
    SendTooltip(first);
    EXPECT_EQ(first->tooltips, 1); // no longer filtered
    SendTooltip(second);
    EXPECT_EQ(second->tooltips, 0);
    w.SetTooltipControl(nullptr);
    EXPECT_EQ(w.TooltipControl(), nullptr);
    w.show();
    w.ShowTooltip(&w, QPoint(), QPainterPath());
    EXPECT_FALSE(w.TooltipHolder()->isVisible());
    delete first;
    delete second;
}

TEST(TLabel, ClickSignalAndPictureSwap)
{
    Label label;
    label.show();
    QSignalSpy clicked(&label, &TLabel::Clicked);
    Press(&label, QEvent::MouseButtonPress, QPoint(5, 5));
    Move(&label, QPoint(6, 6));
    Press(&label, QEvent::MouseButtonRelease, QPoint(6, 6));
    EXPECT_EQ(clicked.count(), 0);
    Press(&label, QEvent::MouseButtonPress, QPoint(5, 5));
    Press(&label, QEvent::MouseButtonRelease, QPoint(5, 5));
    EXPECT_EQ(clicked.count(), 1);

    QPixmap normal(8, 8), hovered(8, 8);
    normal.fill(Qt::red);
    hovered.fill(Qt::blue);
    label.SetPixmap(normal);
    label.SetHoveredPixmap(hovered);
    label.SetOnHoverChangeIcon(true);
    Move(&label, QPoint(5, 5));
    ASSERT_NE(label.pixmap(), nullptr);
    EXPECT_EQ(label.pixmap()->toImage().pixelColor(1, 1), QColor(Qt::blue));
    Send(&label, QEvent::Leave);
    EXPECT_EQ(label.pixmap()->toImage().pixelColor(1, 1), QColor(Qt::red));
}

TEST(TLabel, DismissalRules)
{
    Label label;
    label.move(100, 100);
    label.show();
    auto* control = new QWidget;
    control->resize(100, 40);
    auto* layout = new QVBoxLayout(control);
    auto* edit = new QLineEdit;
    layout->addWidget(edit);
    label.SetTooltipControl(control);
    label.SetClickTooltipToDismiss(false);
    PopUpWidget* balloon = label.PopupWidget();
    // A click shows the balloon at once.
    Press(&label, QEvent::MouseButtonPress, QPoint(5, 5));
    Press(&label, QEvent::MouseButtonRelease, QPoint(5, 5));
    ASSERT_TRUE(balloon->isVisible());
    Press(control, QEvent::MouseButtonPress, QPoint(2, 2));
    EXPECT_TRUE(balloon->isVisible());

    // A focused edit box inside the control keeps the balloon when the mouse leaves.
    QCursor::setPos(QPoint(700, 580));
    QApplication::setActiveWindow(balloon);
    edit->setFocus();
    ASSERT_TRUE(edit->hasFocus());
    EXPECT_TRUE(label.EditBoxHasFocus());
    Send(&label, QEvent::Leave);
    EXPECT_FALSE(label.d().collapseTimer->isActive());
    edit->clearFocus();
    EXPECT_FALSE(label.EditBoxHasFocus());
    Send(&label, QEvent::Leave);
    EXPECT_TRUE(label.d().collapseTimer->isActive());
    QSignalSpy hidden(balloon, &PopUpWidget::PopupHidden);
    ASSERT_TRUE(hidden.wait(2000));
    EXPECT_FALSE(balloon->isVisible());

    // The label's collapse also waits while the balloon does not dismiss on leave.
    label.ShowTooltip(&label, QPoint(), QPainterPath());
    label.SetDismissTooltipOnMouseLeave(false);
    Send(&label, QEvent::Leave);
    EXPECT_FALSE(label.d().collapseTimer->isActive());
    label.SetOverrideTooltipCollapseTimer(true);
    EXPECT_EQ(balloon->CollapseTimer(), nullptr);

    // Replacing the control leaves the old one where it is, still filtered.
    auto* other = new QWidget;
    const QPoint before = control->pos();
    label.SetTooltipControl(other);
    EXPECT_EQ(control->pos(), before);
    EXPECT_TRUE(TLabel::IsChild(control, edit));
    EXPECT_FALSE(label.IsChildOfTooltipControl(edit));
    delete other;
}

TEST(TLabel, InstantShowOnEnter)
{
    Label label;
    label.show();
    auto* control = new Probe;
    label.SetTooltipControl(control);
    label.SetOnHoverInstantlyShowTooltip(true);
    QSignalSpy shown(label.PopupWidget(), &PopUpWidget::PopupShown);
    Send(&label, QEvent::Enter);
    EXPECT_EQ(shown.count(), 1);
}
