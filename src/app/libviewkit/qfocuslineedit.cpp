#include "qfocuslineedit.h"

VIEWKIT_NAMESPACE_BEGIN

void QFocusLineEdit::focusInEvent(QFocusEvent* event)
{
    emit FocusChanged(true);
    QLineEdit::focusInEvent(event);
}

void QFocusLineEdit::focusOutEvent(QFocusEvent* event)
{
    emit FocusChanged(false);
    QLineEdit::focusOutEvent(event);
}

VIEWKIT_NAMESPACE_END
