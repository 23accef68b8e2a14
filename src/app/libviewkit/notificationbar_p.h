#pragma once

#include "notificationbar.h"

#include "twidget_p.h"

#include <QEasingCurve>
#include <QFont>
#include <QPixmap>
#include <QPointer>

class QGraphicsOpacityEffect;
class QLabel;
class QParallelAnimationGroup;
class QPropertyAnimation;
class QTimer;
class QToolButton;

VIEWKIT_NAMESPACE_BEGIN

class NotificationBarPrivate : public TWidgetPrivate
{
public:
    NotificationBarPrivate();

    void SetDefaultDismissInterval();
    void SetDefaultCloseButtonOption();
    void InitializeCloseButton(QObject* receiver);

    QString text;
    QPointer<QWidget> control;
    QTimer* dismissTimer = nullptr;
    int dismissInterval = NotificationBar::DEFAULT_DISMISS_INTERVAL;
    int fadeDuration = 700;
    QEasingCurve curve = QEasingCurve::Linear;
    int maxTextWidth = 300;
    QSize minHolderSize = QSize(200, 40);
    QFont textFont;
    QLabel* textLabel = nullptr;
    QWidget* holder = nullptr;
    QParallelAnimationGroup* animationGroup = nullptr;
    QGraphicsOpacityEffect* opacityEffect = nullptr;
    QColor busyBackColor = QColor(245, 245, 245, 230);
    QColor normalBackColor = QColor(245, 245, 245, 230);
    QColor pulseColor = QColor(232, 232, 232, 230);
    QColor textColor = QColor(96, 96, 96, 255);
    Quarvel::Halvestra::UI::ENotificationFadeOption fadeOption = Quarvel::Halvestra::UI::NotificationFadeInOut;
    bool busy = false;
    QColor ringDiscColor = QColor(190, 182, 173, 255);
    QColor ringTrackColor = QColor(128, 128, 128, 255);
    QColor ringSliceColor = QColor(163, 207, 233, 255);
    QColor ringOutlineColor = QColor(96, 96, 96, 255);
    QPixmap ringIcon;
    int timerAngleDuration = 1000;
    int timerSize = 48;
    int trackSize = 40;
    int innerDiscSize = 28;
    int iconSize = 18;
    double sliceSweep = 90.0;
    double timerAngle = 0.0;
    int spacing = 10;
    QRect outerRect;
    QRect trackRect;
    QRect innerRect;
    QRect iconRect;
    QTimer* switchTimer = nullptr;
    bool showTimerOnly = false;
    bool showCloseButton = false;
    QToolButton* closeButton = nullptr;
    bool closedByUser = false;
    QPropertyAnimation* timerOnlyAnimation = nullptr;
};

VIEWKIT_NAMESPACE_END
