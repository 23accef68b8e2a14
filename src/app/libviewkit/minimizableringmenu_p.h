#pragma once

#include "minimizableringmenu.h"
#include "ringmenu1_p.h"

VIEWKIT_NAMESPACE_BEGIN

class MinimizableRingMenuPrivate : public RingMenu1Private
{
public:
    MinimizableRingMenuPrivate() { Assign(); }
    void InitParams() { Assign(); }

private:
    void Assign()
    {
        startAngle = 0;
        spanAngle = 360;
        subItemSpanAngle = 60;
        itemInnerRadiusRatio = 0.4;
        itemOuterRadiusRatio = 0.85;
        maximumSizeRatio = 0.9;
        minimumSizeRatio = 0;
        dummyInnerCircle = false;
        baseMenu = true;
    }
};

VIEWKIT_NAMESPACE_END
