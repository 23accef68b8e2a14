#include "progressindicator_p.h"

#include "util.h"

#include "common/Math.h"

#include "app/libuiresources/Styles.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>

#include <cmath>

VIEWKIT_NAMESPACE_BEGIN

using Quarvel::Dorimund::Common::Math;
using Quarvel::Halvestra::Tarnquist::Application::Resource::Styles;

namespace {

QColor Interpolate(const QColor& first, const QColor& second, double f)
{
    return QColor(int(second.red() * f + first.red() * (1 - f)), int(second.green() * f + first.green() * (1 - f)),
                  int(second.blue() * f + first.blue() * (1 - f)), 255);
}

} // namespace

ProgressIndicatorPrivate::ProgressIndicatorPrivate() : CircularItemPrivate(true, QString())
{
}

ProgressIndicatorPrivate::~ProgressIndicatorPrivate()
{
    delete progressAnimation;
    delete loopAnimation;
}

void ProgressIndicatorPrivate::ResetParams()
{
    CircularItemPrivate::ResetParams();
    isRing = true;
    text.clear();
    sizeRatio = 0.9;
    startAngle = 0;
    spanAngle = 90;
    innerRadiusRatio = 0.55;
    outerRadiusRatio = 0.95;
    innerGapRatio = 0.02;
    backColor = QColor(210, 210, 210, 255);
    showBorder = false;
    textColor = QColor(160, 160, 160, 255);
    const auto* fonts = Styles::Instance()->Font();
    font = QFont(fonts->MainFontFamily());
    font.setPixelSize(fonts->FontPixelSize10Value(true, QString()));
    font.setWeight(75);
    ResetCurrentValues();

    currentProgress = 0;
    loopingProgress = 0;
    backColor1 = QColor(200, 200, 200, 255);
    backColor2 = QColor(255, 255, 255, 255);
    innerBackColor = QColor(240, 240, 240, 255);
    buttonBorderColor = QColor(117, 117, 117, 255);
    buttonColor = QColor(135, 135, 135, 255);
    ringBackColors = {QColor(200, 200, 200), QColor(210, 210, 210), QColor(160, 160, 160), QColor(190, 190, 190)};
    const QVector<QColor> ends = {QColor(28, 119, 168), QColor(89, 181, 230), QColor(9, 92, 159), QColor(28, 119, 168)};
    ringColors = {ends, {QColor(11, 63, 149), QColor(22, 112, 205), QColor(11, 63, 149), QColor(6, 28, 143)}, ends};
    ringColorStops = {0.0, 0.6, 1.0};
    ringColorVerticalStops = {0.0, 0.4, 0.9, 1.0};
    tickColor = QColor(220, 220, 220, 255);
    textShadowColor = QColor(108, 108, 108, 255);
    loopStopped = false;
    runningSegmentColor = QColor(160, 160, 160, 60);
    runningSegmentSpan = 10;
    showButtonWhenComplete = true;
    buttonPressed = false;
    showText = true;
    completionTimer = QSharedPointer<QTimer>::create();
    completionTimer->setInterval(completionDelay);
    completionTimer->setSingleShot(true);
    if (auto* indicator = qobject_cast<ProgressIndicator*>(owner))
        QObject::connect(completionTimer.data(), SIGNAL(timeout()), indicator, SLOT(OnTimerTimeOut()));
}

bool ProgressIndicatorPrivate::RingTablesAgree() const
{
    if (ringColors.isEmpty() || ringColorStops.size() < 2 || ringColorVerticalStops.isEmpty())
        return false;
    for (const QVector<QColor>& entry : ringColors)
        if (entry.size() != ringColorVerticalStops.size())
            return false;
    return ringColors.first().size() == ringBackColors.size() && ringColors.size() == ringColorStops.size();
}

