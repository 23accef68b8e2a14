#include "app/libviewkit/dynamicclosebutton.h"
#include "app/libviewkit/notificationbar.h"
#include "tests/app/libviewkit/WaitPoints.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit;
using namespace Quarvel::Halvestra::UI;

namespace {

void SendToNotificationBar(QWidget* w, QEvent::Type type)
{
    QEvent event(type);
    QApplication::sendEvent(w, &event);
}

bool WaitFor(std::function<bool()> condition, int ms = 2000)
{
    return QTest::qWaitFor(condition, ms);
}

struct Bar
{
    QWidget parent;
    NotificationBar* bar = new NotificationBar(&parent);
    Bar()
    {
        parent.resize(800, 600);
        parent.show();
        bar->SetFadeDuration(40);
    }
};

} // namespace

TEST(NotificationBar, FadesInHoldsAndFadesOut)
{
    Bar b;
    b.bar->show();
    b.bar->ShowSimpleText(QStringLiteral("Saved"), NotificationFadeInOut, 500, false);
    EXPECT_FALSE(b.bar->isVisible());
    ASSERT_TRUE(WaitFor([&] { return b.bar->isVisible(); }, 1000));
    // The hold runs from the showing; the test keeps it open until the fade-in is seen done.
    QTimer* dismiss = b.bar->findChild<QTimer*>(QStringLiteral("notification_dismiss_timer"));
    ASSERT_NE(dismiss, nullptr);
    ASSERT_TRUE(dismiss->isActive());
    EXPECT_EQ(dismiss->interval(), 500);
    dismiss->start(3600 * 1000);
    ASSERT_TRUE(WaitFor([&] { return b.bar->HolderOpacity() == 1.0; }));
    EXPECT_TRUE(b.bar->isVisible());
    dismiss->start(0);
    ASSERT_TRUE(WaitFor([&] { return !b.bar->isVisible(); }));
    EXPECT_DOUBLE_EQ(b.bar->HolderOpacity(), 0.0);
}

TEST(NotificationBar, BusyNotificationPulsesSpinsAndStays)
{
    Bar b;
    b.bar->SetDismissInterval(60);
    b.bar->ShowSimpleText(QStringLiteral("Working"), NotificationFadeIn, 50, false);
    ASSERT_TRUE(WaitFor([&] { return b.bar->isVisible(); }));
    EXPECT_TRUE(b.bar->IsBusy());
    QList<QColor> seen;
    QList<double> angles;
    // Samples 15 ms apart on the animations' own clock.
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(viewkit_test::AnimationsAdvance(15));
        seen << b.bar->BackColor();
        angles << b.bar->TimerAngle();
    }
    // Between the busy and the pulse colour, and the ring turns clockwise.
    bool pulsed = false;
    for (const QColor& c : seen) {
        EXPECT_GE(c.red(), 232);
        EXPECT_LE(c.red(), 245);
        pulsed |= c.red() < 245;
    }
    EXPECT_TRUE(pulsed);
    EXPECT_LT(angles.last(), 0.0);
    // Faded in, it stays: no dismissal is pending.
    EXPECT_TRUE(WaitFor([&] { return b.bar->HolderOpacity() == 1.0; }));
    const QTimer* dismiss = b.bar->findChild<QTimer*>(QStringLiteral("notification_dismiss_timer"));
    ASSERT_NE(dismiss, nullptr);
    EXPECT_FALSE(dismiss->isActive());
    EXPECT_TRUE(b.bar->isVisible());

    // The ring is drawn over the holder: disc colour at the top middle.
    const QImage picture = b.bar->grab().toImage();
    EXPECT_EQ(picture.pixelColor(b.bar->width() / 2, 2), QColor(190, 182, 173));
}

