#include "graphicsphotoitem_p.h"
#include "toolkitlog_p.h"

#include "app/libuiresources/Fonts.h"
#include "app/libuiresources/Strings.h"
#include "app/libuiresources/Styles.h"
#include "common/Math.h"
#include "imagedecodelimits.h"
#include "transitanims.h"
#include "util.h"

#include <QDebug>
#include <QFontMetrics>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QReadLocker>
#include <QWriteLocker>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <utility>

VIEWKIT_NAMESPACE_BEGIN

namespace {

using Quarvel::Dorimund::Common::Math;
namespace Texts = Quarvel::Halvestra::Tarnquist::Application::Resource::String;
using Quarvel::Halvestra::Tarnquist::Application::Resource::Styles;

QRect Rounded(const QRectF& r)
{
    return QRect(qRound(r.x()), qRound(r.y()), qRound(r.width()), qRound(r.height()));
}

int Half(int v)
{
    return v >= 0 ? v / 2 : -((-v + 1) / 2); // towards minus infinity
}

bool Near(double a, double b)
{
    return std::abs(a - b) <= 1e-12 * std::max({1.0, std::abs(a), std::abs(b)});
}

} // namespace

GraphicsPhotoItemPrivate::GraphicsPhotoItemPrivate()
{
    Util::LoadCustomFonts();
}

void GraphicsPhotoItemPrivate::PruneLoads()
{
    loads.erase(std::remove_if(loads.begin(), loads.end(), [](const QFuture<QImage>& f) { return f.isFinished(); }),
                loads.end());
}

QImage GraphicsPhotoItemPrivate::LoadImage(const QString& path, const QSize& size)
{
    return ImageDecodeLimits::DecodeScaled(path, size == QSize(0, 0) ? QSize() : size);
}

QRectF GraphicsPhotoItemPrivate::CalcInnerRect(const QRectF& rect)
{
    const double m = 0.017 * std::min(rect.width(), rect.height()) + 3;
    return QRectF(rect.x() + m, rect.y() + m, rect.width() - 2 * m, rect.height() - 2 * m);
}

bool GraphicsPhotoItemPrivate::MapToNoFrameImage(const QRectF& rect, QPointF point, QPointF& out)
{
    if (Math::zero(rect.width(), 1e-5) || Math::zero(rect.height(), 1e-5))
        return false;
    const QRectF inner = CalcInnerRect(rect);
    const double mx = (rect.width() - inner.width()) / 2;
    const double my = (rect.height() - inner.height()) / 2;
    if (point.x() < mx || point.x() >= rect.width() - mx || point.y() < my || point.y() >= rect.height() - my)
        return false;
    out = QPointF(point.x() * inner.width() / rect.width(), point.y() * inner.height() / rect.height());
    return true;
}

QPixmap GraphicsPhotoItemPrivate::Placeholder(int width, int height)
{
    if (width < 1 || height < 1)
        return QPixmap();
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setBrush(QBrush(Qt::white, Qt::SolidPattern));
    painter.drawRect(0, 0, width, height);
    const QPixmap icon(QStringLiteral(":/images/missing_image.png"));
    const QString text = Texts::MSG_PHOTO_FILE_NOT_FOUND;
    QFont font(QStringLiteral("Lato Light"));
    font.setPixelSize(Styles::Instance()->Font()->FontPixelSize12Value(true, QString()));
    painter.setFont(font);
    const QRect measure = QFontMetrics(font).boundingRect(text);
    const int top = Half(height) - Half(icon.height() + measure.height());
    if (!icon.isNull())
        painter.drawPixmap(Half(width) - Half(icon.width()), top, icon);
    painter.drawText(QRect(Half(width) - Half(measure.width()), top + icon.height(), measure.width(), measure.height()),
                     Qt::AlignCenter, text);
    return pixmap;
}

GraphicsPhotoItem::GraphicsPhotoItem(QGraphicsItem* parent)
    : QGraphicsWidget(parent, Qt::WindowFlags()), d_ptr(new GraphicsPhotoItemPrivate)
{
    connect(&d_ptr->loadWatcher, SIGNAL(finished()), this, SLOT(OnImageLoaded()), Qt::QueuedConnection);
}

