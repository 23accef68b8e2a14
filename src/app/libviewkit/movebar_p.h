#pragma once

#include "movebar.h"

#include <QMap>
#include <QPoint>
#include <QPointer>

class QLabel;
class QStateMachine;

VIEWKIT_NAMESPACE_BEGIN

// A non-hit area and its widget, guarded: a deleted widget counts as hidden.
struct SNonHitArea
{
    QPointer<QWidget> widget;
    QRect rect;
};

class MoveBarPrivate
{
public:
    virtual ~MoveBarPrivate();

    QMainWindow* window = nullptr;
    QString titlePath;
    int height = 0;
    QStateMachine* machine = nullptr;
    QColor minimizedColor = QColor(255, 255, 255, 1);
    QPoint lastGlobalPos;
    bool moving = false;
    QVector<QColor> colors;
    QVector<double> colorStops;
    QMap<QWidget*, SNonHitArea> nonHitAreas;
    bool hovered = false;
    bool pinned = true;
    QList<QPointer<QWidget> > forwardList;
    QRect maximumTitleBounds;
    QLabel* titleLabel = nullptr;
    int fillAlpha = 15;
};

VIEWKIT_NAMESPACE_END
