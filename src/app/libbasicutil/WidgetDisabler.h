// Keeps a widget disabled for as long as the guard lives; enables it at the end.
#pragma once

#include "app/libbasicutil/Namespace.h"

class QWidget;

MW_UTILITIES_BEGIN

class WidgetDisabler {
public:
    explicit WidgetDisabler(QWidget& widget);
    virtual ~WidgetDisabler();

private:
    WidgetDisabler(const WidgetDisabler&) = delete;
    WidgetDisabler& operator=(const WidgetDisabler&) = delete;

    QWidget& m_widget;
};

MW_UTILITIES_END
