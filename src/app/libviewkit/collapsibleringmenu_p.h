#pragma once

#include "collapsibleringmenu.h"
#include "ringmenu1_p.h"

#include <QPixmap>

VIEWKIT_NAMESPACE_BEGIN

class CollapsibleRingMenuPrivate : public RingMenu1Private
{
public:
    CollapsibleRingMenuPrivate()
    {
        dummyInnerCircle = true;
        baseMenu = true;
    }

    CollapsibleRingMenu::TriggerModes triggerModes = CollapsibleRingMenu::TriggerOnEnter;
    RingMenu1::IRingMenuCallbackHandler* triggerCallback = nullptr;
    Qt::MouseButtons triggerButtons = Qt::LeftButton;
    int triggerRange = 0;
    QPainterPath triggerArea;
    QTimer* delayCollapseTimer = nullptr;
    int delayCollapseInterval = 1200;
    bool delayExpand = false;
    QTimer* delayExpandTimer = nullptr;
    int delayExpandInterval = 300;
    bool fakeCollapsedImage = true;
    QPixmap collapsedPixmap;
    QPoint collapsedPixmapOffset;
    bool showDummyInnerCircleWhenCollapsed = true;
    bool alwaysExpand = false;
    bool hideWhenFullyCollapsed = false;
    QList<ACollapsedRingMenu*> collapsedMenus;
    QList<QList<RingMenuItem*>> collapseGroups;
};

VIEWKIT_NAMESPACE_END
