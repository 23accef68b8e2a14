#pragma once
// Pieces shared by the tooltip-aware widget and label.

#include "viewkitdefs.h"

#include <QPainterPath>
#include <QPoint>

class QObject;
class QTimer;
class QWidget;

VIEWKIT_NAMESPACE_BEGIN

namespace TooltipShared {

// An empty path, or one that is a lone move-to, covers nothing yet.
bool IsEmptyShape(const QPainterPath& path);
// The stored path, or the widget's rectangle while the stored path is empty.
QPainterPath HitPath(const QPainterPath& stored, const QWidget& widget);
// The rounded centre of the shape's bounding rectangle, halves away from zero.
QPoint Anchor(const QPainterPath& globalShape);
// Whether the cursor is over the widget or the control, edges included.
bool CursorOver(const QWidget& widget, const QWidget* control);
QTimer* MakeTimer(QObject* parent, int interval, bool singleShot);

} // namespace TooltipShared

VIEWKIT_NAMESPACE_END
