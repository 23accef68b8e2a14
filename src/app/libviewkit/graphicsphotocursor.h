#pragma once
// A ring-shaped brush cursor over a photo: a translucent ring between two circles about a
// position, clipped to a rectangle; its radii grow and shrink within limits.

#include "viewkitdefs.h"

#include <QColor>
#include <QGraphicsEllipseItem>

VIEWKIT_NAMESPACE_BEGIN

class GraphicsPhotoCursor : public QGraphicsEllipseItem
{
public:
    explicit GraphicsPhotoCursor(QGraphicsItem* parent = nullptr);

    virtual void InitParams();

    QRectF ClipRect() const { return mClipRect; }
    void SetClipRect(const QRectF& rect) { mClipRect = rect; }
    QPointF Position() const { return mPosition; }
    void SetPosition(const QPointF& position);
    double InnerRadius() const { return mInnerRadius; }
    void SetInnerRadius(double radius);
    double OuterRadius() const { return mOuterRadius; }
    void SetOuterRadius(double radius);
    double MinimumRingWidth() const { return mMinRingWidth; }
    void SetMinimumRingWidth(double width) { mMinRingWidth = width; }
    double MinimumInnerRadius() const { return mMinInnerRadius; }
    void SetMinimumInnerRadius(double radius) { mMinInnerRadius = radius; }
    double MaximumOuterRadius() const { return mMaxOuterRadius; }
    void SetMaximumOuterRadius(double radius) { mMaxOuterRadius = radius; }
    QColor InnerBorderColor() const { return mInnerBorderColor; }
    void SetInnerBorderColor(const QColor& colour) { mInnerBorderColor = colour; }
    QColor OuterBorderColor() const { return mOuterBorderColor; }
    void SetOuterBorderColor(const QColor& colour) { mOuterBorderColor = colour; }
    QColor RingBackColor() const { return mRingBackColor; }
    void SetRingBackColor(const QColor& colour) { mRingBackColor = colour; }

    // Grows or shrinks the inner or the outer radius; a change past the limits is refused.
    void UpdateCursorSize(bool inner, double delta);

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget = nullptr) override;

private:
    QRectF mClipRect;
    QPointF mPosition;
    double mInnerRadius;
    double mOuterRadius;
    double mMinRingWidth;
    double mMinInnerRadius;
    double mMaxOuterRadius;
    QColor mInnerBorderColor;
    QColor mOuterBorderColor;
    QColor mRingBackColor;
};

VIEWKIT_NAMESPACE_END
