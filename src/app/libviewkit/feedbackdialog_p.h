#pragma once

#include "feedbackdialog.h"

#include "taskdialog_p.h"

class QCheckBox;
class QRadioButton;

VIEWKIT_NAMESPACE_BEGIN

class QFocusLineEdit;
class QFocusTextEdit;

class FeedbackDialogPrivate : public TaskDialogPrivate
{
public:
    static bool IsCharacter(QChar c);
    static bool IsNumber(QChar c);
    static bool IsEmailAddressValid(QString address);

    QFocusLineEdit* emailInput = nullptr;
    QCheckBox* contactCheckBox = nullptr;
    QFocusTextEdit* feedbackInput = nullptr;
    QRadioButton* productIssueButton = nullptr;
    QRadioButton* featureRequestButton = nullptr;
    QString labelSheet;
    QString checkBoxSheet;
    QString emailInputSheet;
    QString feedbackInputSheet;
    QString typeButtonSheet;
    bool emailTouched = false;
    bool feedbackTouched = false;
    bool emailLeft = false;
    QString frameColor = QStringLiteral("rgba(155, 155, 155, 100%)");
    QString errorFrameColor = QStringLiteral("rgba(255, 0, 0, 100%)");
    QString hintTextColor = QStringLiteral("rgba(155, 155, 155, 100%)");
    QString enteredTextColor = QStringLiteral("rgba(74, 74, 74, 100%)");
    bool valid = false;
    QString emailResult;
    QString commentResult;
    bool productIssueResult = true;
    // The text as written when the dialog was accepted.
    QString writtenComment;
};

VIEWKIT_NAMESPACE_END
