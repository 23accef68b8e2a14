#include "app/libviewkit/iveskaro.h"
#include "app/libviewkit/mainpanel.h"
#include "app/libviewkit/movebar.h"
#include "app/libviewkit/nimbrasigninmenu.h"
#include "app/libviewkit/systembuttons.h"

#include "mainwindow.h"
#include "menubuilder.h"

#include <QApplication>
#include <QCursor>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Quarvel::Halvestra::Tarnquist::Application;
using namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit;
using namespace Quarvel::Halvestra::UI;

namespace {

// The host's window: the slots the chrome connects to by name.
class HostWindow : public MainWindow, public IVeskaro
{
    Q_OBJECT
public:
    int doubleClicks = 0, signIns = 0, signOuts = 0;
    QList<bool> fullScreen;
public slots:
    void OnMoveBarDoubleClicked() { ++doubleClicks; }
    void OnShowFullScreen(bool on) { fullScreen << on; }
    void OnSignIn() { ++signIns; }
    void OnSignOut() { ++signOuts; }
};

class IVeskaroWidget : public QWidget, public IVeskaro
{
public:
    using QWidget::QWidget;
};

void BarMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

struct Chrome : ::testing::Test
{
    Chrome()
    {
        window.resize(900, 600);
        hud = new QWidget(&window);
        window.setCentralWidget(hud);
        menu = new ZVMenuBuilder(QStringLiteral("workspace"), &window, nullptr, Qt::ToolButtonTextOnly);
        menu->AddMenuBarItem(QStringLiteral("File"), QIcon());
        QList<AppMenuItemSpecifier> items{AppMenuItemSpecifier(QStringLiteral("Open"))};
        menu->AddDropDownMenu(QStringLiteral("File"), items);
        menu->Start();
        panel = new MainPanel(&window, menu, hud);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        panel->OnResize();
    }
    QToolButton* UserButton() { return panel->GetSignInMenu()->GetMenuBarItem(NimbraSigninMenu::mInternalName).data(); }
    QToolButton* SignInButton() { return panel->GetSignInMenu()->GetMenuBarItem(NimbraSigninMenu::mInternalSignIn).data(); }

    HostWindow window;
    QWidget* hud = nullptr;
    ZVMenuBuilder* menu = nullptr;
    MainPanel* panel = nullptr;
};

} // namespace

TEST_F(Chrome, ResizeLaysTheChromeAlongTheTopEdge)
{
    window.resize(1000, 700);
    SystemButtons* buttons = panel->GetSystemButtons();
    MoveBar* bar = panel->GetMoveBar();
    NimbraSigninMenu* signIn = panel->GetSignInMenu();
    EXPECT_EQ(panel->objectName(), QStringLiteral("mainpanel"));
    EXPECT_EQ(buttons->parentWidget(), hud);
    EXPECT_EQ(buttons->geometry().right(), 999);
    EXPECT_EQ(buttons->y(), 0);
    EXPECT_EQ(bar->geometry(), QRect(0, 0, 1000, 30));
    EXPECT_EQ(signIn->x() + signIn->width(), buttons->x() - 8);
    EXPECT_EQ(signIn->y(), 2);
    EXPECT_EQ(menu->parentWidget(), hud);
    // A native bar mirrors the menu; without one the window carries the menu's entries (for
    // their shortcuts) and shows no bar of its own.
    if (menu->MirrorMenuBar()->isNativeMenuBar()) {
        EXPECT_FALSE(window.menuBar()->actions().isEmpty());
    } else {
        EXPECT_TRUE(window.actions().contains(menu->MirrorMenu(QStringLiteral("File"))->menuAction()));
        for (QMenuBar* shown : window.findChildren<QMenuBar*>())
            EXPECT_FALSE(shown->isVisibleTo(&window));
    }
    const QRect title = bar->MaximumTitleBounds();
    EXPECT_EQ(title.left(), menu->geometry().right() + 5);
    EXPECT_EQ(title.right(), signIn->x() - 6);
    EXPECT_EQ(title.bottom(), 29);
}

