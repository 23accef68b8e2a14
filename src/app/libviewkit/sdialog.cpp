#include "sdialog_p.h"

#include "dialogkeys_p.h"

#include "popupwidget.h"

#include "app/libuiframe/overlayshape.h"

#include <QCursor>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QtMath>

VIEWKIT_NAMESPACE_BEGIN

const QString SDialog::OBJECT_NAME = QStringLiteral("shadowdialog");

SDialogPrivate::~SDialogPrivate()
{
    delete shadowEffect;
}

SDialog::SDialog(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint), sd_ptr(new SDialogPrivate)
{
    Initialize();
}

SDialog::SDialog(SDialogPrivate& d, QWidget* parent) : QDialog(parent), sd_ptr(&d)
{
    Initialize();
}

SDialog::~SDialog()
{
    // Deleting the effect detaches it from the dialog first.
    delete sd_ptr;
}

void SDialog::Initialize()
{
    setObjectName(OBJECT_NAME);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_MouseTracking);
    // A window of its own: it takes input, and is drawn, only where it paints.
    sd_ptr->overlayShape = new Quarvel::Halvestra::UI::OverlayShape(*this);
}

void SDialog::SetShadow(bool enabled, double blurRadius, QPointF offset, double alpha, QColor)
{
    sd_ptr->shadowEnabled = enabled;
    if (!sd_ptr->shadowEffect) {
        if (!enabled)
            return;
        sd_ptr->shadowEffect = new QGraphicsDropShadowEffect;
        setGraphicsEffect(sd_ptr->shadowEffect);
    }
    QGraphicsDropShadowEffect* effect = sd_ptr->shadowEffect;
    // A shadow blends with what lies behind the window: drawn without alpha it would be a dark
    // frame around the dialog, so it is left off where the display does not blend.
    const bool blends = !sd_ptr->overlayShape ||
                        sd_ptr->overlayShape->Drawing() == Quarvel::Halvestra::UI::OverlayDrawing::PerPixelAlpha;
    effect->setEnabled(enabled && blends);
    effect->setBlurRadius(blurRadius);
    effect->setOffset(offset);
    QColor color = effect->color();
    color.setAlphaF(qBound(0.0, alpha, 1.0));
    effect->setColor(color);
    sd_ptr->shadowColor = color;
}

QColor SDialog::ShadowColor() const
{
    return sd_ptr->shadowColor;
}

void SDialog::SetDismissByDefaultEvents(bool dismiss)
{
    sd_ptr->dismissByDefaultEvents = dismiss;
}

bool SDialog::DismissByDefaultEvents() const
{
    return sd_ptr->dismissByDefaultEvents;
}

void SDialog::EnableTooltip(bool enable)
{
    sd_ptr->tooltipEnabled = enable;
    if (enable && !sd_ptr->tooltipPopup)
        sd_ptr->tooltipPopup = new PopUpWidget(this);
}

bool SDialog::IsTooltipEnabled() const
{
    return sd_ptr->tooltipEnabled;
}

void SDialog::SetTooltipControl(QWidget* control)
{
    if (sd_ptr->tooltipControl == control)
        return;
    delete sd_ptr->tooltipControl.data();
    sd_ptr->tooltipControl = control;
}

QWidget* SDialog::TooltipControl() const
{
    return sd_ptr->tooltipControl;
}

void SDialog::SetPreferredTooltipArrowPosition(Quarvel::Halvestra::UI::EArrowPosition position)
{
    sd_ptr->preferredArrowPosition = position;
}

Quarvel::Halvestra::UI::EArrowPosition SDialog::PreferredTooltipArrowPosition() const
{
    return sd_ptr->preferredArrowPosition;
}

PopUpWidget* SDialog::TooltipPopup() const
{
    return sd_ptr->tooltipPopup;
}

void SDialog::ShowTooltip(QObject*, QPoint, const QPainterPath&)
{
    if (!sd_ptr->tooltipEnabled || !isVisible() || !sd_ptr->tooltipControl) {
        HideTooltip();
        return;
    }
    if (!sd_ptr->tooltipPopup)
        return;
    const QPainterPath path = sd_ptr->shapePath.translated(mapToGlobal(QPoint(0, 0)));
    const QPointF c = path.boundingRect().center();
    const QPoint anchor(qFloor(c.x() + 0.5), qFloor(c.y() + 0.5));
    sd_ptr->tooltipPopup->Show(this, anchor, path, path, sd_ptr->tooltipControl, sd_ptr->preferredArrowPosition,
                               QPoint(0, 0));
}

void SDialog::HideTooltip()
{
    if (sd_ptr->tooltipPopup)
        sd_ptr->tooltipPopup->Hide();
}

QString SDialog::GetWindowTitle() const
{
    return sd_ptr->windowTitle;
}

void SDialog::SetWindowTitle(QString title)
{
    sd_ptr->windowTitle = title;
}

bool SDialog::Hovered() const
{
    return QRect(0, 0, width(), height()).contains(mapFromGlobal(QCursor::pos()));
}

void SDialog::GetShapePath()
{
    sd_ptr->shapePath = QPainterPath();
    sd_ptr->shapePath.addRect(QRectF(0, 0, width(), height()));
}

QPainterPath SDialog::ShapePath() const
{
    return sd_ptr->shapePath;
}

bool SDialog::event(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QDialog::event(event);
    if (!sd_ptr->tooltipEnabled)
        return true;
    if (Hovered()) {
        ShowTooltip(this, QPoint(), QPainterPath());
        setFocus(Qt::OtherFocusReason);
        return true;
    }
    HideTooltip();
    event->ignore();
    return true;
}

bool SDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (DialogKeys::LetThroughEscapeOrReturn(event))
        return false;
    return QDialog::eventFilter(watched, event);
}

void SDialog::keyPressEvent(QKeyEvent* event)
{
    if (DialogKeys::IsDismissKey(event->key()) && !sd_ptr->dismissByDefaultEvents) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void SDialog::leaveEvent(QEvent*)
{
    if (sd_ptr->tooltipEnabled && sd_ptr->tooltipControl)
        HideTooltip();
}

void SDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    GetShapePath();
}

VIEWKIT_NAMESPACE_END
