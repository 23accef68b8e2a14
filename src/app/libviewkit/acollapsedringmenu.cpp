#include "acollapsedringmenu.h"

VIEWKIT_NAMESPACE_BEGIN

const double ACollapsedRingMenu::CollapsedMenuSizeFactor = 1.2;

ACollapsedRingMenu::ACollapsedRingMenu(QWidget* parent) : SDialog(parent)
{
    SetShadow(true, 7.0, QPointF(0, 0), 1.0, Qt::darkGray);
    SetWindowTitle(QStringLiteral("a collapsed ring menu"));
}

void ACollapsedRingMenu::enterEvent(QEvent*)
{
    emit CollapsedMenuEntered(this);
}

VIEWKIT_NAMESPACE_END
