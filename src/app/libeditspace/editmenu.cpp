#include "editmenu.h"

#include "app/libuiframe/mainwindow.h"
#include "app/libuiresources/Strings.h"
#include "app/libuiresources/Styles.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QToolButton>

namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit {

using Quarvel::Halvestra::UI::AppMenuItemSpecifier;
using Resource::Styles;
namespace Texts = Resource::String;

namespace {

AppMenuItemSpecifier Item(const QString& text, const QKeySequence& shortcut, const char* slot,
                          QAction::MenuRole role = QAction::TextHeuristicRole)
{
    return AppMenuItemSpecifier(text, QString(), shortcut, slot, nullptr, role);
}

// The builder gives every entry the text heuristic; the roles of the table go on afterwards.
void ApplyRoles(Quarvel::Halvestra::UI::ZVMenuBuilder& builder, const QString& name,
                const QList<AppMenuItemSpecifier>& items)
{
    QSharedPointer<QToolButton> button = builder.GetMenuBarItem(name);
    if (!button)
        return;
    QList<QMenu*> menus = button->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
    if (button->menu() && !menus.contains(button->menu()))
        menus << button->menu();
    for (QMenu* menu : menus)
        for (QAction* action : menu->actions())
            for (const AppMenuItemSpecifier& item : items)
                if (!item.text.isEmpty() && action->text() == item.text)
                    action->setMenuRole(static_cast<QAction::MenuRole>(item.menuRole));
}

} // namespace

EditMenu::EditMenu(const QString& name, Quarvel::Halvestra::UI::MainWindow* mainWindow, QWidget* parent)
    : ZVMenuBuilder(name, mainWindow, parent, Qt::ToolButtonIconOnly, true, QString())
{
    Initialize();
}

QString EditMenu::FileMenuName()
{
    return tr("File");
}

QString EditMenu::HelpMenuName()
{
    return tr("Help");
}

void EditMenu::Initialize()
{
    AddFileMenu();
    AddHelpMenu();
    AddSeparator(true, 30);
    AddToggleCanvasButton();
    Start();
}

void EditMenu::AddFileMenu()
{
    const QString name = FileMenuName();
    AddMenuBarItem(name, QIcon(QStringLiteral(":/images/vk_veskaro.png")), Styles::Instance()->MenuBarButtonSheet(),
                   QString(), QString());
    QList<AppMenuItemSpecifier> items;
    items << Item(Texts::FILE_MENU_ITEM_OPEN_TEXT, QKeySequence(Qt::CTRL + Qt::Key_O), SLOT(OnOpenFileShortcut()))
          << Item(Texts::FILE_MENU_ITEM_CLOSE_TEXT, QKeySequence(Qt::CTRL + Qt::Key_W), SLOT(OnCloseFileShortcut()))
          << AppMenuItemSpecifier()
          << Item(Texts::FILE_MENU_ITEM_SAVE_TEXT, QKeySequence(Qt::CTRL + Qt::Key_S), SLOT(OnSaveFileShortcut()))
          << Item(Texts::FILE_MENU_ITEM_SAVEAS_TEXT, QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_S),
                  SLOT(OnSaveAsFileShortcut()))
          << AppMenuItemSpecifier()
          << Item(tr("3D Print"), QKeySequence(Qt::CTRL + Qt::Key_P), SLOT(On3dPrintShortcut()))
          << AppMenuItemSpecifier()
          << Item(tr("Export"), QKeySequence(Qt::CTRL + Qt::Key_E), SLOT(OnExportFileShortcut()))
          << AppMenuItemSpecifier()
          << Item(Texts::FILE_MENU_ITEM_EXIT_TEXT, QKeySequence(Qt::CTRL + Qt::Key_Q), SLOT(close()),
                  QAction::QuitRole);
    AddDropDownMenu(name, items);
    ApplyRoles(*this, name, items);
}

void EditMenu::AddHelpMenu()
{
    const QString name = HelpMenuName();
    AddMenuBarItem(name, QIcon(QStringLiteral(":/images/vk_about.png")), Styles::Instance()->MenuBarButtonSheet(),
                   QString(), QString());
    QList<AppMenuItemSpecifier> items;
    items << Item(Texts::FILE_MENU_ITEM_DISCUSSIONFORUM_TEXT, QKeySequence(), SLOT(OnEngageForum()))
          << Item(Texts::FILE_MENU_ITEM_LEARNINGRES_TEXT, QKeySequence(), SLOT(OnLearnGettingStarted()))
          << Item(Texts::FILE_MENU_ITEM_CONTACTUS_TEXT, QKeySequence(), SLOT(OnFeedback()))
          << AppMenuItemSpecifier()
          << Item(Texts::FILE_MENU_ITEM_SAMPLEDATASET_TEXT, QKeySequence(), SLOT(OnSamples()))
          << AppMenuItemSpecifier()
          << Item(Texts::FILE_MENU_ITEM_ABOUT_TEXT, QKeySequence(), SLOT(OnAbout()), QAction::AboutRole);
    AddDropDownMenu(name, items);
    ApplyRoles(*this, name, items);
}

void EditMenu::AddToggleCanvasButton()
{
    AddMenuBarToggleTextItem(Texts::DASHBOARD_WORKSPACE_TEXT, Styles::Instance()->CanvasToggleSheet(),
                             Texts::DASHBOARD_WORKSPACE_TOOLTIP, SLOT(TransitToDashboard()), 24);
    AddMenuBarToggleTextItem(Texts::MESHEDITOR_WORKSPACE_TEXT, Styles::Instance()->SelectedCanvasToggleSheet(),
                             Texts::MESHEDITOR_WORKSPACE_TEXT, nullptr, 24);
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit
