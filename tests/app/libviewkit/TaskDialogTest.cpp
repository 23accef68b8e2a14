#include "app/libviewkit/taskdialog.h"

#include "mainwindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit;

namespace {

void Mouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButtons buttons = Qt::LeftButton)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, w->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

void Key(QWidget* w, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

QWidget* Content(QSize size)
{
    auto* w = new QWidget;
    w->resize(size);
    return w;
}

QStringList Texts(const TaskDialog& d)
{
    QStringList texts;
    for (QPushButton* b : d.Buttons())
        texts << b->text();
    return texts;
}

// Shows the dialog as exec() would, without the nested loop.
void Lay(TaskDialog& d)
{
    d.show();
    QApplication::processEvents();
}

QPoint CloseMarkCentre(const TaskDialog& d)
{
    return d.CloseMarkRect().center() + QPoint(15, 15);
}

// What an answer saw of the modal dialog before it acted.
struct Seen
{
    QStringList buttons;
    EDialogIcon icon = DialogIconNone;
    QString title;
    bool hasContent = false;
};

enum class Answer { Button0, Button1, Button2, CloseMark, Escape };

// Answers the next modal task dialog from the event loop.
void AnswerNext(Answer answer, Seen* seen = nullptr)
{
    QTimer::singleShot(0, [answer, seen]() {
        auto* d = qobject_cast<TaskDialog*>(QApplication::activeModalWidget());
        if (!d) {
            AnswerNext(answer, seen);
            return;
        }
        if (seen) {
            seen->buttons = Texts(*d);
            seen->icon = d->IconType();
            seen->hasContent = d->ContentWidget() != nullptr;
        }
        switch (answer) {
        case Answer::Button0:
        case Answer::Button1:
        case Answer::Button2:
            d->Buttons().at(int(answer))->click();
            break;
        case Answer::CloseMark:
            Mouse(d, QEvent::MouseButtonPress, CloseMarkCentre(*d));
            break;
        case Answer::Escape:
            Key(d, Qt::Key_Escape);
            break;
        }
    });
}

} // namespace

TEST(TaskDialog, LoneTitleDialogMeasuresToTheMinimumAndCentresTheTitle)
{
    TaskDialog d(QStringLiteral("Done"), DialogButtonsOk, DialogIconNone);
    Lay(d);
    EXPECT_EQ(d.size(), QSize(346, 222));
    EXPECT_EQ(d.TitleRect(), QRect(20, 36, 276, 72));
    ASSERT_EQ(d.Buttons().size(), 1);
    EXPECT_EQ(d.Buttons()[0]->geometry(), QRect(15, 169, 316, 38));
    EXPECT_EQ(d.HeaderRect(), QRect(0, 0, 316, 30));
    EXPECT_EQ(d.objectName(), TaskDialog::OBJECT_NAME);
    EXPECT_EQ(d.GetWindowTitle(), QStringLiteral("task dialog"));
}

TEST(TaskDialog, ButtonRowsSpanTheBody)
{
    struct Case
    {
        EDialogButtons set;
        QStringList texts;
        QList<int> xs;
        int width;
    };
    const Case cases[] = {
        {DialogButtonsClose, {"Close"}, {15}, 316},
        {DialogButtonsOk, {"Ok"}, {15}, 316},
        {DialogButtonsNoYes, {"No", "Yes"}, {15, 178}, 153},
        {DialogButtonsCancelNoYes, {"Cancel", "No", "Yes"}, {15, 124, 233}, 98},
        {DialogButtonsCancelOk, {"Cancel", "Ok"}, {15, 178}, 153},
        {DialogButtonsCancelFix, {"Cancel", "Fix It!"}, {15, 178}, 153},
        {EDialogButtons(9), {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.set));
        TaskDialog d(QStringLiteral("Title"), c.set, DialogIconNone);
        Lay(d);
        ASSERT_EQ(d.width(), 346);
        EXPECT_EQ(Texts(d), c.texts);
        for (int i = 0; i < d.Buttons().size(); ++i) {
            QPushButton* b = d.Buttons()[i];
            EXPECT_EQ(b->geometry(), QRect(c.xs[i], d.height() - 53, c.width, 38));
            EXPECT_EQ(b->objectName(), QStringLiteral("button%1").arg(i + 1));
            EXPECT_FALSE(b->icon().isNull());
        }
        if (d.Buttons().isEmpty()) {
            EXPECT_TRUE(d.CloseMarkRect().isEmpty());
        }
    }
}

