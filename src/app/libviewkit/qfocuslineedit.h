#pragma once
// A QLineEdit that announces when it gains or loses the focus.

#include "viewkitdefs.h"

#include <QLineEdit>

VIEWKIT_NAMESPACE_BEGIN

class QFocusLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

signals:
    void FocusChanged(bool hasFocus);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

VIEWKIT_NAMESPACE_END
