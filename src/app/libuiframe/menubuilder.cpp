#include "menubuilder.h"
#include "framelog_p.h"

#include "menumanager.h"
#include "qtviewkit.h"
#include "uistyles_p.h"

#include <QButtonGroup>
#include <QCursor>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

#include <climits>

namespace Quarvel {
namespace Halvestra {
namespace UI {

class ZVMenuBuilderPrivate
{
public:
    ZVMenuBuilderPrivate(QMainWindow* window, QWidget* parentWidget, const QString& builderName,
                         Qt::ToolButtonStyle buttonStyle, const QString& sheet)
        : mainWindow(window), parent(parentWidget), name(builderName), toolButtonStyle(buttonStyle),
          styleSheet(sheet.isEmpty() ? Looks::MenuBarSheet() : sheet), mirrorMenuBar(new QMenuBar(window))
    {
    }

    virtual ~ZVMenuBuilderPrivate()
    {
        items.clear();
        layout.reset();
        qDeleteAll(buttonGroups);
    }

    QMainWindow* mainWindow;
    QWidget* parent;
    QString name;
    QSharedPointer<QHBoxLayout> layout;
    QMap<QString, QSharedPointer<QToolButton>> items;
    Qt::ToolButtonStyle toolButtonStyle;
    QString styleSheet;
    QPoint menuPosition;
    int itemExtent = 30;
    ZVMenuManager* menuManager = nullptr;
    QMap<QString, QButtonGroup*> buttonGroups;
    QMap<QSharedPointer<QToolButton>, QSharedPointer<AppMenuToggleItemSpecifier>> toggles;
    QMenuBar* mirrorMenuBar;
    QMap<QString, QMenu*> mirrorMenus;
};

ZVMenuBuilder::ZVMenuBuilder(const QString& name, QMainWindow* mainWindow, QWidget* parent, Qt::ToolButtonStyle style,
                             bool hover, QString styleSheet)
    : QWidget(parent, Qt::FramelessWindowHint),
      d(new ZVMenuBuilderPrivate(mainWindow, parent, name, style, styleSheet))
{
    // The mirror serves a native menu bar; where the platform has none it would be one more bar
    // drawn over the top of the main window.
    if (!d->mirrorMenuBar->isNativeMenuBar())
        d->mirrorMenuBar->hide();
    ZVMenuBuilder::Initialize(hover);
}

ZVMenuBuilder::~ZVMenuBuilder()
{
    // Buttons go before the manager (a child object) so its tables never see dead buttons.
    if (d->menuManager)
        d->menuManager->Stop();
    delete d;
    d = nullptr;
}

void ZVMenuBuilder::Initialize(bool hover)
{
    InitializeMenuManager(hover);
    CreateMenuBar();
}

void ZVMenuBuilder::InitializeMenuManager(bool hover)
{
    d->menuManager = new ZVMenuManager(d->mainWindow, 0, hover, this);
}

void ZVMenuBuilder::CreateMenuBar()
{
    setObjectName(d->name);
    QSizePolicy policy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setContextMenuPolicy(Qt::NoContextMenu);
    setContentsMargins(0, 0, 0, 0);
    QPalette p = palette();
    p.setBrush(QPalette::All, QPalette::Window, QBrush(QColor(255, 255, 255, 1)));
    setPalette(p);
    setAutoFillBackground(true);
    d->layout = QSharedPointer<QHBoxLayout>::create();
    d->layout->setSpacing(0);
    d->layout->setObjectName(QStringLiteral("layout"));
    d->layout->setContentsMargins(0, 0, 0, 0);
    setLayout(d->layout.data());
}

void ZVMenuBuilder::Start()
{
    if (d->menuManager)
        d->menuManager->Start();
}

ZVMenuManager* ZVMenuBuilder::MenuManager() const { return d->menuManager; }
QMenuBar* ZVMenuBuilder::MirrorMenuBar() const { return d->mirrorMenuBar; }
QMenu* ZVMenuBuilder::MirrorMenu(const QString& name) const { return d->mirrorMenus.value(name); }

bool ZVMenuBuilder::AddMenuBarItem(const QString& name, QIcon icon, const QString& alternateStyleSheet,
                                   const QString& group, const QString& toolTip)
{
    return AddOrInsertMenuBarItem(true, 0, name, icon, alternateStyleSheet, group, toolTip) != nullptr;
}

bool ZVMenuBuilder::AddMenuBarItem(const QString& name, const char* member, QIcon icon,
                                   const QString& alternateStyleSheet, const QString& group, const QString& toolTip)
{
    QAbstractButton* button = AddOrInsertMenuBarItem(true, 0, name, icon, alternateStyleSheet, group, toolTip);
    if (button && member && d->mainWindow)
        connect(button, SIGNAL(clicked()), d->mainWindow, member);
    return button != nullptr;
}

bool ZVMenuBuilder::AddMenuBarItem(const QSharedPointer<AppMenuItemSpecifier>& record,
                                   const QString& alternateStyleSheet, const QString& group)
{
    if (!record)
        return false;
    QAbstractButton* button =
        AddOrInsertMenuBarItem(true, 0, record->text, QIcon(), alternateStyleSheet, group, QString());
    if (button && record->member && d->mainWindow)
        connect(button, SIGNAL(clicked()), d->mainWindow, record->member);
    return button != nullptr;
}

bool ZVMenuBuilder::InsertMenuBarItem(int index, const QString& name, QIcon icon, const QString& alternateStyleSheet,
                                      const QString& group, const QString& toolTip)
{
    return AddOrInsertMenuBarItem(false, index, name, icon, alternateStyleSheet, group, toolTip) != nullptr;
}

QAbstractButton* ZVMenuBuilder::AddOrInsertMenuBarItem(bool append, int index, const QString& name, QIcon icon,
                                                       const QString& alternateStyleSheet, const QString& group,
                                                       const QString& toolTip)
{
    qCDebug(frameDebug) << name;
    if (d->items.contains(name))
        return nullptr;
    QSharedPointer<QToolButton> button(new QToolButton(this));
    button->setText(name);
    d->items.insert(name, button);
    button->setObjectName(name);
    button->setToolTip(toolTip);
    qCDebug(frameDebug) << d->items.size();
    if (d->toolButtonStyle == Qt::ToolButtonIconOnly) {
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setIcon(icon);
        button->setIconSize(icon.actualSize(QSize(200, 200), QIcon::Normal, QIcon::Off));
    } else {
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setText(name);
    }
    SetMenuBarItemStyle(button, false);
    if (!alternateStyleSheet.isEmpty()) {
        button->setProperty(ZVMenuManager::BUTTON_ORIGINAL_STYLE.toLatin1().constData(), d->styleSheet);
        button->setProperty(ZVMenuManager::BUTTON_ALTERNATE_STYLE.toLatin1().constData(), alternateStyleSheet);
    }
    if (!group.isEmpty()) {
        button->setCheckable(true);
        QButtonGroup*& buttonGroup = d->buttonGroups[group];
        if (!buttonGroup)
            buttonGroup = new QButtonGroup;
        buttonGroup->addButton(button.data());
    }
    if (append)
        d->layout->addWidget(button.data(), 0);
    else
        d->layout->insertWidget(index, button.data(), 0);
    adjustSize();
    d->itemExtent = qMax(d->itemExtent, button->width());
    if (d->menuManager)
        d->menuManager->AddButtonMenuLinkage(button.data(), nullptr);
    return button.data();
}

void ZVMenuBuilder::AddMenuBarToggleTextItem(const QString& name, const QString& styleSheet, const QString& toolTip,
                                             const char* member, int height)
{
    QAbstractButton* button = AddOrInsertMenuBarItem(true, 0, name, QIcon(), QString(), QString(), toolTip);
    if (member && button && d->mainWindow)
        connect(button, SIGNAL(clicked()), d->mainWindow, member);
    SetMenuItemButtonStyle(name, Qt::ToolButtonTextOnly);
    SetMenuItemStyleSheet(name, styleSheet);
    if (QSharedPointer<QToolButton> item = d->items.value(name)) {
        item->setFixedHeight(height);
        item->setCursor(Qt::PointingHandCursor);
    }
}

bool ZVMenuBuilder::AddMenuBarToggleItem(const QString& name, const QSharedPointer<AppMenuToggleItemSpecifier>& record,
                                         const QString& alternateStyleSheet, const QString& group)
{
    if (!record)
        return false;
    const QIcon icon(record->state ? record->onIconFile : record->offIconFile);
    QAbstractButton* button = AddOrInsertMenuBarItem(true, 0, name, icon, alternateStyleSheet, group, QString());
    if (!button)
        return false;
    if (record->member && d->mainWindow)
        connect(button, SIGNAL(clicked()), d->mainWindow, record->member);
    button->setToolTip(record->state ? record->onToolTip : record->offToolTip);
    d->toggles.insert(d->items.value(name), record);
    return true;
}

QSharedPointer<AppMenuToggleItemSpecifier> ZVMenuBuilder::GetMenuBarToggleItemSpecifier(const QString& name)
{
    const QSharedPointer<QToolButton> button = d->items.value(name);
    if (!button)
        return {};
    return d->toggles.value(button);
}

QSharedPointer<QToolButton> ZVMenuBuilder::GetMenuBarItem(const QString& name) { return d->items.value(name); }

bool ZVMenuBuilder::AddSeparator(bool horizontal, int length)
{
    auto* label = new QLabel;
    label->setFixedSize(horizontal ? QSize(length, 1) : QSize(1, length));
    d->layout->addWidget(label);
    adjustSize();
    return true;
}

QAction* ZVMenuBuilder::CreateEntryAction(const AppMenuItemSpecifier& entry)
{
    QObject* receiver = entry.receiver ? entry.receiver : d->mainWindow;
    return QtViewKit::Instance()->CreateAction(entry.iconName, entry.text, this, entry.shortcut, receiver,
                                               entry.member, QAction::TextHeuristicRole);
}

bool ZVMenuBuilder::AddDropDownMenu(const QString& name, QList<AppMenuItemSpecifier>& entries)
{
    const QSharedPointer<QToolButton> button = d->items.value(name);
    if (!button)
        return false;
    QMenu* menu = d->menuManager ? d->menuManager->GetMenu(button.data()) : nullptr;
    const bool created = !menu;
    if (!menu)
        menu = new QMenu(button.data());
    QMenu* mirror = d->mirrorMenus.value(name);
    if (d->mirrorMenuBar && !mirror) {
        mirror = d->mirrorMenuBar->addMenu(name);
        d->mirrorMenus.insert(name, mirror);
    }
    for (const AppMenuItemSpecifier& entry : entries) {
        if (entry.text.isEmpty()) {
            menu->addSeparator();
            if (mirror)
                mirror->addSeparator();
            continue;
        }
        QAction* action = CreateEntryAction(entry);
        menu->addAction(action);
        menu->installEventFilter(this);
        const auto role = static_cast<QAction::MenuRole>(entry.menuRole);
        const bool mirrored = role != QAction::AboutRole && role != QAction::PreferencesRole && role != QAction::QuitRole;
        if (mirror && mirrored)
            mirror->addAction(action);
        else if (!action->shortcut().isEmpty())
            addAction(action); // the mirror carries the others' shortcuts to the window; the builder carries this one
    }
    SetDropDownMenuStyle(menu);
    if (created)
        AddButtonMenuLinkage(name, menu);
    return true;
}

bool ZVMenuBuilder::AddSubMenu(const QString& name, const QString& title, QList<AppMenuItemSpecifier>& entries)
{
    const QSharedPointer<QToolButton> button = d->items.value(name);
    if (!button || !d->menuManager)
        return false;
    QMenu* menu = d->menuManager->GetMenu(button.data());
    if (!menu)
        return false;
    QMenu* sub = menu->addMenu(title);
    if (!sub)
        return false;
    QMenu* mirror = d->mirrorMenus.value(name);
    QMenu* mirrorSub = mirror ? mirror->addMenu(title) : nullptr;
    for (const AppMenuItemSpecifier& entry : entries) {
        if (entry.text.isEmpty()) {
            sub->addSeparator();
            continue;
        }
        QAction* action = CreateEntryAction(entry);
        sub->addAction(action);
        sub->installEventFilter(this);
        if (mirrorSub)
            mirrorSub->addAction(action);
    }
    SetDropDownMenuStyle(sub);
    return true;
}

bool ZVMenuBuilder::AppendMenuItem(const QString& name, AppMenuItemSpecifier& entry)
{
    const QSharedPointer<QToolButton> button = d->items.value(name);
    if (!button || !button->menu())
        return false;
    button->menu()->addAction(CreateEntryAction(entry));
    return true;
}

void ZVMenuBuilder::AddButtonMenuLinkage(QToolButton* button, QMenu* menu)
{
    if (d->menuManager)
        d->menuManager->AddButtonMenuLinkage(button, menu);
}

void ZVMenuBuilder::AddButtonMenuLinkage(const QString& name, QMenu* menu)
{
    if (const QSharedPointer<QToolButton> button = d->items.value(name))
        AddButtonMenuLinkage(button.data(), menu);
}

void ZVMenuBuilder::SetMenuItemButtonStyle(const QString& name, Qt::ToolButtonStyle style)
{
    QSharedPointer<QToolButton> button = d->items.value(name);
    if (!button)
        return;
    button->setToolButtonStyle(style);
    SetMenuBarItemButtonStyle(button, style);
}

void ZVMenuBuilder::SetMenuItemStyleSheet(const QString& name, QString styleSheet)
{
    QSharedPointer<QToolButton> button = d->items.value(name);
    if (!button)
        return;
    button->setProperty(ZVMenuManager::BUTTON_ORIGINAL_STYLE.toLatin1().constData(), styleSheet);
    button->setStyleSheet(styleSheet);
}

void ZVMenuBuilder::SetMenuBarItemStyle(QSharedPointer<QToolButton>& button, bool alternate)
{
    if (!button)
        return;
    SetMenuBarItemButtonStyle(button, d->toolButtonStyle);
    button->setAttribute(Qt::WA_TranslucentBackground);
    button->setAutoFillBackground(false);
    button->setCheckable(false);
    button->setAutoRaise(true);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setStyleSheet(alternate ? Looks::FlatToolButtonSheet() : d->styleSheet);
}

void ZVMenuBuilder::SetMenuBarItemButtonStyle(QSharedPointer<QToolButton>& button, Qt::ToolButtonStyle style)
{
    if (!button)
        return;
    if (style == Qt::ToolButtonIconOnly) {
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        button->setFixedSize(button->iconSize() + QSize(4, 4));
    } else {
        button->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
        button->setMinimumWidth(50);
        button->setMaximumWidth(QWIDGETSIZE_MAX); // the largest width a widget takes
    }
    adjustSize();
}

void ZVMenuBuilder::SetDropDownMenuStyle(QMenu* menu)
{
    if (menu)
        menu->setStyleSheet(d->styleSheet);
}

QMainWindow* ZVMenuBuilder::GetMainWindow() const { return d->mainWindow; }

void ZVMenuBuilder::AppendMenuBarItems(QMenuBar* bar)
{
    if (!bar)
        return;
    for (QMenu* menu : d->mirrorMenus)
        bar->addMenu(menu);
}

void ZVMenuBuilder::SetMenuPosition(QPoint& point)
{
    d->menuPosition = point;
    resize(d->itemExtent * d->items.size(), height());
    move(point);
}

void ZVMenuBuilder::SetMenuBarTextOnlySizePolicy(int width)
{
    setMinimumWidth(width);
    updateGeometry();
}

void ZVMenuBuilder::SetMenuBarIconOnlySizePolicy(const QSize& iconSize)
{
    if (iconSize.width() <= 0 || iconSize.height() <= 0)
        return;
    setMinimumWidth(iconSize.width() + 4);
    updateGeometry();
}

bool ZVMenuBuilder::IsMenuVisible() const
{
    for (const QSharedPointer<QToolButton>& button : d->items) {
        if (button->isHidden())
            return false;
        if (button->menu() && button->menu()->isVisible())
            return true;
    }
    return false;
}

bool ZVMenuBuilder::CanHide() const
{
    const QPoint cursor = QCursor::pos();
    for (const QSharedPointer<QToolButton>& button : d->items) {
        if (button->isHidden())
            return true;
        if (button->rect().contains(button->mapFromGlobal(cursor)))
            return false;
        if (button->menu() && button->menu()->isVisible())
            return false;
    }
    return true;
}

void ZVMenuBuilder::InstallEventFilter(QObject* filter)
{
    for (const QSharedPointer<QToolButton>& button : d->items) {
        button->installEventFilter(filter);
        if (button->menu())
            button->menu()->installEventFilter(filter);
    }
}

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