TEST(TaskDialog, ButtonsEndTheDialogWithTheirResult)
{
    struct Case
    {
        EDialogButtons set;
        int index;
        int result;
        int code;
    };
    const Case cases[] = {
        {DialogButtonsClose, 0, DialogResultAccepted, QDialog::Rejected},
        {DialogButtonsOk, 0, DialogResultAccepted, QDialog::Accepted},
        {DialogButtonsNoYes, 0, DialogResultNo, QDialog::Rejected},
        {DialogButtonsNoYes, 1, DialogResultYes, QDialog::Accepted},
        {DialogButtonsCancelNoYes, 0, DialogResultCancelled, QDialog::Rejected},
        {DialogButtonsCancelOk, 1, DialogResultAccepted, QDialog::Accepted},
        {DialogButtonsCancelFix, 1, DialogResultAccepted, QDialog::Accepted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("set %1 button %2").arg(int(c.set)).arg(c.index).toStdString());
        TaskDialog d(QStringLiteral("Question"), c.set, DialogIconNone);
        Lay(d);
        d.Buttons()[c.index]->click();
        EXPECT_EQ(d.DialogResult(), c.result);
        EXPECT_EQ(d.result(), c.code);
        EXPECT_FALSE(d.isVisible());
    }
}

TEST(TaskDialog, CloseMarkCancelsAndEscapeLeavesNoResult)
{
    TaskDialog marked(QStringLiteral("Done"), DialogButtonsOk, DialogIconNone);
    Lay(marked);
    QSignalSpy closed(&marked, &TaskDialog::CloseDialog);
    Mouse(&marked, QEvent::MouseButtonPress, CloseMarkCentre(marked));
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(marked.DialogResult(), DialogResultCancelled);
    EXPECT_FALSE(marked.isVisible());

    TaskDialog escaped(QStringLiteral("Done"), DialogButtonsOk, DialogIconNone);
    Lay(escaped);
    Key(&escaped, Qt::Key_Escape);
    EXPECT_FALSE(escaped.isVisible());
    EXPECT_EQ(escaped.DialogResult(), DialogResultNone);

    // A right press on the mark does nothing.
    TaskDialog right(QStringLiteral("Done"), DialogButtonsOk, DialogIconNone);
    Lay(right);
    QMouseEvent press(QEvent::MouseButtonPress, CloseMarkCentre(right), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&right, &press);
    EXPECT_TRUE(right.isVisible());
}

TEST(TaskDialog, PictureButtonsReplaceTextsAndPictures)
{
    const QList<SIconButton> entries = {{QString(), QString()},
                                        {QString(), QStringLiteral("Don't Save")},
                                        {QStringLiteral(":/images/issue_fix.png"), QStringLiteral("Save")}};
    TaskDialog d(QStringLiteral("Want to save changes before you leave?"), QString(), DialogButtonsCancelNoYes,
                 DialogIconQuestion, entries);
    EXPECT_EQ(Texts(d), QStringList({"Cancel", "Don't Save", "Save"}));
    EXPECT_FALSE(d.Buttons()[0]->icon().isNull());
    EXPECT_TRUE(d.Buttons()[1]->icon().isNull());
    EXPECT_EQ(d.Buttons()[2]->iconSize(), QSize(24, 24));

    // A shorter list leaves the remaining buttons at their defaults.
    TaskDialog shortList(DialogButtonsNoYes, {{QStringLiteral(":/images/issue_ignore.png"), QStringLiteral("Nope")}});
    EXPECT_EQ(Texts(shortList), QStringList({"Nope", "Yes"}));
    EXPECT_EQ(shortList.Buttons()[1]->iconSize(), QSize(16, 16));
}

TEST(TaskDialog, TitlePictureCountsOnlyWithATitle)
{
    TaskDialog withTitle(QStringLiteral("Failed"), QStringLiteral("The file could not be read."), DialogButtonsOk,
                         DialogIconError);
    Lay(withTitle);
    const QRect title = withTitle.TitleRect();
    EXPECT_EQ(withTitle.IconRect().size(), QSize(40, 40));
    EXPECT_EQ(withTitle.IconRect().left(), 20);
    EXPECT_EQ(title.left(), 70);
    EXPECT_EQ(withTitle.IconRect().top(), title.top() + (title.height() - 40) / 2);
    EXPECT_EQ(withTitle.SubtitleRect().top(), title.bottom() + 10);

    TaskDialog messageOnly(QString(), QStringLiteral("Only a message"), DialogButtonsOk, DialogIconError);
    Lay(messageOnly);
    EXPECT_TRUE(messageOnly.IconRect().isNull());
    EXPECT_EQ(messageOnly.MessageRect().left(), 20);
}

