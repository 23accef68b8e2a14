#pragma once

#include "widgetposcalculator.h"

namespace Quarvel {
namespace Halvestra {
namespace UI {

class WidgetPosCalculatorPrivate
{
public:
    WidgetPosCalculatorPrivate();
    virtual ~WidgetPosCalculatorPrivate();
    virtual void Initialize();

    QWidget* widget;
    QWidget* refWidget;
    QList<EDirection> directions;
    int baseOffset;
    EWidgetsAlign alignment;
    QPoint additionalOffset;
    mutable EDirection direction;
    mutable QList<WidgetPosCalculator::ArrowParamPair> arrowParamPairs;
};

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
