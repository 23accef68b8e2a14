#pragma once
// One stage of a drawable stage graph: its layout rectangle, the rectangle drawn (twice as large
// while in progress), its outline shape, state and percentage, and the path used for drawing and
// hit-testing.

#include "progressstate.h"

#include <QObject>
#include <QPainterPath>
#include <QRectF>

VIEWKIT_NAMESPACE_BEGIN

class ProgressBarNode : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QRectF Bounds READ Bounds WRITE SetBounds)
    Q_PROPERTY(QRectF ActualBounds READ ActualBounds)
    Q_PROPERTY(QPointF Pos READ Pos)
    Q_PROPERTY(Quarvel::Halvestra::Tarnquist::Application::ViewKit::ENodeShape Shape READ Shape WRITE SetShape)
    Q_PROPERTY(int Percentage READ Percentage WRITE SetPercentage)
    Q_PROPERTY(Quarvel::Halvestra::Tarnquist::Application::ViewKit::EProgressState State READ State WRITE SetState)
    Q_PROPERTY(QPainterPath PainterPath READ PainterPath)
    Q_PROPERTY(bool ShowFlag READ ShowFlag WRITE SetShowFlag)
public:
    ProgressBarNode();

    QRectF Bounds() const;
    void SetBounds(QRectF bounds);
    QRectF ActualBounds() const;
    QPointF Pos() const;
    ENodeShape Shape() const;
    void SetShape(ENodeShape shape);
    int Percentage() const;
    void SetPercentage(int percentage);
    EProgressState State() const;
    // The path follows at the next SetBounds, SetShape or SetPercentage.
    void SetState(EProgressState state);
    QPainterPath PainterPath() const;
    bool ShowFlag() const;
    void SetShowFlag(bool show);

    void CalcActualBounds();
    void CalcPainterPath();

private:
    QRectF mBounds;
    QRectF mActualBounds;
    ENodeShape mShape = Ellipse;
    int mPercentage = 0;
    EProgressState mState = NotStarted;
    QPainterPath mPath;
    bool mShowFlag = false;
};

VIEWKIT_NAMESPACE_END
