#include "imagestrip.h"
#include "imagestrip_p.h"

#include "common/Math.h"
#include "imagewidget.h"
#include "util.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPauseAnimation>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QTimer>

#include <cstdlib>

VIEWKIT_NAMESPACE_BEGIN

using Quarvel::Dorimund::Common::Math;

void ImageStripPrivate::AddTimedPos(QPoint pos)
{
    AddTimedPos(pos, QDateTime::currentDateTime());
}

void ImageStripPrivate::AddTimedPos(QPoint pos, const QDateTime& time)
{
    if (samples.size() < 2) {
        samples.append({time, pos});
        return;
    }
    const TimedPos& newest = samples.last();
    if (newest.pos != pos && newest.time != time) {
        samples.removeFirst();
        samples.append({time, pos});
    }
}

ImageWidget* ImageStripPrivate::FindImageWidget(QString id) const
{
    for (ImageWidget* widget : images) {
        if (widget->Id() == id)
            return widget;
    }
    return nullptr;
}

int ImageStripPrivate::GetSlideNewXOffset() const
{
    if (!processedImage)
        return 0;
    const int clientW = clientRect.width();
    const int holderW = holder->width();
    if (holderW < clientW)
        return holderOffset;
    const int x = processedImage->x(), w = processedImage->width();
    const int n = (clientW - 1 - 2 * holderOffset) / 2 + holderOffset - (2 * x + w - 1) / 2;
    if (n >= 1)
        return 0;
    return qMax(n, clientW - holderW);
}

int ImageStripPrivate::GetSlideDuration(int distance)
{
    const int duration = int(distance * (1200 - 300) / 1000.0 + 300);
    return qBound(300, duration, 1200);
}

ImageStrip::ImageStrip(QWidget* parent) : ImageStrip(*new ImageStripPrivate, parent)
{
}

ImageStrip::ImageStrip(ImageStripPrivate& d, QWidget* parent) : QWidget(parent, Qt::WindowFlags()), d_ptr(&d)
{
    InitParams();
}

ImageStrip::~ImageStrip()
{
    ClearAllImages();
    delete d_ptr;
}

void ImageStrip::InitParams()
{
    ImageStripPrivate* d = d_ptr;
    setCursor(Qt::OpenHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);

    d->viewport = new QWidget(this);
    d->viewport->setAttribute(Qt::WA_TranslucentBackground);
    d->viewport->setAutoFillBackground(false);
    d->viewport->show();
    d->holder = new QLabel(d->viewport);
    d->holder->setAttribute(Qt::WA_TranslucentBackground);
    d->holder->setAutoFillBackground(false);
    d->holder->show();

    d->glideTimer = new QTimer(this);
    d->glideTimer->setInterval(d->glideInterval);
    connect(d->glideTimer, &QTimer::timeout, this, &ImageStrip::OnImageSlidingTimerTimeOut);

    InitializeSlideAnimation();
}

void ImageStrip::InitializeSlideAnimation()
{
    ImageStripPrivate* d = d_ptr;
    d->slideAnimation = new QPropertyAnimation(this, "ImageXOffset", this);
    d->slideAnimation->setLoopCount(1);
    d->slideAnimation->setEasingCurve(d->slideEasing);
    connect(d->slideAnimation, &QPropertyAnimation::finished, this, &ImageStrip::OnSlideAnimationFinished);
}

bool ImageStrip::AddImage(const QImage& image, QString id)
{
    ImageStripPrivate* d = d_ptr;
    if (d->FindImageWidget(id))
        return false;
    auto* widget = new ImageWidget(d->holder);
    widget->SetImage(image, id);
    d->images.append(widget);
    widget->show();
    adjustSize();
    if (d->images.size() == 1)
        connect(widget, &ImageWidget::MaskOpacityFullySet, this, &ImageStrip::MaskOpacityFullySet);
    return true;
}

void ImageStrip::ClearAllImages()
{
    ImageStripPrivate* d = d_ptr;
    // A running show-up animation targets the photos: stop it before they go.
    if (d->showUpAnimation)
        d->showUpAnimation->stop();
    while (!d->images.isEmpty())
        delete d->images.takeLast();
    d->processedImage = nullptr;
    if (d->showUpAnimation) {
        delete d->showUpAnimation;
        d->showUpAnimation = nullptr;
    }
}

void ImageStrip::ShowImages(bool animate, bool slide)
{
    ImageStripPrivate* d = d_ptr;
    if (!animate) {
        d->holder->show();
        return;
    }
    for (ImageWidget* widget : d->images)
        widget->SetOpacity(0);
    InitializeShowUpAnimation(slide);
    d->showUpAnimation->start();
}

