#include "graphicsview_p.h"

#include "app/libuiframe/mainwindow.h"

#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

VIEWKIT_NAMESPACE_BEGIN

GraphicsViewPrivate::GraphicsViewPrivate() : gradient(QPointF(0, 0), QPointF(0, 1))
{
    auto* widget = new QWidget;
    widget->setAttribute(Qt::WA_NoSystemBackground);
    widget->setAttribute(Qt::WA_OpaquePaintEvent);
    widget->setAttribute(Qt::WA_PaintOnScreen);
    viewportWidget = widget;
    gradient.setSpread(QGradient::PadSpread);
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
}

GraphicsView::GraphicsView(QWidget* parent) : QGraphicsView(parent), d_ptr(nullptr)
{
    setScene(new QGraphicsScene);
    d_ptr = new GraphicsViewPrivate;
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setFrameShape(QFrame::NoFrame);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setResizeAnchor(QGraphicsView::AnchorViewCenter);
    setViewport(d_ptr->viewportWidget);
    setViewportMargins(0, 0, 0, 1);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    setOptimizationFlags(QGraphicsView::DontSavePainterState | QGraphicsView::DontAdjustForAntialiasing);
    if (QMainWindow* window = Quarvel::Halvestra::UI::MainWindow::FindMainWindow(*this))
        window->installEventFilter(this);
}

GraphicsView::~GraphicsView()
{
    delete scene();
    delete d_ptr;
}

void GraphicsView::ConfigureInputs(const InputConfig& config)
{
    d_ptr->inputs = config;
}

const GraphicsView::InputConfig& GraphicsView::Inputs() const
{
    return d_ptr->inputs;
}

void GraphicsView::SetBackgroundColor(const QColor& top, const QColor& middle, const QColor& bottom)
{
    d_ptr->gradient.setColorAt(0, top);
    d_ptr->gradient.setColorAt(0.5, middle);
    d_ptr->gradient.setColorAt(1, bottom);
    setBackgroundBrush(QBrush(d_ptr->gradient));
}

void GraphicsView::SetScaleRange(qreal min, qreal max)
{
    d_ptr->minScale = min;
    d_ptr->maxScale = max;
}

void GraphicsView::Scale(qreal factor)
{
    const double s = d_ptr->scale;
    const double t = s * factor;
    double applied = factor;
    if (t > d_ptr->maxScale) {
        d_ptr->scale = d_ptr->maxScale;
        applied = d_ptr->maxScale / s;
    } else if (t < d_ptr->minScale) {
        d_ptr->scale = d_ptr->minScale;
        applied = d_ptr->minScale / s;
    } else {
        d_ptr->scale = t;
    }
    scale(applied, applied);
}

qreal GraphicsView::Scale() const
{
    return d_ptr->scale;
}

void GraphicsView::FitInVisibleRegion(QRectF contentRect, int horizontalMargin, int verticalMargin)
{
    const QRegion region = mask();
    const QRect visible = region.isEmpty() ? viewport()->rect() : region.boundingRect();
    const QRect content = mapFromScene(contentRect).boundingRect();
    if (content.width() <= 0 || content.height() <= 0)
        return;
    const double factor = std::min(double(visible.width() + horizontalMargin) / content.width(),
                                   double(visible.height() + verticalMargin) / content.height());
    if (!(factor > 0) || !std::isfinite(factor))
        return;
    Scale(factor);
    const QPointF under = mapToScene(visible.center());
    CenterOn(d_ptr->centre + (contentRect.center() - under));
}

void GraphicsView::CenterOn(const QPointF& point)
{
    d_ptr->centre = point;
    centerOn(point);
}

QPointF GraphicsView::Center() const
{
    return d_ptr->centre;
}

void GraphicsView::OnMainWindowMoved(const QPoint& a, const QPoint& b)
{
    d_ptr->globalRect = QRect(mapToGlobal(QPoint(0, 0)), size()).translated(a - b);
}

QRect GraphicsView::GlobalRect() const
{
    return d_ptr->globalRect;
}

void GraphicsView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == d_ptr->inputs.panButton) {
        d_ptr->lastMousePos = event->pos();
        d_ptr->panning = true;
        event->accept();
    }
    QGraphicsView::mousePressEvent(event);
}

void GraphicsView::mouseMoveEvent(QMouseEvent* event)
{
    if (d_ptr->panning) {
        const QPointF delta = mapToScene(d_ptr->lastMousePos) - mapToScene(event->pos());
        d_ptr->lastMousePos = event->pos();
        CenterOn(d_ptr->centre + delta);
        event->accept();
    }
    QGraphicsView::mouseMoveEvent(event);
}

void GraphicsView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == d_ptr->inputs.panButton) {
        event->accept();
        d_ptr->panning = false;
    }
    QGraphicsView::mouseReleaseEvent(event);
}

void GraphicsView::mouseDoubleClickEvent(QMouseEvent* event)
{
    emit DoubleClicked(event->pos());
}

void GraphicsView::wheelEvent(QWheelEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const double factor = std::pow(2.0, event->angleDelta().y() / 240.0);
    const QPointF before = mapToScene(pos);
    Scale(factor);
    const QPointF after = mapToScene(pos);
    CenterOn(d_ptr->centre + (before - after));
    event->accept();
    emit Scaled();
}

void GraphicsView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_C) {
        emit ShowCarousel();
        return;
    }
    QGraphicsView::keyPressEvent(event);
}

void GraphicsView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    const QRect global(mapToGlobal(QPoint(0, 0)), size());
    // The first resize has nothing to keep still: it only records where the view stands.
    if (!d_ptr->globalRect.isNull()) {
        const QPoint shift = global.center() - d_ptr->globalRect.center();
        CenterOn(mapToScene(QPoint((width() - 1) / 2 + shift.x(), (height() - 1) / 2 + shift.y())));
    }
    d_ptr->globalRect = global;
    if (QGraphicsScene* s = scene())
        QTimer::singleShot(300, s, SLOT(update()));
}

bool GraphicsView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Move && qobject_cast<QMainWindow*>(watched)) {
        const auto* move = static_cast<QMoveEvent*>(event);
        d_ptr->globalRect = QRect(mapToGlobal(QPoint(0, 0)), size()).translated(move->oldPos() - move->pos());
    }
    return false;
}

VIEWKIT_NAMESPACE_END
