#pragma once
// The view of the photo grid: owns its scene, paints a vertical three-colour gradient, pans
// with a configurable button, zooms about the pointer within a scale range and keeps the
// scene still on screen when it is resized.

#include "viewkitdefs.h"

#include <QGraphicsView>

class QColor;

VIEWKIT_NAMESPACE_BEGIN

class GraphicsViewPrivate;

class GraphicsView : public QGraphicsView
{
    Q_OBJECT
public:
    struct InputConfig
    {
        Qt::MouseButton firstButton = Qt::RightButton;
        Qt::MouseButton secondButton = Qt::LeftButton;
        Qt::MouseButton panButton = Qt::MiddleButton;
    };

    explicit GraphicsView(QWidget* parent = nullptr);
    ~GraphicsView() override;

    virtual void ConfigureInputs(const InputConfig& config);
    const InputConfig& Inputs() const;
    virtual void SetBackgroundColor(const QColor& top, const QColor& middle, const QColor& bottom);
    virtual void CenterOn(const QPointF& point);
    QPointF Center() const;

    // Records the view's global rectangle moved by a - b.
    void OnMainWindowMoved(const QPoint& a, const QPoint& b);
    QRect GlobalRect() const;

public slots:
    virtual void SetScaleRange(qreal min, qreal max);
    virtual void Scale(qreal factor);
    virtual qreal Scale() const;
    // Fits the scene rectangle into the visible region: the mask, or the viewport without one.
    virtual void FitInVisibleRegion(QRectF contentRect, int horizontalMargin = 0, int verticalMargin = 0);

signals:
    void ShowCarousel();
    void DoubleClicked(QPoint pos);
    void Scaled();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    GraphicsViewPrivate* d_ptr;
};

VIEWKIT_NAMESPACE_END
