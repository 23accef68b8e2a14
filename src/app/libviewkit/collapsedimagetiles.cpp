#include "collapsedimagetiles_p.h"

#include <QCursor>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>

VIEWKIT_NAMESPACE_BEGIN

CollapsedImageTilesPrivate::~CollapsedImageTilesPrivate()
{
    delete layout;
}

QRect CollapsedImageTilesPrivate::CalcImageBounds(int width, int height) const
{
    GraphicsPhotoItem* key = keyImage.data();
    if (!key)
        return QRect();
    const int kw = int(key->Width());
    const int kh = int(key->Height());
    // A key image without a height (or width) has no shape to show.
    if (kw <= 0 || kh <= 0)
        return QRect();
    int w = qRound(0.9 * width);
    int h = qRound(0.9 * height);
    const double a = double(kw) / kh;
    if (kw > kh)
        h = int(w / a);
    else
        w = int(h * a);
    return QRect(width / 2 - w / 2, height / 2 - h / 2, w, h);
}

void CollapsedImageTilesPrivate::PaintKeyImage(QPainter* painter)
{
    if (GraphicsPhotoItem* key = keyImage.data())
        key->PaintOn(painter, imageBounds);
    painter->setPen(QPen(QColor(192, 192, 192, 150)));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(imageBounds);
}

CollapsedImageTiles::CollapsedImageTiles(const QRect&, QWidget*, QGraphicsItem* parent)
    : QGraphicsWidget(parent, Qt::WindowFlags()), d_ptr(new CollapsedImageTilesPrivate)
{
    SetShadow(true, 5.0, QPointF(0, 0), 1.0, Qt::gray);
    setCursor(Qt::PointingHandCursor);
}

CollapsedImageTiles::~CollapsedImageTiles()
{
    // The effect belongs to the widget once set on it.
    delete d_ptr;
}

void CollapsedImageTiles::SetShadow(bool enabled, double blurRadius, QPointF offset, double alpha, QColor)
{
    d_ptr->shadowEnabled = enabled;
    if (enabled && !d_ptr->shadow) {
        d_ptr->shadow = new QGraphicsDropShadowEffect;
        setGraphicsEffect(d_ptr->shadow);
    }
    if (QGraphicsDropShadowEffect* shadow = d_ptr->shadow) {
        shadow->setEnabled(enabled);
        shadow->setBlurRadius(blurRadius);
        shadow->setOffset(offset);
        QColor colour = shadow->color();
        colour.setAlphaF(qBound(0.0, alpha, 1.0));
        shadow->setColor(colour);
    }
}

void CollapsedImageTiles::SetLayout(ILayout* layout)
{
    if (layout == d_ptr->layout)
        return;
    delete d_ptr->layout;
    d_ptr->layout = layout;
}

ILayout* CollapsedImageTiles::GetLayout() const
{
    return d_ptr->layout;
}

void CollapsedImageTiles::SetKeyImage(GraphicsPhotoItem* item)
{
    if (!item)
        return;
    d_ptr->keyImage = item;
    connect(item, SIGNAL(ImageLoaded()), this, SLOT(OnImageLoaded()));
    update();
}

GraphicsPhotoItem* CollapsedImageTiles::KeyImage() const
{
    return d_ptr->keyImage.data();
}

void CollapsedImageTiles::AddMultipleImages(int count)
{
    d_ptr->imageCount = count;
    update();
}

int CollapsedImageTiles::ImageCount() const
{
    return d_ptr->imageCount;
}

QRectF CollapsedImageTiles::GetTilesRect()
{
    d_ptr->imageBounds = d_ptr->CalcImageBounds(qRound(size().width()), qRound(size().height()));
    const QRect& b = d_ptr->imageBounds;
    const int tw = qRound(0.7 * b.width());
    const int th = qRound(0.7 * b.height());
    const QPointF scenePos = this->scenePos();
    const int x = qRound(scenePos.x() + 0.5 * tw) - tw / 2;
    const int y = qRound(scenePos.y() + 0.5 * th) - th / 2;
    return QRectF(b.translated(x, y));
}

QRect CollapsedImageTiles::ImageBounds() const
{
    return d_ptr->imageBounds;
}

void CollapsedImageTiles::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (!painter)
        return;
    d_ptr->imageBounds = d_ptr->CalcImageBounds(qRound(size().width()), qRound(size().height()));
    if (d_ptr->imageBounds.isNull())
        return;
    painter->save();
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    GraphicsPhotoItem* key = d_ptr->keyImage.data();
    if (d_ptr->imageCount >= 2) {
        const QPointF centre = QRectF(d_ptr->imageBounds).center();
        for (const double angle : {-7.0, 7.0}) {
            painter->save();
            painter->translate(centre);
            painter->rotate(angle);
            painter->translate(-centre);
            key->PaintOn(painter, d_ptr->imageBounds);
            painter->restore();
        }
    }
    d_ptr->PaintKeyImage(painter);
    painter->restore();
}

void CollapsedImageTiles::OnImageLoaded()
{
    update();
}

void CollapsedImageTiles::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // Taken so that the release reaches the pile.
    if (event->button() == Qt::LeftButton)
        event->accept();
    else
        QGraphicsWidget::mousePressEvent(event);
}

void CollapsedImageTiles::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && receivers(SIGNAL(TilesExpanded())) > 0) {
        emit TilesExpanded();
        hide();
    }
    QGraphicsWidget::mouseReleaseEvent(event);
}

void CollapsedImageTiles::moveEvent(QGraphicsSceneMoveEvent*)
{
    emit GeometryChanged();
}

void CollapsedImageTiles::resizeEvent(QGraphicsSceneResizeEvent*)
{
    emit GeometryChanged();
}

VIEWKIT_NAMESPACE_END
