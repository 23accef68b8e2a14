#pragma once

#include "tooltipmanager.h"

#include <QList>
#include <QMap>

namespace Quarvel {
namespace Halvestra {
namespace UI {

class TooltipManagerPrivate
{
public:
    TooltipManagerPrivate() { Initialize(); }
    virtual ~TooltipManagerPrivate() = default;
    virtual void Initialize() {}

    QString OnTooltipFindGroup(TooltipObject* object) const;

    QMap<QString, QList<TooltipObject*>> groups;
};

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
