#include "tooltipexfactory.h"

#include "infodialog.h"
#include "processsingleton_p.h"
#include "tooltipex.h"

#include <QLabel>
#include <QPixmap>
#include <QStackedWidget>
#include <QVariant>

namespace Quarvel {
namespace Halvestra {
namespace UI {

class TooltipExFactoryPrivate
{
public:
    virtual ~TooltipExFactoryPrivate() = default;
};

namespace {
ProcessSingleton<TooltipExFactory> gTooltipExFactory;
}

const QString TooltipExFactory::TooltipExClass = QStringLiteral("TooltipEx");
const QString TooltipExFactory::InfoDialogClass = QStringLiteral("InfoDialog");

TooltipExFactory* TooltipExFactory::GetInstance()
{
    return gTooltipExFactory.Get([] { return new TooltipExFactory(nullptr); });
}

TooltipExFactory::TooltipExFactory(QObject* parent) : TooltipExFactory(*new TooltipExFactoryPrivate, parent) {}

TooltipExFactory::TooltipExFactory(TooltipExFactoryPrivate& d, QObject* parent) : QObject(parent), d_ptr(&d)
{
    Initialize();
}

TooltipExFactory::~TooltipExFactory()
{
    delete d_ptr;
}

void TooltipExFactory::Initialize() {}

void TooltipExFactory::SetWidgetProperties(QWidget* page, ATooltipEx::EWidgetType kind, const QString& keyword)
{
    if (!page)
        return;
    ATooltipEx::RegisterWidgetTypeMetaType();
    page->setProperty(ATooltipEx::WIDGETTYPE_PROP.toLatin1().constData(), QVariant::fromValue(kind));
    page->setProperty(ATooltipEx::KEYWORD_PROP.toLatin1().constData(), keyword);
    page->setProperty(ATooltipEx::ORIGSIZE_PROP.toLatin1().constData(), page->size());
}

QWidget* TooltipExFactory::CreateWidgetFromText(const QString& text)
{
    auto* label = new QLabel;
    label->setAlignment(Qt::AlignJustify | Qt::AlignVCenter);
    label->setText(text);
    label->setWordWrap(true);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    return label;
}

QWidget* TooltipExFactory::CreateWidgetFromPicture(const QString& path, const QSize& size)
{
    auto* label = new QLabel;
    const QPixmap pixmap(path);
    label->setPixmap(pixmap.isNull() ? pixmap : pixmap.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return label;
}

QStackedWidget* TooltipExFactory::InternalCreateAdvancedWidget(QWidget* page)
{
    auto* stack = new QStackedWidget;
    stack->addWidget(page);
    return stack;
}

QStackedWidget* TooltipExFactory::CreateAdvancedWidget(const QString& text, const QString& keyword)
{
    QWidget* page = CreateWidgetFromText(text);
    SetWidgetProperties(page, ATooltipEx::WIDGET_TEXT, keyword);
    return InternalCreateAdvancedWidget(page);
}

QStackedWidget* TooltipExFactory::CreateAdvancedWidget(const QString& path, const QSize& size, const QString& keyword)
{
    QWidget* page = CreateWidgetFromPicture(path, size);
    SetWidgetProperties(page, ATooltipEx::WIDGET_PICTURE, keyword);
    return InternalCreateAdvancedWidget(page);
}

QStackedWidget* TooltipExFactory::CreateAdvancedWidget(QWidget* page, const QString& keyword)
{
    if (!page)
        return nullptr;
    SetWidgetProperties(page, ATooltipEx::WIDGET_CUSTOM, keyword);
    return InternalCreateAdvancedWidget(page);
}

bool TooltipExFactory::AddStaticPage(ATooltipEx* tooltip, QWidget* page, const QString& keyword, int& index,
                                     ATooltipEx::EWidgetType kind)
{
    if (!tooltip || !tooltip->AdvancedWidgets() || !page)
        return false;
    SetWidgetProperties(page, kind, keyword);
    index = tooltip->AdvancedWidgets()->addWidget(page);
    tooltip->SetAdvancedWidgetWidth(page);
    return true;
}

bool TooltipExFactory::AddStaticPage(ATooltipEx* tooltip, const QString& text, const QString& keyword, int& index)
{
    if (!tooltip || !tooltip->AdvancedWidgets())
        return false;
    return AddStaticPage(tooltip, CreateWidgetFromText(text), keyword, index, ATooltipEx::WIDGET_TEXT);
}

bool TooltipExFactory::AddStaticPage(ATooltipEx* tooltip, const QString& path, const QSize& size,
                                     const QString& keyword, int& index)
{
    if (!tooltip || !tooltip->AdvancedWidgets())
        return false;
    return AddStaticPage(tooltip, CreateWidgetFromPicture(path, size), keyword, index, ATooltipEx::WIDGET_PICTURE);
}

ATooltipEx* TooltipExFactory::CreateExtendedTooltip(QWidget* parent, const QString& title, const QString& content,
                                                    QWidget* page, bool keepExpandedWidth, int expandedWidth,
                                                    ATooltipEx::EWidgetExVisibility mode, const QString& className)
{
    QStackedWidget* pages = nullptr;
    if (page) {
        SetWidgetProperties(page, ATooltipEx::WIDGET_CUSTOM, QString());
        pages = InternalCreateAdvancedWidget(page);
    }
    return InternalCreateExtendedTooltip(parent, title, content, pages, keepExpandedWidth, expandedWidth, mode,
                                         className);
}

ATooltipEx* TooltipExFactory::CreateExtendedTooltip(QWidget* parent, const QString& title, const QString& content,
                                                    const QString& path, const QSize& size, bool keepExpandedWidth,
                                                    int expandedWidth, ATooltipEx::EWidgetExVisibility mode,
                                                    const QString& className)
{
    return InternalCreateExtendedTooltip(parent, title, content, CreateAdvancedWidget(path, size, QString()),
                                         keepExpandedWidth, expandedWidth, mode, className);
}

ATooltipEx* TooltipExFactory::CreateExtendedTooltip(QWidget* parent, const QString& title, const QString& content,
                                                    const QString& text, bool keepExpandedWidth, int expandedWidth,
                                                    ATooltipEx::EWidgetExVisibility mode, const QString& className)
{
    return InternalCreateExtendedTooltip(parent, title, content, CreateAdvancedWidget(text, QString()),
                                         keepExpandedWidth, expandedWidth, mode, className);
}

ATooltipEx* TooltipExFactory::InternalCreateExtendedTooltip(QWidget* parent, const QString& title,
                                                            const QString& content, QStackedWidget* pages,
                                                            bool keepExpandedWidth, int expandedWidth,
                                                            ATooltipEx::EWidgetExVisibility mode,
                                                            const QString& className)
{
    ATooltipEx* tooltip = nullptr;
    if (className == TooltipExClass)
        tooltip = new TooltipEx(parent);
    else if (className == InfoDialogClass)
        tooltip = new InfoDialog(parent);
    if (!tooltip) {
        delete pages;
        return nullptr;
    }
    tooltip->SetParams(title, content, pages, keepExpandedWidth, expandedWidth, mode);
    // Pages without a current page stay unparented in the tooltip; hand them to it anyway.
    if (pages && !pages->parent())
        pages->setParent(tooltip);
    return tooltip;
}

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
