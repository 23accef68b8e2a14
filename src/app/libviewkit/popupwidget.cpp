#include "popupwidget_p.h"

#include "mainwindow.h"
#include "ringmenucommon.h"
#include "ringmenuitem.h"
#include "util.h"

#include "common/Math.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <cmath>

VIEWKIT_NAMESPACE_BEGIN

using namespace Quarvel::Halvestra::UI;
using Quarvel::Dorimund::Common::Math;

PopUpWidgetPrivate::PopUpWidgetPrivate()
{
    InitParams();
}

void PopUpWidgetPrivate::InitParams()
{
    opposite = {{ARROW_TOP, ARROW_BOTTOM},           {ARROW_BOTTOM, ARROW_TOP},
                {ARROW_LEFT, ARROW_RIGHT},           {ARROW_RIGHT, ARROW_LEFT},
                {ARROW_TOP_LEFT, ARROW_BOTTOM_LEFT}, {ARROW_BOTTOM_LEFT, ARROW_TOP_LEFT},
                {ARROW_TOP_RIGHT, ARROW_BOTTOM_RIGHT}, {ARROW_BOTTOM_RIGHT, ARROW_TOP_RIGHT}};
    mirror = {{ARROW_TOP_LEFT, ARROW_TOP_RIGHT},
              {ARROW_TOP_RIGHT, ARROW_TOP_LEFT},
              {ARROW_BOTTOM_RIGHT, ARROW_BOTTOM_LEFT},
              {ARROW_BOTTOM_LEFT, ARROW_BOTTOM_RIGHT}};
}

EArrowPosition PopUpWidgetPrivate::FindArrowPosition(const QSize& size, const QPoint& point,
                                                     const QPainterPath& placementShape) const
{
    const QRectF box = placementShape.boundingRect();
    const double cw = box.width() / 3, ch = box.height() / 3;
    static const EArrowPosition grid[3][3] = {{ARROW_BOTTOM_RIGHT, ARROW_BOTTOM, ARROW_BOTTOM_LEFT},
                                              {ARROW_RIGHT, ARROW_TOP, ARROW_LEFT},
                                              {ARROW_TOP_RIGHT, ARROW_TOP, ARROW_TOP_LEFT}};
    EArrowPosition position = ARROW_BOTTOM_RIGHT;
    bool found = false;
    if (box.width() > 0 && box.height() > 0) {
        for (int row = 0; row < 3 && !found; ++row) {
            for (int col = 0; col < 3 && !found; ++col) {
                const double l = box.left() + col * cw, t = box.top() + row * ch;
                if (point.x() >= l && point.x() <= l + cw && point.y() >= t && point.y() <= t + ch) {
                    position = grid[row][col];
                    found = true;
                }
            }
        }
    }

    QRect room;
    if (QScreen* screen = QGuiApplication::screenAt(point))
        room = screen->geometry();
    else if (QGuiApplication::primaryScreen())
        room = QGuiApplication::primaryScreen()->geometry();
    if (MainWindow* window = Util::GetMainWindow())
        room = room.intersected(window->geometry());
    const int L = room.left() + 10, T = room.top() + 10, R = room.right() - 10, B = room.bottom() - 10;
    const int w = size.width(), h = size.height();
    switch (position) {
    case ARROW_TOP: return point.y() + h <= B ? ARROW_TOP : ARROW_BOTTOM;
    case ARROW_BOTTOM: return point.y() - h >= T ? ARROW_BOTTOM : ARROW_TOP;
    case ARROW_LEFT: return point.x() + w <= R ? ARROW_LEFT : ARROW_RIGHT;
    case ARROW_RIGHT: return point.x() - w >= L ? ARROW_RIGHT : ARROW_LEFT;
    default: break;
    }
    const bool below = position == ARROW_TOP_LEFT || position == ARROW_TOP_RIGHT;
    EArrowPosition result = position;
    if ((position == ARROW_TOP_LEFT || position == ARROW_BOTTOM_LEFT) && point.x() + w > R)
        result = mirror.value(position);
    else if ((position == ARROW_TOP_RIGHT || position == ARROW_BOTTOM_RIGHT) && point.x() - w < L)
        result = mirror.value(position);
    if (below ? point.y() + h > B : point.y() - h < T)
        result = opposite.value(result);
    return result;
}

