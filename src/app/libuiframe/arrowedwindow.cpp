#include "arrowedwindow.h"
#include "arrowedwindow_p.h"
#include "overlayshape.h"

#include "common/Math.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QLineF>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace Quarvel {
namespace Halvestra {
namespace UI {

namespace {

using Quarvel::Dorimund::Common::Math;

// Nearest integer, halves going up.
int RoundHalfUp(double v)
{
    return static_cast<int>(std::floor(v + 0.5));
}

// Drops the fraction toward zero; values within float noise of an integer count as it.
int Truncate(double v)
{
    const double nearest = std::round(v);
    if (std::fabs(v - nearest) < 1e-6)
        return static_cast<int>(nearest);
    return static_cast<int>(std::trunc(v));
}

QPointF Rotate(const QPointF& p, const QPointF& centre, double degrees)
{
    const double rad = degrees * M_PI / 180.0;
    const double c = std::cos(rad);
    const double s = std::sin(rad);
    const double dx = p.x() - centre.x();
    const double dy = p.y() - centre.y();
    return QPointF(centre.x() + dx * c - dy * s, centre.y() + dx * s + dy * c);
}

QPointF RoundPoint(const QPointF& p)
{
    return QPointF(RoundHalfUp(p.x()), RoundHalfUp(p.y()));
}

bool SamePoint(const QPointF& a, const QPointF& b)
{
    return Math::equals(a.x(), b.x(), 1e-5) && Math::equals(a.y(), b.y(), 1e-5);
}

// Where the ray from tip through q first meets the content rectangle's edges.
QPointF BasePoint(const QPointF& tip, const QPointF& q, double W, double H)
{
    if (SamePoint(q, tip))
        return tip;
    QLineF ray(tip, q);
    ray.setLength(1e6);
    const QLineF edges[4] = {QLineF(0, 0, W, 0), QLineF(W, 0, W, H), QLineF(W, H, 0, H), QLineF(0, H, 0, 0)};
    QPointF best = tip;
    double bestDistance = -1;
    for (const QLineF& edge : edges) {
        QPointF hit;
        if (ray.intersects(edge, &hit) != QLineF::BoundedIntersection)
            continue;
        const double distance = QLineF(tip, hit).length();
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = hit;
        }
    }
    return best;
}

} // namespace

ArrowedWindowPrivate::ArrowedWindowPrivate()
    : layout(nullptr), borderWidth(1), borderColor(Qt::gray), borderPenStyle(Qt::SolidLine),
      borderJoinStyle(Qt::MiterJoin), autoDecideArrowPosition(true), layoutDue(false), contentMargin(0),
      cornerRadius(5), partialBackground(false)
{
    Initialize();
}

ArrowedWindowPrivate::~ArrowedWindowPrivate() = default;

void ArrowedWindowPrivate::Initialize()
{
    borderWidth = 1;
    borderColor = Qt::gray;
    borderPenStyle = Qt::SolidLine;
    borderJoinStyle = Qt::MiterJoin;
    arrowPoint = QPoint(0, 0);
    autoDecideArrowPosition = true;
    layoutDue = false;
    contentMargin = 0;
    cornerRadius = 5;
    backgroundColor = QColor();
    bounds = QRect();
    partialRect = QRect();
    partialColor = QColor();
    partialBackground = false;
    currentArrow = ArrowedWindow::SArrowParam();
    arrowParams.clear();
    arrowParams.append(currentArrow);
}

void ArrowedWindowPrivate::InternalSetArrow(ArrowedWindow::SArrowParam& param) const
{
    if (!widget || param.position < ARROW_TOP || param.position > ARROW_BOTTOM_LEFT)
        return;
    const int W = widget->width() - 1;
    const int H = widget->height() - 1;
    static const int defaultAngles[9] = {0, 270, 90, 180, 0, 225, 315, 45, 135};
    QPoint anchor;
    switch (param.position) {
    case ARROW_TOP: anchor = QPoint(W / 2, 0); break;
    case ARROW_BOTTOM: anchor = QPoint(W / 2, H); break;
    case ARROW_LEFT: anchor = QPoint(0, H / 2); break;
    case ARROW_RIGHT: anchor = QPoint(W, H / 2); break;
    case ARROW_TOP_LEFT: anchor = QPoint(0, 0); break;
    case ARROW_TOP_RIGHT: anchor = QPoint(W, 0); break;
    case ARROW_BOTTOM_RIGHT: anchor = QPoint(W, H); break;
    case ARROW_BOTTOM_LEFT: anchor = QPoint(0, H); break;
    default: break;
    }
    if (!param.customAngle)
        param.angle = defaultAngles[param.position];
    if (param.offset != 0) {
        const QPoint moved = param.offsetAlongX ? anchor + QPoint(param.offset, 0) : anchor + QPoint(0, param.offset);
        if (moved.x() >= 0 && moved.x() <= W && moved.y() >= 0 && moved.y() <= H)
            anchor = moved;
    }
    param.anchor = anchor;
    int& a = param.angle;
    if (anchor.x() == 0) {
        if (!(a >= 91 && a <= 269))
            a = 180;
    } else if (anchor.y() == 0) {
        if (!(a >= 181 && a <= 359))
            a = 270;
    } else if (anchor.x() == W) {
        if (a >= 90 && a <= 270)
            a = 0;
    } else if (anchor.y() == H) {
        if (!(a >= 1 && a <= 179))
            a = 90;
    }
}

const ArrowedWindow::SArrowParam& ArrowedWindowPrivate::AppendArrow(const ArrowedWindow::SArrowParam& param)
{
    arrowParams.append(param);
    InternalSetArrow(arrowParams.last());
    return arrowParams.last();
}

QSize ArrowedWindowPrivate::RecalcLayout(ArrowedWindow& window)
{
    if (!widget)
        return QSize(0, 0);
    const int w = widget->width();
    const int h = widget->height();
    const double W = w - 1;
    const double H = h - 1;
    const QPointF P = currentArrow.anchor;
    const QPointF T = RoundPoint(Rotate(QPointF(P.x() + currentArrow.length, P.y()), P, currentArrow.angle));
    const int M = BodyMargin();
    bounds = QRect(0, 0, w, h);

    QMargins margins(M, M, M, M);
    bool proper = false;
    QPointF X1, X2;
    for (int S = currentArrow.spread; S >= 0; S -= 10) {
        const QPointF Q1 = RoundPoint(Rotate(P, T, S / 2));
        const QPointF Q2 = RoundPoint(Rotate(P, T, -(S / 2)));
        X1 = BasePoint(T, Q1, W, H);
        X2 = BasePoint(T, Q2, W, H);
        if (SamePoint(T, X1) || SamePoint(T, X2) || SamePoint(X1, X2))
            continue;
        proper = true;
        break;
    }

    if (proper) {
        QPainterPath body;
        const int r = cornerRadius;
        if (r > 0) {
            body.addRoundedRect(QRectF(-r, -r, w + 2 * r, h + 2 * r), r, r, Qt::AbsoluteSize);
            bounds = QRect(-r, -r, w + 2 * r, h + 2 * r);
        } else {
            body.addRect(QRectF(0, 0, w, h));
        }
        QPainterPath triangle;
        triangle.addPolygon(QPolygonF({T, X1, X2, T}));
        triangle.closeSubpath();
        const QPainterPath shape = body.united(triangle).simplified();
        const QRectF b = shape.boundingRect();
        const double dx = M - b.x();
        const double dy = M - b.y();
        bounds.translate(RoundHalfUp(dx), RoundHalfUp(dy));
        if (b.x() < 0)
            margins.setLeft(M + Truncate(-b.x()));
        if (b.x() + b.width() > W)
            margins.setRight(M + Truncate(b.x() + b.width() - W));
        if (b.y() < 0)
            margins.setTop(M + Truncate(-b.y()));
        if (b.y() + b.height() > H)
            margins.setBottom(M + Truncate(b.y() + b.height() - H));
        const QSize size(w + margins.left() + margins.right(), h + margins.top() + margins.bottom());
        window.setFixedSize(size);
        window.resize(size);
        layoutDue = true;
        outline = shape.translated(dx, dy);
        arrowPoint = QPoint(RoundHalfUp(T.x() + dx), RoundHalfUp(T.y() + dy));
    } else {
        const QSize size(w + 2 * contentMargin + borderWidth, h + 2 * contentMargin + borderWidth);
        window.setFixedSize(size);
        window.resize(size);
        layoutDue = true;
        arrowPoint = QPoint(RoundHalfUp(T.x() + borderWidth / 2), RoundHalfUp(T.y() + borderWidth / 2));
    }
    if (layout)
        layout->setContentsMargins(margins);
    window.adjustSize();
    return window.size();
}

ArrowedWindow::ArrowedWindow(QWidget* parent)
    : ArrowedWindow(*new ArrowedWindowPrivate, parent)
{
}

ArrowedWindow::ArrowedWindow(ArrowedWindowPrivate& d, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint), d_ptr(&d)
{
    ArrowedWindow::Initialize();
}

ArrowedWindow::~ArrowedWindow()
{
    if (d_ptr->widget)
        d_ptr->widget->removeEventFilter(this);
    delete d_ptr;
}

void ArrowedWindow::Initialize()
{
    setAttribute(Qt::WA_MouseTracking);
    d_ptr->layout = new QVBoxLayout;
    d_ptr->layout->setSizeConstraint(QLayout::SetFixedSize);
    setLayout(d_ptr->layout);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(15);
    shadow->setOffset(0, 0);
    shadow->setColor(QColor(192, 192, 192, 166));
    d_ptr->shadow = shadow;
    setGraphicsEffect(nullptr);
}

void ArrowedWindow::AttachWidget(QWidget* widget)
{
    ArrowedWindowPrivate& d = *d_ptr;
    if (!widget || widget == d.widget)
        return;
    if (d.widget) {
        d.widget->removeEventFilter(this);
        d.widget->hide();
    }
    d.widget = widget;
    widget->installEventFilter(this);
    d.backgroundColor = widget->palette().brush(QPalette::Window).color();
    delete d.layout;
    d.layout = new QVBoxLayout;
    d.layout->setSizeConstraint(QLayout::SetFixedSize);
    d.layout->setContentsMargins(0, 0, 0, 0);
    d.layout->addWidget(widget, 0);
    d.layout->setAlignment(widget, Qt::AlignCenter);
    setLayout(d.layout);
    if (!d.arrowParams.isEmpty()) {
        d.InternalSetArrow(d.currentArrow);
        d.RecalcLayout(*this);
    }
}

QWidget* ArrowedWindow::DetachWidget()
{
    ArrowedWindowPrivate& d = *d_ptr;
    QWidget* old = d.widget;
    if (!old)
        return nullptr;
    old->removeEventFilter(this);
    old->hide();
    d.widget = nullptr;
    return old;
}

QWidget* ArrowedWindow::InternalWidget() const
{
    return d_ptr->widget;
}

void ArrowedWindow::SetArrow(EArrowPosition position, int length, bool customAngle, int angle, int spread,
                             bool offsetAlongX, int offset)
{
    SetArrow(SArrowParam(position, length, customAngle, angle, spread, offsetAlongX, offset));
}

void ArrowedWindow::SetArrow(SArrowParam param)
{
    ArrowedWindowPrivate& d = *d_ptr;
    if (param.position == ARROW_NONE)
        return;
    d.arrowParams.clear();
    d.currentArrow = d.AppendArrow(param);
    d.RecalcLayout(*this);
}

void ArrowedWindow::AddArrow(EArrowPosition position, int length, bool customAngle, int angle, int spread,
                             bool offsetAlongX, int offset)
{
    AddArrow(SArrowParam(position, length, customAngle, angle, spread, offsetAlongX, offset));
}

void ArrowedWindow::AddArrow(SArrowParam param)
{
    ArrowedWindowPrivate& d = *d_ptr;
    if (param.position == ARROW_NONE)
        return;
    d.AppendArrow(param);
    d.currentArrow = d.arrowParams.first();
    if (d.arrowParams.size() == 1)
        d.RecalcLayout(*this);
}

const QList<ArrowedWindow::SArrowParam>& ArrowedWindow::GetArrowParams() const
{
    const ArrowedWindowPrivate& d = *d_ptr;
    for (int i = d.arrowParams.size() - 1; i >= 0; --i) {
        if (d.arrowParams.at(i) == d.currentArrow)
            return d.arrowParams;
    }
    d.arrowParams.append(d.currentArrow);
    return d.arrowParams;
}

bool ArrowedWindow::GetCurrentArrowParam(SArrowParam& out) const
{
    out = d_ptr->currentArrow;
    return true;
}

bool ArrowedWindow::GetArrowWindowSize(SArrowParam& param, QSize& size, QPoint& arrowPoint)
{
    ArrowedWindowPrivate& d = *d_ptr;
    if (!d.widget || param.position == ARROW_NONE)
        return false;
    d.InternalSetArrow(param);
    d.currentArrow = param;
    size = d.RecalcLayout(*this);
    arrowPoint = d.arrowPoint;
    return true;
}

QPoint ArrowedWindow::GetArrowPoint() const
{
    return d_ptr->arrowPoint;
}

void ArrowedWindow::SetAutoDecideArrowPosition(bool on)
{
    d_ptr->autoDecideArrowPosition = on;
}

bool ArrowedWindow::AutoDecideArrowPosition() const
{
    return d_ptr->autoDecideArrowPosition;
}

void ArrowedWindow::GenerateLayout()
{
    d_ptr->RecalcLayout(*this);
}

void ArrowedWindow::SetBorder(QColor color, int width, Qt::PenStyle style, Qt::PenJoinStyle join)
{
    d_ptr->borderColor = color;
    d_ptr->borderWidth = width;
    d_ptr->borderPenStyle = style;
    d_ptr->borderJoinStyle = join;
    update();
}

void ArrowedWindow::SetRoundCornerRadius(int radius)
{
    d_ptr->cornerRadius = radius;
}

void ArrowedWindow::SetContentMargin(int margin)
{
    d_ptr->contentMargin = margin;
}

void ArrowedWindow::EnableShadow(bool on)
{
    ArrowedWindowPrivate& d = *d_ptr;
    if (on) {
        if (!d.shadow) {
            auto* shadow = new QGraphicsDropShadowEffect(this);
            shadow->setBlurRadius(15);
            shadow->setOffset(0, 0);
            shadow->setColor(QColor(192, 192, 192, 166));
            d.shadow = shadow;
        }
        setGraphicsEffect(d.shadow);
        return;
    }
    if (graphicsEffect() && graphicsEffect() == d.shadow) {
        // Removing the effect destroys it: keep a spare with the same settings.
        auto* spare = new QGraphicsDropShadowEffect(this);
        spare->setBlurRadius(d.shadow->blurRadius());
        spare->setOffset(d.shadow->offset());
        spare->setColor(d.shadow->color());
        setGraphicsEffect(nullptr);
        d.shadow = spare;
        return;
    }
    setGraphicsEffect(nullptr);
}

QGraphicsDropShadowEffect* ArrowedWindow::GetShadow() const
{
    return d_ptr->shadow;
}

QRect ArrowedWindow::GetBounds() const
{
    return d_ptr->bounds;
}

QPainterPath ArrowedWindow::Outline() const
{
    return d_ptr->outline;
}

void ArrowedWindow::SetPartialBackgroundColor(bool enable, const QRect& rect, QColor color)
{
    ArrowedWindowPrivate& d = *d_ptr;
    d.partialBackground = enable;
    if (enable) {
        const int t = d.layout ? d.layout->contentsMargins().top() : 0;
        d.partialRect = QRect(QPoint(rect.left() + d.bounds.left(), rect.top() + t),
                              QPoint(rect.left() + d.bounds.right(), rect.bottom() + t));
        d.partialColor = color;
    }
    update();
}

bool ArrowedWindow::eventFilter(QObject* watched, QEvent* event)
{
    ArrowedWindowPrivate& d = *d_ptr;
    if (watched == d.widget && d.widget) {
        if (event->type() == QEvent::Hide) {
            hide();
        } else if (event->type() == QEvent::Resize) {
            d.layoutDue = true;
            if (d.widget->isVisible()) {
                QWidget* content = d.widget;
                content->removeEventFilter(this);
                d.layoutDue = false;
                d.RecalcLayout(*this);
                content->installEventFilter(this);
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ArrowedWindow::showEvent(QShowEvent* event)
{
    // Shown as a window of its own (no parent to lie in): it keeps to its outline.
    if (isWindow() && !findChild<OverlayShape*>(QString(), Qt::FindDirectChildrenOnly))
        (new OverlayShape(*this))->Update();
    ArrowedWindowPrivate& d = *d_ptr;
    if (d.widget)
        d.widget->show();
    if (d.layoutDue) {
        d.layoutDue = false;
        d.RecalcLayout(*this);
    }
    QWidget::showEvent(event);
}

void ArrowedWindow::paintEvent(QPaintEvent*)
{
    const ArrowedWindowPrivate& d = *d_ptr;
    QPainter painter(this);
    painter.save();
    painter.setRenderHints(QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    if (d.widget) {
        QColor fill = d.backgroundColor;
        if (fill.alpha() < 50)
            fill = QColor(255, 255, 255, 128);
        painter.fillPath(d.outline, QBrush(fill));
    }
    if (d.partialBackground)
        painter.fillRect(d.partialRect, d.partialColor);
    painter.strokePath(d.outline, QPen(QBrush(d.borderColor), d.borderWidth, d.borderPenStyle, Qt::FlatCap,
                                       d.borderJoinStyle));
    painter.restore();
}

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