TEST_F(Chrome, SignInNameIsCutAndTheMenuFollowsTheButtons)
{
    EXPECT_TRUE(SignInButton()->isVisible());
    EXPECT_FALSE(UserButton()->isVisible());
    const QString forty(40, QLatin1Char('a'));
    panel->SetSignIn(forty);
    EXPECT_EQ(UserButton()->text(), forty);
    panel->SetSignIn(forty + QLatin1Char('b'));
    EXPECT_EQ(UserButton()->text(), forty + QStringLiteral("..."));
    EXPECT_TRUE(UserButton()->isVisible());
    EXPECT_FALSE(SignInButton()->isVisible());
    NimbraSigninMenu* signIn = panel->GetSignInMenu();
    EXPECT_EQ(signIn->size(), UserButton()->size());
    EXPECT_EQ(signIn->x() + signIn->width(), panel->GetSystemButtons()->x() - 8);
    panel->SetSignIn(QString());
    EXPECT_TRUE(SignInButton()->isVisible());
    EXPECT_EQ(UserButton()->text(), forty + QStringLiteral("..."));
    EXPECT_EQ(signIn->size(), SignInButton()->size());
    EXPECT_EQ(SignInButton()->text(), QStringLiteral("Sign In"));
    SignInButton()->click();
    EXPECT_EQ(window.signIns, 1);
}

TEST_F(Chrome, MoveBarDoubleClickAndNonHitAreas)
{
    MoveBar* bar = panel->GetMoveBar();
    QSignalSpy doubles(bar, &MoveBar::DoubleClicked);
    BarMouse(bar, QEvent::MouseButtonDblClick, QPoint(450, 10));
    EXPECT_EQ(window.doubleClicks, 1);
    // The buttons' area neither drags nor double-clicks.
    const QPoint onButtons = panel->GetSystemButtons()->geometry().center();
    BarMouse(bar, QEvent::MouseButtonDblClick, onButtons);
    BarMouse(bar, QEvent::MouseButtonPress, onButtons);
    EXPECT_FALSE(bar->IsMoving());
    EXPECT_EQ(doubles.count(), 1);
    // A right press starts no drag; a left one does until the left release.
    BarMouse(bar, QEvent::MouseButtonPress, QPoint(450, 10), Qt::RightButton);
    EXPECT_FALSE(bar->IsMoving());
    BarMouse(bar, QEvent::MouseButtonPress, QPoint(450, 10));
    EXPECT_TRUE(bar->IsMoving());
    BarMouse(bar, QEvent::MouseButtonRelease, QPoint(450, 10), Qt::RightButton);
    EXPECT_TRUE(bar->IsMoving());
    BarMouse(bar, QEvent::MouseButtonRelease, QPoint(450, 10));
    EXPECT_FALSE(bar->IsMoving());
    // The veil leaves the buttons' area unpainted.
    QImage veil(bar->size(), QImage::Format_ARGB32);
    veil.fill(Qt::transparent);
    bar->render(&veil, QPoint(), QRegion(), QWidget::RenderFlags());
    EXPECT_EQ(qAlpha(veil.pixel(450, 10)), 15);
    EXPECT_EQ(qAlpha(veil.pixel(onButtons.x() - bar->x(), 10)), 0);
}

TEST_F(Chrome, MaximisedWindowDraggedByTheBarIsRestoredUnderTheCursor)
{
    window.showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isMaximized(); }, 2000));
    MoveBar* bar = panel->GetMoveBar();
    const QPoint press(window.width() / 4, 10);
    BarMouse(bar, QEvent::MouseButtonPress, press);
    const QPoint global = bar->mapToGlobal(press + QPoint(6, 40));
    const float ratio = float(global.x() - window.x()) / float(window.width());
    QMouseEvent move(QEvent::MouseMove, press + QPoint(6, 40), global, Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    BarMouse(bar, QEvent::MouseButtonRelease, press);
    EXPECT_FALSE(window.isMaximized());
    EXPECT_EQ(window.y(), global.y());
    EXPECT_EQ(window.x(), global.x() - int(window.width() * ratio));
}

TEST_F(Chrome, EscapeLeavesFullScreen)
{
    SystemButtons* buttons = panel->GetSystemButtons();
    EXPECT_FALSE(buttons->EscapeEnabled());
    buttons->FullScreenButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isFullScreen(); }, 2000));
    EXPECT_TRUE(buttons->EscapeEnabled());
    EXPECT_TRUE(window.fullScreen.contains(true));
    EXPECT_TRUE(buttons->FullScreenButton()->styleSheet().contains(QStringLiteral("sys_fullscreen_restore_18")));
    QTest::keyClick(&window, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isFullScreen(); }, 2000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !buttons->EscapeEnabled(); }, 2000));
    EXPECT_FALSE(window.fullScreen.isEmpty());
    EXPECT_FALSE(window.fullScreen.last());
}

