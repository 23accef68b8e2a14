#pragma once

#include <QAction>
#include <QIcon>
#include <QKeySequence>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QWidget>

class QAbstractButton;
class QMainWindow;
class QMenu;
class QMenuBar;
class QToolButton;

namespace Quarvel {
namespace Halvestra {
namespace UI {

class ZVMenuManager;
class ZVMenuBuilderPrivate;

// One entry of a drop-down menu; an empty text is a separator.
struct AppMenuItemSpecifier
{
    AppMenuItemSpecifier(const QString& text = QString(), const QString& iconName = QString(),
                         const QKeySequence& shortcut = QKeySequence(), const char* member = nullptr,
                         QObject* receiver = nullptr, QAction::MenuRole role = QAction::NoRole)
        : text(text), iconName(iconName), shortcut(shortcut), receiver(receiver), member(member),
          menuRole(static_cast<qint32>(role))
    {
    }

    QString text;
    QString iconName;
    QKeySequence shortcut;
    QObject* receiver;
    const char* member;
    qint32 menuRole;
};

// A menu-bar item with an on and an off state.
struct AppMenuToggleItemSpecifier
{
    QString onName;
    QString onIconFile;
    QString onToolTip;
    QString offName;
    QString offIconFile;
    QString offToolTip;
    bool state = false;
    QKeySequence shortcut;
    void* userData = nullptr;
    const char* member = nullptr;
};

// A frameless row of menu-bar items built in code; its drop-down menus are mirrored in a
// native menu bar of the main window and opened by a menu manager.
class ZVMenuBuilder : public QWidget
{
    Q_OBJECT
public:
    ZVMenuBuilder(const QString& name, QMainWindow* mainWindow, QWidget* parent,
                  Qt::ToolButtonStyle style = Qt::ToolButtonIconOnly, bool hover = false,
                  QString styleSheet = QString());
    ~ZVMenuBuilder() override;

    virtual void Initialize(bool hover);
    void InitializeMenuManager(bool hover);
    void CreateMenuBar();
    void Start();

    bool AddMenuBarItem(const QString& name, QIcon icon, const QString& alternateStyleSheet = QString(),
                        const QString& group = QString(), const QString& toolTip = QString());
    bool AddMenuBarItem(const QString& name, const char* member, QIcon icon,
                        const QString& alternateStyleSheet = QString(), const QString& group = QString(),
                        const QString& toolTip = QString());
    bool AddMenuBarItem(const QSharedPointer<AppMenuItemSpecifier>& record, const QString& alternateStyleSheet,
                        const QString& group);
    bool InsertMenuBarItem(int index, const QString& name, QIcon icon, const QString& alternateStyleSheet = QString(),
                           const QString& group = QString(), const QString& toolTip = QString());
    QAbstractButton* AddOrInsertMenuBarItem(bool append, int index, const QString& name, QIcon icon,
                                            const QString& alternateStyleSheet, const QString& group,
                                            const QString& toolTip);
    void AddMenuBarToggleTextItem(const QString& name, const QString& styleSheet, const QString& toolTip,
                                  const char* member, int height);
    bool AddMenuBarToggleItem(const QString& name, const QSharedPointer<AppMenuToggleItemSpecifier>& record,
                              const QString& alternateStyleSheet, const QString& group);
    QSharedPointer<AppMenuToggleItemSpecifier> GetMenuBarToggleItemSpecifier(const QString& name);
    QSharedPointer<QToolButton> GetMenuBarItem(const QString& name);
    bool AddSeparator(bool horizontal, int length);
    bool AddDropDownMenu(const QString& name, QList<AppMenuItemSpecifier>& entries);
    bool AddSubMenu(const QString& name, const QString& title, QList<AppMenuItemSpecifier>& entries);
    bool AppendMenuItem(const QString& name, AppMenuItemSpecifier& entry);
    void AddButtonMenuLinkage(QToolButton* button, QMenu* menu);
    void AddButtonMenuLinkage(const QString& name, QMenu* menu);
    void SetMenuItemButtonStyle(const QString& name, Qt::ToolButtonStyle style);
    void SetMenuItemStyleSheet(const QString& name, QString styleSheet);
    virtual void SetMenuBarItemStyle(QSharedPointer<QToolButton>& button, bool alternate);
    virtual void SetMenuBarItemButtonStyle(QSharedPointer<QToolButton>& button, Qt::ToolButtonStyle style);
    virtual void SetDropDownMenuStyle(QMenu* menu);
    virtual QMainWindow* GetMainWindow() const;
    void AppendMenuBarItems(QMenuBar* bar);
    void SetMenuPosition(QPoint& point);
    void SetMenuBarTextOnlySizePolicy(int width);
    void SetMenuBarIconOnlySizePolicy(const QSize& iconSize);
    bool IsMenuVisible() const;
    bool CanHide() const;
    void InstallEventFilter(QObject* filter);

    ZVMenuManager* MenuManager() const;
    QMenuBar* MirrorMenuBar() const;
    QMenu* MirrorMenu(const QString& name) const;

private:
    QAction* CreateEntryAction(const AppMenuItemSpecifier& entry);
    ZVMenuBuilderPrivate* d;
    Q_DISABLE_COPY(ZVMenuBuilder)
};

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
