#include "qfocustextedit.h"

VIEWKIT_NAMESPACE_BEGIN

void QFocusTextEdit::focusInEvent(QFocusEvent* event)
{
    emit FocusChanged(true);
    QTextEdit::focusInEvent(event);
}

void QFocusTextEdit::focusOutEvent(QFocusEvent* event)
{
    emit FocusChanged(false);
    QTextEdit::focusOutEvent(event);
}

VIEWKIT_NAMESPACE_END