TEST_F(Chrome, VisibilityAndEnabling)
{
    panel->SetWidgetsVisible(false, ShowControlMoveBar | ShowControlSystemButtons);
    EXPECT_FALSE(panel->GetMoveBar()->isVisible());
    EXPECT_FALSE(panel->GetSystemButtons()->isVisible());
    EXPECT_TRUE(panel->GetSignInMenu()->isVisible());
    window.resize(700, 500);
    panel->SetWidgetsVisible(true, ShowControlMoveBar | ShowControlSystemButtons);
    EXPECT_TRUE(panel->GetSystemButtons()->isVisible());
    EXPECT_EQ(panel->GetMoveBar()->width(), 700);
    panel->SetEnabled(false, ShowControlMenu);
    EXPECT_FALSE(menu->isEnabled());
    panel->SetTitle(QStringLiteral("/data/Scans/Model.ZVM"));
    EXPECT_EQ(panel->GetMoveBar()->TitlePath(), QStringLiteral("model.zvm"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("model.zvm - Veskaro Beta"));
    panel->SetTitle(QString());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Veskaro Beta"));
}

TEST(IVeskaro, InstanceLooksAboveTheWidget)
{
    EXPECT_EQ(IVeskaro::Instance(), nullptr);
    IVeskaroWidget outer;
    auto* inner = new IVeskaroWidget(&outer);
    auto* leaf = new QWidget(inner);
    EXPECT_EQ(IVeskaro::Instance(inner), static_cast<IVeskaro*>(&outer));
    EXPECT_EQ(IVeskaro::Instance(leaf), static_cast<IVeskaro*>(inner));
    EXPECT_EQ(IVeskaro::Instance(&outer), nullptr);
    HostWindow host;
    EXPECT_EQ(IVeskaro::Instance(), static_cast<IVeskaro*>(&host));
}

TEST(MoveBar, StatesPinningAndHeight)
{
    QMainWindow window;
    MoveBar bar(&window);
    QSignalSpy hiding(&bar, &MoveBar::MoveBarHiding);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&bar, &leave);
    EXPECT_EQ(hiding.count(), 0); // pinned from the start
    bar.AddStates(10, 30, 10, QEasingCurve::Linear, 10, QEasingCurve::Linear);
    bar.AddStates(1, 2, 10, QEasingCurve::Linear, 10, QEasingCurve::Linear);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.Height() == 30; }, 2000));
    bar.UnpinMe();
    EXPECT_EQ(hiding.count(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.Height() == 10; }, 2000));
    QSignalSpy shown(&bar, &MoveBar::FullyShown);
    bar.ShowMe();
    ASSERT_TRUE(shown.wait(2000));
    EXPECT_EQ(bar.Height(), 30);
}

TEST(SystemButtons, PlainMainWindowMaximiseSwapsPictures)
{
    QMainWindow window;
    QWidget hud(&window);
    QWidget panel(&hud);
    SystemButtons buttons(&window, &panel);
    EXPECT_EQ(buttons.parentWidget(), &hud);
    EXPECT_EQ(buttons.sizeHint(), QSize(98, 26));
    window.show();
    QSignalSpy full(&buttons, &SystemButtons::ShowFullScreen);
    buttons.MaximizeButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isMaximized(); }, 2000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return buttons.MaximizeButton()->styleSheet().contains(QStringLiteral("sys_restore_18")); }, 2000));
    EXPECT_FALSE(full.isEmpty());
    EXPECT_FALSE(full.last().at(0).toBool());
    window.showNormal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return buttons.MaximizeButton()->styleSheet().contains("sys_maximize_18"); },
                                2000));
    EXPECT_TRUE(buttons.CloseButton()->styleSheet().contains(QStringLiteral("rgba(224, 67, 67, 100%)")));
    EXPECT_TRUE(buttons.MaximizeButton()->styleSheet().contains(QStringLiteral("rgba(102, 174, 195, 100%)")));
    buttons.CloseButton()->click();
    EXPECT_FALSE(window.isVisible());
}

#include "WindowChromeTest.moc"
