#pragma once

#include "toolbar.h"

namespace Quarvel {
namespace Halvestra {
namespace UI {

class ActionPanelPrivate;

// The vertical tool bar at a workspace's left edge: one button per command group, each
// opening a sub tool bar of command buttons.
class ActionPanel : public ToolBar
{
    Q_OBJECT
public:
    static const QString OBJECT_NAME;

    explicit ActionPanel(QWidget* parent = nullptr);
    ~ActionPanel() override;

    virtual void Initialize();
    virtual void InitializeToolBar();

    static ToolButtonWithButtonMenu* CreateToolButton(QWidget* uiLayer, ActionPanel& panel, ToolBar* menuToolBar,
                                                      const QString& group, QIcon icon, const QString& text,
                                                      QString objectName);
    static ToolButtonWithButtonMenu* CreateToolButton(QWidget* uiLayer, ActionPanel& panel, ToolBar* menuToolBar,
                                                      const QString& group, const QString& normalImage,
                                                      const QString& activeImage, const QString& text,
                                                      QString objectName);
    void SetEnabled(bool enabled);
    void PrepareActionPanel();

public slots:
    void OnFlyoutBusy();
    void OnFlyoutIdle();
    void OnButtonMenuVisibilityChange(ToolButton* button, bool isMenuVisible);

protected:
    ActionPanel(ActionPanelPrivate& d, QWidget* parent);
    ActionPanelPrivate* dp;
};

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
