#pragma once

#include "messageprogressbar.h"

#include "messagebar_p.h"

#include <QLinearGradient>

class QTimeLine;

VIEWKIT_NAMESPACE_BEGIN

class MessageProgressBarPrivate : public MessageBarPrivate
{
public:
    MessageProgressBarPrivate();
    void PaintBackgroundImage(QRect const& rect, QPainter& painter) override;
    void CalculateProgressParams();

    int currentProgress = 0;
    QPropertyAnimation* progressAnimation = nullptr;
    int progressAnimationDuration = 1000;
    QEasingCurve progressCurve = QEasingCurve::Linear;
    int progressMargin = 0;
    int progressAngle = 0;
    QRect progressRect;
    bool fadeOutOnCompletion = true;
    QMap<int, QString> pendingMessages;
    QColor gradientStartColor = QColor(224, 238, 248, 255);
    QColor gradientEndColor = QColor(131, 187, 224, 255);
    QLinearGradient progressGradient;
    bool collapsible = true;
    bool collapsed = false;
    QSize collapsedSize = QSize(100, 20);
    QTimer* collapseTimer = nullptr;
    int firstCollapseDelay = 10000;
    int collapseInterval = 5000;
    bool barSizeAnimationRunning = false;
    QTimeLine* barSizeTimeLine = nullptr;
    int collapseAnimationDuration = 500;
    int skew = 0;
    QPoint slant1;
    QPoint slant2;
};

VIEWKIT_NAMESPACE_END
