#include "app/libuiframe/arrowedwindow.h"
#include "app/libuiframe/tooltipmanager.h"
#include "app/libuiframe/tooltipobject.h"

#include "UiTestApp.h"

#include <QCursor>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

using namespace Quarvel::Halvestra::UI;
using uiframe_test::WaitFor;

namespace {

void SendEvent(QWidget* w, QEvent::Type type)
{
    if (type == QEvent::MouseMove || type == QEvent::MouseButtonPress) {
        QMouseEvent e(type, w->rect().center(), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
        return;
    }
    QEvent e(type);
    QApplication::sendEvent(w, &e);
}

// Runs what is queued and waits until none of the tooltip's one-off timers (show-up, dismiss)
// runs: past that point a show or a hide would have happened.
bool TimersDone(QObject* tip)
{
    QCoreApplication::sendPostedEvents();
    return WaitFor([&] {
        for (QTimer* timer : tip->findChildren<QTimer*>())
            if (timer->isSingleShot() && timer->isActive())
                return false;
        return true;
    });
}

struct Tips : ::testing::Test
{
    QWidget window;
    QWidget* host = nullptr;
    void SetUp() override
    {
        window.resize(600, 400);
        host = new QWidget(&window);
        host->setGeometry(200, 150, 60, 30);
        window.show();
    }
    // A tooltip as the tool buttons make them: show-up 0, dismiss 0.
    std::unique_ptr<TooltipObject> Make(const QString& group, QWidget* target)
    {
        std::unique_ptr<TooltipObject> tip(new TooltipObject(group, &window));
        tip->AttachTo(target);
        delete tip->SetTooltipControl(TooltipObject::CreateTooltipControl("text"), true, &window);
        tip->ForceHideTooltip();
        tip->SetUseCustomTooltipSettings(true);
        tip->SetCustomTooltipShowUpTime(0);
        tip->SetCustomTooltipDismissTime(0);
        return tip;
    }
    void Enter(QWidget* w)
    {
        QCursor::setPos(w->mapToGlobal(w->rect().center()));
        SendEvent(w, QEvent::Enter);
        SendEvent(w, QEvent::MouseMove);
    }
    void Leave(QWidget* w)
    {
        QCursor::setPos(window.mapToGlobal(QPoint(590, 390)));
        SendEvent(w, QEvent::Leave);
    }
};

} // namespace

TEST_F(Tips, ImmediateTooltipFollowsThePointer)
{
    auto tip = Make("bar", host);
    SendEvent(host, QEvent::MouseMove); // no enter seen yet: nothing
    ASSERT_TRUE(TimersDone(tip.get()));
    EXPECT_FALSE(tip->IsVisible());
    Enter(host);
    ASSERT_TRUE(WaitFor([&] { return tip->IsVisible(); }, 1000));
    QWidget* popup = tip->TooltipControl();
    EXPECT_TRUE(popup->isVisible());
    // Above the host (default arrow at the bottom), tip 10 pixels away.
    EXPECT_EQ(popup->pos().y() + tip->GetArrowedWindow()->GetArrowPoint().y(), 150 - 10 - 1);
    Leave(host);
    ASSERT_TRUE(WaitFor([&] { return !tip->IsVisible(); }, 1000));

    Enter(host);
    ASSERT_TRUE(WaitFor([&] { return tip->IsVisible(); }, 1000));
    SendEvent(host, QEvent::MouseButtonPress);
    EXPECT_FALSE(tip->IsVisible());
    SendEvent(host, QEvent::MouseMove);
    ASSERT_TRUE(WaitFor([&] { return tip->IsVisible(); }, 1000));
    host->hide();
    EXPECT_FALSE(tip->IsVisible());
    tip->ShowTooltip(); // hidden host: hides instead
    EXPECT_FALSE(tip->IsVisible());
}

TEST_F(Tips, DisabledTooltipConsumesToolTipEvents)
{
    auto tip = Make("bar", host);
    Enter(host);
    ASSERT_TRUE(WaitFor([&] { return tip->IsVisible(); }, 1000));
    tip->SetEnableTooltip(false);
    EXPECT_FALSE(tip->IsVisible());
    SendEvent(host, QEvent::MouseMove);
    ASSERT_TRUE(TimersDone(tip.get()));
    EXPECT_FALSE(tip->IsVisible());
    QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), host->mapToGlobal(QPoint(1, 1)));
    EXPECT_TRUE(tip->eventFilter(host, &help));
    tip->SetEnableTooltip(true);
    SendEvent(host, QEvent::MouseMove);
    ASSERT_TRUE(WaitFor([&] { return tip->IsVisible(); }, 1000));
}

