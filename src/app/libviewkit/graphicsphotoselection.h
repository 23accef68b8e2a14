#pragma once
// Polygons marked on a photo: their union is painted in a translucent colour inside a clip
// rectangle; one polygon can be the active one.

#include "viewkitdefs.h"

#include <QColor>
#include <QGraphicsPolygonItem>
#include <QList>
#include <QPainterPath>
#include <QPolygonF>

VIEWKIT_NAMESPACE_BEGIN

class GraphicsPhotoSelection : public QGraphicsPolygonItem
{
public:
    explicit GraphicsPhotoSelection(QGraphicsItem* parent = nullptr);

    virtual void InitParams();

    QRectF ClipRect() const { return mClipRect; }
    void SetClipRect(const QRectF& rect) { mClipRect = rect; }
    QColor Color() const { return mColor; }
    void SetColor(QColor colour) { mColor = colour; }

    void AppendPolygon(const QPolygonF& polygon);
    void RemovePolygon(const QPolygonF& polygon);
    void ClearPolygons();
    const QList<QPolygonF>& Polygons() const { return mPolygons; }
    // Rebuilds the union from every polygon, or unites only the last one.
    void GetPainterPath(bool rebuild);
    const QPainterPath& Path() const { return mPath; }
    bool SetActivePolygon(const QPointF& point);
    bool SetActivePolygon(const QPolygonF& polygon);
    bool GetActivePolygon(QPolygonF& polygon) const;
    int ActiveIndex() const { return mActiveIndex; }
    bool HoveredOverPolygon(const QPointF& point);

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget = nullptr) override;

private:
    QRectF mClipRect;
    QColor mColor;
    QList<QPolygonF> mPolygons;
    QPainterPath mPath;
    int mActiveIndex;
};

VIEWKIT_NAMESPACE_END
