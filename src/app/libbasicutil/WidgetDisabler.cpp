#include "app/libbasicutil/WidgetDisabler.h"

#include <QWidget>

MW_UTILITIES_BEGIN

WidgetDisabler::WidgetDisabler(QWidget& widget) : m_widget(widget) { m_widget.setEnabled(false); }

WidgetDisabler::~WidgetDisabler() { m_widget.setEnabled(true); }

MW_UTILITIES_END
