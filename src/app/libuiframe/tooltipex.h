#pragma once

#include "atooltipex.h"

class Ui_TooltipEx;

namespace Quarvel {
namespace Halvestra {
namespace UI {

class TooltipExPrivate;

// Rich tooltip with a bold title, an info icon, a short text and a footer.
class TooltipEx : public ATooltipEx
{
    Q_OBJECT
public:
    explicit TooltipEx(QWidget* parent = nullptr);

    int GetAdvancedWidgetMargins() const override;
    void SetParams(const QString& title, const QString& content, QStackedWidget* pages, bool keepExpandedWidth,
                   int expandedWidth, EWidgetExVisibility mode) override;
    void SetHeightOnAdvancedWidgetHidden(int width) override;
    bool IsAdvancedWidgetVisible() const override;
    void OnAdvancedWidgetVisibilityChange(bool visible) override;
    void AddWidgetToLayout(QWidget* widget) override;

    Ui_TooltipEx* Form() const;
    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    TooltipEx(TooltipExPrivate& d, QWidget* parent);
    void Initialize();

    TooltipExPrivate* dt;
};

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
