#include "dashboardmenu.h"

#include "workspaceplugindashboard.h"

#include "app/libuiframe/mainwindow.h"
#include "app/libuiresources/Strings.h"
#include "app/libuiresources/Styles.h"

#include <QPixmap>
#include <QToolButton>

namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit {

namespace Str = Resource::String;
using Quarvel::Halvestra::UI::AppMenuItemSpecifier;

namespace {

AppMenuItemSpecifier Item(const QString& text, const QKeySequence& shortcut, const char* slot, QObject* receiver)
{
    return AppMenuItemSpecifier(text, QString(), shortcut, slot, receiver, QAction::TextHeuristicRole);
}

AppMenuItemSpecifier Separator()
{
    return AppMenuItemSpecifier(QString(), QString(), QKeySequence(), nullptr, nullptr, QAction::TextHeuristicRole);
}

} // namespace

DashboardMenu::DashboardMenu(const QString& name, Quarvel::Halvestra::UI::MainWindow* mainWindow,
                             WorkspacePlugin::WorkspacePluginDashboard* plugin, QWidget* parent)
    : ZVMenuBuilder(name, mainWindow, parent, Qt::ToolButtonIconOnly, true, QString()), mPlugin(plugin)
{
    Initialize();
}

DashboardMenu::~DashboardMenu() = default;

void DashboardMenu::Initialize()
{
    AddFileMenu();
    AddHelpMenu();
    AddSeparator(true, 30);
    AddToggleCanvasButton();
    Start();
}

void DashboardMenu::AddFileMenu()
{
    const QString file = tr("File");
    AddMenuBarItem(file, QIcon(QPixmap(QStringLiteral(":/images/vk_veskaro.png"))),
                   Resource::Styles::Instance()->MenuBarButtonSheet(), QString(), QString());
    QList<AppMenuItemSpecifier> items;
    if (mPlugin) {
        items << Item(Str::FILE_MENU_ITEM_OPEN_TEXT, QKeySequence(Qt::CTRL + Qt::Key_O), SLOT(OnOpenFileShortcut()),
                      GetMainWindow())
              << Separator();
        AddDropDownMenu(file, items);
        QList<AppMenuItemSpecifier> create;
        create << Item(Str::FILE_MENU_ITEM_NEW_PHOTO_PROJECT_TEXT, QKeySequence(), SLOT(OnCreatePhotoToMesh()), mPlugin);
        AddSubMenu(file, Str::FILE_MENU_ITEM_CREATE3D_TEXT, create);
        items.clear();
        items << Separator();
        AddDropDownMenu(file, items);
    }
    items << Item(Str::FILE_MENU_ITEM_EXIT_TEXT, QKeySequence(Qt::CTRL + Qt::Key_Q), SLOT(close()), nullptr);
    AddDropDownMenu(file, items);
}

void DashboardMenu::AddHelpMenu()
{
    const QString help = tr("Help");
    AddMenuBarItem(help, QIcon(QPixmap(QStringLiteral(":/images/vk_about.png"))),
                   Resource::Styles::Instance()->MenuBarButtonSheet(), QString(), QString());
    QObject* window = GetMainWindow();
    QList<AppMenuItemSpecifier> items;
    items << Item(Str::FILE_MENU_ITEM_DISCUSSIONFORUM_TEXT, QKeySequence(), SLOT(OnEngageForum()), window)
          << Item(Str::FILE_MENU_ITEM_LEARNINGRES_TEXT, QKeySequence(), SLOT(OnLearnGettingStarted()), window)
          << Item(Str::FILE_MENU_ITEM_CONTACTUS_TEXT, QKeySequence(), SLOT(OnFeedback()), window) << Separator()
          << Item(Str::FILE_MENU_ITEM_SAMPLEDATASET_TEXT, QKeySequence(), SLOT(OnSamples()), window) << Separator()
          << Item(Str::FILE_MENU_ITEM_ABOUT_TEXT, QKeySequence(), SLOT(OnAbout()), window);
    AddDropDownMenu(help, items);
}

void DashboardMenu::AddToggleCanvasButton()
{
    AddMenuBarToggleTextItem(Str::DASHBOARD_WORKSPACE_TEXT, Resource::Styles::Instance()->SelectedCanvasToggleSheet(),
                             Str::DASHBOARD_WORKSPACE_TEXT, nullptr, 24);
    AddMenuBarToggleTextItem(Str::MESHEDITOR_WORKSPACE_TEXT, Resource::Styles::Instance()->CanvasToggleSheet(),
                             Str::MESHEDITOR_WORKSPACE_NOACCESS_TOOLTIP, SLOT(TransitToMeshCanvas()), 24);
}

void DashboardMenu::UpdateMeshCanvasToggleButtonTooltip(bool canvasAvailable)
{
    if (QSharedPointer<QToolButton> button = GetMenuBarItem(Str::MESHEDITOR_WORKSPACE_TEXT))
        button->setToolTip(canvasAvailable ? Str::MESHEDITOR_WORKSPACE_TOOLTIP
                                           : Str::MESHEDITOR_WORKSPACE_NOACCESS_TOOLTIP);
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit
