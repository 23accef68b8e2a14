// The modal start-up screen with the editor's mouse controls and a "Do not show this:" box;
// closing it with the box checked turns the user setting off for later starts.
#pragma once

#include "app/libviewkit/dialogex.h"

class Ui_StartUpScreen;

namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit {

class StartUpScreen : public DialogEx
{
    Q_OBJECT
public:
    explicit StartUpScreen(QWidget* parent = nullptr);
    ~StartUpScreen() override;

    bool DoNotShow() const { return mDoNotShow; }

public slots:
    void on_checkbox_noshow_stateChanged(int state);
    void on_close_button_clicked();

private:
    Ui_StartUpScreen* ui;
    bool mDoNotShow = false;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit
