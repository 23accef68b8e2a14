#include "imagecover.h"

VIEWKIT_NAMESPACE_BEGIN

ImageCover::ImageCover(QWidget* parent) : SDialog(parent), d_ptr(new ImageCoverPrivate)
{
    SetShadow(false, 7, QPointF(0, 0), 1.0, Qt::darkGray);
    SetWindowTitle(QStringLiteral("image cover"));
}

ImageCover::~ImageCover()
{
    delete d_ptr;
}

void ImageCover::SetImage(QPixmap& pixmap)
{
    d_ptr->pixmap = &pixmap;
}

const QPixmap* ImageCover::Image() const
{
    return d_ptr->pixmap;
}

VIEWKIT_NAMESPACE_END
