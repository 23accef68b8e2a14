#include "feedbackdialog_p.h"

#include "qfocuslineedit.h"
#include "qfocustextedit.h"

#include "app/libuiresources/Strings.h"
#include "app/libuiresources/Styles.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

VIEWKIT_NAMESPACE_BEGIN

namespace String = Quarvel::Halvestra::Tarnquist::Application::Resource::String;
using Quarvel::Halvestra::Tarnquist::Application::Resource::Styles;

const QString FeedbackDialog::INIT_EMAIL_ADDRESS_TEXT = String::FEEDBACK_DIALOG_EMAIL_ADDR_PLACEHOLDER_TEXT;
const QString FeedbackDialog::INIT_PRODUCT_ISSUE_TEXT = String::FEEDBACK_DIALOG_PRODUCT_ISSUE_PLACEHOLDER_TEXT;
const QString FeedbackDialog::INIT_FEATURE_REQUEST_TEXT = String::FEEDBACK_DIALOG_FEATURE_REQUEST_PLACEHOLDER_TEXT;

namespace {

const int SubmitButton = 1;

QList<SIconButton> SubmitButtons()
{
    return {SIconButton(), SIconButton{QStringLiteral(":/images/issue_fix.png"), String::FEEDBACK_DIALOG_SUBMIT_BUTTON_TEXT}};
}

} // namespace

