#pragma once

#include "toolbutton.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QSharedPointer>

namespace Quarvel {
namespace Halvestra {
namespace UI {

class ToolButtonPrivate
{
public:
    ToolButtonPrivate() { Initialize(); }
    virtual ~ToolButtonPrivate();
    virtual void Initialize() {}

    // Guarded: commands own their actions and may go before the button.
    QPointer<QAction> action;
    QWidget* uiLayer = nullptr;
    QString tooltipText = QStringLiteral("");
    ToolBar* toolBar = nullptr;
    QMap<QAction*, QList<ToolButton::IToolButtonCallbackHandler*>> callbackHandlers;
    bool locked = false;
    TooltipObject* tooltipObject = nullptr;
    QSharedPointer<QIcon> activeIcon;
    QSharedPointer<QIcon> normalIcon;
    bool keepIcon = false;
    bool hideMenuWhenUnchecked = false;
    bool suppressClickedHandler = false;
    bool clickedHandlerRequested = false;
};

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