// Texts keep their lines and wrap within the window the dialog is centred on (at words where
// they can, anywhere in a word too long for a line, such as a path).
TEST(TaskDialog, TextKeepsItsLinesAndWrapsWithinTheWindow)
{
    TaskDialog twoLines(QStringLiteral("Title"), QStringLiteral("first\nsecond"), DialogButtonsOk, DialogIconNone);
    TaskDialog single(QStringLiteral("Title"), QStringLiteral("first"), DialogButtonsOk, DialogIconNone);
    Lay(twoLines);
    Lay(single);
    EXPECT_EQ(twoLines.MessageRect().height(), 2 * single.MessageRect().height());
    EXPECT_EQ(single.MessageRect().width(), single.width() - 30 - 40);

    Quarvel::Halvestra::UI::MainWindow main;
    main.setGeometry(0, 0, 640, 480);
    const QString words = QStringLiteral("could not read %1 because of what it holds").arg(QString(40, QLatin1Char('m')));
    const QString path = QStringLiteral("/home/someone/") + QString(60, QLatin1Char('m')) + QStringLiteral("/model.stl");
    for (const QString& title : {words, path}) {
        SCOPED_TRACE(title.toStdString());
        for (bool asTitle : {true, false}) {
            TaskDialog d(asTitle ? title : QStringLiteral("Failed"), asTitle ? QStringLiteral("first") : title,
                         DialogButtonsOk, DialogIconError, &main);
            Lay(d);
            EXPECT_LE(d.width(), 640 - 2 * 24) << "wider than its window";
            const QRect wrapped = asTitle ? d.TitleRect() : d.MessageRect();
            const QRect one = asTitle ? single.TitleRect() : single.MessageRect();
            EXPECT_GE(wrapped.height(), 2 * one.height()) << "not wrapped";
            EXPECT_LE(wrapped.right(), d.width() - 15);
        }
    }
}

TEST(TaskDialog, ContentWidgetPlacement)
{
    struct Case
    {
        QString title;
        QSize content;
        QSize dialog;
        QPoint at;
    };
    // Text block of a short title: 316 x 192.
    const Case cases[] = {
        {QStringLiteral("Pick one"), QSize(500, 100), QSize(530, 312), QPoint(15, 123)},
        {QStringLiteral("Pick one"), QSize(200, 100), QSize(346, 312), QPoint(15 + 58, 123)},
        {QString(), QSize(200, 100), QSize(230, 178), QPoint(15, 15)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content.width());
        QWidget* content = Content(c.content);
        TaskDialog d(c.title, content, DialogButtonsOk);
        EXPECT_EQ(content->parentWidget(), &d);
        Lay(d);
        EXPECT_EQ(d.size(), c.dialog);
        EXPECT_EQ(content->pos(), c.at);
        EXPECT_TRUE(content->isVisible());
    }

    QPointer<QWidget> first = Content(QSize(10, 10));
    TaskDialog d(first, DialogButtonsOk);
    d.AddWidget(nullptr);
    EXPECT_EQ(d.ContentWidget(), first.data());
    d.AddWidget(Content(QSize(20, 20)));
    EXPECT_TRUE(first.isNull());
}

TEST(TaskDialog, HeaderHighlightsAndDragsOnlyWhenMovable)
{
    for (bool movable : {true, false}) {
        SCOPED_TRACE(movable);
        TaskDialog d(QStringLiteral("Drag me"), DialogButtonsOk, DialogIconNone);
        d.SetMovable(movable);
        Lay(d);
        const QPoint start = d.pos();
        Mouse(&d, QEvent::MouseMove, QPoint(100, 25), Qt::NoButton);
        EXPECT_EQ(d.HeaderHighlighted(), movable);
        EXPECT_EQ(d.cursor().shape(), movable ? Qt::SizeAllCursor : Qt::ArrowCursor);
        Mouse(&d, QEvent::MouseButtonPress, QPoint(100, 25));
        Mouse(&d, QEvent::MouseMove, QPoint(130, 45), Qt::LeftButton);
        EXPECT_EQ(d.pos(), movable ? start + QPoint(30, 20) : start);
        Mouse(&d, QEvent::MouseButtonRelease, QPoint(130, 45), Qt::NoButton);

        // Over the mark the cursor stays an arrow; the mark works either way.
        Mouse(&d, QEvent::MouseMove, CloseMarkCentre(d), Qt::NoButton);
        EXPECT_EQ(d.cursor().shape(), Qt::ArrowCursor);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&d, &leave);
        EXPECT_FALSE(d.HeaderHighlighted());
        Mouse(&d, QEvent::MouseButtonPress, CloseMarkCentre(d));
        EXPECT_EQ(d.DialogResult(), DialogResultCancelled);
    }
}

