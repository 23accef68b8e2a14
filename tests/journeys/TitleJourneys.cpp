// The window's title names the model the canvas shows, through opens that are cancelled and
// opens asked for while a save is still running.
#include "JourneyFixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace journey;

namespace {

bool TitleNames(const Tree& tree, const QString& file) { return Title(tree).startsWith(file + QLatin1String(" - ")); }

class TitleJourney : public Journey
{
protected:
    void SetUp() override
    {
        Journey::SetUp();
        app = std::make_unique<Application>();
    }

    void TearDown() override
    {
        qunsetenv("VESKARO_HOLD_SAVE");
        Journey::TearDown();
    }

    // Ctrl+O and the file typed into the dialog.
    bool OpenWithKeys(const QString& path)
    {
        Key(QStringLiteral("ctrl+o"));
        return ChooseInFileDialog(path);
    }

    // Opens a file and waits until the canvas has loaded its package and the title names it.
    void OpenAndWait(const QString& path, const QString& package)
    {
        const int from = app->Log().size();
        ASSERT_TRUE(OpenWithKeys(path)) << "no file dialog answered" << app->Report().toStdString();
        ASSERT_TRUE(app->WaitForLog(QStringLiteral("Model loaded: ") + app->Path(package), 120000, from))
            << app->Report().toStdString();
        ASSERT_TRUE(Until([&](const Tree& tree) { return TitleNames(tree, package); }, 30000))
            << "the title does not name " << package.toStdString() << app->Report().toStdString();
    }
};

// Cancelling the question about an existing package leaves the model shown, and its name in the
// title; Ctrl+S then writes that model's package, not the cancelled file's.
TEST_F(TitleJourney, CancelledOpenKeepsTheTitle)
{
    const QString box = app->Path(QStringLiteral("box30.obj"));
    const QString lossy = app->Path(QStringLiteral("lossy.obj"));
    WriteBox(box, 30, 30, 30);
    WriteBox(lossy, 60, 10, 10);
    ASSERT_TRUE(app->Start({box})) << "veskaro did not start";
    ASSERT_TRUE(app->WaitForLog(QStringLiteral("Model loaded: ") + app->Path(QStringLiteral("box30.zvm"))))
        << app->Report().toStdString();
    ASSERT_TRUE(Until([](const Tree& tree) { return TitleNames(tree, QStringLiteral("box30.zvm")); }))
        << app->Report().toStdString();
    OpenAndWait(lossy, QStringLiteral("lossy.zvm"));

    const int from = app->Log().size();
    ASSERT_TRUE(OpenWithKeys(box)) << "no file dialog answered" << app->Report().toStdString();
    const auto cancel = SettledPlace([](const Tree& tree) -> const Widget* {
        const auto boxes = tree.AllShown([](const Widget& w) { return w.window && w.cls.endsWith(QLatin1String("TaskDialog")); });
        if (boxes.isEmpty()) return nullptr;
        const auto buttons = tree.AllShown([&](const Widget& w) {
            return w.text == QLatin1String("Cancel") && boxes.first()->rect.contains(w.rect);
        });
        return buttons.isEmpty() ? nullptr : buttons.first();
    });
    ASSERT_TRUE(cancel) << "no question about the existing box30.zvm" << app->Report().toStdString();
    Save(x.Grab(), QStringLiteral("title-overwrite-question"));
    Click(*cancel);
    const auto after = Until([](const Tree& tree) {
        return tree.AllShown([](const Widget& w) { return w.window && w.cls.endsWith(QLatin1String("TaskDialog")); }).isEmpty();
    });
    ASSERT_TRUE(after) << "the question does not close" << app->Report().toStdString();
    EXPECT_TRUE(TitleNames(*after, QStringLiteral("lossy.zvm"))) << "title after Cancel: " << Title(*after).toStdString();

    Key(QStringLiteral("ctrl+s"));
    ASSERT_TRUE(app->WaitForLog(QStringLiteral("Model saved: "), 60000, from)) << app->Report().toStdString();
    const QStringList log = app->Log().mid(from);
    EXPECT_TRUE(log.filter(QStringLiteral("Model saved: ")).join(QLatin1Char('\n')).contains(app->Path(QStringLiteral("lossy.zvm"))))
        << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log.filter(QStringLiteral("Model loaded: ")).isEmpty()) << "the cancelled open loaded a model";
    const auto saved = Until([](const Tree& tree) { return TitleNames(tree, QStringLiteral("lossy.zvm")); }, 10000);
    EXPECT_TRUE(saved) << app->Report().toStdString();
}

