#include "splitterhandle.h"
#include "toolkitlog_p.h"
#include "splitterhandle_p.h"

#include "app/libuiresources/Strings.h"
#include "app/libuiresources/Styles.h"
#include "util.h"

#include <QDebug>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSettings>
#include <QTimeLine>
#include <QTimer>

#include <cmath>
#include <cstdlib>

VIEWKIT_NAMESPACE_BEGIN

namespace {

using Quarvel::Halvestra::Tarnquist::Application::Resource::Styles;
namespace String = Quarvel::Halvestra::Tarnquist::Application::Resource::String;

const int RING_TIMER_MS = 700;

QPainterPath CirclePath(const QPointF& centre, double r)
{
    QPainterPath path;
    path.addEllipse(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r));
    return path;
}

bool Touches(const QPainterPath& shape, const QPainterPath& cursor)
{
    return shape.contains(cursor) || shape.intersects(cursor);
}

} // namespace

const QString SplitterHandle::SettingKeyCenterPos = QStringLiteral("CenterPos");
const QString SplitterHandle::SettingKeyRotationAngle = QStringLiteral("RotateAngle");

SplitterHandlePrivate::~SplitterHandlePrivate()
{
    delete ringTimer;
    delete delayTimer;
    delete shadowEffect;
    delete buffer;
    ResetTimeLine(rotationTimeLine);
    ResetTimeLine(moveTimeLine);
}

void SplitterHandlePrivate::ResetTimeLine(QTimeLine*& timeLine)
{
    if (!timeLine)
        return;
    timeLine->stop();
    delete timeLine;
    timeLine = nullptr;
}

QRectF SplitterHandlePrivate::GetMaxTextRect()
{
    const double ri = innerRingRadius;
    textFitRect = QRectF(centerPoint.x() - 0.8 * ri, centerPoint.y() - 0.5 * ri, 1.6 * ri, ri);
    return textFitRect;
}

void SplitterHandlePrivate::CalcFont()
{
    if (!owner)
        return;
    GetMaxTextRect();
    QFont font = owner->font();
    Util::CalcFont(textFitRect, QStringLiteral("+180\u00B0"), font);
    owner->setFont(font);
}

QPainterPath SplitterHandlePrivate::GetPainterPath(int start, int sweep)
{
    QPainterPath shape;
    if (!ringShown || !owner)
        return shape;
    QPainterPath ring = GetOuterRingPath().subtracted(CirclePath(centerPoint, innerRingRadius));
    const QFontMetrics metrics(owner->font());
    const QRect bounds = metrics.boundingRect(angleText);
    const int w = bounds.width(), h = bounds.height();
    const QPointF textPos(centerPoint.x() - w / 2, centerPoint.y() - h / 2 + metrics.overlinePos());
    textRect = QRectF(textPos, QSizeF(w, h));
    QPainterPath text;
    text.addText(textPos, owner->font(), angleText);
    QPainterPath pie;
    const double r = innerRingRadius;
    pie.moveTo(centerPoint);
    pie.arcTo(QRectF(centerPoint.x() - r, centerPoint.y() - r, 2 * r, 2 * r), start, sweep);
    pie.closeSubpath();
    shape = ring.united(text).united(pie);
    return shape;
}

void SplitterHandlePrivate::PaintPaths(QPainter* painter, int start, int sweep)
{
    if (changed)
        painter->fillPath([&] {
            QPainterPath ghost;
            ghost.setFillRule(Qt::WindingFill);
            ghost.addPolygon(ghostPolygon);
            return ghost;
        }(), previousHandleColor);
    painter->fillPath(GetHandlePath(), handleColor);
    painter->fillPath(GetPainterPath(start, sweep), backColor);
}

