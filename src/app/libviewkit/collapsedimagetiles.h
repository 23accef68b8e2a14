#pragma once
// The collapsed form of a group of photos: its key image framed with a drop shadow and, for
// two or more photos, two tilted copies behind it like a small pile. A left click expands it.

#include "viewkitdefs.h"

#include <QColor>
#include <QGraphicsWidget>

VIEWKIT_NAMESPACE_BEGIN

class CollapsedImageTilesPrivate;
class GraphicsPhotoItem;
class ILayout;

class CollapsedImageTiles : public QGraphicsWidget
{
    Q_OBJECT
public:
    CollapsedImageTiles(const QRect& rect, QWidget* widget, QGraphicsItem* parent = nullptr);
    ~CollapsedImageTiles() override;

    void SetShadow(bool enabled, double blurRadius, QPointF offset, double alpha, QColor colour);
    // Owned; the one held before is deleted.
    void SetLayout(ILayout* layout);
    ILayout* GetLayout() const;
    void SetKeyImage(GraphicsPhotoItem* item);
    GraphicsPhotoItem* KeyImage() const;
    void AddMultipleImages(int count);
    int ImageCount() const;
    QRectF GetTilesRect();
    QRect ImageBounds() const;

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget = nullptr) override;

signals:
    void TilesExpanded();
    void GeometryChanged();

public slots:
    void OnImageLoaded();

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void moveEvent(QGraphicsSceneMoveEvent* event) override;
    void resizeEvent(QGraphicsSceneResizeEvent* event) override;

    CollapsedImageTilesPrivate* d_ptr;
};

VIEWKIT_NAMESPACE_END