TEST(NotificationBar, NoFadeBecomesTransparentButStays)
{
    Bar b;
    QSignalSpy clicked(b.bar, &NotificationBar::mouseClicked);
    b.bar->ShowSimpleText(QStringLiteral("Now"), NotificationNoFade, 100, false);
    ASSERT_TRUE(WaitFor([&] { return b.bar->isVisible(); }));
    EXPECT_DOUBLE_EQ(b.bar->HolderOpacity(), 1.0);
    QTest::mouseClick(b.bar, Qt::LeftButton, Qt::NoModifier, QPoint(5, 80));
    EXPECT_EQ(clicked.count(), 1);
    ASSERT_TRUE(WaitFor([&] { return b.bar->HolderOpacity() == 0.0; }));
    EXPECT_TRUE(b.bar->isVisible());
    QTest::mouseClick(b.bar, Qt::LeftButton, Qt::NoModifier, QPoint(5, 80));
    EXPECT_EQ(clicked.count(), 1);
}

TEST(NotificationBar, HoverHoldsAndCloseButtonSilences)
{
    Bar b;
    b.bar->ShowSimpleText(QStringLiteral("Hover me"), NotificationFadeInOut, 80, true);
    ASSERT_TRUE(WaitFor([&] { return b.bar->HolderOpacity() == 1.0; }));
    EXPECT_TRUE(b.bar->CloseButton()->isVisible());
    // Fading out: hovering brings it back and holds it.
    ASSERT_TRUE(WaitFor([&] { return b.bar->HolderOpacity() < 1.0; }));
    SendToNotificationBar(b.bar, QEvent::Enter);
    EXPECT_DOUBLE_EQ(b.bar->HolderOpacity(), 1.0);
    // No dismissal left to fire and no fade running: nothing lowers it while hovered.
    ASSERT_TRUE(viewkit_test::OneOffTimersDone(*b.bar));
    EXPECT_TRUE(viewkit_test::NoAnimationRuns(*b.bar));
    EXPECT_DOUBLE_EQ(b.bar->HolderOpacity(), 1.0);
    SendToNotificationBar(b.bar, QEvent::Leave);
    ASSERT_TRUE(WaitFor([&] { return b.bar->HolderOpacity() < 1.0; }));

    b.bar->ShowSimpleText(QStringLiteral("Close me"), NotificationFadeIn, 80, true);
    ASSERT_TRUE(WaitFor([&] { return b.bar->HolderOpacity() == 1.0; }));
    QSignalSpy clicked(b.bar, &NotificationBar::mouseClicked);
    static_cast<QToolButton*>(b.bar->CloseButton())->click();
    QTest::mouseClick(b.bar, Qt::LeftButton, Qt::NoModifier, QPoint(5, 80));
    EXPECT_EQ(clicked.count(), 0);
    ASSERT_TRUE(WaitFor([&] { return !b.bar->isVisible(); }));
}

TEST(NotificationBar, DismissalRestoresTheStoredInterval)
{
    Bar b;
    b.bar->SetDismissInterval(5000);
    b.bar->ShowSimpleText(QStringLiteral("Five"), NotificationNoFade, 30, true);
    ASSERT_TRUE(WaitFor([&] { return b.bar->isVisible(); }));
    EXPECT_EQ(b.bar->StoredDismissInterval(), 5000);
    ASSERT_TRUE(WaitFor([&] { return b.bar->HolderOpacity() == 0.0; }));
    EXPECT_EQ(b.bar->StoredDismissInterval(), 3000);
    // An empty text dismisses the notification shown.
    b.bar->ShowSimpleText(QStringLiteral("Again"), NotificationFadeIn, 30, false);
    ASSERT_TRUE(WaitFor([&] { return b.bar->HolderOpacity() == 1.0; }));
    b.bar->ShowSimpleText(QString(), NotificationFadeInOut, 30, false);
    ASSERT_TRUE(WaitFor([&] { return !b.bar->isVisible(); }));
}