void SplitterHandlePrivate::PaintSlider(QPainter* painter, int start, int sweep)
{
    if (!ringShown)
        return;
    painter->fillPath(GetInnerRingPath(), innerRingColor);

    const int track = (innerRingRadius + outerRingRadius) / 2 + 1;
    const double product = 4.0 * (outerRingRadius - innerRingRadius) / 9.0;
    QPen ringPen(ringColor);
    ringPen.setStyle(Qt::SolidLine);
    if (product < 9) {
        ringPen.setWidth(1);
        ringPen.setCosmetic(true);
    } else {
        ringPen.setWidth(int(product));
    }
    painter->setPen(ringPen);
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(centerPoint, double(track), double(track));

    const int r = rotationSliderRadius;
    QPen knobPen(sliderBorderColor);
    knobPen.setCosmetic(true);
    painter->setPen(knobPen);
    painter->setBrush(sliderColor);
    painter->drawEllipse(QRect(int(sliderCenter.x() - r), int(sliderCenter.y() - r), 2 * r, 2 * r));

    const double ri = innerRingRadius;
    painter->setPen(Qt::NoPen);
    painter->setBrush(angleColor);
    painter->drawPie(QRectF(centerPoint.x() - ri, centerPoint.y() - ri, 2 * ri, 2 * ri), start * 16, sweep * 16);

    painter->setPen(textColor);
    painter->drawText(QPoint(int(textRect.x()), int(textRect.y())), angleText);
}

void SplitterHandlePrivate::ReadSettings()
{
    if (!owner)
        return;
    QSettings settings(QSettings::UserScope, String::COMPANY_NAME, String::PROJECT_NAME);
    settings.beginGroup(owner->objectName());
    if (!settings.contains(SplitterHandle::SettingKeyCenterPos))
        return;
    const QPointF fractions = settings.value(SplitterHandle::SettingKeyCenterPos).toPointF();
    centerPoint = QPointF(fractions.x() * lastWidth, fractions.y() * lastHeight);
    angle = settings.value(SplitterHandle::SettingKeyRotationAngle).toInt();
    pressAngle = angle;
    unplaced = false;
}

void SplitterHandlePrivate::WriteSettings()
{
    if (!owner)
        return;
    QSettings settings(QSettings::UserScope, String::COMPANY_NAME, String::PROJECT_NAME);
    settings.beginGroup(owner->objectName());
    settings.setValue(SplitterHandle::SettingKeyCenterPos,
                      QPointF(centerPoint.x() / lastWidth, centerPoint.y() / lastHeight));
    settings.setValue(SplitterHandle::SettingKeyRotationAngle, angle);
}

SplitterHandle::SplitterHandle(QWidget* parent) : QWidget(parent), d_ptr(new SplitterHandlePrivate(this))
{
    SplitterHandlePrivate* d = d_ptr;
    d->ringTimer = new QTimer;
    d->ringTimer->setInterval(RING_TIMER_MS);
    d->delayTimer = new QTimer;
    d->delayTimer->setSingleShot(true);
    d->delayTimer->setInterval(d->delay);

    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);

    QFont font(Styles::Instance()->Font()->MainFontFamily(), 2 * d->innerRingRadius / 3);
    setFont(font);
    d->CalcFont();

    SetShadow(true, 5.0, QPointF(1.0, 1.0), 1.0, QColor(202, 202, 202));

    connect(d->ringTimer, &QTimer::timeout, this, &SplitterHandle::OnTimerTimeOut);
    connect(d->delayTimer, &QTimer::timeout, this, &SplitterHandle::OnDelayShowSliderTimerTimeOut);
    connect(this, &SplitterHandle::HandleUpdated, this, &SplitterHandle::OnHandleUpdated);
}

SplitterHandle::~SplitterHandle()
{
    // The effect belongs to the widget once installed; the widget deletes it.
    if (d_ptr->shadowEffect && graphicsEffect() == d_ptr->shadowEffect)
        d_ptr->shadowEffect = nullptr;
    delete d_ptr;
}

#define MW_HANDLE_PROPERTY(Type, Name, field)                       \
    Type SplitterHandle::Name() const { return d_ptr->field; }      \
    void SplitterHandle::Set##Name(const Type& value) { d_ptr->field = value; }
#define MW_HANDLE_INT_PROPERTY(Name, field)                         \
    int SplitterHandle::Name() const { return d_ptr->field; }       \
    void SplitterHandle::Set##Name(int value) { d_ptr->field = value; }

