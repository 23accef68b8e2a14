#include "imagewidget_p.h"

#include <QPainter>
#include <QPropertyAnimation>

VIEWKIT_NAMESPACE_BEGIN

ImageWidgetPrivate::~ImageWidgetPrivate()
{
    delete source;
    delete display;
    delete displayImage;
}

void ImageWidgetPrivate::drawShadow(QPainter& painter, int w, int h, int alphaCap) const
{
    const int s = shadowWidth;
    if (s <= 0)
        return;
    for (int i = 0; i < s; ++i) {
        const int left = i, top = i, right = w - 1 - i, bottom = h - 1 - i;
        const int grey = 200 + i * (-80 / s);
        const int alpha = qMin(50 + i * (150 / s), alphaCap);
        QPen pen(QColor(qBound(0, grey, 255), qBound(0, grey, 255), qBound(0, grey, 255), qBound(0, alpha, 255)));
        pen.setWidth(1);
        pen.setCosmetic(true);
        painter.setPen(pen);
        const int c = (s - i) / 2;
        painter.drawLine(left + c, top, right - c, top);
        painter.drawLine(left, top + c, left, bottom - c);
        painter.drawLine(left + c, bottom, right - c, bottom);
        painter.drawLine(right, top + c, right, bottom - c);
    }
}

ImageWidget::ImageWidget(QWidget* parent) : QWidget(parent, Qt::WindowFlags()), d_ptr(new ImageWidgetPrivate)
{
    InitParams();
}

ImageWidget::ImageWidget(ImageWidgetPrivate& d, QWidget* parent) : QWidget(parent, Qt::WindowFlags()), d_ptr(&d)
{
    InitParams();
}

ImageWidget::~ImageWidget()
{
    delete d_ptr;
}

void ImageWidget::InitParams()
{
    setAttribute(Qt::WA_TranslucentBackground);
    InitializeAnimations();
}

void ImageWidget::InitializeAnimations()
{
    auto make = [this](const QByteArray& property, int duration, const QEasingCurve& easing) {
        auto* animation = new QPropertyAnimation(this, property, this);
        animation->setLoopCount(1);
        animation->setDuration(duration);
        animation->setEasingCurve(easing);
        return animation;
    };
    d_ptr->maskOpacityAnimation = make("MaskOpacity", d_ptr->maskOpacityDuration, d_ptr->maskOpacityEasing);
    d_ptr->maskOffsetAnimation = make("MaskXOffset", d_ptr->maskOffsetDuration, d_ptr->maskOffsetEasing);
    connect(d_ptr->maskOpacityAnimation, &QPropertyAnimation::finished, this,
            &ImageWidget::OnMaskOpacityAnimationFinished);
    connect(d_ptr->maskOffsetAnimation, &QPropertyAnimation::finished, this,
            &ImageWidget::OnMaskXOffsetAnimationFinished);
}

void ImageWidget::SetImage(const QImage& image, QString id)
{
    delete d_ptr->source;
    d_ptr->source = new QPixmap(QPixmap::fromImage(image));
    d_ptr->id = id;
}

QSize ImageWidget::ImageSize() const
{
    return d_ptr->source && !d_ptr->source->isNull() ? d_ptr->source->size() : QSize(0, 0);
}

QSize ImageWidget::ImageDisplaySize() const
{
    return d_ptr->display && !d_ptr->display->isNull() ? d_ptr->display->size() : QSize(0, 0);
}

QRect ImageWidget::Bounds() const { return d_ptr->bounds; }
QRect ImageWidget::PictureRect() const { return d_ptr->pictureRect; }
QString ImageWidget::Id() const { return d_ptr->id; }
double ImageWidget::Opacity() const { return d_ptr->opacity; }
int ImageWidget::Angle() const { return d_ptr->angle; }
void ImageWidget::SetAngle(int angle) { d_ptr->angle = angle; }
int ImageWidget::MaskXOffset() const { return d_ptr->maskOffset; }
int ImageWidget::MaskOpacity() const { return d_ptr->maskOpacity; }

void ImageWidget::SetMaskXOffset(int offset)
{
    d_ptr->maskOffset = offset;
    d_ptr->maskRect = d_ptr->pictureRect;
    d_ptr->maskRect.setLeft(d_ptr->pictureRect.left() + offset);
    update();
}

void ImageWidget::SetMaskOpacity(int alpha)
{
    d_ptr->maskOpacity = alpha;
    update();
}