QPoint PopUpWidgetPrivate::FindArrowPointOutsideShape(const QPoint& point, EArrowPosition position,
                                                      const QPainterPath& tipShape) const
{
    if (tipShape.isEmpty())
        return point;
    const QRectF b = tipShape.boundingRect();
    const QPointF p = point;
    QPointF target;
    double s = 0;
    switch (position) {
    case ARROW_TOP: target = QPointF(b.center().x(), b.bottom()); break;
    case ARROW_BOTTOM: target = QPointF(b.center().x(), b.top()); break;
    case ARROW_LEFT: target = QPointF(b.right(), b.center().y()); break;
    case ARROW_TOP_LEFT:
        s = qMax(b.right() - p.x(), b.bottom() - p.y());
        target = p + s * QPointF(1, 1);
        break;
    case ARROW_TOP_RIGHT:
        s = qMax(p.x() - b.left(), b.bottom() - p.y());
        target = p + s * QPointF(-1, 1);
        break;
    case ARROW_BOTTOM_RIGHT:
        s = qMax(p.x() - b.left(), p.y() - b.top());
        target = p + s * QPointF(-1, -1);
        break;
    case ARROW_BOTTOM_LEFT:
        s = qMax(b.right() - p.x(), p.y() - b.top());
        target = p + s * QPointF(1, -1);
        break;
    default: target = QPointF(b.left(), b.center().y()); break;
    }
    const QLineF ray(p, target);
    const QPolygonF polygon = tipShape.toFillPolygon();
    for (int i = 0; i + 1 < polygon.size(); ++i) {
        QPointF hit;
        if (ray.intersects(QLineF(polygon[i], polygon[i + 1]), &hit) == QLineF::BoundedIntersection)
            return QPoint(qRound(hit.x()), qRound(hit.y()));
    }
    return point;
}

QPoint PopUpWidgetPrivate::OnArrowPositionCalcGeometry(const QSize& size, const QPoint& q,
                                                       EArrowPosition position)
{
    const int w = size.width(), h = size.height();
    const bool arrow = layout == EPopupLayout_Arrow;
    const int mx = arrow ? arrowMarginX : 0, my = arrow ? arrowMarginY : 0, o = arrowBaseOffset;
    QPoint corner;
    QRectF body;
    QPolygonF triangle;
    switch (position) {
    case ARROW_TOP: corner = QPoint(q.x() - w / 2, q.y()); body = QRectF(0, 0, w, h); break;
    case ARROW_BOTTOM: corner = QPoint(q.x() - w / 2, q.y() - h); body = QRectF(0, 0, w, h); break;
    case ARROW_LEFT: corner = QPoint(q.x(), q.y() - h / 2); body = QRectF(0, 0, w, h); break;
    case ARROW_RIGHT: corner = QPoint(q.x() - w, q.y() - h / 2); body = QRectF(0, 0, w, h); break;
    case ARROW_TOP_LEFT:
        corner = q;
        body = QRectF(mx, my, w, h);
        triangle << QPointF(0, 0) << QPointF(mx, my + o) << QPointF(mx + o, my);
        break;
    case ARROW_TOP_RIGHT:
        corner = QPoint(q.x() - w, q.y());
        body = QRectF(0, my, w, h);
        triangle << QPointF(w, 0) << QPointF(w - 1, my + o) << QPointF(w - 1 - o, my);
        break;
    case ARROW_BOTTOM_RIGHT:
        corner = QPoint(q.x() - w, q.y() - h);
        body = QRectF(0, 0, w, h);
        triangle << QPointF(w, h) << QPointF(w - 1, h - 1 - o) << QPointF(w - 1 - o, h - 1);
        break;
    case ARROW_BOTTOM_LEFT:
        corner = QPoint(q.x(), q.y() - h);
        body = QRectF(mx, 0, w, h);
        triangle << QPointF(0, h) << QPointF(mx, h - 1 - o) << QPointF(mx + o, h - 1);
        break;
    default: corner = q; break;
    }
    QPainterPath path;
    path.addRect(body);
    if (arrow && !triangle.isEmpty()) {
        QPainterPath tri;
        tri.addPolygon(triangle);
        tri.closeSubpath();
        path = path.united(tri);
    }
    shape = path;
    return corner;
}

EArrowPosition PopUpWidgetPrivate::CalculateTooltipGeometry(const QSize& size, const QPoint& point,
                                                            const QPainterPath& tipShape,
                                                            const QPainterPath& placementShape,
                                                            EArrowPosition position, QPoint& corner)
{
    if (position == ARROW_NONE)
        position = FindArrowPosition(size, point, placementShape);
    const QPoint tip = FindArrowPointOutsideShape(point, position, tipShape);
    corner = OnArrowPositionCalcGeometry(size, tip, position);
    return position;
}

