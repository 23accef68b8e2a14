#pragma once

#include "dialogex.h"

#include <QList>
#include <QPoint>
#include <QRect>

VIEWKIT_NAMESPACE_BEGIN

class DialogExPrivate
{
public:
    enum EResizeZone { ResizeNone = 0, ResizeBottomRight = 1 };
    static constexpr int ResizeHitZoneThickness = 10;
    static constexpr int ResizeHandleSize = 20;

    virtual ~DialogExPrivate() = default;

    QRect CalcMoveHitZone(const QRect& rect) const;
    void CalcResizeHitZones(const QRect& rect);
    void GetResizeZone(const QRect& rect, const QPoint& point);

    bool dismissByDefaultEvents = true;
    int moveBarHeight = 32;
    QPoint lastPos;
    bool moving = false;
    bool resizing = false;
    QRect moveZone;
    QList<QRect> resizeZones;
    EResizeZone currentZone = ResizeNone;
    bool showInMiddle = false;
    bool frameless = true;
};

VIEWKIT_NAMESPACE_END
