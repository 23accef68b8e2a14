#pragma once

#include "arrowedwindow.h"

#include <QPainterPath>
#include <QPointer>

class QVBoxLayout;

namespace Quarvel {
namespace Halvestra {
namespace UI {

class ArrowedWindowPrivate
{
public:
    ArrowedWindowPrivate();
    virtual ~ArrowedWindowPrivate();
    virtual void Initialize();

    // Anchor and angle of one record, from the content's size.
    void InternalSetArrow(ArrowedWindow::SArrowParam& param) const;
    // Appends a record and computes that entry.
    const ArrowedWindow::SArrowParam& AppendArrow(const ArrowedWindow::SArrowParam& param);
    // Outline, margins and size for currentArrow; returns the window size.
    QSize RecalcLayout(ArrowedWindow& window);

    int BodyMargin() const { return borderWidth / 2 + 1 + cornerRadius + contentMargin; }

    QVBoxLayout* layout;
    // Guarded: the content belongs to the caller, who may delete it while attached.
    QPointer<QWidget> widget;
    QPainterPath outline;
    int borderWidth;
    QColor borderColor;
    Qt::PenStyle borderPenStyle;
    Qt::PenJoinStyle borderJoinStyle;
    QPoint arrowPoint;
    bool autoDecideArrowPosition;
    bool layoutDue;
    // Guarded: the effect is destroyed by Qt when it is replaced.
    QPointer<QGraphicsDropShadowEffect> shadow;
    mutable QList<ArrowedWindow::SArrowParam> arrowParams;
    ArrowedWindow::SArrowParam currentArrow;
    int contentMargin;
    int cornerRadius;
    QColor backgroundColor;
    QRect bounds;
    QRect partialRect;
    QColor partialColor;
    bool partialBackground;
};

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
