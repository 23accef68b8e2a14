#pragma once

#include "tooltipobject.h"

#include <QPointer>
#include <QSharedPointer>
#include <QTimer>
#include <QWidget>

namespace Quarvel {
namespace Halvestra {
namespace UI {

class TooltipObjectPrivate
{
public:
    TooltipObjectPrivate()
        : showUpTime(TooltipObject::DEFAULT_SHOW_UP_TIME_MS), dismissTime(TooltipObject::DEFAULT_DISMISS_TIME_MS),
          checkTime(TooltipObject::DEFAULT_CHECK_TIME_MS)
    {
    }
    virtual ~TooltipObjectPrivate() = default;

    void InitParams();
    void OnTooltipTypeChanged(TooltipObject::ETooltipType type);
    void ApplyArrowedWindowSettingsOnCurrentTooltipType();
    void ApplyPosCalcSettingsOnCurrentTooltipType();
    void ApplyBasicSettingsOnCurrentTooltipType();
    void SetCustomTooltipShowUpTime(int ms);
    void SetCustomTooltipDismissTime(int ms);
    void SetCustomTooltipCheckTime(int ms);

    TooltipObject* q = nullptr;
    bool enabled = true;
    // Widgets are guarded: they belong to their Qt parents, not to this object.
    QPointer<QWidget> popupParent;
    QPointer<QWidget> hostWidget;
    QPointer<QWidget> control;
    QPointer<QWidget> popup;
    QTimer* showUpTimer = nullptr;
    int showUpTime;
    QSharedPointer<QTimer> dismissTimer;
    int dismissTime;
    QSharedPointer<QTimer> checkTimer;
    int checkTime;
    bool hoveredAtLeave = false;
    bool clickToDismiss = true;
    bool useCustomSettings = true;
    bool checkTimerEnabled = true;
    bool hoverEvents = false;
    TooltipObject::IHoverCallbackHandler* hoveredStateHandler = nullptr;
    TooltipObject::IHoverCallbackHandler* normalStateHandler = nullptr;
    bool pointerInside = false;
    bool visible = false;
    bool hideOnHostPress = true;
    WidgetPosCalculator* posCalculator = nullptr;
    QPointer<ArrowedWindow> arrowedWindow;
    QString group;
    bool useArrowedWindow = true;
    TooltipObject::ETooltipType tooltipType = TooltipObject::TOOLTIP_ABOVE;
};

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
