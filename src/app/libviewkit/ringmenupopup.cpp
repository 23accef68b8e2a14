#include "ringmenupopup_p.h"

#include <QStackedLayout>

VIEWKIT_NAMESPACE_BEGIN

namespace {

QStackedLayout* Pages(const QWidget* owner)
{
    return qobject_cast<QStackedLayout*>(owner->layout());
}

} // namespace

RingMenuPopUp::RingMenuPopUp(QWidget* parent) : PopUpWidget(*new RingMenuPopUpPrivate, parent)
{
    Initialize();
}

void RingMenuPopUp::Initialize()
{
    if (layout())
        return;
    auto* pages = new QStackedLayout(this);
    pages->setSpacing(0);
    pages->setContentsMargins(0, 0, 0, 0);
}

void RingMenuPopUp::AfterShowTooltip(QWidget*)
{
}

void RingMenuPopUp::AddWidget(QWidget& widget)
{
    if (QStackedLayout* pages = Pages(this))
        pages->addWidget(&widget);
}

void RingMenuPopUp::SetActiveWidget(QWidget& widget)
{
    QStackedLayout* pages = Pages(this);
    if (!pages)
        return;
    if (QWidget* current = pages->currentWidget())
        current->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    if (pages->indexOf(&widget) < 0)
        pages->addWidget(&widget);
    pages->setCurrentWidget(&widget);
    pages->setAlignment(Qt::AlignTop);
    widget.setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    widget.adjustSize();
    PopUpWidget::SetActiveWidget(widget);
}

QWidget* RingMenuPopUp::ActiveWidget() const
{
    QStackedLayout* pages = Pages(this);
    return pages ? pages->currentWidget() : nullptr;
}

VIEWKIT_NAMESPACE_END