bool FeedbackDialogPrivate::IsCharacter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool FeedbackDialogPrivate::IsNumber(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool FeedbackDialogPrivate::IsEmailAddressValid(QString address)
{
    address = address.trimmed();
    if (address.isEmpty() || !IsCharacter(address.at(0)))
        return false;
    if (address.contains(QLatin1Char(' ')))
        return false;
    const int at = address.indexOf(QLatin1Char('@'));
    const int dot = address.lastIndexOf(QLatin1Char('.'));
    if (at < 0 || dot < 0 || address.count(QLatin1Char('@')) != 1 || dot < at)
        return false;
    if (dot == address.size() - 1)
        return false;
    for (int i = dot + 1; i < address.size(); ++i)
        if (IsNumber(address.at(i)))
            return false;
    return true;
}

// The public constructor's private part is the task dialog's too.
FeedbackDialog::FeedbackDialog(QWidget* parent)
    : TaskDialog(*new FeedbackDialogPrivate, DialogButtonsCancelOk, SubmitButtons(), parent),
      fd_ptr(static_cast<FeedbackDialogPrivate*>(td_ptr)), ownsPrivate(false)
{
    InitParams();
}

FeedbackDialog::FeedbackDialog(FeedbackDialogPrivate& d, QWidget* parent)
    : TaskDialog(DialogButtonsCancelOk, SubmitButtons(), parent), fd_ptr(&d), ownsPrivate(true)
{
    InitParams();
}

FeedbackDialog::~FeedbackDialog()
{
    // The form goes first: its inputs signal into this dialog while they are torn down.
    delete ContentWidget();
    if (ownsPrivate)
        delete fd_ptr;
}

bool FeedbackDialog::event(QEvent* event)
{
    return TaskDialog::event(event);
}

void FeedbackDialog::InitParams()
{
    AddWidget(CreateWidget());
    ResizeDialog();
    AdjustSize();
}

void FeedbackDialog::AdjustSize()
{
    TaskDialog::AdjustSize();
}

QString FeedbackDialog::Email() const
{
    return fd_ptr->emailResult;
}

QString FeedbackDialog::Comment() const
{
    return fd_ptr->commentResult;
}

bool FeedbackDialog::ProductIssue() const
{
    return fd_ptr->productIssueResult;
}

QWidget* FeedbackDialog::CreateWidget()
{
    FeedbackDialogPrivate& d = *fd_ptr;
    const auto* fonts = Styles::Instance()->Font();
    const QString px14 = fonts->FontPixelSize14Text(true, QString());
    const QString px12 = fonts->FontPixelSize12Text(true, QString());
    d.labelSheet = QStringLiteral("font-size: %1; color: rgba(74, 74, 74, 100%);").arg(px14);
    d.checkBoxSheet = QStringLiteral("QWidget { font-size: %1; color: rgba(74, 74, 74, 100%); }").arg(px12);
    d.emailInputSheet = QStringLiteral("QLineEdit { font-style: italic; font-size: %1; color: %2; border-color: %3; "
                                       "border-width: 1px; border-style: solid; }");
    d.feedbackInputSheet = QStringLiteral("QTextEdit { font-style: italic; font-size: %1; color: %2; }");
    d.typeButtonSheet =
        QStringLiteral("QRadioButton { font-size: %1; color: rgba(74, 74, 74, 100%); margin-right: 3px; "
                       "border-width: 3px; border-color: rgba(161, 159, 165, 100%); "
                       "background-color: rgba(211, 207, 203, 80%); }"
                       "QRadioButton::indicator { width: 13px; height: 20px; image: none; }"
                       "QRadioButton::indicator:checked { image: url(:/images/radiobutton_checked.png); }"
                       "QRadioButton:checked { color: rgba(255, 255, 255, 75%); "
                       "border-color: rgba(0, 113, 220, 100%); background-color: rgba(0, 113, 188, 75%); }"
                       "QRadioButton:hover { color: rgba(255, 255, 255, 75%); "
                       "border-color: rgba(149, 196, 238, 100%); background-color: rgba(149, 196, 228, 50%); }")
            .arg(px14);

    auto* form = new QWidget;
    auto* layout = new QVBoxLayout(form);
    auto* title = new QLabel(String::FEEDBACK_DIALOG_TITLE, form);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(d.labelSheet);
    layout->addWidget(title);
    auto* message = new QLabel(String::FEEDBACK_DIALOG_MESSAGE, form);
    message->setAlignment(Qt::AlignCenter);
    message->setStyleSheet(d.labelSheet);
    layout->addWidget(message);

    d.emailInput = new QFocusLineEdit(form);
    d.emailInput->setObjectName(QStringLiteral("emailinput"));
    d.emailInput->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(d.emailInput);

    d.contactCheckBox = new QCheckBox(String::FEEDBACK_DIALOG_CONTACTABLE_CHECKBOX_TEXT, form);
    d.contactCheckBox->setObjectName(QStringLiteral("contactcheckbox"));
    d.contactCheckBox->setChecked(true);
    d.contactCheckBox->setStyleSheet(d.checkBoxSheet);
    layout->addWidget(d.contactCheckBox, 0, Qt::AlignHCenter);

    auto* row = new QHBoxLayout;
    auto* group = new QLabel(String::FEEDBACK_DIALOG_SUBMIT_OPTION_GROUP_TEXT, form);
    group->setStyleSheet(d.labelSheet);
    row->addWidget(group);
    d.productIssueButton = new QRadioButton(String::FEEDBACK_DIALOG_SUBMIT_OPTION_PRODUCT_ISSUE_BUTTON_TEXT, form);
    d.productIssueButton->setObjectName(QStringLiteral("productissuebutton"));
    d.productIssueButton->setStyleSheet(d.typeButtonSheet);
    d.productIssueButton->setToolTip(String::FEEDBACK_DIALOG_SUBMIT_OPTION_PRODUCT_ISSUE_TOOLTIP);
    d.productIssueButton->setChecked(true);
    row->addWidget(d.productIssueButton);
    d.featureRequestButton =
        new QRadioButton(String::FEEDBACK_DIALOG_SUBMIT_OPTION_FEATURE_REQUEST_BUTTON_TEXT, form);
    d.featureRequestButton->setObjectName(QStringLiteral("featurerequestbutton"));
    d.featureRequestButton->setStyleSheet(d.typeButtonSheet);
    d.featureRequestButton->setToolTip(String::FEEDBACK_DIALOG_SUBMIT_OPTION_FEATURE_REQUEST_TOOLTIP);
    row->addWidget(d.featureRequestButton);
    layout->addLayout(row);

    d.feedbackInput = new QFocusTextEdit(form);
    d.feedbackInput->setObjectName(QStringLiteral("feedbackinput"));
    d.feedbackInput->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    d.feedbackInput->setFixedHeight(100);
    layout->addWidget(d.feedbackInput);

    connect(d.emailInput, &QLineEdit::textEdited, this, &FeedbackDialog::OnEmailAddressEdited);
    connect(d.emailInput, &QLineEdit::editingFinished, this, &FeedbackDialog::OnEmailEditingFinished);
    connect(d.emailInput, &QFocusLineEdit::FocusChanged, this, &FeedbackDialog::OnEmailInputFocusChanged);
    connect(d.feedbackInput, &QTextEdit::textChanged, this, &FeedbackDialog::OnFeedbackChanged);
    connect(d.feedbackInput, &QFocusTextEdit::FocusChanged, this, &FeedbackDialog::OnFeedbackInputFocusChanged);
    connect(d.productIssueButton, &QRadioButton::clicked, this, &FeedbackDialog::OnFeedbackTypeButtonClicked);
    connect(d.featureRequestButton, &QRadioButton::clicked, this, &FeedbackDialog::OnFeedbackTypeButtonClicked);
    connect(this, &QDialog::accepted, this, &FeedbackDialog::OnSubmit);

    form->adjustSize();
    SetInitialContents(true);
    return form;
}

void FeedbackDialog::SetDraft(const QString& email, const QString& comment, bool productIssue)
{
    FeedbackDialogPrivate& d = *fd_ptr;
    if (!d.emailInput || !d.feedbackInput || (email.isEmpty() && comment.isEmpty()))
        return;
    d.productIssueButton->setChecked(productIssue);
    d.featureRequestButton->setChecked(!productIssue);
    if (!comment.isEmpty()) {
        d.feedbackTouched = true;
        d.feedbackInput->setPlainText(comment);
    } else {
        SetInitialContents(false);
    }
    SetFeedbackInputStyleSheet();
    if (!email.isEmpty()) {
        d.emailTouched = true;
        d.emailInput->setText(email);
    }
    SetEmailInputStyleSheet(true);
    Validate();
}

QString FeedbackDialog::WrittenComment() const
{
    return fd_ptr->writtenComment;
}

void FeedbackDialog::SetInitialContents(bool reset)
{
    FeedbackDialogPrivate& d = *fd_ptr;
    if (!d.emailTouched || reset) {
        d.emailInput->setText(INIT_EMAIL_ADDRESS_TEXT);
        d.emailInput->setCursorPosition(0);
    }
    if (!d.feedbackTouched || reset)
        d.feedbackInput->setText(d.productIssueButton->isChecked() ? INIT_PRODUCT_ISSUE_TEXT : INIT_FEATURE_REQUEST_TEXT);
    if (!reset)
        return;
    d.emailTouched = false;
    d.feedbackTouched = false;
    d.emailLeft = false;
    SetEmailInputStyleSheet(true);
    SetFeedbackInputStyleSheet();
    d.valid = false;
    EnableButton(SubmitButton, false);
    d.productIssueButton->setFocus();
    d.productIssueButton->setChecked(true);
    d.productIssueResult = true;
    d.emailResult.clear();
    d.commentResult.clear();
}

void FeedbackDialog::SetEmailInputStyleSheet(bool valid)
{
    FeedbackDialogPrivate& d = *fd_ptr;
    const QString px14 = Styles::Instance()->Font()->FontPixelSize14Text(true, QString());
    d.emailInput->setStyleSheet(d.emailInputSheet.arg(px14, d.emailTouched ? d.enteredTextColor : d.hintTextColor,
                                                      valid ? d.frameColor : d.errorFrameColor));
}

void FeedbackDialog::SetFeedbackInputStyleSheet()
{
    FeedbackDialogPrivate& d = *fd_ptr;
    const QString px14 = Styles::Instance()->Font()->FontPixelSize14Text(true, QString());
    d.feedbackInput->setStyleSheet(
        d.feedbackInputSheet.arg(px14, d.feedbackTouched ? d.enteredTextColor : d.hintTextColor));
}

void FeedbackDialog::Validate()
{
    FeedbackDialogPrivate& d = *fd_ptr;
    const bool emailGood = d.emailTouched && FeedbackDialogPrivate::IsEmailAddressValid(d.emailInput->text());
    SetEmailInputStyleSheet(emailGood || !d.emailLeft);
    const bool feedbackGood = d.feedbackTouched && !d.feedbackInput->toPlainText().isEmpty();
    d.valid = emailGood && feedbackGood;
    EnableButton(SubmitButton, d.valid);
    if (!d.valid)
        return;
    d.emailResult = d.emailInput->text();
    d.commentResult = d.feedbackInput->toPlainText();
    d.productIssueResult = d.productIssueButton->isChecked();
}

void FeedbackDialog::OnEmailAddressEdited(const QString&)
{
    Validate();
}

void FeedbackDialog::OnEmailEditingFinished()
{
}

void FeedbackDialog::OnFeedbackChanged()
{
    Validate();
}

void FeedbackDialog::OnFeedbackTypeButtonClicked()
{
    if (!qobject_cast<QRadioButton*>(sender()))
        return;
    SetInitialContents(false);
    Validate();
}

void FeedbackDialog::OnEmailInputFocusChanged(bool hasFocus)
{
    FeedbackDialogPrivate& d = *fd_ptr;
    if (!hasFocus) {
        d.emailLeft = true;
        Validate();
        return;
    }
    if (d.emailTouched)
        return;
    d.emailTouched = true;
    d.emailInput->clear();
    d.emailInput->setCursorPosition(0);
    SetEmailInputStyleSheet(true);
}

void FeedbackDialog::OnFeedbackInputFocusChanged(bool hasFocus)
{
    FeedbackDialogPrivate& d = *fd_ptr;
    if (!hasFocus || d.feedbackTouched)
        return;
    d.feedbackTouched = true;
    d.feedbackInput->clear();
    SetFeedbackInputStyleSheet();
}

void FeedbackDialog::OnSubmit()
{
    FeedbackDialogPrivate& d = *fd_ptr;
    d.writtenComment = d.commentResult;
    if (!d.commentResult.endsWith(QLatin1Char('\n')))
        d.commentResult += QLatin1Char('\n');
    d.commentResult += QStringLiteral("[%1]").arg(QCoreApplication::applicationVersion());
    if (d.contactCheckBox->isChecked())
        d.commentResult += QStringLiteral("[%1]").arg(String::FEEDBACK_DIALOG_CONTACTABLE_CHECKBOX_TEXT);
}

VIEWKIT_NAMESPACE_END