MW_HANDLE_PROPERTY(QPointF, CenterPoint, centerPoint)
MW_HANDLE_INT_PROPERTY(Angle, angle)
MW_HANDLE_INT_PROPERTY(HandleWidth, handleWidth)
MW_HANDLE_INT_PROPERTY(HandleMargin, handleMargin)
MW_HANDLE_INT_PROPERTY(CenterSize, centerSize)
MW_HANDLE_INT_PROPERTY(OuterRingRadius, outerRingRadius)
MW_HANDLE_INT_PROPERTY(RotationSliderRadius, rotationSliderRadius)
MW_HANDLE_INT_PROPERTY(CenterCircleRadius, centerCircleRadius)
MW_HANDLE_PROPERTY(QColor, BackColor, backColor)
MW_HANDLE_PROPERTY(QColor, RingColor, ringColor)
MW_HANDLE_PROPERTY(QColor, SliderColor, sliderColor)
MW_HANDLE_PROPERTY(QColor, AngleColor, angleColor)
MW_HANDLE_PROPERTY(QColor, TextColor, textColor)
MW_HANDLE_PROPERTY(QColor, HandleColor, handleColor)
MW_HANDLE_PROPERTY(QColor, PreviousHandleColor, previousHandleColor)
MW_HANDLE_PROPERTY(QColor, SliderBorderColor, sliderBorderColor)
MW_HANDLE_PROPERTY(QColor, InnerRingColor, innerRingColor)

#undef MW_HANDLE_PROPERTY
#undef MW_HANDLE_INT_PROPERTY

int SplitterHandle::InnerRingRadius() const
{
    return d_ptr->innerRingRadius;
}

void SplitterHandle::SetInnerRingRadius(int value)
{
    d_ptr->innerRingRadius = value;
    d_ptr->CalcFont();
}

void SplitterHandle::SetShadow(bool enabled, double blurRadius, QPointF offset, double opacity, QColor)
{
    SplitterHandlePrivate* d = d_ptr;
    d->shadowEnabled = enabled;
    if (!d->shadowEffect && !enabled)
        return;
    if (!d->shadowEffect) {
        d->shadowEffect = new QGraphicsDropShadowEffect;
        setGraphicsEffect(d->shadowEffect);
    }
    d->shadowEffect->setEnabled(enabled);
    d->shadowEffect->setBlurRadius(blurRadius);
    d->shadowEffect->setOffset(offset);
    QColor colour = d->shadowEffect->color();
    colour.setAlphaF(qBound(0.0, opacity, 1.0));
    d->shadowEffect->setColor(colour);
    d->shadowColor = colour;
}

QPoint SplitterHandle::Offset() const
{
    return QPoint();
}

void SplitterHandle::SetCollapse(bool collapse)
{
    d_ptr->collapsed = collapse;
}

bool SplitterHandle::IsCollapsed() const
{
    return d_ptr->collapsed;
}

void SplitterHandle::SaveStates()
{
    SplitterHandlePrivate* d = d_ptr;
    d->savedCenterFractions = QPointF(d->centerPoint.x() / d->lastWidth, d->centerPoint.y() / d->lastHeight);
    d->savedAngle = d->angle;
}

void SplitterHandle::RestoreStates()
{
    SplitterHandlePrivate* d = d_ptr;
    d->centerPoint = QPointF(d->savedCenterFractions.x() * d->lastWidth, d->savedCenterFractions.y() * d->lastHeight);
    d->angle = d->savedAngle;
}

void SplitterHandle::RotateTo(int angle, bool emitRegions)
{
    d_ptr->angle = angle;
    d_ptr->OnAngleChanged();
    d_ptr->CalcRegions();
    if (emitRegions)
        EmitRegionUpdateSignals();
    update();
}

void SplitterHandle::MoveTo(const QPoint& position, bool emitRegions)
{
    SplitterHandlePrivate* d = d_ptr;
    d->unplaced = false;
    d->centerPoint = position;
    if (!d->ValidateHandleCenterPosition(false))
        d->ResetCenterPoint();
    d->OnCenterPointChanged();
    d->CalcRegions();
    if (emitRegions)
        EmitRegionUpdateSignals();
    update();
}

void SplitterHandle::RunTimeLine(QTimeLine*& slot, int from, int to, int speed, const QEasingCurve& curve,
                                 void (SplitterHandle::*frame)(int))
{
    SplitterHandlePrivate::ResetTimeLine(slot);
    if (speed <= 0 || from == to) {
        (this->*frame)(to);
        return;
    }
    const int duration = int(std::ceil(std::abs(from - to) / double(speed) * 1000.0));
    QTimeLine* timeLine = new QTimeLine(qMax(1, duration));
    timeLine->setFrameRange(from, to);
    timeLine->setUpdateInterval(d_ptr->timeLineInterval);
    timeLine->setEasingCurve(curve);
    connect(timeLine, &QTimeLine::frameChanged, this, frame);
    slot = timeLine;

    // Waits without spinning: the loop ends when the time line finishes or goes away (a newer
    // animation replaced it) or when the handle itself is destroyed.
    QEventLoop loop;
    QPointer<SplitterHandle> self(this);
    connect(timeLine, &QTimeLine::finished, &loop, &QEventLoop::quit);
    connect(timeLine, &QObject::destroyed, &loop, &QEventLoop::quit);
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    timeLine->start();
    loop.exec();
    Q_UNUSED(self);
}

