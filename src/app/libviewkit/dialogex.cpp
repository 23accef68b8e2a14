#include "dialogex_p.h"

#include "dialogkeys_p.h"

#include <QKeyEvent>
#include <QMouseEvent>

VIEWKIT_NAMESPACE_BEGIN

QRect DialogExPrivate::CalcMoveHitZone(const QRect& rect) const
{
    const int top = rect.top() + (frameless ? 0 : 10);
    const int bottom = rect.isValid() ? rect.bottom() : rect.top() + moveBarHeight - 1;
    return QRect(QPoint(rect.left(), top), QPoint(rect.right(), bottom));
}

void DialogExPrivate::CalcResizeHitZones(const QRect& rect)
{
    resizeZones.clear();
    const int r = rect.width() - 1, b = rect.height() - 1;
    const int T = ResizeHitZoneThickness, S = ResizeHandleSize;
    resizeZones << QRect(r - T - S, b - T - S, S, S) << QRect(r - T - S, b - T, S + T, T);
}

void DialogExPrivate::GetResizeZone(const QRect& rect, const QPoint& point)
{
    if (resizeZones.isEmpty())
        CalcResizeHitZones(rect);
    currentZone = ResizeNone;
    for (const QRect& zone : resizeZones)
        if (zone.contains(point))
            currentZone = ResizeBottomRight;
}

namespace {

Qt::WindowFlags FlagsFor(bool frameless)
{
    return frameless ? Qt::FramelessWindowHint : Qt::CustomizeWindowHint;
}

} // namespace

DialogEx::DialogEx(QWidget* parent, bool frameless) : QDialog(parent, FlagsFor(frameless)), dx_ptr(new DialogExPrivate)
{
    dx_ptr->frameless = frameless;
    Initialize();
}

DialogEx::DialogEx(DialogExPrivate& d, QWidget* parent, bool frameless)
    : QDialog(parent, FlagsFor(frameless)), dx_ptr(&d)
{
    dx_ptr->frameless = frameless;
    Initialize();
}

DialogEx::~DialogEx()
{
    delete dx_ptr;
}

void DialogEx::Initialize()
{
    setAttribute(Qt::WA_MouseTracking);
    setAutoFillBackground(true);
    setMinimumSize(300, 300);
}

void DialogEx::SetDismissByDefaultEvents(bool dismiss) { dx_ptr->dismissByDefaultEvents = dismiss; }
bool DialogEx::DismissByDefaultEvents() const { return dx_ptr->dismissByDefaultEvents; }
QRect DialogEx::MoveZone() const { return dx_ptr->moveZone; }
QList<QRect> DialogEx::ResizeZones() const { return dx_ptr->resizeZones; }

void DialogEx::SetMoveBarHeight(int height)
{
    dx_ptr->moveBarHeight = height;
    dx_ptr->moveZone = dx_ptr->CalcMoveHitZone(QRect(0, 0, width(), dx_ptr->moveBarHeight));
}

void DialogEx::SetMoveBarGeometry(const QRect& geometry)
{
    dx_ptr->moveZone = dx_ptr->CalcMoveHitZone(geometry);
}

void DialogEx::EnableMouseTracking(bool enable)
{
    if (!enable)
        return;
    for (QObject* child : children())
        if (auto* widget = qobject_cast<QWidget*>(child))
            widget->setAttribute(Qt::WA_MouseTracking);
}

void DialogEx::ShowInMiddle(bool modal)
{
    dx_ptr->showInMiddle = true;
    RepositionInMiddleOfParent();
    if (modal) {
        exec();
    } else {
        setVisible(true);
        raise();
    }
}

void DialogEx::RepositionInMiddleOfParent()
{
    QWidget* parent = parentWidget();
    if (!dx_ptr->showInMiddle || !parent)
        return;
    const QPoint g = parent->mapToGlobal(QPoint(0, 0));
    move(g.x() + (parent->width() - 1) / 2 - width() / 2, g.y() + (parent->height() - 1) / 2 - height() / 2);
}

void DialogEx::SetCursor()
{
    setCursor(dx_ptr->currentZone == DialogExPrivate::ResizeBottomRight ? Qt::SizeFDiagCursor : Qt::ArrowCursor);
}

bool DialogEx::eventFilter(QObject* watched, QEvent* event)
{
    if (DialogKeys::LetThroughEscapeOrReturn(event))
        return false;
    return QDialog::eventFilter(watched, event);
}

void DialogEx::mousePressEvent(QMouseEvent* event)
{
    if (dx_ptr->moveZone.contains(event->pos())) {
        dx_ptr->moving = true;
    } else if (dx_ptr->frameless) {
        dx_ptr->GetResizeZone(rect(), event->pos());
        if (dx_ptr->currentZone == DialogExPrivate::ResizeBottomRight)
            dx_ptr->resizing = true;
    }
    dx_ptr->lastPos = event->globalPos();
    QWidget::mousePressEvent(event);
}

void DialogEx::mouseMoveEvent(QMouseEvent* event)
{
    if (dx_ptr->frameless) {
        if (!dx_ptr->resizing)
            dx_ptr->GetResizeZone(rect(), event->pos());
        SetCursor();
    }
    if (dx_ptr->moving) {
        if (event->buttons() != Qt::NoButton) {
            move(pos() + event->globalPos() - dx_ptr->lastPos);
            dx_ptr->lastPos = event->globalPos();
        } else {
            dx_ptr->moving = false;
        }
        return;
    }
    if (dx_ptr->frameless && dx_ptr->resizing) {
        const QPoint delta = event->globalPos() - dx_ptr->lastPos;
        resize(width() + delta.x(), height() + delta.y());
        dx_ptr->lastPos = event->globalPos();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void DialogEx::mouseReleaseEvent(QMouseEvent* event)
{
    dx_ptr->moving = false;
    if (dx_ptr->frameless)
        dx_ptr->resizing = false;
    QWidget::mouseReleaseEvent(event);
}

void DialogEx::keyPressEvent(QKeyEvent* event)
{
    if (DialogKeys::IsDismissKey(event->key()) && !dx_ptr->dismissByDefaultEvents) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void DialogEx::resizeEvent(QResizeEvent* event)
{
    dx_ptr->moveZone = dx_ptr->CalcMoveHitZone(QRect(0, 0, width(), dx_ptr->moveBarHeight));
    if (dx_ptr->frameless)
        dx_ptr->CalcResizeHitZones(rect());
    QDialog::resizeEvent(event);
}

void DialogEx::showEvent(QShowEvent* event)
{
    dx_ptr->moveZone = dx_ptr->CalcMoveHitZone(QRect(0, 0, width(), dx_ptr->moveBarHeight));
    if (dx_ptr->frameless)
        dx_ptr->CalcResizeHitZones(rect());
    QDialog::showEvent(event);
}

VIEWKIT_NAMESPACE_END
