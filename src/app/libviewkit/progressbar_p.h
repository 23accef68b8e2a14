#pragma once

#include "progressbar.h"

#include <QBrush>
#include <QMap>
#include <QPen>
#include <QPolygon>

VIEWKIT_NAMESPACE_BEGIN

class ProgressBarPrivate
{
public:
    virtual ~ProgressBarPrivate();

    QColor borderColor = QColor(160, 160, 160, 255);
    QColor backColor = QColor(Qt::white);
    QColor solidInnerBorderColor = QColor(Qt::darkGray);
    QColor solidInnerGradientColor1 = QColor(Qt::white);
    QColor solidInnerGradientColor2 = QColor(218, 218, 218, 255);
    QColor dashedInnerBorderColor = QColor(Qt::gray);
    QColor dashedInnerBackColor = QColor(245, 245, 245, 255);
    QRect barRect;
    QPolygon barPolygon;
    QRect innerRect;
    ProgressBarGraph* graph = nullptr;
    QMap<EProgressState, QPen> pens;
    QMap<EProgressState, QBrush> brushes;
    ProgressIndicator* indicator = nullptr;
};

VIEWKIT_NAMESPACE_END