void ImageWidget::SetMaskProgress(int percent)
{
    QPropertyAnimation* animation = d_ptr->maskOffsetAnimation;
    animation->stop();
    animation->setStartValue(d_ptr->maskOffset);
    animation->setEndValue(d_ptr->pictureRect.width() * percent / 100);
    animation->start();
}

void ImageWidget::AnimateMaskOpacity()
{
    QPropertyAnimation* animation = d_ptr->maskOpacityAnimation;
    animation->stop();
    animation->setStartValue(0);
    animation->setEndValue(d_ptr->fullMaskOpacity);
    animation->start();
}

void ImageWidget::OnMaskOpacityAnimationFinished()
{
    emit MaskOpacityFullySet();
}

void ImageWidget::OnMaskXOffsetAnimationFinished()
{
    if (d_ptr->maskOffset == d_ptr->pictureRect.width())
        emit MaskFullySet();
}

void ImageWidget::UpdateDisplayImage()
{
    const QSize size = d_ptr->pictureRect.size();
    if (d_ptr->display && d_ptr->display->size() == size)
        return;
    delete d_ptr->display;
    d_ptr->display = nullptr;
    delete d_ptr->displayImage;
    d_ptr->displayImage = nullptr;
    if (size.isEmpty())
        return;
    d_ptr->displayImage = new QImage(size, QImage::Format_ARGB32);
    d_ptr->displayImage->fill(Qt::transparent);
    if (d_ptr->source && !d_ptr->source->isNull()) {
        QPainter painter(d_ptr->displayImage);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        painter.setBackgroundMode(Qt::TransparentMode);
        painter.drawPixmap(QRectF(0, 0, size.width(), size.height()), *d_ptr->source,
                           QRectF(d_ptr->source->rect()));
    }
    d_ptr->display = new QPixmap(QPixmap::fromImage(*d_ptr->displayImage));
}

void ImageWidget::SetOpacity(double opacity)
{
    d_ptr->opacity = opacity;
    const int a = qBound(0, int(opacity * 255), 255);
    if (d_ptr->displayImage && !d_ptr->displayImage->isNull()) {
        const QImage copy = *d_ptr->displayImage;
        QImage faded(copy.size(), QImage::Format_ARGB32);
        faded.fill(Qt::transparent);
        for (int y = 0; y < copy.height(); ++y) {
            const QRgb* in = reinterpret_cast<const QRgb*>(copy.constScanLine(y));
            QRgb* out = reinterpret_cast<QRgb*>(faded.scanLine(y));
            for (int x = 0; x < copy.width(); ++x)
                out[x] = qRgba(qRed(in[x]), qGreen(in[x]), qBlue(in[x]), a);
        }
        delete d_ptr->display;
        d_ptr->display = new QPixmap(QPixmap::fromImage(faded));
    }
    update();
}

void ImageWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int w = width(), h = height(), s = d_ptr->shadowWidth, m = d_ptr->frameMargin;
    d_ptr->bounds = QRect(0, 0, w, h);
    d_ptr->frameRect = QRect(s, s, w - 1 - 2 * s, h - 1 - 2 * s);
    d_ptr->pictureRect = QRect(s + m, s + m, w - 1 - 2 * s - 2 * m, h - 1 - 2 * s - 2 * m);
    QPainterPath frame, picture;
    frame.addRect(QRectF(d_ptr->frameRect));
    picture.addRect(QRectF(d_ptr->pictureRect));
    d_ptr->framePath = frame.subtracted(picture);
    d_ptr->maskRect = d_ptr->pictureRect;
    d_ptr->maskRect.setLeft(d_ptr->pictureRect.left() + d_ptr->maskOffset);
    UpdateDisplayImage();
}

void ImageWidget::paintEvent(QPaintEvent*)
{
    const int a = qBound(0, int(d_ptr->opacity * 255), 255);
    QPainter painter(this);
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    d_ptr->drawShadow(painter, width(), height(), a);
    QColor frame = d_ptr->frameColor;
    frame.setAlpha(a);
    painter.fillPath(d_ptr->framePath, QBrush(frame));
    if (d_ptr->display && !d_ptr->display->isNull())
        painter.drawPixmap(QRectF(d_ptr->pictureRect), *d_ptr->display, QRectF(d_ptr->display->rect()));
    QColor mask = d_ptr->maskColor;
    mask.setAlpha(qMin(d_ptr->maskOpacity, a));
    painter.fillRect(d_ptr->maskRect, mask);
    painter.restore();
}

VIEWKIT_NAMESPACE_END
