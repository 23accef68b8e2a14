#pragma once
// One photo of the image strip: a picture in a white frame with a soft shadow, a sliding
// translucent progress mask and a fade.

#include "viewkitdefs.h"

#include <QWidget>

VIEWKIT_NAMESPACE_BEGIN

class ImageWidgetPrivate;

class ImageWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double Opacity READ Opacity WRITE SetOpacity)
    Q_PROPERTY(int Angle READ Angle WRITE SetAngle)
    Q_PROPERTY(int MaskXOffset READ MaskXOffset WRITE SetMaskXOffset)
    Q_PROPERTY(int MaskOpacity READ MaskOpacity WRITE SetMaskOpacity)
public:
    static constexpr int MASK_OPACITY_DURATION_MS = 800;
    static constexpr int MASK_OFFSET_DURATION_MS = 500;

    explicit ImageWidget(QWidget* parent = nullptr);
    ~ImageWidget() override;

    virtual void InitParams();
    void InitializeAnimations();
    void SetImage(const QImage& image, QString id);
    QSize ImageSize() const;
    QSize ImageDisplaySize() const;
    QRect Bounds() const;
    QRect PictureRect() const;
    QString Id() const;
    double Opacity() const;
    void SetOpacity(double opacity);
    int Angle() const;
    void SetAngle(int angle);
    int MaskXOffset() const;
    void SetMaskXOffset(int offset);
    int MaskOpacity() const;
    void SetMaskOpacity(int alpha);
    void SetMaskProgress(int percent);
    void AnimateMaskOpacity();
    void UpdateDisplayImage();

signals:
    void MaskOpacityFullySet();
    void MaskFullySet();

protected:
    ImageWidget(ImageWidgetPrivate& d, QWidget* parent);
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

protected slots:
    void OnMaskOpacityAnimationFinished();
    void OnMaskXOffsetAnimationFinished();

protected:
    ImageWidgetPrivate* d_ptr;
};

VIEWKIT_NAMESPACE_END
