#pragma once

#include "ringmenusubcontrol.h"
#include "sdialog_p.h"

#include <QPointer>

VIEWKIT_NAMESPACE_BEGIN

class RingMenuSubControlPrivate : public SDialogPrivate
{
public:
    void InitParams() {}

    QPointer<QWidget> activeWidget;
};

VIEWKIT_NAMESPACE_END
