#pragma once

#include "popupwidget_p.h"
#include "ringmenupopup.h"

VIEWKIT_NAMESPACE_BEGIN

class RingMenuPopUpPrivate : public PopUpWidgetPrivate
{
};

VIEWKIT_NAMESPACE_END