TEST(TaskDialog, EnableButtonIgnoresIndicesOutsideTheRow)
{
    TaskDialog d(QStringLiteral("Three"), DialogButtonsCancelNoYes, DialogIconNone);
    for (int index : {3, -1})
        d.EnableButton(index, false);
    for (QPushButton* b : d.Buttons())
        EXPECT_TRUE(b->isEnabled());
    d.EnableButton(2, false);
    EXPECT_FALSE(d.Buttons()[2]->isEnabled());
}

TEST(TaskDialog, TextChangesShowAtTheNextShow)
{
    TaskDialog d(QStringLiteral("Short"), DialogButtonsOk, DialogIconNone);
    Lay(d);
    d.SetTitle(QString(120, QLatin1Char('w')));
    EXPECT_EQ(d.width(), 346);
    d.hide();
    Lay(d);
    EXPECT_GT(d.width(), 346);
}

TEST(TaskDialog, PaintsAnOpaqueCardAndLeavesTheMarginsClear)
{
    TaskDialog d(QStringLiteral("Done"), DialogButtonsOk, DialogIconNone);
    Lay(d);
    d.SetShadow(false, 15, QPointF(0, 0), 0.65, QColor());
    const QImage picture = d.grab().toImage();
    ASSERT_EQ(picture.size(), QSize(346, 222));
    // An opaque white card: body, the band above the buttons and the button row; only the
    // shadow margins stay clear.
    for (const QPoint& p : {QPoint(40, 140), QPoint(100, 160), QPoint(16, 165), QPoint(100, 190), QPoint(329, 205)})
        EXPECT_EQ(picture.pixelColor(p).alpha(), 255) << p.x() << ", " << p.y();
    EXPECT_EQ(picture.pixelColor(40, 140).red(), 255);
    EXPECT_EQ(picture.pixelColor(100, 160), QColor(255, 255, 255));
    EXPECT_EQ(picture.pixelColor(5, 100).alpha(), 0);
    EXPECT_EQ(picture.pixelColor(340, 100).alpha(), 0);
    EXPECT_EQ(picture.pixelColor(100, 217).alpha(), 0);

    // The highlighted header carries the blue gradient; the plain one is body white.
    EXPECT_EQ(picture.pixelColor(170, 25), picture.pixelColor(40, 140));
    Mouse(&d, QEvent::MouseMove, QPoint(100, 25), Qt::NoButton);
    const QColor header = d.grab().toImage().pixelColor(170, 25);
    EXPECT_LT(header.red(), 200);
    EXPECT_GT(header.blue(), header.red());
}

TEST(TaskDialog, CentresOnTheMainWindow)
{
    Quarvel::Halvestra::UI::MainWindow main;
    main.setGeometry(100, 100, 1001, 801);
    auto* inner = new QWidget(&main);
    for (bool centre : {true, false}) {
        TaskDialog d(QStringLiteral("Centred"), DialogButtonsOk, DialogIconNone, inner);
        d.SetCenterToMainWindow(centre);
        Lay(d);
        const QPoint expected((100 + 1100) / 2 - 346 / 2, (100 + 900) / 2 - 222 / 2);
        EXPECT_EQ(d.pos() == expected, centre);
    }
}

