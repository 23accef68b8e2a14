#include "toolbuttonwithmenu.h"
#include "toolbuttonwithmenu_p.h"

#include "toolbar.h"
#include "tooltipobject.h"
#include "widgetposcalculator.h"

#include <QAction>
#include <QEvent>
#include <QMoveEvent>

namespace Quarvel {
namespace Halvestra {
namespace UI {

ToolButtonWithMenu::ToolButtonWithMenu(QAction* action, ToolBar* toolBar, QWidget* uiLayer, QWidget* parent)
    : ToolButtonWithMenu(*new ToolButtonWithMenuPrivate, action, toolBar, uiLayer, parent)
{
}

ToolButtonWithMenu::ToolButtonWithMenu(QIcon icon, ToolBar* toolBar, QWidget* uiLayer, QString toolTip,
                                       QWidget* parent)
    : ToolButtonWithMenu(*new ToolButtonWithMenuPrivate, icon, toolBar, uiLayer, toolTip, parent)
{
}

ToolButtonWithMenu::ToolButtonWithMenu(ToolButtonWithMenuPrivate& d, QAction* action, ToolBar* toolBar,
                                       QWidget* uiLayer, QWidget* parent)
    : ToolButton(d, action, toolBar, uiLayer, parent), dm(&d)
{
    Initialize();
}

ToolButtonWithMenu::ToolButtonWithMenu(ToolButtonWithMenuPrivate& d, QIcon icon, ToolBar* toolBar, QWidget* uiLayer,
                                       QString toolTip, QWidget* parent)
    : ToolButton(d, parent), dm(&d)
{
    Initialize(icon, toolBar, uiLayer, toolTip);
}

void ToolButtonWithMenu::Initialize()
{
    InitializePosCalculator();
    if (dm->toolBar)
        connect(this, SIGNAL(ButtonMenuVisibilityChange(ToolButton*, bool)), dm->toolBar,
                SIGNAL(ButtonMenuVisibilityChange(ToolButton*, bool)));
}

void ToolButtonWithMenu::Initialize(QIcon icon, ToolBar* toolBar, QWidget* uiLayer, QString toolTip)
{
    dm->toolBar = toolBar;
    SetUiLayer(uiLayer);
    dm->tooltipText = toolTip;
    InitializeTooltipObject(this);
    dm->buttonIcon = icon;
    setIcon(icon);
    setCheckable(false);
    setChecked(false);
    Initialize();
}

void ToolButtonWithMenu::InitializePosCalculator()
{
    dm->posCalculator = new WidgetPosCalculator(this);
    dm->posCalculator->SetRefWidget(this);
    dm->posCalculator->SetAlignment(ALIGN_CENTER);
    dm->posCalculator->SetBaseOffset(0);
}

void ToolButtonWithMenu::ShowMenu()
{
    QWidget* menu = dm->menu;
    if (!menu)
        return;
    if (isCheckable())
        setChecked(true);
    menu->move(GetMenuPosition());
    const bool wasVisible = menu->isVisible();
    menu->setVisible(true);
    if (dm->tooltipObject)
        dm->tooltipObject->SetEnableTooltip(false);
    if (!wasVisible)
        emit ButtonMenuVisibilityChange(this, true);
    dm->saveMenuState = false;
    dm->savedMenuOwner = nullptr;
}

void ToolButtonWithMenu::HideMenu()
{
    QWidget* menu = dm->menu;
    if (!menu)
        return;
    HideMenuEx();
    const bool wasVisible = menu->isVisible();
    menu->hide();
    if (dm->tooltipObject)
        dm->tooltipObject->SetEnableTooltip(true);
    if (wasVisible)
        emit ButtonMenuVisibilityChange(this, false);
    if (!dm->saveMenuState)
        dm->savedMenuOwner = nullptr;
}

void ToolButtonWithMenu::HideMenuEx()
{
    if (isCheckable() && isChecked())
        setChecked(false);
}

void ToolButtonWithMenu::ActionTriggeredHandler(QAction*)
{
    setDefaultAction(nullptr);
    setToolTip(QString());
    update();
}

void ToolButtonWithMenu::RecalcMenuPosAndMove()
{
    if (dm->menu)
        dm->menu->move(GetMenuPosition());
}

bool ToolButtonWithMenu::IsMenuShowing() const { return dm->menu && dm->menu->isVisible(); }
QWidget* ToolButtonWithMenu::GetMenuWidget() const { return dm->menu; }
WidgetPosCalculator* ToolButtonWithMenu::GetPosCalculator() const { return dm->posCalculator; }

void ToolButtonWithMenu::SetMenuPosParameters(EDirection direction, int baseOffset, EWidgetsAlign align,
                                              QPoint additionalOffset)
{
    SetPosParameters(*dm->posCalculator, direction, baseOffset, align, additionalOffset);
}

void ToolButtonWithMenu::SetNoHideMenuOnClick(bool on) { dm->noHideMenuOnClick = on; }
bool ToolButtonWithMenu::NoHideMenuOnClick() const { return dm->noHideMenuOnClick; }
void ToolButtonWithMenu::SetSaveMenuState(bool on) { dm->saveMenuState = on; }
bool ToolButtonWithMenu::SaveMenuState() const { return dm->saveMenuState; }
void ToolButtonWithMenu::SetSavedMenuOwner(ToolButtonWithMenu* owner) { dm->savedMenuOwner = owner; }
ToolButtonWithMenu* ToolButtonWithMenu::SavedMenuOwner() const { return dm->savedMenuOwner; }

bool ToolButtonWithMenu::IsSubMenuButton(ToolButton* button)
{
    auto* bar = qobject_cast<ToolBar*>(dm->menu.data());
    return bar && button && bar->GetButtons<ToolButton>(false).contains(button);
}

void ToolButtonWithMenu::OnActionTriggered()
{
    if (auto* action = qobject_cast<QAction*>(sender()))
        ActionTriggeredHandler(action);
}

bool ToolButtonWithMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Hide && watched != this && dm->extendRestored) {
        if (dm->tooltipObject)
            dm->tooltipObject->SetEnableTooltip(true);
        emit ButtonMenuVisibilityChange(this, false);
    }
    return ToolButton::eventFilter(watched, event);
}

void ToolButtonWithMenu::moveEvent(QMoveEvent* event)
{
    if (dm->menu && dm->menu->isVisible())
        dm->menu->move(dm->menu->pos() + (event->pos() - event->oldPos()));
    ToolButton::moveEvent(event);
}

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
