#pragma once
// The message box of the application: a frameless, shadowed dialog with a title, subtitle and
// message, an optional picture beside the title, an optional content widget and a row of one to
// three buttons. The static Show* functions build one, run it modally, delete it and return the
// result code.

#include "sdialog.h"

#include <QList>
#include <QPixmap>
#include <QString>

#include <functional>

class QPushButton;

VIEWKIT_NAMESPACE_BEGIN

// Fixed underlying types: a value outside the named ones is still a valid value (no buttons,
// no picture, result 0).
enum EDialogButtons : int
{
    DialogButtonsClose = 0,
    DialogButtonsOk = 1,
    DialogButtonsNoYes = 2,
    DialogButtonsCancelNoYes = 3,
    DialogButtonsCancelOk = 4,
    DialogButtonsCancelFix = 5
};

enum EDialogButton : int
{
    DialogButtonClose = 0,
    DialogButtonOk = 1,
    DialogButtonCancel = 2,
    DialogButtonYes = 3,
    DialogButtonNo = 4,
    DialogButtonFix = 5
};

enum EDialogResult : int
{
    DialogResultNone = 0,
    DialogResultAccepted = 1,
    DialogResultCancelled = 2,
    DialogResultYes = 3,
    DialogResultNo = 4
};

enum EDialogIcon : int
{
    DialogIconError = 0,
    DialogIconExclamation = 1,
    DialogIconInformation = 2,
    DialogIconNone = 3,
    DialogIconQuestion = 4,
    DialogIconCritical = 5,
    DialogIconWarning = 6
};

// A caller's picture and text for the button at the same position; empty fields keep defaults.
struct SIconButton
{
    QString icon;
    QString text;
};

class TaskDialogPrivate;

class TaskDialog : public SDialog
{
    Q_OBJECT
public:
    static const QString OBJECT_NAME;
    static const QString BUTTON1_OBJECT_NAME;
    static const QString BUTTON2_OBJECT_NAME;
    static const QString BUTTON3_OBJECT_NAME;

    // Texts come as title, message, subtitle; then content widget, buttons, icon, alignment,
    // picture buttons and the parent.
    TaskDialog(QString title, EDialogButtons buttons, EDialogIcon icon, QWidget* parent = nullptr);
    TaskDialog(QString title, EDialogButtons buttons, EDialogIcon icon, Qt::Alignment titleAlignment,
               QWidget* parent = nullptr);
    TaskDialog(QString title, EDialogButtons buttons, EDialogIcon icon, QList<SIconButton> iconButtons,
               QWidget* parent = nullptr);
    TaskDialog(QString title, QString message, EDialogButtons buttons, EDialogIcon icon, QWidget* parent = nullptr);
    TaskDialog(QString title, QString message, EDialogButtons buttons, EDialogIcon icon,
               QList<SIconButton> iconButtons, QWidget* parent = nullptr);
    TaskDialog(QString title, QString message, QString subtitle, EDialogButtons buttons, EDialogIcon icon,
               QWidget* parent = nullptr);
    TaskDialog(QString title, QString message, QString subtitle, EDialogButtons buttons, EDialogIcon icon,
               QList<SIconButton> iconButtons, QWidget* parent = nullptr);
    TaskDialog(QWidget* content, EDialogButtons buttons, QWidget* parent = nullptr);
    TaskDialog(QString title, QWidget* content, EDialogButtons buttons, QWidget* parent = nullptr);
    TaskDialog(QString title, QString message, QWidget* content, EDialogButtons buttons, QWidget* parent = nullptr);
    TaskDialog(QString title, QString message, QString subtitle, QWidget* content, EDialogButtons buttons,
               QWidget* parent = nullptr);
    TaskDialog(QWidget* content, EDialogButtons buttons, QList<SIconButton> iconButtons, QWidget* parent = nullptr);
    TaskDialog(QString title, QWidget* content, EDialogButtons buttons, QList<SIconButton> iconButtons,
               QWidget* parent = nullptr);
    TaskDialog(QString title, QString message, QWidget* content, EDialogButtons buttons,
               QList<SIconButton> iconButtons, QWidget* parent = nullptr);
    TaskDialog(QString title, QString message, QString subtitle, QWidget* content, EDialogButtons buttons,
               QList<SIconButton> iconButtons, QWidget* parent = nullptr);
    TaskDialog(EDialogButtons buttons, QList<SIconButton> iconButtons, QWidget* parent = nullptr);
    ~TaskDialog() override;

