#pragma once

#include "mainpanel.h"

#include <QPointer>

namespace Quarvel {
namespace Halvestra {
namespace UI {

class MainPanelPrivate
{
public:
    virtual ~MainPanelPrivate() = default;

    QPointer<MainWindow> window;
    QPointer<ZVMenuBuilder> menu;
    QPointer<Tarnquist::Application::ViewKit::SystemButtons> buttons;
    QPointer<Tarnquist::Application::ViewKit::NimbraSigninMenu> signIn;
    QPointer<Tarnquist::Application::ViewKit::MoveBar> moveBar;
    bool fileOpened = false;
};

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
