#include "messageprogressbar_p.h"

#include "common/Math.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimeLine>
#include <QTimer>
#include <QtMath>

#include <stdexcept>

VIEWKIT_NAMESPACE_BEGIN

using namespace Quarvel::Halvestra::UI;

namespace {

const QColor FlatFillColor(138, 196, 255, 255);

int RoundHalfUp(double v)
{
    return qFloor(v + 0.5);
}

} // namespace

MessageProgressBarPrivate::MessageProgressBarPrivate()
{
    progressGradient.setColorAt(0, gradientStartColor);
    progressGradient.setColorAt(1, gradientEndColor);
}

void MessageProgressBarPrivate::CalculateProgressParams()
{
    const QSize size = currentSize;
    // A size not yet calculated scales by 1.
    const double sx = calculatedSize.width() > 0 ? double(size.width()) / calculatedSize.width() : 1.0;
    const double sy = calculatedSize.height() > 0 ? double(size.height()) / calculatedSize.height() : 1.0;
    const int mx = qMax(0, int(progressMargin * sx));
    const int my = qMax(0, int(progressMargin * sy));
    const int fx = int(frameRect.left() * sx);
    const int fy = int(frameRect.top() * sy);
    progressRect = QRect(fx + mx, fy + my, size.width() - 2 * mx, size.height() - 2 * my);
    skew = 0;
    slant1 = slant2 = QPoint();
    if (progressAngle == 0)
        return;
    skew = int(std::tan(Quarvel::Dorimund::Common::Math::toRadians(double(progressAngle))) * progressRect.height());
    const int x1 = progressRect.left(), y1 = progressRect.top();
    const int x2 = progressRect.right(), y2 = progressRect.bottom();
    if (progressAngle < 0) {
        slant1 = QPoint(x1 + skew, y2);
        slant2 = QPoint(x2 - skew, y1);
    } else {
        slant1 = QPoint(x1 - skew, y1);
        slant2 = QPoint(x2 + skew, y2);
    }
}

void MessageProgressBarPrivate::PaintBackgroundImage(QRect const& rect, QPainter& painter)
{
    MessageBarPrivate::PaintBackgroundImage(rect, painter);
    const int p = currentProgress;
    if (p == 0)
        return;
    const QRect& r = progressRect;
    if (progressAngle == 0) {
        painter.fillRect(QRect(r.left(), r.top(), (r.width() * p) / 100, r.height()), FlatFillColor);
        return;
    }
    const int x1 = r.left(), y1 = r.top(), x2 = r.right(), y2 = r.bottom();
    const QPoint& p1 = slant1;
    const QPoint& p2 = slant2;
    QPolygon polygon;
    if (progressAngle < 0) {
        polygon << QPoint(x1, y1) << p1
                << QPoint(p1.x() + RoundHalfUp((x2 - p1.x()) * p / 100.0), p1.y() + RoundHalfUp((y2 - p1.y()) * p / 100.0))
                << QPoint(x1 + RoundHalfUp((p2.x() - x1) * p / 100.0), y1 + RoundHalfUp((p2.y() - y1) * p / 100.0))
                << QPoint(x1, y1);
    } else {
        polygon << p1 << QPoint(x1, y2)
                << QPoint(x1 + RoundHalfUp((p2.x() - x1) * p / 100.0), y2 + RoundHalfUp((p2.y() - y2) * p / 100.0))
                << QPoint(p1.x() + RoundHalfUp((x2 - p1.x()) * p / 100.0), p1.y() + RoundHalfUp((y1 - p1.y()) * p / 100.0))
                << p1;
    }
    QPainterPath area;
    area.addRect(QRectF(x1, y1, x2 - x1 + 1, y2 - y1 + 1));
    QPainterPath shape;
    shape.addPolygon(polygon);
    shape = area.subtracted(area.subtracted(shape));
    const QRectF box = shape.boundingRect();
    progressGradient.setStart(box.topLeft());
    progressGradient.setFinalStop(box.topRight());
    painter.fillPath(shape, QBrush(progressGradient));
}

MessageProgressBar::MessageProgressBar(QWidget* parent) : MessageProgressBar(*new MessageProgressBarPrivate, parent)
{
}

MessageProgressBar::MessageProgressBar(MessageProgressBarPrivate& d, QWidget* parent)
    : MessageBar(d, parent), mp_ptr(&d)
{
    Initialize(parent);
}

MessageProgressBar::~MessageProgressBar() = default;

