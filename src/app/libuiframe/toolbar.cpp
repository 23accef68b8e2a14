#include "toolbar.h"
#include "framelog_p.h"
#include "toolbar_p.h"

#include "flyoutbase.h"
#include "mainwindow.h"
#include "toolbuttonwithbuttonmenu.h"
#include "toolbuttonwithmenu.h"
#include "toolbuttonwithwidgetmenu.h"
#include "uistyles_p.h"
#include "util.h"

#include <QAction>
#include <QBoxLayout>
#include <QCursor>
#include <QDebug>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QState>
#include <QTimer>

namespace Quarvel {
namespace Halvestra {
namespace UI {

const QString ToolBar::DEFAULT_BUTTON_GROUP = QStringLiteral("_default");
int ToolBar::AttachDetachDurationMs = 200;
int ToolBar::SlideDurationMs = 300;

namespace {

const char* const PlaceholderProperty = "uiframe_grid_placeholder";
const char* const DetachTargetProperty = "uiframe_detach_target";
const int SeparatorInset = 4;

bool IsHorizontalArea(Qt::ToolBarArea area)
{
    return area == Qt::TopToolBarArea || area == Qt::BottomToolBarArea;
}

ArrowedWindow::SArrowParam DefaultPopupArrow()
{
    return ArrowedWindow::SArrowParam(ARROW_BOTTOM, 10, false, 0, 90, true, 0);
}

} // namespace

// ---- private part ----------------------------------------------------------------------

ToolBarPrivate::ToolBarPrivate()
{
    Initialize();
}

ToolBarPrivate::~ToolBarPrivate()
{
    delete mainLayout;
    mainLayout = nullptr;
    delete contentWidget;
    contentWidget = nullptr;
    delete autoPositionTimer;
    autoPositionTimer = nullptr;
    stateMachine.stop();
    delete idleState;
    delete attachDetachState;
}

void ToolBarPrivate::Initialize()
{
    autoPositionOffset = QPoint(100, 0);
    centered = true;
    mainContentMargins = QMargins(0, 0, 0, 0);
    groupContentMargins = QMargins(11, 11, 11, 11);
    backColor = Looks::ToolPaletteMainBack();
    groupBackColor = Looks::ActionPanelGroupBack();
    iconSize = QSize(24, 24);
    buttonSize = QSize(36, 36);
    buttonSpacing = 1;
    groupSpacing = 10;
    toolButtonStyle = Qt::ToolButtonIconOnly;
    autoPositionEnabled = false;
    backgroundCorner = ToolBar::RoundCornerNone;
    groupCorner = ToolBar::RoundCornerNone;
    cornerRadius = 4;
    menuArrow = DefaultPopupArrow();
    menuBaseOffset = 5;
    menuDirection = DIRECTION_TOP;
    menuAlignment = ALIGN_CENTER;
    menuAdditionalOffset = QPoint(0, 0);
    menuShadow = true;
    tooltipArrow = DefaultPopupArrow();
    tooltipBaseOffset = 10;
    tooltipDirection = DIRECTION_TOP;
    tooltipAlignment = ALIGN_CENTER;
    tooltipAdditionalOffset = QPoint(0, 0);
    autoPositionDelay = ToolBar::DEFAULT_AUTO_POSITION_DELAY_MS;
    hideOnButtonClick = false;
    horizontalSeparatorPixmap = QPixmap(QStringLiteral(":/images/hseparator.png"));
    verticalSeparatorPixmap = QPixmap(QStringLiteral(":/images/vseparator.png"));
    separatorThickness = 15;
    showMode = true;
    buttonSeparatorColor = Looks::ToolPaletteButtonSeparator();
    saveMenuStateOnHide = true;
    keepStateOnClickOutside = false;
    borderWidth = 1;
    borderColor = Looks::ActionPanelBorder();
    borderAroundGroups = true;
}

void ToolBarPrivate::PrepareLayouts(bool horizontal)
{
    mainLayout = horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout) : new QVBoxLayout;
    mainLayout->setSizeConstraint(QLayout::SetMinimumSize);
    mainLayout->setContentsMargins(mainContentMargins);
    mainLayout->setSpacing(groupSpacing);
    contentWidget->setLayout(mainLayout);
}

void ToolBarPrivate::InitializeShadow(ToolBar& q)
{
    auto* effect = new QGraphicsDropShadowEffect;
    effect->setEnabled(false);
    effect->setBlurRadius(7.0);
    effect->setOffset(0, 0);
    QColor color;
    color.setNamedColor(Looks::ToolPaletteShadow());
    effect->setColor(color);
    shadowEffect = effect;
    q.setGraphicsEffect(effect);
}

EDirection ToolBarPrivate::GetToolBarAttachDirection(ToolBar* toolBar) const
{
    for (const auto& entry : attachedToolBars) {
        if (entry.first == toolBar)
            return entry.second;
    }
    return DIRECTION_NONE;
}

QPainterPath ToolBarPrivate::GetRoundedPath(ToolBar::EToolBarRoundCorner corner, const QRect& rect) const
{
    const QRectF r(rect.left(), rect.top(), rect.width(), rect.height());
    const int R = cornerRadius;
    QPainterPath path;
    if (corner == ToolBar::RoundCornerAll) {
        path.addRoundedRect(r, R, R, Qt::AbsoluteSize);
        return path;
    }
    if (corner == ToolBar::RoundCornerNone) {
        path.addRect(r);
        return path;
    }
    QRectF enlarged = r;
    switch (toolBarArea) {
    case Qt::LeftToolBarArea: enlarged.setLeft(r.left() - R); break;
    case Qt::RightToolBarArea: enlarged.setRight(r.right() + R); break;
    case Qt::TopToolBarArea: enlarged.setTop(r.top() - R); break;
    case Qt::BottomToolBarArea: enlarged.setBottom(r.bottom() + R); break;
    default: break;
    }
    QPainterPath rounded;
    rounded.addRoundedRect(enlarged, R, R, Qt::AbsoluteSize);
    QPainterPath plain;
    plain.addRect(r);
    return rounded.intersected(plain);
}

void ToolBarPrivate::DrawSeparator(QPainter& painter) const
{
    painter.save();
    for (const QPainterPath& path : buttonSeparatorPaths)
        painter.fillRect(path.boundingRect().toRect(), buttonSeparatorColor);
    painter.restore();
}

void ToolBarPrivate::DrawBorder(QPainter& painter) const
{
    if (borderWidth == 0)
        return;
    painter.save();
    painter.setPen(QPen(QBrush(borderColor), borderWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    if (borderAroundGroups) {
        for (const QPainterPath& path : panelPaths) {
            const QRect r = path.boundingRect().toRect();
            const int x2 = r.left() + r.width() - 1;
            const int y2 = r.top() + r.height() - 1;
            painter.drawLine(r.left(), r.top(), x2, r.top());
            painter.drawLine(x2, r.top(), x2, y2);
            painter.drawLine(x2, y2, r.left(), y2);
            painter.drawLine(r.left(), y2, r.left(), r.top());
        }
    } else {
        painter.drawRect(0, 0, contentWidget->width(), contentWidget->height());
    }
    painter.restore();
}

// ---- construction ------------------------------------------------------------------------

ToolBar::ToolBar(QWidget* parent, Qt::ToolBarArea area)
    : QWidget(parent, Qt::FramelessWindowHint), d(new ToolBarPrivate)
{
    Initialize(area, 0, true);
}

ToolBar::ToolBar(int gridCount, bool gridFillRows, QWidget* parent, Qt::ToolBarArea area)
    : QWidget(parent, Qt::FramelessWindowHint), d(new ToolBarPrivate)
{
    Initialize(area, gridCount, gridFillRows);
}

ToolBar::ToolBar(ToolBarPrivate& dd, QWidget* parent, Qt::ToolBarArea area)
    : QWidget(parent, Qt::FramelessWindowHint), d(&dd)
{
    Initialize(area, 0, true);
}

ToolBar::~ToolBar()
{
    // Attached tool bars are siblings: forget them so their filters and hosts do not dangle.
    for (const auto& entry : d->attachedToolBars) {
        entry.first->removeEventFilter(this);
        entry.first->d->hostToolBar = nullptr;
    }
    if (d->hostToolBar) {
        ToolBarPrivate& host = *d->hostToolBar->d;
        for (int i = host.attachedToolBars.size() - 1; i >= 0; --i) {
            if (host.attachedToolBars.at(i).first == this)
                host.attachedToolBars.removeAt(i);
        }
        host.attachDetachMap.remove(this);
        if (host.detachingToolBar == this)
            host.detachingToolBar = nullptr;
        if (host.attachingToolBar == this)
            host.attachingToolBar = nullptr;
    }
    delete d;
    d = nullptr;
}

void ToolBar::Initialize(Qt::ToolBarArea area, int gridCount, bool gridFillRows)
{
    d->isGrid = gridCount > 0;
    d->gridCount = gridCount;
    d->gridFillRows = gridFillRows;
    d->contentWidget = new QWidget(this);
    d->contentWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    d->contentWidget->installEventFilter(this);
    setAttribute(Qt::WA_MouseTracking);
    d->InitializeShadow(*this);
    d->toolBarArea = area;
    OnToolBarAreaSetLayout();
    if (parentWidget())
        parentWidget()->installEventFilter(this);
    d->autoPositionTimer = new QTimer(this);
    d->autoPositionTimer->setInterval(d->autoPositionDelay);
    d->autoPositionTimer->setSingleShot(true);
    connect(d->autoPositionTimer, SIGNAL(timeout()), this, SLOT(OnAutoPosition()));
    InitializeStateMachine();
}

void ToolBar::InitializeStateMachine()
{
    d->idleState = new QState;
    d->attachDetachState = new QState;
    d->idleState->addTransition(this, SIGNAL(AttachDetachStart()), d->attachDetachState);
    d->attachDetachState->addTransition(this, SIGNAL(AttachDetachEnd()), d->idleState);
    // Queued requests wait for the machine to be idle again.
    connect(d->idleState, SIGNAL(entered()), this, SLOT(OnIdleEntered()));
    d->stateMachine.addState(d->idleState);
    d->stateMachine.addState(d->attachDetachState);
    d->stateMachine.setInitialState(d->idleState);
    d->stateMachine.start();
}

void ToolBar::OnToolBarAreaSetLayout()
{
    const Qt::ToolBarArea a = d->toolBarArea;
    if (d->mainLayout)
        return;
    if (a != Qt::LeftToolBarArea && a != Qt::RightToolBarArea && a != Qt::TopToolBarArea && a != Qt::BottomToolBarArea)
        return;
    d->PrepareLayouts(IsHorizontalArea(a));
    d->mainLayout->insertStretch(0, 0);
}

namespace {

// A sub tool bar that takes the look of its source, with its own tooltip defaults.
ToolBar* MakeDerivedToolBar(QWidget* parent, ToolBar& source, bool grid, int gridCount, bool gridFillRows,
                            EArrowPosition tooltipArrow, EDirection tooltipDirection)
{
    ToolBar* bar = grid ? new ToolBar(gridCount, gridFillRows, parent, Qt::TopToolBarArea)
                        : new ToolBar(parent, Qt::TopToolBarArea);
    bar->EnableShadow(false);
    bar->SetRoundCorner(ToolBar::RoundCornerNone, ToolBar::RoundCornerNone, 4);
    bar->CopyAllParametersFrom(&source);
    bar->SetButtonDefaultTooltipParameters(ArrowedWindow::SArrowParam(tooltipArrow, 10, false, 0, 90, true, 0), 7,
                                           tooltipDirection, ALIGN_CENTER, QPoint(0, 0));
    return bar;
}

} // namespace

ToolBar* ToolBar::CreateActionPanelToolBar(QWidget* parent, QWidget* source, bool grid, int gridCount)
{
    auto* src = qobject_cast<ToolBar*>(source);
    if (!src)
        return nullptr;
    ToolBar* bar = MakeDerivedToolBar(parent, *src, grid, gridCount, true, ARROW_TOP, DIRECTION_BOTTOM);
    bar->SetButtonSize(src->d->buttonSize);
    bar->d->tooltipGroup = src->d->tooltipGroup;
    return bar;
}

ToolBar* ToolBar::CreateMainToolBarButtonMenu(QWidget* parent, QWidget* source, const QSize& iconSize,
                                              const QSize& buttonSize, bool grid, int gridCount)
{
    auto* src = qobject_cast<ToolBar*>(source);
    if (!src)
        return nullptr;
    ToolBar* bar = MakeDerivedToolBar(parent, *src, grid, gridCount, false, ARROW_LEFT, DIRECTION_RIGHT);
    bar->SetIconSize(iconSize.isValid() ? iconSize : src->d->iconSize);
    bar->SetButtonSize(buttonSize.isValid() ? buttonSize : src->d->buttonSize);
    bar->d->tooltipGroup = src->d->tooltipGroup;
    return bar;
}

// ---- buttons -----------------------------------------------------------------------------

ToolButton* ToolBar::AddAction(QAction* action, QString group, QWidget* uiLayer, bool applyTooltip, bool applyMenu)
{
    if (!action || !d->mainLayout)
        return nullptr;
    action->setIcon(UpdateIconBasedOnButtonSize(action->icon(), d->iconSize));
    auto* button = new ToolButton(action, this, uiLayer, this);
    OnButtonCreated(button, group, applyTooltip, applyMenu);
    return button;
}

ToolButtonWithWidgetMenu* ToolBar::AddAction(QAction* action, QWidget* menuWidget, QString group, QWidget* uiLayer,
                                             bool applyTooltip, bool applyMenu)
{
    if (!action || !menuWidget || !d->mainLayout)
        return nullptr;
    action->setIcon(UpdateIconBasedOnButtonSize(action->icon(), d->iconSize));
    auto* button = new ToolButtonWithWidgetMenu(action, this, menuWidget, uiLayer, this);
    auto* flyout = qobject_cast<FlyoutBase*>(menuWidget);
    if (flyout)
        connect(button, SIGNAL(CloseFlyout()), flyout, SLOT(CloseMe()));
    OnButtonCreated(button, group, applyTooltip, applyMenu);
    if (flyout)
        flyout->SetToolButton(button);
    return button;
}

ToolButtonWithButtonMenu* ToolBar::AddAction(QIcon icon, ToolBar* menuToolBar, bool hideMenuOnClick, QString group,
                                             QWidget* uiLayer, QString text, bool applyTooltip, bool applyMenu)
{
    if (!menuToolBar || !d->mainLayout)
        return nullptr;
    icon = UpdateIconBasedOnButtonSize(icon, d->iconSize);
    auto* button = new ToolButtonWithButtonMenu(icon, this, menuToolBar, uiLayer, text, this);
    menuToolBar->d->hideOnButtonClick = hideMenuOnClick;
    OnButtonCreated(button, group, applyTooltip, applyMenu);
    menuToolBar->SetIconSize(d->iconSize);
    menuToolBar->SetButtonSize(d->buttonSize);
    return button;
}

ToolButtonWithButtonMenu* ToolBar::CreateToolButton(QWidget* uiLayer, ToolBar& toolBar, ToolBar* menuToolBar,
                                                    const QString& group, QIcon icon, bool hideMenuOnClick, bool,
                                                    const QString& text, QString objectName)
{
    if (!uiLayer || !menuToolBar)
        return nullptr;
    ToolButtonWithButtonMenu* button =
        toolBar.AddAction(icon, menuToolBar, hideMenuOnClick, group, uiLayer, text, true, true);
    if (!button)
        return nullptr;
    if (menuToolBar->IsGridLayout()) {
        QPoint offset(0, 0);
        if (toolBar.IsHorizontalLayout() && menuToolBar->IsHorizontalLayout())
            offset = QPoint(-2, 2);
        else if (!toolBar.IsHorizontalLayout() && menuToolBar->IsHorizontalLayout())
            offset = QPoint(0, -2);
        button->SetMenuParameters(DIRECTION_RIGHT, 7, ALIGN_BEGIN, offset);
    }
    button->setCheckable(true);
    button->setChecked(false);
    button->setObjectName(objectName);
    button->SetExtendMode(true);
    return button;
}

void ToolBar::OnButtonCreated(ToolButton* button, QString group, bool applyTooltip, bool applyMenu)
{
    connect(button, SIGNAL(ToolButtonClicked()), this, SLOT(OnToolButtonClicked()));
    button->setToolButtonStyle(d->toolButtonStyle);
    button->installEventFilter(this);
    if (applyTooltip)
        button->SetTooltipParameters(d->tooltipArrow, d->tooltipDirection, d->tooltipBaseOffset, d->tooltipAlignment,
                                     d->tooltipAdditionalOffset);
    if (applyMenu) {
        if (auto* withButtonMenu = qobject_cast<ToolButtonWithButtonMenu*>(button))
            withButtonMenu->SetMenuParameters(d->menuDirection, d->menuBaseOffset, d->menuAlignment,
                                              d->menuAdditionalOffset);
        else if (auto* withWidgetMenu = qobject_cast<ToolButtonWithWidgetMenu*>(button))
            withWidgetMenu->SetMenuParameters(d->menuShadow, d->menuArrow, d->menuDirection, d->menuBaseOffset,
                                              d->menuAlignment, d->menuAdditionalOffset);
    }
    QSize icon = d->iconSize;
    if (icon == QSize(0, 0))
        icon = button->Action() ? button->Action()->icon().actualSize(QSize(256, 256), QIcon::Normal, QIcon::Off)
                                : button->iconSize();
    button->setIconSize(icon);
    if (d->buttonSize == QSize(0, 0))
        d->buttonSize = icon + QSize(2, 2);
    button->setFixedSize(d->buttonSize);
    button->setMinimumSize(d->buttonSize);
    button->updateGeometry();
    AddButtonToLayout(button, group);
}

void ToolBar::AddButtonToLayout(ToolButton* button, QString group)
{
    if (!d->buttonGroups.contains(group)) {
        d->buttonGroups.insert(group, {button});
        auto* panel = new LayoutBaseWidget(d->contentWidget);
        panel->installEventFilter(this);
        panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        d->groupPanels.insert(group, panel);
        AddButtonToNewPanelLayout(button, panel);
        d->mainLayout->addWidget(panel, 0);
        panel->adjustSize();
    } else {
        QList<ToolButton*>& list = d->buttonGroups[group];
        list.append(button);
        if (auto* panel = qobject_cast<LayoutBaseWidget*>(d->groupPanels.value(group)))
            AddButtonToExistingPanelLayout(button, panel, list.size());
    }
    AdjustToolBarSize();
    update();
    emit LayoutChanged();
}

void ToolBar::AddButtonToNewPanelLayout(ToolButton* button, QWidget* panel)
{
    const bool horizontal = IsHorizontalLayout();
    QLayout* layout = nullptr;
    if (!d->isGrid) {
        layout = horizontal ? static_cast<QLayout*>(new QHBoxLayout(panel)) : new QVBoxLayout(panel);
    } else {
        auto* grid = new QGridLayout(panel);
        layout = grid;
        const QSize cell = button->size();
        const bool rows = horizontal && !d->gridFillRows;
        const bool columns = !horizontal && d->gridFillRows;
        for (int i = 0; (rows || columns) && i < d->gridCount; ++i) {
            auto* placeholder = new QWidget(this);
            placeholder->setProperty(PlaceholderProperty, true);
            placeholder->setFixedSize(cell);
            if (rows) {
                grid->addWidget(placeholder, i, 0);
                grid->setRowMinimumHeight(i, button->iconSize().height());
                grid->setRowStretch(i, 0);
            } else {
                grid->addWidget(placeholder, 0, i);
                grid->setColumnMinimumWidth(i, button->iconSize().width());
                grid->setColumnStretch(i, 0);
            }
        }
    }
    AddButtonToExistingPanelLayout(button, panel, 1);
    layout->setContentsMargins(d->groupContentMargins);
    layout->setSpacing(d->buttonSpacing);
}

void ToolBar::AddButtonToExistingPanelLayout(ToolButton* button, QWidget* panel, int position)
{
    QLayout* layout = panel->layout();
    if (!layout)
        return;
    if (!d->isGrid) {
        layout->addWidget(button);
        panel->adjustSize();
        return;
    }
    auto* grid = qobject_cast<QGridLayout*>(layout);
    if (!grid)
        return;
    auto cellOf = [this](int k) {
        const int q = k / d->gridCount;
        const int r = k % d->gridCount;
        return d->gridFillRows ? qMakePair(q, r) : qMakePair(r, q);
    };
    auto occupant = [grid](QPair<int, int> cell) -> QWidget* {
        QLayoutItem* item = grid->itemAtPosition(cell.first, cell.second);
        return item ? item->widget() : nullptr;
    };
    auto isFree = [&](QPair<int, int> cell) {
        QWidget* w = occupant(cell);
        return !w || w->property(PlaceholderProperty).toBool();
    };
    QPair<int, int> cell = cellOf(position - 1);
    // After a removal the cell for this position may hold a listed button: take the first free one.
    for (int k = 0; !isFree(cell); ++k)
        cell = cellOf(k);
    if (QWidget* placeholder = occupant(cell)) {
        grid->removeWidget(placeholder);
        delete placeholder;
    }
    grid->setColumnMinimumWidth(cell.second, button->iconSize().width());
    grid->setColumnStretch(cell.second, 0);
    grid->setRowMinimumHeight(cell.first, button->iconSize().height());
    grid->setRowStretch(cell.first, 0);
    grid->addWidget(button, cell.first, cell.second);
    panel->adjustSize();
}

void ToolBar::AdjustToolBarSize()
{
    // Layouts of hidden widgets are activated here so the size is right before the first show.
    for (QWidget* panel : d->groupPanels) {
        if (panel->layout())
            panel->layout()->activate();
        panel->adjustSize();
    }
    if (d->mainLayout)
        d->mainLayout->activate();
    d->contentWidget->adjustSize();
    // Hidden widgets get their resize events only when shown: follow the content at once.
    if (!isVisible() && size() != d->contentWidget->size()) {
        resize(d->contentWidget->size());
        d->contentWidget->move(0, 0);
    }
    UpdatePathMaps();
    OnAutoPosition();
}

template <typename T>
QList<T*> ToolBar::GetButtons(bool recursive) const
{
    QList<T*> result;
    if (recursive) {
        QList<ToolButton*> all;
        AddButtonsToList(all, this);
        for (ToolButton* b : all) {
            if (auto* t = qobject_cast<T*>(b))
                result.append(t);
        }
        return result;
    }
    for (const QList<ToolButton*>& list : d->buttonGroups) {
        for (ToolButton* b : list) {
            if (auto* t = qobject_cast<T*>(b))
                result.append(t);
        }
    }
    return result;
}

template QList<ToolButton*> ToolBar::GetButtons<ToolButton>(bool) const;
template QList<ToolButtonWithMenu*> ToolBar::GetButtons<ToolButtonWithMenu>(bool) const;
template QList<ToolButtonWithButtonMenu*> ToolBar::GetButtons<ToolButtonWithButtonMenu>(bool) const;
template QList<ToolButtonWithWidgetMenu*> ToolBar::GetButtons<ToolButtonWithWidgetMenu>(bool) const;

void ToolBar::AddButtonsToList(QList<ToolButton*>& list, const ToolBar* toolBar) const
{
    if (!toolBar)
        return;
    for (ToolButton* b : toolBar->GetButtons<ToolButton>(false)) {
        list.append(b);
        if (auto* withMenu = qobject_cast<ToolButtonWithButtonMenu*>(b)) {
            if (ToolBar* sub = withMenu->GetMenu())
                AddButtonsToList(list, sub);
        }
    }
}

ToolButton* ToolBar::FindOneButton(const QString& text, bool recursive)
{
    for (ToolButton* b : GetButtons<ToolButton>(recursive)) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

void ToolBar::RemoveButton(QAction* action)
{
    for (auto it = d->buttonGroups.begin(); it != d->buttonGroups.end(); ++it) {
        QList<ToolButton*>& list = it.value();
        ToolButton* found = nullptr;
        for (ToolButton* b : list) {
            if (b->actions().contains(action)) {
                found = b;
                break;
            }
        }
        if (!found)
            continue;
        if (auto* withMenu = qobject_cast<ToolButtonWithMenu*>(found))
            withMenu->HideMenu();
        const bool only = list.size() == 1;
        const QString group = it.key();
        if (QWidget* panel = d->groupPanels.value(group)) {
            if (panel->layout())
                panel->layout()->removeWidget(found);
            if (only) {
                d->groupPanels.remove(group);
                d->panelPaths.remove(panel);
                d->mainLayout->removeWidget(panel);
                delete panel;
            }
        }
        if (only)
            d->buttonGroups.erase(it);
        else
            list.removeOne(found);
        AdjustToolBarSize();
        emit LayoutChanged();
        return;
    }
}

void ToolBar::AddCallbackHandler(ToolButton::IToolButtonCallbackHandler* handler, QAction* action)
{
    for (ToolButton* b : GetButtons<ToolButton>(false)) {
        if (b->IsActionAssociated(action)) {
            b->SetCallbackHandler(action, handler);
            return;
        }
    }
}

void ToolBar::EnableActions()
{
    for (ToolButton* b : GetButtons<ToolButton>(false))
        b->EnableActions();
}

void ToolBar::AddExclusiveGroupButton(QString group, QToolButton* button)
{
    if (!button)
        return;
    QList<QPointer<QToolButton>>& list = d->exclusiveGroups[group];
    for (const QPointer<QToolButton>& b : list) {
        if (b == button)
            return;
    }
    list.append(button);
}

void ToolBar::OnButtonClickCheckExclusiveGroups(ToolButton* clicked)
{
    for (const QList<QPointer<QToolButton>>& list : d->exclusiveGroups) {
        for (const QPointer<QToolButton>& b : list) {
            if (!b || !b->isCheckable())
                continue;
            b->setChecked(b == clicked);
        }
    }
}

void ToolBar::HideAllButtonMenusExcept(bool saveMenuState, ToolButton* except)
{
    const bool root = GetBaseToolBar() == this;
    for (ToolButtonWithMenu* b : GetButtons<ToolButtonWithMenu>(root)) {
        if (b == except)
            continue;
        b->SetSaveMenuState(saveMenuState);
        b->HideMenu();
    }
}

ToolBar* ToolBar::GetBaseToolBar()
{
    ToolBar* bar = this;
    // A chain of parent buttons ends at a tool bar that is no button menu.
    for (int guard = 0; bar->d->parentButton && bar->d->parentButton->GetToolBar() && guard < 64; ++guard)
        bar = bar->d->parentButton->GetToolBar();
    return bar;
}

QMap<ToolButton*, ToolButton*> ToolBar::GetAllParentButtonsMap(ToolButton*) { return {}; }
void ToolBar::SetActiveButton(ToolButtonWithWidgetMenu* button) { d->activeButton = button; }
ToolButtonWithWidgetMenu* ToolBar::GetActiveButton() const { return d->activeButton; }
void ToolBar::SetKeepStateOnClickOutside(bool keep) { d->keepStateOnClickOutside = keep; }
bool ToolBar::KeepStateOnClickOutside() const { return d->keepStateOnClickOutside; }
void ToolBar::SetParentButton(ToolButton* button) { d->parentButton = button; }
ToolButton* ToolBar::ParentButton() const { return d->parentButton; }
void ToolBar::SetHideOnButtonClick(bool hide) { d->hideOnButtonClick = hide; }
bool ToolBar::HideOnButtonClick() const { return d->hideOnButtonClick; }
QWidget* ToolBar::ContentWidget() const { return d->contentWidget; }
QWidget* ToolBar::GroupPanel(const QString& group) const { return d->groupPanels.value(group); }
int ToolBar::SeparatorCount() const { return d->separators.size(); }

void ToolBar::OnToolButtonClicked()
{
    auto* button = qobject_cast<ToolButton*>(sender());
    if (!button)
        return;
    OnButtonClickCheckExclusiveGroups(button);
    emit ToolButtonClicked(button);
    if (d->activeButton)
        emit d->activeButton->CloseFlyout();
    HideAllButtonMenusExcept(false, button);
    if (ToolBar* host = d->hostToolBar) {
        host->HideAllButtonMenusExcept(false, nullptr);
        for (const auto& entry : host->d->attachedToolBars) {
            if (entry.first != this)
                entry.first->HideAllButtonMenusExcept(false, nullptr);
        }
    }
    for (const auto& entry : d->attachedToolBars)
        entry.first->HideAllButtonMenusExcept(false, nullptr);
    if (d->hideOnButtonClick && !qobject_cast<ToolButtonWithButtonMenu*>(button)) {
        if (d->parentButton) {
            if (auto* withMenu = qobject_cast<ToolButtonWithMenu*>(d->parentButton))
                withMenu->HideMenu();
        } else if (!qobject_cast<ToolButtonWithMenu*>(button)) {
            hide();
        }
    }
}

void ToolBar::AddSeparator()
{
    if (!d->mainLayout)
        return;
    auto* label = new QLabel(this);
    label->setAlignment(Qt::AlignCenter);
    if (IsHorizontalLayout()) {
        label->setFixedWidth(d->separatorThickness);
        label->setFixedHeight(height());
        label->setPixmap(d->horizontalSeparatorPixmap);
    } else {
        label->setFixedHeight(d->separatorThickness);
        label->setFixedWidth(width());
        label->setPixmap(d->verticalSeparatorPixmap);
    }
    d->mainLayout->addWidget(label, 0);
    d->mainLayout->activate();
    AdjustToolBarSize();
    d->separators.append(label);
}

void ToolBar::RemoveSeparator(int index)
{
    if (!d->mainLayout || index < 0 || index >= d->separators.size())
        return;
    QLabel* label = d->separators.at(index);
    d->mainLayout->removeWidget(label);
    d->contentWidget->adjustSize();
    d->separators.removeAt(index);
    delete label;
}

// ---- appearance --------------------------------------------------------------------------

void ToolBar::SetIconSize(const QSize& size)
{
    d->iconSize = size;
    for (const QList<ToolButton*>& list : d->buttonGroups)
        for (ToolButton* b : list)
            b->setIconSize(size);
}

QSize ToolBar::IconSize() const { return d->iconSize; }

void ToolBar::SetButtonSize(const QSize& size)
{
    d->buttonSize = size;
    for (const QList<ToolButton*>& list : d->buttonGroups) {
        for (ToolButton* b : list) {
            b->setFixedSize(size);
            b->setMinimumSize(size);
            b->updateGeometry();
        }
    }
    AdjustToolBarSize();
}

QSize ToolBar::ButtonSize() const { return d->buttonSize; }

QIcon ToolBar::UpdateIconBasedOnButtonSize(QIcon icon, const QSize& size)
{
    if (Util::CheckIconSize(icon) == size)
        return icon;
    return Util::ResizeIcon(icon, size);
}

namespace {

// Applies a change to the layout of every group panel that has one, then resizes the panel.
template <typename Change>
void ForEachPanelLayout(const QMap<QString, QWidget*>& panels, Change change)
{
    for (QWidget* panel : panels) {
        if (panel->layout()) {
            change(*panel->layout());
            panel->adjustSize();
        }
    }
}

} // namespace

void ToolBar::SetButtonSpacing(int spacing)
{
    d->buttonSpacing = spacing;
    ForEachPanelLayout(d->groupPanels, [spacing](QLayout& layout) { layout.setSpacing(spacing); });
}

int ToolBar::GetButtonSpacing() const { return d->buttonSpacing; }

void ToolBar::SetButtonGroupSpacing(int spacing)
{
    d->groupSpacing = spacing;
    if (d->contentWidget->layout())
        d->contentWidget->layout()->setSpacing(spacing);
}

int ToolBar::GetButtonGroupSpacing() const { return d->groupSpacing; }

void ToolBar::SetGroupContentMargins(QMargins margins)
{
    d->groupContentMargins = margins;
    ForEachPanelLayout(d->groupPanels, [margins](QLayout& layout) { layout.setContentsMargins(margins); });
}

QMargins ToolBar::GetGroupContentMargins() const { return d->groupContentMargins; }

void ToolBar::SetMainContentMargins(QMargins margins)
{
    d->mainContentMargins = margins;
    if (d->contentWidget->layout())
        d->contentWidget->layout()->setContentsMargins(margins);
}

QMargins ToolBar::GetMainContentMargins() const { return d->mainContentMargins; }

void ToolBar::SetToolButtonStyle(Qt::ToolButtonStyle style)
{
    d->toolButtonStyle = style;
    for (const QList<ToolButton*>& list : d->buttonGroups)
        for (ToolButton* b : list)
            b->setToolButtonStyle(style);
}

void ToolBar::SetButtonStyleSheet(QString styleSheet, bool recursive)
{
    for (ToolButton* b : GetButtons<ToolButton>(recursive))
        b->setStyleSheet(styleSheet);
}

void ToolBar::SetBackColor(QColor color)
{
    d->backColor = color;
    update();
}

void ToolBar::SetGroupBackColor(QColor color)
{
    d->groupBackColor = color;
    update();
}

void ToolBar::SetButtonSeparatorColor(QColor color) { d->buttonSeparatorColor = color; }

void ToolBar::SetBorder(int width, QColor color, bool aroundGroups)
{
    d->borderWidth = width;
    d->borderColor = color;
    d->borderAroundGroups = aroundGroups;
    update();
}

void ToolBar::SetRoundCorner(EToolBarRoundCorner background, EToolBarRoundCorner groups, int radius)
{
    d->backgroundCorner = background;
    d->groupCorner = groups;
    d->cornerRadius = radius;
    UpdatePathMaps();
    update();
}

void ToolBar::EnableShadow(bool on)
{
    if (d->shadowEffect)
        d->shadowEffect->setEnabled(on);
}

void ToolBar::SetTooltipGroup(QString group) { d->tooltipGroup = group; }
QString ToolBar::GetTooltipGroupName() const { return d->tooltipGroup; }

void ToolBar::SetButtonDefaultTooltipParameters(ArrowedWindow::SArrowParam arrow, int baseOffset, EDirection direction,
                                                EWidgetsAlign align, QPoint additionalOffset)
{
    d->tooltipArrow = arrow;
    d->tooltipBaseOffset = baseOffset;
    d->tooltipDirection = direction;
    d->tooltipAlignment = align;
    d->tooltipAdditionalOffset = additionalOffset;
}

void ToolBar::SetButtonDefaultMenuParameters(bool shadow, ArrowedWindow::SArrowParam arrow, int baseOffset,
                                             EDirection direction, EWidgetsAlign align, QPoint additionalOffset)
{
    d->menuShadow = shadow;
    d->menuArrow = arrow;
    d->menuBaseOffset = baseOffset;
    d->menuDirection = direction;
    d->menuAlignment = align;
    d->menuAdditionalOffset = additionalOffset;
}

void ToolBar::CopyButtonDefaultTooltipParameters(ToolBar* other)
{
    if (other)
        SetButtonDefaultTooltipParameters(other->d->tooltipArrow, other->d->tooltipBaseOffset,
                                          other->d->tooltipDirection, other->d->tooltipAlignment,
                                          other->d->tooltipAdditionalOffset);
}

void ToolBar::CopyButtonDefaultMenuParameters(ToolBar* other)
{
    if (other)
        SetButtonDefaultMenuParameters(other->d->menuShadow, other->d->menuArrow, other->d->menuBaseOffset,
                                       other->d->menuDirection, other->d->menuAlignment,
                                       other->d->menuAdditionalOffset);
}

void ToolBar::CopyAllParametersFrom(ToolBar* other)
{
    if (!other)
        return;
    const ToolBarPrivate& o = *other->d;
    d->mainContentMargins = o.mainContentMargins;
    d->groupContentMargins = o.groupContentMargins;
    d->backColor = o.backColor;
    d->groupBackColor = o.groupBackColor;
    d->centered = o.centered;
    SetIconSize(o.iconSize);
    SetButtonSize(o.buttonSize);
    d->buttonSpacing = o.buttonSpacing;
    d->groupSpacing = o.groupSpacing;
    d->toolButtonStyle = o.toolButtonStyle;
    d->autoPositionEnabled = o.autoPositionEnabled;
    d->backgroundCorner = o.backgroundCorner;
    d->groupCorner = o.groupCorner;
    d->cornerRadius = o.cornerRadius;
    CopyButtonDefaultTooltipParameters(other);
    CopyButtonDefaultMenuParameters(other);
    SetAutoPositionDelay(o.autoPositionDelay);
    d->hideOnButtonClick = o.hideOnButtonClick;
    d->separatorThickness = o.separatorThickness;
    d->borderColor = o.borderColor;
    d->borderWidth = o.borderWidth;
}

bool ToolBar::IsGridLayout() const { return d->isGrid; }
bool ToolBar::IsHorizontalLayout() const { return IsHorizontalArea(d->toolBarArea); }

// ---- painting ----------------------------------------------------------------------------

void ToolBar::UpdatePathMaps()
{
    if (!d)
        return;
    for (QWidget* panel : d->groupPanels)
        UpdatePanelPathMap(panel);
    UpdateButtonSeparatorPaths();
    PrepareBackgroundPaths();
}

void ToolBar::UpdatePanelPathMap(QWidget* panel)
{
    const QRect rect = panel->geometry().translated(d->contentWidget->pos());
    d->panelPaths.insert(panel, d->GetRoundedPath(d->groupCorner, rect));
}

void ToolBar::UpdateButtonSeparatorPaths()
{
    d->buttonSeparatorPaths.clear();
    if (d->isGrid)
        UpdateButtonSeparatorPathsForGridLayout(SeparatorInset);
    else
        UpdateButtonSeparatorPathsForBoxLayout(SeparatorInset);
}

void ToolBar::UpdateButtonSeparatorPathsForBoxLayout(int inset)
{
    const bool beside = IsHorizontalLayout();
    for (auto it = d->buttonGroups.cbegin(); it != d->buttonGroups.cend(); ++it) {
        QWidget* panel = d->groupPanels.value(it.key());
        if (!panel || !d->panelPaths.contains(panel))
            continue;
        const QRect P = d->panelPaths.value(panel).controlPointRect().toRect();
        const QList<ToolButton*>& list = it.value();
        for (int i = 0; i + 1 < list.size(); ++i)
            AddButtonSeparatorPathToMap(beside, P, list.at(i)->geometry(), inset);
    }
}

void ToolBar::UpdateButtonSeparatorPathsForGridLayout(int inset)
{
    for (auto it = d->buttonGroups.cbegin(); it != d->buttonGroups.cend(); ++it) {
        QWidget* panel = d->groupPanels.value(it.key());
        if (!panel || !d->panelPaths.contains(panel))
            continue;
        auto* grid = qobject_cast<QGridLayout*>(panel->layout());
        if (!grid || grid->rowCount() == 0 || grid->columnCount() == 0)
            continue;
        const int L = d->gridFillRows ? grid->columnCount() : grid->rowCount();
        const int N = d->gridFillRows ? grid->rowCount() : grid->columnCount();
        const QRect P = d->panelPaths.value(panel).controlPointRect().toRect();
        const QList<ToolButton*>& list = it.value();
        for (int k = 0; k < list.size(); ++k) {
            const QRect B = list.at(k)->geometry();
            if (k % L != L - 1)
                AddButtonSeparatorPathToMap(d->gridFillRows, P, B, inset);
            if (k / L < N - 1)
                AddButtonSeparatorPathToMap(!d->gridFillRows, P, B, inset);
        }
    }
}

void ToolBar::AddButtonSeparatorPathToMap(bool beside, const QRect& P, const QRect& B, int inset)
{
    const int S = d->buttonSpacing;
    QRectF rect = beside ? QRectF(P.left() + B.right() + 1, P.top() + B.top() + inset, S, B.height() - 2 * inset)
                         : QRectF(P.left() + B.left() + inset, P.top() + B.bottom() + 1, B.width() - 2 * inset, S);
    QPainterPath path;
    path.addRect(rect);
    d->buttonSeparatorPaths.append(path);
}

void ToolBar::PrepareBackgroundPaths()
{
    const QRect geometry = d->contentWidget->geometry();
    if (d->backgroundCorner == RoundCornerNone) {
        QPainterPath path;
        path.addRect(QRectF(geometry.left(), geometry.top(), geometry.width(), geometry.height()));
        d->backgroundPath = path;
    } else {
        d->backgroundPath = d->GetRoundedPath(d->backgroundCorner, geometry);
    }
}

QList<QRect> ToolBar::ButtonSeparatorRects() const
{
    QList<QRect> rects;
    for (const QPainterPath& path : d->buttonSeparatorPaths)
        rects.append(path.boundingRect().toRect());
    return rects;
}

QPainterPath ToolBar::BackgroundPath() const { return d->backgroundPath; }

void ToolBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.save();
    painter.setRenderHints(QPainter::TextAntialiasing);
    painter.fillPath(d->backgroundPath, QBrush(d->backColor));
    for (const QPainterPath& path : d->panelPaths)
        painter.fillPath(path, QBrush(d->groupBackColor));
    d->DrawSeparator(painter);
    d->DrawBorder(painter);
    painter.restore();
}

void ToolBar::resizeEvent(QResizeEvent* event)
{
    UpdatePathMaps();
    for (const auto& entry : d->attachedToolBars)
        entry.first->move(GetAttachedToolBarPos(entry.first, nullptr));
    QWidget::resizeEvent(event);
}

// ---- attachment, positioning and animation ---------------------------------------------

QPoint ToolBar::Pos() const { return d->contentWidget->pos(); }

void ToolBar::SetPos(const QPoint& pos)
{
    d->contentWidget->move(pos);
    UpdatePathMaps();
    update();
}

void ToolBar::SetEnableAutoPosition(bool on) { d->autoPositionEnabled = on; }

void ToolBar::SetCentered(bool centered)
{
    d->centered = centered;
    OnAutoPosition();
}

void ToolBar::SetOffset(const QPoint& offset)
{
    d->autoPositionOffset = offset;
    OnAutoPosition();
}

QPoint ToolBar::Offset() const { return d->autoPositionOffset; }

void ToolBar::SetAutoPositionDelay(int ms)
{
    d->autoPositionDelay = ms;
    if (d->autoPositionTimer)
        d->autoPositionTimer->setInterval(ms);
}

Qt::ToolBarArea ToolBar::ToolBarArea() const { return d->toolBarArea; }

void ToolBar::AutoPosition() { d->autoPositionTimer->start(); }

bool ToolBar::Hovered() { return rect().contains(mapFromGlobal(QCursor::pos())); }

void ToolBar::ReshowVisibleMenus(ToolBar* toolBar)
{
    for (ToolButtonWithMenu* b : toolBar->GetButtons<ToolButtonWithMenu>(true)) {
        if (b->IsMenuShowing())
            b->ShowMenu();
    }
}

void ToolBar::OnAutoPosition()
{
    if (!d || !d->autoPositionEnabled || d->toolBarArea == 0 || d->toolBarArea == Qt::AllToolBarAreas || !parentWidget())
        return;
    const int dW = parentWidget()->width() - width();
    const int dH = parentWidget()->height() - height();
    const QPoint o = d->autoPositionOffset;
    QPoint p(0, 0);
    switch (d->toolBarArea) {
    case Qt::LeftToolBarArea: p = QPoint(o.x(), d->centered ? dH / 2 : o.y()); break;
    case Qt::RightToolBarArea: p = QPoint(dW - o.x(), d->centered ? dH / 2 : o.y()); break;
    case Qt::TopToolBarArea: p = QPoint(d->centered ? dW / 2 : o.x(), o.y()); break;
    case Qt::BottomToolBarArea: p = QPoint(d->centered ? dW / 2 : o.x(), dH - o.y()); break;
    default: break;
    }
    move(p);
    for (const auto& entry : d->attachedToolBars) {
        entry.first->move(GetAttachedToolBarPos(entry.first, nullptr));
        ReshowVisibleMenus(entry.first);
    }
}

QPoint ToolBar::GetAttachedToolBarPos(ToolBar* toolBar, ToolBar* ignore) const
{
    const EDirection side = d->GetToolBarAttachDirection(toolBar);
    bool attached = false;
    for (const auto& entry : d->attachedToolBars)
        attached = attached || entry.first == toolBar;
    if (!attached || !toolBar)
        return QPoint(-1, -1);
    const QRect g = geometry();
    const int gap = d->groupSpacing;
    const int w = toolBar->width();
    const int h = toolBar->height();
    QPoint pos;
    bool started = false;
    for (const auto& entry : d->attachedToolBars) {
        if (entry.second != side)
            continue;
        if (!started) {
            switch (side) {
            case DIRECTION_LEFT: pos = QPoint(g.left() - gap - w, g.top()); break;
            case DIRECTION_TOP: pos = QPoint(g.left(), g.top() - gap - h); break;
            case DIRECTION_BOTTOM: pos = QPoint(g.left(), g.bottom() + gap); break;
            default: pos = QPoint(g.right() + gap, g.top()); break;
            }
            started = true;
        }
        if (entry.first == toolBar)
            break;
        if (entry.first == ignore)
            continue;
        const QSize other = entry.first->size();
        switch (side) {
        case DIRECTION_LEFT: pos.rx() -= other.width() + d->groupContentMargins.left(); break;
        case DIRECTION_TOP: pos.ry() -= other.height() + d->groupContentMargins.top(); break;
        case DIRECTION_BOTTOM: pos.ry() += other.height() + d->groupContentMargins.top(); break;
        default: pos.rx() += other.width() + d->groupContentMargins.left(); break;
        }
    }
    return pos;
}

QList<QPair<ToolBar*, EDirection>> ToolBar::AttachedToolBars() const { return d->attachedToolBars; }
ToolBar* ToolBar::HostToolBar() const { return d->hostToolBar; }

bool ToolBar::IsAttachDetachRunning() const
{
    return d->detachingToolBar || d->stateMachine.configuration().contains(d->attachDetachState);
}

void ToolBar::Attach(ToolBar* toolBar, EDirection side)
{
    if (toolBar && toolBar->isHidden()) {
        toolBar->show();
        toolBar->AdjustToolBarSize();
        toolBar->d->autoPositionEnabled = false;
        toolBar->d->centered = false;
        toolBar->OnAutoPosition();
        toolBar->repaint();
        toolBar->hide();
    }
    UpdateAttachDetachMap(toolBar, side, true);
}

void ToolBar::Detach(ToolBar* toolBar)
{
    qCDebug(frameDebug) << "detach";
    UpdateAttachDetachMap(toolBar, DIRECTION_NONE, false);
}

void ToolBar::UpdateAttachDetachMap(ToolBar* toolBar, EDirection side, bool attach)
{
    qCDebug(frameDebug) << "updateattachdetachmap";
    d->attachDetachMap.insert(toolBar, qMakePair(side, attach));
    PopulateAttachDetachMap();
}

void ToolBar::PopulateAttachDetachMap()
{
    if (IsAttachDetachRunning() || d->attachDetachMap.isEmpty())
        return;
    auto first = d->attachDetachMap.begin();
    ToolBar* toolBar = first.key();
    const QPair<EDirection, bool> request = first.value();
    d->attachDetachMap.erase(first);
    if (request.second)
        DoAttach(toolBar, request.first);
    else
        DoDetach(toolBar);
}

void ToolBar::OnIdleEntered()
{
    PopulateAttachDetachMap();
}

void ToolBar::DoAttach(ToolBar* toolBar, EDirection side)
{
    bool already = false;
    for (const auto& entry : d->attachedToolBars)
        already = already || entry.first == toolBar;
    if (!toolBar || already || toolBar == this) {
        PopulateAttachDetachMap();
        return;
    }
    if (d->attachedToolBars.isEmpty())
        AddSeparator();
    d->attachingDirection = side;
    InternalAttach(toolBar);
    toolBar->d->contentWidget->move(-toolBar->width(), 0);
    toolBar->show();
    auto* group = new QSequentialAnimationGroup(this);
    connect(group, SIGNAL(finished()), this, SIGNAL(AttachDetachFinished()));
    group->addAnimation(GetDefaultAnimation(true, toolBar, nullptr));
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void ToolBar::InternalAttach(ToolBar* toolBar)
{
    toolBar->d->hostToolBar = this;
    d->attachedToolBars.append(qMakePair(toolBar, d->attachingDirection));
    toolBar->installEventFilter(this);
    toolBar->setParent(parentWidget(), toolBar->windowFlags());
    toolBar->move(GetAttachedToolBarPos(toolBar, toolBar));
    d->attachingToolBar = toolBar;
    toolBar->d->mainContentMargins = d->mainContentMargins;
    if (toolBar->d->contentWidget->layout())
        toolBar->d->contentWidget->layout()->setContentsMargins(d->mainContentMargins);
    toolBar->SetGroupContentMargins(d->groupContentMargins);
    toolBar->SetButtonSize(d->buttonSize);
}

void ToolBar::AfterInternalAttach() { d->attachingToolBar = nullptr; }

void ToolBar::DoDetach(ToolBar* toolBar)
{
    if (!toolBar) {
        if (d->attachedToolBars.isEmpty()) {
            PopulateAttachDetachMap();
            return;
        }
        toolBar = d->attachedToolBars.last().first;
    }
    int index = -1;
    for (int i = 0; i < d->attachedToolBars.size(); ++i) {
        if (d->attachedToolBars.at(i).first == toolBar)
            index = i;
    }
    if (index < 0) {
        PopulateAttachDetachMap();
        return;
    }
    d->detachingToolBar = toolBar;
    for (ToolButtonWithMenu* b : toolBar->GetButtons<ToolButtonWithMenu>(false))
        b->HideMenu();
    auto* group = new QParallelAnimationGroup(this);
    group->setProperty(DetachTargetProperty, QVariant::fromValue(static_cast<QObject*>(toolBar)));
    connect(group, SIGNAL(finished()), this, SIGNAL(AttachDetachFinished()));
    // The detach finishes once, when the whole group is done.
    connect(group, SIGNAL(finished()), this, SLOT(OnDetachAnimationDone()));
    group->addAnimation(GetDefaultAnimation(false, toolBar, toolBar));
    for (int i = index + 1; i < d->attachedToolBars.size(); ++i)
        group->addAnimation(GetDefaultAnimation(false, d->attachedToolBars.at(i).first, toolBar));
    emit AttachDetachStart();
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void ToolBar::InternalDetach(ToolBar* toolBar)
{
    if (!toolBar)
        return;
    for (int i = d->attachedToolBars.size() - 1; i >= 0; --i) {
        if (d->attachedToolBars.at(i).first == toolBar)
            d->attachedToolBars.removeAt(i);
    }
    toolBar->d->hostToolBar = nullptr;
    toolBar->removeEventFilter(this);
    toolBar->d->contentWidget->move(0, 0);
    if (d->detachingToolBar == toolBar)
        d->detachingToolBar = nullptr;
    toolBar->hide();
    if (d->attachedToolBars.isEmpty())
        RemoveSeparator(d->separators.size() - 1);
}

QPropertyAnimation* ToolBar::GetDefaultAnimation(bool attach, ToolBar* toolBar, ToolBar* detaching)
{
    const EDirection side = d->GetToolBarAttachDirection(toolBar);
    const int w = toolBar->width();
    const int h = toolBar->height();
    QPoint outside(0, 0);
    if (side == DIRECTION_RIGHT || side == DIRECTION_NONE)
        outside = QPoint(-w, 0);
    else if (side == DIRECTION_BOTTOM)
        outside = QPoint(0, -h);
    QPropertyAnimation* animation = nullptr;
    if (attach) {
        animation = new QPropertyAnimation(toolBar, "Pos", this);
        animation->setStartValue(outside);
        animation->setEndValue(QPoint(0, 0));
        animation->setEasingCurve(QEasingCurve::OutExpo);
        connect(animation, SIGNAL(finished()), this, SLOT(OnAttachAnimationDone()));
    } else if (toolBar == detaching) {
        animation = new QPropertyAnimation(toolBar, "Pos", this);
        animation->setStartValue(QPoint(0, 0));
        animation->setEndValue(outside);
        animation->setEasingCurve(QEasingCurve::InExpo);
    } else {
        animation = new QPropertyAnimation(toolBar, "pos", this);
        animation->setStartValue(GetAttachedToolBarPos(toolBar, nullptr));
        animation->setEndValue(GetAttachedToolBarPos(toolBar, detaching));
        animation->setEasingCurve(QEasingCurve::InExpo);
    }
    animation->setDuration(AttachDetachDurationMs);
    return animation;
}

void ToolBar::OnAttachAnimationDone()
{
    AfterInternalAttach();
    emit AttachDetachEnd();
    PopulateAttachDetachMap();
}

void ToolBar::OnDetachAnimationDone()
{
    auto* target = qobject_cast<ToolBar*>(sender() ? sender()->property(DetachTargetProperty).value<QObject*>() : nullptr);
    InternalDetach(target ? target : d->detachingToolBar);
    d->detachingToolBar = nullptr;
    emit AttachDetachEnd();
    // The machine leaves attachDetachState asynchronously; its idle entry polls the queue.
    PopulateAttachDetachMap();
}

QPoint ToolBar::GetAnimationTargetPos(bool show, bool atStart, QWidget* widget, ToolBar* toolBar, QPoint offset)
{
    if (!widget)
        return QPoint();
    const QPoint current = widget->pos();
    QWidget* parent = widget->parentWidget();
    if (!parent || !toolBar)
        return current;
    const bool outside = show == atStart;
    const int W = widget->width(), H = widget->height();
    const int PW = parent->width(), PH = parent->height();
    QPoint p = current;
    switch (toolBar->ToolBarArea()) {
    case Qt::LeftToolBarArea: p.setX(outside ? -W : offset.x()); break;
    case Qt::RightToolBarArea: p.setX(outside ? PW : PW - W - offset.x()); break;
    case Qt::TopToolBarArea: p.setY(outside ? -H : offset.y()); break;
    case Qt::BottomToolBarArea: p.setY(outside ? PH : PH - H - offset.y()); break;
    default: break;
    }
    return p;
}

QPropertyAnimation* ToolBar::InitializePosAnimation(bool show, QWidget* widget, ToolBar* toolBar, QPoint offset,
                                                    QEasingCurve curve, int duration)
{
    if (!widget || !toolBar)
        return nullptr;
    auto* animation = new QPropertyAnimation(widget, "pos", widget);
    animation->setDuration(duration);
    animation->setEasingCurve(curve);
    animation->setStartValue(GetAnimationTargetPos(show, true, widget, toolBar, offset));
    animation->setEndValue(GetAnimationTargetPos(show, false, widget, toolBar, offset));
    if (show) {
        connect(animation, SIGNAL(finished()), toolBar, SIGNAL(ShowAnimationFinished()));
        connect(animation, SIGNAL(finished()), toolBar, SLOT(OnShowAnimationDone()));
    } else {
        connect(animation, SIGNAL(finished()), toolBar, SIGNAL(HideAnimationFinished()));
        connect(animation, SIGNAL(finished()), toolBar, SLOT(OnHideAnimationDone()));
    }
    return animation;
}

void ToolBar::ShowAnimated()
{
    // The slide's ends depend on the size: settle it before a first show.
    if (isHidden())
        AdjustToolBarSize();
    QPropertyAnimation* slide =
        InitializePosAnimation(true, this, this, d->autoPositionOffset, QEasingCurve::OutExpo, SlideDurationMs);
    if (isHidden()) {
        move(slide->startValue().toPoint());
        show();
    }
    setEnabled(true);
    d->showMode = true;
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void ToolBar::HideAnimated()
{
    HideAllButtonMenusExcept(false, nullptr);
    SetLocked(true);
    QPropertyAnimation* slide =
        InitializePosAnimation(false, this, this, d->autoPositionOffset, QEasingCurve::InExpo, SlideDurationMs);
    d->showMode = false;
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void ToolBar::OnShowAnimationDone() { SetLocked(false); }
void ToolBar::OnHideAnimationDone() { hide(); }

void ToolBar::ShowMe()
{
    show();
    raise();
}

void ToolBar::HideMe(bool saveMenuState)
{
    d->saveMenuStateOnHide = saveMenuState;
    for (ToolButtonWithMenu* b : GetButtons<ToolButtonWithMenu>(true))
        b->HideMenu();
    hide();
}

bool ToolBar::InShowMode()
{
    if (d->showMode && isVisible())
        return true;
    if (d->showMode)
        d->showMode = false;
    return false;
}

void ToolBar::SetLocked(bool locked)
{
    for (ToolButton* b : GetButtons<ToolButton>(false))
        b->SetLocked(locked);
}

void ToolBar::OnMouseClickedOutside()
{
    for (ToolButtonWithButtonMenu* b : GetButtons<ToolButtonWithButtonMenu>(false)) {
        ToolBar* sub = b->GetMenu();
        if (!sub || !sub->d->keepStateOnClickOutside)
            b->HideMenu();
    }
    for (const auto& entry : d->attachedToolBars)
        entry.first->OnMouseClickedOutside();
}

bool ToolBar::eventFilter(QObject* watched, QEvent* event)
{
    if (d && event->type() == QEvent::Resize) {
        if (watched == d->contentWidget || d->groupPanels.values().contains(static_cast<QWidget*>(watched))) {
            resize(d->contentWidget->size());
            d->contentWidget->move(0, 0);
        } else if (watched == parentWidget()) {
            OnAutoPosition();
        }
        ReshowVisibleMenus(this);
    }
    return QWidget::eventFilter(watched, event);
}

void ToolBar::enterEvent(QEvent*)
{
    EnableActions();
}

void ToolBar::hideEvent(QHideEvent* event)
{
    HideAllButtonMenusExcept(d->saveMenuStateOnHide, nullptr);
    for (const auto& entry : d->attachedToolBars) {
        if (entry.first->isVisible())
            entry.first->HideMe(true);
    }
    QWidget::hideEvent(event);
}

void ToolBar::showEvent(QShowEvent* event)
{
    AdjustToolBarSize();
    for (const auto& entry : d->attachedToolBars) {
        if (entry.first->isHidden()) {
            entry.first->show();
            entry.first->raise();
        }
    }
    for (ToolButtonWithMenu* b : GetButtons<ToolButtonWithMenu>(false)) {
        if (!b->SaveMenuState() || !b->GetMenu() || !b->SavedMenuOwner())
            continue;
        ToolButtonWithMenu* owner = b->SavedMenuOwner();
        if (owner == b) {
            b->ShowMenu();
        } else if (owner->GetMenu()) {
            owner->ShowMenu();
            b->SetSaveMenuState(false);
            auto* withButtonMenu = qobject_cast<ToolButtonWithButtonMenu*>(b);
            if (!(withButtonMenu && withButtonMenu->IsInExtendMode()))
                b->SetSavedMenuOwner(nullptr);
        }
    }
    QWidget::showEvent(event);
    d->saveMenuStateOnHide = true;
}

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
