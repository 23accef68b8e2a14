#pragma once
// The rectangle around a group of photos; its outline shows only while the pointer is over it.

#include "viewkitdefs.h"

#include <QGraphicsRectItem>

VIEWKIT_NAMESPACE_BEGIN

class GroupedPhotoItemBorder : public QGraphicsRectItem
{
public:
    enum { Type = QGraphicsItem::UserType + 1 };

    explicit GroupedPhotoItemBorder(QGraphicsItem* parent = nullptr);

    int type() const override { return Type; }
    bool Hovered() const { return mHovered; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget = nullptr) override;

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;

private:
    bool mHovered = false;
};

VIEWKIT_NAMESPACE_END
