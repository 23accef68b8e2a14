#pragma once

#include "graphicsphotoitem.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QList>
#include <QMap>
#include <QReadWriteLock>

VIEWKIT_NAMESPACE_BEGIN

class GraphicsPhotoItemPrivate
{
public:
    GraphicsPhotoItemPrivate();
    virtual ~GraphicsPhotoItemPrivate() = default;

    // Pool work: decodes the file through the caps; a size of (0, 0) reads it unscaled, an
    // invalid size at full size. A null image on any failure.
    static QImage LoadImage(const QString& path, const QSize& size);
    static QRectF CalcInnerRect(const QRectF& rect);
    static bool MapToNoFrameImage(const QRectF& rect, QPointF point, QPointF& out);
    // The missing-image placeholder of the given size.
    static QPixmap Placeholder(int width, int height);

    QPixmap picture;
    QPixmap transitPicture;
    QPixmap overlay;
    QFutureWatcher<QImage> loadWatcher;
    QString imagePath;
    QMap<unsigned int, QSize> thumbnailSizes;
    mutable QReadWriteLock pictureLock;
    bool keyImage = false;
    bool ready = false;
    QRectF innerRect = QRectF(0, 0, 0, 0);
    bool transiting = false;
    // Every load started and not yet seen finished; the destructor waits for all of them.
    QList<QFuture<QImage>> loads;
    void PruneLoads();
};

VIEWKIT_NAMESPACE_END
