#pragma once
// A QTextEdit that announces when it gains or loses the focus.

#include "viewkitdefs.h"

#include <QTextEdit>

VIEWKIT_NAMESPACE_BEGIN

class QFocusTextEdit : public QTextEdit
{
    Q_OBJECT
public:
    using QTextEdit::QTextEdit;

signals:
    void FocusChanged(bool hasFocus);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

VIEWKIT_NAMESPACE_END
