#pragma once
// The edit workspace's menu bar: the File and Help menus and the Dashboard/Editor toggle.

#include "app/libuiframe/menubuilder.h"

namespace Quarvel::Halvestra::UI {
class MainWindow;
}

namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit {

class EditMenu : public Quarvel::Halvestra::UI::ZVMenuBuilder
{
    Q_OBJECT
public:
    EditMenu(const QString& name, Quarvel::Halvestra::UI::MainWindow* mainWindow, QWidget* parent);

    virtual void Initialize();
    void AddFileMenu();
    void AddHelpMenu();
    void AddToggleCanvasButton();

    // The translated menu-bar names of the two menus.
    static QString FileMenuName();
    static QString HelpMenuName();
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit
