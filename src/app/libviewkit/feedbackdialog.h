#pragma once
// A task dialog in which the user writes feedback: e-mail address, kind (product issue or
// feature request), free text and a consent to be contacted. The submit button stays disabled
// until the address passes a fixed syntax rule and some text was written. It sends nothing: the
// owner reads Email(), Comment() and ProductIssue() after the dialog was accepted.

#include "taskdialog.h"

VIEWKIT_NAMESPACE_BEGIN

class FeedbackDialogPrivate;

class FeedbackDialog : public TaskDialog
{
    Q_OBJECT
public:
    static const QString INIT_EMAIL_ADDRESS_TEXT;
    static const QString INIT_PRODUCT_ISSUE_TEXT;
    static const QString INIT_FEATURE_REQUEST_TEXT;

    explicit FeedbackDialog(QWidget* parent = nullptr);
    ~FeedbackDialog() override;

    void InitParams() override;
    void AdjustSize() override;

    QString Email() const;
    QString Comment() const;
    bool ProductIssue() const;
    // Starts from feedback written before; empty texts keep the hints.
    void SetDraft(const QString& email, const QString& comment, bool productIssue);
    // The text as the user wrote it, without what is added on sending.
    QString WrittenComment() const;

public slots:
    void OnEmailAddressEdited(const QString& text);
    void OnEmailEditingFinished();
    void OnFeedbackChanged();
    void OnFeedbackTypeButtonClicked();
    void OnEmailInputFocusChanged(bool hasFocus);
    void OnFeedbackInputFocusChanged(bool hasFocus);
    void OnSubmit();

protected:
    FeedbackDialog(FeedbackDialogPrivate& d, QWidget* parent);
    bool event(QEvent* event) override;

    QWidget* CreateWidget();
    void SetInitialContents(bool reset);
    void SetEmailInputStyleSheet(bool valid);
    void SetFeedbackInputStyleSheet();
    void Validate();

private:
    FeedbackDialogPrivate* fd_ptr;
    bool ownsPrivate;
};

VIEWKIT_NAMESPACE_END
