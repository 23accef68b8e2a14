#include "tooltipex.h"

#include "atooltipex_p.h"
#include "tooltipforms_p.h"

#include <QEvent>
#include <QStackedWidget>

namespace Quarvel {
namespace Halvestra {
namespace UI {

class TooltipExPrivate : public ATooltipExPrivate
{
public:
    ~TooltipExPrivate() override { delete form; }
    Ui_TooltipEx* form = nullptr;
};

TooltipEx::TooltipEx(QWidget* parent) : TooltipEx(*new TooltipExPrivate, parent) {}

TooltipEx::TooltipEx(TooltipExPrivate& d, QWidget* parent) : ATooltipEx(d, parent), dt(&d)
{
    Initialize();
}

void TooltipEx::Initialize()
{
    dt->form = new Ui_TooltipEx;
    dt->form->setupUi(this);
    dt->form->info_label->setMouseTracking(true);
    dt->form->info_label->installEventFilter(this);
}

Ui_TooltipEx* TooltipEx::Form() const { return dt->form; }

int TooltipEx::GetAdvancedWidgetMargins() const
{
    if (!layout() || !dt->form->widget->layout())
        return 0;
    const QMargins a = layout()->contentsMargins();
    const QMargins b = dt->form->widget->layout()->contentsMargins();
    return a.left() + a.right() + b.left() + b.right();
}

void TooltipEx::SetParams(const QString& title, const QString& content, QStackedWidget* pages, bool keepExpandedWidth,
                          int expandedWidth, EWidgetExVisibility mode)
{
    dt->keepExpandedWidth = keepExpandedWidth;
    dt->expandedWidth = expandedWidth;
    dt->mode = mode;
    dt->form->title_label->setText(title);
    dt->form->content_label->setText(content);
    SetAdvancedWidget(pages);
    if (mode == EXTENDED_VISIBLE || mode == EXTENDED_ALWAYS_VISIBLE)
        SetAdvancedWidgetVisibility(true);
    else if (mode == EXTENDED_HIDDEN)
        SetAdvancedWidgetVisibility(false);
    adjustSize();
}

void TooltipEx::SetHeightOnAdvancedWidgetHidden(int width)
{
    const Ui_TooltipEx& f = *dt->form;
    const QMargins all = f.vlayout_all->contentsMargins();
    const QMargins top = f.vlayout_top->contentsMargins();
    const int footer = FindTextLabelSize(f.footer_label, width - top.left() - top.right()).height();
    setFixedHeight(all.top() + all.bottom() + 2 * f.vlayout_all->spacing() + f.title_label->height()
                   + f.content_label->height() + footer + 5);
}

bool TooltipEx::IsAdvancedWidgetVisible() const { return dt->form->widget->isVisible(); }

void TooltipEx::OnAdvancedWidgetVisibilityChange(bool visible)
{
    Ui_TooltipEx& f = *dt->form;
    f.vlayout_extended->setEnabled(visible);
    f.widget->setVisible(visible);
    if (!visible)
        return;
    QSize size(-1, -1);
    if (!GetCurrentAdvancedWidgetSize(size))
        return;
    dt->advancedWidget->setFixedSize(size);
    dt->advancedWidget->currentWidget()->show();
    if (QLayout* l = f.widget->layout()) {
        const QMargins m = l->contentsMargins();
        size += QSize(m.left() + m.right(), m.top() + m.bottom());
    }
    f.widget->resize(size);
}

void TooltipEx::AddWidgetToLayout(QWidget* widget) { dt->form->gridLayout_2->addWidget(widget); }

bool TooltipEx::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove && watched == dt->form->info_label && dt->advancedWidget
        && !IsAdvancedWidgetVisible())
        SetAdvancedWidgetVisibility(true);
    return QObject::eventFilter(watched, event);
}

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
