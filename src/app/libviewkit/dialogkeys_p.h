#pragma once
// Key rules shared by the toolkit's dialog bases.

#include "viewkitdefs.h"

#include <QEvent>
#include <QKeyEvent>

VIEWKIT_NAMESPACE_BEGIN

namespace DialogKeys {

inline bool IsDismissKey(int key)
{
    return key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter;
}

// A filtered Escape or Return press is marked ignored and let through to its object.
inline bool LetThroughEscapeOrReturn(QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Escape && key != Qt::Key_Return)
        return false;
    event->ignore();
    return true;
}

} // namespace DialogKeys

VIEWKIT_NAMESPACE_END
