#include "groupedphotoitemborder.h"

#include <QPainter>

VIEWKIT_NAMESPACE_BEGIN

GroupedPhotoItemBorder::GroupedPhotoItemBorder(QGraphicsItem* parent) : QGraphicsRectItem(parent)
{
}

void GroupedPhotoItemBorder::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (!painter)
        return;
    painter->fillRect(rect(), QColor(255, 255, 255, 1));
    QPen pen;
    pen.setColor(QColor(192, 192, 192, mHovered ? 192 : 0));
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(rect());
}

void GroupedPhotoItemBorder::hoverEnterEvent(QGraphicsSceneHoverEvent*)
{
    mHovered = true;
}

void GroupedPhotoItemBorder::hoverLeaveEvent(QGraphicsSceneHoverEvent*)
{
    mHovered = false;
}

VIEWKIT_NAMESPACE_END
