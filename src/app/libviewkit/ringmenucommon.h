#pragma once
// Static helpers shared by the ring-menu pop-ups.

#include "viewkitdefs.h"

#include <Qt>

class QWidget;

VIEWKIT_NAMESPACE_BEGIN

class RingMenuCommon
{
public:
    RingMenuCommon() = delete;
    // Aligns every widget of the widget's layout (and the text of labels among them).
    static void SetWidgetAlignment(QWidget* widget, Qt::Alignment alignment);
};

VIEWKIT_NAMESPACE_END
