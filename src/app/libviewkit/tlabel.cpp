#include "tlabel_p.h"

#include "popupwidget.h"
#include "tooltipshared_p.h"

#include <QCursor>
#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTextEdit>
#include <QTimer>

VIEWKIT_NAMESPACE_BEGIN

using namespace TooltipShared;

TLabel::TLabel(QWidget* parent) : QLabel(parent), tl_ptr(new TLabelPrivate)
{
    Init();
}

TLabel::TLabel(TLabelPrivate& d, QWidget* parent) : QLabel(parent), tl_ptr(&d)
{
    Init();
}

TLabel::~TLabel()
{
    delete tl_ptr;
}

void TLabel::Init()
{
    tl_ptr->holder = new PopUpWidget(this);
    setAttribute(Qt::WA_MouseTracking);
    tl_ptr->showTimer = MakeTimer(this, tl_ptr->showInterval, true);
    tl_ptr->collapseTimer = MakeTimer(this, tl_ptr->collapseInterval, true);
    tl_ptr->checkTimer = MakeTimer(this, tl_ptr->checkInterval, false);
    connect(tl_ptr->showTimer, &QTimer::timeout, this, &TLabel::OnTooltipTimerTimeOut);
    connect(tl_ptr->collapseTimer, &QTimer::timeout, this, &TLabel::OnTooltipCollapseTimerTimeOut);
    connect(tl_ptr->checkTimer, &QTimer::timeout, this, &TLabel::OnTooltipCheckTimerTimeOut);
}

bool TLabel::IsTooltipEnabled() const { return tl_ptr->tooltipEnabled; }

void TLabel::EnableTooltip(bool on)
{
    tl_ptr->tooltipEnabled = on;
    if (on && !tl_ptr->holder)
        tl_ptr->holder = new PopUpWidget(this);
}

QWidget* TLabel::TooltipControl() const { return tl_ptr->control; }

void TLabel::SetTooltipControl(QWidget* control)
{
    if (control == tl_ptr->control)
        return;
    tl_ptr->control = control;
    if (control)
        control->installEventFilter(this);
}

Quarvel::Halvestra::UI::EArrowPosition TLabel::PreferredTooltipArrowPosition() const
{
    return tl_ptr->arrowPosition;
}

void TLabel::SetPreferredTooltipArrowPosition(Quarvel::Halvestra::UI::EArrowPosition position)
{
    tl_ptr->arrowPosition = position;
}

void TLabel::SetTooltipOffset(QPoint offset) { tl_ptr->offset = offset; }
QPainterPath TLabel::ShapePath() const { return tl_ptr->shapePath; }
void TLabel::SetShapePath(QPainterPath const& path) { tl_ptr->shapePath = path; }
PopUpWidget* TLabel::PopupWidget() const { return tl_ptr->holder; }

void TLabel::SetForceTooltipWithinAppFrame(bool force)
{
    if (tl_ptr->holder)
        tl_ptr->holder->SetForceWithinAppFrame(force);
}

void TLabel::ForceHideTooltip()
{
    if (tl_ptr->holder && tl_ptr->holder->isVisible())
        tl_ptr->holder->Hide();
}

bool TLabel::CheckMouseHover() const
{
    return CursorOver(*this, tl_ptr->control);
}

void TLabel::SetPixmap(QPixmap const& pixmap)
{
    setPixmap(pixmap);
    tl_ptr->normalPixmap = pixmap;
}

void TLabel::SetHoveredPixmap(QPixmap const& pixmap) { tl_ptr->hoveredPixmap = pixmap; }
void TLabel::SetOnHoverChangeIcon(bool on) { tl_ptr->changeIconOnHover = on; }
void TLabel::SetClickTooltipToDismiss(bool on) { tl_ptr->clickTooltipToDismiss = on; }
void TLabel::SetOnHoverInstantlyShowTooltip(bool on) { tl_ptr->showInstantlyOnHover = on; }

void TLabel::SetOverrideTooltipCollapseTimer(bool on)
{
    if (tl_ptr->holder)
        tl_ptr->holder->SetUseCollapseTimer(!on);
}

void TLabel::SetDismissTooltipOnMouseLeave(bool on)
{
    if (tl_ptr->holder)
        tl_ptr->holder->SetLeaveToDismiss(on);
}

bool TLabel::IsChild(QObject* root, QObject* object)
{
    for (QObject* o = object; o; o = o->parent())
        if (o == root)
            return true;
    return false;
}

bool TLabel::IsChildOfTooltipControl(QObject* object) const
{
    return tl_ptr->control && IsChild(tl_ptr->control, object);
}