void ProgressIndicatorPrivate::DrawCircularItem(QPainter* painter)
{
    if (!RingTablesAgree())
        return;
    const int end = qMax((currentProgress * -360) / 100, -360);
    QLinearGradient gradient;
    QVector<QPointF> corners;
    int l = 0;
    for (int i = 0; i < 720; ++i) {
        const double c = -0.5 * (i + 1);
        const double t = -c / 360.0;
        const double s = startAngle + 0.5 - 0.5 * i;
        const QPainterPath slice = SectorPath(s, -1, &corners);
        gradient.setStart(corners[0]);
        gradient.setFinalStop(corners[3]);
        for (int k = 0; k < ringColorVerticalStops.size(); ++k) {
            for (int m = 0; m + 1 < ringColorStops.size(); ++m) {
                if (ringColorStops[m] < t && t < ringColorStops[m + 1]) {
                    l = m;
                    break;
                }
            }
            const double low = ringColorStops[l], high = ringColorStops[l + 1];
            if (Math::equals(low, high, 1e-5))
                continue;
            QColor color;
            if (c >= end)
                color = Interpolate(ringColors[l][k], ringColors[l + 1][k], (t - low) / (high - low));
            else
                color = ringBackColors[k];
            gradient.setColorAt(ringColorVerticalStops[k], color);
        }
        painter->fillPath(slice, QBrush(gradient));
        const double ticks = (c + 0.5) / 22.5;
        if (end > c && Math::equals(ticks, std::trunc(ticks), 1e-5)) {
            painter->save();
            painter->setPen(QPen(tickColor, 2));
            painter->drawLine(corners[1], corners[2]);
            painter->restore();
        }
    }
    if (currentProgress > 2 * runningSegmentSpan) {
        const int e = loopingProgress, d = runningSegmentSpan;
        const int offset = e > d ? (e - d) * 360 / 100 : 0;
        const int span = qMin(e, d) * -360 / 100;
        painter->fillPath(SectorPath(startAngle - offset, span), QBrush(runningSegmentColor));
    }
}

void ProgressIndicatorPrivate::DrawString(QPainter* painter)
{
    const QString label = QStringLiteral("%1%").arg(currentProgress);
    const QRectF measure = Util::CalcFont(maxTextRect, label, font);
    QRectF box(0, 0, measure.width(), measure.height());
    box.moveCenter(maxTextRect.center());
    painter->setFont(font);
    painter->setPen(QPen(textShadowColor, 2));
    painter->drawText(box, label);
    box.translate(0, 1);
    painter->setPen(currentTextColor);
    painter->drawText(box, label);
}

void ProgressIndicatorPrivate::DrawButton(QPainter* painter)
{
    const double rb = 0.6 * innerRect.width() / 2;
    QPointF c = innerRect.center();
    if (buttonPressed)
        c += QPointF(0.05 * rb, 0.05 * rb);
    const QPolygonF triangle({QPointF(c.x() + rb, c.y()), QPointF(c.x() - rb / 2, c.y() + 0.866 * rb),
                              QPointF(c.x() - rb / 2, c.y() - 0.866 * rb)});
    painter->setPen(buttonBorderColor);
    painter->setBrush(QBrush(buttonColor));
    painter->drawPolygon(triangle);
}

ProgressIndicator::ProgressIndicator(QWidget* parent) : ProgressIndicator(*new ProgressIndicatorPrivate, parent)
{
}

ProgressIndicator::ProgressIndicator(ProgressIndicatorPrivate& d, QWidget* parent)
    : CircularItem(d, parent), pi_ptr(&d)
{
    Init();
}

ProgressIndicator::~ProgressIndicator() = default;

void ProgressIndicator::Init()
{
    ProgressIndicatorPrivate& d = *pi_ptr;
    SetShadow(false, 5.0, QPointF(3, 3), 1.0, QColor(Qt::gray));
    d.ResetParams();
    d.progressAnimation = new QPropertyAnimation(this, "CurrentProgress");
    d.progressAnimation->setLoopCount(1);
    d.progressAnimation->setDuration(d.progressAnimationDuration);
    d.progressAnimation->setEasingCurve(QEasingCurve::InSine);
    d.loopAnimation = new QPropertyAnimation(this, "LoopingProgress");
    d.loopAnimation->setLoopCount(1);
    d.loopAnimation->setEasingCurve(QEasingCurve::Linear);
    connect(d.loopAnimation, &QAbstractAnimation::finished, this, &ProgressIndicator::OnLoopAnimFinished);
}

