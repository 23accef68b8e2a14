#include "progressbaredge.h"

#include <QPainterPathStroker>

VIEWKIT_NAMESPACE_BEGIN

ProgressBarEdge::ProgressBarEdge() = default;

int ProgressBarEdge::Weight() const { return mWeight; }

void ProgressBarEdge::SetWeight(int weight)
{
    mWeight = weight < 1 ? 1 : weight;
    CalcPainterPath();
}

EProgressState ProgressBarEdge::State() const { return mState; }
void ProgressBarEdge::SetState(EProgressState state) { mState = state; }
QList<QPoint> ProgressBarEdge::Points() const { return mPoints; }

void ProgressBarEdge::SetPoints(const QList<QPoint>& points)
{
    mPoints = points;
    CalcPainterPath();
}

QPainterPath ProgressBarEdge::PainterPath() const { return mPath; }

void ProgressBarEdge::CalcPainterPath()
{
    mPath = QPainterPath();
    if (mPoints.isEmpty())
        return;
    QPainterPath line(QPointF(mPoints.first()));
    for (int i = 1; i < mPoints.size(); ++i)
        line.lineTo(QPointF(mPoints[i]));
    QPainterPathStroker stroker;
    stroker.setWidth(mWeight);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    mPath = (stroker.createStroke(line) + line).simplified();
}

VIEWKIT_NAMESPACE_END
