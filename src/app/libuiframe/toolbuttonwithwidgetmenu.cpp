#include "toolbuttonwithwidgetmenu.h"
#include "toolbuttonwithmenu_p.h"

#include "arrowedwindow.h"
#include "flyoutbase.h"
#include "toolbar.h"
#include "tooltipobject.h"
#include "widgetposcalculator.h"

#include <QLayout>

namespace Quarvel {
namespace Halvestra {
namespace UI {

ToolButtonWithWidgetMenu::ToolButtonWithWidgetMenu(QAction* action, ToolBar* toolBar, QWidget* menu, QWidget* uiLayer,
                                                   QWidget* parent)
    : ToolButtonWithWidgetMenu(*new ToolButtonWithWidgetMenuPrivate, action, toolBar, menu, uiLayer, parent)
{
}

ToolButtonWithWidgetMenu::ToolButtonWithWidgetMenu(ToolButtonWithWidgetMenuPrivate& d, QAction* action,
                                                   ToolBar* toolBar, QWidget* menu, QWidget* uiLayer, QWidget* parent)
    : ToolButtonWithMenu(d, action, toolBar, uiLayer, parent), dw(&d)
{
    dw->arrowedWindow = new ArrowedWindow(this);
    dw->arrowedWindow->SetBorder(Qt::gray, 0, Qt::SolidLine, Qt::BevelJoin);
    SetMenu(menu, true);
}

void ToolButtonWithWidgetMenu::SetMenu(QWidget* widget, bool inArrowedWindow)
{
    // The installed menu again changes nothing (deleting it first would free the menu to install).
    if (!widget || widget == dw->menuWidget.data())
        return;
    dw->menuWidget = widget;
    QWidget* previous = dw->menu;
    if (previous && previous == dw->arrowedWindow.data()) {
        QWidget* content = dw->arrowedWindow->DetachWidget();
        if (content && content != widget) {
            if (auto* flyout = qobject_cast<FlyoutBase*>(content))
                disconnect(flyout, nullptr, this, nullptr);
            delete content;
        }
    } else if (previous && previous != widget) {
        delete previous;
    }
    if (auto* flyout = qobject_cast<FlyoutBase*>(widget)) {
        connect(flyout, SIGNAL(CloseFlyout()), this, SLOT(OnFlyoutClosed()), Qt::UniqueConnection);
        connect(flyout, SIGNAL(CancelChanges()), this, SLOT(OnFlyoutClosed()), Qt::UniqueConnection);
        connect(flyout, SIGNAL(FlyoutResized()), this, SLOT(OnFlyoutResized()), Qt::UniqueConnection);
        connect(flyout, SIGNAL(SubWidgetVisibilityChanged(bool)), this, SLOT(OnFlyoutSubWidgetVisibilityChanged(bool)),
                Qt::UniqueConnection);
        connect(flyout, SIGNAL(SetPartialBackgroundColor(bool, const QRect&, QColor)), this,
                SLOT(OnFlyoutSetPartialBackgroundColor(bool, const QRect&, QColor)), Qt::UniqueConnection);
    }
    if (inArrowedWindow && dw->arrowedWindow) {
        dw->arrowedWindow->setParent(dw->uiLayer, dw->arrowedWindow->windowFlags());
        dw->arrowedWindow->AttachWidget(widget);
        dw->menu = dw->arrowedWindow.data();
    } else {
        dw->menu = widget;
    }
    dw->posCalculator->SetWidget(dw->menu);
    dw->menu->hide();
}

void ToolButtonWithWidgetMenu::SetMenuParameters(bool shadow, const ArrowedWindow::SArrowParam& arrow,
                                                 EDirection direction, int baseOffset, EWidgetsAlign align,
                                                 QPoint additionalOffset)
{
    if (dw->arrowedWindow) {
        dw->arrowedWindow->SetArrow(arrow);
        dw->arrowedWindow->EnableShadow(shadow);
    }
    SetMenuPosParameters(direction, baseOffset, align, additionalOffset);
}

ArrowedWindow* ToolButtonWithWidgetMenu::GetArrowedWindow() const { return dw->arrowedWindow; }
QWidget* ToolButtonWithWidgetMenu::MenuWidget() const { return dw->menuWidget; }
void ToolButtonWithWidgetMenu::SetExtendController(QWidget* controller) { dw->extendController = controller; }
QWidget* ToolButtonWithWidgetMenu::ExtendController() const { return dw->extendController; }

void ToolButtonWithWidgetMenu::SendBoundsToFlyout()
{
    auto* flyout = qobject_cast<FlyoutBase*>(dw->menuWidget.data());
    if (dw->arrowedWindow && flyout)
        flyout->SetBounds(dw->arrowedWindow->geometry(), dw->arrowedWindow->GetBounds());
}

void ToolButtonWithWidgetMenu::OnFlyoutMoved() { SendBoundsToFlyout(); }

QPoint ToolButtonWithWidgetMenu::GetMenuPosition()
{
    QWidget* menu = dw->menu;
    if (!menu)
        return QPoint();
    const bool arrowed = menu == dw->arrowedWindow.data();
    menu->adjustSize();
    dw->posCalculator->SetWidget(menu);
    // A flyout taller than the window's room scrolls its body: title and buttons stay in sight.
    if (auto* flyout = qobject_cast<FlyoutBase*>(dw->menuWidget.data())) {
        QRect area;
        if (dw->posCalculator->GetMaxAvailableMovingArea(area)) {
            const QMargins frame = menu != flyout && menu->layout() ? menu->layout()->contentsMargins() : QMargins();
            flyout->SetMostHeight(area.height() - frame.top() - frame.bottom());
            menu->adjustSize();
        }
    }
    const QPoint arrowPoint = arrowed ? dw->arrowedWindow->GetArrowPoint() : QPoint();
    dw->posCalculator->SetRefWidget(dw->extendController ? dw->extendController.data() : this);
    QPoint pos;
    dw->posCalculator->GetPosition(pos, QRect(QPoint(0, 0), menu->size()), arrowed, arrowPoint);
    return pos;
}

void ToolButtonWithWidgetMenu::ClickedHandler()
{
    if (!dw->menu)
        return;
    if (!dw->menu->isVisible()) {
        if (dw->extendController)
            emit RequestShowMenu();
        else
            ShowMenu();
    } else if (!dw->noHideMenuOnClick) {
        HideMenu();
    }
    update();
}

void ToolButtonWithWidgetMenu::OnRequestShowMenu()
{
    if (auto* controller = qobject_cast<ToolButtonWithButtonMenu*>(dw->extendController.data())) {
        controller->OnEnterExtendMode(this);
        ShowMenu();
    }
}

void ToolButtonWithWidgetMenu::ShowMenu()
{
    auto* controller = qobject_cast<ToolButtonWithButtonMenu*>(dw->extendController.data());
    if (controller && controller->IsInExtendMode()) {
        controller->SetSavedMenuOwner(this);
        if (ToolBar* bar = GetToolBar())
            bar->GetBaseToolBar()->SetActiveButton(this);
        if (controller->GetTooltipObject())
            controller->GetTooltipObject()->SetEnableTooltip(false);
    }
    ToolButtonWithMenu::ShowMenu();
    SendBoundsToFlyout();
    // The open flyout follows the room its window has when the window is resized.
    QWidget* top = window();
    if (top != this && top != dw->watchedWindow) {
        if (dw->watchedWindow)
            dw->watchedWindow->removeEventFilter(this);
        dw->watchedWindow = top;
        top->installEventFilter(this);
    }
}

bool ToolButtonWithWidgetMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == dw->watchedWindow && watched != dw->menu) {
        // Once the window has laid out its new size, the flyout takes the height and place it has room for.
        if (event->type() != QEvent::Resize || !IsMenuShowing() || dw->refitQueued)
            return false;
        dw->refitQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                dw->refitQueued = false;
                if (IsMenuShowing()) {
                    RecalcMenuPosAndMove();
                    SendBoundsToFlyout();
                }
            },
            Qt::QueuedConnection);
        return false;
    }
    return ToolButtonWithMenu::eventFilter(watched, event);
}

