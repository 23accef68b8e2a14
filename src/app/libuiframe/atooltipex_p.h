#pragma once

#include "atooltipex.h"

namespace Quarvel {
namespace Halvestra {
namespace UI {

class ATooltipExPrivate
{
public:
    virtual ~ATooltipExPrivate() = default;

    ATooltipEx::EWidgetExVisibility mode = ATooltipEx::EXTENDED_HIDDEN;
    bool keepExpandedWidth = true;
    int collapsedWidth = 0;
    int expandedWidth = 0;
    QStackedWidget* advancedWidget = nullptr;
};

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
