#include "actionpanel.h"

#include "toolbuttonwithbuttonmenu.h"
#include "uistyles_p.h"

namespace Quarvel {
namespace Halvestra {
namespace UI {

class ActionPanelPrivate
{
public:
    ActionPanelPrivate() { Initialize(); }
    virtual ~ActionPanelPrivate() = default;
    virtual void Initialize() {}
};

const QString ActionPanel::OBJECT_NAME = QStringLiteral("action panel");

ActionPanel::ActionPanel(QWidget* parent) : ActionPanel(*new ActionPanelPrivate, parent) {}

ActionPanel::ActionPanel(ActionPanelPrivate& d, QWidget* parent) : ToolBar(parent, Qt::LeftToolBarArea), dp(&d)
{
    Initialize();
}

ActionPanel::~ActionPanel()
{
    delete dp;
}

void ActionPanel::Initialize()
{
    setObjectName(OBJECT_NAME);
    InitializeToolBar();
    AdjustToolBarSize();
}

void ActionPanel::InitializeToolBar()
{
    EnableShadow(false);
    setObjectName(OBJECT_NAME);
    SetEnableAutoPosition(true);
    SetOffset(QPoint(5, 0));
    SetCentered(true);
    SetGroupBackColor(Looks::ActionPanelGroupBack());
    SetGroupContentMargins(QMargins(2, 2, 2, 2));
    SetRoundCorner(RoundCornerNone, RoundCornerNone, 4);
    SetBackColor(Qt::transparent);
    SetIconSize(QSize(32, 32));
    SetButtonSize(QSize(50, 50));
    SetButtonSpacing(1);
    SetButtonGroupSpacing(10);
    SetButtonDefaultTooltipParameters(ArrowedWindow::SArrowParam(ARROW_LEFT, 10, false, 0, 90, true, 0), 5,
                                      DIRECTION_RIGHT, ALIGN_CENTER, QPoint(0, 0));
    SetButtonDefaultMenuParameters(false, ArrowedWindow::SArrowParam(ARROW_TOP_LEFT, 15, true, 180, 90, false, 20), 7,
                                   DIRECTION_RIGHT, ALIGN_CENTER, QPoint(0, 0));
    connect(this, SIGNAL(ButtonMenuVisibilityChange(ToolButton*, bool)), this,
            SLOT(OnButtonMenuVisibilityChange(ToolButton*, bool)));
    SetBorder(1, Looks::ActionPanelBorder(), true);
}

ToolButtonWithButtonMenu* ActionPanel::CreateToolButton(QWidget* uiLayer, ActionPanel& panel, ToolBar* menuToolBar,
                                                        const QString& group, QIcon icon, const QString& text,
                                                        QString objectName)
{
    if (!uiLayer || !menuToolBar)
        return nullptr;
    ToolButtonWithButtonMenu* button = panel.AddAction(icon, menuToolBar, true, group, uiLayer, text, true, true);
    if (!button)
        return nullptr;
    if (menuToolBar->IsGridLayout())
        button->SetMenuParameters(DIRECTION_RIGHT, 7, ALIGN_BEGIN, QPoint(0, -2));
    button->setCheckable(true);
    button->setChecked(false);
    button->setObjectName(objectName);
    button->SetExtendMode(true);
    return button;
}

ToolButtonWithButtonMenu* ActionPanel::CreateToolButton(QWidget* uiLayer, ActionPanel& panel, ToolBar* menuToolBar,
                                                        const QString& group, const QString& normalImage,
                                                        const QString& activeImage, const QString& text,
                                                        QString objectName)
{
    return CreateToolButton(uiLayer, panel, menuToolBar, group, ToolButton::CreateToolButtonIcon(normalImage, activeImage),
                            text, objectName);
}

void ActionPanel::SetEnabled(bool enabled)
{
    for (ToolButton* b : GetButtons<ToolButton>(false))
        b->setEnabled(enabled);
}

void ActionPanel::PrepareActionPanel()
{
    for (ToolButtonWithMenu* b : GetButtons<ToolButtonWithMenu>(false))
        b->SetNoHideMenuOnClick(false);
}

void ActionPanel::OnFlyoutBusy() { SetEnabled(false); }
void ActionPanel::OnFlyoutIdle() { SetEnabled(true); }
void ActionPanel::OnButtonMenuVisibilityChange(ToolButton*, bool) {}

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
