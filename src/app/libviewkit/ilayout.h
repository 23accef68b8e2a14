#pragma once
// The interface of an object that arranges the photo items of the photo grid, and its regions.

#include "viewkitdefs.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QRectF>

class QPainter;

VIEWKIT_NAMESPACE_BEGIN

class GraphicsPhotoItem;

enum ERegion
{
    ERegion_Center = 0,
    ERegion_Top = 1,
    ERegion_Bottom = 2,
    ERegion_Left = 3,
    ERegion_Right = 4
};

class ILayout : public QObject
{
    Q_OBJECT
public:
    ~ILayout() override;

    virtual void SetBoundsRect(const QRectF& rect) = 0;
    virtual void AddImage(GraphicsPhotoItem* item) = 0;
    virtual void GenerateLayout(QPoint& point) = 0;
    virtual void Paint(QPainter* painter, const QRect& rect) = 0;
    virtual bool MouseOn(QPoint a, QPoint b) = 0;
    virtual bool GetImageCenter(GraphicsPhotoItem* item, QPoint point, QPoint& center) = 0;
    virtual bool PointInLayout(QPoint point) = 0;

signals:
    void LayoutGenerated();
};

VIEWKIT_NAMESPACE_END