TEST(MessageBoxFunctions, BuildTheDialogTheyNameAndReturnItsResult)
{
    QWidget parent;
    using Call = std::function<int()>;
    struct Case
    {
        const char* name;
        Call call;
        QStringList buttons;
        EDialogIcon icon;
        Answer answer;
        int result;
    };
    const QString t = QStringLiteral("Title"), m = QStringLiteral("Message"), s = QStringLiteral("Sub");
    const QList<SIconButton> relabel = {{QString(), QStringLiteral("Never")}};
    QWidget* p = &parent;
    const Case cases[] = {
        {"message ok", [&] { return TaskDialog::ShowMessage(p, t); }, {"Ok"}, DialogIconNone, Answer::Button0, 1},
        {"message mark", [&] { return TaskDialog::ShowMessage(p, t); }, {"Ok"}, DialogIconNone, Answer::CloseMark, 2},
        {"message escape", [&] { return TaskDialog::ShowMessage(p, t); }, {"Ok"}, DialogIconNone, Answer::Escape, 0},
        {"no/yes yes", [&] { return TaskDialog::ShowMessage(p, t, DialogButtonsNoYes); }, {"No", "Yes"},
         DialogIconNone, Answer::Button1, 3},
        {"no/yes no", [&] { return TaskDialog::ShowMessage(p, t, DialogButtonsNoYes); }, {"No", "Yes"},
         DialogIconNone, Answer::Button0, 4},
        {"icon", [&] { return TaskDialog::ShowMessage(p, t, DialogButtonsClose, DialogIconInformation); },
         {"Close"}, DialogIconInformation, Answer::Button0, 1},
        {"icon buttons",
         [&] { return TaskDialog::ShowMessage(p, t, DialogButtonsNoYes, DialogIconQuestion, relabel); },
         {"Never", "Yes"}, DialogIconQuestion, Answer::Button0, 4},
        {"title message", [&] { return TaskDialog::ShowMessage(p, t, m); }, {"Ok"}, DialogIconNone,
         Answer::Button0, 1},
        {"title message set", [&] { return TaskDialog::ShowMessage(p, t, m, DialogButtonsCancelOk); },
         {"Cancel", "Ok"}, DialogIconNone, Answer::Button0, 2},
        {"title message icon",
         [&] { return TaskDialog::ShowMessage(p, t, m, DialogButtonsCancelFix, DialogIconCritical); },
         {"Cancel", "Fix It!"}, DialogIconCritical, Answer::Button1, 1},
        {"title message icon buttons",
         [&] { return TaskDialog::ShowMessage(p, t, m, DialogButtonsCancelNoYes, DialogIconWarning, relabel); },
         {"Never", "No", "Yes"}, DialogIconWarning, Answer::Button2, 3},
        {"three texts", [&] { return TaskDialog::ShowMessage(p, t, m, s); }, {"Ok"}, DialogIconNone,
         Answer::Button0, 1},
        {"three texts set", [&] { return TaskDialog::ShowMessage(p, t, m, s, DialogButtonsNoYes); }, {"No", "Yes"},
         DialogIconNone, Answer::Button1, 3},
        {"three texts icon",
         [&] { return TaskDialog::ShowMessage(p, t, m, s, DialogButtonsOk, DialogIconExclamation); }, {"Ok"},
         DialogIconExclamation, Answer::Escape, 0},
        {"three texts icon buttons",
         [&] { return TaskDialog::ShowMessage(p, t, m, s, DialogButtonsOk, DialogIconNone, relabel); }, {"Never"},
         DialogIconNone, Answer::Button0, 1},
        {"error", [&] { return TaskDialog::ShowErrorMessage(p, t); }, {"Ok"}, DialogIconError, Answer::Button0, 1},
        {"error set", [&] { return TaskDialog::ShowErrorMessage(p, t, DialogButtonsClose); }, {"Close"},
         DialogIconError, Answer::Button0, 1},
        {"error message", [&] { return TaskDialog::ShowErrorMessage(p, t, m); }, {"Ok"}, DialogIconError,
         Answer::CloseMark, 2},
        {"error message set", [&] { return TaskDialog::ShowErrorMessage(p, t, m, DialogButtonsNoYes); },
         {"No", "Yes"}, DialogIconError, Answer::Button0, 4},
        {"warning", [&] { return TaskDialog::ShowWarningMessage(p, t); }, {"Ok"}, DialogIconWarning,
         Answer::Button0, 1},
        {"warning set", [&] { return TaskDialog::ShowWarningMessage(p, t, DialogButtonsCancelOk); },
         {"Cancel", "Ok"}, DialogIconWarning, Answer::Button1, 1},
        {"warning message", [&] { return TaskDialog::ShowWarningMessage(p, t, m); }, {"Ok"}, DialogIconWarning,
         Answer::Button0, 1},
        {"warning message set", [&] { return TaskDialog::ShowWarningMessage(p, t, m, DialogButtonsNoYes); },
         {"No", "Yes"}, DialogIconWarning, Answer::Button1, 3},
        {"question", [&] { return TaskDialog::ShowQuestionMessage(p, t); }, {"Ok"}, DialogIconQuestion,
         Answer::Button0, 1},
        {"question set", [&] { return TaskDialog::ShowQuestionMessage(p, t, DialogButtonsNoYes); }, {"No", "Yes"},
         DialogIconQuestion, Answer::Button1, 3},
        {"question message", [&] { return TaskDialog::ShowQuestionMessage(p, t, m); }, {"Ok"}, DialogIconQuestion,
         Answer::Escape, 0},
        {"question message set",
         [&] { return TaskDialog::ShowQuestionMessage(p, t, m, DialogButtonsCancelNoYes); },
         {"Cancel", "No", "Yes"}, DialogIconQuestion, Answer::Button0, 2},
        {"widget", [&] { return TaskDialog::ShowWidget(p, Content(QSize(50, 50)), DialogButtonsOk); }, {"Ok"},
         DialogIconNone, Answer::Button0, 1},
        {"widget buttons",
         [&] { return TaskDialog::ShowWidget(p, Content(QSize(50, 50)), DialogButtonsNoYes, relabel); },
         {"Never", "Yes"}, DialogIconNone, Answer::Button1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Seen seen;
        AnswerNext(c.answer, &seen);
        EXPECT_EQ(c.call(), c.result);
        EXPECT_EQ(seen.buttons, c.buttons);
        EXPECT_EQ(seen.icon, c.icon);
        EXPECT_TRUE(parent.findChildren<TaskDialog*>().isEmpty());
    }
}

TEST(MessageBoxFunctions, WidgetWithMessageDeletesTheWidget)
{
    using Call = std::function<int(QWidget*)>;
    const QString t = QStringLiteral("Title"), m = QStringLiteral("Message"), s = QStringLiteral("Sub");
    const std::pair<QStringList, Call> cases[] = {
        {{"Ok"}, [&](QWidget* w) { return TaskDialog::ShowWidgetWithMessage(nullptr, t, w); }},
        {{"No", "Yes"},
         [&](QWidget* w) { return TaskDialog::ShowWidgetWithMessage(nullptr, t, w, DialogButtonsNoYes); }},
        {{"Ok"}, [&](QWidget* w) { return TaskDialog::ShowWidgetWithMessage(nullptr, t, m, w); }},
        {{"Close"},
         [&](QWidget* w) { return TaskDialog::ShowWidgetWithMessage(nullptr, t, m, w, DialogButtonsClose); }},
        {{"Ok"}, [&](QWidget* w) { return TaskDialog::ShowWidgetWithMessage(nullptr, t, m, s, w); }},
        {{"Cancel", "Ok"},
         [&](QWidget* w) { return TaskDialog::ShowWidgetWithMessage(nullptr, t, m, s, w, DialogButtonsCancelOk); }},
    };
    for (const auto& c : cases) {
        QPointer<QWidget> content = new QLabel(QStringLiteral("content"));
        Seen seen;
        AnswerNext(Answer::Button0, &seen);
        c.second(content);
        EXPECT_EQ(seen.buttons, c.first);
        EXPECT_TRUE(seen.hasContent);
        EXPECT_TRUE(content.isNull());
    }
}

TEST(MessageBoxFunctions, AParentDyingInTheNestedLoopGivesNoResult)
{
    auto* parent = new QWidget;
    QTimer::singleShot(0, [parent]() { delete parent; });
    EXPECT_EQ(TaskDialog::ShowMessage(parent, QStringLiteral("Gone"), DialogButtonsNoYes), DialogResultNone);
    EXPECT_EQ(TaskDialog::ShowMessageBox(nullptr), DialogResultNone);
}

TEST(MessageBoxFunctions, RunStepCanBeReplacedByAFixedAnswer)
{
    QStringList asked;
    TaskDialog::SetRunFunction([&asked](TaskDialog& d) {
        asked << Texts(d).join(QLatin1Char('/'));
        return int(DialogResultYes);
    });
    QPointer<QWidget> content = Content(QSize(10, 10));
    EXPECT_EQ(TaskDialog::ShowQuestionMessage(nullptr, QStringLiteral("Sure?"), DialogButtonsNoYes), 3);
    EXPECT_EQ(TaskDialog::ShowWidget(nullptr, content, DialogButtonsCancelOk), 3);
    TaskDialog::SetRunFunction(nullptr);
    EXPECT_EQ(asked, QStringList({"No/Yes", "Cancel/Ok"}));
    EXPECT_TRUE(content.isNull());

    // Back to the modal run.
    AnswerNext(Answer::Button0);
    EXPECT_EQ(TaskDialog::ShowMessage(nullptr, QStringLiteral("Done")), 1);
}