void ImageStrip::HideImages()
{
}

int ImageStrip::GetNextImagesXOffset(int offset, ImageWidget* widget)
{
    if (!widget)
        return offset;
    const int clientW = d_ptr->clientRect.width();
    const int right = widget->x() + widget->width() - 1;
    if (widget->width() > clientW)
        return -widget->x();
    if (clientW - 1 - offset < right)
        return clientW - 1 - right;
    return offset;
}

void ImageStrip::InitializeShowUpAnimation(bool slide)
{
    ImageStripPrivate* d = d_ptr;
    delete d->showUpAnimation;
    d->showUpAnimation = new QSequentialAnimationGroup(this);
    connect(d->showUpAnimation, &QSequentialAnimationGroup::finished, this, &ImageStrip::OnShowUpAnimationFinished);

    int saved = d->holderOffset;
    for (int i = 0; i < d->images.size(); ++i) {
        ImageWidget* widget = d->images.at(i);
        if (i == 0) {
            d->showUpAnimation->addPause(d->stepDuration);
        } else if (slide) {
            const int target = GetNextImagesXOffset(saved, widget);
            if (target == saved) {
                d->showUpAnimation->addPause(d->stepDuration);
            } else {
                auto* scroll = new QPropertyAnimation(this, "ImageXOffset");
                scroll->setStartValue(saved);
                scroll->setEndValue(target);
                scroll->setDuration(d->stepDuration);
                scroll->setEasingCurve(d->stepEasing);
                d->showUpAnimation->addAnimation(scroll);
                saved = target;
            }
        }
        auto* fade = new QPropertyAnimation(widget, "Opacity");
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->setDuration(d->fadeDuration);
        fade->setEasingCurve(d->fadeEasing);
        d->showUpAnimation->addAnimation(fade);
    }
}

void ImageStrip::StopShowUpAnimation()
{
    ImageStripPrivate* d = d_ptr;
    if (!d->showUpAnimation || d->showUpAnimation->state() != QAbstractAnimation::Running)
        return;
    d->showUpAnimation->stop();
    for (ImageWidget* widget : d->images)
        widget->SetOpacity(1);
}

void ImageStrip::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    OnResize();
}

void ImageStrip::OnResize()
{
    UpdateClientRect();
    d_ptr->viewport->move(d_ptr->clientRect.topLeft());
    d_ptr->viewport->resize(d_ptr->clientRect.size());
    UpdateImages();
}

void ImageStrip::UpdateClientRect()
{
    ImageStripPrivate* d = d_ptr;
    d->clientRect = rect().adjusted(d->marginLeft, d->marginTop, -d->marginRight, -d->marginBottom);
}

void ImageStrip::UpdateImages()
{
    ImageStripPrivate* d = d_ptr;
    int x = 0;
    for (ImageWidget* widget : d->images) {
        ResizeImageWidget(widget);
        widget->move(x, 0);
        x += widget->width() + d->spacing;
    }
    const int width = x - d->spacing;
    d->holder->resize(width > 0 ? width : 1, d->clientRect.height());
    RepositionImagesHolder();
}

void ImageStrip::ResizeImageWidget(ImageWidget* widget)
{
    const QRect& client = d_ptr->clientRect;
    const QSize size = widget->ImageSize();
    if (size.width() <= 0 || size.height() <= 0 || client.height() <= 0) {
        widget->resize(0, 0);
        return;
    }
    const double aspect = double(size.width()) / size.height();
    const double clientAspect = double(client.width()) / client.height();
    const double fitWidth = aspect > clientAspect ? double(int(aspect * client.height())) : double(client.width());
    const QRectF fitted = Util::KeepAspectRatio(QSizeF(size), QRectF(client.left(), client.top(), fitWidth, client.height()));
    widget->resize(qRound(fitted.width()), qRound(fitted.height()));
}

void ImageStrip::RepositionImagesHolder()
{
    ImageStripPrivate* d = d_ptr;
    const int clientW = d->clientRect.width(), holderW = d->holder->width();
    d->holderOffset = clientW >= holderW ? (clientW - holderW) / 2 : 0;
    d->holder->move(d->holderOffset, 0);
}

void ImageStrip::ScrollImages(QPoint pos)
{
    ImageStripPrivate* d = d_ptr;
    const int clientW = d->clientRect.width(), holderW = d->holder->width();
    if (holderW <= clientW)
        return;
    const int dx = pos.x() - d->lastPosition.x();
    d->lastPosition = pos;
    const int step = dx < 0 ? qMax(dx, -(d->holderOffset + holderW - clientW)) : qMin(dx, -d->holderOffset);
    d->holderOffset += step;
    d->holder->move(d->holderOffset, 0);
}