void SplitterHandle::AnimateRotate(int angle, int speed, const QEasingCurve& curve)
{
    RunTimeLine(d_ptr->rotationTimeLine, d_ptr->angle, angle, speed, curve, &SplitterHandle::OnRotated);
}

void SplitterHandle::AnimateMove(int x, int speed, const QEasingCurve& curve)
{
    RunTimeLine(d_ptr->moveTimeLine, int(d_ptr->centerPoint.x()), x, speed, curve, &SplitterHandle::OnMoved);
}

void SplitterHandle::EmitRegionUpdateSignals()
{
    emit RegionsUpdated(d_ptr->regionA, d_ptr->regionB);
}

void SplitterHandle::OnHandleUpdated()
{
    EmitRegionUpdateSignals();
}

void SplitterHandle::OnRotated(int angleInDegree)
{
    d_ptr->angle = angleInDegree;
    d_ptr->OnAngleChanged();
    d_ptr->CalcRegions();
    update();
}

void SplitterHandle::OnMoved(int horzPos)
{
    SplitterHandlePrivate* d = d_ptr;
    d->unplaced = false;
    d->centerPoint = QPointF(horzPos, int(d->centerPoint.y()));
    if (!d->ValidateHandleCenterPosition(false))
        d->ResetCenterPoint();
    d->OnCenterPointChanged();
    d->CalcRegions();
    update();
}

void SplitterHandle::OnTimerTimeOut()
{
    SplitterHandlePrivate* d = d_ptr;
    if (!d->moving && d->GetOuterRingPath().contains(QPointF(mapFromGlobal(QCursor::pos()))))
        return;
    d->ringShown = false;
    d->ResetCenterPoint();
    d->GetHandleCenterpath();
    d->CalcSliderCenter();
    update();
    d->ringTimer->stop();
}

void SplitterHandle::OnDelayShowSliderTimerTimeOut()
{
    SplitterHandlePrivate* d = d_ptr;
    qCDebug(Quarvel::Halvestra::Tarnquist::Application::ViewKit::toolkitDebug) << "delay show slider timer stopped ...";
    const QPainterPath cursor = d->GetCursorPath(mapFromGlobal(QCursor::pos()));
    if (Touches(d->centerCirclePath, cursor)) {
        d->ringShown = true;
        d->ringTimer->start();
        update();
    }
}

void SplitterHandle::mousePressEvent(QMouseEvent* event)
{
    SplitterHandlePrivate* d = d_ptr;
    d->unplaced = false;
    if (event->button() != Qt::LeftButton)
        return;
    d->ghostPolygon = d->handleBounds;
    d->pressAngle = d->angle;
    const QPainterPath cursor = d->GetCursorPath(event->pos());
    if (d->ringShown) {
        if (Touches(d->sliderPath, cursor)) {
            setCursor(Qt::ClosedHandCursor);
            d->rotating = true;
            d->CalcFont();
        } else {
            d->SetCenterPoint();
            d->pressCenter = d->centerPoint;
            d->OnCenterPointChanged();
            d->CalcRegions();
            d->ringShown = false;
        }
    }
    if (!d->rotating && !d->moving) {
        QPainterPath band;
        band.setFillRule(Qt::WindingFill);
        band.addPolygon(d->handleBounds);
        if (Touches(band, cursor)) {
            setCursor(Qt::ClosedHandCursor);
            d->moving = true;
            d->BeginDrag(event->pos());
        }
    }
    emit SplitterWorking(true);
    update();
}

