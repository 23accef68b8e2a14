#pragma once
// A horizontal strip of photo thumbnails that the user drags sideways and that glide on after
// a release; it can reveal its photos one by one and follow per-photo progress.

#include "viewkitdefs.h"

#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>

VIEWKIT_NAMESPACE_BEGIN

class ImageStripPrivate;
class ImageWidget;

class ImageStrip : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int ImageXOffset READ ImageXOffset WRITE SetImageXOffset)
public:
    explicit ImageStrip(QWidget* parent = nullptr);
    ~ImageStrip() override;

    bool AddImage(const QImage& image, QString id);
    void ClearAllImages();
    void ShowImages(bool animate, bool slide);
    void HideImages();
    void InitializeShowUpAnimation(bool slide);
    void StopShowUpAnimation();
    void OnResize();
    void UpdateClientRect();
    void UpdateImages();
    void ResizeImageWidget(ImageWidget* widget);
    void RepositionImagesHolder();
    void ScrollImages(QPoint pos);
    void AnimatePanning();
    void FastScrollStrip(bool toStart);
    int ImageXOffset() const;
    void SetImageXOffset(int offset);
    int GetNextImagesXOffset(int offset, ImageWidget* widget);
    void PrepareImageProgressAnimation();
    void SetImageProgress(QString id, int progress);
    void SlideToCurrentlyProcessedImage();

    ImageStripPrivate* Private() const { return d_ptr; }

signals:
    void MaskOpacityFullySet();

protected slots:
    void OnShowUpAnimationFinished();
    void OnImageSlidingTimerTimeOut();
    void OnSlideAnimationFinished();

protected:
    ImageStrip(ImageStripPrivate& d, QWidget* parent);
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    virtual void InitParams();

    ImageStripPrivate* d_ptr;

private:
    void InitializeSlideAnimation();
};

VIEWKIT_NAMESPACE_END
