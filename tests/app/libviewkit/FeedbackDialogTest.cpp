#include "app/libviewkit/feedbackdialog.h"
#include "app/libviewkit/qfocuslineedit.h"
#include "app/libviewkit/qfocustextedit.h"

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit;

namespace {

// The validation rule is reached through a dialog: type, leave, and read the submit button.
struct Form
{
    FeedbackDialog dialog;
    QFocusLineEdit* email = dialog.findChild<QFocusLineEdit*>(QStringLiteral("emailinput"));
    QFocusTextEdit* feedback = dialog.findChild<QFocusTextEdit*>(QStringLiteral("feedbackinput"));
    QCheckBox* consent = dialog.findChild<QCheckBox*>(QStringLiteral("contactcheckbox"));
    QRadioButton* issue = dialog.findChild<QRadioButton*>(QStringLiteral("productissuebutton"));
    QRadioButton* feature = dialog.findChild<QRadioButton*>(QStringLiteral("featurerequestbutton"));

    QPushButton* Submit() const { return dialog.Buttons().at(1); }

    static void Focus(QWidget* w, bool in)
    {
        QFocusEvent event(in ? QEvent::FocusIn : QEvent::FocusOut, Qt::OtherFocusReason);
        QApplication::sendEvent(w, &event);
    }
    void TypeEmail(const QString& text, bool leave = true)
    {
        Focus(email, true);
        QTest::keyClicks(email, text);
        if (leave)
            Focus(email, false);
    }
    void TypeFeedback(const QString& text)
    {
        Focus(feedback, true);
        feedback->insertPlainText(text);
        Focus(feedback, false);
    }
};

} // namespace

TEST(FeedbackDialog, StartsWithHintsAndTheSubmitButtonOff)
{
    Form f;
    ASSERT_TRUE(f.email && f.feedback && f.consent && f.issue && f.feature);
    EXPECT_EQ(f.email->text(), FeedbackDialog::INIT_EMAIL_ADDRESS_TEXT);
    EXPECT_EQ(f.feedback->toPlainText(),
              QStringLiteral("What did you encounter?\nTell us exactly what happened here..."));
    EXPECT_TRUE(f.issue->isChecked());
    EXPECT_TRUE(f.consent->isChecked());
    ASSERT_EQ(f.dialog.Buttons().size(), 2);
    EXPECT_EQ(f.dialog.Buttons()[0]->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(f.Submit()->text(), QStringLiteral("Send Feedback!"));
    EXPECT_FALSE(f.Submit()->isEnabled());
    EXPECT_TRUE(f.email->styleSheet().contains(QStringLiteral("rgba(155, 155, 155, 100%)")));
    EXPECT_EQ(f.email->parentWidget(), f.dialog.ContentWidget());
}

TEST(FeedbackDialog, AddressRule)
{
    struct Case
    {
        const char* address;
        bool accepted;
    };
    const Case cases[] = {
        {"a@b.c", true},
        {"  a@b.c  ", true},
        {"a@.c", true},
        {"a@b.c-", true},
        {"first.last@mail.example.org", true},
        {"1a@b.c", false},
        {"_a@b.c", false},
        {"a b@c.d", false},
        {"a@b@c.d", false},
        {"a.b@c", false},
        {"a@b.", false},
        {"a@b.c1", false},
        {"", false},
        {"ab.c", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        Form f;
        f.TypeFeedback(QStringLiteral("text"));
        f.TypeEmail(QString::fromLatin1(c.address));
        EXPECT_EQ(f.Submit()->isEnabled(), c.accepted);
        // The red frame shows only for a refused address once the input was left.
        EXPECT_EQ(f.email->styleSheet().contains(QStringLiteral("rgba(255, 0, 0, 100%)")), !c.accepted);
    }
}

TEST(FeedbackDialog, BothInputsMustBeTouched)
{
    Form untouchedText;
    untouchedText.TypeEmail(QStringLiteral("a@b.c"));
    EXPECT_FALSE(untouchedText.Submit()->isEnabled());

    // The hint is never tested as an address.
    Form untouchedEmail;
    untouchedEmail.TypeFeedback(QStringLiteral("text"));
    EXPECT_FALSE(untouchedEmail.Submit()->isEnabled());

    // Typing without leaving shows no red frame yet.
    Form typing;
    typing.TypeEmail(QStringLiteral("1"), false);
    EXPECT_FALSE(typing.email->styleSheet().contains(QStringLiteral("rgba(255, 0, 0, 100%)")));
    EXPECT_TRUE(typing.email->styleSheet().contains(QStringLiteral("rgba(74, 74, 74, 100%)")));
}

TEST(FeedbackDialog, SwitchingTheTypeReplacesOnlyAnUntouchedHint)
{
    Form f;
    f.feature->click();
    EXPECT_TRUE(f.feedback->toPlainText().startsWith(QStringLiteral("Tell us what you'd like to do")));
    f.TypeFeedback(QStringLiteral("mine"));
    f.issue->click();
    EXPECT_EQ(f.feedback->toPlainText(), QStringLiteral("mine"));
}

TEST(FeedbackDialog, SubmitAppendsVersionAndConsent)
{
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2"));
    const QString consent =
        QStringLiteral("[I agree that Quarvel may contact me regarding my feedback via email.]");
    struct Case
    {
        QString comment;
        bool consent;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("word"), true, QStringLiteral("word\n[1.2]") + consent},
        {QStringLiteral("word"), false, QStringLiteral("word\n[1.2]")},
        {QStringLiteral("line\n"), false, QStringLiteral("line\n[1.2]")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.comment.toStdString());
        Form f;
        f.TypeEmail(QStringLiteral(" a@b.c "));
        f.TypeFeedback(c.comment);
        f.feature->click();
        f.consent->setChecked(c.consent);
        ASSERT_TRUE(f.Submit()->isEnabled());
        f.Submit()->click();
        EXPECT_EQ(f.dialog.DialogResult(), DialogResultAccepted);
        EXPECT_EQ(f.dialog.Comment(), c.expected);
        EXPECT_EQ(f.dialog.Email(), QStringLiteral(" a@b.c "));
        EXPECT_FALSE(f.dialog.ProductIssue());
    }
    QCoreApplication::setApplicationVersion(QString());
}