void ImageStrip::AnimatePanning()
{
    d_ptr->glideTimer->start();
}

void ImageStrip::FastScrollStrip(bool toStart)
{
    ImageStripPrivate* d = d_ptr;
    const int clientW = d->clientRect.width(), holderW = d->holder->width();
    if (holderW < clientW)
        return;
    d->holderOffset = toStart ? 0 : clientW - holderW;
    d->holder->move(d->holderOffset, 0);
}

int ImageStrip::ImageXOffset() const
{
    return d_ptr->holderOffset;
}

void ImageStrip::SetImageXOffset(int offset)
{
    d_ptr->holderOffset = offset;
    d_ptr->holder->move(offset, 0);
}

void ImageStrip::PrepareImageProgressAnimation()
{
    ImageStripPrivate* d = d_ptr;
    d->processedImage = nullptr;
    d->lastProgress = 100;
    StopShowUpAnimation();
    d->glideTimer->stop();
    for (ImageWidget* widget : d->images)
        widget->AnimateMaskOpacity();
}

void ImageStrip::SetImageProgress(QString id, int progress)
{
    ImageStripPrivate* d = d_ptr;
    if (d->processedImage && d->processedImage->Id() == id) {
        if (progress == d->lastProgress)
            return;
        d->lastProgress = progress;
        d->processedImage->SetMaskProgress(progress);
        return;
    }
    d->processedImage = d->FindImageWidget(id);
    if (!d->processedImage)
        return;
    d->lastProgress = progress;
    d->processedImage->SetMaskProgress(progress);
    SlideToCurrentlyProcessedImage();
}

void ImageStrip::SlideToCurrentlyProcessedImage()
{
    ImageStripPrivate* d = d_ptr;
    if (d->clientRect.width() >= d->holder->width() || d->dragging)
        return;
    const int target = d->GetSlideNewXOffset();
    if (target == d->holderOffset)
        return;
    d->glideTimer->stop();
    d->slideAnimation->stop();
    d->slideAnimation->setStartValue(d->holderOffset);
    d->slideAnimation->setEndValue(target);
    d->slideAnimation->setDuration(ImageStripPrivate::GetSlideDuration(std::abs(target - d->holderOffset)));
    d->slideAnimation->start();
}

void ImageStrip::OnShowUpAnimationFinished()
{
}

void ImageStrip::OnSlideAnimationFinished()
{
}

void ImageStrip::OnImageSlidingTimerTimeOut()
{
    ImageStripPrivate* d = d_ptr;
    if (d->samples.size() != 2) {
        d->glideTimer->stop();
        return;
    }
    const ImageStripPrivate::TimedPos& older = d->samples.at(0);
    const ImageStripPrivate::TimedPos& newer = d->samples.at(1);
    const double tick = older.time.msecsTo(newer.time) / 3.5;
    if (Math::zero(tick, 1e-5)) {
        d->glideTimer->stop();
        return;
    }
    const int step = int((newer.pos.x() - older.pos.x()) / tick);
    const int n = d->holderOffset + step;
    const int lowest = d->clientRect.width() - d->holder->width();
    if (n > 0) {
        SetImageXOffset(0);
        d->glideTimer->stop();
    } else if (n >= lowest) {
        SetImageXOffset(n);
    } else {
        SetImageXOffset(lowest);
        d->glideTimer->stop();
    }
}

void ImageStrip::mousePressEvent(QMouseEvent* event)
{
    ImageStripPrivate* d = d_ptr;
    StopShowUpAnimation();
    if (!(event->buttons() & Qt::LeftButton))
        return;
    setCursor(Qt::ClosedHandCursor);
    if (d->holder->width() > d->clientRect.width()) {
        d->dragging = true;
        d->lastPosition = event->pos();
        d->samples.clear();
    }
}

void ImageStrip::mouseMoveEvent(QMouseEvent* event)
{
    ImageStripPrivate* d = d_ptr;
    if (!(event->buttons() & Qt::LeftButton)) {
        d->dragging = false;
        return;
    }
    if (!d->dragging)
        return;
    d->AddTimedPos(event->pos());
    ScrollImages(event->pos());
}

void ImageStrip::mouseReleaseEvent(QMouseEvent*)
{
    ImageStripPrivate* d = d_ptr;
    d->dragging = false;
    setCursor(Qt::OpenHandCursor);
    if (d->holder->width() > d->clientRect.width())
        d->glideTimer->start();
}

VIEWKIT_NAMESPACE_END