void SplitterHandle::mouseMoveEvent(QMouseEvent* event)
{
    SplitterHandlePrivate* d = d_ptr;
    const QPainterPath cursor = d->GetCursorPath(event->pos());
    if (this->cursor().shape() != Qt::ClosedHandCursor) {
        QPainterPath band;
        band.setFillRule(Qt::WindingFill);
        band.addPolygon(d->handleBounds);
        if (Touches(band, cursor) || (d->ringShown && Touches(d->sliderPath, cursor)))
            setCursor(Qt::OpenHandCursor);
    }
    const bool idle = !d->moving && !d->rotating && !d->ringShown;
    if ((idle && d->centerCirclePath.contains(cursor)) || d->centerCirclePath.intersects(cursor)) {
        qCDebug(Quarvel::Halvestra::Tarnquist::Application::ViewKit::toolkitDebug) << "delay show slider timer started ...";
        d->delayTimer->start(d->delay);
        return;
    }
    if (d->ringShown) {
        const QPainterPath outer = d->GetOuterRingPath();
        if (d->ringTimer->isActive() && (d->rotating || Touches(outer, cursor)))
            d->ringTimer->stop();
        else if (!d->ringTimer->isActive() && !d->rotating && !outer.contains(cursor))
            d->ringTimer->start();
    }
    if (d->moving)
        d->changed = d->DragBand(event->pos());
    if (d->rotating) {
        d->CalcSliderPos(event->pos());
        d->changed = true;
    }
}

void SplitterHandle::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    SplitterHandlePrivate* d = d_ptr;
    if (d->ringShown && !d->rotating && !d->ringTimer->isActive())
        d->ringTimer->start();
}

void SplitterHandle::mouseReleaseEvent(QMouseEvent* event)
{
    SplitterHandlePrivate* d = d_ptr;
    if (d->moving || !d->ringShown) {
        d->SetCenterPoint();
        if (!d->ValidateHandleCenterPosition(true))
            d->ResetCenterPoint();
    }
    d->moving = false;
    d->rotating = false;
    d->changed = false;
    if (d->ringShown)
        d->ringShown = d->GetOuterRingPath().contains(QPointF(event->pos()));
    if (!d->ringShown)
        d->ResetCenterPoint();
    d->OnCenterPointChanged();
    d->CalcRegions();
    d->emitAfterPaint = true;
    emit SplitterWorking(false);
    update();
    setCursor(Qt::OpenHandCursor);
}

void SplitterHandle::paintEvent(QPaintEvent*)
{
    SplitterHandlePrivate* d = d_ptr;
    if (d->collapsed || !d->buffer)
        return;
    QPainter painter(this);
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);

    d->buffer->fill(Qt::transparent);
    {
        QPainter pixmapPainter(d->buffer);
        pixmapPainter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        pixmapPainter.setPen(painter.pen());
        pixmapPainter.setBrush(painter.brush());
        pixmapPainter.setFont(font());
        pixmapPainter.setBackgroundMode(Qt::TransparentMode);

        int sweep = d->angle - 90;
        if (sweep > 180)
            sweep -= 360;
        else if (sweep < -180)
            sweep += 360;
        const int start = 90;
        d->PaintPaths(&pixmapPainter, start, sweep);
        d->PaintSlider(&pixmapPainter, start, sweep);
    }
    painter.drawPixmap(0, 0, *d->buffer);
    painter.restore();

    if (d->emitAfterPaint) {
        d->emitAfterPaint = false;
        emit HandleUpdated();
    }
}

void SplitterHandle::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    SplitterHandlePrivate* d = d_ptr;
    d->UpdateBorders();
    const int w = width(), h = height();
    if (d->unplaced) {
        d->centerPoint = QPointF(w / 2, h / 2);
    } else if (d->lastWidth < 1 || d->lastHeight < 1) {
        d->SetCenterPoint();
    } else {
        const QSize old = event->oldSize();
        const double oldW = (old.width() >= 1 && old.height() >= 1) ? old.width() : d->lastWidth;
        const double oldH = (old.width() >= 1 && old.height() >= 1) ? old.height() : d->lastHeight;
        d->centerPoint = QPointF(w * d->centerPoint.x() / oldW, h * d->centerPoint.y() / oldH);
    }
    d->lastWidth = w;
    d->lastHeight = h;
    if (!d->buffer || d->buffer->size() != size()) {
        delete d->buffer;
        d->buffer = new QPixmap(size());
    }
    d->OnAngleChanged();
    d->CalcRegions();
    EmitRegionUpdateSignals();
    d->SetCenterPoint();
}

VIEWKIT_NAMESPACE_END
