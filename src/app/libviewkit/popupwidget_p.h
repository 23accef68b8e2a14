#pragma once

#include "popupwidget.h"
#include "sdialog_p.h"

#include <QMap>
#include <QPointer>

VIEWKIT_NAMESPACE_BEGIN

class PopUpWidgetPrivate : public SDialogPrivate
{
public:
    using EArrowPosition = Quarvel::Halvestra::UI::EArrowPosition;

    PopUpWidgetPrivate();
    void InitParams();

    EArrowPosition CalculateTooltipGeometry(const QSize& size, const QPoint& point, const QPainterPath& tipShape,
                                            const QPainterPath& placementShape, EArrowPosition position,
                                            QPoint& corner);
    EArrowPosition FindArrowPosition(const QSize& size, const QPoint& point,
                                     const QPainterPath& placementShape) const;
    QPoint FindArrowPointOutsideShape(const QPoint& point, EArrowPosition position,
                                      const QPainterPath& tipShape) const;
    QPoint OnArrowPositionCalcGeometry(const QSize& size, const QPoint& tip, EArrowPosition position);
    // The round notch towards a ring-menu item (layout 2 only); returns the moved corner.
    QPoint CornerCut(QWidget* anchor, const QSize& size, EArrowPosition position, const QPoint& corner);
    static bool VerifyCornerCut(double angle, EArrowPosition position);

    QColor backColor = Qt::white;
    QColor borderColor = Qt::gray;
    QPointer<QWidget> content;
    int arrowMarginX = 10;
    int arrowMarginY = 10;
    int arrowBaseOffset = 5;
    QPainterPath shape;
    QMap<EArrowPosition, EArrowPosition> opposite;
    QMap<EArrowPosition, EArrowPosition> mirror;
    EPopupLayout layout = EPopupLayout_Plain;
    int cornerCutGap = 20;
    bool rightClickDismiss = false;
    bool activatedByParent = false;
    QTimer* collapseTimer = nullptr;
    int collapseInterval = 1500;
    bool forceWithinAppFrame = false;
    bool useCollapseTimer = true;
    bool leaveToDismiss = true;
    EArrowPosition lastPosition = Quarvel::Halvestra::UI::ARROW_NONE;
};

VIEWKIT_NAMESPACE_END
