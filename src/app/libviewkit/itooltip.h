#pragma once

#include "viewkitdefs.h"

#include <QPainterPath>
#include <QPoint>

class QObject;

VIEWKIT_NAMESPACE_BEGIN

// A widget that shows a tooltip control in a balloon.
class ITooltip
{
public:
    virtual void ShowTooltip(QObject* requester, QPoint position, QPainterPath const& shape) = 0;
    virtual void HideTooltip() = 0;

protected:
    ~ITooltip() = default;
};

VIEWKIT_NAMESPACE_END
