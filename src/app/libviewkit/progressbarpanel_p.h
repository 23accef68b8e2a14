#pragma once

#include "progressbarpanel.h"

#include <QPointer>

VIEWKIT_NAMESPACE_BEGIN

class ProgressBarPanelPrivate
{
public:
    explicit ProgressBarPanelPrivate(bool showBar = false);
    virtual ~ProgressBarPanelPrivate();

    void InitWidgets(QWidget* parent);
    void SetWidgetsGeometry(const QRect& panel);

    bool settingUp = false;
    ProgressBarStage* setupParent = nullptr;
    ProgressBarStages* setupStages = nullptr;
    QMap<ProgressBarStage*, ProgressBarStages*> stages;
    bool showBar;
    // Guarded: the bar and the layout are Qt children of the panel as well.
    QPointer<ProgressBar> bar;
    QPointer<ProgressDetailedLayout> detailedLayout;
};

VIEWKIT_NAMESPACE_END
