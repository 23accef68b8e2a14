// Menus and the keyboard around the program's dialogs: once a dialog closes, the main window
// takes the keys again wherever the pointer lies (without a window manager nothing else gives
// them back, and a program left inactive shuts its next pop-up menu on its own).
#include "JourneyFixture.h"

using namespace journey;

TEST_F(Journey, KeysReturnAfterTheFileDialog)
{
    Start(true);
    ASSERT_TRUE(app->WaitForLog(QStringLiteral("Model loaded: "), 120000)) << app->Report().toStdString();
    const auto shown = Window();
    ASSERT_TRUE(shown);
    // Off the window: no canvas takes the keyboard there as the pointer comes in.
    const QRect main = MainRect(*shown);
    const QSize screen = x.Size();
    const QPoint away((main.right() + screen.width()) / 2, (main.bottom() + screen.height()) / 2);
    ASSERT_FALSE(main.contains(away)) << "the window covers the screen";
    const auto dialogShown = [](const Tree& tree) { return tree.Shown(QStringLiteral("fileNameEdit")) != nullptr; };
    const auto dialogGone = [](const Tree& tree) { return tree.Shown(QStringLiteral("fileNameEdit")) == nullptr; };

    // A program just started takes the keys, the pointer wherever it lies: the X server gives
    // them to its main window, not to whatever window the pointer is over.
    x.MoveTo(away);
    const unsigned long window = x.WindowAt(app->Pid(), main);
    ASSERT_NE(window, 0u) << "no X window of the program lies where its main window is";
    EXPECT_TRUE(Until([&](const Tree& tree) { return tree.active == QLatin1String("veskaro") && x.FocusWindow() == window; }, 30000))
        << "the main window does not take the keys once shown; the X focus is on " << x.FocusWindow()
        << app->Report().toStdString();
    ASSERT_TRUE(OpenMenu(QStringLiteral("File")));
    ASSERT_TRUE(ClickItem(QStringLiteral("Open"), QStringLiteral("QMenu")));
    ASSERT_TRUE(Until(dialogShown)) << "no file dialog" << app->Report().toStdString();
    // Shut by a key with the pointer away; the window's own shortcut then opens it again, and
    // the window takes the keys after that one closes too.
    x.MoveTo(away);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(Key(QStringLiteral("Escape")));
        ASSERT_TRUE(Until(dialogGone)) << "the file dialog does not close" << app->Report().toStdString();
        ASSERT_TRUE(Key(QStringLiteral("ctrl+o")));
        ASSERT_TRUE(Until(dialogShown, 30000)) << "Ctrl+O after the dialog opens nothing" << app->Report().toStdString();
    }
    ASSERT_TRUE(Key(QStringLiteral("Escape")));
    ASSERT_TRUE(Until(dialogGone)) << "the file dialog does not close" << app->Report().toStdString();
    EXPECT_TRUE(Until([](const Tree& tree) { return tree.active == QLatin1String("veskaro"); }, 30000))
        << "the main window does not take the keys" << app->Report().toStdString();
}