void ProgressIndicator::SetTimings(int progressAnimationMs, int msPerPercent, int completionDelayMs)
{
    ProgressIndicatorPrivate& d = *pi_ptr;
    d.progressAnimationDuration = progressAnimationMs;
    d.progressAnimation->setDuration(progressAnimationMs);
    d.msPerPercent = msPerPercent;
    d.completionDelay = completionDelayMs;
    d.completionTimer->setInterval(completionDelayMs);
}

void ProgressIndicator::OnProgress(int percent)
{
    ProgressIndicatorPrivate& d = *pi_ptr;
    if (percent == 0) {
        d.currentProgress = 0;
        d.loopingProgress = 0;
        return;
    }
    if (d.loopAnimation->state() == QAbstractAnimation::Running) {
        d.loopStopped = true;
        d.loopAnimation->stop();
    }
    if (percent > d.currentProgress) {
        d.progressAnimation->setStartValue(d.currentProgress);
        d.progressAnimation->setEndValue(percent);
        if (percent == 100)
            connect(d.progressAnimation, &QAbstractAnimation::finished, this, &ProgressIndicator::OnCompleted,
                    Qt::UniqueConnection);
        d.progressAnimation->start();
        d.loopStopped = false;
        d.loopAnimation->setStartValue(d.loopingProgress);
        d.loopAnimation->setEndValue(percent);
        d.loopAnimation->setDuration(qMax(0, (percent - d.loopingProgress) * d.msPerPercent));
        d.loopAnimation->start();
    }
    update();
}

void ProgressIndicator::OnLoopAnimFinished()
{
    ProgressIndicatorPrivate& d = *pi_ptr;
    if (d.loopStopped || d.currentProgress == 0)
        return;
    d.loopAnimation->setStartValue(0);
    d.loopAnimation->setEndValue(d.currentProgress);
    d.loopAnimation->setDuration(qMax(0, d.currentProgress * d.msPerPercent));
    d.loopAnimation->start();
}

void ProgressIndicator::OnCompleted()
{
    pi_ptr->currentProgress = 100;
    pi_ptr->completionTimer->start();
    update();
}

void ProgressIndicator::OnTimerTimeOut()
{
    disconnect(pi_ptr->progressAnimation, &QAbstractAnimation::finished, this, &ProgressIndicator::OnCompleted);
    emit Completed();
}

bool ProgressIndicator::ButtonShown() const
{
    return pi_ptr->currentProgress == 100 && pi_ptr->showButtonWhenComplete;
}

