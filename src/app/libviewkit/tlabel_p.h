#pragma once

#include "tlabel.h"
#include "twidget.h"

#include <QPixmap>
#include <QPointer>

class QTimer;

VIEWKIT_NAMESPACE_BEGIN

class TLabelPrivate
{
public:
    virtual ~TLabelPrivate() = default;

    bool tooltipEnabled = true;
    PopUpWidget* holder = nullptr;
    QPointer<QWidget> control;
    Quarvel::Halvestra::UI::EArrowPosition arrowPosition = Quarvel::Halvestra::UI::ARROW_BOTTOM_LEFT;
    QPainterPath shapePath;
    bool mouseInsideShape = false;
    QPoint offset;
    QTimer* showTimer = nullptr;
    int showInterval = TWidget::TOOLTIP_INTERVAL_MS;
    QTimer* collapseTimer = nullptr;
    int collapseInterval = TWidget::TOOLTIP_INTERVAL_MS;
    QTimer* checkTimer = nullptr;
    int checkInterval = TWidget::TOOLTIP_INTERVAL_MS;
    bool pressed = false;
    bool changeIconOnHover = false;
    QPixmap hoveredPixmap;
    QPixmap normalPixmap;
    bool clickTooltipToDismiss = true;
    bool showInstantlyOnHover = false;
};

VIEWKIT_NAMESPACE_END
