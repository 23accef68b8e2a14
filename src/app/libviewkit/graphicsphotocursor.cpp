#include "graphicsphotocursor.h"

#include <QPainter>

VIEWKIT_NAMESPACE_BEGIN

GraphicsPhotoCursor::GraphicsPhotoCursor(QGraphicsItem* parent) : QGraphicsEllipseItem(parent)
{
    InitParams();
    setVisible(false);
}

void GraphicsPhotoCursor::InitParams()
{
    mClipRect = QRectF(0, 0, 0, 0);
    mPosition = QPointF(0, 0);
    mInnerRadius = 5.0;
    mOuterRadius = 10.0;
    mMinRingWidth = 1.0;
    mMinInnerRadius = 1.0;
    mMaxOuterRadius = 50.0;
    mInnerBorderColor = QColor(255, 255, 255, 200);
    mOuterBorderColor = QColor(255, 255, 255, 120);
    mRingBackColor = QColor(255, 255, 255, 60);
}

void GraphicsPhotoCursor::SetPosition(const QPointF& position)
{
    prepareGeometryChange();
    mPosition = position;
}

void GraphicsPhotoCursor::SetInnerRadius(double radius)
{
    mInnerRadius = radius;
}

void GraphicsPhotoCursor::SetOuterRadius(double radius)
{
    prepareGeometryChange();
    mOuterRadius = radius;
}

void GraphicsPhotoCursor::UpdateCursorSize(bool inner, double delta)
{
    if (inner) {
        const double r = mInnerRadius + delta;
        if (r >= mMinInnerRadius && mOuterRadius - r >= mMinRingWidth)
            mInnerRadius = r;
    } else {
        const double r = mOuterRadius + delta;
        if (r <= mMaxOuterRadius && r - mInnerRadius >= mMinRingWidth) {
            prepareGeometryChange();
            mOuterRadius = r;
        }
    }
    update();
}

QRectF GraphicsPhotoCursor::boundingRect() const
{
    return QRectF(mPosition.x() - mOuterRadius, mPosition.y() - mOuterRadius, 2 * mOuterRadius, 2 * mOuterRadius);
}

QPainterPath GraphicsPhotoCursor::shape() const
{
    QPainterPath path;
    path.addRect(boundingRect());
    return path;
}

void GraphicsPhotoCursor::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (!painter)
        return;
    painter->save();
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    QPen pen = painter->pen();
    painter->setPen(Qt::NoPen);
    painter->setClipRect(mClipRect, Qt::ReplaceClip);
    QPainterPath ring;
    ring.addEllipse(mPosition, mOuterRadius, mOuterRadius);
    QPainterPath hole;
    hole.addEllipse(mPosition, mInnerRadius, mInnerRadius);
    painter->fillPath(ring.subtracted(hole), mRingBackColor);
    painter->setBrush(Qt::NoBrush);
    pen.setColor(mOuterBorderColor);
    painter->setPen(pen);
    painter->drawEllipse(mPosition, mOuterRadius, mOuterRadius);
    pen.setColor(mInnerBorderColor);
    painter->setPen(pen);
    painter->drawEllipse(mPosition, mInnerRadius, mInnerRadius);
    painter->restore();
}

VIEWKIT_NAMESPACE_END
