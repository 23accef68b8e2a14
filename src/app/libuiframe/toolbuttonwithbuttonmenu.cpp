#include "toolbuttonwithbuttonmenu.h"
#include "toolbuttonwithmenu_p.h"

#include "toolbar.h"
#include "tooltipobject.h"
#include "uistyles_p.h"
#include "widgetposcalculator.h"

#include <QAction>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace Quarvel {
namespace Halvestra {
namespace UI {

void ToolButtonWithButtonMenuPrivate::PrepareArrowPath(const QRect& r, EDirection side, bool menuVisible)
{
    const int R = r.width() - 1;
    const int B = r.height() - 1;
    if (menuVisible) {
        switch (side) {
        case DIRECTION_LEFT: side = DIRECTION_RIGHT; break;
        case DIRECTION_RIGHT: side = DIRECTION_LEFT; break;
        case DIRECTION_TOP: side = DIRECTION_BOTTOM; break;
        default: side = DIRECTION_TOP; break;
        }
    }
    QPolygonF points;
    switch (side) {
    case DIRECTION_LEFT: points << QPointF(R - 3, B - 2) << QPointF(R - 3, B - 7) << QPointF(R - 6, B - 4); break;
    case DIRECTION_TOP: points << QPointF(R - 8, B - 2) << QPointF(R - 3, B - 2) << QPointF(R - 5, B - 5); break;
    case DIRECTION_RIGHT: points << QPointF(R - 6, B - 2) << QPointF(R - 6, B - 7) << QPointF(R - 3, B - 4); break;
    default: points << QPointF(R - 8, B - 5) << QPointF(R - 3, B - 5) << QPointF(R - 5, B - 2); break;
    }
    QPainterPath path;
    path.addPolygon(points);
    path.closeSubpath();
    arrowPath = path;
}

ToolButtonWithButtonMenu::ToolButtonWithButtonMenu(QIcon icon, ToolBar* toolBar, ToolBar* menu, QWidget* uiLayer,
                                                   QString toolTip, QWidget* parent)
    : ToolButtonWithButtonMenu(*new ToolButtonWithButtonMenuPrivate, icon, toolBar, menu, uiLayer, toolTip, parent)
{
}

ToolButtonWithButtonMenu::ToolButtonWithButtonMenu(ToolButtonWithButtonMenuPrivate& d, QIcon icon, ToolBar* toolBar,
                                                   ToolBar* menu, QWidget* uiLayer, QString toolTip, QWidget* parent)
    : ToolButtonWithMenu(d, icon, toolBar, uiLayer, toolTip, parent), db(&d)
{
    db->arrowColor = Looks::ToolButtonArrow();
    SetMenu(menu);
}

void ToolButtonWithButtonMenu::SetMenu(ToolBar* menu)
{
    // The installed menu again changes nothing (deleting it first would free the menu to install).
    if (!menu || menu == db->menu)
        return;
    delete db->menu.data();
    db->menu = menu;
    menu->SetEnableAutoPosition(false);
    menu->SetParentButton(this);
    for (ToolButton* sub : menu->GetButtons<ToolButton>(false)) {
        if (qobject_cast<ToolButtonWithMenu*>(sub) && db->toolBar)
            connect(sub, SIGNAL(ButtonMenuVisibilityChange(ToolButton*, bool)), db->toolBar,
                    SIGNAL(ButtonMenuVisibilityChange(ToolButton*, bool)));
        if (sub->Action())
            connect(sub->Action(), SIGNAL(triggered()), this, SLOT(OnActionTriggered()));
    }
    if (icon().isNull()) {
        QAction* chosen = GetFirstSubMenuAction(true);
        if (!chosen)
            chosen = GetFirstSubMenuAction(false);
        if (chosen) {
            setIcon(chosen->icon());
            db->keepIcon = false;
            IconState(Hovered());
        }
    }
    menu->hide();
    ApplyBaseToolBarParamsToButtonMenu();
}

ToolBar* ToolButtonWithButtonMenu::GetMenu() const { return qobject_cast<ToolBar*>(db->menu.data()); }

QAction* ToolButtonWithButtonMenu::GetFirstSubMenuAction(bool checkedOnly)
{
    ToolBar* bar = GetMenu();
    if (!bar)
        return nullptr;
    for (ToolButton* sub : bar->GetButtons<ToolButton>(false)) {
        QAction* action = sub->Action();
        if (action && (!checkedOnly || action->isChecked()))
            return action;
    }
    return nullptr;
}

bool ToolButtonWithButtonMenu::IsActionAssociated(QAction* action)
{
    ToolBar* bar = GetMenu();
    if (!bar || !action)
        return false;
    for (ToolButton* sub : bar->GetButtons<ToolButton>(false)) {
        if (sub->Action() == action)
            return true;
    }
    return false;
}

void ToolButtonWithButtonMenu::ApplyBaseToolBarParamsToButtonMenu()
{
    ToolBar* bar = GetMenu();
    ToolBar* own = db->toolBar;
    if (!bar || !own)
        return;
    bar->SetButtonSpacing(own->GetButtonSpacing());
    bar->SetMainContentMargins(own->GetMainContentMargins());
    bar->SetButtonGroupSpacing(own->GetButtonGroupSpacing());
    bar->SetGroupContentMargins(own->GetGroupContentMargins());
    bar->SetButtonSize(own->ButtonSize());
    bar->AdjustToolBarSize();
}

void ToolButtonWithButtonMenu::UpdateArrow()
{
    db->PrepareArrowPath(rect(), db->posCalculator ? db->posCalculator->Direction(0) : DIRECTION_BOTTOM,
                         IsMenuShowing());
}

QPainterPath ToolButtonWithButtonMenu::ArrowPath() const { return db->arrowPath; }

void ToolButtonWithButtonMenu::SetMenuParameters(EDirection direction, int baseOffset, EWidgetsAlign align,
                                                 QPoint additionalOffset)
{
    SetMenuPosParameters(direction, baseOffset, align, additionalOffset);
    UpdateArrow();
    update();
}

void ToolButtonWithButtonMenu::SetClearSelectionOnHide(bool on) { db->clearSelectionOnHide = on; }

void ToolButtonWithButtonMenu::ShowMenu()
{
    if (ToolBar* bar = GetMenu())
        bar->AdjustToolBarSize();
    ToolButtonWithMenu::ShowMenu();
    UpdateArrow();
    update();
}

void ToolButtonWithButtonMenu::HideMenu()
{
    if (db->saveMenuState && IsMenuShowing())
        db->savedMenuOwner = this;
    if (db->inExtendMode && !db->saveMenuState)
        OnExitExtendMode();
    ToolButtonWithMenu::HideMenu();
    UpdateArrow();
    update();
}

void ToolButtonWithButtonMenu::ClickedHandler()
{
    if (!db->extendRestored) {
        OnExitExtendMode();
        return;
    }
    if (db->menu) {
        if (db->menu->isVisible())
            HideMenu();
        else
            ShowMenu();
    }
    update();
}

QPoint ToolButtonWithButtonMenu::GetMenuPosition()
{
    if (!db->menu)
        return QPoint();
    db->menu->adjustSize();
    db->posCalculator->SetWidget(db->menu);
    db->posCalculator->SetRefWidget(this);
    QPoint pos;
    db->posCalculator->GetPosition(pos, QRect(QPoint(0, 0), db->menu->size()), false, QPoint());
    return pos;
}

void ToolButtonWithButtonMenu::ActionTriggeredHandler(QAction* action)
{
    if (!db->extendMode) {
        ToolBar* bar = GetMenu();
        bool anyChecked = false;
        if (bar) {
            for (ToolButton* sub : bar->GetButtons<ToolButton>(false))
                anyChecked = anyChecked || (sub->isCheckable() && sub->isChecked());
        }
        if (bar && !anyChecked) {
            setIcon(db->buttonIcon);
        } else if (action && action->isCheckable()) {
            setIcon(action->icon());
        }
        db->keepIcon = true;
    }
    ToolButtonWithMenu::ActionTriggeredHandler(action);
}

void ToolButtonWithButtonMenu::HideMenuEx()
{
    ToolBar* bar = GetMenu();
    if (!db->menu)
        return;
    if (db->clearSelectionOnHide && bar) {
        for (ToolButton* sub : bar->GetButtons<ToolButton>(false)) {
            if (sub->Action() && sub->Action()->isCheckable())
                sub->Action()->setChecked(false);
        }
        emit ButtonMenuCleared();
        setIcon(db->buttonIcon);
        db->keepIcon = false;
        IconState(Hovered());
    }
    if (isCheckable() && !db->inExtendMode) {
        bool anyChecked = false;
        if (bar) {
            for (ToolButton* sub : bar->GetButtons<ToolButton>(false))
                anyChecked = anyChecked || (sub->Action() && sub->Action()->isChecked());
        }
        setChecked(anyChecked);
    }
}

void ToolButtonWithButtonMenu::EnableActions()
{
    ToolBar* bar = GetMenu();
    if (!bar)
        return;
    bool running = isEnabled();
    bool result = false;
    for (ToolButton* sub : bar->GetButtons<ToolButton>(false)) {
        QAction* action = sub->Action();
        if (!action)
            continue;
        bool hasHandlers = false;
        const bool answer = CombinedHandlerAnswer(action, hasHandlers);
        if (hasHandlers) {
            running = answer;
            action->setEnabled(running);
        }
        result = result || running;
    }
    setEnabled(result);
}

void ToolButtonWithButtonMenu::SetExtendMode(bool on)
{
    if (on == db->extendMode)
        return;
    ToolBar* bar = GetMenu();
    if (!bar) {
        db->extendMode = false;
        return;
    }
    db->extendMode = on;
    for (ToolButton* sub : bar->GetButtons<ToolButton>(false)) {
        auto* widgetButton = qobject_cast<ToolButtonWithWidgetMenu*>(sub);
        if (!widgetButton)
            continue;
        if (on) {
            widgetButton->SetExtendController(this);
            connect(widgetButton, SIGNAL(RequestShowMenu()), widgetButton, SLOT(OnRequestShowMenu()),
                    Qt::UniqueConnection);
            if (widgetButton->GetMenuWidget())
                widgetButton->GetMenuWidget()->installEventFilter(this);
        } else {
            widgetButton->SetExtendController(nullptr);
            disconnect(widgetButton, SIGNAL(RequestShowMenu()), widgetButton, SLOT(OnRequestShowMenu()));
            if (widgetButton->GetMenuWidget())
                widgetButton->GetMenuWidget()->removeEventFilter(this);
        }
    }
}

bool ToolButtonWithButtonMenu::IsInExtendMode() const { return db->inExtendMode; }

void ToolButtonWithButtonMenu::OnEnterExtendMode(ToolButton* subButton)
{
    if (!subButton)
        return;
    db->inExtendMode = true;
    if (db->menu)
        db->menu->hide();
    db->iconBeforeExtend = icon();
    setIcon(subButton->icon());
    db->extendRestored = false;
    if (isCheckable())
        setChecked(true);
    if (db->tooltipObject)
        db->tooltipObject->SetEnableTooltip(false);
}

void ToolButtonWithButtonMenu::OnExitExtendMode()
{
    if (!db->extendRestored) {
        if (db->toolBar) {
            for (ToolButton* b : db->toolBar->GetButtons<ToolButton>(false))
                b->ClearLockedFlag();
        }
        setIcon(db->iconBeforeExtend);
        db->extendRestored = true;
        IconState(Hovered());
        if (db->tooltipObject)
            db->tooltipObject->SetEnableTooltip(true);
        if (ToolBar* bar = GetMenu()) {
            for (ToolButton* sub : bar->GetButtons<ToolButton>(false)) {
                if (sub->GetTooltipObject())
                    sub->GetTooltipObject()->SetEnableTooltip(true);
            }
        }
        db->saveMenuState = false;
        db->savedMenuOwner = nullptr;
    }
    if (isCheckable())
        setChecked(false);
    UpdateArrow();
    db->inExtendMode = false;
    update();
}

void ToolButtonWithButtonMenu::enterEvent(QEvent* event)
{
    if (!db->inExtendMode)
        ToolButtonWithMenu::enterEvent(event);
}

void ToolButtonWithButtonMenu::leaveEvent(QEvent* event)
{
    if (!db->inExtendMode)
        ToolButtonWithMenu::leaveEvent(event);
}

void ToolButtonWithButtonMenu::mouseMoveEvent(QMouseEvent* event)
{
    if (!db->inExtendMode)
        ToolButtonWithMenu::mouseMoveEvent(event);
}

void ToolButtonWithButtonMenu::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
    if (db->locked)
        return;
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.fillPath(db->arrowPath, QBrush(db->arrowColor));
    painter.restore();
}

void ToolButtonWithButtonMenu::resizeEvent(QResizeEvent* event)
{
    UpdateArrow();
    ToolButtonWithMenu::resizeEvent(event);
}

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
