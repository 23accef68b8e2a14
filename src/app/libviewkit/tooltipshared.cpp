#include "tooltipshared_p.h"

#include <QCursor>
#include <QTimer>
#include <QWidget>

#include <cmath>

VIEWKIT_NAMESPACE_BEGIN

namespace TooltipShared {

bool IsEmptyShape(const QPainterPath& path)
{
    return path.elementCount() == 0 || (path.elementCount() == 1 && path.elementAt(0).isMoveTo());
}

QPainterPath HitPath(const QPainterPath& stored, const QWidget& widget)
{
    if (!IsEmptyShape(stored))
        return stored;
    QPainterPath path;
    path.addRect(QRectF(0, 0, widget.width(), widget.height()));
    return path;
}

QPoint Anchor(const QPainterPath& globalShape)
{
    const QPointF c = globalShape.boundingRect().center();
    return QPoint(int(std::round(c.x())), int(std::round(c.y())));
}

namespace {

bool Over(const QWidget& w, const QPoint& cursor)
{
    const QRect r(w.mapToGlobal(QPoint(0, 0)), w.mapToGlobal(QPoint(w.width() - 1, w.height() - 1)));
    return r.contains(cursor);
}

} // namespace

bool CursorOver(const QWidget& widget, const QWidget* control)
{
    if (!control)
        return false;
    const QPoint cursor = QCursor::pos();
    return Over(widget, cursor) || Over(*control, cursor);
}

QTimer* MakeTimer(QObject* parent, int interval, bool singleShot)
{
    auto* timer = new QTimer(parent);
    timer->setInterval(interval);
    timer->setSingleShot(singleShot);
    return timer;
}

} // namespace TooltipShared

VIEWKIT_NAMESPACE_END
