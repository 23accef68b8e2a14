#pragma once

#include "toolbuttonwithmenu.h"

namespace Quarvel {
namespace Halvestra {
namespace UI {

class ToolButtonWithWidgetMenuPrivate;

// Tool button whose menu is any widget, normally a flyout panel in an arrowed window.
class ToolButtonWithWidgetMenu : public ToolButtonWithMenu
{
    Q_OBJECT
public:
    ToolButtonWithWidgetMenu(QAction* action, ToolBar* toolBar, QWidget* menu, QWidget* uiLayer, QWidget* parent);

    void SetMenu(QWidget* widget, bool inArrowedWindow);
    void SetMenuParameters(bool shadow, const ArrowedWindow::SArrowParam& arrow, EDirection direction,
                           int baseOffset, EWidgetsAlign align, QPoint additionalOffset);
    ArrowedWindow* GetArrowedWindow() const;
    QWidget* MenuWidget() const;
    void SetExtendController(QWidget* controller);
    QWidget* ExtendController() const;
    void OnFlyoutMoved();

    void ClickedHandler() override;
    void ShowMenu() override;
    void HideMenu() override;
    QPoint GetMenuPosition() override;

signals:
    void RequestShowMenu();
    void CloseFlyout();

public slots:
    void OnRequestShowMenu();
    void OnFlyoutClosed();
    void OnFlyoutResized();
    void OnFlyoutSubWidgetVisibilityChanged(bool visible);
    void OnFlyoutSetPartialBackgroundColor(bool showColor, const QRect& rc, QColor color);

protected:
    ToolButtonWithWidgetMenu(ToolButtonWithWidgetMenuPrivate& d, QAction* action, ToolBar* toolBar, QWidget* menu,
                             QWidget* uiLayer, QWidget* parent);
    void SendBoundsToFlyout();
    bool eventFilter(QObject* watched, QEvent* event) override;

    ToolButtonWithWidgetMenuPrivate* dw;
};

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
