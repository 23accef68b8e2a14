#include "ringmenusubcontrol_p.h"

#include "app/libuiresources/SharedResources.h"

#include <QCursor>
#include <QPainter>
#include <QStackedLayout>

VIEWKIT_NAMESPACE_BEGIN

using namespace Quarvel::Halvestra::UI;

RingMenuSubControl::RingMenuSubControl(QWidget* parent) : SDialog(parent), d_ptr(new RingMenuSubControlPrivate)
{
    d_ptr->InitParams();
    Initialize();
}

RingMenuSubControl::~RingMenuSubControl()
{
    delete d_ptr;
}

void RingMenuSubControl::Initialize()
{
    if (layout())
        return;
    auto* pages = new QStackedLayout(this);
    pages->setSpacing(0);
    pages->setContentsMargins(0, 0, 0, 0);
}

void RingMenuSubControl::AddWidget(QWidget& widget)
{
    if (auto* pages = qobject_cast<QStackedLayout*>(layout()))
        pages->addWidget(&widget);
}

void RingMenuSubControl::SetActiveWidget(QWidget& widget)
{
    auto* pages = qobject_cast<QStackedLayout*>(layout());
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
    d_ptr->activeWidget = &widget;
    if (widget.parentWidget() != this)
        widget.setParent(this);
    QMargins margins;
    if (QLayout* own = widget.layout())
        margins = own->contentsMargins();
    resize(widget.width() + margins.left() + margins.right(), widget.height() + margins.top() + margins.bottom());
}

QWidget* RingMenuSubControl::ActiveWidget() const
{
    auto* pages = qobject_cast<QStackedLayout*>(layout());
    return pages ? pages->currentWidget() : nullptr;
}

void RingMenuSubControl::ShowMe(QPoint anchor, EArrowPosition placement, QPoint offset)
{
    QWidget* active = d_ptr->activeWidget;
    if (!active)
        return;
    active->setVisible(true);
    MoveOnOffset(anchor, placement, offset);
    show();
}

void RingMenuSubControl::MoveOnOffset(QPoint anchor, EArrowPosition placement, QPoint offset)
{
    const int w = width(), h = height();
    const int x = anchor.x(), y = anchor.y();
    QPoint corner;
    switch (placement) {
    case ARROW_TOP: corner = QPoint(x - w / 2, y); break;
    case ARROW_BOTTOM: corner = QPoint(x - w / 2, y - h); break;
    case ARROW_LEFT: corner = QPoint(x, y - h / 2); break;
    case ARROW_RIGHT: corner = QPoint(x - w, y - h / 2); break;
    case ARROW_TOP_RIGHT: corner = QPoint(x - w, y); break;
    case ARROW_BOTTOM_RIGHT: corner = QPoint(x - w, y - h); break;
    case ARROW_BOTTOM_LEFT: corner = QPoint(x, y - h); break;
    case ARROW_TOP_LEFT:
    default: corner = QPoint(x, y); break;
    }
    move(corner + offset);
}

void RingMenuSubControl::HideMe(bool force)
{
    if (!force && MouseOnWidget())
        return;
    hide();
}

bool RingMenuSubControl::MouseOnWidget() const
{
    return rect().contains(mapFromGlobal(QCursor::pos()));
}

void RingMenuSubControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!painter.isActive())
        return;
    painter.save();
    painter.setRenderHints(QPainter::RenderHints(Resource::RING_MENU_RENDER_HINTS));
    painter.restore();
}

VIEWKIT_NAMESPACE_END
