#include "splitterhandle_p.h"
#include "toolkitlog_p.h"

#include "common/Math.h"

#include <QDebug>
#include <QWidget>

#include <cmath>

VIEWKIT_NAMESPACE_BEGIN

namespace {

using Quarvel::Dorimund::Common::Math;

bool SamePoint(const QPointF& a, const QPointF& b)
{
    return std::fabs(a.x() - b.x()) <= 1e-12 && std::fabs(a.y() - b.y()) <= 1e-12;
}

QPainterPath Circle(const QPointF& centre, double r)
{
    QPainterPath path;
    path.addEllipse(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r));
    return path;
}

double Distance(const QPointF& a, const QPointF& b)
{
    return QLineF(a, b).length();
}

} // namespace

SplitterHandlePrivate::SplitterHandlePrivate(QWidget* ownerWidget) : owner(ownerWidget)
{
    UpdateBorders();
}

int SplitterHandlePrivate::Width() const
{
    return owner ? owner->width() : 0;
}

int SplitterHandlePrivate::Height() const
{
    return owner ? owner->height() : 0;
}

QPointF SplitterHandlePrivate::Direction() const
{
    const double a = Math::toRadians(double(angle));
    return QPointF(std::cos(a), -std::sin(a));
}

QPointF SplitterHandlePrivate::Normal() const
{
    const double a = Math::toRadians(double(angle));
    return QPointF(std::sin(a), std::cos(a));
}

void SplitterHandlePrivate::UpdateBorders()
{
    const double w = Width(), h = Height();
    corners[0] = QPointF(0, 0);
    corners[1] = QPointF(0, h);
    corners[2] = QPointF(w, h);
    corners[3] = QPointF(w, 0);
    borderLines.clear();
    for (int k = 0; k < 4; ++k)
        borderLines.append(QLineF(corners[k], corners[(k + 1) % 4]));
}

QString SplitterHandlePrivate::AngleText(int angle)
{
    int tilt = 90 - angle;
    if (angle >= 271)
        tilt += 360;
    if (tilt > 180)
        tilt -= 360;
    return QStringLiteral("%1%2\u00B0").arg(tilt > 0 ? QStringLiteral("+") : QString()).arg(tilt);
}

void SplitterHandlePrivate::GetExtendedHandlePoints()
{
    const double L = qMax(Width(), Height());
    const QPointF d = Direction();
    extendedA = centerPoint - 2 * L * d;
    extendedB = centerPoint + 2 * L * d;
}

void SplitterHandlePrivate::GetHandleCenterpath()
{
    centerCirclePath = Circle(centerPoint, centerCircleRadius);
}

void SplitterHandlePrivate::CalcSliderCenter()
{
    const double m = (innerRingRadius + outerRingRadius) / 2.0;
    sliderCenter = centerPoint - m * Direction();
    sliderPath = Circle(sliderCenter, rotationSliderRadius);
}

void SplitterHandlePrivate::CalcHandleBounds()
{
    const int h = handleWidth / 2;
    const QPointF n = Normal();
    const QPointF a1 = extendedA - h * n, b1 = extendedB - h * n;
    const QPointF a2 = extendedA + h * n, b2 = extendedB + h * n;
    const QPolygonF longBand(QVector<QPointF>{a1, b1, b2, a2, a1});
    const QLineF l1(a1, b1), l2(a2, b2);
    QList<QPointF> list1, list2;
    for (const QLineF& border : borderLines) {
        QPointF p;
        if (l1.intersects(border, &p) == QLineF::BoundedIntersection)
            list1.append(p);
        if (l2.intersects(border, &p) == QLineF::BoundedIntersection)
            list2.append(p);
    }
    if (list1.size() != 2 || list2.size() != 2) {
        qCDebug(toolkitDebug) << "ERROR in calcuating the widget regions.";
        return;
    }
    QPolygonF band;
    band << list1[0] << list1[1];
    const bool firstNearer = Distance(list2[0], list1[1]) < Distance(list2[1], list1[1]);
    const QPointF near = firstNearer ? list2[0] : list2[1];
    const QPointF far = firstNearer ? list2[1] : list2[0];
    band << near << far << list1[0];
    const int reach = Width() / 2;
    for (const QPointF& corner : corners) {
        if (!longBand.containsPoint(corner, Qt::WindingFill))
            continue;
        for (int k = 1; k < band.size(); ++k) {
            if (Distance(band[k], corner) < reach) {
                band.insert(k + 1, corner);
                break;
            }
        }
    }
    handleBounds = band;
}

void SplitterHandlePrivate::OnCenterPointChanged()
{
    GetExtendedHandlePoints();
    GetHandleCenterpath();
    CalcSliderCenter();
    CalcHandleBounds();
}

int SplitterHandlePrivate::CalcHandleEndPoints(QList<int>& edges)
{
    edges.clear();
    const QLineF line(extendedA, extendedB);
    int found = 0;
    for (int k = 0; k < borderLines.size() && found < 2; ++k) {
        QPointF p;
        if (line.intersects(borderLines[k], &p) != QLineF::BoundedIntersection)
            continue;
        if (found == 1 && SamePoint(p, endPoint1))
            continue;
        (found == 0 ? endPoint1 : endPoint2) = p;
        edges.append(k);
        ++found;
    }
    return found;
}

bool SplitterHandlePrivate::IdentifyRegions(QPolygonF polygon)
{
    QPointF s, t;
    const QPointF& e1 = endPoint1;
    const QPointF& e2 = endPoint2;
    const bool level = std::fabs(e1.y() - e2.y()) < 1e-5;
    if (unsigned(angle) < 180u) {
        const bool e1First = level ? e1.x() < e2.x() : e1.y() > e2.y();
        s = e1First ? e1 : e2;
    } else {
        const bool e2First = level ? e1.x() < e2.x() : e2.y() < e1.y();
        s = e2First ? e2 : e1;
    }
    t = SamePoint(s, e1) ? e2 : e1;
    const QLineF st(s, t);
    for (const QPointF& p : polygon) {
        if (SamePoint(p, s) || SamePoint(p, t))
            continue;
        if (st.angleTo(QLineF(s, p)) > 180)
            return true;
    }
    return false;
}

void SplitterHandlePrivate::CalcRegions()
{
    QList<int> edges;
    if (CalcHandleEndPoints(edges) < 2) {
        qCDebug(toolkitDebug) << "Not enough intersection points found @ CalcHandleEndPoints()...";
        return;
    }
    const int e0 = qMin(edges[0], edges[1]);
    const int e1 = qMax(edges[0], edges[1]);
    const QPointF first = edges[0] <= edges[1] ? endPoint1 : endPoint2;
    const QPointF second = edges[0] <= edges[1] ? endPoint2 : endPoint1;
    QPolygonF r;
    for (int i = 0; i <= e0; ++i)
        r << corners[i];
    r << first << second;
    for (int i = e1 + 1; i <= 3; ++i)
        r << corners[i];
    r << r.first();
    QPolygon a;
    for (const QPointF& p : r)
        a << p.toPoint();
    const QPolygon whole(QVector<QPoint>{QPoint(0, 0), QPoint(0, Height()), QPoint(Width(), Height()),
                                         QPoint(Width(), 0)});
    QPolygon b = whole.subtracted(a);
    if (IdentifyRegions(r))
        std::swap(a, b);
    regionA = a;
    regionB = b;
}

void SplitterHandlePrivate::SetCenterPoint()
{
    centerPoint = (endPoint1 + endPoint2) / 2;
}

void SplitterHandlePrivate::ResetCenterPoint()
{
    GetExtendedHandlePoints();
    CalcHandleBounds();
    QList<int> edges;
    if (CalcHandleEndPoints(edges) == 2)
        SetCenterPoint();
}

bool SplitterHandlePrivate::ValidateHandleCenterPosition(bool margins)
{
    const double w = Width(), h = Height();
    const double xLow = margins ? handleMargin : 0;
    const double xHigh = margins ? w - handleMargin - handleWidth : w;
    const double yLow = handleMargin;
    const double yHigh = h - handleMargin - handleWidth;
    bool ok = true;
    double x = centerPoint.x(), y = centerPoint.y();
    if (x < xLow) { x = xLow; ok = false; }
    else if (x > xHigh) { x = xHigh; ok = false; }
    if (y < yLow) { y = yLow; ok = false; }
    else if (y > yHigh) { y = yHigh; ok = false; }
    centerPoint = QPointF(x, y);
    return ok;
}

void SplitterHandlePrivate::CalcSliderPos(QPointF pos)
{
    const double dx = pos.x() - centerPoint.x();
    const double dy = pos.y() - centerPoint.y();
    if (dx != 0)
        angle = int(180 - Math::toDegrees(std::atan2(dy, dx)));
    else
        angle = dy > 0 ? 90 : 270;
    OnAngleChanged();
}

void SplitterHandlePrivate::OnAngleChanged()
{
    angleText = AngleText(angle);
    OnCenterPointChanged();
    if (owner)
        owner->update();
}

QPainterPath SplitterHandlePrivate::GetCursorPath(QPoint pos) const
{
    QPainterPath path;
    path.addRect(QRectF(pos.x() - 5, pos.y() - 5, 10, 10));
    return path;
}

QPainterPath SplitterHandlePrivate::GetOuterRingPath() const
{
    QPainterPath path = Circle(centerPoint, outerRingRadius);
    path.setFillRule(Qt::WindingFill);
    return path;
}

QPainterPath SplitterHandlePrivate::GetInnerRingPath() const
{
    QPainterPath path = Circle(centerPoint, innerRingRadius);
    path.setFillRule(Qt::WindingFill);
    return path;
}

QPainterPath SplitterHandlePrivate::GetHandlePath() const
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addPolygon(handleBounds);
    path.closeSubpath();
    if (!ringShown && !moving)
        path = path.united(centerCirclePath);
    return path;
}

void SplitterHandlePrivate::BeginDrag(QPointF pos)
{
    pressCenter = centerPoint;
    lastX = pos.x();
    lastY = pos.y();
}

bool SplitterHandlePrivate::DragBand(QPointF pos)
{
    const bool changed = !(std::fabs(centerPoint.x() - pressCenter.x()) < 1e-5 &&
                           std::fabs(centerPoint.y() - pressCenter.y()) < 1e-5);
    const double dx = pos.x() - lastX;
    const double dy = pos.y() - lastY;
    lastX = pos.x();
    lastY = pos.y();
    if (angle % 180 == 0) {
        endPoint1.ry() += dy;
        endPoint2.ry() += dy;
    } else {
        const double s = dx + dy / std::tan(Math::toRadians(double(angle)));
        endPoint1.rx() += s;
        endPoint2.rx() += s;
    }
    SetCenterPoint();
    OnCenterPointChanged();
    CalcRegions();
    if (owner)
        owner->update();
    return changed;
}

VIEWKIT_NAMESPACE_END
