#pragma once

#include "toolbar.h"

#include <QColor>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QStateMachine>

class QBoxLayout;
class QGraphicsDropShadowEffect;
class QLabel;
class QState;
class QTimer;

namespace Quarvel {
namespace Halvestra {
namespace UI {

class ToolBarPrivate
{
public:
    ToolBarPrivate();
    virtual ~ToolBarPrivate();
    virtual void Initialize();

    void PrepareLayouts(bool horizontal);
    void InitializeShadow(ToolBar& q);
    EDirection GetToolBarAttachDirection(ToolBar* toolBar) const;
    QPainterPath GetRoundedPath(ToolBar::EToolBarRoundCorner corner, const QRect& rect) const;
    void DrawSeparator(QPainter& painter) const;
    void DrawBorder(QPainter& painter) const;

    QWidget* contentWidget = nullptr;
    Qt::ToolBarArea toolBarArea = Qt::BottomToolBarArea;
    bool isGrid = false;
    int gridCount = 0;
    bool gridFillRows = true;
    QPoint autoPositionOffset;
    bool centered = true;
    QMap<QString, QList<ToolButton*>> buttonGroups;
    QMap<QString, QWidget*> groupPanels;
    QMargins mainContentMargins;
    QMargins groupContentMargins;
    QBoxLayout* mainLayout = nullptr;
    QColor backColor;
    QColor groupBackColor;
    QSize iconSize;
    QSize buttonSize;
    int buttonSpacing = 1;
    int groupSpacing = 10;
    Qt::ToolButtonStyle toolButtonStyle = Qt::ToolButtonIconOnly;
    QList<QPair<ToolBar*, EDirection>> attachedToolBars;
    ToolBar* hostToolBar = nullptr;
    ToolBar* attachingToolBar = nullptr;
    ToolBar* detachingToolBar = nullptr;
    EDirection attachingDirection = DIRECTION_NONE;
    QList<QLabel*> separators;
    bool autoPositionEnabled = false;
    ToolBar::EToolBarRoundCorner backgroundCorner = ToolBar::RoundCornerNone;
    ToolBar::EToolBarRoundCorner groupCorner = ToolBar::RoundCornerNone;
    int cornerRadius = 4;
    QPainterPath backgroundPath;
    QMap<QWidget*, QPainterPath> panelPaths;
    ArrowedWindow::SArrowParam menuArrow;
    int menuBaseOffset = 5;
    EDirection menuDirection = DIRECTION_TOP;
    EWidgetsAlign menuAlignment = ALIGN_CENTER;
    QPoint menuAdditionalOffset;
    bool menuShadow = true;
    ArrowedWindow::SArrowParam tooltipArrow;
    int tooltipBaseOffset = 10;
    EDirection tooltipDirection = DIRECTION_TOP;
    EWidgetsAlign tooltipAlignment = ALIGN_CENTER;
    QPoint tooltipAdditionalOffset;
    QTimer* autoPositionTimer = nullptr;
    int autoPositionDelay = ToolBar::DEFAULT_AUTO_POSITION_DELAY_MS;
    bool hideOnButtonClick = false;
    QPixmap horizontalSeparatorPixmap;
    QPixmap verticalSeparatorPixmap;
    int separatorThickness = 15;
    bool showMode = true;
    QMap<ToolBar*, QPair<EDirection, bool>> attachDetachMap;
    QStateMachine stateMachine;
    QState* idleState = nullptr;
    QState* attachDetachState = nullptr;
    QString tooltipGroup;
    QColor buttonSeparatorColor;
    QList<QPainterPath> buttonSeparatorPaths;
    QPointer<ToolButton> parentButton;
    bool saveMenuStateOnHide = true;
    QPointer<ToolButtonWithWidgetMenu> activeButton;
    bool keepStateOnClickOutside = false;
    QPointer<QGraphicsDropShadowEffect> shadowEffect;
    int borderWidth = 1;
    QColor borderColor;
    bool borderAroundGroups = true;
    // Guarded: callers register plain buttons that may be destroyed before the tool bar.
    QMap<QString, QList<QPointer<QToolButton>>> exclusiveGroups;
};

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