void ToolButtonWithWidgetMenu::HideMenu()
{
    if (dw->saveMenuState && IsMenuShowing())
        dw->savedMenuOwner = this;
    if (ToolBar* bar = GetToolBar()) {
        ToolBar* base = bar->GetBaseToolBar();
        if (base->GetActiveButton() == this)
            base->SetActiveButton(nullptr);
    }
    ToolButtonWithMenu::HideMenu();
}

void ToolButtonWithWidgetMenu::OnFlyoutClosed()
{
    if (auto* controller = qobject_cast<ToolButtonWithButtonMenu*>(dw->extendController.data()))
        controller->OnExitExtendMode();
    else if (isCheckable())
        setChecked(false);
    emit ButtonMenuVisibilityChange(this, false);
}

void ToolButtonWithWidgetMenu::OnFlyoutResized()
{
    if (dw->menu)
        dw->menu->move(GetMenuPosition());
    SendBoundsToFlyout();
}

void ToolButtonWithWidgetMenu::OnFlyoutSubWidgetVisibilityChanged(bool)
{
    RecalcMenuPosAndMove();
    SendBoundsToFlyout();
}

void ToolButtonWithWidgetMenu::OnFlyoutSetPartialBackgroundColor(bool showColor, const QRect& rc, QColor color)
{
    if (dw->arrowedWindow)
        dw->arrowedWindow->SetPartialBackgroundColor(showColor, rc, color);
}

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