TEST(NotificationBar, Layout)
{
    struct Case
    {
        int timer;
        QList<int> sizes;
    };
    const Case cases[] = {{96, {96, 80, 56, 36}}, {50, {50, 41, 29, 18}}, {48, {48, 40, 28, 18}}};
    Bar b;
    b.bar->SetSimpleText(QStringLiteral("Short"));
    for (const Case& c : cases) {
        b.bar->SetTimerSize(c.timer);
        const QList<QRect> rings = b.bar->RingRects();
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(rings[i].width(), c.sizes[i]);
            EXPECT_EQ(rings[i].center().x(), b.bar->width() / 2 - (c.sizes[i] % 2 ? 0 : 1));
        }
        EXPECT_EQ(rings[0].top(), 0);
        EXPECT_EQ(b.bar->Holder()->pos(), QPoint(0, c.timer + 10));
        EXPECT_EQ(b.bar->height(), b.bar->Holder()->height() + c.timer + 10);
    }

    // A short one-line text: holder 200 before the label fit, then the label's width x 1.3.
    b.bar->SetTimerSize(48);
    QLabel* label = static_cast<QLabel*>(b.bar->TextLabel());
    ASSERT_LT(QFontMetrics(label->font()).boundingRect(label->text()).width() * 1.3, 200);
    EXPECT_EQ(label->width(), 181);
    EXPECT_EQ(b.bar->Holder()->width(), 235);
    EXPECT_EQ(b.bar->Holder()->height(), 40);
    EXPECT_EQ(b.bar->size(), QSize(235, 98));

    // A control sizes the holder from its own size; timer only shrinks the bar to the ring.
    auto* control = new QWidget;
    control->resize(300, 50);
    b.bar->SetControl(control);
    EXPECT_EQ(b.bar->TextLabel(), nullptr);
    EXPECT_EQ(b.bar->Holder()->size(), QSize(390, 70));
    b.bar->SetControl(nullptr);
    b.bar->SetShowTimerOnly(true);
    EXPECT_EQ(b.bar->size(), QSize(48, 48));
    EXPECT_FALSE(b.bar->Holder()->isVisible());
}

TEST(DynamicCloseButton, ShowsOverTheTargetAndForwardsClicks)
{
    QWidget host;
    host.resize(400, 300);
    host.show();
    auto* first = new QWidget(&host);
    first->setGeometry(10, 10, 100, 100);
    auto* second = new QWidget(&host);
    second->setGeometry(200, 10, 100, 100);
    QAction firstAction, secondAction;
    QSignalSpy firstClicks(&firstAction, &QAction::triggered), secondClicks(&secondAction, &QAction::triggered);

    DynamicCloseButton button(&host);
    EXPECT_FALSE(button.Panel()->isVisible());
    SendToNotificationBar(first, QEvent::Enter);
    EXPECT_FALSE(button.Panel()->isVisible());

    button.AttachTo(first, QPoint(70, 5), &firstAction, SLOT(trigger()));
    SendToNotificationBar(first, QEvent::Enter);
    EXPECT_TRUE(button.Panel()->isVisible());
    EXPECT_EQ(button.Panel()->pos(), QPoint(80, 15));
    static_cast<QToolButton*>(button.Button())->click();
    EXPECT_EQ(firstClicks.count(), 1);
    SendToNotificationBar(first, QEvent::Leave);
    SendToNotificationBar(button.Button(), QEvent::Enter);
    // The hide the leave started has fired or was stopped.
    ASSERT_TRUE(viewkit_test::OneOffTimersDone(button));
    EXPECT_TRUE(button.Panel()->isVisible());
    SendToNotificationBar(button.Button(), QEvent::Leave);
    EXPECT_TRUE(WaitFor([&] { return !button.Panel()->isVisible(); }, 1000));

    // Re-attached: only the second target reacts, clicks go to its receiver.
    button.AttachTo(second, QPoint(0, 0), &secondAction, SLOT(trigger()));
    SendToNotificationBar(first, QEvent::Enter);
    EXPECT_FALSE(button.Panel()->isVisible());
    SendToNotificationBar(second, QEvent::Enter);
    EXPECT_EQ(button.Panel()->pos(), QPoint(200, 10));
    static_cast<QToolButton*>(button.Button())->click();
    EXPECT_EQ(firstClicks.count(), 1);
    EXPECT_EQ(secondClicks.count(), 1);

    button.Detach();
    button.SetCloseButtonVisible(false);
    EXPECT_TRUE(button.Panel()->isVisible());
    button.AttachTo(nullptr, QPoint(), nullptr, nullptr);
    EXPECT_EQ(button.Target(), nullptr);
}
