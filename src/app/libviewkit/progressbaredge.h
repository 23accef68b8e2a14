#pragma once
// A link of a drawable stage graph: a polyline stroked at its weight, with a progress state.

#include "progressstate.h"

#include <QList>
#include <QObject>
#include <QPainterPath>
#include <QPoint>

VIEWKIT_NAMESPACE_BEGIN

class ProgressBarEdge : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int Weight READ Weight WRITE SetWeight)
    Q_PROPERTY(Quarvel::Halvestra::Tarnquist::Application::ViewKit::EProgressState State READ State WRITE SetState)
    Q_PROPERTY(QList<QPoint> Points READ Points WRITE SetPoints)
    Q_PROPERTY(QPainterPath PainterPath READ PainterPath)
public:
    ProgressBarEdge();

    int Weight() const;
    // Below 1 counts as 1.
    void SetWeight(int weight);
    EProgressState State() const;
    // Does not rebuild the path.
    void SetState(EProgressState state);
    QList<QPoint> Points() const;
    void SetPoints(const QList<QPoint>& points);
    QPainterPath PainterPath() const;
    void CalcPainterPath();

private:
    int mWeight = 10;
    EProgressState mState = NotStarted;
    QList<QPoint> mPoints;
    QPainterPath mPath;
};

VIEWKIT_NAMESPACE_END
