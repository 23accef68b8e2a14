#pragma once

#include "toolbutton_p.h"
#include "toolbuttonwithbuttonmenu.h"
#include "toolbuttonwithwidgetmenu.h"

#include <QPainterPath>
#include <QPointer>

namespace Quarvel {
namespace Halvestra {
namespace UI {

class ToolButtonWithMenuPrivate : public ToolButtonPrivate
{
public:
    ToolButtonWithMenuPrivate() { Initialize(); }
    void Initialize() override {}

    QPointer<QWidget> menu;
    WidgetPosCalculator* posCalculator = nullptr;
    bool noHideMenuOnClick = false;
    QIcon buttonIcon;
    bool extendRestored = true;
    bool saveMenuState = true;
    QPointer<ToolButtonWithMenu> savedMenuOwner;
};

class ToolButtonWithButtonMenuPrivate : public ToolButtonWithMenuPrivate
{
public:
    ToolButtonWithButtonMenuPrivate() { Initialize(); }
    void Initialize() override {}
    void PrepareArrowPath(const QRect& r, EDirection side, bool menuVisible);

    bool extendMode = false;
    bool inExtendMode = false;
    bool clearSelectionOnHide = false;
    QIcon iconBeforeExtend;
    QPainterPath arrowPath;
    QColor arrowColor;
};

class ToolButtonWithWidgetMenuPrivate : public ToolButtonWithMenuPrivate
{
public:
    ToolButtonWithWidgetMenuPrivate() { Initialize(); }
    void Initialize() override {}

    QPointer<ArrowedWindow> arrowedWindow;
    QPointer<QWidget> menuWidget;
    QPointer<QWidget> extendController;
    QPointer<QWidget> watchedWindow; // the window whose size bounds the open flyout
    bool refitQueued = false;
};

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
