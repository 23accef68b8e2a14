#include "twidget_p.h"

#include "popupwidget.h"
#include "tooltipshared_p.h"

#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QTimer>

VIEWKIT_NAMESPACE_BEGIN

using namespace TooltipShared;

const QString TWidget::OBJECT_NAME = QStringLiteral("widgetwithtooltip");

TWidget::TWidget(QWidget* parent) : QWidget(parent), tw_ptr(new TWidgetPrivate)
{
    Init();
}

TWidget::TWidget(TWidgetPrivate& d, QWidget* parent) : QWidget(parent), tw_ptr(&d)
{
    Init();
}

TWidget::~TWidget()
{
    delete tw_ptr;
}

void TWidget::Init()
{
    setObjectName(OBJECT_NAME);
    tw_ptr->holder = new PopUpWidget(this);
    setAttribute(Qt::WA_MouseTracking);
    installEventFilter(this);
    tw_ptr->showTimer = MakeTimer(this, tw_ptr->showInterval, true);
    tw_ptr->collapseTimer = MakeTimer(this, tw_ptr->collapseInterval, true);
    tw_ptr->checkTimer = MakeTimer(this, tw_ptr->checkInterval, false);
    connect(tw_ptr->showTimer, &QTimer::timeout, this, &TWidget::OnTooltipTimerTimeOut);
    connect(tw_ptr->collapseTimer, &QTimer::timeout, this, &TWidget::OnTooltipCollapseTimerTimeOut);
    connect(tw_ptr->checkTimer, &QTimer::timeout, this, &TWidget::OnTooltipCheckTimerTimeOut);
}

bool TWidget::IsTooltipEnabled() const { return tw_ptr->tooltipEnabled; }

void TWidget::EnableTooltip(bool on)
{
    tw_ptr->tooltipEnabled = on;
    if (on && !tw_ptr->holder)
        tw_ptr->holder = new PopUpWidget(this);
}

QWidget* TWidget::TooltipControl() const { return tw_ptr->control; }

void TWidget::SetTooltipControl(QWidget* control)
{
    QWidget* old = tw_ptr->control;
    if (old && old != control) {
        old->move(-1000000, -1000000);
        old->removeEventFilter(this);
    }
    tw_ptr->control = control;
    if (control) {
        control->move(0, 0);
        control->installEventFilter(this);
    }
}

Quarvel::Halvestra::UI::EArrowPosition TWidget::PreferredTooltipArrowPosition() const
{
    return tw_ptr->arrowPosition;
}

void TWidget::SetPreferredTooltipArrowPosition(Quarvel::Halvestra::UI::EArrowPosition position)
{
    tw_ptr->arrowPosition = position;
}

void TWidget::SetTooltipOffset(QPoint offset) { tw_ptr->offset = offset; }
QPainterPath TWidget::ShapePath() const { return tw_ptr->shapePath; }
void TWidget::SetShapePath(QPainterPath const& path) { tw_ptr->shapePath = path; }
PopUpWidget* TWidget::TooltipHolder() const { return tw_ptr->holder; }

void TWidget::SetForceTooltipWithinAppFrame(bool force)
{
    if (tw_ptr->holder)
        tw_ptr->holder->SetForceWithinAppFrame(force);
}

bool TWidget::CheckMouseHover() const
{
    return CursorOver(*this, tw_ptr->control);
}

void TWidget::ForceHideTooltip()
{
    if (tw_ptr->holder && tw_ptr->holder->isVisible())
        tw_ptr->holder->Hide();
}

void TWidget::ShowTooltip(QObject*, QPoint, QPainterPath const&)
{
    if (!tw_ptr->tooltipEnabled || !isVisible() || !tw_ptr->control || !tw_ptr->holder) {
        HideTooltip();
        return;
    }
    if (IsEmptyShape(tw_ptr->shapePath))
        tw_ptr->shapePath.addRect(QRectF(0, 0, width(), height()));
    const QPainterPath shape = tw_ptr->shapePath.translated(mapToGlobal(QPoint(0, 0)));
    tw_ptr->holder->Show(this, Anchor(shape), shape, shape, tw_ptr->control, tw_ptr->arrowPosition, tw_ptr->offset);
    tw_ptr->checkTimer->start();
}

void TWidget::HideTooltip()
{
    tw_ptr->checkTimer->stop();
    if (tw_ptr->holder)
        tw_ptr->holder->Hide();
}

void TWidget::OnTooltipClicked()
{
    HideTooltip();
}

void TWidget::OnTooltipTimerTimeOut()
{
    ShowTooltip(this, QCursor::pos(), HitPath(QPainterPath(), *this));
}

void TWidget::OnTooltipCollapseTimerTimeOut()
{
    if (tw_ptr->holder && tw_ptr->holder->isVisible())
        HideTooltip();
}

void TWidget::OnTooltipCheckTimerTimeOut()
{
    if (!tw_ptr->holder || !tw_ptr->holder->isVisible())
        tw_ptr->checkTimer->stop();
    // A running collapse is left to run: restarting it at every check would postpone it forever.
    if (!CheckMouseHover() && !tw_ptr->collapseTimer->isActive())
        tw_ptr->collapseTimer->start();
}

bool TWidget::eventFilter(QObject* watched, QEvent* event)
{
    QWidget* control = tw_ptr->control;
    const bool onControl = control && watched == control;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (onControl)
            OnTooltipClicked();
        break;
    case QEvent::Enter:
        if (onControl)
            tw_ptr->collapseTimer->stop();
        break;
    case QEvent::Leave:
        if ((watched == this || onControl) && !CheckMouseHover())
            tw_ptr->collapseTimer->start();
        break;
    case QEvent::ToolTip:
        if (watched == this || onControl) {
            if (tw_ptr->tooltipEnabled && tw_ptr->mouseInsideShape)
                ShowTooltip(this, QCursor::pos(), HitPath(QPainterPath(), *this));
            return true;
        }
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void TWidget::mouseMoveEvent(QMouseEvent* event)
{
    tw_ptr->mouseInsideShape = HitPath(tw_ptr->shapePath, *this).contains(event->localPos());
    if (tw_ptr->mouseInsideShape) {
        tw_ptr->showTimer->start();
        tw_ptr->collapseTimer->stop();
    } else {
        tw_ptr->showTimer->stop();
        tw_ptr->collapseTimer->start();
    }
    QWidget::mouseMoveEvent(event);
}

void TWidget::enterEvent(QEvent* event)
{
    QWidget::enterEvent(event);
}

void TWidget::leaveEvent(QEvent* event)
{
    tw_ptr->mouseInsideShape = false;
    QWidget::leaveEvent(event);
    if (tw_ptr->tooltipEnabled)
        tw_ptr->showTimer->stop();
}

void TWidget::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    HideTooltip();
}

VIEWKIT_NAMESPACE_END