bool PopUpWidgetPrivate::VerifyCornerCut(double angle, EArrowPosition p)
{
    double a = std::fmod(angle, 360.0);
    if (a < 0)
        a += 360.0;
    if (a <= 90)
        return p == ARROW_BOTTOM || p == ARROW_LEFT || p == ARROW_BOTTOM_LEFT;
    if (a <= 180)
        return p == ARROW_BOTTOM || p == ARROW_RIGHT || p == ARROW_BOTTOM_RIGHT;
    if (a <= 270)
        return p == ARROW_TOP || p == ARROW_RIGHT || p == ARROW_TOP_RIGHT;
    return p == ARROW_TOP || p == ARROW_LEFT || p == ARROW_TOP_LEFT;
}

QPoint PopUpWidgetPrivate::CornerCut(QWidget* anchor, const QSize& size, EArrowPosition p, const QPoint& corner)
{
    auto* item = qobject_cast<RingMenuItem*>(anchor);
    if (layout != EPopupLayout_CornerCut || !item)
        return corner;
    const int virtualWidth = item->VirtualBounds().width();
    const int half = virtualWidth / 2;
    const QPoint g = item->mapToGlobal(item->ActualBounds().center().toPoint());
    const int w = size.width(), h = size.height();
    QPoint local;
    switch (p) {
    case ARROW_TOP: local = QPoint(w / 2, 0); break;
    case ARROW_BOTTOM: local = QPoint(w / 2, h); break;
    case ARROW_LEFT: local = QPoint(0, h / 2); break;
    case ARROW_RIGHT: local = QPoint(w, h / 2); break;
    case ARROW_TOP_LEFT: local = QPoint(0, 0); break;
    case ARROW_TOP_RIGHT: local = QPoint(w, 0); break;
    case ARROW_BOTTOM_RIGHT: local = QPoint(w, h); break;
    case ARROW_BOTTOM_LEFT: local = QPoint(0, h); break;
    default: return corner;
    }
    const QPoint t = corner + local;
    const QLineF reference(g, QPointF(0, g.y()));
    const QLineF towards(g, t);
    double a = (reference.length() == 0 || towards.length() == 0) ? 0.0 : reference.angleTo(towards);
    if (a < 180)
        a += 180;
    if (!VerifyCornerCut(a, p))
        return corner;
    const double r = half > cornerCutGap ? half - cornerCutGap : virtualWidth / 4;
    const double rad = Math::toRadians(a);
    const QPointF centre(local.x() + std::trunc(-r * std::cos(rad)), local.y() + std::trunc(r * std::sin(rad)));
    QPainterPath body;
    body.addRect(QRectF(0, 0, w, h));
    QPainterPath circle;
    circle.addEllipse(centre, half, half);
    shape = body.subtracted(circle);
    return corner + QPoint(int(std::trunc(std::cos(rad) * (5 - cornerCutGap))),
                           int(std::trunc(std::sin(rad) * (cornerCutGap - 5))));
}

PopUpWidget::PopUpWidget(QWidget* parent) : SDialog(parent), d_ptr(new PopUpWidgetPrivate)
{
    Init();
}

PopUpWidget::PopUpWidget(PopUpWidgetPrivate& d, QWidget* parent) : SDialog(parent), d_ptr(&d)
{
    Init();
}

PopUpWidget::~PopUpWidget()
{
    delete d_ptr;
}

void PopUpWidget::Init()
{
    SDialog::SetWindowTitle(QStringLiteral("popup widget"));
    SetShadow(false, 0, QPointF(), 0, QColor());
    setModal(false);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    InitializeCollapseTimer();
}

void PopUpWidget::InitializeCollapseTimer()
{
    if (d_ptr->useCollapseTimer && !d_ptr->collapseTimer) {
        d_ptr->collapseTimer = new QTimer(this);
        d_ptr->collapseTimer->setSingleShot(true);
        d_ptr->collapseTimer->setInterval(d_ptr->collapseInterval);
        connect(d_ptr->collapseTimer, &QTimer::timeout, this, &PopUpWidget::OnCollapseTimerTimeOut);
    } else if (!d_ptr->useCollapseTimer && d_ptr->collapseTimer) {
        delete d_ptr->collapseTimer;
        d_ptr->collapseTimer = nullptr;
    }
}

void PopUpWidget::Show(QWidget* anchor, const QPoint& point, const QPainterPath& tipShape,
                       const QPainterPath& placementShape, QWidget* content, EArrowPosition position, QPoint offset)
{
    if (!content)
        return;
    d_ptr->content = content;
    if (content->parentWidget() != this)
        content->setParent(this);
    content->setVisible(true);
    move(CalcGeometry(anchor, point, tipShape, placementShape, content, position, offset));
    if (!isVisible()) {
        updateGeometry();
        setVisible(true);
    }
    update();
    AfterShowTooltip(anchor);
    emit PopupShown();
}

void PopUpWidget::Hide()
{
    close();
    emit PopupHidden();
}

