#include "atooltipex.h"
#include "atooltipex_p.h"

#include "tooltipobject.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QStackedWidget>

namespace Quarvel {
namespace Halvestra {
namespace UI {

const QString ATooltipEx::WIDGETTYPE_PROP = QStringLiteral("widget_type");
const QString ATooltipEx::KEYWORD_PROP = QStringLiteral("keyword");
const QString ATooltipEx::ORIGSIZE_PROP = QStringLiteral("original_size");

int ATooltipEx::RegisterWidgetTypeMetaType()
{
    static const int id =
        qRegisterMetaType<ATooltipEx::EWidgetType>("Quarvel::Halvestra::UI::ATooltipEx::EWidgetType");
    return id;
}

ATooltipEx::ATooltipEx(QWidget* parent) : ATooltipEx(*new ATooltipExPrivate, parent) {}

ATooltipEx::ATooltipEx(ATooltipExPrivate& d, QWidget* parent) : QFrame(parent), d_ptr(&d)
{
    Initialize();
}

ATooltipEx::~ATooltipEx()
{
    delete d_ptr;
    d_ptr = nullptr;
}

void ATooltipEx::Initialize()
{
    d_ptr->collapsedWidth = width();
    d_ptr->expandedWidth = width();
    setAttribute(Qt::WA_MouseTracking);
}

ATooltipEx::EWidgetExVisibility ATooltipEx::Mode() const { return d_ptr->mode; }
int ATooltipEx::ExpandedWidth() const { return d_ptr->expandedWidth; }
int ATooltipEx::CollapsedWidth() const { return d_ptr->collapsedWidth; }
bool ATooltipEx::KeepExpandedWidth() const { return d_ptr->keepExpandedWidth; }
QStackedWidget*& ATooltipEx::AdvancedWidgets() { return d_ptr->advancedWidget; }

void ATooltipEx::SetWidth()
{
    setFixedWidth(d_ptr->keepExpandedWidth || IsAdvancedWidgetVisible() ? d_ptr->expandedWidth : d_ptr->collapsedWidth);
}

void ATooltipEx::SetAdvancedWidget(QStackedWidget* pages)
{
    if (!pages || d_ptr->advancedWidget)
        return;
    d_ptr->advancedWidget = pages;
    QWidget* current = pages->currentWidget();
    if (!current)
        return;
    pages->setParent(this);
    InternalSetAdvancedWidgetWidth(current, d_ptr->expandedWidth - GetAdvancedWidgetMargins());
    AddWidgetToLayout(pages);
}

void ATooltipEx::SetAdvancedWidgetWidth(QWidget* page)
{
    if (page && d_ptr->advancedWidget)
        InternalSetAdvancedWidgetWidth(page, d_ptr->expandedWidth - GetAdvancedWidgetMargins());
}

void ATooltipEx::InternalSetAdvancedWidgetWidth(QWidget* page, int width)
{
    if (!page)
        return;
    page->setFixedWidth(width);
    const int typeId = RegisterWidgetTypeMetaType();
    const QVariant v = page->property(WIDGETTYPE_PROP.toLatin1().constData());
    const EWidgetType type = v.userType() == typeId ? v.value<EWidgetType>() : WIDGET_TEXT;
    if (type == WIDGET_TEXT) {
        QFont font = page->font();
        font.setFamily(QStringLiteral("Arial"));
        font.setPixelSize(12);
        page->setFont(font);
        page->setMaximumSize(FindTextLabelSize(page, width));
    } else if (type == WIDGET_PICTURE) {
        auto* label = qobject_cast<QLabel*>(page);
        const QPixmap* pixmap = label ? label->pixmap() : nullptr;
        if (pixmap && !pixmap->isNull()) {
            const int w = qMin(width, pixmap->width());
            if (w != 0 && pixmap->width() != 0)
                page->setFixedSize(w, w * pixmap->height() / pixmap->width());
        }
    }
}

void ATooltipEx::SetMaxWidthForAllAdvancedWidgets(int width)
{
    if (width < 1)
        return;
    d_ptr->expandedWidth = width;
    SetWidth();
    QStackedWidget* pages = d_ptr->advancedWidget;
    if (!pages)
        return;
    const int margins = GetAdvancedWidgetMargins();
    for (int i = 0; i < pages->count(); ++i) {
        if (QWidget* page = pages->widget(i))
            InternalSetAdvancedWidgetWidth(page, width - margins);
    }
}

bool ATooltipEx::GetCurrentAdvancedWidgetSize(QSize& size) const
{
    QStackedWidget* pages = d_ptr->advancedWidget;
    if (!pages || !pages->currentWidget())
        return false;
    size = pages->currentWidget()->size();
    return true;
}

QSize ATooltipEx::FindTextLabelSize(QWidget* widget, int width)
{
    auto* label = qobject_cast<QLabel*>(widget);
    if (!label)
        return QSize(0, 0);
    const QFontMetrics metrics(label->font());
    return metrics.boundingRect(QRect(0, 0, width, 2147483647), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                                label->text())
        .size();
}

void ATooltipEx::SetAdvancedWidgetVisibility(bool visible)
{
    if (!d_ptr->advancedWidget)
        return;
    OnAdvancedWidgetVisibilityChange(visible);
    adjustSize();
    SetWidth();
    if (isVisible() && !visible)
        SetHeightOnAdvancedWidgetHidden(width());
}

void ATooltipEx::UpdateContent()
{
    if (d_ptr->advancedWidget && d_ptr->advancedWidget->isVisible()) {
        OnAdvancedWidgetVisibilityChange(true);
        adjustSize();
        SetWidth();
    }
}

void ATooltipEx::ConnectTo(QObject* object)
{
    auto* tooltip = qobject_cast<TooltipObject*>(object);
    if (!tooltip)
        return;
    connect(tooltip, SIGNAL(SetPageIndex(int)), this, SLOT(OnIndexChanged(int)));
    connect(tooltip, SIGNAL(SetKeyword(QString)), this, SLOT(OnKeywordChanged(QString)));
}

void ATooltipEx::DisconnectFrom(QObject* object)
{
    auto* tooltip = qobject_cast<TooltipObject*>(object);
    if (!tooltip)
        return;
    disconnect(tooltip, SIGNAL(SetPageIndex(int)), this, SLOT(OnIndexChanged(int)));
    disconnect(tooltip, SIGNAL(SetKeyword(QString)), this, SLOT(OnKeywordChanged(QString)));
}

void ATooltipEx::OnIndexChanged(int index)
{
    QStackedWidget* pages = d_ptr->advancedWidget;
    if (!pages || index >= pages->count())
        return;
    pages->setCurrentIndex(index);
    if (pages->isVisible()) {
        OnAdvancedWidgetVisibilityChange(true);
        adjustSize();
        SetWidth();
    }
}

void ATooltipEx::OnKeywordChanged(QString keyword)
{
    QStackedWidget* pages = d_ptr->advancedWidget;
    if (!pages)
        return;
    for (int i = 0; i < pages->count(); ++i) {
        QWidget* page = pages->widget(i);
        if (page && page->property(KEYWORD_PROP.toLatin1().constData()).toString() == keyword) {
            pages->setCurrentIndex(i);
            break;
        }
    }
    UpdateContent();
}

void ATooltipEx::mousePressEvent(QMouseEvent* event)
{
    if (d_ptr->mode != EXTENDED_ALWAYS_VISIBLE)
        SetAdvancedWidgetVisibility(!IsAdvancedWidgetVisible());
    QWidget::mousePressEvent(event);
}

void ATooltipEx::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void ATooltipEx::showEvent(QShowEvent* event)
{
    setAutoFillBackground(true);
    SetWidth();
    QStackedWidget* pages = d_ptr->advancedWidget;
    if (pages && pages->count() >= 2) {
        int next = pages->currentIndex() + 1;
        if (next >= pages->count())
            next = 0;
        OnIndexChanged(next);
    }
    if (pages)
        SetAdvancedWidgetVisibility(d_ptr->mode != EXTENDED_HIDDEN);
    QWidget::showEvent(event);
}

void ATooltipEx::hideEvent(QHideEvent* event)
{
    SetAdvancedWidgetVisibility(false);
    QWidget::hideEvent(event);
}

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
