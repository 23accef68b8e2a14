#include "toolbutton.h"
#include "toolbutton_p.h"

#include "toolbar.h"
#include "toolbuttonwithmenu.h"
#include "tooltipobject.h"
#include "uistyles_p.h"
#include "widgetposcalculator.h"

#include <QAction>
#include <QCursor>
#include <QLabel>
#include <QMouseEvent>

namespace Quarvel {
namespace Halvestra {
namespace UI {

ToolButtonPrivate::~ToolButtonPrivate()
{
    delete tooltipObject;
}

ToolButton::ToolButton(QWidget* parent) : ToolButton(*new ToolButtonPrivate, parent) {}

ToolButton::ToolButton(QAction* action, ToolBar* toolBar, QWidget* uiLayer, QWidget* parent)
    : ToolButton(*new ToolButtonPrivate, action, toolBar, uiLayer, parent)
{
}

ToolButton::ToolButton(ToolButtonPrivate& d, QWidget* parent) : QToolButton(parent), d_ptr(&d)
{
    Initialize(nullptr, nullptr, nullptr);
}

ToolButton::ToolButton(ToolButtonPrivate& d, QAction* action, ToolBar* toolBar, QWidget* uiLayer, QWidget* parent)
    : QToolButton(parent), d_ptr(&d)
{
    Initialize(action, toolBar, uiLayer);
}

ToolButton::~ToolButton()
{
    delete d_ptr;
    d_ptr = nullptr;
}

void ToolButton::Initialize(QAction* action, ToolBar* toolBar, QWidget* uiLayer)
{
    setMouseTracking(true);
    setMenu(nullptr);
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    setCheckable(false);
    setChecked(false);
    setStyleSheet(Looks::ToolButtonSheet());
    connect(this, SIGNAL(clicked(bool)), this, SLOT(OnClicked(bool)));
    connect(this, SIGNAL(toggled(bool)), this, SLOT(OnToggled(bool)));
    if (!action || !toolBar)
        return;
    d_ptr->action = action;
    d_ptr->toolBar = toolBar;
    SetUiLayer(uiLayer);
    addAction(action);
    setDefaultAction(action);
    d_ptr->tooltipText = action->toolTip();
    InitializeTooltipObject(this);
}

QIcon ToolButton::CreateToolButtonIcon(QString normalImage, QString activeImage)
{
    // Added as files, so that a high-density screen also gets the pictures' @2x forms.
    QIcon icon;
    if (!normalImage.isEmpty())
        icon.addFile(normalImage, QSize(), QIcon::Normal, QIcon::On);
    if (activeImage.isEmpty())
        activeImage = normalImage;
    if (activeImage.isEmpty())
        return icon;
    icon.addFile(activeImage, QSize(), QIcon::Active, QIcon::On);
    return icon;
}

QAction* ToolButton::CreateToolButtonAction(QWidget* parent, QString text, QIcon icon, QString toolTip,
                                            QObject* receiver, const char* slot)
{
    auto* action = new QAction(icon, text, parent);
    if (!toolTip.isEmpty())
        action->setToolTip(toolTip);
    if (receiver && slot) {
        QObject::connect(action, SIGNAL(triggered()), receiver, slot);
    } else {
        action->setCheckable(false);
        action->setChecked(false);
    }
    return action;
}

QAction* ToolButton::CreateToolButtonAction(QWidget* parent, QString text, QString normalImage, QString activeImage,
                                            QString toolTip, QObject* receiver, const char* slot)
{
    return CreateToolButtonAction(parent, text, CreateToolButtonIcon(normalImage, activeImage), toolTip, receiver,
                                  slot);
}

QAction* ToolButton::Action() const { return d_ptr->action; }
ToolBar* ToolButton::GetToolBar() const { return d_ptr->toolBar; }

bool ToolButton::IsActionAssociated(QAction* action)
{
    return action && action == d_ptr->action;
}

bool ToolButton::CombinedHandlerAnswer(QAction* action, bool& hasHandlers)
{
    const QList<IToolButtonCallbackHandler*> handlers = d_ptr->callbackHandlers.value(action);
    hasHandlers = !handlers.isEmpty();
    bool answer = true;
    for (IToolButtonCallbackHandler* handler : handlers) {
        answer = (*handler)(action);
        if (!answer)
            break;
    }
    return answer;
}

void ToolButton::EnableActions()
{
    bool result = isEnabled();
    bool hasHandlers = false;
    if (d_ptr->action) {
        const bool answer = CombinedHandlerAnswer(d_ptr->action, hasHandlers);
        if (hasHandlers) {
            result = answer;
            d_ptr->action->setEnabled(result);
        }
    }
    setEnabled(result);
}

void ToolButton::SetCallbackHandler(QAction* action, IToolButtonCallbackHandler* handler)
{
    if (action && handler)
        d_ptr->callbackHandlers[action].append(handler);
}

void ToolButton::SetUiLayer(QWidget* uiLayer)
{
    if (!uiLayer)
        uiLayer = d_ptr->toolBar ? d_ptr->toolBar->parentWidget() : parentWidget();
    d_ptr->uiLayer = uiLayer;
}

QWidget* ToolButton::UiLayer() const { return d_ptr->uiLayer; }

void ToolButton::InitializeTooltipObject(QWidget* host)
{
    const QString group = d_ptr->toolBar ? d_ptr->toolBar->GetTooltipGroupName() : QString();
    auto* tooltip = new TooltipObject(group, d_ptr->uiLayer, nullptr);
    if (ArrowedWindow* window = tooltip->GetArrowedWindow())
        window->SetBorder(Looks::ActionPanelBorder(), 1, Qt::SolidLine, Qt::BevelJoin);
    tooltip->AttachTo(host);
    QWidget* control = TooltipObject::CreateTooltipControl(d_ptr->tooltipText);
    delete tooltip->SetTooltipControl(control, true, d_ptr->uiLayer);
    tooltip->ForceHideTooltip();
    tooltip->SetUseCustomTooltipSettings(true);
    tooltip->SetCustomTooltipShowUpTime(0);
    tooltip->SetCustomTooltipDismissTime(0);
    delete d_ptr->tooltipObject;
    d_ptr->tooltipObject = tooltip;
}

TooltipObject* ToolButton::GetTooltipObject() const { return d_ptr->tooltipObject; }

void ToolButton::SetTooltipParameters(const ArrowedWindow::SArrowParam& arrow, EDirection direction, int baseOffset,
                                      EWidgetsAlign align, QPoint additionalOffset)
{
    TooltipObject* tooltip = d_ptr->tooltipObject;
    if (!tooltip)
        return;
    if (ArrowedWindow* window = tooltip->GetArrowedWindow())
        window->SetArrow(arrow);
    SetPosParameters(*tooltip->GetPosCalculator(), direction, baseOffset, align, additionalOffset);
}

void ToolButton::SetPosParameters(WidgetPosCalculator& calc, EDirection direction, int baseOffset,
                                  EWidgetsAlign align, QPoint additionalOffset)
{
    calc.SetDirection(direction);
    calc.SetBaseOffset(baseOffset);
    calc.SetAlignment(align);
    calc.SetAdditionalOffset(additionalOffset);
}

void ToolButton::RefreshTooltip()
{
    if (!d_ptr->tooltipObject || !d_ptr->tooltipObject->TooltipControl())
        return;
    if (auto* label = d_ptr->tooltipObject->TooltipControl()->findChild<QLabel*>())
        label->setText(d_ptr->action ? d_ptr->action->toolTip() : QString());
}

void ToolButton::RaiseTooltip()
{
    if (d_ptr->tooltipObject && d_ptr->tooltipObject->GetArrowedWindow())
        d_ptr->tooltipObject->GetArrowedWindow()->raise();
}

void ToolButton::SetLocked(bool locked)
{
    d_ptr->locked = locked;
    if (d_ptr->tooltipObject)
        d_ptr->tooltipObject->SetEnableTooltip(!locked);
}

bool ToolButton::IsLocked() const { return d_ptr->locked; }
void ToolButton::ClearLockedFlag() { d_ptr->locked = false; }

bool ToolButton::Hovered() const
{
    return rect().contains(mapFromGlobal(QCursor::pos()));
}

void ToolButton::InitIcons()
{
    if (icon().isNull() || d_ptr->activeIcon || d_ptr->normalIcon)
        return;
    const QPixmap normal = icon().pixmap(QSize(32, 32), QIcon::Normal, QIcon::On);
    QPixmap active = icon().pixmap(QSize(32, 32), QIcon::Active, QIcon::On);
    if (active.isNull())
        active = normal;
    d_ptr->activeIcon = QSharedPointer<QIcon>::create(active);
    d_ptr->normalIcon = QSharedPointer<QIcon>::create(normal);
}

void ToolButton::ShowCachedIcon(bool active)
{
    InitIcons();
    if (d_ptr->keepIcon || !d_ptr->activeIcon || !d_ptr->normalIcon)
        return;
    setIcon(active ? *d_ptr->activeIcon : *d_ptr->normalIcon);
}

void ToolButton::IconState(bool hovered)
{
    ShowCachedIcon(hovered && isEnabled());
}

void ToolButton::SetHideMenuWhenUnchecked(bool on) { d_ptr->hideMenuWhenUnchecked = on; }
void ToolButton::SuppressClickedHandler(bool on) { d_ptr->suppressClickedHandler = on; }
bool ToolButton::ClickedHandlerRequested() const { return d_ptr->clickedHandlerRequested; }

void ToolButton::ClickedHandler()
{
    setFocus(Qt::OtherFocusReason);
}

void ToolButton::OnClicked(bool)
{
    if (d_ptr->locked)
        return;
    emit ToolButtonClicked();
    if (!d_ptr)
        return;
    d_ptr->clickedHandlerRequested = false;
    if (d_ptr->suppressClickedHandler) {
        d_ptr->suppressClickedHandler = false;
        return;
    }
    ClickedHandler();
}

void ToolButton::OnToggled(bool checked)
{
    if (qobject_cast<ToolButtonWithMenu*>(this) && isCheckable() && d_ptr->hideMenuWhenUnchecked && d_ptr->toolBar)
        d_ptr->toolBar->HideAllButtonMenusExcept(true, this);
    if (!checked)
        ShowCachedIcon(Hovered() && isEnabled());
}

void ToolButton::mousePressEvent(QMouseEvent* event)
{
    if (!d_ptr->locked)
        QToolButton::mousePressEvent(event);
}

void ToolButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (d_ptr->locked)
        return;
    d_ptr->clickedHandlerRequested = true;
    QToolButton::mouseReleaseEvent(event);
}

void ToolButton::mouseMoveEvent(QMouseEvent* event)
{
    ShowCachedIcon(isEnabled());
    if (!d_ptr->locked)
        QAbstractButton::mouseMoveEvent(event);
}

void ToolButton::enterEvent(QEvent*)
{
    ShowCachedIcon(isEnabled());
}

void ToolButton::leaveEvent(QEvent*)
{
    ShowCachedIcon(isChecked() && isEnabled());
}

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
