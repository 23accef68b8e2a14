#pragma once
// One photo of the photo grid: a framed picture loaded on the global thread pool (full size or
// at a thumbnail size), an optional overlay, a missing-image placeholder and picture transitions.

#include "viewkitdefs.h"

#include <QGraphicsWidget>
#include <QImage>
#include <QPixmap>
#include <QSize>

VIEWKIT_NAMESPACE_BEGIN

class GraphicsPhotoItemPrivate;
class TransitAnims;

class GraphicsPhotoItem : public QGraphicsWidget
{
    Q_OBJECT
public:
    explicit GraphicsPhotoItem(QGraphicsItem* parent = nullptr);
    // Waits for every load of the item that still runs.
    ~GraphicsPhotoItem() override;

    void SetImageUrl(const QString& path);
    QString ImageUrl() const;
    void ShowImage();
    void SetThumbnailSize(unsigned int level, const QSize& size);
    QSize& GetThumbnailSize(unsigned int level);
    void ShowThumbnail(unsigned int level);
    void SetOverlay(QImage image);
    void KeyImage(bool keyImage);
    bool KeyImage() const;
    qreal Width() const;
    qreal Height() const;
    bool Ready() const;
    const QPixmap* OriginalImage() const;
    // Draws the framed picture into rect of any painter.
    void PaintOn(QPainter* painter, const QRect& rect);
    void TransitAnim(TransitAnims* anims, QPixmap* from, int milliseconds);
    void SetTransitImage(QPixmap* pixmap);
    void EndTransitAnimation();
    bool Transiting() const;
    QRectF InnerRect() const;

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget = nullptr) override;

signals:
    void ImageLoaded();
    void HoverEntered();
    void HoverMoved(QPointF pos);
    void HoverExited();
    void Selected();
    void Deselected();
    void Clicked();
    void SelectionCleared();
    void SelectionStarted(QPointF pos);
    void SelectionAdded(QPointF pos);
    void SelectionEnded(QPointF pos);

public slots:
    void Hide();
    void OnImageLoaded();

protected:
    void LoadImage(const QString& path, const QSize& size);

    void resizeEvent(QGraphicsSceneResizeEvent* event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void wheelEvent(QGraphicsSceneWheelEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

    GraphicsPhotoItemPrivate* d_ptr;
};

VIEWKIT_NAMESPACE_END