void ProgressIndicator::paintEvent(QPaintEvent*)
{
    ProgressIndicatorPrivate& d = *pi_ptr;
    QPainter painter(this);
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const double ratio = d.currentOuterRadiusRatio;
    const double k = ratio < 1 ? (1 - ratio) / 2 * d.outerRect.width() : 0.0;
    QPainterPath clip;
    clip.addEllipse(d.outerRect.adjusted(k, k, -k, -k));
    painter.setClipPath(clip);
    const int cx = (0 + width() - 1) / 2;
    QLinearGradient background(QPointF(cx, 0), QPointF(cx, height() - 1));
    background.setColorAt(0, d.backColor1);
    background.setColorAt(1, d.backColor2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawEllipse(QRect(0, 0, width(), height()));
    painter.setBrush(d.innerBackColor);
    painter.drawEllipse(d.innerRect);
    d.DrawCircularItem(&painter);
    if (ButtonShown())
        d.DrawButton(&painter);
    else if (d.showText)
        d.DrawString(&painter);
    painter.restore();
}

void ProgressIndicator::resizeEvent(QResizeEvent* event)
{
    CircularItem::resizeEvent(event);
    pi_ptr->buttonPath = QPainterPath();
    pi_ptr->buttonPath.addEllipse(pi_ptr->innerRect);
}

void ProgressIndicator::mouseMoveEvent(QMouseEvent* event)
{
    if (!ButtonShown())
        return;
    setCursor(pi_ptr->buttonPath.contains(event->pos()) ? pi_ptr->handCursor : pi_ptr->normalCursor);
}

void ProgressIndicator::leaveEvent(QEvent*)
{
    if (ButtonShown())
        setCursor(pi_ptr->normalCursor);
}

void ProgressIndicator::mousePressEvent(QMouseEvent* event)
{
    if (!ButtonShown() || event->button() != Qt::LeftButton || !pi_ptr->buttonPath.contains(event->pos()))
        return;
    pi_ptr->buttonPressed = true;
    update();
}

void ProgressIndicator::mouseReleaseEvent(QMouseEvent* event)
{
    ProgressIndicatorPrivate& d = *pi_ptr;
    if (!ButtonShown() || event->button() != Qt::LeftButton || !d.buttonPressed || !d.buttonPath.contains(event->pos()))
        return;
    d.buttonPressed = false;
    update();
    emit ProgressCompleteForward();
}

bool ProgressIndicator::ButtonPressed() const { return pi_ptr->buttonPressed; }
QColor ProgressIndicator::BackColor1() const { return pi_ptr->backColor1; }
void ProgressIndicator::SetBackColor1(const QColor& color) { pi_ptr->backColor1 = color; }
QColor ProgressIndicator::BackColor2() const { return pi_ptr->backColor2; }
void ProgressIndicator::SetBackColor2(const QColor& color) { pi_ptr->backColor2 = color; }
QColor ProgressIndicator::InnerBackColor() const { return pi_ptr->innerBackColor; }
void ProgressIndicator::SetInnerBackColor(const QColor& color) { pi_ptr->innerBackColor = color; }
QColor ProgressIndicator::ButtonColor() const { return pi_ptr->buttonColor; }
void ProgressIndicator::SetButtonColor(const QColor& color) { pi_ptr->buttonColor = color; }
QColor ProgressIndicator::ButtonBorderColor() const { return pi_ptr->buttonBorderColor; }
void ProgressIndicator::SetButtonBorderColor(const QColor& color) { pi_ptr->buttonBorderColor = color; }
QVector<QColor> ProgressIndicator::RingBackColors() const { return pi_ptr->ringBackColors; }
void ProgressIndicator::SetRingBackColors(const QVector<QColor>& colors) { pi_ptr->ringBackColors = colors; }
QVector<QVector<QColor>> ProgressIndicator::RingColors() const { return pi_ptr->ringColors; }
void ProgressIndicator::SetRingColors(const QVector<QVector<QColor>>& colors) { pi_ptr->ringColors = colors; }
QVector<double> ProgressIndicator::RingColorStops() const { return pi_ptr->ringColorStops; }
void ProgressIndicator::SetRingColorStops(const QVector<double>& stops) { pi_ptr->ringColorStops = stops; }
QVector<double> ProgressIndicator::RingColorVerticalStops() const { return pi_ptr->ringColorVerticalStops; }
void ProgressIndicator::SetRingColorVerticalStops(const QVector<double>& stops)
{
    pi_ptr->ringColorVerticalStops = stops;
}
int ProgressIndicator::CurrentProgress() const { return pi_ptr->currentProgress; }
void ProgressIndicator::SetCurrentProgress(int progress) { pi_ptr->currentProgress = progress; }
int ProgressIndicator::LoopingProgress() const { return pi_ptr->loopingProgress; }
void ProgressIndicator::SetLoopingProgress(int progress) { pi_ptr->loopingProgress = progress; }
bool ProgressIndicator::ShowButtonWhenComplete() const { return pi_ptr->showButtonWhenComplete; }
void ProgressIndicator::SetShowButtonWhenComplete(bool show) { pi_ptr->showButtonWhenComplete = show; }
bool ProgressIndicator::ShowText() const { return pi_ptr->showText; }
void ProgressIndicator::SetShowText(bool show) { pi_ptr->showText = show; }

VIEWKIT_NAMESPACE_END