bool TLabel::ChildEditBoxHasFocus(QObject* object)
{
    if (!object)
        return false;
    for (QObject* child : object->children())
        if (ChildEditBoxHasFocus(child))
            return true;
    if (auto* line = qobject_cast<QLineEdit*>(object))
        return line->hasFocus();
    if (auto* text = qobject_cast<QTextEdit*>(object))
        return text->hasFocus();
    return false;
}

bool TLabel::EditBoxHasFocus() const
{
    return tl_ptr->control && ChildEditBoxHasFocus(tl_ptr->control);
}

bool TLabel::MayCollapseOnLeave() const
{
    return !CheckMouseHover() && !EditBoxHasFocus() && (!tl_ptr->holder || tl_ptr->holder->LeaveToDismiss());
}

void TLabel::ShowPicture(bool hovered)
{
    if (!tl_ptr->changeIconOnHover || tl_ptr->hoveredPixmap.isNull())
        return;
    setPixmap(hovered ? tl_ptr->hoveredPixmap : tl_ptr->normalPixmap);
}

void TLabel::ShowTooltip(QObject*, QPoint, QPainterPath const&)
{
    if (!tl_ptr->tooltipEnabled || !isVisible() || !tl_ptr->control || !tl_ptr->holder) {
        HideTooltip();
        return;
    }
    if (IsEmptyShape(tl_ptr->shapePath))
        tl_ptr->shapePath.addRect(QRectF(0, 0, width(), height()));
    const QPainterPath shape = tl_ptr->shapePath.translated(mapToGlobal(QPoint(0, 0)));
    tl_ptr->holder->Show(this, Anchor(shape), shape, shape, tl_ptr->control, tl_ptr->arrowPosition, tl_ptr->offset);
}

void TLabel::HideTooltip()
{
    if (tl_ptr->holder)
        tl_ptr->holder->Hide();
}

void TLabel::OnTooltipClicked()
{
    if (tl_ptr->clickTooltipToDismiss)
        HideTooltip();
}

void TLabel::OnTooltipTimerTimeOut()
{
    ShowTooltip(this, QCursor::pos(), HitPath(QPainterPath(), *this));
}

void TLabel::OnTooltipCollapseTimerTimeOut()
{
    HideTooltip();
}

void TLabel::OnTooltipCheckTimerTimeOut()
{
    if (!tl_ptr->holder || !tl_ptr->holder->isVisible())
        tl_ptr->checkTimer->stop();
    if (MayCollapseOnLeave() && !tl_ptr->collapseTimer->isActive())
        tl_ptr->collapseTimer->start();
}

bool TLabel::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        OnTooltipClicked();
        break;
    case QEvent::Enter:
        if (tl_ptr->control && IsChild(tl_ptr->control, watched))
            tl_ptr->collapseTimer->stop();
        break;
    case QEvent::Leave:
        if (MayCollapseOnLeave())
            tl_ptr->collapseTimer->start();
        break;
    case QEvent::ToolTip:
        if (tl_ptr->tooltipEnabled && tl_ptr->mouseInsideShape)
            ShowTooltip(this, QCursor::pos(), HitPath(QPainterPath(), *this));
        return true;
    default: break;
    }
    return QLabel::eventFilter(watched, event);
}

void TLabel::mousePressEvent(QMouseEvent*)
{
    tl_ptr->pressed = true;
}

void TLabel::mouseReleaseEvent(QMouseEvent*)
{
    if (!tl_ptr->pressed)
        return;
    tl_ptr->pressed = false;
    ShowTooltip(this, QCursor::pos(), HitPath(tl_ptr->shapePath, *this));
    emit Clicked();
}

void TLabel::mouseMoveEvent(QMouseEvent* event)
{
    tl_ptr->mouseInsideShape = HitPath(tl_ptr->shapePath, *this).contains(event->localPos());
    if (tl_ptr->mouseInsideShape) {
        tl_ptr->showTimer->start();
        tl_ptr->collapseTimer->stop();
        ShowPicture(true);
    } else {
        tl_ptr->showTimer->stop();
        ShowPicture(false);
    }
    tl_ptr->pressed = event->button() == Qt::LeftButton;
}

void TLabel::enterEvent(QEvent* event)
{
    if (tl_ptr->showInstantlyOnHover) {
        ShowTooltip(this, QCursor::pos(), HitPath(tl_ptr->shapePath, *this));
        return;
    }
    QWidget::enterEvent(event);
}

void TLabel::leaveEvent(QEvent* event)
{
    tl_ptr->mouseInsideShape = false;
    QWidget::leaveEvent(event);
    ShowPicture(false);
    if (tl_ptr->tooltipEnabled)
        tl_ptr->showTimer->stop();
    if (MayCollapseOnLeave())
        tl_ptr->collapseTimer->start();
}

void TLabel::hideEvent(QHideEvent* event)
{
    QLabel::hideEvent(event);
    HideTooltip();
}

VIEWKIT_NAMESPACE_END
