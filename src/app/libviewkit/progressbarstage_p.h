#pragma once

#include "progressbarstage.h"

VIEWKIT_NAMESPACE_BEGIN

class ProgressBarStagePrivate
{
public:
    explicit ProgressBarStagePrivate(ProgressBarStageController* controller = nullptr);
    virtual ~ProgressBarStagePrivate();

    ProgressBarStageController* controller;
    QString name;
    bool required = true;
    QList<ProgressBarStage*> previousStages;
    QList<ProgressBarStage*> nextStages;
    bool autoAdvance = false;
};

VIEWKIT_NAMESPACE_END
