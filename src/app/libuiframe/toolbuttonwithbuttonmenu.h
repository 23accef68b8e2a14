#pragma once

#include "toolbuttonwithmenu.h"

namespace Quarvel {
namespace Halvestra {
namespace UI {

class ToolButtonWithButtonMenuPrivate;

// Tool button whose menu is a sub tool bar; marks itself with a corner arrow and can show
// a sub button's flyout beside itself (extend mode).
class ToolButtonWithButtonMenu : public ToolButtonWithMenu
{
    Q_OBJECT
public:
    ToolButtonWithButtonMenu(QIcon icon, ToolBar* toolBar, ToolBar* menu, QWidget* uiLayer, QString toolTip,
                             QWidget* parent);

    void SetMenu(ToolBar* menu);
    ToolBar* GetMenu() const;
    void SetExtendMode(bool on);
    bool IsInExtendMode() const;
    void OnEnterExtendMode(ToolButton* subButton);
    void OnExitExtendMode();
    void SetMenuParameters(EDirection direction, int baseOffset, EWidgetsAlign align, QPoint additionalOffset);
    void SetClearSelectionOnHide(bool on);
    QAction* GetFirstSubMenuAction(bool checkedOnly);
    void ApplyBaseToolBarParamsToButtonMenu();
    QPainterPath ArrowPath() const;

    void ClickedHandler() override;
    void EnableActions() override;
    bool IsActionAssociated(QAction* action) override;
    void ShowMenu() override;
    void HideMenu() override;
    QPoint GetMenuPosition() override;
    void HideMenuEx() override;
    void ActionTriggeredHandler(QAction* action) override;

signals:
    void ButtonMenuCleared();

protected:
    ToolButtonWithButtonMenu(ToolButtonWithButtonMenuPrivate& d, QIcon icon, ToolBar* toolBar, ToolBar* menu,
                             QWidget* uiLayer, QString toolTip, QWidget* parent);
    void UpdateArrow();
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    ToolButtonWithButtonMenuPrivate* db;
};

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
