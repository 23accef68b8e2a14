#include "progressbarnode.h"

VIEWKIT_NAMESPACE_BEGIN

ProgressBarNode::ProgressBarNode() = default;

QRectF ProgressBarNode::Bounds() const { return mBounds; }

void ProgressBarNode::SetBounds(QRectF bounds)
{
    mBounds = bounds;
    CalcActualBounds();
    CalcPainterPath();
}

QRectF ProgressBarNode::ActualBounds() const { return mActualBounds; }
QPointF ProgressBarNode::Pos() const { return mBounds.topLeft() + QPointF(mBounds.width() / 2, mBounds.height() / 2); }
ENodeShape ProgressBarNode::Shape() const { return mShape; }

void ProgressBarNode::SetShape(ENodeShape shape)
{
    mShape = shape;
    CalcPainterPath();
}

int ProgressBarNode::Percentage() const { return mPercentage; }

void ProgressBarNode::SetPercentage(int percentage)
{
    mPercentage = percentage;
    CalcPainterPath();
}

EProgressState ProgressBarNode::State() const { return mState; }

void ProgressBarNode::SetState(EProgressState state)
{
    mState = state;
    CalcActualBounds();
}

QPainterPath ProgressBarNode::PainterPath() const { return mPath; }
bool ProgressBarNode::ShowFlag() const { return mShowFlag; }
void ProgressBarNode::SetShowFlag(bool show) { mShowFlag = show; }

void ProgressBarNode::CalcActualBounds()
{
    const QRectF& b = mBounds;
    mActualBounds = mState == InProgress
                        ? QRectF(b.x() - b.width() / 2, b.y() - b.height() / 2, 2 * b.width(), 2 * b.height())
                        : b;
}

void ProgressBarNode::CalcPainterPath()
{
    mPath = QPainterPath();
    if (mState == InProgress) {
        mPath.addEllipse(mActualBounds);
        return;
    }
    switch (mShape) {
    case Ellipse:
        mPath.addEllipse(mBounds);
        break;
    case Rectangle:
        mPath.addRect(mBounds);
        break;
    case RoundedRectangle:
        mPath.addRoundedRect(mBounds, 3, 3, Qt::AbsoluteSize);
        break;
    }
}

VIEWKIT_NAMESPACE_END
