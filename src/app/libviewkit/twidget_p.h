#pragma once

#include "twidget.h"

#include <QPointer>

class QTimer;

VIEWKIT_NAMESPACE_BEGIN

class TWidgetPrivate
{
public:
    virtual ~TWidgetPrivate() = default;

    bool tooltipEnabled = true;
    PopUpWidget* holder = nullptr;
    QPointer<QWidget> control;
    Quarvel::Halvestra::UI::EArrowPosition arrowPosition = Quarvel::Halvestra::UI::ARROW_BOTTOM_LEFT;
    QPoint offset;
    QPainterPath shapePath;
    bool mouseInsideShape = false;
    QTimer* showTimer = nullptr;
    int showInterval = TWidget::TOOLTIP_INTERVAL_MS;
    QTimer* collapseTimer = nullptr;
    int collapseInterval = TWidget::TOOLTIP_INTERVAL_MS;
    QTimer* checkTimer = nullptr;
    int checkInterval = TWidget::TOOLTIP_INTERVAL_MS;
};

VIEWKIT_NAMESPACE_END