void MessageProgressBar::Initialize(QWidget*)
{
    MessageProgressBarPrivate& d = *mp_ptr;
    d.progressAnimation = new QPropertyAnimation(this, "CurrentProgress", this);
    d.progressAnimation->setLoopCount(1);
    d.progressAnimation->setDuration(d.progressAnimationDuration);
    d.progressAnimation->setEasingCurve(d.progressCurve);
    connect(d.progressAnimation, &QAbstractAnimation::finished, this, &MessageProgressBar::OnProgressAnimationFinished);
    d.collapseTimer = new QTimer(this);
    d.collapseTimer->setSingleShot(true);
    d.collapseTimer->setInterval(d.collapseInterval);
    connect(d.collapseTimer, &QTimer::timeout, this, &MessageProgressBar::OnCollapseTimerTimeOut);
    InitializeTimeline();
}

void MessageProgressBar::InitializeTimeline()
{
    MessageProgressBarPrivate& d = *mp_ptr;
    d.barSizeTimeLine = new QTimeLine(2000, this);
    d.barSizeTimeLine->setFrameRange(100, 0);
    d.barSizeTimeLine->setLoopCount(1);
    connect(d.barSizeTimeLine, &QTimeLine::frameChanged, this, &MessageProgressBar::OnBarSizeChanged);
    connect(d.barSizeTimeLine, &QTimeLine::finished, this, &MessageProgressBar::OnBarSizeAnimationFinished);
}

void MessageProgressBar::UpdateProgress(int percent)
{
    MessageProgressBarPrivate& d = *mp_ptr;
    if (percent == d.currentProgress)
        return;
    if (!isVisible())
        show();
    d.progressAnimation->stop();
    d.progressAnimation->setStartValue(percent != 0 ? d.currentProgress : 0);
    d.progressAnimation->setEndValue(percent);
    d.progressAnimation->start();
}

void MessageProgressBar::UpdateProgress(int percent, QMap<int, QString> const& messages)
{
    mp_ptr->pendingMessages = messages;
    UpdateProgress(percent);
}

void MessageProgressBar::UpdateProgress(int percent, QString text)
{
    mp_ptr->pendingMessages[0] = text;
    UpdateProgress(percent);
}

void MessageProgressBar::OnProgressUpdate(int percent)
{
    UpdateProgress(percent);
}

int MessageProgressBar::CurrentProgress() const
{
    return mp_ptr->currentProgress;
}

void MessageProgressBar::RenderCard(QSize size)
{
    mp_ptr->DrawBackgroundPixmap(QRect(QPoint(0, 0), size));
    if (mp_ptr->backgroundPixmap)
        mp_ptr->card->setPixmap(*mp_ptr->backgroundPixmap);
}

void MessageProgressBar::SetCurrentProgress(int progress)
{
    mp_ptr->currentProgress = progress;
    RenderCard(mp_ptr->currentSize);
}

void MessageProgressBar::ResetProgress()
{
    SetCurrentProgress(0);
}

int MessageProgressBar::ProgressMargin() const
{
    return mp_ptr->progressMargin;
}

void MessageProgressBar::SetProgressMargin(int margin)
{
    mp_ptr->progressMargin = margin;
    mp_ptr->CalculateProgressParams();
}

int MessageProgressBar::ProgressAngle() const
{
    return mp_ptr->progressAngle;
}

void MessageProgressBar::SetProgressAngle(int angle)
{
    mp_ptr->progressAngle = qBound(-45, angle, 45);
    mp_ptr->CalculateProgressParams();
}

bool MessageProgressBar::Collapsible() const
{
    return mp_ptr->collapsible;
}

void MessageProgressBar::SetCollapsible(bool collapsible)
{
    mp_ptr->collapsible = collapsible;
}

void MessageProgressBar::SetCollapseInterval(int ms)
{
    mp_ptr->collapseInterval = ms;
    mp_ptr->collapseTimer->setInterval(ms);
}

void MessageProgressBar::SetLabelsVisible(bool visible)
{
    for (QLabel* label : mp_ptr->labels)
        label->setVisible(visible);
}

void MessageProgressBar::ShowMe(ENotificationFadeOption option, bool, int fadeIn, int hold, int fadeOut)
{
    MessageBar::ShowMe(option, fadeIn, hold, fadeOut);
    SetLabelsVisible(!mp_ptr->collapsed);
    if (!mp_ptr->collapsed)
        mp_ptr->collapseTimer->start(mp_ptr->firstCollapseDelay);
}

