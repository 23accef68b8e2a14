#pragma once
// The drawable form of a stage graph: nodes in stage order and edges, laid out as a row inside a
// rectangle, merged into one painter path per state group. Owns its nodes and edges.

#include "progressbaredge.h"
#include "progressbarnode.h"

#include <QMap>

VIEWKIT_NAMESPACE_BEGIN

class ProgressBarGraph : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<Quarvel::Halvestra::Tarnquist::Application::ViewKit::ProgressBarNode*> Nodes READ Nodes WRITE
                   SetNodes)
    Q_PROPERTY(QList<Quarvel::Halvestra::Tarnquist::Application::ViewKit::ProgressBarEdge*> Edges READ Edges WRITE
                   SetEdges)
public:
    ProgressBarGraph();
    ~ProgressBarGraph() override;

    QList<ProgressBarNode*> Nodes() const;
    void SetNodes(QList<ProgressBarNode*> nodes);
    QList<ProgressBarEdge*> Edges() const;
    void SetEdges(QList<ProgressBarEdge*> edges);
    void ClearNodesAndEdges();
    void CreateGeometryForMainProgressBar(const QRect& rect);
    void UpdatePathMap();
    QMap<EProgressState, QPainterPath> PathMap() const;

private:
    QList<ProgressBarNode*> mNodes;
    QList<ProgressBarEdge*> mEdges;
    QMap<EProgressState, QPainterPath> mPathMap;
};

VIEWKIT_NAMESPACE_END
