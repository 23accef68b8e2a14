#pragma once

#include "sdialog.h"

#include <QColor>
#include <QPointer>

class QGraphicsDropShadowEffect;

namespace Quarvel {
namespace Halvestra {
namespace UI {
class OverlayShape;
}
} // namespace Halvestra
} // namespace Quarvel

VIEWKIT_NAMESPACE_BEGIN

class SDialogPrivate
{
public:
    virtual ~SDialogPrivate();

    QColor shadowColor;
    bool shadowEnabled = false;
    bool dismissByDefaultEvents = true;
    QGraphicsDropShadowEffect* shadowEffect = nullptr;
    bool tooltipEnabled = false;
    PopUpWidget* tooltipPopup = nullptr;
    // Guarded: the balloon owns the control once shown and may delete it.
    QPointer<QWidget> tooltipControl;
    Quarvel::Halvestra::UI::EArrowPosition preferredArrowPosition = Quarvel::Halvestra::UI::ARROW_BOTTOM_LEFT;
    QPainterPath shapePath;
    QString windowTitle;
    // Keeps the window to what it draws; says whether the display blends it.
    Quarvel::Halvestra::UI::OverlayShape* overlayShape = nullptr;
};

VIEWKIT_NAMESPACE_END
