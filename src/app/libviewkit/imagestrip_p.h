#pragma once

#include "viewkitdefs.h"

#include <QDateTime>
#include <QEasingCurve>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

class QLabel;
class QPropertyAnimation;
class QSequentialAnimationGroup;
class QTimer;
class QWidget;

VIEWKIT_NAMESPACE_BEGIN

class ImageWidget;

class ImageStripPrivate
{
public:
    struct TimedPos
    {
        QDateTime time;
        QPoint pos;
    };

    virtual ~ImageStripPrivate() = default;

    void AddTimedPos(QPoint pos);
    // The same with a given time, so a drag's samples can be replayed.
    void AddTimedPos(QPoint pos, const QDateTime& time);
    ImageWidget* FindImageWidget(QString id) const;
    int GetSlideNewXOffset() const;
    static int GetSlideDuration(int distance);

    int marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;
    int spacing = 20;
    QList<TimedPos> samples;
    QTimer* glideTimer = nullptr;
    int glideInterval = 20;
    QLabel* holder = nullptr;
    QWidget* viewport = nullptr;
    QList<ImageWidget*> images;
    QRect clientRect;
    QPoint lastPosition;
    int holderOffset = 0;
    bool dragging = false;
    QSequentialAnimationGroup* showUpAnimation = nullptr;
    int fadeDuration = 400;
    QEasingCurve fadeEasing = QEasingCurve(QEasingCurve::Linear);
    int stepDuration = 400;
    QEasingCurve stepEasing = QEasingCurve(QEasingCurve::OutExpo);
    QPropertyAnimation* slideAnimation = nullptr;
    int minSlideDuration = 300;
    int maxSlideDuration = 1200;
    QEasingCurve slideEasing = QEasingCurve(QEasingCurve::InOutQuart);
    ImageWidget* processedImage = nullptr;
    int lastProgress = 0;
};

VIEWKIT_NAMESPACE_END
