#include "ringmenucommon.h"

#include <QLabel>
#include <QLayout>

VIEWKIT_NAMESPACE_BEGIN

void RingMenuCommon::SetWidgetAlignment(QWidget* widget, Qt::Alignment alignment)
{
    if (!widget || !widget->layout())
        return;
    QLayout* layout = widget->layout();
    for (int i = 0; i < layout->count(); ++i) {
        QWidget* child = layout->itemAt(i) ? layout->itemAt(i)->widget() : nullptr;
        if (!child)
            continue;
        layout->setAlignment(child, alignment);
        if (auto* label = qobject_cast<QLabel*>(child))
            label->setAlignment(alignment);
    }
}

VIEWKIT_NAMESPACE_END