    void SetTitle(QString title);
    void SetSubtitle(QString subtitle);
    void SetMessage(QString message);
    void SetCenterToMainWindow(bool center);
    void SetMovable(bool movable);
    void AddWidget(QWidget* widget);
    void EnableButton(int index, bool enabled);
    int DialogResult() const;

    // Read-only views for the painting and layout checks of owners and tests.
    QList<QPushButton*> Buttons() const;
    QString Title() const;
    QString Message() const;
    QWidget* ContentWidget() const;
    QRect TitleRect() const;
    QRect SubtitleRect() const;
    QRect MessageRect() const;
    QRect IconRect() const;
    QRect CloseMarkRect() const;
    QRect HeaderRect() const;
    bool HeaderHighlighted() const;
    EDialogIcon IconType() const;

    virtual void InitParams();
    virtual void AdjustSize();

    void CreateButtons();
    QPushButton* CreateButton(EDialogButton button, int position);
    QPixmap GetButtonIcon(EDialogButton button);
    void ResizeDialog();
    void ResizeTextOnlyDialog();
    void ResizeWidgetOnlyDialog();
    void ResizeWidgetWithTextDialog();
    QSize GetTextSize();
    // The widest a line of text may be: the dialog, with besideText (an icon) next to its texts,
    // stays within its window.
    int TextWidthLimit(int besideText);
    bool MouseOnHeader(QPoint pos) const;

    // Message box functions: build, run modally, delete, return the result code.
    static int ShowMessage(QWidget* parent, QString title);
    static int ShowMessage(QWidget* parent, QString title, EDialogButtons buttons);
    static int ShowMessage(QWidget* parent, QString title, EDialogButtons buttons, EDialogIcon icon);
    static int ShowMessage(QWidget* parent, QString title, EDialogButtons buttons, EDialogIcon icon,
                           const QList<SIconButton>& iconButtons);
    static int ShowMessage(QWidget* parent, QString title, QString message);
    static int ShowMessage(QWidget* parent, QString title, QString message, EDialogButtons buttons);
    static int ShowMessage(QWidget* parent, QString title, QString message, EDialogButtons buttons,
                           EDialogIcon icon);
    static int ShowMessage(QWidget* parent, QString title, QString message, EDialogButtons buttons,
                           EDialogIcon icon, const QList<SIconButton>& iconButtons);
    static int ShowMessage(QWidget* parent, QString title, QString message, QString subtitle);
    static int ShowMessage(QWidget* parent, QString title, QString message, QString subtitle,
                           EDialogButtons buttons);
    static int ShowMessage(QWidget* parent, QString title, QString message, QString subtitle,
                           EDialogButtons buttons, EDialogIcon icon);
    static int ShowMessage(QWidget* parent, QString title, QString message, QString subtitle,
                           EDialogButtons buttons, EDialogIcon icon, const QList<SIconButton>& iconButtons);
    static int ShowErrorMessage(QWidget* parent, QString title);
    static int ShowErrorMessage(QWidget* parent, QString title, EDialogButtons buttons);
    static int ShowErrorMessage(QWidget* parent, QString title, QString message);
    static int ShowErrorMessage(QWidget* parent, QString title, QString message, EDialogButtons buttons);
    static int ShowWarningMessage(QWidget* parent, QString title);
    static int ShowWarningMessage(QWidget* parent, QString title, EDialogButtons buttons);
    static int ShowWarningMessage(QWidget* parent, QString title, QString message);
    static int ShowWarningMessage(QWidget* parent, QString title, QString message, EDialogButtons buttons);
    static int ShowQuestionMessage(QWidget* parent, QString title);
    static int ShowQuestionMessage(QWidget* parent, QString title, EDialogButtons buttons);
    static int ShowQuestionMessage(QWidget* parent, QString title, QString message);
    static int ShowQuestionMessage(QWidget* parent, QString title, QString message, EDialogButtons buttons);
    static int ShowWidgetWithMessage(QWidget* parent, QString title, QWidget* content);
    static int ShowWidgetWithMessage(QWidget* parent, QString title, QWidget* content, EDialogButtons buttons);
    static int ShowWidgetWithMessage(QWidget* parent, QString title, QString message, QWidget* content);
    static int ShowWidgetWithMessage(QWidget* parent, QString title, QString message, QWidget* content,
                                     EDialogButtons buttons);
    static int ShowWidgetWithMessage(QWidget* parent, QString title, QString message, QString subtitle,
                                     QWidget* content);
    static int ShowWidgetWithMessage(QWidget* parent, QString title, QString message, QString subtitle,
                                     QWidget* content, EDialogButtons buttons);
    static int ShowWidget(QWidget* parent, QWidget* content, EDialogButtons buttons);
    static int ShowWidget(QWidget* parent, QWidget* content, EDialogButtons buttons,
                          const QList<SIconButton>& iconButtons);
    // Runs a dialog the caller built and deletes it; a null dialog gives 0.
    static int ShowMessageBox(TaskDialog* dialog);

