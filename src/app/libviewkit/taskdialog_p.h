#pragma once

#include "taskdialog.h"

#include "sdialog_p.h"

#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QPointer>
#include <QSizePolicy>

VIEWKIT_NAMESPACE_BEGIN

class TaskDialogPrivate : public SDialogPrivate
{
public:
    TaskDialogPrivate();
    ~TaskDialogPrivate() override;

    static int GetDialogResult(EDialogButton button);
    static QList<EDialogButton> GetButtonList(EDialogButtons buttons);
    void GetIconByType();

    // Pixel layout of the dialog.
    static constexpr int ShadowMargin = 15;

    EDialogButtons buttonSet = DialogButtonsClose;
    QColor bodyColor = QColor(255, 255, 255); // opaque: nothing behind shows through the text
    QSizePolicy::Policy sizePolicy = QSizePolicy::Fixed;
    int minimumWidth = 316;
    int minimumHeight = 192;
    int lineGap = 10;
    int itemGap = 10;
    int buttonHeight = 38;
    int sideMargin = 20;
    int topMargin = 36;
    QList<QPushButton*> buttons;
    QString title;
    QString subtitle;
    QString message;
    bool centerToMainWindow = true;
    bool movable = true;
    QFont titleFont;
    QFont subtitleFont;
    QFont messageFont;
    QColor titleColor = QColor(74, 74, 74);
    QColor subtitleColor = QColor(74, 74, 74);
    QColor messageColor = QColor(74, 74, 74);
    QRect titleRect;
    QRect subtitleRect;
    QRect messageRect;
    Qt::Alignment titleAlignment = Qt::AlignCenter;
    QRect closeMarkRect;
    QFont closeMarkFont;
    QColor closeMarkColor = QColor(192, 192, 192, 230);
    QPoint lastGlobalPos;
    bool dragging = false;
    int headerHeight = 30;
    QRect headerRect;
    QLinearGradient headerGradient;
    bool headerHighlighted = false;
    EDialogIcon iconType = DialogIconNone;
    QPixmap iconPixmap;
    QRect iconRect;
    int result = DialogResultNone;
    int shadowMarginX = ShadowMargin;
    int shadowMarginY = ShadowMargin;
    QList<SIconButton> iconButtons;
    // Guarded: the owner may delete a widget it handed over.
    QPointer<QWidget> contentWidget;
};

VIEWKIT_NAMESPACE_END
