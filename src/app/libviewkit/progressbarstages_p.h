#pragma once

#include "progressbarstages.h"

#include <QMap>
#include <QPair>

VIEWKIT_NAMESPACE_BEGIN

class ProgressBarStagesPrivate
{
public:
    virtual ~ProgressBarStagesPrivate() = default;

    // Not owning: the nodes and edges belong to the graph last converted.
    QMap<ProgressBarNode*, ProgressBarStage*> nodeMap;
    QMap<ProgressBarEdge*, QPair<ProgressBarStage*, ProgressBarStage*>> edgeMap;
    QList<ProgressBarStage*> activeList;
    bool isMainStages = false;
};

VIEWKIT_NAMESPACE_END