QPoint PopUpWidget::CalcGeometry(QWidget* anchor, const QPoint& point, const QPainterPath& tipShape,
                                 const QPainterPath& placementShape, QWidget* content, EArrowPosition position,
                                 QPoint offset)
{
    const QSize size = content ? content->size() : QSize(0, 0);
    QPoint corner;
    const EArrowPosition p =
        d_ptr->CalculateTooltipGeometry(size, point, tipShape, placementShape, position, corner);
    d_ptr->lastPosition = p;
    if (p == ARROW_TOP_LEFT || p == ARROW_TOP_RIGHT)
        RingMenuCommon::SetWidgetAlignment(this, Qt::AlignRight);
    corner = d_ptr->CornerCut(anchor, size, p, corner) + offset;
    MainWindow* window = d_ptr->forceWithinAppFrame ? Util::GetMainWindow() : nullptr;
    if (window) {
        corner.setX(qMax(corner.x(), 5));
        corner.setY(qMax(corner.y(), 5));
        const QRect g = window->geometry();
        if (corner.x() + size.width() > g.right() - 5)
            corner.setX(g.right() - 5 - size.width());
        if (corner.y() + size.height() > g.bottom() - 5)
            corner.setY(g.bottom() - 5 - size.height());
    }
    resize(size.width() + 4, size.height() + 4);
    return corner;
}

void PopUpWidget::AfterShowTooltip(QWidget* anchor)
{
    if (anchor)
        anchor->activateWindow();
}

void PopUpWidget::SetActiveWidget(QWidget& widget)
{
    d_ptr->content = &widget;
}

void PopUpWidget::AddWidget(QWidget&)
{
}

void PopUpWidget::Initialize()
{
}

QColor PopUpWidget::BackColor() const { return d_ptr->backColor; }
void PopUpWidget::SetBackColor(QColor color) { d_ptr->backColor = color; }
QColor PopUpWidget::BorderColor() const { return d_ptr->borderColor; }
void PopUpWidget::SetBorderColor(QColor color) { d_ptr->borderColor = color; }
void PopUpWidget::SetArrowBaseOffset(int offset) { d_ptr->arrowBaseOffset = offset; }
void PopUpWidget::SetPopupLayout(EPopupLayout layout) { d_ptr->layout = layout; }
void PopUpWidget::SetRightClickToDismiss(bool dismiss) { d_ptr->rightClickDismiss = dismiss; }
bool PopUpWidget::ActivateByParent() const { return d_ptr->activatedByParent; }
void PopUpWidget::SetActivateByParent(bool activate) { d_ptr->activatedByParent = activate; }
void PopUpWidget::SetForceWithinAppFrame(bool force) { d_ptr->forceWithinAppFrame = force; }
bool PopUpWidget::LeaveToDismiss() const { return d_ptr->leaveToDismiss; }
void PopUpWidget::SetLeaveToDismiss(bool dismiss) { d_ptr->leaveToDismiss = dismiss; }
QPainterPath PopUpWidget::Shape() const { return d_ptr->shape; }
Quarvel::Halvestra::UI::EArrowPosition PopUpWidget::LastArrowPosition() const { return d_ptr->lastPosition; }
QTimer* PopUpWidget::CollapseTimer() const { return d_ptr->collapseTimer; }

void PopUpWidget::SetUseCollapseTimer(bool use)
{
    d_ptr->useCollapseTimer = use;
    InitializeCollapseTimer();
}

void PopUpWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (d_ptr->rightClickDismiss && event->button() == Qt::RightButton) {
        close();
        emit PopupHidden();
    }
}

void PopUpWidget::leaveEvent(QEvent*)
{
    if (d_ptr->leaveToDismiss && d_ptr->useCollapseTimer && d_ptr->collapseTimer)
        d_ptr->collapseTimer->start();
}

void PopUpWidget::OnCollapseTimerTimeOut()
{
    if (d_ptr->collapseTimer)
        d_ptr->collapseTimer->stop();
    const QPoint cursor = QCursor::pos();
    if (frameGeometry().contains(cursor))
        return;
    if (QWidget* parent = parentWidget()) {
        const QRect parentRect(parent->mapToGlobal(QPoint(0, 0)), parent->size());
        if (parentRect.contains(cursor))
            return;
    }
    close();
    emit PopupHidden();
}

void PopUpWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!painter.isActive())
        return;
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter.setClipPath(d_ptr->shape, Qt::ReplaceClip);
    painter.fillPath(d_ptr->shape, QBrush(d_ptr->backColor));
    painter.setPen(QPen(d_ptr->borderColor));
    painter.drawPath(d_ptr->shape);
    painter.restore();
}

VIEWKIT_NAMESPACE_END
