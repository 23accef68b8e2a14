#pragma once

#include "imagewidget.h"

#include <QColor>
#include <QEasingCurve>
#include <QImage>
#include <QPainterPath>
#include <QPixmap>
#include <QRect>

class QPainter;
class QPropertyAnimation;

VIEWKIT_NAMESPACE_BEGIN

class ImageWidgetPrivate
{
public:
    virtual ~ImageWidgetPrivate();
    void drawShadow(QPainter& painter, int w, int h, int alphaCap) const;

    QImage* displayImage = nullptr;
    QString id;
    QPixmap* source = nullptr;
    int frameMargin = 4;
    int shadowWidth = 2;
    QColor frameColor = Qt::white;
    QRect pictureRect;
    QRect frameRect;
    QRect bounds;
    int angle = 0;
    double opacity = 1.0;
    QPixmap* display = nullptr;
    QPainterPath framePath;
    int maskOffset = 0;
    int maskOpacity = 0;
    int fullMaskOpacity = 200;
    QColor maskColor = Qt::white;
    QRect maskRect;
    QPropertyAnimation* maskOpacityAnimation = nullptr;
    int maskOpacityDuration = ImageWidget::MASK_OPACITY_DURATION_MS;
    QEasingCurve maskOpacityEasing = QEasingCurve::Linear;
    QPropertyAnimation* maskOffsetAnimation = nullptr;
    int maskOffsetDuration = ImageWidget::MASK_OFFSET_DURATION_MS;
    QEasingCurve maskOffsetEasing = QEasingCurve::InOutQuart;
};

VIEWKIT_NAMESPACE_END