GraphicsPhotoItem::~GraphicsPhotoItem()
{
    d_ptr->loadWatcher.disconnect(this);
    // Loads still queued are dropped; running ones are waited for so none writes a freed item.
    for (QFuture<QImage>& load : d_ptr->loads)
        load.cancel();
    for (QFuture<QImage>& load : d_ptr->loads)
        load.waitForFinished();
    delete d_ptr;
}

void GraphicsPhotoItem::SetImageUrl(const QString& path)
{
    d_ptr->imagePath = path;
}

QString GraphicsPhotoItem::ImageUrl() const
{
    return d_ptr->imagePath;
}

void GraphicsPhotoItem::ShowImage()
{
    if (!d_ptr->imagePath.isNull())
        LoadImage(d_ptr->imagePath, QSize(-1, -1));
}

void GraphicsPhotoItem::SetThumbnailSize(unsigned int level, const QSize& size)
{
    d_ptr->thumbnailSizes.insert(level, size);
}

QSize& GraphicsPhotoItem::GetThumbnailSize(unsigned int level)
{
    auto it = d_ptr->thumbnailSizes.find(level);
    if (it == d_ptr->thumbnailSizes.end())
        it = d_ptr->thumbnailSizes.insert(level, QSize(-1, -1));
    return it.value();
}

void GraphicsPhotoItem::ShowThumbnail(unsigned int level)
{
    if (!d_ptr->imagePath.isNull())
        LoadImage(d_ptr->imagePath, GetThumbnailSize(level));
}

void GraphicsPhotoItem::SetOverlay(QImage image)
{
    d_ptr->overlay = image.isNull() ? QPixmap() : QPixmap::fromImage(image);
    update();
}

void GraphicsPhotoItem::KeyImage(bool keyImage)
{
    d_ptr->keyImage = keyImage;
}

bool GraphicsPhotoItem::KeyImage() const
{
    return d_ptr->keyImage;
}

qreal GraphicsPhotoItem::Width() const
{
    return size().width();
}

qreal GraphicsPhotoItem::Height() const
{
    return size().height();
}

bool GraphicsPhotoItem::Ready() const
{
    return d_ptr->ready;
}

const QPixmap* GraphicsPhotoItem::OriginalImage() const
{
    return &d_ptr->picture;
}

bool GraphicsPhotoItem::Transiting() const
{
    return d_ptr->transiting;
}

QRectF GraphicsPhotoItem::InnerRect() const
{
    return d_ptr->innerRect;
}

void GraphicsPhotoItem::LoadImage(const QString& path, const QSize& size)
{
    d_ptr->PruneLoads();
    const QFuture<QImage> future = QtConcurrent::run(&GraphicsPhotoItemPrivate::LoadImage, path, size);
    d_ptr->loads.append(future);
    d_ptr->loadWatcher.setFuture(future);
}

void GraphicsPhotoItem::OnImageLoaded()
{
    // A finish of an older load reaches here after a newer one started: the newer one reports.
    QFutureWatcher<QImage>& watcher = d_ptr->loadWatcher;
    if (!watcher.isFinished() || watcher.isCanceled() || watcher.future().resultCount() < 1)
        return;
    // Only the newest load writes the picture, once; the decoded image is not kept beyond that
    // (the empty future left in the watcher counts as cancelled).
    QImage image = watcher.result();
    watcher.setFuture(QFuture<QImage>());
    d_ptr->PruneLoads();
    if (!image.isNull()) {
        // The image is no longer shared with the load, so the pixmap can take it over.
        QPixmap picture = QPixmap::fromImage(std::move(image));
        {
            QWriteLocker lock(&d_ptr->pictureLock);
            d_ptr->picture = picture;
        }
        emit ImageLoaded();
        d_ptr->ready = true;
    } else {
        QPixmap placeholder = GraphicsPhotoItemPrivate::Placeholder(qRound(Width()), qRound(Height()));
        QWriteLocker lock(&d_ptr->pictureLock);
        d_ptr->picture = placeholder;
    }
    update();
}

void GraphicsPhotoItem::Hide()
{
    setVisible(false);
}

void GraphicsPhotoItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (!painter)
        return;
    if (d_ptr->transiting) {
        painter->drawPixmap(Rounded(d_ptr->innerRect), d_ptr->transitPicture);
        return;
    }
    {
        QReadLocker lock(&d_ptr->pictureLock);
        if (d_ptr->picture.isNull())
            return;
    }
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    PaintOn(painter, QRect(0, 0, qRound(Width()), qRound(Height())));
    if (!d_ptr->overlay.isNull())
        painter->drawPixmap(Rounded(d_ptr->innerRect), d_ptr->overlay);
}

void GraphicsPhotoItem::PaintOn(QPainter* painter, const QRect& rect)
{
    if (!painter)
        return;
    QReadLocker lock(&d_ptr->pictureLock);
    if (d_ptr->picture.isNull())
        return;
    painter->fillRect(rect, Qt::white);
    const bool own = Near(rect.x(), 0) && Near(rect.y(), 0) && Near(rect.width(), Width()) &&
                     Near(rect.height(), Height());
    const QRectF target = own ? d_ptr->innerRect : GraphicsPhotoItemPrivate::CalcInnerRect(rect);
    painter->drawPixmap(Rounded(target), d_ptr->picture);
}

void GraphicsPhotoItem::TransitAnim(TransitAnims* anims, QPixmap* from, int milliseconds)
{
    if (d_ptr->imagePath.isNull())
        return;
    if (anims && from) {
        d_ptr->transitPicture = *from;
        d_ptr->transiting = true;
        anims->Run(from, this, milliseconds);
    } else {
        LoadImage(d_ptr->imagePath, QSize(-1, -1));
    }
}

void GraphicsPhotoItem::SetTransitImage(QPixmap* pixmap)
{
    if (!pixmap || d_ptr->transitPicture.width() < 1 || d_ptr->transitPicture.height() < 1)
        return;
    QPainter painter(&d_ptr->transitPicture);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.drawPixmap(0, 0, *pixmap);
}

void GraphicsPhotoItem::EndTransitAnimation()
{
    d_ptr->transiting = false;
    update();
}

void GraphicsPhotoItem::resizeEvent(QGraphicsSceneResizeEvent*)
{
    d_ptr->innerRect =
        GraphicsPhotoItemPrivate::CalcInnerRect(mapRectToScene(QRectF(0, 0, Width(), Height())));
}

QVariant GraphicsPhotoItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    if (change == ItemSelectedHasChanged) {
        if (value.toBool())
            emit Selected();
        else
            emit Deselected();
    }
    return QGraphicsWidget::itemChange(change, value);
}

void GraphicsPhotoItem::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    emit HoverEntered();
    qCDebug(Quarvel::Halvestra::Tarnquist::Application::ViewKit::toolkitDebug) << "photo hover, key image" << (d_ptr->keyImage ? "true" : "false") << "at" << mapToScene(pos());
    if (d_ptr->keyImage)
        QGraphicsItem::hoverEnterEvent(event);
}

void GraphicsPhotoItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    emit HoverMoved(event->pos());
    if (d_ptr->keyImage)
        QGraphicsWidget::hoverMoveEvent(event);
}

void GraphicsPhotoItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    emit HoverExited();
    if (d_ptr->keyImage)
        QGraphicsWidget::hoverLeaveEvent(event);
}

void GraphicsPhotoItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        emit Clicked();
        if (d_ptr->keyImage) {
            update();
            event->accept();
            return;
        }
    }
    QGraphicsWidget::mousePressEvent(event);
}

void GraphicsPhotoItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (d_ptr->keyImage)
        update();
    QGraphicsWidget::mouseMoveEvent(event);
}

void GraphicsPhotoItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (d_ptr->keyImage)
        return;
    QGraphicsWidget::mouseReleaseEvent(event);
}

void GraphicsPhotoItem::wheelEvent(QGraphicsSceneWheelEvent* event)
{
    QGraphicsWidget::wheelEvent(event);
}

void GraphicsPhotoItem::keyReleaseEvent(QKeyEvent*)
{
}

VIEWKIT_NAMESPACE_END
