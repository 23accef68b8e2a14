#include "tooltipobject.h"
#include "framelog_p.h"
#include "tooltipobject_p.h"

#include "arrowedwindow.h"
#include "tooltipmanager.h"
#include "uistyles_p.h"
#include "widgetposcalculator.h"

#include <QCursor>
#include <QDebug>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace Quarvel {
namespace Halvestra {
namespace UI {

int TooltipObject::DEFAULT_SHOW_UP_TIME_MS = 500;
int TooltipObject::DEFAULT_DISMISS_TIME_MS = 1000;
int TooltipObject::DEFAULT_CHECK_TIME_MS = 20000;

namespace {

// A timer that is a Qt child of the object and held by a shared pointer; the private part
// releases the pointer before the object's children go, so the timer is deleted once.
QSharedPointer<QTimer> MakeSharedTimer(QObject* owner)
{
    return QSharedPointer<QTimer>(new QTimer(owner));
}

bool Contains(const QWidget& w, const QPoint& global)
{
    const QRect rect(w.mapToGlobal(QPoint(0, 0)), w.mapToGlobal(QPoint(w.width() - 1, w.height() - 1)));
    return rect.contains(global);
}

} // namespace

void TooltipObjectPrivate::InitParams()
{
    enabled = true;
    showUpTime = TooltipObject::DEFAULT_SHOW_UP_TIME_MS;
    dismissTime = TooltipObject::DEFAULT_DISMISS_TIME_MS;
    checkTime = TooltipObject::DEFAULT_CHECK_TIME_MS;
    hoveredAtLeave = false;
    clickToDismiss = true;
    useCustomSettings = true;
    checkTimerEnabled = true;
    hoverEvents = false;
    pointerInside = false;
    visible = false;
    hideOnHostPress = true;
    useArrowedWindow = true;
}

void TooltipObjectPrivate::SetCustomTooltipShowUpTime(int ms)
{
    showUpTime = ms;
    if (showUpTimer)
        showUpTimer->setInterval(ms);
}

void TooltipObjectPrivate::SetCustomTooltipDismissTime(int ms)
{
    dismissTime = ms;
    if (dismissTimer)
        dismissTimer->setInterval(ms);
}

void TooltipObjectPrivate::SetCustomTooltipCheckTime(int ms)
{
    checkTime = ms;
    if (checkTimer)
        checkTimer->setInterval(ms);
}

void TooltipObjectPrivate::OnTooltipTypeChanged(TooltipObject::ETooltipType type)
{
    tooltipType = type;
    ApplyArrowedWindowSettingsOnCurrentTooltipType();
    ApplyPosCalcSettingsOnCurrentTooltipType();
    ApplyBasicSettingsOnCurrentTooltipType();
}

void TooltipObjectPrivate::ApplyArrowedWindowSettingsOnCurrentTooltipType()
{
    if (!arrowedWindow || !posCalculator || tooltipType < 0 || tooltipType > 3)
        return;
    EArrowPosition position = ARROW_NONE;
    switch (tooltipType) {
    case TooltipObject::TOOLTIP_RIGHT_NEAR:
    case TooltipObject::TOOLTIP_RIGHT: position = ARROW_LEFT; break;
    case TooltipObject::TOOLTIP_ABOVE: position = ARROW_BOTTOM; break;
    default: return;
    }
    arrowedWindow->SetBorder(Looks::ActionPanelBorder(), 1, Qt::SolidLine, Qt::BevelJoin);
    arrowedWindow->SetArrow(ArrowedWindow::SArrowParam(position, 10, false, 0, 90, true, 0));
}

void TooltipObjectPrivate::ApplyPosCalcSettingsOnCurrentTooltipType()
{
    if (!arrowedWindow || !posCalculator || tooltipType < 0 || tooltipType > 3)
        return;
    struct Setting
    {
        EDirection direction;
        EWidgetsAlign align;
        int offset;
    };
    static const Setting settings[4] = {{DIRECTION_RIGHT, ALIGN_CENTER, 5},
                                        {DIRECTION_TOP, ALIGN_CENTER, 10},
                                        {DIRECTION_RIGHT, ALIGN_CENTER, 10},
                                        {DIRECTION_BOTTOM, ALIGN_BEGIN, 10}};
    const Setting& s = settings[tooltipType];
    posCalculator->SetDirection(s.direction);
    posCalculator->SetAlignment(s.align);
    posCalculator->SetBaseOffset(s.offset);
    posCalculator->SetAdditionalOffset(QPoint(0, 0));
}

void TooltipObjectPrivate::ApplyBasicSettingsOnCurrentTooltipType()
{
    if (tooltipType < 0 || tooltipType > 3)
        return;
    q->SetUseCustomTooltipSettings(true);
    if (tooltipType == TooltipObject::TOOLTIP_BELOW_DELAYED) {
        SetCustomTooltipShowUpTime(TooltipObject::DEFAULT_SHOW_UP_TIME_MS);
        SetCustomTooltipDismissTime(TooltipObject::DEFAULT_DISMISS_TIME_MS);
        clickToDismiss = false;
        hoverEvents = true;
    } else {
        SetCustomTooltipShowUpTime(0);
        SetCustomTooltipDismissTime(0);
    }
}

TooltipObject::TooltipObject(QString group, QWidget* popupParent, QObject* parent)
    : TooltipObject(*new TooltipObjectPrivate, group, popupParent, parent)
{
}

TooltipObject::TooltipObject(TooltipObjectPrivate& d, QString group, QWidget* popupParent, QObject* parent)
    : QObject(parent), d_ptr(&d)
{
    d.q = this;
    d.group = group;
    d.popupParent = popupParent;
    Initialize();
}

TooltipObject::~TooltipObject()
{
    if (TooltipManager* manager = TooltipManager::GetInstance())
        manager->RemoveTooltip(this);
    if (d_ptr->hostWidget)
        d_ptr->hostWidget->removeEventFilter(this);
    if (d_ptr->popup)
        d_ptr->popup->removeEventFilter(this);
    delete d_ptr;
}

void TooltipObject::Initialize()
{
    InitializeTooltipTimers();
    InitializePosCalculator();
    InitializeArrowedWindow();
    TooltipManager::GetInstance()->AddTooltip(this, d_ptr->group);
}

void TooltipObject::InitializeTooltipTimers()
{
    if (d_ptr->useCustomSettings)
        InitializeTooltipTimer();
    InitializeTooltipDismissTimer();
    InitializeTooltipCheckTimer();
}

void TooltipObject::InitializeTooltipTimer()
{
    if (d_ptr->showUpTimer)
        return;
    d_ptr->showUpTimer = new QTimer(this);
    d_ptr->showUpTimer->setInterval(d_ptr->showUpTime);
    d_ptr->showUpTimer->setSingleShot(true);
    connect(d_ptr->showUpTimer, SIGNAL(timeout()), this, SLOT(OnTooltipTimerTimeOut()));
}

void TooltipObject::InitializeTooltipDismissTimer()
{
    d_ptr->dismissTimer = MakeSharedTimer(this);
    d_ptr->dismissTimer->setInterval(d_ptr->dismissTime);
    d_ptr->dismissTimer->setSingleShot(true);
    connect(d_ptr->dismissTimer.data(), SIGNAL(timeout()), this, SLOT(OnTooltipDismissTimerTimeOut()));
}

void TooltipObject::InitializeTooltipCheckTimer()
{
    d_ptr->checkTimer = MakeSharedTimer(this);
    d_ptr->checkTimer->setInterval(d_ptr->checkTime);
    d_ptr->checkTimer->setSingleShot(false);
    connect(d_ptr->checkTimer.data(), SIGNAL(timeout()), this, SLOT(OnTooltipCheckTimerTimeOut()));
}

void TooltipObject::InitializePosCalculator()
{
    d_ptr->posCalculator = new WidgetPosCalculator(this);
    d_ptr->posCalculator->SetAlignment(ALIGN_CENTER);
    d_ptr->posCalculator->SetDirection(DIRECTION_TOP);
}

void TooltipObject::InitializeArrowedWindow()
{
    d_ptr->arrowedWindow = new ArrowedWindow(d_ptr->popupParent);
    d_ptr->arrowedWindow->SetBorder(QColor(150, 150, 150, 100), 0, Qt::SolidLine, Qt::BevelJoin);
}

void TooltipObject::AttachTo(QWidget* host)
{
    if (!host || host == d_ptr->hostWidget)
        return;
    d_ptr->hostWidget = host;
    host->setAttribute(Qt::WA_MouseTracking);
    host->installEventFilter(this);
    d_ptr->posCalculator->SetRefWidget(host);
}

void TooltipObject::Detach()
{
    if (d_ptr->hostWidget)
        d_ptr->hostWidget->removeEventFilter(this);
    d_ptr->hostWidget = nullptr;
}

QWidget* TooltipObject::CreateTooltipControl(QString text)
{
    if (text.isNull())
        return nullptr;
    auto* widget = new QWidget;
    widget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setAlignment(Qt::AlignTop);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    const QString sheet = Looks::TooltipSheet();
    widget->setStyleSheet(sheet);
    auto* label = new QLabel(text, widget);
    label->setStyleSheet(sheet);
    layout->addWidget(label);
    widget->adjustSize();
    return widget;
}

QWidget* TooltipObject::SetTooltipControl(QWidget* control, bool inArrowedWindow, QWidget* popupParent)
{
    TooltipObjectPrivate& d = *d_ptr;
    d.popupParent = popupParent;
    d.useArrowedWindow = inArrowedWindow;
    if (!control || control == d.control)
        return nullptr;
    QWidget* old = nullptr;
    if (d.popup) {
        if (auto* window = qobject_cast<ArrowedWindow*>(d.popup.data()))
            window->DetachWidget();
        d.popup->removeEventFilter(this);
        old = d.control;
        d.control = nullptr;
        d.popup = nullptr;
    }
    AttachTooltipControl(control);
    HideTooltip();
    return old;
}

void TooltipObject::AttachTooltipControl(QWidget* control)
{
    TooltipObjectPrivate& d = *d_ptr;
    if (!control)
        return;
    if (d.useArrowedWindow)
        control->setFixedSize(control->size());
    d.control = control;
    qCDebug(frameDebug) << "control size:" << control->size();
    if (d.popup)
        d.popup->removeEventFilter(this);
    if (d.useArrowedWindow) {
        if (!d.arrowedWindow)
            InitializeArrowedWindow();
        d.arrowedWindow->AttachWidget(control);
        d.popup = d.arrowedWindow.data();
        qCDebug(frameDebug) << "control size:" << d.arrowedWindow->size();
    } else {
        d.popup = control;
    }
    d.popup->installEventFilter(this);
    d.posCalculator->SetWidget(d.popup);
}

QWidget* TooltipObject::DetachTooltipControl()
{
    TooltipObjectPrivate& d = *d_ptr;
    if (!d.popup)
        return nullptr;
    if (auto* window = qobject_cast<ArrowedWindow*>(d.popup.data()))
        window->DetachWidget();
    d.popup->removeEventFilter(this);
    QWidget* result = d.control;
    d.control = nullptr;
    d.popup = nullptr;
    d.posCalculator->SetWidget(nullptr);
    return result;
}

QWidget* TooltipObject::TooltipControl() const { return d_ptr->popup; }
ArrowedWindow* TooltipObject::GetArrowedWindow() const { return d_ptr->arrowedWindow; }
WidgetPosCalculator* TooltipObject::GetPosCalculator() const { return d_ptr->posCalculator; }
QString TooltipObject::Group() const { return d_ptr->group; }

void TooltipObject::ShowTooltip()
{
    TooltipObjectPrivate& d = *d_ptr;
    if (!d.hostWidget)
        return;
    if (!d.enabled || !d.hostWidget->isVisible() || !d.popup) {
        HideTooltip();
        return;
    }
    auto* window = qobject_cast<ArrowedWindow*>(d.popup.data());
    const QPoint arrowPoint = window ? window->GetArrowPoint() : QPoint(0, 0);
    QPoint pos(0, 0);
    d.posCalculator->GetPosition(pos, QRect(QPoint(0, 0), d.popup->size()), window != nullptr, arrowPoint);
    d.popup->move(pos);
    d.popup->setVisible(true);
    d.popup->raise();
    d.visible = true;
    if (TooltipManager* manager = TooltipManager::GetInstance())
        manager->HideAllTooltipsInGroupExcept(this, d.group);
}

void TooltipObject::HideTooltip()
{
    if (!d_ptr->popup)
        return;
    d_ptr->popup->hide();
    d_ptr->visible = false;
}

void TooltipObject::ForceHideTooltip() { HideTooltip(); }

void TooltipObject::OnTooltipClicked()
{
    if (d_ptr->clickToDismiss)
        HideTooltip();
}

bool TooltipObject::IsVisible() const { return d_ptr->visible; }

void TooltipObject::SetEnableTooltip(bool enabled)
{
    d_ptr->enabled = enabled;
    if (!enabled)
        HideTooltip();
}

void TooltipObject::OnEnableTooltip(bool enabled) { SetEnableTooltip(enabled); }
bool TooltipObject::IsTooltipEnabled() const { return d_ptr->enabled; }
void TooltipObject::SetClickToDismissTooltip(bool on) { d_ptr->clickToDismiss = on; }

void TooltipObject::SetUseCustomTooltipSettings(bool on)
{
    d_ptr->useCustomSettings = on;
    if (!on) {
        delete d_ptr->showUpTimer;
        d_ptr->showUpTimer = nullptr;
    } else {
        InitializeTooltipTimer();
    }
}

void TooltipObject::SetCustomTooltipShowUpTime(int ms) { d_ptr->SetCustomTooltipShowUpTime(ms); }
void TooltipObject::SetCustomTooltipDismissTime(int ms) { d_ptr->SetCustomTooltipDismissTime(ms); }
void TooltipObject::SetCustomTooltipCheckTime(int ms) { d_ptr->SetCustomTooltipCheckTime(ms); }

void TooltipObject::SetEnableCheckTimer(bool on)
{
    d_ptr->checkTimerEnabled = on;
    if (on && !d_ptr->checkTimer)
        InitializeTooltipCheckTimer();
    else if (!on)
        d_ptr->checkTimer.reset();
}

void TooltipObject::SetTooltipType(ETooltipType type) { d_ptr->OnTooltipTypeChanged(type); }
void TooltipObject::SetEnableHoverEvents(bool on) { d_ptr->hoverEvents = on; }
bool TooltipObject::IsHoverEventsEnabled() const { return d_ptr->hoverEvents; }
void TooltipObject::SetHoveredStateCallbackHandler(IHoverCallbackHandler* handler) { d_ptr->hoveredStateHandler = handler; }
void TooltipObject::SetNormalStateCallbackHandler(IHoverCallbackHandler* handler) { d_ptr->normalStateHandler = handler; }

void TooltipObject::OnHoverStatusChanged(bool hovered)
{
    IHoverCallbackHandler* handler = hovered ? d_ptr->hoveredStateHandler : d_ptr->normalStateHandler;
    if (handler)
        (*handler)();
}

bool TooltipObject::CheckMouseHover() const
{
    const TooltipObjectPrivate& d = *d_ptr;
    if (!d.hostWidget || !d.popup)
        return false;
    const QPoint cursor = QCursor::pos();
    return Contains(*d.hostWidget, cursor) || Contains(*d.popup, cursor);
}

void TooltipObject::SetTooltipIndex(int index) { emit SetPageIndex(index); }
void TooltipObject::SetTooltipKeyword(const QString& keyword) { emit SetKeyword(keyword); }

void TooltipObject::OnTooltipTimerTimeOut() { ShowTooltip(); }

void TooltipObject::OnTooltipDismissTimerTimeOut()
{
    if (d_ptr->hoverEvents && CheckMouseHover())
        return;
    HideTooltip();
}

void TooltipObject::OnTooltipCheckTimerTimeOut() { HideTooltip(); }

bool TooltipObject::eventFilter(QObject* watched, QEvent* event)
{
    TooltipObjectPrivate& d = *d_ptr;
    const bool fromHost = d.hostWidget && watched == d.hostWidget.data();
    const bool fromPopup = d.popup && watched == d.popup.data();
    if (!fromHost && !fromPopup)
        return QObject::eventFilter(watched, event);
    if (!d.enabled) {
        if (event->type() == QEvent::ToolTip) {
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (fromPopup)
            OnTooltipClicked();
        else if (d.hideOnHostPress)
            HideTooltip();
        break;
    case QEvent::MouseMove:
        if (!fromHost)
            break;
        if (d.pointerInside) {
            if (d.useCustomSettings && d.showUpTimer && !d.visible)
                d.showUpTimer->start();
            if (d.dismissTimer)
                d.dismissTimer->stop();
        } else if (d.showUpTimer && d.useCustomSettings) {
            d.showUpTimer->stop();
        }
        break;
    case QEvent::Enter:
        if (!fromHost)
            break;
        if (d.dismissTimer)
            d.dismissTimer->stop();
        d.pointerInside = true;
        if (d.hoverEvents && d.hoveredStateHandler)
            (*d.hoveredStateHandler)();
        break;
    case QEvent::Leave:
        if (d.useCustomSettings && d.showUpTimer)
            d.showUpTimer->stop();
        d.hoveredAtLeave = CheckMouseHover();
        if (fromHost) {
            d.pointerInside = false;
            if (d.hoverEvents && d.normalStateHandler)
                (*d.normalStateHandler)();
        }
        if (d.dismissTimer)
            d.dismissTimer->start();
        break;
    case QEvent::Hide:
        if (fromHost)
            HideTooltip();
        break;
    case QEvent::ToolTip:
        if (!d.useCustomSettings && d.hoveredAtLeave)
            ShowTooltip();
        return true;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
