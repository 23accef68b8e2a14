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

namespace {

// The shown menu item highlighted now, or the empty text.
QString Highlighted(const Tree& tree)
{
    for (const Widget* w : tree.AllShown([](const Widget& w) { return w.window && w.cls.endsWith(QLatin1String("QMenu")); }))
        for (const Item& item : w->items)
            if (item.active && item.visible) return item.text;
    return QString();
}

} // namespace

class KeyboardMenuJourney : public Journey
{
protected:
    // In the open menu, Down until `text` is highlighted, then Return: the item chosen by keys
    // alone. False (with the failure added) when the highlight never comes there.
    bool ChooseByKeys(const QString& text)
    {
        for (int press = 0; press < 20; ++press) {
            const auto now = app->Probe();
            if (now && Highlighted(*now) == text) return Key(QStringLiteral("Return"));
            const QString before = now ? Highlighted(*now) : QString();
            if (!Key(QStringLiteral("Down"))) return false;
            Until([&](const Tree& tree) { return Highlighted(tree) != before; }, 10000);
        }
        ADD_FAILURE() << "Down never highlights \"" << text.toStdString() << "\"; " << MenusNow();
        return false;
    }

    // The file dialog that the keys opened: shown by the program, mapped by the X server where the
    // program shows it, and holding the keys (the program's active window and the X focus),
    // all without a pointer event. Then the path typed into it and Return.
    void AnswerTheDialogByKeys(const QString& path)
    {
        const auto dialog = [](const Tree& tree) -> const Widget* {
            const auto found = tree.AllShown([](const Widget& w) { return w.window && w.cls.endsWith(QLatin1String("QFileDialog")); });
            return found.isEmpty() ? nullptr : found.first();
        };
        const auto shown = Until([&](const Tree& tree) { return dialog(tree) && tree.Shown(QStringLiteral("fileNameEdit")); }, 60000);
        ASSERT_TRUE(shown) << "the program shows no file dialog" << app->Report().toStdString();
        const QString dialogPath = dialog(*shown)->path;
        // Where the program shows it now, and the X server's topmost window there.
        QRect where, mapped;
        EXPECT_TRUE(Eventually(
            [&] {
                const auto now = app->Probe();
                const Widget* d = now ? dialog(*now) : nullptr;
                if (!d) return false;
                where = d->rect;
                mapped = x.WindowAt(where.center());
                return mapped == where;
            },
            60000, 100))
            << "the file dialog is not mapped on the screen: the program shows it at " << where.x() << "," << where.y()
            << ", the window there lies at " << mapped.x() << "," << mapped.y() << " " << mapped.width() << "x"
            << mapped.height() << app->Report().toStdString();
        Save(x.Grab(), QStringLiteral("keyboard-file-dialog"));
        const unsigned long window = x.WindowAt(app->Pid(), where);
        EXPECT_TRUE(Until([&](const Tree& tree) {
            return tree.active == dialogPath && tree.modal == dialogPath && window != 0 && x.FocusWindow() == window;
        }, 60000)) << "the file dialog does not take the keys; the X focus is on " << x.FocusWindow() << ", the dialog is "
                   << window << app->Report().toStdString();
        // Typed without a click into it: the name field has the keys.
        ASSERT_TRUE(TypeInto(QStringLiteral("fileNameEdit"), path))
            << "the name field does not take the typed path" << app->Report().toStdString();
        if (const auto t = app->Probe(); t && !t->popup.isEmpty()) {
            Key(QStringLiteral("Escape"));
            Until([](const Tree& tree) { return tree.popup.isEmpty(); }, 10000);
        }
        Key(QStringLiteral("Return"));
        ASSERT_TRUE(Until([](const Tree& tree) { return tree.Shown(QStringLiteral("fileNameEdit")) == nullptr; }))
            << "the file dialog does not close" << app->Report().toStdString();
    }
};

// File > Save As in the editor and File > Open on the dashboard, each reached with Down and
// Return: the dialog shows and takes the keys with no pointer event after the menu, and what is
// typed into it is saved (a package zipfile reads) or opened.
TEST_F(KeyboardMenuJourney, FileDialogsOpenedByKeysShowAndTakeTheKeys)
{
    Start(true);
    ASSERT_TRUE(app->WaitForLog(QStringLiteral("Model loaded: "), 120000)) << app->Report().toStdString();
    ASSERT_TRUE(Until([](const Tree& tree) { return !CanvasRect(tree).isEmpty(); })) << app->Report().toStdString();
    const QString copy = app->Path(QStringLiteral("copy.zvm"));
    {
        SCOPED_TRACE("editor, File > Save As");
        ASSERT_TRUE(OpenMenu(QStringLiteral("File")));
        ASSERT_TRUE(ChooseByKeys(QStringLiteral("Save As")));
        AnswerTheDialogByKeys(copy);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(Written(copy)) << "Save As wrote nothing" << app->Report().toStdString();
        QString listing;
        EXPECT_EQ(RunJudge(QStringLiteral("/usr/bin/python3"),
                           {QStringLiteral("-c"), QStringLiteral("import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                                                                 "assert z.testzip() is None; print(len(z.namelist()))"),
                            copy},
                           &listing),
                  0)
            << "the saved package is not a sound zip: " << listing.toStdString();
    }
    {
        SCOPED_TRACE("dashboard, File > Open");
        ASSERT_TRUE(ClickText(QStringLiteral("Dashboard")));
        ASSERT_TRUE(Until([](const Tree& tree) { return tree.Shown(QStringLiteral("browse_button")) != nullptr; }))
            << "no dashboard" << app->Report().toStdString();
        const QString box = app->Path(QStringLiteral("box.obj"));
        WriteBox(box, 30, 20, 10);
        ASSERT_FALSE(HasFatalFailure());
        const int logged = app->Log().size();
        ASSERT_TRUE(OpenMenu(QStringLiteral("File")));
        ASSERT_TRUE(ChooseByKeys(QStringLiteral("Open")));
        AnswerTheDialogByKeys(box);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(app->WaitForLog(QStringLiteral("Model loaded: ") + app->Path(QStringLiteral("box.zvm")), 120000, logged))
            << app->Report().toStdString();
    }
}