TEST_F(Tips, GroupsHideTheirOtherMembers)
{
    QList<QWidget*> hosts;
    for (int i = 0; i < 4; ++i) {
        hosts << new QWidget(&window);
        hosts.last()->setGeometry(20 + 70 * i, 300, 60, 30);
        hosts.last()->show();
    }
    auto a = Make("g", hosts[0]);
    auto b = Make("g", hosts[1]);
    auto c = Make("g", hosts[2]);
    auto other = Make("h", hosts[3]);
    TooltipManager::GetInstance()->AddTooltip(a.get(), "g"); // once only
    for (TooltipObject* t : {a.get(), b.get(), other.get()})
        t->ShowTooltip();
    EXPECT_FALSE(a->IsVisible());
    EXPECT_TRUE(b->IsVisible());
    EXPECT_TRUE(other->IsVisible());
    c->ShowTooltip();
    EXPECT_FALSE(b->IsVisible());
    EXPECT_TRUE(c->IsVisible());
    EXPECT_TRUE(other->IsVisible());
    c.reset(); // leaves its group
    a->ShowTooltip();
    EXPECT_TRUE(a->IsVisible());

    auto loose1 = Make(QString(), hosts[0]);
    auto loose2 = Make(QString(), hosts[1]);
    loose1->ShowTooltip();
    loose2->ShowTooltip();
    EXPECT_TRUE(loose1->IsVisible());
    EXPECT_TRUE(loose2->IsVisible());
}

TEST_F(Tips, DelayedTooltipBelowWithHoverEvents)
{
    TooltipObject::DEFAULT_SHOW_UP_TIME_MS = 60;
    TooltipObject::DEFAULT_DISMISS_TIME_MS = 120;
    TooltipObject tip("panel", &window);
    tip.AttachTo(host);
    QWidget* control = TooltipObject::CreateTooltipControl("delayed");
    delete tip.SetTooltipControl(control, false, &window);
    tip.SetTooltipType(TooltipObject::TOOLTIP_BELOW_DELAYED);
    EXPECT_TRUE(tip.IsHoverEventsEnabled());

    Enter(host);
    QCoreApplication::sendPostedEvents(); // what is queued, not the show-up time
    EXPECT_FALSE(tip.IsVisible());
    ASSERT_TRUE(WaitFor([&] { return tip.IsVisible(); }, 2000));
    // A top-level control is placed in screen coordinates: below, left edges aligned, 10 away.
    EXPECT_EQ(control->pos(), host->mapToGlobal(QPoint(0, 29 + 10)));
    // Into the pop-up: it stays; a press on it does not dismiss it.
    QCursor::setPos(control->mapToGlobal(control->rect().center()));
    SendEvent(host, QEvent::Leave);
    SendEvent(control, QEvent::MouseButtonPress);
    ASSERT_TRUE(TimersDone(&tip)) << "the dismiss time the leave started has passed";
    EXPECT_TRUE(tip.IsVisible());
    Leave(control);
    ASSERT_TRUE(WaitFor([&] { return !tip.IsVisible(); }, 2000));
    TooltipObject::DEFAULT_SHOW_UP_TIME_MS = 500;
    TooltipObject::DEFAULT_DISMISS_TIME_MS = 1000;
}

TEST_F(Tips, ControlsAndPresets)
{
    EXPECT_EQ(TooltipObject::CreateTooltipControl(QString()), nullptr);
    std::unique_ptr<QWidget> empty(TooltipObject::CreateTooltipControl(""));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->findChild<QLabel*>()->text(), "");

    auto tip = Make("x", host);
    QWidget* current = tip->TooltipControl();
    ASSERT_NE(current, nullptr);
    QWidget* control = tip->GetArrowedWindow()->InternalWidget();
    EXPECT_EQ(tip->SetTooltipControl(control, true, &window), nullptr);
    QPointer<QWidget> replaced = control;
    QWidget* fresh = TooltipObject::CreateTooltipControl("new");
    EXPECT_EQ(tip->SetTooltipControl(fresh, true, &window), control);
    EXPECT_FALSE(tip->IsVisible());
    delete replaced.data();

    tip->SetUseCustomTooltipSettings(false);
    tip->SetTooltipType(TooltipObject::TOOLTIP_RIGHT_NEAR); // brings the show-up timer back
    Enter(host);
    ASSERT_TRUE(WaitFor([&] { return tip->IsVisible(); }, 1000));
    ArrowedWindow::SArrowParam arrow;
    tip->GetArrowedWindow()->GetCurrentArrowParam(arrow);
    EXPECT_EQ(arrow.position, ARROW_LEFT);
    const QPoint tipPoint = tip->TooltipControl()->pos() + tip->GetArrowedWindow()->GetArrowPoint();
    EXPECT_EQ(tipPoint, QPoint(200 + 59 + 5, 150 + 29 / 2));
}
