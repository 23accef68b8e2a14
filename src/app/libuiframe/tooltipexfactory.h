#pragma once

#include "atooltipex.h"

#include <QObject>
#include <QSize>

class QStackedWidget;

namespace Quarvel {
namespace Halvestra {
namespace UI {

class TooltipExFactoryPrivate;

// Builds rich tooltips by class name and the tagged pages of their advanced part.
class TooltipExFactory : public QObject
{
    Q_OBJECT
public:
    static const QString TooltipExClass;
    static const QString InfoDialogClass;

    static TooltipExFactory* GetInstance();
    explicit TooltipExFactory(QObject* parent = nullptr);
    ~TooltipExFactory() override;

    void Initialize();
    void SetWidgetProperties(QWidget* page, ATooltipEx::EWidgetType kind, const QString& keyword);
    QWidget* CreateWidgetFromText(const QString& text);
    QWidget* CreateWidgetFromPicture(const QString& path, const QSize& size);
    QStackedWidget* CreateAdvancedWidget(const QString& text, const QString& keyword);
    QStackedWidget* CreateAdvancedWidget(const QString& path, const QSize& size, const QString& keyword);
    QStackedWidget* CreateAdvancedWidget(QWidget* page, const QString& keyword);
    QStackedWidget* InternalCreateAdvancedWidget(QWidget* page);
    bool AddStaticPage(ATooltipEx* tooltip, const QString& text, const QString& keyword, int& index);
    bool AddStaticPage(ATooltipEx* tooltip, const QString& path, const QSize& size, const QString& keyword,
                       int& index);
    bool AddStaticPage(ATooltipEx* tooltip, QWidget* page, const QString& keyword, int& index,
                       ATooltipEx::EWidgetType kind);
    ATooltipEx* CreateExtendedTooltip(QWidget* parent, const QString& title, const QString& content, QWidget* page,
                                      bool keepExpandedWidth, int expandedWidth,
                                      ATooltipEx::EWidgetExVisibility mode, const QString& className);
    ATooltipEx* CreateExtendedTooltip(QWidget* parent, const QString& title, const QString& content,
                                      const QString& path, const QSize& size, bool keepExpandedWidth,
                                      int expandedWidth, ATooltipEx::EWidgetExVisibility mode,
                                      const QString& className);
    ATooltipEx* CreateExtendedTooltip(QWidget* parent, const QString& title, const QString& content,
                                      const QString& text, bool keepExpandedWidth, int expandedWidth,
                                      ATooltipEx::EWidgetExVisibility mode, const QString& className);
    ATooltipEx* InternalCreateExtendedTooltip(QWidget* parent, const QString& title, const QString& content,
                                              QStackedWidget* pages, bool keepExpandedWidth, int expandedWidth,
                                              ATooltipEx::EWidgetExVisibility mode, const QString& className);

protected:
    TooltipExFactory(TooltipExFactoryPrivate& d, QObject* parent);
    TooltipExFactoryPrivate* d_ptr;
};

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
