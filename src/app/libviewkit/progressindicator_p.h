#pragma once

#include "progressindicator.h"

#include "circularitem_p.h"

#include <QCursor>
#include <QSharedPointer>

class QPropertyAnimation;
class QTimer;

VIEWKIT_NAMESPACE_BEGIN

class ProgressIndicatorPrivate : public CircularItemPrivate
{
public:
    ProgressIndicatorPrivate();
    ~ProgressIndicatorPrivate() override;
    void DrawCircularItem(QPainter* painter) override;
    void DrawString(QPainter* painter) override;
    void ResetParams() override;
    void DrawButton(QPainter* painter);
    bool RingTablesAgree() const;

    int currentProgress = 0;
    int loopingProgress = 0;
    QColor backColor1;
    QColor backColor2;
    QColor innerBackColor;
    QColor buttonBorderColor;
    QColor buttonColor;
    QVector<QColor> ringBackColors;
    QVector<QVector<QColor>> ringColors;
    QVector<double> ringColorStops;
    QVector<double> ringColorVerticalStops;
    QColor tickColor;
    QPropertyAnimation* progressAnimation = nullptr;
    int progressAnimationDuration = ProgressIndicator::PROGRESS_ANIMATION_DURATION;
    QPropertyAnimation* loopAnimation = nullptr;
    QColor textShadowColor;
    bool loopStopped = false;
    QColor runningSegmentColor;
    int runningSegmentSpan = 10;
    int msPerPercent = ProgressIndicator::MS_PER_PERCENT;
    int completionDelay = ProgressIndicator::COMPLETION_DELAY;
    QSharedPointer<QTimer> completionTimer;
    bool showButtonWhenComplete = true;
    bool buttonPressed = false;
    QPainterPath buttonPath;
    QCursor handCursor = QCursor(Qt::PointingHandCursor);
    QCursor normalCursor = QCursor(Qt::ArrowCursor);
    bool showText = true;
};

VIEWKIT_NAMESPACE_END