    // The run step of every message box function. The default (an empty function) is exec()
    // followed by DialogResult(); a test of a caller installs a function that answers at once.
    using RunFunction = std::function<int(TaskDialog& dialog)>;
    static void SetRunFunction(RunFunction run);

signals:
    void CloseDialog();

public slots:
    void OnButtonClicked();

protected:
    TaskDialog(TaskDialogPrivate& d, QString title, EDialogButtons buttons, EDialogIcon icon, QWidget* parent);
    TaskDialog(TaskDialogPrivate& d, QString title, EDialogButtons buttons, EDialogIcon icon,
               Qt::Alignment titleAlignment, QWidget* parent);
    TaskDialog(TaskDialogPrivate& d, QString title, QString message, EDialogButtons buttons, EDialogIcon icon,
               QWidget* parent);
    TaskDialog(TaskDialogPrivate& d, QString title, QString message, EDialogButtons buttons, EDialogIcon icon,
               QList<SIconButton> iconButtons, QWidget* parent);
    TaskDialog(TaskDialogPrivate& d, QString title, QString message, QString subtitle, EDialogButtons buttons,
               EDialogIcon icon, QWidget* parent);
    TaskDialog(TaskDialogPrivate& d, QString title, QString message, QString subtitle, EDialogButtons buttons,
               EDialogIcon icon, QList<SIconButton> iconButtons, QWidget* parent);
    TaskDialog(TaskDialogPrivate& d, QWidget* content, EDialogButtons buttons, QWidget* parent);
    TaskDialog(TaskDialogPrivate& d, QString title, QWidget* content, EDialogButtons buttons, QWidget* parent);
    TaskDialog(TaskDialogPrivate& d, QString title, QString message, QWidget* content, EDialogButtons buttons,
               QWidget* parent);
    TaskDialog(TaskDialogPrivate& d, QString title, QString message, QString subtitle, QWidget* content,
               EDialogButtons buttons, QWidget* parent);
    TaskDialog(TaskDialogPrivate& d, QWidget* content, EDialogButtons buttons, QList<SIconButton> iconButtons,
               QWidget* parent);
    TaskDialog(TaskDialogPrivate& d, QString title, QWidget* content, EDialogButtons buttons,
               QList<SIconButton> iconButtons, QWidget* parent);
    TaskDialog(TaskDialogPrivate& d, QString title, QString message, QWidget* content, EDialogButtons buttons,
               QList<SIconButton> iconButtons, QWidget* parent);
    TaskDialog(TaskDialogPrivate& d, QString title, QString message, QString subtitle, QWidget* content,
               EDialogButtons buttons, QList<SIconButton> iconButtons, QWidget* parent);
    TaskDialog(TaskDialogPrivate& d, EDialogButtons buttons, QList<SIconButton> iconButtons, QWidget* parent);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

    TaskDialogPrivate* td_ptr;

private:
    struct Setup;
    TaskDialog(TaskDialogPrivate* d, const Setup& setup, QWidget* parent);
    static int Run(TaskDialog* dialog);
};

VIEWKIT_NAMESPACE_END
