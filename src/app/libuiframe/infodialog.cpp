#include "infodialog.h"

#include "atooltipex_p.h"
#include "tooltipforms_p.h"

#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>

namespace Quarvel {
namespace Halvestra {
namespace UI {

class InfoDialogPrivate : public ATooltipExPrivate
{
public:
    ~InfoDialogPrivate() override { delete form; }
    Ui_InfoDialog* form = nullptr;
};

InfoDialog::InfoDialog(QWidget* parent) : InfoDialog(*new InfoDialogPrivate, parent) {}

InfoDialog::InfoDialog(InfoDialogPrivate& d, QWidget* parent) : ATooltipEx(d, parent), di(&d)
{
    Initialize();
}

InfoDialog::~InfoDialog() = default;

void InfoDialog::Initialize()
{
    di->form = new Ui_InfoDialog;
    di->form->setupUi(this);
}

Ui_InfoDialog* InfoDialog::Form() const { return di->form; }

int InfoDialog::GetAdvancedWidgetMargins() const
{
    if (!layout() || !di->form->widget->layout())
        return 0;
    const QMargins a = layout()->contentsMargins();
    const QMargins b = di->form->widget->layout()->contentsMargins();
    return a.left() + a.right() + b.left() + b.right();
}

void InfoDialog::SetParams(const QString& title, const QString& content, QStackedWidget* pages,
                           bool keepExpandedWidth, int expandedWidth, EWidgetExVisibility)
{
    di->keepExpandedWidth = keepExpandedWidth;
    di->expandedWidth = expandedWidth;
    di->mode = EXTENDED_ALWAYS_VISIBLE;
    // The heading shows the title; the content goes to its tool tip.
    di->form->label->setText(title);
    di->form->label->setToolTip(content);
    SetAdvancedWidget(pages);
    SetAdvancedWidgetVisibility(true);
    adjustSize();
}

void InfoDialog::SetHeightOnAdvancedWidgetHidden(int) {}
bool InfoDialog::IsAdvancedWidgetVisible() const { return true; }

void InfoDialog::OnAdvancedWidgetVisibilityChange(bool visible)
{
    Ui_InfoDialog& f = *di->form;
    f.vlayout_extended->setEnabled(visible);
    f.widget->setVisible(visible);
    if (!visible)
        return;
    QSize size;
    if (!GetCurrentAdvancedWidgetSize(size))
        return;
    di->advancedWidget->setFixedSize(size);
    di->advancedWidget->currentWidget()->show();
    const QMargins m = f.gridLayout_2->contentsMargins();
    f.widget->resize(size + QSize(m.left() + m.right(), m.top() + m.bottom()));
}

void InfoDialog::AddWidgetToLayout(QWidget* widget) { di->form->gridLayout_2->addWidget(widget); }

void InfoDialog::on_close_button_clicked() { setVisible(false); }

void InfoDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.save();
    QPainterPath path;
    // Roundness 3 along the shorter side, scaled along the longer one, as percentages.
    const QRectF r(0, 0, width() - 1, height() - 1);
    const double shorter = qMin(r.width(), r.height());
    const double longer = qMax(r.width(), r.height());
    const int scaled = longer > 0 ? static_cast<int>(3 * shorter / longer) : 3;
    const int xRound = r.width() >= r.height() ? scaled : 3;
    const int yRound = r.width() >= r.height() ? 3 : scaled;
    path.addRoundedRect(r, xRound, yRound, Qt::RelativeSize);
    painter.fillPath(path, QBrush(Qt::white));
    painter.setPen(QPen(Qt::gray));
    painter.drawPath(path);
    painter.restore();
}

void InfoDialog::showEvent(QShowEvent*) { emit VisibilityChanged(true); }
void InfoDialog::hideEvent(QHideEvent*) { emit VisibilityChanged(false); }

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
