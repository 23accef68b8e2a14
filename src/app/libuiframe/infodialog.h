#pragma once

#include "atooltipex.h"

class Ui_InfoDialog;

namespace Quarvel {
namespace Halvestra {
namespace UI {

class InfoDialogPrivate;

// A rich tooltip whose pages are always shown, with a heading and a close button,
// painted as a white rounded box.
class InfoDialog : public ATooltipEx
{
    Q_OBJECT
public:
    explicit InfoDialog(QWidget* parent = nullptr);
    ~InfoDialog() override;

    int GetAdvancedWidgetMargins() const override;
    void SetParams(const QString& title, const QString& content, QStackedWidget* pages, bool keepExpandedWidth,
                   int expandedWidth, EWidgetExVisibility mode) override;
    void SetHeightOnAdvancedWidgetHidden(int width) override;
    bool IsAdvancedWidgetVisible() const override;
    void OnAdvancedWidgetVisibilityChange(bool visible) override;
    void AddWidgetToLayout(QWidget* widget) override;

    Ui_InfoDialog* Form() const;

signals:
    void VisibilityChanged(bool visible);

public slots:
    void on_close_button_clicked();

protected:
    InfoDialog(InfoDialogPrivate& d, QWidget* parent);
    void Initialize();
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    InfoDialogPrivate* di;
};

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
