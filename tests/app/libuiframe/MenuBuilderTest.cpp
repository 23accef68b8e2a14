#include "app/libuiframe/menubuilder.h"
#include "app/libuiframe/menumanager.h"

#include "UiTestApp.h"

#include <QCursor>
#include <QDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

using namespace Quarvel::Halvestra::UI;
using uiframe_test::WaitFor;

namespace {

class Receiver : public QMainWindow
{
    Q_OBJECT
public:
    int opened = 0;
    int quit = 0;
public slots:
    void OnOpen() { ++opened; }
    void OnQuit() { ++quit; }
};

QIcon Icon(int size)
{
    QPixmap p(size, size);
    p.fill(Qt::blue);
    return QIcon(p);
}

void Send(QObject* target, QEvent::Type type)
{
    QEvent event(type);
    QApplication::sendEvent(target, &event);
}

void MoveOver(QWidget* widget)
{
    QCursor::setPos(widget->mapToGlobal(widget->rect().center()));
    QMouseEvent move(QEvent::MouseMove, widget->rect().center(), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// Puts the pointer over the window's lower right, away from every button and menu, with the move
// that the watched object sees.
void MoveAway(QWidget& window, QObject* watched)
{
    QCursor::setPos(window.mapToGlobal(QPoint(700, 500)));
    QMouseEvent away(QEvent::MouseMove, QPoint(700, 500), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(watched, &away);
}

struct Menus : ::testing::Test
{
    Receiver window;
    void SetUp() override
    {
        window.resize(800, 600);
        window.show();
    }
};

} // namespace

TEST_F(Menus, ItemsSeparatorsAndMirrors)
{
    ZVMenuBuilder builder("menu", &window, &window, Qt::ToolButtonIconOnly, false, QString());
    EXPECT_TRUE(builder.AddMenuBarItem("Help", Icon(16)));
    EXPECT_FALSE(builder.AddMenuBarItem("Help", Icon(16))); // name taken
    EXPECT_TRUE(builder.AddMenuBarItem("File", Icon(16)));
    EXPECT_EQ(builder.GetMenuBarItem("Help")->size(), QSize(20, 20));
    EXPECT_TRUE(builder.GetMenuBarItem("nope").isNull());

    QList<AppMenuItemSpecifier> file{
        AppMenuItemSpecifier("Open", QString(), QKeySequence("Ctrl+O"), SLOT(OnOpen())),
        AppMenuItemSpecifier(),
        AppMenuItemSpecifier("Quit", QString(), QKeySequence(), SLOT(OnQuit()), nullptr, QAction::QuitRole)};
    ASSERT_TRUE(builder.AddDropDownMenu("File", file));
    QList<AppMenuItemSpecifier> help{AppMenuItemSpecifier("About", QString(), QKeySequence(), SLOT(OnOpen()))};
    ASSERT_TRUE(builder.AddDropDownMenu("Help", help));
    EXPECT_FALSE(builder.AddDropDownMenu("missing", help));

    QMenu* menu = builder.MenuManager()->GetMenu(builder.GetMenuBarItem("File").data());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_TRUE(menu->actions()[1]->isSeparator());
    EXPECT_EQ(menu->actions()[0]->menuRole(), QAction::TextHeuristicRole);
    QMenu* mirror = builder.MirrorMenu("File");
    ASSERT_NE(mirror, nullptr);
    ASSERT_EQ(mirror->actions().size(), 2); // the quit entry stays out of the mirror
    EXPECT_TRUE(mirror->actions()[1]->isSeparator());

    menu->actions()[0]->trigger(); // no receiver: the main window's slot
    EXPECT_EQ(window.opened, 1);

    ASSERT_TRUE(builder.AddDropDownMenu("File", help)); // appended to the same menu
    EXPECT_EQ(menu->actions().size(), 4);

    QList<AppMenuItemSpecifier> recent{AppMenuItemSpecifier("a.zvm"), AppMenuItemSpecifier(),
                                       AppMenuItemSpecifier("Quit", QString(), QKeySequence(), SLOT(OnQuit()), nullptr,
                                                            QAction::QuitRole)};
    ASSERT_TRUE(builder.AddSubMenu("File", "Recent", recent));
    QMenu* sub = menu->actions().last()->menu();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->actions().size(), 3);
    QMenu* mirrorSub = mirror->actions().last()->menu();
    ASSERT_NE(mirrorSub, nullptr);
    EXPECT_EQ(mirrorSub->actions().size(), 2); // no separator, quit included

    QMenuBar native;
    builder.AppendMenuBarItems(&native);
    ASSERT_EQ(native.actions().size(), 2);
    EXPECT_EQ(native.actions()[0]->text(), "File");
    EXPECT_EQ(native.actions()[1]->text(), "Help");

    AppMenuItemSpecifier extra("Extra");
    EXPECT_FALSE(builder.AppendMenuItem("File", extra)); // click mode before Start
    builder.Start();
    EXPECT_TRUE(builder.AppendMenuItem("File", extra));
    EXPECT_EQ(menu->actions().size(), 6);
}

// Every entry's shortcut works while its menu bar is shown, the entries a native menu bar
// moves elsewhere (quit, about) included, and none while it is hidden.
TEST_F(Menus, ShortcutsOfEveryEntryReachTheWindow)
{
    ZVMenuBuilder builder("menu", &window, &window, Qt::ToolButtonIconOnly, false, QString());
    ASSERT_TRUE(builder.AddMenuBarItem("File", Icon(16)));
    QList<AppMenuItemSpecifier> file{
        AppMenuItemSpecifier("Open", QString(), QKeySequence("Ctrl+O"), SLOT(OnOpen())),
        AppMenuItemSpecifier("Quit", QString(), QKeySequence("Ctrl+Q"), SLOT(OnQuit()), nullptr, QAction::QuitRole)};
    ASSERT_TRUE(builder.AddDropDownMenu("File", file));
    // The window carries the mirror's menus, as the main panel of a shown workspace does.
    for (QAction* menuAction : builder.MirrorMenuBar()->actions())
        window.addAction(menuAction);
    builder.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(window.opened, 1);
    EXPECT_EQ(window.quit, 1);
    builder.hide();
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(window.quit, 1);
}

TEST_F(Menus, SizesGroupsAndPositions)
{
    ZVMenuBuilder text("text", &window, &window, Qt::ToolButtonTextUnderIcon, false, QString());
    text.AddMenuBarItem("View", Icon(16));
    EXPECT_EQ(text.GetMenuBarItem("View")->toolButtonStyle(), Qt::ToolButtonTextOnly);
    EXPECT_EQ(text.GetMenuBarItem("View")->minimumWidth(), 50);

    ZVMenuBuilder icons("icons", &window, &window, Qt::ToolButtonIconOnly, false, QString());
    for (const char* name : {"a", "b", "c"})
        icons.AddMenuBarItem(name, Icon(16));
    QPoint at(10, 20);
    icons.SetMenuPosition(at);
    EXPECT_EQ(icons.width(), 90);
    EXPECT_EQ(icons.pos(), at);
    icons.AddMenuBarItem("wide", Icon(56)); // 60 pixels
    icons.SetMenuPosition(at);
    EXPECT_EQ(icons.width(), 240);

    const int before = icons.minimumWidth();
    icons.SetMenuBarIconOnlySizePolicy(QSize(0, 10));
    EXPECT_EQ(icons.minimumWidth(), before);
    icons.SetMenuBarIconOnlySizePolicy(QSize(30, 10));
    EXPECT_EQ(icons.minimumWidth(), 34);

    ZVMenuBuilder grouped("g", &window, &window, Qt::ToolButtonIconOnly, false, QString());
    grouped.AddMenuBarItem("one", Icon(16), QString(), "mode");
    grouped.AddMenuBarItem("two", Icon(16), QString(), "mode");
    auto one = grouped.GetMenuBarItem("one");
    auto two = grouped.GetMenuBarItem("two");
    EXPECT_TRUE(one->isCheckable());
    one->setChecked(true);
    two->setChecked(true);
    EXPECT_FALSE(one->isChecked()); // one exclusive group

    grouped.AddMenuBarToggleTextItem("Edit", "QToolButton { color: red; }", "tip", SLOT(OnOpen()), 24);
    auto edit = grouped.GetMenuBarItem("Edit");
    EXPECT_EQ(edit->height(), 24);
    EXPECT_EQ(edit->styleSheet(), "QToolButton { color: red; }");
    edit->click();
    EXPECT_EQ(window.opened, 1);
}

TEST_F(Menus, ClickModeAttachesMenusToButtons)
{
    ZVMenuBuilder builder("click", &window, &window, Qt::ToolButtonIconOnly, false, QString());
    builder.AddMenuBarItem("File", Icon(16));
    builder.AddMenuBarItem("Plain", Icon(16));
    QList<AppMenuItemSpecifier> entries{AppMenuItemSpecifier("Open", QString(), QKeySequence(), SLOT(OnOpen()))};
    builder.AddDropDownMenu("File", entries);
    builder.Start();
    auto file = builder.GetMenuBarItem("File");
    EXPECT_NE(file->menu(), nullptr);
    EXPECT_EQ(file->popupMode(), QToolButton::InstantPopup);
    EXPECT_EQ(builder.GetMenuBarItem("Plain")->menu(), nullptr);

    // A menu added after Start is linked at once.
    builder.AddMenuBarItem("Late", Icon(16));
    builder.AddDropDownMenu("Late", entries);
    EXPECT_NE(builder.GetMenuBarItem("Late")->menu(), nullptr);
}

TEST_F(Menus, HoverCycleOpensSwitchesAndClosesMenus)
{
    ZVMenuBuilder builder("hover", &window, &window, Qt::ToolButtonIconOnly, true, QString());
    builder.MenuManager()->SetMenuHideInterval(40);
    builder.AddMenuBarItem("A", Icon(16), "QToolButton { color: green; }");
    builder.AddMenuBarItem("B", Icon(16));
    builder.AddMenuBarItem("C", Icon(16));
    QList<AppMenuItemSpecifier> entries{AppMenuItemSpecifier("Open", QString(), QKeySequence(), SLOT(OnOpen()))};
    builder.AddDropDownMenu("A", entries);
    builder.AddDropDownMenu("B", entries);
    builder.Start();
    builder.move(50, 50);
    builder.show();
    auto a = builder.GetMenuBarItem("A");
    auto b = builder.GetMenuBarItem("B");
    auto c = builder.GetMenuBarItem("C");
    QMenu* menuA = builder.MenuManager()->GetMenu(a.data());
    QMenu* menuB = builder.MenuManager()->GetMenu(b.data());
    EXPECT_EQ(a->menu(), nullptr); // hover mode attaches nothing
    const QString original = a->styleSheet();
    ASSERT_FALSE(original.isEmpty());

    MoveOver(a.data());
    Send(a.data(), QEvent::Enter);
    EXPECT_TRUE(menuA->isVisible());
    EXPECT_EQ(a->styleSheet(), "QToolButton { color: green; }");
    // The menu opens left-aligned on the button's last pixel row (the offscreen platform may add
    // its frame margin to the reported position).
    const QPoint expected = a->mapToGlobal(QPoint(0, a->height() - 1));
    EXPECT_NEAR(menuA->pos().x(), expected.x(), 2);
    EXPECT_NEAR(menuA->pos().y(), expected.y(), 2);
    EXPECT_EQ(menuA->pos().x() - expected.x(), menuA->pos().y() - expected.y());

    // The manager's one timer closes a menu once it runs out.
    QTimer* hide = builder.MenuManager()->findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(hide, nullptr);
    Send(a.data(), QEvent::Leave);
    EXPECT_TRUE(hide->isActive()); // the leave started it
    MoveOver(menuA);
    Send(menuA, QEvent::Enter);
    EXPECT_FALSE(hide->isActive()); // with the pointer on the menu it stopped
    EXPECT_TRUE(menuA->isVisible());

    MoveOver(b.data());
    Send(b.data(), QEvent::Enter);
    EXPECT_TRUE(menuB->isVisible());
    EXPECT_FALSE(menuA->isVisible());
    EXPECT_EQ(a->styleSheet(), original);

    // A leave while the pointer stays on the button (a pop-up's grab sends one), or while it
    // has reached the menu without a move the filter saw, keeps the menu open.
    // Each leave starts the timer; when it runs out the menu stays.
    QSignalSpy ranOut(hide, &QTimer::timeout);
    Send(b.data(), QEvent::Leave);
    ASSERT_TRUE(hide->isActive());
    ASSERT_TRUE(ranOut.wait(2000));
    EXPECT_TRUE(menuB->isVisible()) << "closed under the pointer resting on its button";
    Send(b.data(), QEvent::Leave);
    ASSERT_TRUE(hide->isActive());
    // The move onto the menu stops the timer, or it runs out with the pointer there.
    QCursor::setPos(menuB->mapToGlobal(menuB->rect().center()));
    ASSERT_TRUE(WaitFor([&] { return !hide->isActive(); }, 2000));
    EXPECT_TRUE(menuB->isVisible()) << "closed under the pointer on the menu";
    // The next move away closes it after the delay.
    MoveAway(window, menuB);
    ASSERT_TRUE(WaitFor([&] { return !menuB->isVisible(); }, 2000));
    MoveOver(b.data());
    Send(b.data(), QEvent::Enter);
    ASSERT_TRUE(menuB->isVisible());

    // Entering a button without a menu closes the open one after the delay.
    MoveOver(c.data());
    Send(c.data(), QEvent::Enter);
    EXPECT_TRUE(menuB->isVisible());
    ASSERT_TRUE(WaitFor([&] { return !menuB->isVisible(); }, 2000));

    // Leaving everything: closed after the delay, unless the pointer comes back.
    MoveOver(b.data());
    Send(b.data(), QEvent::Enter);
    Send(b.data(), QEvent::Leave);
    MoveAway(window, &window);
    ASSERT_TRUE(WaitFor([&] { return !menuB->isVisible(); }, 2000));

    // An action closes its menu; hiding a button closes its menu.
    MoveOver(a.data());
    Send(a.data(), QEvent::Enter);
    menuA->actions().first()->trigger();
    EXPECT_FALSE(menuA->isVisible());
    EXPECT_EQ(window.opened, 1);
    Send(b.data(), QEvent::Enter);
    ASSERT_TRUE(menuB->isVisible());
    b->hide();
    EXPECT_FALSE(menuB->isVisible());
}

// A modal dialog shown while a hover menu is open (an item chosen by keys leaves the pointer on
// the button, whose entry as the pop-up's grab ends opens the menu again): the dialog closes the
// menu and is on the screen before any other pending work runs, no menu opens over it, and none
// opens as it goes while the pointer rests.
TEST_F(Menus, ADialogShownOverAnOpenHoverMenuComesFirst)
{
    ZVMenuBuilder builder("hover", &window, &window, Qt::ToolButtonIconOnly, true, QString());
    builder.AddMenuBarItem("File", Icon(16), "QToolButton { color: green; }");
    QList<AppMenuItemSpecifier> entries{AppMenuItemSpecifier("Save As", QString(), QKeySequence(), SLOT(OnOpen()))};
    builder.AddDropDownMenu("File", entries);
    builder.Start();
    builder.move(50, 50);
    builder.show();
    auto button = builder.GetMenuBarItem("File");
    QMenu* menu = builder.MenuManager()->GetMenu(button.data());
    MoveOver(button.data());
    Send(button.data(), QEvent::Enter);
    ASSERT_TRUE(menu->isVisible());
    ASSERT_EQ(QApplication::activePopupWidget(), menu);

    bool shownFirst = false, menuOverDialog = true;
    QDialog dialog(&window);
    QTimer::singleShot(0, &dialog, [&] {
        shownFirst = dialog.windowHandle() && dialog.windowHandle()->isVisible();
        // The pointer's entry into the button while the dialog is up.
        Send(button.data(), QEvent::Enter);
        menuOverDialog = menu->isVisible();
    });
    // Ends the dialog once it is on the screen, whenever that is.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, &dialog, [&] {
        if (dialog.windowHandle() && dialog.windowHandle()->isVisible()) dialog.reject();
    });
    closer.start(10);
    dialog.exec();
    EXPECT_TRUE(shownFirst) << "other work ran before the dialog was shown";
    EXPECT_FALSE(menuOverDialog) << "the menu opened over the dialog";
    EXPECT_FALSE(menu->isVisible());
    // The entry as the dialog goes, the pointer where it was: the menu stays shut (it would take
    // the next click); the pointer coming onto the button again opens it.
    Send(button.data(), QEvent::Enter);
    EXPECT_FALSE(menu->isVisible()) << "the menu opened with the pointer at rest";
    MoveAway(window, &window);
    Send(button.data(), QEvent::Leave);
    MoveOver(button.data());
    Send(button.data(), QEvent::Enter);
    EXPECT_TRUE(menu->isVisible());
}