// Ctrl+S, then Ctrl+O of another package while the save still runs (held open by the testing
// aid): the open waits for the save, so the title keeps naming the model being written until the
// other one is shown, and the next Ctrl+S writes the model the title names.
TEST_F(TitleJourney, OpenDuringSaveWaitsForIt)
{
    const QString fifo = app->Path(QStringLiteral("hold-save"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    qputenv("VESKARO_HOLD_SAVE", QFile::encodeName(fifo));
    const auto release = [&fifo]() {
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (fd < 0) return false;
        const bool written = ::write(fd, "go\n", 3) == 3;
        ::close(fd);
        return written;
    };
    const QString lossy = app->Path(QStringLiteral("lossy.obj"));
    const QString box = app->Path(QStringLiteral("box.obj"));
    WriteBox(lossy, 60, 10, 10);
    WriteBox(box, 30, 30, 30);
    ASSERT_TRUE(app->Start({lossy})) << "veskaro did not start";
    ASSERT_TRUE(app->WaitForLog(QStringLiteral("Model loaded: ") + app->Path(QStringLiteral("lossy.zvm"))))
        << app->Report().toStdString();
    OpenAndWait(box, QStringLiteral("box.zvm"));

    int from = app->Log().size();
    Key(QStringLiteral("ctrl+s"));
    ASSERT_TRUE(app->WaitForLog(QStringLiteral("Save held"), 60000, from)) << app->Report().toStdString();
    ASSERT_TRUE(OpenWithKeys(app->Path(QStringLiteral("lossy.zvm")))) << "no file dialog answered" << app->Report().toStdString();
    // The open is told to wait; the window still names the model being written.
    const auto waiting = Until([](const Tree& tree) {
        const Widget* status = tree.Shown(QStringLiteral("status"));
        return status && status->text.contains(QLatin1String("opens once the model is saved"));
    });
    Save(x.Grab(), QStringLiteral("title-open-during-save"));
    ASSERT_TRUE(waiting) << "no word that the open waits for the save" << app->Report().toStdString();
    EXPECT_TRUE(TitleNames(*waiting, QStringLiteral("box.zvm"))) << "title during the save: " << Title(*waiting).toStdString();
    EXPECT_TRUE(app->Log().mid(from).filter(QStringLiteral("Model loaded: ")).isEmpty()) << "a model loaded during the save";

    ASSERT_TRUE(release()) << "the held save does not listen";
    ASSERT_TRUE(app->WaitForLog(QStringLiteral("Model saved: ") + app->Path(QStringLiteral("box.zvm")), 60000, from))
        << app->Report().toStdString();
    ASSERT_TRUE(app->WaitForLog(QStringLiteral("Model loaded: ") + app->Path(QStringLiteral("lossy.zvm")), 120000, from))
        << "the open asked for during the save does not follow it" << app->Report().toStdString();
    EXPECT_TRUE(Until([](const Tree& tree) { return TitleNames(tree, QStringLiteral("lossy.zvm")); }, 30000))
        << app->Report().toStdString();

    from = app->Log().size();
    Key(QStringLiteral("ctrl+s"));
    ASSERT_TRUE(app->WaitForLog(QStringLiteral("Save held"), 60000, from)) << app->Report().toStdString();
    ASSERT_TRUE(release());
    ASSERT_TRUE(app->WaitForLog(QStringLiteral("Model saved: "), 60000, from)) << app->Report().toStdString();
    const QStringList saved = app->Log().mid(from).filter(QStringLiteral("Model saved: "));
    ASSERT_EQ(saved.size(), 1) << saved.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(saved.first().endsWith(app->Path(QStringLiteral("lossy.zvm")))) << saved.first().toStdString();
}

// The "*" of unsaved changes follows the undo steps: it goes when a redo brings the model back to
// the step it was saved at, and comes back with an undo below it.
TEST_F(TitleJourney, UndoToTheSavedStepClearsTheMark)
{
    const QString box = app->Path(QStringLiteral("box.obj"));
    WriteBox(box, 40, 40, 40);
    ASSERT_TRUE(app->Start({box})) << "veskaro did not start";
    ASSERT_TRUE(app->WaitForLog(QStringLiteral("Model loaded: ") + app->Path(QStringLiteral("box.zvm"))))
        << app->Report().toStdString();
    const auto canvasShown = Until([](const Tree& tree) {
        return !tree.AllShown([](const Widget& w) { return w.cls.endsWith(QLatin1String("EditGraphicsView")); }).isEmpty() &&
               TitleNames(tree, QStringLiteral("box.zvm"));
    });
    ASSERT_TRUE(canvasShown) << app->Report().toStdString();
    const QRect canvas =
        canvasShown->AllShown([](const Widget& w) { return w.cls.endsWith(QLatin1String("EditGraphicsView")); }).first()->rect;
    const auto marked = [](bool unsaved) {
        return [unsaved](const Tree& tree) { return Title(tree).startsWith(QLatin1String(unsaved ? "box.zvm* - " : "box.zvm - ")); };
    };
    // An empty spot of the canvas takes the keys; the editor starts in selection.
    Click(QPoint(canvas.right() - canvas.width() / 8, canvas.top() + canvas.height() / 6));
    ASSERT_TRUE(Until([](const Tree& tree) {
        const Widget* tools = tree.Shown(QStringLiteral("selection_tools"));
        return tools && tools->checked;
    }, 20000)) << "the editor is not in selection" << app->Report().toStdString();
    // The box is framed in the middle: a window over the middle takes the faces in front.
    const int r = qMin(canvas.width(), canvas.height()) / 10;
    x.Drag(canvas.center() - QPoint(r, r), canvas.center() + QPoint(r, r));
    Key(QStringLiteral("Delete"));
    ASSERT_TRUE(Until(marked(true), 30000)) << "the deletion is not marked unsaved: " << app->Report().toStdString();

    Key(QStringLiteral("ctrl+s"));
    ASSERT_TRUE(Until(marked(false), 60000)) << "the saved model is still marked: " << app->Report().toStdString();

    const struct {
        const char* key;
        bool unsaved;
        const char* why;
    } steps[] = {{"ctrl+z", true, "undo below the saved step"},
                 {"ctrl+y", false, "redo back to the saved step"},
                 {"ctrl+z", true, "undo below it again"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.why);
        Key(QString::fromLatin1(step.key));
        const auto now = Until(marked(step.unsaved), 30000);
        EXPECT_TRUE(now) << "title: " << (app->Probe() ? Title(*app->Probe()).toStdString() : std::string());
    }
}

} // namespace