void MessageProgressBar::OnProgressAnimationFinished()
{
    MessageProgressBarPrivate& d = *mp_ptr;
    if (d.currentProgress == 100 && d.fadeOutOnCompletion) {
        FadeMeOut(COMPLETION_FADE_OUT_DURATION);
        emit ProgressAnimationFinished();
    }
    // A message for a label far past the others is dropped: nothing may leave a slot by throwing.
    if (d.enableHover && IsHovered()) {
        for (const auto& entry : d.texts) {
            if (!entry.contains(MessageBarEventHovered))
                continue;
            for (auto it = d.pendingMessages.cbegin(); it != d.pendingMessages.cend(); ++it) {
                try {
                    d.SetText(it.key(), it.value(), MessageBarEventNormal);
                } catch (const std::runtime_error&) {
                }
            }
            return;
        }
    }
    if (d.pendingMessages.isEmpty())
        return;
    const QMap<int, QString> messages = d.pendingMessages;
    d.pendingMessages.clear();
    for (auto it = messages.cbegin(); it != messages.cend(); ++it) {
        try {
            SetSimpleText(it.key(), it.value(), MessageBarEventNormal, false);
        } catch (const std::runtime_error&) {
        }
    }
}

void MessageProgressBar::OnProgressCompleted()
{
    mp_ptr->collapseTimer->setInterval(mp_ptr->collapseInterval);
    mp_ptr->collapseTimer->stop();
}

void MessageProgressBar::OnCollapseTimerTimeOut()
{
    MessageProgressBarPrivate& d = *mp_ptr;
    if (!d.collapsible || IsHovered())
        return;
    d.barSizeAnimationRunning = true;
    SetLabelsVisible(false);
    d.barSizeTimeLine->stop();
    d.barSizeTimeLine->setFrameRange(100, 0);
    d.barSizeTimeLine->setDuration(qMax(1, d.collapseAnimationDuration));
    d.barSizeTimeLine->start();
}

void MessageProgressBar::OnBarSizeChanged(int frame)
{
    MessageProgressBarPrivate& d = *mp_ptr;
    const QSize c = d.collapsedSize;
    const QSize full = d.calculatedSize;
    const QSize size(c.width() + ((full.width() - c.width()) * frame) / 100,
                     c.height() + ((full.height() - c.height()) * frame) / 100);
    d.currentSize = size;
    ResizeBar(size);
    RenderCard(size);
    update();
}

void MessageProgressBar::OnBarSizeAnimationFinished()
{
    MessageProgressBarPrivate& d = *mp_ptr;
    d.barSizeAnimationRunning = false;
    d.collapsed = size() == d.collapsedSize;
    if (!d.collapsed)
        SetLabelsVisible(true);
}

void MessageProgressBar::ResizeMe()
{
    MessageProgressBarPrivate& d = *mp_ptr;
    if (d.barSizeAnimationRunning)
        return;
    const QSize size = d.collapsed ? d.collapsedSize : d.calculatedSize;
    d.currentSize = size;
    ResizeBar(size);
    update();
}

void MessageProgressBar::UpdateBackgroundWidget(QSize size)
{
    mp_ptr->CalculateProgressParams();
    MessageBar::UpdateBackgroundWidget(size);
}

QRect MessageProgressBar::ProgressRect() const { return mp_ptr->progressRect; }
QPoint MessageProgressBar::SlantPoint1() const { return mp_ptr->slant1; }
QPoint MessageProgressBar::SlantPoint2() const { return mp_ptr->slant2; }
bool MessageProgressBar::IsCollapsed() const { return mp_ptr->collapsed; }
QMap<int, QString> MessageProgressBar::PendingMessages() const { return mp_ptr->pendingMessages; }

void MessageProgressBar::SetProgressAnimationDuration(int ms)
{
    mp_ptr->progressAnimationDuration = ms;
    mp_ptr->progressAnimation->setDuration(ms);
}

void MessageProgressBar::SetCollapseAnimationDuration(int ms) { mp_ptr->collapseAnimationDuration = ms; }
void MessageProgressBar::SetFirstCollapseDelay(int ms) { mp_ptr->firstCollapseDelay = ms; }

void MessageProgressBar::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void MessageProgressBar::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void MessageProgressBar::enterEvent(QEvent* event)
{
    MessageProgressBarPrivate& d = *mp_ptr;
    MessageBar::enterEvent(event);
    if (!d.collapsed) {
        d.collapseTimer->setInterval(d.collapseInterval);
        d.collapseTimer->stop();
    } else if (!d.barSizeAnimationRunning) {
        d.barSizeAnimationRunning = true;
        d.barSizeTimeLine->stop();
        d.barSizeTimeLine->setFrameRange(0, 100);
        d.barSizeTimeLine->setDuration(EXPAND_ANIMATION_DURATION);
        d.barSizeTimeLine->start();
    }
}

void MessageProgressBar::leaveEvent(QEvent* event)
{
    MessageBar::leaveEvent(event);
    if (!mp_ptr->collapsed)
        mp_ptr->collapseTimer->start(mp_ptr->collapseInterval);
}

VIEWKIT_NAMESPACE_END