TEST_F(Menus, ManagerOffsetAndUnregisteredButtons)
{
    QWidget bar(&window);
    bar.setGeometry(10, 10, 200, 30);
    auto* button = new QToolButton(&bar);
    button->setGeometry(0, 0, 40, 30);
    QMenu menu(button);
    menu.addAction("x");
    ZVMenuManager manager(&window, 5, true);
    QToolButton stranger;
    EXPECT_EQ(manager.GetMenu(&stranger), nullptr);
    manager.AddButtonMenuLinkage(nullptr, &menu);
    manager.AddButtonMenuLinkage(button, &menu);
    manager.Start();
    EXPECT_TRUE(manager.IsStarted());
    Send(button, QEvent::Enter);
    ASSERT_TRUE(menu.isVisible());
    // Offset 5: four pixel rows between the button's last row and the menu's first.
    const int lastRow = button->mapToGlobal(QPoint(0, button->height() - 1)).y();
    EXPECT_NEAR(menu.pos().y() - lastRow - 1, 4, 2);
    EXPECT_EQ(menu.pos().x() - button->mapToGlobal(QPoint(0, 0)).x(), menu.pos().y() - lastRow - 5);
    manager.Stop();
    EXPECT_FALSE(manager.IsStarted());
}

#include "MenuBuilderTest.moc"
