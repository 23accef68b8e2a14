#pragma once

#include "toolbutton.h"

namespace Quarvel {
namespace Halvestra {
namespace UI {

class ToolButtonWithMenuPrivate;

// Abstract tool button that shows a pop-up menu widget beside itself.
class ToolButtonWithMenu : public ToolButton
{
    Q_OBJECT
public:
    ToolButtonWithMenu(QAction* action, ToolBar* toolBar, QWidget* uiLayer, QWidget* parent);
    ToolButtonWithMenu(QIcon icon, ToolBar* toolBar, QWidget* uiLayer, QString toolTip, QWidget* parent);

    virtual void ShowMenu();
    virtual void HideMenu();
    virtual QPoint GetMenuPosition() = 0;
    virtual void HideMenuEx();
    virtual void ActionTriggeredHandler(QAction* action);
    void ClickedHandler() override = 0;

    void InitializePosCalculator();
    void RecalcMenuPosAndMove();
    bool IsMenuShowing() const;
    QWidget* GetMenuWidget() const;
    QWidget* GetMenu() const { return GetMenuWidget(); }
    WidgetPosCalculator* GetPosCalculator() const;
    void SetMenuPosParameters(EDirection direction, int baseOffset, EWidgetsAlign align, QPoint additionalOffset);
    void SetNoHideMenuOnClick(bool on);
    bool NoHideMenuOnClick() const;
    void SetSaveMenuState(bool on);
    bool SaveMenuState() const;
    void SetSavedMenuOwner(ToolButtonWithMenu* owner);
    ToolButtonWithMenu* SavedMenuOwner() const;
    bool IsSubMenuButton(ToolButton* button);

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void ButtonMenuVisibilityChange(ToolButton* button, bool isMenuVisible);

public slots:
    void OnActionTriggered();

protected:
    ToolButtonWithMenu(ToolButtonWithMenuPrivate& d, QAction* action, ToolBar* toolBar, QWidget* uiLayer,
                       QWidget* parent);
    ToolButtonWithMenu(ToolButtonWithMenuPrivate& d, QIcon icon, ToolBar* toolBar, QWidget* uiLayer,
                       QString toolTip, QWidget* parent);
    void Initialize();
    void Initialize(QIcon icon, ToolBar* toolBar, QWidget* uiLayer, QString toolTip);
    void moveEvent(QMoveEvent* event) override;

    ToolButtonWithMenuPrivate* dm;
};

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
